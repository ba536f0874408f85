// The common soft-key callbacks of the mode windows: each turns the user's action into a call of the
// active mode's parameter object, opens the keypad, a confirmation or a pop-up of further items.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "hardware/dev_snd.h"
#include "lvgl_additions/lv_btnbox.h"
#include "measure/mtd_meas.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trace.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_pack.h"

namespace {

// Reads the shared pointer afresh at each call. It can be null, so the callbacks test it before
// they reach for a parameter object and do nothing without it.
parm_system* sys() { return window::parm_sys.load(); }

// The unit-less "current" index of the per-item setters.
constexpr int8_t CUR = -1;

// A null item is accepted, so callers can pass on what they received without a test of their own.
void focus_if(menu_item* item, bool take) {
  if (take && item) item->set_focus(true);
}

}  // namespace

// The keypad setters are the parameter classes' static twins, reached through one-line adapters so that the
// overloads are resolved here.
#define KP(cls, fn) [](void* o, double v, std::string* s) { return cls::fn(o, v, s); }

// ---- frequency -------------------------------------------------------------------------------------------

void wnd_mode::item_freq_center_clicked_cb(menu_item* item, void*) {
  // The setter does not run here. It is handed to the keypad together with its object, which the
  // adapter receives as void* so that one keypad function serves setters of different classes. A
  // setter reports by its int result and may put a text into the string; item_sys_volume_setup
  // shows the pattern.
  if (sys()) item_call_keypad_freq(item, KP(parm_freq, set_center), sys()->freq);
}
void wnd_mode::item_freq_span_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_freq(item, KP(parm_freq, set_span), sys()->freq);
}
void wnd_mode::item_freq_start_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_freq(item, KP(parm_freq, set_start), sys()->freq);
}
void wnd_mode::item_freq_stop_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_freq(item, KP(parm_freq, set_stop), sys()->freq);
}
void wnd_mode::item_freq_offset_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_freq(item, KP(parm_freq, set_offset), sys()->freq);
}
void wnd_mode::item_freq_step_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_freq(item, KP(parm_freq, set_step), sys()->freq);
}
void wnd_mode::item_freq_stepsw_checked_cb(menu_item* item, void*, bool state) {
  // Returning here also leaves the focus alone, so the item takes it only when the switch could be
  // passed on.
  if (!sys() || !sys()->freq) return;
  sys()->freq->set_AutoStepSW(state);
  // With automatic on, the focus stays where it is; with it off, the value is up to the user and
  // the item takes the focus. So state false becomes take true.
  focus_if(item, !state);
}

// ---- amplitude -------------------------------------------------------------------------------------------

void wnd_mode::item_ampt_ref_clicked_cb(menu_item* item, void*) {
  // The unit type is read at the click, so the keypad follows a unit chosen since the menu was
  // built.
  if (sys()) item_call_keypad_power(item, KP(parm_ampt, set_ref), sys()->ampt, parm_ampt::get_unit_type());
}
void wnd_mode::item_ampt_attsw_checked_cb(menu_item* item, void*, bool state) {
  if (!sys() || !sys()->ampt) return;
  (void)sys()->ampt->set_attAuto(state);
  focus_if(item, !state);
}
void wnd_mode::item_ampt_att_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_dB(item, KP(parm_ampt, set_att), sys()->ampt);
}
void wnd_mode::item_ampt_YScale_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_dB(item, KP(parm_ampt, set_YScale), sys()->ampt);
}
void wnd_mode::item_ampt_ofs_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_dB(item, KP(parm_ampt, set_offset), sys()->ampt);
}
void wnd_mode::item_ampt_pre_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->ampt) sys()->ampt->set_preAmp(state);
}
void wnd_mode::item_ampt_load_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->ampt) sys()->ampt->set_load(state);
}
void wnd_mode::item_ampt_Cal_Signal_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->ampt) sys()->ampt->set_inter_100M(state);
}
void wnd_mode::item_ampt_unt_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->ampt) sys()->ampt->sel_unit(value);
}

// ---- pop-ups of further items --------------------------------------------------------------------------------

namespace {

// Deletes the pop-up children of an item (null entries skipped) and empties the list.
void popup_children_delete(menu_item* item) {
  // The parent item owns these children through raw pointers, and clearing the list only drops the
  // pointers, so the deletes must come first. The limit pop-up leaves one slot null, which delete
  // accepts. The item itself must not be null; both callers check that.
  for (menu_item* c : item->child_items) delete c;
  item->child_items.clear();
}

// Looks up an entry of the general language module and falls back to a blank one, so callers can
// use the result without a null test. The fallback is static because its address leaves the
// function.
const lg_item_t* unit_item(size_t unit, size_t k) {
  static const lg_item_t none{{""}, {}};
  const lg_item_t* i = lg_get_item(LG_MOD_GEN, unit, k);
  return i ? i : &none;
}

}  // namespace

// Serves both ends of the pop-up's life: with a box it creates the child items in it, with a null
// box it deletes them. The children are bound to addresses inside the parameter structure, not to
// copies of the values.
void wnd_mode::item_ampt_corr_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  if (!box) {
    popup_children_delete(item);
    return;
  }
  parm_ampt* a = sys() ? sys()->ampt : nullptr;
  // Without an amplitude object the pop-up stays empty, and the closing call then finds an empty
  // list, which is fine.
  if (!a) return;
  parm_ampt_t* r = a->ampt;
  auto& c = item->child_items;
  c.push_back(new menu_item(box, unit_item(LG_GEN_MENU_CORR, 0), &item_ampt_corr_selected_cb, data, &r->corr_idx, 0,
                            r->corr_num, {}));
  // The switch is bound to the flag of the one correction selected now, entry 0 standing in for an
  // index outside the table. That address belongs to the wrong entry as soon as another correction
  // is selected, which is why the selector gets a sync callback below.
  c.push_back(new menu_item(box, unit_item(LG_GEN_MENU_CORR, 1), &item_ampt_corr_ena_checked_cb, data,
                            &r->corr[r->corr_idx < AMPT_CORR_MAX ? r->corr_idx : 0].ena));
  c.push_back(new menu_item(box, unit_item(LG_GEN_MENU_CORR, 2), &item_ampt_corr_close_clicked_cb, data, nullptr));
  c.push_back(new menu_item(box, unit_item(LG_GEN_MENU_CORR, 3), &item_ampt_corr_edit_clicked_cb, data, nullptr));
  c.push_back(new menu_item(box, unit_item(LG_GEN_MENU_CORR, 4), &item_ampt_corr_delall_clicked_cb, data, nullptr));
  // The sync callback is given only the selector, so this link is its way to the sibling items. It
  // is set first because the callback does nothing without a parent.
  c[0]->parent_item = item;
  c[0]->set_sync_cb(&item_ampt_corr_sync_cb);
}

// Points the enable switch at the flag of the correction that is selected now. It finds the switch
// by position, so the order in which item_ampt_corr_opened_cb adds the children must stay in step
// with the index 1 used here.
void wnd_mode::item_ampt_corr_sync_cb(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_ampt* a = sys() ? sys()->ampt : nullptr;
  // The size test comes before the access to element 1, which covers a pop-up whose children are
  // not all there.
  if (!p || !a || p->child_items.size() < 2 || !p->child_items[1]) return;
  const uint8_t i = a->ampt->corr_idx < AMPT_CORR_MAX ? a->ampt->corr_idx : 0;
  p->child_items[1]->set_value_p(&a->ampt->corr[i].ena);
}

void wnd_mode::item_ampt_corr_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->ampt) sys()->ampt->corr_select(value);
}
void wnd_mode::item_ampt_corr_ena_checked_cb(menu_item*, void*, bool state) {
  // CUR directs the change to the selected correction, so the callback needs no index of its own.
  if (sys() && sys()->ampt) (void)sys()->ampt->corr_set_ena(state, CUR);
}
void wnd_mode::item_ampt_corr_close_clicked_cb(menu_item*, void*) {
  if (sys() && sys()->ampt) sys()->ampt->corr_close_all();
}
void wnd_mode::item_ampt_corr_edit_clicked_cb(menu_item*, void* data) {
  // The data pointer is the mode window that was passed along when the pop-up's items were
  // created; the cast is valid only as long as that is what the creator passes.
  if (auto* w = static_cast<wnd_mode*>(data)) w->open_pts_edit(PTS_TAB_CORR);
  // Closing comes last because the clicked item itself belongs to a pop-up; nothing here uses the
  // item afterwards.
  lv_btnbox_close_all();
}

namespace {

// A confirmation titled like the clicked item, with text as its question.
void confirm_delete_all(menu_item* item, dlg_confirm_cb_t confirmed, void* data, const std::string& text) {
  // The dialog is created on the heap and its pointer is dropped on return, so nothing here
  // deletes it. The answer arrives later through the confirmed callback, with data passed on. A
  // null item merely gives an empty title.
  auto* d = new dialog_confirm(item ? item->get_title_str() : std::string(), nullptr, confirmed, data);
  // The label is a child of the dialog's container, so LVGL deletes it along with that container.
  lv_obj_t* l = lv_label_create(d->get_cont());
  lv_obj_set_size(l, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
  // LVGL copies the text into the label, so the caller's string may be a temporary, as it is for
  // both callers.
  lv_label_set_text(l, text.c_str());
}

}  // namespace

void wnd_mode::item_ampt_corr_delall_clicked_cb(menu_item* item, void* data) {
  confirm_delete_all(item, &item_ampt_corr_delall_confirmed, data, "Please Confirm Deleting All Correction?");
}
void wnd_mode::item_ampt_corr_delall_confirmed(dialog_confirm*, void* data) {
  if (sys() && sys()->ampt) (void)parm_ampt::corr_del_all(sys()->ampt);
  // The point editor is closed once the corrections are gone, so that it does not stay open on
  // points that were deleted.
  if (auto* w = static_cast<wnd_mode*>(data)) w->close_pts_edit();
}

// ---- bandwidth, sweep, trigger ------------------------------------------------------------------------------

void wnd_mode::item_bw_rbwsw_checked_cb(menu_item* item, void*, bool state) {
  if (!sys() || !sys()->bw) return;
  (void)sys()->bw->set_AutoRBW(state ? 1 : 0);
  focus_if(item, !state);
}
void wnd_mode::item_bw_vbwsw_checked_cb(menu_item* item, void*, bool state) {
  if (!sys() || !sys()->bw) return;
  (void)sys()->bw->set_AutoVBW(state);
  focus_if(item, !state);
}
void wnd_mode::item_bw_rbw_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_freq(item, KP(parm_bw, set_rbw), sys()->bw);
}
void wnd_mode::item_bw_vbw_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_freq(item, KP(parm_bw, set_vbw), sys()->bw);
}
void wnd_mode::item_bw_filt_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->bw) (void)sys()->bw->set_bwFilter(state);
}
void wnd_mode::item_sw_time_auto_checked_cb(menu_item* item, void*, bool state) {
  if (!sys() || !sys()->sw) return;
  (void)sys()->sw->set_AutoSWT(state);
  // Unlike the other automatic switches, switching the sweep time to automatic gives the item the focus.
  focus_if(item, state);
}
void wnd_mode::item_sw_time_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_time(item, KP(parm_sweep, set_swt), sys()->sw);
}
void wnd_mode::item_sw_cont_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->sw) (void)sys()->sw->set_continue(state ? 1 : 0);
}
void wnd_mode::item_sw_sig_clicked_cb(menu_item*, void*) {
  if (sys() && sys()->sw) sys()->sw->set_single();
}
// Ignores the key: whichever one arrives, the only effect is the message, and the sweep points
// stay as they are.
void wnd_mode::item_sw_pts_dirkey(void*, uint32_t) { window::add_lg_msg(MSG_SET_INV, 0); }

void wnd_mode::item_trig_type_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->trigger) sys()->trigger->set_trig_type(value);
}
void wnd_mode::item_trig_edge_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->trigger) (void)sys()->trigger->set_trig_edge(state);
}
void wnd_mode::item_trig_level_clicked_cb(menu_item* item, void*) {
  // The trigger level is entered in the amplitude's unit type, the same one the reference level
  // uses.
  if (sys())
    item_call_keypad_power(item, KP(parm_trigger, set_trig_level), sys()->trigger, parm_ampt::get_unit_type());
}
void wnd_mode::item_trig_delay_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_time(item, KP(parm_trigger, set_trig_delay), sys()->trigger);
}

// ---- trace and marker ----------------------------------------------------------------------------------------

void wnd_mode::item_trace_obj_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->trace) sys()->trace->trace_select(value);
}
void wnd_mode::item_trace_type_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->trace) sys()->trace->type_select(value, CUR);
}
void wnd_mode::item_trace_det_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->trace) sys()->trace->det_select(value, CUR);
}
void wnd_mode::item_trace_update_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->trace) (void)sys()->trace->set_active(state, CUR);
}
void wnd_mode::item_trace_display_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->trace) (void)sys()->trace->set_display(state, CUR);
}

void wnd_mode::item_mkr_selected_cb(menu_item*, void*, uint8_t value) {
  // The marker chosen here is the one that the setters called with CUR work on afterwards.
  if (sys() && sys()->marker) sys()->marker->set_cur(value);
}
void wnd_mode::item_mkr_type_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->marker) sys()->marker->set_type(value, CUR);
}
void wnd_mode::item_mkr_ref_trace_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->marker) sys()->marker->set_ref_tr(value, CUR);
}
void wnd_mode::item_mkr_ref_mrk_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->marker) sys()->marker->set_ref_mk(value);
}
void wnd_mode::item_mkr_x_arg_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_auto(item, KP(parm_marker, set_x_val), sys()->marker);
}
void wnd_mode::item_mkr_x_arg_type_clicked_cb(menu_item* item, void*) {
  parm_marker* m = sys() ? sys()->marker : nullptr;
  // The keypad depends on the current marker's own settings, so without a current marker none is
  // opened.
  if (!m || !m->run_cur) return;
  // Each case hands over the same setter, set_x_val, and only the kind of keypad differs: type 0
  // takes a frequency, 1 a time, 2 a plain number, and other types go to the automatic keypad.
  switch (m->run_cur->x_type) {
    case 0: item_call_keypad_freq(item, KP(parm_marker, set_x_val), m); break;
    case 1: item_call_keypad_time(item, KP(parm_marker, set_x_val), m); break;
    case 2: item_call_keypad_num(item, KP(parm_marker, set_x_val), m); break;
    default: item_call_keypad_auto(item, KP(parm_marker, set_x_val), m); break;
  }
}
void wnd_mode::item_mkr_y_arg_clicked_cb(menu_item* item, void*) {
  parm_marker* m = sys() ? sys()->marker : nullptr;
  if (!m || !m->run_cur) return;
  // As with the x value, one setter serves all types. The logarithmic and linear forms of a
  // percentage or a frequency have separate keypads, and a type not listed falls back to a plain
  // number.
  switch (m->run_cur->y_type) {
    case AMP_MAG_LOG: item_call_keypad_power(item, KP(parm_marker, set_y_val), m, parm_ampt::get_unit_type()); break;
    case AMP_PCT_LOG: item_call_keypad_pct_log(item, KP(parm_marker, set_y_val), m); break;
    case AMP_PCT_LIN: item_call_keypad_pct(item, KP(parm_marker, set_y_val), m); break;
    case AMP_FREQ_LOG: item_call_keypad_freq_log(item, KP(parm_marker, set_y_val), m); break;
    case AMP_FREQ_LIN: item_call_keypad_freq(item, KP(parm_marker, set_y_val), m); break;
    default: item_call_keypad_num(item, KP(parm_marker, set_y_val), m); break;
  }
}
void wnd_mode::item_mkr_lines_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->marker) (void)sys()->marker->set_lines_ena(state);
}
void wnd_mode::item_mkr_close_all_clicked_cb(menu_item*, void*) {
  if (sys() && sys()->marker) sys()->marker->set_close_all();
}
void wnd_mode::item_mrk_tab_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->marker) (void)sys()->marker->set_mkTable(state);
}

// ---- peak and measurement ------------------------------------------------------------------------------------

namespace {
void peak_request(uint8_t kind) {
  // Declared before the pointers are read and kept until the return, so the model's lock covers
  // both the null tests and the search request.
  parm_model_dispatch model;
  if (sys() && sys()->peak) sys()->peak->set_pkSeach(kind);
}
}  // namespace

// The list counts from 0 while the kinds it requests start at 1: entry 0 asks for kind 1, entry 2
// for kind 3. Reordering the list entries therefore changes which search runs.
void wnd_mode::item_pk_operate_selected_cb(menu_item*, void*, uint8_t value) { peak_request(value + 1); }
void wnd_mode::item_pk_search_clicked_cb(menu_item*, void*) { peak_request(PEAK_SEARCH); }
void wnd_mode::item_pk_next_clicked_cb(menu_item*, void*) { peak_request(PEAK_NEXT); }
void wnd_mode::item_pk_left_clicked_cb(menu_item*, void*) { peak_request(PEAK_LEFT); }
void wnd_mode::item_pk_right_clicked_cb(menu_item*, void*) { peak_request(PEAK_RIGHT); }
void wnd_mode::item_pk_min_clicked_cb(menu_item*, void*) { peak_request(PEAK_MIN_SEARCH); }

void wnd_mode::item_meas_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->meas) sys()->meas->measure_select(value);
}
void wnd_mode::item_meas_preset_clicked_cb(menu_item*, void*) {
  if (sys() && sys()->meas) sys()->meas->measure_preset();
}
// The restart is a static call and needs no parameter object, hence no null test.
void wnd_mode::item_meas_restart_clicked_cb(menu_item*, void*) { parm_sweep::restart_measurement(); }
void wnd_mode::item_meas_avg_num_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_num(item, KP(parm_meas, set_avg_num), sys()->meas);
}

// ---- limit lines ----------------------------------------------------------------------------------------

namespace {
// Slots 0 to 10, numbered like the entries of the language unit. Slot 7 gets no item and stays
// null, so code that walks the list must expect a null entry.
constexpr size_t LIMIT_POPUP_ITEMS = 11;
}  // namespace

void wnd_mode::item_meas_limit_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  if (!box) {
    popup_children_delete(item);
    return;
  }
  parm_meas* m = sys() ? sys()->meas : nullptr;
  parm_trace* tr = sys() ? sys()->trace : nullptr;
  if (!m) return;
  parm_meas_t* r = m->meas_str;
  parm_limit_t& l = r->limits[r->limit_idx < LIMIT_LINE_MAX ? r->limit_idx : 0];
  // Without a trace object the count is 0, and the pop-up is still built.
  const uint8_t traces = tr ? tr->get_trace_num() : 0;
  auto& c = item->child_items;
  // Filling all slots with null first lets the items be stored by their fixed index and leaves
  // slot 7 defined. The old pointers are replaced without being deleted, so this relies on the
  // closing call having emptied the list.
  c.assign(LIMIT_POPUP_ITEMS, nullptr);
  auto name = [](size_t k) { return unit_item(LG_GEN_MENU_LIMIT, k); };
  c[0] = new menu_item(box, name(0), &item_meas_limit_selected_cb, data, &r->limit_idx, 0, r->limit_num, {});
  c[1] = new menu_item(box, name(1), &item_meas_limit_ena_checked_cb, data, &l.ena);
  c[2] = new menu_item(box, name(2), &item_meas_limit_trace_selected_cb, data, &l.trace, 0, traces, {});
  // This item combines a switch with a value, so it takes two callbacks: one for the margin's
  // on/off state and one that opens the keypad. It shows the string held by the measurement object
  // through its address, and the cast is needed because the getter returns it as const.
  c[3] = new menu_item(box, name(3), &item_meas_limit_marena_checked_cb, &item_meas_limit_margin_clicked_cb, data,
                       &l.margin_ena, const_cast<std::string*>(&m->get_limit_mar_str()));
  // The direction keys skip the window's callbacks and go straight to the measurement object,
  // which is why m is passed here and not data.
  c[3]->add_key_event(&parm_dirkey<&parm_meas::limit_set_mar_dirkey>, m);
  c[4] = new menu_item(box, name(4), &item_meas_limit_type_checked_cb, data, &l.type);
  c[5] = new menu_item(box, name(5), &item_meas_limit_edit_clicked_cb, data, nullptr);
  c[6] = new menu_item(box, name(6), &item_meas_limit_test_checked_cb, data, &r->limit_test);
  // Copying and building are actions, not settings, so these two lists have no value to be bound
  // to.
  c[8] = new menu_item(box, name(8), &item_meas_limit_copy_selected_cb, data, nullptr, 0, r->limit_num, {});
  c[9] = new menu_item(box, name(9), &item_meas_limit_build_selected_cb, data, nullptr, 0, traces, {});
  c[10] = new menu_item(box, name(10), &item_meas_limit_delall_clicked_cb, data, nullptr);
  c[0]->parent_item = item;
  c[0]->set_sync_cb(&item_meas_limit_sync_cb);
}

void wnd_mode::item_meas_limit_sync_cb(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_meas* m = sys() ? sys()->meas : nullptr;
  if (!p || !m || p->child_items.size() < LIMIT_POPUP_ITEMS) return;
  parm_meas_t* r = m->meas_str;
  parm_limit_t& l = r->limits[r->limit_idx < LIMIT_LINE_MAX ? r->limit_idx : 0];
  auto& c = p->child_items;
  if (c[2]) c[2]->set_value_p(&l.trace);
  if (c[1]) c[1]->set_value_p(&l.ena);
  if (c[3]) c[3]->set_value_p(&l.margin_ena);
  if (c[4]) c[4]->set_value_p(&l.type);
  // The test switch belongs to all lines together, so its address does not depend on the selected
  // index, unlike the four above.
  if (c[6]) c[6]->set_value_p(&r->limit_test);
}

void wnd_mode::item_meas_limit_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->meas) sys()->meas->limit_select(value);
}
void wnd_mode::item_meas_limit_trace_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->meas) sys()->meas->limit_trace_select(value, CUR);
}
void wnd_mode::item_meas_limit_ena_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->meas) (void)sys()->meas->limit_set_ena(state, CUR);
}
void wnd_mode::item_meas_limit_marena_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->meas) (void)sys()->meas->limit_set_marena(state, CUR);
}
void wnd_mode::item_meas_limit_type_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->meas) (void)sys()->meas->limit_set_type(state, CUR);
}
void wnd_mode::item_meas_limit_test_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->meas) (void)sys()->meas->limit_set_test(state);
}
void wnd_mode::item_meas_limit_margin_clicked_cb(menu_item* item, void*) {
  if (sys()) item_call_keypad_dB(item, KP(parm_meas, limit_set_mar), sys()->meas);
}
void wnd_mode::item_meas_limit_edit_clicked_cb(menu_item*, void* data) {
  if (auto* w = static_cast<wnd_mode*>(data)) w->open_pts_edit(PTS_TAB_LIMIT);
  lv_btnbox_close_all();
}
void wnd_mode::item_meas_limit_copy_selected_cb(menu_item*, void* data, uint8_t value) {
  // The chosen value is the source line and CUR, the selected line, is the target.
  if (sys() && sys()->meas) sys()->meas->limit_copy_from(static_cast<int8_t>(value), CUR);
  if (auto* w = static_cast<wnd_mode*>(data)) w->close_pts_edit();
}
void wnd_mode::item_meas_limit_build_selected_cb(menu_item*, void* data, uint8_t value) {
  parm_meas* m = sys() ? sys()->meas : nullptr;
  if (!m) return;
  // The target index is read while the model's lock is still held and is passed by value. A
  // selection that changes once the lock is released cannot redirect the build to another line.
  const uint8_t limit = m->meas_str->limit_idx;
  // The line is built from the result under the window's lock, which comes before the model's.
  parm_model_unlocked unlocked;
  // Takes both locks itself, so it must be called with the model's lock released; otherwise the
  // order would be reversed and two threads could wait for each other.
  build_limit(static_cast<wnd_mode*>(data), value, limit);
}
void wnd_mode::item_meas_limit_delall_clicked_cb(menu_item* item, void* data) {
  const lg_item_t* t = unit_item(LG_GEN_MENU_LIMIT, 10);
  // The question is the first sub-name of the menu entry, so it follows the language. An entry
  // without sub-names gives an empty question rather than a read past the end of the list.
  confirm_delete_all(item, &item_meas_limit_delall_confirmed, data, t->sub_name.empty() ? "" : t->sub_name[0]);
}
void wnd_mode::item_meas_limit_delall_confirmed(dialog_confirm*, void* data) {
  if (sys() && sys()->meas) sys()->meas->limit_del_all();
  if (auto* w = static_cast<wnd_mode*>(data)) w->close_pts_edit();
}

// Replaces limit line l with points from trace t: first up to 21 evenly spaced samples as a coarse
// outline, then the peaks found in the trace. The list is posted for saving and the point editor
// is closed. The checks come before the clearing, so a refused request leaves the old line
// untouched.
void wnd_mode::build_limit(wnd_mode* win, uint8_t t, uint8_t l) {
  {
    // The result under the window's lock; the settings, and the line that goes into them, under the
    // model's, which comes second.
    std::lock_guard<wnd_mode_mutex> guard(mode_lock());
    // Both guards last until the inner block ends, so the result and the settings stay consistent
    // from the checks to the posting.
    parm_model_dispatch model;
    parm_system* s = sys();
    // The trace index is tested against the number of traces in use and against the size of the
    // result's trace array, since it indexes both.
    if (!win || !s || !s->meas || !s->trace || !s->peak || t >= s->trace->get_trace_num() || t >= MTD_TRACE_NUM)
      return;
    // A trace that is not displayed is refused.
    if (t >= win->trace_s.size() || !win->trace_s[t].set || !win->trace_s[t].set->display) return;
    if (l >= LIMIT_LINE_MAX) return;
    parm_meas* m = s->meas;
    mtd_ll_t* ll = &m->limit_pt_ll[l];
    // The line is emptied before the result is looked at. Without a result, or with too narrow a
    // span, it stays empty and is still posted below.
    pt_ll_clear(ll);
    const mtd_result_t* r = win->mtd_rst_data;
    if (r) {
      const double start = r->info.set.freq.start;
      const double span = r->info.set.freq.stop - start;
      // The point count comes with the result, so it is capped to the size of the trace buffer
      // before it is used for indexing.
      const uint32_t pts = std::min<uint32_t>(r->info.set.sweep.points, MTD_TRACE_PTS_MAX);
      if (span >= 100 && pts > 0) {
        const float* d = r->trace[t].buff;
        // At most 21 samples, which makes 20 equal intervals; a shorter trace gives one sample per
        // point. With 1001 points and a span of 1 GHz, fstep is 50 MHz and istep is 1000 / 20 =
        // 50, so the samples are points 0, 50, 100 up to 1000. The tests for n > 1 avoid a
        // division by zero for a single point.
        const uint32_t n = std::min<uint32_t>(pts, 21);
        const double fstep = n > 1 ? span / (n - 1) : 0;
        const uint32_t istep = n > 1 ? (pts - 1) / (n - 1) : 0;
        for (uint32_t i = 0; i < n; i++) {
          // Keeps the index within the valid points, whatever the step.
          const uint32_t k = std::min(i * istep, pts - 1);
          (void)pt_ll_add_tail(ll, sa_pt_t{start + i * fstep, d[k]});
        }
        // Works on a copy, so the fixed search settings below do not change the ones the user has
        // made for the peak functions.
        parm_peak_t ps = *s->peak->peak;
        ps.pkConti = false;
        ps.pkTable = false;
        ps.pkThresholdDis = false;
        ps.pkAutoThreashold = true;
        ps.pkAutoExcursion = true;
        ps.pkThreshold = -150;
        ps.pkExcursion = 10;
        mtd_peak_t found{};
        mtd_meas::peak_calculate(d, pts, &found, r->info, ps, -1);
        // Adds the peaks that the coarse samples can miss: with 1001 points only every 50th was
        // taken. Table entries with a negative point index are passed over.
        for (const mtd_peak_point& p : found.table)
          if (p.pt_id >= 0) (void)pt_ll_add_tail(ll, sa_pt_t{p.frequency, p.power});
      }
    }
    // Posted while the model's lock is still held, so the list cannot be changed by another holder
    // of that lock in the meantime.
    pt_file_post(ll, m->get_limit_save_name(), l);
  }
  // Called after the block, when both locks are released. The early returns above skip it, so a
  // refused request leaves the editor open.
  win->close_pts_edit();
}

// ---- mode and system -------------------------------------------------------------------------------------

void wnd_mode::item_mode_selected_cb(menu_item*, void*, uint8_t value) {
  // The range is tested before the cast, so no value outside the enumeration's modes reaches the
  // switch.
  if (sys() && value < MODE::NUM) sys()->mode_switch(static_cast<MODE>(value));
}
// The preset is queued as an event and not carried out inside the callback.
void wnd_mode::item_mode_preset_clicked_cb(menu_item*, void*) { parm_base::event_add(PARM_EVENT_MODE_PRESET); }

void wnd_mode::item_sys_volume_clicked_cb(menu_item* item, void*) {
  // No object is needed, as the volume belongs to the sound device; the setup function ignores its
  // first argument and already has the keypad's signature, so it needs no adapter.
  item_call_keypad_num(item, &item_sys_volume_setup, nullptr);
}

namespace {
constexpr int VOLUME_MAX = 100;
}  // namespace

// Sets the volume from a keypad entry. It returns 0 when the whole-number part was used as
// entered, -169 when it had to be limited, and -22 for an entry that is not a number, which leaves
// the volume alone. So 150 sets 100, returns -169 and writes "100" to out.
int wnd_mode::item_sys_volume_setup(void*, double value, std::string* out) {
  // Must come first: clamping does not remove a NaN, and converting one to int is undefined.
  if (std::isnan(value)) return -22;
  // The mixer folds values above 100 back to the bottom of the range: keep entries inside it.
  const double v = std::clamp(std::trunc(value), 0.0, double(VOLUME_MAX));
  (void)dev::snd::set_volume(static_cast<int>(v));
  // Compared with the truncated entry, so a dropped fraction does not count as a limit: 55.7 sets
  // 55 and returns 0, while -3 sets 0 and returns -169.
  if (v == std::trunc(value)) return 0;
  if (out) *out = std::to_string(static_cast<int>(v));
  return -169;
}

// Up and down move the volume by 10, right and left by 5, and other keys change nothing. The
// result lands on a multiple of the step unless the range ends first.
void wnd_mode::item_sys_volume_dirkey(void*, uint32_t key) {
  int step = 0;
  switch (key) {
    case LV_KEY_UP: step = 10; break;
    case LV_KEY_DOWN: step = -10; break;
    case LV_KEY_RIGHT: step = 5; break;
    case LV_KEY_LEFT: step = -5; break;
    default: return;
  }
  int v = 0;
  (void)dev::snd::get_volume(v);
  // The grid needs the size of the step without its sign. From 47, up goes to 40 and then 50,
  // while down goes to 50 and then 40; right gives 45 and then 50, left 50 and then 45. At 100 a
  // step up gives 110, which the clamp brings back to 100.
  const int a = std::abs(step);
  // Off the step's grid: first onto it, downwards for a step up and upwards for a step down.
  if (v % a != 0) v = step > 0 ? v - v % a : v + (a - v % a);
  (void)dev::snd::set_volume(std::clamp(v + step, 0, VOLUME_MAX));
}
