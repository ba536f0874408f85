// The scan-range sub-menu of the EMI measure-setup page: one scan range at a time, while the scan table
// editor stands in place of the charts.
#include <string>

#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_pages_priv.h"

using namespace emi_pages;

namespace {

// Takes the scan object of the measure object if there is one, otherwise the scan's own instance.
// Either may be missing, hence the null test in each caller.
parm_emi_scan* scan() {
  parm_emi_measure* m = parm_emi_measure::getInstance();
  return m && m->m_scan ? m->m_scan : parm_emi_scan::getInstance();
}

// The presets as the language pack names them, the last band ending at this instrument's maximum.
lg_item_t lg_preset;

// Fills lg_preset, whose address the preset item is given. It lives at file scope because a local
// would be gone once the build returns.
void preset_prepare() {
  // Works on a copy, so the language pack keeps its own text, and copies anew for each page so
  // that a changed language is followed.
  lg_preset = *emi_label(LG_EMI_SCAN, ESC_PRESET);
  std::string top = parm_base::freq_to_str(parm_system::get_max_freq(), 4, 8);
  const size_t blank = top.find(' ');
  // Removes the blank between number and unit to match "1GHz-": "7.5 GHz" becomes "7.5GHz".
  // Without the test, a text that has no blank would make erase throw.
  if (blank != std::string::npos) top.erase(blank, 1);
  // A pack with too few preset names is left as it is, since writing the entry would go past its
  // end.
  if (lg_preset.sub_name.size() > EMI_CISPR_PreRange_E) lg_preset.sub_name[EMI_CISPR_PreRange_E] = "1GHz-" + top;
}

// The page's toggles go on pointing at the former range until scan_item_rangsel_sync_cb moves them
// to the new one.
void item_meas_scan_rangesel_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_scan* s = scan()) s->sel_cur_range(v);
}
void item_meas_scan_rangestate_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_scan* s = scan()) (void)s->ena_scan_range(state, -1);
}
// The numeric items work alike: the keypad gets the setter and the scan object, and the item shows
// the text bound to it at build time.
void item_meas_scan_startfreq_clicked_cb(menu_item* item, void*) {
  if (parm_emi_scan* s = scan()) wnd_base::item_call_keypad_freq(item, &parm_emi_scan::setStartFreq, s);
}
void item_meas_scan_stopfreq_clicked_cb(menu_item* item, void*) {
  if (parm_emi_scan* s = scan()) wnd_base::item_call_keypad_freq(item, &parm_emi_scan::setStopFreq, s);
}
// RBW, scan time and attenuation each have two callbacks: this kind switches between automatic and
// manual, and the clicked one opens the keypad for the value.
void item_meas_scan_rbwstate_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_scan* s = scan()) (void)s->set_rbw_auto(state, -1);
}
void item_meas_scan_rbw_clicked_cb(menu_item* item, void*) {
  if (parm_emi_scan* s = scan()) wnd_base::item_call_keypad_freq(item, &parm_emi_scan::setRbw, s);
}
void item_meas_scan_timesmode_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_scan* s = scan()) (void)s->set_swt_auto(state, -1);
}
void item_meas_scan_times_clicked_cb(menu_item* item, void*) {
  if (parm_emi_scan* s = scan()) wnd_base::item_call_keypad_time(item, &parm_emi_scan::setScanTime, s);
}
void item_meas_scan_points_clicked_cb(menu_item* item, void*) {
  if (parm_emi_scan* s = scan()) wnd_base::item_call_keypad_num(item, &parm_emi_scan::setScanPoints, s);
}
void item_meas_scan_attmode_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_scan* s = scan()) (void)s->set_att_auto(state, -1);
}
void item_meas_scan_att_clicked_cb(menu_item* item, void*) {
  if (parm_emi_scan* s = scan()) wnd_base::item_call_keypad_dB(item, &parm_emi_scan::setAttenuation, s);
}
void item_meas_scan_preamp_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_scan* s = scan()) (void)s->en_preamp(state, -1);
}
void item_meas_scan_rangepreset_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_scan* s = scan()) s->sel_prerange(v, -1);
}

// The toggles follow the range that is now current; the value texts follow through the scan object.
void scan_item_rangsel_sync_cb(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_emi_scan* s = scan();
  if (!p || p->child_items.empty() || !s) return;
  // range() hands out a const reference into the scan's own table. The cast only lets the toggles
  // take addresses there; pointing them at a copy would leave them dangling after the return.
  scan_range_data_t& r = const_cast<scan_range_data_t&>(s->range(s->cur_index()));
  if (menu_item* x = child(p, ESC_STATE)) x->set_value_p(&r.rangeEnable);
  if (menu_item* x = child(p, ESC_RBW)) x->set_value_p(&r.rbwMode);
  if (menu_item* x = child(p, ESC_TIME)) x->set_value_p(&r.scanTimesMode);
  if (menu_item* x = child(p, ESC_ATT)) x->set_value_p(&r.isAutoAtt);
  if (menu_item* x = child(p, ESC_PREAMP)) x->set_value_p(&r.preampEnable);
}

}  // namespace

// Builds the page for the range that is current now, with toggles bound to its record and value
// texts bound to the scan object. Without a box or a scan table, the popup is cleared and the
// charts stay in place.
void wnd_emi::menu_meas_scan_build(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  meas_set_type = 5;
  wnd_emi* w = emi_wnd(data);
  parm_emi_scan* s = scan();
  if (!box || !s || !s->table()) {
    popup_clear(item);
    return;
  }
  // Done only after the checks, so a page that cannot be built does not bring up the table editor.
  // If it already shows, it is not entered again, and without a window the items are still made.
  if (w && w->table_scan_hidden()) w->intoWndScan();
  // Must come before the preset item is made from lg_preset, or that item would be built with an
  // empty or outdated text.
  preset_prepare();
  parm_emi_scan_t* t = const_cast<parm_emi_scan_t*>(s->table());
  // An index of EMI_RANGE_NUM or more falls back to range 0, so that the addresses taken below
  // stay inside the array.
  scan_range_data_t& r = t->range[t->curIndex < EMI_RANGE_NUM ? t->curIndex : 0];
  auto name = [](size_t k) { return emi_label(LG_EMI_SCAN, k); };
  child_add(item, new menu_item(box, name(ESC_RANGE), &item_meas_scan_rangesel_selected_cb, data, &t->curIndex, 4,
                                EMI_RANGE_NUM, {}));
  child_add(item, new menu_item(box, name(ESC_STATE), &item_meas_scan_rangestate_checked_cb, data, &r.rangeEnable));
  child_add(item,
            new menu_item(box, name(ESC_START), &item_meas_scan_startfreq_clicked_cb, data, bind(s->getStartFreq())));
  child_add(item,
            new menu_item(box, name(ESC_STOP), &item_meas_scan_stopfreq_clicked_cb, data, bind(s->getStopFreq())));
  // One item carries both parts: the switch is bound to rbwMode and the value to the text from
  // getRbw(). Scan time and attenuation are built the same way.
  child_add(item, new menu_item(box, name(ESC_RBW), &item_meas_scan_rbwstate_checked_cb, &item_meas_scan_rbw_clicked_cb,
                                data, &r.rbwMode, bind(s->getRbw())));
  child_add(item, new menu_item(box, name(ESC_TIME), &item_meas_scan_timesmode_checked_cb,
                                &item_meas_scan_times_clicked_cb, data, &r.scanTimesMode, bind(s->getScanTime())));
  child_add(item,
            new menu_item(box, name(ESC_POINTS), &item_meas_scan_points_clicked_cb, data, bind(s->getScanPoints())));
  child_add(item, new menu_item(box, name(ESC_ATT), &item_meas_scan_attmode_checked_cb, &item_meas_scan_att_clicked_cb,
                                data, &r.isAutoAtt, bind(s->getAttenuation())));
  child_add(item, new menu_item(box, name(ESC_PREAMP), &item_meas_scan_preamp_checked_cb, data, &r.preampEnable));
  // Has no value to point at, unlike the range selector: the preset is passed on when chosen and
  // the page tracks no current one.
  child_add(item, new menu_item(box, &lg_preset, &item_meas_scan_rangepreset_selected_cb, data, nullptr, 0, 0, {}));
  // The children are found by position, so the order of the additions above must follow the ESC_
  // constants.
  auto& c = item->child_items;
  c[ESC_START]->add_key_event(&parm_dirkey<&parm_emi_scan::OnKey_startFreq>, s);
  c[ESC_STOP]->add_key_event(&parm_dirkey<&parm_emi_scan::OnKey_stopFreq>, s);
  c[ESC_RBW]->add_key_event(&parm_dirkey<&parm_emi_scan::set_rbw_dirkey>, s);
  c[ESC_TIME]->add_key_event(&parm_dirkey<&parm_emi_scan::OnKey_scanTime>, s);
  // This handler belongs to wnd_mode and gets the page's data, whereas the other key handlers here
  // work on the scan object.
  c[ESC_POINTS]->add_key_event(&wnd_mode::item_sw_pts_dirkey, data);
  c[ESC_ATT]->add_key_event(&parm_dirkey<&parm_emi_scan::set_att_dirkey>, s);
  // Needed because the toggles were given addresses inside one range's record, and another range
  // has its own.
  c[ESC_RANGE]->set_sync_cb(&scan_item_rangsel_sync_cb);
}
