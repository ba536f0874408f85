// The EMI window's marker, peak, measurement and measure-setup pages, the averaging, limit and
// final-detector sub-menus with their two confirmations, and the loading of a limit standard.
#include <cstdio>

#include "hardware/dev_disk.h"
#include "lvgl_additions/lv_btnbox.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_peak.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "platform/platform.h"
#include "ui/base/dialog_confirm.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_load.h"
#include "ui/emi/wnd_emi_pages_priv.h"
#include "ui/emi/wnd_emi_top.h"
#include "ui/language/lg_general.h"

using namespace emi_pages;

namespace {

// The top bar's pop-ups change these settings through the pages' own callbacks.
const bool top_bar_hooks = [] {
  // The initialiser runs once, when this unit's statics are set up, and the constant exists to
  // make that happen. It fills the top bar's callback pointers, so a change made there takes the
  // same path as one made on a page.
  wnd_emi_top_parameter::scan_seq_selected_cb = &wnd_emi::item_meas_scan_seq_selected_cb;
  wnd_emi_top_parameter::scan_list_sync_cb = &wnd_emi::item_meas_scan_list_cb;
  wnd_emi_top_parameter::avg_type_selected_cb = &wnd_emi::item_meas_avg_type_selected_cb;
  wnd_emi_top_parameter::meter_rbw_mode_cb = &wnd_emi::item_bw_mode_checked_cb;
  wnd_emi_top_parameter::meter_rbw_clicked_cb = &wnd_emi::item_bw_clicked_cb;
  return true;
}();

}  // namespace

// ---- page 5: marker ----------------------------------------------------------------------------------------

namespace {

void item_mkr_to_selected_cb(menu_item*, void* data, uint8_t value) {
  if (wnd_emi* w = emi_wnd(data); w && w->m_marker) (void)w->m_marker->set_mrk_to(value);
}
void item_mkr_window_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_emi* w = emi_wnd(data); w && w->m_marker) (void)w->m_marker->set_meas_wnd(state);
}
// Switches the sweep to marker measurement. Once the mode is SW_EMI_MARKER, meter_mode is false,
// so the next marker sync disables this button.
void item_mkr_meassw_clicked_cb(menu_item*, void* data) {
  if (wnd_emi* w = emi_wnd(data); w && w->m_sweep) w->m_sweep->set_mode_type(SW_EMI_MARKER);
}

// True when the sweep is in SW_EMI_METER mode. A missing window, sweep or sweep record counts as
// not being in it.
bool meter_mode(const wnd_emi* w) {
  return w && w->m_sweep && w->m_sweep->sw && w->m_sweep->sw->mode_type == SW_EMI_METER;
}

}  // namespace

namespace emi_pages {

// The button that starts a marker measurement is enabled while the marker window is on and the
// sweep is in meter mode; either one failing disables it.
void item_mkr_meas_sync_cb(menu_item*, void* data) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_marker || !w->m_marker->m_mkr_t) return;
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, EM_MEAS))
    x->set_enable(w->m_marker->m_mkr_t->isMkWindow && meter_mode(w));
}

// Aims the marker page's items at the current marker after a new one is selected, its type changes
// or the markers are closed. Without a current marker the items keep what they had.
void item_mkr_sel_sync_cb(menu_item* item, void* data) {
  wnd_emi* w = emi_wnd(data);
  if (!w || !w->m_marker || !w->m_marker->mrk_cur) return;
  MkSetData_t* cur = w->m_marker->mrk_cur;
  auto at = [w](uint8_t pos) { return w->page_item(MENU_PAGE_MARKER, pos); };
  if (menu_item* x = at(EM_MODE)) x->set_value_p(&cur->type);
  if (menu_item* x = at(EM_TRACE)) x->set_value_p(&cur->ref_tr);
  if (menu_item* x = at(EM_RELA)) {
    x->set_value_p(&cur->ref_mk);
    // Enables the whole list first, because the option disabled for the previously selected marker
    // would otherwise stay so. After a change from marker 1 to marker 2, option 1 has to come back
    // before option 2 goes.
    x->set_enable(true);
    // A marker is never relative to itself.
    x->set_enable(false, w->m_marker->get_cur_mrk());
  }
  if (menu_item* x = at(EM_LINES)) x->set_value_p(&cur->lines_ena);
  // A closed marker shows neither frequency nor amplitude, a fixed one shows both, and a marker of
  // another type shows the frequency alone.
  if (menu_item* x = at(EM_FREQ)) x->set_hidden(cur->type == MARKER_TYPE_CLOSE);
  if (menu_item* x = at(EM_AMPT)) x->set_hidden(cur->type != MARKER_TYPE_FIX);
  // Ends with the measure button's rule, so the handlers that use this sync need not call that
  // one.
  item_mkr_meas_sync_cb(item, data);
}

}  // namespace emi_pages

// Needs the marker object together with its current marker, marker record and EMI record, since
// the items take addresses from each of them. If one is missing the panel stays empty.
lv_obj_t* wnd_emi::menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_emi_marker* m = m_marker;
  if (!m || !m->mrk_cur || !m->marker || !m->m_mkr_t) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  MkSetData_t* cur = m->mrk_cur;
  const uint8_t mrk_n = m->get_mrk_num();
  // The items are added in EM_ order, which the syncs use as positions through page_item. The
  // marker count sets the range of this list and of the relative-marker list below.
  it.push_back(new menu_item(p, page_label(page, EM_SELECT), &wnd_mode::item_mkr_selected_cb, this,
                             &m->marker->curMarker, 0, mrk_n, {}));
  it.push_back(
      new menu_item(p, page_label(page, EM_MODE), &wnd_mode::item_mkr_type_selected_cb, this, &cur->type, 0, 0, {}));
  it.push_back(new menu_item(p, page_label(page, EM_TRACE), &wnd_mode::item_mkr_ref_trace_selected_cb, this,
                             &cur->ref_tr, 0, EMI_TRACE_NUM, {}));
  it.push_back(
      new menu_item(p, page_label(page, EM_FREQ), &wnd_mode::item_mkr_x_arg_clicked_cb, this, bind(m->get_x_str())));
  it.push_back(
      new menu_item(p, page_label(page, EM_AMPT), &wnd_mode::item_mkr_y_arg_clicked_cb, this, bind(m->get_y_str())));
  it.push_back(new menu_item(p, page_label(page, EM_RELA), &wnd_mode::item_mkr_ref_mrk_selected_cb, this, &cur->ref_mk,
                             0, mrk_n, {}));
  // Sends the marker's position to another setting, an action with no stored choice, so there is
  // no value pointer.
  it.push_back(new menu_item(p, page_label(page, EM_TO), &item_mkr_to_selected_cb, this, nullptr, 0, 0, {}));
  it.push_back(
      new menu_item(p, page_label(page, EM_LINES), &wnd_mode::item_mkr_lines_checked_cb, this, &cur->lines_ena));
  it.push_back(
      new menu_item(p, page_label(page, EM_CLOSE_ALL), &wnd_mode::item_mkr_close_all_clicked_cb, this, nullptr));
  it.push_back(
      new menu_item(p, page_label(page, EM_WINDOW), &item_mkr_window_checked_cb, this, &m->m_mkr_t->isMkWindow));
  it.push_back(new menu_item(p, page_label(page, EM_MEAS), &item_mkr_meassw_clicked_cb, this, nullptr));
  it[EM_FREQ]->add_key_event(&parm_dirkey<&parm_emi_marker::set_freq_dirkey>, m);
  it[EM_AMPT]->add_key_event(&parm_dirkey<&parm_marker::set_y_arg_dirkey>, m);
  // Closing the markers carries the full sync as well, since it can change the type on which the
  // hidden items depend.
  for (uint8_t k : {EM_SELECT, EM_MODE, EM_CLOSE_ALL}) it[k]->set_sync_cb(&item_mkr_sel_sync_cb);
  it[EM_WINDOW]->set_sync_cb(&item_mkr_meas_sync_cb);
  // Sets the first hidden and enabled states. The sync finds the items through page_item, so it
  // has to come after they are added.
  item_mkr_sel_sync_cb(nullptr, this);
  return page->panel;
}

// ---- page 6: peak ----------------------------------------------------------------------------------------

namespace {

// Gives null when there is no system object or it holds no peak object, and the callbacks below
// then do nothing.
parm_peak* peak_obj() { return sys() ? sys()->peak : nullptr; }

void item_pk_threshold_line_checked_cb(menu_item*, void*, bool state) {
  if (parm_peak* p = peak_obj()) (void)p->set_pkThresholdDis(state);
}
void item_pk_threshold_sw_checked_cb(menu_item*, void*, bool state) {
  if (parm_peak* p = peak_obj()) (void)p->set_AutoThreashold(state);
}
// The threshold is a level, so the keypad is also told the amplitude unit in use. The excursion
// further down is a difference and uses the dB keypad, which takes no unit.
void item_pk_threshold_clicked_cb(menu_item* item, void*) {
  if (parm_peak* p = peak_obj())
    wnd_base::item_call_keypad_power(item, EMI_KP(parm_peak, set_pkSeachThreshold), p, parm_ampt::get_unit_type());
}
void item_pk_excursion_sw_checked_cb(menu_item*, void*, bool state) {
  if (parm_peak* p = peak_obj()) (void)p->set_AutoExcursion(state);
}
void item_pk_excursion_clicked_cb(menu_item* item, void*) {
  if (parm_peak* p = peak_obj()) wnd_base::item_call_keypad_dB(item, EMI_KP(parm_peak, set_pkSeachExcursion), p);
}

}  // namespace

// Needs the marker object besides the peak record, because the first item shows and edits the
// marker's frequency.
lv_obj_t* wnd_emi::menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_peak* pk = peak_obj();
  if (!pk || !pk->peak || !m_marker) return page->panel;
  parm_peak_t* r = pk->peak;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(new menu_item(p, page_label(page, EP_FREQ), &wnd_mode::item_mkr_x_arg_clicked_cb, this,
                             bind(m_marker->get_x_str())));
  it.push_back(new menu_item(p, page_label(page, EP_SEARCH), &wnd_mode::item_pk_search_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, page_label(page, EP_NEXT), &wnd_mode::item_pk_next_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, page_label(page, EP_LEFT), &wnd_mode::item_pk_left_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, page_label(page, EP_RIGHT), &wnd_mode::item_pk_right_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, page_label(page, EP_MIN), &wnd_mode::item_pk_min_clicked_cb, this, nullptr));
  it.push_back(
      new menu_item(p, page_label(page, EP_THR_LINE), &item_pk_threshold_line_checked_cb, this, &r->pkThresholdDis));
  // Threshold and excursion each join an automatic switch with a press that opens the keypad; the
  // two callbacks and two value pointers belong to those halves in that order.
  it.push_back(new menu_item(p, page_label(page, EP_THRESHOLD), &item_pk_threshold_sw_checked_cb,
                             &item_pk_threshold_clicked_cb, this, &r->pkAutoThreashold, bind(pk->get_threshold_str())));
  it.push_back(new menu_item(p, page_label(page, EP_EXCURSION), &item_pk_excursion_sw_checked_cb,
                             &item_pk_excursion_clicked_cb, this, &r->pkAutoExcursion, bind(pk->get_excursion_str())));
  // The same key handler as on the marker page, so the direction keys move the marker in the same
  // way on both.
  it[EP_FREQ]->add_key_event(&parm_dirkey<&parm_emi_marker::set_freq_dirkey>, m_marker);
  it[EP_THRESHOLD]->add_key_event(&parm_dirkey<&parm_peak::OnKey_threshold>, pk);
  it[EP_EXCURSION]->add_key_event(&parm_dirkey<&parm_peak::OnKey_excursion>, pk);
  return page->panel;
}

// ---- page 7: measurement -----------------------------------------------------------------------------------

lv_obj_t* wnd_emi::menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // Supplies an empty list of names when the page has no label, so that src is not followed when
  // null.
  static const lg_item_t none{{""}, {}};
  const lg_item_t* src = page_label(page, 0);
  // The matrix has no title: only the measurement names of the text item.
  static lg_item_t untitled;
  // The item gets the address of this text, which is why the text is static and outlives the call.
  // It is filled again at each build from the label valid at that time.
  untitled = lg_item_t{{""}, src ? src->sub_name : none.sub_name};
  page->items.push_back(
      new menu_item(page->panel, &untitled, &wnd_mode::item_meas_selected_cb, this, nullptr, 1, 0, {}));
  return page->panel;
}

// ---- page 8: measure setup ----------------------------------------------------------------------------------

namespace emi_pages {

// Applies the standard to the settings that depend on it. Switching it on enables detector options
// 1 and 2, sets the automatic RBW and enables its switch; switching it off reverses these. Lists
// on pages not built yet are skipped, and their builders apply the rule themselves.
void item_meas_stand_sync_cb(menu_item*, void* data) {
  wnd_emi* w = emi_wnd(data);
  if (!w) return;
  const bool on = cispr_on();
  det_options_by_standard(w->page_item(MENU_PAGE_TRACE, ET_DET));
  // The setting is changed through the bandwidth object's single instance, so it takes effect even
  // when the bandwidth page has not been built.
  if (parm_emi_bw* b = parm_emi_bw::getInstance()) (void)b->set_AutoRBW(on ? 1 : 0);
  if (menu_item* rbw = w->page_item(MENU_PAGE_BW, EB_RBW)) rbw->set_enable(on, 0);
}

}  // namespace emi_pages

namespace {

// set_Standard is static and needs no object. What depends on the standard follows in
// item_meas_stand_sync_cb, attached to the same item.
void item_meas_standard_checked_cb(menu_item*, void*, bool state) { (void)parm_emi_measure::set_Standard(state); }
void item_meas_auto_couple_clicked_cb(menu_item*, void* data) {
  if (wnd_emi* w = emi_wnd(data); w && w->m_meas) w->m_meas->ena_auto_all();
}
void item_meas_meas_reset_clicked_cb(menu_item*, void* data) {
  if (wnd_emi* w = emi_wnd(data); w && w->m_meas) w->m_meas->meas_reset();
}

}  // namespace

// Ignores data and works on the single measurement object, which lets the top bar's pop-up share
// it.
void wnd_emi::item_meas_scan_seq_selected_cb(menu_item*, void*, uint8_t value) {
  if (parm_emi_measure* m = parm_emi_measure::getInstance()) m->selSweepType(value);
}

// Updates the sweep page's clear button after the sequence changes. Unlike the selection callback
// above, it needs the window as data, because it reaches the button through page_item.
void wnd_emi::item_meas_scan_list_cb(menu_item*, void* data) {
  wnd_emi* w = emi_wnd(data);
  parm_emi_measure* m = parm_emi_measure::getInstance();
  if (!w || !m || !m->m_meas_t) return;
  // Without a sweep object no scan is assumed to be running.
  const bool scanning = w->m_sweep && w->m_sweep->isScan.load();
  // While scanning the sweep page's own rule keeps the item disabled.
  if (menu_item* x = w->page_item(MENU_PAGE_SWEEP, ES_CLEAR))
    x->set_enable(!scanning && m->m_meas_t->emi.sequence != EMI_RE_MEAS);
}

void wnd_emi::item_meas_avg_type_selected_cb(menu_item*, void*, uint8_t value) {
  if (parm_emi_measure* m = parm_emi_measure::getInstance()) m->set_avgType(value);
}

// Adds the items in EMS_ order. Without a measurement record the panel stays empty.
lv_obj_t* wnd_emi::menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_emi_measure* m = m_meas;
  if (!m || !m->m_meas_t) return page->panel;
  parm_emi_meas_set_t& e = m->m_meas_t->emi;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(new menu_item(p, page_label(page, EMS_STANDARD), &item_meas_standard_checked_cb, this, &e.isCISPR));
  // An item that opens a sub-menu takes that menu's builder as its callback. The builder is called
  // with a box to fill, and with a null box to close.
  it.push_back(new menu_item(p, page_label(page, EMS_METER), &menu_meas_meter_build, this));
  it.push_back(new menu_item(p, page_label(page, EMS_AVG), &menu_meas_avg_build, this));
  it.push_back(new menu_item(p, page_label(page, EMS_LIMIT), &menu_meas_limit_build, this));
  it.push_back(new menu_item(p, page_label(page, EMS_SIGNAL), &menu_meas_sig_build, this));
  it.push_back(new menu_item(p, page_label(page, EMS_SCAN), &menu_meas_scan_build, this));
  it.push_back(
      new menu_item(p, page_label(page, EMS_SEQUENCE), &item_meas_scan_seq_selected_cb, this, &e.sequence, 0, 0, {}));
  it.push_back(new menu_item(p, page_label(page, EMS_DET), &menu_re_meas_build, this));
  it.push_back(new menu_item(p, page_label(page, EMS_COUPLE), &item_meas_auto_couple_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, page_label(page, EMS_PRESET), &item_meas_meas_reset_clicked_cb, this, nullptr));
  // The standard and sequence items need a sync because their changes reach items on other pages.
  it[EMS_STANDARD]->set_sync_cb(&item_meas_stand_sync_cb);
  it[EMS_SEQUENCE]->set_sync_cb(&item_meas_scan_list_cb);
  // The scan rule is applied here too, since item_sweep_scan_sync_cb passes over this item while
  // the page does not exist.
  it[EMS_SEQUENCE]->set_enable(!(m_sweep && m_sweep->isScan.load()));
  return page->panel;
}

// ---- averaging sub-menu -------------------------------------------------------------------------------------

void wnd_emi::menu_meas_avg_build(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  // Set on opening and on closing alike. The sub-menus each store their own number here: 2 for
  // averaging, 3 for limits, 4 for signals and 6 for the final detectors.
  meas_set_type = 2;
  parm_emi_measure* m = parm_emi_measure::getInstance();
  if (!box || !m || !m->meas_str) {
    popup_clear(item);
    return;
  }
  // The number is typed on the keypad or stepped with the direction keys, so this item gets both a
  // press callback and, below, a key handler.
  child_add(item, new menu_item(box, emi_label(LG_EMI_AVG, EAVG_NUM), &wnd_mode::item_meas_avg_num_clicked_cb, data,
                                bind(m->get_avg_num_str())));
  child_add(item, new menu_item(box, emi_label(LG_EMI_AVG, EAVG_TYPE), &item_meas_avg_type_selected_cb, data,
                                &m->meas_str->avg.type, 0, 0, {}));
  // Attached after both items are added, as the subscript is unchecked.
  item->child_items[EAVG_NUM]->add_key_event(&parm_dirkey<&parm_meas::set_avg_num_dirkey>, m);
}

// ---- limit sub-menu ---------------------------------------------------------------------------------------

namespace {

void item_meas_limit_freq_type_cb(menu_item*, void*, bool state) {
  if (parm_emi_measure* m = parm_emi_measure::getInstance()) m->set_limitFreqType(state);
}

}  // namespace

// Held in a pointer, so another chooser can be put in its place. A null pointer is allowed, and
// the load button then opens nothing.
wnd_emi::limit_chooser_t wnd_emi::limit_chooser = &wnd_emi_load::open;

namespace {
// The window whose "Load Standard File" opened the chooser; forgotten when its tables go.
wnd_emi* limit_owner = nullptr;
}  // namespace

// Clears the owner only if it is this window, so deleting one window's tables does not disturb a
// load that another has started.
void wnd_emi::limit_owner_forget(const wnd_emi* w) {
  if (limit_owner == w) limit_owner = nullptr;
}

// Builds the folder per device model: for a model named X the path ends in X/limit/standard_data.
// It is the starting folder handed to the chooser.
std::string wnd_emi::limit_standard_folder() {
  return plat::path("/run/media/mmcblk0p4") + "/" + parm_base::model() + "/limit" + "/standard_data";
}

// Extends the limit menu of the base window instead of building its own: the shared part runs
// first, then the EMI items are placed among the result.
void wnd_emi::menu_meas_limit_build(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  meas_set_type = 3;
  // Stored before the box is tested, so closing the menu sets it back to null.
  limit_box = box;
  wnd_mode::item_meas_limit_opened_cb(item, data, box);
  parm_emi_measure* m = parm_emi_measure::getInstance();
  // Nothing is cleared here on closing, as the base call above has already been given the null
  // box.
  if (!box || !m || !m->m_meas_t) return;
  auto& c = item->child_items;
  // The shared menu's type item has no place in the EMI menu. It is hidden and not removed, so the
  // items after it keep their positions.
  if (c.size() > ELIM_TYPE && c[ELIM_TYPE]) c[ELIM_TYPE]->set_hidden(true);
  // Brings the list to the fixed length, so the two EMI items can be stored at their own
  // positions. Any slot added here starts as null, so code that walks the list has to test for
  // that.
  c.resize(ELIM_ITEMS, nullptr);
  c[ELIM_FREQ] = new menu_item(box, gen_label(LG_GEN_MENU_LIMIT, ELIM_FREQ), &item_meas_limit_freq_type_cb, data,
                               &m->m_meas_t->emi.limitFreqType);
  c[ELIM_LOAD] =
      new menu_item(box, gen_label(LG_GEN_MENU_LIMIT, ELIM_LOAD), &item_meas_limit_load_clicked_cb, data, nullptr);
}

// The chooser opens only if disk 0 is present, the measurement record exists and a chooser is set.
// The pop-ups are closed in either case.
void wnd_emi::item_meas_limit_load_clicked_cb(menu_item*, void* data) {
  // Remembered because load_limit receives just a path and a line number, with no pointer to the
  // window.
  limit_owner = emi_wnd(data);
  std::optional<_dev_disk_t> disk = dev_disk::get_disk(0);
  parm_emi_measure* m = parm_emi_measure::getInstance();
  if (disk && m && m->meas_str && limit_chooser)
    limit_chooser(lg_get_unit(LG_MOD_EMI, LG_EMI_LIMIT_LOAD), m->meas_str->limit_num, *disk, limit_standard_folder(),
                  &load_limit, FS_PART_DIR | FS_PART_LIMIT);
  lv_btnbox_close_all();
}

// Called by the chooser with the selected file. The owner's point editor is closed first, so that
// it is not left open on a limit line whose points are about to be replaced.
void wnd_emi::load_limit(std::string path, int idx) {
  if (limit_owner) limit_owner->close_pts_edit();
  // Without a line chosen the file goes to the selected limit line.
  parm_emi_measure* m = parm_emi_measure::getInstance();
  if (idx < 0) idx = m && m->meas_str ? m->meas_str->limit_idx : 0;
  (void)parm_system::load_limit(path, uint8_t(idx));
}

// ---- final-detector sub-menu and its confirmations ---------------------------------------------------------------

namespace {

// Prefers the object held by the measurement, then the single instance. It can still return null,
// which the callers test.
parm_emi_re_meas* re_meas() {
  parm_emi_measure* m = parm_emi_measure::getInstance();
  return m && m->m_meas ? m->m_meas : parm_emi_re_meas::getInstance();
}

void item_meas_det_sel_selected_cb(menu_item*, void*, uint8_t value) {
  if (parm_emi_re_meas* r = re_meas()) r->sel_det(value);
}
void item_meas_det_dwell_clicked_cb(menu_item* item, void*) {
  if (parm_emi_re_meas* r = re_meas()) wnd_base::item_call_keypad_time(item, &parm_emi_re_meas::setReMeasDetDwell, r);
}
// Aims the type and limit items at the slot just selected. It relies on m_cur already pointing to
// that slot, and finds the two items through the parent of the item passed in.
void meas_det_sel_sync_cb(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_emi_re_meas* r = re_meas();
  if (!p || !r || !r->m_cur) return;
  if (menu_item* x = child(p, EDET_TYPE)) x->set_value_p(&r->m_cur->detType);
  if (menu_item* x = child(p, EDET_LIMIT)) x->set_value_p(&r->m_cur->limit);
}

// Returns the selected slot, counted from 0. A missing record or an index at or beyond EMI_DET_NUM
// gives slot 0.
uint8_t cur_slot() {
  parm_emi_re_meas* r = re_meas();
  return r && r->m_meas_det_t && r->m_meas_det_t->curIndex < EMI_DET_NUM ? r->m_meas_det_t->curIndex : 0;
}

// A confirmation titled by text item k of the message unit (formatted with the slot number) holding the
// item's question.
void det_confirm(uint8_t k, dlg_confirm_cb_t ok, void* data) {
  // Text item k carries two texts: its name is the title and its first sub-name is the question.
  // Either may be empty, and an empty string is then shown.
  const lg_item_t* msg = emi_label(LG_EMI_MSG, k);
  char title[32];
  // The name is used as the format, so a translation may hold at most one conversion, and that for
  // an int. Slots are shown from 1: slot 0 appears as 1. A title longer than 31 characters is cut
  // to fit the buffer.
  std::snprintf(title, sizeof title, msg->name.empty() ? "" : msg->name[0].c_str(), uint8_t(cur_slot() + 1));
  auto* d = new dialog_confirm(title, nullptr, ok, data);
  lv_obj_t* l = lv_label_create(d->get_cont());
  lv_obj_set_size(l, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
  // The label keeps its own copy of the text.
  lv_label_set_text(l, msg->sub_name.empty() ? "" : msg->sub_name[0].c_str());
}

}  // namespace

// Stores the choice and asks first; the detector record is left alone until the dialog calls
// item_meas_det_type_sel_cb. The value waits in a shared member because that callback is given no
// value.
void wnd_emi::item_meas_det_type_sel_clicked(menu_item*, void* data, uint8_t value) {
  meas_det_type = value;
  det_confirm(EMI_MEAS_DET_TYPE_SEL, &item_meas_det_type_sel_cb, data);
}

// Carries out the confirmed change: the new type is set for the slot, then the readings taken with
// the old one are discarded from the signal list and the marker.
void wnd_emi::item_meas_det_type_sel_cb(dialog_confirm*, void*) {
  parm_emi_re_meas* r = re_meas();
  if (!r) return;
  // The slot is read once, so the change and both discards apply to the same one.
  const uint8_t s = cur_slot();
  r->sel_det_type(meas_det_type, int8_t(s));
  if (parm_emi_signal* sig = parm_emi_signal::getInstance()) {
    sig->discard_sig_data(int8_t(s), int8_t(s));
    // Follows the discard, so the update that is asked for finds the old readings gone.
    sig->set_update(1);
  }
  if (parm_emi_marker* mk = parm_emi_marker::getInstance()) mk->meas_discard(int8_t(s), int8_t(s));
}

// Works like the detector type: the chosen limit waits in meas_det_lim until the dialog is
// confirmed.
void wnd_emi::item_meas_det_limit_sel_clicked(menu_item*, void* data, uint8_t value) {
  meas_det_lim = value;
  det_confirm(EMI_MEAS_LIMIT_SEL, &item_meas_det_limit_sel_cb, data);
}

void wnd_emi::item_meas_det_limit_sel_cb(dialog_confirm*, void*) {
  parm_emi_re_meas* r = re_meas();
  if (!r) return;
  const uint8_t s = cur_slot();
  r->sel_limit(meas_det_lim, int8_t(s));
  if (parm_emi_signal* sig = parm_emi_signal::getInstance()) {
    // The first argument is -1 here, where a change of detector type passes the slot in both
    // places. The second still names the slot, and the marker's discard below follows the same
    // pattern.
    sig->discard_sig_data(-1, int8_t(s));
    sig->set_update(1);
  }
  if (parm_emi_marker* mk = parm_emi_marker::getInstance()) mk->meas_discard(-1, int8_t(s));
}

// Builds the final-detector menu, or clears it when the box is null or a record is missing. The
// measurement record is needed as well as the detector's, because it holds the number of limit
// lines.
void wnd_emi::menu_re_meas_build(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  meas_set_type = 6;
  parm_emi_re_meas* r = re_meas();
  parm_emi_measure* m = parm_emi_measure::getInstance();
  if (!box || !r || !r->m_cur || !r->m_meas_det_t || !m || !m->meas_str) {
    popup_clear(item);
    return;
  }
  // Added in EDET_ order, the positions used by the subscripts below and by meas_det_sel_sync_cb.
  child_add(item, new menu_item(box, emi_label(LG_EMI_RE_MEAS, EDET_SELECT), &item_meas_det_sel_selected_cb, data,
                                &r->m_meas_det_t->curIndex, 0, EMI_DET_NUM, {}));
  child_add(item, new menu_item(box, emi_label(LG_EMI_RE_MEAS, EDET_DWELL), &item_meas_det_dwell_clicked_cb, data,
                                bind(r->get_dwell_str())));
  // Type and limit use the callbacks that ask for confirmation, since changing either discards
  // readings. Slot and dwell time are applied directly.
  child_add(item, new menu_item(box, emi_label(LG_EMI_RE_MEAS, EDET_TYPE), &item_meas_det_type_sel_clicked, data,
                                &r->m_cur->detType, 0, 0, {}));
  // The range is the number of limit lines at the time the menu is built.
  child_add(item, new menu_item(box, emi_label(LG_EMI_RE_MEAS, EDET_LIMIT), &item_meas_det_limit_sel_clicked, data,
                                &r->m_cur->limit, 0, m->meas_str->limit_num, {}));
  auto& c = item->child_items;
  // Type and limit were given the fields of the slot current at building, so selecting another
  // slot has to aim them again.
  c[EDET_SELECT]->set_sync_cb(&meas_det_sel_sync_cb);
  c[EDET_DWELL]->add_key_event(&parm_dirkey<&parm_emi_re_meas::OnKey_dwell>, r);
  // The type list follows the same standard rule as the trace page's detector list. It is set at
  // each build, and item_meas_stand_sync_cb does not touch this list.
  det_options_by_standard(c[EDET_TYPE]);
}
