// The engine base's device access and the level-to-converter conversion, and dBm to volts.
#include <gtest/gtest.h>

#include <cmath>

#include "measure/mtd_meas.h"
#include "parameter/base/parm_ampt.h"
#include "physics/fpga_kra3x.h"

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
  mtd_meas::corr_data[0] = 0;
  mtd_meas::calData = nullptr;
  // 0 dBm at 10 dB attenuation with 3 dB offset and 2 dB compensation: -15 dBm.
  EXPECT_NEAR(mtd_meas::cal_ADC_from_power(0, 10, false, 3, 2), parm_ampt::dBmToV_f(-15), 1e-9);
  // The preamplifier adds 20 dB; the user correction is taken off and the calibration added.
  float cal[2] = {4, 9};
  mtd_meas::corr_data[0] = 1;
  mtd_meas::calData = cal;
  EXPECT_NEAR(mtd_meas::cal_ADC_from_power(0, 10, true, 3, 2),
              parm_ampt::dBmToV_f(0 - (10 - 20 + 3 + 2) - 1 + 4), 1e-9);
  mtd_meas::corr_data[0] = 0;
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

}  // namespace
