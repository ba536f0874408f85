// Touching a chart through the scripted pointer: gestures pause and resume the measurement and reach the
// chart's callback when accepted; markers and the peak threshold line are dragged.
#include <cmath>
#include <vector>

#include "chart_fixture.h"
#include "method/ipc.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/sync_msg.h"

namespace test_chart_touch {
namespace {

using uit::test_chart;

// Keeps each reported gesture's code and vector at the same index, so a test can add up the
// movement that belongs to a code.
struct gesture_log {
  std::vector<uint8_t> codes;
  std::vector<lv_point_t> vects;
  // Static, so that it fits a plain function pointer; the log to write to comes back through data.
  static void cb(lv_obj_t*, uint8_t code, lv_point_t v, void* data) {
    auto* l = static_cast<gesture_log*>(data);
    l->codes.push_back(code);
    l->vects.push_back(v);
  }
};

// Sets up a scale that makes the pixel sums easy: 500 px span 1 GHz across, so 1 px is 2 MHz, and
// 100 dB down from 0 at the top, so 1 px is 0.2 dB.
class chart_touch : public uit::chart_t {
 protected:
  void SetUp() override {
    chart_t::SetUp();
    parm_base::msg_queue_init();
    // The queue is shared by the tests, so a run state left by an earlier one would show up in
    // run_states().
    parm_base::msg_queue_clear();
    c = new test_chart(scr);
    panel = chart_probe::panel(c, scr, 100, 100, 500, 500);
    c->set_y_type(REF_MAG_LOG);
    c->set_y_scale(false);
    c->set_y_ref(0.0, 10.0);
    c->set_x_range(0.0, 1e9);
    c->set_x_cnt(1001u);
    c->tick_refresh();
    sync();
  }
  void TearDown() override {
    delete c;
    parm_base::msg_queue_clear();
    chart_t::TearDown();
  }
  // The run states sent to the engine, in order.
  std::vector<int> run_states() {
    std::vector<int> r;
    sync_msg_t m;
    // Reading takes the messages out, so each call reports what was sent since the last one; a
    // negative result ends the loop.
    while (ipc_msg_rcv(parm_base::msg_fd[0], &m, (int)sync_msg_t::TEXT_MAX, SYNC_MSG_RUN_STATE, 2) >= 0)
      r.push_back(m.data[0]);
    return r;
  }
  // One finger from p moved by (dx, dy) in steps of 2 px, then lifted.
  void drag(lv_point_t p, int dx, int dy) {
    touch({p});
    run(10);
    // The longer axis sets the step count: (10, 30) gives 15 steps. Step n lands exactly on the
    // full distance, but a distance below 2 px gives no step at all.
    const int n = std::max(std::abs(dx), std::abs(dy)) / 2;
    for (int i = 1; i <= n; i++) {
      touch({lv_point_t{p.x + dx * i / n, p.y + dy * i / n}});
      run(10);
    }
    lift();
    // Gives the release time to be handled before the caller looks for RESUME.
    run(20);
  }
  test_chart* c = nullptr;
  lv_obj_t* panel = nullptr;
};

// A callback alone is not enough: until set_ges_flag is called the panel is not clickable, so the
// drag causes neither a gesture nor a pause.
TEST_F(chart_touch, a_chart_without_gestures_is_inert) {
  gesture_log log;
  c->set_gesture_cb(gesture_log::cb, &log);
  EXPECT_FALSE(lv_obj_has_flag(panel, LV_OBJ_FLAG_CLICKABLE));
  drag({350, 350}, 60, 0);
  EXPECT_TRUE(log.codes.empty());
  EXPECT_TRUE(run_states().empty());
  EXPECT_FALSE(c->is_touching());
}

TEST_F(chart_touch, only_accepted_gestures_reach_the_callback_while_every_touch_pauses_and_resumes) {
  gesture_log log;
  c->set_gesture_cb(gesture_log::cb, &log);
  c->set_ges_flag(GES_CTRL_HOR_MV);
  EXPECT_TRUE(lv_obj_has_flag(panel, LV_OBJ_FLAG_CLICKABLE));

  drag({350, 350}, 60, 0);
  ASSERT_FALSE(log.codes.empty());
  int moved = 0;
  for (size_t i = 0; i < log.codes.size(); i++) {
    EXPECT_EQ(log.codes[i], LV_GES_MV_H);
    moved += log.vects[i].x;
  }
  EXPECT_GT(moved, 0);
  // The 30 steps of the drag give one pause and one resume, not a pair per step.
  EXPECT_EQ(run_states(), (std::vector<int>{MEAS::PAUSE, MEAS::RESUME}));
  EXPECT_FALSE(c->is_touching());

  // Clearing codes is enough, since vects is not read again in this test.
  log.codes.clear();
  drag({350, 250}, 0, 60);
  EXPECT_TRUE(log.codes.empty()) << "a vertical move is not accepted";
  EXPECT_EQ(run_states(), (std::vector<int>{MEAS::PAUSE, MEAS::RESUME}));

  // Touching with no callback set still pauses, and the chart knows a finger is on it meanwhile.
  c->set_gesture_cb(nullptr, nullptr);
  touch({{300, 300}});
  run(10);
  for (int x = 302; x <= 340; x += 2) {
    touch({lv_point_t{(lv_coord_t)x, 300}});
    run(10);
  }
  EXPECT_TRUE(c->is_touching());
  // This call also empties the queue, which is why RESUME stands alone after the lift.
  EXPECT_EQ(run_states(), (std::vector<int>{MEAS::PAUSE}));
  lift();
  run(20);
  EXPECT_FALSE(c->is_touching());
  EXPECT_EQ(run_states(), (std::vector<int>{MEAS::RESUME}));
}

// The same list is given to parm_marker and to the chart, so a drag on the chart can be read back
// from the array.
class chart_marker : public chart_touch {
 protected:
  void SetUp() override {
    chart_touch::SetUp();
    rec = parm_marker_t{0, 4, false};
    for (auto& m : list) m = MkSetData_t{MARKER_TYPE_NORMAL, 0, 0, false, INFINITY, 500e6};
    mk = new parm_marker(&rec, list, 4);
    c->mrk_obj_create(panel, list, 4);
  }
  void TearDown() override {
    delete mk;
    chart_touch::TearDown();
  }
  // Shows marker idx standing on the point (x, y) of the panel.
  lv_point_t place(uint8_t idx, lv_coord_t x, lv_coord_t y) {
    lv_obj_t* o = c->get_mrk_obj(idx);
    wndow_chart::mrk_set_enable(o, true);
    wndow_chart::mrk_set_pos(o, lv_point_t{x, y}, LV_ALIGN_CENTER);
    // The new position reaches the object's coordinates with the layout, and centre() needs them
    // for the drag's start.
    lv_obj_update_layout(o);
    sync();
    return centre(o);
  }
  parm_marker_t rec{};
  MkSetData_t list[4];
  parm_marker* mk = nullptr;
};

TEST_F(chart_marker, dragging_a_marker_moves_its_x_by_the_pixels_share_of_the_span) {
  // place() moves just the drawn object, so the value has to be set to match: 250 px of 500 is 500
  // MHz.
  list[1].x_arg = 500e6;
  drag(place(1, 250, 250), 10, 30);
  EXPECT_EQ(mk->get_cur_mrk(), 1) << "the dragged marker becomes current";
  EXPECT_NEAR(list[1].x_arg, 520e6, 1) << "10 px of 500 over 1 GHz";
  EXPECT_TRUE(std::isinf(list[1].y_val)) << "a normal marker keeps its level";

  list[2].x_arg = 990e6;
  // 50 px would add 100 MHz to 990 MHz, past the end of the range.
  drag(place(2, 495, 250), 50, 0);
  EXPECT_DOUBLE_EQ(list[2].x_arg, 1e9) << "stops at the chart's stop value";
}

TEST_F(chart_marker, a_fixed_marker_follows_the_finger_up_in_level) {
  list[0].type = MARKER_TYPE_FIX;
  list[0].y_val = -50;
  // Up is negative in pixels and positive in level: 50 px at 0.2 dB each raise -50 to -40.
  drag(place(0, 250, 250), 0, -50);
  EXPECT_NEAR(list[0].y_val, -40, 1e-4) << "50 px of 500 at 10 dB per division";
  EXPECT_NEAR(list[0].x_arg, 500e6, 1);
}

TEST_F(chart_marker, a_fixed_marker_at_the_top_of_the_range_stands_centred_on_row_0) {
  lv_point_t pt{250, 0};
  lv_align_t align = LV_ALIGN_DEFAULT;
  // Both pt.y and align are results here. The visible range runs from 0 down to -100, and a level
  // on its upper edge still counts as inside.
  c->mrk_get_align(panel, &pt, align, MARKER_TYPE_FIX, 0.0);
  EXPECT_EQ(align, LV_ALIGN_CENTER);
  EXPECT_EQ(pt.y, 0);
  c->mrk_get_align(panel, &pt, align, MARKER_TYPE_FIX, 5.0);
  EXPECT_EQ(align, LV_ALIGN_OUT_TOP_MID);
  c->mrk_get_align(panel, &pt, align, MARKER_TYPE_FIX, -150.0);
  EXPECT_EQ(align, LV_ALIGN_OUT_BOTTOM_MID);
  c->mrk_get_align(panel, &pt, align, MARKER_TYPE_FIX, -25.0);
  EXPECT_EQ(pt.y, 125) << "a quarter of the way down";
}

TEST_F(chart_touch, dragging_the_threshold_line_down_lowers_the_threshold) {
  parm_peak_t rec{};
  parm_peak::default_variable(&rec);
  rec.pkThresholdDis = true;
  rec.pkAutoThreashold = false;
  rec.pkThreshold = -50;
  parm_peak pk(&rec);
  pk.using_threshold = -50;
  pk.using_excursion = 6;
  // The line gets its place while the panel is drawn, so draw() must come before its flag and
  // coordinates are checked.
  c->series = [this](lv_obj_t* o, const lv_area_t* a) { c->draw_peak_line(o, a); };
  draw(panel);
  lv_obj_t* line = c->get_threshold_line();
  ASSERT_FALSE(lv_obj_has_flag(line, LV_OBJ_FLAG_HIDDEN));
  lv_obj_update_layout(line);
  // A level of -50 belongs to row 250; the line object's top edge is one row above that.
  EXPECT_EQ(line->coords.y1 - panel->coords.y1, 249);
  drag({350, (lv_coord_t)line->coords.y1}, 0, 25);
  EXPECT_NEAR(rec.pkThreshold, -55, 1e-4) << "25 px of 500 at 10 dB per division";
  EXPECT_FALSE(rec.pkAutoThreashold);
}

}  // namespace
}  // namespace test_chart_touch
