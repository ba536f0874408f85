// The thin SA objects (sweep with its listen demodulation, amplitude, peak) and the SA state sections.
#include <cstring>
#include <string>

#include "tests/parameter/sa/sa_objects_fixture.h"

namespace test_parm_sa_objects {
namespace {

using parm_test::saved;
using sa_test::Inf;
using sa_test::NaN;
using sa_test::Objects;

// Checks the setters, the validation on construction and the saved text of the SA state sections.
// Objects work on one shared record that outlives them, so a test can write bad values between
// destroy and create and see what the rebuild makes of them. Section tests save a record to text,
// edit the text with drop_line or set_line, and load it into a separate record. The loaders return
// 0 when the section was read and -5 when a required key is absent; out-of-range values in it are
// corrected without an error.
class SaObjects : public Objects {
 protected:
  std::string out;
};

// The text with the first line that starts with key removed.
std::string drop_line(std::string text, const std::string& key) {
  // The search is not tied to line starts, so a key has to be distinct enough that its first match
  // begins its line.
  size_t at = text.find(key);
  // An unknown key leaves the text whole. A row that expects -5 then fails instead of passing by
  // accident.
  if (at == std::string::npos) return text;
  // Counting one past the newline removes it as well, so no empty line stays behind.
  return text.erase(at, text.find('\n', at) + 1 - at);
}

// The text with the value of key's line replaced.
std::string set_line(std::string text, const std::string& key, const std::string& value) {
  size_t at = text.find(key);
  if (at == std::string::npos) return text;
  // The extra 1 steps over the comma: keys are passed with their colon, so meas_option:,0 keeps
  // everything up to the comma and only the value changes.
  at += key.size() + 1;
  return text.replace(at, text.find('\n', at) - at, value);
}

TEST_F(SaObjects, ListenTime) {
  struct row {
    double in;
    int ret;
    double stored;
  };
  // The range is 0.005 to 5 s. A value 5e-11 below the lower limit still counts as the limit and
  // returns 0, while 0.004 is raised to it with -169. Infinities go to the limit on their side.
  // The row with 3 comes last because the checks below start from it.
  const row table[] = {
      {0.005 - 5e-11, 0, 0.005}, {0.004, -169, 0.005}, {7, -169, 5}, {Inf, -169, 5}, {-Inf, -169, 0.005}, {3, 0, 3},
  };
  for (const row& r : table) {
    EXPECT_EQ(s->set_dem_time(r.in, &out), r.ret) << r.in;
    EXPECT_DOUBLE_EQ(sa().sw.demod.time, r.stored) << r.in;
  }
  EXPECT_EQ(s->get_dem_time_str(), "3 s");
  // Accepted by the setter, so kept by the check of every rebuild.
  destroy();
  create();
  EXPECT_DOUBLE_EQ(sa().sw.demod.time, 3);
  EXPECT_EQ(s->get_dem_time_str(), "3 s");
  // Up goes from 3 to 5 and left comes back to 3, so the two are neighbouring steps.
  EXPECT_EQ(parm_sa_sw::set_dem_time_dirkey(s.get(), PARM_KEY_UP), 0);
  EXPECT_DOUBLE_EQ(sa().sw.demod.time, 5);
  EXPECT_EQ(parm_sa_sw::set_dem_time_dirkey(s.get(), PARM_KEY_LEFT), 0);
  EXPECT_DOUBLE_EQ(sa().sw.demod.time, 3);
  // A key code that is no direction is accepted without an error and changes nothing.
  EXPECT_EQ(parm_sa_sw::set_dem_time_dirkey(s.get(), 21), 0);
  EXPECT_DOUBLE_EQ(sa().sw.demod.time, 3);

  // Outside the setter's range, or a type beyond AM, the check starts afresh.
  destroy();
  // The setter would cut 5.5 s to 5 s, but the check on construction falls back to 0.01 s. Type 3
  // is one past AM and becomes off.
  sa().sw.demod.time = 5.5;
  sa().sw.demod.type = 3;
  create();
  EXPECT_DOUBLE_EQ(sa().sw.demod.time, 0.01);
  EXPECT_EQ(sa().sw.demod.type, SW_DEMODE_OFF);
}

TEST_F(SaObjects, ListenTypeIsStoredAsGivenAndSweepsSwept) {
  // Starting from automatic FFT makes both effects visible: listening forces the swept detector
  // mode and ends the automatic choice.
  sa().sw.base.mode_type = SW_TYPE_FFT;
  sa().sw.base.mode_auto = true;
  const uint64_t before = updates();
  s->set_dem_type(7);
  // The setter does not check the type. A number this high is only turned into off by the check of
  // the next rebuild.
  EXPECT_EQ(sa().sw.demod.type, 7);
  EXPECT_EQ(sa().sw.base.mode_type, SW_TYPE_DET);
  EXPECT_FALSE(sa().sw.base.mode_auto);
  EXPECT_GT(updates(), before);
}

TEST_F(SaObjects, AmplitudeCheckAfterTheCommonOne) {
  destroy();
  // A count of 12 is cut to 10, whereas the index goes back to 0 rather than to the nearest
  // allowed one.
  sa().ampt.base.corr_num = 12;
  sa().ampt.base.corr_idx = 10;
  create();
  EXPECT_EQ(sa().ampt.base.corr_num, 10);
  EXPECT_EQ(sa().ampt.base.corr_idx, 0);  // the common check has already made it 0
}

// ---- state sections ---------------------------------------------------------------------------------

TEST_F(SaObjects, MeasurementSectionOfTheDefaults) {
  const std::string text = saved([&](FILE* fp) { return parm_sa_meas::save_state(fp, &sa().meas); });
  // Template for one averaging block, with % standing for the measurement's name. The first line
  // gets its name in block() itself.
  const std::string avg = "_avg_times:,10\nmeas[%]_avg_ena:,1\nmeas[%]_avg_type:,0\nmeas[%]_avg_mode:,0\n";
  auto block = [&](const std::string& id) {
    std::string b = "meas[" + id + "]" + avg;
    // Replaces one % per pass until none is left, so block("OBW") yields meas[OBW]_avg_ena and so
    // on. A name containing % would keep the loop running for ever.
    for (size_t at; (at = b.find('%')) != std::string::npos;) b.replace(at, 1, id);
    return b;
  };
  // The exact text, so a change in key order, key spelling or number of decimals shows up here.
  // The spelling meas_mornitor_trace belongs to the format.
  const std::string want = "meas_chpwr_bw:,2000000.000000\n" + block("CHPWR") +
                           "meas_tpwr_start:,0.000\nmeas_tpwr_stop:,0.010\n" + block("TPWR") +
                           "meas_obw_spct:,0.990000\nmeas_obw_xdb:,-26.000\n" + block("OBW") + block("TOI") +
                           "meas_acp_noise_bw:,2000000.000000\nmeas_acp_integ_bw:,2000000.000000\n"
                           "meas_acp_ofs_freq:,3000000.000000\nmeas_acp_ofs_side:,0\n" +
                           block("ACP") + "meas_mornitor_trace:,0\n" + block("MON") +
                           "meas_cnr_car_bw:,2000000.000000\nmeas_cnr_noise_bw:,2000000.000000\n"
                           "meas_cnr_ofs_freq:,2000000.000000\n" +
                           block("CNR") + "meas_har_fund:,1800000000.000000\nmeas_har_dwell:,0.100000\n"
                           "meas_har_times:,2\n" + block("HAR");
  const size_t at = text.find("meas_chpwr_bw:");
  ASSERT_NE(at, std::string::npos);
  // Compared to the end of the text, so nothing may follow the harmonics block.
  EXPECT_EQ(text.substr(at), want);
  EXPECT_EQ(text.substr(0, 13), "meas_option:,");  // the common keys first
}

TEST_F(SaObjects, MeasurementSectionLoads) {
  // Values that differ from the defaults, so a loader that merely filled in defaults would be
  // noticed.
  amk().acp.ofs_side = 1;
  amk().harmo.times = 7;
  amk().cnr.avg.times = 33;
  amk().spemon.avg.mode = true;
  const parm_sa_meas_t original = sa().meas;
  const std::string text = saved([&](FILE* fp) { return parm_sa_meas::save_state(fp, &original); });

  // The lines in reverse order load the same record.
  std::string reversed;
  // Takes lines from the end. end - 1 is the line's own newline, so the search starts at end - 2.
  // For "a\nb\n" it finds index 1 and takes "b\n", then finds nothing and takes "a\n" from 0.
  for (size_t end = text.size(); end > 0;) {
    size_t start = text.rfind('\n', end - 2);
    start = start == std::string::npos ? 0 : start + 1;
    reversed += text.substr(start, end - start);
    end = start;
  }
  parm_sa_meas_t got{};
  ASSERT_EQ(parm_sa_meas::load_state(reversed.c_str(), reversed.size() + 1, &got), 0);
  // Saving again compares every stored key at once without touching padding bytes in the record.
  EXPECT_EQ(saved([&](FILE* fp) { return parm_sa_meas::save_state(fp, &got); }), text);
  EXPECT_EQ(got.amk.acp.ofs_side, 1);
  EXPECT_EQ(got.amk.cnr.avg.times, 33);

  struct row {
    const char* what;
    std::string text;
    int ret;
  };
  // The monitor line may be absent and the harmonics count may not. Measurement 12 falls back to
  // the swept spectrum, and a count of 50 is cut to 10.
  const row table[] = {
      {"no monitor line", drop_line(text, "meas_mornitor_trace:"), 0},
      {"no count line", drop_line(text, "meas_har_times:"), -5},
      {"measurement 12", set_line(text, "meas_option:", "12"), 0},
      {"count 50", set_line(text, "meas_har_times:", "50"), 0},
  };
  for (const row& r : table) {
    parm_sa_meas_t l{};
    // Marks to tell written from untouched: 77 has to become 0 even without its line, and 9 has to
    // survive a load that stops before the count.
    l.amk.spemon.dis_trace = 77;
    l.amk.harmo.times = 9;
    EXPECT_EQ(parm_sa_meas::load_state(r.text.c_str(), r.text.size() + 1, &l), r.ret) << r.what;
    if (r.ret == 0) {
      EXPECT_EQ(l.base.meas_opt, MEASURE_SWEPT_SA) << r.what;
      EXPECT_EQ(l.amk.spemon.dis_trace, 0) << r.what;
      EXPECT_EQ(l.amk.harmo.times, r.text.find("times:,50") != std::string::npos ? 10 : 7) << r.what;
    } else {
      // The keys before the missing one are in, the rest untouched and unchecked.
      EXPECT_DOUBLE_EQ(l.amk.harmo.fund, original.amk.harmo.fund) << r.what;
      EXPECT_EQ(l.amk.harmo.times, 9) << r.what;
      EXPECT_EQ(l.amk.harmo.avg.times, 0) << r.what;
    }
  }
}

TEST_F(SaObjects, SweepSectionNeedsItsListenType) {
  sa().sw.demod.type = SW_DEMODE_AM;
  const std::string text = saved([&](FILE* fp) { return parm_sa_sw::save_state(fp, &sa().sw); });
  EXPECT_NE(text.find("sw_time:,0.001000\nsw_sa_demod:,2\n"), std::string::npos);
  parm_sa_sw_t got{};
  // Set beforehand because the section has no key for the listen time: the load must leave it
  // alone.
  got.demod.time = 3;
  ASSERT_EQ(parm_sa_sw::load_state(text.c_str(), text.size() + 1, &got), 0);
  EXPECT_EQ(got.demod.type, SW_DEMODE_AM);
  EXPECT_DOUBLE_EQ(got.demod.time, 3);  // not in the file, and in range
  const std::string missing = drop_line(text, "sw_sa_demod:");
  EXPECT_EQ(parm_sa_sw::load_state(missing.c_str(), missing.size() + 1, &got), -5);
}

TEST_F(SaObjects, TraceSectionHoldsTheMathAndStopsAtSixTraces) {
  // The function goes to trace 2 by its index, while the offset call names no trace and lands on
  // trace 0, as the saved text shows.
  t->trace_math_func(TRACE_MATH_LOG_DIFF, 2);
  (void)t->set_math_ofs(-12.5);
  const std::string text = saved([&](FILE* fp) { return parm_sa_trace::save_state(fp, &sa().trace); });
  EXPECT_NE(text.find("trace[5]_det:,3\ntrace[0]_sa_oper1:,1\ntrace[0]_sa_oper2:,2\ntrace[0]_func:,0\n"
                      "trace[0]_ofs:,-12.500\n"),
            std::string::npos);
  EXPECT_NE(text.find("trace[2]_func:,3\n"), std::string::npos);

  struct row {
    const char* what;
    std::string text;
    int ret;
  };
  // The limits differ in kind: 200 traces become 6 and an offset of 150 becomes 100, but function
  // 9 turns off and operand 6, one past the last index, becomes 0. The final row drops the last
  // trace's offset, so even that key is required.
  const row table[] = {
      {"as saved", text, 0},
      {"200 traces", set_line(text, "trace_num:", "200"), 0},
      {"function 9", set_line(text, "trace[4]_func:", "9"), 0},
      {"operand 6", set_line(text, "trace[1]_sa_oper2:", "6"), 0},
      {"offset 150", set_line(text, "trace[3]_ofs:", "150"), 0},
      {"no offset of trace 5", drop_line(text, "trace[5]_ofs:"), -5},
  };
  for (const row& r : table) {
    // The record's six traces in a block of exactly their size, so a write past them is caught.
    auto got = std::make_unique<parm_sa_trace_t>();
    EXPECT_EQ(parm_sa_trace::load_state(r.text.c_str(), r.text.size() + 1, got.get()), r.ret) << r.what;
    if (r.ret != 0) continue;
    EXPECT_EQ(got->base.trace_num, TRACE_MAX) << r.what;
    EXPECT_EQ(got->sa[2].func, TRACE_MATH_LOG_DIFF) << r.what;
    EXPECT_EQ(got->sa[4].func, TRACE_MATH_OFF) << r.what;
    EXPECT_EQ(got->sa[1].operand2, r.text.find("oper2:,6") != std::string::npos ? 0 : 3) << r.what;
    EXPECT_FLOAT_EQ(got->sa[3].offset, r.text.find("ofs:,150") != std::string::npos ? 100 : 0) << r.what;
    EXPECT_FLOAT_EQ(got->sa[0].offset, -12.5f) << r.what;
  }
}

TEST_F(SaObjects, ThinSectionsRoundTrip) {
  sa().freq.base.foffset = 1e6;
  sa().ampt.base.att = 20;
  sa().bw.base.rbw = 1e3;
  sa().peak.base.pkThreshold = -90;
  // A copy with the four saved values cleared, so that each expected value below has to come out
  // of the text.
  sa_record_t got = sa();
  got.freq.base.foffset = 0;
  got.ampt.base.att = 0;
  got.bw.base.rbw = 0;
  got.peak.base.pkThreshold = 0;
  const std::string text = saved([&](FILE* fp) {
    // The single | runs all four savers and keeps any error bit. It does not fix their order,
    // which is harmless because each loader looks up its own keys in the common text.
    return parm_sa_freq::save_state(fp, &sa().freq) | parm_sa_ampt::save_state(fp, &sa().ampt) |
           parm_sa_bw::save_state(fp, &sa().bw) | parm_sa_peak::save_state(fp, &sa().peak);
  });
  EXPECT_EQ(parm_sa_freq::load_state(text.c_str(), text.size() + 1, &got.freq), 0);
  EXPECT_EQ(parm_sa_ampt::load_state(text.c_str(), text.size() + 1, &got.ampt), 0);
  EXPECT_EQ(parm_sa_bw::load_state(text.c_str(), text.size() + 1, &got.bw), 0);
  EXPECT_EQ(parm_sa_peak::load_state(text.c_str(), text.size() + 1, &got.peak), 0);
  EXPECT_DOUBLE_EQ(got.freq.base.foffset, 1e6);
  EXPECT_EQ(got.ampt.base.att, 20);
  EXPECT_DOUBLE_EQ(got.bw.base.rbw, 1e3);
  EXPECT_FLOAT_EQ(got.peak.base.pkThreshold, -90);
  const std::string no_att = drop_line(text, "ampt_att:");
  EXPECT_EQ(parm_sa_ampt::load_state(no_att.c_str(), no_att.size() + 1, &got.ampt), -5);
}

}  // namespace
}  // namespace test_parm_sa_objects
