// The SA window's marker, peak, measurement and measurement-setup pages with their pop-ups, and the
// visibility of the pages' items by measurement.
#include "lvgl_additions/lv_btnbox.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_trace.h"
#include "ui/base/wnd_chart.h"
#include "ui/language/lg_general.h"
#include "ui/language/lg_spectrum.h"
#include "ui/spectrum/wnd_spectrum_priv.h"

using namespace sa_pages;

namespace {
using page_lists = std::vector<std::vector<uint8_t>>;
// Pages in order: frequency, amplitude, bandwidth, sweep, trace, marker, peak, measurement, setup, mode,
// generator.
page_lists hidden_in(std::vector<uint8_t> freq) {
  // The returned lists stand in page order and hold item positions in the order the page builders
  // push them. The marker list {6, 10, 8} therefore hides "marker to", the marker table and the
  // marker functions, and the peak list {1, 4} hides "marker to" and the peak table. A list that
  // is just 255 stands for the whole page, here the generator page. Inserting an item into a page
  // shifts these numbers.
  return {freq, {}, {}, {6, 7, 8}, {0, 4, 5}, {6, 10, 8}, {1, 4}, {}, {}, {}, {255}};
}
}  // namespace

// The row for a measurement is found at its number minus one, so the rows must stay in the order
// of the measurement numbers. Seven rows differ in their frequency list alone. Harmonics has its
// own row because it also removes the whole frequency, marker and peak pages. The setup page's
// list is empty in all rows: menu_panel_meassetup_reset decides that page by itself.
const std::vector<std::vector<std::vector<uint8_t>>> amk_hidden_item = {
    hidden_in({2, 3, 5, 6, 8}),     // channel power
    hidden_in({1, 2, 3, 5, 6, 8}),  // time-domain power
    hidden_in({2, 3, 5, 6, 8}),     // occupied bandwidth
    hidden_in({2, 3, 5, 6, 8}),     // TOI
    hidden_in({2, 3, 5, 6, 8}),     // ACP
    hidden_in({}),                  // spectrum monitor
    hidden_in({2, 3, 5, 6, 8}),     // CNR
    // harmonics
    {{255}, {}, {}, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 2, 4, 5}, {255}, {255}, {}, {}, {}, {255}},
};

namespace {

// Without a record the answer is the plain swept mode, so callers take their no-measurement path
// and need no null test of their own.
uint8_t meas_sel(const param_SA_t* psa) { return psa ? rec(*psa).meas.base.meas_opt : uint8_t(MEASURE_SWEPT_SA); }

}  // namespace

// ---- visibility by measurement -------------------------------------------------------------------------

void wnd_spectrum::menu_panel_sync() {
  // The callbacks are called directly with a null item and the window as data, which is how they
  // find the pages. The measurement sync stands last on purpose: it ends in
  // menu_item_reset_by_meas, whose hiding has to come after the marker sync, as that one shows or
  // hides the marker amplitude item itself.
  item_freq_span_sync_cb(nullptr, this);
  item_ampt_YBar_sync_cb(nullptr, this);
  item_bw_rvbw_sync_cb(nullptr, this);
  item_sw_mode_sync_cb(nullptr, this);
  item_demod_sync_cb(nullptr, this);
  item_trigtype_sync_cb(nullptr, this);
  item_trace_sel_sync(nullptr, this);
  mkr_item_sync(nullptr, this);
  item_meas_sync_cb(nullptr, this);
}

// Works as undo and redo. Items hidden by the previous call are shown again, the marker and trace
// items are brought up to date, and then the items of the present measurement are collected in
// menu_item_hidden and hidden. That list is the memory between two calls, so whatever is hidden
// through the table has to be entered in it.
void wnd_spectrum::menu_item_reset_by_meas() {
  const uint8_t meas = meas_sel(psa);
  // Only items this method hid before are shown here. Items hidden elsewhere, such as those of the
  // setup page, keep their state.
  for (menu_item* it : menu_item_hidden) it->set_hidden(false);
  // Cleared before the demodulation and trigger update, which leaves the items of this list alone.
  menu_item_hidden.clear();
  item_sw_dem_trig_update();
  // Items shown again above include those the marker settings hide ("Marker Amplitude" of a marker that
  // is not fixed): the marker reset decides them again.
  menu_panel_marker_reset();
  // The trace items hold pointers into a trace record, and a measurement may bring a trace record
  // of its own, so the pointers are set anew at each change of measurement.
  if (psa && sa_trace) {
    sa_record_t& r = rec(*psa);
    // A null result means that the measurement has no trace record of its own. The items then fall
    // back to the selected trace of the sweep record.
    parm_trace_obj* m = parm_sa_meas::trace_attr_select(&r.meas);
    (void)sa_trace->set_trace_obj(m);
    // A stored index outside the trace array falls back to trace 0, so the address taken on the
    // next line stays inside the array.
    const uint8_t i = r.trace.base.trace_idx < TRACE_MAX ? r.trace.base.trace_idx : 0;
    parm_trace_obj* t = m ? m : &r.trace.trace[i];
    if (menu_item* x = page_item(MENU_PAGE_TRACE, SA_TRACE_TYPE)) x->set_value_p(byte_of(t->type));
    if (menu_item* x = page_item(MENU_PAGE_TRACE, SA_TRACE_DET)) x->set_value_p(byte_of(t->det));
    if (menu_item* x = page_item(MENU_PAGE_TRACE, SA_TRACE_ACTV)) x->set_value_p(&t->update);
    if (menu_item* x = page_item(MENU_PAGE_TRACE, SA_TRACE_VIEW)) x->set_value_p(&t->display);
  }
  // The table has rows for measurements 1 to 8, reached as 0 to 7. The subtraction is done in int
  // and then cast, so a 0 would become a huge index and also fail the size test. On this return
  // menu_item_hidden is empty, and the next call has nothing to undo.
  if (meas == MEASURE_SWEPT_SA || meas > MEASURE_HARMONICS || size_t(meas - 1) >= amk_hidden_item.size()) return;
  const auto& entry = amk_hidden_item[meas - 1];
  for (size_t p = 0; p < entry.size() && p < MENU_PAGE_NUM; p++) {
    const auto& items = menu_pages[p].items;
    // The marker counts only when it is the sole number of the list. In a longer list 255 would be
    // read as an ordinary position and fail the range test below.
    if (entry[p].size() == 1 && entry[p][0] == 255) {
      for (menu_item* it : items)
        if (it) menu_item_hidden.push_back(it);
      continue;
    }
    // Positions beyond the end of a page are skipped, because a page builder returns an empty page
    // when its parameter objects are absent.
    for (uint8_t k : entry[p])
      if (k < items.size() && items[k]) menu_item_hidden.push_back(items[k]);
  }
  // Hiding comes after the marker reset above, so the table has the last word: in harmonics the
  // amplitude item of a fixed marker, just shown by that reset, is hidden again with its page.
  for (menu_item* it : menu_item_hidden) it->set_hidden(true);
}

// Decides the setup page in three steps: hide the whole page, show the items of the present
// measurement, and bind the averaging items to that measurement's averaging record. It then has
// the other pages follow through menu_item_reset_by_meas. It runs as the sync of the measurement
// item and as the last step of menu_panel_sync.
void wnd_spectrum::menu_panel_meassetup_reset() {
  const uint8_t meas = meas_sel(psa);
  auto& items = menu_pages[MENU_PAGE_MEASSETUP].items;
  // Takes "on" in the sense of visible and passes the opposite to set_hidden. A position without
  // an item is ignored.
  auto show = [&items](uint8_t k, bool on) {
    if (k < items.size() && items[k]) items[k]->set_hidden(!on);
  };
  // The preset item is pushed last by the page builder, so this test tells that the page was built
  // completely. The direct indexing of items further down depends on it.
  if (items.size() > SA_MEASSET_PRESET) {
    // Starting from a fully hidden page means that nothing of the previous measurement has to be
    // remembered. The preset item is common to all modes and comes back at once.
    for (uint8_t k = 0; k < items.size(); k++) show(k, false);
    show(SA_MEASSET_PRESET, true);
    if (meas == MEASURE_SWEPT_SA) {
      for (uint8_t k : {SA_MEASSET_AVG, SA_MEASSET_TYPE, SA_MEASSET_DISPLAYLINE, SA_MEASSET_LIMIT}) show(k, true);
    } else {
      for (uint8_t k : {SA_MEASSET_AMK_AVG, SA_MEASSET_AMK_AVGMODE, SA_MEASSET_AMK_AVGTYPE}) show(k, true);
      // The settings of one measurement lie next to each other on the page, so a first and a last
      // position describe them. For ACP the range runs from the noise bandwidth over the
      // integration bandwidth and the offset frequency to the offset side, four items. A new
      // setting must be placed inside its measurement's range.
      int8_t first = -1, last = -1;
      switch (meas) {
        case MEASURE_CHPWR: first = last = SA_MEASSET_CHPWR_INTEG; break;
        case MEASURE_TPWR: first = SA_MEASSET_TPWR_START, last = SA_MEASSET_TPWR_STOP; break;
        case MEASURE_OBW: first = SA_MEASSET_OBW_RATIO, last = SA_MEASSET_OBW_XDB; break;
        case MEASURE_ACP: first = SA_MEASSET_ACP_NOISE_BW, last = SA_MEASSET_ACP_OFS_SIEDE; break;
        case MEASURE_SPEC_MNT: first = last = SA_MEASSET_MON_TRACE; break;
        case MEASURE_CNR: first = SA_MEASSET_CNR_CARRIER, last = SA_MEASSET_CNR_OFFSET; break;
        case MEASURE_HARMONICS: first = SA_MEASSET_HARM_FUND, last = SA_MEASSET_HARM_DWELL; break;
        // A measurement without settings of its own, such as TOI, leaves both ends at -1 and shows
        // just the averaging items and the preset.
        default: break;
      }
      // The test for k above 0 stops the loop at once when first is still -1. Without it, -1 <= -1
      // would hold and the cast to uint8_t would ask for position 255.
      for (int8_t k = first; k > 0 && k <= last; k++) show(uint8_t(k), true);
    }
    if (sa_meas) {
      // The averaging record is chosen by measurement, so pointers bound when the page was built
      // may belong to another one. They are bound again here, after each change.
      parm_meas_avg_t* avg = parm_sa_meas::avg_attr_select(sa_meas);
      std::string* num = bind(sa_meas->get_avg_num_str());
      items[SA_MEASSET_AVG]->set_value_p(num);
      // This item carries two values, the number as text and the switch as bool. The type of the
      // pointer picks which of them set_value_p replaces, so both calls are needed for the one
      // item.
      items[SA_MEASSET_AMK_AVG]->set_value_p(num);
      if (avg) {
        items[SA_MEASSET_TYPE]->set_value_p(&avg->type);
        items[SA_MEASSET_AMK_AVG]->set_value_p(&avg->enable);
        items[SA_MEASSET_AMK_AVGMODE]->set_value_p(&avg->mode);
        items[SA_MEASSET_AMK_AVGTYPE]->set_value_p(&avg->type);
      }
    }
  }
  // Comes after the setup page is decided. The table names no item of that page, so the choice
  // made above survives.
  menu_item_reset_by_meas();
  // In harmonics the frequency page is hidden as a whole, and the chart is likewise left with the
  // vertical move and zoom gestures. Any other measurement gets the full set back.
  if (wnd_chart)
    wnd_chart->set_ges_flag(meas == MEASURE_HARMONICS ? uint16_t(GES_CTRL_VER_MV | GES_CTRL_VER_ZM)
                                                      : uint16_t(GES_CTRL_ALL));
  // The item that had the focus may just have been hidden. The loop offers the focus from the top
  // and stops at the first item that accepts it, and it does so only while this page is open, so
  // another page keeps its focus.
  if (menu_page_get() == MENU_PAGE_MEASSETUP)
    for (menu_item* it : items)
      if (it && it->set_focus(true)) break;
}

// Fits the marker and peak pages to the selected marker: the name of the X item, the items a fixed
// marker gains or loses, the allowed reference markers and the "marker to" options. It ends with
// the function pop-up and a new layout. Since it shows or hides the amplitude item,
// menu_item_reset_by_meas must call it before applying its table.
void wnd_spectrum::menu_panel_marker_reset() {
  // A remote marker selection moves mrk_cur and mrk_cur_sa on the dispatch thread under the model's lock.
  parm_model_dispatch model;
  if (!sa_marker || !sa_marker->mrk_cur || !sa_marker->mrk_cur_sa) return;
  const MkSetData_t* cur = sa_marker->mrk_cur;
  const bool zero = parm_freq::is_zero_span();
  // The names come in two groups, with those for a delta marker four places after the others.
  // Scale type 1 gives name 1 for a normal marker and 1 + 4 = 5 for a delta marker.
  if (menu_item* x = page_item(MENU_PAGE_MARKER, SA_MRK_X_AXIS))
    x->set_name_str_idx(uint8_t(sa_marker->mrk_cur_sa->scl_type + (cur->type == MARKER_TYPE_DELTA ? 4 : 0)));
  menu_item* ampt_it = page_item(MENU_PAGE_MARKER, SA_MRK_AMPT);
  menu_item* cont = page_item(MENU_PAGE_PEAK, SA_PEAK_CONT);
  // A fixed marker has an amplitude the user can set, so that item is shown. Continuous peak
  // search would move the marker, so its item is disabled and the running function is switched off
  // too, as disabling the item alone would leave it active.
  if (cur->type == MARKER_TYPE_FIX) {
    if (ampt_it) ampt_it->set_hidden(false);
    if (cont) cont->set_enable(false);
    if (sa_peak) (void)sa_peak->set_pkContinue(false);
  } else {
    if (ampt_it) ampt_it->set_hidden(true);
    if (cont) cont->set_enable(true);
  }
  if (menu_item* rela = page_item(MENU_PAGE_MARKER, SA_MRK_RELA)) {
    // Enabling the item as a whole first gives back the option that was blocked for the previously
    // selected marker. Then the marker's own number is blocked, so a marker cannot be its own
    // reference. With the steps reversed the block would be lost.
    rela->set_enable(true);
    rela->set_enable(false, sa_marker->get_cur_mrk());
  }
  // The same options stand on the marker and the peak page and are treated alike. In zero span
  // there is no frequency axis to move, so the options from center to stop are disabled; options
  // outside that range are not touched.
  for (menu_item* to : {page_item(MENU_PAGE_MARKER, SA_MRK_TO), page_item(MENU_PAGE_PEAK, SA_PEAK_TO)})
    if (to)
      for (uint8_t k = MARKER_TO_CENTER; k <= MARKER_TO_STOP; k++) to->set_enable(!zero, k);
  menu_panel_markerfunc_reset();
  // Showing or hiding the amplitude item changes the height of the list. The panel goes back to
  // its top, and the layout is computed at once instead of at the next refresh, so that the redraw
  // uses the new positions.
  if (lv_obj_t* panel = menu_pages[MENU_PAGE_MARKER].panel) {
    lv_obj_scroll_to_y(panel, 0, LV_ANIM_OFF);
    lv_obj_update_layout(panel);
    lv_obj_invalidate(panel);
  }
}

// Sets which children of the function pop-up can be used. The children exist only while the pop-up
// is open, so an empty child list ends the method early.
void wnd_spectrum::menu_panel_markerfunc_reset() {
  menu_item* func = page_item(MENU_PAGE_MARKER, SA_MRK_FUNC);
  if (!func || func->child_items.empty() || !sa_marker || !sa_marker->mrk_cur || !sa_marker->mrk_cur_sa) return;
  const bool fixed = sa_marker->mrk_cur->type == MARKER_TYPE_FIX;
  // The band settings need a function that is switched on and a marker that is not fixed. With the
  // noise function on a normal marker all three are enabled; with the function closed, or on a
  // fixed marker, they are disabled.
  const bool band = sa_marker->mrk_cur_sa->func_type != MARKER_FUN_CLOSE;
  if (menu_item* t = child(func, MRK_FUNC_TYPE)) t->set_enable(!fixed);
  for (uint8_t k : {MRK_FUNC_BAND_WIDTH, MRK_FUNC_BAND_LEFT, MRK_FUNC_BAND_RIGHT})
    if (menu_item* c = child(func, k)) c->set_enable(!fixed && band);
  if (menu_item* c = child(func, MRK_FUNC_NDB)) c->set_enable(!parm_freq::is_zero_span());
  // The gate time has a meaning only while the counter runs, so it follows the counter switch and
  // not the marker type.
  if (menu_item* c = child(func, MRK_FUNC_COUNT_GATE)) c->set_enable(sa_marker->mrk_str_sa->count_sw);
}

// ---- marker page ---------------------------------------------------------------------------------------

lv_obj_t* wnd_spectrum::menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // Without the marker or trace object the page stays an empty panel. Code that looks up its items
  // has to accept a missing one, which is why the lookups in this document test the result.
  if (!sa_marker || !sa_trace) return page->panel;
  lv_obj_t* p = page->panel;
  // The order of the pushes is a contract: the SA_MRK_ positions index this list below and in
  // page_item, and the numbers in amk_hidden_item count in the same order. A new item has to be
  // added in all of these places.
  auto& it = page->items;
  parm_sa_marker* m = sa_marker;
  // Mode, trace and reference are bound to fields of the marker selected now. When another one is
  // selected, mkr_item_sync moves these pointers to its record.
  MkSetData_t* cur = m->mrk_cur;
  const uint8_t mrk_n = m->get_mrk_num();
  const uint8_t tr_n = sa_trace->get_trace_num();
  it.push_back(new menu_item(p, label(page, SA_MRK_SELECT), &wnd_mode::item_mkr_selected_cb, this,
                             &m->marker->curMarker, 0, mrk_n, {}));
  it.push_back(
      new menu_item(p, label(page, SA_MRK_MODE), &wnd_mode::item_mkr_type_selected_cb, this, &cur->type, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_MRK_TRACE), &wnd_mode::item_mkr_ref_trace_selected_cb, this,
                             &cur->ref_tr, 0, tr_n, {}));
  it.push_back(new menu_item(p, label(page, SA_MRK_X_AXIS), &wnd_mode::item_mkr_x_arg_clicked_cb, this,
                             bind(m->get_x_str())));
  it.push_back(new menu_item(p, label(page, SA_MRK_AMPT), &wnd_mode::item_mkr_y_arg_clicked_cb, this,
                             bind(m->get_y_str())));
  it.push_back(new menu_item(p, label(page, SA_MRK_RELA), &wnd_mode::item_mkr_ref_mrk_selected_cb, this, &cur->ref_mk,
                             0, mrk_n, {}));
  it.push_back(new menu_item(p, label(page, SA_MRK_TO), &item_mkr_to_selected_cb, this, nullptr, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_MRK_ATTRS), &item_mkr_attribute_opened_cb, this));
  it.push_back(new menu_item(p, label(page, SA_MRK_FUNC), &item_mkr_function_opened_cb, this));
  it.push_back(new menu_item(p, label(page, SA_MRK_CLOSE), &wnd_mode::item_mkr_close_all_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, label(page, SA_MRK_TABLE), &item_mrk_tab_checked_cb, this, m->get_table_p()));
  it[SA_MRK_X_AXIS]->add_key_event(&parm_dirkey<&parm_marker::set_x_arg_dirkey>, m);
  it[SA_MRK_AMPT]->add_key_event(&parm_dirkey<&parm_marker::set_y_arg_dirkey>, m);
  // Selecting a marker or changing its mode alters what other items show and allow, so both items
  // share one sync, which renews the page as a whole.
  it[SA_MRK_SELECT]->set_sync_cb(&mkr_item_sync);
  it[SA_MRK_MODE]->set_sync_cb(&mkr_item_sync);
  // The engine learns the stored counter state again.
  (void)m->set_count_sw(m->mrk_str_sa->count_sw, true);
  return page->panel;
}

// Moves the marker page to the selected marker. The item argument is not used, so menu_panel_sync
// can pass null. Binding comes first, then closing the pop-ups, then the reset that decides names
// and visibility from the new marker.
void wnd_spectrum::mkr_item_sync(menu_item*, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_marker || !w->sa_marker->mrk_cur) return;
  MkSetData_t* cur = w->sa_marker->mrk_cur;
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, SA_MRK_MODE)) x->set_value_p(&cur->type);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, SA_MRK_TRACE)) x->set_value_p(&cur->ref_tr);
  if (menu_item* x = w->page_item(MENU_PAGE_MARKER, SA_MRK_RELA)) x->set_value_p(&cur->ref_mk);
  // Rebinding a pop-up item closes its pop-up: its children never stay on another marker.
  for (uint8_t k : {SA_MRK_ATTRS, SA_MRK_FUNC})
    if (menu_item* x = w->page_item(MENU_PAGE_MARKER, k)) x->set_value_p(static_cast<bool*>(nullptr));
  w->menu_panel_marker_reset();
  // The focus is moved only while the marker page is open, because this sync also runs for changes
  // made while another page is shown.
  if (w->menu_page_get() == MENU_PAGE_MARKER)
    if (menu_item* x = w->page_item(MENU_PAGE_MARKER, SA_MRK_X_AXIS)) x->set_focus(true);
}

// Serves the "marker to" item of both the marker and the peak page. The option index is passed on
// unchanged, so the options must keep the order of the MARKER_TO_ values, which
// menu_panel_marker_reset also uses to disable them.
void wnd_spectrum::item_mkr_to_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_marker) w->sa_marker->set_mrk_to(value);
}

void wnd_spectrum::item_mrk_tab_checked_cb(menu_item*, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_marker) return;
  // In a measurement the window under the chart is the measurement's: the switch shows its value again.
  if (meas_sel(w->psa) != MEASURE_SWEPT_SA) return;
  (void)w->sa_marker->set_mkTable(state);
  // The marker table and the peak table exclude each other. item_pk_tab_checked_cb does the same
  // in the other direction.
  if (w->sa_peak) (void)w->sa_peak->set_pkTable(false);
}

// Called with a box when the pop-up opens, to fill it with children. Without a box, or without a
// selected marker, the children are cleared instead.
void wnd_spectrum::item_mkr_attribute_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  wnd_spectrum* w = sa_wnd(data);
  if (!box || !w || !w->sa_marker || !w->sa_marker->mrk_cur || !w->sa_marker->mrk_cur_sa) {
    popup_clear(item);
    return;
  }
  // The children point straight into this marker's record. That is why mkr_item_sync closes the
  // pop-up when the selection changes: an open one would go on editing the former marker.
  mrk_sa_attr_t* sa = w->sa_marker->mrk_cur_sa;
  auto& c = item->child_items;
  c.push_back(new menu_item(box, label(LG_MOD_SA, LG_SA_MRK_ATTR, 0), &item_mkr_scl_type_selected_cb, data,
                            &sa->scl_type, 0, 0, {}));
  c.push_back(new menu_item(box, label(LG_MOD_SA, LG_SA_MRK_ATTR, 1), &item_mkr_scl_auto_checked_cb, data, &sa->scl_auto));
  c.push_back(new menu_item(box, label(LG_MOD_SA, LG_SA_MRK_ATTR, 2), &wnd_mode::item_mkr_lines_checked_cb, data,
                            &w->sa_marker->mrk_cur->lines_ena));
  // The scale type decides the name of the X item on the page behind the pop-up, so its sync runs
  // the marker reset.
  c[0]->set_sync_cb(&mkr_attribute_sync);
  for (menu_item* x : c) x->parent_item = item;
}

void wnd_spectrum::item_mkr_scl_type_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_marker) w->sa_marker->set_scale_type(value);
}
void wnd_spectrum::item_mkr_scl_auto_checked_cb(menu_item*, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_marker) (void)w->sa_marker->set_scale_auto(state);
}
void wnd_spectrum::mkr_attribute_sync(menu_item*, void* data) {
  if (wnd_spectrum* w = sa_wnd(data)) w->menu_panel_marker_reset();
}

// Builds the function pop-up, or clears it when no box is given. The children are pushed in the
// order of the MRK_FUNC_ positions, which the indexing below, the sibling lookups in the callbacks
// and menu_panel_markerfunc_reset rely on.
void wnd_spectrum::item_mkr_function_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  wnd_spectrum* w = sa_wnd(data);
  if (!box || !w || !w->sa_marker || !w->sa_marker->mrk_cur_sa) {
    popup_clear(item);
    return;
  }
  parm_sa_marker* m = w->sa_marker;
  mrk_sa_attr_t* sa = m->mrk_cur_sa;
  auto name = [](size_t k) { return label(LG_MOD_SA, LG_SA_MRK_FUNC, k); };
  auto& c = item->child_items;
  c.push_back(new menu_item(box, name(MRK_FUNC_TYPE), &item_mkr_func_selected_cb, data, &sa->func_type, 0, 0, {}));
  c.push_back(new menu_item(box, name(MRK_FUNC_BAND_WIDTH), &item_mkr_bandspan_clicked_cb, data,
                            bind(m->get_band_span_str())));
  c.push_back(new menu_item(box, name(MRK_FUNC_BAND_LEFT), &item_mkr_bandleft_clicked_cb, data,
                            bind(m->get_band_left_str())));
  c.push_back(new menu_item(box, name(MRK_FUNC_BAND_RIGHT), &item_mkr_bandright_clicked_cb, data,
                            bind(m->get_band_right_str())));
  // One item with two actions: the switch callback turns the n dB function on or off, the click
  // callback opens the keypad for its value. It therefore takes both a bool and a text. The gate
  // item below is built in the same way.
  c.push_back(new menu_item(box, name(MRK_FUNC_NDB), &item_mkr_ndbsw_checked_cb, &item_mkr_ndb_clicked_cb, data,
                            &sa->ndb_sw, bind(m->get_ndb_str())));
  c.push_back(new menu_item(box, name(MRK_FUNC_COUNT_SW), &item_mrk_count_checked_cb, data, &m->mrk_str_sa->count_sw));
  c.push_back(new menu_item(box, name(MRK_FUNC_COUNT_GATE), &item_mkr_count_autogate_checked_cb,
                            &item_mkr_count_gate_clicked_cb, data, &m->mrk_str_sa->auto_gate,
                            bind(m->get_count_gate_str())));
  c[MRK_FUNC_BAND_WIDTH]->add_key_event(&parm_dirkey<&parm_sa_marker::set_band_span_dirkey>, m);
  c[MRK_FUNC_BAND_LEFT]->add_key_event(&parm_dirkey<&parm_sa_marker::set_band_left_dirkey>, m);
  c[MRK_FUNC_BAND_RIGHT]->add_key_event(&parm_dirkey<&parm_sa_marker::set_band_right_dirkey>, m);
  c[MRK_FUNC_NDB]->add_key_event(&parm_dirkey<&parm_sa_marker::set_ndb_dirkey>, m);
  c[MRK_FUNC_COUNT_GATE]->add_key_event(&parm_dirkey<&parm_sa_marker::set_count_gate_dirkey>, m);
  // Callbacks receive only their own item. Through the parent they reach the siblings, for example
  // to pass the focus from the function type to the band width.
  for (menu_item* x : c) x->parent_item = item;
  for (uint8_t k : {MRK_FUNC_TYPE, MRK_FUNC_NDB, MRK_FUNC_COUNT_SW}) c[k]->set_sync_cb(&mkr_function_sync);
  // Runs last, since it needs the complete child list to set the first enable states.
  w->menu_panel_markerfunc_reset();
}

void wnd_spectrum::item_mkr_func_selected_cb(menu_item* item, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_marker) return;
  w->sa_marker->set_function(value, -1);
  // The band items must be enabled before one of them gets the focus below, as they were disabled
  // if no function was active until now.
  w->menu_panel_markerfunc_reset();
  // The functions in this range work on a band, so the focus goes to the band width and the user
  // can adjust it right away. Closing the function leaves the focus where it is.
  if (value >= MARKER_FUN_NOISE && value <= MARKER_FUN_DEN && item)
    if (menu_item* span = child(item->parent_item, MRK_FUNC_BAND_WIDTH)) span->set_focus(true);
}

void wnd_spectrum::item_mkr_bandspan_clicked_cb(menu_item* item, void*) {
  // The keypad gets the setter together with the system's marker object, not the window's pointer,
  // so the data argument is not needed. The other keypad callbacks of this pop-up work in the same
  // way.
  if (sys() && sys()->marker) item_call_keypad_auto(item, SA_KP(parm_sa_marker, set_band_span), sys()->marker);
}
void wnd_spectrum::item_mkr_bandleft_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->marker) item_call_keypad_auto(item, SA_KP(parm_sa_marker, set_band_left), sys()->marker);
}
void wnd_spectrum::item_mkr_bandright_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->marker) item_call_keypad_auto(item, SA_KP(parm_sa_marker, set_band_right), sys()->marker);
}

void wnd_spectrum::item_mkr_ndbsw_checked_cb(menu_item* item, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_marker) return;
  (void)w->sa_marker->set_ndb_sw(state, -1);
  // Switching off needs no further input, so the focus moves only when the function is switched
  // on.
  if (!state) return;
  w->menu_panel_markerfunc_reset();
  if (item)
    if (menu_item* n = child(item->parent_item, MRK_FUNC_NDB)) n->set_focus(true);
}
void wnd_spectrum::item_mkr_ndb_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->marker) item_call_keypad_dB(item, SA_KP(parm_sa_marker, set_ndb), sys()->marker);
}

void wnd_spectrum::item_mrk_count_checked_cb(menu_item* item, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_marker) return;
  (void)w->sa_marker->set_count_sw(state, false);
  // The size test guards the indexing on the next line: the child list may be shorter if the
  // pop-up was cleared in the meantime.
  if (!state || !item || !item->parent_item || item->parent_item->child_items.size() <= MRK_FUNC_COUNT_GATE) return;
  menu_item* gate = item->parent_item->child_items[MRK_FUNC_COUNT_GATE];
  if (!gate) return;
  // The gate item is disabled while the counter is off, so it is enabled here before it takes the
  // focus.
  gate->set_enable(true);
  gate->set_focus(true);
}
void wnd_spectrum::item_mkr_count_autogate_checked_cb(menu_item*, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_marker) (void)w->sa_marker->set_count_autogate_sw(state, false);
}
void wnd_spectrum::item_mkr_count_gate_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->marker) item_call_keypad_time(item, SA_KP(parm_sa_marker, set_count_gate), sys()->marker);
}
void wnd_spectrum::mkr_function_sync(menu_item*, void* data) {
  if (wnd_spectrum* w = sa_wnd(data)) w->menu_panel_markerfunc_reset();
}

// ---- peak page -----------------------------------------------------------------------------------------

lv_obj_t* wnd_spectrum::menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!sa_marker || !sa_peak) return page->panel;
  lv_obj_t* p = page->panel;
  // The pushes follow the SA_PEAK_ positions, on which page_item, the key event below and the peak
  // lists of amk_hidden_item depend.
  auto& it = page->items;
  parm_peak_t* r = sa_peak->peak;
  // Shows the same X text and uses the same click handler and key event as the marker page, so a
  // position changed on one page is the one seen on the other.
  it.push_back(new menu_item(p, label(page, SA_PEAK_MARKER), &wnd_mode::item_mkr_x_arg_clicked_cb, this,
                             bind(sa_marker->get_x_str())));
  it.push_back(new menu_item(p, label(page, SA_PEAK_TO), &item_mkr_to_selected_cb, this, nullptr, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_PEAK_SEARCH), &wnd_mode::item_pk_operate_selected_cb, this, nullptr, 2, 0,
                             {}));
  // Bound to the stored switch. menu_panel_marker_reset disables this item and clears the switch
  // while a fixed marker is selected.
  it.push_back(new menu_item(p, label(page, SA_PEAK_CONT), &item_pk_cont_checked_cb, this, &r->pkConti));
  it.push_back(new menu_item(p, label(page, SA_PEAK_TABLE), &item_pk_tab_checked_cb, this, &r->pkTable));
  it.push_back(new menu_item(p, label(page, SA_PEAK_CRITERIA), &item_pk_config_opened_cb, this));
  it[SA_PEAK_MARKER]->add_key_event(&parm_dirkey<&parm_marker::set_x_arg_dirkey>, sa_marker);
  return page->panel;
}

void wnd_spectrum::item_pk_cont_checked_cb(menu_item*, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_peak) (void)w->sa_peak->set_pkContinue(state);
}

void wnd_spectrum::item_pk_tab_checked_cb(menu_item*, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_peak) return;
  (void)w->sa_peak->set_pkTable(state);
  // Counterpart of item_mrk_tab_checked_cb: handling the peak table switch turns the marker table
  // off, so the two are not shown together.
  if (w->sa_marker) (void)w->sa_marker->set_mkTable(false);
}

// Fills the peak criteria pop-up when it opens and clears it when no box is given. The push order
// must match the PEAK_ positions used for the key events. Threshold and excursion each combine an
// automatic switch with a value set by keypad or direction keys.
void wnd_spectrum::item_pk_config_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  wnd_spectrum* w = sa_wnd(data);
  if (!box || !w || !w->sa_peak) {
    popup_clear(item);
    return;
  }
  parm_peak* pk = w->sa_peak;
  parm_peak_t* r = pk->peak;
  auto name = [](size_t k) { return label(LG_MOD_GEN, LG_GEN_MENU_PEAK, k); };
  auto& c = item->child_items;
  c.push_back(new menu_item(box, name(PEAK_DISPLAY_LINE), &item_pk_thresholdDis_checked_cb, data, &r->pkThresholdDis));
  c.push_back(new menu_item(box, name(PEAK_THREHOLD), &item_pk_threasholdAuto_checked_cb, &item_pk_threashold_clicked_cb,
                            data, &r->pkAutoThreashold, bind(pk->get_threshold_str())));
  c.push_back(new menu_item(box, name(PEAK_EXECU), &item_pk_excursionAuto_checked_cb, &item_pk_excursion_clicked_cb,
                            data, &r->pkAutoExcursion, bind(pk->get_excursion_str())));
  c[PEAK_THREHOLD]->add_key_event(&parm_dirkey<&parm_peak::OnKey_threshold>, pk);
  c[PEAK_EXECU]->add_key_event(&parm_dirkey<&parm_peak::OnKey_excursion>, pk);
  for (menu_item* x : c) x->parent_item = item;
}

void wnd_spectrum::item_pk_thresholdDis_checked_cb(menu_item*, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_peak) (void)w->sa_peak->set_pkThresholdDis(state);
}
void wnd_spectrum::item_pk_threasholdAuto_checked_cb(menu_item* item, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_peak) return;
  (void)w->sa_peak->set_AutoThreashold(state);
  // With the automatic switched off the value is the user's to set, so the item takes the focus
  // for the direction keys.
  if (!state && item) item->set_focus(true);
}
void wnd_spectrum::item_pk_threashold_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->peak)
    item_call_keypad_power(item, SA_KP(parm_peak, set_pkSeachThreshold), sys()->peak, parm_ampt::get_unit_type());
}
void wnd_spectrum::item_pk_excursionAuto_checked_cb(menu_item*, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_peak) (void)w->sa_peak->set_AutoExcursion(state);
}
void wnd_spectrum::item_pk_excursion_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->peak) item_call_keypad_dB(item, SA_KP(parm_peak, set_pkSeachExcursion), sys()->peak);
}

// ---- measurement page ----------------------------------------------------------------------------------

lv_obj_t* wnd_spectrum::menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!psa) return page->panel;
  // The item is bound to the stored measurement number itself, the same field that meas_sel reads.
  auto* m = new menu_item(page->panel, label(page, 0), &item_meas_selected_cb, this, &rec(*psa).meas.base.meas_opt, 1,
                          0, {});
  // This sync makes the rest of the menu follow the measurement: it rebuilds the visibility of the
  // setup page and, through it, that of the other pages.
  m->set_sync_cb(&item_meas_sync_cb);
  page->items.push_back(m);
  return page->panel;
}

void wnd_spectrum::item_meas_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_meas) return;
  // The measurement is changed before the page, so that the setup page is opened with the new
  // measurement already selected.
  w->sa_meas->measure_select(value);
  w->menu_page_set(MENU_PAGE_MEASSETUP);
}

void wnd_spectrum::item_meas_sync_cb(menu_item*, void* data) {
  if (wnd_spectrum* w = sa_wnd(data)) w->menu_panel_meassetup_reset();
}

// ---- measurement-setup page ----------------------------------------------------------------------------

lv_obj_t* wnd_spectrum::menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!sa_meas || !psa) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_sa_meas* m = sa_meas;
  parm_meas_avg_t* avg = parm_sa_meas::avg_attr_select(m);
  // Stands in when the measurement has no averaging record. The items keep pointers to its fields
  // after this method has returned, so it has to be static. menu_panel_meassetup_reset replaces
  // the pointers once a record is available.
  static parm_meas_avg_t no_avg{};
  if (!avg) avg = &no_avg;
  auto& acp = rec(*psa).meas.amk.acp;
  // The swept mode and the other measurements have separate averaging items on this page, both
  // showing the same number text. menu_panel_meassetup_reset shows one or the other, so they do
  // not appear together.
  it.push_back(new menu_item(p, label(page, SA_MEASSET_AVG), &item_meas_avg_num_clicked_cb, this,
                             bind(m->get_avg_num_str())));
  it.push_back(new menu_item(p, label(page, SA_MEASSET_TYPE), &item_meas_avg_type_selected_cb, this, &avg->type, 0, 0,
                             {}));
  it.push_back(new menu_item(p, label(page, SA_MEASSET_DISPLAYLINE), &item_meas_displaysw_checked_cb,
                             &item_meas_display_clicked_cb, this, &m->meas_str->displayLine,
                             bind(m->get_display_str())));
  it.push_back(new menu_item(p, label(page, SA_MEASSET_LIMIT), &wnd_mode::item_meas_limit_opened_cb, this));
  it.push_back(new menu_item(p, label(page, SA_MEASSET_AMK_AVG), &item_meas_avg_sw_checked_cb,
                             &item_meas_avg_num_clicked_cb, this, &avg->enable, bind(m->get_avg_num_str())));
  it.push_back(new menu_item(p, label(page, SA_MEASSET_AMK_AVGMODE), &item_meas_avg_mode_checked_cb, this, &avg->mode));
  it.push_back(new menu_item(p, label(page, SA_MEASSET_AMK_AVGTYPE), &item_meas_avg_type_selected_cb, this, &avg->type,
                             0, 0, {}));
  // Describes a setting that is a text with a keypad and a direction-key handler. The text is held
  // by reference, because the item is to be bound to the string of the measurement object and not
  // to a copy in the table.
  struct row {
    uint8_t pos;
    menu_item::item_clk_cb_t cb;
    const std::string& text;
    menu_item::item_dir_key_cb_t key;
  };
  // The items are pushed in the order of the table, while pos only selects the label. The rows
  // must therefore stand in ascending position without a gap, or later lookups by position would
  // reach the wrong item.
  const row rows[] = {
      {SA_MEASSET_CHPWR_INTEG, &item_meas_chpwr_integ_bw_clicked_cb, m->get_chp_integ_str(),
       &parm_dirkey<&parm_sa_meas::set_chp_integ_bw_dirkey>},
      {SA_MEASSET_TPWR_START, &item_meas_tpwr_start_clicked_cb, m->get_tp_start_str(),
       &parm_dirkey<&parm_sa_meas::set_tpwr_start_dirkey>},
      {SA_MEASSET_TPWR_STOP, &item_meas_tpwr_stop_clicked_cb, m->get_tp_stop_str(),
       &parm_dirkey<&parm_sa_meas::set_tpwr_stop_dirkey>},
      {SA_MEASSET_OBW_RATIO, &item_meas_obw_ratio_clicked_cb, m->get_obw_pct_str(),
       &parm_dirkey<&parm_sa_meas::set_obw_pct_dirkey>},
      {SA_MEASSET_OBW_XDB, &item_meas_obw_xdb_clicked_cb, m->get_obw_xdb_str(),
       &parm_dirkey<&parm_sa_meas::set_obw_xdb_dirkey>},
      {SA_MEASSET_ACP_NOISE_BW, &item_meas_acp_noise_bw_clicked_cb, m->get_acp_noise_str(),
       &parm_dirkey<&parm_sa_meas::set_acp_noise_dirkey>},
      {SA_MEASSET_ACP_INTEG_BW, &item_meas_acp_integ_bw_clicked_cb, m->get_acp_integ_str(),
       &parm_dirkey<&parm_sa_meas::set_acp_integ_dirkey>},
      {SA_MEASSET_ACP_OFS_FREQ, &item_meas_acp_ofs_freq_clicked_cb, m->get_acp_offset_str(),
       &parm_dirkey<&parm_sa_meas::set_acp_ofs_dirkey>},
  };
  for (const row& r : rows) {
    auto* x = new menu_item(p, label(page, r.pos), r.cb, this, bind(r.text));
    x->add_key_event(r.key, m);
    it.push_back(x);
  }
  // The offset side is a choice from options and not a keypad value, so it does not fit the row
  // type. It has to be pushed between the two tables to land on its position.
  it.push_back(new menu_item(p, label(page, SA_MEASSET_ACP_OFS_SIEDE), &item_meas_acp_ofs_side_selected_cb, this,
                             &acp.ofs_side, 0, 0, {}));
  const row rows2[] = {
      {SA_MEASSET_MON_TRACE, &item_meas_mon_trace_clicked_cb, m->get_mon_trace_str(),
       &parm_dirkey<&parm_sa_meas::set_mon_trace_dirkey>},
      {SA_MEASSET_CNR_CARRIER, &item_meas_cnr_carr_bw_clicked_cb, m->get_cnr_carr_str(),
       &parm_dirkey<&parm_sa_meas::set_cnr_carr_dirkey>},
      {SA_MEASSET_CNR_NOISE, &item_meas_cnr_noise_bw_clicked_cb, m->get_cnr_integ_str(),
       &parm_dirkey<&parm_sa_meas::set_cnr_noise_dirkey>},
      {SA_MEASSET_CNR_OFFSET, &item_meas_cnr_ofs_freq_clicked_cb, m->get_cnr_offset_str(),
       &parm_dirkey<&parm_sa_meas::set_cnr_ofs_dirkey>},
      {SA_MEASSET_HARM_FUND, &item_meas_har_fund_clicked_cb, m->get_harmo_fund_str(),
       &parm_dirkey<&parm_sa_meas::set_harmo_fund_dirkey>},
      {SA_MEASSET_HARM_TIMES, &item_meas_har_times_clicked_cb, m->get_harmo_times_str(),
       &parm_dirkey<&parm_sa_meas::set_harmo_times_dirkey>},
      {SA_MEASSET_HARM_DWELL, &item_meas_har_dwell_clicked_cb, m->get_harmo_dwell_str(),
       &parm_dirkey<&parm_sa_meas::set_harmo_dwell_dirkey>},
  };
  for (const row& r : rows2) {
    auto* x = new menu_item(p, label(page, r.pos), r.cb, this, bind(r.text));
    x->add_key_event(r.key, m);
    it.push_back(x);
  }
  // Must remain the last push: menu_panel_meassetup_reset takes its presence as the sign that the
  // page is complete.
  it.push_back(new menu_item(p, label(page, SA_MEASSET_PRESET), &wnd_mode::item_meas_preset_clicked_cb, this, nullptr));
  // Both averaging items get the same key handler, since they edit the same number. These lines
  // index the finished list and so come after the pushes.
  it[SA_MEASSET_AVG]->add_key_event(&parm_dirkey<&parm_sa_meas::set_avg_num_dirkey>, m);
  it[SA_MEASSET_AMK_AVG]->add_key_event(&parm_dirkey<&parm_sa_meas::set_avg_num_dirkey>, m);
  it[SA_MEASSET_DISPLAYLINE]->add_key_event(&parm_dirkey<&parm_meas::OnKey_DisplayLine>, m);
  return page->panel;
}

void wnd_spectrum::item_meas_avg_num_clicked_cb(menu_item* item, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  // Serves both averaging items, the plain one of the swept mode and the one with a switch used by
  // the other measurements.
  if (w && w->sa_meas) item_call_keypad_num(item, SA_KP(parm_sa_meas, set_avg_num), w->sa_meas);
}
void wnd_spectrum::item_meas_avg_type_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_meas) w->sa_meas->set_avgType(value);
}
void wnd_spectrum::item_meas_avg_sw_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->meas) parm_sa_meas::set_avg_sw(sys()->meas, state);
}
void wnd_spectrum::item_meas_avg_mode_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->meas) parm_sa_meas::set_avg_mode(sys()->meas, state);
}
void wnd_spectrum::item_meas_displaysw_checked_cb(menu_item* item, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sa_meas) return;
  (void)w->sa_meas->set_DisplayLineSW(state);
  // The knob moves the line at once.
  if (state && item) item->set_focus(true);
}
void wnd_spectrum::item_meas_display_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->meas)
    item_call_keypad_power(item, SA_KP(parm_meas, set_DisplayLine), sys()->meas, parm_ampt::get_unit_type());
}
void wnd_spectrum::item_meas_acp_ofs_side_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_meas) (void)w->sa_meas->set_acp_ofs_side(value);
}

// The setting keypads of the measurements: each opens its keypad on the system's measurement object.
#define SA_MEAS_KEYPAD(cb, pad, setter)                                       \
  void wnd_spectrum::cb(menu_item* item, void*) {                             \
    if (sys() && sys()->meas) pad(item, SA_KP(parm_sa_meas, setter), sys()->meas); \
  }
// The keypad in each line follows the kind of value: frequency for bandwidths and offsets, time
// for limits and dwell, percent for the OBW ratio, dB for its level distance, and a plain number
// for counts. The setter must be a member of parm_sa_meas, as the macro names that class. If the
// system or its measurement object is absent, the click does nothing.
SA_MEAS_KEYPAD(item_meas_chpwr_integ_bw_clicked_cb, item_call_keypad_freq, set_chpwr_integ_BW)
SA_MEAS_KEYPAD(item_meas_tpwr_start_clicked_cb, item_call_keypad_time, set_tpwr_start)
SA_MEAS_KEYPAD(item_meas_tpwr_stop_clicked_cb, item_call_keypad_time, set_tpwr_stop)
SA_MEAS_KEYPAD(item_meas_obw_ratio_clicked_cb, item_call_keypad_pct, set_obw_pct)
SA_MEAS_KEYPAD(item_meas_obw_xdb_clicked_cb, item_call_keypad_dB, set_obw_xdb)
SA_MEAS_KEYPAD(item_meas_acp_noise_bw_clicked_cb, item_call_keypad_freq, set_acp_noise_bw)
SA_MEAS_KEYPAD(item_meas_acp_integ_bw_clicked_cb, item_call_keypad_freq, set_acp_integ_bw)
SA_MEAS_KEYPAD(item_meas_acp_ofs_freq_clicked_cb, item_call_keypad_freq, set_acp_ofs_freq)
SA_MEAS_KEYPAD(item_meas_mon_trace_clicked_cb, item_call_keypad_num, set_mon_trace)
SA_MEAS_KEYPAD(item_meas_cnr_carr_bw_clicked_cb, item_call_keypad_freq, set_cnr_carr_bw)
SA_MEAS_KEYPAD(item_meas_cnr_noise_bw_clicked_cb, item_call_keypad_freq, set_cnr_noise_bw)
SA_MEAS_KEYPAD(item_meas_cnr_ofs_freq_clicked_cb, item_call_keypad_freq, set_cnr_ofs_freq)
SA_MEAS_KEYPAD(item_meas_har_fund_clicked_cb, item_call_keypad_freq, set_harmo_fund)
SA_MEAS_KEYPAD(item_meas_har_times_clicked_cb, item_call_keypad_num, set_harmo_times)
SA_MEAS_KEYPAD(item_meas_har_dwell_clicked_cb, item_call_keypad_time, set_harmo_dwell)
#undef SA_MEAS_KEYPAD
