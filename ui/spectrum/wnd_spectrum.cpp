// The SA mode window's lifecycle, panels, result window, page callbacks, point-table editors and
// auto-tune.
#include "ui/spectrum/wnd_spectrum.h"

#include <cstdlib>
#include <cstring>

#include "hardware/dev_snd.h"
#include "measure/mtd_spectrum.h"
#include "method/diag.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_bw.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/wnd_mode_top.h"
#include "ui/base/wnd_mrk_table.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_spectrum.h"
#include "ui/spectrum/wnd_sa_top.h"
#include "ui/spectrum/wnd_spec_chart.h"

// Builds the SA window around one result buffer and keeps its panels in step with the settings.
// The constructor takes the parameter objects from parm_system, prepares the buffer, builds pages
// and panels, and calls load_mode last; load_func then supplies the engine from the load thread,
// which the destructor waits for. On the GUI side, wnd_refresh compares the wanted result window
// with the present one and swaps them when they differ. Page callbacks and auto-tune act on the
// settings through the parameter objects, and auto-tune reports back through the static auto_pct.
std::atomic<int> wnd_spectrum::auto_pct{0};
timeval wnd_spectrum::lastpeak{};
bool wnd_spectrum::lastpeak_complete = false;
std::atomic<uint32_t> wnd_spectrum::peak_runs{0};
void* (*wnd_spectrum::rst_alloc)(size_t) = &std::malloc;
mtd_meas* (*wnd_spectrum::engine_make)(parm_system*) = [](parm_system* s) -> mtd_meas* { return new mtdSpectrum(s); };

namespace {

parm_system* sys() { return window::parm_sys.load(); }

// Without settings the measurement counts as swept SA, so callers that go on to read the record
// still have to test psa themselves.
uint8_t meas_of(const param_SA_t* psa) { return psa ? rec(*psa).meas.base.meas_opt : uint8_t(MEASURE_SWEPT_SA); }

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_spectrum::wnd_spectrum(wnd_base* parent) : wnd_mode(parent) {
  wnd_mode_type = SA;
  parm_system* s = sys();
  // Points into the live application settings rather than at a copy, so later reads through psa
  // see changes made elsewhere.
  psa = (s && s->app_parm) ? &s->app_parm->parm_SA : nullptr;
  menu_item_hidden.clear();
  wnd_meas = nullptr;
  wnd_top = nullptr;
  if (s) {
    // The system built the SA classes in these slots: the window is opened in SA mode only.
    freq = static_cast<parm_sa_freq*>(s->freq);
    ampt = static_cast<parm_sa_ampt*>(s->ampt);
    bw = static_cast<parm_sa_bw*>(s->bw);
    sw = static_cast<parm_sa_sw*>(s->sw);
    sa_marker = static_cast<parm_sa_marker*>(s->marker);
    sa_meas = static_cast<parm_sa_meas*>(s->meas);
    sa_trace = static_cast<parm_sa_trace*>(s->trace);
    sa_peak = static_cast<parm_sa_peak*>(s->peak);
    tg = s->tg;
    trigger = s->trigger;
  }
  wnd_meas_type = WND_MEAS_NONE;

  void* buf = rst_alloc(sizeof(mtd_spec_result_t));
  if (!buf) {
    LOG_ERR("malloc SA result buff error\r\n");
    std::exit(-12);
  }
  // Clearing has to come before mark_unmeasured; the other way round it would wipe the marks.
  std::memset(buf, 0, sizeof(mtd_spec_result_t));
  // Until the engine's first result it holds nothing measured, and remote queries answer so.
  mark_unmeasured(static_cast<mtd_spec_result_t*>(buf));
  mtd_rst_data = static_cast<mtd_result_t*>(buf);
  // The pointer is kept under the base type, so the size of the full SA result is recorded beside
  // it.
  mtd_rst_size = sizeof(mtd_spec_result_t);

  if (psa) {
    auto& t = rec(*psa).trace;
    trace_att_init(t.base.trace_num, t.trace);
  }
  language_init();
  // The generator page is marked invalid before build() runs, so the pages are built with the flag
  // already in place.
  if (!parm_system::is_TG_support()) menu_pages[MENU_PAGE_TG].invalid = 1;
  // Virtual calls made inside the base constructor would not reach this class's overrides, so
  // building starts here, once the members above are set.
  build();
  menu_panel_sync();
  // Comes last because load_func runs on another thread and should not meet a window still under
  // construction.
  load_mode();
}

wnd_spectrum::~wnd_spectrum() {
  // The load thread calls this window's load_func: it must be done before this part of the window goes.
  load_mutex.wait();
  // Deleting null does nothing, so a top bar or result window that was never made needs no test.
  delete wnd_top;
  wnd_top = nullptr;
  delete wnd_meas;
  wnd_meas = nullptr;
  menu_item_hidden.clear();
}

void wnd_spectrum::load_func() {
  // The engine constructor starts the measurement thread.
  mtd_meas_p = engine_make(sys());
}

// The cast holds because main_panel_build stores a wnd_spec_chart in wnd_chart; before that a null
// pointer stays null.
wnd_spec_chart* wnd_spectrum::get_spec_chart() const { return static_cast<wnd_spec_chart*>(wnd_chart); }

// ---- texts -------------------------------------------------------------------------------------------

void wnd_spectrum::language_init() {
  wnd_mode::language_init();
  // Pairs each page with the text unit its item names come from. A page without an entry keeps the
  // items_name that the base left.
  static const struct {
    uint8_t page;
    uint8_t unit;
  } units[] = {
      {MENU_PAGE_FREQ, LG_SA_FREQ},   {MENU_PAGE_AMPT, LG_SA_AMP},    {MENU_PAGE_BW, LG_SA_BW},
      {MENU_PAGE_SWEEP, LG_SA_SW},    {MENU_PAGE_TRACE, LG_SA_TRACE}, {MENU_PAGE_MARKER, LG_SA_MRK},
      {MENU_PAGE_PEAK, LG_SA_PK},     {MENU_PAGE_MEAS, LG_SA_MEAS},   {MENU_PAGE_MEASSETUP, LG_SA_MEAS_SET},
      {MENU_PAGE_TG, LG_SA_TG},
  };
  for (const auto& u : units) menu_pages[u.page].items_name = lg_get_unit(LG_MOD_SA, u.unit);
}

void wnd_spectrum::language_transform() {
  wnd_mode::language_transform();
  if (wnd_top) wnd_top->language_transform();
  if (wnd_chart) wnd_chart->language_transform();
  if (wnd_meas) wnd_meas->language_transform();
}

// ---- panels ------------------------------------------------------------------------------------------

void wnd_spectrum::main_panel_build() {
  // Returning here leaves the top bar and the chart null, which is why refresh and
  // language_transform test each pointer.
  if (!main_panel) return;
  lv_obj_add_flag(main_panel, LV_OBJ_FLAG_USER_3);
  // The children are created in order: top bar, one-pixel separator, chart row. The result window
  // is added to the same panel later, by wnd_refresh.
  wnd_top = new wnd_sa_top(this);
  window::lv_line_obj_create(main_panel, lv_pct(100), 1);
  middle_panel = chart_panel_build(main_panel);
  lv_obj_set_flex_flow(middle_panel, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(middle_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER);
  wnd_chart = new wnd_spec_chart(this, middle_panel);
  wnd_chart->set_gesture_cb(&wnd_spectrum::chart_gesture_cb, this);
}

void wnd_spectrum::refresh() {
  // Read before the base refresh, so whatever is redrawn from vol_str there shows the current
  // volume.
  vol_str = dev::snd::get_volume();
  wnd_mode::refresh();
  if (wnd_top) wnd_top->refresh();
  if (wnd_chart) wnd_chart->refresh();
  if (wnd_meas) wnd_meas->refresh();
}


// ---- result window -----------------------------------------------------------------------------------

wnd_meas_type_t wnd_spectrum::wanted_meas_type() const {
  switch (meas_of(psa)) {
    case MEASURE_SWEPT_SA:
      // The marker table is tested first, so it wins when both tables are switched on; the peak
      // table appears once the marker table is off.
      if (sa_marker && sa_marker->get_table()) return WND_MEAS_SA_MK_TABLE;
      if (psa && rec(*psa).peak.base.pkTable) return WND_MEAS_SA_PEAK_TABLE;
      return WND_MEAS_NONE;
    case MEASURE_CHPWR: return WND_MEAS_CHPWR;
    case MEASURE_TPWR: return WND_MEAS_TPWR;
    case MEASURE_OBW: return WND_MEAS_OBW;
    case MEASURE_TOI: return WND_MEAS_TOI;
    case MEASURE_ACP: return WND_MEAS_ACP;
    case MEASURE_SPEC_MNT: return WND_MEAS_SPEC_MNT;
    case MEASURE_CNR: return WND_MEAS_CNR;
    case MEASURE_HARMONICS: return WND_MEAS_HARMONICS;
    default: return WND_MEAS_NONE;
  }
}

void wnd_spectrum::wnd_refresh() {
  const wnd_meas_type_t want = wanted_meas_type();
  // The window is rebuilt only when the kind changes, so an ordinary pass keeps the existing
  // object and its state.
  if (want != wnd_meas_type) {
    delete wnd_meas;
    // Most of the new windows receive this window in their constructor, so the pointer is cleared
    // first and cannot lead them to the deleted object.
    wnd_meas = nullptr;
    wnd_meas = meas_window_create(want);
    wnd_meas_type = want;
  }
  // Runs on each pass, not only after a swap, so the chart's setting follows the kind even when
  // nothing was rebuilt.
  if (wnd_chart) wnd_chart->set_tick_ForeAft_show(wnd_meas_type != WND_MEAS_SPEC_MNT);
}

// ---- page callbacks ----------------------------------------------------------------------------------

void wnd_spectrum::menu_page_changed_cb(uint8_t idx, uint8_t last) {
  const uint8_t meas = meas_of(psa);
  switch (idx) {
    case MENU_PAGE_MARKER:
      // Opening the marker page switches a closed current marker on as a normal one. The
      // comparison relies on the numeric order of the measurement constants: those above
      // MEASURE_CNR are left out, here and for the peak page.
      if (meas <= MEASURE_CNR && sa_marker && sa_marker->mrk_cur &&
          sa_marker->mrk_cur->type == MARKER_TYPE_CLOSE)
        sa_marker->set_type(MARKER_TYPE_NORMAL, static_cast<int8_t>(sa_marker->get_cur_mrk()));
      break;
    case MENU_PAGE_PEAK:
      // Entering the peak page starts a peak search at once, without a further key press.
      if (meas <= MEASURE_CNR && sa_peak) sa_peak->set_pkSeach(PEAK_SEARCH);
      break;
    case MENU_PAGE_MEASSETUP:
      menu_panel_meassetup_reset();
      break;
    case MENU_PAGE_TG:
      // Toggles the generator only when its page was already the open one: the first press shows
      // the page, a second press flips the switch.
      if (last == MENU_PAGE_TG && meas == MEASURE_SWEPT_SA && tg && tg->tg) (void)tg->set_enable(!tg->tg->sw);
      break;
    default:
      break;
  }
}

void wnd_spectrum::open_pts_edit(pts_table_t type) {
  pts_table_t last = PTS_TAB_UNKNOW;
  if (wnd_pts_table* open = wnd_pts_table::get_instance()) {
    // The type has to be read before the delete, as it decides below whether this call only closes
    // the table.
    last = open->get_type();
    delete open;
  }
  // Asking for the table already open just closes it, so the same key opens and closes. With the
  // limit table open, a request for the correction table closes the first and goes on to open the
  // second.
  if (last != PTS_TAB_UNKNOW && last == type) return;
  parm_system* s = sys();
  if (!s || !middle_panel) return;
  wnd_pts_table* e = nullptr;
  // The pointer is not stored in this window: the next call finds the open table through
  // get_instance.
  if (type == PTS_TAB_LIMIT && s->meas) e = new wnd_pts_table(middle_panel, s->meas);
  else if (type == PTS_TAB_CORR && s->ampt) e = new wnd_pts_table(middle_panel, s->ampt);
  // A table that still reports PTS_TAB_UNKNOW after construction is removed at once instead of
  // staying on screen.
  if (e && e->get_type() == PTS_TAB_UNKNOW) delete e;
}

// ---- auto-tune ---------------------------------------------------------------------------------------

void wnd_spectrum::auto_tune() {
  // Auto-tune is refused outside swept SA and while normalisation is on, before the progress value
  // is touched.
  if (!psa || meas_of(psa) != MEASURE_SWEPT_SA || rec(*psa).tg.sw_normalize) return;
  parm_system* s = sys();
  if (!s) return;
  // Reset before the request goes out: a 100 left from the previous run would look finished to the
  // dialog, and resetting later could overwrite the new run's completion.
  auto_pct = 0;
  s->Set_SpectrumAnalyzer_AutoTune();
  const lg_item_t* it = lg_get_item(LG_MOD_SA, LG_SA_FREQ, SA_FREQ_AT);
  // A missing item or an empty name list gives an empty title; indexing name[0] without this test
  // would read past an empty list.
  const std::string title = (it && !it->name.empty()) ? it->name[0] : std::string();
  new dialog_progress_bar(title, &auto_pct, nullptr, nullptr);
}

int wnd_spectrum::auto_complete() {
  auto_pct = 100;
  return 0;
}

// ---- sweep points ------------------------------------------------------------------------------------

void wnd_spectrum::item_sw_pts_clicked_cb(menu_item* item, void*) {
  parm_system* s = sys();
  if (!s || !s->sw) return;
  // The lambda captures nothing; the sweep object travels as the last argument and comes back as
  // o, which is why s->sw is tested first.
  item_call_keypad_num(item, [](void* o, double v, std::string* out) { return parm_sweep::set_sw_pts(o, v, out); },
                       s->sw);
}
