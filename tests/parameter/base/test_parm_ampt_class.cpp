/*
 * Checks the amplitude parameters, where reference level, attenuation, preamplifier, scale,
 * offset, unit and correction tables share one record and a change to one often moves another. The
 * fixture builds the object on a record the tests own, so they call a setter and then read the
 * fields directly, along with the update flags, events and texts it produced. Correction tables
 * are also written to files in the background, so a test has to drain the store before it looks at
 * the folder. Range rules and the saved state are checked without an object, through static
 * functions.
 */
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_store.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "platform/platform.h"
#include "tests/parameter/base/test_parm_freq_fixture.h"

namespace test_parm_ampt_class {
namespace {

using namespace parm_test;

// Adds an amplitude object to the frequency axis of the base fixture; both are needed because the
// highest reference level also depends on the stop frequency.
class Ampt : public Axis {
 protected:
  // The order matters: the temporary root must be in place before the object is built, since
  // building it reads the correction files, and the record needs its defaults before the object
  // uses it. The offset listener is connected here by hand, and the update flags are cleared last
  // so that a test sees just those it raises itself.
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/krax_ampt_XXXXXX";
    root_ = mkdtemp(tmpl);
    plat::set_root(root_ + "/target");
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    Axis::SetUp();
    parm_ampt::default_variable(&rec);
    ampt = std::make_unique<parm_ampt>(&rec);
    parm_base::parm_sync_add(ampt->ofs_sync_vec, parm_ampt::sync_ampt_with_ofs, ampt.get());
    parm_base::clear_update(true);
  }
  // Takes things down in reverse order of SetUp, with the amplitude object gone before the axis.
  void TearDown() override {
    ampt.reset();
    Axis::TearDown();
    EXPECT_TRUE(parm_store::drain());  // posted tables are written before their folder goes
    std::filesystem::remove_all(root_);
  }
  void points(uint8_t table, std::initializer_list<sa_pt_t> pts) {
    std::vector<sa_pt_t> v(pts);
    parm_ampt::corr_set_data(ampt.get(), table, v.data(), static_cast<uint32_t>(v.size()));
  }

  std::string root_;
  // Declared ahead of the object that points to it, so the record is destroyed after the object.
  parm_ampt_t rec{};
  std::unique_ptr<parm_ampt> ampt;
};

// The rows fit one rule. With automatic attenuation the limit is 30 dBm, or 10 with the
// preamplifier. With manual attenuation it is the attenuation less 10, or less 20 for a stop up to
// 10 MHz, and a further 20 less with the preamplifier, capped at 30. The offset is added: 0 - 20 -
// 20 + 10 = -30 in the fifth row.
TEST(AmptRules, ReferenceLevelRange) {
  struct {
    bool preamp, auto_att;
    uint8_t att;
    float ofs;
    uint64_t stop;
    float want;
  } cases[] = {
      {false, true, 10, 0, 1000000000, 30},  {false, false, 10, 0, 1000000000, 0}, {false, false, 0, 0, 5000000, -20},
      {true, false, 0, 0, 5000000, -40},     {true, false, 0, 10, 5000000, -30},   {false, false, 51, 0, 20000000, 30},
      {false, false, 10, 0, 10000000, -10},  {true, true, 0, -5, 1000000000, 5},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(parm_ampt::get_ref_max(c.preamp, c.auto_att, c.att, c.ofs, c.stop), c.want)
        << c.preamp << c.auto_att << int(c.att) << " " << c.ofs << " " << c.stop;

  // Columns are reference, offset, preamplifier and expected attenuation: reference less offset
  // plus 10, another 20 with the preamplifier, rounded up and held to 0..51. So 0.5 gives 10.5 and
  // then 11, and 25 with the preamplifier gives 55, held at 51.
  const float att_cases[][4] = {{-10, 0, 0, 0}, {0, 0, 0, 10}, {30, 0, 0, 40}, {25, 0, 1, 51}, {0.5, 0, 0, 11}, {0, -5, 0, 15}};
  for (const auto& c : att_cases) EXPECT_FLOAT_EQ(parm_ampt::get_att_auto(c[0], c[1], c[2] != 0), c[3]) << c[0];
}

// While attenuation is automatic it follows the reference, 25 + 10 = 35, and the hardware needs an
// update. Infinity counts as a value too large and is clamped with -169, unlike NaN, which is
// refused.
TEST_F(Ampt, ReferenceLevelMovesTheAutomaticAttenuation) {
  EXPECT_EQ(ampt->set_ref(25), 0);
  EXPECT_EQ(rec.att, 35);
  EXPECT_GT(parm_base::get_update_flag(), 0u);

  std::string out;
  EXPECT_EQ(ampt->set_ref(Inf, &out), -169);
  EXPECT_DOUBLE_EQ(rec.y_attr.ref, 30);
  EXPECT_EQ(out, "30 dBm");
  EXPECT_EQ(ampt->set_ref(-200), -169);
  EXPECT_DOUBLE_EQ(rec.y_attr.ref, -100);

  EXPECT_EQ(ampt->set_attAuto(false), 0);
  parm_base::clear_update(true);
  // 40 dB leaves room for 25 dBm, so the setter has no reason to clamp and the test sees just the
  // missing coupling.
  rec.att = 40;
  EXPECT_EQ(ampt->set_ref(25), 0);
  EXPECT_EQ(rec.att, 40);
  EXPECT_EQ(parm_base::get_update_flag(), 0u);  // manual attenuation: nothing for the hardware
}

TEST_F(Ampt, ManualAttenuationLimitsTheReference) {
  // A stop of 5 MHz selects the lower limit for low frequencies; variables_init makes the
  // frequency object take up the values written to its record.
  freq_rec.start = 1e6;
  freq_rec.stop = 5e6;
  freq->variables_init();
  // The static form switches automatic attenuation off, and with 0 dB the limit becomes -20 dBm.
  EXPECT_EQ(parm_ampt::set_att(ampt.get(), 0, nullptr), 0);
  EXPECT_FALSE(rec.AutoATT);
  EXPECT_EQ(ampt->set_ref(0), -169);
  EXPECT_DOUBLE_EQ(rec.y_attr.ref, -20);
  ampt->set_preAmp(true);
  EXPECT_DOUBLE_EQ(rec.y_attr.ref, -40);  // the preamplifier re-applies the reference level
  ampt->set_offset(10);
  EXPECT_DOUBLE_EQ(rec.y_attr.ref, -30);  // the offset listener moved it
  EXPECT_EQ(ampt->set_ref(0), -169);
  EXPECT_DOUBLE_EQ(rec.y_attr.ref, -30);

  std::string out;
  EXPECT_EQ(ampt->set_att(51.5, &out), -169);
  EXPECT_EQ(rec.att, 51);
  EXPECT_EQ(out, "51 dB");
  EXPECT_EQ(ampt->set_att(12.2), 0);
  EXPECT_EQ(rec.att, 13);  // rounded up to a whole dB
  EXPECT_EQ(ampt->set_att(-Inf), -169);
  EXPECT_EQ(rec.att, 0);
}

// 30 dBm needs 40 dB. With the preamplifier the reference drops to 10 dBm, and 10 + 10 + 20 is 40
// dB again, so the attenuation only seems untouched. Switching the preamplifier off gives 20 dB,
// because the reference stays at 10 and doesn't return to 30.
TEST_F(Ampt, PreamplifierWithAutomaticAttenuation) {
  ampt->set_ref(30);
  EXPECT_EQ(rec.att, 40);
  EXPECT_TRUE(ampt->set_preAmp(true));
  // The re-applied reference level is held to 10 dBm with the preamplifier; the attenuation follows it.
  EXPECT_DOUBLE_EQ(rec.y_attr.ref, 10);
  EXPECT_EQ(rec.att, 40);
  EXPECT_FALSE(ampt->set_preAmp(false));
  EXPECT_EQ(rec.att, 20);
}

// From 1 dB upwards the scale is cut to a whole number, 7.9 to 7; below that it is rounded to a
// tenth, 0.25 to 0.3. The range is 0.1 to 20, and the knob steps by 1 or by 0.1 on the two sides
// of 1 dB.
TEST_F(Ampt, ScalePerDivision) {
  const double cases[][3] = {{7.9, 7, 0}, {0.25, 0.3, 0}, {25, 20, -169}, {0.01, 0.1, -169}, {1, 1, 0}, {Inf, 20, -169}};
  for (const auto& c : cases) {
    EXPECT_EQ(ampt->set_YScale(c[0]), static_cast<int>(c[2])) << c[0];
    EXPECT_DOUBLE_EQ(rec.y_attr.div, c[1]) << c[0];
  }
  rec.y_attr.div = 0.9;
  EXPECT_EQ(parm_ampt::set_div_dirkey(ampt.get(), PARM_KEY_RIGHT), 0);
  EXPECT_DOUBLE_EQ(rec.y_attr.div, 1);
  parm_ampt::set_div_dirkey(ampt.get(), PARM_KEY_UP);
  EXPECT_DOUBLE_EQ(rec.y_attr.div, 2);
  parm_ampt::set_div_dirkey(ampt.get(), PARM_KEY_LEFT);
  EXPECT_DOUBLE_EQ(rec.y_attr.div, 1);
  parm_ampt::set_div_dirkey(ampt.get(), PARM_KEY_LEFT);
  EXPECT_DOUBLE_EQ(rec.y_attr.div, 0.9);
}

TEST_F(Ampt, KnobRules) {
  rec.y_attr.div = 10;
  // Up and down move by one division, left and right by a tenth of it, and an unknown key leaves
  // the value alone. The static rule takes the division from the current object.
  EXPECT_DOUBLE_EQ(parm_ampt::dbm_dirkey_rule(-20, PARM_KEY_UP), -10);
  EXPECT_DOUBLE_EQ(parm_ampt::dbm_dirkey_rule(-20, PARM_KEY_LEFT), -21);
  EXPECT_DOUBLE_EQ(parm_ampt::dbm_dirkey_rule(-20, 7), -20);
  rec.y_attr.div = 0.5;
  EXPECT_DOUBLE_EQ(parm_ampt::dbm_dirkey_rule(-20, PARM_KEY_RIGHT), -19.9);  // never below 0.1
  // With this switched on the steps are fixed at 1 and 0.1, whatever the division is.
  ampt->set_YBar(true);
  EXPECT_DOUBLE_EQ(parm_ampt::dbm_dirkey_rule(-20, PARM_KEY_DOWN), -21);
  EXPECT_DOUBLE_EQ(parm_ampt::dbm_dirkey_rule(-20, PARM_KEY_RIGHT), -19.9);

  // Turning the knob makes the attenuation manual, going on from the value that was in force: 10
  // becomes 11.
  rec.AutoATT = true;
  rec.att = 10;
  parm_ampt::set_att_dirkey(ampt.get(), PARM_KEY_RIGHT);
  EXPECT_FALSE(rec.AutoATT);
  EXPECT_EQ(rec.att, 11);
  parm_ampt::set_att_dirkey(ampt.get(), PARM_KEY_DOWN);
  parm_ampt::set_att_dirkey(ampt.get(), PARM_KEY_DOWN);
  EXPECT_EQ(rec.att, 9);
}

// The reference moves by the change of the offset, -10 + 5 = -5, and its text is rebuilt with it.
// The move comes from the listener connected in SetUp.
TEST_F(Ampt, OffsetListenerAndClamp) {
  ampt->set_ref(-10);
  EXPECT_EQ(ampt->set_offset(5), 0);
  EXPECT_FLOAT_EQ(rec.ofs, 5);
  EXPECT_DOUBLE_EQ(rec.y_attr.ref, -5);
  EXPECT_EQ(ampt->ref, "-5 dBm");
  std::string out;
  EXPECT_EQ(ampt->set_offset(400, &out), -169);
  EXPECT_FLOAT_EQ(rec.ofs, 327.6f);
  EXPECT_EQ(out, "327.6 dB");
  EXPECT_EQ(parm_ampt::get_offset(), rec.ofs);
}

// Remote setters change the span and the unit on the dispatch thread under the model's lock while the GUI
// thread asks for zero span and the unit for every power text it draws (ThreadSanitizer sees an unlocked
// read); each read gives one of the values written, and the last write is what stays.
TEST_F(Ampt, GuiReadsOfSpanAndUnitMeetRemoteSetters) {
  std::atomic<bool> writing{true};
  std::thread remote([&] {
    for (int i = 0; i < 400; i++) {
      // Taken anew on every pass, so the reader gets its turn between two writes. The last pass, i
      // = 399, is odd and leaves zero span and volts, which is what the end of the test expects.
      std::lock_guard<parm_model_mutex> model(parm_model_lock());
      (void)freq->set_span(i % 2 ? 0 : 10e6);
      ampt->sel_unit(i % 2 ? AMPT_UNIT_V : AMPT_UNIT_DBM);
    }
    writing = false;
  });
  int reads = 0;
  // Runs at least once, even if the writer finishes before this thread gets here.
  for (; writing || reads == 0; reads++) {
    (void)parm_freq::is_zero_span();
    const uint8_t unit = parm_ampt::get_unit_type();
    EXPECT_TRUE(unit == AMPT_UNIT_V || unit == AMPT_UNIT_DBM) << int(unit);
    // The unit may change between the two reads, so the text is compared with both possible
    // results and not with the unit read above.
    const std::string text = parm_ampt::power_to_string(0, -1);
    EXPECT_TRUE(text == "223.607 mV" || text == "0 dBm") << text;
  }
  remote.join();
  EXPECT_TRUE(parm_freq::is_zero_span());
  EXPECT_EQ(parm_ampt::get_unit_type(), AMPT_UNIT_V);
}

// The expected voltages follow from the load: 0 dBm is 1 mW, which across 50 ohms is sqrt(0.001 x
// 50) = 0.2236 V. The dBmV difference is 10 log10(1000 x load), 46.99 for 50 ohms and 48.75 for
// 75. A unit of -1 means the one currently selected, and an index outside the list gives "err".
TEST_F(Ampt, UnitConversions) {
  EXPECT_NEAR(parm_ampt::dBmToV_f(0), 0.2236068f, 1e-6);
  EXPECT_DOUBLE_EQ(parm_ampt::dBmTodBmV_f(), 46.98970004336019);
  EXPECT_EQ(parm_ampt::power_to_string(0, AMPT_UNIT_V), "223.607 mV");
  EXPECT_EQ(parm_ampt::power_to_string(0, AMPT_UNIT_DBUV), "106.99 dBμV");
  EXPECT_EQ(parm_ampt::power_to_string(0, AMPT_UNIT_DBMV), "46.99 dBmV");
  EXPECT_EQ(parm_ampt::power_to_string(0, AMPT_UNIT_W), "1 mW");
  EXPECT_EQ(parm_ampt::power_to_string(-12.345, -1), "-12.35 dBm");
  EXPECT_EQ(parm_ampt::power_to_string(NaN, AMPT_UNIT_V), "--- V");
  EXPECT_EQ(parm_ampt::power_to_string(Inf, -1), "--- dBm");
  EXPECT_EQ(parm_ampt::power_to_string(0, 9), "err");
  EXPECT_EQ(parm_ampt::pwr_delta_to_string(-10, -13, AMPT_UNIT_DBM), "3 dB");
  // Linear units subtract the powers themselves, 1 mW - 0.1 mW = 900 uW, whereas logarithmic units
  // subtract the levels and answer in dB.
  EXPECT_EQ(parm_ampt::pwr_delta_to_string(0, -10, AMPT_UNIT_W), "900 μW");
  EXPECT_EQ(parm_ampt::pwr_delta_to_string(0, 0, 9), "err");

  ampt->sel_unit(AMPT_UNIT_V);
  EXPECT_EQ(parm_ampt::get_unit_type(), AMPT_UNIT_V);
  EXPECT_EQ(ampt->ref, "223.607 mV");
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_REFRESH_STR));
  // Cleared so that the event is not left pending for what runs after it.
  parm_base::event_clear(PARM_EVENT_REFRESH_STR);

  ampt->set_load(true);
  EXPECT_DOUBLE_EQ(parm_ampt::loadZ(), 75);
  EXPECT_DOUBLE_EQ(parm_ampt::dBmTodBmV_f(), 48.750612633917);
  EXPECT_EQ(parm_ampt::power_to_string(0, AMPT_UNIT_DBMV), "48.75 dBmV");

  float in[3] = {0, -20, 10};
  float v[3], back[3];
  parm_ampt::cal_dBm_to_vrms(in, v, 3);
  parm_ampt::cal_vrms_to_dBm(v, back, 3);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(back[i], in[i], 1e-4) << i;
  // Zero volts has no finite level; the conversion must give minus infinity and not NaN.
  const float zero = 0;
  float db = 0;
  parm_ampt::cal_vrms_to_dBm(&zero, &db, 1);
  EXPECT_TRUE(std::isinf(db) && db < 0);

  // With no object the static functions still have to answer: an error text, zero, or a knob step
  // of 1.
  ampt.reset();
  EXPECT_EQ(parm_ampt::power_to_string(0, -1), "InsErr");
  EXPECT_EQ(parm_ampt::dBmTodBmV_f(), 0);
  EXPECT_EQ(parm_ampt::get_unit_type(), 0);
  EXPECT_DOUBLE_EQ(parm_ampt::dbm_dirkey_rule(0, PARM_KEY_UP), 1);
}

TEST_F(Ampt, CorrectionTables) {
  mtd_ll_t empty(sizeof(sa_pt_t));
  EXPECT_EQ(parm_ampt::correction_calculate(&empty, 1e9), 0);
  points(0, {{1e9, 2}, {2e9, 4}});
  EXPECT_TRUE(rec.corr[0].ena);  // loading data switches the table on
  EXPECT_TRUE(parm_ampt::correction_is_ena());
  // Between two points the correction is linear in frequency, so 1.25 GHz lies a quarter of the
  // way from 2 to 4 and gives 2.5. Outside the table the nearest end point holds.
  const double cases[][2] = {{1.5e9, 3}, {0.5e9, 2}, {3e9, 4}, {1e9, 2}, {2e9, 4}, {1.25e9, 2.5}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(parm_ampt::correction_calculate(&ampt->corr_pt_ll[0], c[0]), c[1]);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(std::filesystem::exists(pt_file_path("corr_sa", 0)));

  // A table takes at most 100 points, and loading one also makes it the selected table.
  std::vector<sa_pt_t> many;
  for (int i = 0; i < 150; i++) many.push_back({1e6 * (i + 1), float(i)});
  parm_ampt::corr_set_data(ampt.get(), 3, many.data(), 150);
  EXPECT_EQ(mtd_ll_get_len(&ampt->corr_pt_ll[3]), 100u);
  EXPECT_EQ(rec.corr_idx, 3);

  // An emptied table keeps its switch and contributes nothing.
  EXPECT_EQ(parm_ampt::corr_del(ampt.get(), 0), 0);
  EXPECT_TRUE(rec.corr[0].ena);
  EXPECT_EQ(parm_ampt::correction_calculate(&ampt->corr_pt_ll[0], 1.5e9), 0);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(pt_file_path("corr_sa", 0)));
  EXPECT_EQ(parm_ampt::corr_del_all(ampt.get()), 0);
  EXPECT_TRUE(rec.corr[3].ena);
  EXPECT_TRUE(mtd_ll_is_empty(&ampt->corr_pt_ll[3]));
  EXPECT_EQ(parm_ampt::corr_del(nullptr, 0), -1);

  ampt->corr_close_all();
  EXPECT_FALSE(parm_ampt::correction_is_ena());
  // An index past the tables is refused and leaves the selection as it was.
  EXPECT_EQ(ampt->set_scpi_corridx(12), -1);
  EXPECT_EQ(ampt->corrIdx, rec.corr_idx);
  EXPECT_EQ(ampt->set_scpi_corridx(2), 0);
  EXPECT_FALSE(parm_ampt::get_corrEn(ampt.get()));
  EXPECT_TRUE(ampt->corr_set_ena(true, 2));
  EXPECT_TRUE(parm_ampt::get_corrEn(ampt.get()));
  EXPECT_FALSE(parm_ampt::get_corrEn(nullptr));
}

// The points are not part of the record, so a new object has to get them back from the file. No
// drain is called here in between, so points that were just posted must reach the new object all
// the same.
TEST_F(Ampt, CorrectionFilesReloadWithANewObject) {
  points(1, {{1e6, -3}, {2e6, -1}});
  ampt.reset();
  ampt = std::make_unique<parm_ampt>(&rec);
  EXPECT_EQ(mtd_ll_get_len(&ampt->corr_pt_ll[1]), 2u);
  EXPECT_TRUE(parm_ampt::correction_is_ena());
}

TEST_F(Ampt, NotANumberChangesNothing) {
  const std::vector<uint8_t> before = bytes_of(rec);
  parm_base::clear_update(true);
  std::string out = "untouched";
  EXPECT_EQ(ampt->set_ref(NaN, &out), -22);
  EXPECT_EQ(ampt->set_att(NaN, &out), -22);
  EXPECT_EQ(ampt->set_YScale(NaN, &out), -22);
  EXPECT_EQ(ampt->set_offset(NaN, &out), -22);
  EXPECT_EQ(parm_ampt::set_ref(ampt.get(), NaN, &out), -22);
  EXPECT_EQ(parm_ampt::set_att(ampt.get(), NaN, &out), -22);
  EXPECT_EQ(parm_ampt::set_YScale(ampt.get(), NaN, &out), -22);
  EXPECT_EQ(parm_ampt::set_offset(ampt.get(), NaN, &out), -22);
  // The listener answers 0 for a NaN where the setters answer -22, but it must leave the record
  // alone just the same.
  EXPECT_EQ(parm_ampt::sync_ampt_with_ofs(ampt.get(), NaN), 0);
  EXPECT_EQ(before, bytes_of(rec));
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
}

// The whole text is compared, so the order of the keys and their number formats are fixed here. A
// text cut off before ampt_scale must be reported with -5.
TEST(AmptState, KeysAndCheck) {
  parm_ampt_t rec{};
  parm_ampt::default_variable(&rec);
  rec.ofs = 1.5f;
  rec.y_attr.ref = -20;
  const std::string text = saved([&](FILE* fp) { return parm_ampt::save_state(fp, &rec); });
  EXPECT_EQ(text,
            "ampt_unit_log:,0\nampt_unit_line:,3\nampt_att:,10\nampt_preamp:,0\nampt_auto_att:,1\n"
            "ampt_offset:,1.500\nampt_load:,0\nampt_scale_type:,0\nampt_ref:,-20.000000\nampt_scale:,10.000000\n"
            "ampt_cal_sig:,0\n");
  parm_ampt_t back{};
  EXPECT_EQ(parm_ampt::load_state(text.data(), text.size(), &back), 0);
  EXPECT_EQ(back.unit[1], 3);
  EXPECT_FLOAT_EQ(back.ofs, 1.5f);
  EXPECT_DOUBLE_EQ(back.y_attr.ref, -20);
  const std::string cut = text.substr(0, text.find("ampt_scale:"));
  EXPECT_EQ(parm_ampt::load_state(cut.data(), cut.size(), &back), -5);

  parm_ampt_t bad{};
  bad.unit[0] = 9;
  bad.unit[1] = 9;
  bad.att = 80;
  bad.corr_num = 12;
  bad.corr_idx = 10;
  // Raw bytes are set because an assignment to a bool would store 0 or 1 and hide the case.
  std::memset(&bad.preAmp, 7, 1);
  std::memset(&bad.inter_100M, 2, 1);
  bad.y_attr = amp_ref_t{400, 30};
  bad.ofs = -400;
  // The check doesn't treat all fields alike: attenuation, scale and offset go to their nearest
  // limit, while a reference of 400 goes back to 0 and a table index of 10 to table 0.
  parm_ampt::check_variable(&bad);
  EXPECT_EQ(bad.unit[0], 0);
  EXPECT_EQ(bad.unit[1], 4);
  EXPECT_EQ(bad.att, 51);
  EXPECT_EQ(bad.corr_num, 10);
  EXPECT_EQ(bad.corr_idx, 0);
  // The flags are read as bytes at fixed offsets, so these two lines depend on the record's layout
  // and must follow if a field is added ahead of them.
  EXPECT_EQ(bytes_of(bad)[5], 1);  // preAmp
  EXPECT_EQ(bytes_of(bad)[8], 0);  // inter_100M only when exactly 1
  EXPECT_DOUBLE_EQ(bad.y_attr.ref, 0);
  EXPECT_DOUBLE_EQ(bad.y_attr.div, 20);
  EXPECT_FLOAT_EQ(bad.ofs, -327.6f);
}

}  // namespace
}  // namespace test_parm_ampt_class
