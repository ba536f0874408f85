// The AD objects as the system parameter object builds, defaults, saves and loads them, and their
// remote-control twins.
#include <functional>
#include <future>

#include "parameter/parm_system/parm_model_lock.h"
#include "tests/parameter/ad/ad_fixture.h"

namespace test_parm_ad_system {
namespace {

using parm_test::Inf;
using parm_test::NaN;

using AdSystem = AdMode;

// Binary mode and a string built from iterators keep NUL bytes, which the state file contains
// ahead of its key lines. A file that can't be opened reads as an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(AdSystem, TheDefaultRecord) {
  param_AD_t r;
  // Filling the record with a pattern first makes a field that the defaults forget show up as
  // garbage instead of passing as zero.
  std::memset(&r, 0xA5, sizeof r);
  s_->parameter_default_ad(&r);
  const ad_record_t& a = rec(r);
  EXPECT_EQ(a.bw.ch_bw, 20e3);
  EXPECT_EQ(a.bw.af_rbw, 200);
  EXPECT_TRUE(a.bw.af_state);
  EXPECT_EQ(a.bw.base.rbw, 100e3);
  EXPECT_TRUE(a.bw.base.AutoRBW);
  EXPECT_EQ(a.meas.base.limit_num, 0);
  EXPECT_EQ(a.meas.base.meas_opt, AD_MEAS_AM);
  EXPECT_TRUE(a.meas.base.avg.enable);
  EXPECT_EQ(a.meas.base.avg.times, 10);
  EXPECT_FALSE(a.meas.audio);
  EXPECT_EQ(a.meas.lp_fil + a.meas.hp_fil + a.meas.bp_fil, 0);
  EXPECT_EQ(a.ampt.y_dw[AD_MEAS_AM].div, 0.2);
  EXPECT_EQ(a.ampt.y_dw[AD_MEAS_FM].div, 15000);
  EXPECT_EQ(a.ampt.y_af[AD_MEAS_AM].ref, 40);
  EXPECT_EQ(a.ampt.y_af[AD_MEAS_FM].ref, 100);
  EXPECT_EQ(a.ampt.af_unit[AD_MEAS_AM], 0);
  EXPECT_EQ(a.trace.base.trace_num, 6);
  EXPECT_EQ(a.trace.trace[TRACE_AD_DW_MIN].type, TRACE_TYPE_MIN);
  EXPECT_EQ(a.marker.base.mrk_num, 6);
  EXPECT_EQ(a.marker.mrk[5].ref_mk, 0);
  EXPECT_EQ(a.freq.af.stop, 20e3);
}

// Values away from their defaults are set first, so that a key saved from the wrong field or
// skipped on loading can't go unnoticed. The demodulation time is entered by the static form,
// which makes it manual; the 5 ms waveform time set after it would otherwise pull it to 0.18 s.
TEST_F(AdSystem, AStateFileHoldsTheAdKeysAndLoadsBackTheSameRecord) {
  (void)freq()->set_af_stop(50e3);
  (void)bw()->set_ch_bw(12000);
  (void)parm_ad_bw::set_rf_rbw(bw(), 25, nullptr);
  (void)ampt()->set_dw_ref(0.5);
  (void)ampt()->set_af_unit(true);
  meas()->set_hp_filter(AD_HPF_300);
  (void)parm_ad_sw::set_dem_time(sw(), 0.25, nullptr);
  (void)sw()->set_wfm_time(0.005);
  marker()->set_ref_tr(TRACE_AD_AF, 2);
  ASSERT_EQ(parm_system::save_state(dir_ + "/ad.sta"), 0);

  const std::string text = read_all(dir_ + "/ad.sta");
  // Each pattern starts and ends with a newline to match a whole line, so the key can't be found
  // inside a longer one. The AF bandwidth was not set by hand: it is still automatic and has moved
  // from its default of 200 to 470.
  for (const char* key : {"\nAF_stop:,50000.000000\n", "\nAM_DW_ref:,0.500000\n", "\nAM_AF_unit:,1\n",
                          "\nAD_CH_BW:,12000.000000\n", "\nAD_AF_RBW:,470.000000\n", "\nAD_AF_RBW_AUTO:,1\n",
                          "\ndemod_time_auto:,0\n", "\ndemod_time:,0.250000\n", "\nmarker[2]_trace:,5\n",
                          "\nmeas_highpass_fil:,3\n", "\nbw_rbw:,25.000000\n"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  // Traces and peak search are not in the file.
  EXPECT_EQ(text.find("trace[0]_type:"), std::string::npos);
  EXPECT_EQ(text.find("peak_threshold:"), std::string::npos);

  // Loading only stages the record in load_param; the running record stays as it is, which is what
  // allows the comparison below.
  ASSERT_EQ(parm_system::load_state(dir_ + "/ad.sta", false), 0);
  const parm_app_t* staged = s_->load_param.load();
  ASSERT_NE(staged, nullptr);
  EXPECT_EQ(staged->mode, AD);
  // The whole record is compared byte for byte, including the parts the file doesn't hold. Those
  // were left alone in this test, so they must come out of the load as they stand in the running
  // record.
  EXPECT_EQ(parm_test::bytes_of(staged->parm_AD), parm_test::bytes_of(s_->app_parm->parm_AD));
}

TEST_F(AdSystem, AStateWithAMissingKeyStopsThereWithTheKeysBeforeItTaken) {
  ASSERT_EQ(parm_system::save_state(dir_ + "/ad.sta"), 0);
  std::string text = read_all(dir_ + "/ad.sta");
  // The key lines begin after the first NUL found at or beyond offset 28; load_ad_state takes just
  // those lines, without what precedes them.
  text = text.substr(text.find('\0', 28) + 1);  // the key lines
  // AF_start is read before AD_CH_BW, so the changed 777 marks how far the load got.
  text.replace(text.find("AF_start:,0.000000"), 18, "AF_start:,777");
  const size_t at = text.find("AD_CH_BW:");
  text.erase(at, text.find('\n', at) - at + 1);

  // Loading into a copy keeps the live record as the reference: after the -5 the copy has the new
  // AF start but still its old channel bandwidth.
  param_AD_t copy = s_->app_parm->parm_AD;
  EXPECT_EQ(parm_system::load_ad_state(text.c_str(), text.size(), &copy), -5);
  EXPECT_EQ(rec(copy).freq.af.start, 777);
  EXPECT_EQ(rec(copy).bw.ch_bw, ad().bw.ch_bw);
}

// A NaN fails every ordered comparison, so clamping with < and > would let it through. Each entry
// point therefore has to refuse it with -22 before it touches the record or the output text.
TEST_F(AdSystem, ValuesThatAreNotNumbersAreRefusedAndChangeNothing) {
  std::string out;
  // The calls are wrapped in lambdas so that one loop can run members, keypad forms with an output
  // text and twins that take just a double. A new setter belongs in this table in every form it
  // has.
  const std::vector<std::pair<const char*, std::function<int()>>> table = {
      {"af start", [&] { return freq()->set_af_start(NaN, &out); }},
      {"af stop", [&] { return freq()->set_af_stop(NaN, &out); }},
      {"channel", [&] { return bw()->set_ch_bw(NaN, &out); }},
      {"rf rbw", [&] { return bw()->set_rf_rbw(NaN, &out); }},
      {"af rbw", [&] { return bw()->set_af_rbw(NaN, &out); }},
      {"rf rbw keypad", [&] { return parm_ad_bw::set_rf_rbw(bw(), NaN, &out); }},
      {"af rbw keypad", [&] { return parm_ad_bw::set_af_rbw(bw(), NaN, &out); }},
      {"waveform time", [&] { return sw()->set_wfm_time(NaN, &out); }},
      {"demod time", [&] { return sw()->set_dem_time(NaN, &out); }},
      {"demod time keypad", [&] { return parm_ad_sw::set_dem_time(sw(), NaN, &out); }},
      {"dw ref", [&] { return ampt()->set_dw_ref(NaN, &out); }},
      {"dw div", [&] { return ampt()->set_dw_div(NaN, &out); }},
      {"af ref", [&] { return ampt()->set_af_ref(NaN, &out); }},
      {"af div", [&] { return ampt()->set_af_div(NaN, &out); }},
      {"twin af ref", [&] { return parm_ad_ampt::set_af_ref(ampt(), NaN); }},
      {"twin dw ref", [&] { return parm_ad_ampt::set_dw_ref(ampt(), NaN); }},
      {"twin dw scale", [&] { return parm_ad_ampt::set_dw_yscale(ampt(), NaN); }},
      {"twin af scale", [&] { return parm_ad_ampt::set_af_yscale(ampt(), NaN); }},
      {"twin af type", [&] { return parm_ad_ampt::set_af_ytype(ampt(), NaN); }},
      {"twin channel", [&] { return parm_ad_bw::set_ch_bw(bw(), NaN); }},
      {"twin rf rbw", [&] { return parm_ad_bw::set_rf_rbw(bw(), NaN); }},
      {"twin af rbw", [&] { return parm_ad_bw::set_af_rbw(bw(), NaN); }},
      {"twin af rbw auto", [&] { return parm_ad_bw::set_af_rbw_auto(bw(), NaN); }},
      {"twin rf rbw auto", [&] { return parm_ad_bw::set_rf_rbw_auto(bw(), NaN); }},
      {"twin af start", [&] { return parm_ad_freq::set_af_start(freq(), NaN); }},
      {"twin af stop", [&] { return parm_ad_freq::set_af_stop(freq(), NaN); }},
      {"twin audio", [&] { return parm_ad_meas::ena_audio(meas(), NaN); }},
      {"twin low-pass", [&] { return parm_ad_meas::set_lp_filter(meas(), NaN); }},
      {"twin high-pass", [&] { return parm_ad_meas::set_hp_filter(meas(), NaN); }},
      {"twin weighting", [&] { return parm_ad_meas::set_bp_filter(meas(), NaN); }},
      {"twin demod time", [&] { return parm_ad_sw::set_dem_time(sw(), NaN); }},
      {"twin waveform time", [&] { return parm_ad_sw::set_dw_swt(sw(), NaN); }},
      {"twin demod state", [&] { return parm_ad_sw::set_dem_state(sw(), NaN); }},
  };
  // One snapshot serves all rows, since no row may change the record; the first row that does
  // makes the later ones fail too.
  const std::vector<uint8_t> before = parm_test::bytes_of(s_->app_parm->parm_AD);
  for (const auto& r : table) {
    out = "unchanged";
    EXPECT_EQ(r.second(), -22) << r.first;
    EXPECT_EQ(parm_test::bytes_of(s_->app_parm->parm_AD), before) << r.first;
    EXPECT_EQ(out, "unchanged") << r.first;
  }
  // A linear audio reference of 0 or below has no level: refused before any conversion.
  for (uint8_t t : {AD_MEAS_AM, AD_MEAS_FM}) {
    select(t);
    (void)ampt()->set_af_unit(true);
    // Taken after the type and the unit were switched, because both of those change the record
    // themselves.
    const std::vector<uint8_t> lin = parm_test::bytes_of(s_->app_parm->parm_AD);
    for (double v : {-1.0, 0.0, -Inf}) {
      EXPECT_EQ(parm_ad_ampt::set_af_ref(ampt(), v), -22) << int(t) << " " << v;
      EXPECT_EQ(parm_test::bytes_of(s_->app_parm->parm_AD), lin) << int(t) << " " << v;
    }
  }
}

// The rows share one record and depend on their order: "af rbw follows" sets nothing and reads the
// 280 left by the 30 kHz AF stop in the row before. Conversions differ between twins: 0.5 switches
// audio on because it isn't zero, 0.7 as a demodulation state is truncated to 0, and weighting 257
// keeps its low byte, 1. The channel row adds 169 so that the expected clamping answer, -169, also
// comes out as 0.
TEST_F(AdSystem, TwinsConvertTheirValuesAndAnswerTheRecord) {
  const struct {
    const char* what;
    std::function<int()> set;
    std::function<double()> get;
    double want;
  } table[] = {
      {"low-pass index truncated", [&] { return parm_ad_meas::set_lp_filter(meas(), 3.9); },
       [&] { return parm_ad_meas::get_lp_filter(meas()); }, 3},
      {"weighting index to a byte", [&] { return parm_ad_meas::set_bp_filter(meas(), 257); },
       [&] { return parm_ad_meas::get_bp_filter(meas()); }, 1},
      {"audio flag", [&] { return parm_ad_meas::ena_audio(meas(), 0.5); },
       [&] { return parm_ad_meas::get_audio_state(meas()); }, 1},
      {"scale type flag", [&] { return parm_ad_ampt::set_af_ytype(ampt(), 2); },
       [&] { return parm_ad_ampt::get_af_ytype(ampt()); }, 1},
      {"demodulation state truncated", [&] { return parm_ad_sw::set_dem_state(sw(), 0.7); },
       [&] { return parm_ad_sw::get_dem_state(sw()); }, 0},
      {"waveform time", [&] { return parm_ad_sw::set_dw_swt(sw(), 0.004); },
       [&] { return parm_ad_sw::get_dw_swt(sw()); }, 0.004},
      {"af stop", [&] { return parm_ad_freq::set_af_stop(freq(), 30e3); },
       [&] { return parm_ad_freq::get_af_stop(freq()); }, 30e3},
      {"af rbw follows", [] { return 0; }, [&] { return parm_ad_bw::get_af_rbw(bw()); }, 280},
      {"channel clamped", [&] { return parm_ad_bw::set_ch_bw(bw(), 1) + 169; },
       [&] { return parm_ad_bw::get_ch_bw(bw()); }, 400},
      {"rf rbw coupling off", [&] { return parm_ad_bw::set_rf_rbw_auto(bw(), 0); },
       [&] { return parm_ad_bw::get_rf_rbw_auto(bw()); }, 0},
      {"waveform scale of FM", [&] { return parm_ad_meas::sel_fm(meas(), 0) + parm_ad_ampt::set_dw_yscale(ampt(), 5e3); },
       [&] { return parm_ad_ampt::get_dw_yscale(ampt()); }, 5e3},
      {"AM keeps its own", [&] { return parm_ad_meas::sel_am(meas(), 0); },
       [&] { return parm_ad_ampt::get_dw_yscale(ampt()); }, 0.2},
  };
  for (const auto& r : table) {
    EXPECT_EQ(r.set(), 0) << r.what;
    EXPECT_DOUBLE_EQ(r.get(), r.want) << r.what;
  }
  // The demodulation-time twin takes the time as manual.
  (void)sw()->set_dem_state(1);
  // The coupling was switched on just before, so the state 0 read next comes from this call.
  EXPECT_EQ(parm_ad_sw::set_dem_time(sw(), 0.3), 0);
  EXPECT_EQ(parm_ad_sw::get_dem_state(sw()), 0);
  EXPECT_EQ(parm_ad_sw::get_dem_time(sw()), 0.3);
  // Bandwidths set remotely are manual, as on the keypad.
  (void)bw()->set_AutoRBW(1);
  (void)bw()->set_af_state(1);
  // Both couplings were switched on above; each bandwidth set by its twin has to switch off its
  // own.
  EXPECT_EQ(parm_ad_bw::set_rf_rbw(bw(), 23.0), 0);
  EXPECT_EQ(parm_ad_bw::get_rf_rbw_auto(bw()), 0);
  EXPECT_EQ(parm_ad_bw::set_af_rbw(bw(), 500.0), 0);
  EXPECT_EQ(parm_ad_bw::get_af_rbw_auto(bw()), 0);
  // The twins answer a missing object with -1, apart from the -22 for a bad value.
  EXPECT_EQ(parm_ad_meas::sel_am(nullptr, 0), -1);
  EXPECT_EQ(parm_ad_sw::set_dw_swt(nullptr, 1), -1);
}

// Whether another thread could take the parameter model's lock just now.
int lock_free_elsewhere(void* held, double) {
  // The try has to come from a second thread, because one made by the thread that may hold the
  // lock would prove nothing. The new thread's lock is released when the lambda returns, and get()
  // waits for the answer.
  const bool free_now = std::async(std::launch::async, [] {
                          std::unique_lock<parm_model_mutex> l(parm_model_lock(), std::try_to_lock);
                          return l.owns_lock();
                        }).get();
  *static_cast<int*>(held) = free_now ? 0 : 1;
  return 0;
}

// The probe is registered as a listener of the AF span, so it runs in the middle of the setter and
// sees whether the lock is held at that moment. It starts at -1 to tell a listener that was not
// called from one that found the lock free.
TEST_F(AdSystem, TwinsWriteUnderTheParameterModelsLock) {
  int held = -1;
  parm_base::parm_sync_add(freq()->af_span_sync_vec, lock_free_elsewhere, &held);
  EXPECT_EQ(parm_ad_freq::set_af_start(freq(), 1000), 0);
  EXPECT_EQ(held, 1);
  // If the member took the lock as well, the probe would find it held and leave 1 here.
  EXPECT_EQ(freq()->set_af_start(2000), 0);  // the GUI thread's setter takes no lock of its own
  EXPECT_EQ(held, 0);
}

// Without AD objects the instance getters answer null and the static time getter answers 0, so
// callers in other modes get a defined value. Entering AD again builds new objects, and the getter
// then has to agree with the pointer in the system object.
TEST_F(AdSystem, LeavingTheModeDropsTheAdObjects) {
  enter(SA);
  EXPECT_EQ(parm_ad_freq::get_instance(), nullptr);
  EXPECT_EQ(parm_ad_ampt::get_instance(), nullptr);
  EXPECT_EQ(parm_ad_trace::get_instance(), nullptr);
  EXPECT_EQ(parm_ad_sw::get_wfm_time(), 0);
  enter(AD);
  EXPECT_EQ(parm_ad_freq::get_instance(), s_->freq);
  EXPECT_EQ(parm_ad_sw::get_wfm_time(), 0.002);
  enter(SA);
  // The peak pointer must also be the current instance after a mode change, not one left over from
  // AD.
  EXPECT_EQ(s_->peak, parm_peak::getInstance());
}

TEST_F(AdSystem, AStoredTypeBeyondTheFourIndexesNoScalesPastTheRecord) {
  enter(SA);
  // The record is damaged while SA is active, so the AD objects are built on a type of 200, far
  // past the four scales.
  ad().meas.base.meas_opt = 200;
  ad().ampt.y_dw[AD_MEAS_AM].ref = 0;
  enter(AD);
  EXPECT_EQ(ad().meas.base.meas_opt, AD_MEAS_AM);  // the measurement check, once it runs
  const std::vector<uint8_t> before = parm_test::bytes_of(s_->app_parm->parm_AD);
  // Damaged again, this time under live objects: the setter must fall back to the AM scale instead
  // of using 200 as an index.
  ad().meas.base.meas_opt = 200;
  EXPECT_EQ(ampt()->set_dw_ref(10), 0);
  EXPECT_EQ(ad().ampt.y_dw[AD_MEAS_AM].ref, 10);
  // Undoing the two known changes makes the record equal to the snapshot again, which shows that
  // the setter wrote nowhere else in it.
  ad().meas.base.meas_opt = AD_MEAS_AM;
  ad().ampt.y_dw[AD_MEAS_AM].ref = 0;
  EXPECT_EQ(parm_test::bytes_of(s_->app_parm->parm_AD), before);
}

}  // namespace
}  // namespace test_parm_ad_system
