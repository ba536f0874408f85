// The VSA mode window's lifecycle, trace windows, selection and enlargement, result hand-over and gestures.
#include "ui/vsa/wnd_vsa.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "measure/mtd_meas.h"
#include "measure/mtd_vsa.h"
#include "method/diag.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/vsa/param_vsa_freq.h"
#include "parameter/vsa/param_vsa_marker.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_peak.h"
#include "parameter/vsa/param_vsa_sw.h"
#include "parameter/vsa/param_vsa_trace.h"
#include "ui/base/wnd_mrk_table.h"
#include "ui/language/lg_log.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_vsa.h"
#include "ui/vsa/wnd_vsa_chart.h"
#include "ui/vsa/wnd_vsa_top.h"

// Runs the vector signal analysis window: four trace charts in a two by two grid, their conversion
// buffers and an optional marker table. create_trace_wnd picks the chart class, axes and labels
// from a window's data kind and format. Each result arrives through set_mtd_data, which converts
// it into the buffers of the shown windows, runs the peak search and markers on them and then
// hands the result to the charts. Clicks select or enlarge a window and gestures change its Y
// reference and division. Child index and window number must stay equal, because the event
// handlers find the window by its index.
void* (*wnd_vsa::rst_alloc)(size_t) = &std::malloc;
mtd_meas* (*wnd_vsa::engine_make)(parm_system*) = [](parm_system* s) -> mtd_meas* { return new mtd_vsa(s); };

namespace {

parm_system* sys() { return window::parm_sys.load(); }

// Indexed by data kind. The empty last entry belongs to the symbol and error table, for which no
// format suffix is added and no title is set.
const char* const data_titles[TRACE_DAT_NUM] = {
    "Capture Time", "Capture Spectrum", "Meas Time", "Meas Spectrum", "Ref Time", "Ref Spectrum",
    "EVM Time",     "EVM Spectrum",     "Error Mag", "Error Phase",   "",
};

// The format suffixes of the chart titles, the last for a code out of range.
const std::string* fmt_suffixes() {
  // Allocated once and never freed, so the strings stay valid until the program ends, whatever the
  // order of static destruction.
  static const std::string* t =
      new std::string[VSA_TRACE_FMT_NUM + 1]{"LogMag", "LinMag", "Real", "Imag", "I-Q", "CX", "EyeI", "EyeQ", "?"};
  return t;
}

// Y kind and reference position of a data kind in a format.
void y_kind_of(uint8_t d, uint8_t f, uint8_t* type, uint8_t* pos) {
  // The table has no use for the format, so it leaves before the format is looked at.
  if (d == TRACE_DAT_SYM_ERR_TAB) {
    *type = REF_NUM_LNR, *pos = REF_POS_CTR;
    return;
  }
  // The data kind supplies a logarithmic and a linear candidate and the format picks one. For
  // example, EVM Time as LinMag gives REF_PCT_LNR with the reference at the top, while as Real it
  // gives the same kind with the reference in the centre.
  uint8_t log_t, lin_t;
  switch (d) {
    case TRACE_DAT_CAP_TIME: log_t = REF_VOL_LOG, lin_t = REF_VOL_LNR; break;
    case TRACE_DAT_CAP_SPEC: log_t = REF_MAG_LOG, lin_t = REF_VOL_LNR; break;
    case TRACE_DAT_EVM_TIME:
    case TRACE_DAT_EVM_SPEC:
    case TRACE_DAT_ERR_MAG: log_t = REF_NUM_LOG, lin_t = REF_PCT_LNR; break;
    default: log_t = REF_NUM_LOG, lin_t = REF_NUM_LNR; break;
  }
  if (f == VSA_TRACE_FMT_LOG_MAG) *type = log_t, *pos = REF_POS_TOP;
  else if (f == VSA_TRACE_FMT_LNR_MAG) *type = lin_t, *pos = REF_POS_TOP;
  else *type = lin_t, *pos = REF_POS_CTR;
}

void* alloc_or_exit(size_t n, const char* what) {
  // Callers use the result without a null check, since a failed allocation ends the program here.
  void* b = wnd_vsa::rst_alloc(n);
  if (!b) {
    LOG_ERR("malloc VSA %s error\r\n", what);
    std::exit(-12);
  }
  return b;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_vsa::wnd_vsa(wnd_base* parent) : wnd_mode(parent) {
  wnd_mode_type = VSA;
  parm_system* s = sys();
  if (s && s->app_parm) vsa_param = &s->app_parm->VSA;
  if (s) {
    // These casts are unchecked: the system object must already hold the VSA classes when this
    // window is constructed.
    vsa_freq = static_cast<param_vsa_freq*>(s->freq);
    vsa_sw = static_cast<param_vsa_sw*>(s->sw);
    vsa_trace = static_cast<param_vsa_trace*>(s->trace);
    vsa_mrk = static_cast<param_vsa_marker*>(s->marker);
    vsa_pk = static_cast<param_vsa_peak*>(s->peak);
    vsa_meas = static_cast<param_vsa_meas*>(s->meas);
  }
  if (vsa_param) meas_opt = &rec(*vsa_param).meas.base.meas_opt;

  void* buf = alloc_or_exit(sizeof(mtd_vsa_result_t), "result buff");
  // Zeroing also leaves the identifier and the data pointers empty until a first result is
  // delivered.
  std::memset(buf, 0, sizeof(mtd_vsa_result_t));
  vsa_rst = static_cast<mtd_vsa_result_t*>(buf);
  mark_unmeasured(&vsa_rst->vsa);
  for (float*& d : wnd_data) {
    // The construction has no way out for a missing trace buffer: it ends the program as the result
    // buffer does.
    d = static_cast<float*>(alloc_or_exit(TRACE_BUF_PTS * sizeof(float), "trace buff"));
    std::fill(d, d + TRACE_BUF_PTS, -std::numeric_limits<float>::infinity());
  }
  // The base class sees the same buffer under its general result type, with the size of the VSA
  // structure.
  mtd_rst_data = reinterpret_cast<mtd_result_t*>(vsa_rst);
  mtd_rst_size = sizeof(mtd_vsa_result_t);
  menu_pages[MENU_PAGE_TG].invalid = 1;
  if (vsa_param) {
    auto& t = rec(*vsa_param).trace;
    trace_att_init(t.base.trace_num, t.trace);
  }
  // The page texts are fetched before the build, so that the pages have their labels when they are
  // made.
  language_init();
  build();
  item_trace_sel_sync(nullptr, this);
  mkr_item_sync(nullptr, this);
  load_mode();
}

wnd_vsa::~wnd_vsa() {
  // The load thread calls this window's load_func: it must be done before this part of the window goes.
  load_mutex.wait();
  // The charts go before the style is reset, because their objects still refer to trace_obj_style.
  for (wnd_vsa_chart*& c : wnd_trace) {
    delete c;
    c = nullptr;
  }
  delete wnd_top;
  wnd_top = nullptr;
  delete wnd_meas;
  wnd_meas = nullptr;
  if (style_ready) lv_style_reset(&trace_obj_style);
  // set_mtd_data stores the addresses of the wnd_data buffers in the result it is given, so the
  // pointers are cleared before those buffers are freed.
  if (vsa_rst)
    for (float*& p : vsa_rst->vsa.data_ptr) p = nullptr;
  for (float*& d : wnd_data) {
    // Released with free, so whatever stands behind rst_alloc must return memory that free
    // accepts.
    std::free(d);
    d = nullptr;
  }
}

void wnd_vsa::load_func() { mtd_meas_p = engine_make(sys()); }

// ---- texts -------------------------------------------------------------------------------------------

void wnd_vsa::language_init() {
  wnd_mode::language_init();
  // The text unit number equals the page index, and the measurement setup page is included in the
  // range.
  for (uint8_t u = 0; u <= MENU_PAGE_MEASSETUP; u++) menu_pages[u].items_name = lg_get_unit(LG_MOD_VSA, u);
}

void wnd_vsa::language_transform() {
  wnd_mode::language_transform();
  // The bar's labels are the same in every language; its mode name is not.
  if (wnd_top) wnd_top->language_transform();
  if (wnd_meas) wnd_meas->language_transform();
}

// ---- panels ------------------------------------------------------------------------------------------

void wnd_vsa::main_panel_build() {
  if (!main_panel) return;
  wnd_top = new wnd_vsa_top(this);
  window::lv_line_obj_create(main_panel, lv_pct(100), 1);
  middle_panel = chart_panel_build(main_panel);
  // Static because LVGL keeps the pointer to the descriptors instead of copying them. Two equal
  // fractions each way give the two by two grid.
  static const lv_coord_t cols[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t rows[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  lv_obj_set_grid_dsc_array(middle_panel, cols, rows);
  lv_obj_clear_flag(middle_panel, LV_OBJ_FLAG_SCROLLABLE);
  lv_style_init(&trace_obj_style);
  lv_style_set_outline_width(&trace_obj_style, 2);
  // The negative pad pulls the outline inwards: with a width of 2 it covers the band from 3 to 1
  // pixels inside the edge, so it does not run into the neighbouring window.
  lv_style_set_outline_pad(&trace_obj_style, -3);
  lv_style_set_outline_color(&trace_obj_style, lv_theme_get_color_primary(middle_panel));
  // Tells the destructor that the style was initialised; without a main panel this point is not
  // reached.
  style_ready = true;
  for (uint8_t n = 0; n < TRACE_WND_NUM; n++) create_trace_wnd(n);
}

void wnd_vsa::refresh() {
  wnd_mode::refresh();
  if (wnd_top) wnd_top->refresh();
  for (wnd_vsa_chart* c : wnd_trace)
    if (c) c->refresh();
  if (wnd_meas) wnd_meas->refresh();
}

void wnd_vsa::wnd_refresh() {
  if (!vsa_mrk || !main_panel) return;
  // Compares the wanted state with the existing window, so repeated calls neither build a second
  // table nor delete one twice.
  if (vsa_mrk->get_table() && !wnd_meas) {
    wnd_meas = new wnd_markertab(main_panel, vsa_mrk);
  } else if (!vsa_mrk->get_table() && wnd_meas) {
    delete wnd_meas;
    wnd_meas = nullptr;
    // Recomputes the layout at once, so the charts have their new sizes as soon as the table is
    // gone.
    lv_obj_update_layout(main_panel);
  }
}

void wnd_vsa::menu_page_changed_cb(uint8_t idx, uint8_t) {
  if (idx == MENU_PAGE_MARKER) {
    // Only a closed current marker is given the selected trace; one that is already in use keeps
    // its own.
    if (vsa_mrk && vsa_trace && vsa_mrk->mrk_cur && vsa_mrk->mrk_cur->type == MARKER_TYPE_CLOSE)
      vsa_mrk->set_ref_tr(vsa_trace->get_trace_idx(), -1);
  } else if (idx == MENU_PAGE_PEAK) {
    if (vsa_pk) vsa_pk->set_pkSeach(PEAK_SEARCH);
  }
}

// ---- trace windows -----------------------------------------------------------------------------------

void wnd_vsa::create_trace_wnd(uint8_t n) {
  if (n >= TRACE_WND_NUM || !middle_panel || !vsa_param || !vsa_trace || !vsa_meas) return;
  // An existing window is replaced, so the same function serves the first build and a later change
  // of data kind or format.
  if (wnd_trace[n]) {
    delete wnd_trace[n];
    wnd_trace[n] = nullptr;
  }
  if (vsa_mrk) vsa_mrk->set_close(n);
  vsa_record_t& r = rec(*vsa_param);
  const lv_color_t color = n < trace_s.size() ? trace_s[n].color : window::color_yellow;
  // Clamped because d indexes data_titles; a stored code beyond the table kind is treated as the
  // table.
  const uint8_t d = std::min<uint8_t>(r.trace.vsa[n].data, TRACE_DAT_SYM_ERR_TAB);
  const uint8_t f = r.trace.vsa[n].fmt;
  vsa_demod_size_t& z = vsa_meas->vsa_size;

  struct lab_t {
    int col, row;
    const char* title;
    std::string* value;
  };
  // Holds at most four bottom labels. lab_n counts those filled in, so when vsa_freq is absent RBW
  // and TimeLen simply move to the front of the array.
  lab_t labs[4] = {};
  int lab_n = 0;
  double* x_min = nullptr;
  double* x_max = nullptr;
  uint32_t* x_cnt = nullptr;
  uint8_t x_type = CHART_X_NUM;
  uint8_t kind = VSA_CHART_DMD;
  wnd_vsa_chart* chart = nullptr;
  switch (d) {
    case TRACE_DAT_CAP_TIME:
      x_min = &z.cap_time_range[0], x_max = &z.cap_time_range[1], x_cnt = &z.cap_time_size;
      x_type = CHART_X_TIME, kind = VSA_CHART_WAVE;
      labs[lab_n++] = {0, 0, "Start", &vsa_meas->str_cap_time_range[0]};
      labs[lab_n++] = {2, 0, "Stop", &vsa_meas->str_cap_time_range[1]};
      break;
    case TRACE_DAT_CAP_SPEC:
      // Points straight into the record and the size structure, so the chart is given the places
      // of the limits and the count, not copies of them.
      x_min = &r.freq.start, x_max = &r.freq.stop, x_cnt = &z.cap_freq_size;
      x_type = CHART_X_NUM, kind = VSA_CHART_WAVE;
      if (vsa_freq) {
        labs[lab_n++] = {0, 0, "Center", &vsa_freq->shortCenter};
        labs[lab_n++] = {2, 0, "Span", &vsa_freq->shortSpan};
      }
      labs[lab_n++] = {0, 1, "RBW", &vsa_meas->str_cap_rbw};
      labs[lab_n++] = {2, 1, "TimeLen", &vsa_meas->str_cap_freq_time_len};
      break;
    case TRACE_DAT_MEAS_SPEC:
    case TRACE_DAT_REF_SPEC:
    case TRACE_DAT_EVM_SPEC:
      x_min = &z.dmd_freq_range[0], x_max = &z.dmd_freq_range[1], x_cnt = &z.dmd_freq_size;
      x_type = CHART_X_FREQ;
      labs[lab_n++] = {0, 0, "Center", &vsa_meas->str_dmd_freq_center};
      labs[lab_n++] = {2, 0, "Span", &vsa_meas->str_dmd_freq_span};
      labs[lab_n++] = {0, 1, "RBW", &vsa_meas->str_dmd_rbw};
      labs[lab_n++] = {2, 1, "TimeLen", &vsa_meas->str_dmd_freq_time_len};
      break;
    case TRACE_DAT_SYM_ERR_TAB:
      x_min = &z.dmd_time_range[0], x_max = &z.dmd_time_range[1], x_cnt = &z.nsym;
      // Creating the chart here marks the table case: the later tests on chart then skip the
      // choice by format.
      chart = new wnd_vsa_err(this, middle_panel, n, color);
      break;
    default:
      x_min = &z.dmd_time_range[0], x_max = &z.dmd_time_range[1], x_cnt = &z.dmd_time_size;
      labs[lab_n++] = {0, 0, "Start", &vsa_meas->str_dmd_time_range[0]};
      labs[lab_n++] = {2, 0, "Stop", &vsa_meas->str_dmd_time_range[1]};
      break;
  }
  uint8_t y_type = REF_NUM_LNR, y_pos = REF_POS_TOP;
  y_kind_of(d, f, &y_type, &y_pos);
  std::string title = data_titles[d];
  if (!title.empty()) title += "/" + fmt_suffixes()[f < VSA_TRACE_FMT_NUM ? f : uint8_t(VSA_TRACE_FMT_NUM)];

  bool cx_line = false, cx_ref = false;
  uint16_t cx_div = 2;
  if (!chart) {
    if (f == VSA_TRACE_FMT_IQ || f == VSA_TRACE_FMT_CX) {
      kind = VSA_CHART_CONS;
      cx_line = f == VSA_TRACE_FMT_IQ;
      // The reference stays on for time and error data other than the capture. Meas Time in I-Q
      // thus gets connecting lines, the reference and 2 divisions, while Capture Time in I-Q gets
      // lines, no reference and 11 divisions.
      cx_ref = !(d == TRACE_DAT_CAP_TIME || d == TRACE_DAT_CAP_SPEC || d == TRACE_DAT_MEAS_SPEC ||
                 d == TRACE_DAT_REF_SPEC || d == TRACE_DAT_EVM_SPEC);
      cx_div = (d == TRACE_DAT_CAP_TIME || d == TRACE_DAT_CAP_SPEC) ? 11 : 2;
    } else if ((f == VSA_TRACE_FMT_EYE_I || f == VSA_TRACE_FMT_EYE_Q) && d >= TRACE_DAT_MEAS_TIME &&
               d <= TRACE_DAT_ERR_PHA) {
      kind = VSA_CHART_EYE;
    }
  }

  // The buffer of a window that delivers nothing must not show the previous data.
  const uint32_t cnt = x_cnt ? std::min<uint32_t>(*x_cnt, TRACE_BUF_PTS) : 0;
  conv_key[n].valid = false;
  convert_trace(n, d, f, cnt, vsa_rst);
  cf32_t* cplx = mtd_vsa::get_comp_data(d, f, nullptr, nullptr, 0, vsa_rst);

  // Taken before the remaining chart kinds are created, since afterwards chart is set in every
  // case.
  const bool is_table = chart != nullptr;
  bool bot_labels = !is_table;
  if (!chart) {
    if (kind == VSA_CHART_CONS) {
      auto* cx = new wnd_vsa_cx(this, middle_panel, n);
      cx->set_cx_ref(cx_ref);
      cx->set_cx_line(cx_line);
      cx->set_div_num(cx_div, cx_div);
      chart = cx;
      bot_labels = false;
    } else if (kind == VSA_CHART_EYE) {
      chart = new wnd_vsa_eye(this, middle_panel);
      bot_labels = false;
    } else {
      chart = new wnd_vsa_chart(this, middle_panel);
    }
  }
  if (!title.empty()) chart->set_title(title);
  chart->set_top_lab_str(0, 1, "", const_cast<std::string*>(&vsa_trace->get_str_y_div(n)));
  chart->set_top_lab_str(1, 1, "", const_cast<std::string*>(&vsa_trace->get_str_y_ref(n)));
  // Constellation, eye and table charts get no bottom labels, even where the switch above has
  // collected some.
  if (bot_labels)
    for (int i = 0; i < lab_n; i++)
      if (labs[i].title && labs[i].value) chart->set_bot_lab_str(labs[i].col, labs[i].row, labs[i].title, labs[i].value);
  chart->set_x_type(x_type);
  chart->set_x_cnt(x_cnt);
  // The plain charts alone take the X limits; the others are given just the count.
  if (kind != VSA_CHART_CONS && kind != VSA_CHART_EYE && !is_table) chart->set_x_range(x_min, x_max);
  // The addresses are passed because the gesture handler changes the reference and division
  // through vsa_trace later.
  chart->set_y_ref(&vsa_trace->y_ref[n].ref, &vsa_trace->y_ref[n].div);
  chart->set_y_type(y_type);
  chart->set_ref_pos(y_pos);
  chart->set_data_fmt(f);
  chart->add_trace(wnd_data[n], TRACE_BUF_PTS, color, true, n);
  chart->set_complex_data(cplx);
  chart->set_data_type(kind);

  // Stored before placing, as place_trace_wnd looks the chart up by its number.
  wnd_trace[n] = chart;
  place_trace_wnd(n);
  lv_obj_t* w = chart->get_wnd();
  // A rebuilt window is appended as the last child. Moving it back to position n keeps the index
  // that the click and gesture handlers turn into a window number.
  lv_obj_move_to_index(w, n);
  lv_obj_add_flag(w, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_clear_state(w, LV_STATE_CHECKED);
  lv_obj_add_style(w, &trace_obj_style, LV_STATE_CHECKED);
  lv_obj_add_event_cb(w, &parm_event<&wnd_vsa::trace_wnd_clicked_event>, LV_EVENT_CLICKED, this);
  // The plot area needs its own handler: its parent is the window, and a click on the selected
  // window's plot must be ignored.
  if (lv_obj_t* wp = chart->get_wave_panel()) lv_obj_add_event_cb(wp, &parm_event<&wnd_vsa::chart_obj_clicked_event>, LV_EVENT_CLICKED, this);
  chart->set_gesture_cb(&wnd_vsa::trace_gesture_cb, this);
  chart->set_ges_flag(GES_CTRL_VER_MV | GES_CTRL_VER_ZM);
  chart->refresh();
  // A new window starts unchecked, so the mark is set again on whichever trace is current.
  select_trace_wnd(-1);
}

void wnd_vsa::place_trace_wnd(uint8_t n) {
  wnd_vsa_chart* c = wnd_trace[n];
  if (!c || !c->get_wnd()) return;
  // Column is n % 2 and row is n / 2, so window 2 sits at the lower left and window 3 at the lower
  // right.
  lv_obj_set_grid_cell(c->get_wnd(), LV_GRID_ALIGN_STRETCH, n % 2, 1, LV_GRID_ALIGN_STRETCH, n / 2, 1);
}

void wnd_vsa::select_trace_wnd(int n) {
  // A negative number stands for the currently selected trace, or window 0 without a trace object.
  if (n < 0) n = vsa_trace ? vsa_trace->get_trace_idx() : 0;
  for (int i = 0; i < TRACE_WND_NUM; i++)
    if (wnd_trace[i] && wnd_trace[i]->get_wnd()) lv_obj_clear_state(wnd_trace[i]->get_wnd(), LV_STATE_CHECKED);
  if (n < TRACE_WND_NUM && wnd_trace[n] && wnd_trace[n]->get_wnd())
    lv_obj_add_state(wnd_trace[n]->get_wnd(), LV_STATE_CHECKED);
}

void wnd_vsa::trace_wnd_click(uint8_t n) {
  if (n >= TRACE_WND_NUM || !wnd_trace[n]) return;
  lv_obj_t* w = wnd_trace[n]->get_wnd();
  // The first click only moves the selection; a click on the window that is already checked
  // toggles the enlargement.
  if (!lv_obj_has_state(w, LV_STATE_CHECKED)) {
    select_trace_wnd(n);
  } else {
    enlarged = !enlarged;
    for (wnd_vsa_chart* c : wnd_trace)
      if (c && c->get_wnd()) {
        if (enlarged) lv_obj_add_flag(c->get_wnd(), LV_OBJ_FLAG_HIDDEN);
        else lv_obj_clear_flag(c->get_wnd(), LV_OBJ_FLAG_HIDDEN);
      }
    // The enlarged window spans both columns and both rows; going back restores its own cell.
    if (enlarged) lv_obj_set_grid_cell(w, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 0, 2);
    else place_trace_wnd(n);
    // The loop above has hidden the clicked window together with the others, so it is shown again
    // here.
    lv_obj_clear_flag(w, LV_OBJ_FLAG_HIDDEN);
    // The layout is settled before the refresh, so that the chart draws with its new size.
    lv_obj_update_layout(middle_panel);
    wnd_trace[n]->refresh();
    // The windows shown again were not converted while hidden.
    if (!enlarged) handover_again();
  }
  if (vsa_trace) vsa_trace->trace_select(n);
}

void wnd_vsa::trace_wnd_clicked_event(lv_event_t* e) {
  auto* self = static_cast<wnd_vsa*>(lv_event_get_user_data(e));
  lv_obj_t* t = lv_event_get_current_target(e);
  if (self && t) self->trace_wnd_click(uint8_t(lv_obj_get_index(t)));
}

void wnd_vsa::chart_obj_clicked_event(lv_event_t* e) {
  auto* self = static_cast<wnd_vsa*>(lv_event_get_user_data(e));
  lv_obj_t* wp = lv_event_get_current_target(e);
  lv_obj_t* w = wp ? lv_obj_get_parent(wp) : nullptr;
  // Clicks in the plot of the selected window are for its markers and gestures, not for enlargement.
  if (!self || !w || lv_obj_has_state(w, LV_STATE_CHECKED)) return;
  // Only an unchecked window gets here, so trace_wnd_click selects it and does not enlarge.
  self->trace_wnd_click(uint8_t(lv_obj_get_index(w)));
}

// ---- result hand-over ----------------------------------------------------------------------------------

bool wnd_vsa::trace_shown(int n) const {
  return wnd_trace[n] && wnd_trace[n]->get_wnd() && !lv_obj_has_flag(wnd_trace[n]->get_wnd(), LV_OBJ_FLAG_HIDDEN);
}

void wnd_vsa::convert_trace(uint8_t n, uint8_t data, uint8_t fmt, uint32_t cnt, mtd_vsa_result_t* r) {
  conv_key_t key;
  key.uuid = r ? r->data.info.uuid : 0;
  key.data = data, key.fmt = fmt, key.cnt = cnt, key.valid = r != nullptr;
  // Same result identifier, data kind, format and count mean the buffer already holds this
  // conversion, so a repeated hand-over costs nothing.
  if (key == conv_key[n]) return;
  uint32_t size = 0;
  const cf32_t* src = mtd_vsa::get_comp_data(data, fmt, &size, nullptr, 0, r);
  // The buffer must have room for cnt points; both callers limit cnt to TRACE_BUF_PTS.
  const uint32_t done = mtd_vsa::complex_to_real(data, fmt, src, size, wnd_data[n], cnt);
  // The window draws its X count of points whatever the conversion delivers.
  std::fill(wnd_data[n] + done, wnd_data[n] + cnt, -std::numeric_limits<float>::infinity());
  conv_key[n] = key;
}

void wnd_vsa::set_mtd_data(mtd_result_t* result) {
  if (!result || !vsa_param) return;
  // Held until the charts have their data, while the model guard below ends with the inner block,
  // before the charts are updated.
  std::lock_guard<wnd_mode_mutex> guard(mode_lock());
  auto* r = reinterpret_cast<mtd_vsa_result_t*>(result);
  {
    parm_model_dispatch model;
    const vsa_record_t& v = rec(*vsa_param);
    for (int n = 0; n < TRACE_WND_NUM; n++) {
      // Set for hidden windows too, ahead of the skip, so the result never carries an unset
      // pointer for one of the windows.
      r->vsa.data_ptr[n] = wnd_data[n];
      // A hidden window (another one enlarged) is converted when it is shown again.
      if (!trace_shown(n)) continue;
      const uint32_t cnt = std::min<uint32_t>(wnd_trace[n]->get_x_cnt(), TRACE_BUF_PTS);
      convert_trace(uint8_t(n), v.trace.vsa[n].data, v.trace.vsa[n].fmt, cnt, r);
    }
    // Runs after the conversion loop, because the search works on the real values in wnd_data.
    if (vsa_pk && vsa_mrk && vsa_pk->peakSearch != PEAK_NONE && vsa_mrk->mrk_cur) {
      static peak_cal_dsc_t dsc;
      const uint8_t cur = vsa_mrk->get_cur_mrk();
      const uint8_t tr = vsa_mrk->mrk_cur->ref_tr;
      vsa_mrk->get_meas_x(&dsc.range[0], &dsc.range[1], &dsc.size, &dsc.x_type, cur);
      dsc.freq_zero = 0;
      dsc.freq_ofs = 0;
      dsc.freq_rbw = 0;
      // The size from the marker may exceed the buffer, so it is cut to the points that exist.
      dsc.size = std::min<uint32_t>(dsc.size, TRACE_BUF_PTS);
      // A marker whose reference trace is not one of the windows gets no data, and the search is
      // skipped.
      dsc.data = tr < TRACE_WND_NUM ? wnd_data[tr] : nullptr;
      if (dsc.data) {
        mtd_meas::peak_calculate(&dsc, &vsa_pk->peak_data_table, *vsa_pk->peak);
        vsa_pk->cal_peak(&vsa_pk->peak_data_table);
        // A negative return means the marker could not be put on a peak, which is reported to the
        // user as a message.
        if (vsa_pk->set_pkMarker(uint32_t(vsa_pk->peak_data_table.pts), &vsa_pk->peak_data_table) < 0)
          window::add_lg_msg(MSG_PK_INV, 0);
      }
    }
    // Comes after the peak search, so the marker values are worked out from the position that the
    // search has just set.
    if (vsa_mrk) vsa_mrk->cal_marker(result);
  }
  for (int n = 0; n < TRACE_WND_NUM; n++)
    if (trace_shown(n)) wnd_trace[n]->set_series_data(result);
}

// ---- gestures -------------------------------------------------------------------------------------------

void wnd_vsa::trace_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* data) {
  if (data) static_cast<wnd_vsa*>(data)->trace_gesture_handle(obj, ges, vec);
}

void wnd_vsa::trace_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec) {
  if (!obj || !vsa_trace || !lv_obj_get_parent(obj)) return;
  // The gesture arrives on the plot area, so the window number is the index of its parent.
  const int n = int(lv_obj_get_index(lv_obj_get_parent(obj)));
  if (n < 0 || n >= TRACE_WND_NUM) return;
  const int32_t h = lv_obj_get_height(obj);
  // The height is a divisor below, so an object not yet laid out is left alone.
  if (h <= 0) return;
  const double ref = vsa_trace->y_ref[n].ref, div = vsa_trace->y_ref[n].div;
  const double dy = vec.y;
  // The full height counts as ten divisions. With a height of 400 and 10 per division, a move of
  // 40 pixels changes the reference by 40 * 100 / 400 = 10, one division.
  if (ges == LV_GES_MV_V) {
    (void)vsa_trace->set_y_ref(ref + dy * (div * 10) / h, nullptr, n);
  } else if (ges == LV_GES_ZM_V) {
    // The share of the height covered by the gesture scales the division. With a height of 400, a
    // dy of -100 gives k = 0.25 and a division 1.25 times as large, and a dy of 100 gives 0.75
    // times.
    const double k = std::fabs(dy) / h;
    (void)vsa_trace->set_y_div(dy < 0 ? div * (1 + k) : div * (1 - k), nullptr, n);
  }
}
