/*
 * Tests the generator object: its power, offset and reference value, the way its switch limits the
 * frequency axis and fixes the sweep type, and the reference trace that normalisation subtracts
 * and later adds back. Each Tg test gets an amplitude and a generator object on top of the axis
 * objects, along with a set of made-up traces. Normalisation runs in a fixed order: enable it,
 * save a reference from a result, then normalise or restore results in place. The TgState test
 * needs only plain records.
 */
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trace.h"
#include "tests/parameter/base/test_parm_freq_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_parm_tg {
namespace {

using namespace parm_test;

constexpr uint32_t PTS = 8;

// The shape of a result's trace: attributes, then the samples.
struct trace_t {
  parm_trace_obj attr;
  // As long as the reference buffer, so a point count held to TG_REF_TRACE_PTS stays inside this
  // array too.
  float buff[TG_REF_TRACE_PTS];
};

class Tg : public QueueAxis {
 protected:
  // The axis and amplitude objects come first, because switching the generator changes the axis
  // and enabling normalisation changes the amplitude scale. The update flag is cleared last, so a
  // test sees only the requests of its own calls.
  void SetUp() override {
    QueueAxis::SetUp();
    parm_ampt::default_variable(&ampt_rec);
    ampt = std::make_unique<parm_ampt>(&ampt_rec);
    tg = std::make_unique<parm_tg>(&rec);
    traces = std::make_unique<trace_t[]>(TG_TRACE_NUM);
    for (uint32_t t = 0; t < TG_TRACE_NUM; t++) {
      // Trace 0 has to be active or no reference can be taken from the result.
      traces[t].attr.update = true;
      // Every sample tells its trace and position: sample 5 of trace 2 is -20 - 5 = -25. A
      // mixed-up index therefore shows in the value.
      for (uint32_t j = 0; j < PTS; j++) traces[t].buff[j] = -10.0f * float(t) - float(j);
    }
    parm_base::clear_update(true);
  }
  // Reverse order of creation: the generator object goes before the amplitude and axis objects it
  // acts on.
  void TearDown() override {
    tg.reset();
    ampt.reset();
    QueueAxis::TearDown();
  }
  int next_tg_switch() { return next_byte(SYNC_MSG_TG_SW); }

  parm_ampt_t ampt_rec{};
  // In order: sw, sw_normalize, power, offset, ref_value. Both switches are on and the offset of
  // 250 is above the limit of 200, so the constructor has something to correct.
  parm_tg_t rec{true, true, -10, 250, 0};
  std::unique_ptr<parm_ampt> ampt;
  std::unique_ptr<parm_tg> tg;
  std::unique_ptr<trace_t[]> traces;
};

// Construction forces both switches off, whatever the record held, and bounds the values. Until a
// reference is saved, the buffer getter gives a null pointer.
TEST_F(Tg, NewObjectStartsOffAndBounded) {
  EXPECT_FALSE(rec.sw);
  EXPECT_FALSE(rec.sw_normalize);
  EXPECT_FLOAT_EQ(rec.offset, 200);
  EXPECT_EQ(parm_tg::getInstance(), tg.get());
  EXPECT_FALSE(tg->ref_trace_valid());
  EXPECT_EQ(tg->get_ref_trace_buff(), nullptr);
}

TEST_F(Tg, LevelsAndTexts) {
  struct {
    int op;  // 0 power, 1 offset, 2 reference value
    double in;
    int ret;
    // Power is rounded to steps of 0.5 within -40 to 0, so -12.3 gives -12.5 and -12.2 gives -12.
    // Offset and reference value are rounded to whole numbers, with upper limits of 200 and 100.
    // Rounding alone still returns 0 and writes no text; only a clamp gives -169.
    double want;
  } cases[] = {
      {0, -12.3, 0, -12.5}, {0, 3, -169, 0},       {0, -50, -169, -40}, {0, -Inf, -169, -40}, {0, -12.2, 0, -12},
      {1, 7.6, 0, 8},       {1, 250, -169, 200},   {1, -Inf, -169, -200},
      {2, 150, -169, 100},  {2, -3.4, 0, -3},      {2, Inf, -169, 100},
  };
  for (const auto& c : cases) {
    std::string out;
    int r;
    double got;
    const std::string* text;
    if (c.op == 0) {
      r = tg->set_power(c.in, &out);
      got = rec.power;
      text = &tg->str_power;
    } else if (c.op == 1) {
      r = tg->set_offset(c.in, &out);
      got = rec.offset;
      text = &tg->str_offset;
    } else {
      r = tg->set_ref_value(c.in, &out);
      got = rec.ref_value;
      text = &tg->str_ref_value;
    }
    EXPECT_EQ(r, c.ret) << c.op << " " << c.in;
    EXPECT_DOUBLE_EQ(got, c.want) << c.op << " " << c.in;
    EXPECT_EQ(out, c.ret ? *text : "") << c.op << " " << c.in;
  }
  tg->set_power(-10);
  tg->set_offset(5);
  // The level shown includes the offset: -10 + 5 = -5 dBm. The record keeps the bare power, which
  // the key step below takes from -10 to -20.
  EXPECT_EQ(tg->get_tgpower_str(), "-5 dBm");
  EXPECT_EQ(tg->get_tgOffset_str(), "5 dB");
  EXPECT_EQ(parm_tg::set_tg_ampt_dirkey(tg.get(), PARM_KEY_DOWN), 0);
  EXPECT_FLOAT_EQ(rec.power, -20);
}

TEST_F(Tg, SwitchingTheGeneratorCouplesTheAxis) {
  // Has to be set before set_enable, which takes the axis limit from here.
  parm_base::dev_status.plat.TG_freq_max = 2e9;
  // Automatic sweep type is switched on first, so that the generator can be seen to end it and fix
  // the type to SW_TYPE_DET.
  sw_rec.mode_auto = true;
  EXPECT_TRUE(tg->set_enable(true));
  EXPECT_EQ(next_tg_switch(), 1);
  EXPECT_DOUBLE_EQ(parm_freq::max_freq(), 2e9);
  EXPECT_DOUBLE_EQ(freq_rec.stop, 2e9);  // the axis is re-applied within the generator's range
  EXPECT_DOUBLE_EQ(parm_freq::span_limit_max, 2e9);
  EXPECT_FALSE(sw_rec.mode_auto);
  EXPECT_EQ(sw_rec.mode_type, SW_TYPE_DET);
  // The reference trace can be shown only while the generator is on; the same request at the end
  // of the test, after switching off, gives false.
  EXPECT_TRUE(tg->set_ref_trace_enable(true));

  tg->set_normalize_enable(true);
  EXPECT_FALSE(tg->set_enable(false));
  EXPECT_EQ(next_tg_switch(), 0);
  EXPECT_FALSE(rec.sw_normalize);  // switching the generator off ends normalisation
  EXPECT_DOUBLE_EQ(parm_freq::max_freq(), 3e9);
  EXPECT_FALSE(tg->set_ref_trace_enable(true));
}

TEST_F(Tg, NormaliseAndRestoreRoundTrip) {
  tg->set_enable(true);
  // Starts on the linear scale so that the switch back to logarithmic is visible.
  ampt_rec.scl_type = true;
  tg->set_normalize_enable(true);
  EXPECT_FALSE(ampt_rec.scl_type);  // the display returns to the logarithmic scale
  // Enabling normalisation also asks for a reference, to be taken from a coming result.
  EXPECT_TRUE(tg->need_save_ref_trace());

  // The first result becomes the reference.
  ASSERT_TRUE(tg->save_ref_trace(traces.get(), PTS));
  EXPECT_TRUE(tg->ref_trace_valid());
  ASSERT_NE(tg->get_ref_trace_buff(), nullptr);
  EXPECT_FLOAT_EQ(tg->get_ref_trace_buff()[3], -3);

  // trace_Normalize changes the samples in place, so the round trip needs a copy made beforehand.
  auto original = std::make_unique<trace_t[]>(TG_TRACE_NUM);
  std::memcpy(original.get(), traces.get(), sizeof(trace_t) * TG_TRACE_NUM);
  EXPECT_TRUE(tg->trace_Normalize(traces.get(), PTS, true));
  // Trace 0 is the reference for every trace: sample 5 gives -5 - (-5) = 0 in trace 0 and -25 -
  // (-5) = -20 in trace 2.
  EXPECT_FLOAT_EQ(traces[0].buff[5], 0);
  EXPECT_FLOAT_EQ(traces[2].buff[5], -20);
  // With false the reference is added back. The return value is false here although the restore
  // takes place, so it is not a success code.
  EXPECT_FALSE(tg->trace_Normalize(traces.get(), PTS, false));
  for (uint32_t t = 0; t < TG_TRACE_NUM; t++)
    for (uint32_t j = 0; j < PTS; j++) EXPECT_FLOAT_EQ(traces[t].buff[j], original[t].buff[j]) << t << " " << j;

  // A count beyond the reference buffer is held to it.
  EXPECT_TRUE(tg->save_ref_trace(traces.get(), 100000));
  EXPECT_TRUE(tg->trace_Normalize(traces.get(), 100000, true));
}

TEST_F(Tg, NormaliseWithoutReferenceTakesOne) {
  EXPECT_TRUE(tg->trace_Normalize(traces.get(), PTS, true));
  EXPECT_TRUE(tg->ref_trace_valid());
  // The sample is still -10 - 1 = -11; had it been normalised it would read -11 - (-1) = -10.
  EXPECT_FLOAT_EQ(traces[1].buff[1], -11);  // this result itself is left as it was
}

TEST_F(Tg, InactiveTraceZeroGivesNoReference) {
  traces[0].attr.update = false;
  // With the save requested, the refusal below can only come from trace 0 being inactive.
  tg->set_save_ref_trace();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tg->save_ref_trace(traces.get(), PTS));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error !,trace 0 not open !"), std::string::npos);
  EXPECT_FALSE(tg->ref_trace_valid());
}

TEST_F(Tg, NotANumberChangesNothing) {
  // Power, offset and reference value are each tried through the member and the static setter;
  // both must return -22 before touching the record, the text or the update flag.
  const std::vector<uint8_t> before = bytes_of(rec);
  std::string out = "untouched";
  EXPECT_EQ(tg->set_power(NaN, &out), -22);
  EXPECT_EQ(tg->set_offset(NaN, &out), -22);
  EXPECT_EQ(tg->set_ref_value(NaN, &out), -22);
  EXPECT_EQ(parm_tg::set_power(tg.get(), NaN, &out), -22);
  EXPECT_EQ(parm_tg::set_offset(tg.get(), NaN, &out), -22);
  EXPECT_EQ(parm_tg::set_ref_value(tg.get(), NaN, &out), -22);
  EXPECT_EQ(before, bytes_of(rec));
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
}

TEST(TgState, KeysAndBounds) {
  parm_tg_t rec{true, true, -12.5f, 3, 40};
  const std::string text = saved([&](FILE* fp) { return parm_tg::save_state(fp, &rec); });
  // Only the switch, power and offset are saved. Normalisation and the reference value have no
  // key, so back.sw_normalize keeps its initial false.
  EXPECT_EQ(text, "TG_ena:,1\nTG_pwr:,-12.500\nTG_offset:,3.000\n");
  parm_tg_t back{};
  EXPECT_EQ(parm_tg::load_state(text.data(), text.size(), &back), 0);
  EXPECT_TRUE(back.sw);
  EXPECT_FALSE(back.sw_normalize);
  EXPECT_FLOAT_EQ(back.power, -12.5f);
  // Cut just before the last key: a single missing key is enough for -5.
  const std::string cut = text.substr(0, text.find("TG_offset:"));
  EXPECT_EQ(parm_tg::load_state(cut.data(), cut.size(), &back), -5);

  // Each value lies beyond a limit: power 5 drops to 0, offset -300 rises to -200 and reference
  // value -150 rises to -100.
  parm_tg_t bad{false, false, 5, -300, -150};
  parm_tg::check_variable(&bad);
  EXPECT_FLOAT_EQ(bad.power, 0);
  EXPECT_FLOAT_EQ(bad.offset, -200);
  EXPECT_DOUBLE_EQ(bad.ref_value, -100);
}

}  // namespace
}  // namespace test_parm_tg
