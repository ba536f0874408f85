// The AD window's soft-key pages, their callbacks and the marker and measurement syncs.

#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_bw.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_marker.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_peak.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/ad/wnd_ad.h"
#include "ui/ad/wnd_ad_chart.h"
#include "ui/base/menu_item.h"
#include "ui/language/lg_pack.h"

namespace {

// The data pointer must be the wnd_ad that was passed as this when the item was created, since the
// cast checks nothing. Null passes through, and the callbacks test for it.
wnd_ad* ad_wnd(void* data) { return static_cast<wnd_ad*>(data); }

// Items show the parameter objects' own texts, which the objects rewrite in place.
std::string* bind(const std::string& s) { return const_cast<std::string*>(&s); }
// For getters that already return a pointer; the address goes on unchanged, so an item sees the
// text the object rewrites later.
std::string* bind(const std::string* s) { return const_cast<std::string*>(s); }

// The audio scale type is a byte of the record that the toggle shows as a two-way switch.
bool* as_bool(uint8_t& b) { return reinterpret_cast<bool*>(&b); }

// Gives item k of the page its name entry, or a shared empty one when the page, its name list or
// the entry is missing. The result is thus never null. It points into the page's own list
// otherwise, so that list must stay in place while items use it.
const lg_item_t* label(const mune_page_t* page, size_t k) {
  static const lg_item_t none{{""}, {}};
  return page && page->items_name && k < page->items_name->size() ? &(*page->items_name)[k] : &none;
}

}  // namespace

// Keypad targets: the classes' static setter twins, reached through one-line adapters that resolve the
// overloads.
#define AD_KP(cls, fn) [](void* o, double v, std::string* s) { return cls::fn(o, v, s); }

// ---- frequency ------------------------------------------------------------------------------------------

lv_obj_t* wnd_ad::menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) {
  // The panel is created and the item list emptied before the parameter object is tested, so a
  // missing object yields an empty page instead of none. The other page builders follow the same
  // order.
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!ad_freq) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_ad_freq* f = ad_freq;
  // The items must be pushed in the order of the AD_FREQ_ indexes: the same constants pick the
  // label here and the item for its key handler below. Inserting an item without matching its
  // index would attach keys to the wrong one. The same rule holds for the other pages.
  it.push_back(new menu_item(p, label(page, AD_FREQ_CF), &wnd_mode::item_freq_center_clicked_cb, this, &f->str_center));
  it.push_back(new menu_item(p, label(page, AD_FREQ_SPAN), &wnd_mode::item_freq_span_clicked_cb, this, &f->str_span));
  it.push_back(new menu_item(p, label(page, AD_FREQ_AF_START), &item_af_start_clicked_cb, this,
                             bind(f->get_af_start_str())));
  it.push_back(
      new menu_item(p, label(page, AD_FREQ_AF_STOP), &item_af_stop_clicked_cb, this, bind(f->get_af_stop_str())));
  // This item takes two callbacks, one for its automatic switch and one for a click on its value,
  // and accordingly binds both the flag and the text.
  it.push_back(new menu_item(p, label(page, AD_FREQ_STEP), &wnd_mode::item_freq_stepsw_checked_cb,
                             &wnd_mode::item_freq_step_clicked_cb, this, &f->freq->AutofreqStep, &f->str_step));
  // The key handlers receive the parameter object as context, whereas the click callbacks receive
  // the window.
  it[AD_FREQ_CF]->add_key_event(&parm_dirkey<&parm_freq::OnKey_center>, f);
  it[AD_FREQ_SPAN]->add_key_event(&parm_dirkey<&parm_freq::OnKey_span>, f);
  it[AD_FREQ_AF_START]->add_key_event(&parm_dirkey<&parm_ad_freq::set_af_start_dirkey>, f);
  it[AD_FREQ_AF_STOP]->add_key_event(&parm_dirkey<&parm_ad_freq::set_af_stop_dirkey>, f);
  it[AD_FREQ_STEP]->add_key_event(&parm_dirkey<&parm_freq::OnKey_step>, f);
  return page->panel;
}

// The window supplies the parameter object that the keypad adapter receives as its first argument.
// It is not tested here because the page creates this item only when that object exists.
void wnd_ad::item_af_start_clicked_cb(menu_item* item, void* data) {
  if (wnd_ad* w = ad_wnd(data)) item_call_keypad_freq(item, AD_KP(parm_ad_freq, set_af_start), w->ad_freq);
}
void wnd_ad::item_af_stop_clicked_cb(menu_item* item, void* data) {
  if (wnd_ad* w = ad_wnd(data)) item_call_keypad_freq(item, AD_KP(parm_ad_freq, set_af_stop), w->ad_freq);
}

// ---- amplitude ------------------------------------------------------------------------------------------

lv_obj_t* wnd_ad::menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // The page binds to the amplitude object and to the AD record alike, so it stays empty unless
  // both exist.
  if (!ad_ampt || !ad_parm) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_ad_ampt* a = ad_ampt;
  parm_ampt_t* r = a->ampt;
  ad_record_t& rc = rec(*ad_parm);
  // Selects the unit entry of the current measurement type for the toggle below. The item holds
  // the address of that one entry, and meas_opt_sync moves it to another when the type changes.
  const uint8_t m = ad_meas_type(&rc.meas.base.meas_opt);
  it.push_back(new menu_item(p, label(page, AD_AMPT_RF_REF), &wnd_mode::item_ampt_ref_clicked_cb, this,
                             bind(a->get_ref_str())));
  it.push_back(new menu_item(p, label(page, AD_AMPT_RF_DIV), &wnd_mode::item_ampt_YScale_clicked_cb, this,
                             bind(a->get_YScale_str())));
  it.push_back(new menu_item(p, label(page, AD_AMPT_DW_REF), &item_dw_ref_clicked_cb, this, bind(a->get_dw_ref_str())));
  it.push_back(new menu_item(p, label(page, AD_AMPT_DW_DIV), &item_dw_div_clicked_cb, this, bind(a->get_dw_div_str())));
  it.push_back(new menu_item(p, label(page, AD_AMPT_AF_REF), &item_af_ref_clicked_cb, this, bind(a->get_af_ref_str())));
  it.push_back(new menu_item(p, label(page, AD_AMPT_AF_DIV), &item_af_div_clicked_cb, this, bind(a->get_af_div_str())));
  it.push_back(
      new menu_item(p, label(page, AD_AMPT_AF_UNIT), &item_af_unit_checked_cb, this, as_bool(rc.ampt.af_unit[m])));
  // The attenuator combines an automatic switch with a value, so it gets a flag, a text and two
  // callbacks.
  it.push_back(new menu_item(p, label(page, AD_AMPT_ATT), &wnd_mode::item_ampt_attsw_checked_cb,
                             &wnd_mode::item_ampt_att_clicked_cb, this, &r->AutoATT, bind(a->get_att_str())));
  it.push_back(new menu_item(p, label(page, AD_AMPT_PRE), &wnd_mode::item_ampt_pre_checked_cb, this, &r->preAmp));
  it.push_back(new menu_item(p, label(page, AD_AMPT_IMP), &wnd_mode::item_ampt_load_checked_cb, this, &r->load));
  // Direction keys are attached to the items with a numeric value; the unit, preamplifier and
  // impedance items are switches and get none.
  it[AD_AMPT_RF_REF]->add_key_event(&parm_dirkey<&parm_ampt::set_ref_dirkey>, a);
  it[AD_AMPT_RF_DIV]->add_key_event(&parm_dirkey<&parm_ampt::set_div_dirkey>, a);
  it[AD_AMPT_DW_REF]->add_key_event(&parm_dirkey<&parm_ad_ampt::set_dw_ref_dirkey>, a);
  it[AD_AMPT_DW_DIV]->add_key_event(&parm_dirkey<&parm_ad_ampt::set_dw_div_dirkey>, a);
  it[AD_AMPT_AF_REF]->add_key_event(&parm_dirkey<&parm_ad_ampt::set_af_ref_dirkey>, a);
  it[AD_AMPT_AF_DIV]->add_key_event(&parm_dirkey<&parm_ad_ampt::set_af_div_dirkey>, a);
  it[AD_AMPT_ATT]->add_key_event(&parm_dirkey<&parm_ampt::set_att_dirkey>, a);
  return page->panel;
}

// The waveform and audio scales have keypads for AM and FM only: the other types have no scales.
void wnd_ad::item_dw_ref_clicked_cb(menu_item* item, void* data) {
  wnd_ad* w = ad_wnd(data);
  if (!w || !w->ad_ampt) return;
  // The type decides the unit the number is typed in, percent for 0 and frequency for 1, while
  // both keypads end in the same setter. For another type the click does nothing.
  switch (w->meas_type()) {
    case 0: item_call_keypad_pct(item, AD_KP(parm_ad_ampt, set_dw_ref), w->ad_ampt); break;
    case 1: item_call_keypad_freq(item, AD_KP(parm_ad_ampt, set_dw_ref), w->ad_ampt); break;
    default: break;
  }
}
void wnd_ad::item_dw_div_clicked_cb(menu_item* item, void* data) {
  wnd_ad* w = ad_wnd(data);
  if (!w || !w->ad_ampt) return;
  // The division follows the unit of the reference, so it switches on the type in the same way.
  switch (w->meas_type()) {
    case 0: item_call_keypad_pct(item, AD_KP(parm_ad_ampt, set_dw_div), w->ad_ampt); break;
    case 1: item_call_keypad_freq(item, AD_KP(parm_ad_ampt, set_dw_div), w->ad_ampt); break;
    default: break;
  }
}
void wnd_ad::item_af_ref_clicked_cb(menu_item* item, void* data) {
  wnd_ad* w = ad_wnd(data);
  if (!w || !w->ad_ampt) return;
  // The audio axis is logarithmic, hence the logarithmic keypads, again in percent or frequency by
  // type.
  switch (w->meas_type()) {
    case 0: item_call_keypad_pct_log(item, AD_KP(parm_ad_ampt, set_af_ref), w->ad_ampt); break;
    case 1: item_call_keypad_freq_log(item, AD_KP(parm_ad_ampt, set_af_ref), w->ad_ampt); break;
    default: break;
  }
}
void wnd_ad::item_af_div_clicked_cb(menu_item* item, void* data) {
  // A division of the logarithmic audio axis is a ratio in decibels for either type, so there is
  // no choice by type here.
  if (wnd_ad* w = ad_wnd(data)) item_call_keypad_dB(item, AD_KP(parm_ad_ampt, set_af_div), w->ad_ampt);
}
void wnd_ad::item_af_unit_checked_cb(menu_item*, void* data, bool state) {
  wnd_ad* w = ad_wnd(data);
  // The change goes through the setter with the new state instead of being written to the bound
  // byte here. Its result is dropped, so a refused change is not reported from this callback.
  if (w && w->ad_ampt) (void)w->ad_ampt->set_af_unit(state);
}

// ---- bandwidth ------------------------------------------------------------------------------------------

lv_obj_t* wnd_ad::menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!ad_bw) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_ad_bw* b = ad_bw;
  // The automatic switch uses the general window's callback, but a click on the value goes to the
  // AD class's own setter.
  it.push_back(new menu_item(p, label(page, AD_BW_RF_RBW), &wnd_mode::item_bw_rbwsw_checked_cb, &item_rf_rbw_clicked_cb,
                             this, &b->bw->AutoRBW, bind(b->get_rbw_str())));
  it.push_back(new menu_item(p, label(page, AD_BW_AF_RBW), &item_af_rbw_sw_checked_cb, &item_af_rbw_clicked_cb, this,
                             &b->bw_ad->af_state, bind(b->get_afbw_str())));
  // The channel bandwidth has no automatic mode, so it takes a single callback. The RF chart draws
  // its green bracket from this setting.
  it.push_back(new menu_item(p, label(page, AD_BW_CH_BW), &item_ch_bw_clicked_cb, this, bind(b->get_chbw_str())));
  it[AD_BW_RF_RBW]->add_key_event(&parm_dirkey<&parm_ad_bw::set_rf_rbw_dirkey>, b);
  it[AD_BW_AF_RBW]->add_key_event(&parm_dirkey<&parm_ad_bw::set_af_rbw_dirkey>, b);
  it[AD_BW_CH_BW]->add_key_event(&parm_dirkey<&parm_ad_bw::set_ch_bw_dirkey>, b);
  return page->panel;
}

void wnd_ad::item_rf_rbw_clicked_cb(menu_item* item, void* data) {
  // The three bandwidth keypads differ in the setter alone; each takes its value as a frequency.
  if (wnd_ad* w = ad_wnd(data)) item_call_keypad_freq(item, AD_KP(parm_ad_bw, set_rf_rbw), w->ad_bw);
}
void wnd_ad::item_af_rbw_sw_checked_cb(menu_item*, void* data, bool state) {
  wnd_ad* w = ad_wnd(data);
  // The setter takes a number, so the switch state is turned into 1 or 0 explicitly.
  if (w && w->ad_bw) (void)w->ad_bw->set_af_state(state ? 1 : 0);
}
void wnd_ad::item_af_rbw_clicked_cb(menu_item* item, void* data) {
  if (wnd_ad* w = ad_wnd(data)) item_call_keypad_freq(item, AD_KP(parm_ad_bw, set_af_rbw), w->ad_bw);
}
void wnd_ad::item_ch_bw_clicked_cb(menu_item* item, void* data) {
  if (wnd_ad* w = ad_wnd(data)) item_call_keypad_freq(item, AD_KP(parm_ad_bw, set_ch_bw), w->ad_bw);
}

// ---- sweep ----------------------------------------------------------------------------------------------

lv_obj_t* wnd_ad::menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!ad_sw) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_ad_sw* s = ad_sw;
  // The waveform time also sets the right end of the demodulated waveform's time axis, which is
  // bound to the record.
  it.push_back(
      new menu_item(p, label(page, AD_SW_WFM_TIME), &item_wfm_time_clicked_cb, this, bind(s->get_wfm_time_str())));
  // The demodulation time has a state switch beside its value: the switch goes to set_dem_state,
  // the typed time to set_dem_time.
  it.push_back(new menu_item(p, label(page, AD_SW_DEM_TIME), &item_dem_state_checked_cb, &item_dem_time_clicked_cb,
                             this, &s->sw_ad->dem_state, bind(s->get_dem_time_str())));
  it.push_back(new menu_item(p, label(page, AD_SW_CONT), &wnd_mode::item_sw_cont_checked_cb, this, &s->sweep_continue));
  // A single sweep is an action without a stored value, hence the null binding.
  it.push_back(new menu_item(p, label(page, AD_SW_SINGLE), &wnd_mode::item_sw_sig_clicked_cb, this, nullptr));
  // Keys are attached to the two times alone, since the sweep items below them have no number to
  // step.
  it[AD_SW_WFM_TIME]->add_key_event(&parm_dirkey<&parm_ad_sw::set_wfm_time_dirkey>, s);
  it[AD_SW_DEM_TIME]->add_key_event(&parm_dirkey<&parm_ad_sw::set_dem_time_dirkey>, s);
  return page->panel;
}

void wnd_ad::item_wfm_time_clicked_cb(menu_item* item, void* data) {
  if (wnd_ad* w = ad_wnd(data)) item_call_keypad_time(item, AD_KP(parm_ad_sw, set_wfm_time), w->ad_sw);
}
void wnd_ad::item_dem_state_checked_cb(menu_item*, void* data, bool state) {
  wnd_ad* w = ad_wnd(data);
  // As with the audio bandwidth switch, the state is passed as 1 or 0 and the setter's result is
  // ignored.
  if (w && w->ad_sw) (void)w->ad_sw->set_dem_state(state ? 1 : 0);
}
void wnd_ad::item_dem_time_clicked_cb(menu_item* item, void* data) {
  if (wnd_ad* w = ad_wnd(data)) item_call_keypad_time(item, AD_KP(parm_ad_sw, set_dem_time), w->ad_sw);
}

// ---- marker and peak ------------------------------------------------------------------------------------

lv_obj_t* wnd_ad::menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // The current marker's settings must exist as well, because several items bind straight to their
  // fields.
  if (!ad_mrk || !ad_mrk->mrk_cur) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_ad_marker* m = ad_mrk;
  // This is the marker that is current while the page is being built. The mode, trace and relative
  // items bind to its fields, so after another marker is selected they would still show this one
  // until mkr_item_sync rebinds them.
  MkSetData_t* cur = m->mrk_cur;
  const uint8_t n = m->get_mrk_num();
  it.push_back(new menu_item(p, label(page, AD_MRK_SELECT), &item_mkr_selected_cb_ad, this, &m->marker->curMarker, 0, n,
                             {}));
  it.push_back(new menu_item(p, label(page, AD_MRK_MODE), &item_mkr_type_cb, this, &cur->type, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, AD_MRK_TRACE), &item_mkr_trace_cb, this, &cur->ref_tr, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, AD_MRK_X), &wnd_mode::item_mkr_x_arg_type_clicked_cb, this,
                             bind(m->get_x_str())));
  it.push_back(
      new menu_item(p, label(page, AD_MRK_Y), &wnd_mode::item_mkr_y_arg_clicked_cb, this, bind(m->get_y_str())));
  // The item binds the index of the reference marker. Choosing the marker itself is blocked in
  // mkr_item_sync and not here.
  it.push_back(
      new menu_item(p, label(page, AD_MRK_RELA), &wnd_mode::item_mkr_ref_mrk_selected_cb, this, &cur->ref_mk, 0, n,
                    {}));
  it.push_back(new menu_item(p, label(page, AD_MRK_CLOSE), &wnd_mode::item_mkr_close_all_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, label(page, AD_MRK_TABLE), &wnd_mode::item_mrk_tab_checked_cb, this, m->get_table_p()));
  // X and Y are the marker items with a numeric value to step; the rest are selections, switches
  // or actions.
  it[AD_MRK_X]->add_key_event(&parm_dirkey<&parm_marker::set_x_arg_dirkey>, m);
  it[AD_MRK_Y]->add_key_event(&parm_dirkey<&parm_marker::set_y_arg_dirkey>, m);
  // A change made elsewhere (remote control, the chart) rebinds the items as a choice here does.
  for (uint8_t k : {AD_MRK_SELECT, AD_MRK_MODE, AD_MRK_TRACE}) it[k]->set_sync_cb(&mkr_item_sync);
  return page->panel;
}

void wnd_ad::item_mkr_selected_cb_ad(menu_item* item, void* data, uint8_t value) {
  // The selection must be applied first: the sync reads the current marker from the parameter
  // object and would otherwise rebind the items to the one being left.
  wnd_mode::item_mkr_selected_cb(item, data, value);
  mkr_item_sync(item, data);
}
void wnd_ad::item_mkr_type_cb(menu_item* item, void* data, uint8_t value) {
  // The sync afterwards is needed because the type decides the name of the X item and whether the
  // Y item is visible.
  wnd_mode::item_mkr_type_selected_cb(item, data, value);
  mkr_item_sync(item, data);
}
void wnd_ad::item_mkr_trace_cb(menu_item* item, void* data, uint8_t value) {
  // Moving a marker to another trace can change its X axis from frequency to time, so the X item's
  // name has to be chosen again.
  wnd_mode::item_mkr_ref_trace_selected_cb(item, data, value);
  mkr_item_sync(item, data);
}

lv_obj_t* wnd_ad::menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // The marker object is enough here, as this page binds none of the current marker's fields.
  if (!ad_mrk) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(new menu_item(p, label(page, AD_PEAK_X), &wnd_mode::item_mkr_x_arg_type_clicked_cb, this,
                             bind(ad_mrk->get_x_str())));
  // The item starts a peak operation and keeps no choice of its own, so no value is bound.
  it.push_back(
      new menu_item(p, label(page, AD_PEAK_SEARCH), &wnd_mode::item_pk_operate_selected_cb, this, nullptr, 2, 0, {}));
  it[AD_PEAK_X]->add_key_event(&parm_dirkey<&parm_marker::set_x_arg_dirkey>, ad_mrk);
  return page->panel;
}

// Brings the marker and peak pages in line with the current marker: bindings, X item name, Y
// visibility, allowed references and focus. It runs after a choice on the page and as the items'
// sync callback, so it may be repeated without harm. Each item is looked up and tested first,
// because a page may have no such item.
void wnd_ad::mkr_item_sync(menu_item*, void* data) {
  wnd_ad* w = ad_wnd(data);
  if (!w || !w->ad_mrk || !w->ad_mrk->mrk_cur) return;
  parm_ad_marker* m = w->ad_mrk;
  MkSetData_t* cur = m->mrk_cur;
  // The new addresses matter here, not just the values: the settings of each marker lie in their
  // own entry, and a choice left bound to the previous one would show the wrong marker.
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, AD_MRK_MODE)) x->set_value_p(&cur->type);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, AD_MRK_TRACE)) x->set_value_p(&cur->ref_tr);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, AD_MRK_RELA)) x->set_value_p(&cur->ref_mk);
  // Two independent bits form the name index: 1 for a time axis and 2 for a delta marker. A normal
  // marker on a frequency axis gives 0, a delta marker on a time axis 1 + 2 = 3. Without computed
  // values the axis counts as not being time. The name lists of both X items must follow this
  // numbering.
  const uint8_t title = uint8_t((m->run_cur && m->run_cur->x_type == MEAS_X_TIME ? 1 : 0) +
                                (cur->type == MARKER_TYPE_DELTA ? 2 : 0));
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, AD_MRK_X)) x->set_name_str_idx(title);
  if (menu_item* x = w->page_item(MENU_PAGE_PEAK, AD_PEAK_X)) x->set_name_str_idx(title);
  // The Y value can be entered for a fixed marker alone; for the other types the item is hidden.
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, AD_MRK_Y)) x->set_hidden(cur->type != MARKER_TYPE_FIX);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, AD_MRK_RELA)) {
    // A marker cannot be relative to itself.
    x->set_enable(true);
    // The call before this one opens all choices again. Without it the number of a previously
    // current marker would stay barred after the selection has moved on.
    x->set_enable(false, m->get_cur_mrk());
  }
  // The focus goes to the X item of the page being shown, and is left alone when neither of the
  // two pages is open.
  const int shown = w->menu_page_get();
  if (shown == MENU_PAGE_MARKER) {
    if (menu_item* x = w->page_item(MENU_PAGE_MARKER, AD_MRK_X)) x->set_focus(true);
  } else if (shown == MENU_PAGE_PEAK) {
    if (menu_item* x = w->page_item(MENU_PAGE_PEAK, AD_PEAK_X)) x->set_focus(true);
  }
}

// ---- measurement ----------------------------------------------------------------------------------------

lv_obj_t* wnd_ad::menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!ad_meas) return page->panel;
  // Only AM and FM are offered; the other types can be set by remote control alone.
  page->items.push_back(new menu_item(page->panel, label(page, AD_MEAS_TYPE), &item_meas_type_cb, this,
                                      &ad_meas->meas_ad->base.meas_opt, 1, 2, {}));
  // A type set from elsewhere takes the same path as a choice here, so the scales and charts
  // follow it too. The item is the first and only one pushed, so AD_MEAS_TYPE has to be 0.
  page->items[AD_MEAS_TYPE]->set_sync_cb(&meas_opt_sync);
  return page->panel;
}

void wnd_ad::item_meas_type_cb(menu_item* item, void* data, uint8_t value) {
  wnd_ad* w = ad_wnd(data);
  if (!w || !w->ad_meas) return;
  // The type must be stored before the sync, which reads it back from the record to choose the
  // scales.
  w->ad_meas->measure_select(value);
  meas_opt_sync(item, data);
}

// Points everything that depends on the measurement type at that type's entries in the record: the
// unit toggle and the scales of the waveform and audio charts. The amplitude texts are refreshed
// as well, and the markers are closed. Since it is also the item's sync callback, a type changed
// elsewhere closes them too.
void wnd_ad::meas_opt_sync(menu_item*, void* data) {
  wnd_ad* w = ad_wnd(data);
  if (!w || !w->ad_parm) return;
  ad_record_t& r = rec(*w->ad_parm);
  const uint8_t t = r.meas.base.meas_opt;
  // The raw option decides the axis kind below, while the index from ad_meas_type selects the
  // record entries. The two are kept apart so that an option other than 0 or 1 can still be given
  // a table index.
  const uint8_t m = ad_meas_type(&r.meas.base.meas_opt);
  if (w->ad_ampt) {
    w->ad_ampt->update_str();
  }
  // The toggle was bound to the former type's entry when its page was built; left there, it would
  // show the unit of the wrong type.
  if (menu_item* x = w->page_item(MENU_PAGE_AMPT, AD_AMPT_AF_UNIT)) x->set_value_p(as_bool(r.ampt.af_unit[m]));
  if (wnd_ad_chart* c = w->wnd_chart_dw) {
    // Type 0 gives percent and type 1 frequency. Another type leaves the axis kind as it was,
    // though the reference and division below are rebound in any case.
    if (t == 0) c->set_y_type(REF_PCT_LNR);
    else if (t == 1) c->set_y_type(REF_FREQ_LNR);
    c->set_y_ref(&r.ampt.y_dw[m].ref, &r.ampt.y_dw[m].div);
  }
  if (wnd_ad_chart* c = w->wnd_chart_af) {
    if (t == 0) c->set_y_type(REF_PCT_LOG);
    else if (t == 1) c->set_y_type(REF_FREQ_LOG);
    // Reference, division and tick unit move together, since each is stored per type; rebinding
    // just some of them would mix two scales on one axis.
    c->set_y_ref(&r.ampt.y_af[m].ref, &r.ampt.y_af[m].div);
    c->set_tick_unit(&r.ampt.af_unit[m]);
  }
  // The unit on the waveform and audio axes changes with the type, so markers are not carried
  // over. The table is switched off before the markers are closed.
  if (w->ad_mrk) {
    (void)w->ad_mrk->set_mkTable(false);
    w->ad_mrk->set_close_all();
  }
}

// ---- measurement setup ----------------------------------------------------------------------------------

lv_obj_t* wnd_ad::menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!ad_meas) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_ad_meas* m = ad_meas;
  // The items below bind to fields of this measurement record, so it must stay in place as long as
  // the page exists.
  parm_ad_meas_t* r = m->meas_ad;
  // The averaging item pairs the switch with the number of averages. The same setting decides
  // whether the waveform chart draws its averaged traces and whether a peak search may use them.
  it.push_back(new menu_item(p, label(page, AD_MEASSET_AVG), &item_avg_sw_checked_cb,
                             &wnd_mode::item_meas_avg_num_clicked_cb, this, &r->base.avg.enable,
                             bind(m->get_avg_num_str())));
  it.push_back(new menu_item(p, label(page, AD_MEASSET_AUDIO), &item_audio_checked_cb, this, &r->audio));
  // The volume text belongs to the window itself and not to a parameter object, unlike the average
  // count above.
  it.push_back(new menu_item(p, label(page, AD_MEASSET_VOLUME), &wnd_mode::item_sys_volume_clicked_cb, this, &vol_str));
  it.push_back(new menu_item(p, label(page, AD_MEASSET_LPF), &item_lpf_selected_cb, this, &r->lp_fil, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, AD_MEASSET_HPF), &item_hpf_selected_cb, this, &r->hp_fil, 0, 0, {}));
  // "CCITT" and "C-Message" are not offered.
  it.push_back(new menu_item(p, label(page, AD_MEASSET_BPF), &item_bpf_selected_cb, this, &r->bp_fil, 0, 6, {}));
  // Preset and restart are actions without a value, so both are bound to null.
  it.push_back(new menu_item(p, label(page, AD_MEASSET_PRESET), &wnd_mode::item_meas_preset_clicked_cb, this, nullptr));
  it.push_back(
      new menu_item(p, label(page, AD_MEASSET_RESTART), &wnd_mode::item_meas_restart_clicked_cb, this, nullptr));
  it[AD_MEASSET_AVG]->add_key_event(&parm_dirkey<&parm_meas::set_avg_num_dirkey>, m);
  // The volume handler belongs to the general window and is given no context object, in contrast
  // to the average count, whose handler gets the measurement object.
  it[AD_MEASSET_VOLUME]->add_key_event(&wnd_mode::item_sys_volume_dirkey, nullptr);
  return page->panel;
}

void wnd_ad::item_avg_sw_checked_cb(menu_item*, void* data, bool state) {
  wnd_ad* w = ad_wnd(data);
  // Switched through the setter, whose result is dropped; the item itself is bound to the flag and
  // needs no update here.
  if (w && w->ad_meas) (void)w->ad_meas->set_avg_enable(state);
}
void wnd_ad::item_audio_checked_cb(menu_item*, void* data, bool state) {
  wnd_ad* w = ad_wnd(data);
  if (w && w->ad_meas) w->ad_meas->set_audio_enable(state);
}
void wnd_ad::item_lpf_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_ad* w = ad_wnd(data);
  // The value is the position of the choice in the item's list and goes to the setter unconverted,
  // so the order of the names must match the filter numbering. The other two filters work the same
  // way.
  if (w && w->ad_meas) w->ad_meas->set_lp_filter(value);
}
void wnd_ad::item_hpf_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_ad* w = ad_wnd(data);
  if (w && w->ad_meas) w->ad_meas->set_hp_filter(value);
}
void wnd_ad::item_bpf_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_ad* w = ad_wnd(data);
  if (w && w->ad_meas) w->ad_meas->set_bp_filter(value);
}
