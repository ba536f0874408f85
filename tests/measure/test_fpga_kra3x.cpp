// The hardware FPGA device over the simulated register window and ring: identification, status, LEDs,
// counter, and the register sequences that program sweeps (checked write by write, RF area included).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "measure/mtd_meas.h"
#include "parameter/base/parm_ampt.h"
#include "physics/fpga_kra3x.h"
#include "physics/rf_36.h"
#include "physics/rf_84.h"
#include "physics/sim/sim_dma_device.h"
#include "physics/sim/sim_reg_window.h"
#include "platform/platform.h"

namespace test_fpga_kra3x {
namespace {

using namespace kra3x_reg;

constexpr uint32_t RING = 4u << 20;

struct device {
  explicit device(uint16_t board = sim_reg_window::board_36,
                  std::function<void(sim_reg_window&)> setup = {}) {
    auto w = std::make_unique<sim_reg_window>(board);
    win = w.get();
    if (setup) setup(*win);
    dev = std::make_unique<fpga_kra3x>(std::move(w), std::make_shared<sim_dma_device>(), RING);
    win->clear_log();
  }
  sim_reg_window* win;
  std::unique_ptr<fpga_kra3x> dev;
};

uint32_t ver(uint32_t a, uint32_t b, uint32_t c) { return (a << 24) | (b << 16) | c; }

TEST(Kra3xIdentity, VersionsAndBoard) {
  struct {
    uint16_t board;
    uint32_t rf_logic, rf_hw, if_hw;
    uint32_t RF_LG, RF_HW, IF_HW;
    bool tg, rf84;
  } cases[] = {
      // The 8.4 GHz board packs its logic version in nibbles: 0x31 is 3.1.0.
      {7484, 0x31, 0x0B, 5, ver(3, 1, 0), ver(1, 3, 0), ver(1, 5, 0), true, true},
      {7484, 0x31, 0x03, 5, ver(3, 1, 0), ver(1, 3, 0), ver(1, 5, 0), false, true},
      // Other boards give a decimal number: 123 is 1.2.3; the 3.6 GHz board always has a generator.
      {7436, 123, 0x02, 1, ver(1, 2, 3), ver(1, 2, 0), ver(1, 1, 0), true, false},
      {1234, 45, 0x01, 2, ver(0, 4, 5), ver(1, 1, 0), ver(1, 2, 0), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    device d(c.board, [&](sim_reg_window& w) {
      w.set_status(RF_LG, c.rf_logic);
      w.set_status(RF_HW, c.rf_hw);
      w.set_status(IF_HW, c.if_hw);
      w.set_status(IF_LG, 0x01020003);
    });
    FPGA::Attribute a = d.dev->get_attribute();
    EXPECT_EQ(a.RF_LG.ver_val, c.RF_LG);
    EXPECT_EQ(a.RF_HW.ver_val, c.RF_HW);
    EXPECT_EQ(a.IF_HW.ver_val, c.IF_HW);
    EXPECT_EQ(a.IF_LG.ver_val, 0x01020003u);
    EXPECT_EQ(a.TG_support, c.tg);
    EXPECT_FALSE(a.RT_support);
    EXPECT_EQ(a.IFFS_max, 25.6e6);
    EXPECT_EQ(a.IFBW_max, 12.8e6);
    EXPECT_EQ(fpga_dev::rf_mode, c.board);
    EXPECT_EQ(d.dev->rf_board_code(), c.board);
    EXPECT_EQ(dynamic_cast<rf_84*>(d.dev->prf) != nullptr, c.rf84);
    EXPECT_EQ(dynamic_cast<rf_36*>(d.dev->prf) != nullptr, !c.rf84);
    EXPECT_EQ(a.RF_freq_max, d.dev->prf->rf_max_freq);
    EXPECT_EQ(a.TG_freq_max, d.dev->prf->rf_max_TG_freq);
    EXPECT_EQ(d.dev->prf->hw_version, c.rf_hw & 7u);
    EXPECT_EQ(d.dev->dds_if_freq(), 12.8e6);
    EXPECT_EQ(fpga_dev::instance, d.dev.get());
  }
  EXPECT_EQ(fpga_dev::instance, nullptr);
}

TEST(Kra3xIdentity, ConstructionProgramsReferenceAndCompensation) {
  auto w = std::make_unique<sim_reg_window>();
  sim_reg_window* win = w.get();
  // Compensation word: sign bit, integer 42, fraction 2500 / 10000.
  win->set_status(COMPEN, 0x80000000u | (42u << 16) | 12500u);
  fpga_kra3x dev(std::move(w), std::make_shared<sim_dma_device>(), RING);
  EXPECT_DOUBLE_EQ(dev.read_compensate(), -42.25);
  EXPECT_FLOAT_EQ(sa_det_rbw_table[3].comp[1], -42.25f);
  EXPECT_FLOAT_EQ(FFT_rbw_table[13].comp[0], -42.25f);
  EXPECT_FLOAT_EQ(emi_cispr_rbw_table[2].comp[2], -42.25f);
  EXPECT_DOUBLE_EQ(SA_FFT_BW_table[10].comp, -42.25);
  // Selector sequence: detector shapes, FFT shapes, the three CISPR paths per row, then the FFT spans.
  std::vector<uint32_t> sel = win->writes_to(COMPEN_SEL);
  std::vector<uint32_t> want = {2, 0, 3, 1};
  for (int r = 0; r < 4; ++r) want.insert(want.end(), {5, 6, 7});
  want.push_back(4);
  EXPECT_EQ(sel, want);
  EXPECT_EQ(win->writes_to(FFT_SPAN).size(), 11u);
  EXPECT_EQ(win->writes_to(TG_CAL_ADDR), std::vector<uint32_t>{dev.prf->get_tg_cal_addr()});
  EXPECT_EQ(win->writes_to(0x040), std::vector<uint32_t>{0x93});
  EXPECT_EQ(win->writes_to(0x044), std::vector<uint32_t>{0x92});
  EXPECT_EQ(win->writes_to(0x048), std::vector<uint32_t>{0xA01});
  EXPECT_EQ(win->writes_to(0x04C), std::vector<uint32_t>{0x110004});
  for (auto& r : sa_det_rbw_table) r.comp[0] = r.comp[1] = 0;
  for (auto& r : FFT_rbw_table) r.comp[0] = r.comp[1] = 0;
  for (auto& r : emi_cispr_rbw_table) r.comp[0] = r.comp[1] = r.comp[2] = 0;
  for (auto& r : SA_FFT_BW_table) r.comp = 0;
}

// Nothing can run without the FPGA: a missing register window ends the program.
TEST(Kra3xIdentityDeathTest, NoWindowEndsTheProgram) {
  EXPECT_EXIT(fpga_kra3x(nullptr, std::make_shared<sim_dma_device>(), RING), ::testing::ExitedWithCode(255),
              "");
}

TEST(Kra3xIdentity, SelfTestLogsReadBackAndLocks) {
  device d;
  d.win->set_lo_lock(0x0C);  // LO1 and LO2
  d.win->set_status(XFER_CNT, (7u << 16) | 3u);
  EXPECT_EQ(d.dev->fpga_test(), 0);
  std::vector<std::string> lines;
  fpga_dev::log.load()->traverse(
      true, [&](void*, Logger::log_t* e, int) { lines.push_back(e->cont); }, nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"write test:ok FPGA_STATE = 0x0", "LO1 :1 LO2 :1 LO3 :0 ",
                                             "ps2pl:3 pl2ps:7"}));
  // During a calibration the self-test stays away from the registers.
  d.dev->fpga->cal.calflag = CAL_IF_GAIN;
  d.win->clear_log();
  EXPECT_EQ(d.dev->fpga_test(), CAL_IF_GAIN);
  EXPECT_TRUE(d.win->writes().empty());
}

TEST(Kra3xStatus, FlagsLocksAndIdentifier) {
  device d;
  d.win->set_overload(true);
  d.win->set_ext_ref(true);
  EXPECT_EQ(d.dev->state_update(), fpga_state_t(FPGA_STATE_OVERLOAD | FPGA_STATE_EXT_REF));
  EXPECT_EQ(fpga_dev::get_state(), fpga_state_t(FPGA_STATE_OVERLOAD | FPGA_STATE_EXT_REF));
  d.win->set_overload(false);
  d.win->set_ext_ref(false);
  EXPECT_EQ(d.dev->state_update(), FPGA_STATE_NORMAL);

  d.win->set_lo_lock(0x0A);  // LO1 and LO3 locked
  EXPECT_TRUE(d.dev->get_LO_state(LO1_INDEX));
  EXPECT_FALSE(d.dev->get_LO_state(LO2_INDEX));
  EXPECT_TRUE(d.dev->get_LO_state(LO3_INDEX));
  EXPECT_FALSE(d.dev->get_LO_state(TG_INDEX));
  EXPECT_FALSE(d.dev->get_LO_state(7));  // any other number reads the generator's LO
  // Lock bits are latched: every read pulses the latch.
  d.win->clear_log();
  (void)d.dev->get_PLL_lock_status();
  EXPECT_EQ(d.win->writes_to(LATCH), (std::vector<uint32_t>{0, 1}));

  uint8_t uuid[12] = {};
  EXPECT_TRUE(d.dev->get_uuid(uuid));
  EXPECT_EQ(uuid[0], 0x58);
  EXPECT_EQ(uuid[3], 0x4B);
  EXPECT_EQ(uuid[8], 0x01);
}

TEST(Kra3xStatus, LedsAreActiveLow) {
  device d;
  d.dev->set_tg_led(true);
  d.dev->set_touch_led(true);
  d.dev->set_tg_led(false);
  d.dev->set_board_led(false, true, false);
  EXPECT_EQ(d.win->writes_to(LED), (std::vector<uint32_t>{6, 2, 3, 3, 1, 5}));
  EXPECT_EQ(d.dev->get_led_bits(), 2u);
}

TEST(Kra3xStatus, BoardTemperatures) {
  const float inf = -std::numeric_limits<float>::infinity();
  struct {
    uint16_t board;
    uint32_t rf_hw;
    bool read;
  } cases[] = {{7484, 3, true}, {7484, 2, false}, {7436, 3, false}};
  for (const auto& c : cases) {
    device d(c.board, [&](sim_reg_window& w) {
      w.set_rf_hw_version(c.rf_hw, false);
      w.set_status(RF_TEMP, (40u * 16 + 8) | ((25u * 16) << 16));
    });
    float t1 = inf, t2 = inf;
    EXPECT_TRUE(d.dev->get_RF_temp_state(t1, t2));
    EXPECT_EQ(t1, c.read ? 40.5f : inf);
    EXPECT_EQ(t2, c.read ? 25.0f : inf);
    // A second reading within 10 s is not taken.
    d.win->clear_log();
    t1 = t2 = 0;
    EXPECT_TRUE(d.dev->get_RF_temp_state(t1, t2));
    EXPECT_EQ(t1, 0.0f);
    EXPECT_TRUE(d.win->writes_to(LATCH).empty());
  }
}

TEST(Kra3xCounter, ReadyNotReadyAndEmpty) {
  device d;
  EXPECT_EQ(d.dev->counter_meas(nullptr, 0.01), -1);
  EXPECT_TRUE(d.win->writes().empty());

  counter_meas_t c{};
  c.mk_freq = 100e6;
  // The stored configuration's 3 MHz RBW decimates by 4: 12.8 MHz per unit of sum / count / 1685774664.
  uint64_t sum = 1685774664ull * 1000 / 2;
  d.win->set_status(CNT_STATUS, 2);
  d.win->set_status(CNT_CYCLES, 1000);
  d.win->set_status(CNT_SUM_L, uint32_t(sum));
  d.win->set_status(CNT_SUM_H, 0xAB000000u | uint32_t(sum >> 32));  // bits above 24 are not the sum
  d.win->set_status(CNT_SIGN, 1);
  EXPECT_DOUBLE_EQ(d.dev->counter_meas(&c, 0.01), 100e6 + 6.4e6);
  d.win->set_status(CNT_SIGN, 0);
  EXPECT_DOUBLE_EQ(d.dev->counter_meas(&c, 0.01), 100e6 - 6.4e6);
  // Gate of 10 ms in 204.8 MHz clocks; the counter runs once and is stopped.
  EXPECT_EQ(d.win->writes_to(CNT_GATE).back(), 2048000u);
  EXPECT_EQ(d.win->writes_to(CNT_RUN), (std::vector<uint32_t>{0, 1, 0, 0, 1, 0}));

  d.win->set_status(CNT_CYCLES, 0);
  EXPECT_EQ(d.dev->counter_meas(&c, 0.01), -1);
  d.win->set_status(CNT_STATUS, 0);
  d.win->set_status(CNT_CYCLES, 1000);
  EXPECT_EQ(d.dev->counter_meas(&c, 0.01), -1);
}

TEST(Kra3xCodes, BandwidthSpanLengthAndDdsWords) {
  struct {
    double bw;
    uint32_t code;
  } bw[] = {{0.5, 16},   {1, 16},  {3, 15},  {200, 11}, {9000, 7},
            {120000, 3}, {1e6, 1}, {3e6, 0}, {5e6, 0},  {7, 0}};
  for (auto c : bw) EXPECT_EQ(fpga_kra3x::get_bw_reg_val(c.bw), c.code) << c.bw;
  struct {
    double span;
    uint32_t code;
  } sp[] = {{200, 10}, {500, 9}, {2000, 8}, {5e5, 3}, {5e6, 1}, {10e6, 0}, {50, 0}, {30e6, 0}};
  for (auto c : sp) EXPECT_EQ(fpga_kra3x::get_filter_span_reg_val(c.span), c.code) << c.span;

  // f x 2^32 / 51.2 MHz, truncated; negative frequencies give 0.
  EXPECT_EQ(fpga_kra3x::dds_word(12.8e6), 1u << 30);
  EXPECT_EQ(fpga_kra3x::dds_word(500e3), 41943040u);
  EXPECT_EQ(fpga_kra3x::dds_word(1.0), 83u);
  EXPECT_EQ(fpga_kra3x::dds_word(-5.0), 0u);

  device d;
  for (uint32_t len : {64u, 4096u, 8192u, 100u}) d.dev->setFFT_len_reg(len);
  EXPECT_EQ(d.win->writes_to(FFT_LEN), (std::vector<uint32_t>{6, 12, 13, 14}));

  d.win->clear_log();
  d.dev->setFPGA_BW(10e3, 100e3, true);  // a VBW above the RBW filters at the RBW
  d.dev->setFPGA_BW(100e3, 10e3, false);
  EXPECT_EQ(d.win->writes(), (std::vector<reg_write_t>{
                                 {RBW, 6}, {VBW, 6}, {RBW_SHAPE, 1}, {RBW, 4}, {VBW, 6}, {RBW_SHAPE, 0}}));

  d.win->clear_log();
  d.dev->set_pt_extract(5, 5);
  d.dev->set_pt_extract(101, 2133);
  d.dev->set_pt_extract(1001, 1600);
  EXPECT_EQ(d.win->writes_to(EXTRACT), (std::vector<uint32_t>{0xFFFFFFFFu, 203371635u, 2687038915u}));

  d.win->clear_log();
  for (int g : {-10, -4, 0, 20, 30}) d.dev->set_IF_gain(g);
  EXPECT_EQ(d.win->writes_to(IF_GAIN), (std::vector<uint32_t>{24, 24, 20, 0, 0}));
}

TEST(Kra3xEmi, WeightingColumns) {
  struct {
    double rbw;
    std::vector<uint32_t> regs;
  } cases[] = {
      {200, {28728, 28728, 2619, 0xFE0E08, 0xFE028F, 511, 0x1FC03}},
      {9e3, {28724, 28724, 182, 0xFE0E08, 0xFE002F, 12, 0x1FFE9}},
      {120e3, {2169, 2169, 4, 0xFE0111, 0xFE0002, 2, 0x1FFFD}},
      {1e6, {62, 62, 1, 0xFE0020, 0xFE0002, 1, 0x1FFFF}},
      {100e3, {28728, 28728, 2619, 0xFE0E08, 0xFE028F, 511, 0x1FC03}},
  };
  device d;
  for (const auto& c : cases) {
    d.win->clear_log();
    d.dev->set_emi_cispr_weight(c.rbw);
    std::vector<reg_write_t> want;
    for (uint32_t i = 0; i < 7; ++i) want.push_back({EMI_WEIGHT + 4 * i, c.regs[i]});
    EXPECT_EQ(d.win->writes(), want) << c.rbw;
  }
}

// Builds an expected write sequence: control writes by hand, RF-area writes by a twin of the board's
// front end driven through the same calls.
struct golden {
  explicit golden(const rf_dev* board) : twin(100e6, &twin_win, reg_window::write_rf) {
    twin.hw_version = board->hw_version;
    twin_win.clear_log();
  }
  void w(uint32_t off, uint32_t v) { seq.push_back({off, v}); }
  template <typename F>
  auto rf(F f) {
    twin_win.clear_log();
    auto r = f(twin);
    for (const reg_write_t& x : twin_win.writes()) seq.push_back(x);
    return r;
  }
  // What every swept configuration writes before the sweep set-up: the RF input switched off by the
  // reset, the LEDs, the restart pulse, IF gain, sweep type and format, attenuation and generator
  // switches, and the IF-band filter bypassed.
  void head(uint32_t sw_type_reg, double att) {
    rf([](rf_36& r) { return r.set_RF_IN(false), 0; });
    w(LED, 7);
    w(RESTART, 0), w(RESTART, 1), w(RESTART, 0);
    w(IF_GAIN, 20), w(SW_TYPE, sw_type_reg), w(DATA_FMT, 0);
    rf([&](rf_36& r) { return r.set_ch_att(att), 0; });
    rf([](rf_36& r) { return r.set_tg_sw_inte_100M(false, false), 0; });
    w(CFG_D4, 0), w(IFB_BYPASS, 1);
  }
  // One fixed LO setting for f; the LO error the DDS must take up.
  double fixed_lo(double f) {
    w(RF_SEG_CTRL, 0), w(RF_STEP, 0);
    int band = twin.get_freq_part(f);
    double lo = rf([&](rf_36& r) {
      int32_t idx = -1;
      int64_t ofs = 0, iff = 0;
      return r.set_FixPoint(f, band, idx, ofs, iff, false);
    });
    w(IF_COMP, 1u << 24);
    rf([&](rf_36& r) { return r.set_RF_control(true, false, band), 0; });
    w(SEG_NUM, 1), w(RF_POINTS, 1);
    return lo;
  }
  // A free-running trigger, no tracking generator, end of the configuration.
  void tail() {
    w(VTRIG_EN, 0), w(TRIG_IN, 0), w(TRIG_DELAY, 0);
    w(TG_SWEEP, 0);
    w(CFG_END, 0xFFFFFFFFu);
  }

  reg_window_ram twin_win;
  rf_36 twin;
  std::vector<reg_write_t> seq;
};

fpga_cfg_t zero_span_cfg() {
  fpga_cfg_t c;
  c.set.freq.start = c.set.freq.stop = 100e6;
  c.set.BW.rbw = 1e6;
  c.set.BW.vbw = 300e3;
  c.set.sweep.points = 101;
  c.set.sweep.sw_time = 1e-3;
  c.set.ampt.att = 10;
  return c;
}

TEST(Kra3xProgram, ZeroSpanDetectorSweep) {
  device d;
  fpga_cfg_t c = zero_span_cfg();
  fpga_frame_t frame;
  fpga_pre_t pre = d.dev->reset(nullptr, &c, &frame, nullptr);

  golden g(d.dev->prf);
  g.head(SW_TYPE_REG_DET, 10);
  g.w(PT_DELAY, 0), g.w(ZERO_SPAN, 1), g.w(RBW, 1), g.w(VBW, 2), g.w(RBW_SHAPE, 0), g.w(AVG_TYPE, 0),
      g.w(IQ_POLAR, 0);
  double lo = g.fixed_lo(100e6);
  // 1 ms at 51.2 MHz / 12: floor(4266.7) / 2 = 2133 points, 101 of them kept.
  g.w(EXTRACT, 203371635u), g.w(DET_TIME, 178929009u), g.w(POINTS, 101);
  g.w(BUCKET, 1), g.w(LAST_BUCKET, 1);
  g.w(DDS_START, uint32_t(std::llround((12.8e6 + lo) * 4294967296.0 / 51.2e6))), g.w(DDS_STEP, 0);
  g.tail();
  EXPECT_EQ(d.win->writes(), g.seq);

  EXPECT_EQ(d.dev->exe_param.base_counts, 2133u);
  EXPECT_DOUBLE_EQ(pre.SW.act_time, 1e-3);
  EXPECT_EQ(frame.vaild_pts, 101u);
  EXPECT_EQ(frame.stream.pt_num, 101u);
  EXPECT_FALSE(frame.status.insert);
  EXPECT_TRUE(frame.stream.next);
  EXPECT_EQ(d.dev->conversion().conver, &data_conver_for_SA);
  EXPECT_FLOAT_EQ(d.dev->conversion().farctor[0], float(std::pow(10.0, 10.0 / 20)));
}

TEST(Kra3xProgram, FftSweep) {
  device d;
  fpga_cfg_t c;
  c.set.freq.start = 100e6;
  c.set.freq.stop = 101e6;
  c.set.BW.rbw = c.set.BW.vbw = 10e3;
  c.set.sweep.points = 1001;
  c.set.sweep.sw_type = SW_TYPE_FFT;
  fpga_frame_t frame;
  (void)d.dev->reset(nullptr, &c, &frame, nullptr);

  golden g(d.dev->prf);
  g.head(SW_TYPE_REG_FFT, 0);
  // 100 us of settling = 5120 clocks; RBW and VBW 10 kHz.
  g.w(PT_DELAY, 5120), g.w(ZERO_SPAN, 0), g.w(RBW, 6), g.w(VBW, 6), g.w(RBW_SHAPE, 0), g.w(AVG_TYPE, 0),
      g.w(IQ_POLAR, 0);
  g.w(POINTS, 1001);
  double lo = g.fixed_lo(100.5e6);  // one LO at the centre
  // 1024-point FFTs of 500 kHz, two per sweep, 800 bins each.
  g.w(FFT_LEN, 10);
  g.w(BUCKET, 2);
  g.w(DDS_START, fpga_kra3x::dds_word(12.8e6 - 0.5e6 - lo)), g.w(DDS_STEP, 41943040u), g.w(FFT_SPAN, 3);
  g.w(EXTRACT, 2687038915u);
  g.tail();
  EXPECT_EQ(d.win->writes(), g.seq);
  EXPECT_EQ(d.dev->exe_param.base_counts, 1600u);
  EXPECT_EQ(frame.vaild_pts, 1001u);
  EXPECT_FALSE(frame.status.insert);
}

TEST(Kra3xProgram, EmiSweepSelectsWeightingAndConverter) {
  device d;
  fpga_cfg_t c;
  c.data_fmt = FPGA::SW_EMI;
  c.set.freq.start = 30e6;
  c.set.freq.stop = 60e6;
  c.set.BW.rbw = c.set.BW.vbw = 120e3;
  c.set.BW.cispr = true;
  c.set.sweep.points = 101;
  emi_cispr_rbw_table[1].comp[1] = 6.0f;  // quasi-peak path 6 dB above the general one
  fpga_frame_t frame;
  (void)d.dev->reset(nullptr, &c, &frame, nullptr);
  emi_cispr_rbw_table[1].comp[1] = 0;
  EXPECT_EQ(d.win->writes_to(EMI_WEIGHT + 8), std::vector<uint32_t>{4});
  EXPECT_EQ(d.win->writes_to(SW_TYPE), std::vector<uint32_t>{SW_TYPE_REG_EMI});
  EXPECT_EQ(d.win->writes_to(DATA_FMT), std::vector<uint32_t>{1});
  EXPECT_EQ(d.dev->conversion().conver, &data_conver_for_EMI);
  EXPECT_FLOAT_EQ(d.dev->conversion().farctor[5], float(std::pow(10.0, 6.0 / 20)));
  EXPECT_FLOAT_EQ(d.dev->conversion().farctor[6], 1.0f);
}

TEST(Kra3xProgram, VideoTrigger) {
  parm_ampt_t rec{};
  parm_ampt ampt(&rec);
  mtd_meas::corrData = nullptr;
  mtd_meas::calData = nullptr;
  device d;
  fpga_dev::adc_from_power = &mtd_meas::cal_ADC_from_power;

  fpga_cfg_t c = zero_span_cfg();
  c.set.ampt.att = 0;
  c.set.ampt.ofs = 5;
  c.trig.type = TRIG_TYPE_VIDEO;
  c.trig.level = 40;
  c.trig.fall_edge = true;
  c.trig.delay = 0.5;
  // 40 dBm less the 5 dB offset: sqrt(10^3.5 / 1000 x 50) = 12.57 V.
  d.dev->set_trig(&c);
  EXPECT_EQ(d.win->writes(),
            (std::vector<reg_write_t>{{VTRIG_EN, 1}, {VTRIG_LEVEL, 12}, {VTRIG_MODE, 5}, {TRIG_IN, 0}}));

  // Outside zero span a video trigger runs free, with its delay.
  d.win->clear_log();
  c.set.freq.stop = 200e6;
  d.dev->set_trig(&c);
  EXPECT_EQ(d.win->writes(), (std::vector<reg_write_t>{{VTRIG_EN, 0}, {TRIG_IN, 0}, {TRIG_DELAY, 500000}}));

  // External trigger, falling edge; the delay rounds up to whole microseconds.
  d.win->clear_log();
  c.trig.type = TRIG_TYPE_EXT;
  c.trig.delay = 1.5e-6f;
  d.dev->set_trig(&c);
  EXPECT_EQ(d.win->writes(), (std::vector<reg_write_t>{{VTRIG_EN, 0}, {TRIG_IN, 2}, {TRIG_DELAY, 2}}));
  fpga_dev::adc_from_power = nullptr;
}

TEST(Kra3xProgram, IfBandFilterLoad) {
  device d;
  d.win->set_status(IFB_ORDER, 8);
  std::vector<float> coe = {1, -2, 4, 0.5f, 3};
  EXPECT_TRUE(d.dev->set_IF_BAND_filter_coe(&coe));
  // Positions 0-7 take indices 124-127 and 120-123: all beyond the five coefficients.
  std::vector<uint32_t> data = d.win->writes_to(IFB_DATA);
  EXPECT_EQ(data, std::vector<uint32_t>(8, 0));
  EXPECT_EQ(d.win->writes_to(IFB_LOAD), (std::vector<uint32_t>{1, 0}));

  d.win->set_status(IFB_ORDER, 128);
  d.win->clear_log();
  EXPECT_TRUE(d.dev->set_IF_BAND_filter_coe(&coe));
  data = d.win->writes_to(IFB_DATA);
  ASSERT_EQ(data.size(), 128u);
  // The first group loaded last: positions 124-127 are indices 0-3, scaled to the largest (4).
  EXPECT_EQ(int32_t(data[124]), 8192);
  EXPECT_EQ(int32_t(data[125]), -16384);
  EXPECT_EQ(int32_t(data[126]), 32767);
  EXPECT_EQ(int32_t(data[127]), 4096);
  EXPECT_EQ(int32_t(data[120]), 24575);  // index 4: 3 / 4 x 32767, rounded

  std::vector<float> empty;
  EXPECT_FALSE(d.dev->set_IF_BAND_filter_coe(&empty));
  EXPECT_FALSE(d.dev->set_IF_BAND_filter_coe(nullptr));
  d.win->set_status(IFB_ORDER, 4);
  EXPECT_FALSE(d.dev->set_IF_BAND_filter_coe(&coe));
}

// The IF-band filter is loaded once per change of the coefficients; a refused load leaves the filter
// bypassed and is tried again at the next sweep.
TEST(Kra3xProgram, IfBandFilterReloadsOnlyWhenChanged) {
  device d;
  CCalFile::IF_BAND_cal_t coe;
  coe.data = {1, 2, 3, 4, 5};
  coe.update = true;
  d.dev->pIF_BAND_coe = &coe;
  d.win->set_status(IFB_ORDER, 4);  // too short for five coefficients
  fpga_cfg_t c = zero_span_cfg();
  (void)d.dev->reset(nullptr, &c, nullptr, nullptr);
  EXPECT_EQ(d.win->writes_to(IFB_BYPASS), (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(coe.update);

  d.win->set_status(IFB_ORDER, 8);
  d.win->clear_log();
  (void)d.dev->reset(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(d.win->writes_to(IFB_BYPASS), std::vector<uint32_t>{0});
  EXPECT_EQ(d.win->writes_to(IFB_DATA).size(), 8u);
  EXPECT_FALSE(coe.update);

  d.win->clear_log();
  (void)d.dev->reset(nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(d.win->writes_to(IFB_BYPASS).empty());
  EXPECT_TRUE(d.win->writes_to(IFB_DATA).empty());
  d.dev->pIF_BAND_coe = nullptr;
}

// The GUI thread sets LEDs and reads the status while the engine thread programs sweeps.
TEST(Kra3xThreads, LedsAndStatusDuringSweeps) {
  device d;
  std::atomic<bool> done{false};
  std::thread gui([&] {
    bool on = false;
    while (!done) {
      d.dev->set_touch_led(on = !on);
      (void)fpga_dev::get_state();
      (void)fpga_dev::rf_temp[0].load();
    }
  });
  fpga_cfg_t c = zero_span_cfg();
  for (int i = 0; i < 20; ++i) {
    d.dev->set_single_led(i % 2 == 0);
    (void)d.dev->reset(nullptr, &c, nullptr, nullptr);
  }
  done = true;
  gui.join();
  EXPECT_EQ(d.dev->get_led_bits() & 2u, 0u);
}

TEST(Kra3xProgram, IqCapture) {
  device d;
  fpga_cfg_t c;
  c.data_fmt = FPGA::IQ_PAIRS;
  c.IQ.rf_freq = 433000000;
  c.IQ.ifbw = 1000000;
  c.IQ.acq_time = 0.01;
  fpga_frame_t frame;
  fpga_pre_t p = d.dev->reset(nullptr, &c, &frame, nullptr);
  // 2 MHz wanted: 5.12 MHz, 51 200 samples in groups of four, taken after the half-band filters.
  EXPECT_EQ(p.IQ.sample_len, 51200u);
  EXPECT_EQ(d.win->writes_to(IQ_LEN), std::vector<uint32_t>{12800});
  EXPECT_EQ(d.win->writes_to(IQ_PLACE), std::vector<uint32_t>{IQ_PLACE_HB});
  EXPECT_EQ(d.win->writes_to(DATA_FMT), std::vector<uint32_t>{2});
  EXPECT_EQ(d.win->writes_to(SW_TYPE), std::vector<uint32_t>{SW_TYPE_REG_FFT});
  EXPECT_EQ(frame.stream.pt_num, 51200u);
  EXPECT_EQ(frame.vaild_pts, 51200u);
  EXPECT_EQ(d.dev->conversion().conver, &data_conver_for_IQ);
  EXPECT_TRUE(d.dev->conversion().iq_pairs);
  EXPECT_EQ(d.dev->config().set.freq.start, 433e6);
}

// A real-time configuration is planned and programmed by the real-time path, with the DDS set from the
// real-time span table.
TEST(Kra3xProgram, RealTimeSweepUsesTheRealTimeSpans) {
  device d;
  fpga_cfg_t c;
  c.data_fmt = FPGA::RT;
  c.set.freq.start = 100e6;
  c.set.freq.stop = 110e6;
  c.rt_acquire_time = 0.05;
  fpga_pre_t p = d.dev->preview(&c);
  EXPECT_GT(p.RT.rt_rbw, 0.0);
  fpga_frame_t frame;
  p = d.dev->reset(nullptr, &c, &frame, nullptr);
  EXPECT_DOUBLE_EQ(p.SW.act_time, 0.05);
  EXPECT_DOUBLE_EQ(p.SW.auto_time, 0.05);
  EXPECT_EQ(d.win->writes_to(DDS_STEP), std::vector<uint32_t>{838860800u});  // 10 MHz
  EXPECT_EQ(d.win->writes_to(FFT_SPAN), std::vector<uint32_t>{2});           // third real-time row
  EXPECT_EQ(d.win->writes_to(BUCKET), std::vector<uint32_t>{1});
  EXPECT_EQ(d.win->writes_to(DATA_FMT), std::vector<uint32_t>{3});
  EXPECT_EQ(d.dev->conversion().conver, &data_conver_for_SA);
}

// A swept detector sweep steps the LO from the board's segment table, which is loaded word by word.
TEST(Kra3xProgram, SteppedDetectorSweepLoadsSegments) {
  device d;
  fpga_cfg_t c;
  c.set.freq.start = 100e6;
  c.set.freq.stop = 200e6;
  c.set.BW.rbw = c.set.BW.vbw = 1e6;
  c.set.sweep.points = 1001;
  (void)d.dev->reset(nullptr, &c, nullptr, nullptr);
  const ExeParm_t& e = d.dev->exe_param;
  ASSERT_EQ(e.rf_points, 1001u);

  golden g(d.dev->prf);
  rf_sweep_t sw;
  sw.start = 100e6;
  sw.stop = 200e6;
  sw.rf_points = 1001;
  (void)g.twin.set703Part(sw, false, false);
  uint32_t size = 0, count = 0;
  const uint32_t* words = g.twin.get_segment_data(size, count);
  ASSERT_GT(count, 0u);
  g.twin_win.clear_log();
  g.w(POINTS, 1001);
  g.w(RF_STEP, 1), g.w(RF_SEG_CTRL, 1), g.w(RF_POINTS, 1001);
  g.w(SEG_NUM, count), g.w(SEG_WORDS, size / 4), g.w(SEG_TOTAL, size / 4 * count), g.w(SEG_LOAD, 1);
  for (uint32_t i = 0; i < size / 4 * count; ++i) g.w(SEG_DATA, words[i]);
  g.w(SEG_LOAD, 0);
  g.rf([](rf_36& r) { return r.set_RF_control(true, false, 0), 0; });
  // The DDS sits at the IF: 12.8 MHz is a quarter of the clock.
  g.w(BUCKET, 1), g.w(LAST_BUCKET, 1), g.w(DDS_START, 1u << 30), g.w(DDS_STEP, 0);
  g.w(EXTRACT, 0xFFFFFFFFu);
  // 1001 points in 1001 x 1.875 us: 96 clocks per point.
  g.w(DET_TIME, uint32_t(std::llround(4294967296.0 / 96)));

  std::vector<reg_write_t> all = d.win->writes();
  auto from = std::find(all.begin(), all.end(), reg_write_t{POINTS, 1001});
  ASSERT_NE(from, all.end());
  std::vector<reg_write_t> part(from, from + std::min<ptrdiff_t>(all.end() - from, g.seq.size()));
  EXPECT_EQ(part, g.seq);
}

// With the tracking generator on, the level table holds one entry per 0.6 ms of sweep from the
// calibration data, and the rest repeat the last of them.
TEST(Kra3xProgram, TrackingGeneratorTable) {
  char tmpl[] = "/tmp/krax_fpga_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  plat::set_root(std::string(tmpl) + "/target");
  {
    CCalFile cal("SN0001", (std::string(tmpl) + "/none.cal").c_str());
    ASSERT_EQ(cal.analysis_TG_cal_data("[50000000:1][600000000:3][1200000000:5]"), 0);
    device d;
    fpga_cfg_t c;
    c.set.freq.start = 100e6;
    c.set.freq.stop = 1.1e9;
    c.set.BW.rbw = c.set.BW.vbw = 1e6;
    c.set.sweep.points = 1001;
    c.set.sweep.swt_auto = false;
    c.set.sweep.sw_time = 0.3;
    c.set.TG.sw = true;
    c.set.TG.power = -35;
    (void)d.dev->reset(nullptr, &c, nullptr, nullptr);
    const ExeParm_t& e = d.dev->exe_param;
    // The generator's 3.6 GHz sets the shortest sweep: 0.36 s, so 600 entries at most.
    ASSERT_DOUBLE_EQ(e.swt_exe, 0.36);

    uint32_t max_points = 600;
    std::vector<float> want(fpga_kra3x::TG_TABLE_LEN, 0.0f);
    uint32_t n = cal.refresh_TG_cal_data(100000000, e.pf_step, e.base_counts, max_points, want.data());
    ASSERT_GT(max_points, 1u);
    ASSERT_LE(max_points, 600u);
    for (uint32_t i = max_points; i < fpga_kra3x::TG_TABLE_LEN - 1; ++i) want[i] = want[max_points - 1];

    EXPECT_EQ(d.win->writes_to(TG_LEN), std::vector<uint32_t>{n - 1});
    EXPECT_EQ(d.win->writes_to(TG_SWEEP), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(d.win->writes_to(TG_RESTART), (std::vector<uint32_t>{0, 1, 0}));

    golden g(d.dev->prf);
    g.rf([&](rf_36& r) { return r.set_tg_att2(-35), 0; });
    for (float w : want) g.rf([&](rf_36& r) { return r.set_tg_att1(-35, w), 0; });
    std::vector<uint32_t> tg = d.win->writes_to(rf_36::reg_tg_att);
    std::vector<uint32_t> expect;
    for (const reg_write_t& x : g.seq) expect.push_back(x.value);
    ASSERT_GE(tg.size(), expect.size());
    EXPECT_EQ(std::vector<uint32_t>(tg.end() - expect.size(), tg.end()), expect);
  }
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
}

}  // namespace
}  // namespace test_fpga_kra3x
