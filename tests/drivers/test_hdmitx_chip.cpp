// The HDMI transmitter's register sequences against a recording fake chip with register banks: input
// modes, output types, chip versions and the PLL lock rounds, HDCP, the reset pulse, failing writes and
// the routines outside the probe path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drivers/hdmitx/hdmitx_chip.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_hdmitx_chip {
namespace {

// Filled by hdmitx_logf at the end of the file, which the driver calls for its messages. Tests
// clear it before the run they inspect, so logged() finds nothing left over from an earlier row.
std::vector<std::string> g_log;

struct write_t {
  int bank, reg, val;
};

// A chip whose registers sit in banks chosen through register 0xFF, on a fake clock.
struct fake_chip {
  int bank = 0;
  uint8_t regs[256][256] = {};
  std::vector<write_t> writes;  // register writes (bank selections not included)
  int bank_writes = 0;
  // For bank -1 the second number is not looked at: {-1, 0} makes every bank selection fail.
  std::vector<std::pair<int, int>> fail_writes;  // {bank, reg} whose writes fail (bank -1: 0xFF itself)
  uint64_t now_us = 0;
  std::vector<std::pair<unsigned long, unsigned long>> waits;
  std::vector<std::pair<uint64_t, int>> reset_edges;  // {time, level}
  // EDID served through the DDC registers of bank 0x85: segment 0 holds blocks 0-1, segment 1 blocks 2-3.
  std::vector<uint8_t> edid = std::vector<uint8_t>(512);
  int edid_index = 0;
  uint8_t ddc_status = 0x02;

  static fake_chip& of(void* ctx) { return *static_cast<fake_chip*>(ctx); }

  int write(unsigned reg, unsigned val) {
    // A failing write returns before anything is stored or recorded. It leaves the old register
    // value and no entry in writes, so last() gives -1 for a register whose only writes failed.
    for (const auto& f : fail_writes)
      if ((reg == HDMITX_BANK_REG && f.first == -1) || (f.first == bank && f.second == int(reg))) return -EIO;
    // Selections are kept out of writes and counted apart; each recorded write carries the bank
    // that was current when it arrived.
    if (reg == HDMITX_BANK_REG) {
      bank = int(val);
      ++bank_writes;
      return 0;
    }
    // Values are kept as well as logged, because the driver reads some registers back, such as the
    // PLL divider in 0x81:0x2C.
    regs[bank][reg] = uint8_t(val);
    writes.push_back({bank, int(reg), int(val)});
    if (bank == 0x85 && reg == 0x05) edid_index = int(val);
    return 0;
  }
  // Reading 0x85:0x83 has a side effect: it hands out one EDID byte and moves on to the next,
  // starting at the offset last written to 0x85:0x05. Offset and reads must stay within the 256
  // bytes of a segment, since the vector index is not checked: segment 1 with offset 255 is
  // already the last byte, 511.
  unsigned read(unsigned reg) {
    if (bank == 0x85 && reg == 0x83) {
      const int segment = (regs[0x85][0x07] & 0x40) ? 256 : 0;  // the 0x7x commands read blocks 2-3
      return edid[size_t(segment + edid_index++)];
    }
    if (bank == 0x85 && reg == 0x40) return ddc_status;
    return regs[bank][reg];
  }

  // Values written to bank:reg, in order.
  std::vector<int> at(int b, int r) const {
    std::vector<int> v;
    for (const auto& w : writes)
      if (w.bank == b && w.reg == r) v.push_back(w.val);
    return v;
  }
  // Written values are never negative, so -1 tells "never written" apart from a written 0.
  int last(int b, int r) const {
    auto v = at(b, r);
    return v.empty() ? -1 : v.back();
  }
  // The default upper end 0xFE covers a whole bank, as 0xFF is the bank selector and never appears
  // in writes.
  int count_in_bank(int b, int from = 0, int to = 0xFE) const {
    int n = 0;
    for (const auto& w : writes) n += w.bank == b && w.reg >= from && w.reg <= to;
    return n;
  }
  // Position of the first write of val to bank:reg, -1 when none.
  int index_of(int b, int r, int val) const {
    for (size_t i = 0; i < writes.size(); ++i)
      if (writes[i].bank == b && writes[i].reg == r && writes[i].val == val) return int(i);
    return -1;
  }
};

// The entries are positional and must follow the member order of hdmitx_io. Lambdas without
// captures convert to plain function pointers, so the chip can only be reached through ctx; each
// test copies this table and points ctx at its own chip.
const hdmitx_io fake_io = {
    [](void* ctx, unsigned reg, unsigned val) { return fake_chip::of(ctx).write(reg, val); },
    [](void* ctx, unsigned reg, unsigned* val) {
      *val = fake_chip::of(ctx).read(reg);
      return 0;
    },
    [](void* ctx, unsigned reg, uint8_t* buf, size_t len) {
      // A burst walks up the register addresses. Starting at 0x83 of bank 0x85, only its first
      // byte would come from the EDID, the next ones from registers 0x84 onwards.
      for (size_t i = 0; i < len; ++i) buf[i] = uint8_t(fake_chip::of(ctx).read(unsigned(reg + i)));
      return 0;
    },
    [](void* ctx, unsigned long min_us, unsigned long max_us) {
      auto& c = fake_chip::of(ctx);
      c.waits.emplace_back(min_us, max_us);
      // Nothing sleeps. The clock moves by the shortest time the driver allows, the strictest case
      // for checking a minimum pulse length.
      c.now_us += min_us;
    },
    [](void* ctx, int value) {
      auto& c = fake_chip::of(ctx);
      c.reset_edges.emplace_back(c.now_us, value);
    },
    nullptr,
};

// The defaults are the baseline run: DE-only input, HDMI output, a U3 chip, single data rate and
// no HDCP. A test changes only the field it is about.
struct config_t {
  const char* mode = "only-de";
  const char* out = "HDMI";
  uint8_t version = 0xE2;
  bool ddr = false;
  bool hdcp = false;
};

class HdmitxChip : public ::testing::Test {
 protected:
  // Programs a fresh fake chip as the probe does. Returns the setup's result.
  int program(const config_t& cfg) {
    g_log.clear();
    // Assigning a fresh chip clears registers and records but keeps the object's address, so a ctx
    // pointer set earlier still reaches it. The version has to be planted afterwards, or
    // identification would read 0 and take the branch for unknown chips.
    chip_ = fake_chip{};
    chip_.regs[0x80][0x02] = cfg.version;
    io_ = fake_io;
    io_.ctx = &chip_;
    hdmitx_chip_init(&hx_, &io_, nullptr);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so do
    // not compile in a function that returns int.
    EXPECT_EQ(hdmitx_parse_control_mode(cfg.mode, &hx_.config.sync_mode), 0);
    EXPECT_EQ(hdmitx_parse_out_type(cfg.out, &hx_.config.connector), 0);
    hx_.config.use_DDRCLK = cfg.ddr;
    hx_.config.use_hdcp = cfg.hdcp;
    return hdmitx_chip_setup(&hx_);
  }
  bool logged(const std::string& text) {
    for (const auto& l : g_log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  fake_chip chip_;
  hdmitx_io io_{};
  hdmitx_chip hx_{};
};

TEST_F(HdmitxChip, ControlModes) {
  // 1280 x 800: H total, H active, H front porch, H back porch, H sync, V active, V front, V back, V sync.
  const std::vector<int> timing = {0x05, 0xA0, 0x05, 0x00, 0, 48, 0, 80, 0, 32, 0x03, 0x20, 0, 3, 0, 14, 0, 6};
  struct row {
    const char* mode;
    int input, regen;
    bool timing;
  } rows[] = {{"only-de", 0x90, 0x47, true}, {"only-hv", 0xA0, 0x87, true}, {"de-sync", 0x80, 0x07, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    config_t cfg;
    cfg.mode = r.mode;
    ASSERT_EQ(program(cfg), 0);
    EXPECT_EQ(chip_.last(0x80, 0x0A), r.input);
    EXPECT_EQ(chip_.last(0x82, 0x47), r.regen);
    if (r.timing) {
      // Nine 16-bit values, high byte first, fill the 18 registers 0x2C to 0x3D: 0x05, 0xA0 is
      // 1440 = 1280 + 48 + 80 + 32. Comparing the whole list from at() also demands that each
      // register is written exactly once.
      for (int i = 0; i < 18; ++i) EXPECT_EQ(chip_.at(0x82, 0x2C + i), std::vector<int>{timing[i]}) << i;
    } else {
      EXPECT_EQ(chip_.count_in_bank(0x82, 0x2C, 0x3D), 0);
    }
  }
  enum sync_type m;
  // Mode names must match exactly, including case, and an empty name is refused as well.
  EXPECT_EQ(hdmitx_parse_control_mode("only-DE", &m), -EINVAL);
  EXPECT_EQ(hdmitx_parse_control_mode("", &m), -EINVAL);
}

TEST_F(HdmitxChip, OutputTypes) {
  config_t cfg;
  cfg.out = "DVI";
  ASSERT_EQ(program(cfg), 0);
  // DVI and HDMI differ here in bit 7 alone: 0x0E against 0x8E.
  EXPECT_EQ(chip_.at(0x82, 0xD6), std::vector<int>{0x0E});
  EXPECT_EQ(chip_.count_in_bank(0x84), 0) << "no audio or infoframe";

  cfg.out = "HDMI";
  ASSERT_EQ(program(cfg), 0);
  EXPECT_EQ(chip_.at(0x82, 0xD6), std::vector<int>{0x8E});
  EXPECT_EQ(chip_.last(0x84, 0x43), 0x46) << "AVI checksum";
  EXPECT_EQ(chip_.last(0x84, 0x45), 0x19);
  EXPECT_EQ(chip_.last(0x84, 0x47), 0x00);
  EXPECT_EQ(chip_.last(0x84, 0x3D), 0x0A);
  EXPECT_EQ(chip_.last(0x84, 0x0F), 0x2B) << "48 kHz";
  // N spans three registers, high byte first: 0x00, 0x18, 0x00 is 0x1800 = 6144, which is 128 x
  // 48000 / 1000, the usual HDMI value for 48 kHz audio.
  EXPECT_EQ(chip_.last(0x84, 0x35), 0x00);
  EXPECT_EQ(chip_.last(0x84, 0x36), 0x18) << "N = 6144";
  EXPECT_EQ(chip_.last(0x84, 0x37), 0x00);
  EXPECT_EQ(chip_.count_in_bank(0x84, 0x74, 0x7C), 0) << "no vendor infoframe below 4K";

  enum connector_type t;
  EXPECT_EQ(hdmitx_parse_out_type("hdmi", &t), -EINVAL);
}

TEST_F(HdmitxChip, ChipVersionChoosesPll) {
  struct row {
    uint8_t version;
    bool ddr;
    int chip_ver, r24;
    std::vector<int> pll;  // 0x25, final 0x2C, 0x2D
    int r4d, r28;
    std::vector<int> r2a;
  } rows[] = {
      {0xE2, false, CHIP_VER_U3, 0x62, {0x00, 0x9E, 0x99}, 0x09, 0x88, {0x00, 0x20}},
      {0xE1, false, CHIP_VER_U2, 0x64, {0x01, 0x94, 0x99}, 0x00, 0x00, {}},
      {0x00, false, 0, 0x64, {0x01, 0x94, 0x99}, 0x00, 0x00, {}},  // unknown: the U2 branch
      // DDR clock: band 0; U2 doubles the divider it reads back from 0x2C.
      {0xE2, true, CHIP_VER_U3, 0x62, {0x00, 0x9E, 0xAA}, 0x05, 0x88, {0x10, 0x30}},
      {0xE1, true, CHIP_VER_U2, 0x64, {0x00, 0xA8, 0xAA}, 0x04, 0x88, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << int(r.version) << (r.ddr ? " DDR" : " SDR"));
    config_t cfg;
    cfg.version = r.version;
    cfg.ddr = r.ddr;
    ASSERT_EQ(program(cfg), 0);
    EXPECT_EQ(hx_.config.chip_ver, r.chip_ver);
    EXPECT_EQ(chip_.last(0x81, 0x24), r.r24);
    EXPECT_EQ(chip_.last(0x81, 0x25), r.pll[0]);
    // Only the final value counts, as 0x2C may be written more than once. In the U2 rows it goes
    // from 0x94 to 0xA8 with DDR: 0x14 doubled is 0x28, and bit 7 stays set.
    EXPECT_EQ(chip_.last(0x81, 0x2C), r.pll[1]);
    EXPECT_EQ(chip_.last(0x81, 0x2D), r.pll[2]);
    EXPECT_EQ(chip_.last(0x81, 0x4D), r.r4d);
    EXPECT_EQ(chip_.last(0x81, 0x28), r.r28);
    // The full list is compared: {0x00, 0x20} means two writes in that order, and an empty list
    // means that the register is left alone, as it is for chips other than U3.
    EXPECT_EQ(chip_.at(0x81, 0x2A), r.r2a);
    EXPECT_EQ(chip_.last(0x82, 0x4F), r.ddr ? 0x80 : 0x40);
  }
  // program() clears the log each time, so only the last row's lines are left, and that row's
  // version byte is 0xE1.
  EXPECT_TRUE(logged("chip ID: 0xE10000"));
}

TEST_F(HdmitxChip, PllLockRounds) {
  // A round counts as locked only if all three readings are good: 0x80 in lock, a calibration
  // value other than 0xFF and 0x80 in done. The last two rows each spoil one of them.
  struct row {
    const char* what;
    uint8_t lock, cal, done;
    int resets;  // PLL resets: one after configuring, one per unlocked round
  } rows[] = {
      {"never locks", 0x00, 0x00, 0x00, 6},
      {"locked", 0x80, 0x10, 0x80, 1},
      {"calibration value 0xFF", 0x80, 0xFF, 0x80, 6},
      {"calibration not done", 0x80, 0x10, 0x00, 6},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    g_log.clear();
    chip_ = fake_chip{};
    chip_.regs[0x82][0x15] = r.lock;
    chip_.regs[0x82][0xEA] = r.cal;
    chip_.regs[0x82][0xEB] = r.done;
    chip_.regs[0x80][0x02] = 0xE2;
    io_ = fake_io;
    io_.ctx = &chip_;
    hdmitx_chip_init(&hx_, &io_, nullptr);
    // The PLL routine is called directly here, so the identification that normally sets the chip
    // version has not run.
    hx_.config.chip_ver = CHIP_VER_U3;
    HDMITXSXB_PLL_config(&hx_);
    const auto r18 = chip_.at(0x80, 0x18);
    EXPECT_EQ(std::count(r18.begin(), r18.end(), 0xDC), r.resets);
    // Each reset writes 0x16 twice and so does each of the five rounds: 2 x 6 + 10 = 22 writes
    // when the PLL never locks, 2 x 1 + 10 = 12 when it does.
    EXPECT_EQ(chip_.at(0x80, 0x16).size(), size_t(2 * r.resets + 2 * 5)) << "every round pulses 0x16";
    // Five waits in every row, including the locked one: an early lock does not shorten the loop.
    EXPECT_EQ(chip_.waits, (std::vector<std::pair<unsigned long, unsigned long>>(5, {10000, 20000})));
  }
}

TEST_F(HdmitxChip, StepOrderAndHdcp) {
  config_t cfg;
  ASSERT_EQ(program(cfg), 0);
  ASSERT_FALSE(chip_.writes.empty());
  EXPECT_EQ(chip_.writes.front().bank, 0x80);
  EXPECT_EQ(chip_.writes.front().reg, 0xEE);
  EXPECT_EQ(chip_.writes.back().bank, 0x81);
  EXPECT_EQ(chip_.writes.back().reg, 0x44) << "the output PHY ends the sequence";
  EXPECT_EQ(chip_.at(0x80, 0x13), (std::vector<int>{0xF1, 0xF9, 0xF1, 0xF9})) << "reset release twice";
  EXPECT_LT(chip_.index_of(0x82, 0xB9, 0x00), chip_.index_of(0x81, 0x30, 0xEA)) << "colour space before PHY";
  EXPECT_EQ(chip_.count_in_bank(0x85), 0);
  // Registers of one bank in a row share one bank write.
  EXPECT_LT(chip_.bank_writes, int(chip_.writes.size()) / 2);

  cfg.hdcp = true;
  ASSERT_EQ(program(cfg), 0);
  // The exact sequence matters, not just the end value: 0x65 has to come last, and it has to be
  // there before the output PHY is switched on, which the last check of this test covers.
  EXPECT_EQ(chip_.at(0x85, 0x15), (std::vector<int>{0x05, 0x01, 0x71, 0x65}));
  EXPECT_EQ(chip_.last(0x85, 0x07), 0x1F);
  EXPECT_EQ(chip_.at(0x80, 0x14), (std::vector<int>{0x00, 0xFF, 0x00, 0xFF}));
  EXPECT_LT(chip_.index_of(0x85, 0x15, 0x65), chip_.index_of(0x81, 0x30, 0xEA));
}

TEST_F(HdmitxChip, FailingWrites) {
  // The identification's bank write failing ends the setup with its error.
  g_log.clear();
  chip_ = fake_chip{};
  chip_.fail_writes = {{-1, 0}};
  io_ = fake_io;
  io_.ctx = &chip_;
  hdmitx_chip_init(&hx_, &io_, nullptr);
  EXPECT_EQ(hdmitx_chip_setup(&hx_), -EIO);
  EXPECT_TRUE(logged("I2C read/write failed."));
  EXPECT_EQ(chip_.count_in_bank(0x81) + chip_.count_in_bank(0x82), 0);

  // Later failures are the provider's to log; the sequence goes on.
  config_t cfg;
  chip_ = fake_chip{};
  chip_.regs[0x80][0x02] = 0xE2;
  // One PLL register and the output type register refuse their writes. The checks below look at
  // steps that come later, to show that setup still reaches its last register and returns 0.
  chip_.fail_writes = {{0x81, 0x24}, {0x82, 0xD6}};
  hdmitx_chip_init(&hx_, &io_, nullptr);
  ASSERT_EQ(hdmitx_parse_control_mode(cfg.mode, &hx_.config.sync_mode), 0);
  EXPECT_EQ(hdmitx_chip_setup(&hx_), 0);
  EXPECT_EQ(chip_.last(0x81, 0x24), -1);
  EXPECT_EQ(chip_.last(0x84, 0x43), 0x46);
  EXPECT_EQ(chip_.last(0x81, 0x44), 0x0A);
}

TEST_F(HdmitxChip, ResetPulses) {
  struct row {
    unsigned long min_us, max_us;
  } rows[] = {{100000, 150000}, {50000, 100000}};  // probe, remove
  for (const auto& r : rows) {
    SCOPED_TRACE(r.min_us);
    chip_ = fake_chip{};
    io_ = fake_io;
    io_.ctx = &chip_;
    hdmitx_chip_init(&hx_, &io_, nullptr);
    // A start other than zero makes sure that the pulse is measured as a difference between edges,
    // not read off the clock.
    chip_.now_us = 1000;
    hdmitx_reset_pulse(&hx_, r.min_us, r.max_us);
    ASSERT_EQ(chip_.reset_edges.size(), 2u);
    EXPECT_EQ(chip_.reset_edges[0].second, 0);
    EXPECT_EQ(chip_.reset_edges[1].second, 1);
    // With one wait between the edges the fake clock gives exactly min_us, for example 100000 in
    // the probe row.
    const uint64_t low = chip_.reset_edges[1].first - chip_.reset_edges[0].first;
    EXPECT_GE(low, r.min_us);
    EXPECT_LE(low, r.max_us);
    ASSERT_EQ(chip_.waits.size(), 2u) << "a wait after the line returns high too";
    EXPECT_EQ(chip_.waits[1], std::make_pair(r.min_us, r.max_us));
  }
}

TEST_F(HdmitxChip, StatusRoutines) {
  chip_ = fake_chip{};
  io_ = fake_io;
  io_.ctx = &chip_;
  hdmitx_chip_init(&hx_, &io_, nullptr);
  // Both bit 0 and bit 2 must be set for a connected display: 0x05 and 0xFF pass, while 0x04 or
  // 0x01 alone does not.
  const std::pair<uint8_t, bool> hpd[] = {{0x05, true}, {0xFF, true}, {0x04, false}, {0x01, false}, {0x00, false}};
  for (const auto& h : hpd) {
    chip_.regs[0x82][0x5E] = h.first;
    EXPECT_EQ(HDMITXSXB_HPD_status(&hx_), h.second) << int(h.first);
  }
  HDMITXSXB_HDMI_TX_En(&hx_, false);
  HDMITXSXB_HDMI_TX_En(&hx_, true);
  HDMITXSXB_HDCP_Disable(&hx_);
  EXPECT_EQ(chip_.at(0x81, 0x30), (std::vector<int>{0x00, 0xEA}));
  EXPECT_EQ(chip_.at(0x85, 0x15), std::vector<int>{0x45});

  // The measured input timing: 16-bit fields big-endian.
  const uint8_t raw[18] = {0x03, 6, 0x00, 32, 14, 3, 0x00, 80, 0x00, 48, 0x03, 0x37, 0x05, 0xA0, 0x03, 0x20, 0x05, 0x00};
  // The bytes land in 0x70 to 0x81. Totals, active sizes and the horizontal fields take two bytes
  // (0x03, 0x37 is 823 lines), the vertical sync and porches one each.
  for (int i = 0; i < 18; ++i) chip_.regs[0x82][0x70 + i] = raw[i];
  // The pixel clock is a 20-bit number in kHz over three registers: 0xF1 loses its high nibble,
  // then 0x1A and 0x5E follow, giving 0x11A5E = 72286.
  chip_.regs[0x82][0x1D] = 0xF1;  // only the low nibble counts
  chip_.regs[0x82][0x1E] = 0x1A;
  chip_.regs[0x82][0x1F] = 0x5E;
  vedio_para v{};
  g_log.clear();
  EXPECT_EQ(HDMITXSXB_Video_Check(&hx_, &v), 0x11A5Eu);
  EXPECT_EQ(v.hs_width, 32);
  EXPECT_EQ(v.hbp, 80);
  EXPECT_EQ(v.v_tal, 823);
  EXPECT_EQ(v.h_tal, 1440);
  EXPECT_EQ(v.v_act, 800);
  EXPECT_EQ(v.h_act, 1280);
  EXPECT_TRUE(logged("Pixel CLK: 72286K"));
  EXPECT_TRUE(logged("Hs_pol: 1, Hback:  80, Hactive: 1280, Hfront:  48, Hslen: 32, Htotal: 1440"));
  EXPECT_TRUE(logged("Vs_pol: 1, Vback:  14, Vactive:  800, Vfront:   3, Vslen:  6, Vtotal:  823"));
}

TEST_F(HdmitxChip, EdidBlocks) {
  struct row {
    const char* what;
    uint8_t extensions, status;
    int result;
    size_t chunks;
  } rows[] = {
      {"no extension", 0, 0x02, 128, 4},
      {"one extension", 1, 0x02, 256, 8},
      {"two extensions", 2, 0x02, 384, 12},
      {"three extensions", 3, 0x02, 512, 16},
      {"access not done", 1, 0x00, -EIO, 1},
      {"no acknowledge", 1, 0x12, -EIO, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    g_log.clear();
    chip_ = fake_chip{};
    // Since 7 is odd, the 256 offsets of a segment get different values before byte 126 is
    // replaced, so a byte fetched from the wrong offset shows up in the comparison.
    for (size_t i = 0; i < chip_.edid.size(); ++i) chip_.edid[i] = uint8_t(i * 7 + 1);
    // Byte 126 of the base block holds the number of extension blocks, which decides how much is
    // read: (1 + 3) x 128 = 512 bytes for three.
    chip_.edid[126] = r.extensions;
    chip_.ddc_status = r.status;
    io_ = fake_io;
    io_.ctx = &chip_;
    hdmitx_chip_init(&hx_, &io_, nullptr);
    uint8_t edid[512] = {};
    EXPECT_EQ(hdmitx_read_edid(&hx_, edid), r.result);
    // Chunks are 32 bytes, so 128 bytes take 4 offsets. The set-up writes this register once
    // itself, hence the minus one. A failed access stops after its first chunk.
    EXPECT_EQ(chip_.at(0x85, 0x05).size() - 1, r.chunks) << "one offset per chunk after the set-up";
    if (r.result > 0) {
      EXPECT_EQ(memcmp(edid, chip_.edid.data(), size_t(r.result)), 0);
    }
    if (r.status == 0x00) {
      EXPECT_TRUE(logged("read block 0 & 1, edid failed: accs not done"));
    }
    if (r.status == 0x12) {
      EXPECT_TRUE(logged("read block 0 & 1, edid failed: no ack"));
    }
    // The DDC master is handed back in every case.
    EXPECT_EQ(chip_.last(0x85, 0x03), 0xC2);
    EXPECT_EQ(chip_.last(0x85, 0x07), 0x1F);
  }
}

}  // namespace

// C linkage makes this the function the driver's calls link to, even though it is defined inside a
// namespace. Lines longer than 511 characters are cut by vsnprintf.
extern "C" void hdmitx_logf(void*, bool, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  g_log.emplace_back(text);
}
}  // namespace test_hdmitx_chip
