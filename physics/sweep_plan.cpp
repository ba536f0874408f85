/*
 * Turns a sweep setting into numbers the FPGA can run: decimation, RF points, FFT length, buckets
 * and times. DetectSetToExe and FFTSetToExe pick the table row for the RBW, fill ExeParm_t and
 * then call Detect_sweep_time or FFT_sweep_time, which read the fields just filled, so that order
 * matters. Both timers offer rf_points to the RF front end through plan_segments and take back the
 * count it settles on. plan_iq works from the span table instead and rewrites the configuration it
 * is given. The bandwidth tables are shared, writable state, and the lookups return references
 * into them.
 */
#include "physics/sweep_plan.h"

#include <algorithm>
#include <cmath>

#include "physics/rf_dev.h"

using rf_math::to_u32;

// clang-format off
sa_det_rbw_attr_t sa_det_rbw_table[SA_DET_RBW_ROWS] = {
    {3000000, 1, 2, 4, {74.69f, 74.69f}, 16},
    {1000000, 6, 6, 12, {38.97f, 38.97f}, 48},
    {300000, 20, 20, 40, {53.01f, 53.01f}, 160},
    {100000, 60, 60, 120, {50.66f, 50.66f}, 512},
    {30000, 199, 199, 398, {59.73f, 59.73f}, 1664},
    {10000, 598, 598, 1196, {59.08f, 59.08f}, 5120},
    {3000, 1992, 1992, 3984, {61.09f, 61.09f}, 17023},
    {1000, 3062, 6124, 12248, {61.43f, 61.43f}, 51200},
};

emi_cispr_rbw_attr_t emi_cispr_rbw_table[EMI_CISPR_RBW_ROWS] = {
    {1000000, 8, 8, 16, {38.97f, 0, 0}, 48},
    {120000, 36, 72, 144, {44.17f, 0, 0}, 160},
    {9000, 474, 948, 1896, {63.33f, 0, 0}, 5120},
    {200, 6000, 48000, 96000, {103.21f, 0, 0}, 51200},
};

fft_rbw_attr_t FFT_rbw_table[FFT_RBW_ROWS] = {
    {3000000, {53.45f, 53.45f}, 10000000, {20, 32}, {3448, 6648, 13048, 26008, 52152, 104920, 211416}},
    {1000000, {56.00f, 56.00f}, 10000000, {30, 48}, {4504, 8472, 16504, 32664, 65208, 130744, 262872}},
    {300000, {69.46f, 69.46f}, 10000000, {97, 160}, {5432, 9432, 17464, 33620, 66136, 131704, 263832}},
    {100000, {59.65f, 59.65f}, 10000000, {294, 480}, {0, 12056, 20120, 36280, 68824, 134360, 266488}},
    {30000, {35.40f, 35.40f}, 500000, {49, 80}, {17656, 21624, 29656, 45816, 78360, 143896, 276024}},
    {10000, {25.98f, 25.98f}, 500000, {146, 240}, {0, 48760, 57080, 73240, 105784, 171352, 303448}},
    {3000, {33.59f, 33.59f}, 500000, {500, 800}, {0, 0, 0, 168312, 200856, 266392, 398520}},
    {1000, {28.36f, 28.36f}, 200000, {590, 960}, {0, 0, 0, 441336, 474648, 540216, 672344}},
    {300, {36.07f, 36.07f}, 50000, {500, 800}, {0, 0, 0, 1396216, 1428760, 1494328, 1626456}},
    {100, {24.66f, 24.66f}, 20000, {590, 960}, {0, 0, 0, 4247320, 4287864, 4353432, 4485528}},
    {30, {32.12f, 32.12f}, 5000, {500, 800}, {0, 0, 0, 14875416, 14907960, 14973528, 15105656}},
    {10, {26.81f, 26.81f}, 2000, {590, 960}, {0, 0, 0, 44027320, 44139864, 44205432, 44337528}},
    {3, {40.55f, 40.55f}, 500, {490, 800}, {0, 0, 0, 150747448, 150779992, 150845528, 150977656}},
    {1, {47.54f, 47.54f}, 200, {590, 960}, {0, 0, 0, 445677368, 446509912, 446575480, 446707576}},
};

// Rows run from the widest span to the narrowest, an order get_match_fft_span relies on. In each
// row fftspan is 0.78125 of the output rate: ext 80 gives 640 kHz and so 500 kHz of span.
fft_span_attr_t SA_FFT_BW_table[SA_FFT_SPAN_ROWS] = {
    {1, 2, 53.45, 4, 10000000},
    {1, 4, 56.00, 8, 5000000},
    {5, 10, 69.46, 20, 2000000},
    {10, 40, 59.65, 80, 500000},
    {25, 100, 35.40, 200, 200000},
    {100, 400, 25.98, 800, 50000},
    {250, 1000, 33.59, 2000, 20000},
    {1000, 4000, 28.36, 8000, 5000},
    {2500, 10000, 36.07, 20000, 2000},
    {5000, 40000, 24.66, 80000, 500},
    {6250, 100000, 32.12, 200000, 200},
};

const det_qp_eavg_time_t det_qp_eavg_time[DET_QP_EAVG_ROWS] = {
    {1e6, 0.001f, 0.1f},
    {120e3, 0.001f, 0.1f},
    {9e3, 0.001f, 0.16f},
    {200, 0.045f, 0.16f},
    {120e3, 0.001f, 0.1f},
};

const uint32_t fft_len_table[FFT_LEN_ROWS] = {0, 0, 0, 0, 0, 0, 64, 128, 256, 512, 1024, 2048, 4096};
// clang-format on

namespace {

// Usable fraction of an FFT's bins (and the narrower one of the 3 MHz RBW).
constexpr double FFT_CAT = 0.78125;
constexpr double FFT_CAT_3M = 0.390625;
// RF step of an FFT sweep.
constexpr double FFT_RF_STEP = 10e6;

// An unlisted RBW yields the first row and no error: asking the detector table for 5 kHz gives the
// 3 MHz row, with its decimation of 4.
template <typename Row, size_t N>
Row& row_of(Row (&table)[N], uint32_t rbw) {
  for (Row& r : table) {
    if (r.rbw == rbw) return r;
  }
  return table[0];
}

// Measurement points a span needs so that no signal falls between two points of an RBW.
uint32_t min_points_for(double span, double rbw) { return to_u32((std::ceil(span / rbw) + 1) / 0.2828); }

// Lets the RF front end plan its LO segments for the sweep; it may lower e.rf_points.
double plan_segments(rf_dev* rf, const fpga_cfg_t& c, ExeParm_t& e, bool speed_first, bool fft_mode) {
  if (rf == nullptr) return 0;
  rf_sweep_t sw;
  sw.start = e.start;
  sw.stop = e.stop;
  sw.rf_points = e.rf_points;
  sw.att = c.set.ampt.att;
  sw.preamp = c.set.ampt.amp;
  sw.tg_on = c.set.TG.sw;
  sw.inter_100M = c.inter_100M;
  sw.fft_sweep = c.set.sweep.sw_type == SW_TYPE_FFT;
  double delay = rf->set703Part(sw, speed_first, fft_mode);
  e.rf_points = sw.rf_points;
  return delay;
}

uint64_t round_up4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

}  // namespace

sa_det_rbw_attr_t& get_sa_det_rbw_attr(uint32_t rbw) { return row_of(sa_det_rbw_table, rbw); }
emi_cispr_rbw_attr_t& get_emi_cispr_rbw_attr(uint32_t rbw) { return row_of(emi_cispr_rbw_table, rbw); }
fft_rbw_attr_t& get_fft_rbw_attr(uint32_t rbw) { return row_of(FFT_rbw_table, rbw); }

fft_span_attr_t* get_sa_fft_span_attr(uint32_t span) {
  for (fft_span_attr_t& r : SA_FFT_BW_table) {
    if (r.fftspan == span) return &r;
  }
  return nullptr;
}

// Only the difference to the general column is returned, because a CISPR plan already carries
// comp[0] in rbw_compensate and config_HW_exe puts that into each factor. Returning comp[det]
// itself would count the general part twice.
double get_cispr_rbw_compensation(uint8_t det, double rbw) {
  const emi_cispr_rbw_attr_t& r = get_emi_cispr_rbw_attr(to_u32(rbw));
  if (det == RBW_COMP_CISPR_QP || det == RBW_COMP_CISPR_EAVG) return double(r.comp[det]) - r.comp[0];
  return 0;
}

uint32_t get_emi_meter_pts(double rbw) {
  switch (to_u32(rbw)) {
    case 9000:
    case 10000:
    case 30000:
      return 15;
    case 100000:
    case 120000:
      return 50;
    case 300000:
      return 125;
    case 1000000:
      return 410;
    case 3000000:
      return 1225;
    default:
      return 1;
  }
}

int get_VBW_RBW_idx(int bw) {
  static const int series[] = {3,     10,    30,     100,    300,     1000,   3000,
                               10000, 30000, 100000, 300000, 1000000, 3000000};
  for (int i = 0; i < int(sizeof(series) / sizeof(series[0])); ++i) {
    if (series[i] == bw) return i + 2;
  }
  return 1;
}

// Counts steps of the 1-3-10 series instead of dividing: RBW 100 kHz is 11 and VBW 10 kHz is 9,
// two steps, hence 8. Beyond five steps the factor stays at 512.
uint32_t get_FFT_VBW_RBW_ratio(double rbw, double vbw) {
  int i = get_VBW_RBW_idx(int(to_u32(rbw)));
  int j = get_VBW_RBW_idx(int(to_u32(vbw)));
  if (j >= i) return 1;
  switch (i - j) {
    case 1:
      return 4;
    case 2:
      return 8;
    case 3:
      return 32;
    case 4:
      return 128;
    case 5:
      return 256;
    default:
      return 512;
  }
}

int fft_len_index(uint32_t len) {
  for (int i = 0; i < 7; ++i) {
    if (fft_len_table[6 + i] == len) return i;
  }
  return 0;
}

uint32_t fft_time_count(uint32_t len, double rbw) {
  return get_fft_rbw_attr(to_u32(rbw)).costTab[fft_len_index(len)] + 2088;
}

const fft_span_attr_t* get_match_fft_span(double fs, int level, uint64_t& real_rate) {
  auto divider = [level](const fft_span_attr_t& r) -> uint32_t {
    switch (level) {
      case 0:
        return 1;
      case 1:
        return r.cic;
      case 2:
        return r.hb;
      default:
        return r.ext;
    }
  };
  const fft_span_attr_t* row = &SA_FFT_BW_table[0];
  // Searching from the narrowest span up, the first row fast enough is the one wanted. With fs = 2
  // MHz at level 2, hb 40 gives 1.28 MHz and fails, hb 10 gives 5.12 MHz and is taken.
  for (int i = SA_FFT_SPAN_ROWS - 1; i >= 0; --i) {
    if (fs <= FPGA_CLK_HZ / divider(SA_FFT_BW_table[i])) {
      row = &SA_FFT_BW_table[i];
      break;
    }
  }
  real_rate = uint64_t(FPGA_CLK_HZ / divider(*row));
  return row;
}

uint64_t get_match_fs_IQ(double rate) {
  uint64_t real = 0;
  (void)get_match_fft_span(rate, 2, real);
  return real;
}

uint32_t fft_span_from_rbw(int rbw) {
  for (const fft_rbw_attr_t& r : FFT_rbw_table) {
    if (int64_t(r.rbw) == rbw) return r.fftspan;
  }
  return 0;
}

uint8_t get_emi_cispr_comp_type(det_state_t det) {
  if (det.QP) return RBW_COMP_CISPR_QP;
  if (det.EAVG) return RBW_COMP_CISPR_EAVG;
  return RBW_COMP_CISPR_GEN;
}

// Quasi-peak and CISPR-average sweeps take tc + tm per point: 12 MHz at 120 kHz RBW needs about
// 357 points of 0.101 s, some 36 s. Without either detector a point lasts eight decimated samples,
// and 1 ms is added to the sum.
double get_min_swt_emi(const param_set_t& set) {
  double span = set.freq.stop - set.freq.start;
  double rbw = set.BW.rbw;
  if (set.det.state.QP || set.det.state.EAVG) {
    uint32_t n = min_points_for(span, rbw);
    double tc = 0, tm = 0;
    for (const det_qp_eavg_time_t& r : det_qp_eavg_time) {
      if (std::fabs(r.rbw - rbw) < 1e-7) {
        tc = r.tc;
        tm = r.tm;
        break;
      }
    }
    return n * (tc + tm);
  }
  uint32_t ext =
      set.BW.cispr ? get_emi_cispr_rbw_attr(to_u32(rbw)).ext : get_sa_det_rbw_attr(to_u32(rbw)).ext;
  double per_point = 8.0 * ext / FPGA_CLK_HZ;
  uint32_t pts = set.sweep.points;
  uint32_t minpts = std::max(pts, min_points_for(span, rbw));
  double n = double(pts) / minpts > 0.5 ? 2.0 * pts : double(minpts);
  return n * per_point + 0.001;
}

// Over a span, swt_req receives the shortest time for the automatic point count and swt_exe the
// time that will run, which a manual setting can make shorter than swt_req.
double Detect_sweep_time(ExeParm_t& e, const fpga_cfg_t& c, rf_dev* rf) {
  const param_set_t& s = c.set;
  double rbw = s.BW.rbw, vbw = s.BW.vbw;
  double ratio = (rbw <= vbw || std::fabs(rbw - vbw) < 1e-6) ? 1.0 : rbw / vbw;

  if (std::llround(s.freq.stop - s.freq.start) <= 0) {
    double t = std::max(s.sweep.sw_time, 1e-6);
    e.swt_req = e.swt_exe = t;
    return t;
  }

  double span = s.freq.stop - s.freq.start;
  uint32_t minpts = min_points_for(span, rbw);
  if (s.sweep.swt_rule == SWRULE_ACCURACY) minpts = to_u32(minpts * 1.8);
  minpts = std::max(minpts, s.sweep.points);

  double per_point = e.rf_delay + 8.0 * e.extract / FPGA_CLK_HZ;

  e.rf_points = minpts;
  // Twice the displayed points are used when that exceeds the minimum: 1001 points against a
  // minimum of 1500 give 2002, against 3000 they give 3000.
  if (e.rf_points > s.sweep.points && double(s.sweep.points) / e.rf_points > 0.5) {
    e.rf_points = 2 * s.sweep.points;
  }
  if (span > 1) (void)plan_segments(rf, c, e, false, false);
  // Read after plan_segments, since that may have changed rf_points.
  e.base_counts = e.rf_points;
  e.pf_step = span / (e.rf_points - 1.0);

  double min_time = e.rf_points * per_point * ratio;
  double time = min_time;
  if (!s.sweep.swt_auto) {
    // A manual time buys as many points as fit, up to minpts: at 100 kHz RBW a point takes 8 * 120
    // / 51.2 MHz = 18.75 us before any VBW stretch, so 10 ms hold 533. Falling short of minpts by
    // more than one asks the front end to plan for speed.
    e.rf_points = to_u32(std::round(s.sweep.sw_time / (per_point * ratio)));
    bool speed_first = e.rf_points + 1.0 < minpts;
    if (e.rf_points >= minpts) e.rf_points = minpts;
    // Two points at least: the step between RF points divides by one less.
    e.rf_points = std::max(e.rf_points, 2u);
    if (span > 1) (void)plan_segments(rf, c, e, speed_first, false);
    e.base_counts = e.rf_points;
    e.pf_step = span / (e.rf_points - 1.0);
    time = s.sweep.sw_time;
  }

  time = std::max(time, 0.001);
  // The tracking generator needs 0.3 s per 3 GHz of rf_max_TG_freq, even against a shorter manual
  // time.
  if (s.TG.sw && rf != nullptr) time = std::max(time, rf->rf_max_TG_freq * 0.30000000000000004 / 3e9);
  e.swt_req = min_time;
  e.swt_exe = time;
  return time;
}

// A null e or c gives -22 before anything is written. The returned time is the one
// Detect_sweep_time found; in zero span swt_exe is set again afterwards and can differ from it.
double DetectSetToExe(ExeParm_t* e, const fpga_cfg_t* c, rf_dev* rf) {
  if (e == nullptr || c == nullptr) return -22;
  const param_set_t& s = c->set;
  uint32_t rbw = to_u32(s.BW.rbw);
  if (s.BW.cispr) {
    const emi_cispr_rbw_attr_t& row = get_emi_cispr_rbw_attr(rbw);
    e->rbw_compensate = row.comp[0];
    e->extract = row.ext;
  } else {
    const sa_det_rbw_attr_t& row = get_sa_det_rbw_attr(rbw);
    e->rbw_compensate = row.comp[s.BW.filter ? 1 : 0];
    e->extract = row.ext;
  }
  e->rf_delay = 0;
  e->start = s.freq.start;
  e->stop = s.freq.stop;
  e->points = s.sweep.points;
  double time = Detect_sweep_time(*e, *c, rf);

  int64_t span = std::llround(s.freq.stop - s.freq.start);
  if (span > 0) {
    // A span that rounds to 1 Hz is measured at a single RF point, with the base points in one
    // bucket.
    e->bucketlen = span > 1 ? 1 : e->base_counts;
  } else {
    e->swt_exe = s.sweep.sw_time;
    double fs = FPGA_CLK_HZ / e->extract;
    // One base point per two decimated samples: at 100 kHz RBW the rate is 426.7 kHz, so 10 ms
    // give 4266 samples and 2133 base points. A time too short for two samples is raised to
    // exactly that, 2 / fs.
    e->base_counts = to_u32(std::floor(e->swt_exe * fs)) / 2;
    if (e->base_counts == 0) {
      e->base_counts = 1;
      e->swt_exe = 2 / fs;
    }
    e->points = std::min(e->base_counts, e->points);
    e->pf_step = 0;
    e->bucketlen = e->base_counts;
    e->rf_points = 1;
  }
  e->base_counts = std::max(e->base_counts, 1u);
  e->rf_points = span > 1 ? e->base_counts : 1;
  return time;
}

// ffttimes, fft_tran_len, bucketlen and rf_delay must be set before. Ten segments of 256 bins at 1
// MHz RBW with bucketlen 200 take (185920 + 6400 + 214106) / 204.8 MHz = 1.98 ms, plus 10 * 100 us
// of delay, about 2.98 ms before the LO and VBW parts.
double FFT_sweep_time(ExeParm_t& e, const fpga_cfg_t& c, rf_dev* rf) {
  const param_set_t& s = c.set;
  double t = (double(e.ffttimes) * fft_time_count(e.fft_tran_len, s.BW.rbw) + e.bucketlen * 32.0 + 214106) /
                 FPGA_FFT_CLK_HZ +
             e.rf_delay * e.ffttimes;
  if (e.rf_points > 1 && rf != nullptr) {
    (void)plan_segments(rf, c, e, true, true);
    t += rf->get_segments_delays(e.start, e.stop);
  }
  t *= get_FFT_VBW_RBW_ratio(s.BW.rbw, s.BW.vbw);
  if (s.BW.filter) t *= 2;
  return std::max(t, 0.001);
}

double FFTSetToExe(ExeParm_t* e, const fpga_cfg_t* c, rf_dev* rf) {
  if (e == nullptr || c == nullptr) return -22;
  const param_set_t& s = c->set;
  e->start = s.freq.start;
  e->stop = s.freq.stop;
  e->points = s.sweep.points;
  if (c->data_fmt == FPGA::RT) return -22;

  double fftcat = FFT_CAT;
  int shape = s.BW.filter ? 1 : 0;
  const fft_rbw_attr_t& row = get_fft_rbw_attr(to_u32(s.BW.rbw));
  e->fft_sample_points = row.prefftLen[shape];
  e->rbw_compensate = row.comp[shape];
  const fft_span_attr_t* span_row = get_sa_fft_span_attr(row.fftspan);
  if (span_row == nullptr) return -22;
  e->fft_single_bw = row.fftspan;
  e->extract = span_row->ext;

  double span = s.freq.stop - s.freq.start;
  // Taking off 0.1 Hz stops rounding noise in the span from adding a segment: 10000000.05 Hz in
  // 500 kHz pieces stays at 20 instead of 21.
  e->ffttimes = to_u32(std::ceil((span - 0.1) / e->fft_single_bw));
  e->rf_delay = 1e-4;
  if (c->cal.calflag == CAL_IF_BAND1 || c->cal.calflag == CAL_IF_BAND2) {
    e->rf_points = 1;
    e->pf_step = span;
  } else {
    e->rf_points = to_u32(std::ceil((span - 0.1) / FFT_RF_STEP));
    e->pf_step = std::min(span, FFT_RF_STEP);
  }
  // Half the usable fraction goes with half the decimation, so the covered span stays the same:
  // 51.2 MHz / 4 * 0.78125 and 51.2 MHz / 2 * 0.390625 both give 10 MHz.
  if (row.rbw == 3000000) {
    fftcat = FFT_CAT_3M;
    e->extract /= 2;
  }
  e->ffttimes = std::max(e->ffttimes, 1u);
  e->rf_points = std::max(e->rf_points, 1u);

  // Bins needed to give each segment its share of the points. 1001 points over 10 MHz in 500 kHz
  // segments are 51 per segment, or 65 bins after division by 0.78125; at 30 kHz RBW the search
  // below then picks 128, of which 100 are usable, making 2000 base points.
  uint32_t min_len = to_u32(std::ceil(e->points / (span / e->fft_single_bw)) / fftcat);
  // Decimation 2 occurs only for the 3 MHz RBW, which so gets at least 128 bins.
  if (int(e->extract) == 2 && min_len <= 127) min_len = 128;
  min_len = std::max(min_len, to_u32(std::ceil(e->fft_sample_points / fftcat)));

  int pos = FFT_LEN_ROWS - 1;
  for (int i = 0; i < FFT_LEN_ROWS; ++i) {
    if (fft_len_table[i] >= min_len) {
      pos = i;
      break;
    }
  }
  if (fft_len_table[pos] == e->fft_sample_points && pos < FFT_LEN_ROWS - 1) ++pos;

  e->fft_tran_len = fft_len_table[pos];
  e->bucketlen = to_u32(e->fft_tran_len * fftcat);
  e->base_counts = std::max(to_u32(span / e->fft_single_bw * e->bucketlen), 2u);
  // The cast drops fractions, so a span below 1 Hz counts as zero span: one base point per
  // displayed point and no retuning delay.
  if (int64_t(span) == 0) {
    e->base_counts = e->points;
    e->rf_delay = 0;
  }
  e->swt_req = e->swt_exe = FFT_sweep_time(*e, *c, rf);
  return e->swt_exe;
}

// With ifbw 1 MHz the wanted rate is 2 MHz and the chosen one 5.12 MHz; an acq_time of 1 ms then
// gives 5120 samples and base_counts 1280. A nonzero acq_len takes precedence over acq_time.
fpga_pre_t plan_iq(ExeParm_t& e, fpga_cfg_t& c, double IFFS_max, const fft_span_attr_t** row_out) {
  uint64_t real = 0;
  const fft_span_attr_t* row = get_match_fft_span(2.0 * c.IQ.ifbw, 2, real);
  if (row_out != nullptr) *row_out = row;
  c.set.sweep.swt_auto = true;
  c.set.sweep.sw_type = SW_TYPE_FFT;

  uint64_t len = c.IQ.acq_len;
  if (len == 0) len = uint64_t(std::llround(c.IQ.acq_time * double(real)));
  len = round_up4(len);
  uint64_t cap = uint64_t(2 * IFFS_max);
  if (len > cap) len = cap;

  fpga_pre_t pre;
  pre.IQ.sample_len = len;
  pre.IQ.sample_rate = double(real);
  // Computed from the final length, so rounding and the cap show in the reported time.
  pre.IQ.sample_time = double(len) / double(real);

  c.set.freq.start = c.set.freq.stop = double(c.IQ.rf_freq);
  c.set.BW.rbw = c.set.BW.vbw = 3e6;
  c.set.sweep.swt_rule = SWRULE_SPEED;
  e.fft_single_bw = row->fftspan;
  e.swt_req = e.swt_exe = pre.IQ.sample_time;
  e.rbw_compensate = row->comp;
  e.base_counts = uint32_t(len / 4);
  e.rf_delay = 0;
  return pre;
}

fpga_pre_t plan_preview(const fpga_cfg_t& c) {
  fpga_pre_t pre;
  switch (c.data_fmt) {
    case FPGA::SW_EMI:
      pre.EMI.auto_time = get_min_swt_emi(c.set);
      break;
    case FPGA::IQ_PAIRS: {
      uint64_t rate = get_match_fs_IQ(2.0 * c.IQ.ifbw);
      pre.IQ.sample_rate = double(rate);
      pre.IQ.sample_len = round_up4(uint64_t(std::llround(double(rate) * c.IQ.acq_time)));
      break;
    }
    default:
      break;
  }
  return pre;
}

double plan_segment_s(const ExeParm_t& e, const fpga_cfg_t& c) {
  const double t = std::max(e.swt_exe, 0.0);
  switch (c.data_fmt) {
    case FPGA::IQ_PAIRS:
      return t;
    case FPGA::RT:
      return std::max(c.rt_acquire_time, 0.0);
    case FPGA::SW_SA:
      if (c.set.sweep.sw_type == SW_TYPE_FFT) return t / std::max(e.ffttimes, 1u);
      [[fallthrough]];
    case FPGA::SW_EMI:
      // The zero test guards the division and keeps clamp's lower bound from exceeding its upper
      // one. Over a span bucketlen is 1, so 10 ms across 1000 base points give 10 us; in zero span
      // it equals base_counts and the result is t.
      if (e.base_counts == 0) return t;
      return t * std::clamp(e.bucketlen, 1u, e.base_counts) / e.base_counts;
    default:
      return t;
  }
}
