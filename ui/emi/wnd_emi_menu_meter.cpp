// The meter sub-menu of the EMI measure-setup page: the current meter's state, detector and limit, and
// the settings the three meters share.
#include "parameter/base/parm_ampt.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_pages_priv.h"

using namespace emi_pages;

namespace {

// Prefers the meter object held by the measure object and falls back to the meter's own instance.
// The result may be null, so the callbacks look it up anew at each event and do nothing without
// it.
parm_emi_meter* meter() {
  parm_emi_measure* m = parm_emi_measure::getInstance();
  return m && m->m_meter ? m->m_meter : parm_emi_meter::getInstance();
}

// Changes which meter is current. The items still hold addresses inside the former meter's record
// until meas_meter_sel_sync_cb moves them.
void item_meas_meter_sel_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_meter* m = meter()) m->sel_meter(v);
}
void item_meas_meter_mode_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_meter* m = meter()) (void)m->ena_meter(state, -1);
}
void item_meas_meter_det_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_meter* m = meter()) m->sel_det_type(v, -1);
}
// Opens the keypad in the amplitude unit in force at the click, and gives it setLimit with the
// meter object as the receiver of the value.
void item_meas_meter_limit_clicked_cb(menu_item* item, void*) {
  if (parm_emi_meter* m = meter())
    wnd_base::item_call_keypad_power(item, &parm_emi_meter::setLimit, m, parm_ampt::get_unit_type());
}
void item_meas_meter_limitstate_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_meter* m = meter()) (void)m->ena_limit(state, -1);
}
void item_meas_meter_closeAll_clicked_cb(menu_item*, void*) {
  if (parm_emi_meter* m = meter()) m->close_all();
}
// Dwell time, like the peak hold settings below, belongs to the record shared by the meters, so
// changing the selected meter leaves it as it is.
void item_meas_meter_dwell_clicked_cb(menu_item* item, void*) {
  if (parm_emi_meter* m = meter()) wnd_base::item_call_keypad_time(item, &parm_emi_meter::setDwellTime, m);
}
void item_meas_meter_phtype_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_meter* m = meter()) m->sel_ph_type(v);
}
void item_meas_meter_phtime_clicked_cb(menu_item* item, void*) {
  if (parm_emi_meter* m = meter()) wnd_base::item_call_keypad_time(item, &parm_emi_meter::setPeakHoldTime, m);
}
void item_meas_meter_phtime_reset_cb(menu_item*, void*) {
  if (parm_emi_meter* m = meter()) m->reset_peak_hold();
}
void item_meas_meter_coupsig_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_meter* m = meter()) (void)m->couple_to_sig(state);
}
void item_meas_meter_coupmkr_checked_cb(menu_item*, void*, bool state) {
  if (parm_emi_meter* m = meter()) (void)m->couple_to_mkr(state);
}

// The page shows the meter that is now current.
void meas_meter_sel_sync_cb(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_emi_meter* m = meter();
  if (!p || p->child_items.empty() || !m || !m->cur) return;
  // The three items were built with addresses inside the record that was current then, and would
  // go on showing that meter. The limit needs no such step because it is bound to the meter
  // object's text, and the remaining values are in the shared record.
  if (menu_item* x = child(p, EMET_STATE)) x->set_value_p(&m->cur->meterState);
  if (menu_item* x = child(p, EMET_DET)) x->set_value_p(&m->cur->detType);
  if (menu_item* x = child(p, EMET_LIMIT_STATE)) x->set_value_p(&m->cur->limitState);
}

// "Peak Hold Time" only means something for the adjusted hold.
void meas_meter_ph_type_sync_cb(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_emi_meter* m = meter();
  if (!p || !m || !m->m_meter_t) return;
  // The same condition as at the end of menu_meas_meter_build, which sets the state the page opens
  // with; the two must stay alike.
  if (menu_item* x = child(p, EMET_PH_TIME)) x->set_enable(m->m_meter_t->phTimeType == EMI_METER_PK_ADJUST);
}

}  // namespace

// Builds the page's items, binds them to the current meter's record or to the shared one, and then
// attaches key handlers and sync callbacks. Without a box, a meter object or either record, the
// popup is cleared and no item is made.
void wnd_emi::menu_meas_meter_build(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  // Set ahead of the checks, so it changes even when the page cannot be built.
  meas_set_type = 1;
  parm_emi_meter* m = meter();
  if (!box || !m || !m->cur || !m->m_meter_t) {
    popup_clear(item);
    return;
  }
  // Holds what the meters share; per-meter values are reached through m->cur.
  parm_emi_meter_t* r = m->m_meter_t;
  auto name = [](size_t k) { return emi_label(LG_EMI_METER, k); };
  // The children must be added in the order of the EMET_ constants, because the code below and the
  // sync callbacks find them by these. An item put in between without its own constant would shift
  // the later ones, and key handlers would land on the wrong items.
  child_add(item, new menu_item(box, name(EMET_SELECT), &item_meas_meter_sel_selected_cb, data, &r->curIndex, 0,
                                EMI_METER_NUM, {}));
  child_add(item, new menu_item(box, name(EMET_STATE), &item_meas_meter_mode_checked_cb, data, &m->cur->meterState));
  child_add(item,
            new menu_item(box, name(EMET_DET), &item_meas_meter_det_selected_cb, data, &m->cur->detType, 0, 0, {}));
  child_add(item,
            new menu_item(box, name(EMET_LIMIT), &item_meas_meter_limit_clicked_cb, data, bind(m->get_limit_str())));
  child_add(item, new menu_item(box, name(EMET_LIMIT_STATE), &item_meas_meter_limitstate_checked_cb, data,
                                &m->cur->limitState));
  child_add(item, new menu_item(box, name(EMET_CLOSE_ALL), &item_meas_meter_closeAll_clicked_cb, data, nullptr));
  child_add(item,
            new menu_item(box, name(EMET_DWELL), &item_meas_meter_dwell_clicked_cb, data, bind(m->get_dwell_str())));
  child_add(item, new menu_item(box, name(EMET_PH_TYPE), &item_meas_meter_phtype_selected_cb, data, &r->phTimeType, 0,
                                0, {}));
  child_add(item, new menu_item(box, name(EMET_PH_TIME), &item_meas_meter_phtime_clicked_cb, data,
                                bind(m->get_phTime_str())));
  child_add(item, new menu_item(box, name(EMET_PH_RESET), &item_meas_meter_phtime_reset_cb, data, nullptr));
  child_add(item,
            new menu_item(box, name(EMET_COUPLE_SIG), &item_meas_meter_coupsig_checked_cb, data, &r->isCoupleSig));
  child_add(item,
            new menu_item(box, name(EMET_COUPLE_MKR), &item_meas_meter_coupmkr_checked_cb, data, &r->isCoupleMarker));
  auto& c = item->child_items;
  // Indexed without a check, which relies on all the items above having been added. The key
  // handlers keep the meter object found at build time, while the click callbacks look it up at
  // each event.
  c[EMET_LIMIT]->add_key_event(&parm_dirkey<&parm_emi_meter::OnKey_limit>, m);
  c[EMET_DWELL]->add_key_event(&parm_dirkey<&parm_emi_meter::OnKey_dwell>, m);
  c[EMET_PH_TIME]->add_key_event(&parm_dirkey<&parm_emi_meter::OnKey_phTime>, m);
  // Only these two choices change what their siblings show, so only they carry a sync callback.
  c[EMET_SELECT]->set_sync_cb(&meas_meter_sel_sync_cb);
  c[EMET_PH_TYPE]->set_sync_cb(&meas_meter_ph_type_sync_cb);
  c[EMET_DET]->set_enable(true);
  det_options_by_standard(c[EMET_DET]);
  c[EMET_PH_TIME]->set_enable(r->phTimeType == EMI_METER_PK_ADJUST);
}
