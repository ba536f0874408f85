// The real-time data path of the hardware device: planning of the real-time FFT (RBW, window, length),
// the ring layout and scaling programmed into the FPGA, and the copy of new results out of the ring.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "method/ipc.h"
#include "method/math/mat.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "physics/fpga_kra3x.h"
#include "physics/fpga_kra3x_rt.h"
#include "physics/rf_dev.h"

float* (*fpga_kra3x::cal_data)() = nullptr;

static_assert(SPM_RING_LEN >= RT_RING_BYTES, "the ring holds the real-time layout");

using rf_math::to_u32;

namespace {

// The real-time span table: from the widest span to the narrowest; the row index is the FPGA's span code.
constexpr int RT_SPAN_ROWS = 26;
const fft_span_attr_t RT_FFT_BW_table[RT_SPAN_ROWS] = {
    {1, 1, 0, 1, 40000000},        {1, 2, 0, 2, 20000000},        {4, 1, 0, 4, 10000000},
    {5, 1, 0, 5, 8000000},         {4, 2, 0, 8, 5000000},         {5, 2, 0, 10, 4000000},
    {10, 2, 0, 20, 2000000},       {20, 2, 0, 40, 1000000},       {25, 2, 0, 50, 800000},
    {40, 2, 0, 80, 500000},        {50, 2, 0, 100, 400000},       {100, 2, 0, 200, 200000},
    {200, 2, 0, 400, 100000},      {250, 2, 0, 500, 80000},       {400, 2, 0, 800, 50000},
    {500, 2, 0, 1000, 40000},      {1000, 2, 0, 2000, 20000},     {2000, 2, 0, 4000, 10000},
    {2500, 2, 0, 5000, 8000},      {4000, 2, 0, 8000, 5000},      {5000, 2, 0, 10000, 4000},
    {5000, 4, 0, 20000, 2000},     {5000, 8, 0, 40000, 1000},     {6250, 8, 0, 50000, 800},
    {5000, 16, 0, 80000, 500},     {6250, 16, 0, 100000, 400},
};

// Span over RBW for the RBW choices; the choices run 0 .. 5, so the last entry is never reached.
const double rt_span_rbw_ratio_table[7] = {400, 200, 100, 50, 25, 12.5, 6.25};

constexpr double RT_IF_RATE = 51.2e6;               // Hz, before decimation
constexpr double RT_CLK_PERIOD = 3.2552083333333333e-9;  // s, the 307.2 MHz processing clock
constexpr uint32_t RT_RBW_FFT_LEN = 2048;           // FFT that measures a window's 3 dB width
constexpr uint32_t RT_WND_MIN = 16, RT_WND_MAX = 4096;
constexpr double RT_FFT_CAT = 0.78125;              // usable share of an FFT's bins
constexpr uint32_t RT_CFG_148 = 23040100;           // fixed set-up word of the real-time engine

// The shape parameter of a window kind. The RBW shown must be measured on the same window that is
// loaded into the hardware: a Gaussian of parameter 0 is flat and would report about a third of the
// real filter's width.
float window_param(uint8_t kind) {
  if (kind == RBW_FILTER_KAISER) return 10.0f;
  if (kind == RBW_FILTER_GAUSS) return 4.25f;
  return 0.0f;
}

// The window of a length zero-padded to 2048 points, and the magnitude of its transform (bins 0 .. 1024).
std::vector<float> window_spectrum(const std::vector<float>& w) {
  std::vector<float> in(RT_RBW_FFT_LEN, 0.0f);
  std::copy_n(w.begin(), std::min<size_t>(w.size(), RT_RBW_FFT_LEN), in.begin());
  std::vector<cf32_t> bins;
  mat::fft(in, bins, RT_RBW_FFT_LEN);
  bins.resize(RT_RBW_FFT_LEN / 2 + 1);
  std::vector<float> mag;
  mat::abs(bins, mag);
  return mag;
}

std::vector<float> make_window(uint8_t kind, uint32_t len) {
  std::vector<float> w(len, 0.0f);
  mat::window::get_func(parm_rtsa_bw::wnd_type_conver(kind))(w.data(), len, window_param(kind));
  return w;
}

float peak_of(const std::vector<float>& mag) {
  return mag.empty() ? 0.0f : *std::max_element(mag.begin(), mag.end());
}

uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

// ---- planning -------------------------------------------------------------------------------------------

const fft_span_attr_t* fpga_kra3x::get_rt_fft_span_attr(double bw) {
  const int64_t want = std::isnan(bw) ? 0 : int64_t(std::clamp(bw, -1e18, 1e18));
  for (int i = RT_SPAN_ROWS - 1; i >= 0; --i) {
    if (int64_t(RT_FFT_BW_table[i].fftspan) >= want) return &RT_FFT_BW_table[i];
  }
  return nullptr;
}

uint32_t fpga_kra3x::get_rt_filter_span_reg_val(double bw) {
  const uint32_t span = to_u32(std::clamp(bw, 400.0, 40e6));
  for (int i = 0; i < RT_SPAN_ROWS; ++i) {
    if (RT_FFT_BW_table[i].fftspan == span) return uint32_t(i);
  }
  return 0;
}

int fpga_kra3x::get_RT_RBW(double span, uint8_t rbw_idx, uint8_t wnd, double& rbw, uint32_t& samples) {
  const fft_span_attr_t* row = get_rt_fft_span_attr(span);
  if (row == nullptr) return -22;
  const double expected = span / rt_span_rbw_ratio_table[rbw_idx % 6];
  const double f3 = mat::window::get_attr<float>(parm_rtsa_bw::wnd_type_conver(wnd)).BW3dB;
  const double fs = RT_IF_RATE / row->ext;

  if (wnd == RBW_FILTER_RECT) {
    samples = RT_RBW_FFT_LEN;
    rbw = fs * f3 / RT_RBW_FFT_LEN;
    return 0;
  }

  // A zero span asks for an RBW of 0: the longest window serves it.
  const double want = std::round(fs * f3 / expected);
  const uint32_t len = want < RT_RBW_FFT_LEN ? std::max<uint32_t>(to_u32(want), 1) : RT_RBW_FFT_LEN;
  const std::vector<float> mag = window_spectrum(make_window(wnd, len));
  const float peak = peak_of(mag);
  const float level = peak * float(std::pow(10.0, -0.1505));

  size_t b = 1;
  while (b < RT_RBW_FFT_LEN / 2 && mag[b] > level) ++b;
  double half = double(b);
  if (mag[b] <= level && mag[b - 1] != mag[b]) half = double(b) - 1 + (mag[b - 1] - level) / (mag[b - 1] - mag[b]);
  samples = len;
  rbw = fs * half / (RT_RBW_FFT_LEN / 2);
  return 0;
}

double fpga_kra3x::FFTSetToExe_RT(ExeParm_t* e, fpga_cfg_t* cfg) {
  if (e == nullptr || cfg == nullptr) return -22;
  const param_set_t& s = cfg->set;
  e->start = s.freq.start;
  e->stop = s.freq.stop;
  e->points = s.sweep.points;
  const double span = e->stop - e->start;

  double rbw = 0;
  uint32_t samples = 0;
  const fft_span_attr_t* row = get_rt_fft_span_attr(span);
  if (row == nullptr || get_RT_RBW(span, cfg->rt_rbw_idx, cfg->rt_filter_type, rbw, samples) != 0) return -22;
  e->fft_sample_points = samples;
  e->fft_single_bw = row->fftspan;
  e->extract = row->ext;
  e->rbw_compensate = 0;
  e->ffttimes = 1;
  e->rf_delay = 0;
  e->rf_points = 1;
  e->pf_step = 0;

  // Bins the trace points need, over the usable share of an FFT; a zero span needs the longest FFT.
  const double bins = std::ceil(e->points / (span / e->fft_single_bw)) / RT_FFT_CAT;
  const uint32_t min_len = std::max(to_u32(std::min(bins, 1e9)), e->fft_sample_points);
  uint32_t len = 4096;
  for (int i = 0; i < FFT_LEN_ROWS; ++i) {
    if (fft_len_table[i] >= min_len) {
      len = fft_len_table[i];
      break;
    }
  }
  e->fft_tran_len = len;
  e->bucketlen = to_u32(len * RT_FFT_CAT);
  e->base_counts = std::max(to_u32(span / e->fft_single_bw * e->bucketlen), 2u);
  if (int64_t(span) == 0) {
    e->base_counts = e->points;
    e->rf_delay = 0;
  }
  e->swt_exe = cfg->rt_acquire_time;
  return e->swt_exe;
}

// ---- programming ----------------------------------------------------------------------------------------

float fpga_kra3x::set_FFT_Window(uint32_t len, uint8_t wnd) {
  if (len < RT_WND_MIN || len > RT_WND_MAX) return 0;
  const std::vector<float> w = make_window(wnd, len);

  set_fpga_reg(rt_reg::WND_LEN, len);
  devmPtr32->pause_us(10);
  set_fpga_reg(rt_reg::WND_LOAD, 0);
  devmPtr32->pause_us(10);
  set_fpga_reg(rt_reg::WND_LOAD, 1);

  const float gain = 20.0f * std::log10(peak_of(window_spectrum(w)));

  for (float c : w) {
    const long v = std::clamp(std::lround(32767.0 * double(c)), -32767L, 32767L);
    set_fpga_reg(rt_reg::WND_DATA, uint32_t(int32_t(v)));
    devmPtr32->pause_us(1);
  }
  devmPtr32->pause_us(1);
  set_fpga_reg(rt_reg::WND_LOAD, 0);
  set_fpga_reg(kra3x_reg::RBW_SHAPE, 0);
  return gain;
}

void fpga_kra3x::config_RT_exe(fpga_cfg_t* c) {
  if (c == nullptr) return;
  const ExeParm_t& e = exe_param;
  const param_set_t& s = c->set;

  conv.conver = data_conver_for_SA;
  const uint32_t phys = axidma->spm_get_phys_start();

  const double one_fft = e.fft_tran_len * RT_CLK_PERIOD + 1e-8;
  const double fs = RT_IF_RATE / (e.extract > 0 ? e.extract : 1);
  uint32_t data_len = to_u32(std::ceil(one_fft * fs));
  data_len = std::max(std::min(data_len, e.fft_tran_len), e.fft_sample_points);

  const float ref_ofs = float(10.0 - s.ampt.ref);
  const float* cal = cal_data != nullptr ? cal_data() : nullptr;
  const double comp = (cal != nullptr ? cal[0] : 0.0) - cal_IF_gain + s.ampt.att - (s.ampt.amp ? 20 : 0);
  const float wnd = set_FFT_Window(e.fft_sample_points, c->rt_filter_type);

  set_pt_delay(to_u32(e.rf_delay / 19.53125e-9));
  set_fpga_reg(kra3x_reg::ZERO_SPAN, 0);
  set_fpga_reg(kra3x_reg::IQ_POLAR, 0);

  const double centre = (s.freq.start + s.freq.stop) / 2;
  const double span = double(int64_t(s.freq.stop - s.freq.start));
  const double lo = set_rf_fix_freq(centre, span, s.ampt.amp);
  const bool reversed = prf != nullptr && prf->is_freq_reverse(centre);

  set_fpga_reg(rt_reg::DATA_LEN, data_len);
  setFFT_len_reg(e.fft_tran_len);
  setDDSFreqFFt(lo, span, e.fft_single_bw, 1, reversed, true);

  const uint32_t yscale = uint32_t(std::lround(s.ampt.div * 10)) % 201;
  set_fpga_reg(rt_reg::Y_SCALE, yscale == 0 ? 1 : yscale);
  set_fpga_reg(rt_reg::AMP_OFS, float_bits(float(comp + ref_ofs - wnd)));
  // The FPGA takes the reference offset as a 16-bit two's-complement word in 1/128 dB.
  const int32_t ref_word = int32_t(std::clamp(-ref_ofs * 128.0f, -2147483648.0f, 2147483520.0f));
  set_fpga_reg(rt_reg::REF_OFS, uint32_t(ref_word) & 0xFFFFu);
  set_fpga_reg(kra3x_reg::POINTS, RT_POINTS);

  set_pt_extract(e.points, e.base_counts);
  set_fpga_reg(rt_reg::ACQ_TIME, to_u32(std::round(c->rt_acquire_time / RT_CLK_PERIOD)));
  set_fpga_reg(rt_reg::CFG_148, RT_CFG_148);
  set_fpga_reg(rt_reg::CFG_14C, 0);

  set_fpga_reg(rt_reg::DET_TYPE, c->rt_det_type);
  set_fpga_reg(rt_reg::DPX_START, phys + RT_DPX_OFFSET);
  set_fpga_reg(rt_reg::DET_START, phys + RT_DET_OFFSET);
  set_fpga_reg(rt_reg::PVT_START, phys + RT_PVT_OFFSET);
  set_fpga_reg(rt_reg::DPX_END, phys + RT_DPX_END);
  set_fpga_reg(rt_reg::DET_END, phys + RT_DET_END);
  set_fpga_reg(rt_reg::PVT_END, phys + RT_PVT_END);
  set_fpga_reg(rt_reg::DPX_SIZE, RT_DPX_SLOT);
  set_fpga_reg(rt_reg::DET_SIZE, RT_DET_SLOT);
  set_fpga_reg(rt_reg::PVT_SIZE, RT_PVT_SLOT);
}

// ---- reading ----------------------------------------------------------------------------------------------

void fpga_kra3x::get_RTSA_part_data(void* dst, const void* src, size_t size, size_t packet) {
  if (dst == nullptr || src == nullptr || packet == 0) return;
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  const size_t whole = size / packet * packet;
  std::memcpy(d, s, whole);
  const size_t rest = size - whole;
  // The FPGA puts a result's tail at the end of its last packet.
  if (rest != 0) std::memcpy(d + whole, s + whole + (packet - rest), rest);
}

bool fpga_kra3x::get_RTSA_data(fpga_rtsa_frame_t* f) {
  if (f == nullptr) return false;
  const uint8_t* ring = axidma->spm_get_virt_start();
  uint32_t w = get_fpga_reg(rt_reg::WRITE_IDX);
  // An index beyond the line ring is no index the FPGA writes; taking it would copy lines for ever.
  if (ring == nullptr || w == 0 || w > RT_SPECTROGRAM_LINES) return false;
  w -= 1;
  if (w == f->last_num) return false;

  get_RTSA_part_data(&f->tmp_density[f->density_index % RT_TMP_DENSITY_NUM],
                     ring + RT_DPX_OFFSET + size_t(w % RT_DPX_NUM) * RT_DPX_SLOT, RT_DPX_BYTES, RT_PACKET_BYTES);

  const uint32_t from = f->frame_indx % RT_SPECTROGRAM_LINES;
  const uint32_t n = from < w ? w - from : w + RT_SPECTROGRAM_LINES - from;
  spemon_buff_t& sg = f->spectrogram;
  sg.total = std::min(sg.total + n, RT_SPECTROGRAM_LINES);

  int16_t raw[RT_POINTS];
  uint32_t idx = from;
  for (uint32_t k = 0; k < n; ++k) {
    idx = idx + 1 > RT_SPECTROGRAM_LINES - 1 ? 0 : idx + 1;
    get_RTSA_part_data(raw, ring + RT_DET_OFFSET + size_t(idx) * RT_DET_SLOT, RT_DET_BYTES, RT_PACKET_BYTES);
    spemon_trace_t& line = sg.trace[idx];
    line.record_ms = tick_get_ms();
    for (uint32_t i = 0; i < RT_POINTS; ++i) {
      const float v = raw[i] / 128.0f;
      line.data[i] = v;
      if (v > sg.max_power) {
        sg.max_power = v;
      } else if (v < sg.min_power) {
        sg.min_power = v;
      }
    }
  }
  f->frame_indx = w;
  sg.updateidx = w;

  // The power-versus-time record of the newest line: the FPGA writes it beside the spectrum line, in
  // the same 1/128 dB form (the spectrum line itself is a level per frequency, not per time).
  if (f->pvt_trace_info.update && n != 0) {
    get_RTSA_part_data(raw, ring + RT_PVT_OFFSET + size_t(idx) * RT_PVT_SLOT, RT_PVT_BYTES, RT_PACKET_BYTES);
    for (uint32_t i = 0; i < RT_POINTS; ++i) f->pvt_buf[i] = raw[i] / 128.0f;
  }

  f->last_num = w;
  return true;
}
