// The VSA engine on the simulated instrument: scene -> engine -> published result, with the engine's
// own thread, queue and device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "hardware/cal_file.h"
#include "measure/mtd_vsa.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/vsa/param_vsa_freq.h"
#include "parameter/vsa/param_vsa_marker.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_sw.h"
#include "parameter/vsa/param_vsa_trace.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/vsa_scenes.h"

namespace test_vsa_engine {
namespace {

class VsaEngine : public model_root::engine_test<mtd_vsa, mtd_vsa_result_t> {
 protected:
  // The checks below read many passes of long captures, which a sanitizer build demodulates slowly:
  // the demodulation is not held to its share of a core here.
  void SetUp() override {
    engine_test::SetUp();
    mtd_meas::set_iq_duty(1.0);
  }
  void TearDown() override {
    engine_test::TearDown();
    mtd_meas::set_iq_duty(0);
  }
  // n published passes with demodulated data, each awaited on its own (wait_result's bound): a capture of
  // noise runs every search of the chain, which takes a sanitizer build seconds over 2048 symbols, so a
  // bound on all n together would count the passes rather than follow them.
  bool passes(int n) {
    for (int i = 0; i < n; ++i)
      if (!wait_result([](const mtd_vsa_result_t& r) { return r.vsa.cap.time_trace[10].re != 0.0f; })) return false;
    return true;
  }
  // Hands each of n published passes with demodulated data to seen, each awaited on its own.
  bool each_pass(int n, const std::function<void(const mtd_vsa_result_t&)>& seen) {
    for (int i = 0; i < n; ++i) {
      if (!passes(1)) return false;
      seen(*result_);
    }
    return true;
  }
};

}  // namespace

namespace {

// Reaches the engine's thread and capture arrays from the test without deriving an engine (a derived
// object would change its type while the engine's thread already runs).
struct vsa_access : mtd_vsa {
  static void join(mtd_vsa& e) { (e.*&vsa_access::thread_cancel)(); }
  static const std::vector<float>& fpga_i(const mtd_vsa& e) { return e.*&vsa_access::i_dat; }
  static const std::vector<float>& fpga_q(const mtd_vsa& e) { return e.*&vsa_access::q_dat; }
};

std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

}  // namespace

TEST_F(VsaEngine, QamCarrierIsCapturedAndDemodulated) {
  start(R"({"noise_dbm_hz": -160, "signals": [{"type": "qam", "freq": 1e6, "level": -20, "symbol_rate": 64e3,
            "order": 16, "rolloff": 0.22}]})",
        vsa_record(1e6, 64));
  ASSERT_TRUE(passes(3));
  const vsa_data_t& v = result_->vsa;
  EXPECT_EQ(v.cap.time_size, 1536u);  // 64 symbols x 1.2 at 1.28 MHz
  EXPECT_EQ(v.cap.freq_size, 2048u);
  EXPECT_EQ(v.dem.size_time, 253u);
  EXPECT_EQ(v.dem.size_freq, 256u);
  EXPECT_GE(engine_->sample_rate(), 2 * 1.28e6 - 1);
  // The capture holds the carrier's power: -20 dBm into 50 ohm is 0.1 V rms.
  double p = 0;
  for (uint32_t k = 0; k < v.cap.time_size; ++k) p += double(v.cap.time_trace[k].re) * v.cap.time_trace[k].re +
                                                    double(v.cap.time_trace[k].im) * v.cap.time_trace[k].im;
  EXPECT_NEAR(10 * std::log10(p / v.cap.time_size / 2 / 50 * 1000), -20, 1.5);
  for (uint32_t k = 0; k < 64; ++k) ASSERT_LT(v.dem.symbol[k], 16u);
  EXPECT_TRUE(std::isfinite(v.numberic.EVM.rms));
}

// What an engine publishes before it has demodulated a capture (here: with no device, it never captures)
// holds no figures: the readers show dashes, not a 0 % EVM.
TEST_F(VsaEngine, AResultBeforeTheFirstDemodulationHoldsNoFigures) {
  engine_ = std::make_unique<mtd_vsa>(vsa_record(1e6, 16), nullptr, nullptr);
  ASSERT_EQ(engine_->get_result_buff(result_.get(), sizeof(mtd_vsa_result_t)), 0) << "the settings' publication";
  const vsa_data_t& v = result_->vsa;
  EXPECT_FALSE(demodulated(v));
  for (const vsa_err_t& e : {v.numberic.EVM, v.numberic.Emag, v.numberic.Epha}) {
    EXPECT_TRUE(std::isnan(e.rms));
    EXPECT_TRUE(std::isnan(e.max));
  }
}

// The longest a wait for a result allows between two steps is a capture of the symbols measured, taken
// no sooner than the pace after the last.
TEST_F(VsaEngine, TheLongestStepIsACapture) {
  for (const double rate : {64e3, 1e3}) {
    SCOPED_TRACE(rate);
    stop();
    constexpr uint32_t kSymbols = 500;
    start(R"({"noise_dbm_hz": -160, "signals": []})", format_record(2, 16, kSymbols, rate, 0.22));
    ASSERT_TRUE(model_root::wait_for([] { return mtd_meas::longest_step_s() > 0; }));
    const double symbols_s = kSymbols / rate;
    EXPECT_GE(mtd_meas::longest_step_s(), symbols_s);
    EXPECT_LT(mtd_meas::longest_step_s(), 2 * symbols_s + 0.1);
  }
}

TEST_F(VsaEngine, SingleRunStopsAfterOneCapture) {
  start(R"({"noise_dbm_hz": -160, "signals": [{"type": "qam", "freq": 1e6, "level": -20, "symbol_rate": 64e3}]})",
        vsa_record(1e6, 16));
  ASSERT_TRUE(passes(1));
  sync_msg_t m(SYNC_MSG_RUN_STATE);
  m.size = 1;
  m.data[0] = uint8_t(MEAS::SINGLE);
  ASSERT_EQ(ipc_msg_snd(parm_base::msg_fd[0], &m, int(m.text_len()), 4), 0);
  EXPECT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
}

// Each result handed over is a capture of its own, demodulated once; a stopped engine neither
// demodulates nor hands anything over, however often it goes round its loop, and on continuing the next
// capture is demodulated and handed over.
TEST_F(VsaEngine, EachCaptureIsHandedOverOnceAndAStoppedEngineComputesNothing) {
  start(R"({"noise_dbm_hz": -160, "signals": [{"type": "qam", "freq": 1e6, "level": -20, "symbol_rate": 64e3}]})",
        vsa_record(1e6, 16));
  ASSERT_TRUE(passes(1));
  uint64_t last = result_->data.info.uuid;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(wait_result([](const mtd_vsa_result_t&) { return true; }));
    EXPECT_GT(result_->data.info.uuid, last) << "result " << i << " repeats the one before";
    last = result_->data.info.uuid;
  }
  EXPECT_GE(engine_->iq_passes(), 4u);

  const uint8_t stop = MEAS::STOP, run = MEAS::CONTINUE;
  send(SYNC_MSG_RUN_STATE, &stop, 1);
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_vsa_result_t));
  const uint64_t held = engine_->iq_passes();
  const uint64_t held_uuid = result_->data.info.uuid;
  // Each settle ends inside a later turn of the loop, so the turns between them ran whole.
  ASSERT_TRUE(settle());
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine_->iq_passes(), held);
  EXPECT_EQ(engine_->get_result_buff(result_.get(), sizeof(mtd_vsa_result_t)), -11) << "a held result handed over again";

  send(SYNC_MSG_RUN_STATE, &run, 1);
  ASSERT_TRUE(wait_result([&](const mtd_vsa_result_t& r) { return r.data.info.uuid > held_uuid; }));
  EXPECT_GT(engine_->iq_passes(), held);
  EXPECT_NE(result_->vsa.cap.time_trace[10].re, 0.0f);
}

// The scene changed while the engine runs: the captures that follow hold the new carrier, within a few
// results handed over (the one being demodulated may predate the change).
TEST_F(VsaEngine, ASceneChangeShowsInTheNextCaptures) {
  const char* scene = R"({"noise_dbm_hz": -160, "signals": [{"type": "qam", "freq": 1e6, "level": %g,
                          "symbol_rate": 64e3}]})";
  char text[256];
  std::snprintf(text, sizeof text, scene, -20.0);
  start(text, vsa_record(1e6, 16));
  auto captured_dbm = [](const mtd_vsa_result_t& r) {
    const vsa_data_t& v = r.vsa;
    double p = 0;
    for (uint32_t k = 0; k < v.cap.time_size; ++k)
      p += double(v.cap.time_trace[k].re) * v.cap.time_trace[k].re +
           double(v.cap.time_trace[k].im) * v.cap.time_trace[k].im;
    return v.cap.time_size ? 10 * std::log10(p / v.cap.time_size / 2 / 50 * 1000) : -INFINITY;
  };
  ASSERT_TRUE(passes(1));
  for (const double level : {-35.5, -26.0}) {
    SCOPED_TRACE(level);
    std::snprintf(text, sizeof text, scene, level);
    write_scene(text);
    int handed = 0;
    ASSERT_TRUE(wait_result([&](const mtd_vsa_result_t& r) {
      ++handed;
      return std::fabs(captured_dbm(r) - level) < 1.5;
    }));
    EXPECT_LE(handed, 3) << "results handed over before the new carrier showed";
  }
}

// Settings that arrive while the engine is stopped wait for the next run.
TEST_F(VsaEngine, SettingsWhileStoppedApplyOnResume) {
  start(R"({"noise_dbm_hz": -160, "signals": [{"type": "qam", "freq": 1e6, "level": -20, "symbol_rate": 64e3}]})",
        vsa_record(1e6, 16));
  ASSERT_TRUE(passes(1));
  const uint8_t stop = MEAS::STOP, run = MEAS::CONTINUE;
  send(SYNC_MSG_RUN_STATE, &stop, 1);
  const param_VSA_t wider = vsa_record(1e6, 32);
  send(SYNC_MSG_PARAM, &wider, sizeof(wider));
  // Once the stopped engine has taken both and gone on, it still shows the old sizes.
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_vsa_result_t));
  EXPECT_EQ(result_->vsa.dem.size_time, 61u);
  send(SYNC_MSG_RUN_STATE, &run, 1);
  EXPECT_TRUE(wait_result([](const mtd_vsa_result_t& r) { return r.vsa.dem.size_time == 31u * 4 + 1; }));
}

namespace {


// The phase error at the symbol instants, as published (each within half a turn).
double symbol_phase_rms(const vsa_data_t& v, uint32_t nsym) {
  double sum = 0;
  for (uint32_t i = 0; i < nsym; ++i) {
    const double p = v.dem.pha_time[i * 4].re;
    sum += p * p;
  }
  return std::sqrt(sum / nsym);
}

}  // namespace

// Clean carriers read clean wherever their symbols fall against the capture and with a symbol clock
// 20 ppm off the set rate, whatever their carrier phase and offset. The phase error is what the same
// error vectors make of the innermost points (a third of the outer magnitude for 16-QAM): a fixed
// bound of half a degree on it failed now and then for 16-QAM, whose reading varies with the symbols
// each capture carries.
TEST_F(VsaEngine, CleanCarriersReadCleanAtAnySymbolPhase) {
  struct case_t {
    const char* kind;
    uint8_t type, order;
    double inner;  // magnitude of the innermost points against the outer
  };
  const case_t cases[] = {{"psk", 1, 4, 1.0}, {"psk", 1, 8, 1.0}, {"qam", 2, 16, 1.0 / 3}};
  const double carrier_hz[] = {0, 1000, -1000};
  int run = 0;
  for (const auto& c : cases) {
    for (int p = 0; p < 8; ++p) {
      for (const double rate_err : {0.0, 20e-6}) {
        const double f = carrier_hz[run++ % 3];
        SCOPED_TRACE(testing::Message() << c.kind << int(c.order) << " at " << p << "/8 symbol, " << rate_err * 1e6
                                        << " ppm, " << f << " Hz");
        start(digital_scene(c.kind, c.order, -20, 1e6 + f, -170, 64, p * 0.5, rate_err),
              format_record(c.type, c.order, 64));
        ASSERT_TRUE(passes(1));
        const vsa_data_t& v = result_->vsa;
        EXPECT_LT(v.numberic.EVM.rms, 0.01f);
        EXPECT_LT(symbol_phase_rms(v, 64), 180 / M_PI * v.numberic.EVM.rms / c.inner * 1.5);
        vsa_access::join(*engine_);  // the timing found stays put for reading
        EXPECT_FALSE(engine_->timing_fixed_grid);
        EXPECT_NEAR(std::remainder(engine_->timing_offset - p / 8.0, 1.0), 0.0, 0.02);
        engine_.reset();
        cal_.reset();
        dev_.reset();
        drain_gui();
      }
    }
  }
}

// Clean carriers read clean at every length, on the coarse frequency estimate's 7.8 Hz grid and
// between its steps, wherever their symbols fall: the carrier loop starts locked instead of pulling in
// across the capture, a capture of 2048 symbols arrives whole, and the phase error stays within half a
// turn. What they read is the floor of the 16-symbol root-raised-cosine matched filter at a roll-off of
// 0.22 (its cut tails against the transmitter's uncut pulse): 16-QAM 0.22 % and QPSK 0.30 % at 256 and
// 2048 symbols, up to 0.27 % and 0.34 % at 16, where the few symbols scatter more.
TEST_F(VsaEngine, CleanCarriersReadTheFilterFloorAtEveryLengthAndOffset) {
  struct format_t {
    const char* kind;
    uint8_t type, order;
    double inner;         // magnitude of the innermost points against the outer
    double bound[3];      // EVM rms at 16, 256 and 2048 symbols
  };
  const format_t formats[] = {{"qam", 2, 16, 1.0 / 3, {0.01, 0.005, 0.005}}, {"psk", 1, 4, 1.0, {0.01, 0.005, 0.005}}};
  const uint32_t lengths[] = {16, 256, 2048};
  const double carrier_hz[] = {0.0, 1000.0, 3.90625, -2496.1};  // two on the grid, two between its steps
  for (const format_t& f : formats) {
    float lo = 1, hi = 0;  // over the 2048-symbol rows
    int row = 0;
    for (int l = 0; l < 3; ++l) {
      for (const double hz : carrier_hz) {
        const double offset = (row++ % 3) * 0.7;  // demodulation samples off the grid
        SCOPED_TRACE(testing::Message() << f.kind << int(f.order) << ", " << lengths[l] << " symbols, " << hz
                                        << " Hz, symbols " << offset << " samples off");
        start(digital_scene(f.kind, f.order, -20, 1e6 + hz, -170, lengths[l], offset),
              format_record(f.type, f.order, lengths[l]));
        ASSERT_TRUE(passes(1));
        const vsa_data_t& v = result_->vsa;
        const float evm = v.numberic.EVM.rms;
        EXPECT_LT(evm, f.bound[l]);
        if (lengths[l] == 2048) lo = std::min(lo, evm), hi = std::max(hi, evm);
        for (uint32_t k = 0; k < v.dem.size_time; ++k)
          ASSERT_TRUE(v.dem.pha_time[k].re > -180.0f && v.dem.pha_time[k].re <= 180.0f) << k;
        EXPECT_LT(v.numberic.Epha.rms, 180 / M_PI * evm / f.inner * 1.5);
        engine_.reset();
        cal_.reset();
        dev_.reset();
        drain_gui();
      }
    }
    EXPECT_LT(hi, lo * 1.02f) << f.kind << ": the carrier or the symbol timing still shows at 2048 symbols";
  }
}

// Carriers whose symbols run on the simulator's own time line (no symbol phase: the clock and the
// carrier phase are anything at the capture start) read clean too, the phase error included: about
// one QPSK capture in 50 had a transition pass near zero on the other side of its reference, and
// the phase error, unwrapped along the samples, kept a whole turn from there on.
TEST_F(VsaEngine, CarriersOnTheirOwnClockReadClean) {
  struct case_t {
    const char* kind;
    uint8_t type, order;
    int captures;
  };
  const case_t cases[] = {{"psk", 1, 4, 60}, {"qam", 2, 16, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    start(digital_scene(c.kind, c.order, -20, 1e6, -170, 256, NAN), format_record(c.type, c.order, 256));
    // Several captures, each with its own symbol phase.
    float worst = 0, worst_phase = 0;
    ASSERT_TRUE(each_pass(c.captures, [&](const mtd_vsa_result_t& r) {
      worst = std::max(worst, r.vsa.numberic.EVM.rms);
      if (c.type == 1) worst_phase = std::max(worst_phase, r.vsa.numberic.Epha.rms);
    }));
    EXPECT_LT(worst, 0.01f);
    EXPECT_LT(worst_phase, 1.0f);
    stop();
    drain_gui();
  }
}

// Carriers on the simulator's own time line (no symbol phase: their symbol clock and carrier phase
// are anything at each capture's start) at symbol rates that do not divide the sample rates, every
// roll-off, carrier offsets up to half a per cent of the symbol rate, over the shortest window and
// the longest: every capture reads clean (each capture of a row has its own timing and phase), the
// carrier offset found is the scene's, and the capture holds the carrier's power. Over 16 symbols
// 16-QAM read up to 17 % about one capture in ten (a timing or carrier taken from the data), and over
// 2048 symbols 8-PSK read 3 to 6 % (the carrier loop dragged its points); a 16-symbol window filtered
// its first symbols against zeros before the capture.
TEST_F(VsaEngine, RunningCarriersReadCleanAtEveryRateRollOffAndLength) {
  struct row_t {
    const char* kind;
    uint8_t type, order;
    double rate, rolloff;
    uint32_t nsym;
    double bound;  // EVM rms, fraction of the outer point
  };
  // A roll-off of 0.22 is the hardest: there the 16-symbol root-raised-cosine matched filter's cut tails
  // leave a floor of 0.22 % (16-QAM) to 0.30 % (PSK) over 2048 symbols, at 0.5 only 0.04 %; at 1.7
  // Msym/s, a rate the sample rates do not divide, up to 0.42 %. Over 16 symbols the worst of three
  // captures scatters with the symbols each carries: in 18 runs 8-PSK at 123.4 ksym/s and 0.22 read
  // 0.35 % or 0.68 to 0.80 %, QPSK there 0.24 to 0.30 % and once 0.90 %.
  const row_t rows[] = {
      {"qam", 2, 16, 64e3, 0.22, 16, 0.01},      {"qam", 2, 16, 123.4e3, 0.35, 16, 0.01},
      {"qam", 2, 16, 1.7e6, 0.5, 16, 0.01},      {"psk", 1, 4, 64e3, 0.35, 16, 0.01},
      {"psk", 1, 4, 123.4e3, 0.22, 16, 0.01},    {"psk", 1, 4, 1.7e6, 0.22, 16, 0.01},
      {"psk", 1, 8, 64e3, 0.5, 16, 0.01},        {"psk", 1, 8, 123.4e3, 0.22, 16, 0.01},
      {"psk", 1, 8, 1.7e6, 0.35, 16, 0.01},      {"qam", 2, 16, 64e3, 0.22, 2048, 0.005},
      {"qam", 2, 16, 1.7e6, 0.35, 2048, 0.005},  {"psk", 1, 4, 123.4e3, 0.22, 2048, 0.005},
      {"psk", 1, 4, 64e3, 0.5, 2048, 0.005},     {"psk", 1, 8, 64e3, 0.22, 2048, 0.005},
      {"psk", 1, 8, 1.7e6, 0.5, 2048, 0.005},    {"qam", 2, 16, 123.4e3, 0.5, 2048, 0.005},
  };
  std::mt19937 rng(73);
  std::uniform_real_distribution<double> offset(-0.005, 0.005);
  const double level = -30;
  for (const row_t& r : rows) {
    const double f = offset(rng) * r.rate;
    SCOPED_TRACE(testing::Message() << r.kind << int(r.order) << " at " << r.rate << " sym/s, roll-off " << r.rolloff
                                    << ", " << r.nsym << " symbols, " << f << " Hz off");
    start(running_scene(r.kind, r.order, level, 1e6 + f, -170, r.rate, r.rolloff),
          format_record(r.type, r.order, r.nsym, r.rate, r.rolloff));
    float worst = 0;
    double power_db = 0;
    ASSERT_TRUE(each_pass(3, [&](const mtd_vsa_result_t& x) {
      const float evm = x.vsa.numberic.EVM.rms;
      worst = std::isfinite(evm) ? std::max(worst, evm) : 1.0f;
      double p = 0;
      for (uint32_t k = 0; k < x.vsa.cap.time_size; ++k)
        p += double(x.vsa.cap.time_trace[k].re) * x.vsa.cap.time_trace[k].re +
             double(x.vsa.cap.time_trace[k].im) * x.vsa.cap.time_trace[k].im;
      power_db = 10 * std::log10(p / x.vsa.cap.time_size / 2 / 50 * 1000);
    }));
    EXPECT_LT(worst, r.bound);
    // Over a few symbols the power follows the symbols drawn.
    if (r.nsym >= 64) {
      EXPECT_NEAR(power_db, level, 0.2) << "the capture holds the carrier's power";
    }
    vsa_access::join(*engine_);
    EXPECT_FALSE(engine_->timing_fixed_grid);
    // The offset is found to a small part of the symbol rate over a few symbols, within a hertz or so
    // over many.
    EXPECT_NEAR(engine_->carrier_freq_offset, f, r.nsym < 64 ? 2e-3 * r.rate : 2e-5 * r.rate);
    stop();
    drain_gui();
  }
}

// What a user may well point the mode at: noise alone, a carrier of another format than the one set, a
// symbol rate far from the setting. The chain decides something and every figure it publishes is a
// number (the summary prints them as they are: a NaN read "nan").
TEST_F(VsaEngine, NoiseOtherFormatsAndOtherRatesPublishFiniteFigures) {
  struct row_t {
    const char* what;
    std::string scene;
    uint8_t type, order;
  };
  const row_t rows[] = {
      {"noise alone", R"({"noise_dbm_hz": -120, "signals": []})", 2, 16},
      {"8-PSK read as 16-QAM", running_scene("psk", 8, -30, 1e6, -170, 64e3, 0.22), 2, 16},
      {"16-QAM read as QPSK", running_scene("qam", 16, -30, 1e6, -170, 64e3, 0.22), 1, 4},
      {"16-QAM at 1.25 times the rate", running_scene("qam", 16, -30, 1e6, -170, 80e3, 0.22), 2, 16},
      {"QPSK at 0.3 times the rate", running_scene("psk", 4, -30, 1e6, -170, 19.2e3, 0.22), 1, 4},
  };
  for (const row_t& r : rows) {
    for (const uint32_t nsym : {16u, 2048u}) {
      SCOPED_TRACE(testing::Message() << r.what << ", " << nsym << " symbols");
      start(r.scene, format_record(r.type, r.order, nsym));
      ASSERT_TRUE(passes(2));
      const auto& e = result_->vsa.numberic;
      for (const vsa_err_t& f : {e.EVM, e.Emag, e.Epha}) {
        EXPECT_TRUE(std::isfinite(f.rms) && std::isfinite(f.max)) << f.rms << " " << f.max;
        EXPECT_LT(f.idx, nsym);
      }
      for (uint32_t k = 0; k < result_->vsa.dem.size_time; ++k)
        ASSERT_TRUE(std::isfinite(result_->vsa.dem.meas_time[k].re) && std::isfinite(result_->vsa.dem.meas_time[k].im))
            << k;
      engine_.reset();
      cal_.reset();
      dev_.reset();
      drain_gui();
    }
  }
}

// A 2-FSK carrier is decided by the real part of its baseband signal, so it does not read clean; but
// its symbol instants are found from its frequency, and it reads the same figure wherever they fall.
TEST_F(VsaEngine, FskReadsTheSameFigureAtAnySymbolPhase) {
  float on_grid = 0;
  for (int p = 0; p < 8; ++p) {
    SCOPED_TRACE(testing::Message() << p << "/8 symbol");
    start(digital_scene("fsk", 2, -20, 1e6, -170, 512, p * 0.5), format_record(0, 2, 512));
    ASSERT_TRUE(passes(1));
    const float evm = result_->vsa.numberic.EVM.rms;
    ASSERT_TRUE(std::isfinite(evm));
    if (p == 0)
      on_grid = evm;
    else
      EXPECT_NEAR(evm, on_grid, 0.05 * on_grid);
    vsa_access::join(*engine_);
    EXPECT_NEAR(std::remainder(engine_->timing_offset - p / 8.0, 1.0), 0.0, 0.05);
    stop();
    drain_gui();
  }
}

// Noise reads as the EVM its SNR gives. With a noise density N0 under a carrier of power P at symbol
// rate rb, the matched filter leaves Es/N0 = P / (N0 rb) at the symbol instants, so the error is
// 1/sqrt(Es/N0) of the constellation's rms magnitude: rms/peak of that against the outer point, as the
// chain reports it (1 for QPSK, sqrt(10/18) for 16-QAM). 512 symbols keep the reading's own scatter
// to a few percent.
TEST_F(VsaEngine, NoiseReadsTheEvmOfItsSnr) {
  struct case_t {
    const char* kind;
    uint8_t type, order;
    double rms_to_peak;
    double evm_rms;  // set by the noise density
    double offset;   // symbols' demodulation samples after the chain's grid
  };
  const case_t cases[] = {{"psk", 1, 4, 1.0, 0.05, 0},    {"qam", 2, 16, std::sqrt(10.0 / 18.0), 0.05, 0},
                          {"psk", 1, 4, 1.0, 0.03, 1.3},  {"qam", 2, 16, std::sqrt(10.0 / 18.0), 0.03, 2.6}};
  const double level = -20, rb = 64e3;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.evm_rms);
    const double noise = level + 20 * std::log10(c.evm_rms) - 10 * std::log10(rb);
    start(digital_scene(c.kind, c.order, level, 1e6, noise, 512, c.offset), format_record(c.type, c.order, 512));
    ASSERT_TRUE(passes(2));
    const double expected = c.evm_rms * c.rms_to_peak;
    EXPECT_NEAR(result_->vsa.numberic.EVM.rms, expected, 0.1 * expected);
    stop();
    drain_gui();
  }
}

// Message 14 dumps the stopped engine's last capture at each stage of the chain, one CSV file per stage.
TEST_F(VsaEngine, DumpMessageWritesTheFourStagesOfTheLastCapture) {
  dev_ = model_root::device((dir_ / "scene.json").string(),
                            R"({"noise_dbm_hz": -160, "signals": [{"type": "qam", "freq": 1e6, "level": -20,
                                "symbol_rate": 64e3}]})");
  cal_ = model_root::calibration(dev_.get());
  auto e = std::make_unique<mtd_vsa>(vsa_record(1e6, 16), dev_.get(), cal_.get());
  ASSERT_TRUE(model_root::wait_for([&] {
    return e->get_result_buff(result_.get(), sizeof(mtd_vsa_result_t)) == 0 && result_->vsa.cap.time_trace[10].re != 0.0f;
  }));
  const uint8_t stop = MEAS::STOP;
  model_root::send(SYNC_MSG_RUN_STATE, &stop, 1);
  ASSERT_TRUE(model_root::wait_for([&] { return e->get_run_state() == MEAS::STOP; }));

  std::filesystem::create_directories(plat::path("/mnt/nfs"));
  const std::string dir = plat::path("/mnt/nfs/");
  model_root::send(SYNC_MSG_DIAG, &stop, 0);
  (void)model_root::wait_for([&] { return std::filesystem::exists(dir + "kra_vsa_sync.csv"); });
  vsa_access::join(*e);  // the message has been handled once the thread is gone

  char title[512];
  std::snprintf(title, sizeof title, "FS:%s; fpga size:%zu, cap size:%u, dem size:%u, nor vol:%f; %s",
                parm_base::freq_to_str(e->fpga_sample_rate, -1, 8).c_str(), e->fpga_sample_size,
                e->vsa_size.cap_time_size, e->vsa_size.dmd_time_size, double(e->nor_vol), e->sync_text().c_str());
  EXPECT_NE(std::string(title).find("timing offset:"), std::string::npos) << title;
  struct stage_t {
    const char* file;
    const std::vector<float>& i;
    const std::vector<float>& q;
    size_t rows;
  };
  const stage_t stages[] = {
      {"kra_vsa_fpga.csv", vsa_access::fpga_i(*e), vsa_access::fpga_q(*e), e->fpga_sample_size},
      {"kra_vsa_cap.csv", e->resample_cap_i, e->resample_cap_q, size_t(e->resample_cap_n)},
      {"kra_vsa_dem.csv", e->resample_dem_i, e->resample_dem_q, size_t(e->resample_dem_n)},
      {"kra_vsa_sync.csv", e->sync_dem_i, e->sync_dem_q, size_t(e->resample_dem_n)},
  };
  for (const stage_t& s : stages) {
    SCOPED_TRACE(s.file);
    ASSERT_GT(s.rows, 10u);
    const std::vector<std::string> lines = file_lines(dir + s.file);
    ASSERT_EQ(lines.size(), s.rows + 2);
    EXPECT_EQ(lines[0], title);
    EXPECT_EQ(lines[1], "fpga_i,fpga_q");
    for (size_t r : {size_t(0), s.rows / 2, s.rows - 1})
      EXPECT_EQ(lines[r + 2], parm_base::doub_to_str(s.i[r], 12) + "," + parm_base::doub_to_str(s.q[r], 12)) << r;
  }
}

namespace {

// A VSA record as the mode's parameter objects leave it: the mode defaults, then the format, the symbol
// rate and the symbol count through the measurement object, over frequency and sweep objects centred on
// 1 MHz.
struct vsa_objects {
  param_VSA_t r{};
  std::unique_ptr<param_vsa_freq> freq;
  std::unique_ptr<param_vsa_sw> sw;
  std::unique_ptr<param_vsa_meas> meas;

  vsa_objects(uint8_t format, double rate, uint32_t nsym) {
    vsa_record_t& v = rec(r);
    v.freq.start = 0.5e6;
    v.freq.stop = 1.5e6;
    param_vsa_trace::variable_default(&v.trace);
    param_vsa_marker::default_variable(&v.mrk);
    param_vsa_meas::variable_default(&v.meas);
    freq = std::make_unique<param_vsa_freq>(&v.freq);
    sw = std::make_unique<param_vsa_sw>(&v.sw);
    meas = std::make_unique<param_vsa_meas>(&v.meas);
    meas->set_mod_fotmat(format);
    EXPECT_EQ(meas->set_rb(rate), 0);
    EXPECT_EQ(meas->set_syms(nsym), 0);
  }
};

}  // namespace

// The engine demodulates a record set through the parameter objects with the sizes those objects derive.
TEST_F(VsaEngine, ARecordSetThroughTheParameterObjectsReadsCleanAtTheirSizes) {
  struct case_t {
    const char* kind;
    uint8_t format, order;
  };
  const case_t cases[] = {{"psk", 6, 8}, {"qam", 8, 16}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.kind);
    vsa_objects o(c.format, 64e3, 64);
    start(digital_scene(c.kind, c.order, -20, 1e6, -170, 64, 0), o.r);
    ASSERT_TRUE(passes(3));
    const vsa_demod_size_t& want = o.meas->vsa_size;
    const vsa_data_t& v = result_->vsa;
    EXPECT_EQ(v.cap.time_size, want.cap_time_size);
    EXPECT_EQ(v.cap.freq_size, want.cap_fft_len);
    EXPECT_EQ(v.dem.size_time, want.dmd_time_size);
    EXPECT_EQ(v.dem.size_freq, want.dmd_fft_len);
    EXPECT_EQ(engine_->vsa_size.cap_fft_len, want.cap_fft_len);
    EXPECT_EQ(engine_->vsa_size.dmd_fft_len, want.dmd_fft_len);
    EXPECT_DOUBLE_EQ(engine_->vsa_size.cap_fs, want.cap_fs);
    EXPECT_LT(v.numberic.EVM.rms, 0.01f);
    stop();
    drain_gui();
  }
}

}  // namespace test_vsa_engine
