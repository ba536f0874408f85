// The signal-list sub-menu of the EMI measure-setup page and its sort and search pages.
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_signal.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_pages_priv.h"

using namespace emi_pages;

namespace {

// Zooming in stops at this span (Hz).
constexpr double ZOOM_SPAN_MIN = 100;

// Prefers the signal object held by the measurement and falls back to the single instance when
// there is no measurement or it holds none. The result can still be null, so each caller tests it.
// It is looked up afresh at every use and not kept.
parm_emi_signal* sig() {
  parm_emi_measure* m = parm_emi_measure::getInstance();
  return m && m->m_signal ? m->m_signal : parm_emi_signal::getInstance();
}

void item_meas_sig_navigate_clicked_cb(menu_item*, void*) {
  if (parm_emi_signal* s = sig()) s->navigate();
}
// The keypad gets the member function and its object together, so the number typed goes to
// moveToSignal on s.
void item_meas_sig_move_selected_cb(menu_item* item, void*) {
  if (parm_emi_signal* s = sig()) wnd_base::item_call_keypad_num(item, &parm_emi_signal::moveToSignal, s);
}
void item_meas_sig_to_meter_clicked_cb(menu_item*, void*) {
  if (parm_emi_signal* s = sig()) s->sig_to_meter(-1);
}
void item_meas_sig_mark_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_signal* s = sig()) s->sel_mark_type(v);
}
void item_meas_sig_del_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_signal* s = sig()) s->sel_del_type(v, -1);
}
// Declared ahead of its body because the two zoom handlers below call it.
void item_meas_sig_zoom_changed_cb(menu_item* item, void*);
// Buttons run no sync of their own: the zoom items run theirs after acting.
void item_meas_sig_zoom_clicked_cb(menu_item* item, void* data) {
  // The zoom comes before the sync, which reads the span and zoom level this call leaves behind.
  if (parm_emi_signal* s = sig()) s->sig_zoom(-1);
  item_meas_sig_zoom_changed_cb(item, data);
}
void item_meas_sig_zoomout_clicked_cb(menu_item* item, void* data) {
  if (parm_emi_signal* s = sig()) s->sig_zoomout(-1);
  item_meas_sig_zoom_changed_cb(item, data);
}
void item_meas_sig_meas_type_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_signal* s = sig()) s->sel_meas_type(v);
}
void item_meas_sig_sorttype_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_signal* s = sig()) s->sel_sort_type(v);
}
void item_meas_sig_sortorder_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_signal* s = sig()) s->set_sort_order(v);
}
void item_meas_sig_srchcrite_selected_cb(menu_item*, void*, uint8_t v) {
  if (parm_emi_signal* s = sig()) s->sel_search_type(v);
}
void item_meas_sig_pknum_clicked_cb(menu_item* item, void*) {
  if (parm_emi_signal* s = sig()) wnd_base::item_call_keypad_num(item, &parm_emi_signal::setPeakNum, s);
}
void item_meas_sig_subrangenum_clicked_cb(menu_item* item, void*) {
  if (parm_emi_signal* s = sig()) wnd_base::item_call_keypad_num(item, &parm_emi_signal::setSubrangeNum, s);
}

// Works from either zoom button: it climbs to the parent and sets both buttons there. An item
// without a parent, as children_delete leaves it, makes it return at once.
void item_meas_sig_zoom_changed_cb(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  if (!p || p->child_items.empty()) return;
  parm_emi_freq* f = parm_emi_freq::getInstance();
  parm_emi_signal* s = sig();
  // Without a frequency record the span counts as 0, which disables zooming in. The limit itself
  // is excluded: 1000000 to 1000100 Hz gives 100 and disables the button, 1000000 to 1000150 Hz
  // gives 150 and enables it.
  const double span = f && f->m_freq_t ? f->m_freq_t->base.stop - f->m_freq_t->base.start : 0;
  if (menu_item* x = child(p, ESIG_ZOOM_IN)) x->set_enable(span > ZOOM_SPAN_MIN);
  if (menu_item* x = child(p, ESIG_ZOOM_OUT)) x->set_enable(s && s->cur_zoom_level() > 0);
}

// Closing a page: its children go, each first forgetting its parent.
void children_delete(menu_item* item) {
  // The links are cut while the children are still listed, before popup_clear is given the item.
  for (menu_item* c : item->child_items)
    if (c) c->parent_item = nullptr;
  popup_clear(item);
}

}  // namespace

// Both builds and closes the page: a null box, or a missing signal record, takes the closing path
// and adds nothing.
void wnd_emi::menu_meas_sig_build(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  // Set before the box is tested, so closing the page sets it too.
  meas_set_type = 4;
  parm_emi_signal* s = sig();
  if (!box || !s || !s->m_sig_t) {
    children_delete(item);
    return;
  }
  auto name = [](size_t k) { return emi_label(LG_EMI_SIG, k); };
  // The items are added in the order of the ESIG_ constants, since the subscripts below and the
  // lookups in the zoom sync use those constants as positions. A new item needs its constant at
  // the same place.
  child_add(item, new menu_item(box, name(ESIG_NAVIGATE), &item_meas_sig_navigate_clicked_cb, data, nullptr));
  child_add(item,
            new menu_item(box, name(ESIG_MOVE), &item_meas_sig_move_selected_cb, data, bind(s->get_des_sig_str())));
  child_add(item, new menu_item(box, name(ESIG_TO_METER), &item_meas_sig_to_meter_clicked_cb, data, nullptr));
  // Mark and delete are one-off actions with no stored choice to show, hence the null value
  // pointer.
  child_add(item, new menu_item(box, name(ESIG_MARK), &item_meas_sig_mark_selected_cb, data, nullptr, 0, 0, {}));
  child_add(item, new menu_item(box, name(ESIG_DELETE), &item_meas_sig_del_selected_cb, data, nullptr, 0, 0, {}));
  child_add(item, new menu_item(box, name(ESIG_ZOOM_IN), &item_meas_sig_zoom_clicked_cb, data, nullptr));
  child_add(item, new menu_item(box, name(ESIG_ZOOM_OUT), &item_meas_sig_zoomout_clicked_cb, data, nullptr));
  child_add(item, new menu_item(box, name(ESIG_MEAS_TYPE), &item_meas_sig_meas_type_cb, data, &s->m_sig_t->measType, 0,
                                0, {}));
  child_add(item, new menu_item(box, name(ESIG_SORT), &menu_meas_sig_sort_build, data));
  child_add(item, new menu_item(box, name(ESIG_SEARCH), &menu_meas_sig_search_build, data));
  auto& c = item->child_items;
  c[ESIG_ZOOM_IN]->set_sync_cb(&item_meas_sig_zoom_changed_cb);
  c[ESIG_ZOOM_OUT]->set_sync_cb(&item_meas_sig_zoom_changed_cb);
  // Gives both zoom buttons their first state. One call is enough because the sync reaches the
  // second button through the parent.
  item_meas_sig_zoom_changed_cb(c[ESIG_ZOOM_IN], data);
}

// On closing, a page still linked to its parent detaches its own children first. One whose link
// children_delete has already cut goes straight to popup_clear.
void wnd_emi::menu_meas_sig_sort_build(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  parm_emi_signal* s = sig();
  if (!box || !s || !s->m_sig_t) {
    if (item->parent_item)
      children_delete(item);
    else
      popup_clear(item);
    return;
  }
  child_add(item, new menu_item(box, emi_label(LG_EMI_SIG_SORT, ESORT_TYPE), &item_meas_sig_sorttype_selected_cb, data,
                                &s->m_sig_t->sortType, 0, 0, {}));
  child_add(item, new menu_item(box, emi_label(LG_EMI_SIG_SORT, ESORT_ORDER), &item_meas_sig_sortorder_selected_cb,
                                data, &s->m_sig_t->sortOrder, 0, 0, {}));
}

// Closes by the same two ways as the sort page, depending on whether the parent link still stands.
void wnd_emi::menu_meas_sig_search_build(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  parm_emi_signal* s = sig();
  if (!box || !s || !s->m_sig_t) {
    if (item->parent_item)
      children_delete(item);
    else
      popup_clear(item);
    return;
  }
  auto name = [](size_t k) { return emi_label(LG_EMI_SIG_SRCH, k); };
  child_add(item, new menu_item(box, name(ESRCH_CRITERIA), &item_meas_sig_srchcrite_selected_cb, data,
                                &s->m_sig_t->search.criteria, 0, 0, {}));
  child_add(item,
            new menu_item(box, name(ESRCH_PEAKS), &item_meas_sig_pknum_clicked_cb, data, bind(s->get_peak_num_str())));
  child_add(item, new menu_item(box, name(ESRCH_SUBRANGES), &item_meas_sig_subrangenum_clicked_cb, data,
                                bind(s->get_subrange_num_str())));
  // The subscripts are unchecked, so the key handlers can be attached only after the three items
  // have been added in ESRCH_ order.
  item->child_items[ESRCH_PEAKS]->add_key_event(&parm_dirkey<&parm_emi_signal::OnKey_peakNum>, s);
  item->child_items[ESRCH_SUBRANGES]->add_key_event(&parm_dirkey<&parm_emi_signal::OnKey_subrangeNum>, s);
}
