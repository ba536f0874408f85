// The analog demodulation engine's life, settings, measurement loop and result hand-over.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hardware/cal_file.h"
#include "hardware/dev_snd.h"
#include "measure/mtd_ad.h"
#include "measure/mtd_ad_dsp.h"
#include "measure/trace_frame.h"
#include "method/diag.h"
#include "parameter/mode_records/mode_records.h"

namespace {
// Added to the previewed count in fpga_parm_update.
constexpr uint32_t AD_ACQ_EXTRA = 400;  // samples requested beyond the preview's count
}

mtd_ad::mtd_ad(parm_system* parm) : mtd_meas(parm) {
  construct(live_record_copy(ad_live_record(parm)));
}

mtd_ad::mtd_ad(const param_AD_t& rec, fpga_dev* dev, CCalFile* cal) : mtd_meas(nullptr) {
  device_turn turn;  // until the engine has programmed the device
  fpga = dev;
  cal_class = cal;
  construct(rec);
}

void mtd_ad::construct(const param_AD_t& rec) {
  device_turn turn;
  dsp = new mtd_ad_dsp();
  // Before the engine's own settings, which then replace whatever the start-up calibration set up.
  (void)Cal_init();
  // The engine's own copy of the record. meas_type points into it, so the measurement type follows
  // whatever record pad holds, and the pointer is valid only as long as pad is.
  pad = new param_AD_t(rec);
  meas_type = &pad->bytes[k_ad_meas_opt_offset];
  result_buff_p = &ad_result.data;
  result_buff_size = sizeof(ad_result);
  // Published with the first reset below, before any capture: no figure is measured yet.
  mark_unmeasured(&dem_result);
  fpga_parm_update();
  if (fpga != nullptr)
    fpga->set_board_led(false, state_run.load() == MEAS::STOP, (fpga->get_led_bits() & 4) != 0);
  // The thread starts last, because its loop uses dsp, pad and the configuration set up above.
  thread_create();
}

mtd_ad::~mtd_ad() {
  // The thread goes first, since its passes use dsp and pad.
  thread_cancel();
  delete dsp;
  dsp = nullptr;
  delete pad;
  pad = nullptr;
}

int mtd_ad::msg_deal_mode(sync_msg_t* msg) {
  if (msg != nullptr && msg->type == SYNC_MSG_DIAG) debug_save_flag = 1;
  return 0;
}

// ---- settings --------------------------------------------------------------------------------------

void mtd_ad::save_param() {
  trace_frame_t* w = trace_frame;
  mtd_info_t& info = w->info;
  info.status.pt_idx = 0;
  info.avg_hold_cnt = 0;
  info.YBar = false;
  param_set_t& s = info.set;
  s.freq.start = view.start;
  s.freq.stop = view.stop;
  s.freq.offset = view.foffset;
  s.BW.rbw = view.rbw;
  s.sweep.sw_time = view.man_swt;
  s.sweep.points = std::min(view.points, MTD_TRACE_PTS_MAX);
  s.ampt.ref = view.ref;
  s.ampt.ofs = view.ofs;
  s.ampt.att = view.att;
  s.ampt.amp = view.preAmp;
  s.ampt.load = view.load ? 75.0 : 50.0;
  const uint32_t num = std::min<uint32_t>(view.trace_num, MTD_TRACE_NUM);
  for (uint32_t t = 0; t < num; ++t) w->trace[t].attr = view.trace[t];
  if (!view.avg.enable) {
    // Without averaging only the spectra and the live waveform move.
    w->trace[0].attr.type = TRACE_TYPE_CLEAR;
    w->trace[5].attr.type = TRACE_TYPE_CLEAR;
    for (uint32_t t = 2; t <= 4; ++t) w->trace[t].attr.update = false;
  }
  w->fpga_frame_num = 1;
  w->fpga_frame_pts[0] = s.sweep.points;
  info.avg_hold_active = view.avg.enable;
  info.avg_hold_num = std::min<uint32_t>(view.avg.times, MTD_AVG_NUM_MAX);
  info.avg_hold_mode = 0;

  dem_result.af_start = view.af_start;
  dem_result.af_stop = view.af_stop;
  dem_result.dw_time = view.wfm_time;
  dem_result.rf_size = dem_result.af_size = dem_result.dw_size = AD_TRACE_PTS;
}

void mtd_ad::reset_result() {
  trace_frame_reset(trace_frame, true);
  ++trace_frame->info.uuid;  // new content for the window, though no capture
  // Publishing flags the result under the lock; when the lock is busy the next pass publishes.
  (void)save_result();
}

// Turns the record in pad into the view, the frame's settings, the device configuration and the
// DSP setup, in that order: the later stages read what the earlier ones left, such as info.set,
// which save_param must fill before it is copied to fpga_cfg.
void mtd_ad::fpga_parm_update() {
  ad_engine_view(*pad, &view);
  const double T = mtd_ad_dsp::acq_time(view.rbw, view.af_rbw, view.wfm_time, view.dem_time);
  save_param();
  reset_result();
  pcm_sample_clear();

  fpga_cfg.init();
  fpga_cfg.data_fmt = FPGA::IQ_PAIRS;
  fpga_cfg.set = trace_frame->info.set;
  // The clamp keeps a negative value out of the unsigned conversion. A view from 99 MHz to 101 MHz
  // gives a centre of 100 MHz and a bandwidth of 2 MHz.
  fpga_cfg.IQ.rf_freq = uint64_t(std::max(0.0, (view.start + view.stop) / 2));
  fpga_cfg.IQ.ifbw = uint64_t(std::max(0.0, view.stop - view.start));
  fpga_cfg.IQ.acq_len = 0;
  fpga_cfg.IQ.acq_time = T;
  if (fpga == nullptr) return;

  // The length is settled in two steps: the preview turns the time T into a sample count, then the
  // reset asks for that count plus the extra, with the time cleared. A preview of 10000 samples
  // leads to a request for 10400.
  const fpga_pre_t preview = fpga->preview(&fpga_cfg);
  fpga_cfg.IQ.acq_time = 0;
  fpga_cfg.IQ.acq_len = preview.IQ.sample_len + AD_ACQ_EXTRA;
  const fpga_pre_t pre = fpga->reset(cal_class, &fpga_cfg, &fpga_frame, nullptr);
  sync_meas_uncal(pre.IQ.sample_len != fpga_cfg.IQ.acq_len);
  iq_acq_s = pre.IQ.sample_rate > 0 ? double(pre.IQ.sample_len) / pre.IQ.sample_rate : 0.0;

  // The capture never exceeds what the engine's stream buffer holds.
  const uint64_t room = uint64_t(fpga_frame.stream.cap_num) * FPGA_IQ_SAMPLES_PER_RECORD;
  ad_dsp_cfg_t c;
  c.sample_rate = pre.IQ.sample_rate;
  // The minimum is taken in 64 bits before narrowing, so a long capture is cut to room rather than
  // wrapped.
  c.sample_size = uint32_t(std::min(pre.IQ.sample_len, room));
  c.rbw = view.rbw;
  c.af_rbw = view.af_rbw;
  c.ch_bw = view.ch_bw;
  c.span = view.stop - view.start;
  c.af_start = view.af_start;
  c.af_stop = view.af_stop;
  c.wfm_time = view.wfm_time;
  c.dem_time = view.dem_time;
  c.lp_fil = view.lp_fil;
  c.hp_fil = view.hp_fil;
  c.bp_fil = view.bp_fil;
  if (dsp->setup(c) != 0) LOG_ERR("AD capture rate:%f size:%u\r\n", c.sample_rate, c.sample_size);

  float corr = 0;
  if (cal_class != nullptr) {
    const auto centre = int64_t(fpga_cfg.IQ.rf_freq);
    fpga->IF_gain = cal_class->refresh_cal_data(centre, centre, 1, view.att, view.preAmp, &corr, 1, -1);
    fpga->cal_IF_gain = cal_class->get_IF_gain_cal_data(fpga->IF_gain);
  }
  // The sign flips here: a calibration value of 1.5 dB reaches load_iq as -1.5 dB. Without
  // calibration data the correction is 0.
  pwr_corr_db = -corr;
}

// ---- passes ----------------------------------------------------------------------------------------

bool mtd_ad::analog_demod(fpga_frame_t* f, trace_frame_t* tf) {
  if (f == nullptr || tf == nullptr) return false;
  dsp->load_iq(*f, pwr_corr_db);
  // Any nonzero option demodulates as FM, so process and audio_out only see 0 or 1.
  const uint8_t type = *meas_type == 0 ? 0 : 1;
  // Audio needs demodulated samples of this pass: process returns 0 for a capture shorter than the
  // channel filter, and audio_out is then skipped.
  if (dsp->process(type, tf, &dem_result) > 0 && view.audio) (void)dsp->audio_out(type);
  return trace_frame_count(f, tf);
}

void mtd_ad::thread_handler() { iq_engine_loop(pad, sizeof(param_AD_t)); }

void mtd_ad::iq_capture() { (void)analog_demod(&fpga_frame, trace_frame); }

// Copies the working frame and the metrics into the shared result. It only tries the lock, so the
// measurement loop does not wait here for a reader; on false nothing was copied and a later call
// has to publish.
bool mtd_ad::save_result() {
  trace_frame_t* w = trace_frame;
  w->info.status.fpga_state = fpga_dev::get_state();
  if (pthread_mutex_trylock(&mutex) != 0) return false;
  ad_result.data.info = w->info;
  ad_result.data.info.YBar = false;
  stamp_result(ad_result.data.info, state_run.load() == MEAS::STOP);
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) ad_result.data.trace[t] = w->trace[t];
  ad_result.demod = dem_result;
  // Raised under the same lock as the copies, so a reader holding the lock finds info, traces and
  // metrics that belong together.
  result_updated = true;
  pthread_mutex_unlock(&mutex);
  return true;
}
