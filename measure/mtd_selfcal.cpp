// Self-calibration of the engines: the IF gain steps and the IF band flatness measured against a known
// tone (the internal 100 MHz reference or a given frequency), and the tracking generator's level. They
// run on the measurement thread (or in an engine's constructor), borrow the engine's stream and working
// frames and leave the FPGA programmed with their own settings; the next settings record reprograms it.
// The diagnostic CSV writer sits beside them.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hardware/cal_file.h"
#include "hardware/cal_num.h"
#include "measure/mtd_meas.h"
#include "method/diag.h"
#include "method/file_write.h"
#include "method/fs.h"
#include "method/logger.h"
#include "parameter/base/parm_base.h"
#include "physics/rf_dev.h"
#include "platform/platform.h"

namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr double CAL_REF_FREQ = 100e6;    // the internal reference
// The time runs from the start_ms a caller hands down: one budget for all gain steps together, but
// a new one for each band table.
constexpr uint64_t CAL_TIMEOUT_MS = 10000;
constexpr int CAL_FAIL_MAX = 5;           // consecutive bad readings that end a calibration
constexpr int CAL_GOOD_NUM = 2;           // good readings averaged per value
// Entry i of the gain table stands for IF_GAIN_FIRST + i dB, so 0 dB sits at index 4.
constexpr int IF_GAIN_FIRST = -4;
constexpr int IF_GAIN_NUM = 25;           // -4 .. +20 dB
constexpr float CAL_EXCURSION_MIN = 30;   // dB
constexpr double CAL_FREQ_TOL = 1000;     // Hz

// The steady clock keeps a change of the system time from shortening or stretching a timeout.
uint64_t now_ms() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The name must bring its own leading slash, as it is appended to the directory unchanged.
std::string manufacturer_file(const char* name) {
  return plat::path(std::string(CCalFile::manufacturer_dir) + name);
}

bool file_exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

// Only the first engine of the process measures the IF at start-up.
std::atomic<bool> first_cal_init{true};

}  // namespace

// Passes the front end's band split and tables to the calibration object for each engine, then
// lets one engine per process measure. The result true means that the measurements were run;
// whether they succeeded is in the log and the calibration status.
bool mtd_meas::Cal_init() {
  if (cal_class == nullptr) return false;
  if (fpga != nullptr && fpga->prf != nullptr) {
    // The front end knows where its bands end; the calibration tables are split there.
    std::vector<double> parts;
    fpga->prf->set_rf_part(parts);
    cal_class->set_rf_parts(parts);
  }
  cal_class->update_cal_rfpart();
  cal_class->init_parts_offset();
  if (fpga != nullptr) {
    if (fpga->prf != nullptr) cal_class->set_IF_band_table(fpga->prf->get_IF_band_table());
    fpga->pIF_BAND_coe = cal_class->get_IF_BAND_filter_coe();
    if (fpga->pIF_BAND_coe != nullptr) {
      // The object from hold() lives to the closing brace, so the update flag is set while it is
      // held.
      const auto hold = cal_class->hold();
      fpga->pIF_BAND_coe->update = true;
    }
  }
  // exchange reads and clears the flag in one step, so two engines built at the same time cannot
  // both measure. An engine without a calibration object returned earlier and has not used up the
  // turn.
  if (!first_cal_init.exchange(false)) return false;
  bool ok = Cal_IF_Gain(-1);
  LOG_INF("cal if_gain %s !!\r\n", ok ? "OK" : "false");
  ok = Cal_RF_IF_Band(-1, -1);
  LOG_INF("cal if1_band %s !!\r\n", ok ? "OK" : "false");
  return true;
}

// Sets a 100 kHz sweep around c with 1001 points, which is 100 Hz per point: for 100 MHz it runs
// from 99.95 to 100.05 MHz. Both the device settings and the working frame are filled, because
// cal_reading takes the load and the point count from the frame.
void mtd_meas::cal_setup(double c, uint8_t swt_rule) {
  fpga_cfg.init();
  param_set_t& s = fpga_cfg.set;
  s.sweep.sw_time = 0.1;
  s.sweep.swt_auto = true;
  s.sweep.points = 1001;
  s.sweep.sw_type = 1;
  s.sweep.swt_rule = swt_rule != 0;
  s.ampt.amp = false;
  s.ampt.att = 20;
  s.ampt.ofs = 0;
  s.ampt.load = 50;
  s.BW.rbw = s.BW.vbw = 1000;
  s.BW.filter = false;
  s.freq.start = c - 50e3;
  s.freq.stop = c + 50e3;
  s.freq.offset = 0;
  // Clearing the whole union first leaves the positive detector as the only one on; cal_reading
  // reads its values.
  s.det.state.all = 0;
  s.det.state.POS = 1;
  fpga_cfg.data_fmt = FPGA::SW_SA;

  trace_frame_t* w = trace_frame;
  w->info.set = s;
  w->info.status.pt_idx = 0;
  w->info.avg_hold_active = false;
  w->trace[0].attr.update = true;
  w->trace[0].attr.type = TRACE_TYPE_CLEAR;
  w->trace[0].attr.det = TRACE_DET_POSI;
}

// Reads until the sweep is complete. The time is checked after a read, so a sweep already finished
// is accepted even when the budget has run out.
bool mtd_meas::cal_read_frame(uint64_t start_ms, uint64_t timeout_ms) {
  for (;;) {
    (void)fpga->stream_read(&fpga_frame);
    if (fpga_frame.stream.completed) return true;
    usleep(1000);
    if (now_ms() - start_ms > timeout_ms) return false;
  }
}

// Turns the finished sweep into dBm, finds its highest peak and judges it. The three outputs are
// written for a rejected reading too, so that the caller can log them.
bool mtd_meas::cal_reading(double c, float* level, float* excursion, double* freq) {
  trace_frame_t* w = trace_frame;
  const double z = w->info.set.load_ohm();
  // No more points are used than were received, than the capture holds, than were configured and
  // than the trace buffer can take.
  const uint32_t n = std::min({fpga_frame.stream.pt_idx, fpga_frame.stream.cap_num, w->info.set.sweep.points,
                               MTD_TRACE_PTS_MAX});
  float* d = w->trace[0].buff;
  for (uint32_t i = 0; i < n; ++i) {
    const double v = fpga_frame.stream.data[i].sa.pos;
    // The samples are volts: 0.2236 V across 50 ohms is 1 mW, or 0 dBm.
    const double p = v * v / z;
    d[i] = p > 0 ? float(10 * std::log10(p) + 30) : NEG_INF;
  }
  // The shortened point count goes into a copy, so the working frame keeps the configured one.
  mtd_info_t info = w->info;
  info.set.sweep.points = n;
  parm_peak_t ps{};
  ps.pkAutoThreashold = true;
  ps.pkAutoExcursion = true;
  mtd_peak_t pk;
  peak_calculate(d, n, &pk, info, ps, -1);
  const mtd_peak_point& top = pk.table[0];
  *level = top.power;
  *excursion = top.pk_excurion;
  *freq = top.frequency;
  // A usable tone has a valid point, stands out by at least 30 dB and lies within 1 kHz of c, ten
  // points at this spacing.
  return top.pt_id >= 0 && top.pk_excurion >= CAL_EXCURSION_MIN && std::fabs(top.frequency - c) <= CAL_FREQ_TOL;
}

// Averages two good readings, each from a freshly reset sweep. Returns 1 with *value set, 0 after
// five bad readings and -62 on a timeout; in the last two cases *value is not written.
int mtd_meas::cal_value(double c, uint64_t start_ms, float* value, bool log_unstable) {
  // Bad readings add up over the whole value, and a good one in between does not clear the count.
  int good = 0, fails = 0;
  float sum = 0;
  while (good < CAL_GOOD_NUM) {
    (void)fpga->reset(cal_class, &fpga_cfg, &fpga_frame, nullptr);
    if (!cal_read_frame(start_ms, CAL_TIMEOUT_MS)) return -62;
    float level = 0, exc = 0;
    double pf = 0;
    if (!cal_reading(c, &level, &exc, &pf)) {
      if (log_unstable)
        LOG_ERR("not stable pk_excurion:%f\tgain:  :%d\tfreq:%f\tpower:%f\r\n", double(exc), fpga->IF_gain, pf,
                double(level));
      if (++fails >= CAL_FAIL_MAX) return 0;
      continue;
    }
    sum += level;
    ++good;
  }
  *value = sum / CAL_GOOD_NUM;
  return 1;
}

// Measures the level at each IF gain from -4 to +20 dB and stores the differences from the 0 dB
// step. A negative f uses the internal reference, and then an existing manufacturer file takes the
// place of the measurement; a positive f names the external tone.
bool mtd_meas::Cal_IF_Gain(double f) {
  if (cal_class == nullptr || fpga == nullptr) return false;
  if (f < 0) {
    const std::string file = manufacturer_file("/IF_GAIN.cal");
    if (file_exists(file)) {
      LOG_INF("has RF IF GAIN file ! skip cal self\r\n");
      (void)cal_class->load_RF_IF_gain_cal_from_file(file.c_str());
      return true;
    }
  }
  const double c = f < 0 ? CAL_REF_FREQ : f;
  cal_class->calMode(CAL_IF_GAIN);
  cal_class->set_cal_status(CAL_STATUS_ING);
  cal_setup(c, 1);
  // The internal 100 MHz source is switched in only when no tone frequency was given.
  fpga_cfg.inter_100M = f < 0;
  fpga->cal_IF_gain = 0;
  // Taken once for the loop, so the 25 steps with at least two readings each share the 10 s.
  const uint64_t start = now_ms();

  float values[IF_GAIN_NUM] = {};
  bool result = true;
  for (int i = 0; i < IF_GAIN_NUM && result; ++i) {
    const int g = IF_GAIN_FIRST + i;
    fpga->IF_gain = g;
    fpga_cfg.set.ampt.att = 20;
    const int rc = cal_value(c, start, &values[i], true);
    if (rc < 0) {
      cal_class->calMode(CAL_NONE);
      LOG_ERR("time out:%d\r\n", int(CAL_TIMEOUT_MS));
      cal_class->set_cal_status(CAL_STATUS_FALSE);
      // A count of 0 hands over no entries, so a partly measured table is not used.
      cal_class->set_IF_gain_Table(values, IF_GAIN_FIRST, 1, 0);
      return false;
    }
    if (rc == 0) {
      result = false;
      break;
    }
    // Checked after the value is read, because an overloaded stage would give a compressed level
    // that still looks like a clean tone.
    if ((fpga_dev::get_state() & FPGA_STATE_OVERLOAD) != 0) {
      LOG_ERR("overload!! fpga->IF_gain:%d\r\n", fpga->IF_gain);
      cal_class->calMode(CAL_NONE);
      cal_class->set_cal_status(CAL_STATUS_FALSE);
      cal_class->set_IF_gain_Table(values, IF_GAIN_FIRST, 1, 0);
      return false;
    }
  }
  if (result) {
    // Copied out first, since the loop also overwrites this entry. If 0 dB reads -30.0 dBm and +5
    // dB reads -25.1 dBm, the table gets 0 and 4.9.
    const float zero = values[-IF_GAIN_FIRST];
    for (float& v : values) v -= zero;
  }
  cal_class->set_IF_gain_Table(values, IF_GAIN_FIRST, 1, result ? IF_GAIN_NUM : 0);
  // Only a measurement against a given tone is written to the file; the start-up run stays in
  // memory.
  if (f > 0 && result) cal_class->Save_IF_gain_to_file();
  cal_class->calMode(CAL_NONE);
  cal_class->set_cal_status(result ? CAL_STATUS_OK : CAL_STATUS_FALSE);
  return result;
}

// Measures the flatness of the IF bands by stepping the IF offset under a fixed tone. A negative
// i_freq takes the internal reference and all tables; a positive one takes the tone f and the
// table of that IF, and saves the result.
bool mtd_meas::Cal_RF_IF_Band(double i_freq, double f) {
  if (cal_class == nullptr || fpga == nullptr) return false;
  const double c = i_freq < 0 ? CAL_REF_FREQ : f;
  cal_setup(c, 0);
  fpga_cfg.inter_100M = i_freq < 0;
  fpga->cal_IF_gain = 0;
  fpga->IF_gain = 0;
  // These are the front end's own tables: the readings below go straight into them.
  std::vector<CCalFile::IF_band_table_t>* tables = fpga->prf != nullptr ? fpga->prf->get_IF_band_table() : nullptr;

  if (i_freq < 0) {
    // This check follows cal_setup, so the working settings have been replaced even when the file
    // is loaded.
    const std::string file = manufacturer_file("/RF_BAND.cal");
    if (file_exists(file)) {
      LOG_INF("has RF IF1 BAND file ! skip cal self\r\n");
      (void)cal_class->load_RF_IF1_band_cal_from_file(file.c_str());
      return true;
    }
  }
  if (tables == nullptr || tables->empty()) {
    cal_class->set_cal_status(CAL_STATUS_FALSE);
    return true;
  }

  cal_class->calMode(CAL_RF_IF1_BAND);
  cal_class->set_cal_status(CAL_STATUS_ING);
  bool result = true;
  for (CCalFile::IF_band_table_t& tb : *tables) {
    // Comparing rounded values lets IF frequencies match despite fractions of a hertz.
    if (!(i_freq <= 0 || std::llround(tb.IF_freq) == std::llround(i_freq))) continue;
    const uint64_t start = now_ms();
    // Entry e belongs to the offset start_offset + e * step.
    double o = tb.start_offset;
    for (size_t e = 0; e < tb.table.size() && result; ++e) {
      fpga_cfg.cal.IF_index = tb.IF_index;
      // The register holds 32 bits; an offset beyond them (the RF front end's built-in first-IF table starts
      // 5.383 GHz out) saturates, as the board's conversion does, where a plain cast is undefined (the host
      // gave INT_MIN).
      fpga_cfg.cal.IF_offset = cal_num::to_i32(o);
      const int rc = cal_value(c, start, &tb.table[e], false);
      if (rc < 0) {
        cal_class->calMode(CAL_NONE);
        LOG_ERR("time out:%d\r\n", int(CAL_TIMEOUT_MS));
        cal_class->set_cal_status(CAL_STATUS_FALSE);
        return false;
      }
      if (rc == 0) {
        result = false;
        break;
      }
      o += tb.step;
    }
    // This also runs after a failure. The failed table and the selected ones after it are then set
    // to 0 dB, while tables finished earlier keep their values.
    if (!tb.table.empty()) {
      // The reference is the entry one step before offset zero: a start of -10 MHz with 1 MHz
      // steps gives 10 - 1 = 9, the entry at -1 MHz. A step of 0 or less takes entry 0 and avoids
      // the division.
      size_t r = tb.step > 0 ? size_t(std::max(0.0, std::floor(double(std::llround(std::fabs(tb.start_offset))) / tb.step) - 1))
                             : 0;
      // A start offset far outside the table would point past its end, so the last entry is taken
      // instead.
      r = std::min(r, tb.table.size() - 1);
      // Copied, because the loop changes this entry as well. Corrections are held to 10 dB either
      // way.
      const float ref = tb.table[r];
      for (float& v : tb.table) v = result ? std::clamp(v - ref, -10.0f, 10.0f) : 0.0f;
    }
    if (i_freq > 0 && result) {
      cal_class->Save_RF_IF1_band_to_file();
      break;
    }
  }
  cal_class->calMode(CAL_NONE);
  cal_class->set_cal_status(result ? CAL_STATUS_OK : CAL_STATUS_FALSE);
  return result;
}

// Sweeps the tracking generator's range in up to ten segments at -30 dBm, collects the deviation
// of every received point and accepts the calibration by the lowest one.
void mtd_meas::Cal_TG(const parm_corr_t* corr, uint8_t corr_num) {
  if (cal_class == nullptr || fpga == nullptr) return;
  constexpr uint32_t SEG_PTS = 2000;
  constexpr uint32_t SEG_NUM = 10;
  constexpr float TG_LEVEL = -30;
  constexpr uint32_t READS_MAX = 2000;
  const double tg_max = std::round(fpga->attribute.TG_freq_max);
  const double edges[SEG_NUM] = {1e6, 10e6, 100e6, 1e9, 2e9, 3e9, 4e9, 5e9, 6e9, tg_max - 500e3};
  // Points up to this frequency are stored but not judged.
  const double accept = fpga_dev::rf_mode == 7436 ? 10e6 : 100e3;

  fpga_cfg.init();
  param_set_t& s = fpga_cfg.set;
  s.sweep.sw_time = 2;
  s.sweep.swt_auto = true;
  s.sweep.points = SEG_PTS;
  s.sweep.sw_type = 0;
  s.sweep.swt_rule = false;
  s.ampt.att = 10;
  s.ampt.amp = false;
  s.ampt.load = 50;
  s.BW.filter = false;
  s.freq.offset = 0;
  s.det.state.all = 0;
  s.det.state.POS = 1;
  s.TG.sw = true;
  s.TG.power = TG_LEVEL;
  s.TG.offset = 0;
  fpga_cfg.trig.init();
  fpga_cfg.data_fmt = FPGA::SW_SA;
  fpga_cfg.calTGFlag = true;

  trace_frame_t* w = trace_frame;
  w->info.status.pt_idx = 0;
  w->trace[0].attr.update = true;
  w->trace[0].attr.type = TRACE_TYPE_CLEAR;
  w->trace[0].attr.det = TRACE_DET_POSI;
  cal_class->set_cal_status(CAL_STATUS_ING);

  std::vector<CCalFile::freqCal_t> table;
  table.reserve(SEG_NUM * SEG_PTS);
  double start = fpga_dev::rf_mode == 2615 ? 100e3 : 9e3;
  bool last = false;
  for (uint32_t k = 0; k < SEG_NUM && !last; ++k) {
    double stop = edges[k];
    if (k > 0) start = edges[k - 1];
    // With a maximum of 3.2 GHz the segment ending at 4 GHz is cut to 3.1995 GHz and becomes the
    // last.
    if (stop > tg_max) {
      stop = tg_max - 500e3;
      last = true;
    }
    // The cut can fall below the segment's start: a maximum of 3.0002 GHz gives a stop of 2.9997
    // GHz after a start of 3 GHz, and nothing is left to sweep.
    if (stop < start) break;
    s.freq.start = start;
    s.freq.stop = stop;
    // The first segment begins at a few kilohertz and needs the narrow filter; 100 kHz would cover
    // its lower end whole.
    s.BW.rbw = s.BW.vbw = k == 0 ? 3e3 : 100e3;
    // s refers to the device settings, so the frame needs a new copy per segment; the amplitude
    // conversion below reads the frame's.
    w->info.set = s;
    // The correction data and the IF gain depend on the frequency range and must be renewed before
    // the reset that starts the segment.
    if (pcalData != nullptr) {
      fpga->IF_gain = cal_class->refresh_cal_data(std::llround(start), std::llround(stop), SEG_PTS, uint8_t(s.ampt.att),
                                                  false, pcalData, MTD_CAL_PTS, -1);
      fpga->cal_IF_gain = cal_class->get_IF_gain_cal_data(fpga->IF_gain);
    }
    corr_data_update(start, stop, SEG_PTS, corr_data, corr, corr_num);
    (void)fpga->reset(cal_class, &fpga_cfg, &fpga_frame, nullptr);
    uint32_t reads = 0;
    for (;;) {
      (void)fpga->stream_read(&fpga_frame);
      if (fpga_frame.stream.completed) break;
      usleep(1000);
      // Counted in reads with 1 ms of sleep each, so at least two seconds pass before it gives up.
      // This segment then becomes the last.
      if (++reads > READS_MAX) {
        LOG_ERR("cal tg time out\r\n");
        last = true;
        break;
      }
    }
    const uint32_t n = std::min({fpga_frame.stream.pt_idx, fpga_frame.stream.cap_num, SEG_PTS});
    // Must agree with the load of 50 set above.
    const double z = 50;
    for (uint32_t i = 0; i < n; ++i) {
      const double v = fpga_frame.stream.data[i].sa.pos;
      w->amp_watt[0][i] = float(v * v / z);
    }
    trace_amplitude_conver(w->info, w->amp_watt[0], w->trace[0].buff, 0, int32_t(n));
    for (uint32_t j = 0; j < n; ++j) {
      // Dividing by SEG_PTS - 1 puts the last point exactly on stop, so neighbouring segments both
      // hold their common edge.
      const double fj = start + j * (stop - start) / (SEG_PTS - 1);
      // The deviation in dB from the set level: -31.5 dBm is stored as -1.5.
      table.push_back({fj, w->trace[0].buff[j] - TG_LEVEL, 0});
    }
  }

  double worst_f = 100;
  float worst = 100;
  for (const auto& e : table) {
    // Only a shortfall counts; a level above -30 dBm does not fail the calibration.
    if (e.freq > accept && e.diff < worst) {
      worst = e.diff;
      worst_f = e.freq;
    }
  }
  // No judged point may lie more than 2 dB low, that is below -32 dBm. The table is saved only in
  // that case.
  if (worst >= -2) {
    Logger::sys_add_fmt(Logger::Inf, "跟踪源校准成功");
    CCalFile::SaveTGCalToFlie(table.data(), uint32_t(std::min<size_t>(table.size(), SEG_NUM * SEG_PTS)));
    cal_class->set_cal_status(CAL_STATUS_OK);
  } else {
    Logger::sys_add_fmt(Logger::Err, "跟踪源校准失败 频率:%f kHz -> %f dBm", worst_f / 1e3, double(worst));
    cal_class->set_cal_status(CAL_STATUS_FALSE);
  }
}

// ---- diagnostic dump -------------------------------------------------------------------------------

int mtd_meas::save_data_to_file(const char* name, const std::vector<std::string>& labels,
                                const std::vector<const float*>& columns, size_t rows, const char* title) {
  // Only plain names: the dump stays inside its folder.
  if (name == nullptr || fs::name_valid(name) != 0) {
    LOG_ERR("refused file name \"%s\"\r\n", name != nullptr ? name : "(null)");
    return -22;
  }
  // Checked before the old file is removed, so a refused call leaves it in place.
  for (const float* c : columns) {
    if (c == nullptr && rows > 0) {
      LOG_ERR("no data for \"%s\"\r\n", name);
      return -22;
    }
  }
  const std::string target = std::string("/mnt/nfs/") + name;
  // The mapped path is the one opened; the log messages show the unmapped target.
  const std::string file = plat::path(target);
  (void)unlink(file.c_str());
  fs::written_file out(file);
  FILE* fp = out.open("wb+");
  if (fp == nullptr) {
    LOG_ERR("open \"%s\" failed: %s\r\n", target.c_str(), std::strerror(errno));
    return -5;
  }
  if (title != nullptr) std::fputs(title, fp);
  std::string line;
  // The header follows the labels and the rows follow the columns; the two counts are not
  // compared, so the caller must keep them equal.
  for (size_t k = 0; k < labels.size(); ++k) {
    if (k > 0) line += ',';
    line += labels[k];
  }
  line += '\n';
  std::fputs(line.c_str(), fp);
  for (size_t r = 0; r < rows; ++r) {
    line.clear();
    for (size_t k = 0; k < columns.size(); ++k) {
      if (k > 0) line += ',';
      line += parm_base::doub_to_str(double(columns[k][r]), 12);
    }
    line += '\n';
    std::fputs(line.c_str(), fp);
  }
  // The single fputs calls are not checked; the result of finish() decides whether the dump
  // succeeded.
  const bool ok = out.finish() == 0;
  if (!ok) {
    LOG_ERR("write \"%s\" failed\r\n", target.c_str());
    return -5;
  }
  LOG_INF("save data to \"%s\"\r\n", target.c_str());
  return 0;
}
