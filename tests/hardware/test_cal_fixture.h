// A temporary target root holding the manufacturer folder, the temperature-compensation folder and the
// board temperature sensor, for the calibration tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/cal_file.h"
#include "platform/platform.h"

// Gives a test its own directory tree and points the platform root at it, so that the fixed paths
// used by the calibration code end up there. SetUp builds the folders and a sensor file, the
// helpers write and read files in them, and make() builds an object from whatever they hold at
// that moment. Files an object should find at construction must therefore be written before
// make().
class CalTest : public ::testing::Test {
 protected:
  using pt = CCalFile::freqCal_t;

  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/krax_cal_XXXXXX";
    const char* made = mkdtemp(tmpl);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    // The root must be set before the folders are created, because plat::path depends on it.
    plat::set_root(dir_ + "/target");
    std::filesystem::create_directories(plat::path(CCalFile::manufacturer_dir));
    std::filesystem::create_directories(plat::path(CCalFile::temp_comp_dir));
    std::filesystem::create_directories(plat::path("/sys/class/hwmon/hwmon0"));
    set_board_temp(25.0);
  }

  void TearDown() override {
    // With an error code the removal reports a failure without throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void set_board_temp(double celsius) {
    // The sensor file holds thousandths of a degree, so 31.5 is written as 31500.
    write(sensor(), std::to_string(static_cast<long>(celsius * 1000)) + "\n");
  }
  static std::string sensor() { return plat::path("/sys/class/hwmon/hwmon0/temp1_input"); }

  static std::string man(const char* name) { return plat::path(CCalFile::manufacturer_dir) + "/" + name; }
  static std::string comp(const char* name) { return plat::path(CCalFile::temp_comp_dir) + "/" + name; }

  static void write(const std::string& path, const std::string& text) {
    // Binary mode keeps the \r\n line ends unchanged.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
  }
  static std::string read(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  // An object built on the current folder contents, with the channel file at its fixed place.
  std::unique_ptr<CCalFile> make(const cal_rf_board* board = nullptr) {
    return std::make_unique<CCalFile>("SN0001", man("calfile.cal").c_str(), board);
  }

  static std::vector<pt> pts(std::initializer_list<std::pair<double, float>> l) {
    std::vector<pt> v;
    for (const auto& p : l) v.push_back(pt{p.first, p.second, 0});
    return v;
  }

  std::string dir_;
};

// Flat compact comparisons.
inline std::vector<std::pair<double, float>> fv(const std::vector<CCalFile::freqCal_t>& v) {
  // The band number is left out, so comparisons cover frequency and correction alone.
  std::vector<std::pair<double, float>> out;
  for (const auto& p : v) out.emplace_back(p.freq, p.diff);
  return out;
}
