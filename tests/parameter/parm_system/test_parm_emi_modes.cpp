// The EMI mode on the system parameter object: its objects and listener lists, its state files and its
// record across a restart.
#include <cstring>
#include <string>
#include <vector>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_modes.h"
#include "tests/parameter/parm_system/parm_system_fixture.h"

namespace test_parm_emi_modes {
namespace {

// Gives the path alone; the caller reads the file. KRAX_SOURCE_DIR lets the test find it from any
// working directory.
std::string golden_path(const std::string& name) {
  return std::string(KRAX_SOURCE_DIR) + "/tests/parameter/parm_system/golden/" + name;
}

// An EMI-capable system object with a known device name. s_ is borrowed: the base fixture keeps
// what make() returns in made_ and deletes it in TearDown.
class EmiModes : public ParmSystem {
 protected:
  void SetUp() override {
    ParmSystem::SetUp();
    config("DEV_NAME KRAX-SIM\n");
    s_ = make();
    parm_base::event_clear(~0ull);
  }
  // mode_switch stores the mode and parameter_init_mode builds its objects. Pending events are
  // cleared last, so a test sees just those its own steps raise. Pointers to objects taken before
  // this call must be fetched again.
  void enter(MODE m) {
    s_->mode_switch(m);
    s_->parameter_init_mode();
    parm_base::event_clear(~0ull);
  }
  emi_record_t& emi() { return rec(s_->app_parm->parm_EMI); }
  // Returns a copy, so a later change to the live record doesn't alter a snapshot used for
  // comparison.
  std::vector<uint8_t> emi_bytes() const {
    const uint8_t* p = s_->app_parm->parm_EMI.bytes;
    return std::vector<uint8_t>(p, p + sizeof(param_EMI_t));
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  parm_system* s_ = nullptr;
};

TEST_F(EmiModes, TheBuildMakesEveryObjectAndTheInstancesLiveOnlyInEmiMode) {
  enter(SA);
  EXPECT_EQ(parm_emi_measure::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_scan::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_meter::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_signal::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_re_meas::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_freq::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_bw::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_sweep::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_trace::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_marker::getInstance(), nullptr);

  // Scan is put into the record so that the check for SW_EMI_METER below proves that building the
  // mode sets the run mode back to meter.
  emi().sweep.mode_type = SW_EMI_SCAN;
  enter(EMI);
  auto* m = dynamic_cast<parm_emi_measure*>(s_->meas);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(parm_emi_measure::getInstance(), m);
  EXPECT_EQ(parm_emi_scan::getInstance(), m->m_scan);
  EXPECT_EQ(parm_emi_freq::getInstance(), s_->freq);
  EXPECT_EQ(parm_emi_sweep::getInstance(), s_->sw);
  EXPECT_NE(dynamic_cast<parm_emi_peak*>(s_->peak), nullptr);
  EXPECT_EQ(s_->tg, nullptr);
  EXPECT_EQ(emi().sweep.mode_type, SW_EMI_METER);
  EXPECT_EQ(m->sync_std_vec.size(), 5u);

  // The standard listeners are all wired: off turns the meter RBW to 3 MHz and QP meters to peak.
  parm_emi_measure::set_Standard(false);
  // set_Standard is called on the measurement class, yet the bandwidth and detector records
  // change, so the call must have travelled through the listeners.
  EXPECT_DOUBLE_EQ(emi().bw.rbw, 3e6);
  EXPECT_EQ(emi().meas.emi.meter.data[1].detType, TRACE_DET_EMI_POSI);
  EXPECT_EQ(emi().meas.emi.measDet.det[1].detType, TRACE_DET_EMI_POSI);
  // The meter-frequency and meter-RBW lists: automatic RBW follows the meter frequency.
  parm_emi_measure::set_Standard(true);
  (void)s_->bw->set_AutoRBW(1);
  (void)dynamic_cast<parm_emi_freq*>(s_->freq)->set_meter_freq(100e3);
  // With automatic RBW on, a meter frequency of 100 kHz gives 200 Hz, replacing the 3 MHz set
  // above.
  EXPECT_DOUBLE_EQ(emi().bw.rbw, 200);
  (void)m->m_meter->set_dwell_time(0.01);
  EXPECT_FLOAT_EQ(emi().meas.emi.meter.dwell, 0.01f);
}

TEST_F(EmiModes, DefaultsAreTheModesOwn) {
  s_->app_parm->mode = EMI;
  s_->parameter_default_mode();
  const emi_record_t& e = emi();
  // 515 MHz is the middle of the 30 MHz to 1 GHz default range: (30 + 1000) / 2.
  EXPECT_DOUBLE_EQ(e.freq.meterFreq, 515e6);
  EXPECT_EQ(e.ampt.unit[0], AMPT_UNIT_DBUV);
  EXPECT_TRUE(e.meas.emi.isDefault);
  EXPECT_TRUE(e.meas.emi.isCISPR);
  EXPECT_EQ(e.meas.emi.scan.preRange, EMI_CISPR_PreRange_OFF);
  EXPECT_TRUE(e.meas.emi.scan.range[4].rangeEnable);
  EXPECT_EQ(e.meas.emi.signal.search.peakNum, 25);
  EXPECT_FLOAT_EQ(e.meas.emi.measDet.det[0].dwell, 0.2f);
  EXPECT_EQ(e.meas.emi.meter.phTimeType, EMI_METER_PK_INFINITE);
  for (uint8_t i = 0; i < 3; i++) EXPECT_TRUE(e.trace.autoDet[i]);
  // The Scan Table files carry the mode table's name of the EMI mode.
  EXPECT_EQ(Mode::name(EMI), "Vector Signal Analyzer");
}

TEST_F(EmiModes, StateRoundTripLeavesTheRecordByteIdenticalAndTheGoldenPinsTheKeyOrder) {
  enter(EMI);
  auto* m = dynamic_cast<parm_emi_measure*>(s_->meas);
  // These settings differ from the defaults in several sub-records, so the saved file has to carry
  // more than default values to bring the record back.
  m->m_scan->sel_prerange(EMI_CISPR_PreRange_B, 1);
  (void)m->m_scan->ena_scan_range(true, 1);
  (void)m->m_meter->set_limit(-20, 2);
  (void)m->m_meas->set_det_dwell(3, 1);
  (void)dynamic_cast<parm_emi_trace*>(s_->trace)->ena_det_auto(false, 2);
  enter(EMI);  // the record as the objects' checks leave it
  // The second enter() may have replaced the objects, so the pointer is fetched again before it is
  // used.
  m = dynamic_cast<parm_emi_measure*>(s_->meas);
  const std::vector<uint8_t> before = emi_bytes();
  ASSERT_EQ(parm_system::save_state(path("emi.sta")), 0);
  const std::string text = read_all(path("emi.sta"));
  EXPECT_EQ(text, read_all(golden_path("emi_state.bin")));

  (void)m->m_scan->set_points(400, 1);
  (void)m->m_meter->set_limit(0, 2);
  // The live record is now changed in three places. Without that, the comparison after the load
  // would pass even if nothing had been restored.
  m->selSweepType(4);
  // load_state stages a copy, load_reset makes it the live block, and enter() then builds the
  // objects on it. The bytes are compared after all three steps.
  ASSERT_EQ(parm_system::load_state(path("emi.sta"), true), 0);
  s_->load_reset();
  enter(EMI);
  EXPECT_EQ(emi_bytes(), before);

  // A missing key: -5, nothing staged.
  const size_t at = text.find("meter[1]_limit:");
  ASSERT_NE(at, std::string::npos);
  std::string cut = text;
  // Removes the whole line with its line feed, so the remaining keys keep their form and the
  // missing key is the one difference.
  cut.erase(at, cut.find('\n', at) - at + 1);
  write_all(path("cut.sta"), cut);
  EXPECT_EQ(parm_system::load_state(path("cut.sta"), true), -5);
  // The earlier load_reset used up the staged copy, so a non-null pointer here could only come
  // from the refused file.
  EXPECT_EQ(s_->load_param.load(), nullptr);
}

TEST_F(EmiModes, WithPowerOnLastTheRecordSurvivesARestart) {
  s_->app_parm->sys.power_on = 1;
  enter(EMI);
  s_->stored_param_write(false);
  const parm_app_t first = stored();
  EXPECT_EQ(rec(first.parm_EMI).meas.emi.scan.preRange, EMI_CISPR_PreRange_E);  // the check repaired 6

  // A second object on the same parameter file stands for the restart. The first one stays in
  // made_ and is freed in TearDown.
  parm_system* again = make();
  s_ = again;
  again->stored_param_write(false);
  const parm_app_t second = stored();
  EXPECT_EQ(second.mode, EMI);
  // The restarted object writes its block back before the comparison, so both the stored record
  // and the live one must match what was saved before the restart.
  EXPECT_EQ(std::memcmp(&first.parm_EMI, &second.parm_EMI, sizeof(param_EMI_t)), 0);
  EXPECT_EQ(std::memcmp(&again->app_parm->parm_EMI, &first.parm_EMI, sizeof(param_EMI_t)), 0);
}

}  // namespace
}  // namespace test_parm_emi_modes
