/*
 * Shows a modal box while work goes on elsewhere and calls a completion function once a shared
 * percentage passes 99. With a cancel function the box has a bar and a cancel button; without one
 * it shows a spinner and holds off keypad and simulated input. A timer polls the percentage, and
 * complete() runs the callback and then deletes the dialog. Since it deletes itself, it has to be
 * created with new, and the pointer should not be kept.
 */
#include "ui/base/dialog_progress_bar.h"

#include "hardware/dev_input_module.h"
#include "method/diag.h"
#include "ui/base/dialog_confirm.h"

dialog_progress_bar* dialog_progress_bar::instance = nullptr;

namespace {

constexpr uint32_t POLL_MS = 50;

void sim_devices_enable(bool en) {
  // Each pointer is loaded once, so the check and the call use the same device; one that is not
  // there is skipped.
  if (dev_input_sim* k = dev_input_module::sim_keybd.load()) k->enable(en);
  if (dev_input_sim* t = dev_input_module::sim_touch.load()) t->enable(en);
}

}  // namespace

dialog_progress_bar::dialog_progress_bar(std::string title, std::string content, std::atomic<int>* pct,
                                         cancel_cb_t cancel, complete_cb_t complete, void* data)
    : box_title(std::move(title)), box_content(std::move(content)), pct_p(pct), cancel_func(cancel),
      complete_func(complete), complete_data(data) {
  constructor();
}

dialog_progress_bar::dialog_progress_bar(std::string title, std::atomic<int>* pct, cancel_cb_t cancel,
                                         complete_cb_t complete, void* data)
    : dialog_progress_bar(std::move(title), std::string(), pct, cancel, complete, data) {}

dialog_progress_bar::dialog_progress_bar(std::string title, std::string content, std::atomic<int>* pct,
                                         complete_cb_t complete, void* data)
    : box_title(std::move(title)), box_content(std::move(content)), pct_p(pct), complete_func(complete),
      complete_data(data) {
  constructor();
}

dialog_progress_bar::dialog_progress_bar(std::string title, std::atomic<int>* pct, complete_cb_t complete, void* data)
    : dialog_progress_bar(std::move(title), std::string(), pct, complete, data) {}

dialog_progress_bar::~dialog_progress_bar() {
  // The keypads go back to what the locks left them: still off under a remote lock that switched input
  // off, usable again when a remote command only raised the lock flag (input never went off for it).
  dev_input_module::hold_keypad(false);
  sim_devices_enable(true);
  if (pct_timer) lv_timer_del(pct_timer);
  pct_timer = nullptr;
  if (instance == this) instance = nullptr;
}

void dialog_progress_bar::constructor() {
  is_spinner = cancel_func == nullptr;
  // The old dialog goes first because its destructor switches the input devices back on. Deleted
  // after the lines below, it would undo the hold of the new spinner.
  delete instance;
  instance = this;
  if (is_spinner) {
    dev_input_module::hold_keypad(true);
    sim_devices_enable(false);
  }
  // Has to stay last: if the work is already done, build() completes and deletes the dialog, and
  // no member may be used after that.
  build();
}

// The relaxed load delivers just the number; it does not order any other data written by the
// thread that sets it.
int dialog_progress_bar::pct_read() const { return pct_p ? pct_p->load(std::memory_order_relaxed) : 100; }

void dialog_progress_bar::complete() {
  if (complete_func) complete_func(complete_data);
  // The completion function may have opened a new progress dialog, which deleted this one.
  if (instance == this) delete this;
}

void dialog_progress_bar::build() {
  // Without a percentage there is nothing to wait for: the work counts as complete.
  if (!pct_p) LOG_ERR("pct variable pointer err\r\n");
  lv_obj_t* layer = dialog_layer_create();
  add_wnd(layer);

  lv_obj_t* box =
      dialog_box_create(layer, LV_FLEX_FLOW_COLUMN, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_END);

  lv_obj_t* title = lv_label_create(box);
  lv_obj_set_style_text_font(title, font_primary, 0);
  lv_label_set_text(title, box_title.c_str());
  lv_obj_set_width(title, lv_pct(100));

  lv_obj_t* panel = lv_obj_create(box);
  lv_obj_set_size(panel, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_pad_top(panel, 10, 0);
  lv_obj_set_flex_flow(panel, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_border_width(panel, 1, 0);
  if (!box_content.empty()) {
    lv_obj_t* c = lv_label_create(panel);
    lv_obj_set_style_text_font(c, font_third, 0);
    lv_label_set_text(c, box_content.c_str());
    lv_obj_set_width(c, lv_pct(100));
  }
  if (is_spinner) {
    lv_obj_set_style_border_side(panel, LV_BORDER_SIDE_TOP, 0);
    lv_obj_t* s = lv_spinner_create(panel, 1000, 60);
    lv_obj_set_size(s, 100, 100);
  } else {
    pct_bar = lv_bar_create(panel);
    lv_obj_set_size(pct_bar, lv_pct(80), 15);
    pct_label = lv_label_create(panel);
    lv_obj_set_style_text_font(pct_label, font_second, 0);
    lv_label_set_text(pct_label, "0 %");
    lv_obj_t* cancel = lv_btn_create(box);
    lv_obj_set_size(cancel, 96, 48);
    lv_obj_t* l = lv_label_create(cancel);
    lv_label_set_text(l, LV_SYMBOL_CLOSE);
    lv_obj_set_style_text_font(l, &lv_font_montserrat_24, 0);
    lv_obj_center(l);
    lv_obj_add_event_cb(cancel, cancel_btn_clicked_event, LV_EVENT_CLICKED, this);
  }
  // Work that is already finished completes here, before a timer exists.
  if (pct_read() > 99) {
    complete();
    return;
  }
  pct_timer = lv_timer_create(timer_loop_event, POLL_MS, this);
}

// Runs one timer step at once instead of waiting for the next tick; without an open dialog it does
// nothing.
void dialog_progress_bar::poll_now() {
  if (instance && instance->pct_timer) timer_loop_event(instance->pct_timer);
}

void dialog_progress_bar::timer_loop_event(lv_timer_t* t) {
  auto* d = static_cast<dialog_progress_bar*>(t->user_data);
  const int pct = d->pct_read();
  if (pct > 99) {
    // The dialog and its timer may be deleted by this call, so d must not be used afterwards.
    d->complete();
    return;
  }
  // A spinner has neither bar nor label; both pointers are set only in the variant with a cancel
  // button.
  if (d->is_spinner) return;
  lv_bar_set_value(d->pct_bar, pct, LV_ANIM_OFF);
  lv_label_set_text_fmt(d->pct_label, "%d %%", pct);
}

void dialog_progress_bar::cancel_btn_clicked_event(lv_event_t* e) {
  auto* d = static_cast<dialog_progress_bar*>(lv_event_get_user_data(e));
  // The click only calls the function and closes nothing itself; the box stays until the
  // percentage passes 99 or the dialog is deleted from elsewhere.
  if (d && d->cancel_func) (void)d->cancel_func();
}
