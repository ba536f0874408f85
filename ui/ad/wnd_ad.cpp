// The AD mode window's lifecycle, panels, texts and the selection and enlarging of its panes.
#include "ui/ad/wnd_ad.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "hardware/dev_snd.h"
#include "measure/mtd_ad.h"
#include "method/diag.h"
#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_bw.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_marker.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_peak.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/ad/parm_ad_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/ad/wnd_ad_chart.h"
#include "ui/ad/wnd_ad_result.h"
#include "ui/ad/wnd_ad_top.h"
#include "ui/base/wnd_mrk_table.h"
#include "ui/language/lg_ad.h"
#include "ui/language/lg_pack.h"

// Builds the AD mode window, keeps its four panes and menus in step with the stored record, and
// takes it down again. The constructor prepares the result buffer and the texts, builds the
// panels, restores the selected chart and last of all starts loading, which creates the engine on
// another thread. Selection has no variable of its own: it is the LVGL checked state of a pane,
// from which the amplitude items and trace_idx are derived. A click runs from an event handler
// through pane_clicked() to chart_choice_sync(). Parts may be absent, so most steps test their
// pointers.
void* (*wnd_ad::rst_alloc)(size_t) = &std::malloc;
// The lambda captures nothing, which lets it convert to the plain function pointer that tests can
// swap.
mtd_meas* (*wnd_ad::engine_make)(parm_system*) = [](parm_system* s) -> mtd_meas* { return new mtd_ad(s); };
std::atomic<uint32_t> wnd_ad::peak_runs{0};

namespace {

parm_system* sys() { return window::parm_sys.load(); }

// The style of the selected pane: an outline drawn inside it in the theme's primary colour.
lv_style_t* chart_checked_style() {
  // LVGL keeps a pointer to a style and does not copy it, so the one instance is made on first
  // use, shared by all panes and left allocated for the life of the program.
  static lv_style_t* st = [] {
    auto* s = new lv_style_t;
    lv_style_init(s);
    lv_style_set_outline_width(s, 2);
    // With a width of 2, a padding of -3 puts the outline between 3 and 1 pixels inside the pane's
    // edge, so neighbouring panes do not cover it.
    lv_style_set_outline_pad(s, -3);
    lv_style_set_outline_color(s, lv_theme_get_color_primary(nullptr));
    return s;
  }();
  return st;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_ad::wnd_ad(wnd_base* parent) : wnd_mode(parent) {
  wnd_mode_type = AD;
  parm_system* s = sys();
  // Null when there is no system or no record; the uses of ad_parm below test for that and fall
  // back to 0 or do nothing.
  ad_parm = (s && s->app_parm) ? &s->app_parm->parm_AD : nullptr;
  if (s) {
    // The system built the AD classes in these slots: the window is opened in AD mode only.
    ad_freq = static_cast<parm_ad_freq*>(s->freq);
    ad_ampt = static_cast<parm_ad_ampt*>(s->ampt);
    ad_bw = static_cast<parm_ad_bw*>(s->bw);
    ad_sw = static_cast<parm_ad_sw*>(s->sw);
    ad_mrk = static_cast<parm_ad_marker*>(s->marker);
    ad_peak = static_cast<parm_ad_peak*>(s->peak);
    ad_meas = static_cast<parm_ad_meas*>(s->meas);
  }
  wnd_meas = nullptr;

  void* buf = rst_alloc(sizeof(mtd_ad_result_t));
  if (!buf) {
    LOG_ERR("malloc AD result buff error\r\n\r\n");
    std::exit(-12);
  }
  // malloc leaves the memory undefined. The clearing has to come before mark_unmeasured(), whose
  // marks it would otherwise wipe out.
  std::memset(buf, 0, sizeof(mtd_ad_result_t));
  // Until the engine's first result it holds nothing measured, and remote queries answer so.
  mark_unmeasured(static_cast<mtd_ad_result_t*>(buf));
  mtd_rst_data = static_cast<mtd_result_t*>(buf);
  // The engine copies exactly this many bytes: the metrics behind the traces come with them.
  mtd_rst_size = sizeof(mtd_ad_result_t);

  menu_pages[MENU_PAGE_TRACE].invalid = 1;
  menu_pages[MENU_PAGE_TG].invalid = 1;
  if (ad_parm) {
    auto& t = rec(*ad_parm).trace;
    trace_att_init(t.base.trace_num, t.trace);
  }
  // Comes before build(), so that the item names are already in menu_pages while the pages are
  // being built.
  language_init();
  build();
  // Restores the chart stored in the record, or RF without one. It needs the panes and amplitude
  // items to exist, so it must follow build().
  chart_choice(ad_parm ? rec(*ad_parm).trace.base.trace_idx : 0);
  mkr_item_sync(nullptr, this);
  meas_opt_sync(nullptr, this);
  // Last, because load_func() runs on another thread: by now the parameter pointers, the buffer
  // and its size are set and the panels stand.
  load_mode();
}

// Deletes the parts this class owns itself. The RF chart, the result buffer and the engine are
// held through the base and are left to it.
wnd_ad::~wnd_ad() {
  // The load thread calls this window's load_func: it must be done before this part of the window goes.
  load_mutex.wait();
  delete wnd_top;
  wnd_top = nullptr;
  delete wnd_chart_af;
  wnd_chart_af = nullptr;
  delete wnd_chart_dw;
  wnd_chart_dw = nullptr;
  delete wnd_result;
  wnd_result = nullptr;
  delete wnd_meas;
  wnd_meas = nullptr;
}

void wnd_ad::load_func() {
  // The engine constructor copies the record, programs the hardware and starts the measurement thread.
  mtd_meas_p = engine_make(sys());
}

// The cast relies on main_panel_build() being the place that fills wnd_chart, with a wnd_ad_rf. A
// null chart stays null.
wnd_ad_chart* wnd_ad::rf_chart() const { return static_cast<wnd_ad_chart*>(wnd_chart); }

uint8_t wnd_ad::meas_type() const { return ad_parm ? rec(*ad_parm).meas.base.meas_opt : 0; }

// The page number is checked before it indexes menu_pages, and the position against the items
// really built. Callers have to test for null.
menu_item* wnd_ad::page_item(uint8_t pg, uint8_t pos) const {
  if (pg >= MENU_PAGE_NUM) return nullptr;
  const auto& items = menu_pages[pg].items;
  return pos < items.size() ? items[pos] : nullptr;
}

// ---- texts -------------------------------------------------------------------------------------------

void wnd_ad::language_init() {
  // The base goes first so that the AD names assigned below are the ones that remain.
  wnd_mode::language_init();
  static const struct {
    uint8_t page;
    uint8_t unit;
  } units[] = {
      {MENU_PAGE_FREQ, LG_AD_FREQ},  {MENU_PAGE_AMPT, LG_AD_AMP},  {MENU_PAGE_BW, LG_AD_BW},
      {MENU_PAGE_SWEEP, LG_AD_SW},   {MENU_PAGE_MARKER, LG_AD_MRK}, {MENU_PAGE_PEAK, LG_AD_PEAK},
      {MENU_PAGE_MEAS, LG_AD_MEAS},  {MENU_PAGE_MEASSETUP, LG_AD_MEAS_SET},
  };
  for (const auto& u : units) menu_pages[u.page].items_name = lg_get_unit(LG_MOD_AD, u.unit);
}

void wnd_ad::language_transform() {
  wnd_mode::language_transform();
  if (wnd_top) wnd_top->language_transform();
  if (wnd_result) wnd_result->language_transform();
  if (wnd_meas) wnd_meas->language_transform();
}

// ---- panels ------------------------------------------------------------------------------------------

void wnd_ad::main_panel_build() {
  // Without a main panel nothing is built and the part pointers stay null, which pane_obj() and
  // refresh() allow for.
  if (!main_panel) return;
  wnd_top = new wnd_ad_top(this);
  window::lv_line_obj_create(main_panel, lv_pct(100), 1);
  middle_panel = chart_panel_build(main_panel);
  // Static because LVGL stores the pointers to these arrays and reads them at each layout; arrays
  // on the stack would be gone by then.
  static const lv_coord_t cols[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t rows[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  lv_obj_set_grid_dsc_array(middle_panel, cols, rows);
  lv_obj_clear_flag(middle_panel, LV_OBJ_FLAG_SCROLLABLE);

  // The four panes must be created in the order of ad_pane_t, with no other child of middle_panel
  // before them: pane_clicked() works out a pane's home cell from its child index.
  wnd_chart = new wnd_ad_rf(this, middle_panel);
  wnd_chart_dw = new wnd_ad_dw(this, middle_panel);
  wnd_chart_af = new wnd_ad_af(this, middle_panel);
  wnd_result = new wnd_ad_result(this, middle_panel);
  for (uint8_t p = 0; p < AD_PANE_NUM; p++) {
    lv_obj_t* o = pane_obj(p);
    if (!o) continue;
    lv_obj_set_grid_cell(o, LV_GRID_ALIGN_STRETCH, p % 2, 1, LV_GRID_ALIGN_STRETCH, p / 2, 1);
    lv_obj_add_flag(o, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_clear_state(o, LV_STATE_CHECKED);
    // The style is bound to the checked state, so setting or clearing that state is all it takes
    // to draw or remove the outline.
    lv_obj_add_style(o, chart_checked_style(), LV_STATE_CHECKED);
    lv_obj_add_event_cb(o, &parm_event<&wnd_ad::chart_wnd_clicked_event>, LV_EVENT_CLICKED, this);
  }
  // LVGL sends a click to the topmost clickable object, so a click on a wave panel does not reach
  // the pane beneath by itself. The panels therefore get a handler of their own.
  for (wnd_ad_chart* c : {rf_chart(), wnd_chart_dw, wnd_chart_af})
    if (c && c->get_wave_panel())
      lv_obj_add_event_cb(c->get_wave_panel(), &parm_event<&wnd_ad::chart_obj_clicked_event>, LV_EVENT_CLICKED, this);
  rf_chart()->set_title("RF Spectrum");
  wnd_chart_dw->set_title("Demod Waveform");
  wnd_chart_af->set_title("AF Spectrum");
  rf_chart()->set_gesture_cb(&wnd_ad::rf_gesture_cb, this);
  rf_chart()->set_ges_flag(GES_CTRL_ALL);
  wnd_chart_dw->set_gesture_cb(&wnd_ad::dw_gesture_cb, this);
  wnd_chart_dw->set_ges_flag(GES_CTRL_VER_MV | GES_CTRL_VER_ZM);
  wnd_chart_af->set_gesture_cb(&wnd_ad::af_gesture_cb, this);
  wnd_chart_af->set_ges_flag(GES_CTRL_VER_MV | GES_CTRL_VER_ZM);
}

void wnd_ad::refresh() {
  // Read before the base refreshes, so that anything showing vol_str during that pass has the
  // current volume.
  vol_str = dev::snd::get_volume();
  wnd_mode::refresh();
  if (wnd_top) wnd_top->refresh();
  if (wnd_chart) wnd_chart->refresh();
  if (wnd_chart_dw) wnd_chart_dw->refresh();
  if (wnd_chart_af) wnd_chart_af->refresh();
  if (wnd_result) wnd_result->refresh();
  if (wnd_meas) wnd_meas->refresh();
}

void wnd_ad::wnd_refresh() {
  // A missing marker object counts as the table being off. Of the four combinations only two act:
  // wanted but absent creates the table, present but unwanted deletes it.
  const bool want = ad_mrk && ad_mrk->get_table();
  if (want && !wnd_meas) {
    if (main_panel) wnd_meas = new wnd_markertab(main_panel, ad_mrk);
  } else if (!want && wnd_meas) {
    delete wnd_meas;
    // Cleared at once, since refresh(), language_transform() and the next call here all take a
    // non-null pointer for a live table.
    wnd_meas = nullptr;
    if (wnd_result && wnd_result->get_wnd()) {
      lv_obj_t* o = wnd_result->get_wnd();
      // With the table gone, the result window goes back to its top without animation, then is
      // redrawn and laid out at once.
      lv_obj_scroll_to_y(o, 0, LV_ANIM_OFF);
      lv_obj_invalidate(o);
      lv_obj_update_layout(o);
    }
  }
}

// ---- panes -------------------------------------------------------------------------------------------

lv_obj_t* wnd_ad::pane_obj(uint8_t p) const {
  switch (p) {
    case AD_PANE_RF: return wnd_chart ? wnd_chart->get_wnd() : nullptr;
    case AD_PANE_DW: return wnd_chart_dw ? wnd_chart_dw->get_wnd() : nullptr;
    case AD_PANE_AF: return wnd_chart_af ? wnd_chart_af->get_wnd() : nullptr;
    case AD_PANE_RESULT: return wnd_result ? wnd_result->get_wnd() : nullptr;
    default: return nullptr;
  }
}

// Asks the panes in order for the checked state and returns the first that has it, so hidden or
// enlarged panes need no special care.
uint8_t wnd_ad::pane_selected() const {
  for (uint8_t p = 0; p < AD_PANE_NUM; p++)
    if (lv_obj_t* o = pane_obj(p))
      if (lv_obj_has_state(o, LV_STATE_CHECKED)) return p;
  return AD_PANE_NUM;
}

void wnd_ad::chart_choice(uint8_t s) {
  // Held to the end of the function, covering both the write to the record and
  // chart_choice_sync(), which expects to run in such a dispatch.
  parm_model_dispatch model;
  // With a pane selected, chart_choice_sync() writes the index again from that pane; when no panes
  // exist, this line is what keeps s.
  if (ad_parm) rec(*ad_parm).trace.base.trace_idx = s;
  for (uint8_t p = AD_PANE_RF; p <= AD_PANE_AF; p++)
    if (lv_obj_t* o = pane_obj(p)) lv_obj_clear_state(o, LV_STATE_CHECKED);
  const uint8_t pane = s == TRACE_AD_RF ? AD_PANE_RF : s == TRACE_AD_AF ? AD_PANE_AF : AD_PANE_DW;
  if (lv_obj_t* o = pane_obj(pane)) lv_obj_add_state(o, LV_STATE_CHECKED);
  chart_choice_sync();
}

void wnd_ad::chart_choice_sync() {
  // Hides the seven scale items, positions 0 to 6, and then shows those of the selected pane. This
  // relies on the enum values being consecutive; attenuation and the later items at 7 to 9 are not
  // touched.
  for (uint8_t k = AD_AMPT_RF_REF; k <= AD_AMPT_AF_UNIT; k++)
    if (menu_item* it = page_item(MENU_PAGE_AMPT, k)) it->set_hidden(true);
  auto show = [this](std::initializer_list<uint8_t> ks) {
    for (uint8_t k : ks)
      if (menu_item* it = page_item(MENU_PAGE_AMPT, k)) it->set_hidden(false);
  };
  // Stays -1 when the result window or nothing is selected, and the write at the end is then
  // skipped.
  int idx = -1;
  switch (pane_selected()) {
    case AD_PANE_RF:
      idx = TRACE_AD_RF;
      show({AD_AMPT_RF_REF, AD_AMPT_RF_DIV});
      break;
    case AD_PANE_DW:
      idx = TRACE_AD_DW;
      show({AD_AMPT_DW_REF, AD_AMPT_DW_DIV});
      break;
    case AD_PANE_AF:
      idx = TRACE_AD_AF;
      show({AD_AMPT_AF_REF, AD_AMPT_AF_DIV, AD_AMPT_AF_UNIT});
      break;
    default:
      // The result window has no scales of its own; trace_idx keeps the chart last selected.
      break;
  }
  if (idx >= 0 && ad_parm) rec(*ad_parm).trace.base.trace_idx = uint8_t(idx);
}

void wnd_ad::pane_clicked(uint8_t p) {
  lv_obj_t* o = pane_obj(p);
  if (!o || !middle_panel) return;
  // The first click on a pane only selects it. For AF that moves the outline and shows the three
  // AF scale items; a second click enlarges the pane and a third puts it back.
  if (!lv_obj_has_state(o, LV_STATE_CHECKED)) {
    for (uint8_t q = 0; q < AD_PANE_NUM; q++)
      if (lv_obj_t* x = pane_obj(q)) lv_obj_clear_state(x, LV_STATE_CHECKED);
    lv_obj_add_state(o, LV_STATE_CHECKED);
    chart_choice_sync();
    return;
  }
  if (!enlarged) {
    // Starts at cell 0,0 and spans two columns and two rows, the whole grid. The others are
    // hidden, as they would otherwise still occupy their cells in the same area.
    lv_obj_set_grid_cell(o, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 0, 2);
    for (uint8_t q = 0; q < AD_PANE_NUM; q++)
      if (lv_obj_t* x = pane_obj(q))
        if (x != o) lv_obj_add_flag(x, LV_OBJ_FLAG_HIDDEN);
    enlarged = true;
  } else {
    // Recovers the home cell from the creation order: child 2, the AF chart, gives column 2 % 2 =
    // 0 and row 2 / 2 = 1.
    const uint32_t i = lv_obj_get_index(o);
    lv_obj_set_grid_cell(o, LV_GRID_ALIGN_STRETCH, uint8_t(i % 2), 1, LV_GRID_ALIGN_STRETCH, uint8_t(i / 2), 1);
    for (uint8_t q = 0; q < AD_PANE_NUM; q++)
      if (lv_obj_t* x = pane_obj(q)) lv_obj_clear_flag(x, LV_OBJ_FLAG_HIDDEN);
    enlarged = false;
  }
  // Applies the new cell now instead of at the next redraw, so that the self size refreshed below
  // is based on the pane's new dimensions.
  lv_obj_update_layout(middle_panel);
  lv_obj_refresh_self_size(o);
}

void wnd_ad::chart_wnd_clicked_event(lv_event_t* e) {
  auto* w = static_cast<wnd_ad*>(lv_event_get_user_data(e));
  // The current target is the object the handler was attached to, so it can be compared directly
  // with the pane roots.
  lv_obj_t* t = lv_event_get_current_target(e);
  if (!w || !t) return;
  for (uint8_t p = 0; p < AD_PANE_NUM; p++)
    if (w->pane_obj(p) == t) {
      w->pane_clicked(p);
      return;
    }
}

void wnd_ad::chart_obj_clicked_event(lv_event_t* e) {
  auto* w = static_cast<wnd_ad*>(lv_event_get_user_data(e));
  lv_obj_t* t = lv_event_get_current_target(e);
  if (!w || !t) return;
  // Listed in the order of AD_PANE_RF, AD_PANE_DW and AD_PANE_AF, because p serves both as index
  // here and as pane number below.
  const wnd_ad_chart* charts[3] = {w->rf_chart(), w->wnd_chart_dw, w->wnd_chart_af};
  for (uint8_t p = 0; p < 3; p++) {
    if (!charts[p] || charts[p]->get_wave_panel() != t) continue;
    // In the selected chart the wave panel's own marker dragging and gestures act.
    if (lv_obj_has_state(w->pane_obj(p), LV_STATE_CHECKED)) return;
    // Reached only for a chart that is not selected, so pane_clicked() selects it here and does
    // not enlarge it.
    w->pane_clicked(p);
    return;
  }
}
