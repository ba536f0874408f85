// Mode switching on the system parameter object: the objects and listeners of each mode, the mode
// defaults, state files, limit and correction files, the locks.
#include <atomic>
#include <functional>
#include <thread>

#include "method/file_write.h"
#include "method/ipc.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/sync_msg.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_modes.h"
#include "tests/full_card.h"
#include "tests/parameter/parm_system/parm_system_fixture.h"
#include "tests/wait_until.h"

namespace test_parm_modes {
namespace {

// Returns the file's contents. A file that can't be read gives an empty string, which then shows
// up as a mismatch in the comparison.
std::string golden(const std::string& name) {
  return read_all(std::string(KRAX_SOURCE_DIR) + "/tests/parameter/parm_system/golden/" + name);
}

// The text with the first line that starts with key removed.
std::string drop_line(std::string text, const std::string& key) {
  // The key must follow a line feed, so the first line of the text is never removed. For
  // "Limit\nType,Upper\nDATA\n" and "Type", at is 5 and end is 16: 11 characters go from position
  // 6, leaving "Limit\nDATA\n". A key that isn't found leaves the text unchanged.
  size_t at = text.find("\n" + key);
  if (at == std::string::npos) return text;
  size_t end = text.find('\n', at + 1);
  return text.erase(at + 1, end - at);
}

// s_ is the object the test works on. The base fixture owns it through made_, so a test may point
// s_ at another make() result without freeing the old one.
class ParmModes : public ParmSystem {
 protected:
  void SetUp() override {
    ParmSystem::SetUp();
    config("DEV_NAME KRAX-SIM\n");
    s_ = make();
    // The events are static members of parm_base and outlive a test, so leftovers from
    // construction or an earlier test are dropped here.
    parm_base::event_clear(~0ull);
  }

  parm_system* sys() { return s_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Switches the live block to a mode and builds its objects, as the GUI thread does on event 4.
  void enter(MODE m) {
    // The order matters: mode_switch just records the wanted mode, and parameter_init_mode builds
    // the objects for the mode it finds recorded. The events are cleared last, because mode_switch
    // raises one.
    s_->mode_switch(m);
    s_->parameter_init_mode();
    parm_base::event_clear(~0ull);
  }

  parm_system* s_ = nullptr;
};

// ---- objects and listeners --------------------------------------------------------------------------

TEST_F(ParmModes, EachModeBuildsItsObjectsAndLeavesTheOthersNull) {
  struct row {
    MODE mode;
    const char* objects;  // freq, ampt, bw, sw, trace, marker, peak, meas, tg, trigger: 1 built
    size_t size;
  };
  // The digits follow the order of parm_class_vec: VSA's "1001111100" means no amplitude,
  // bandwidth, generator or trigger object. The sizes match the block layout, where each record
  // ends where the next begins: SA at 168 + 1048 = 1216, the start of EMI.
  const row table[] = {
      {SA, "1111111111", 1048}, {EMI, "1111111101", 1088}, {AD, "1111111100", 680},
      {VSA, "1001111100", 1096}, {RTSA, "1111111101", 1040},
  };
  // From every mode to every other one, so each tear-down meets each build (ASan checks what is freed).
  for (const row& from : table) {
    for (const row& r : table) {
      enter(from.mode);
      enter(r.mode);
      SCOPED_TRACE(Mode::name(r.mode));
      ASSERT_EQ(s_->parm_class_vec.size(), 10u);
      std::string built;
      // An object a mode doesn't have keeps its slot as null, so the vector has ten entries in
      // every mode and the position identifies the object.
      for (parm_base* o : s_->parm_class_vec) built += o ? '1' : '0';
      EXPECT_EQ(built, r.objects);
      EXPECT_EQ(s_->class_type, r.mode);
      EXPECT_EQ(parm_base::reset_mtd_param_size, r.size);
    }
  }
  enter(SA);
  EXPECT_NE(dynamic_cast<parm_sa_freq*>(s_->freq), nullptr);
  EXPECT_NE(dynamic_cast<parm_sa_marker*>(s_->marker), nullptr);
  EXPECT_NE(dynamic_cast<parm_sa_meas*>(s_->meas), nullptr);
  // The reset address points into the live block, not at a copy, and moves to the record of the
  // mode that was entered.
  EXPECT_EQ(parm_base::reset_mtd_param_addr, &s_->app_parm->parm_SA);
  enter(EMI);
  EXPECT_NE(dynamic_cast<parm_emi_measure*>(s_->meas), nullptr);
  enter(VSA);
  EXPECT_NE(dynamic_cast<param_vsa_peak*>(s_->peak), nullptr);
  EXPECT_EQ(parm_base::reset_mtd_param_addr, &s_->app_parm->VSA);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) n++;
  return n;
}

// Every change between modes logs no fault; a mode number out of range and an amplitude lookup with no
// amplitude object still do. A start logs the tear-down of "no mode yet" once, as the start-up is made to.
TEST_F(ParmModes, ModeBuildsLogOnlyRealFaults) {
  // The log is captured around the constructor alone, so the single "Invalid Mode Argument"
  // belongs to the start-up and not to a later mode change.
  testing::internal::CaptureStderr();
  parm_system* fresh = make();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(count_of(err, "Invalid Mode Argument"), 1u) << err;
  s_ = fresh;

  const MODE modes[] = {SA, EMI, AD, VSA, RTSA};
  testing::internal::CaptureStderr();
  // Five modes give 25 ordered pairs, each mode to itself included, all under one capture. A fault
  // logged in any of these builds makes a count nonzero.
  for (MODE from : modes)
    for (MODE to : modes) {
      enter(from);
      enter(to);
    }
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "get ampt class instance a err"), 0u) << err;
  EXPECT_EQ(count_of(err, "Invalid Mode Argument"), 0u) << err;
  // VSA has no amplitude object: its common texts are in dBm.
  enter(VSA);
  EXPECT_EQ(s_->peak->get_threshold_str(), "-140 dBm");

  // A peak object of a mode with an amplitude object, built while there is none.
  parm_peak_t rec{};
  // The record is a local one, so the stray object works without touching the live block. VSA mode
  // is still in force, which is why no amplitude object can be found.
  parm_peak::default_variable(&rec);
  testing::internal::CaptureStderr();
  {
    // The inner block ends the object's life before the capture is read, so the count of one
    // covers construction, the lookup and destruction together.
    parm_peak stray(&rec);
    EXPECT_EQ(stray.get_threshold_str(), "InsErr");
  }
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "get ampt class instance a err"), 1u) << err;

  // A mode number out of range: nothing is deleted, and it is told.
  enter(SA);
  testing::internal::CaptureStderr();
  // 7 is none of the modes. parameter_deinit_mode picks what to delete by class_type, so it must
  // log the number and leave the SA objects alone.
  s_->class_type = static_cast<MODE>(7);
  s_->parameter_deinit_mode();
  err = testing::internal::GetCapturedStderr();
  // class_type goes back to SA before TearDown, whose own parameter_deinit_mode would otherwise
  // meet the bad number again and delete nothing.
  s_->class_type = SA;
  EXPECT_NE(err.find("Invalid Mode Argument <7>"), std::string::npos) << err;
  EXPECT_NE(s_->freq, nullptr);
}

TEST_F(ParmModes, ModeSwitchOnlyStoresTheModeAndAsksForARebuild) {
  enter(SA);
  // The old pointer is kept so the test can show that the freq object is still in place after the
  // switch. Between mode_switch and the rebuild, app_parm->mode and class_type therefore differ.
  parm_freq* before = s_->freq;
  s_->mode_switch(AD);
  EXPECT_EQ(s_->app_parm->mode, AD);
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_MODE_CHANGE));
  EXPECT_EQ(s_->freq, before);
  EXPECT_EQ(s_->class_type, SA);
}

// A request stays unbuilt until the objects of a build that read its count are there, and only while a GUI
// thread builds the requests; a wait for it ends when another thread builds them, or at its bound.
TEST_F(ParmModes, ModeRequestsAreWaitedForUntilTheirObjectsAreBuilt) {
  enter(SA);
  // While no GUI thread builds the modes, modes_unbuilt answers 0 even with a request pending, so
  // a caller has nothing to wait for.
  s_->modes_built_by_gui = false;
  s_->mode_switch(AD);
  EXPECT_EQ(s_->modes_unbuilt(), 0u);
  s_->modes_built_by_gui = true;
  // Turning the flag on makes the pending request visible. The value is a running count that
  // identifies the request, and it is what the waits below are given.
  const uint64_t asked = s_->modes_unbuilt();
  ASSERT_NE(asked, 0u);
  // Nothing builds the mode yet, so the wait runs to its bound and answers false; with a bound of
  // 0 it answers at once.
  EXPECT_FALSE(s_->await_modes_built(asked, 20));
  EXPECT_FALSE(s_->await_modes_built(asked, 0));
  // The build runs on another thread while this one waits. The wait may begin before or after the
  // build ends and must answer true in both cases.
  std::thread gui([this] { (void)s_->parameter_init_mode(); });
  EXPECT_TRUE(s_->await_modes_built(asked, 10000));
  gui.join();
  EXPECT_EQ(s_->class_type, AD);
  EXPECT_EQ(s_->modes_unbuilt(), 0u);
  EXPECT_TRUE(s_->await_modes_built(asked, 0));
  // A later request is a new one: the build before it does not serve it.
  s_->mode_switch(SA);
  // The count grows with each request, so a request that has been served can't be mistaken for the
  // new one.
  EXPECT_GT(s_->modes_unbuilt(), asked);
  EXPECT_FALSE(s_->await_modes_built(s_->modes_unbuilt(), 0));
  s_->modes_built_by_gui = false;
}

// A preset is a request like a mode change. The building thread's pass that ends with no rebuild pending
// serves every request counted by then, also one counted after a build read the count.
TEST_F(ParmModes, APresetIsARequestAndASettledPassServesEveryCountedOne) {
  enter(SA);
  s_->modes_built_by_gui = true;
  (void)s_->parameter_init_mode();
  // The build just above serves the request that enter() counted, so what is seen below belongs to
  // the preset alone.
  ASSERT_EQ(s_->modes_unbuilt(), 0u);
  s_->preset_mode(SA);
  const uint64_t asked = s_->modes_unbuilt();
  ASSERT_NE(asked, 0u);
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_MODE_PRESET));
  EXPECT_FALSE(s_->await_modes_built(asked, 0));
  // Still pending: not served.
  s_->modes_settled(PARM_EVENT_MODE_PRESET);
  EXPECT_EQ(s_->modes_unbuilt(), asked);
  // Taken and built by a pass that read the count before the request was counted.
  EXPECT_EQ(parm_base::preset_take(), 1u << SA);
  parm_base::event_clear(PARM_EVENT_MODE_PRESET);
  // Same call as before, but now nothing is pending, so the request is served although no
  // parameter_init_mode ran after it.
  s_->modes_settled(PARM_EVENT_MODE_PRESET);
  EXPECT_EQ(s_->modes_unbuilt(), 0u);
  EXPECT_TRUE(s_->await_modes_built(asked, 0));
  s_->modes_built_by_gui = false;
}

TEST_F(ParmModes, ASpanChangeInSaReachesBandwidthSweepAndMarkers) {
  enter(SA);
  // A reference into the live block, so the checks below see what the objects write without
  // fetching the record again.
  sa_record_t& sa = rec(s_->app_parm->parm_SA);
  // The automatic settings must be on beforehand; otherwise the checks after span 0 would pass
  // without any listener having run.
  ASSERT_TRUE(sa.bw.base.AutoRBW);
  ASSERT_TRUE(sa.sw.base.AutoSWTTime);
  (void)s_->freq->set_span(0);  // into zero span
  EXPECT_FALSE(sa.bw.base.AutoRBW);
  EXPECT_FALSE(sa.bw.base.AutoVBW);
  EXPECT_FALSE(sa.sw.base.AutoSWTTime);
  EXPECT_EQ(sa.sw.base.mode_type, SW_TYPE_DET);
  for (const run_marker& r : s_->marker->run_list) EXPECT_EQ(r.x_type, MEAS_X_TIME);

  (void)s_->freq->set_span(10e6);  // out of it again
  // Span 0 switched the automatic settings off, and a nonzero span has to bring them back together
  // with the frequency axis of the markers.
  EXPECT_TRUE(sa.bw.base.AutoRBW);
  EXPECT_TRUE(sa.bw.base.AutoVBW);
  EXPECT_TRUE(sa.sw.base.AutoSWTTime);
  for (const run_marker& r : s_->marker->run_list) EXPECT_EQ(r.x_type, MEAS_X_FREQ);
}

TEST_F(ParmModes, AnAmplitudeOffsetMovesTheDisplayLineInEveryModeWithAnAmplitudeObject) {
  // VSA is left out because it has no amplitude object, so s_->ampt is null there.
  for (MODE m : {SA, EMI, AD, RTSA}) {
    enter(m);
    SCOPED_TRACE(Mode::name(m));
    parm_meas_t* mr = s_->meas->meas_str;
    mr->display_dbm = -50;
    (void)s_->ampt->set_offset(5);
    // The offset is added to the line: -50 + 5 = -45. It is put back to 0 afterwards.
    EXPECT_FLOAT_EQ(mr->display_dbm, -45);
    (void)s_->ampt->set_offset(0);
  }
}

TEST_F(ParmModes, TheRtsaObjectsAreTheModesOwnAndTheAcquisitionTimeDrivesThePvtAxis) {
  // The record gets its defaults before the objects are built, so the values checked after enter()
  // are the defaults as the build adjusts them.
  s_->app_parm->mode = RTSA;
  s_->parameter_default_mode();
  enter(RTSA);
  rtsa_record_t& rt = rec(s_->app_parm->parm_RTSA);
  auto* sw = dynamic_cast<parm_rtsa_sw*>(s_->sw);
  ASSERT_NE(sw, nullptr);
  EXPECT_NE(dynamic_cast<parm_rtsa_freq*>(s_->freq), nullptr);
  EXPECT_NE(dynamic_cast<parm_rtsa_ampt*>(s_->ampt), nullptr);
  EXPECT_NE(dynamic_cast<parm_rtsa_bw*>(s_->bw), nullptr);
  EXPECT_NE(dynamic_cast<parm_rtsa_trace*>(s_->trace), nullptr);
  EXPECT_NE(dynamic_cast<parm_rtsa_marker*>(s_->marker), nullptr);
  EXPECT_NE(dynamic_cast<parm_rtsa_peak*>(s_->peak), nullptr);
  EXPECT_NE(dynamic_cast<parm_rtsa_trigger*>(s_->trigger), nullptr);
  EXPECT_NE(dynamic_cast<parm_rtsa_meas*>(s_->meas), nullptr);
  EXPECT_EQ(rt.sw.base.points, 900u);
  // The automatic axis spans the acquisition time in force from the start (32 ms by default).
  EXPECT_DOUBLE_EQ(rt.freq.pvt_x_scale, 0.0032);
  // The axis has ten divisions: 0.0032 s * 10 = 0.032 s. The default record holds a scale of
  // 0.025, so the build must have replaced it. Setting 10 ms below gives 1 ms per division and a
  // stop of 10 ms.
  EXPECT_DOUBLE_EQ(parm_rtsa_freq::get_PVT_stop(), 0.032);
  ASSERT_EQ(sw->set_sw_time(0.01), 0);
  EXPECT_DOUBLE_EQ(rt.freq.pvt_x_scale, 1e-3);
  EXPECT_DOUBLE_EQ(parm_rtsa_freq::get_PVT_stop(), 0.01);
  // The message queue is shared by the tests, so messages the setters may have posted are dropped
  // before one that reads the queue runs.
  parm_base::msg_queue_clear();
}

// ---- locks and calibration --------------------------------------------------------------------------

TEST_F(ParmModes, TouchLockTogglesAndRemoteLockTakesTouchAlong) {
  // dev_status is shared, so the starting state is read and not assumed. -1 means toggle, and two
  // toggles return to the start.
  bool start = parm_base::dev_status.touch_lock;
  s_->set_touchLock(-1);
  EXPECT_NE(parm_base::dev_status.touch_lock, start);
  s_->set_touchLock(-1);
  EXPECT_EQ(parm_base::dev_status.touch_lock, start);

  s_->set_remoteLock(true);
  EXPECT_TRUE(parm_base::dev_status.remote_lock);
  EXPECT_TRUE(parm_base::dev_status.touch_lock);
  s_->set_remoteLock(false);
  // Releasing the remote lock clears the touch lock as well, whether or not it had been set on its
  // own before.
  EXPECT_FALSE(parm_base::dev_status.remote_lock);
  EXPECT_FALSE(parm_base::dev_status.touch_lock);
}

TEST_F(ParmModes, CalibrationSetsManualRbwPositivePeakAndRestores) {
  enter(SA);
  sa_record_t& sa = rec(s_->app_parm->parm_SA);
  s_->calStart(static_cast<cal_t>(1));
  EXPECT_TRUE(parm_base::dev_status.cal_flage);
  EXPECT_EQ(s_->pCal->get_calMode(), static_cast<cal_t>(1));
  EXPECT_FALSE(sa.bw.base.AutoRBW);
  // Calibration fixes RBW but leaves VBW and sweep time automatic, so those two must not be
  // switched off along with it.
  EXPECT_TRUE(sa.bw.base.AutoVBW);
  EXPECT_EQ(sa.sw.base.points, 1001u);
  EXPECT_TRUE(sa.sw.base.AutoSWTTime);
  // The detector is checked on the selected trace, whichever that is, because calibration changes
  // the trace in use.
  uint8_t cur = sa.trace.base.trace_idx;
  EXPECT_EQ(sa.trace.trace[cur].det, TRACE_DET_POSI);
  EXPECT_EQ(sa.trace.trace[cur].type, TRACE_TYPE_CLEAR);
  s_->calStop();
  EXPECT_FALSE(parm_base::dev_status.cal_flage);
  EXPECT_EQ(s_->pCal->get_calMode(), CAL_NONE);
  s_->verifyStart(static_cast<cal_t>(1));
  // A verification raises the same flag as a calibration but leaves the calibration mode at
  // CAL_NONE, so code that has to tell them apart must look at both.
  EXPECT_EQ(s_->pCal->get_calMode(), CAL_NONE);
  EXPECT_TRUE(parm_base::dev_status.cal_flage);
  // The flag is static; left set, it would carry over into later tests.
  s_->calStop();
}

// Whether a message of the type waits for the engine (taken from the queue).
bool engine_got(long type) {
  // A successful check removes the message, so asking twice for the same type needs two messages.
  sync_msg_t m(0);
  return ipc_msg_rcv(parm_base::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), static_cast<int>(type), 2) >= 0;
}

TEST_F(ParmModes, AutoTuneOnlyWithoutAnSaMeasurementAndTgCalibrationAlways) {
  enter(SA);
  // Building the mode may have posted messages, and an old one of type 1 would make the refusal
  // below look like a failure.
  parm_base::msg_queue_clear();
  rec(s_->app_parm->parm_SA).meas.base.meas_opt = 2;
  s_->Set_SpectrumAnalyzer_AutoTune();
  // The refused case comes first, while no message of type 1 can be waiting; the same call with
  // meas_opt back at 0 then posts one.
  EXPECT_FALSE(engine_got(1));
  rec(s_->app_parm->parm_SA).meas.base.meas_opt = 0;
  s_->Set_SpectrumAnalyzer_AutoTune();
  EXPECT_TRUE(engine_got(1));
  s_->Set_SpectrumAnalyzer_TG_Cal();
  EXPECT_TRUE(engine_got(7));
  parm_base::msg_queue_clear();
}

// ---- defaults ---------------------------------------------------------------------------------------

TEST_F(ParmModes, FactoryDefaultsOfTheModeRecords) {
  // The mode starts as RTSA so that the "mode" row proves that the factory defaults select SA.
  s_->app_parm->mode = RTSA;
  s_->system_default_factory();
  const parm_app_t& b = *s_->app_parm;
  const sa_record_t& sa = rec(b.parm_SA);
  const emi_record_t& emi = rec(b.parm_EMI);
  const ad_record_t& ad = rec(b.parm_AD);
  const vsa_record_t& vsa = rec(b.VSA);
  const rtsa_record_t& rt = rec(b.parm_RTSA);
  struct row {
    const char* what;
    double got, want;
  };
  // Everything is compared as double, so a value stored as float needs a float literal: 0.032f
  // widened isn't 0.032. The stop of SA depends on the device, its maximum less 10 MHz. The EMI
  // meter frequency is the middle of its range: (30 MHz + 1 GHz) / 2 = 515 MHz.
  const row table[] = {
      {"mode", double(b.mode), SA},
      {"SA start", sa.freq.base.start, 10e6},
      {"SA stop", sa.freq.base.stop, parm_system::get_max_freq() - 10e6},
      {"SA step", sa.freq.base.freqStep, 1e6},
      {"SA auto step", double(sa.freq.base.AutofreqStep), 1},
      {"SA xbar", double(sa.freq.base.XBar), 1},
      {"SA rbw", sa.bw.base.rbw, 3e6},
      {"SA vbw", sa.bw.base.vbw, 3e6},
      {"SA ratio", sa.bw.base.rvBWRatio, 1},
      {"SA auto rbw", double(sa.bw.base.AutoRBW), 1},
      {"SA points", double(sa.sw.base.points), 1001},
      {"SA man swt", sa.sw.base.man_swt, 0.001},
      {"SA auto swt", double(sa.sw.base.AutoSWTTime), 1},
      {"SA mode auto", double(sa.sw.base.mode_auto), 1},
      {"SA demod time", sa.sw.demod.time, 0.1},
      {"SA demod type", double(sa.sw.demod.type), 0},
      {"SA trig", double(sa.trig.trigType), 0},
      {"SA tg power", sa.tg.power, -30},
      {"SA tg ref", sa.tg.ref_value, 10},
      {"SA tg on", double(sa.tg.sw), 0},
      {"SA limit lines", double(sa.meas.base.limit_num), 6},
      {"EMI start", emi.freq.base.start, 30e6},
      {"EMI stop", emi.freq.base.stop, 1e9},
      {"EMI meter", emi.freq.meterFreq, 515e6},
      {"EMI auto start", double(emi.freq.isAutoStart), 1},
      {"EMI xbar", double(emi.freq.base.XBar), 0},
      {"EMI rbw", emi.bw.rbw, 120e3},
      {"EMI run mode", double(emi.sweep.mode_type), 1},
      {"EMI points", double(emi.sweep.points), 0},
      {"EMI auto swt", double(emi.sweep.AutoSWTTime), 0},
      {"AD start", ad.freq.base.start, 63.9e6},
      {"AD stop", ad.freq.base.stop, 64.1e6},
      {"AD af stop", ad.freq.af.stop, 20e3},
      {"AD man swt", ad.sw.base.man_swt, 0.002},
      {"AD dem time", ad.sw.dem_time, 0.072},
      {"AD wfm time", ad.sw.wfm_time, 0.002},
      {"AD dem auto", double(ad.sw.dem_state), 1},
      {"AD points", double(ad.sw.base.points), 1001},
      {"VSA start", vsa.freq.start, 63e6},
      {"VSA stop", vsa.freq.stop, 65e6},
      {"RTSA start", rt.freq.base.start, 10e6},
      {"RTSA stop", rt.freq.base.stop, 20e6},
      {"RTSA pvt scale", rt.freq.pvt_x_scale, 0.025},
      {"RTSA pvt auto", double(rt.freq.pvt_x_auto_scale), 1},
      {"RTSA man swt", rt.sw.base.man_swt, 0.032},
      {"RTSA points", double(rt.sw.base.points), 900},
      {"RTSA rbw", rt.bw.base.rbw, 3e6},
      {"RTSA persistence", rt.meas.density.persist, 0.032f},
      {"RTSA nonlinearity", rt.meas.density.hue_nonlinear, 75},
      {"RTSA high hue", rt.meas.density.high_hue, 100},
      {"RTSA reference hue", rt.meas.spectrogram.ref_hue, 100},
      {"RTSA reference hue position", double(rt.meas.spectrogram.ref_hue_pos), 100},
      {"RTSA limit lines", double(rt.meas.base.limit_num), 6},
      {"RTSA pvt scale dB", rt.ampt.pvt_y_attr.div, 10},
      {"RTSA pvt reference", rt.ampt.pvt_y_attr.ref, 0},
      {"RTSA pvt markers", double(rt.marker.pvt_base.mrk_num), 10},
      {"RTSA markers", double(rt.marker.samk.base.mrk_num), 10},
  };
  for (const row& r : table) EXPECT_DOUBLE_EQ(r.got, r.want) << r.what;

  // Only trace 0 is shown; the math operands are the next two traces.
  const parm_sa_trace_t& tr = rt.trace.base;
  // The operands wrap around the six traces, (t + 1) % 6 and (t + 2) % 6: trace 4 gets 5 and 0,
  // trace 5 gets 0 and 1.
  const uint8_t ops[6][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 1}};
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(tr.trace[t].display, t == 0) << t;
    EXPECT_EQ(tr.trace[t].update, t == 0) << t;
    EXPECT_EQ(tr.sa[t].operand1, ops[t][0]) << t;
    EXPECT_EQ(tr.sa[t].operand2, ops[t][1]) << t;
  }
  // The power-versus-time trace is refreshed and shown, so the PvT views show it from the start.
  EXPECT_TRUE(rt.trace.pvt_trace.update);
  EXPECT_TRUE(rt.trace.pvt_trace.display);
}

// The factory defaults put SA in force while a remote client asks for the mode: the dispatch thread reads it
// without the model's lock (":INSTrument?", the choice of its command table), so it is written as
// mode_switch writes it.
TEST_F(ParmModes, FactoryDefaultsWriteTheModeARemoteReaderReadsMeanwhile) {
  enter(SA);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread remote([&] {
    while (!stop) {
      // An atomic load with no lock, as the remote reader does it. It pairs with atomic writes on
      // the other side; a plain write to mode would be a data race that ThreadSanitizer reports
      // here.
      const MODE m = __atomic_load_n(&s_->app_parm->mode, __ATOMIC_ACQUIRE);
      EXPECT_LT(m, NUM);
      ++reads;
    }
  });
  // The reader is under way before the first write.
  EXPECT_TRUE(test_wait::until([&] { return reads.load() > 0; }, test_wait::ms(5000)));
  for (int i = 0; i < 20; ++i) {
    // The mode is moved away from SA in each round, so system_default_factory has a real change to
    // make while the reader runs.
    s_->mode_switch(AD);
    s_->system_default_factory();
    EXPECT_EQ(s_->app_parm->mode, SA);
  }
  stop = true;
  remote.join();
}

TEST_F(ParmModes, SaPresetWithTheGeneratorOnTakesItsRangeThenSwitchesItOff) {
  // The limit is changed before make() because the new object gets its device attributes from the
  // source that hands out attr_. The object built in SetUp had the old limit.
  attr_.TG_freq_max = 2e9;
  s_ = make();
  rec(s_->app_parm->parm_SA).tg.sw = true;
  s_->app_parm->mode = SA;
  s_->parameter_default_mode();
  // The stop follows the generator's maximum, 2 GHz - 10 MHz = 1.99 GHz, and not the 3.6 GHz
  // receive limit. The defaults must therefore look at the generator switch before they turn it
  // off.
  EXPECT_DOUBLE_EQ(rec(s_->app_parm->parm_SA).freq.base.stop, 2e9 - 10e6);
  EXPECT_FALSE(rec(s_->app_parm->parm_SA).tg.sw);
}

TEST_F(ParmModes, DefaultingAllModesSelectsSaAndLeavesTheVsaSweepAlone) {
  enter(VSA);
  // 777 is no default, so finding it afterwards shows that the sweep record was left alone and not
  // rewritten with an equal value.
  rec(s_->app_parm->VSA).sw.points = 777;
  s_->parameter_default_mode_all();
  EXPECT_EQ(s_->app_parm->mode, SA);
  EXPECT_EQ(rec(s_->app_parm->VSA).sw.points, 777u);
}

// ---- state files ------------------------------------------------------------------------------------

TEST_F(ParmModes, SaStateFileIsByteExact) {
  enter(SA);
  ASSERT_EQ(parm_system::save_state(path("sa.sta")), 0);
  std::string got = read_all(path("sa.sta"));
  // Eleven identifier bytes, then two text lines. The identifier holds zero bytes, so the
  // comparison string is built with an explicit length; sizeof also counts the literal's closing
  // zero, which matches the zero byte ending the header in the file.
  const char head[] = "\x00\x02\x00\x01\xFF\xFF\xFF\x00\xE0\x02\x0A" "Spectrum Analyzer,KRAX-SIM\nSpectrum Analyzer\n";
  ASSERT_GE(got.size(), sizeof head);
  EXPECT_EQ(got.substr(0, sizeof head), std::string(head, sizeof head));  // with the zero byte after it
  EXPECT_EQ(got, golden("sa_state.bin"));
}

TEST_F(ParmModes, EmiAndAdStatesCarryTheMisorderedModeNamesAndLoadBack) {
  const struct {
    MODE mode;
    const char* line;
  } table[] = {{EMI, "Vector Signal Analyzer\n"}, {AD, "EMI\n"}, {SA, "Spectrum Analyzer\n"}};
  for (const auto& r : table) {
    SCOPED_TRACE(r.line);
    enter(r.mode);
    ASSERT_EQ(parm_system::save_state(path("m.sta")), 0);
    std::string got = read_all(path("m.sta"));
    // The identifier's last byte, at 10, is itself a line feed, so the search starts at 11. It
    // finds the end of the instrument line at 37, and the mode name begins at 38.
    size_t second = got.find('\n', 11) + 1;  // the identifier ends with a line feed
    EXPECT_EQ(got.substr(second, std::strlen(r.line)), r.line);
    // VSA is none of the saved modes, so the mode seen after load_reset must come from the file.
    enter(VSA);
    ASSERT_EQ(parm_system::load_state(path("m.sta"), true), 0);
    EXPECT_TRUE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
    EXPECT_EQ(s_->app_parm->mode, VSA);  // nothing changes before the GUI thread applies it
    s_->load_reset();
    EXPECT_EQ(s_->app_parm->mode, r.mode);
    // load_reset takes the staged copy away once it is applied, so the pointer being null marks
    // that no load is waiting.
    EXPECT_EQ(s_->load_param.load(), nullptr);
  }
}

TEST_F(ParmModes, AStateRecalledRestoresTheSavedValues) {
  enter(SA);
  (void)s_->freq->set_center(1e9);
  (void)s_->freq->set_span(20e6);
  ASSERT_EQ(parm_system::save_state(path("a.sta")), 0);
  // The block is copied because app_parm itself changes with the next setter.
  parm_app_t saved;
  std::memcpy(&saved, s_->app_parm, sizeof saved);
  (void)s_->freq->set_center(2e9);
  ASSERT_EQ(parm_system::load_state(path("a.sta"), false), 0);
  // With false as its second argument load_state stages the copy without raising the event, so the
  // test has to apply it by calling load_reset itself.
  EXPECT_FALSE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
  s_->load_reset();
  // Centre 1 GHz with span 20 MHz means 990 MHz to 1.01 GHz; the move to 2 GHz in between must
  // leave no trace.
  EXPECT_DOUBLE_EQ(rec(s_->app_parm->parm_SA).freq.base.start, rec(saved.parm_SA).freq.base.start);
  EXPECT_DOUBLE_EQ(rec(s_->app_parm->parm_SA).freq.base.stop, rec(saved.parm_SA).freq.base.stop);
}

TEST_F(ParmModes, BadStateFilesChangeNothing) {
  enter(SA);
  ASSERT_EQ(parm_system::save_state(path("good.sta")), 0);
  const std::string good = read_all(path("good.sta"));
  parm_app_t before;
  std::memcpy(&before, s_->app_parm, sizeof before);

  struct row {
    const char* what;
    std::string text;
    int want;
  };
  std::vector<row> table;
  // One bit is flipped in each of the eleven identifier bytes in turn, so a check that skipped one
  // of them would be found out.
  for (size_t i = 0; i < 11; ++i) {
    std::string t = good;
    t[i] = static_cast<char>(t[i] ^ 0x40);
    table.push_back({"identifier", t, -1});
  }
  table.push_back({"instrument", std::string(good).replace(11, 8, "Spectrom"), -2});
  // 28 is the identifier plus "Spectrum Analyzer" (11 + 17), so this header has neither a line
  // feed nor a mode name. The row after it cuts the file at 40, two characters into the mode name,
  // before the header's zero byte.
  table.push_back({"no mode text", good.substr(0, 28) + std::string(1, '\0') + good.substr(good.find('\0', 11) + 1), -3});
  table.push_back({"no zero byte", good.substr(0, 40), -3});
  // The replacement has the same length and starts after the line feed, so the instrument line
  // stays valid and the mode name alone is unknown.
  table.push_back({"unknown mode", std::string(good).replace(good.find("\nSpectrum Analyzer\n", 11) + 1, 17, "Spoctrum Analyzer"), -4});
  table.push_back({"missing key", drop_line(good, "freq_start:"), -5});
  table.push_back({"missing tg key", drop_line(good, "TG_ena:"), -5});
  table.push_back({"short", good.substr(0, 5), -1});

  // The check after the loop needs the event to be clear beforehand, as one left pending would
  // look like an accepted file.
  s_->event_clear(~0ull);
  for (const row& r : table) {
    write_all(path("bad.sta"), r.text);
    EXPECT_EQ(parm_system::load_state(path("bad.sta"), true), r.want) << r.what;
    EXPECT_EQ(s_->load_param.load(), nullptr) << r.what;
  }
  EXPECT_FALSE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
  EXPECT_EQ(parm_system::load_state(path("none.sta"), true), -22);
  // The whole block is compared, so a refused file that had changed even one live value before it
  // was turned down would show here.
  EXPECT_EQ(std::memcmp(&before, s_->app_parm, sizeof before), 0);
}

TEST_F(ParmModes, StateFilesOfAnotherModelExtraKeysAndAnyOrderLoad) {
  enter(SA);
  ASSERT_EQ(parm_system::save_state(path("s.sta")), 0);
  std::string text = read_all(path("s.sta"));
  text.replace(text.find("KRAX-SIM"), 8, "OTHER-MODEL-2");
  // Move the first key line to the end and add one the classes do not know.
  size_t keys = text.find('\0', 11) + 1;
  size_t first_end = text.find('\n', keys) + 1;
  std::string first = text.substr(keys, first_end - keys);
  text.erase(keys, first_end - keys);
  text += "unknown_key:,5\n" + first;
  write_all(path("o.sta"), text);
  EXPECT_EQ(parm_system::load_state(path("o.sta"), false), 0);
  EXPECT_NE(s_->load_param.load(), nullptr);
}

TEST_F(ParmModes, OversizedCountsLoadCappedAtTheRecord) {
  enter(SA);
  ASSERT_EQ(parm_system::save_state(path("s.sta")), 0);
  std::string text = read_all(path("s.sta"));
  // The lengths cover name and value together, 12 for "trace_num:,6", so the old digit is replaced
  // and not left behind the new number.
  text.replace(text.find("trace_num:,6"), 12, "trace_num:,200");
  text.replace(text.find("marker_num:,10"), 14, "marker_num:,99");
  text.replace(text.find("meas_limit_num:,6"), 17, "meas_limit_num:,50");
  write_all(path("big.sta"), text);
  ASSERT_EQ(parm_system::load_state(path("big.sta"), false), 0);
  // The staged copy is inspected before anything applies it, so the counts must have been capped
  // while the file was read. 200 becomes 6, 99 becomes 10 and 50 becomes 6, the counts in the
  // factory defaults.
  const sa_record_t& sa = rec(s_->load_param.load()->parm_SA);
  EXPECT_EQ(sa.trace.base.trace_num, 6);
  EXPECT_EQ(sa.marker.base.mrk_num, 10);
  EXPECT_EQ(sa.meas.base.limit_num, 6);
}

TEST_F(ParmModes, VsaSavesTheHeaderOnlyAndItsFileIsNotLoaded) {
  enter(VSA);
  ASSERT_EQ(parm_system::save_state(path("v.sta")), 0);
  std::string text = read_all(path("v.sta"));
  // 11 identifier bytes, 40 characters of text and the closing zero byte make 52, leaving no room
  // for any key.
  EXPECT_EQ(text.size(), 11 + std::strlen("Spectrum Analyzer,KRAX-SIM\nAnalog Demod\n") + 1);
  enter(SA);
  // The answer is positive, unlike the negative codes for damaged files, so a caller that tests
  // for < 0 alone would take this for a success.
  EXPECT_GT(parm_system::load_state(path("v.sta"), true), 0);
  EXPECT_EQ(s_->load_param.load(), nullptr);
  EXPECT_FALSE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
}

TEST_F(ParmModes, ASecondLoadReplacesTheStagedCopy) {
  enter(EMI);
  ASSERT_EQ(parm_system::save_state(path("e.sta")), 0);
  enter(AD);
  ASSERT_EQ(parm_system::save_state(path("a.sta")), 0);
  ASSERT_EQ(parm_system::load_state(path("e.sta"), false), 0);
  ASSERT_EQ(parm_system::load_state(path("a.sta"), false), 0);
  // There is one staging slot: the AD copy has taken the place of the EMI one, which is never
  // applied.
  EXPECT_EQ(s_->load_param.load()->mode, AD);
  s_->load_reset();
  s_->load_reset();  // nothing staged: nothing happens
  EXPECT_EQ(s_->app_parm->mode, AD);
}

TEST_F(ParmModes, StateFileNamesMustBeFileNames) {
  enter(SA);
  // The empty name leaves a path that ends in a slash. Both directions must refuse these names
  // with -22, the same code a file that isn't there gives.
  for (const char* name : {"..", ".", "a b.sta", "x|y", ""}) {
    EXPECT_EQ(parm_system::save_state(dir_ + "/" + name), -22) << name;
    EXPECT_EQ(parm_system::load_state(dir_ + "/" + name, false), -22) << name;
  }
}

TEST_F(ParmModes, PresetNameThatLeavesTheStateFolderIsRefused) {
  enter(SA);
  std::string state_dir = dir_ + "/target/run/media/mmcblk0p4/KRAX-SIM/state";
  stdfs::create_directories(state_dir);
  // A valid state file really exists at the place "../outside.sta" leads to, so the preset must be
  // turned down for its name and not because the file couldn't be found.
  ASSERT_EQ(parm_system::save_state(dir_ + "/target/run/media/mmcblk0p4/KRAX-SIM/outside.sta"), 0);
  s_->app_parm->sys.power_on = 2;
  std::strcpy(s_->app_parm->sys.preset_file, "../outside.sta");
  // The block has to reach the parameter file, because the object made next takes its settings
  // from there.
  s_->stored_param_write(true);
  parm_system* again = make();
  EXPECT_EQ(again->app_parm->sys.preset_file[0], 0);  // refused and cleared
}

// Copies of the live block are taken under the model lock while a remote setter writes.
TEST_F(ParmModes, StateCopiesDoNotRaceRemoteWrites) {
  enter(SA);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    double f = 1e6;
    while (!stop) {
      // The lock is taken anew for each write and released between writes, so the main thread gets
      // its turn to copy the block.
      std::lock_guard<parm_model_mutex> lock(parm_model_lock());
      rec(s_->app_parm->parm_SA).freq.base.foffset = f;
      f += 1;
    }
  });
  for (int i = 0; i < 20; ++i) {
    // Saving and staging both copy the live block. A copy made without the model lock would race
    // with the writer, which ThreadSanitizer reports.
    EXPECT_EQ(parm_system::save_state(path("t.sta")), 0);
    EXPECT_EQ(parm_system::load_state(path("t.sta"), false), 0);
  }
  stop = true;
  writer.join();
}

// ---- limit and correction files ---------------------------------------------------------------------

std::string limit_head(const std::string& active, const std::string& trace, const std::string& type) {
  // Builds the header in the order the export writes it, up to and including DATA. The trace is
  // given as in the file, counted from 1, while the record counts from 0.
  return "Limit\nM,1,2\nActive," + active + "\nTrace," + trace + "\nMargin Active,1\nMargin,3.000\nType," + type +
         "\nX Axis Units,Hz\nY Axis Units,dBm\nDATA\n";
}

TEST_F(ParmModes, LimitLineExportIsByteExactAndImportsBack) {
  enter(SA);
  parm_meas* m = s_->meas;
  parm_limit_t& l = m->meas_str->limits[2];
  l.ena = true;
  l.trace = 1;
  l.margin_ena = true;
  l.margin_db = 3;
  l.type = true;
  (void)pt_ll_add_tail(&m->limit_pt_ll[2], sa_pt_t{10e6, -30});
  (void)pt_ll_add_tail(&m->limit_pt_ll[2], sa_pt_t{1e6, -20});
  ASSERT_EQ(parm_system::save_limit(path("l.csv"), 2), 0);
  const dev_state_t& d = parm_base::dev_status;
  std::string want = "Limit\n" + d.model + "," + d.if_sw_ver + "," + d.code_sn +
                     "\nActive,1\nTrace,2\nMargin Active,1\nMargin,3.000\nType,Lower\nX Axis Units,Hz\n"
                     "Y Axis Units,dBm\nDATA\n1000000.000000,-20.000000\n10000000.000000,-30.000000\n";
  EXPECT_EQ(read_all(path("l.csv")), want);
  EXPECT_EQ(parm_system::check_limit_file(path("l.csv").c_str()), 0);
  // The two kinds of file share most of their layout, so a limit file offered as a correction file
  // has to be told apart and refused with -9.
  EXPECT_EQ(parm_system::check_corr_file(path("l.csv").c_str()), -9);

  parm_limit_t& l0 = m->meas_str->limits[0];
  // The file carries no offsets. Nonzero ones are put in place to show that an import sets them
  // back to 0.
  l0.y_ofs = 7;
  l0.x_ofs = 9;
  ASSERT_EQ(parm_system::load_limit(path("l.csv"), 0), 0);
  EXPECT_TRUE(l0.ena);
  EXPECT_EQ(l0.trace, 1);
  EXPECT_TRUE(l0.type);
  EXPECT_FLOAT_EQ(l0.margin_db, 3);
  EXPECT_EQ(l0.y_ofs, 0);
  EXPECT_EQ(l0.x_ofs, 0);
  ASSERT_EQ(mtd_ll_get_len(&m->limit_pt_ll[0]), 2u);
  EXPECT_DOUBLE_EQ(static_cast<sa_pt_t*>(mtd_ll_get_head(&m->limit_pt_ll[0]))->freq, 1e6);
  // The points file of the slot is written by the store in the background, so it can be looked for
  // only once the store has drained.
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(stdfs::exists(pt_file_path(m->get_limit_save_name(), 0)));

  // There are six limit lines, 0 to 5, so 6 is the first index past the end.
  EXPECT_EQ(parm_system::save_limit(path("l.csv"), 6), -22);
  EXPECT_EQ(parm_system::save_limit(path("a b.csv"), 0), -22);
  EXPECT_EQ(parm_system::save_limit("", 0), -22);
}

TEST_F(ParmModes, LimitImportRules) {
  enter(SA);
  parm_meas* m = s_->meas;
  std::string pts150;
  for (int i = 0; i < 150; ++i) pts150 += std::to_string(1e6 * (i + 1)) + ",-10\n";
  struct row {
    const char* what;
    std::string text;
    int want;
    uint32_t points;  // after the import (slot 1 holds 1 point before each)
  };
  // "Active,0" still ends with the limit switched on. A list is cut at 100 points, and the
  // semicolon in its second line ends it after the first. A trace of 40 is held to 6, stored as 5.
  // With a required line gone the answer is -9 and the slot's own point stays.
  const row table[] = {
      {"inactive still switches on", limit_head("0", "1", "Upper") + "1000000,-10\n", 0, 1},
      {"150 points give 100", limit_head("1", "1", "Upper") + pts150, 0, 100},
      {"a semicolon ends the list", limit_head("1", "1", "Upper") + "1000000,-10\n2000000;-10\n3000000,-5\n", 0, 1},
      {"no Type", drop_line(limit_head("1", "1", "Upper"), "Type") + "1000000,-10\n", -9, 1},
      {"no DATA", drop_line(limit_head("1", "1", "Upper"), "DATA"), -9, 1},
      {"trace out of range held to 6", limit_head("1", "40", "Upper") + "1e6,-10\n", 0, 1},
  };
  for (const row& r : table) {
    // Each row starts from the same slot: one point at 5 MHz and a margin of 1. A refused import
    // can then be told from an accepted one by its contents, as both may leave one point.
    pt_ll_clear(&m->limit_pt_ll[1]);
    (void)pt_ll_add_tail(&m->limit_pt_ll[1], sa_pt_t{5e6, -1});
    parm_limit_t old{};
    old.margin_db = 1;
    m->meas_str->limits[1] = old;
    write_all(path("imp.csv"), r.text);
    EXPECT_EQ(parm_system::load_limit(path("imp.csv"), 1), r.want) << r.what;
    EXPECT_EQ(mtd_ll_get_len(&m->limit_pt_ll[1]), r.points) << r.what;
    const parm_limit_t& now = m->meas_str->limits[1];
    if (r.want == 0) {
      EXPECT_TRUE(now.ena) << r.what;
      EXPECT_LE(now.trace, 5) << r.what;
    } else {
      // A refused limit file leaves the settings as they were byte for byte, so the import must
      // not store anything before the whole header has been accepted.
      EXPECT_EQ(std::memcmp(&now, &old, sizeof old), 0) << r.what;
      EXPECT_DOUBLE_EQ(static_cast<sa_pt_t*>(mtd_ll_get_head(&m->limit_pt_ll[1]))->freq, 5e6) << r.what;
    }
  }
  EXPECT_EQ(parm_system::load_limit(path("missing.csv"), 1), -22);
  EXPECT_EQ(parm_system::load_limit(path("imp.csv"), 6), -22);
  EXPECT_EQ(parm_system::check_limit_file(path("missing.csv").c_str()), -22);
}

TEST_F(ParmModes, CorrectionExportAndImport) {
  enter(SA);
  parm_ampt* a = s_->ampt;
  a->ampt->corr[3].ena = true;
  (void)pt_ll_add_tail(&a->corr_pt_ll[3], sa_pt_t{2e6, 1.5f});
  (void)pt_ll_add_tail(&a->corr_pt_ll[3], sa_pt_t{1e6, -0.5f});
  ASSERT_EQ(parm_system::save_corr(path("c.csv"), 3), 0);
  const dev_state_t& d = parm_base::dev_status;
  // As with the limits, the points were added in reverse and are expected in ascending frequency.
  EXPECT_EQ(read_all(path("c.csv")), "Correction\n" + d.model + "," + d.if_sw_ver + "," + d.code_sn +
                                         "\nActive,1\nX Axis Units,Hz\nY Axis Units,dB\nDATA\n"
                                         "1000000.000000,-0.500000\n2000000.000000,1.500000\n");
  EXPECT_EQ(parm_system::check_corr_file(path("c.csv").c_str()), 0);
  ASSERT_EQ(parm_system::load_corr(path("c.csv"), 0), 0);
  EXPECT_TRUE(a->ampt->corr[0].ena);
  EXPECT_EQ(mtd_ll_get_len(&a->corr_pt_ll[0]), 2u);

  // "Active" is taken before "DATA" is missed; the old points stay.
  write_all(path("nodata.csv"), "Correction\nM\nActive,1\n");
  a->ampt->corr[5].ena = false;
  (void)pt_ll_add_tail(&a->corr_pt_ll[5], sa_pt_t{7e6, 1});
  // Unlike a limit import, this one isn't all or nothing: the switch has already been changed when
  // the import fails, and the points have not.
  EXPECT_EQ(parm_system::load_corr(path("nodata.csv"), 5), -9);
  EXPECT_TRUE(a->ampt->corr[5].ena);
  EXPECT_EQ(mtd_ll_get_len(&a->corr_pt_ll[5]), 1u);
  EXPECT_EQ(parm_system::load_corr(path("c.csv"), 10), -22);

  // VSA has no amplitude object to hold corrections, so both directions answer -22 even though the
  // file itself is valid.
  enter(VSA);
  EXPECT_EQ(parm_system::save_corr(path("v.csv"), 0), -22);
  EXPECT_EQ(parm_system::load_corr(path("c.csv"), 0), -22);
}

// A card that fills up while a state, limit or correction file is stored over an older one of the name: the
// store fails with -5 and the old file stays byte for byte.
TEST_F(ParmModes, AFullCardKeepsTheOldStateLimitAndCorrectionFiles) {
  enter(SA);
  (void)pt_ll_add_tail(&s_->meas->limit_pt_ll[0], sa_pt_t{1e6, -20});
  (void)pt_ll_add_tail(&s_->ampt->corr_pt_ll[0], sa_pt_t{1e6, 1});
  const struct {
    const char* file;
    // The three stores take different arguments, so each row wraps its own in the same form and
    // one loop checks them all alike.
    std::function<int(const std::string&)> store;
  } rows[] = {
      {"s.state", [](const std::string& p) { return parm_system::save_state(p); }},
      {"l.limit", [](const std::string& p) { return parm_system::save_limit(p, 0); }},
      {"c.corr", [](const std::string& p) { return parm_system::save_corr(p, 0); }},
  };
  for (const auto& r : rows) {
    const std::string before = "the file stored before, longer than what the card still takes\n";
    write_all(path(r.file), before);
    int rc;
    {
      // The inner block bounds the full card to the store call; reading the old file back and
      // looking for leftovers happen after it is gone.
      test_full_card::full_card full(16);
      rc = r.store(path(r.file));
    }
    EXPECT_EQ(rc, -5) << r.file;
    EXPECT_EQ(read_all(path(r.file)), before) << r.file;
    // The new contents go to a temporary file beside the old one, and a store that fails must
    // remove it, or each failure would take up more room on a full card.
    EXPECT_FALSE(stdfs::exists(fs::replaced_file::temp_path(path(r.file)))) << r.file;
  }
}

}  // namespace
}  // namespace test_parm_modes
