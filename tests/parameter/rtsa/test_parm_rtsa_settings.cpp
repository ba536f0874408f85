// Amplitude, bandwidth, acquisition time, traces and the PvT axis of the real-time mode.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "parameter/base/parm_freq.h"
#include "tests/parameter/rtsa/rtsa_objects_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_parm_rtsa_settings {
namespace {

// Infinity serves as an out-of-range entry that still has a direction: it is clamped to one end
// and returns -169, where NaN is refused with -22.
constexpr double inf = std::numeric_limits<double>::infinity();

using RtsaSettings = rtsa_test::Objects;

// An accepted scale is cut down to its leading digit, not rounded to the nearest one: 0.44 becomes
// 0.4 and 7.9 becomes 7. Below 0.1 and above 20 the end value is stored and -169 returned.
TEST_F(RtsaSettings, PvtScaleAndReference) {
  const struct {
    double in;
    double want;
    int ret;
  } scales[] = {{0.06, 0.1, -169}, {0.44, 0.4, 0}, {7.9, 7, 0}, {25, 20, -169}, {inf, 20, -169}};
  for (const auto& c : scales) {
    std::string out = "untouched";
    EXPECT_EQ(ampt->set_pvt_YScale(c.in, &out), c.ret) << c.in;
    EXPECT_DOUBLE_EQ(rec_->ampt.pvt_y_attr.div, c.want) << c.in;
    // The text is written back only when the entry was changed by a limit, so an accepted entry
    // must leave the caller's string alone.
    EXPECT_EQ(out, c.ret ? ampt->get_pvt_YScale_str() : "untouched") << c.in;
  }
  std::string out;
  EXPECT_EQ(ampt->set_pvt_ref(-inf, &out), -169);
  EXPECT_DOUBLE_EQ(rec_->ampt.pvt_y_attr.ref, -627.6);
  EXPECT_EQ(out, parm_ampt::power_to_string(-627.6, -1));
  // The whole record is compared as bytes afterwards, so a refused NaN may not touch any field of
  // it, not just the two being set.
  const parm_rtsa_ampt_t before = rec_->ampt;
  EXPECT_EQ(ampt->set_pvt_ref(std::nan(""), &out), -22);
  EXPECT_EQ(ampt->set_pvt_YScale(std::nan(""), &out), -22);
  EXPECT_EQ(std::memcmp(&before, &rec_->ampt, sizeof before), 0);
}

// An offset of 10 is in force, yet an entry of -20 is stored as -20. Five presses of the right key
// then give -15, one dB each.
TEST_F(RtsaSettings, TheReferenceOffsetDoesNotMoveThePvtReference) {
  ASSERT_EQ(ampt->set_offset(10), 0);
  ASSERT_EQ(ampt->set_pvt_ref(-20), 0);
  EXPECT_DOUBLE_EQ(rec_->ampt.pvt_y_attr.ref, -20);
  for (int i = 0; i < 5; i++) ASSERT_EQ(parm_rtsa_ampt::set_rt_pvt_ref_dirkey(ampt.get(), PARM_KEY_RIGHT), 0);
  EXPECT_DOUBLE_EQ(rec_->ampt.pvt_y_attr.ref, -15);
}

TEST_F(RtsaSettings, RbwChoicesWindowsAndTheirText) {
  std::vector<std::vector<double>> asked;
  // The value returned encodes the arguments: choice 5 with window 5 gives 1000 * 6 + 5 = 6005, so
  // the text checked below proves that both clamped values reached the source.
  parm_rtsa_bw::set_rt_rbw_source([&](double start, double stop, uint8_t idx, uint8_t wnd) {
    asked.push_back({start, stop, double(idx), double(wnd)});
    return 1000.0 * (idx + 1) + wnd;
  });
  EXPECT_EQ(bw->set_rbw_idx(9), 5);
  EXPECT_EQ(bw->set_bw_filter(7), 5);
  EXPECT_EQ(rec_->bw.rbw_idx, 5);
  EXPECT_EQ(rec_->bw.filter, 5);
  EXPECT_EQ(bw->get_rbw_str(), parm_base::freq_to_str(6005, 4, 8));
  EXPECT_EQ(bw->get_rbw_short_str(), bw->get_rbw_str());
  ASSERT_FALSE(asked.empty());
  // The source is asked with the start and stop of the frequency axis, then the choice and the
  // window, both already clamped to 5.
  EXPECT_EQ(asked.back(), (std::vector<double>{10e6, 20e6, 5, 5}));
  // Automatic RBW also puts the choice back to 0, so the 5 set above does not survive it.
  EXPECT_TRUE(bw->set_bw_auto(true));
  EXPECT_EQ(rec_->bw.rbw_idx, 0);
  EXPECT_TRUE(rec_->bw.AutoRBW);
  // Every new build starts again from choice 0 and window 0.
  bw.reset();
  bw = std::make_unique<parm_rtsa_bw>(&rec_->bw);
  EXPECT_EQ(rec_->bw.filter, 0);
  // Without a source the RBW reads as 0. Taking it out also matters because the lambda refers to
  // the local list, which ends with this test.
  parm_rtsa_bw::set_rt_rbw_source(nullptr);
  bw->update_str();
  EXPECT_EQ(bw->get_rbw_str(), parm_base::freq_to_str(0, 4, 8));
}

// An RBW typed in Hz takes the choice whose RBW lies nearest on a log scale; beyond the choices it takes the
// end choice and reports the clamp; the rectangular window keeps its one choice.
TEST_F(RtsaSettings, ATypedRbwTakesTheNearestChoice) {
  // Choices 0 .. 5 at 1, 2, 4, 8, 16, 32 kHz (window 0); the rectangular window (3) doubles them.
  parm_rtsa_bw::set_rt_rbw_source(
      [](double, double, uint8_t idx, uint8_t wnd) { return 1000.0 * (1 << idx) * (wnd == 3 ? 2 : 1); });
  // 2800 and 2900 lie on either side of the logarithmic middle of 2 and 4 kHz, about 2828 Hz; a
  // linear middle would be 3000 and send both to choice 1. With window 3 the one choice is 2 kHz,
  // so 8000 is clamped to it. A negative entry has no logarithm and takes the lowest choice.
  const struct {
    double hz;
    uint8_t filter;
    uint8_t idx;
    int ret;
  } rows[] = {{1000, 0, 0, 0},    {2800, 0, 1, 0},    {2900, 0, 2, 0},   {32000, 0, 5, 0}, {100, 0, 0, -169},
              {1e9, 0, 5, -169},  {-5, 0, 0, -169},   {inf, 0, 5, -169}, {2000, 3, 0, 0},  {8000, 3, 0, -169}};
  for (const auto& r : rows) {
    rec_->bw.filter = r.filter;
    // No row expects choice 3, and automatic is on beforehand, so a call that changed nothing
    // would fail each row.
    rec_->bw.rbw_idx = 3;
    rec_->bw.AutoRBW = true;
    std::string out = "untouched";
    EXPECT_EQ(parm_rtsa_bw::set_rbw_near(bw.get(), r.hz, &out), r.ret) << r.hz;
    EXPECT_EQ(rec_->bw.rbw_idx, r.idx) << r.hz;
    EXPECT_FALSE(rec_->bw.AutoRBW) << "an entered RBW is a manual one";
    EXPECT_EQ(out, r.ret ? bw->get_rbw_str() : "untouched") << r.hz;
  }
  rec_->bw.filter = 0;
  const parm_rtsa_bw_t before = rec_->bw;
  EXPECT_EQ(bw->set_rbw_near(std::nan("")), -22);
  parm_rtsa_bw::set_rt_rbw_source(nullptr);
  EXPECT_EQ(bw->set_rbw_near(5000), -22) << "no RBWs to choose from";
  EXPECT_EQ(std::memcmp(&before, &rec_->bw, sizeof before), 0);
}

// The stored time, the static getter and the listener must agree on the limited value, never on
// the typed one.
TEST_F(RtsaSettings, AcquisitionTimeIsBoundedAndAnnounced) {
  std::vector<double> heard;
  // The listener is a plain function without captures, so the vector travels as the untyped
  // context pointer.
  parm_base::parm_sync_add(
      sw->swt_sync_vec,
      [](void* v, double t) {
        static_cast<std::vector<double>*>(v)->push_back(t);
        return 0;
      },
      &heard);
  EXPECT_EQ(rec_->sw.base.points, 900u);
  const struct {
    double in;
    double want;
    int ret;
  } cases[] = {{0, 5.97966e-5, -169}, {50, 39.9999, -169}, {inf, 39.9999, -169}, {1e-3, 1e-3, 0}};
  for (const auto& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(sw->set_sw_time(c.in, &out), c.ret) << c.in;
    EXPECT_DOUBLE_EQ(rec_->sw.base.man_swt, c.want) << c.in;
    EXPECT_DOUBLE_EQ(parm_sweep::get_swt(), c.want) << c.in;
    ASSERT_FALSE(heard.empty());
    EXPECT_DOUBLE_EQ(heard.back(), c.want) << c.in;
    EXPECT_EQ(out, c.ret ? sw->get_acquire_time_str() : "untouched") << c.in;
  }
  // The count is kept so that a refused NaN is seen to announce nothing, besides leaving the time
  // at 1 ms.
  const size_t calls = heard.size();
  EXPECT_EQ(sw->set_sw_time(std::nan(""), nullptr), -22);
  EXPECT_DOUBLE_EQ(rec_->sw.base.man_swt, 1e-3);
  EXPECT_EQ(heard.size(), calls);
  // The knob switches the automatic time off.
  EXPECT_EQ(parm_rtsa_sw::set_sw_time_dirkey(sw.get(), PARM_KEY_UP), 0);
  EXPECT_FALSE(rec_->sw.base.AutoSWTTime);
  EXPECT_GT(rec_->sw.base.man_swt, 1e-3);
}

TEST_F(RtsaSettings, OneDetectorForAllTracesAndEveryTypeChangeGoesToTheEngine) {
  // The second argument names trace 2, whose update and display flags are checked, but the
  // detector goes to all six traces.
  trace->det_select(5, 2);
  for (int t = 0; t < 6; t++) EXPECT_EQ(rec_->trace.base.trace[t].det, TRACE_DET_POSI) << t;
  EXPECT_TRUE(rec_->trace.base.trace[2].update);
  EXPECT_TRUE(rec_->trace.base.trace[2].display);
  trace->det_select(3, -1);
  for (int t = 0; t < 6; t++) EXPECT_EQ(rec_->trace.base.trace[t].det, TRACE_DET_AVG) << t;

  // The message holds two bytes, the trace index and then the new type.
  trace->type_select(TRACE_TYPE_MAX, 3);
  EXPECT_EQ(next_msg(SYNC_MSG_RTSA_TRACE), (std::vector<uint8_t>{3, TRACE_TYPE_MAX}));
  trace->trace_select(4);
  // An index of -1 means the selected trace, here 4, and the message carries that resolved index.
  trace->type_select(TRACE_TYPE_MIN, -1);
  EXPECT_EQ(next_msg(SYNC_MSG_RTSA_TRACE), (std::vector<uint8_t>{4, TRACE_TYPE_MIN}));
  EXPECT_EQ(rec_->trace.base.trace[4].type, TRACE_TYPE_MIN);

  // The PvT trace keeps a detector of its own, apart from the one the six traces share.
  trace->det_pvt_select(6);
  EXPECT_EQ(rec_->trace.pvt_trace.det, TRACE_DET_NEGA);
  EXPECT_TRUE(rec_->trace.pvt_trace.update && rec_->trace.pvt_trace.display);
  EXPECT_FALSE(trace->set_pvt_display(false));
  EXPECT_FALSE(rec_->trace.pvt_trace.display);
}

// An entry outside the range still takes effect at the nearer limit, 50 MHz as 10 MHz and 10 Hz as
// 100 Hz; -169 tells the caller that it was altered.
TEST_F(RtsaSettings, SpanStaysWithin100HzAnd10MHz) {
  EXPECT_EQ(freq->set_span(50e6), -169);
  EXPECT_DOUBLE_EQ(parm_freq::get_span(), 10e6);
  EXPECT_EQ(freq->set_span(10), -169);
  EXPECT_DOUBLE_EQ(parm_freq::get_span(), 100);
}

TEST_F(RtsaSettings, PvtAxisPositionsScaleAndAutomaticScaling) {
  ASSERT_EQ(freq->set_PVT_x_axis_scale(0.025), 0);
  EXPECT_FALSE(rec_->freq.pvt_x_auto_scale);
  ASSERT_EQ(freq->set_PVT_x_axis_ref(0), 0);
  // The axis is ten divisions wide, 10 * 0.025 = 0.25 s, and the reference of 0 sits at its left
  // end, middle or right end for positions 0, 1 and 2.
  const struct {
    uint8_t pos;
    double start, stop;
  } shown[] = {{0, 0, 0.25}, {1, -0.125, 0.125}, {2, -0.25, 0}};
  for (const auto& c : shown) {
    EXPECT_EQ(freq->set_PVT_x_ref_pos(c.pos), c.pos);
    EXPECT_DOUBLE_EQ(parm_rtsa_freq::get_PVT_start(), c.start) << int(c.pos);
    EXPECT_DOUBLE_EQ(parm_rtsa_freq::get_PVT_stop(), c.stop) << int(c.pos);
  }
  EXPECT_EQ(freq->get_PVT_start_str(), parm_base::time_to_str(-0.25, 3));
  // A position past the last one is clamped, and the return value is the position in force.
  EXPECT_EQ(freq->set_PVT_x_ref_pos(7), 2);

  // Reference key 19 moves by a twentieth of the scale.
  ASSERT_EQ(parm_rtsa_freq::set_x_axis_ref_dirkey(freq.get(), PARM_KEY_RIGHT), 0);
  // With 0.025 s per division the step is 0.025 / 20 = 1.25 ms.
  EXPECT_DOUBLE_EQ(rec_->freq.pvt_x_ref, 1.25e-3);

  // Automatic: a tenth of the acquisition time per division, and the reference where the axis shows
  // 0 .. the acquisition time.
  EXPECT_TRUE(freq->set_PVT_x_axis_Auto_Scale_Ref(true));
  EXPECT_DOUBLE_EQ(rec_->freq.pvt_x_scale, 3.2e-3);
  // In automatic mode a new position moves the reference and leaves the axis in place, the reverse
  // of the manual case above: the middle of 0 .. 32 ms is 16 ms.
  EXPECT_EQ(freq->set_PVT_x_ref_pos(1), 1);
  EXPECT_DOUBLE_EQ(rec_->freq.pvt_x_ref, 16e-3);
  EXPECT_DOUBLE_EQ(parm_rtsa_freq::get_PVT_start(), 0);
  EXPECT_DOUBLE_EQ(parm_rtsa_freq::get_PVT_stop(), 0.032);
  // A new acquisition time rescales the axis without a further call while automatic is on: 10 ms
  // over ten divisions is 1 ms.
  ASSERT_EQ(sw->set_sw_time(0.01), 0);
  EXPECT_DOUBLE_EQ(rec_->freq.pvt_x_scale, 1e-3);

  EXPECT_EQ(freq->set_PVT_x_axis_ref(std::nan("")), -22);
  EXPECT_EQ(freq->set_PVT_x_axis_scale(std::nan("")), -22);
  EXPECT_DOUBLE_EQ(rec_->freq.pvt_x_scale, 1e-3);
}

}  // namespace
}  // namespace test_parm_rtsa_settings
