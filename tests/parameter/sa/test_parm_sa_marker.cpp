// The SA markers: types, N dB and functions, counter, band entries, scales and texts, zero span, the
// messages to the engine, and the record's state keys.
#include <cstring>
#include <string>

#include "method/ipc.h"
#include "parameter/base/sync_msg.h"
#include "tests/parameter/sa/sa_marker_levels.h"
#include "tests/parameter/sa/sa_objects_fixture.h"

namespace test_parm_sa_marker {
namespace {

using parm_test::saved;
using sa_test::Inf;
using sa_test::NaN;
using sa_test::Objects;

constexpr double MHz = 1e6;
constexpr double GHz = 1e9;

class Marker : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    parm_base::msg_queue_clear();
  }
  // The axis 1 GHz .. 1.01 GHz with a manual sweep time of 10 ms.
  void axis_10mhz() {
    (void)f->set_start(1 * GHz);
    (void)f->set_stop(1.01 * GHz);
    (void)parm_sweep::set_swt(s.get(), 0.01, nullptr);
  }
  MkSetData_t& mr(int i) { return sa().marker.mrk[i]; }
  mrk_sa_attr_t& attr(int i) { return sa().marker.sa[i]; }
  run_marker& run(int i) { return mk->run_list[i]; }

  // The next message of a type to the engine; its size, -1 when none is queued.
  int next(long type, sync_msg_t& m) {
    if (ipc_msg_rcv(parm_base::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), static_cast<int>(type), 2) < 0)
      return -1;
    return static_cast<int>(m.size);
  }
  bool queue_empty() {
    sync_msg_t m;
    return ipc_msg_rcv(parm_base::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), 0, 2) < 0;
  }
};

// ---- types, N dB, counter -------------------------------------------------------------------------

TEST_F(Marker, TypesSwitchTheirNdbAndFunctionsOffAndResetTheBand) {
  axis_10mhz();
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  mk->set_function(MARKER_FUN_PWR, 0);
  EXPECT_DOUBLE_EQ(attr(0).band_span, 0.5 * MHz);  // a twentieth of the span
  EXPECT_EQ(attr(0).func_type, MARKER_FUN_PWR);
  (void)mk->set_ndb_sw(true, 0);
  EXPECT_TRUE(attr(0).ndb_sw);
  EXPECT_EQ(attr(0).func_type, MARKER_FUN_CLOSE);  // one or the other
  mk->set_function(MARKER_FUN_NOISE, 0);
  EXPECT_FALSE(attr(0).ndb_sw);
  EXPECT_DOUBLE_EQ(attr(0).band_span, 0.5 * MHz);  // the band it had

  for (uint8_t type : {MARKER_TYPE_FIX, MARKER_TYPE_CLOSE}) {
    mk->set_type(MARKER_TYPE_NORMAL, 0);
    (void)mk->set_ndb_sw(true, 0);
    mk->set_type(type, 0);
    EXPECT_FALSE(attr(0).ndb_sw) << int(type);
    mk->set_type(MARKER_TYPE_NORMAL, 0);
    mk->set_function(MARKER_FUN_DEN, 0);
    mk->set_type(type, 0);
    EXPECT_EQ(attr(0).func_type, MARKER_FUN_CLOSE) << int(type);
  }
  // From off to normal the band starts afresh: the next function gets a twentieth of the span again.
  attr(0).band_span = 3 * MHz;
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  EXPECT_DOUBLE_EQ(attr(0).band_span, 0);
  (void)f->set_span(2 * MHz);
  mk->set_function(MARKER_FUN_PWR, 0);
  EXPECT_DOUBLE_EQ(attr(0).band_span, 0.1 * MHz);
  // A function on a marker that is off switches it on.
  mk->set_function(MARKER_FUN_NOISE, 5);
  EXPECT_EQ(mr(5).type, MARKER_TYPE_NORMAL);
}

TEST_F(Marker, NdbLevelAndCounterGate) {
  std::string out;
  struct row {
    double in;
    int ret;
    float stored;
  };
  const row table[] = {{0, -169, -0.01f}, {-200, -169, -140}, {-Inf, -169, -140}, {-6, 0, -6}, {Inf, -169, -0.01f}};
  for (const row& r : table) {
    EXPECT_EQ(mk->set_ndb(r.in, &out), r.ret) << r.in;
    EXPECT_FLOAT_EQ(attr(0).NdB, r.stored) << r.in;
  }
  EXPECT_TRUE(attr(0).ndb_sw);  // the first entry switched it on
  EXPECT_EQ(mr(0).type, MARKER_TYPE_NORMAL);
  EXPECT_EQ(mk->get_ndb_str(), "-0.01 dB");
  const param_SA_t before = rec;
  EXPECT_EQ(mk->set_ndb(NaN), -22);
  EXPECT_EQ(parm_sa_marker::set_ndb_dirkey(mk.get(), PARM_KEY_DOWN), 0);
  EXPECT_FLOAT_EQ(attr(0).NdB, -1.01f);
  EXPECT_EQ(parm_sa_marker::set_ndb_dirkey(mk.get(), 21), 0);
  EXPECT_FLOAT_EQ(attr(0).NdB, -1.01f);

  // The gate: limited, and a manual gate ends the automatic one.
  rec = before;
  ASSERT_TRUE(sa().marker.auto_gate);
  EXPECT_EQ(mk->set_count_gate(NaN), -22);
  EXPECT_TRUE(sa().marker.auto_gate);
  EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
  const uint64_t updates_before = updates();
  EXPECT_EQ(mk->set_count_gate(0.7, &out), -169);
  EXPECT_DOUBLE_EQ(sa().marker.count_gate, 0.5);
  EXPECT_EQ(out, "500 ms");
  EXPECT_FALSE(sa().marker.auto_gate);
  EXPECT_GT(updates(), updates_before);
  EXPECT_EQ(mk->set_count_gate(-Inf), -169);
  EXPECT_DOUBLE_EQ(sa().marker.count_gate, 1e-6);
  EXPECT_TRUE(mk->set_count_autogate_sw(true, false));
  EXPECT_DOUBLE_EQ(sa().marker.count_gate, 0.1);
  EXPECT_EQ(mk->get_count_gate_str(), "100 ms");
  EXPECT_EQ(parm_sa_marker::set_count_gate_dirkey(mk.get(), PARM_KEY_UP), 0);
  EXPECT_DOUBLE_EQ(sa().marker.count_gate, 0.15);
}

TEST_F(Marker, BandEdges) {
  axis_10mhz();
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  (void)mk->set_x_real(1.005 * GHz, 0);
  EXPECT_EQ(mk->set_band_span(1 * MHz, nullptr, -1), 0);
  EXPECT_DOUBLE_EQ(run(0).band_left, 1.0045 * GHz);
  EXPECT_DOUBLE_EQ(run(0).band_right, 1.0055 * GHz);
  EXPECT_EQ(mk->get_band_span_str(), "1.000000 MHz");
  // The left edge moves, the right edge stays: the marker goes halfway.
  std::string out;
  EXPECT_EQ(mk->set_band_left(1.0035 * GHz, &out, -1), 0);
  EXPECT_DOUBLE_EQ(mr(0).x_arg, 1.0045 * GHz);
  EXPECT_NEAR(attr(0).band_span, 2 * MHz, 1e-3);
  EXPECT_DOUBLE_EQ(run(0).band_right, 1.0055 * GHz);
  // Right of the right edge: the band collapses there.
  EXPECT_EQ(mk->set_band_left(1.008 * GHz, &out, -1), 0);
  EXPECT_DOUBLE_EQ(mr(0).x_arg, 1.0055 * GHz);
  EXPECT_DOUBLE_EQ(attr(0).band_span, 0);
  EXPECT_EQ(mk->set_band_right(1.0065 * GHz, &out, -1), 0);
  EXPECT_DOUBLE_EQ(mr(0).x_arg, 1.006 * GHz);
  EXPECT_NEAR(attr(0).band_span, 1 * MHz, 1e-3);
  // Beyond the maximum frequency: the marker stops there.
  EXPECT_EQ(mk->set_band_right(1e13, &out, -1), -169);
  EXPECT_DOUBLE_EQ(mr(0).x_arg, parm_freq::max_freq());
  EXPECT_EQ(out, mk->get_band_right_str());
  // Limited silently, and refused when not a number.
  EXPECT_EQ(mk->set_band_span_real(1e13, -1), 0);
  EXPECT_DOUBLE_EQ(attr(0).band_span, 2 * parm_freq::max_freq());
  EXPECT_EQ(mk->set_band_span_real(-5, -1), 0);
  EXPECT_DOUBLE_EQ(attr(0).band_span, 0);
  const param_SA_t before = rec;
  EXPECT_EQ(mk->set_band_span(NaN, nullptr, -1), -22);
  EXPECT_EQ(mk->set_band_left(NaN, nullptr, -1), -22);
  EXPECT_EQ(mk->set_band_right_real(NaN, -1), -22);
  EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
}

// ---- messages to the engine -----------------------------------------------------------------------

TEST_F(Marker, CounterAndRecordMessages) {
  axis_10mhz();
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  mk->set_type(MARKER_TYPE_NORMAL, 2);
  (void)mk->set_x_real(1.002 * GHz, 2);
  parm_base::msg_queue_clear();

  sync_msg_t m;
  EXPECT_TRUE(mk->set_count_sw(true, false));
  ASSERT_EQ(next(SYNC_MSG_MRK_COUNTER, m), 10);
  EXPECT_EQ(m.data[0], 1);
  EXPECT_EQ(m.data[1], 0);  // the current marker
  double hz;
  std::memcpy(&hz, m.data + 2, sizeof hz);
  EXPECT_DOUBLE_EQ(hz, mr(0).x_arg);
  EXPECT_TRUE(queue_empty());

  (void)mk->set_count_sw(true, false);  // already on: nothing
  EXPECT_TRUE(queue_empty());
  (void)mk->set_count_sw(true, true);  // forced: sent again
  EXPECT_EQ(next(SYNC_MSG_MRK_COUNTER, m), 10);
  EXPECT_TRUE(queue_empty());

  mk->set_cur(2);
  ASSERT_EQ(next(SYNC_MSG_MRK_COUNTER, m), 10);
  EXPECT_EQ(m.data[1], 2);
  std::memcpy(&hz, m.data + 2, sizeof hz);
  EXPECT_DOUBLE_EQ(hz, 1.002 * GHz);
  ASSERT_EQ(next(SYNC_MSG_MARKER, m), 344);
  EXPECT_EQ(std::memcmp(m.data, &sa().marker, 344), 0);

  // Moving the current marker moves the count.
  (void)mk->set_x_real(1.007 * GHz, -1);
  ASSERT_EQ(next(SYNC_MSG_MRK_COUNTER, m), 10);
  std::memcpy(&hz, m.data + 2, sizeof hz);
  EXPECT_DOUBLE_EQ(hz, 1.007 * GHz);

  // All markers off: the counter goes off in the engine and in the record.
  mk->set_close_all();
  ASSERT_EQ(next(SYNC_MSG_MRK_COUNTER, m), 10);
  EXPECT_EQ(m.data[0], 0);
  EXPECT_FALSE(sa().marker.count_sw);
}

// ---- record -------------------------------------------------------------------------------------------

TEST_F(Marker, DefaultsChecksAndNames) {
  for (int i = 0; i < MARKER_MAX; ++i) {
    EXPECT_FLOAT_EQ(attr(i).NdB, -3.01f) << i;
    EXPECT_TRUE(attr(i).scl_auto) << i;
    EXPECT_EQ(attr(i).func_type, MARKER_FUN_CLOSE) << i;
  }
  EXPECT_TRUE(sa().marker.auto_gate);
  EXPECT_DOUBLE_EQ(sa().marker.count_gate, 0.1);

  destroy();
  attr(1).func_type = 7;
  attr(2).func_type = 4;
  attr(3).band_span = -2;
  attr(4).band_span = 0.01;  // 10 ms on the time axis: a real band
  attr(5).NdB = -500;
  attr(6).scl_type = 9;
  sa().marker.auto_gate = false;
  sa().marker.count_gate = 3;
  create();
  EXPECT_EQ(attr(1).func_type, MARKER_FUN_DEN);
  EXPECT_EQ(mk->get_mrk_func(1), "Dencity");
  EXPECT_DOUBLE_EQ(attr(3).band_span, 0);
  EXPECT_DOUBLE_EQ(attr(4).band_span, 0.01);
  EXPECT_FLOAT_EQ(attr(5).NdB, -140);
  EXPECT_EQ(attr(6).scl_type, MRK_SCL_FREQ);
  EXPECT_DOUBLE_EQ(sa().marker.count_gate, 0.5);
  attr(2).func_type = 4;  // a value the check has not seen yet
  EXPECT_EQ(mk->get_mrk_func(2), "Off");
  attr(6).scl_type = 5;
  EXPECT_EQ(mk->get_mrk_scale(6), "Frequency");
  attr(6).scl_type = MRK_SCL_INVTM;
  EXPECT_EQ(mk->get_mrk_scale(6), "Inv Time");
}

TEST_F(Marker, StateSection) {
  attr(3) = mrk_sa_attr_t{0.01, -6.5f, true, MRK_SCL_PERIOD, false, MARKER_FUN_NOISE};
  sa().marker.count_sw = true;
  sa().marker.auto_gate = false;
  sa().marker.count_gate = 0.25;
  const std::string text = saved([&](FILE* fp) { return parm_sa_marker::save_state(fp, &sa().marker); });
  EXPECT_NE(text.find("marker[9]_y:,0.000\nmarker[0]_func:,0\nmarker[0]_x_scale:,0\nmarker[0]_auto_xcale:,1\n"
                      "marker[0]_sa_band_span:,0.000000\nmarker[0]_sa_ndb_ena:,0\nmarker[0]_sa_ndb:,-3.010\n"),
            std::string::npos);
  EXPECT_NE(text.find("marker[3]_func:,1\nmarker[3]_x_scale:,1\nmarker[3]_auto_xcale:,0\n"
                      "marker[3]_sa_band_span:,0.010000\nmarker[3]_sa_ndb_ena:,1\nmarker[3]_sa_ndb:,-6.500\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.find("marker_sa_cnt_ena:")),
            "marker_sa_cnt_ena:,1\nmarker_sa_cnt_auto_gate:,0\nmarker_sa_cnt_gate:,0.250000\n");

  parm_sa_marker_t got{};
  ASSERT_EQ(parm_sa_marker::load_state(text.c_str(), text.size() + 1, &got), 0);
  EXPECT_EQ(saved([&](FILE* fp) { return parm_sa_marker::save_state(fp, &got); }), text);

  // A file from before the auto gate: on, at 0.1 s.
  const std::string old = text.substr(0, text.find("marker_sa_cnt_auto_gate:")) +
                          text.substr(text.find("marker_sa_cnt_gate:"));
  parm_sa_marker_t o{};
  ASSERT_EQ(parm_sa_marker::load_state(old.c_str(), old.size() + 1, &o), 0);
  EXPECT_TRUE(o.auto_gate);
  EXPECT_DOUBLE_EQ(o.count_gate, 0.1);
  // Any other key missing fails; a claimed count above ten loads ten.
  const std::string no_ndb = text.substr(0, text.find("marker[7]_sa_ndb:")) + text.substr(text.find("marker[8]_func:"));
  EXPECT_EQ(parm_sa_marker::load_state(no_ndb.c_str(), no_ndb.size() + 1, &o), -5);
  std::string many = text;
  many.replace(many.find("marker_num:,10"), 14, "marker_num:,99");
  auto big = std::make_unique<parm_sa_marker_t>();
  ASSERT_EQ(parm_sa_marker::load_state(many.c_str(), many.size() + 1, big.get()), 0);
  EXPECT_EQ(big->base.mrk_num, MARKER_MAX);
}

}  // namespace
}  // namespace test_parm_sa_marker
