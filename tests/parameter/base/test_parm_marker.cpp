/*
 * Drives the marker object through its setters and checks what lands in the marker record and in
 * the run list beside it. The fixture tests mostly write a starting state straight into the record
 * through m(), make one call on mk, then compare types, positions and levels. No measurement
 * result is read here, so a level a marker is supposed to have read is put into the run list by
 * hand. The MarkerRecord tests need no fixture: they pass records of their own to the static
 * default, check, save and load functions.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "tests/parameter/base/test_parm_marker_fixture.h"

namespace test_parm_marker {
namespace {

using namespace parm_test;

// Marker types as letters: '-' off, 'N' normal, 'D' delta, 'F' fixed.
char type_letter(uint8_t t) { return t < MARKER_TYPE_NUM ? "-NDF"[t] : '?'; }
uint8_t letter_type(char c) { return static_cast<uint8_t>(std::strchr("-NDF", c) - "-NDF"); }

class Marker : public Markers {
 protected:
  // Three letters are enough by default because the type changes tested here involve markers 0 to
  // 2 only.
  std::string types(int n = 3) {
    std::string s;
    for (int i = 0; i < n; i++) s += type_letter(m(i).type);
    return s;
  }
  // Writes the types directly, without the side effects set_type has on reference markers. Markers
  // past the end of the string keep their type.
  void set_types(const char* s) {
    for (int i = 0; s[i]; i++) m(i).type = letter_type(s[i]);
  }
};

TEST_F(Marker, TypeTransitions) {
  struct {
    const char* before;
    uint8_t ref0, ref2;  // reference markers of markers 0 and 2
    int8_t idx;
    uint8_t type;
    const char* after;
  } cases[] = {
      {"---", 1, 0, 0, MARKER_TYPE_NORMAL, "N--"},
      {"N--", 1, 0, 0, MARKER_TYPE_DELTA, "DF-"},   // an off reference becomes fixed
      {"NN-", 1, 0, 0, MARKER_TYPE_DELTA, "DN-"},   // a reference that is on stays as it is
      {"DF-", 1, 0, 0, MARKER_TYPE_NORMAL, "N--"},  // leaving delta switches the fixed reference off
      {"DN-", 1, 0, 0, MARKER_TYPE_NORMAL, "NN-"},
      {"DF-", 1, 0, 0, MARKER_TYPE_DELTA, "DF-"},
      {"DFD", 1, 1, 1, MARKER_TYPE_CLOSE, "N-N"},   // a fixed marker going off frees its delta markers
      {"DFD", 1, 0, 1, MARKER_TYPE_CLOSE, "N-D"},
      {"NN-", 1, 0, 1, MARKER_TYPE_CLOSE, "N--"},
      {"---", 1, 0, 0, MARKER_TYPE_FIX, "F--"},
      {"N--", 1, 0, -1, MARKER_TYPE_FIX, "F--"},    // -1: the current marker
      {"N--", 1, 0, 10, MARKER_TYPE_FIX, "F--"},    // taken modulo the marker count
  };
  for (const auto& c : cases) {
    // Also closes markers 3 to 9, which the three letters of a case do not reach.
    mk->set_close_all();
    set_types(c.before);
    m(0).ref_mk = c.ref0;
    m(2).ref_mk = c.ref2;
    // Closing marker 1 in "DFD" turns marker 0 normal in both cases, as it refers to 1. Marker 2
    // follows only when ref2 is 1; with ref2 at 0 it has lost nothing and stays a delta marker.
    mk->set_type(c.type, c.idx);
    EXPECT_EQ(types(), c.after) << c.before << " idx " << int(c.idx) << " type " << int(c.type);
  }
}

TEST_F(Marker, OffMarkerStartsAtTheCentre) {
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  // The middle of the fixture's sweep: (1 GHz + 2 GHz) / 2.
  EXPECT_DOUBLE_EQ(m(0).x_arg, 1.5e9);
  EXPECT_EQ(mk->get_x_str(), parm_base::freq_to_str(1.5e9, -1, 8));
  mk->set_type(MARKER_TYPE_FIX, 0);
  EXPECT_TRUE(std::isinf(m(0).y_val));  // fixed by the next read-out
}

TEST_F(Marker, DeltaFixesItsReferenceAtItsPlace) {
  m(0).type = MARKER_TYPE_NORMAL;
  // Away from the centre, so that a reference placed at 1.5 GHz like any marker coming on would be
  // noticed.
  ASSERT_EQ(mk->set_x_real(1e9, 0), 0);
  // Neither the default of marker 1, which is 2, nor the reference of marker 0, which is 1, so a
  // record copied whole from marker 0 would show.
  m(1).ref_mk = 7;
  mk->set_type(MARKER_TYPE_DELTA, 0);
  EXPECT_EQ(m(1).type, MARKER_TYPE_FIX);
  EXPECT_DOUBLE_EQ(m(1).x_arg, 1e9);
  EXPECT_TRUE(std::isinf(m(1).y_val));
  EXPECT_EQ(m(1).ref_mk, 7);  // its own reference is kept
  // The run entry has to point at its own record; one copied from marker 0 would still point at
  // m(0).
  EXPECT_EQ(mk->run_list[1].param, &m(1));
}

TEST_F(Marker, ReferenceMarkerChange) {
  m(0).type = MARKER_TYPE_NORMAL;
  m(0).x_arg = 1.2e9;
  m(1).type = MARKER_TYPE_FIX;
  // The level last read lives in the run list. The new fixed reference takes its amplitude from
  // here.
  mk->run_list[0].y_val = -30;
  mk->set_ref_mk(2);
  EXPECT_EQ(types(), "D-F");  // the old fixed reference goes off
  EXPECT_EQ(m(0).ref_mk, 2);
  EXPECT_DOUBLE_EQ(m(2).x_arg, 1.2e9);
  EXPECT_FLOAT_EQ(m(2).y_val, -30);
  EXPECT_EQ(mk->run_list[2].param, &m(2));
  // A reference the record does not hold is refused rather than read and written beyond it.
  mk->set_ref_mk(12);
  EXPECT_EQ(m(0).ref_mk, 2);
}

TEST_F(Marker, EntriesOfTheCurrentMarker) {
  m(1).type = MARKER_TYPE_FIX;
  m(1).x_arg = 1e9;
  m(1).y_val = -40;
  m(0).type = MARKER_TYPE_DELTA;
  m(0).ref_mk = 1;
  // Entries of a delta marker are relative to its reference: 1 GHz + 100 kHz is stored as 1.0001
  // GHz, and below -40 + 5 as -35.
  EXPECT_EQ(mk->set_x_val(100e3), 0);
  EXPECT_DOUBLE_EQ(m(0).x_arg, 1.0001e9);
  EXPECT_EQ(mk->set_y_val(5), 0);
  EXPECT_FLOAT_EQ(m(0).y_val, -35);
  std::string out = "untouched";
  // -40 + 900 = 860 is above the limit, so 457.6 is stored. The return value -169 reports a
  // clamped value that was still applied, unlike -22, which leaves the record alone.
  EXPECT_EQ(mk->set_y_val(900, &out), -169);  // relative entry, clamped absolute value
  EXPECT_FLOAT_EQ(m(0).y_val, 457.6f);
  EXPECT_EQ(out, mk->get_y_str());
}

TEST_F(Marker, RefusedValuesChangeNothing) {
  m(0).type = MARKER_TYPE_NORMAL;
  m(0).x_arg = 1.3e9;
  m(0).y_val = -10;
  // Comparing the raw bytes of all ten markers also catches a refused call that changes another
  // marker or the head.
  const auto before = bytes_of(mk_rec);
  const double bad[] = {NaN, Inf, -Inf};
  for (double v : bad) {
    EXPECT_EQ(mk->set_x_val(v), -22) << v;
    EXPECT_EQ(mk->set_x_real(v, 0), -22) << v;
    EXPECT_EQ(mk->set_y_val(v), -22) << v;
    EXPECT_EQ(parm_marker::set_x_val(mk.get(), v, nullptr), -22) << v;
  }
  // Only NaN is tried here: set_y_real accepts +infinity, which marks a marker with no fixed
  // level.
  EXPECT_EQ(mk->set_y_real(NaN, 0), -22);
  // Indices the record does not hold.
  EXPECT_EQ(mk->set_x_real(1e9, 10), -22);
  EXPECT_EQ(mk->set_y_real(0, 10), -22);
  EXPECT_EQ(bytes_of(mk_rec), before);
}

TEST_F(Marker, FixedAmplitudeBounds) {
  struct {
    double in;
    float stored;
    int ret;
  } cases[] = {
      {500, 457.6f, -169}, {-700, -627.6f, -169}, {5e-10, 0, 0}, {-5e-10, 0, 0}, {-20.5, -20.5f, 0}, {Inf, INFINITY, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mk->set_y_real(c.in, 3), c.ret) << c.in;
    // The comparison allows a few units in the last place only, so 5e-10 has to be stored as
    // exactly 0 to pass.
    EXPECT_FLOAT_EQ(m(3).y_val, c.stored) << c.in;
  }
}

TEST_F(Marker, CurrentMarkerSelection) {
  mk->set_cur(12);
  // 12 modulo the ten markers is 2. The record pointer and the run pointer must move together with
  // the index.
  EXPECT_EQ(mk->get_cur_mrk(), 2);
  EXPECT_EQ(mk->mrk_cur, &m(2));
  EXPECT_EQ(mk->run_cur, &mk->run_list[2]);
  EXPECT_EQ(mk->get_mrk_type(2), "Off");
  m(2).type = MARKER_TYPE_FIX;
  EXPECT_EQ(mk->get_mrk_type(12), "Fixed");
  EXPECT_STREQ(parm_marker::type_name(9), "Off");
}

TEST_F(Marker, KnobSteps) {
  m(0).type = MARKER_TYPE_NORMAL;
  m(0).x_arg = 1.5e9;
  struct {
    uint32_t key;
    double x;
  } steps[] = {{PARM_KEY_UP, 1.6e9}, {PARM_KEY_RIGHT, 1.601e9}, {PARM_KEY_LEFT, 1.6e9}, {PARM_KEY_DOWN, 1.5e9}};
  // The steps add up, each starting where the last one ended: 100 MHz for up and down, 1 MHz for
  // left and right.
  for (const auto& s : steps) {
    EXPECT_EQ(parm_marker::set_x_arg_dirkey(mk.get(), s.key), 0);
    EXPECT_NEAR(m(0).x_arg, s.x, 1e-3) << s.key;
  }
  // An amplitude that is not fixed has nothing to step.
  m(0).y_val = INFINITY;
  EXPECT_EQ(parm_marker::set_y_arg_dirkey(mk.get(), PARM_KEY_UP), 0);
  EXPECT_TRUE(std::isinf(m(0).y_val));
  m(0).y_val = -20;
  const double div = ampt_rec.y_attr.div;
  EXPECT_EQ(parm_marker::set_y_arg_dirkey(mk.get(), PARM_KEY_UP), 0);
  EXPECT_FLOAT_EQ(m(0).y_val, static_cast<float>(-20 + div));
  EXPECT_EQ(parm_marker::set_y_arg_dirkey(mk.get(), PARM_KEY_LEFT), 0);
  // Up adds one division and left takes back a tenth of one: a division of 10 would give -10, then
  // -11.
  EXPECT_FLOAT_EQ(m(0).y_val, static_cast<float>(-20 + div - div / 10));
}

TEST_F(Marker, ReferenceTraceKeepsTheRelativePlace) {
  m(0).type = MARKER_TYPE_NORMAL;
  m(0).x_arg = 1.25e9;
  mk->set_ref_tr(2, 0);
  EXPECT_EQ(m(0).ref_tr, 2);
  // Both traces cover the same sweep, so a quarter of the way along is 1.25 GHz on either.
  EXPECT_DOUBLE_EQ(m(0).x_arg, 1.25e9);
  // An off marker becomes normal in the middle.
  mk->set_ref_tr(1, 4);
  EXPECT_EQ(m(4).type, MARKER_TYPE_NORMAL);
  EXPECT_DOUBLE_EQ(m(4).x_arg, 1.5e9);
}

TEST_F(Marker, CloseAllAndSwitches) {
  set_types("NDF");
  mk->set_close_all();
  EXPECT_EQ(types(), "---");
  EXPECT_TRUE(mk->set_mkTable(true));
  EXPECT_TRUE(*mk->get_table_p());
  EXPECT_TRUE(mk->set_lines_ena(true));
  EXPECT_TRUE(m(0).lines_ena);
}

TEST(MarkerRecord, DefaultsAndBounds) {
  marker_rec10_t r{};
  parm_marker::default_variable(&r.head, r.list, 10);
  EXPECT_EQ(r.head.mrk_num, 10);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(r.list[i].type, MARKER_TYPE_CLOSE);
    // The default reference is the next marker, wrapping from 9 to 0, so no marker refers to
    // itself.
    EXPECT_EQ(r.list[i].ref_mk, (i + 1) % 10) << i;
  }
  r.head.curMarker = 7;
  r.list[5].ref_mk = 9;
  r.list[2].type = 7;
  r.list[3].ref_tr = 9;
  r.list[1].ref_mk = 6;
  // Cuts the record down to six markers and three traces. A reference out of range returns to the
  // next marker, (5 + 1) % 6 = 0 for marker 5, while a trace out of range goes to the last one, 2.
  // For marker 1, 6 is the first invalid reference.
  parm_marker::check_variable(&r.head, r.list, 6, 3);
  EXPECT_EQ(r.head.mrk_num, 6);
  EXPECT_EQ(r.head.curMarker, 0);
  EXPECT_EQ(r.list[5].ref_mk, 0);
  EXPECT_EQ(r.list[1].ref_mk, 2);
  EXPECT_EQ(r.list[2].type, MARKER_TYPE_CLOSE);
  EXPECT_EQ(r.list[3].ref_tr, 2);
}

TEST(MarkerRecord, StateKeysRoundTrip) {
  marker_rec10_t a{};
  parm_marker::default_variable(&a.head, a.list, 10);
  a.head.curMarker = 3;
  a.head.table = true;
  // Whole hertz and a level that is exact in binary, so the text form loses nothing and the
  // records can be compared byte for byte.
  a.list[3] = MkSetData_t{MARKER_TYPE_DELTA, 5, 2, true, -12.5f, 1.234567e9};
  const std::string text = saved([&](FILE* fp) { return parm_marker::save_state(fp, &a.head, a.list); });
  EXPECT_NE(text.find("marker_cur_idx:,3\n"), std::string::npos);
  EXPECT_NE(text.find("marker[3]_x:,1234567000.000000\n"), std::string::npos);
  marker_rec10_t b{};
  ASSERT_EQ(parm_marker::load_state(text.data(), text.size(), &b.head, b.list, 10), 0);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  // A missing key ends the load.
  const std::string cut = text.substr(0, text.find("marker[4]_y:"));
  EXPECT_EQ(parm_marker::load_state(cut.data(), cut.size(), &b.head, b.list, 10), -5);
}

TEST(MarkerRecord, StoredCountIsHeldToTheRecord) {
  // Six markers followed by a guard the loader must not touch.
  struct {
    parm_marker_t head;
    MkSetData_t list[6];
    // Same type as the list and directly behind it, so a seventh marker written by the loader
    // would land here.
    MkSetData_t guard;
  } r{};
  std::memset(&r.guard, 0x5a, sizeof(r.guard));
  std::string text = "marker_cur_idx:,0\nmarker_num:,99\nmarker_table:,0\n";
  // Every one of the 99 markers gets its keys; otherwise a missing key could end the load before
  // it ran past the list.
  for (int i = 0; i < 99; i++) {
    char line[160];
    std::snprintf(line, sizeof(line),
                  "marker[%d]_type:,1\nmarker[%d]_ref:,0\nmarker[%d]_trace:,0\nmarker[%d]_line:,0\nmarker[%d]_x:,%d\n"
                  "marker[%d]_y:,0\n",
                  i, i, i, i, i, i, i);
    text += line;
  }
  // Surplus markers in the text are no error: the load succeeds with the six the record holds.
  ASSERT_EQ(parm_marker::load_state(text.data(), text.size(), &r.head, r.list, 6), 0);
  EXPECT_EQ(r.head.mrk_num, 6);
  // Each x is the marker's own number, so 5 shows that the last slot was filled from its own keys.
  EXPECT_DOUBLE_EQ(r.list[5].x_arg, 5);
  MkSetData_t guard;
  std::memset(&guard, 0x5a, sizeof(guard));
  EXPECT_EQ(std::memcmp(&guard, &r.guard, sizeof(guard)), 0);
}

}  // namespace
}  // namespace test_parm_marker
