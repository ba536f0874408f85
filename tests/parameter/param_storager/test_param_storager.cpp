// The stored block's byte layout and its store: whole and byte-by-byte writes, failed writes retried,
// a store that cannot be opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "method/fs.h"
#include "parameter/param_storager/param_storager.h"
#include "parameter/param_storager/parm_app.h"

namespace test_param_storager {
namespace {

namespace stdfs = std::filesystem;

// Each field set to a mark, then found at its stored offset in the raw bytes.
TEST(ParmApp, FieldsLieAtTheirStoredOffsets) {
  // The buffer starts as all zeros, padding included, so after the fields are set a nonzero byte
  // can only come from a mark. The stray-byte scan at the end relies on this.
  std::vector<uint8_t> raw(sizeof(parm_app_t), 0);
  auto* p = reinterpret_cast<parm_app_t*>(raw.data());
  p->info.ECC = 0x04030201;
  p->info.product[0] = 'K';
  p->info.buildtime[31] = 'T';
  // htonl puts the address in network order, so its bytes land as C0 A8 14 75 at offsets 56 to 59.
  // Mask and gateway are set raw, so their marks show up as the low byte at 60 and 64.
  p->sys.net_ipv4.s_addr = htonl(0xC0A81475);  // 192.168.20.117
  p->sys.net_mask.s_addr = 0x11;
  p->sys.net_gate.s_addr = 0x12;
  p->sys.mac = 0x0807060504030201ull;
  p->sys.net_adpt = true;
  p->sys.net_dhcp = true;
  p->sys.hdmi = true;
  p->sys.clock_fmt_24h = true;
  p->sys.pic_invert = true;
  p->sys.pic_fmt = 0x21;
  p->sys.power_on = 0x22;
  p->sys.power_off_confirm = 0x23;
  p->sys.language = 0x24;
  p->sys.snd_vol = 0x25;
  p->sys.bl_lvl = 0x26;
  p->sys.preset_file[0] = 'p';
  p->sys.preset_file[63] = 'q';
  p->mode = RTSA;
  p->parm_SA.bytes[0] = 0x31;
  p->parm_SA.bytes[k_sa_tg_sw_offset] = 0x3F;
  p->parm_EMI.bytes[0] = 0x32;
  p->VSA.bytes[0] = 0x33;
  p->parm_AD.bytes[0] = 0x34;
  p->parm_RTSA.bytes[0] = 0x35;
  p->parm_RTSA.bytes[1039] = 0x36;

  // Multi-byte values are listed low byte first: the mac gives 1 to 8 at offsets 72 to 79. The
  // mode has just its low byte here (4 at 160), its zero upper bytes being left to the scan below.
  // The last row is the block's end: the RTSA record starts at 4080, and 4080 + 1039 = 5119.
  struct {
    size_t off;
    uint8_t byte;
  } want[] = {{0, 0x01},   {1, 0x02},   {2, 0x03},   {3, 0x04},   {4, 'K'},    {51, 'T'},   {56, 0xC0},
              {57, 0xA8},  {58, 0x14},  {59, 0x75},  {60, 0x11},  {64, 0x12},  {72, 0x01},  {73, 0x02},
              {74, 0x03},  {75, 0x04},  {76, 0x05},  {77, 0x06},  {78, 0x07},  {79, 0x08},  {80, 1},     {81, 1},     {82, 1},     {83, 1},
              {84, 1},     {85, 0x21},  {86, 0x22},  {87, 0x23},  {88, 0x24},  {89, 0x25},  {90, 0x26},
              {91, 'p'},   {154, 'q'},  {160, 4},    {168, 0x31}, {1176, 0x3F}, {1216, 0x32}, {2304, 0x33},
              {3400, 0x34}, {4080, 0x35}, {5119, 0x36}};
  std::set<size_t> marked;
  for (const auto& w : want) {
    EXPECT_EQ(raw[w.off], w.byte) << "offset " << w.off;
    marked.insert(w.off);
  }
  // A field that moved or grew would leave its mark, or part of it, at an offset the table doesn't
  // list.
  for (size_t i = 0; i < raw.size(); ++i)
    if (!marked.count(i)) { EXPECT_EQ(raw[i], 0) << "stray byte at " << i; }
}

// The POSIX operations with chosen single-byte writes made to fail.
class flaky_io : public eeprom::store_io {
 public:
  std::set<off_t> fail_once;    // offsets whose next one-byte write fails
  int fail_whole_writes = 0;    // number of multi-byte writes that fail
  std::vector<std::pair<off_t, size_t>> writes;

  // The attempt is logged before it can fail, so writes holds failed attempts as well as completed
  // ones.
  ssize_t pwrite(int fd, const void* buf, size_t size, off_t offset) override {
    writes.emplace_back(offset, size);
    // erase returns 1 when the offset was in the set and removes it, so that byte fails once and
    // goes through on the next pass.
    if (size == 1 && fail_once.erase(offset)) {
      errno = EIO;
      return -1;
    }
    if (size > 1 && fail_whole_writes > 0) {
      --fail_whole_writes;
      errno = EIO;
      return -1;
    }
    return eeprom::store_io::pwrite(fd, buf, size, offset);
  }
};

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax-store-XXXXXX";
    // mkdtemp fills in the X characters in place, which is why the template is a writable array
    // and not a literal.
    dir_ = mkdtemp(tmpl);
    file_ = dir_ + "/krax.param";
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  std::vector<uint8_t> file_bytes() {
    std::vector<uint8_t> b(stdfs::file_size(file_));
    int fd = open(file_.c_str(), O_RDONLY);
    EXPECT_EQ(read(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    close(fd);
    return b;
  }

  // Neighbouring bytes differ and another seed changes every byte: seed 1 gives 1, 8, 15 and so
  // on, modulo 256.
  static std::vector<uint8_t> pattern(uint8_t seed) {
    std::vector<uint8_t> b(k_parm_app_size);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
  }

  std::string dir_, file_;
  flaky_io io_;
};

TEST_F(Store, EmptyFileReadsShortThenTakesOneWholeWrite) {
  param_storager st(file_, O_RDWR | O_CREAT, io_);
  std::vector<uint8_t> live = pattern(1), image(k_parm_app_size, 0);
  EXPECT_EQ(st.load(image.data(), k_parm_app_size), 0);
  EXPECT_EQ(st.save(image.data(), live.data(), k_parm_app_size, true), 1);
  // The whole block of 5120 bytes goes out in two pieces, 4096 + 1024, yet save answers 1.
  EXPECT_EQ(io_.writes, (std::vector<std::pair<off_t, size_t>>{{0, 4096}, {4096, 1024}}));
  EXPECT_EQ(file_bytes(), live);
  EXPECT_EQ(image, live);

  std::vector<uint8_t> back(k_parm_app_size);
  EXPECT_EQ(st.load(back.data(), k_parm_app_size), static_cast<int>(k_parm_app_size));
  EXPECT_EQ(back, live);
}

TEST_F(Store, OnlyDifferingBytesAreWrittenOneAtATime) {
  param_storager st(file_, O_RDWR | O_CREAT, io_);
  std::vector<uint8_t> live = pattern(2), image = live;
  // The file is still empty although image already equals live, so a whole write is needed before
  // the byte-wise pass has a stored block to differ from.
  ASSERT_EQ(st.save(image.data(), live.data(), k_parm_app_size, true), 1);
  io_.writes.clear();
  live[5] ^= 0xFF;
  live[4200] ^= 0x01;
  // The byte-wise pass answers the block size, not the number of bytes it wrote, which is two
  // here.
  EXPECT_EQ(st.save(image.data(), live.data(), k_parm_app_size, false), static_cast<int>(k_parm_app_size));
  EXPECT_EQ(io_.writes, (std::vector<std::pair<off_t, size_t>>{{5, 1}, {4200, 1}}));
  EXPECT_EQ(file_bytes(), live);
}

TEST_F(Store, AFailedByteIsRetriedOnTheNextPass) {
  param_storager st(file_, O_RDWR | O_CREAT, io_);
  std::vector<uint8_t> live = pattern(3), image = live;
  ASSERT_EQ(st.save(image.data(), live.data(), k_parm_app_size, true), 1);
  for (size_t i : {10u, 11u, 3000u}) live[i] ^= 0x5A;
  io_.fail_once = {11};
  st.save(image.data(), live.data(), k_parm_app_size, false);
  EXPECT_NE(image[11], live[11]);  // the image still says what the store holds
  EXPECT_EQ(image[10], live[10]);
  EXPECT_NE(file_bytes(), live);
  io_.writes.clear();
  st.save(image.data(), live.data(), k_parm_app_size, false);
  // Bytes 10 and 3000 were copied into the image when they were stored, so byte 11 is the one
  // difference left to write.
  EXPECT_EQ(io_.writes, (std::vector<std::pair<off_t, size_t>>{{11, 1}}));
  EXPECT_EQ(file_bytes(), live);
  EXPECT_EQ(image, live);
}

TEST_F(Store, AFailedWholeWriteLeavesTheImageForTheNextPass) {
  param_storager st(file_, O_RDWR | O_CREAT, io_);
  std::vector<uint8_t> live = pattern(4), image(k_parm_app_size, 0);
  io_.fail_whole_writes = 1;
  // The answer is 1 even though a write failed; the unchanged image is what tells the next pass
  // that the data is still to be stored.
  EXPECT_EQ(st.save(image.data(), live.data(), k_parm_app_size, true), 1);
  EXPECT_EQ(image, std::vector<uint8_t>(k_parm_app_size, 0));
  // Bytes that differ from the zero image are written one by one. Byte 36 is 36 * 7 + 4 = 256, so
  // zero, and needs no write: a gap in the file reads as zero too.
  st.save(image.data(), live.data(), k_parm_app_size, false);
  EXPECT_EQ(file_bytes(), live);
  EXPECT_EQ(image, live);
}

TEST_F(Store, AStoreThatCannotBeOpenedAnswersNoDevice) {
  // The folder doesn't exist and O_CREAT isn't given, so the open fails and load and both kinds of
  // save answer -19, leaving the image as it was.
  param_storager st(dir_ + "/missing/krax.param", O_RDWR, io_);
  std::vector<uint8_t> live = pattern(5), image(k_parm_app_size, 0);
  EXPECT_EQ(st.load(image.data(), k_parm_app_size), -19);
  EXPECT_EQ(st.save(image.data(), live.data(), k_parm_app_size, true), -19);
  EXPECT_EQ(st.save(image.data(), live.data(), k_parm_app_size, false), -19);
  EXPECT_EQ(image, std::vector<uint8_t>(k_parm_app_size, 0));
}

TEST(StoreChoice, WithoutTheEepromTheBlockLivesInTheParameterFile) {
  param_storager st("/sys/bus/i2c/devices/0-0050/no-such-eeprom");
  EXPECT_EQ(st.path(), fs::exe_path("/krax.param"));
  EXPECT_EQ(st.flags(), O_RDWR | O_CREAT);
  // The fallback opens with O_CREAT beside the test program, outside any temporary folder, so the
  // test removes the file itself.
  unlink(st.path().c_str());
}

}  // namespace
}  // namespace test_param_storager
