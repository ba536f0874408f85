// Trace math of the SA traces.
#include "tests/parameter/sa/sa_objects_fixture.h"

namespace test_parm_sa_trace {
namespace {

using sa_test::Objects;

// Both accessors return references into the record that the trace object works on, so a test can
// read the results of a call and can also spoil a field by hand.
class Math : public Objects {
 protected:
  trace_attr_sa_t& math(int i) { return sa().trace.sa[i]; }
  parm_trace_obj& tr(int i) { return sa().trace.trace[i]; }
};

TEST_F(Math, DefaultsAndChecks) {
  // By default trace i takes the two traces after it as operands, wrapping at six: trace 4 uses 5
  // and 0, trace 5 uses 0 and 1.
  const uint8_t ops[6][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(math(i).operand1, ops[i][0]) << i;
    EXPECT_EQ(math(i).operand2, ops[i][1]) << i;
    EXPECT_EQ(math(i).func, TRACE_MATH_OFF) << i;
    EXPECT_EQ(tr(i).det, TRACE_DET_NORMAL) << i;
    EXPECT_EQ(tr(i).update, i == 0) << i;
  }
  // The record is spoiled while no object exists, because it is repaired when the objects are
  // created. An unknown function becomes off, an operand out of range becomes 0 and not its
  // default of 4, and the offset is clamped to -100.
  destroy();
  math(3).func = 9;
  math(3).operand1 = 6;
  math(3).offset = -150;
  sa().trace.base.trace_idx = 6;
  create();
  EXPECT_EQ(math(3).func, TRACE_MATH_OFF);
  EXPECT_EQ(math(3).operand1, 0);
  EXPECT_FLOAT_EQ(math(3).offset, -100);
  EXPECT_EQ(t->get_trace_idx(), 0);
}

TEST_F(Math, FunctionsAndTheirLimits) {
  uint64_t before = updates();
  t->trace_math_func(TRACE_MATH_LOG_OFS, 4);
  EXPECT_EQ(math(4).func, TRACE_MATH_LOG_OFS);
  EXPECT_TRUE(tr(4).update && tr(4).display);  // a math trace is computed and shown
  EXPECT_GT(updates(), before);

  before = updates();
  // A function or a trace out of range is ignored without a return value, so the unchanged counter
  // and record are the evidence. An index of -1 is valid and means the selected trace.
  t->trace_math_func(TRACE_MATH_NUM, -1);  // not a function
  t->trace_math_func(TRACE_MATH_POWER_SUM, 6);  // not a trace
  EXPECT_EQ(updates(), before);
  EXPECT_EQ(math(0).func, TRACE_MATH_OFF);

  t->trace_math_func(TRACE_MATH_POWER_DIFF, -1);  // the selected trace
  EXPECT_EQ(math(0).func, TRACE_MATH_POWER_DIFF);
  t->trace_math_func(TRACE_MATH_OFF, 4);
  EXPECT_TRUE(tr(4).update);  // switching math off leaves the trace as it is
}

TEST_F(Math, ANewDetectorSwitchesTheTracesMathOff) {
  t->trace_math_func(TRACE_MATH_LOG_OFS, 2);
  t->det_select(TRACE_DET_POSI, 2);
  EXPECT_EQ(tr(2).det, TRACE_DET_POSI);
  EXPECT_EQ(math(2).func, TRACE_MATH_OFF);
}

TEST_F(Math, SwitchingATraceOnReappliesTheSelectedTracesMath) {
  t->trace_select(1);
  t->trace_math_func(TRACE_MATH_LOG_DIFF, -1);
  // The selected trace is hidden by writing the record directly. Only the call for trace 3 can
  // then bring it back, which shows that the math of trace 1 was applied again.
  tr(1).display = false;
  tr(1).update = false;
  const uint64_t before = updates();
  EXPECT_TRUE(t->set_active(true, 3));
  EXPECT_TRUE(tr(3).update);
  EXPECT_TRUE(tr(1).update && tr(1).display);
  EXPECT_EQ(math(1).func, TRACE_MATH_LOG_DIFF);
  EXPECT_GT(updates(), before);
  EXPECT_FALSE(t->set_active(false, 3));
  EXPECT_FALSE(tr(3).update);
}

TEST_F(Math, Operands) {
  uint64_t before = updates();
  // The arguments are the operand and then the target. The three calls fail for different reasons:
  // the operand is the selected trace 0, the operand 6 does not exist, the target 6 does not
  // exist. The defaults 4 and 2 have to survive.
  t->trace_operand1(0, 3);  // the selected trace cannot be an operand, whatever the target
  t->trace_operand2(6, -1);
  t->trace_operand1(2, 6);
  EXPECT_EQ(math(3).operand1, 4);
  EXPECT_EQ(math(0).operand2, 2);
  t->trace_operand1(5, -1);  // math off: stored without a hardware update
  EXPECT_EQ(math(0).operand1, 5);
  EXPECT_EQ(updates(), before);
  t->trace_math_func(TRACE_MATH_POWER_SUM, 3);
  // The counter is read again because switching the math on may raise it. The increase checked
  // below then belongs to the new operand alone.
  before = updates();
  t->trace_operand2(1, 3);
  EXPECT_EQ(math(3).operand2, 1);
  EXPECT_GT(updates(), before);
}

TEST_F(Math, OffsetOfTheSelectedTrace) {
  std::string out;
  uint64_t before = updates();
  EXPECT_EQ(t->set_math_ofs(150, &out), -169);
  EXPECT_FLOAT_EQ(math(0).offset, 100);
  EXPECT_EQ(out, "100 dB");
  EXPECT_EQ(t->get_offset_str(), "100 dB");
  EXPECT_EQ(updates(), before);  // math off: nothing to send
  t->trace_math_func(TRACE_MATH_LOG_OFS, -1);
  before = updates();
  EXPECT_EQ(parm_sa_trace::set_math_ofs_dirkey(t.get(), PARM_KEY_DOWN), 0);
  EXPECT_FLOAT_EQ(math(0).offset, 90);  // one division of 10 dB
  EXPECT_GT(updates(), before);
  // The offset belongs to the trace and not to the menu: trace 0 keeps its 90 dB while trace 2
  // still shows 0 dB.
  t->trace_select(2);
  EXPECT_EQ(t->get_offset_str(), "0 dB");
  EXPECT_EQ(parm_sa_trace::set_math_ofs(t.get(), -1e9, nullptr), -169);
  EXPECT_FLOAT_EQ(math(2).offset, -100);
}

TEST_F(Math, CloseAllHidesEverythingAndSwitchesMathOff) {
  t->trace_math_func(TRACE_MATH_LOG_OFS, 2);
  t->trace_math_func(TRACE_MATH_POWER_DIFF, 5);
  // The counter is read after the two math calls, so the equality at the end shows that closing
  // the traces sends no update even with math running on two of them.
  const uint64_t before = updates();
  t->close_all();
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(tr(i).update || tr(i).display) << i;
    EXPECT_EQ(math(i).func, TRACE_MATH_OFF) << i;
  }
  EXPECT_EQ(updates(), before);
}

TEST_F(Math, TheTraceMenuCanPointAtAMeasurementsTrace) {
  m->measure_select(MEASURE_CHPWR);
  parm_trace_obj* mt = parm_sa_meas::trace_attr_select(&sa().meas);
  ASSERT_NE(mt, nullptr);
  // While a measurement's trace is set, the index -1 addresses it instead of the selected SA
  // trace. A null pointer ends this, and the next detector goes to trace 0 again while the
  // measurement's trace keeps its own.
  EXPECT_EQ(t->set_trace_obj(mt), 0);
  t->det_select(TRACE_DET_NEGA, -1);
  EXPECT_EQ(mt->det, TRACE_DET_NEGA);
  EXPECT_EQ(tr(0).det, TRACE_DET_NORMAL);
  EXPECT_EQ(t->set_trace_obj(nullptr), 0);
  t->det_select(TRACE_DET_SAM, -1);
  EXPECT_EQ(tr(0).det, TRACE_DET_SAM);
  EXPECT_EQ(mt->det, TRACE_DET_NEGA);
}

}  // namespace
}  // namespace test_parm_sa_trace
