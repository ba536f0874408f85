// The system parameter object on a temporary target root, a parameter file of its own, the simulated
// network, the mixer stand-in and a recording command runner: identity, the block's load, check,
// default and write-back, and the settings applied at start-up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hardware/cal_file.h"
#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "hardware/dev_snd.h"
#include "hardware/dev_snd_mixer.h"
#include "method/logger.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/param_storager/param_storager.h"
#include "ui/language/lg_pack.h"
#include "parameter/parm_system/parm_system.h"
#include "tests/parameter/parm_system/parm_system_fixture.h"
#include "platform/platform.h"

namespace test_parm_system {
namespace {

// Starts a parm_system on a prepared parameter file, configuration and simulated devices, and
// checks what it keeps, replaces, writes and applies. The files must be in place before make(),
// because loading, checking and applying all happen while the object is built. Results are then
// read from the live block app_parm, from the file through stored(), or from the writes recorded
// in io_. Several tests go on to change the live block and call stored_param_write(), which writes
// what differs from the stored copy. Tests that need stored settings to survive set power_on to 1,
// since 0 starts in SA.
TEST_F(ParmSystem, EmptyFileGetsTheFactoryDefaultInOneWholeWrite) {
  config("DEV_NAME KRAX-SIM\n");
  // Leaves a file of length zero, so there is no block to load.
  std::ofstream(file()).close();
  parm_system* s = make();
  EXPECT_EQ(parm_system::getInstance(), s);
  // Pairs of offset and length: the 5120 bytes go out as 4096 from offset 0 and the remaining 1024
  // from offset 4096.
  EXPECT_EQ(io_.writes, (std::vector<std::pair<off_t, size_t>>{{0, 4096}, {4096, 1024}}));
  EXPECT_EQ(stdfs::file_size(file()), 5120u);
  parm_app_t b = stored();
  // The mode's objects adjust their record after the write (the automatic frequency step): the next
  // write of the settings takes that along.
  EXPECT_EQ(std::memcmp(&b, s->app_parm, k_parm_sys_cmp_size), 0);
  EXPECT_STREQ(b.info.product, "KRAX-SIM");
  EXPECT_STREQ(b.info.buildtime, parm_system::build_stamp());
  EXPECT_EQ(b.mode, SA);
  EXPECT_EQ(b.sys.snd_vol, 50);
  EXPECT_EQ(b.sys.bl_lvl, 90);
  EXPECT_EQ(b.sys.language, 0);
  EXPECT_EQ(b.sys.power_on, 0);
  EXPECT_EQ(b.sys.mac, 0u);
  EXPECT_EQ(b.info.ECC, 0u);
  EXPECT_TRUE(b.sys.net_adpt);
  EXPECT_FALSE(b.sys.net_dhcp);
  char ip[INET_ADDRSTRLEN];
  EXPECT_STREQ(inet_ntop(AF_INET, &b.sys.net_ipv4, ip, sizeof ip), "192.168.20.117");
  EXPECT_STREQ(inet_ntop(AF_INET, &b.sys.net_mask, ip, sizeof ip), "255.255.255.0");
  EXPECT_STREQ(inet_ntop(AF_INET, &b.sys.net_gate, ip, sizeof ip), "192.168.20.1");

  // Nothing changed: the next pass writes nothing.
  io_.writes.clear();
  s->stored_param_write(false);
  EXPECT_TRUE(io_.writes.empty());
}

TEST_F(ParmSystem, WithoutAStoreTheDefaultsRunAndEachPassTriesAgain) {
  config("DEV_NAME KRAX-SIM\n");
  // The folder does not exist, so the file cannot be opened and the object has to run from memory
  // alone.
  auto* store = new param_storager(dir_ + "/no-such-folder/krax.param", O_RDWR, io_);
  made_.push_back(new parm_system(0, store));
  parm_system* s = made_.back();
  EXPECT_EQ(s->app_parm->sys.snd_vol, 50);
  EXPECT_STREQ(s->app_parm->info.product, "KRAX-SIM");
  s->app_parm->sys.bl_lvl = 40;
  s->stored_param_write(false);
  EXPECT_TRUE(io_.writes.empty());
  // The stored copy must not take over the change when nothing was written; the difference that
  // remains is what makes the next pass try again.
  EXPECT_NE(std::memcmp(&s->parm_in_stored, s->app_parm, k_parm_sys_cmp_size), 0);
}

TEST_F(ParmSystem, AValidBlockIsKeptAndNotRewritten) {
  parm_app_t b = valid_block();
  // Needed for the mode to survive: with power_on 0 the start would go to SA instead of EMI.
  b.sys.power_on = 1;
  b.sys.snd_vol = 77;
  b.mode = EMI;
  b.parm_EMI.bytes[3] = 0x5A;
  store(b);
  parm_system* s = make();
  EXPECT_EQ(s->app_parm->sys.snd_vol, 77);
  EXPECT_EQ(s->app_parm->mode, EMI);
  EXPECT_EQ(s->app_parm->parm_EMI.bytes[3], 0x5A);
  EXPECT_EQ(s->class_type, EMI);
  // The reset range has to follow the mode: it covers the EMI record inside the live block, and
  // address and size must belong to the same record.
  EXPECT_EQ(parm_base::reset_mtd_param_addr, &s->app_parm->parm_EMI);
  EXPECT_EQ(parm_base::reset_mtd_param_size, 1088u);
  EXPECT_TRUE(io_.writes.empty());
}

TEST_F(ParmSystem, BlocksOfAnotherBuildOrModelAreReplacedByTheFactoryDefault) {
  parm_app_t good = valid_block();
  // Both values differ from the defaults of 50 and 0, so the checks below can tell a replaced
  // block from a kept one.
  good.sys.snd_vol = 77;
  good.sys.power_on = 1;

  // Each entry spoils one field of an otherwise good block, and that one is enough to lose all of
  // its settings. This includes a mode out of range, although variable_check() on its own would
  // only put the mode back to SA.
  struct {
    const char* what;
    void (*spoil)(parm_app_t&);
  } cases[] = {
      {"another build", [](parm_app_t& b) { std::strcpy(b.info.buildtime, "Jan  1 2000 00:00:00"); }},
      {"another model", [](parm_app_t& b) { std::strcpy(b.info.product, "KRAY-SIM"); }},
      {"model cut short", [](parm_app_t& b) { std::strcpy(b.info.product, "KRAX-SI"); }},
      {"mode out of range", [](parm_app_t& b) { b.mode = static_cast<MODE>(9); }},
  };
  for (const auto& c : cases) {
    parm_app_t b = good;
    c.spoil(b);
    store(b);
    make();
    // Read from the file, not from the object, so the default must have been written back as well.
    parm_app_t now = stored();
    EXPECT_EQ(now.sys.snd_vol, 50) << c.what;
    EXPECT_EQ(now.sys.power_on, 0) << c.what;
    EXPECT_STREQ(now.info.buildtime, parm_system::build_stamp()) << c.what;
    EXPECT_STREQ(now.info.product, "KRAX-SIM") << c.what;
  }
}

TEST_F(ParmSystem, AStoredProductThatContinuesAfterTheModelIsAccepted) {
  parm_app_t b = valid_block();
  b.sys.power_on = 1;
  b.sys.snd_vol = 61;
  // The stored name only has to begin with the model, here the 8 characters of KRAX-SIM. The
  // reverse, a stored name shorter than the model, is refused above.
  std::strcpy(b.info.product, "KRAX-SIM-PLUS");
  store(b);
  parm_system* s = make();
  EXPECT_EQ(s->app_parm->sys.snd_vol, 61);
}

TEST_F(ParmSystem, RangeCheckRepairsEverySystemField) {
  parm_app_t b = valid_block();
  b.mode = static_cast<MODE>(7);
  b.sys.bl_lvl = 150;
  b.sys.snd_vol = 255;
  b.sys.power_on = 3;
  b.sys.language = 5;
  b.sys.pic_fmt = 9;
  // Fills the whole field and leaves no terminator. The check may give up only the last byte, 63,
  // for the zero; byte 62 keeps its x.
  std::memset(b.sys.preset_file, 'x', sizeof b.sys.preset_file);
  // The flags are set as raw bytes, because assigning to a bool would already turn 0x80 into 1
  // before the check could do so.
  auto* raw = reinterpret_cast<uint8_t*>(&b.sys);
  raw[offsetof(parm_sys_t, hdmi)] = 7;
  raw[offsetof(parm_sys_t, net_dhcp)] = 0x80;
  parm_system::variable_check(&b);
  EXPECT_EQ(b.mode, SA);
  EXPECT_EQ(b.sys.bl_lvl, 90);
  EXPECT_EQ(b.sys.snd_vol, 50);
  EXPECT_EQ(b.sys.power_on, 0);
  EXPECT_EQ(b.sys.language, 0);
  EXPECT_EQ(b.sys.pic_fmt, 0);
  EXPECT_EQ(b.sys.preset_file[63], 0);
  EXPECT_EQ(b.sys.preset_file[62], 'x');
  EXPECT_EQ(raw[offsetof(parm_sys_t, hdmi)], 1);
  EXPECT_EQ(raw[offsetof(parm_sys_t, net_dhcp)], 1);
}

TEST_F(ParmSystem, WriteBackComparesOnlyTheSettingsUnlessLastSettingsAreRestored) {
  config("DEV_NAME KRAX-SIM\n");
  parm_system* s = make();
  ASSERT_EQ(s->app_parm->sys.power_on, 0);
  s->app_parm->sys.snd_vol = 21;  // what the mode's objects adjusted at start-up goes along
  s->stored_param_write(false);
  io_.writes.clear();
  // With power_on at 0 only the first k_parm_sys_cmp_size bytes decide whether to write, and the
  // mode records lie behind them. The change stays pending.
  s->app_parm->parm_SA.bytes[200] ^= 0xFF;  // a mode setting alone
  s->stored_param_write(false);
  EXPECT_TRUE(io_.writes.empty());
  s->app_parm->sys.snd_vol = 20;  // a system setting takes the pending mode byte along
  s->stored_param_write(false);
  // Only the changed bytes are written, each at its offset in the block: snd_vol is byte 33 of the
  // system settings at 56, so 89, and byte 200 of the SA record at 168 gives 368.
  EXPECT_EQ(io_.writes, (std::vector<std::pair<off_t, size_t>>{{56 + 33, 1}, {168 + 200, 1}}));

  s->app_parm->sys.power_on = 1;
  s->stored_param_write(false);
  io_.writes.clear();
  // With power_on at 1 the whole block is compared, so a mode byte alone is now enough for a
  // write. The RTSA record starts at 4080.
  s->app_parm->parm_RTSA.bytes[0] ^= 0x01;
  s->stored_param_write(false);
  EXPECT_EQ(io_.writes, (std::vector<std::pair<off_t, size_t>>{{4080, 1}}));
  s->stored_param_write(true);  // equal: nothing, forced or not
  EXPECT_EQ(io_.writes.size(), 1u);
  EXPECT_EQ(std::memcmp(&s->parm_in_stored, s->app_parm, sizeof(parm_app_t)), 0);
}

TEST_F(ParmSystem, IdentityFromConfigAndDevice) {
  // rf_max lies 10 MHz above tg_max: a bandwidth of 3 GHz gives 3.01e9 and 3e9. When it is absent,
  // 0 or 9 GHz, 3.6 GHz is used. Without an SN the number comes from the identifier:
  // 2310353227452973569 is 0x2010060504030201, its first eight bytes with the lowest first.
  struct {
    const char* cfg;
    const char* model;
    unsigned pts;
    double rf_max, tg_max;
    const char* sn;
  } cases[] = {
      {"DEV_NAME KRA2615E\nBANDWIDTH 3000000000\n", "KRA2615E", 1001, 3.01e9, 3e9, "2310353227452973569"},
      {"DEV_NAME KRA3036A\nSN A123\n", "KRA3036A", 40001, 3.61e9, 3.6e9, "A123"},
      {"", "KRAxxxx", 40001, 3.61e9, 3.6e9, "2310353227452973569"},
      {"BANDWIDTH 0\n", "KRAxxxx", 40001, 3.61e9, 3.6e9, "2310353227452973569"},
      {"BANDWIDTH 9000000000\n", "KRAxxxx", 40001, 3.61e9, 3.6e9, "2310353227452973569"},
  };
  for (const auto& c : cases) {
    // Removed before each row, so that no key of the previous row stays behind; the row with an
    // empty text runs with no configuration file at all.
    stdfs::remove(dir_ + "/target/run/media/mmcblk0p1/manufacturer/config.ini");
    if (*c.cfg) config(c.cfg);
    make();
    EXPECT_EQ(parm_base::dev_status.model, c.model) << c.cfg;
    EXPECT_EQ(parm_system::get_max_pts(), c.pts) << c.cfg;
    EXPECT_EQ(parm_system::get_max_freq(), c.rf_max) << c.cfg;
    EXPECT_EQ(parm_system::get_TG_max_freq(), c.tg_max) << c.cfg;
    EXPECT_EQ(parm_base::dev_status.code_sn, c.sn) << c.cfg;
    // True when the serial number was derived from the identifier, which is the case in every row
    // but the one that gives A123.
    EXPECT_EQ(parm_base::dev_status.dft_sn, std::string(c.sn) != "A123") << c.cfg;
    EXPECT_EQ(parm_base::dev_status.time, parm_system::build_stamp()) << c.cfg;
  }
  EXPECT_EQ(parm_base::dev_status.uuid_str, "01-02-03-04-05-06-10-20-30-40-50-60");
  EXPECT_EQ(parm_base::dev_status.if_sw_ver, "V1.03.0034");
}

TEST_F(ParmSystem, SerialNumberFromTheIdentifier) {
  // The other eleven bytes are zero, so the first byte, being the lowest of the number, gives 1.
  // An SN key without a value counts as no serial number.
  const uint8_t one[12] = {0x01};
  std::memcpy(uuid_, one, sizeof uuid_);
  config("DEV_NAME KRAX-SIM\nSN \n");
  make();
  EXPECT_EQ(parm_base::dev_status.code_sn, "1");
  EXPECT_TRUE(parm_base::dev_status.dft_sn);
}

TEST_F(ParmSystem, ReducedModelAlwaysStartsInLanguageZero) {
  config("DEV_NAME KRA2615E\n");
  parm_system* s = make();
  s->app_parm->sys.language = 1;
  // Keeps the stored block at the second start, so that language 0 there comes from the model and
  // not from a factory default.
  s->app_parm->sys.power_on = 1;
  s->stored_param_write(false);
  ASSERT_EQ(stored().sys.language, 1);
  // Moves the active pack away from the expected one, so the last check proves that the start
  // itself selected it.
  lg_select(LG_ENGLISH);
  s = make();
  EXPECT_EQ(s->app_parm->sys.language, 0);
  EXPECT_EQ(lg_pack.load(), &lg_pack_ch);
}

TEST_F(ParmSystem, SettingsAreAppliedThroughTheDevices) {
  parm_app_t b = valid_block();
  b.sys.power_on = 1;
  b.sys.snd_vol = 1;
  inet_pton(AF_INET, "10.0.0.9", &b.sys.net_ipv4);
  inet_pton(AF_INET, "255.0.0.0", &b.sys.net_mask);
  inet_pton(AF_INET, "10.0.0.1", &b.sys.net_gate);
  b.sys.net_dhcp = true;
  store(b);
  // Leaves only the commands of the start below for the comparison at the end.
  commands_.clear();
  make();
  auto eth = net_.get("eth0");
  EXPECT_EQ(eth.addr, "10.0.0.9");
  EXPECT_EQ(eth.mask, "255.0.0.0");
  EXPECT_EQ(net_.gateway(), "10.0.0.1");
  EXPECT_TRUE(net_.dhcp_running());
  EXPECT_TRUE(eth.flags & IFF_UP);
  // (01+10, 02+20, ...) with the lowest bit of the first byte cleared.
  const unsigned char mac[6] = {0x10, 0x22, 0x33, 0x44, 0x55, 0x66};
  // In an Ethernet address the lowest bit of the first byte marks a group address, so 0x01 + 0x10
  // = 0x11 has to become 0x10 for a single device.
  EXPECT_EQ(std::memcmp(eth.hw, mac, 6), 0);
  int vol = -1;
  dev::snd::get_volume(vol);
  EXPECT_EQ(vol, 1);
  EXPECT_EQ(mixer_.get("Headphone").level, 600 - 3600);
  EXPECT_EQ(commands_, (std::vector<std::string>{"/sbin/modprobe hdmitx"}));
  // The start left DHCP running, as checked above; it is stopped here so that it does not reach
  // into later tests.
  dev_net::dhcp_enable(false, "");
}

TEST_F(ParmSystem, PresetPowerOnWithoutANameFallsBackToDefaults) {
  parm_app_t b = valid_block();
  // 2 asks for a preset at power-on. Without a file name there is nothing to load, and the stored
  // RTSA gives way to the default SA.
  b.sys.power_on = 2;
  b.mode = RTSA;
  store(b);
  parm_system* s = make();
  EXPECT_EQ(s->app_parm->mode, SA);
  EXPECT_EQ(s->app_parm->sys.preset_file[0], 0);
  // The factory value would be 0: the fallback resets the mode but keeps the power-on choice.
  EXPECT_EQ(s->app_parm->sys.power_on, 2);
}

// The power-on preset's result lines come from the log texts of the current language.
TEST_F(ParmSystem, MissingPresetFileIsLoggedAndDefaultsTaken) {
  Logger::sys_init();
  parm_app_t b = valid_block();
  b.sys.power_on = 2;
  b.mode = RTSA;
  b.sys.language = LG_ENGLISH;
  std::strcpy(b.sys.preset_file, "gone.sta");
  store(b);
  // Emptied just before the start, so the latest entry can only come from the failed preset.
  Logger::sys_clean();
  parm_system* s = make();
  Logger::log_t* e = Logger::sys_get_latest();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->level, Logger::Err);
  EXPECT_STREQ(e->cont, "Failed to load preset file(-17)");
  EXPECT_EQ(s->app_parm->mode, SA);
  EXPECT_EQ(s->app_parm->sys.preset_file[0], 0);
  Logger::sys_clean();
}

TEST_F(ParmSystem, DashEAndPowerOnZeroStartInSa) {
  parm_app_t b = valid_block();
  b.sys.power_on = 1;
  b.mode = VSA;
  store(b);
  // power_on 1 would keep VSA, so it is the argument 1 that forces SA here. Below it is the other
  // way round: argument 0, and power_on 0 does it.
  EXPECT_EQ(make(1)->app_parm->mode, SA);
  b.sys.power_on = 0;
  // The whole block is stored anew, so whatever the first start did to the file has no effect on
  // the second.
  store(b);
  EXPECT_EQ(make(0)->app_parm->mode, SA);
}

TEST_F(ParmSystem, FactoryDefaultRemovesTheWebPasswords) {
  std::string pw = dir_ + "/target/run/media/mmcblk0p1/app_data/web_passwd.csv";
  config("DEV_NAME A-MODEL-NAME-OF-20-CH\n");
  std::ofstream(pw) << "x";
  parm_system* s = make();
  EXPECT_FALSE(stdfs::exists(pw));
  // Of the 21 characters of the name 15 are kept, followed by the terminator.
  EXPECT_STREQ(s->app_parm->info.product, "A-MODEL-NAME-OF");
}

TEST_F(ParmSystem, MaximumFollowsTheTrackingGeneratorOnlyInSa) {
  config("BANDWIDTH 3000000000\n");
  parm_system* s = make();
  // Sets the generator switch directly in the record. While it is on in SA, the generator's limit
  // of 3e9 applies instead of 3.01e9.
  s->app_parm->parm_SA.bytes[k_sa_tg_sw_offset] = 1;
  EXPECT_EQ(parm_system::get_max_freq(), 3e9);
  // The switch byte is still 1, but outside SA it no longer counts.
  s->app_parm->mode = EMI;
  EXPECT_EQ(parm_system::get_max_freq(), 3.01e9);
}

TEST_F(ParmSystem, SweepIntervalAddsTheCounterGateInSa) {
  config("DEV_NAME KRAX-SIM\n");
  parm_system* s = make();
  // Without the counter the interval is the sweep time plus 1.
  const double base = parm_sweep::get_swt() + 1.0;
  EXPECT_DOUBLE_EQ(s->get_swt_interval(), base);
  const double gate = 0.5;
  // Copied bytewise because the record is a plain byte array here. The gate time alone changes
  // nothing until the counter is switched on.
  std::memcpy(s->app_parm->parm_SA.bytes + k_sa_count_gate_offset, &gate, sizeof gate);
  EXPECT_DOUBLE_EQ(s->get_swt_interval(), base);
  s->app_parm->parm_SA.bytes[k_sa_count_sw_offset] = 1;
  // A gate of 0.5 lengthens the interval by 0.7, so more than the bare gate time is allowed for.
  EXPECT_DOUBLE_EQ(s->get_swt_interval(), base + 0.7);
  // Gate and switch stay set in the SA record, yet another mode must ignore them.
  s->app_parm->mode = AD;
  EXPECT_DOUBLE_EQ(s->get_swt_interval(), base);
}

TEST(ModeTable, NamesStayInTheirStoredOrder) {
  EXPECT_EQ(Mode::name(SA), "Spectrum Analyzer");
  EXPECT_EQ(Mode::name(EMI), "Vector Signal Analyzer");
  EXPECT_EQ(Mode::name(AD), "EMI");
  EXPECT_EQ(Mode::name(VSA), "Analog Demod");
  EXPECT_EQ(Mode::name(RTSA), "Real Time Signal Analyzer");
  // A value that is no mode still has to give a text.
  EXPECT_EQ(Mode::name(static_cast<MODE>(7)), "Invalid");
}

}  // namespace
}  // namespace test_parm_system
