/*
 * Builds a box with a title, a one-line text area and close, clear and OK buttons, plus a touch
 * keyboard on the same layer. The constructor deletes the dialog held in the static instance
 * pointer before it registers itself, and the destructor clears that pointer if it still refers to
 * the dying object. The buttons get the dialog as event data, while the text area's handler gets
 * the keyboard. The OK callback may open another text dialog, so the button code checks instance
 * before it deletes.
 */
#include "ui/base/dialog_text_edit.h"

#include "ui/base/dialog_confirm.h"

dialog_text_edit* dialog_text_edit::instance = nullptr;

namespace {

lv_obj_t* box_btn(lv_obj_t* parent, lv_coord_t w, const char* text, const lv_font_t* font, lv_event_cb_t cb,
                  void* data) {
  lv_obj_t* b = lv_btn_create(parent);
  lv_obj_set_size(b, w, 48);
  lv_obj_t* l = lv_label_create(b);
  lv_label_set_text(l, text);
  lv_obj_set_style_text_font(l, font, 0);
  lv_obj_center(l);
  lv_obj_add_event_cb(b, cb, LV_EVENT_CLICKED, data);
  return b;
}

}  // namespace

dialog_text_edit::dialog_text_edit(std::string title, std::string back, ta_insert_cb_t char_cb,
                                   enter_exec_cb_t enter, void* data)
    : wnd_title(std::move(title)), back_str(std::move(back)), char_rule_cb(char_cb), enter_cb(enter),
      enter_cb_data(data) {
  // Deleting null does nothing, so the first dialog needs no special case. The old dialog's
  // destructor resets instance, so the new address has to be stored after the delete.
  delete instance;
  instance = this;
  build();
}

dialog_text_edit::~dialog_text_edit() {
  close();
  if (instance == this) instance = nullptr;
}

void dialog_text_edit::build() {
  lv_obj_t* layer = dialog_layer_create();
  add_wnd(layer);

  lv_obj_t* box =
      dialog_box_create(layer, LV_FLEX_FLOW_ROW_WRAP, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);

  lv_obj_t* title = lv_label_create(box);
  lv_obj_set_style_text_font(title, font_primary, 0);
  lv_label_set_text(title, wnd_title.c_str());
  // The title takes the space left in the first row and so pushes the close button to the right;
  // the full-width text area then wraps into a row of its own.
  lv_obj_set_flex_grow(title, 1);
  box_btn(box, 48, LV_SYMBOL_CLOSE, &lv_font_montserrat_24, close_btn_clicked_event, this);

  text_edit = lv_textarea_create(box);
  lv_obj_set_style_text_font(text_edit, font_primary, 0);
  lv_obj_set_style_border_width(text_edit, 1, 0);
  lv_textarea_set_one_line(text_edit, true);
  lv_textarea_set_placeholder_text(text_edit, back_str.c_str());
  lv_obj_set_width(text_edit, lv_pct(100));

  // The parent is the layer and not the box, which keeps the keyboard out of the box's flex layout
  // and lets it sit at the bottom of the layer.
  keyboard = lv_keyboard_create(layer);
  lv_obj_add_flag(keyboard, LV_OBJ_FLAG_HIDDEN);
  lv_obj_set_size(keyboard, 853, 266);
  lv_obj_align(keyboard, LV_ALIGN_BOTTOM_MID, 0, 0);
  lv_obj_set_style_text_font(keyboard, &lv_font_montserrat_24, 0);
  lv_obj_set_style_border_width(keyboard, 2, 0);
  lv_obj_set_style_border_side(keyboard, LV_BORDER_SIDE_FULL, 0);
  lv_obj_set_style_border_color(keyboard, lv_obj_get_style_border_color(box, LV_PART_MAIN), 0);

  box_btn(box, 96, "Clear", font_second, clear_btn_clicked_event, this);
  box_btn(box, 96, LV_SYMBOL_OK, &lv_font_montserrat_24, enter_btn_clicked_event, this);

  lv_obj_add_event_cb(text_edit, window::textarea_insert_event, LV_EVENT_INSERT, (void*)char_rule_cb);
  lv_obj_add_event_cb(text_edit, text_edit_event, LV_EVENT_ALL, keyboard);
}

void dialog_text_edit::set_text(const char* text) {
  if (text_edit && text) lv_textarea_set_text(text_edit, text);
}

void dialog_text_edit::text_edit_event(lv_event_t* e) {
  lv_obj_t* ta = lv_event_get_target(e);
  auto* kb = static_cast<lv_obj_t*>(lv_event_get_user_data(e));
  switch (lv_event_get_code(e)) {
    case LV_EVENT_FOCUSED: {
      // The on-screen keyboard is for touch; front-panel keys type straight into the text area.
      lv_indev_t* indev = lv_indev_get_act();
      // Focus set by code, with no active input device, leaves the keyboard hidden too.
      if (!indev || lv_indev_get_type(indev) == LV_INDEV_TYPE_KEYPAD) break;
      lv_keyboard_set_textarea(kb, ta);
      lv_obj_clear_flag(kb, LV_OBJ_FLAG_HIDDEN);
      lv_obj_scroll_to_view_recursive(ta, LV_ANIM_OFF);
      break;
    }
    case LV_EVENT_DEFOCUSED: lv_obj_add_flag(kb, LV_OBJ_FLAG_HIDDEN); break;
    case LV_EVENT_READY:
    case LV_EVENT_CANCEL:
      lv_obj_add_flag(kb, LV_OBJ_FLAG_HIDDEN);
      lv_obj_clear_state(ta, LV_STATE_FOCUSED);
      // Makes the input devices forget the text area as their last object, so that touching it
      // again gives a new focus event.
      lv_indev_reset(nullptr, ta);
      break;
    default: break;
  }
}

void dialog_text_edit::close_btn_clicked_event(lv_event_t* e) { delete instance; }

void dialog_text_edit::clear_btn_clicked_event(lv_event_t* e) {
  auto* d = static_cast<dialog_text_edit*>(lv_event_get_user_data(e));
  lv_textarea_set_text(d->text_edit, "");
}

void dialog_text_edit::enter_btn_clicked_event(lv_event_t* e) {
  auto* d = static_cast<dialog_text_edit*>(lv_event_get_user_data(e));
  // enter_cb takes a std::string by value, so the text is copied before the callback can delete
  // this dialog and its text area.
  if (d->enter_cb) d->enter_cb(d->enter_cb_data, lv_textarea_get_text(d->text_edit));
  // The OK callback may have replaced this dialog already.
  if (instance == d) delete d;
}
