// The memory register window and the RF register writer.
#include <gtest/gtest.h>

#include <thread>

#include "physics/reg_window_ram.h"
#include "physics/rf_dev.h"

namespace test_rf_window {

TEST(RfRegWindow, WriterPutsOneByteIntoEachRegisterLeastSignificantFirst) {
  reg_window_ram win;
  reg_window::write_rf(&win, 0x1020, 0x0A0B0C0DULL, 4);
  reg_window::write_rf(&win, 0x1030, 0x221E, 3);
  // The log is compared as a whole, so the order of the writes counts too. The three-byte write of
  // 0x221E still logs its zero top byte at 0x1038.
  std::vector<reg_write_t> expect = {{0x1020, 0x0D}, {0x1024, 0x0C}, {0x1028, 0x0B}, {0x102C, 0x0A},
                                     {0x1030, 0x1E}, {0x1034, 0x22}, {0x1038, 0x00}};
  EXPECT_EQ(win.writes(), expect);
  EXPECT_EQ(win.rf_words(0x1020, 4), std::vector<uint64_t>{0x0A0B0C0DULL});
  EXPECT_EQ(win.rf_words(0x1030, 3), std::vector<uint64_t>{0x221E});
  reg_window::write_rf(nullptr, 0x1020, 1, 4);  // no window: nothing happens
}

TEST(RfRegWindow, OffsetsOutsideTheWindowAreNeitherWrittenNorRead) {
  reg_window_ram win;
  // Two offsets lie past the end and 0x1002 is not a multiple of four. 0xFFFFFFFC plus 4 wraps to
  // 0 in 32 bits, so a bounds check that adds before comparing would let it through.
  for (uint32_t off : {reg_window::size, reg_window::size + 4, 0x1002u, 0xFFFFFFFCu}) {
    win.write(off, 7);
    EXPECT_EQ(win.read(off), 0u) << off;
  }
  EXPECT_TRUE(win.writes().empty());
  // Eight bytes at the window's end: only those that fall inside are written.
  reg_window::write_rf(&win, reg_window::size - 8, 0x0102030405060708ULL, 8);
  // Bytes 0x08 and 0x07 land at size - 8 and size - 4; the other six would start at size and are
  // dropped.
  EXPECT_EQ(win.writes().size(), 2u);
  EXPECT_EQ(win.read(reg_window::size - 4), 0x07u);
}

TEST(RfRegWindow, ReadsBackWritesAndCountsPausesWithoutSleeping) {
  reg_window_ram win;
  win.write(0x054, 5);
  win.poke(0x1800, 0x01000003);
  EXPECT_EQ(win.read(0x054), 5u);
  EXPECT_EQ(win.read(0x1800), 0x01000003u);
  EXPECT_EQ(win.writes_to(0x054), std::vector<uint32_t>{5});
  win.pause_us(100000);
  win.pause_us(20);
  EXPECT_EQ(win.paused_us(), 100020u);
  win.clear_log();
  EXPECT_TRUE(win.writes().empty());
}

TEST(RfRegWindow, SerialWordPacksValueAddressAndChipBit) {
  // value x 2 in bits 1-24, address in bits 25-30, chip bit 0; bits above the fields are dropped.
  EXPECT_EQ(rf_dev::hmc_word(0, 6, 0x20F4A), 0xC041E94u);
  EXPECT_EQ(rf_dev::hmc_word(1, 5, 0xF80D), (5u << 25) | (0xF80Du << 1) | 1u);
  // This value needs 25 bits. Shifted by one, its top bit would reach bit 25, the lowest address
  // bit, so the mask cuts it off.
  EXPECT_EQ(rf_dev::hmc_word(0, 9, 0x1603FFF), (9u << 25) | ((0x1603FFFu << 1) & 0x01FFFFFEu));
  // The address keeps six bits: 0x7F becomes 0x3F, and 0x3F << 25 equals 0x7E << 24, which leaves
  // bit 31 clear.
  EXPECT_EQ(rf_dev::hmc_word(0, 0x7F, 0), 0x7Eu << 24);
}

TEST(RfRegWindow, BaseFrontEndWritesNothingAndReportsNoError) {
  reg_window_ram win;
  // The base class gets a real window and writer, so an empty log means that it wrote nothing, not
  // that it had nowhere to write.
  rf_dev rf(100e6, &win, reg_window::write_rf);
  int32_t idx = 1;
  int64_t off = 5, iff = 0;
  EXPECT_EQ(rf.set_FixPoint(1e9, -1, idx, off, iff, false), 0.0);
  EXPECT_EQ(rf.set_LO1_FixPoint(1e9, false, -1), 1e9);
  rf_sweep_t sw;
  sw.rf_points = 11;
  EXPECT_EQ(rf.set703Part(sw, false, false), 0.0);
  uint32_t size = 1, count = 1;
  EXPECT_EQ(rf.get_segment_data(size, count), nullptr);
  rf.set_hmc_reg(0x1020, 0, 3, 1);
  EXPECT_TRUE(win.writes().empty());
  rf.add_lo_segment(1, 1, 2, 3, 4);
  EXPECT_EQ(rf.get_lo_table().size(), 1u);
  rf.clear_lo_table();
  EXPECT_TRUE(rf.get_lo_table().empty());
}

TEST(RfRegWindow, ConcurrentWritersLoseNoLogEntry) {
  reg_window_ram win;
  // Each thread has a register of its own, so the last value of 0x004 is certain to be 1999
  // however the threads interleave.
  auto writer = [&win](uint32_t base) {
    for (uint32_t i = 0; i < 2000; ++i) win.write(base, i);
  };
  std::thread a(writer, 0x000), b(writer, 0x004);
  for (int i = 0; i < 2000; ++i) (void)win.read(0x000);
  a.join();
  b.join();
  EXPECT_EQ(win.writes().size(), 4000u);
  EXPECT_EQ(win.read(0x004), 1999u);
}

}  // namespace test_rf_window
