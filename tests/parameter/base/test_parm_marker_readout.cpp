#include <cmath>
#include <string>

#include "tests/parameter/base/test_parm_marker_fixture.h"

namespace test_parm_marker_readout {
namespace {

using namespace parm_test;

// Trace t holds -100 + t + n / 100 dBm at point n: every point and trace reads differently.
float ramp(uint32_t t, uint32_t n) { return static_cast<float>(-100.0 + t + n / 100.0); }

class Readout : public Markers {
 protected:
  void place(int i, double x, uint8_t tr = 0) {
    m(i).type = MARKER_TYPE_NORMAL;
    m(i).x_arg = x;
    m(i).ref_tr = tr;
  }
};

TEST_F(Readout, PositionAndAmplitude) {
  const result_ptr r = make_result(1001, ramp);
  struct {
    double x;
    int32_t x_pos;
    uint32_t point;  // the sample read
  } cases[] = {
      {1.5e9, 500, 500}, {1e9, 0, 0}, {2e9, 1000, 1000}, {1.0004e9, 0, 0}, {1.0006e9, 1, 1},
      {2.1e9, 1001, 1000},  // right of the sweep: read at the last point
      {0.9e9, -1, 0},       // left of it: the first point
  };
  for (const auto& c : cases) {
    place(0, c.x, 2);
    EXPECT_EQ(mk->cal_marker(r.get()), 0);
    EXPECT_EQ(mk->run_list[0].x_pos, c.x_pos) << c.x;
    EXPECT_DOUBLE_EQ(mk->run_list[0].y_val, ramp(2, c.point)) << c.x;
    EXPECT_EQ(mk->run_list[0].x_str, parm_base::freq_to_str(c.x, -1, 8));
    EXPECT_EQ(mk->run_list[0].y_str, parm_ampt::power_to_string(ramp(2, c.point), -1));
  }
}

TEST_F(Readout, ResultsThatDifferFromTheSweep) {
  place(0, 1.5e9, 1);
  // A result of 101 points is read on its own grid.
  result_ptr r = make_result(101, ramp);
  mk->cal_marker(r.get());
  EXPECT_EQ(mk->run_list[0].x_pos, 500);
  EXPECT_DOUBLE_EQ(mk->run_list[0].y_val, ramp(1, 50));
  // A point count beyond the trace buffer is held to it.
  result_set_points(r.get(), 100000);
  m(0).x_arg = 2e9;
  mk->cal_marker(r.get());
  EXPECT_DOUBLE_EQ(mk->run_list[0].y_val, result_trace(r.get(), 1)[RESULT_PTS_MAX - 1]);
  // A trace the result does not have leaves the amplitude as it was.
  const double before = mk->run_list[0].y_val;
  m(0).ref_tr = 7;
  mk->cal_marker(r.get());
  EXPECT_DOUBLE_EQ(mk->run_list[0].y_val, before);
}

TEST_F(Readout, DeltaTexts) {
  const result_ptr r = make_result(1001, ramp);
  place(1, 1.0e9);
  place(0, 1.2e9);
  m(0).type = MARKER_TYPE_DELTA;
  m(0).ref_mk = 1;
  mk->cal_marker(r.get());
  const run_marker& d = mk->run_list[0];
  EXPECT_EQ(d.x_str, parm_base::freq_to_str(200e6, -1, 8));
  EXPECT_DOUBLE_EQ(d.x_val_dis, 200e6);
  EXPECT_DOUBLE_EQ(d.y_val_dis, ramp(0, 200) - ramp(0, 0));
  EXPECT_EQ(d.y_str, parm_ampt::pwr_delta_to_string(ramp(0, 200), ramp(0, 0), -1));
}

TEST_F(Readout, FixedMarkerKeepsItsAmplitude) {
  place(0, 1.5e9);
  mk->set_type(MARKER_TYPE_FIX, 0);
  result_ptr r = make_result(1001, [](uint32_t, uint32_t) { return -20.5f; });
  mk->cal_marker(r.get());
  EXPECT_FLOAT_EQ(m(0).y_val, -20.5f);
  r = make_result(1001, [](uint32_t, uint32_t) { return -60.0f; });
  mk->cal_marker(r.get());
  EXPECT_DOUBLE_EQ(mk->run_list[0].y_val, -20.5);
  EXPECT_EQ(mk->run_list[0].y_str, parm_ampt::power_to_string(-20.5, -1));
}

// Selecting a marker (as a remote query naming it does) shows the level it read: the stored amplitude of a
// marker that is not fixed is +infinity and no level.
TEST_F(Readout, SelectingAMarkerKeepsTheLevelItRead) {
  const result_ptr r = make_result(1001, ramp);
  place(0, 1.2e9);
  place(1, 1.5e9);
  place(2, 1.8e9);
  place(3, 1.0e9);
  mk->set_type(MARKER_TYPE_FIX, 2);
  m(3).type = MARKER_TYPE_DELTA;
  m(3).ref_mk = 0;
  mk->cal_marker(r.get());
  const struct {
    uint8_t idx;
    double shown;
  } cases[] = {{0, ramp(0, 200)}, {1, ramp(0, 500)}, {2, ramp(0, 800)}, {3, ramp(0, 0) - ramp(0, 200)},
               {1, ramp(0, 500)}, {0, ramp(0, 200)}};
  for (const auto& c : cases) {
    mk->set_cur(c.idx);
    EXPECT_NEAR(mk->run_list[c.idx].y_val_dis, c.shown, 1e-4) << int(c.idx);
    EXPECT_NE(mk->get_y_str(), parm_ampt::power_to_string(INFINITY, -1)) << int(c.idx);
  }
  // Asking for a new fixed level keeps showing the one read until the next reading fixes it.
  mk->set_cur(1);
  mk->set_y_inv(1);
  EXPECT_NEAR(mk->run_list[1].y_val_dis, ramp(0, 500), 1e-4);
}

TEST_F(Readout, ZeroSpanReadsTime) {
  ASSERT_EQ(freq->set_span(0), 0);
  ASSERT_TRUE(parm_freq::is_zero_span());
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  EXPECT_DOUBLE_EQ(m(0).x_arg, parm_sweep::get_swt() / 2);
  const result_ptr r = make_result(1001, ramp);
  mk->cal_marker(r.get());
  EXPECT_EQ(mk->run_list[0].x_type, MEAS_X_TIME);
  EXPECT_EQ(mk->run_list[0].x_str, parm_base::time_to_str(m(0).x_arg, 3));
  EXPECT_EQ(mk->get_scl_type(0), MRK_SCL_TIME);
  EXPECT_EQ(mk->run_list[0].x_pos, 500);
  EXPECT_DOUBLE_EQ(mk->run_list[0].y_val, ramp(0, 500));
}

TEST_F(Readout, OffMarkersAreNotRead) {
  const result_ptr r = make_result(1001, ramp);
  mk->cal_marker(r.get());
  EXPECT_TRUE(std::isinf(mk->run_list[0].y_val));
  EXPECT_EQ(mk->run_list[0].y_str, "---");
}

TEST(MarkerRounding, FrequencyBySpan) {
  struct {
    double f, span, want;
  } cases[] = {
      {1.2345678e6, 1e6, 1.235e6}, {1.2345678e6, 500, 1.234568e6}, {1.2345678e6, 0, 1.234568e6},
      {2.5e9 + 623456, 3e9, 2.501e9}, {-1234.6, 10, -1235},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(parm_marker::freq_corr_by_span(c.f, c.span), c.want) << c.f << " " << c.span;
}

}  // namespace
}  // namespace test_parm_marker_readout
