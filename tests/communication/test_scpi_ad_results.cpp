// The analog demodulation result and marker handlers on the AD window with crafted results: the figures
// and trace blocks of FETCh, the READ forms that keep their own suffix, the refusals, and the marker forms
// that read the window's result (a level set in Hz on the audio spectrum, a remote peak search).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ad_fixture.h"
#include "communication/scpi_ad_handlers.h"
#include "communication/scpi_ad_lists.h"
#include "communication/scpi_adapter.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_server.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_sw.h"
#include "tests/communication/parser_context.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace test_scpi_ad_results {
namespace {

// A parser context of its own over the AD rows these tests send, bound to the fixture's objects as the
// server's builders bind them.
struct context_t : scpi_test::parser_context {
  explicit context_t(parm_system* sys)
      : parser_context({
            {fetch_am_cmd, nullptr},
            {fetch_fm_cmd, nullptr},
            {read_am_cmd, nullptr},
            {read_fm_cmd, nullptr},
            {marker_fm_list, reinterpret_cast<void**>(&sys->marker)},
            {peak_fm_list, reinterpret_cast<void**>(&sys->peak)},
        }) {}
};

using scpi_test::take_errors;

std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  const char* p = text.c_str();
  while (*p) {
    char* end = nullptr;
    v.push_back(std::strtod(p, &end));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
    if (*p == '\r') break;
  }
  return v;
}

// The block's body after checking that its header gives its length; empty when it does not.
std::string block_body(const std::string& reply) {
  if (reply.size() < 4 || reply[0] != '#') return {};
  const int digits = reply[1] - '0';
  const size_t len = std::stoul(reply.substr(2, static_cast<size_t>(digits)));
  const std::string body = reply.substr(2 + static_cast<size_t>(digits));
  if (body.size() != len + 2 || body.substr(len) != "\r\n") return {};
  return body.substr(0, len);
}

class AdResults : public adt::ad_t {
 protected:
  void SetUp() override {
    ad_t::SetUp();
    scpi_server::freq = reinterpret_cast<void**>(&sys->freq);
    scpi_server::marker = reinterpret_cast<void**>(&sys->marker);
    scpi_server::sw = reinterpret_cast<void**>(&sys->sw);
    scpi_server::meas = reinterpret_cast<void**>(&sys->meas);
    scpi_server::peak = reinterpret_cast<void**>(&sys->peak);
    take_errors();
    scpi_server::destory_scpi_task();
  }
  void TearDown() override {
    scpi_server::destory_scpi_task();
    wnd_desktop::set_mode_wnd(nullptr);
    ad_t::TearDown();
  }
  void open_ad() {
    open();
    wnd_desktop::set_mode_wnd(win.get());
    craft(-80, -10, 300);
  }
  void select(uint8_t type) { static_cast<parm_ad_meas*>(sys->meas)->measure_select(type); }
  dem_result_t& demod() { return buf()->demod; }

  std::unique_ptr<context_t> c;
};

TEST_F(AdResults, FiguresArePlainTextAndDifferInTheDemodulator) {
  open_ad();
  c = std::make_unique<context_t>(sys);
  ad().meas.base.avg.enable = false;
  mode_metrics& am = demod().am;
  am.carr_pwr = -20;
  am.mod_freq = 1000;
  am.SINAD = 40;
  am.DIS = 1;
  am.THD = 1;
  am.peak[0][0] = 0.5;
  am.peak[0][1] = -0.5;
  am.peak[0][2] = 0.5;
  am.peak[0][3] = 0.35;
  demod().fm = am;
  demod().fm.carr_pwr = -21;
  demod().fm_carr_err = 125;
  demod().type = 0;
  const double centre = sys->freq->center;
  char head[32];
  std::snprintf(head, sizeof head, "%.6e", centre);
  EXPECT_EQ(c->run(":FETCh:AM?\n"), std::string(head) +
                                        ",-2.000000e+01,0.000000e+00,1.000000e+03,4.000000e+01,1.000000e+00,"
                                        "1.000000e+00,5.000000e-01,-5.000000e-01,5.000000e-01,3.500000e-01,"
                                        "9.910000e+37,9.910000e+37,9.910000e+37,9.910000e+37\r\n");
  demod().type = 1;
  const std::vector<double> fm = numbers(c->run(":FETCh:FM1?\n"));
  ASSERT_EQ(fm.size(), 15u);
  EXPECT_EQ(fm[1], -21);
  EXPECT_EQ(fm[2], 125) << "the carrier frequency error in place of the AM form's 0";

  // With averaging the hold figures are answered.
  demod().type = 0;
  ad().meas.base.avg.enable = true;
  am.peak[1][0] = 0.75;
  EXPECT_EQ(numbers(c->run(":FETC:AM1?\n"))[11], 0.75);
  EXPECT_TRUE(take_errors().empty());
}

// The figures of the demodulator the result was not measured with are not measured: each answers 9.91e37
// but the centre, and the row is legal (no error). The measured demodulator's figures stay.
TEST_F(AdResults, FiguresOfTheOtherDemodulatorAreNotMeasured) {
  open_ad();
  c = std::make_unique<context_t>(sys);
  ad().meas.base.avg.enable = true;
  // Every figure of both demodulators measured: the window's buffer starts with each one unmeasured.
  for (mode_metrics* mm : {&demod().am, &demod().fm}) {
    mm->carr_pwr = -20;
    mm->mod_freq = 1000;
    mm->SINAD = mm->SNR = 40;
    mm->DIS = mm->THD = 0.01;
    for (int k = 0; k < 4; k++) mm->peak[0][k] = mm->peak[1][k] = 0.5;
  }
  demod().fm_carr_err = 125;
  const double centre = sys->freq->center;
  struct row {
    const char* query;
    uint8_t measured;  // the result's demodulator: 0 AM, 1 FM
    bool deferred;
    bool other;        // the query names the demodulator that is not measuring
  };
  const row rows[] = {
      {":READ:AM?\n", 1, true, true},    {":READ:FM?\n", 0, true, true},    {":FETCh:AM?\n", 1, false, true},
      {":FETCh:FM1?\n", 0, false, true}, {":FETCh:AM1?\n", 0, false, false}, {":READ:FM1?\n", 1, true, false},
  };
  for (const row& r : rows) {
    demod().type = r.measured;
    std::string reply = c->run(r.query);
    if (r.deferred) {
      EXPECT_EQ(reply, "") << r.query;
      c->out.clear();
      scpi_server::run_scpi_task(restart_asked());
      reply = c->out;
    }
    const std::vector<double> v = numbers(reply);
    ASSERT_EQ(v.size(), 15u) << r.query << reply;
    EXPECT_NEAR(v[0], centre, 1) << r.query;
    for (size_t k = 1; k < v.size(); k++) {
      if (r.other) EXPECT_EQ(v[k], 9.91e37) << r.query << " figure " << k;
      else EXPECT_NE(v[k], 9.91e37) << r.query << " figure " << k;
    }
    EXPECT_TRUE(take_errors().empty()) << r.query;
  }
}

// Before the first capture nothing is measured, whichever demodulator is selected: every figure of both
// forms answers 9.91e37 but the centre (and the AM form's fixed 0 in the carrier error's place), never a
// measured-looking 0.
TEST_F(AdResults, NothingIsMeasuredBeforeTheFirstCapture) {
  for (uint8_t type : {0, 1}) {
    select(type);
    open_ad();
    c = std::make_unique<context_t>(sys);
    for (const char* query : {":FETCh:AM1?\n", ":FETCh:FM1?\n"}) {
      const std::vector<double> v = numbers(c->run(query));
      ASSERT_EQ(v.size(), 15u) << query << " type " << int(type);
      EXPECT_EQ(v[0], sys->freq->center) << query;
      for (size_t i = 1; i < v.size(); i++) {
        if (i == 2 && std::string(query).find("AM") != std::string::npos) continue;
        EXPECT_EQ(v[i], 9.91e37) << query << " type " << int(type) << " figure " << i;
      }
    }
    EXPECT_TRUE(take_errors().empty());
    wnd_desktop::set_mode_wnd(nullptr);
    close();
  }
}

// Figures the engine could not measure (NaN: no carrier or no tone; an unbounded SNR) answer the
// not-measured value, never "nan" or "inf" text.
TEST_F(AdResults, UnmeasuredFiguresAnswerTheNotMeasuredValue) {
  open_ad();
  c = std::make_unique<context_t>(sys);
  demod().type = 0;
  mode_metrics& am = demod().am;
  am.carr_pwr = -20;
  am.mod_freq = std::numeric_limits<float>::quiet_NaN();
  am.SINAD = std::numeric_limits<float>::infinity();
  am.DIS = -std::numeric_limits<float>::infinity();
  const std::string reply = c->run(":FETCh:AM?\n");
  EXPECT_EQ(reply.find("nan"), std::string::npos) << reply;
  EXPECT_EQ(reply.find("inf"), std::string::npos) << reply;
  const std::vector<double> v = numbers(reply);
  ASSERT_EQ(v.size(), 15u) << reply;
  EXPECT_EQ(v[1], -20);
  EXPECT_EQ(v[3], 9.91e37);
  EXPECT_EQ(v[4], 9.91e37);
  EXPECT_EQ(v[5], -9.91e37);
}

// With averaging on, the average (suffix 5), max-hold (3) and min-hold (2) waveforms each answer their own
// slot, in both demodulators.
TEST_F(AdResults, AverageAndHoldWaveformsAnswerTheirOwnSlot) {
  open_ad();
  c = std::make_unique<context_t>(sys);
  ad().meas.base.avg.enable = true;
  const struct {
    int suffix;
    int slot;
    float value;
  } traces[] = {{5, 2, 7.0f}, {3, 3, 11.0f}, {2, 4, -13.0f}};
  for (const auto& t : traces) std::fill_n(buf()->data.trace[t.slot].buff, 1001, t.value);
  for (const char* demod_name : {"AM", "FM"}) {
    for (const auto& t : traces) {
      const std::string query = std::string(":FETCh:") + demod_name + std::to_string(t.suffix) + "?\n";
      const std::vector<double> v = numbers(block_body(c->run(query)));
      ASSERT_EQ(v.size(), 2002u) << query;
      for (size_t i = 1; i < v.size(); i += 2) ASSERT_EQ(v[i], t.value) << query << " point " << i / 2;
    }
  }
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(AdResults, TraceBlocksSpanTheirAxesAndHoldNoBlank) {
  open_ad();
  c = std::make_unique<context_t>(sys);
  ad().meas.base.avg.enable = false;
  const double centre = sys->freq->center, span = sys->freq->span;
  const std::string rf = block_body(c->run(":FETCh:FM0?\n"));
  ASSERT_FALSE(rf.empty());
  EXPECT_EQ(rf.find(' '), std::string::npos);
  std::vector<double> v = numbers(rf);
  ASSERT_EQ(v.size(), 2002u);
  EXPECT_NEAR(v[0], centre - span / 2, 1);
  EXPECT_NEAR(v[2000], centre + span / 2, 1);
  EXPECT_EQ(v[601], -10) << "the crafted peak at point 300";

  // A hold trace without averaging: x over the waveform time, every y 10000.
  const double wfm = static_cast<parm_ad_sw*>(sys->sw)->sw_ad->wfm_time;
  v = numbers(block_body(c->run(":FETCh:AM3?\n")));
  ASSERT_EQ(v.size(), 2002u);
  EXPECT_NEAR(v[2000], wfm, 1e-12);
  for (size_t i = 1; i < v.size(); i += 2) ASSERT_EQ(v[i], 1e4) << i;

  // The audio spectrum over its own range.
  auto* f = static_cast<parm_ad_freq*>(sys->freq);
  v = numbers(block_body(c->run(":FETCh:AM6?\n")));
  ASSERT_EQ(v.size(), 2002u);
  EXPECT_NEAR(v[0], f->freq_ad->af.start, 1e-6);
  EXPECT_NEAR(v[2000], f->freq_ad->af.stop, 1e-3);
  EXPECT_TRUE(take_errors().empty());
}

// A suffix outside 0 .. 6, no window, or the window of another mode: nothing answered, -108 recorded (and
// the engine's -200 for the failed query).
TEST_F(AdResults, NoAnswerWithoutAnAdResultOrForAnUnknownSuffix) {
  c = std::make_unique<context_t>(sys);
  EXPECT_EQ(c->run(":FETCh:AM0?\n"), "");
  EXPECT_EQ(take_errors(), (std::vector<int>{-108, -200}));
  open_ad();
  EXPECT_EQ(c->run(":FETCh:AM7?\n"), "");
  EXPECT_EQ(take_errors(), (std::vector<int>{-108, -200}));
  win->wnd_mode_type = SA;  // the buffer of another mode is never read as an AD record
  EXPECT_EQ(c->run(":FETCh:FM1?\n"), "");
  EXPECT_EQ(take_errors(), (std::vector<int>{-108, -200}));
  win->wnd_mode_type = AD;
}

// Each READ answers after its own restart with its own suffix, though the context holds the last header.
TEST_F(AdResults, TwoReadsInOneMessageAnswerEachItsOwnSuffix) {
  open_ad();
  c = std::make_unique<context_t>(sys);
  demod().am.carr_pwr = -33;
  EXPECT_EQ(c->run(":READ:AM1?;:READ:AM0?\n"), "");
  const std::string figures = context_t(sys).run(":FETCh:AM1?\n");
  const std::string block = context_t(sys).run(":FETCh:AM0?\n");
  c->out.clear();
  scpi_server::run_scpi_task(restart_asked());
  EXPECT_EQ(c->out, figures);
  c->out.clear();
  scpi_server::run_scpi_task(restart_asked());
  EXPECT_EQ(c->out, block);
  EXPECT_TRUE(take_errors().empty());

  EXPECT_EQ(c->run(":READ:FM9?\n"), "");
  c->out.clear();
  scpi_server::run_scpi_task(restart_asked());
  EXPECT_EQ(c->out, "");
  EXPECT_EQ(take_errors().front(), -108);
}

// 1 kHz on the FM audio spectrum is the level 20 log10(1000) = 60 dBHz.
TEST_F(AdResults, FmLevelInHertzOnTheAudioSpectrumIsDecibelHertz) {
  select(AD_MEAS_FM);
  open_ad();
  c = std::make_unique<context_t>(sys);
  for (uint32_t i = 0; i < 1001; i++) buf()->data.trace[5].buff[i] = static_cast<float>(i) * 0.1f;  // 0 .. 100
  pass();
  ASSERT_EQ(c->run(":CALC:FM:MARK1:TRAC AFSP\n"), "");
  ASSERT_EQ(sys->marker->run_cur->y_type, AMP_FREQ_LOG);
  ASSERT_EQ(c->run(":CALC:FM:MARK1:Y 1 kHz\n"), "");
  EXPECT_NEAR(cur_marker().y_val, 60, 1e-4);
  // The query answers the level the marker reads.
  EXPECT_NEAR(std::strtod(c->run(":CALC:FM:MARK1:Y?\n").c_str(), nullptr), sys->marker->run_cur->y_val_dis, 1e-3);
  // A unit the trace does not read in is refused.
  EXPECT_EQ(c->run(":CALC:FM:MARK1:Y 1 s\n"), "");
  EXPECT_EQ(take_errors(), std::vector<int>{-224});
}

// A search asked for remotely has moved the marker when the next query is answered.
TEST_F(AdResults, RemotePeakSearchIsDoneBeforeTheNextQuery) {
  select(AD_MEAS_FM);
  open_ad();
  c = std::make_unique<context_t>(sys);
  pass();
  ASSERT_EQ(c->run(":CALC:FM:MARK1:TRAC RFSP\n"), "");
  const double centre = sys->freq->center, span = sys->freq->span;
  const std::string x = c->run(":CALC:FM:MARK1:MAX;:CALC:FM:MARK1:X?\n");
  EXPECT_NEAR(std::strtod(x.c_str(), nullptr), centre - span / 2 + 300 * span / 1000, 1) << "the crafted peak at point 300";
  EXPECT_TRUE(take_errors().empty());
}

TEST(AdTraceText, PairsInOrderWithoutValuesEveryYIsTenThousand) {
  const float v[] = {1, -50};
  EXPECT_EQ(generator_ad_trace(v, 10, 0.5, 2), "1.000000e+01 ,1.000000e+00 ,1.050000e+01 ,-5.000000e+01");
  EXPECT_EQ(generator_ad_trace(nullptr, 0, 1, 1), "0.000000e+00 ,1.000000e+04 ");
}

}  // namespace
}  // namespace test_scpi_ad_results
