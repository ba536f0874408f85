// The RTSA mode window's lifecycle, views and their grid, focus and enlargement by touch, the table under
// the views, the point-table editors and the chart gestures.
#include "ui/rtsa/wnd_rtsa.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "measure/mtd_rtsa.h"
#include "method/diag.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/rtsa/parm_rtsa_ampt.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "parameter/rtsa/parm_rtsa_freq.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "parameter/rtsa/parm_rtsa_sw.h"
#include "parameter/rtsa/parm_rtsa_trace.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "ui/base/wnd_mode_top.h"
#include "ui/base/wnd_mon.h"
#include "ui/base/wnd_mrk_table.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_rtsa.h"
#include "ui/rtsa/wnd_rtsa_chart.h"
#include "ui/rtsa/wnd_rtsa_density.h"
#include "ui/rtsa/wnd_rtsa_top.h"
#include "ui/spectrum/wnd_peaktab.h"

// LVGL keeps the address of these arrays instead of copying them, so they must outlive the panel.
// The layout methods rewrite the first two entries in place; the third ends the list.
lv_coord_t wnd_rtsa::wnd_grid_col_dsc[3] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
lv_coord_t wnd_rtsa::wnd_grid_row_dsc[3] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
// Both hooks can be replaced, but only before a window is constructed: the constructor calls
// rst_alloc itself and starts the load that calls engine_make.
void* (*wnd_rtsa::rst_alloc)(size_t) = &std::malloc;
mtd_meas* (*wnd_rtsa::engine_make)(parm_system*) = [](parm_system* s) -> mtd_meas* { return new mtd_rtsa(s); };

namespace {

// Can be null, so callers test the result before using it.
parm_system* sys() { return window::parm_sys.load(); }

lv_obj_t* root_of(window* w) { return w ? w->get_wnd() : nullptr; }

// Puts view root o in a grid cell, shown and stretched both ways.
void cell(lv_obj_t* o, uint8_t col, uint8_t col_span, uint8_t row, uint8_t row_span) {
  // A view that does not exist is skipped, which lets the layout code name its views without
  // testing each one.
  if (!o) return;
  lv_obj_set_grid_cell(o, LV_GRID_ALIGN_STRETCH, col, col_span, LV_GRID_ALIGN_STRETCH, row, row_span);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
}

void hide(lv_obj_t* o) {
  if (o) lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_rtsa::wnd_rtsa(wnd_base* parent) : wnd_mode(parent) {
  parm_system* s = sys();
  // Stays null without a system or its parameter record; the methods that need the stored settings
  // test it first.
  prtsa = (s && s->app_parm) ? &s->app_parm->parm_RTSA : nullptr;
  if (s) {
    // The slots hold the RTSA classes while RTSA is the system's mode; a window opened over another mode's
    // objects finds none of them and edits nothing.
    pfreq = dynamic_cast<parm_rtsa_freq*>(s->freq);
    pampt = dynamic_cast<parm_rtsa_ampt*>(s->ampt);
    pbw = dynamic_cast<parm_rtsa_bw*>(s->bw);
    psw = dynamic_cast<parm_rtsa_sw*>(s->sw);
    pmarker = dynamic_cast<parm_rtsa_marker*>(s->marker);
    pmeas = dynamic_cast<parm_rtsa_meas*>(s->meas);
    ptrace = dynamic_cast<parm_rtsa_trace*>(s->trace);
    ppeak = dynamic_cast<parm_rtsa_peak*>(s->peak);
    ptrigger = dynamic_cast<parm_rtsa_trigger*>(s->trigger);
  }
  // Readers on other threads tell the buffer's layout by this, whatever mode the system holds.
  wnd_mode_type = RTSA;
  // Starting from no measurement makes the first wnd_refresh() see a change when one is stored,
  // and so lay out its views and set the focus.
  wnd_meas_type = MEASURE_RTSA_NONE;
  wnd_table_type = WND_TABLE_NONE;
  full_show = false;

  // The buffer must be ready before the views are built, because main_panel_build() hands them
  // addresses inside it.
  void* buf = rst_alloc(sizeof(mtd_rtsa_result_t));
  if (!buf) {
    LOG_ERR("malloc RTSA result buff error\r\n");
    std::exit(-12);
  }
  // No constructor runs on this memory: the result type has to be usable from zeroed bytes alone.
  std::memset(buf, 0, sizeof(mtd_rtsa_result_t));
  auto* r = static_cast<mtd_rtsa_result_t*>(buf);
  // main_panel_build() casts this pointer back to the whole mtd_rtsa_result_t, so data must remain
  // the first member of that type.
  mtd_rst_data = &r->data;
  mtd_rst_size = sizeof(mtd_rtsa_result_t);
  // The dimensions are written after the memset, which would otherwise clear them.
  r->meas.density.height = RT_DENSITY_HEIGHT;
  r->meas.density.points = RT_POINTS;
  r->meas.spectrogram.maxlen = RT_SPECTROGRAM_LINES;
  r->meas.spectrogram.points = RT_POINTS;

  if (prtsa) {
    auto& t = rec(*prtsa).trace.base;
    trace_att_init(t.base.trace_num, t.trace);
  }
  language_init();
  // The mode has no tracking generator: its page is left out of the page list.
  menu_pages[MENU_PAGE_TG].invalid = 1;
  build();
  menu_panel_sync();
  // Comes last: from here the load thread may call load_func(), which creates the engine and with
  // it the measurement thread, so the result buffer and the views' parameters have to be set
  // already.
  load_mode();
}

wnd_rtsa::~wnd_rtsa() {
  // The load thread calls this window's load_func: it must be done before this part of the window goes.
  load_mutex.wait();
  // Each pointer is cleared after its delete, since refresh(), language_transform() and
  // plots_align() take a non-null pointer for a live view.
  delete wnd_top;
  wnd_top = nullptr;
  delete wnd_meas;
  wnd_meas = nullptr;
  delete wnd_Normal;
  wnd_Normal = nullptr;
  delete wnd_Density;
  wnd_Density = nullptr;
  delete wnd_PvT;
  wnd_PvT = nullptr;
  delete wnd_spectrogram;
  wnd_spectrogram = nullptr;
}

void wnd_rtsa::load_func() {
  // The engine constructor starts the measurement thread.
  mtd_meas_p = engine_make(sys());
}

lv_obj_t* wnd_rtsa::normal_root() const { return root_of(wnd_Normal); }
lv_obj_t* wnd_rtsa::density_root() const { return root_of(wnd_Density); }
lv_obj_t* wnd_rtsa::pvt_root() const { return root_of(wnd_PvT); }
lv_obj_t* wnd_rtsa::spectrogram_root() const { return root_of(wnd_spectrogram); }

// False only while the PvT view has the focus; before that view is built the answer is true.
bool wnd_rtsa::isTrace_Active() const { return !wnd_PvT || focus_meas_wnd != pvt_root(); }

// ---- texts -------------------------------------------------------------------------------------------

void wnd_rtsa::language_init() {
  wnd_mode::language_init();
  static const struct {
    uint8_t page;
    uint8_t unit;
  } units[] = {
      {MENU_PAGE_FREQ, LG_RTSA_FREQ},   {MENU_PAGE_AMPT, LG_RTSA_AMP},    {MENU_PAGE_BW, LG_RTSA_BW},
      {MENU_PAGE_SWEEP, LG_RTSA_SW},    {MENU_PAGE_TRACE, LG_RTSA_TRACE}, {MENU_PAGE_MARKER, LG_RTSA_MRK},
      {MENU_PAGE_PEAK, LG_RTSA_PK},     {MENU_PAGE_MEAS, LG_RTSA_MEAS},   {MENU_PAGE_MEASSETUP, LG_RTSA_MEAS_SET},
      {MENU_PAGE_TG, LG_RTSA_TG},
  };
  // The pairs are spelled out because menu pages and text units are numbered separately.
  for (const auto& u : units) menu_pages[u.page].items_name = lg_get_unit(LG_MOD_RTSA, u.unit);
}

void wnd_rtsa::language_transform() {
  wnd_mode::language_transform();
  if (wnd_top) wnd_top->language_transform();
  if (wnd_Normal) wnd_Normal->refresh();
  if (wnd_Density) wnd_Density->language_transform();
  if (wnd_spectrogram) wnd_spectrogram->language_transform();
  if (wnd_PvT) wnd_PvT->language_transform();
  if (wnd_meas) wnd_meas->language_transform();
  chart_choice_sync(nullptr);
}

void wnd_rtsa::refresh() {
  wnd_mode::refresh();
  if (wnd_top) wnd_top->refresh();
  if (wnd_Normal) wnd_Normal->refresh();
  if (wnd_Density) wnd_Density->refresh();
  if (wnd_spectrogram) wnd_spectrogram->refresh();
  if (wnd_PvT) wnd_PvT->refresh();
  if (wnd_meas) wnd_meas->refresh();
  // Runs after the views' own refreshes, since it reads the insets they have now.
  plots_align();
}

// ---- views -------------------------------------------------------------------------------------------

void wnd_rtsa::main_panel_build() {
  if (!main_panel) return;
  lv_obj_add_flag(main_panel, LV_OBJ_FLAG_USER_3);
  // Creation order is child order in LVGL: top bar, separating line, then the middle panel.
  wnd_top = new wnd_rtsa_top(this);
  window::lv_line_obj_create(main_panel, lv_pct(100), 1);
  middle_panel = chart_panel_build(main_panel);
  lv_obj_set_flex_flow(middle_panel, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(middle_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER);
  // Two nested panels: the inner one holds just the four views, while the outer one also takes the
  // marker or peak table that wnd_refresh() adds beside it.
  middle_main_panel = chart_panel_build(middle_panel);
  lv_obj_set_flex_flow(middle_main_panel, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(middle_main_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_height(middle_main_panel, lv_pct(100));
  lv_obj_update_layout(middle_main_panel);

  auto* r = reinterpret_cast<mtd_rtsa_result_t*>(mtd_rst_data);
  amp_ref_t* amp = prtsa ? &rec(*prtsa).ampt.sa.base.y_attr : nullptr;
  wnd_spectrogram = new wnd_mon(this, middle_main_panel, amp, r ? &r->meas.spectrogram : nullptr);
  wnd_PvT = new wnd_rtsa_chart(this, middle_main_panel, false, true, r ? r->meas.pvt.data : nullptr, RT_POINTS);
  wnd_Normal = new wnd_rtsa_chart(this, middle_main_panel, false, false, nullptr, 0);
  wnd_Density = new wnd_rtsa_density(this, middle_main_panel);
  // All views start hidden; cell() unhides those that a layout uses.
  for (lv_obj_t* o : {spectrogram_root(), pvt_root(), normal_root(), density_root()}) hide(o);
  lv_obj_update_layout(middle_main_panel);
  lv_obj_refresh_self_size(middle_main_panel);

  // Three views share one gesture callback, which finds the window through the user pointer. PvT
  // is given only the vertical flag, and the spectrogram has no gesture callback.
  wnd_Density->set_gesture_cb(&wnd_rtsa::chart_gesture_cb, this);
  wnd_Density->set_ges_flag(GES_CTRL_HOR_MV | GES_CTRL_VER_MV);
  wnd_PvT->set_gesture_cb(&wnd_rtsa::chart_gesture_cb, this);
  wnd_PvT->set_ges_flag(GES_CTRL_VER_MV);
  wnd_Normal->set_gesture_cb(&wnd_rtsa::chart_gesture_cb, this);
  wnd_Normal->set_ges_flag(GES_CTRL_HOR_MV | GES_CTRL_VER_MV);

  // A click on a view's root, outside its wave panel, toggles the enlargement.
  for (lv_obj_t* o : {spectrogram_root(), pvt_root(), normal_root(), density_root()})
    if (o) lv_obj_add_event_cb(o, &parm_event<&wnd_rtsa::measure_wnd_clicked_event>, LV_EVENT_CLICKED, this);
  // A click on the plot itself moves the focus to that view. The handler takes the target's parent
  // as the view root, so these panels must be direct children of their roots.
  for (lv_obj_t* o : {wnd_spectrogram->get_moniter_main(), wnd_PvT->get_wave_panel(), wnd_Normal->get_wave_panel(),
                      wnd_Density->get_wave_panel()})
    if (o) lv_obj_add_event_cb(o, &parm_event<&wnd_rtsa::chart_obj_clicked_event>, LV_EVENT_CLICKED, this);

  plots_align();

  // The first refresh replaces this with the stored measurement's layout.
  wnd_grid_col_dsc[0] = LV_GRID_FR(20), wnd_grid_col_dsc[1] = LV_GRID_FR(80);
  wnd_grid_row_dsc[0] = LV_GRID_FR(1), wnd_grid_row_dsc[1] = LV_GRID_FR(1);
  cell(spectrogram_root(), 0, 1, 0, 2);
  cell(pvt_root(), 1, 1, 0, 1);
  cell(normal_root(), 1, 1, 1, 1);
  // Turns the panel from a flex row into a grid and registers the two track arrays. Later layouts
  // only rewrite the arrays and need not register them again.
  lv_obj_set_grid_dsc_array(middle_main_panel, wnd_grid_col_dsc, wnd_grid_row_dsc);
  lv_obj_mark_layout_as_dirty(middle_main_panel);
  lv_obj_update_layout(middle_main_panel);
  lv_obj_refresh_self_size(middle_main_panel);
}

void wnd_rtsa::measure_wnd_layout_reset(lv_obj_t* obj) {
  (void)obj;
  if (!middle_main_panel) return;
  // Hiding everything first means that each case below names only the views it shows, and nothing
  // stays visible from the previous measurement.
  for (lv_obj_t* o : {spectrogram_root(), pvt_root(), normal_root(), density_root()}) hide(o);
  // Without a record no case matches and all four views remain hidden.
  const uint8_t meas = prtsa ? rec(*prtsa).meas.base.meas_opt : uint8_t(MEASURE_RTSA_NONE);
  const bool narrow_left = meas == MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM;
  // Tracks share the free width in proportion: of 1000 pixels the 20:80 split gives 200 to the
  // spectrogram strip and 800 to the plots beside it.
  wnd_grid_col_dsc[0] = narrow_left ? LV_GRID_FR(20) : LV_GRID_FR(1);
  wnd_grid_col_dsc[1] = narrow_left ? LV_GRID_FR(80) : LV_GRID_FR(1);
  wnd_grid_row_dsc[0] = LV_GRID_FR(1), wnd_grid_row_dsc[1] = LV_GRID_FR(1);
  switch (meas) {
    // The numbers are column, column span, row, row span: 0, 2, 0, 2 fills the whole grid, and 0,
    // 2, 1, 1 is the lower half at full width.
    case MEASURE_RTSA_SPECTRUM: cell(normal_root(), 0, 2, 0, 2); break;
    case MEASURE_RTSA_DENSITY: cell(density_root(), 0, 2, 0, 2); break;
    case MEASURE_RTSA_SPECTROGRAM:
      cell(normal_root(), 0, 2, 0, 1);
      cell(spectrogram_root(), 0, 2, 1, 1);
      break;
    case MEASURE_RTSA_DENSITY_SPECTROGRAM:
      cell(density_root(), 0, 2, 0, 1);
      cell(spectrogram_root(), 0, 2, 1, 1);
      break;
    case MEASURE_RTSA_PVT: cell(pvt_root(), 0, 2, 0, 2); break;
    case MEASURE_RTSA_PVT_SPECTRUM:
      cell(pvt_root(), 0, 2, 0, 1);
      cell(normal_root(), 0, 2, 1, 1);
      break;
    case MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM:
      cell(spectrogram_root(), 0, 1, 0, 2);
      cell(pvt_root(), 1, 1, 0, 1);
      cell(normal_root(), 1, 1, 1, 1);
      break;
    default: break;
  }
  // LVGL cannot notice that the track arrays were rewritten in place, so the panel has to be
  // marked for a new layout.
  lv_obj_mark_layout_as_dirty(middle_main_panel);
  lv_obj_update_layout(middle_main_panel);
}

void wnd_rtsa::measure_wnd_layout_full(lv_obj_t* obj) {
  // With no focused view yet, the current layout is left as it is.
  if (!obj || !middle_main_panel) return;
  // Spanning both tracks each way fills the panel whatever the track proportions are.
  // measure_wnd_layout_reset() later gives the view its own cell back.
  lv_obj_set_grid_cell(obj, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 0, 2);
  for (lv_obj_t* o : {spectrogram_root(), pvt_root(), normal_root(), density_root()}) hide(o);
  // Must follow the loop, which has just hidden this view along with the others.
  lv_obj_clear_flag(obj, LV_OBJ_FLAG_HIDDEN);
  lv_obj_mark_layout_as_dirty(middle_main_panel);
  lv_obj_update_layout(middle_main_panel);
  lv_obj_refresh_self_size(obj);
}

void wnd_rtsa::plots_align() {
  // Needs all four views, as the common inset is the largest among them.
  if (!wnd_Normal || !wnd_PvT || !wnd_Density || !wnd_spectrogram || !middle_main_panel) return;
  // Every plot gets the widest left and right inset, so their edges line up when views are
  // stacked: left insets of 40, 52, 48 and 30 all become 52.
  const lv_coord_t left = std::max({wnd_Normal->plot_left(), wnd_PvT->plot_left(), wnd_Density->plot_left(),
                                    wnd_spectrogram->plot_left()});
  const lv_coord_t right = std::max({wnd_Normal->inset_right(), wnd_PvT->inset_right(), wnd_Density->inset_right(),
                                     wnd_spectrogram->inset_right()});
  // Unchanged insets end here, which spares a layout pass on each refresh.
  if (left == plots_left && right == plots_right) return;
  plots_left = left, plots_right = right;
  // The cast gives the list a single element type. The spectrogram is a wnd_mon rather than a
  // wnd_rtsa_chart and is therefore set separately.
  for (wnd_rtsa_chart* c : {wnd_Normal, wnd_PvT, static_cast<wnd_rtsa_chart*>(wnd_Density)})
    c->set_plot_insets(left, right);
  wnd_spectrogram->set_plot_insets(left, right);
  lv_obj_update_layout(middle_main_panel);
}

// ---- focus and enlargement ---------------------------------------------------------------------------

void wnd_rtsa::chart_obj_clicked_event(lv_event_t* e) {
  auto* w = static_cast<wnd_rtsa*>(lv_event_get_user_data(e));
  lv_obj_t* root = lv_obj_get_parent(lv_event_get_target(e));
  if (!w || !root || lv_obj_has_state(root, LV_STATE_CHECKED)) return;
  w->chart_wnd_clicked(root);
}

void wnd_rtsa::chart_wnd_clicked_event(lv_event_t* e) {
  auto* w = static_cast<wnd_rtsa*>(lv_event_get_user_data(e));
  if (w) w->chart_wnd_clicked(lv_event_get_target(e));
}

void wnd_rtsa::chart_wnd_clicked(lv_obj_t* root) {
  // A view that already has the focus is left alone, so repeated clicks do not run the
  // synchronisation again.
  if (!root || lv_obj_has_state(root, LV_STATE_CHECKED)) return;
  // At most one root carries the checked state, hence all are cleared before the new one is set.
  // measure_wnd_clicked() relies on this state to decide what may be enlarged.
  for (lv_obj_t* o : {spectrogram_root(), pvt_root(), normal_root(), density_root()})
    if (o) lv_obj_clear_state(o, LV_STATE_CHECKED);
  lv_obj_add_state(root, LV_STATE_CHECKED);
  chart_choice_sync(root);
}

void wnd_rtsa::measure_wnd_clicked_event(lv_event_t* e) {
  auto* w = static_cast<wnd_rtsa*>(lv_event_get_user_data(e));
  // A click on a wave panel bubbles up to its view's root: only a click on the root itself counts here.
  if (w && lv_event_get_target(e) == lv_event_get_current_target(e)) w->measure_wnd_clicked(lv_event_get_target(e));
}

void wnd_rtsa::measure_wnd_clicked(lv_obj_t* root) {
  if (!root) return;
  full_show = !full_show;
  // Leaving the enlargement restores all views of the stored measurement, whichever root was
  // clicked.
  if (!full_show) measure_wnd_layout_reset(root);
  else if (lv_obj_has_state(root, LV_STATE_CHECKED)) measure_wnd_layout_full(root);
}

// ---- refresh: layout and table -----------------------------------------------------------------------

wnd_table_type_t wnd_rtsa::wanted_table() const {
  // The peak table takes precedence: with both tables switched on, the marker table is not shown.
  if (prtsa && rec(*prtsa).peak.pkTable) return WND_TABLE_PEAK;
  if (pmarker && pmarker->get_table()) return WND_TABLE_MAKER;
  return WND_TABLE_NONE;
}

void wnd_rtsa::focus_by_meas(uint8_t meas) {
  // An unlisted measurement keeps the present focus.
  lv_obj_t* f = focus_meas_wnd;
  switch (meas) {
    case MEASURE_RTSA_SPECTRUM:
    // The focus goes to the spectrum view above the spectrogram here; only the three-view
    // measurement starts on the spectrogram itself.
    case MEASURE_RTSA_SPECTROGRAM: f = normal_root(); break;
    case MEASURE_RTSA_DENSITY:
    case MEASURE_RTSA_DENSITY_SPECTROGRAM: f = density_root(); break;
    case MEASURE_RTSA_PVT:
    case MEASURE_RTSA_PVT_SPECTRUM: f = pvt_root(); break;
    case MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM: f = spectrogram_root(); break;
    default: break;
  }
  chart_choice_sync(f);
}

void wnd_rtsa::wnd_refresh() {
  if (!prtsa || !middle_panel) return;
  const wnd_table_type_t want = wanted_table();
  const uint8_t meas = rec(*prtsa).meas.base.meas_opt;
  // Layout and default focus are applied only when the measurement changes, so an ordinary refresh
  // keeps the user's chosen view.
  if (meas != wnd_meas_type) {
    wnd_meas_type = meas_rtsa_type_t(meas);
    measure_wnd_layout_reset(focus_meas_wnd);
    focus_by_meas(meas);
  }
  if (want == wnd_table_type) return;
  // Stored even if no table can be built below, so that later refreshes do not try again until the
  // wish changes.
  wnd_table_type = want;
  // The old table leaves the panel before a new one is created in it; switching from marker to
  // peak table never shows both.
  delete wnd_meas;
  wnd_meas = nullptr;
  // A column places the table under the views, as it is created after their panel.
  lv_obj_set_flex_flow(middle_panel, LV_FLEX_FLOW_COLUMN);
  lv_obj_update_layout(middle_panel);
  if (want == WND_TABLE_MAKER && pmarker) wnd_meas = new wnd_markertab(middle_panel, pmarker);
  else if (want == WND_TABLE_PEAK && ppeak) wnd_meas = new wnd_peaktab(middle_panel, &ppeak->peak_data_table);
  if (wnd_meas) {
    // With a table just added, only the focused view is kept, whatever full_show says.
    measure_wnd_layout_full(focus_meas_wnd);
    return;
  }
  // No table remains: the panel returns to a row, and full_show decides between the enlarged view
  // and the full set.
  lv_obj_set_flex_flow(middle_panel, LV_FLEX_FLOW_ROW);
  lv_obj_update_layout(middle_panel);
  if (full_show) measure_wnd_layout_full(focus_meas_wnd);
  else measure_wnd_layout_reset(focus_meas_wnd);
}

// ---- point-table editors -----------------------------------------------------------------------------

void wnd_rtsa::open_pts_edit(pts_table_t type) {
  pts_table_t last = PTS_TAB_UNKNOW;
  // Asking for the editor that is already open closes it, and asking for another kind replaces it.
  // The type is read before the delete because it is needed for that decision.
  if (wnd_pts_table* open = wnd_pts_table::get_instance()) {
    last = open->get_type();
    delete open;
  }
  if (last != PTS_TAB_UNKNOW && last == type) return;
  parm_system* s = sys();
  if (!s || !middle_panel) return;
  wnd_pts_table* e = nullptr;
  // Each kind edits a different parameter object: limits the measurement's, corrections the
  // amplitude's, the frequency mask the trigger's. If that object is null no editor opens.
  if (type == PTS_TAB_LIMIT && s->meas) e = new wnd_pts_table(middle_panel, s->meas);
  else if (type == PTS_TAB_CORR && s->ampt) e = new wnd_pts_table(middle_panel, s->ampt);
  else if (type == PTS_TAB_FMT && ptrigger) e = new wnd_pts_table(middle_panel, ptrigger);
  // An editor that reports no known type is removed at once. One that stays is not stored here;
  // the next call finds it through get_instance().
  if (e && e->get_type() == PTS_TAB_UNKNOW) delete e;
}

// ---- gestures ------------------------------------------------------------------------------------------

void wnd_rtsa::chart_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d) {
  // d is the window pointer registered with set_gesture_cb() in main_panel_build().
  if (d) static_cast<wnd_rtsa*>(d)->chart_gesture_handle(obj, ges, vec);
}

void wnd_rtsa::chart_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec) {
  // The drag works on the RTSA frequency record, so without a parameter record it is ignored.
  if (!obj || !prtsa) return;
  (void)chart_drag_shift(obj, ges, vec, rec(*prtsa).freq.base, pfreq, pampt);
}
