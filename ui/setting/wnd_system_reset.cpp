// The settings window's Restore page (settings, data or both back to a clean instrument, after a
// confirmation) and the service page (tracking-generator calibration, audio test, temperatures, identity).
#include <cmath>
#include <cstdlib>

#include "hardware/dev_platform.h"
#include "hardware/dev_snd.h"
#include "parameter/base/parm_base.h"
#include "parameter/parm_system/parm_system.h"
#include "physics/fpga_dev.h"
#include "ui/filesystem/wnd_files.h"
#include "ui/setting/wnd_system.h"

namespace {

// The order must match items 1 to 3 of the reset list: settings, data, both. page_default_build
// takes entry i - 1 for item i, so reordering one side alone would attach the wrong action to a
// button.
const dlg_confirm_cb_t CONFIRMS[3] = {&wnd_system::reset_setup_comfirm_cb, &wnd_system::reset_data_comfirm_cb,
                                      &wnd_system::reset_all_comfirm_cb};

// A row of the service page: full width, 70 px, the style of the sections.
lv_obj_t* service_row(lv_obj_t* page, lv_style_t* table) {
  lv_obj_t* row = lv_obj_create(page);
  lv_obj_set_size(row, lv_pct(100), 70);
  lv_obj_add_style(row, table, 0);
  lv_obj_set_style_pad_column(row, 20, 0);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);
  return row;
}

// The label copies its text, so a pointer that is valid just for this call is enough.
lv_obj_t* caption(lv_obj_t* parent, lv_style_t* style, const char* text) {
  lv_obj_t* l = lv_label_create(parent);
  lv_obj_add_style(l, style, 0);
  lv_label_set_text(l, text);
  lv_obj_center(l);
  return l;
}

// Growing by 1 makes the label take the width the other children leave, which pushes a later
// child, such as the audio checkbox, to the right end.
lv_obj_t* remaining_label(lv_obj_t* row, lv_style_t* style, const std::string& text) {
  lv_obj_t* l = lv_label_create(row);
  lv_obj_add_style(l, style, 0);
  lv_obj_set_flex_grow(l, 1);
  lv_label_set_text(l, text.c_str());
  return l;
}

}  // namespace

void wnd_system::page_default_build(lv_obj_t* page) {
  lv_obj_set_flex_flow(page, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_style_pad_ver(page, 10, 0);
  if (!reset_items_name) return;
  // Item 0 gets no row. The upper limit of 3 protects CONFIRMS and the size test a short list:
  // with two items, just the row for i = 1 is built.
  for (size_t i = 1; i <= 3 && i < reset_items_name->size(); i++) {
    const lg_item_t* it = &(*reset_items_name)[i];
    // Skipping an unnamed item also keeps name[0] below valid.
    if (it->name.empty()) continue;
    lv_obj_t* row = service_row(page, &table_style);
    lv_obj_t* b = lv_btn_create(row);
    lv_obj_set_size(b, 160, 56);
    // The event's user data is taken by the confirm function, so the item travels on the button
    // itself. It points into reset_items_name, which must stay unchanged while the page exists.
    lv_obj_set_user_data(b, const_cast<lg_item_t*>(it));
    lv_obj_add_event_cb(b, &wnd_system::reset_btn_clicked_cb, LV_EVENT_CLICKED,
                        reinterpret_cast<void*>(CONFIRMS[i - 1]));
    caption(b, &label_style, it->name[0].c_str());
    if (!it->sub_name.empty()) remaining_label(row, &label_style, it->sub_name[0]);
  }
}

// Collects the two pointers page_default_build stored: the item from the button, the confirm
// function from the event. Nothing is reset until the user confirms in the dialog.
void wnd_system::reset_btn_clicked_cb(lv_event_t* e) {
  auto* it = static_cast<lg_item_t*>(lv_obj_get_user_data(lv_event_get_current_target(e)));
  auto confirm = reinterpret_cast<dlg_confirm_cb_t>(lv_event_get_user_data(e));
  if (!it || !confirm) return;
  // The dialog gets no message of its own; the label added below carries the question, so that it
  // can wrap at the full width in the second font.
  auto* dlg = new dialog_confirm(it->name.empty() ? "" : it->name[0], nullptr, confirm, it);
  lv_obj_t* cont = dlg->get_cont();
  lv_obj_set_size(cont, 400, 160);
  lv_obj_t* l = lv_label_create(cont);
  lv_obj_set_width(l, lv_pct(100));
  lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  // Sub-name 0 is the description beside the button and sub-name 1 the question asked here; an
  // item without a second one gives an empty text.
  lv_label_set_text(l, it->sub_name.size() > 1 ? it->sub_name[1].c_str() : "");
}

// Settings are not changed here; the factory event is queued for the parameter side to carry out.
void wnd_system::reset_setup_comfirm_cb(dialog_confirm*, void*) { parm_base::event_add(PARM_EVENT_FACTORY); }

// The preset event is left to the completion callback, so the parameters are not reset before the
// disk has been cleared.
void wnd_system::reset_data_comfirm_cb(dialog_confirm*, void*) {
  wnd_files::clear_local_disk("Deleting", &wnd_system::reset_data_complete, nullptr);
}

// Clears the disk like the data reset but ends with the factory event, the same one the settings
// reset sends, and so covers both.
void wnd_system::reset_all_comfirm_cb(dialog_confirm*, void*) {
  wnd_files::clear_local_disk("Deleting", &wnd_system::reset_all_complete, nullptr);
}

void wnd_system::reset_data_complete(void*) { parm_base::event_add(PARM_EVENT_MODE_PRESET); }
void wnd_system::reset_all_complete(void*) { parm_base::event_add(PARM_EVENT_FACTORY); }

// ---- service page ------------------------------------------------------------------------------------------

void wnd_system::page_debug_build(lv_obj_t* page) {
  lv_obj_set_flex_flow(page, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_style_pad_ver(page, 10, 0);
  // Makes the left-hand item of a row, a button or a bordered box of the same size, so the texts
  // beside them line up.
  auto first = [this](lv_obj_t* row, const char* text, bool button) {
    lv_obj_t* o = button ? lv_btn_create(row) : lv_obj_create(row);
    lv_obj_set_size(o, 160, 56);
    if (!button) lv_obj_set_style_border_width(o, 1, 0);
    caption(o, &label_style, text);
    return o;
  };
  lv_obj_t* row = service_row(page, &table_style);
  lv_obj_t* b = first(row, "TG校准", true);
  lv_obj_add_event_cb(b, &wnd_system::btn_cal_tg_clicked_event, LV_EVENT_CLICKED, this);
  remaining_label(row, &label_style, "校准跟踪源, 连接 \"TG\" 到 \"RF Input\", 然后点击左侧按键");

  row = service_row(page, &table_style);
  b = first(row, "播放语音", true);
  // LVGL repeats the pressing event for as long as the button is held, so audio_tone runs again
  // and again and keeps the sound going.
  lv_obj_add_event_cb(b, &wnd_system::btn_audio_pressing_event, LV_EVENT_PRESSING, this);
  lv_obj_add_event_cb(b, &wnd_system::btn_audio_released_event, LV_EVENT_RELEASED, this);
  remaining_label(row, &label_style, "持续按下左侧按键, 播放语音");
  lv_obj_t* ck = lv_checkbox_create(row);
  lv_obj_add_style(ck, &label_style, 0);
  lv_obj_set_width(ck, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(ck, 6, LV_PART_INDICATOR);
  lv_checkbox_set_text(ck, "持续播放");
  lv_obj_add_event_cb(ck, &wnd_system::btn_audio_checked_event, LV_EVENT_VALUE_CHANGED, this);

  row = service_row(page, &table_style);
  first(row, "温度", false);
  // Left empty for temp_refresh, which treats a null label_temp as a page not yet built.
  label_temp = remaining_label(row, &label_style, "");

  // These texts are copied into the labels once; a later change of the device status does not show
  // until the page is built again.
  const dev_state_t& st = parm_base::dev_status;
  row = service_row(page, &table_style);
  first(row, "Information", false);
  remaining_label(row, &label_style, "UUID: " + st.uuid_str);
  row = service_row(page, &table_style);
  first(row, "Platform", false);
  remaining_label(row, &label_style, st.plat.descreption);
}

void wnd_system::btn_cal_tg_clicked_event(lv_event_t*) {
  // The pointer is loaded once, so the null test and the call use the same object.
  if (parm_system* s = window::parm_sys.load()) s->Set_SpectrumAnalyzer_TG_Cal();
}

// Serves both the held button and the timer. The generated buffer belongs to this function and is
// freed whether or not the queue accepted it; without a buffer nothing is queued.
void wnd_system::audio_tone() {
  uint32_t frames = 0;
  uint8_t* tone = genarate_sound_time(400000, &frames);
  if (!tone) return;
  // While more than 10 blocks wait the queue refuses more: holding the button keeps it full.
  (void)pcm_sample_add(reinterpret_cast<const pcm_16_ch2_t*>(tone), frames);
  std::free(tone);
}

void wnd_system::btn_audio_pressing_event(lv_event_t*) { audio_tone(); }
// Drops the blocks still waiting, otherwise the sound would go on after the button is let go.
void wnd_system::btn_audio_released_event(lv_event_t*) { pcm_sample_clear(); }

void wnd_system::btn_audio_checked_event(lv_event_t* e) {
  auto* self = static_cast<wnd_system*>(lv_event_get_user_data(e));
  // Any running timer is deleted first, so two can never play at once, and the pointer is cleared
  // because the box may just have been unchecked.
  if (self->audio_timer) {
    lv_timer_del(self->audio_timer);
    self->audio_timer = nullptr;
  }
  if (lv_obj_has_state(lv_event_get_current_target(e), LV_STATE_CHECKED)) {
    self->audio_timer = lv_timer_create(&wnd_system::audio_timer_loop_func, 1000, self);
    // Marks the timer as due, so the first tone comes at the next timer run instead of after a
    // full second.
    lv_timer_ready(self->audio_timer);
  }
}

void wnd_system::audio_timer_loop_func(lv_timer_t*) { audio_tone(); }

// Puts all temperatures on one line. With a text of "41.5", a first RF value of 38.257 and no
// valid second one, the label reads "41.5 °C    RF1:38.26 °C".
void wnd_system::temp_refresh() {
  if (!label_temp) return;
  char text[128] = {};
  double v = 0;
  // A failed reading shows as "xx.x" rather than leaving the place blank; the number in v is not
  // used.
  if (dev::temperature_get(text, &v) != 0) std::snprintf(text, sizeof text, "xx.x");
  std::string s = std::string(text) + " °C";
  char part[64];
  for (int i = 0; i < 2; i++) {
    // Loaded once, so the value tested is the value printed. A non-finite reading is left out, and
    // the other keeps its own number, so RF2 may appear alone.
    const float t = fpga_dev::rf_temp[i].load();
    if (!std::isfinite(t)) continue;
    std::snprintf(part, sizeof part, "    RF%d:%.2f °C", i + 1, double(t));
    s += part;
  }
  lv_label_set_text(label_temp, s.c_str());
}
