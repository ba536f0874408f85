// The EMI window's soft-key pages 0 to 4 (frequency, amplitude, bandwidth, sweep, trace), the page-wide
// enable rules, and the signal and scan tables' place in the window. The marker, peak, measurement and
// measure-setup pages are in wnd_emi_pages_mrk.cpp, the measure-setup sub-menus in wnd_emi_menu_*.cpp.
#include "lvgl_additions/lv_btnbox.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_pages_priv.h"
#include "ui/emi/wnd_emi_table_scan.h"
#include "ui/emi/wnd_emi_table_sig.h"

using namespace emi_pages;

// The way the rules below reach an item on another page. It returns null for a page number out of
// range and for a position the page does not have, such as on a page not built yet or built
// without its records. Callers therefore test the result and skip missing items.
menu_item* wnd_emi::page_item(uint8_t pg, uint8_t pos) const {
  if (pg >= MENU_PAGE_NUM) return nullptr;
  const auto& items = menu_pages[pg].items;
  return pos < items.size() ? items[pos] : nullptr;
}

namespace emi_pages {

// A missing measurement or record counts as the standard being off.
bool cispr_on() {
  parm_emi_measure* m = parm_emi_measure::getInstance();
  return m && m->m_meas_t && m->m_meas_t->emi.isCISPR;
}

// Switches options 1 and 2 of a detector list with the standard and leaves the other options as
// they are. It serves the trace page's list and the detector type list of the final-detector
// sub-menu, so both follow one rule.
void det_options_by_standard(menu_item* list) {
  if (!list) return;
  const bool on = cispr_on();
  list->set_enable(on, 1);
  list->set_enable(on, 2);
}

}  // namespace emi_pages

// ---- page 0: frequency ---------------------------------------------------------------------------------

namespace {

// The builders pass the window as data, and emi_wnd turns it back. The window and its frequency
// object are both tested because either may be null.
void item_freq_meter_clicked_cb(menu_item* item, void* data) {
  wnd_emi* w = emi_wnd(data);
  if (w && w->m_freq) wnd_base::item_call_keypad_freq(item, EMI_KP(parm_emi_freq, set_meter_freq), w->m_freq);
}
void item_freq_start_mode_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_emi* w = emi_wnd(data); w && w->m_freq) w->m_freq->auto_start(state);
}
void item_freq_stop_mode_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_emi* w = emi_wnd(data); w && w->m_freq) w->m_freq->auto_stop(state);
}
void item_freq_scale_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_emi* w = emi_wnd(data); w && w->m_freq) w->m_freq->sel_scale_type(state);
}

}  // namespace

// Without a frequency record the page is returned as an empty panel, so page_item then finds
// nothing on it. Otherwise the items are added in the order of the EF_ constants, which serve as
// positions for the key handlers at the end.
lv_obj_t* wnd_emi::menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_emi_freq* f = m_freq;
  if (!f || !f->m_freq_t) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_emi_freq_t* r = f->m_freq_t;
  it.push_back(
      new menu_item(p, page_label(page, EF_METER), &item_freq_meter_clicked_cb, this, bind(f->get_meter_freq())));
  it.push_back(
      new menu_item(p, page_label(page, EF_CENTER), &wnd_mode::item_freq_center_clicked_cb, this, &f->str_center));
  it.push_back(new menu_item(p, page_label(page, EF_SPAN), &wnd_mode::item_freq_span_clicked_cb, this, &f->str_span));
  // Start and stop join a switch and a button in one item: the switch sets the automatic mode
  // through its flag, and the press opens the keypad for the frequency shown as text.
  it.push_back(new menu_item(p, page_label(page, EF_START), &item_freq_start_mode_checked_cb,
                             &wnd_mode::item_freq_start_clicked_cb, this, &r->isAutoStart, &f->str_start));
  it.push_back(new menu_item(p, page_label(page, EF_STOP), &item_freq_stop_mode_checked_cb,
                             &wnd_mode::item_freq_stop_clicked_cb, this, &r->isAutoStop, &f->str_stop));
  it.push_back(new menu_item(p, page_label(page, EF_SCALE), &item_freq_scale_checked_cb, this, &r->base.XBar));
  it[EF_METER]->add_key_event(&parm_dirkey<&parm_emi_freq::OnKey_meter_freq>, f);
  it[EF_CENTER]->add_key_event(&parm_dirkey<&parm_freq::OnKey_center>, f);
  it[EF_SPAN]->add_key_event(&parm_dirkey<&parm_freq::OnKey_span>, f);
  it[EF_START]->add_key_event(&parm_dirkey<&parm_freq::OnKey_start>, f);
  it[EF_STOP]->add_key_event(&parm_dirkey<&parm_freq::OnKey_stop>, f);
  return page->panel;
}

// ---- page 1: amplitude ---------------------------------------------------------------------------------

namespace {

// The unit list shows the unit of the scale type in force.
void item_ampt_unt_changed_cb(menu_item*, void* data) {
  // Runs after the reference and unit items act, and leaves the list alone when the window or its
  // amplitude record is missing.
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_ampt || !w->m_ampt->ampt) return;
  parm_ampt_t* r = w->m_ampt->ampt;
  // The list is aimed at another field instead of being given a value. A scale type of 0 selects
  // unit[0], any other value, say 2, selects unit[1].
  if (menu_item* u = w->page_item(MENU_PAGE_AMPT, EA_UNIT)) u->set_value_p(&r->unit[r->scl_type ? 1 : 0]);
}

}  // namespace

// Adds the items in EA_ order, which the subscripts for the key and sync handlers rely on. Without
// an amplitude record the panel stays empty.
lv_obj_t* wnd_emi::menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_emi_ampt* a = m_ampt;
  if (!a || !a->ampt) return page->panel;
  parm_ampt_t* r = a->ampt;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(
      new menu_item(p, page_label(page, EA_REF), &wnd_mode::item_ampt_ref_clicked_cb, this, bind(a->get_ref_str())));
  it.push_back(new menu_item(p, page_label(page, EA_ATT), &wnd_mode::item_ampt_attsw_checked_cb,
                             &wnd_mode::item_ampt_att_clicked_cb, this, &r->AutoATT, bind(a->get_att_str())));
  it.push_back(new menu_item(p, page_label(page, EA_PRE), &wnd_mode::item_ampt_pre_checked_cb, this, &r->preAmp));
  // Uses the same index rule as item_ampt_unt_changed_cb, so the list starts on the field that the
  // sync would choose. A change to one must be made in the other.
  it.push_back(new menu_item(p, page_label(page, EA_UNIT), &wnd_mode::item_ampt_unt_selected_cb, this,
                             &r->unit[r->scl_type ? 1 : 0], 0, 0, {}));
  it.push_back(new menu_item(p, page_label(page, EA_LOAD), &wnd_mode::item_ampt_load_checked_cb, this, &r->load));
  it.push_back(new menu_item(p, page_label(page, EA_DIV), &wnd_mode::item_ampt_YScale_clicked_cb, this,
                             bind(a->get_YScale_str())));
  it.push_back(
      new menu_item(p, page_label(page, EA_OFS), &wnd_mode::item_ampt_ofs_clicked_cb, this, bind(a->get_ofs_str())));
  it.push_back(new menu_item(p, page_label(page, EA_CORR), &wnd_mode::item_ampt_corr_opened_cb, this));
  it[EA_REF]->add_key_event(&parm_dirkey<&parm_ampt::set_ref_dirkey>, a);
  it[EA_ATT]->add_key_event(&parm_dirkey<&parm_ampt::set_att_dirkey>, a);
  it[EA_DIV]->add_key_event(&parm_dirkey<&parm_ampt::set_div_dirkey>, a);
  it[EA_OFS]->add_key_event(&parm_dirkey<&parm_ampt::set_ofs_dirkey>, a);
  // The reference item carries this sync as well as the unit item, so the unit list is aimed again
  // after either of them acts.
  it[EA_REF]->set_sync_cb(&item_ampt_unt_changed_cb);
  it[EA_UNIT]->set_sync_cb(&item_ampt_unt_changed_cb);
  return page->panel;
}

// ---- page 2: bandwidth ---------------------------------------------------------------------------------

void wnd_emi::item_bw_mode_checked_cb(menu_item*, void*, bool state) {
  // Takes the bandwidth object from its single instance and ignores data, which lets the top bar
  // use the same callback as this page.
  if (parm_emi_bw* b = parm_emi_bw::getInstance()) (void)b->set_AutoRBW(state ? 1 : 0);
}

void wnd_emi::item_bw_clicked_cb(menu_item* item, void*) {
  if (parm_emi_bw* b = parm_emi_bw::getInstance())
    wnd_base::item_call_keypad_freq(item, &parm_emi_bw::set_meter_rbw, b);
}

// Building this page can change a setting: with the standard off it switches the automatic RBW off
// in the bandwidth object, not just on the screen.
lv_obj_t* wnd_emi::menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_emi_bw* b = m_bw;
  if (!b || !b->bw) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(new menu_item(p, page_label(page, EB_RBW), &item_bw_mode_checked_cb, &item_bw_clicked_cb, this,
                             &b->bw->AutoRBW, bind(b->get_meter_rbw_str())));
  it[EB_RBW]->add_key_event(&parm_dirkey<&parm_emi_bw::set_rbw_dirkey>, b);
  // Without the standard the RBW is chosen by hand only.
  if (!cispr_on()) {
    (void)b->set_AutoRBW(0);
    // Index 0 disables the automatic switch and not the whole item. item_meas_stand_sync_cb
    // enables it again when the standard is switched on.
    it[EB_RBW]->set_enable(false, 0);
  }
  return page->panel;
}

// ---- page 3: sweep ---------------------------------------------------------------------------------------

namespace {

// The sweep handlers share one pattern: pass the press to the sweep object, then copy its state
// back with menu_state_mirror.
void item_sweep_mode_checked_cb(menu_item*, void* data, bool state) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_sweep) return;
  (void)w->m_sweep->set_continue(state ? 1 : 0);
  // The switches then show what the sweep reports, which need not be what the press asked for.
  w->menu_state_mirror();
}
void item_sweep_start_checked_cb(menu_item*, void* data, bool state) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_sweep) return;
  (void)w->m_sweep->sw_start(state);
  w->menu_state_mirror();
}
void item_sweep_pause_checked_cb(menu_item*, void* data, bool state) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_sweep) return;
  (void)w->m_sweep->sw_pause(state);
  w->menu_state_mirror();
}
// Clears the signal list and starts a new scan, in that order, so that signals found by the new
// scan are not wiped by the deletion. Without a signal object the scan still starts.
void item_sweep_clear_clicked_cb(menu_item* item, void* data) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_sweep) return;
  if (w->m_sig) w->m_sig->sel_del_type(DEL_ALL);
  (void)w->m_sweep->sw_start(true);
  w->menu_state_mirror();
  // A button runs no sync of its own.
  item_sweep_scan_sync_cb(item, data);
}
void item_sweep_meter_continue_clicked_cb(menu_item*, void* data, bool state) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_sweep) return;
  (void)w->m_sweep->meter_continue(state ? 1 : 0);
  w->menu_state_mirror();
}
// A single reading is requested by turning continuous metering off through the same call that the
// continuous switch uses.
void item_sweep_meter_single_clicked_cb(menu_item* item, void* data) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_sweep) return;
  (void)w->m_sweep->meter_continue(0);
  w->menu_state_mirror();
  // Called by hand because this item is a button, as with the clear button above.
  item_sweep_scan_sync_cb(item, data);
}

// Returns 0 when there is no measurement record. The callers compare that 0 with EMI_RE_MEAS just
// like a stored sequence.
uint8_t sequence() {
  parm_emi_measure* m = parm_emi_measure::getInstance();
  return m && m->m_meas_t ? m->m_meas_t->emi.sequence : 0;
}

bool mkr_window_on(const wnd_emi* w) {
  return w && w->m_marker && w->m_marker->m_mkr_t && w->m_marker->m_mkr_t->isMkWindow;
}

}  // namespace

namespace emi_pages {

// Keeps the items that depend on a running scan in step on three pages: sweep, measure setup and
// marker. Pages not built yet are skipped, because page_item returns null for them. The item
// argument is unused, so callers may pass nullptr.
void item_sweep_scan_sync_cb(menu_item*, void* data) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_sweep) return;
  // Read once, so that the items below are set from the same answer even if the scan ends in
  // between.
  const bool scanning = w->m_sweep->isScan.load();
  auto ena = [w](uint8_t pg, uint8_t pos, bool on) {
    if (menu_item* x = w->page_item(pg, pos)) x->set_enable(on);
  };
  ena(MENU_PAGE_SWEEP, ES_PAUSE, scanning);
  // Clearing needs two things: no scan running and a sequence other than EMI_RE_MEAS. With the
  // scan stopped and the sequence at EMI_RE_MEAS the button stays disabled.
  ena(MENU_PAGE_SWEEP, ES_CLEAR, !scanning && sequence() != EMI_RE_MEAS);
  ena(MENU_PAGE_SWEEP, ES_METER, !scanning);
  ena(MENU_PAGE_SWEEP, ES_METER_SINGLE, !scanning);
  ena(MENU_PAGE_MEASSETUP, EMS_SEQUENCE, !scanning);
  ena(MENU_PAGE_MARKER, EM_MEAS, !scanning && mkr_window_on(w));
}

// Hides the trigger items that do not apply instead of disabling them. The video type shows the
// level, the external type shows edge and delay, and with any other type the three are hidden.
void item_trigtype_sync_cb(menu_item*, void* data) {
  wnd_emi* w = emi_wnd(data);
  parm_trigger* t = sys() ? sys()->trigger : nullptr;
  if (!w || !t || !t->trigger) return;
  const uint8_t type = t->trigger->trigType;
  auto show = [w](uint8_t pos, bool on) {
    if (menu_item* x = w->page_item(MENU_PAGE_SWEEP, pos)) x->set_hidden(!on);
  };
  show(ES_TRIG_LEVEL, type == TRIG_TYPE_VIDEO);
  show(ES_TRIG_EDGE, type == TRIG_TYPE_EXT);
  show(ES_TRIG_DELAY, type == TRIG_TYPE_EXT);
}

}  // namespace emi_pages

// Copies the sweep's atomic flags into plain members of the window, because the sweep page's
// switches hold pointers to those members. The switches show the state as of the last copy, so it
// has to be repeated after each action. Without a sweep object the old copies stay.
void wnd_emi::menu_state_mirror() {
  if (!m_sweep) return;
  sw_scan_shown = m_sweep->isScan.load();
  sw_resume_shown = m_sweep->isResume.load();
  sw_meter_cont_shown = m_sweep->meter_sw_cont.load();
}

// Needs both the sweep object and the trigger record; if either is missing the panel stays empty.
lv_obj_t* wnd_emi::menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_emi_sweep* s = m_sweep;
  parm_trigger* t = sys() ? sys()->trigger : nullptr;
  if (!s || !t || !t->trigger) return page->panel;
  // Done before the items are made, so the addresses given to them already hold the current state.
  menu_state_mirror();
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  // Added in ES_ order. The subscripts below and the sync rules address the items by these
  // positions.
  it.push_back(new menu_item(p, page_label(page, ES_SCAN), &item_sweep_mode_checked_cb, this, &s->sweep_continue));
  it.push_back(new menu_item(p, page_label(page, ES_START), &item_sweep_start_checked_cb, this, &sw_scan_shown));
  it.push_back(new menu_item(p, page_label(page, ES_PAUSE), &item_sweep_pause_checked_cb, this, &sw_resume_shown));
  it.push_back(new menu_item(p, page_label(page, ES_CLEAR), &item_sweep_clear_clicked_cb, this, nullptr));
  it.push_back(
      new menu_item(p, page_label(page, ES_METER), &item_sweep_meter_continue_clicked_cb, this, &sw_meter_cont_shown));
  it.push_back(new menu_item(p, page_label(page, ES_METER_SINGLE), &item_sweep_meter_single_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, page_label(page, ES_TRIG_TYPE), &wnd_mode::item_trig_type_selected_cb, this,
                             &t->trigger->trigType, 0, 0, {}));
  it.push_back(new menu_item(p, page_label(page, ES_TRIG_LEVEL), &wnd_mode::item_trig_level_clicked_cb, this,
                             bind(t->get_trigLevel_str())));
  it.push_back(new menu_item(p, page_label(page, ES_TRIG_EDGE), &wnd_mode::item_trig_edge_checked_cb, this,
                             &t->trigger->FallEdge));
  it.push_back(new menu_item(p, page_label(page, ES_TRIG_DELAY), &wnd_mode::item_trig_delay_clicked_cb, this,
                             bind(t->get_trigDelay_str())));
  it[ES_TRIG_LEVEL]->add_key_event(&parm_dirkey<&parm_trigger::set_trig_level_dirkey>, t);
  it[ES_TRIG_DELAY]->add_key_event(&parm_dirkey<&parm_trigger::set_trig_delay_dirkey>, t);
  for (uint8_t k : {ES_SCAN, ES_START, ES_CLEAR, ES_PAUSE, ES_METER, ES_METER_SINGLE})
    it[k]->set_sync_cb(&item_sweep_scan_sync_cb);
  it[ES_TRIG_TYPE]->set_sync_cb(&item_trigtype_sync_cb);
  // The four lines that follow repeat the sweep page's part of item_sweep_scan_sync_cb on the new
  // items. A change to those rules has to be made in both places.
  const bool scanning = s->isScan.load();
  it[ES_PAUSE]->set_enable(scanning);
  it[ES_CLEAR]->set_enable(!scanning && sequence() != EMI_RE_MEAS);
  it[ES_METER]->set_enable(!scanning);
  it[ES_METER_SINGLE]->set_enable(!scanning);
  // Hides the trigger items that do not fit the stored type from the start. They are found through
  // page_item, so they must already be in the list.
  item_trigtype_sync_cb(nullptr, this);
  return page->panel;
}

// ---- page 4: trace ---------------------------------------------------------------------------------------

namespace {

void item_trace_auto_det_checked_cb(menu_item*, void* data, bool state) {
  wnd_emi* w = emi_wnd(data);
  if (w && w->m_trace) (void)w->m_trace->ena_det_auto(state, -1);
}

parm_trace_emi_t* trace_rec(const wnd_emi* w) { return w && w->m_trace ? w->m_trace->m_trace_t : nullptr; }
// Guards the array subscripts: an index at or beyond EMI_TRACE_NUM is read as trace 0. The record
// must not be null, so callers test trace_rec first.
uint8_t trace_cur(const parm_trace_emi_t* r) { return r->base.trace_idx < EMI_TRACE_NUM ? r->base.trace_idx : 0; }

}  // namespace

namespace emi_pages {

// Aims the trace page's items at the record of the selected trace. After a change from trace 0 to
// trace 2, for example, the type item points to trace[2].type. Without this step the items would
// go on showing the fields of the trace selected before.
void item_trace_sel_sync(menu_item*, void* data) {
  wnd_emi* w = emi_wnd(data);
  parm_trace_emi_t* r = trace_rec(w);
  if (!r) return;
  const uint8_t i = trace_cur(r);
  parm_trace_obj& t = r->trace[i];
  auto item = [w](uint8_t pos) { return w->page_item(MENU_PAGE_TRACE, pos); };
  if (menu_item* x = item(ET_TYPE)) x->set_value_p(byte_of(t.type));
  if (menu_item* x = item(ET_DET)) x->set_value_p(byte_of(t.det));
  // This flag lives in an array of its own beside the trace records, under the same index.
  if (menu_item* x = item(ET_DET_AUTO)) x->set_value_p(&r->autoDet[i]);
  if (menu_item* x = item(ET_UPDATE)) x->set_value_p(&t.update);
  if (menu_item* x = item(ET_DISPLAY)) x->set_value_p(&t.display);
}

}  // namespace emi_pages

// Gives the items the fields of the current trace, in ET_ order. The selector points to the index
// itself and is the one item with a sync, which aims the others again.
lv_obj_t* wnd_emi::menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_trace_emi_t* r = trace_rec(this);
  if (!r) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  const uint8_t i = trace_cur(r);
  parm_trace_obj& t = r->trace[i];
  it.push_back(new menu_item(p, page_label(page, ET_SELECT), &wnd_mode::item_trace_obj_selected_cb, this,
                             &r->base.trace_idx, 0, EMI_TRACE_NUM, {}));
  it.push_back(new menu_item(p, page_label(page, ET_TYPE), &wnd_mode::item_trace_type_selected_cb, this,
                             byte_of(t.type), 0, 0, {}));
  it.push_back(new menu_item(p, page_label(page, ET_DET), &wnd_mode::item_trace_det_selected_cb, this, byte_of(t.det),
                             0, 0, {}));
  it.push_back(new menu_item(p, page_label(page, ET_DET_AUTO), &item_trace_auto_det_checked_cb, this, &r->autoDet[i]));
  it.push_back(new menu_item(p, page_label(page, ET_UPDATE), &wnd_mode::item_trace_update_checked_cb, this, &t.update));
  it.push_back(
      new menu_item(p, page_label(page, ET_DISPLAY), &wnd_mode::item_trace_display_checked_cb, this, &t.display));
  it[ET_SELECT]->set_sync_cb(&item_trace_sel_sync);
  // Applied here as well as in the standard's sync, since that sync skips the list while this page
  // does not exist.
  det_options_by_standard(it[ET_DET]);
  return page->panel;
}

// ---- rules across the pages ---------------------------------------------------------------------------

void wnd_emi::menu_panel_sync() {
  // Brings the built pages into line with the present settings without any item having been
  // pressed. The marker sync comes after the scan sync, and both set the marker page's measure
  // button, so the marker rule has the last word when a current marker exists.
  menu_state_mirror();
  item_sweep_scan_sync_cb(nullptr, this);
  item_trigtype_sync_cb(nullptr, this);
  item_trace_sel_sync(nullptr, this);
  item_mkr_sel_sync_cb(nullptr, this);
  det_options_by_standard(page_item(MENU_PAGE_TRACE, ET_DET));
}

// ---- the tables -------------------------------------------------------------------------------------------

void wnd_emi::tables_build() {
  // Creates just the tables that are missing, so it can be called again without making a second
  // pair. Without a main panel nothing is created.
  lv_obj_t* main = get_main_panel();
  if (!main) return;
  if (!wnd_signal) wnd_signal = new wnd_emi_table_sig(main);
  if (!wnd_scan) {
    // The scan table starts hidden and is shown later through table_scan_hide(false).
    wnd_scan = new wnd_emi_table_scan(this, main);
    wnd_scan->set_hidden(true);
  }
}

// The window is dropped as limit owner first, so that load_limit does not call into it later.
// Setting the pointers to null lets the refresh and hide methods skip the tables, and lets
// tables_build create them again.
void wnd_emi::tables_delete() {
  limit_owner_forget(this);
  delete wnd_signal;
  wnd_signal = nullptr;
  delete wnd_scan;
  wnd_scan = nullptr;
}

// The state copies are renewed before the tables refresh. A table that does not exist is skipped.
void wnd_emi::tables_refresh() {
  menu_state_mirror();
  if (wnd_signal) wnd_signal->refresh();
  if (wnd_scan) wnd_scan->refresh();
}

void wnd_emi::table_sig_hide(bool hide) {
  if (wnd_signal) wnd_signal->set_hidden(hide);
}
void wnd_emi::table_scan_hide(bool hide) {
  if (wnd_scan) wnd_scan->set_hidden(hide);
}
// A table that was never built, or has been deleted, counts as hidden.
bool wnd_emi::table_scan_hidden() const { return !wnd_scan || wnd_scan->is_hidden(); }
