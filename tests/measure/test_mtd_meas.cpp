// The engine base's device access, the level-to-converter conversion, dBm to volts, and the diagnostic
// CSV writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "measure/mtd_meas.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "physics/fpga_kra3x.h"
#include "platform/platform.h"

namespace test_mtd_meas {
namespace {

TEST(ParmAmpt, DbmToVolts) {
  EXPECT_EQ(parm_ampt::dBmToV_f(0), 0.0f);  // no amplitude object
  EXPECT_EQ(parm_ampt::loadZ(), 50.0);
  parm_ampt_t rec{};
  {
    parm_ampt a(&rec);
    EXPECT_EQ(parm_ampt::getInstance(), &a);
    EXPECT_NEAR(parm_ampt::dBmToV_f(0), std::sqrt(0.05), 1e-7);
    EXPECT_NEAR(parm_ampt::dBmToV_f(-20), std::sqrt(0.0005), 1e-8);
    rec.load = true;
    EXPECT_EQ(parm_ampt::loadZ(), 75.0);
    EXPECT_NEAR(parm_ampt::dBmToV_f(0), std::sqrt(0.075), 1e-7);
  }
  EXPECT_EQ(parm_ampt::getInstance(), nullptr);
}

TEST(MtdMeas, CalAdcFromPower) {
  parm_ampt_t rec{};
  parm_ampt a(&rec);
  amp_t corr[2] = {0, 0};
  mtd_meas::corrData = corr;
  mtd_meas::calData = nullptr;
  // 0 dBm at 10 dB attenuation with 3 dB offset and 2 dB compensation: -15 dBm.
  EXPECT_NEAR(mtd_meas::cal_ADC_from_power(0, 10, false, 3, 2), parm_ampt::dBmToV_f(-15), 1e-9);
  // The preamplifier adds 20 dB; the user correction is taken off and the calibration added.
  float cal[2] = {4, 9};
  corr[0] = 1;
  mtd_meas::calData = cal;
  EXPECT_NEAR(mtd_meas::cal_ADC_from_power(0, 10, true, 3, 2),
              parm_ampt::dBmToV_f(0 - (10 - 20 + 3 + 2) - 1 + 4), 1e-9);
  mtd_meas::corrData = nullptr;
  mtd_meas::calData = nullptr;
}

// The host build's device: the hardware device over the simulated instrument, built once.
TEST(MtdMeas, OneDevice) {
  fpga_dev* d = mtd_meas::get_fpga_dev();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(mtd_meas::get_fpga_dev(), d);
  EXPECT_NE(dynamic_cast<fpga_kra3x*>(d), nullptr);
  EXPECT_EQ(fpga_dev::instance, d);
  EXPECT_EQ(d->rf_board_code(), 7436);
  EXPECT_TRUE(d->get_attribute().RT_support);
  EXPECT_EQ(fpga_dev::adc_from_power, &mtd_meas::cal_ADC_from_power);
}

std::string read_all(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The dump goes to <root>/mnt/nfs under a temporary target root; the previous root comes back.
class SaveDataToFile : public testing::Test {
 protected:
  void SetUp() override {
    old_root_ = plat::root();
    dir_ = std::filesystem::path(testing::TempDir()) / ("save_data_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "target/mnt/nfs");
    plat::set_root((dir_ / "target").string());
  }
  void TearDown() override {
    plat::set_root(old_root_);
    std::filesystem::remove_all(dir_);
  }
  std::string old_root_;
  std::filesystem::path dir_;
};

TEST_F(SaveDataToFile, WritesTitleHeaderAndRowsAnew) {
  const std::string file = plat::path("/mnt/nfs/dump.csv");
  std::ofstream(file) << std::string(500, 'x');  // an older, longer dump is replaced whole
  const float i[3] = {1.5f, -2.25f, 1.0f / 3};
  const float q[3] = {0, 1e-6f, -1000};
  EXPECT_EQ(mtd_meas::save_data_to_file("dump.csv", {"fpga_i", "fpga_q"}, {i, q}, 3, "FS:1 MHz; n:3\n"), 0);
  const std::string third = parm_base::doub_to_str(double(1.0f / 3), 12) + ",-1000\n";
  EXPECT_EQ(third.substr(0, 14), "0.333333343267");
  EXPECT_EQ(read_all(file), "FS:1 MHz; n:3\nfpga_i,fpga_q\n1.5,0\n-2.25," +
                                parm_base::doub_to_str(double(1e-6f), 12) + "\n" + third);

  // No title: the header comes first; no rows: the header alone.
  EXPECT_EQ(mtd_meas::save_data_to_file("dump.csv", {"a"}, {i}, 0, nullptr), 0);
  EXPECT_EQ(read_all(file), "a\n");
}

TEST_F(SaveDataToFile, RefusesNamesOutsideItsFolderAndMissingData) {
  const float v[1] = {1};
  for (const char* name : {"../escape.csv", "sub/escape.csv", "..", ".", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(mtd_meas::save_data_to_file(name, {"a"}, {v}, 1, nullptr), -22) << (name ? name : "null");
  }
  EXPECT_FALSE(std::filesystem::exists(plat::path("/mnt/escape.csv")));
  EXPECT_FALSE(std::filesystem::exists(plat::path("/mnt/nfs/sub")));
  EXPECT_EQ(mtd_meas::save_data_to_file("dump.csv", {"a", "b"}, {v, nullptr}, 1, nullptr), -22);
  EXPECT_FALSE(std::filesystem::exists(plat::path("/mnt/nfs/dump.csv")));

  // Without the folder nothing is written anywhere.
  std::filesystem::remove_all(plat::path("/mnt/nfs"));
  EXPECT_EQ(mtd_meas::save_data_to_file("dump.csv", {"a"}, {v}, 1, "T\n"), -5);
  EXPECT_FALSE(std::filesystem::exists(plat::path("/mnt/nfs")));
}

}  // namespace
}  // namespace test_mtd_meas
