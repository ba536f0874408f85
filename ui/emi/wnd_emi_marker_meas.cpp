// The EMI marker-measure window.
#include "ui/emi/wnd_emi_marker_meas.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"

wnd_emi_marker_meas* wnd_emi_marker_meas::m_pInstance = nullptr;
// Static, but the constructor sets it back to the same point, so a dragged position lasts only
// until the next panel is made.
lv_point_t wnd_emi_marker_meas::m_wnd_pos = {54, 125};

namespace {

parm_system* sys() { return window::parm_sys.load(); }

// Picks the value for one detector kind. An unknown kind gives minus infinity, which set_data
// shows as "--".
float member(const emi_point_data_t& p, uint8_t k) {
  switch (k) {
    case 0: return p.peak;
    case 1: return p.qp;
    case 2: return p.eavg;
    case 3: return p.avg;
    case 4: return p.neg;
    default: return -INFINITY;
  }
}

}  // namespace

// The casts leave a pointer null when the system holds another mode's object, and refresh() and
// set_data() test for that. The pointers must be set before build(), which already fills the
// cells.
wnd_emi_marker_meas::wnd_emi_marker_meas(lv_obj_t* parent) : window(parent) {
  parm_system* s = sys();
  if (s) {
    m_ampt = dynamic_cast<parm_emi_ampt*>(s->ampt);
    m_marker = dynamic_cast<parm_emi_marker*>(s->marker);
    if (auto* m = dynamic_cast<parm_emi_measure*>(s->meas)) m_meas_det = m->m_meas;
  }
  m_wnd_pos = {54, 125};
  build();
  m_pInstance = this;
}

wnd_emi_marker_meas::~wnd_emi_marker_meas() { m_pInstance = nullptr; }

void wnd_emi_marker_meas::build() {
  m_panel = get_wnd();
  if (!m_panel) return;
  lv_obj_set_size(m_panel, WND_W, WND_H);
  lv_obj_set_style_border_width(m_panel, 1, 0);
  lv_obj_set_style_bg_opa(m_panel, 204, 0);
  lv_obj_set_style_bg_color(m_panel, window::color_black, 0);
  lv_obj_set_style_pad_all(m_panel, 10, 0);
  lv_obj_set_style_pad_gap(m_panel, 10, 0);
  // Four columns in 480 px leave a cell about 107 px wide and 24 px high: the screen's usual text is too
  // large for "-100.00 dBµV" or "EAvg Limit6Δ" on one line, and a wrapped cell shows its first line only.
  lv_obj_set_style_text_font(m_panel, &ft_weimihei_unicode_16, 0);
  lv_obj_clear_flag(m_panel, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_add_flag(m_panel, LV_OBJ_FLAG_GESTURE_BUBBLE);
  // Keeps the panel out of the parent's layout and scrolling, so that the position set below
  // holds.
  lv_obj_add_flag(m_panel, LV_OBJ_FLAG_FLOATING);
  // Needed for the panel to receive the pressing events that drive the drag.
  lv_obj_add_flag(m_panel, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_set_pos(m_panel, m_wnd_pos.x, m_wnd_pos.y);
  // LVGL keeps the pointer and does not copy the array, so it has to outlive this call. Rows and
  // columns are both four equal shares, hence one array for the two.
  static const lv_coord_t grid[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  lv_obj_set_grid_dsc_array(m_panel, grid, grid);
  for (uint8_t r = 0; r < 4; r++)
    for (uint8_t c = 0; c < 4; c++) {
      lv_obj_t* l = lv_label_create(m_panel);
      lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_LEFT, 0);
      lv_obj_set_style_text_color(l, window::color_white, 0);
      lv_label_set_text(l, "");
      lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, c, 1, LV_GRID_ALIGN_STRETCH, r, 1);
      labs[r][c] = l;
    }
  lv_obj_add_event_cb(m_panel, &wnd_drag_event_handler, LV_EVENT_PRESSING, this);
  // Fills the level rows whatever the update flag says and records their frequency, so the
  // refresh() after it finds the marker unmoved.
  set_data();
  refresh();
}

// Rewrites the frequency row on each call, but the level rows only when a new measurement is
// flagged or the marker stands elsewhere than when they were filled.
void wnd_emi_marker_meas::refresh() {
  if (!m_panel) return;
  std::string f;
  bool moved = false;
  {
    parm_model_dispatch model;
    // A marker that is off stands nowhere: its stored position may never have been set (0 Hz).
    if (m_marker && m_marker->mrk_cur)
      f = m_marker->mrk_cur->type == MARKER_TYPE_CLOSE ? "--" : parm_base::freq_to_str(m_marker->mrk_cur->x_arg, 3, 8);
    // Another marker made current (or switched on or off) changes the frequency the levels stand beside.
    const double at = shown_at();
    // NaN is unequal even to itself. Without the second test a marker that is off would count as
    // moved, and the levels would be refilled on each refresh.
    moved = !(at == m_levels_at || (std::isnan(at) && std::isnan(m_levels_at)));
  }
  lv_label_set_text(labs[0][0], "Freq");
  lv_label_set_text(labs[0][1], f.c_str());
  lv_label_set_text(labs[0][2], "");
  lv_label_set_text(labs[0][3], "");
  if (m_meas_det && (m_meas_det->m_update_mrk.load() || moved)) {
    // Cleared before the fill: a measurement that ends while set_data() runs sets the flag again
    // and is picked up by the next refresh. Cleared afterwards, it could be lost.
    m_meas_det->m_update_mrk = 0;
    set_data();
  }
}

double wnd_emi_marker_meas::shown_at() const {
  if (!m_marker || !m_marker->mrk_cur || m_marker->mrk_cur->type == MARKER_TYPE_CLOSE) return NAN;
  return m_marker->mrk_cur->x_arg;
}

// Numbers are shown from 1: i = 1, k = 2, l = 5 gives "2 EAvg Amp" and "EAvg Limit6Δ". A kind
// above 4 takes the peak names, which keeps the table index in range.
void wnd_emi_marker_meas::det_names(int i, uint8_t k, uint8_t l, std::string* det, std::string* lim) {
  static const char* const dets[5] = {"Peak Amp", "QP Amp", "EAvg Amp", "Avg Amp", "Neg Amp"};
  static const char* const lims[5] = {"Peak Limit%hhu\xce\x94", "QP Limit%hhu\xce\x94", "EAvg Limit%hhu\xce\x94",
                                      "Avg Limit%hhu\xce\x94", "Neg Limit%hhu\xce\x94"};
  char buf[32];
  const uint8_t kk = k < 5 ? k : 0;
  std::snprintf(buf, sizeof(buf), "%d %s", i + 1, dets[kk]);
  *det = buf;
  std::snprintf(buf, sizeof(buf), lims[kk], static_cast<unsigned char>(l + 1));
  *lim = buf;
}

// Units 0 to 2 are logarithmic, so their difference is in dB; 3 is shown in volts and anything
// higher in watts. A delta of 2.5 in unit 0 gives "2.50 dB" in red, while 0 and negative values
// stay white. Minus infinity, the mark for no value, gives "--" and is not red.
std::string wnd_emi_marker_meas::delta_text(float delta, uint8_t unit, bool* red) {
  std::string t;
  if (unit <= 2) {
    // The window shows both decimals ("2.50 dB"); the shared formatter drops trailing zeros.
    char buf[48];
    std::snprintf(buf, sizeof(buf), "%.2f dB", double(delta));
    t = buf;
  }
  else if (unit == 3) t = parm_emi_ampt::relativeVolt_to_string(delta, 2);
  else t = parm_emi_ampt::relativeWatt_to_string(delta, 2);
  if (!std::isfinite(delta)) t = "--";
  if (red) *red = delta > 0;
  return t;
}

// Fills rows 1 and up from the last marker measurement. Row 0 belongs to refresh().
void wnd_emi_marker_meas::set_data() {
  if (!m_panel || !m_marker || !m_meas_det) return;
  parm_model_dispatch model;
  const emi_mkr_meas_t& d = m_marker->meas_data();
  const uint8_t unit = m_ampt ? m_ampt->ampt->unit[0] : 0;
  // The levels stand beside the frequency row only when they were measured there.
  m_levels_at = shown_at();
  // The NaN test comes first, so meas_at() is asked only about a real frequency. When it says no,
  // the names are still written but each level and delta becomes "--".
  const bool here = !std::isnan(m_levels_at) && m_marker->meas_at(m_levels_at);
  for (int i = 0; i < EMI_DET_NUM; i++) {
    const emi_det_t& det = m_meas_det->dets()->det[i];
    std::string dn, ln;
    det_names(i, det.detType, det.limit, &dn, &ln);
    const float level = here ? member(d.data[i].base, det.detType) : -INFINITY;
    const float delta = here ? member(d.data[i].delta, det.detType) : -INFINITY;
    bool red = false;
    const std::string dt = delta_text(delta, unit, &red);
    // Detector i goes to row i + 1, below the frequency row, so EMI_DET_NUM may not exceed 3 while
    // labs has four rows.
    lv_label_set_text(labs[i + 1][0], dn.c_str());
    lv_label_set_text(labs[i + 1][1], std::isfinite(level) ? parm_ampt::power_to_string(level, -1).c_str() : "--");
    lv_label_set_text(labs[i + 1][2], ln.c_str());
    lv_label_set_text(labs[i + 1][3], dt.c_str());
    lv_obj_set_style_text_color(labs[i + 1][3], red ? window::color_red : window::color_white, 0);
  }
}

// Refuses a step whole and does not clamp it. A 480 px wide panel on a screen 1280 px wide may
// stand at x = 0 to 800: from 795 a step of +10 is refused, and its vertical part with it.
bool wnd_emi_marker_meas::drag_step(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t hor,
                                    int32_t ver, lv_point_t* out) {
  const int32_t nx = x + dx, ny = y + dy;
  if (nx < WND_W - w || nx > hor - WND_W || ny < WND_H - h || ny > ver - WND_H) return false;
  if (out) *out = {nx, ny};
  return true;
}

// Runs repeatedly while the panel is pressed, each time with the pointer's movement since the last
// input reading. A refused step changes neither the panel nor m_wnd_pos.
void wnd_emi_marker_meas::wnd_drag_event_handler(lv_event_t* e) {
  auto* self = static_cast<wnd_emi_marker_meas*>(lv_event_get_user_data(e));
  lv_indev_t* in = lv_indev_get_act();
  if (!self || !self->m_panel || !in) return;
  lv_point_t v;
  lv_indev_get_vect(in, &v);
  lv_disp_t* d = lv_obj_get_disp(self->m_panel);
  lv_point_t p;
  if (!drag_step(lv_obj_get_x(self->m_panel), lv_obj_get_y(self->m_panel), v.x, v.y, lv_obj_get_width(self->m_panel),
                 lv_obj_get_height(self->m_panel), lv_disp_get_hor_res(d), lv_disp_get_ver_res(d), &p))
    return;
  m_wnd_pos = p;
  lv_obj_set_pos(self->m_panel, p.x, p.y);
}

// Gives an empty text for a row or column outside 0 to 3 and for a cell that was never built.
std::string wnd_emi_marker_meas::cell_text(int row, int col) const {
  lv_obj_t* l = cell(row, col);
  return l ? lv_label_get_text(l) : "";
}
