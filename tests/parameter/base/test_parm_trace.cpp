/*
 * Tests the trace object, which works on a head and a separate list of trace entries that the
 * caller owns. The tests cover which entry a call reaches, which changes request a hardware
 * update, the static setters and getters that take the object as a pointer, the detector mappings,
 * and the saving, loading and bounding of the record. The capacity is passed along with the list,
 * and the loading tests check that no count found in a state text can exceed it. Most checks read
 * the record directly, since the object writes straight into it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "parameter/base/parm_trace.h"

namespace test_parm_trace {
namespace {

// A mode's trace record: the head followed by its traces.
struct trace_rec6_t {
  parm_trace_t head;
  parm_trace_obj list[6];
};

class Trace : public ::testing::Test {
 protected:
  // After the defaults only trace 0 is on. The flag is cleared last, so a test counts only the
  // update requests of its own calls.
  void SetUp() override {
    parm_trace::variable_default(&rec_.head, rec_.list, 6);
    parm_base::clear_update(true);
  }
  trace_rec6_t rec_{};
};

// Returns what save_state wrote as a string. The length is taken with ftell before rewinding,
// while the position is still at the end of the written text.
std::string saved_state(const parm_trace_t* head, const parm_trace_obj* list) {
  FILE* fp = std::tmpfile();
  EXPECT_EQ(parm_trace::save_state(fp, head, list), 0);
  std::string s(static_cast<size_t>(std::ftell(fp)), '\0');
  std::rewind(fp);
  EXPECT_EQ(std::fread(&s[0], 1, s.size(), fp), s.size());
  std::fclose(fp);
  return s;
}

TEST_F(Trace, DefaultsAndInstance) {
  EXPECT_EQ(rec_.head.trace_idx, 0);
  EXPECT_EQ(rec_.head.trace_num, 6);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(rec_.list[i].update, i == 0) << i;
    EXPECT_EQ(rec_.list[i].display, i == 0) << i;
    EXPECT_EQ(rec_.list[i].type, TRACE_TYPE_CLEAR) << i;
    EXPECT_EQ(rec_.list[i].det, TRACE_DET_SAM) << i;
  }
  // The instance pointer follows the lifetime of the object: null before, set by the constructor
  // and null again after the destructor. This first check relies on earlier tests having destroyed
  // their objects.
  EXPECT_EQ(parm_trace::getInstance(), nullptr);
  {
    parm_trace t(&rec_.head, rec_.list, 6);
    EXPECT_EQ(parm_trace::getInstance(), &t);
    EXPECT_EQ(t.get_trace_num(), 6);
  }
  EXPECT_EQ(parm_trace::getInstance(), nullptr);
}

TEST_F(Trace, AddressingRule) {
  parm_trace t(&rec_.head, rec_.list, 6);
  t.trace_select(1);
  // -1, the selected index itself and 9, which is out of range, all reach the selected trace 1.
  for (int8_t idx : {int8_t(-1), int8_t(1), int8_t(9)}) {
    // Reset in each pass, since otherwise the first write would make the later passes succeed
    // without proving anything.
    rec_.list[1].type = TRACE_TYPE_CLEAR;
    t.type_select(TRACE_TYPE_MAX, idx);
    EXPECT_EQ(rec_.list[1].type, TRACE_TYPE_MAX) << int(idx);
  }
  // A valid index reaches its own trace whatever is selected. Choosing a type also switches that
  // trace on and displays it; choosing a detector makes it active.
  t.type_select(TRACE_TYPE_AVG, 3);
  EXPECT_EQ(rec_.list[3].type, TRACE_TYPE_AVG);
  EXPECT_TRUE(rec_.list[3].update);
  EXPECT_TRUE(rec_.list[3].display);
  t.det_select(TRACE_DET_NEGA, 4);
  EXPECT_EQ(rec_.list[4].det, TRACE_DET_NEGA);
  EXPECT_TRUE(rec_.list[4].update);

  t.trace_select(6);  // equal to trace_num: ignored
  EXPECT_EQ(t.get_trace_idx(), 1);
}

TEST_F(Trace, OnlyAcquisitionChangesRequestAHardwareUpdate) {
  parm_trace t(&rec_.head, rec_.list, 6);
  // Hiding a trace changes only what is drawn and requests nothing, while stopping its acquisition
  // raises the flag to 1. No trace is active any more when close_all runs, and the flag stays at
  // 1.
  t.set_display(false, 0);
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
  EXPECT_FALSE(rec_.list[0].display);
  t.set_active(false, 0);
  EXPECT_EQ(parm_base::get_update_flag(), 1u);
  EXPECT_FALSE(rec_.list[0].update);
  t.close_all();
  EXPECT_EQ(parm_base::get_update_flag(), 1u);
  for (const auto& o : rec_.list) EXPECT_FALSE(o.update || o.display);
}

TEST_F(Trace, ScpiTwins) {
  // A mode with three traces in a record with room for six: the object is told 3 and must not use
  // the entries behind them.
  trace_rec6_t emi{};
  parm_trace::variable_default(&emi.head, emi.list, 3);
  parm_trace t(&emi.head, emi.list, 3);

  // The index counts from zero, so the static setters that follow act on list[2].
  EXPECT_EQ(t.set_scpi_trace_index(2), 0);
  EXPECT_EQ(parm_trace::set_traceType(&t, 2.9), 0);  // truncated
  EXPECT_EQ(emi.list[2].type, TRACE_TYPE_MAX);
  EXPECT_EQ(parm_trace::get_traceType(&t), 2);
  EXPECT_EQ(parm_trace::set_detType(&t, 1), 0);
  EXPECT_EQ(emi.list[2].det, 1);
  EXPECT_EQ(parm_trace::set_display(&t, 0), 0);
  EXPECT_EQ(parm_trace::get_display(&t), 0);
  // Any nonzero number switches on, and the answer is the resulting state, 1, not an error code.
  // That is why the set_display call above answers 0 for off.
  EXPECT_EQ(parm_trace::set_active(&t, 5), 1);
  EXPECT_EQ(parm_trace::get_active(&t), 1);

  // Refusals leave the record as it was.
  const trace_rec6_t before = emi;
  // A null object gives -1 and a NaN gives -22. The setters must test for NaN before converting,
  // because converting it to an integer is undefined.
  EXPECT_EQ(parm_trace::set_traceType(nullptr, 1), -1);
  EXPECT_EQ(parm_trace::set_active(nullptr, 1), -1);
  EXPECT_EQ(parm_trace::set_traceType(&t, std::nan("")), -22);
  EXPECT_EQ(parm_trace::set_detType(&t, std::nan("")), -22);
  EXPECT_EQ(parm_trace::set_active(&t, std::nan("")), -22);
  EXPECT_EQ(parm_trace::set_display(&t, std::nan("")), -22);
  // Compares the whole record, the unused entries included, so a stray write anywhere in it would
  // show.
  EXPECT_EQ(std::memcmp(&before, &emi, sizeof(emi)), 0);
  EXPECT_EQ(parm_trace::get_traceType(nullptr), 0);

  // Trace 5 does not exist in a three-trace mode: the selected trace answers.
  EXPECT_EQ(t.set_scpi_trace_index(5), 0);
  // Trace 0 is the selected one. MIN differs from the MAX that trace 2 still holds, so the answer
  // shows which trace was read.
  emi.list[0].type = TRACE_TYPE_MIN;
  EXPECT_EQ(parm_trace::get_traceType(&t), TRACE_TYPE_MIN);
  EXPECT_EQ(t.set_scpi_trace_index(6), -1);
}

TEST(TraceDetectors, Mappings) {
  // Pairs of input and resulting detector: 0 to 4 pass unchanged and anything above becomes 1.
  const uint8_t sa[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {7, 1}, {255, 1}};
  for (const auto& c : sa) EXPECT_EQ(parm_trace::get_det_type_SA(c[0]), c[1]) << int(c[0]);
  // Here the numbers are reordered, for example 1 to 5 and 3 to 4, and inputs from 5 on again fall
  // back to 1.
  const uint8_t emi[][2] = {{0, 1}, {1, 5}, {2, 6}, {3, 4}, {4, 2}, {5, 1}, {9, 1}};
  for (const auto& c : emi) EXPECT_EQ(parm_trace::get_det_type_EMI(c[0]), c[1]) << int(c[0]);

  det_state_t s;
  EXPECT_EQ(s.all, 0u);
  parm_trace::set_det_ene(s, DETECTOR_QP);
  parm_trace::set_det_ene(s, DETECTOR_EAVG);
  parm_trace::set_det_ene(s, 40);  // no such bit: ignored
  // 0x60 is bits 5 and 6, one for each detector enabled above; the named fields below are views of
  // the same bits.
  EXPECT_EQ(s.all, 0x60u);
  EXPECT_EQ(s.QP, 1u);
  EXPECT_EQ(s.EAVG, 1u);
  EXPECT_EQ(s.SAM, 0u);
}

TEST_F(Trace, BoundsOfAStoredRecord) {
  // The index equals the number of traces, so it is the first invalid one and falls back to 0.
  // Type 4 and detector 5 are likewise just past their ranges and return to the defaults.
  rec_.head.trace_idx = 6;
  rec_.list[1].type = static_cast<trace_type_t>(4);
  rec_.list[2].det = static_cast<det_type_t>(5);
  const uint8_t two = 2;
  // memcpy is needed because assigning 2 to a bool would store 1.
  std::memcpy(&rec_.list[3].update, &two, 1);  // a stored byte that is not 0 or 1
  parm_trace::variable_check(&rec_.head, rec_.list, 6);
  EXPECT_EQ(rec_.head.trace_idx, 0);
  EXPECT_EQ(rec_.list[1].type, TRACE_TYPE_CLEAR);
  EXPECT_EQ(rec_.list[2].det, TRACE_DET_SAM);
  uint8_t raw = 0;
  // Read as a raw byte, since a bool holding anything but 0 or 1 can't be read with a defined
  // result.
  std::memcpy(&raw, &rec_.list[3].update, 1);
  EXPECT_EQ(raw, 1);
}

TEST_F(Trace, StateRoundTrip) {
  rec_.head.trace_idx = 2;
  // update and display differ here and are swapped in trace 5, so a loader that confused the two
  // keys would fail the comparison.
  rec_.list[2] = {true, false, TRACE_TYPE_MIN, TRACE_DET_AVG};
  rec_.list[5] = {false, true, TRACE_TYPE_AVG, TRACE_DET_NORMAL};
  const std::string text = saved_state(&rec_.head, rec_.list);
  // rfind with position 0 tests only the start of the text: the two head lines come first, then
  // four lines for each trace.
  EXPECT_EQ(text.rfind("trace_cur_idx:,2\ntrace_num:,6\ntrace[0]_update:,1\ntrace[0]_display:,1\n"
                       "trace[0]_type:,0\ntrace[0]_det:,0\n",
                       0),
            0u)
      << text;

  trace_rec6_t back{};
  // The size includes the terminating zero of c_str.
  EXPECT_EQ(parm_trace::load_state(text.c_str(), text.size() + 1, &back.head, back.list, 6), 0);
  EXPECT_EQ(std::memcmp(&back, &rec_, sizeof(back)), 0);

  // A missing key ends the load with -5.
  const std::string cut = text.substr(0, text.find("trace[3]_det:"));
  EXPECT_EQ(parm_trace::load_state(cut.c_str(), cut.size() + 1, &back.head, back.list, 6), -5);
}

TEST_F(Trace, ThreeTraceStateLoads) {
  trace_rec6_t emi{};
  parm_trace::variable_default(&emi.head, emi.list, 3);
  const std::string text = saved_state(&emi.head, emi.list);
  trace_rec6_t back{};
  // The capacity matches the three saved traces, so their keys are enough; the loader does not
  // look for a fourth.
  EXPECT_EQ(parm_trace::load_state(text.c_str(), text.size() + 1, &back.head, back.list, 3), 0);
  EXPECT_EQ(back.head.trace_num, 3);
  EXPECT_TRUE(back.list[0].update);
}

// A state text that claims 200 traces loads into a record of 6 without writing past it (the record
// sits in a heap block of exactly its size, so AddressSanitizer sees any stray write).
TEST(TraceState, CountAboveCapacityStopsAtTheRecord) {
  std::string text = "trace_cur_idx:,1\ntrace_num:,200\n";
  // All 200 traces get complete keys, so only the capacity of 6 can stop the loader, not a missing
  // key.
  for (int i = 0; i < 200; i++) {
    const std::string n = std::to_string(i);
    text += "trace[" + n + "]_update:,1\ntrace[" + n + "]_display:,1\ntrace[" + n + "]_type:,2\ntrace[" + n +
            "]_det:,3\n";
  }
  auto head = std::make_unique<parm_trace_t>();
  auto list = std::make_unique<parm_trace_obj[]>(6);
  // Traces beyond the capacity are dropped without an error, and the stored count becomes 6 to
  // match the list.
  EXPECT_EQ(parm_trace::load_state(text.c_str(), text.size() + 1, head.get(), list.get(), 6), 0);
  EXPECT_EQ(head->trace_num, 6);
  EXPECT_EQ(head->trace_idx, 1);
  for (int i = 0; i < 6; i++) {
    EXPECT_TRUE(list[i].update) << i;
    EXPECT_EQ(list[i].type, TRACE_TYPE_MAX) << i;
    EXPECT_EQ(list[i].det, TRACE_DET_NORMAL) << i;
  }

  // Only the first lines: the count is still held to the record, the missing keys give -5.
  const std::string short_text = "trace_cur_idx:,0\ntrace_num:,200\n";
  EXPECT_EQ(parm_trace::load_state(short_text.c_str(), short_text.size() + 1, head.get(), list.get(), 6), -5);
  EXPECT_EQ(head->trace_num, 6);
}

}  // namespace
}  // namespace test_parm_trace
