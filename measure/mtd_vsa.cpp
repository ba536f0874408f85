// The vector signal analysis engine's life, settings, measurement loop, result hand-over and the
// extraction of display traces from a published result.
#include "measure/mtd_vsa.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hardware/cal_file.h"
#include "measure/trace_frame.h"
#include "method/diag.h"
#include "parameter/base/parm_base.h"
#include "parameter/vsa/param_vsa_calc.h"

const param_VSA_t* vsa_live_record(parm_system* p);

namespace {
// Stream records of the engine's capture buffer: 12,800,256 I/Q samples.
constexpr uint32_t VSA_STREAM_RECORDS = 3200064;
// The capture the chain reads spans 1.2 symbol spans.
constexpr double VSA_SPAN_FACTOR = 1.2;
constexpr double VSA_TAIL_SYMBOLS = vsa_demod_chain::k_filter_half_span;  // half the measurement filter's span
}  // namespace

mtd_vsa::mtd_vsa(parm_system* parm) : mtd_meas(parm) {
  construct(live_record_copy(vsa_live_record(parm)));
}

mtd_vsa::mtd_vsa(const param_VSA_t& rec, fpga_dev* dev, CCalFile* cal) : mtd_meas(nullptr) {
  device_turn turn;  // until the engine has programmed the device
  fpga = dev;
  cal_class = cal;
  construct(rec);
}

void mtd_vsa::construct(const param_VSA_t& rec) {
  device_turn turn;
  iq_duty_capped = true;
  vsa_result = std::make_unique<mtd_vsa_result_t>();  // value-initialised: every trace array zero
  vsa = new param_VSA_t(rec);
  vsa_record_t& r = ::rec(*vsa);
  meas_opt = &r.meas.base.meas_opt;
  param_freq = &r.freq;
  mod = vsa_mod(r);
  result_buff_p = &vsa_result->data;
  result_buff_size = sizeof(mtd_vsa_result_t);
  // A larger capture buffer than the swept engines need; its pages are committed only where written.
  void* big = std::realloc(fpga_frame.stream.data, sizeof(sample_data_t) * size_t(VSA_STREAM_RECORDS));
  if (big != nullptr) {
    fpga_frame.stream.data = static_cast<sample_data_t*>(big);
    fpga_frame.stream.cap_num = VSA_STREAM_RECORDS;
  }
  fpga_parm_update();
  if (fpga != nullptr)
    fpga->set_board_led(false, state_run.load() == MEAS::STOP, (fpga->get_led_bits() & 4) != 0);
  // The start-up calibration borrows the configuration and the working frame; the engine's own
  // settings go back before its thread starts.
  if (Cal_init()) fpga_parm_update();
  thread_create();
}

mtd_vsa::~mtd_vsa() {
  thread_cancel();
  recovery_freq.reset();
  recovery_phase.reset();
  recovery_timing.reset();
  delete vsa;
  vsa = nullptr;
}

// ---- settings --------------------------------------------------------------------------------------

void mtd_vsa::save_param() {
  trace_frame_t* w = trace_frame;
  mtd_info_t& info = w->info;
  const vsa_record_t& r = ::rec(*vsa);
  info.status.pt_idx = 0;
  info.avg_hold_cnt = 0;
  info.YBar = false;
  info.set.freq.start = param_freq->start;
  info.set.freq.stop = param_freq->stop;
  info.set.ampt.load = 50.0;
  w->fpga_frame_num = 1;
  w->fpga_frame_pts[0] = r.sw.points;
  info.avg_hold_active = r.meas.base.avg.enable;
  info.avg_hold_num = r.meas.base.avg.times;
}

void mtd_vsa::reset_result() {
  trace_frame_reset(trace_frame, true);
  // Only the part a capture can fill is cleared: clearing all of it would commit every page.
  const size_t used = std::min<size_t>(fpga_frame.stream.cap_num,
                                       fpga_sample_size / FPGA_IQ_SAMPLES_PER_RECORD + 1);
  if (fpga_frame.stream.data != nullptr) std::memset(fpga_frame.stream.data, 0, used * sizeof(sample_data_t));
  vsa_tmp.cap.time_size = vsa_size.cap_time_size;
  vsa_tmp.cap.freq_size = vsa_size.cap_fft_len;
  vsa_tmp.dem.size_time = vsa_size.dmd_time_size;
  vsa_tmp.dem.size_freq = vsa_size.dmd_fft_len;
  ++trace_frame->info.uuid;  // new content for the window, though no capture
  (void)save_result();
  // The flag is the GUI thread's too: set under the lock it reads it with.
  pthread_mutex_lock(&mutex);
  result_updated = true;
  pthread_mutex_unlock(&mutex);
}

void mtd_vsa::fpga_parm_update() {
  // A record that never went through the parameter checks (a blank one) would divide by zero in the
  // size calculation: it gets the setters' limits.
  if (!(mod->rb >= 100.0)) mod->rb = 64000;
  if (mod->nsym < 10) mod->nsym = 10;
  if (mod->nsym > 2048) mod->nsym = 2048;
  if (mod->sps != 4 && mod->sps != 8 && mod->sps != 16 && mod->sps != 20) mod->sps = 4;
  if (mod->rb * mod->sps > 25.6e6) mod->rb = 25.6e6 / mod->sps;
  if (mod->order == 0) mod->order = 16;
  const mat::window::type_t wt = param_vsa_meas_calc::wnd_type_conver(mod->window);
  vsa_size = param_vsa_meas_calc::cal_vsa_size(mod->rb, mod->nsym, mod->sps, wt);
  save_param();
  reset_result();

  fpga_cfg.init();
  fpga_cfg.data_fmt = FPGA::IQ_PAIRS;
  fpga_cfg.set = trace_frame->info.set;
  fpga_cfg.IQ.rf_freq = uint64_t(std::max(0.0, param_freq->start + (param_freq->stop - param_freq->start) / 2));
  fpga_cfg.IQ.ifbw = uint64_t(std::max(0.0, vsa_size.cap_fs));
  // The acquisition follows the span the chain reads, so the capture holds every symbol it decides, and
  // runs half a measurement filter on, so the filter sees past the last symbol instead of zeros; a short
  // window is captured with a lead for the same reason at its start (lead_symbols).
  fpga_cfg.IQ.acq_time =
      VSA_SPAN_FACTOR * vsa_size.sample_time + (VSA_TAIL_SYMBOLS + lead_symbols(mod->nsym)) / mod->rb;
  fpga_cfg.IQ.acq_len = 0;
  fpga_pre_t pre;
  if (fpga != nullptr) pre = fpga->reset(cal_class, &fpga_cfg, &fpga_frame, nullptr);
  fpga_sample_rate = pre.IQ.sample_rate;
  fpga_sample_time = pre.IQ.sample_time;
  iq_acq_s = fpga_sample_time;
  const uint64_t room = uint64_t(fpga_frame.stream.cap_num) * FPGA_IQ_SAMPLES_PER_RECORD;
  fpga_sample_size = size_t(std::min<uint64_t>(pre.IQ.sample_len, room));

  float corr = 0;
  if (fpga != nullptr && cal_class != nullptr) {
    const auto centre = int64_t(fpga_cfg.IQ.rf_freq);
    fpga->IF_gain = cal_class->refresh_cal_data(centre, centre, 1, uint8_t(fpga_cfg.set.ampt.att),
                                                fpga_cfg.set.ampt.amp, &corr, 1, -1);
    fpga->cal_IF_gain = cal_class->get_IF_gain_cal_data(fpga->IF_gain);
  }
  pwr_corr_db = -corr;

  LOG_INF("\n\tDiagital demod reset. \n\tfpga sample[%s, %s, %zu pt].\n\tcapture    [%s, %s, %u pt].\n\tdemod      "
          "[%s, %s, %u pt].\n\tcomp cal:%f\r\n",
          parm_base::freq_to_str(fpga_sample_rate, -1, 8).c_str(), parm_base::time_to_str(fpga_sample_time, 3).c_str(),
          fpga_sample_size, parm_base::freq_to_str(vsa_size.cap_fs, -1, 8).c_str(),
          parm_base::time_to_str(vsa_size.cap_time_size / vsa_size.cap_fs, 3).c_str(), vsa_size.cap_time_size,
          parm_base::freq_to_str(vsa_size.dmd_fs, -1, 8).c_str(),
          parm_base::time_to_str(vsa_size.dmd_time_size / vsa_size.dmd_fs, 3).c_str(), vsa_size.dmd_time_size,
          double(corr));

  i_dat.assign(fpga_sample_size, 0.0f);
  q_dat.assign(fpga_sample_size, 0.0f);
  chain_setup(mod, fpga_sample_rate > 0 ? fpga_sample_rate : vsa_size.cap_fs, fpga_sample_size);
  recovery_timing.reset();
  first_pass = true;
}

// ---- passes ----------------------------------------------------------------------------------------

bool mtd_vsa::vsa_demod(fpga_frame_t* f, trace_frame_t* tf) {
  if (f == nullptr || tf == nullptr) return false;
  const double g = std::pow(10.0, pwr_corr_db / 20) * 1.414213562373095;
  std::fill(i_dat.begin(), i_dat.end(), 0.0f);
  std::fill(q_dat.begin(), q_dat.end(), 0.0f);
  size_t n = 0;
  if (f->stream.data != nullptr) {
    const uint32_t records = std::min(f->stream.pt_num / FPGA_IQ_SAMPLES_PER_RECORD, f->stream.cap_num);
    for (uint32_t r = 0; r < records; ++r)
      for (uint32_t k = 0; k < FPGA_IQ_SAMPLES_PER_RECORD && n < i_dat.size(); ++k, ++n) {
        i_dat[n] = float(f->stream.data[r].iq.real[k] * g);
        q_dat[n] = float(f->stream.data[r].iq.imag[k] * g);
      }
  }
  // A capture shorter than the settings ask for is demodulated as far as it goes (zeros after it).
  chain_run(i_dat.data(), q_dat.data(), i_dat.size(), first_pass);
  first_pass = false;
  return trace_frame_count(f, tf);
}

void mtd_vsa::thread_handler() { iq_engine_loop(vsa, sizeof(param_VSA_t)); }

void mtd_vsa::iq_capture() { (void)vsa_demod(&fpga_frame, trace_frame); }

bool mtd_vsa::save_result() {
  trace_frame_t* w = trace_frame;
  w->info.status.fpga_state = fpga_dev::get_state();
  if (pthread_mutex_trylock(&mutex) != 0) return false;
  vsa_result->data.info = w->info;
  stamp_result(vsa_result->data.info, state_run.load() == MEAS::STOP);
  copy_used(&vsa_result->vsa, vsa_tmp);
  result_updated = true;
  pthread_mutex_unlock(&mutex);
  return true;
}

int mtd_vsa::get_result_buff(void* dst, size_t size) {
  if (dst == nullptr || size != sizeof(mtd_vsa_result_t)) return mtd_meas::get_result_buff(dst, size);
  if (pthread_mutex_lock(&mutex) != 0) return -16;
  int rc = -11;
  if (result_updated) {
    result_updated = false;
    auto* d = static_cast<mtd_vsa_result_t*>(dst);
    // The common result's traces stay empty in this engine: only its info goes across.
    d->data.info = vsa_result->data.info;
    copy_used(&d->vsa, vsa_result->vsa);
    rc = 0;
  }
  pthread_mutex_unlock(&mutex);
  return rc;
}

namespace {
// n elements of src into dst, and zeros over what dst held from n up to its old count.
template <class T>
void copy_prefix(T* dst, const T* src, uint32_t n, uint32_t old) {
  std::memcpy(dst, src, size_t(n) * sizeof(T));
  if (old > n) std::memset(dst + n, 0, size_t(old - n) * sizeof(T));
}
}  // namespace

void mtd_vsa::copy_used(vsa_data_t* d, const vsa_data_t& s) {
  using dem_t = decltype(vsa_data_t::dem);
  auto count = [](uint32_t n) { return std::min(n, k_vsa_trace_max); };
  const uint32_t ct = count(s.cap.time_size), cf = count(s.cap.freq_size);
  const uint32_t dt = count(s.dem.size_time), df = count(s.dem.size_freq);
  const uint32_t oct = count(d->cap.time_size), ocf = count(d->cap.freq_size);
  const uint32_t odt = count(d->dem.size_time), odf = count(d->dem.size_freq);
  copy_prefix(d->cap.time_trace, s.cap.time_trace, ct, oct);
  copy_prefix(d->cap.freq_trace, s.cap.freq_trace, cf, ocf);
  for (auto a : {&dem_t::meas_time, &dem_t::ref_time, &dem_t::evm_time, &dem_t::mag_time, &dem_t::pha_time})
    copy_prefix(d->dem.*a, s.dem.*a, dt, odt);
  for (auto a : {&dem_t::meas_freq, &dem_t::ref_freq, &dem_t::evm_freq}) copy_prefix(d->dem.*a, s.dem.*a, df, odf);
  // The symbols are fewer than the time points (sps per symbol).
  copy_prefix(d->dem.symbol, s.dem.symbol, dt, odt);
  d->cap.time_size = s.cap.time_size;
  d->cap.freq_size = s.cap.freq_size;
  d->dem.size_time = s.dem.size_time;
  d->dem.size_freq = s.dem.size_freq;
  d->numberic = s.numberic;
  std::memcpy(d->data_ptr, s.data_ptr, sizeof d->data_ptr);
}

int mtd_vsa::msg_deal_mode(sync_msg_t* msg) {
  if (msg == nullptr) return 0;
  if (msg->type == SYNC_MSG_DIAG) save_diag_files();
  if (msg->type == SYNC_MSG_VSA_DEMOD) {
    vsa_demod(&fpga_frame, trace_frame);
    result_save = true;  // published by the loop
    LOG_INF("carrier freq offset estimate: %f Hz\r\n", double(carrier_freq_offset));
    LOG_INF("%s\r\n", sync_text().c_str());
  }
  return 0;
}

void mtd_vsa::save_diag_files() {
  char title[512];
  // The synchronisation found follows the sizes, so a dump tells where the capture's carrier and
  // symbol clock lay.
  std::snprintf(title, sizeof title, "FS:%s; fpga size:%zu, cap size:%u, dem size:%u, nor vol:%f; %s\n",
                parm_base::freq_to_str(fpga_sample_rate, -1, 8).c_str(), fpga_sample_size, vsa_size.cap_time_size,
                vsa_size.dmd_time_size, double(nor_vol), sync_text().c_str());
  const std::vector<std::string> labels{"fpga_i", "fpga_q"};
  // Never more rows than either array holds.
  auto dump = [&](const char* name, const std::vector<float>& i, const std::vector<float>& q, size_t rows) {
    rows = std::min({rows, i.size(), q.size()});
    (void)save_data_to_file(name, labels, {i.data(), q.data()}, rows, title);
  };
  dump("kra_vsa_fpga.csv", i_dat, q_dat, fpga_sample_size);
  dump("kra_vsa_cap.csv", resample_cap_i, resample_cap_q, size_t(std::max(resample_cap_n, 0)));
  dump("kra_vsa_dem.csv", resample_dem_i, resample_dem_q, size_t(std::max(resample_dem_n, 0)));
  dump("kra_vsa_sync.csv", sync_dem_i, sync_dem_q, size_t(std::max(resample_dem_n, 0)));
}

// ---- display traces --------------------------------------------------------------------------------

cf32_t* mtd_vsa::get_comp_data(uint8_t kind, uint8_t fmt, uint32_t* size, float* out, uint32_t cap,
                               mtd_vsa_result_t* r) {
  cf32_t* src = nullptr;
  uint32_t n = 0;
  if (r != nullptr) {
    vsa_data_t& v = r->vsa;
    switch (kind) {
      case 0: src = v.cap.time_trace, n = v.cap.time_size; break;
      case 1: src = v.cap.freq_trace, n = v.cap.freq_size; break;
      case 2: src = v.dem.meas_time, n = v.dem.size_time; break;
      case 3: src = v.dem.meas_freq, n = v.dem.size_freq; break;
      case 4: src = v.dem.ref_time, n = v.dem.size_time; break;
      case 5: src = v.dem.ref_freq, n = v.dem.size_freq; break;
      case 6: src = v.dem.evm_time, n = v.dem.size_time; break;
      case 7: src = v.dem.evm_freq, n = v.dem.size_freq; break;
      case 8: src = v.dem.mag_time, n = v.dem.size_time; break;
      case 9: src = v.dem.pha_time, n = v.dem.size_time; break;
      default: break;
    }
  }
  n = std::min(n, k_vsa_trace_max);  // a record from elsewhere cannot point past its arrays
  if (size != nullptr) *size = n;
  if (src != nullptr && out != nullptr) (void)complex_to_real(kind, fmt, src, n, out, cap);
  return src;
}

uint32_t mtd_vsa::complex_to_real(uint8_t kind, uint8_t fmt, const cf32_t* src, uint32_t n, float* out,
                                  uint32_t cap) {
  if (src == nullptr || n == 0 || out == nullptr) return 0;
  if (fmt > 7 || fmt == 4 || fmt == 5) return 0;
  uint32_t off = 0, count = n;
  const bool spectrum = kind == 1 || kind == 3 || kind == 5 || kind == 7;
  if (spectrum) {
    off = uint32_t(0.109375 * n);
    count = uint32_t(0.78125 * n + 1);
    if (off + count > n) count = n - off;
  }
  if (cap < count) {
    LOG_ERR("Buff size err, %u/%u\r\n", cap, count);
    return 0;  // nothing stale is drawn
  }
  // One loop per format, the format chosen once: the logarithm in single precision (the values
  // are stored as floats), which the log-magnitude windows of a large capture spend most of a hand-over in.
  const cf32_t* x = src + off;
  switch (fmt) {
    case 0: {
      const float scale = kind == 1 ? 20.0f : 1.0f;  // the capture spectrum reads dBm into 50 ohm
      constexpr float k_db_per_octave = 3.0102999566398120f;  // 10 log10(2)
      for (uint32_t k = 0; k < count; ++k) {
        const double p = double(x[k].re) * x[k].re + double(x[k].im) * x[k].im;
        out[k] = k_db_per_octave * std::log2(scale * float(p));
      }
      break;
    }
    case 1:
      for (uint32_t k = 0; k < count; ++k)
        out[k] = float(std::sqrt(double(x[k].re) * x[k].re + double(x[k].im) * x[k].im));
      break;
    case 2:
    case 6:
      for (uint32_t k = 0; k < count; ++k) out[k] = x[k].re;
      break;
    default:
      for (uint32_t k = 0; k < count; ++k) out[k] = x[k].im;
      break;
  }
  return count;
}
