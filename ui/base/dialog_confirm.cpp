/*
 * Shows a confirmation dialog over a dimmed full-screen layer, with a title bar, an empty content
 * area and a row of buttons. The static instance tracks the current dialog, and constructing a new
 * one deletes the one before. The close button and OK both end by deleting the dialog, and the
 * destructor calls the close callback, so that callback follows a confirmation too. User buttons
 * run their own callback and leave the dialog open unless that callback closes it.
 */
#include "ui/base/dialog_confirm.h"

#include "parameter/parm_system/parm_model_lock.h"

dialog_confirm* dialog_confirm::instance = nullptr;

namespace {

// Kept at file scope because LVGL stores the pointers and does not copy the arrays. The three rows
// are the title bar, the content and the buttons.
const lv_coord_t grid_col[] = {LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
const lv_coord_t grid_row[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};

lv_obj_t* plain_row(lv_obj_t* parent, uint8_t row) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_set_size(o, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_grid_cell(o, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, row, 1);
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
  return o;
}

lv_obj_t* symbol_btn(lv_obj_t* parent, lv_coord_t w, const char* symbol) {
  lv_obj_t* b = lv_btn_create(parent);
  lv_obj_set_size(b, w, 48);
  lv_obj_set_style_bg_img_src(b, symbol, 0);
  // LVGL draws a symbol set as background image with the object's text font, so this font sets the
  // size of the icon.
  lv_obj_set_style_text_font(b, &lv_font_montserrat_24, 0);
  return b;
}

}  // namespace

lv_obj_t* dialog_layer_create() {
  lv_obj_t* layer = lv_obj_create(lv_layer_top());
  // Must come before the style calls below, as it would wipe them too.
  lv_obj_remove_style_all(layer);
  lv_obj_clear_flag(layer, LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_IGNORE_LAYOUT);
  lv_obj_set_style_bg_color(layer, window::color_black, 0);
  // 153 of 255 is 60 % black, so the windows underneath stay visible. The layer covers the screen
  // and keeps LVGL's default clickable flag, so presses do not reach them.
  lv_obj_set_style_bg_opa(layer, 153, 0);
  lv_obj_set_size(layer, lv_pct(100), lv_pct(100));
  return layer;
}

lv_obj_t* dialog_box_create(lv_obj_t* layer, lv_flex_flow_t flow, lv_flex_align_t main, lv_flex_align_t cross,
                            lv_flex_align_t track) {
  lv_obj_t* box = lv_obj_create(layer);
  lv_obj_set_size(box, 400, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_gap(box, 10, 0);
  lv_obj_set_flex_flow(box, flow);
  lv_obj_set_flex_align(box, main, cross, track);
  lv_obj_set_style_border_width(box, 2, 0);
  lv_obj_align(box, LV_ALIGN_TOP_MID, 0, 200);
  return box;
}

dialog_confirm::dialog_confirm(std::string title, dlg_confirm_cb_t close, dlg_confirm_cb_t enter, void* data,
                               std::vector<std::string> btns_str, std::vector<lv_event_cb_t> btns_cb)
    : wnd_title(std::move(title)),
      close_cb(close),
      enter_cb(enter),
      func_data(data),
      usr_btns_str(std::move(btns_str)),
      usr_btns_cb(std::move(btns_cb)) {
  // The old dialog's close callback runs here, before the new one is registered. Deleting null
  // does nothing.
  delete instance;
  instance = this;
  build();
}

dialog_confirm::~dialog_confirm() {
  // Cleared before the callback, so the callback no longer finds this dialog as the current one.
  // It still receives a pointer to it, which it must not delete or keep.
  if (instance == this) instance = nullptr;
  if (close_cb) close_cb(this, func_data);
}

void dialog_confirm::build() {
  lv_obj_t* layer = dialog_layer_create();
  add_wnd(layer);

  dialog = lv_obj_create(layer);
  lv_obj_set_size(dialog, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_gap(dialog, 2, 0);
  lv_obj_set_style_border_width(dialog, 2, 0);
  lv_obj_align(dialog, LV_ALIGN_TOP_MID, 0, 200);
  lv_obj_set_grid_dsc_array(dialog, grid_col, grid_row);

  lv_obj_t* head = plain_row(dialog, 0);
  lv_obj_set_flex_flow(head, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(head, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);
  title_lab = lv_label_create(head);
  lv_obj_set_style_text_font(title_lab, font_primary, 0);
  lv_label_set_text(title_lab, wnd_title.c_str());
  lv_obj_set_flex_grow(title_lab, 1);
  lv_obj_t* close = symbol_btn(head, 48, LV_SYMBOL_CLOSE);
  lv_obj_add_event_cb(close, close_btn_clicked_event, LV_EVENT_CLICKED, this);

  cont = lv_obj_create(dialog);
  lv_obj_set_size(cont, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_grid_cell(cont, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, 1, 1);
  // The area follows its content between 400x100 and 1200x650.
  lv_obj_set_style_min_width(cont, 400, 0);
  lv_obj_set_style_min_height(cont, 100, 0);
  lv_obj_set_style_max_width(cont, 1200, 0);
  lv_obj_set_style_max_height(cont, 650, 0);
  lv_obj_set_style_border_width(cont, 1, 0);

  lv_obj_t* btns = plain_row(dialog, 2);
  // The reversed flow puts the first button created at the right, so OK stands to the right of the
  // user buttons.
  lv_obj_set_flex_flow(btns, LV_FLEX_FLOW_ROW_REVERSE);
  lv_obj_set_flex_align(btns, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  // Without an enter callback the row stays empty: the user buttons are left out along with OK.
  if (!enter_cb) return;
  lv_obj_t* ok = symbol_btn(btns, 96, LV_SYMBOL_OK);
  lv_obj_add_event_cb(ok, enter_btn_clicked_event, LV_EVENT_CLICKED, this);
  for (const std::string& s : usr_btns_str) {
    lv_obj_t* b = lv_btn_create(btns);
    lv_obj_set_size(b, 96, 48);
    lv_obj_t* l = lv_label_create(b);
    lv_obj_set_style_text_font(l, font_second, 0);
    lv_label_set_text(l, s.c_str());
    lv_obj_center(l);
    lv_obj_add_event_cb(b, user_btn_clicked_event, LV_EVENT_CLICKED, this);
  }
}

void dialog_confirm::set_title(std::string title) {
  wnd_title = std::move(title);
  if (title_lab) lv_label_set_text(title_lab, wnd_title.c_str());
}

void dialog_confirm::close_btn_clicked_event(lv_event_t* e) {
  delete static_cast<dialog_confirm*>(lv_event_get_user_data(e));
}

void dialog_confirm::enter_btn_clicked_event(lv_event_t* e) {
  auto* d = static_cast<dialog_confirm*>(lv_event_get_user_data(e));
  // The guard ends with this block, so the delete below, and the close callback it triggers, run
  // without it.
  if (d->enter_cb) {
    // What is confirmed mostly writes parameters, which remote setters write under the model's lock.
    parm_model_dispatch model;
    d->enter_cb(d, d->func_data);
  }
  // The OK callback may already have replaced this dialog by a new one (which deleted it).
  if (instance == d) delete d;
}

void dialog_confirm::user_btn_clicked_event(lv_event_t* e) {
  auto* d = static_cast<dialog_confirm*>(lv_event_get_user_data(e));
  // Child 0 is the label build put on the button. Its text identifies the button, so of two
  // buttons with equal texts the first one's callback serves both.
  lv_obj_t* label = lv_obj_get_child(lv_event_get_target(e), 0);
  if (!label) return;
  const std::string text = lv_label_get_text(label);
  for (size_t i = 0; i < d->usr_btns_str.size(); i++) {
    if (d->usr_btns_str[i] != text) continue;
    // The callback list may be shorter than the text list or hold nulls; such a button does
    // nothing.
    if (i < d->usr_btns_cb.size() && d->usr_btns_cb[i]) d->usr_btns_cb[i](e);
    // Leaves at once, since the callback may have deleted d.
    return;
  }
}
