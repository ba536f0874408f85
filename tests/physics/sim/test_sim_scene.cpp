// The scene file: what it accepts and refuses, the default without a file, and reading it again while
// the program runs (a changed file is taken, a broken one is logged and the previous scene stays).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "physics/sim/sim_scene.h"

namespace test_sim_scene {
namespace {

struct refused_t {
  const char* text;
  const char* reason;  // part of the reason given
};

TEST(SimScene, ParsesEveryKindOfSignal) {
  const char* text = R"({"noise_dbm_hz": -150, "reference": false, "signals": [
      {"type": "cw", "freq": 1e9, "level": -30},
      {"type": "am", "freq": 2e6, "level": -10, "mod_freq": 400, "depth": 0.8},
      {"type": "fm", "freq": 98e6, "level": -40, "mod_freq": 1e3, "deviation": 75e3},
      {"type": "psk", "freq": 5e8, "level": -20, "symbol_rate": 1e5, "order": 8, "rolloff": 0.22,
       "symbol_phase": 2.5e-6},
      {"type": "qam", "freq": 6e8, "level": -20, "order": 64},
      {"type": "fsk", "freq": 7e8, "level": -20, "order": 4, "deviation": 5e3},
      {"type": "pulse", "freq": 3e9, "level": 0, "period": 1e-3, "width": 1e-5}]})";
  sim_scene_t s;
  std::string why;
  ASSERT_EQ(sim_scene_parse(text, &s, &why), 0) << why;
  EXPECT_DOUBLE_EQ(s.noise_dbm_hz, -150);
  EXPECT_FALSE(s.reference);
  ASSERT_EQ(s.signals.size(), 7u);
  EXPECT_EQ(s.signals[1].kind, sim_sig_kind::am);
  EXPECT_DOUBLE_EQ(s.signals[1].depth, 0.8);
  EXPECT_DOUBLE_EQ(s.signals[2].deviation, 75e3);
  EXPECT_EQ(s.signals[3].order, 8u);
  EXPECT_DOUBLE_EQ(s.signals[3].rolloff, 0.22);
  EXPECT_DOUBLE_EQ(s.signals[3].symbol_phase, 2.5e-6);
  EXPECT_TRUE(std::isnan(s.signals[4].symbol_phase));  // absent: symbols stay on the running time line
  EXPECT_EQ(s.signals[4].kind, sim_sig_kind::qam);
  EXPECT_EQ(s.signals[5].kind, sim_sig_kind::fsk);
  EXPECT_DOUBLE_EQ(s.signals[6].width, 1e-5);

  // Members left out keep their defaults; an empty object is a scene without carriers.
  ASSERT_EQ(sim_scene_parse("{}", &s, &why), 0);
  EXPECT_TRUE(s.signals.empty());
  EXPECT_TRUE(s.reference);
  EXPECT_DOUBLE_EQ(s.noise_dbm_hz, -160);
}

TEST(SimScene, DefaultIsAToneOverTheNoise) {
  const sim_scene_t s = sim_scene_default();
  ASSERT_EQ(s.signals.size(), 1u);
  EXPECT_EQ(s.signals[0].kind, sim_sig_kind::cw);
  EXPECT_DOUBLE_EQ(s.signals[0].freq, 100e6);
  EXPECT_DOUBLE_EQ(s.signals[0].level, -20);
  EXPECT_DOUBLE_EQ(s.noise_dbm_hz, -160);
  EXPECT_TRUE(s.reference);
}

TEST(SimScene, RefusesWhatItCannotUse) {
  const refused_t cases[] = {
      {"", "empty"},
      {"{\"signals\": [", "line 1: "},
      {"[1, 2]", "must be an object"},
      {R"({"noise_dbm_hz": "loud"})", "noise_dbm_hz"},
      {R"({"noise_dbm_hz": 10})", "noise_dbm_hz"},
      {R"({"reference": 1})", "reference"},
      {R"({"signals": {}})", "signals"},
      {R"({"signals": [3]})", "object"},
      {R"({"signals": [{"freq": 1e6}]})", "type"},
      {R"({"signals": [{"type": "chirp"}]})", "chirp"},
      {R"({"signals": [{"type": "cw", "freq": -5}]})", "freq"},
      {R"({"signals": [{"type": "cw", "level": 1e400}]})", "line 1: Number too big"},
      {R"({"signals": [{"type": "am", "depth": 1.5}]})", "depth"},
      {R"({"signals": [{"type": "psk", "order": 3}]})", "order"},
      {R"({"signals": [{"type": "qam", "order": 4}]})", "order"},
      {R"({"signals": [{"type": "psk", "order": 4.5}]})", "order"},
      {R"({"signals": [{"type": "psk", "rolloff": 0}]})", "rolloff"},
      {R"({"signals": [{"type": "psk", "symbol_rate": 0}]})", "symbol_rate"},
      {R"({"signals": [{"type": "pulse", "period": 1e-3, "width": 2e-3}]})", "width"},
      {R"({"signals": [{"type": "qam", "symbol_phase": -1e-6}]})", "symbol_phase"},
      {R"({"signals": [{"type": "qam", "symbol_phase": "early"}]})", "symbol_phase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sim_scene_t s;
    s.noise_dbm_hz = -1;
    std::string why;
    EXPECT_EQ(sim_scene_parse(c.text, &s, &why), -EINVAL);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_DOUBLE_EQ(s.noise_dbm_hz, -1);  // untouched
  }
  std::string many = R"({"signals": [)";
  for (int i = 0; i < 65; ++i) many += std::string(i ? "," : "") + R"({"type": "cw"})";
  EXPECT_EQ(sim_scene_parse(many + "]}", nullptr, nullptr), -EINVAL);
}

// A refusal names the line of what it refused, so that a long hand-written scene can be mended.
TEST(SimScene, ARefusalNamesItsLine) {
  const refused_t cases[] = {
      {"{\"noise_dbm_hz\": -160,\n \"signals\": [\n  {\"type\": \"cw\", \"level\": -20},\n"
       "  {\"type\": \"cw\", \"level\": -300}\n]}",
       "line 4: \"level\" must be a number in range"},
      {"{\"signals\": [\n  {\"type\": \"cw\",\n   \"level\": 200}]}", "line 3: \"level\" must be"},
      {"{\"signals\": [\n  {\"type\": \"cw\", \"level\": NaN}]}", "line 2: Invalid value"},
      {"{\"signals\": [\n  {\"type\": \"cw\", \"level\": \"NaN\"}]}", "line 2: \"level\" must be"},
      {"{\n\n\"noise_dbm_hz\": 20}", "line 3: \"noise_dbm_hz\""},
      {"{\"signals\": [{\"type\": \"cw\"},\n {\"type\": \"chirp\"}]}", "line 2: unknown signal type"},
      {"{\"signals\": [\n {\"type\": \"pulse\", \"period\": 1e-3,\n  \"width\": 2e-3}\n]}", "line 2: \"width\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    EXPECT_EQ(sim_scene_parse(c.text, nullptr, &why), -EINVAL);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

class SimSceneFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) / ("sim_scene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "scene.json").string();
    std::filesystem::remove(path_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes the file and gives it a time stamp of its own, so a rewrite within the clock's resolution is
  // still seen as a change.
  void write(const std::string& text) {
    std::ofstream(path_, std::ios::trunc) << text;
    timespec times[2] = {{0, UTIME_OMIT}, {++stamp_, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  }

  std::filesystem::path dir_;
  std::string path_;
  time_t stamp_ = 1000000;
};

TEST_F(SimSceneFile, FollowsTheFile) {
  sim_scene_file f(path_);
  auto s = f.get();
  ASSERT_EQ(s->signals.size(), 1u);  // no file: the default
  EXPECT_DOUBLE_EQ(s->signals[0].freq, 100e6);

  write(R"({"signals": [{"type": "cw", "freq": 2e9, "level": -50}]})");
  s = f.get();
  ASSERT_EQ(s->signals.size(), 1u);
  EXPECT_DOUBLE_EQ(s->signals[0].freq, 2e9);
  EXPECT_EQ(f.get(), s);  // unchanged file: the same scene, not read again

  // A broken file is logged and the scene before it stays.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  write(R"({"signals": [{"type": "cw", "freq": )");
  s = f.get();
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("scene file"), std::string::npos);
  ASSERT_EQ(s->signals.size(), 1u);
  EXPECT_DOUBLE_EQ(s->signals[0].freq, 2e9);
  // So is one with a value out of range, with the line it sits on.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  write("{\"signals\": [\n {\"type\": \"cw\", \"freq\": 1e9, \"level\": 200}]}");
  s = f.get();
  const std::string range_log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(range_log.find("not used: line 2: \"level\""), std::string::npos) << range_log;
  EXPECT_DOUBLE_EQ(s->signals[0].freq, 2e9);

  write(R"({"noise_dbm_hz": -120, "signals": []})");
  EXPECT_DOUBLE_EQ(f.get()->noise_dbm_hz, -120);
  EXPECT_TRUE(f.get()->signals.empty());

  // The file taken away: the default again.
  std::filesystem::remove(path_);
  s = f.get();
  ASSERT_EQ(s->signals.size(), 1u);
  EXPECT_DOUBLE_EQ(s->signals[0].level, -20);
}

TEST_F(SimSceneFile, ADirectoryOrAnOversizedFileIsNotAScene) {
  sim_scene_file f(path_);
  write(R"({"signals": [{"type": "cw", "freq": 3e9}]})");
  EXPECT_DOUBLE_EQ(f.get()->signals[0].freq, 3e9);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  write(R"({"signals": [{"type": "cw", "freq": 4e9}]})" + std::string(2 << 20, ' '));
  EXPECT_DOUBLE_EQ(f.get()->signals[0].freq, 3e9);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);
  EXPECT_DOUBLE_EQ(f.get()->signals[0].freq, 100e6);
}

}  // namespace
}  // namespace test_sim_scene
