// The VSA window's nine soft-key pages, their callbacks and the syncs that follow the current trace
// window and marker.
#include <cmath>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/vsa/param_vsa_freq.h"
#include "parameter/vsa/param_vsa_marker.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_peak.h"
#include "parameter/vsa/param_vsa_sw.h"
#include "parameter/vsa/param_vsa_trace.h"
#include "ui/base/menu_item.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_vsa.h"
#include "ui/vsa/wnd_vsa.h"
#include "ui/vsa/wnd_vsa_chart.h"

namespace {

// The data pointer must be the same wnd_vsa* that the page builders pass as this, because a
// static_cast from void* checks nothing. Null stays null, which is why the callbacks test the
// result before using it.
wnd_vsa* vsa_wnd(void* data) { return static_cast<wnd_vsa*>(data); }
parm_system* sys() { return window::parm_sys.load(); }
// Drops const so that an item can be bound to a string owned by the model. Only the address is
// returned, so the string passed in has to outlive the item bound to it.
std::string* bind(const std::string& s) { return const_cast<std::string*>(&s); }

// Yields a valid pointer in every case: a null page, a page without a name table or a position
// past its end gives the static empty label, so the builders need no check of their own.
const lg_item_t* label(const mune_page_t* page, size_t k) {
  static const lg_item_t none{{""}, {}};
  return page && page->items_name && k < page->items_name->size() ? &(*page->items_name)[k] : &none;
}

// Wraps a static setter in a lambda without captures, which converts to a plain function pointer.
// The object can't be captured for that reason and travels beside it as a separate argument of the
// keypad call.
#define VSA_KP(cls, fn) [](void* o, double v, std::string* s) { return cls::fn(o, v, s); }

// The lengths, 4 here and 3 for mod_lists, are repeated as literals in the menu_item calls that
// take these tables, so a table and its call have to change together.
const uint8_t data_lists[4] = {2, 4, 4, 1};
const uint8_t mod_lists[3] = {4, 4, 1};

// Null as long as no parameter system is published. The downcast is unchecked, so this and
// meas_obj require that the system holds the VSA objects while these callbacks can run.
param_vsa_trace* trace_obj() { return sys() ? static_cast<param_vsa_trace*>(sys()->trace) : nullptr; }
param_vsa_meas* meas_obj() { return sys() ? static_cast<param_vsa_meas*>(sys()->meas) : nullptr; }

}  // namespace

// A page built without its model has an empty item list, and a position past the end gives null
// just as a bad page number does. The syncs can therefore address an item on another page and
// simply skip it when null comes back.
menu_item* wnd_vsa::page_item(uint8_t pg, uint8_t pos) const {
  if (pg >= MENU_PAGE_NUM) return nullptr;
  const auto& items = menu_pages[pg].items;
  return pos < items.size() ? items[pos] : nullptr;
}

// ---- pages -----------------------------------------------------------------------------------------------

lv_obj_t* wnd_vsa::menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  // Item positions are used as indices further down, so a rebuild has to start from an empty list;
  // leftovers would shift each new item away from its constant.
  page->items.clear();
  // Without the model the page is still a valid panel, only without items. The other builders
  // follow the same pattern with the objects they need.
  if (!vsa_freq) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_freq* f = vsa_freq;
  // The pushes must keep the order of the VSA_FREQ_ constants, since the key handlers below find
  // their items through those constants. Inserting an item in the middle without moving the
  // constants would attach the keys to the wrong item.
  it.push_back(new menu_item(p, label(page, VSA_FREQ_CF), &wnd_mode::item_freq_center_clicked_cb, this, &f->str_center));
  it.push_back(new menu_item(p, label(page, VSA_FREQ_SPAN), &wnd_mode::item_freq_span_clicked_cb, this, &f->str_span));
  it.push_back(new menu_item(p, label(page, VSA_FREQ_START), &wnd_mode::item_freq_start_clicked_cb, this, &f->str_start));
  it.push_back(new menu_item(p, label(page, VSA_FREQ_STOP), &wnd_mode::item_freq_stop_clicked_cb, this, &f->str_stop));
  // This item has two parts, and so two callbacks and two bindings: the switch shows AutofreqStep
  // and the value shows str_step.
  it.push_back(new menu_item(p, label(page, VSA_FREQ_CFSTEP), &wnd_mode::item_freq_stepsw_checked_cb,
                             &wnd_mode::item_freq_step_clicked_cb, this, &f->freq->AutofreqStep, &f->str_step));
  // The handler is fixed at compile time as a template argument, and f is registered with it as
  // the object to act on.
  it[VSA_FREQ_CF]->add_key_event(&parm_dirkey<&parm_freq::OnKey_center>, f);
  it[VSA_FREQ_SPAN]->add_key_event(&parm_dirkey<&parm_freq::OnKey_span>, f);
  it[VSA_FREQ_START]->add_key_event(&parm_dirkey<&parm_freq::OnKey_start>, f);
  it[VSA_FREQ_STOP]->add_key_event(&parm_dirkey<&parm_freq::OnKey_stop>, f);
  it[VSA_FREQ_CFSTEP]->add_key_event(&parm_dirkey<&parm_freq::OnKey_step>, f);
  return page->panel;
}

lv_obj_t* wnd_vsa::menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!vsa_trace) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  // The two strings bound below belong to the trace that is current during the build. When another
  // trace is selected, item_trace_sel_sync points both items at that trace's strings.
  const uint8_t t = vsa_trace->get_trace_idx();
  it.push_back(new menu_item(p, label(page, VSA_AMP_REF), &item_ampt_ref_clicked_cb, this,
                             bind(vsa_trace->get_str_y_ref(t))));
  it.push_back(new menu_item(p, label(page, VSA_AMP_DIV), &item_ampt_div_clicked_cb, this,
                             bind(vsa_trace->get_str_y_div(t))));
  it[VSA_AMP_REF]->add_key_event(&parm_dirkey<&param_vsa_trace::set_ref_dirkey>, vsa_trace);
  it[VSA_AMP_DIV]->add_key_event(&parm_dirkey<&param_vsa_trace::set_div_dirkey>, vsa_trace);
  return page->panel;
}

lv_obj_t* wnd_vsa::menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!vsa_param) return page->panel;
  mod_fmt* m = vsa_mod(rec(*vsa_param));
  page->items.push_back(
      new menu_item(page->panel, label(page, VSA_BW_WND), &item_bw_window_selected_cb, this, &m->window, 0, 0, {}));
  return page->panel;
}

lv_obj_t* wnd_vsa::menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!vsa_sw) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(new menu_item(p, label(page, VSA_SW_S_C), &wnd_mode::item_sw_cont_checked_cb, this,
                             &vsa_sw->sweep_continue));
  // A single sweep is an action without a stored state, hence the null binding.
  it.push_back(new menu_item(p, label(page, VSA_SW_SIG), &wnd_mode::item_sw_sig_clicked_cb, this, nullptr));
  return page->panel;
}

lv_obj_t* wnd_vsa::menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!vsa_param || !vsa_trace) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  vsa_record_t& r = rec(*vsa_param);
  const uint8_t t = vsa_trace->get_trace_idx();
  // An index outside the array falls back to entry 0, so the reference is valid even then: with t
  // equal to TRACE_WND_NUM the items are bound to the first trace.
  vsa_trace_obj& o = r.trace.vsa[t < wnd_vsa::TRACE_WND_NUM ? t : 0];
  it.push_back(new menu_item(p, label(page, VSA_TRACE_SELECT), &wnd_mode::item_trace_obj_selected_cb, this,
                             &r.trace.base.trace_idx, 0, r.trace.base.trace_num, {}));
  it.push_back(new menu_item(p, label(page, VSA_TRACE_DATA), &item_trace_data_selected_cb, this, &o.data, 4,
                             data_lists));
  it.push_back(new menu_item(p, label(page, VSA_TRACE_FMT), &item_trace_fmt_selected_cb, this, &o.fmt, 0, 0, {}));
  // Selecting a trace only rebinds the items that depend on it, whereas a new data source or
  // format has the chart window of the current trace created again.
  it[VSA_TRACE_SELECT]->set_sync_cb(&item_trace_sel_sync);
  it[VSA_TRACE_DATA]->set_sync_cb(&trace_wnd_type_sync);
  it[VSA_TRACE_FMT]->set_sync_cb(&trace_wnd_type_sync);
  return page->panel;
}

lv_obj_t* wnd_vsa::menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // The current marker is required as well as the marker object, because several items take
  // addresses inside it.
  if (!vsa_mrk || !vsa_mrk->mrk_cur || !vsa_trace) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  param_vsa_marker* m = vsa_mrk;
  // The type, ref_tr and ref_mk bindings below point into the marker that is current now. They
  // would keep editing this marker after another one is selected if mkr_item_sync did not move
  // them.
  MkSetData_t* cur = m->mrk_cur;
  const uint8_t mrk_n = m->get_mrk_num();
  const uint8_t tr_n = vsa_trace->get_trace_num();
  it.push_back(new menu_item(p, label(page, VSA_MRK_SELECT), &wnd_mode::item_mkr_selected_cb, this,
                             &m->marker->curMarker, 0, mrk_n, {}));
  it.push_back(
      new menu_item(p, label(page, VSA_MRK_MODE), &wnd_mode::item_mkr_type_selected_cb, this, &cur->type, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, VSA_MRK_TRACE), &wnd_mode::item_mkr_ref_trace_selected_cb, this,
                             &cur->ref_tr, 0, tr_n, {}));
  it.push_back(new menu_item(p, label(page, VSA_MRK_X_AXIS), &wnd_mode::item_mkr_x_arg_clicked_cb, this,
                             bind(m->get_x_str())));
  it.push_back(new menu_item(p, label(page, VSA_MRK_AMPT), &wnd_mode::item_mkr_y_arg_clicked_cb, this,
                             bind(m->get_y_str())));
  it.push_back(new menu_item(p, label(page, VSA_MRK_RELA), &wnd_mode::item_mkr_ref_mrk_selected_cb, this,
                             &cur->ref_mk, 0, mrk_n, {}));
  it.push_back(new menu_item(p, label(page, VSA_MRK_CLOSE), &wnd_mode::item_mkr_close_all_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, label(page, VSA_MRK_TABLE), &wnd_mode::item_mrk_tab_checked_cb, this,
                             m->get_table_p()));
  it[VSA_MRK_X_AXIS]->add_key_event(&parm_dirkey<&parm_marker::set_x_arg_dirkey>, m);
  it[VSA_MRK_AMPT]->add_key_event(&parm_dirkey<&parm_marker::set_y_arg_dirkey>, m);
  // One sync serves all three items: it derives everything from the current marker and doesn't
  // need to know which of them changed.
  it[VSA_MRK_SELECT]->set_sync_cb(&mkr_item_sync);
  it[VSA_MRK_MODE]->set_sync_cb(&mkr_item_sync);
  it[VSA_MRK_TRACE]->set_sync_cb(&mkr_item_sync);
  return page->panel;
}

lv_obj_t* wnd_vsa::menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!vsa_mrk) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(new menu_item(p, label(page, VSA_PK_MRK_X), &wnd_mode::item_mkr_x_arg_clicked_cb, this,
                             bind(vsa_mrk->get_x_str())));
  // The search entries are operations rather than a setting, so there is no variable to bind.
  it.push_back(new menu_item(p, label(page, VSA_PK_SEARCH), &wnd_mode::item_pk_operate_selected_cb, this, nullptr, 2, 0,
                             {}));
  it[VSA_PK_MRK_X]->add_key_event(&parm_dirkey<&parm_marker::set_x_arg_dirkey>, vsa_mrk);
  return page->panel;
}

lv_obj_t* wnd_vsa::menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!meas_opt) return page->panel;
  // The page has a single item, so its label is simply the one at position 0.
  page->items.push_back(new menu_item(page->panel, label(page, 0), &item_mod_fmt_selected_cb, this, meas_opt, 3,
                                      mod_lists));
  return page->panel;
}

lv_obj_t* wnd_vsa::menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!vsa_param || !vsa_meas) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  vsa_record_t& r = rec(*vsa_param);
  mod_fmt* m = vsa_mod(r);
  // The item gets the address of this text, so it has to be a member; a local string would be gone
  // when the function returns. It is a copy taken at build time: a count of 16 gives "16" and
  // stays so until the page is built again.
  avg_num_str = std::to_string(r.meas.base.avg.times);
  // The averaging settings are shown, not offered: the item binds no operation.
  it.push_back(new menu_item(p, label(page, VSA_MEASSET_AVG), &item_meas_avg_checked_cb, &item_meas_avg_clicked_cb,
                             this, &r.meas.base.avg.enable, &avg_num_str));
  it.push_back(new menu_item(p, label(page, VSA_MEASSET_SYM_RATE), &item_meas_sym_rate_clicked_cb, this,
                             &vsa_meas->str_sym_rate));
  it.push_back(new menu_item(p, label(page, VSA_MEASSET_MEAS_INR), &item_meas_meas_inr_clicked_cb, this,
                             &vsa_meas->str_sym_num));
  it.push_back(new menu_item(p, label(page, VSA_MEASSET_PTS_SYM), &item_meas_sps_clicked_cb, this,
                             &vsa_meas->str_sym_sps));
  // The two filter items bind directly to fields of the modulation settings, while the numeric
  // items around them show strings that param_vsa_meas keeps.
  it.push_back(new menu_item(p, label(page, VSA_MEASSET_FIL_MEAS), &item_fil_meas_selected_cb, this, &m->fil_meas, 0,
                             0, {}));
  it.push_back(
      new menu_item(p, label(page, VSA_MEASSET_FIL_REF), &item_fil_ref_selected_cb, this, &m->fil_ref, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, VSA_MEASSET_FIL_FACTOR), &item_meas_alpha_bt_clicked_cb, this,
                             &vsa_meas->str_alpha_bt));
  it.push_back(new menu_item(p, label(page, VSA_MEASSET_PRESET), &wnd_mode::item_meas_preset_clicked_cb, this, nullptr));
  // These three items share the sync that hands the record's sps to the charts. As above, the
  // indices only fit while the push order matches the constants.
  for (uint8_t k : {VSA_MEASSET_SYM_RATE, VSA_MEASSET_MEAS_INR, VSA_MEASSET_PTS_SYM})
    it[k]->set_sync_cb(&trace_wnd_attr_sync);
  return page->panel;
}

// ---- callbacks -------------------------------------------------------------------------------------------

void wnd_vsa::item_ampt_ref_clicked_cb(menu_item* item, void*) {
  param_vsa_trace* t = trace_obj();
  if (!t) return;
  auto set = VSA_KP(param_vsa_trace, set_ref);
  // The keypad has to offer units that fit the Y axis of the current trace, so the choice is made
  // at each click and not when the page is built. A type without a case of its own gets the
  // general number keypad with units.
  switch (t->y_type[t->window(-1)]) {
    case VSA_Y_DBM: item_call_keypad_power(item, set, t, 0); break;
    case VSA_Y_DBVPK: item_call_keypad_num(item, set, t); break;
    case VSA_Y_VOLT: item_call_keypad_voltage(item, set, t); break;
    case VSA_Y_PERCENT: item_call_keypad_pct(item, set, t); break;
    case VSA_Y_DB: item_call_keypad_dB(item, set, t); break;
    default: item_call_keypad_num_unit(item, set, t); break;
  }
}

void wnd_vsa::item_ampt_div_clicked_cb(menu_item* item, void*) {
  param_vsa_trace* t = trace_obj();
  if (!t) return;
  auto set = VSA_KP(param_vsa_trace, set_div);
  switch (t->y_type[t->window(-1)]) {
    // A division is a difference between two levels, and on a logarithmic axis that is a ratio:
    // from -10 dBm to -20 dBm is a step of 10 dB, not of 10 dBm. The three logarithmic types
    // therefore share the dB keypad, unlike in the reference callback.
    case VSA_Y_DBM:
    case VSA_Y_DBVPK:
    case VSA_Y_DB: item_call_keypad_dB(item, set, t); break;
    case VSA_Y_VOLT: item_call_keypad_voltage(item, set, t); break;
    case VSA_Y_PERCENT: item_call_keypad_pct(item, set, t); break;
    default: item_call_keypad_num_unit(item, set, t); break;
  }
}

void wnd_vsa::item_bw_window_selected_cb(menu_item*, void*, uint8_t value) {
  // The declaration in the condition both fetches the object and guards the call, so a selection
  // made without a parameter system is ignored. The short callbacks below work in the same way.
  if (param_vsa_meas* m = meas_obj()) m->set_fft_wnd(value);
}

void wnd_vsa::item_trace_data_selected_cb(menu_item*, void*, uint8_t value) {
  if (param_vsa_trace* t = trace_obj()) t->data_select(value);
}

void wnd_vsa::item_trace_fmt_selected_cb(menu_item*, void*, uint8_t value) {
  if (param_vsa_trace* t = trace_obj()) t->format_select(value);
}

void wnd_vsa::item_mod_fmt_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_vsa* w = vsa_wnd(data);
  param_vsa_meas* m = meas_obj();
  // Everything is checked before the setter runs, so the format is not changed in a case where the
  // charts could not be told about it.
  if (!w || !m || !w->vsa_param) return;
  // The setter has to come before f is read, so that the charts receive the type and order in
  // force after the change and not the previous ones.
  m->set_mod_fotmat(value);
  const mod_fmt* f = vsa_mod(rec(*w->vsa_param));
  // The format applies to the whole measurement, so every chart gets it, not just the current one.
  // Slots without a chart are null and are skipped.
  for (wnd_vsa_chart* c : w->wnd_trace)
    if (c) c->set_ref_cons(f->type, f->order);
}

void wnd_vsa::item_meas_avg_checked_cb(menu_item* item, void* data, bool) {
  // Display only: the switch shows the stored value again.
  wnd_vsa* w = vsa_wnd(data);
  // The requested state is an unnamed parameter and goes nowhere; the record is read, never
  // written.
  if (item && w && w->vsa_param) item->set_value(rec(*w->vsa_param).meas.base.avg.enable);
}

// The two-part item takes a callback for its value as well, so this one exists to fill that place
// and a click on the count changes nothing.
void wnd_vsa::item_meas_avg_clicked_cb(menu_item*, void*) {}

void wnd_vsa::item_meas_sym_rate_clicked_cb(menu_item* item, void*) {
  // The symbol rate is entered on the frequency keypad, and m goes along as the object that set_rb
  // receives.
  if (param_vsa_meas* m = meas_obj()) item_call_keypad_freq(item, VSA_KP(param_vsa_meas, set_rb), m);
}

void wnd_vsa::item_meas_meas_inr_clicked_cb(menu_item* item, void*) {
  if (param_vsa_meas* m = meas_obj()) item_call_keypad_num(item, VSA_KP(param_vsa_meas, set_syms), m);
}

void wnd_vsa::item_meas_sps_clicked_cb(menu_item* item, void*) {
  if (param_vsa_meas* m = meas_obj()) item_call_keypad_num(item, VSA_KP(param_vsa_meas, set_sps), m);
}

void wnd_vsa::item_fil_meas_selected_cb(menu_item*, void*, uint8_t value) {
  if (param_vsa_meas* m = meas_obj()) m->set_meas_filter(value);
}

void wnd_vsa::item_fil_ref_selected_cb(menu_item*, void*, uint8_t value) {
  if (param_vsa_meas* m = meas_obj()) m->set_ref_filter(value);
}

void wnd_vsa::item_meas_alpha_bt_clicked_cb(menu_item* item, void*) {
  // A filter factor has no unit, so the plain number keypad is enough.
  if (param_vsa_meas* m = meas_obj()) item_call_keypad_num(item, VSA_KP(param_vsa_meas, set_alpha_bt), m);
}

// ---- syncs -----------------------------------------------------------------------------------------------

void wnd_vsa::item_trace_sel_sync(menu_item*, void* data) {
  wnd_vsa* w = vsa_wnd(data);
  if (!w || !w->vsa_trace || !w->vsa_param) return;
  // The index is read after the selection has changed, so all bindings below refer to the newly
  // chosen trace.
  const uint8_t t = w->vsa_trace->window(-1);
  vsa_trace_obj& o = rec(*w->vsa_param).trace.vsa[t];
  // Moves the binding to the other trace's field. Without this step the item would go on showing
  // and editing the trace that was current when the page was built.
  if (menu_item* x = w->page_item(MENU_PAGE_TRACE, VSA_TRACE_DATA)) x->set_value_p(&o.data);
  if (menu_item* x = w->page_item(MENU_PAGE_TRACE, VSA_TRACE_FMT)) x->set_value_p(&o.fmt);
  // The amplitude page depends on the trace too, although the selection is made on the trace page;
  // if that page has no items, nothing happens here.
  if (menu_item* x = w->page_item(MENU_PAGE_AMPT, VSA_AMP_REF)) x->set_value_p(bind(w->vsa_trace->get_str_y_ref(t)));
  if (menu_item* x = w->page_item(MENU_PAGE_AMPT, VSA_AMP_DIV)) x->set_value_p(bind(w->vsa_trace->get_str_y_div(t)));
  w->select_trace_wnd(-1);
}

void wnd_vsa::trace_wnd_type_sync(menu_item*, void* data) {
  wnd_vsa* w = vsa_wnd(data);
  // Only the current trace's window is created again, since data and format are stored per trace.
  if (w && w->vsa_trace) w->create_trace_wnd(w->vsa_trace->window(-1));
}

void wnd_vsa::trace_wnd_attr_sync(menu_item*, void* data) {
  wnd_vsa* w = vsa_wnd(data);
  if (!w || !w->vsa_param) return;
  // The value sits in the modulation settings of the record and not in a trace, so one read serves
  // all charts.
  const uint16_t sps = vsa_mod(rec(*w->vsa_param))->sps;
  for (wnd_vsa_chart* c : w->wnd_trace)
    if (c) c->set_symb_sps(sps);
}

void wnd_vsa::mkr_item_sync(menu_item*, void* data) {
  wnd_vsa* w = vsa_wnd(data);
  // The current marker may be absent, and its fields are about to be bound by address.
  if (!w || !w->vsa_mrk || !w->vsa_mrk->mrk_cur) return;
  MkSetData_t* cur = w->vsa_mrk->mrk_cur;
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, VSA_MRK_MODE)) x->set_value_p(&cur->type);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, VSA_MRK_TRACE)) x->set_value_p(&cur->ref_tr);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, VSA_MRK_RELA)) {
    x->set_value_p(&cur->ref_mk);
    // All entries are enabled first because the marker selected before is still disabled; then the
    // current one is disabled, as a marker can't be its own reference. Going from marker 0 to
    // marker 2 re-enables entry 0 and disables entry 2. The reverse order would leave entry 2
    // selectable.
    for (uint8_t i = 0; i < w->vsa_mrk->get_mrk_num(); i++) x->set_enable(true, i);
    x->set_enable(false, w->vsa_mrk->get_cur_mrk());
  }
  // The amplitude can be set by hand only for a fixed marker, so for the other types the item is
  // hidden.
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, VSA_MRK_AMPT)) x->set_hidden(cur->type != MARKER_TYPE_FIX);
  // The focus moves only while the marker page is the one in use, so a sync doesn't act on an item
  // of a page that is not showing.
  if (w->menu_page_get() == MENU_PAGE_MARKER)
    if (menu_item* x = w->page_item(MENU_PAGE_MARKER, VSA_MRK_X_AXIS)) x->set_focus(true);
}
