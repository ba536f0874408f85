/*
 * Checks that start, stop, centre, span, offset and step stay consistent however they are changed.
 * The record freq_rec holds start and stop, while centre and span are derived from them in the
 * freq object, so a test that writes the record directly calls variables_init before it relies on
 * them. Setters return 0 when the value is taken, -169 when it was limited, with the text of the
 * value in force in out, and -22 for NaN. Span changes are announced to listeners, through which
 * bandwidth and sweep follow. Knob and zoom functions are tested on top of these setters.
 */
#include "tests/parameter/base/test_parm_freq_fixture.h"

namespace test_parm_freq {
namespace {

using namespace parm_test;

class Freq : public Axis {};

TEST_F(Freq, ConstructionDerivesCentreAndSpan) {
  EXPECT_EQ(parm_freq::getInstance(), freq.get());
  EXPECT_DOUBLE_EQ(freq->center, 2e9);
  EXPECT_DOUBLE_EQ(freq->span, 1e9);
  EXPECT_DOUBLE_EQ(parm_freq::span_limit_max, 3e9);
  // -1 stands for no extra minimum; SpanLimits uses the same value to lift one.
  EXPECT_DOUBLE_EQ(freq->span_limit_min, -1);
  EXPECT_EQ(freq->str_center, "2.000000000 GHz");
  EXPECT_EQ(freq->shortSpan, "1 GHz");
  // Destroying the object clears the instance pointer, and the static getters must then fall back
  // to neutral results instead of using it.
  freq.reset();
  EXPECT_EQ(parm_freq::getInstance(), nullptr);
  EXPECT_EQ(parm_freq::get_center(), 0);
  EXPECT_FALSE(parm_freq::is_zero_span());
  EXPECT_EQ(parm_freq::get_start_str(), "");
}

TEST_F(Freq, CentreNearTheTopShrinksTheSpan) {
  // The centre wins over the span: only 100e6 is left up to the 3e9 limit, so the span becomes
  // twice that, 200e6. The previous span goes to lastspan, and the automatic step is a tenth of
  // the new one.
  EXPECT_EQ(freq->set_center(2.9e9), 0);
  EXPECT_DOUBLE_EQ(freq_rec.start, 2.8e9);
  EXPECT_DOUBLE_EQ(freq_rec.stop, 3e9);
  EXPECT_DOUBLE_EQ(freq->span, 200e6);
  EXPECT_DOUBLE_EQ(freq_rec.lastspan, 1e9);
  EXPECT_DOUBLE_EQ(freq_rec.freqStep, 20e6);  // automatic step follows the span
  EXPECT_GT(parm_base::get_update_flag(), 0u);

  std::string out;
  // Half of the smallest span, 100 Hz, must fit on each side, so the centre stops 50 Hz short of
  // either end.
  EXPECT_EQ(freq->set_center(5e9, &out), -169);
  EXPECT_DOUBLE_EQ(freq->center, 3e9 - 50);
  EXPECT_EQ(out, freq->str_center);
  EXPECT_EQ(freq->set_center(-Inf, &out), -169);
  EXPECT_DOUBLE_EQ(freq->center, 50);
}

TEST_F(Freq, SpanClampsAndAnnouncesZeroSpan) {
  std::vector<double>& calls = watch_span();
  std::string out;
  EXPECT_EQ(freq->set_span(50, &out), -169);
  EXPECT_DOUBLE_EQ(freq->span, 100);
  EXPECT_EQ(out, freq->str_span);

  calls.clear();
  out.clear();
  // A negative span is a request for zero span, not an error: it returns 0 and leaves out
  // unwritten, whereas 50 above was raised to 100 and reported.
  EXPECT_EQ(freq->set_span(-5, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_DOUBLE_EQ(freq->span, 0);
  EXPECT_TRUE(parm_freq::is_zero_span());
  ASSERT_FALSE(calls.empty());
  // Entering zero span is announced with -1 first, and leaving it ends with the maximum plus 2.
  // Both lie outside the range of real spans, so a listener can tell them from one.
  EXPECT_DOUBLE_EQ(calls.front(), -1);
  EXPECT_DOUBLE_EQ(freq_rec.start, freq_rec.stop);

  calls.clear();
  EXPECT_EQ(freq->set_span(1e6), 0);
  ASSERT_FALSE(calls.empty());
  EXPECT_DOUBLE_EQ(calls.back(), 3e9 + 2);

  EXPECT_EQ(freq->set_span(Inf), -169);
  EXPECT_DOUBLE_EQ(freq->span, 3e9);
  EXPECT_DOUBLE_EQ(freq->center, 1.5e9);  // the centre moves so the span fits
}

TEST_F(Freq, SpanLimits) {
  freq->set_span(1e6);
  // A new limit acts at once on the current span, and later requests below it are raised to it
  // with -169. The maximum works the same way from above.
  freq->set_span_limit_min(10e6);
  EXPECT_DOUBLE_EQ(freq->span, 10e6);
  EXPECT_EQ(freq->set_span(1e6), -169);
  EXPECT_DOUBLE_EQ(freq->span, 10e6);
  freq->set_span_limit_min(-1);
  freq->set_span_limit_max(5e6);
  EXPECT_DOUBLE_EQ(freq->span, 5e6);
  EXPECT_EQ(freq->set_span(6e6), -169);
}

struct edge_case_t {
  const char* name;
  double start, stop;  // record before
  int op;              // 0 set_start, 1 set_stop
  // Passed to the setter chosen by op; the offset is not set in this table, so it is a plain
  // frequency.
  double value;
  int ret;
  double want_start, want_stop;
};

TEST_F(Freq, StartAndStopTable) {
  // The edge being set wins, and the other gives way by the 100 Hz minimum: a start of 2.5e9
  // pushes the stop to 2.5e9 + 100. At the range ends the other edge needs room too, so a start of
  // 4e9 ends at 3e9 - 100. In zero span both edges move together. Fractions differ: the start is
  // cut, 1000.6 to 1000, while the stop is rounded, 0.7 up to 1.
  const edge_case_t cases[] = {
      {"start above stop pushes the stop", 1e9, 2e9, 0, 2.5e9, 0, 2.5e9, 2.5e9 + 100},
      {"start keeps its whole hertz", 1000, 2e9, 0, 1000.6, 0, 1000, 2e9},
      {"start above the top", 1e9, 2e9, 0, 4e9, -169, 3e9 - 100, 3e9},
      {"zero span start moves both", 1e9, 1e9, 0, 1.2e9, 0, 1.2e9, 1.2e9},
      {"zero span stop moves both", 1e9, 1e9, 1, 0.7e9, 0, 0.7e9, 0.7e9},
      {"stop below start pulls the start", 1e9, 2e9, 1, 0.5e9, 0, 0.5e9 - 100, 0.5e9},
      {"stop below 100 Hz", 1e9, 2e9, 1, 5, -169, 0, 100},
      {"stop above the top", 1e9, 2e9, 1, Inf, -169, 1e9, 3e9},
      {"stop rounds", 1e9, 2e9, 1, 1.5e9 + 0.7, 0, 1e9, 1.5e9 + 1},
  };
  for (const auto& c : cases) {
    freq_rec.start = c.start;
    freq_rec.stop = c.stop;
    // Recomputes centre and span from the edges just written; without it the setter would work
    // from the previous row's values.
    freq->variables_init();
    std::string out;
    const int r = c.op == 0 ? freq->set_start(c.value, &out) : freq->set_stop(c.value, &out);
    EXPECT_EQ(r, c.ret) << c.name;
    EXPECT_DOUBLE_EQ(freq_rec.start, c.want_start) << c.name;
    EXPECT_DOUBLE_EQ(freq_rec.stop, c.want_stop) << c.name;
    EXPECT_DOUBLE_EQ(freq->span, c.want_stop - c.want_start) << c.name;
    EXPECT_DOUBLE_EQ(freq->center, (c.want_stop + c.want_start) / 2) << c.name;
    if (r == -169) {
      EXPECT_EQ(out, c.op == 0 ? freq->str_start : freq->str_stop) << c.name;
    }
  }
}

TEST_F(Freq, OffsetShiftsShownAndEnteredFrequencies) {
  freq_rec.start = 100e6;
  freq_rec.stop = 200e6;
  freq->variables_init();
  std::vector<double> ofs_calls;
  parm_base::parm_sync_add(freq->ofs_sync_vec, record_value, &ofs_calls);
  // The record keeps the frequency without the offset. It is added for display, 100 MHz to 110
  // MHz, and taken off on entry, so entering 110e6 leaves 100e6 stored.
  EXPECT_EQ(freq->set_offset(10e6), 0);
  EXPECT_FALSE(ofs_calls.empty());
  EXPECT_EQ(freq->shortStart, "110 MHz");
  EXPECT_EQ(freq->set_start(110e6), 0);
  EXPECT_DOUBLE_EQ(freq_rec.start, 100e6);
  std::string out;
  EXPECT_EQ(freq->set_offset(-Inf, &out), -169);
  EXPECT_DOUBLE_EQ(freq_rec.foffset, -1e11);
  EXPECT_EQ(out, freq->str_offset);
}

TEST_F(Freq, StepAndAutomaticStep) {
  std::string out;
  // Entering a step by hand switches the automatic step off. Its range runs from 1 to the 3e9
  // maximum.
  EXPECT_EQ(freq->set_step(0.5, &out), -169);
  EXPECT_DOUBLE_EQ(freq_rec.freqStep, 1);
  EXPECT_FALSE(freq_rec.AutofreqStep);
  EXPECT_EQ(freq->set_step(5e9), -169);
  EXPECT_DOUBLE_EQ(freq_rec.freqStep, 3e9);
  // Back to automatic, the step is recomputed at once as a tenth of the 1e9 span.
  EXPECT_TRUE(freq->set_AutoStepSW(true));
  EXPECT_DOUBLE_EQ(freq_rec.freqStep, 100e6);
  // In zero span the step follows the RBW.
  freq->set_span(0);
  EXPECT_DOUBLE_EQ(freq_rec.freqStep, bw_rec.rbw);
}

struct key_case_t {
  double from;
  uint32_t key;
  double want;
};

// UP and DOWN walk the 1-2-5 series, while RIGHT and LEFT make a fine change, 10 kHz at 3 MHz. An
// unknown key leaves the span alone and still returns 0.
TEST_F(Freq, KnobOnSpanFollows125) {
  const key_case_t cases[] = {
      {3e6, PARM_KEY_UP, 5e6},     {3e6, PARM_KEY_DOWN, 2e6},     {1e6, PARM_KEY_DOWN, 500e3},
      {5e6, PARM_KEY_UP, 10e6},    {2e6, PARM_KEY_DOWN, 1e6},     {1e6, PARM_KEY_UP, 2e6},
      {3e6, PARM_KEY_RIGHT, 3.01e6}, {3e6, PARM_KEY_LEFT, 2.99e6}, {3e6, 99, 3e6},
  };
  for (const auto& c : cases) {
    freq->set_span(c.from);
    EXPECT_EQ(parm_freq::OnKey_span(freq.get(), c.key), 0) << c.from << " key " << c.key;
    EXPECT_DOUBLE_EQ(freq->span, c.want) << c.from << " key " << c.key;
    // get_1_2_5_span knows only up and down, so the row's result applies to just those two keys.
    EXPECT_DOUBLE_EQ(parm_freq::get_1_2_5_span(c.from, c.key == PARM_KEY_UP),
                     c.key == PARM_KEY_UP || c.key == PARM_KEY_DOWN ? c.want
                                                                    : parm_freq::get_1_2_5_span(c.from, false));
  }
}

// The step uses a coarser series of 1 and 5. Values off the series go to the next place in the
// key's direction: 2e6 up to 5e6, 7e6 down to 5e6.
TEST_F(Freq, KnobOnStepFollows15) {
  const key_case_t cases[] = {
      {2e6, PARM_KEY_UP, 5e6}, {5e6, PARM_KEY_UP, 10e6}, {5e6, PARM_KEY_DOWN, 1e6},
      {1e6, PARM_KEY_DOWN, 500e3}, {7e6, PARM_KEY_DOWN, 5e6},
  };
  for (const auto& c : cases) {
    freq_rec.freqStep = c.from;
    EXPECT_EQ(parm_freq::OnKey_step(freq.get(), c.key), 0);
    EXPECT_DOUBLE_EQ(freq_rec.freqStep, c.want) << c.from << " key " << c.key;
  }
  freq_rec.freqStep = 1e6;
  parm_freq::OnKey_step(freq.get(), PARM_KEY_RIGHT);
  // The fine step is 0.5 percent of the span, not of the step.
  EXPECT_DOUBLE_EQ(freq_rec.freqStep, 1e6 + 0.005 * freq->span);
}

TEST_F(Freq, KnobOnCentreAndStart) {
  freq_rec.freqStep = 1e6;
  // With the automatic step left on, a retune could replace the 1e6 set above.
  freq_rec.AutofreqStep = false;
  EXPECT_EQ(parm_freq::OnKey_center(freq.get(), PARM_KEY_UP), 0);
  EXPECT_DOUBLE_EQ(freq->center, 2e9 + 1e6);
  parm_freq::OnKey_center(freq.get(), PARM_KEY_LEFT);
  EXPECT_DOUBLE_EQ(freq->center, 2e9 + 1e6 - 0.005 * 1e9);
  parm_freq::OnKey_start(freq.get(), PARM_KEY_DOWN);
  // The start first followed the two centre moves, +1e6 and -5e6, and then went down by one step
  // of 1e6.
  EXPECT_DOUBLE_EQ(freq_rec.start, 1.5e9 + 1e6 - 5e6 - 1e6);
  // Zero span without a bandwidth object: the fine step leaves the centre.
  freq->set_span(0);
  const double c = freq->center;
  // The listener is taken off before its object is destroyed, so that no later span announcement
  // calls it.
  parm_base::parm_sync_del(freq->span_sync_vec, parm_bw::sync_bw_with_span);
  bw.reset();
  parm_freq::OnKey_center(freq.get(), PARM_KEY_RIGHT);
  EXPECT_DOUBLE_EQ(freq->center, c);
}

TEST_F(Freq, ZoomAndFullSpan) {
  freq->set_span(10e6);
  // Zooming in doubles the span and zooming out halves it; 150 would become 75 and is held at the
  // 100 Hz minimum.
  parm_freq::set_zoomIn(freq.get());
  EXPECT_DOUBLE_EQ(freq->span, 20e6);
  freq->set_span(150);
  parm_freq::set_zoomOut(freq.get());
  EXPECT_DOUBLE_EQ(freq->span, 100);
  // Zero span: the sweep time scales instead.
  freq->set_span(0);
  sweep->set_swt(0.01);
  parm_freq::set_zoomIn(freq.get());
  EXPECT_DOUBLE_EQ(parm_sweep::get_swt(), 0.02);

  set_limits(3.01e9, 40001);
  freq->set_span(1e6);
  EXPECT_EQ(parm_freq::set_fullSpan(freq.get()), 0);
  EXPECT_DOUBLE_EQ(freq->center, 1.505e9);
  EXPECT_DOUBLE_EQ(freq->span, 2.99e9);

  // Puts 2.99e9 into lastspan. set_lastSpan then swaps the two, so a second call would return to
  // 5e6.
  freq->set_span(5e6);
  const double before = freq->span;
  parm_freq::set_lastSpan(freq.get());
  EXPECT_DOUBLE_EQ(freq->span, 2.99e9);
  EXPECT_DOUBLE_EQ(freq_rec.lastspan, before);
}

// Splits off the leading digit and its power of ten, with the sign on the digit: 4500 is 4 and 3,
// -72 is -7 and 1. The smallest int64_t is included because its magnitude does not fit the type,
// so simply negating it would overflow.
TEST_F(Freq, SingleInteger) {
  int64_t x = 0, n = 0;
  parm_freq::singleInteger(4500, x, n);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(n, 3);
  parm_freq::singleInteger(-72, x, n);
  EXPECT_EQ(x, -7);
  EXPECT_EQ(n, 1);
  parm_freq::singleInteger(std::numeric_limits<int64_t>::min(), x, n);
  EXPECT_EQ(x, -9);
  EXPECT_EQ(n, 18);
  EXPECT_EQ(parm_freq::ceilSingleInteger(4500), 5000);
  EXPECT_EQ(parm_freq::floorSingleInteger(4500), 4000);
  EXPECT_EQ(parm_freq::ceilSingleInteger(4000), 4000);
  // Rounding up would give 1e19, beyond int64_t, so the largest value is returned instead.
  EXPECT_EQ(parm_freq::ceilSingleInteger(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max());
}

TEST_F(Freq, NotANumberChangesNothing) {
  const std::vector<uint8_t> before = bytes_of(freq_rec);
  const double c = freq->center, s = freq->span;
  parm_base::clear_update(true);
  std::string out = "untouched";
  EXPECT_EQ(freq->set_center(NaN, &out), -22);
  EXPECT_EQ(freq->set_span(NaN, &out), -22);
  EXPECT_EQ(freq->set_start(NaN, &out), -22);
  EXPECT_EQ(freq->set_stop(NaN, &out), -22);
  EXPECT_EQ(freq->set_offset(NaN, &out), -22);
  EXPECT_EQ(freq->set_step(NaN, &out), -22);
  EXPECT_EQ(parm_freq::set_center(freq.get(), NaN, &out), -22);
  EXPECT_EQ(parm_freq::set_span(freq.get(), NaN, &out), -22);
  // The limit setters return nothing to test here; the unchanged span and record show that they
  // ignored NaN.
  freq->set_span_limit_min(NaN);
  freq->set_span_limit_max(NaN);
  EXPECT_EQ(before, bytes_of(freq_rec));
  EXPECT_EQ(freq->center, c);
  EXPECT_EQ(freq->span, s);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
}

TEST_F(Freq, StateKeysRoundTripAndCheck) {
  // The fields follow the order AutofreqStep, XBar, start, stop, foffset, lastspan, freqStep.
  freq_rec = parm_freq_t{false, true, 10e6, 20e6, 5, 1e6, 2e3};
  const std::string text = saved([&](FILE* fp) { return parm_freq::save_state(fp, &freq_rec); });
  EXPECT_NE(text.find("freq_auto_step:,0\n"), std::string::npos);
  EXPECT_NE(text.find("freq_step:,2000.000000\n"), std::string::npos);
  parm_freq_t back{};
  EXPECT_EQ(parm_freq::load_state(text.data(), text.size(), &back), 0);
  EXPECT_EQ(back.AutofreqStep, false);
  EXPECT_EQ(back.XBar, true);
  EXPECT_DOUBLE_EQ(back.start, 10e6);
  EXPECT_DOUBLE_EQ(back.stop, 20e6);
  EXPECT_DOUBLE_EQ(back.foffset, 5);
  EXPECT_DOUBLE_EQ(back.lastspan, 1e6);
  EXPECT_DOUBLE_EQ(back.freqStep, 2e3);

  // Drops freq_offset and whatever follows it; a missing key makes the load return -5.
  const std::string cut = text.substr(0, text.find("freq_offset:"));
  EXPECT_EQ(parm_freq::load_state(cut.data(), cut.size(), &back), -5);

  // Each number breaks a bound: the start lies above the stop, the offset is over 1e11 and the
  // last span is under 100. check_variable repairs them in place.
  parm_freq_t bad{false, false, 4e9 + 0.4, 1e9, 2e11, 50, -3e11};
  parm_freq::check_variable(&bad);
  EXPECT_DOUBLE_EQ(bad.start, 1e9);  // at most the stop
  EXPECT_DOUBLE_EQ(bad.foffset, 1e11);
  EXPECT_DOUBLE_EQ(bad.lastspan, 100);
  EXPECT_DOUBLE_EQ(bad.freqStep, -1e11);
}

}  // namespace
}  // namespace test_parm_freq
