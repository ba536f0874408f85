// The RTSA window's marker, peak, measurement and measurement-setup pages with their pop-ups, the marker
// page reset and the page-change hook.
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/rtsa/parm_rtsa_freq.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "parameter/rtsa/parm_rtsa_trace.h"
#include "ui/base/wnd_mon.h"
#include "ui/language/lg_general.h"
#include "ui/language/lg_rtsa.h"
#include "ui/rtsa/wnd_rtsa_density.h"
#include "ui/rtsa/wnd_rtsa_pages_priv.h"

using namespace sa_pages;
using namespace rtsa_pages;

// ---- marker page reset ---------------------------------------------------------------------------------

void wnd_rtsa::menu_panel_marker_reset() {
  // A remote marker selection moves mrk_cur and mrk_cur_sa on the dispatch thread under the model's lock.
  parm_model_dispatch model;
  // Without both current-marker records the page is left as it stands, because the scale, the
  // names and the enabled states below are all read from them.
  if (!pmarker || !pmarker->mrk_cur || !pmarker->mrk_cur_sa) return;
  const bool pvt = pvt_focus();
  const MkSetData_t* cur = pvt ? pmarker->ppvt_mrk_cur : pmarker->mrk_cur;
  // With the pvt view focused, its own current marker replaces the main one for the type, and that
  // pointer can be null separately from the check above.
  if (!cur) return;
  // The index is taken from the same marker set as cur; mixing the two sets would lock the wrong
  // entry in the reference list below.
  const uint8_t idx = pvt ? pmarker->get_pvt_cur() : pmarker->get_cur_mrk();
  // The pvt marker takes the fixed scale index 2 and leaves the main marker's scl_type unread.
  const uint8_t scale = pvt ? 2 : pmarker->mrk_cur_sa->scl_type;
  // The X row's names come in two runs, the delta names starting four entries after the others. A
  // delta marker with scale 1 gets name 1 + 4 = 5, a normal one gets 1, and a pvt delta marker
  // gets 2 + 4 = 6.
  const uint8_t name = uint8_t(scale + (cur->type == MARKER_TYPE_DELTA ? 4 : 0));
  // The marker page and the peak page each have an X row for the same marker, so both are renamed
  // together; either may be absent while its page is not built.
  for (menu_item* x : {page_item(MENU_PAGE_MARKER, RT_MRK_X), page_item(MENU_PAGE_PEAK, RT_PK_X)})
    if (x) x->set_name_str_idx(name);
  menu_item* y = page_item(MENU_PAGE_MARKER, RT_MRK_Y);
  menu_item* cont = page_item(MENU_PAGE_PEAK, RT_PK_CONT);
  const bool fixed = cur->type == MARKER_TYPE_FIX;
  // Only a fixed marker has a level the user may type, so the Y row is hidden for the other types.
  if (y) y->set_hidden(!fixed);
  if (cont) cont->set_enable(!fixed);
  // A fixed marker does not move: continuous search would have nothing to follow.
  if (fixed && ppeak) (void)ppeak->set_pkContinue(false);
  // A marker cannot be its own reference. Everything is enabled first, so that the entry locked
  // for the previous marker opens again: going from index 2 to index 3 frees entry 2 and then
  // locks entry 3.
  if (menu_item* rela = page_item(MENU_PAGE_MARKER, RT_MRK_RELA)) {
    rela->set_enable(true);
    rela->set_enable(false, idx);
  }
  // At zero span there is no frequency range to move by a marker, so the entries from
  // MARKER_TO_CENTER to MARKER_TO_STOP, both included, are disabled on both pages. Entries outside
  // that range keep their state.
  const bool zero = parm_freq::is_zero_span();
  for (menu_item* to : {page_item(MENU_PAGE_MARKER, RT_MRK_TO), page_item(MENU_PAGE_PEAK, RT_PK_TO)})
    if (to)
      for (uint8_t k = MARKER_TO_CENTER; k <= MARKER_TO_STOP; k++) to->set_enable(!zero, k);
  // The function pop-up edits the main marker's attributes and refuses to open with the pvt view
  // focused, so one that is already open is cleared here.
  if (pvt)
    if (menu_item* func = page_item(MENU_PAGE_MARKER, RT_MRK_FUNC)) popup_clear(func);
  // Runs after the possible clearing above; with no children left in the pop-up it returns without
  // touching anything.
  menu_panel_markerfunc_reset();
  // Hiding or showing the Y row changes the height of the content. The panel therefore goes back
  // to the top without animation, has its layout computed at once instead of at the next refresh,
  // and is marked for a full redraw.
  if (lv_obj_t* panel = menu_pages[MENU_PAGE_MARKER].panel) {
    lv_obj_scroll_to_y(panel, 0, LV_ANIM_OFF);
    lv_obj_update_layout(panel);
    lv_obj_invalidate(panel);
  }
}

// Sets which rows of the function pop-up can be used, from the main marker's type, its function
// and the span. It is called after each change that can alter one of these, and it does nothing
// while the pop-up has no children.
void wnd_rtsa::menu_panel_markerfunc_reset() {
  // menu_panel_marker_reset calls this while its own parm_model_dispatch is still alive, so the
  // guard has to allow nesting on one thread.
  parm_model_dispatch model;
  menu_item* func = page_item(MENU_PAGE_MARKER, RT_MRK_FUNC);
  if (!func || func->child_items.empty() || !pmarker || !pmarker->mrk_cur || !pmarker->mrk_cur_sa) return;
  const bool fixed = pmarker->mrk_cur->type == MARKER_TYPE_FIX;
  // The band rows have a meaning only while some function is chosen; MARKER_FUN_CLOSE stands for
  // none.
  const bool band = pmarker->mrk_cur_sa->func_type != MARKER_FUN_CLOSE;
  if (menu_item* t = child(func, RT_FUNC_TYPE)) t->set_enable(!fixed);
  // Span, left and right need both a marker that is not fixed and an active function. With a noise
  // function on a normal marker all three open; making that marker fixed closes them again,
  // whatever the function.
  for (uint8_t k : {RT_FUNC_SPAN, RT_FUNC_LEFT, RT_FUNC_RIGHT})
    if (menu_item* c = child(func, k)) c->set_enable(!fixed && band);
  // The N dB row depends on the span alone, not on the marker type or on the chosen function.
  if (menu_item* c = child(func, RT_FUNC_NDB)) c->set_enable(!parm_freq::is_zero_span());
}

namespace rtsa_pages {

// Points the marker page's rows at the current marker. The rows hold pointers into one marker's
// record, so after a change of marker they would go on showing and editing the former one until
// they are rebound here. It serves as the sync callback of both the selection row and the type
// row.
void mkr_item_sync(menu_item*, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker || !w->pmarker->mrk_cur) return;
  parm_rtsa_marker* m = w->pmarker;
  const bool pvt = w->pvt_focus();
  // A missing pvt marker falls back to the main one here, so cur is never null below, while
  // menu_panel_marker_reset leaves the page alone in that case.
  MkSetData_t* cur = pvt && m->ppvt_mrk_cur ? m->ppvt_mrk_cur : m->mrk_cur;
  // The selection row is bound to the index field of the marker set rather than to a marker
  // record, so it changes only with the focus between the two sets.
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, RT_MRK_SELECT))
    x->set_value_p(pvt ? &m->ppvt_marker->curMarker : &m->marker->curMarker);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, RT_MRK_MODE)) x->set_value_p(&cur->type);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, RT_MRK_TRACE)) x->set_value_p(&cur->ref_tr);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, RT_MRK_RELA)) x->set_value_p(&cur->ref_mk);
  // Rebinding a pop-up item closes its pop-up: its children never stay on another marker.
  for (uint8_t k : {RT_MRK_PROPS, RT_MRK_FUNC})
    if (menu_item* x = w->page_item(MENU_PAGE_MARKER, k)) x->set_value_p(static_cast<bool*>(nullptr));
  // Comes after the rebinding: names, hidden rows and locked entries are then worked out for the
  // marker the rows already point at.
  w->menu_panel_marker_reset();
  // The focus moves to the X row only while the marker page is the one in use, so a sync that runs
  // with another page open does not pull the focus away.
  if (w->menu_page_get() == MENU_PAGE_MARKER)
    if (menu_item* x = w->page_item(MENU_PAGE_MARKER, RT_MRK_X)) (void)x->set_focus(true);
}

// The density view belongs to measurements 1 and 3, the spectrogram to 2, 3 and 6.
void item_meas_sync_cb(menu_item*, void* data) {
  // The item argument is not used, so the function can also be called directly with null, as the
  // setup page's builder does. The rows it changes sit on the setup page, and each is looked up
  // anew because that page may not be built yet.
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->prtsa) return;
  // Measurement 3 shows both rows, 1 only the density row, 2 and 6 only the spectrogram row, and
  // any other value, such as 4, neither.
  const uint8_t meas = rec(*w->prtsa).meas.base.meas_opt;
  if (menu_item* d = w->page_item(MENU_PAGE_MEASSETUP, RT_MEASSET_DENSITY)) d->set_hidden(meas != 1 && meas != 3);
  if (menu_item* s = w->page_item(MENU_PAGE_MEASSETUP, RT_MEASSET_SPECTROGRAM))
    s->set_hidden(meas != 2 && meas != 3 && meas != 6);
}

}  // namespace rtsa_pages

// ---- page 5: markers -----------------------------------------------------------------------------------

namespace {

// The marker setters run under the model's lock, as the remote ones do on the dispatch thread.
void item_mkr_rtsa_selected_cb(menu_item*, void* data, uint8_t v) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  // Only the model is changed here. Rebinding the rows to the newly chosen marker is left to
  // mkr_item_sync, which is set on this row.
  if (w->pvt_focus()) w->pmarker->set_pvt_cur(v);
  else w->pmarker->set_cur(v);
}
void item_mkr_rtsa_type_selected_cb(menu_item*, void* data, uint8_t v) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  if (w->pvt_focus()) w->pmarker->set_pvt_type(v, -1);
  else w->pmarker->set_type(v, -1);
}
void item_mkr_rtsa_x_arg_clicked_cb(menu_item* item, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  // The focus is read when the row is clicked, and the setter chosen then goes to the keypad
  // together with its object.
  if (w->pvt_focus()) wnd_base::item_call_keypad_auto(item, RT_KP(parm_rtsa_marker, set_pvt_x_val), w->pmarker);
  else wnd_base::item_call_keypad_auto(item, RT_KP(parm_marker, set_x_val), w->pmarker);
}
void item_mkr_rtsa_y_arg_clicked_cb(menu_item* item, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  // This row is visible only for a fixed marker, see menu_panel_marker_reset, so the other types
  // do not reach this keypad through the menu.
  if (w->pvt_focus()) wnd_base::item_call_keypad_power(item, RT_KP(parm_rtsa_marker, set_pvt_y_val), w->pmarker, 0);
  else wnd_base::item_call_keypad_power(item, RT_KP(parm_marker, set_y_val), w->pmarker, 0);
}
void item_mkr_rtsa_ref_mrk_selected_cb(menu_item*, void* data, uint8_t v) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  // The value is not the current marker's own index, since menu_panel_marker_reset keeps that
  // entry disabled.
  if (w->pvt_focus()) w->pmarker->set_pvt_ref_mk(v);
  else w->pmarker->set_ref_mk(v);
}
void item_mkr_to_selected_cb(menu_item*, void* data, uint8_t v) {
  // Shared by the marker page and the peak page. The rows carry no bound value: each choice is an
  // action on the marker, not a stored setting.
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmarker) w->pmarker->set_mrk_to(v);
}
void item_mkr_rtsa_close_all_clicked_cb(menu_item*, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  // Closes the markers of the focused set only; the other set is not asked to close.
  if (w->pvt_focus()) w->pmarker->set_pvt_close_all();
  else w->pmarker->set_close_all();
}
void item_mrk_tab_checked_cb(menu_item*, void* data, bool state) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  (void)w->pmarker->set_mkTable(state);
  // The marker table and the peak table exclude each other. The peak table is switched off
  // whichever way this box changes, and item_pk_tab_checked_cb does the same in the other
  // direction.
  if (w->ppeak) (void)w->ppeak->set_pkTable(false);
}

void item_mkr_scl_type_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmarker) w->pmarker->set_scale_type(v);
}
void item_mkr_scl_auto_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmarker) (void)w->pmarker->set_scale_auto(state);
}
// A new scale needs only the names and states worked out again. Using mkr_item_sync here instead
// would rebind the properties row and so close the very pop-up the user is working in.
void mkr_attribute_sync(menu_item*, void* data) {
  if (wnd_rtsa* w = rt_wnd(data)) w->menu_panel_marker_reset();
}
void item_mkr_attribute_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  wnd_rtsa* w = rt_wnd(data);
  // Without a box to build in, or without a current marker, no rows are made and those of an
  // earlier opening are dropped.
  if (!box || !w || !w->pmarker || !w->pmarker->mrk_cur || !w->pmarker->mrk_cur_sa) {
    popup_clear(item);
    return;
  }
  // The rows below point straight into this marker's records, which is why the pop-up must not
  // outlive a change of marker.
  mrk_sa_attr_t* sa = w->pmarker->mrk_cur_sa;
  // The scale choice renames the X rows through its sync callback, since their name index is
  // derived from scl_type.
  child_add(item, new menu_item(box, rt_label(LG_RTSA_MRK_ATTR, 0), &item_mkr_scl_type_selected_cb, data,
                                &sa->scl_type, 0, 4, {}))
      ->set_sync_cb(&mkr_attribute_sync);
  child_add(item, new menu_item(box, rt_label(LG_RTSA_MRK_ATTR, 1), &item_mkr_scl_auto_checked_cb, data, &sa->scl_auto));
  child_add(item, new menu_item(box, rt_label(LG_RTSA_MRK_ATTR, 2), &wnd_mode::item_mkr_lines_checked_cb, data,
                                &w->pmarker->mrk_cur->lines_ena));
}

void item_mkr_func_selected_cb(menu_item* item, void* data, uint8_t v) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  w->pmarker->set_function(v, -1);
  // The rows are enabled for the new function before the focus moves, because the span row is
  // still disabled when the function was closed until now.
  w->menu_panel_markerfunc_reset();
  // For the functions from MARKER_FUN_NOISE to MARKER_FUN_DEN the band span is the next thing to
  // set, so its row takes the focus. It is a sibling of this row and is reached through the
  // parent. Other functions leave the focus where it is.
  if (v >= MARKER_FUN_NOISE && v <= MARKER_FUN_DEN && item)
    if (menu_item* span = child(item->parent_item, RT_FUNC_SPAN)) (void)span->set_focus(true);
}
void item_mkr_bandspan_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmarker)
    wnd_base::item_call_keypad_auto(item, RT_KP(parm_sa_marker, set_band_span), w->pmarker);
}
void item_mkr_bandleft_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmarker)
    wnd_base::item_call_keypad_auto(item, RT_KP(parm_sa_marker, set_band_left), w->pmarker);
}
void item_mkr_bandright_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmarker)
    wnd_base::item_call_keypad_auto(item, RT_KP(parm_sa_marker, set_band_right), w->pmarker);
}
void item_mkr_ndbsw_checked_cb(menu_item* item, void* data, bool state) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmarker) return;
  (void)w->pmarker->set_ndb_sw(state, -1);
  // Switching off needs no further input, so the focus stays. Switching on refreshes the row
  // states and then moves to the N dB row, where the value can be entered.
  if (!state) return;
  w->menu_panel_markerfunc_reset();
  if (item)
    if (menu_item* n = child(item->parent_item, RT_FUNC_NDB)) (void)n->set_focus(true);
}
void item_mkr_ndb_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmarker)
    wnd_base::item_call_keypad_dB(item, RT_KP(parm_sa_marker, set_ndb), w->pmarker);
}
void mkr_function_sync(menu_item*, void* data) {
  if (wnd_rtsa* w = rt_wnd(data)) w->menu_panel_markerfunc_reset();
}
void item_mkr_function_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  wnd_rtsa* w = rt_wnd(data);
  // Besides a missing box or marker, a focused pvt view also keeps the pop-up empty: its rows act
  // on the main marker's attributes.
  if (!box || !w || !w->pmarker || !w->pmarker->mrk_cur_sa || w->pvt_focus()) {
    popup_clear(item);
    return;
  }
  parm_rtsa_marker* m = w->pmarker;
  mrk_sa_attr_t* sa = m->mrk_cur_sa;
  auto name = [](size_t k) { return rt_label(LG_RTSA_MRK_FUNC, k); };
  // The rows are later found by position through the RT_FUNC_ indices, so the order of these calls
  // must match them: type, span, left, right, N dB.
  child_add(item, new menu_item(box, name(0), &item_mkr_func_selected_cb, data, &sa->func_type, 0, 0, {}));
  child_add(item, new menu_item(box, name(1), &item_mkr_bandspan_clicked_cb, data, bind(m->get_band_span_str())))
      ->add_key_event(&parm_dirkey<&parm_sa_marker::set_band_span_dirkey>, m);
  child_add(item, new menu_item(box, name(2), &item_mkr_bandleft_clicked_cb, data, bind(m->get_band_left_str())))
      ->add_key_event(&parm_dirkey<&parm_sa_marker::set_band_left_dirkey>, m);
  child_add(item, new menu_item(box, name(3), &item_mkr_bandright_clicked_cb, data, bind(m->get_band_right_str())))
      ->add_key_event(&parm_dirkey<&parm_sa_marker::set_band_right_dirkey>, m);
  // This row has two callbacks: the box switches the N dB measurement, and a click on the value
  // opens the keypad.
  child_add(item, new menu_item(box, name(4), &item_mkr_ndbsw_checked_cb, &item_mkr_ndb_clicked_cb, data, &sa->ndb_sw,
                                bind(m->get_ndb_str())))
      ->add_key_event(&parm_dirkey<&parm_sa_marker::set_ndb_dirkey>, m);
  // The child list is indexed directly here, so this has to follow the adding of all five rows.
  for (uint8_t k : {RT_FUNC_TYPE, RT_FUNC_NDB}) item->child_items[k]->set_sync_cb(&mkr_function_sync);
  // New rows know nothing of the marker's state, so a fixed marker or a closed function must be
  // applied before the pop-up is first used.
  w->menu_panel_markerfunc_reset();
}

}  // namespace

// Fills the marker page with rows bound to the main current marker; mkr_item_sync later moves the
// bindings to another marker or to the pvt set. Without a current marker the page is an empty
// panel and has no rows to look up.
lv_obj_t* wnd_rtsa::menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_rtsa_marker* m = pmarker;
  if (!m || !m->mrk_cur) return page->panel;
  MkSetData_t* cur = m->mrk_cur;
  const uint8_t mrk_n = m->get_mrk_num();
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  // The rows must be added in the order of the RT_MRK_ indices, by which page_item and the lines
  // below find them. A row inserted in the middle shifts all those after it.
  it.push_back(new menu_item(p, label(page, 0), &item_mkr_rtsa_selected_cb, this, &m->marker->curMarker, 0, mrk_n, {}));
  it.push_back(new menu_item(p, label(page, 1), &item_mkr_rtsa_type_selected_cb, this, &cur->type, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, 2), &wnd_mode::item_mkr_ref_trace_selected_cb, this, &cur->ref_tr, 0,
                             TRACE_MAX, {}));
  it.push_back(new menu_item(p, label(page, 3), &item_mkr_rtsa_x_arg_clicked_cb, this, bind(m->get_x_str())));
  it.push_back(new menu_item(p, label(page, 4), &item_mkr_rtsa_y_arg_clicked_cb, this, bind(m->get_y_str())));
  // The reference list covers as many markers as the selection list, since both take mrk_n.
  it.push_back(new menu_item(p, label(page, 5), &item_mkr_rtsa_ref_mrk_selected_cb, this, &cur->ref_mk, 0, mrk_n, {}));
  // The null value pointer leaves the row without a stored choice; picking an entry only triggers
  // the move.
  it.push_back(new menu_item(p, label(page, 6), &item_mkr_to_selected_cb, this, nullptr, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, 7), &item_mkr_attribute_opened_cb, this));
  it.push_back(new menu_item(p, label(page, 8), &item_mkr_function_opened_cb, this));
  it.push_back(new menu_item(p, label(page, 9), &item_mkr_rtsa_close_all_clicked_cb, this, nullptr));
  // The leading :: skips the class scope in name lookup, so the callback defined above is taken
  // even if the window class has a member of the same name.
  it.push_back(new menu_item(p, label(page, 10), &::item_mrk_tab_checked_cb, this, m->get_table_p()));
  it[RT_MRK_X]->add_key_event(&parm_dirkey<&parm_marker::set_x_arg_dirkey>, m);
  it[RT_MRK_Y]->add_key_event(&parm_dirkey<&parm_marker::set_y_arg_dirkey>, m);
  // Both rows need the full sync: a new selection changes the record behind the rows, and a new
  // type changes the X name, the Y row's visibility and the entries that can be used.
  it[RT_MRK_SELECT]->set_sync_cb(&mkr_item_sync);
  it[RT_MRK_MODE]->set_sync_cb(&mkr_item_sync);
  // The engine learns the stored counter state again.
  (void)m->set_count_sw(m->mrk_str_sa->count_sw, true);
  return page->panel;
}

// ---- page 6: peak search -------------------------------------------------------------------------------

namespace {

void item_pk_cont_checked_cb(menu_item*, void* data, bool state) {
  // For a fixed marker this row is disabled and the search already switched off by
  // menu_panel_marker_reset.
  if (wnd_rtsa* w = rt_wnd(data); w && w->ppeak) (void)w->ppeak->set_pkContinue(state);
}
void item_pk_tab_checked_cb(menu_item*, void* data, bool state) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->ppeak) return;
  (void)w->ppeak->set_pkTable(state);
  // The counterpart of item_mrk_tab_checked_cb: any change of the peak table switches the marker
  // table off, so the two are not shown together.
  if (w->pmarker) (void)w->pmarker->set_mkTable(false);
}
void item_pk_thresholdDis_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ppeak) (void)w->ppeak->set_pkThresholdDis(state);
}
void item_pk_threasholdAuto_checked_cb(menu_item* item, void* data, bool state) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->ppeak) return;
  (void)w->ppeak->set_AutoThreashold(state);
  // With the automatic threshold off, the typed value counts, so the focus goes to this row, which
  // also holds the value.
  if (!state && item) (void)item->set_focus(true);
}
void item_pk_threashold_clicked_cb(menu_item* item, void* data) {
  // The threshold is an absolute level and is entered in the current amplitude unit, whereas the
  // excursion below is a difference and uses the dB keypad.
  if (wnd_rtsa* w = rt_wnd(data); w && w->ppeak)
    wnd_base::item_call_keypad_power(item, RT_KP(parm_peak, set_pkSeachThreshold), w->ppeak, parm_ampt::get_unit_type());
}
void item_pk_excursionAuto_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ppeak) (void)w->ppeak->set_AutoExcursion(state);
}
void item_pk_excursion_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ppeak)
    wnd_base::item_call_keypad_dB(item, RT_KP(parm_peak, set_pkSeachExcursion), w->ppeak);
}
void item_pk_config_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  wnd_rtsa* w = rt_wnd(data);
  if (!box || !w || !w->ppeak) {
    popup_clear(item);
    return;
  }
  parm_peak* pk = w->ppeak;
  // These settings belong to the peak search as a whole and not to one marker, so the pop-up can
  // stay open through a change of marker without rebinding.
  parm_peak_t* r = pk->peak;
  child_add(item, new menu_item(box, gen_label(LG_GEN_MENU_PEAK, 0), &item_pk_thresholdDis_checked_cb, data,
                                &r->pkThresholdDis));
  // The box switches between automatic and manual threshold, while a click on the value opens the
  // keypad. The excursion row works the same way.
  child_add(item, new menu_item(box, gen_label(LG_GEN_MENU_PEAK, 1), &item_pk_threasholdAuto_checked_cb,
                                &item_pk_threashold_clicked_cb, data, &r->pkAutoThreashold, bind(pk->get_threshold_str())))
      ->add_key_event(&parm_dirkey<&parm_peak::OnKey_threshold>, pk);
  child_add(item, new menu_item(box, gen_label(LG_GEN_MENU_PEAK, 2), &item_pk_excursionAuto_checked_cb,
                                &item_pk_excursion_clicked_cb, data, &r->pkAutoExcursion, bind(pk->get_excursion_str())))
      ->add_key_event(&parm_dirkey<&parm_peak::OnKey_excursion>, pk);
}

}  // namespace

lv_obj_t* wnd_rtsa::menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // Both objects are needed: the X row shows the marker's position, the others the settings of the
  // peak search.
  if (!pmarker || !ppeak) return page->panel;
  parm_peak_t* r = ppeak->peak;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  // The order must follow the RT_PK_ indices, because menu_panel_marker_reset reaches the X,
  // continuous and move rows of this page by them.
  it.push_back(new menu_item(p, label(page, 0), &wnd_mode::item_mkr_x_arg_clicked_cb, this, bind(pmarker->get_x_str())));
  it.push_back(new menu_item(p, label(page, 1), &item_mkr_to_selected_cb, this, nullptr, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, 2), &wnd_mode::item_pk_operate_selected_cb, this, nullptr, 2, 0, {}));
  it.push_back(new menu_item(p, label(page, 3), &item_pk_cont_checked_cb, this, &r->pkConti));
  it.push_back(new menu_item(p, label(page, 4), &item_pk_tab_checked_cb, this, &r->pkTable));
  it.push_back(new menu_item(p, label(page, 5), &item_pk_config_opened_cb, this));
  it[RT_PK_X]->add_key_event(&parm_dirkey<&parm_marker::set_x_arg_dirkey>, pmarker);
  return page->panel;
}

// ---- page 7: measurement -------------------------------------------------------------------------------

namespace {

void item_meas_selected_cb(menu_item*, void* data, uint8_t v) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmeas) return;
  // The measurement is selected before the page changes, so that the setup page opens for the new
  // one and not for the previous one.
  w->pmeas->measure_select(v);
  w->menu_page_set(MENU_PAGE_MEASSETUP);
}

}  // namespace

lv_obj_t* wnd_rtsa::menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!prtsa) return page->panel;
  page->items.push_back(new menu_item(page->panel, label(page, 0), &::item_meas_selected_cb, this,
                                      &rec(*prtsa).meas.base.meas_opt, 1, 7, {}));
  // The row lives on this page, but its sync callback shows or hides the density and spectrogram
  // rows of the setup page.
  page->items[0]->set_sync_cb(&item_meas_sync_cb);
  return page->panel;
}

// ---- page 8: measurement setup -------------------------------------------------------------------------

void rtsa_pages::item_meas_avg_num_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_num(item, RT_KP(parm_meas, set_avg_num), w->pmeas);
}

namespace {

void item_meas_displaysw_checked_cb(menu_item* item, void* data, bool state) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pmeas) return;
  (void)w->pmeas->set_DisplayLineSW(state);
  // Switching the display line on moves the focus to the row so that its level can be set next;
  // switching it off leaves the focus alone.
  if (state && item) (void)item->set_focus(true);
}
void item_meas_display_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_power(item, RT_KP(parm_meas, set_DisplayLine), w->pmeas, parm_ampt::get_unit_type());
}
// No RTSA measurement preset is defined: the button stays without action.
void item_meas_preset_clicked_cb(menu_item*, void*) {}

void item_meas_density_persistence_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_time(item, RT_KP(parm_rtsa_meas, set_density_persistence), w->pmeas);
}
void item_meas_density_persistence_inf_ena_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas) (void)w->pmeas->set_density_persist_inf(state);
}
// An infinite persistence makes the time value meaningless, so the time row is disabled while the
// box is ticked. A null item gives a null parent, and child must then return null, as the item is
// read only after a row was found.
void item_density_persistence_inf_sync_cb(menu_item* item, void*) {
  menu_item* parent = item ? item->parent_item : nullptr;
  if (menu_item* persist = child(parent, RT_DEN_PERSIST)) persist->set_enable(!item->get_value_bool());
}
void item_meas_density_hue_palettes_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas) w->pmeas->set_density_hue_palettes_select(v);
}
void item_density_palette_sync_cb(menu_item*, void* data) {
  // The density window holds the palette that is drawn, so it has to be updated after the model
  // has changed; while there is no such window, nothing needs updating.
  if (wnd_rtsa* w = rt_wnd(data); w && w->wnd_Density) w->wnd_Density->palette_update();
}
void item_meas_density_high_hue_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_num(item, RT_KP(parm_rtsa_meas, set_density_high_hue), w->pmeas);
}
void item_meas_density_low_hue_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_num(item, RT_KP(parm_rtsa_meas, set_density_low_hue), w->pmeas);
}
void item_meas_density_hue_nonlinear_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_num(item, RT_KP(parm_rtsa_meas, set_density_hue_nonlinear), w->pmeas);
}
void item_meas_density_hue_auto_adjust_clicked_cb(menu_item*, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas) w->pmeas->set_density_hue_auto_adjust();
}
void item_meas_density_hue_truncate_ena_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas) (void)w->pmeas->set_density_hue_truncate(state);
}

void item_meas_density_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  wnd_rtsa* w = rt_wnd(data);
  if (!box || !w || !w->pmeas) {
    popup_clear(item);
    return;
  }
  parm_rtsa_meas* m = w->pmeas;
  // The boxes and the palette list are bound to fields of this record, so it must outlive the
  // pop-up's rows.
  parm_meas_density_t& d = m->pdata->density;
  auto name = [](size_t k) { return rt_label(LG_RTSA_MEAS_SET_DENSITY, k); };
  // The persistence row must stay at the RT_DEN_PERSIST position, where the infinite box looks for
  // it.
  child_add(item, new menu_item(box, name(0), &item_meas_density_persistence_cb, data, bind(m->get_density_persist_str())))
      ->add_key_event(&parm_dirkey<&parm_rtsa_meas::OnKey_density_persistence_dirkey>, m);
  menu_item* inf =
      child_add(item, new menu_item(box, name(1), &item_meas_density_persistence_inf_ena_checked_cb, data, &d.persist_inf));
  inf->set_sync_cb(&item_density_persistence_inf_sync_cb);
  child_add(item, new menu_item(box, name(2), &item_meas_density_hue_palettes_selected_cb, data, &d.palettes, 0,
                                RTSA_PALETTE_NUM, {}))
      ->set_sync_cb(&item_density_palette_sync_cb);
  child_add(item, new menu_item(box, name(3), &item_meas_density_high_hue_clicked_cb, data,
                                bind(m->get_density_high_hue_str())))
      ->add_key_event(&parm_dirkey<&parm_rtsa_meas::OnKey_density_highest_hue_dirkey>, m);
  child_add(item, new menu_item(box, name(4), &item_meas_density_low_hue_clicked_cb, data,
                                bind(m->get_density_low_hue_str())))
      ->add_key_event(&parm_dirkey<&parm_rtsa_meas::OnKey_density_lowest_hue_dirkey>, m);
  // The curve's nonlinearity alters the colours just as the palette choice does, so both rows
  // share the same sync callback.
  menu_item* nl = child_add(item, new menu_item(box, name(5), &item_meas_density_hue_nonlinear_clicked_cb, data,
                                                bind(m->get_density_color_nonlinear_str())));
  nl->add_key_event(&parm_dirkey<&parm_rtsa_meas::OnKey_density_curve_nonlinearity_dirkey>, m);
  nl->set_sync_cb(&item_density_palette_sync_cb);
  child_add(item, new menu_item(box, name(6), &item_meas_density_hue_auto_adjust_clicked_cb, data, nullptr));
  child_add(item, new menu_item(box, name(7), &item_meas_density_hue_truncate_ena_checked_cb, data, &d.hue_truncate));
  // The sync is run once by hand: with infinite persistence already stored, the time row would
  // otherwise open enabled although the box is ticked.
  item_density_persistence_inf_sync_cb(inf, data);
}

void item_spectrogram_trace_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_num(item, RT_KP(parm_rtsa_meas, set_spectrogram_trace), w->pmeas);
}
void item_spectrogram_trace_unit_ena_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas) (void)w->pmeas->set_spectrogram_trace_unit(state);
}
void item_spectrogram_couple_mk_ena_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas) (void)w->pmeas->set_spectrogram_couple_mk(state);
}
void item_spectrogram_ref_hue_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_num(item, RT_KP(parm_rtsa_meas, set_spectrogram_ref_hue), w->pmeas);
}
void item_spectrogram_ref_hue_pos_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_num(item, RT_KP(parm_rtsa_meas, set_spectrogram_ref_hue_pos), w->pmeas);
}
void item_spectrogram_bottom_hue_pos_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas)
    wnd_base::item_call_keypad_num(item, RT_KP(parm_rtsa_meas, set_spectrogram_bottom_hue_pos), w->pmeas);
}
void item_spectrogram_auto_adjust_clicked_cb(menu_item*, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pmeas) w->pmeas->set_spectrogram_hue_auto_adjust();
}
void item_spectrogram_hue_sync_cb(menu_item*, void* data) {
  // The spectrogram window builds its palette from the hue settings, so it is made to build it
  // again after a hue row changes; without a window there is nothing to do.
  if (wnd_rtsa* w = rt_wnd(data); w && w->wnd_spectrogram) w->wnd_spectrogram->reinit_pallete();
}

void item_meas_spectrogram_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  wnd_rtsa* w = rt_wnd(data);
  if (!box || !w || !w->pmeas) {
    popup_clear(item);
    return;
  }
  parm_rtsa_meas* m = w->pmeas;
  parm_meas_spectrogram_t& s = m->pdata->spectrogram;
  auto name = [](size_t k) { return rt_label(LG_RTSA_MEAS_SET_SPECTROGRAM, k); };
  child_add(item, new menu_item(box, name(0), &item_spectrogram_trace_clicked_cb, data,
                                bind(m->get_spectrogram_trace_str())))
      ->add_key_event(&parm_dirkey<&parm_rtsa_meas::OnKey_spectrogram_trace_idx>, m);
  child_add(item, new menu_item(box, name(1), &item_spectrogram_trace_unit_ena_checked_cb, data, &s.trace_unit_number));
  child_add(item, new menu_item(box, name(2), &item_spectrogram_couple_mk_ena_checked_cb, data, &s.couple_mk_trace));
  // The three hue rows differ only in callback, text and key handler. The text is a reference so
  // that the getter's string is passed on without a copy in this local table, which is gone when
  // the function returns.
  const struct {
    menu_item::item_clk_cb_t cb;
    const std::string& text;
    menu_item::item_dir_key_cb_t key;
  } hues[] = {
      {&item_spectrogram_ref_hue_clicked_cb, m->get_spectrogram_ref_hue_str(), &parm_dirkey<&parm_rtsa_meas::OnKey_spectrogram_ref_hue>},
      {&item_spectrogram_ref_hue_pos_clicked_cb, m->get_spectrogram_ref_hue_pos_str(),
       &parm_dirkey<&parm_rtsa_meas::OnKey_spectrogram_ref_hue_pos>},
      {&item_spectrogram_bottom_hue_pos_clicked_cb, m->get_spectrogram_bottom_hue_pos_str(),
       &parm_dirkey<&parm_rtsa_meas::OnKey_spectrogram_bottom_hue_pos>},
  };
  // Labels 0 to 2 are used above, so k = 0, 1, 2 gives labels 3, 4 and 5, and the automatic
  // adjustment below takes 6. A further hue entry needs a new loop bound and a shift of that last
  // label.
  for (size_t k = 0; k < 3; k++) {
    menu_item* h = child_add(item, new menu_item(box, name(3 + k), hues[k].cb, data, bind(hues[k].text)));
    h->add_key_event(hues[k].key, m);
    h->set_sync_cb(&item_spectrogram_hue_sync_cb);
  }
  child_add(item, new menu_item(box, name(6), &item_spectrogram_auto_adjust_clicked_cb, data, nullptr));
}

}  // namespace

// Builds every row of the setup page whatever the measurement is, and then hides those that do not
// belong to it. Without the measurement object or the RTSA parameters the panel stays empty.
lv_obj_t* wnd_rtsa::menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_rtsa_meas* m = pmeas;
  if (!m || !prtsa) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  // The order must match the RT_MEASSET_ indices, which are used below for the keys and by
  // item_meas_sync_cb to find the density and spectrogram rows.
  it.push_back(new menu_item(p, label(page, 0), &rtsa_pages::item_meas_avg_num_clicked_cb, this, bind(m->get_avg_num_str())));
  it.push_back(new menu_item(p, label(page, 1), &item_meas_displaysw_checked_cb, &item_meas_display_clicked_cb, this,
                             &rec(*prtsa).meas.base.displayLine, bind(m->get_display_str())));
  it.push_back(new menu_item(p, label(page, 2), &wnd_mode::item_meas_limit_opened_cb, this));
  it.push_back(new menu_item(p, label(page, 3), &item_meas_density_opened_cb, this));
  it.push_back(new menu_item(p, label(page, 4), &item_meas_spectrogram_opened_cb, this));
  it.push_back(new menu_item(p, label(page, 5), &::item_meas_preset_clicked_cb, this, nullptr));
  it[RT_MEASSET_AVG]->add_key_event(&parm_dirkey<&parm_meas::set_avg_num_dirkey>, m);
  it[RT_MEASSET_DISPLAY]->add_key_event(&parm_dirkey<&parm_meas::OnKey_DisplayLine>, m);
  // Must come after all rows are in the list, since it finds them by index. Without it both view
  // rows would be visible until the measurement is next changed.
  item_meas_sync_cb(nullptr, this);
  return page->panel;
}

// ---- page changes --------------------------------------------------------------------------------------

void wnd_rtsa::menu_page_changed_cb(uint8_t idx, uint8_t last) {
  (void)last;
  switch (idx) {
    case MENU_PAGE_MARKER:
      // Opening the page on a closed marker turns it into a normal one, so that the rows have an
      // active marker to work on. A delta or fixed marker keeps its type.
      if (pmarker && pmarker->mrk_cur && pmarker->mrk_cur->type == MARKER_TYPE_CLOSE)
        pmarker->set_type(MARKER_TYPE_NORMAL, -1);
      break;
    case MENU_PAGE_PEAK:
      // Entering the peak page runs a search at once, on the pvt marker when that view has the
      // focus and on the main one otherwise, so the marker sits on a peak before any row is used.
      if (!ppeak) break;
      if (pvt_focus()) ppeak->set_pvt_pkSeach(PEAK_SEARCH);
      else ppeak->set_pkSeach(PEAK_SEARCH);
      break;
    default:
      break;
  }
}
