// The lookups, the language selection with its shape check, and the browser front end's language file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/language/lg_pack.h"
#include "tests/python3_run.h"
#include "tests/emulated.h"

namespace test_lg_lookup {
namespace {

namespace stdfs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Standard error written by f, with the line numbers of the diagnostics replaced by N.
std::string stderr_of(const std::function<void()>& f) {
  CaptureStderr();
  f();
  return std::regex_replace(GetCapturedStderr(), std::regex(",l:[0-9]+\\]"), ",l:N]");
}

std::string err_line(const std::string& func, const std::string& text) {
  return "[ERR][f: " + func + "(),l:N]: " + text + "\r\n";
}

// Leaves English current whatever a test selected.
class LgLookup : public testing::Test {
 protected:
  void TearDown() override { stderr_of([] { lg_select(LG_ENGLISH); }); }
};

TEST_F(LgLookup, OutOfRangeNumbersGiveNone) {
  struct row_t {
    const char* what;
    std::function<const void*()> call;
    bool found;
    std::string err;
  };
  const row_t rows[] = {
      {"last general unit", [] { return lg_get_unit(LG_MOD_GEN, LG_GEN_X_AXIS_REF); }, true, ""},
      {"unit = count", [] { return lg_get_unit(LG_MOD_GEN, 12); }, false,
       err_line("lg_get_unit", "Get language unit err! 12[12]")},
      {"module = count", [] { return lg_get_unit(10, 0); }, false,
       err_line("lg_get_unit", "Get language module err! 10[10]")},
      {"huge module", [] { return lg_get_unit(SIZE_MAX, 0); }, false,
       err_line("lg_get_unit", "Get language module err! " + std::to_string(SIZE_MAX) + "[10]")},
      {"SA unit = count", [] { return lg_get_unit(LG_MOD_SA, LG_SA_TOP + 1); }, false,
       err_line("lg_get_unit", "Get language unit err! 21[21]")},
      {"last title", [] { return lg_get_item(LG_MOD_GEN, LG_GEN_PTSTAB_PAGE, 2); }, true, ""},
      {"last AD top cell", [] { return lg_get_item(LG_MOD_AD, LG_AD_TOP, 8); }, true, ""},
      {"AD top cell = count", [] { return lg_get_item(LG_MOD_AD, LG_AD_TOP, 9); }, false, ""},
      {"item = count", [] { return lg_get_item(LG_MOD_GEN, LG_GEN_PTSTAB_PAGE, 3); }, false, ""},
      {"item: unit = count", [] { return lg_get_item(LG_MOD_GEN, 12, 0); }, false, ""},
      {"item: module = count", [] { return lg_get_item(10, 0, 0); }, false, ""},
      {"item: empty unit", [] { return lg_get_item(LG_MOD_RTSA, LG_RTSA_TG, 0); }, false, ""},
  };
  for (const row_t& r : rows) {
    const void* got = nullptr;
    EXPECT_EQ(stderr_of([&] { got = r.call(); }), r.err) << r.what;
    EXPECT_EQ(got != nullptr, r.found) << r.what;
  }
}

TEST_F(LgLookup, HintsAndLogLinesFallBack) {
  std::string err = stderr_of([] {
    const lg_item_t& hole = lg_get_msg_item(20);  // an item with no texts: it exists
    EXPECT_TRUE(hole.name.empty() && hole.sub_name.empty());
    EXPECT_NE(&hole, &lg_get_msg_item(26));

    const lg_item_t& fallback = lg_get_msg_item(26);
    EXPECT_EQ(fallback.name, std::vector<std::string>{"Invalid Title"});
    EXPECT_EQ(fallback.sub_name, std::vector<std::string>{"Invalid Content"});
    EXPECT_EQ(&lg_get_msg_item(SIZE_MAX), &fallback);
    EXPECT_EQ(&lg_get_msg_item(0, &lg_pack_ch), &(*lg_pack_ch[LG_MOD_LOG])[LG_HINT_MSG][0]);

    EXPECT_STREQ(lg_get_log_str(LOG_LOAD_FAILD), "Failed to load preset file");
    EXPECT_STREQ(lg_get_log_str(LOG_LOAD_FAILD, &lg_pack_ger), "Laden der voreingestellten Datei fehlgeschlagen");
    EXPECT_STREQ(lg_get_log_str(17), "Invalid Log");
    EXPECT_STREQ(lg_get_log_str(SIZE_MAX), "Invalid Log");
  });
  EXPECT_EQ(err, "");  // none of these is a diagnostic
}

TEST_F(LgLookup, SelectionSwitchesTheCurrentPack) {
  struct row_t {
    lg_type_t lg;
    const lg_packet_t* pack;
    std::string err;
  };
  const row_t rows[] = {
      {LG_CHINESE, &lg_pack_ch, "[INF][f: lg_check(),l:N]: Language <Chinese> Check\r\n"},
      {LG_ENGLISH, &lg_pack_en, ""},
      {LG_GERMAN, &lg_pack_ger, "[INF][f: lg_check(),l:N]: Language <German> Check\r\n"},
      {5, &lg_pack_en, ""},
      {255, &lg_pack_en, ""},
  };
  for (const row_t& r : rows) {
    int ret = -1;
    EXPECT_EQ(stderr_of([&] { ret = lg_select(r.lg); }), r.err) << int(r.lg);
    EXPECT_EQ(ret, 0) << int(r.lg);
    EXPECT_EQ(lg_pack.load(), r.pack) << int(r.lg);
  }
  EXPECT_EQ(lg_check(LG_ENGLISH), 0);
}

TEST_F(LgLookup, EnglishPackWhateverTheLanguage) {
  stderr_of([] { lg_select(LG_GERMAN); });
  EXPECT_EQ(lg_get_item(LG_MOD_GEN, LG_GEN_MISC, 0)->name[0], "Ausschalten");
  EXPECT_EQ(lg_get_item(LG_MOD_GEN, LG_GEN_MISC, 0, lg_pach_en())->name[0], "Power Off");
  EXPECT_EQ(lg_get_item(LG_MOD_FS, LG_SV_MENU, 0, lg_pach_en()), &lg_mod_fs_en[LG_SV_MENU][0]);
  EXPECT_EQ(lg_pach_en(), &lg_pack_en);
}

// A pack whose counts differ from English: one line per difference, in English order, never a look into a
// level whose count already differs; the pack stays selected.
TEST_F(LgLookup, MisShapedPackIsReportedAndKept) {
  lg_module_t gen = lg_mod_gen_en;
  gen.pop_back();                          // unit count differs: nothing below it is compared
  gen[0][0].sub_name.push_back("sixth");
  lg_module_t log = lg_mod_log_en;
  log[LG_HINT_MSG].pop_back();             // item count differs
  log[LG_HINT_MSG][0].name.clear();
  log[LG_HINT_LOG][LOG_UDISK_OUT].name.clear();       // name count differs
  log[LG_HINT_LOG][LOG_UDISK_RDONLY].sub_name.clear();  // sub-text count differs
  lg_module_t fs = lg_mod_fs_en;
  fs[LG_SV_MENU][0].name.push_back("named");  // both counts differ
  fs[LG_SV_MENU][0].sub_name.pop_back();
  lg_packet_t pack = lg_pack_en;
  pack[LG_MOD_GEN] = &gen;
  pack[LG_MOD_LOG] = &log;
  pack[LG_MOD_FS] = &fs;

  int ret = 0;
  std::string err = stderr_of([&] { ret = lg_select(LG_CHINESE, &pack); });
  EXPECT_EQ(ret, -22);
  EXPECT_EQ(err, "[INF][f: lg_check(),l:N]: Language <Chinese> Check\r\n" +
                     err_line("lg_check", "L[0] M[0] unit size[11 != 12]") +
                     err_line("lg_check", "L[0] M[1] U[2] item size[25 != 26]") +
                     err_line("lg_check", "L[0] M[1] U[3] I[5] name size[0 != 1]") +
                     err_line("lg_check", "L[0] M[1] U[3] I[6] sub name size[0 != 1]") +
                     err_line("lg_check", "L[0] M[2] U[4] I[0] name size[1 != 0]") +
                     err_line("lg_check", "L[0] M[2] U[4] I[0] sub name size[6 != 7]"));
  EXPECT_EQ(lg_pack.load(), &pack);
  EXPECT_STREQ(lg_get_log_str(LOG_UDISK_RDONLY), "Invalid Log");  // the kept pack is the one read
  EXPECT_STREQ(lg_get_log_str(LOG_UDISK_IN), "USB flash disk insertion");

  // A module count that differs ends the check at once.
  lg_packet_t nine(lg_pack_ger.begin(), lg_pack_ger.end() - 1);
  err = stderr_of([&] { ret = lg_check(LG_GERMAN, &nine); });
  EXPECT_EQ(ret, -22);
  EXPECT_EQ(err, "[INF][f: lg_check(),l:N]: Language <German> Check\r\n" +
                     err_line("lg_check", "L[2] module size[9 != 10]"));
}

// In a fresh process, so that these are the first failed lookups the fallback ever sees.
TEST(LgLookupDeathTest, FirstFallbackIsMadeOnceForConcurrentCallers) {
  KRAX_HOST_STAGE_ONLY("a death test re-executes the program");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<int> ready{0};
        std::vector<const lg_item_t*> got(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < got.size(); ++t)
          threads.emplace_back([&, t] {
            ready++;
            while (ready.load() < 8) {
            }
            got[t] = &lg_get_msg_item(100 + t);
          });
        for (std::thread& th : threads) th.join();
        bool same = got[0]->name == std::vector<std::string>{"Invalid Title"};
        for (const lg_item_t* g : got) same = same && g == got[0];
        std::exit(same ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The current pack changes under lookups on other threads (start-up and GUI selections against the
// disk, upgrade and SCPI threads); a ThreadSanitizer build runs this too.
TEST_F(LgLookup, SelectionRacesNoLookup) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        const lg_item_t* item = lg_get_item(LG_MOD_GEN, LG_GEN_MISC, 0);
        const std::string& name = item->name[0];
        if (name != "Power Off" && name != "关机" && name != "Ausschalten") bad++;
        if (std::string(lg_get_log_str(LOG_UDISK_IN)).empty()) bad++;
      }
    });
  stderr_of([] {
    for (int i = 0; i < 3000; ++i) lg_select(static_cast<lg_type_t>(i % 3));
  });
  stop = true;
  for (std::thread& th : readers) th.join();
  EXPECT_EQ(bad.load(), 0);
}

class LgWebConfig : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax-lg-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  // The "language" member as python3's json module reads it.
  static std::string json_language(const std::string& path) {
    return test_python3::output({"-c", "import json,sys; print(json.load(open(sys.argv[1]))['language'])", path});
  }

  std::string dir_;
};

// The web front end's language file holds the code alone, which its JSON reader takes.
TEST_F(LgWebConfig, HoldsTheWebCodeAlone) {
  const std::string path = dir_ + "/language.json";
  struct row_t {
    lg_type_t lg;
    const char* code;
  };
  for (const row_t& r : {row_t{LG_CHINESE, "zh"}, row_t{LG_ENGLISH, "en"}, row_t{LG_GERMAN, "de"}, row_t{3, "en"},
                         row_t{255, "en"}}) {
    const std::string text = lg_web_config_text(r.lg);
    EXPECT_EQ(text, std::string("{\"language\":\"") + r.code + "\"}") << int(r.lg);
    EXPECT_EQ(text.size(), 17u) << int(r.lg);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(json_language(path), std::string(r.code) + "\n") << int(r.lg);
  }
}

// Stored values index sub-text lists: a value without a text reads "---" on screens and its number in files.
TEST(LgSubName, OutOfRangeValuesFallBack) {
  const lg_item_t item{{"Trigger"}, {"Free Run", "Video", "External"}};
  struct row_t {
    const lg_item_t* item;
    int64_t k;
    const char* disp;
    std::string file;
  };
  const row_t rows[] = {
      {&item, 0, "Free Run", "Free Run"}, {&item, 2, "External", "External"}, {&item, 3, "---", "3"},
      {&item, -1, "---", "-1"},           {&item, 255, "---", "255"},         {nullptr, 0, "---", "0"},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(stderr_of([&] { EXPECT_STREQ(lg_sub_name_disp(r.item, r.k), r.disp) << r.k; }), "");
    std::string file;
    std::string err = stderr_of([&] { file = lg_sub_name_file(r.item, r.k); });
    EXPECT_EQ(file, r.file) << r.k;
    bool fallback = std::string(r.disp) == "---";
    EXPECT_EQ(err.rfind("[WAR][f: lg_sub_name_file(),l:N]: ", 0) == 0, fallback) << r.k << err;
    if (fallback) {
      EXPECT_NE(err.find(" " + r.file + " "), std::string::npos) << err;
    }
  }
}

}  // namespace
}  // namespace test_lg_lookup
