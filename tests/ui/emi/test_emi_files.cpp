// The EMI window's files: the trace store across mode changes, the trace export and the limit standards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "emi_fixture.h"
#include "hardware/dev_disk.h"
#include "method/file_write.h"
#include "method/logger.h"
#include "parameter/base/parm_store.h"
#include "platform/platform.h"
#include "tests/full_card.h"
#include "tests/held_write.h"
#include "tests/python3_run.h"
#include "ui/language/lg_log.h"
#include "ui/language/lg_pack.h"

namespace test_emi_files {
namespace {

namespace stdfs = std::filesystem;

// Reads the file in binary mode, so the result is byte for byte what is on disk. A file that can't
// be opened gives an empty string, so compare only with text known not to be empty.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A store file: the block line, then `bytes` bytes of trace n (levels -n - k / 1000).
void write_store(uint8_t n, size_t bytes) {
  mtd_trace_t t{};
  t.attr = {true, true, trace_type_t(0), det_type_t(0)};
  // The first point of trace n is exactly -n, which is how the tests tell whose store was handed
  // over. For n = 2, point 500 is -2 - 0.5 = -2.5.
  for (uint32_t k = 0; k < MTD_TRACE_PTS_MAX; k++) t.buff[k] = -float(n) - float(k) / 1000.0f;
  std::ofstream f(wnd_emi::trace_store_path(n), std::ios::binary);
  f << "[trace_amp]<1>\n";
  // The cap at sizeof t keeps a larger count from reading past the struct. With bytes = 1000 the
  // file ends after the 4 attribute bytes and 249 levels.
  f.write(reinterpret_cast<const char*>(&t), std::streamsize(std::min(bytes, sizeof t)));
}

class EmiFiles : public emit::emi_t {
 protected:
  void show_all() {
    for (auto& t : emi().trace.trace) t.display = true;
  }
};

// All three stores are whole and all traces are shown, so isDefault alone keeps them from being
// restored. The old files must also be gone after closing, not just left unwritten.
TEST_F(EmiFiles, AfterAModePresetNothingIsRestoredAndNothingStored) {
  for (uint8_t n = 0; n < 3; n++) write_store(n, sizeof(mtd_trace_t));
  show_all();
  emi().meas.emi.isDefault = true;
  open();
  EXPECT_TRUE(trace_handovers().empty());
  close();
  for (uint8_t n = 0; n < 3; n++) EXPECT_FALSE(stdfs::exists(wnd_emi::trace_store_path(n))) << int(n);
}

TEST_F(EmiFiles, AShortOrMissingStoreLeavesOnlyThatTraceAlone) {
  write_store(0, sizeof(mtd_trace_t));
  write_store(1, 1000);
  write_store(2, sizeof(mtd_trace_t));
  show_all();
  emi().meas.emi.isDefault = false;
  // The traces keep their own settings: clear/write taking scans, max hold switched to view, and the
  // scan times the user set.
  emi().trace.trace[0].type = trace_type_t(0);
  // Trace 0 has update on and trace 2 has it off, so a restore that forced the flag either way
  // would fail one of the two checks after open().
  emi().trace.trace[0].update = true;
  emi().trace.trace[2].type = trace_type_t(2);
  emi().trace.trace[2].update = false;
  for (auto& r : emi().meas.emi.scan.range) r.scanTimesMode = false;
  open();
  const auto h = trace_handovers();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].idx, 0);
  EXPECT_FLOAT_EQ(h[0].first, 0.0f);
  EXPECT_EQ(h[1].idx, 2);
  EXPECT_FLOAT_EQ(h[1].first, -2.0f);
  EXPECT_TRUE(emi().trace.trace[0].update);
  EXPECT_FALSE(emi().trace.trace[2].update);
  for (const auto& r : emi().meas.emi.scan.range) EXPECT_FALSE(r.scanTimesMode);
  EXPECT_EQ(win->recover_one_trace(wnd_emi::trace_store_path(1), 1), -22);
  stdfs::remove(wnd_emi::trace_store_path(1));
  EXPECT_EQ(win->recover_one_trace(wnd_emi::trace_store_path(1), 1), -22);
  // Store 0 is whole, so this refusal comes from index 7 alone. The two calls above are refused
  // for the file: first cut short, then missing.
  EXPECT_EQ(win->recover_one_trace(wnd_emi::trace_store_path(0), 7), -22);
  (void)trace_handovers();
}

// The store on disk is good and would otherwise be restored. With isLoadTrace set, opening hands
// over nothing and clears the flag, so it holds for one opening only.
TEST_F(EmiFiles, ARecalledTraceIsKeptAndTheFlagCleared) {
  write_store(0, sizeof(mtd_trace_t));
  show_all();
  emi().meas.emi.isDefault = false;
  emi().trace.isLoadTrace = true;
  open();
  EXPECT_TRUE(trace_handovers().empty());
  EXPECT_FALSE(emi().trace.isLoadTrace);
}

TEST_F(EmiFiles, AStoredTraceReadsBackWithPythonStruct) {
  show_all();
  emi().meas.emi.isDefault = false;
  emi().trace.base.trace_num = 3;
  open();
  mtd_trace_t& t = buf()->data.trace[1];
  t.attr = {true, true, trace_type_t(2), det_type_t(1)};
  // The levels repeat every 100 points from -50.0 in steps of 0.25: point 1 is -49.75, point 99 is
  // -25.25, and point 40000 is back at -50.0 because 40000 % 100 is 0.
  for (uint32_t k = 0; k < MTD_TRACE_PTS_MAX; k++) t.buff[k] = -50.0f + float(k % 100) / 4.0f;
  close();
  const std::string path = wnd_emi::trace_store_path(1);
  ASSERT_TRUE(stdfs::exists(path));
  // 160008 is 4 attribute bytes plus 40001 floats of 4 bytes. A change to the layout of
  // mtd_trace_t has to be carried into this number, the script's formats and the expected output.
  EXPECT_EQ(stdfs::file_size(path), std::string("[trace_amp]<1>\n").size() + 160008u);
  // The "<" formats read little-endian values without padding, so the script checks the file's
  // layout independently of the C++ struct. With -c, the path arrives as sys.argv[1].
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "h=b'[trace_amp]<1>\\n'\n"
      "p=d.index(h)+len(h)\n"
      "a=struct.unpack_from('<4B',d,p)\n"
      "v=struct.unpack_from('<40001f',d,p+4)\n"
      "print(len(d)-p, a[0],a[1],a[2],a[3], v[0], v[1], v[99], v[40000])\n";
  std::string out;
  ASSERT_EQ(test_python3::run({"-c", script, path}, &out), 0);
  EXPECT_EQ(out, "160008 1 1 2 1 -50.0 -49.75 -25.25 -50.0\n");
}

// An index the record does not count is refused at once; a path the card cannot write is told to the
// caller by the disk writer.
TEST_F(EmiFiles, AnUnusableStoreIndexIsRefusedAndAnUnusablePathTold) {
  emi().meas.emi.isDefault = false;
  // With two traces counted, index 2 is the first one outside the record.
  emi().trace.base.trace_num = 2;
  open();
  EXPECT_EQ(win->store_one_trace(wnd_emi::trace_store_path(2), 2), -22);
  // Both start at 1, which is neither expected result, so a callback that never runs fails its
  // check.
  std::atomic<int> told[2] = {{1}, {1}};
  // The return value 0 says only that the write was accepted. The outcome comes through the
  // callback, so drain() has to come before told is read.
  EXPECT_EQ(win->store_one_trace(plat::path("/no/such/dir/emi_trace_0.csv"), 0, [&](int rc) { told[0] = rc; }), 0);
  EXPECT_EQ(win->store_one_trace(wnd_emi::trace_store_path(0), 0, [&](int rc) { told[1] = rc; }), 0);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_EQ(told[0], -22);
  EXPECT_EQ(told[1], 0);
}

// Leaving the mode while the card holds the store, and coming back at once: the window's deletion did not
// wait for the card, and the next window restores the traces the last one left, not the old files.
TEST_F(EmiFiles, TheNextWindowRestoresAStoreTheCardHasNotTakenYet) {
  for (uint8_t n = 0; n < 3; n++) write_store(n, sizeof(mtd_trace_t));  // levels -n - k / 1000
  show_all();
  emi().meas.emi.isDefault = false;
  emi().trace.base.trace_num = 3;
  open();
  (void)trace_handovers();
  // The stored files begin with -n, so a first level of -50 - n can only come from the window
  // being deleted.
  for (uint8_t n = 0; n < 3; n++) buf()->data.trace[n].buff[0] = -50.0f - n;
  test_held_write::held_write hold("/emi_trace_0.csv");
  win.reset();
  ASSERT_TRUE(hold.begun());
  EXPECT_TRUE(hold.holding()) << "the window's deletion waited for the card";
  // The second window is built and loaded while the write of trace 0 is still held. Releasing the
  // hold before the checks would let the finished file supply the levels and prove nothing.
  win = std::make_unique<wnd_emi>(desk.get());
  await_load();
  const auto h = trace_handovers();
  ASSERT_EQ(h.size(), 3u);
  for (uint8_t n = 0; n < 3; n++) EXPECT_FLOAT_EQ(h[n].first, -50.0f - n) << int(n);
  hold.release();
}

// A card that fills up while the store is written: each old store file stays byte for byte, and the
// failure is in the process log.
TEST_F(EmiFiles, AFullCardKeepsTheOldStoreWhole) {
  for (uint8_t n = 0; n < 3; n++) write_store(n, sizeof(mtd_trace_t));
  std::string before[3];
  for (uint8_t n = 0; n < 3; n++) before[n] = slurp(wnd_emi::trace_store_path(n));
  show_all();
  emi().meas.emi.isDefault = false;
  emi().trace.base.trace_num = 3;
  open();
  for (uint8_t n = 0; n < 3; n++) buf()->data.trace[n].buff[0] = -50.0f - n;
  // The log is emptied here so that the latest entry checked at the end belongs to this store.
  Logger::sys_clean();
  {
    // Deleting the window only queues the store, so drain() must run inside this block, while the
    // card is still full.
    test_full_card::full_card full(4096);
    win.reset();
    ASSERT_TRUE(parm_store::drain());
  }
  for (uint8_t n = 0; n < 3; n++) {
    // Comparing inside EXPECT_TRUE keeps a failure from printing two binary strings of 160 KB
    // each.
    EXPECT_TRUE(slurp(wnd_emi::trace_store_path(n)) == before[n]) << int(n);
    EXPECT_FALSE(stdfs::exists(fs::replaced_file::temp_path(wnd_emi::trace_store_path(n)))) << int(n);
  }
  ASSERT_NE(Logger::sys_get_latest(), nullptr);
  EXPECT_STREQ(Logger::sys_get_latest()->cont, lg_get_log_str(LOG_SNP_FAILD));
}

// Opens the window and fills its buffer with a fixed two-range result for trace 1. Model, version
// and serial number are static and outlive the test, so they are saved first and put back in
// TearDown.
class EmiExport : public emit::emi_t {
 protected:
  void SetUp() override {
    emi_t::SetUp();
    saved_model = parm_base::model();
    saved_version = parm_base::version();
    saved_sn = parm_base::SN();
    parm_base::model() = "KRAX-SIM";
    parm_base::version() = "1.2.3";
    parm_base::SN() = "SN0001";
    open();
    mtd_emi_result* r = buf();
    scan_result(r, {{150e3, 30e6, 4}, {30e6, 1e9, 3}});
    r->sw_info.rbw[0] = 9e3;
    r->sw_info.time[1] = 1.5;
    r->sw_info.att[0] = 10;
    r->sw_info.isPreampt[1] = true;
    r->data.info.set.ampt.ref = -10;
    r->data.info.set.ampt.ofs = 1.5;
    r->data.info.trig.type = 2;
    r->data.info.trig.level = -30.25f;
    r->data.info.trig.fall_edge = true;
    r->data.info.avg_hold_cnt = 3;
    r->data.info.avg_hold_num = 10;
    r->data.info.set.det.avg_type = 1;
    // Seven levels, -60 to -54, cover the 4 + 3 points of the two ranges.
    for (uint32_t k = 0; k < 7; k++) r->data.trace[1].buff[k] = -60.0f + float(k);
    emi().trace.trace[1].type = trace_type_t(2);
    emi().trace.trace[1].det = det_type_t(1);
    path = dir + "/export.csv";
  }
  void TearDown() override {
    parm_base::model() = saved_model;
    parm_base::version() = saved_version;
    parm_base::SN() = saved_sn;
    emi_t::TearDown();
  }
  std::string saved_model, saved_version, saved_sn, path;
};

TEST_F(EmiExport, TwoRangesMatchTheGoldenFile) {
  ASSERT_EQ(win->save_measure_trace(path, 1), 0);
  // The comparison is exact, so a change to the export format or to a value set in SetUp needs a
  // matching golden file.
  EXPECT_EQ(slurp(path), slurp(std::string(KRAX_EMI_TEST_DIR) + "/golden/emi_trace_export.csv"));
}

TEST_F(EmiExport, TheAverageCountReadsGreaterOnceItReachedTheNumberAndTheFileIsAppended) {
  // A count of 12 against a number of 10 is written as ">10". Each of the two exports contributes
  // one such line, and the second "Trace" heading shows that the first export was kept.
  buf()->data.info.avg_hold_cnt = 12;
  ASSERT_EQ(win->save_measure_trace(path, 1), 0);
  ASSERT_EQ(win->save_measure_trace(path, 1), 0);
  const std::string text = slurp(path);
  size_t n = 0;
  for (size_t p = text.find("Average times,>10\n"); p != std::string::npos; p = text.find("Average times,>10\n", p + 1)) n++;
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(text.find("Trace\n"), 0u);
  EXPECT_NE(text.find("Trace\n", 1), std::string::npos);
}

TEST_F(EmiExport, AnUnwritablePathOrBadTraceIsRefused) {
  EXPECT_EQ(win->save_measure_trace(dir + "/no/such/dir/t.csv", 1), -22);
  // The path is writable here, so index 3 alone causes the refusal, and it must come before the
  // file is created.
  EXPECT_EQ(win->save_measure_trace(path, 3), -22);
  EXPECT_FALSE(stdfs::exists(path));
}

// Points the window's static resource folder at a test folder holding one limit file. src is the
// same folder as plat::path() maps it on the host.
class EmiLimitStandards : public emit::emi_t {
 protected:
  void SetUp() override {
    emi_t::SetUp();
    saved_dir = wnd_emi::limit_resource_dir;
    saved_model = parm_base::model();
    wnd_emi::limit_resource_dir = "/home/root/resource/limit_standard_test";
    src = plat::path(wnd_emi::limit_resource_dir);
    stdfs::create_directories(src);
    std::ofstream(src + "/A.limit") << "Limit\n";
  }
  void TearDown() override {
    wnd_emi::limit_resource_dir = saved_dir;
    // The folder is found through the current model text, so it has to be removed before the saved
    // model is put back.
    if (auto d = dev_disk::get_disk(0)) stdfs::remove_all(d->path + "/" + parm_base::model());
    parm_base::model() = saved_model;
    stdfs::remove_all(src);
    emi_t::TearDown();
  }
  std::string saved_dir, saved_model, src;
};

TEST_F(EmiLimitStandards, OpeningCopiesTheResourceFolderAndAModelTextOnlyNamesAFolder) {
  auto disk = dev_disk::get_disk(0);
  ASSERT_TRUE(disk);
  // The second name contains shell syntax. Used purely as a folder name it runs nothing, so no
  // "pwned" file may appear in the working directory or on the disk.
  for (const std::string model : {"KRAX-SIM", "My Model; touch pwned $(touch pwned2)"}) {
    parm_base::model() = model;
    const std::string dst = disk->path + "/" + model + "/limit/standard_data";
    stdfs::create_directories(dst);
    std::ofstream(dst + "/old.limit") << "old\n";
    open();
    EXPECT_TRUE(stdfs::exists(dst + "/A.limit")) << model;
    EXPECT_FALSE(stdfs::exists(dst + "/old.limit")) << model;  // refreshed from the resource tree
    close();
    EXPECT_FALSE(stdfs::exists("pwned"));
    EXPECT_FALSE(stdfs::exists(disk->path + "/pwned"));
    EXPECT_FALSE(stdfs::exists("pwned2"));
    // TearDown removes only the folder of the last model set, so each turn clears its own.
    stdfs::remove_all(disk->path + "/" + model);
  }
}

TEST_F(EmiLimitStandards, WithoutTheResourceFolderThePreviousCopyStays) {
  auto disk = dev_disk::get_disk(0);
  ASSERT_TRUE(disk);
  // SetUp created this folder, so it is taken away again before opening. The old copy may be
  // cleared only when there is a source to replace it.
  stdfs::remove_all(src);
  const std::string dst = disk->path + "/" + parm_base::model() + "/limit/standard_data";
  stdfs::create_directories(dst);
  std::ofstream(dst + "/old.limit") << "old\n";
  open();
  EXPECT_TRUE(stdfs::exists(dst + "/old.limit"));
}

}  // namespace
}  // namespace test_emi_files
