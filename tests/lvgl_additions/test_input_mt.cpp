/* Touch and key routing through the GUI fixture: the cases the library's own input tests leave out, and the
 * one clock behind both ticks. */
#include <algorithm>
#include <utility>
#include <vector>

#include "gui_fixture.h"
#include "method/ipc.h"

namespace test_input_mt {
namespace {

using lvt::event_log_t;
using lvt::gui_t;

/* Gesture codes and vectors, and the other input events, in the order an object got them. */
struct touch_log_t {
    std::vector<std::pair<lv_event_code_t, lv_ges_t>> events;
    // Grows in step with events: vects[n] is the vector read while events[n] was being handled.
    std::vector<lv_point_t> vects;
    static void cb(lv_event_t* e) {
        auto* log = (touch_log_t*)lv_event_get_user_data(e);
        lv_event_code_t code = lv_event_get_code(e);
        // The callback is registered for LV_EVENT_ALL, so this filter keeps presses, releases and
        // draw events out of the lists that the tests compare whole.
        if (code != LV_EVENT_GESTURE && code != LV_EVENT_PRESS_LOST) return;
        lv_indev_t* i = lv_event_get_indev(e);
        // A lost press has no gesture code, so 0xFF fills its place in the pair.
        lv_ges_t g = code == LV_EVENT_GESTURE ? lv_indev_get_gesture_dir(i) : (lv_ges_t)0xFF;
        lv_point_t v;
        lv_indev_get_mt_vect(i, &v);
        log->events.push_back({code, g});
        log->vects.push_back(v);
    }
};

class touch : public gui_t {
  protected:
    void SetUp() override {
        gui_t::SetUp();
        add_pointer();
        area = lv_obj_create(scr);
        lv_obj_set_pos(area, 100, 100);
        // Covers x 100 to 1099 and y 100 to 599, so the points touched by the tests below all land
        // on it.
        lv_obj_set_size(area, 1000, 500);
        lv_obj_add_event_cb(area, touch_log_t::cb, LV_EVENT_ALL, &log);
        sync();
    }
    lv_obj_t* area = nullptr;
    touch_log_t log;
};

TEST_F(touch, two_fingers_closing_report_a_negative_horizontal_zoom) {
    lv_coord_t l = 300, r = 700;
    for (int step = 0; step < 3; step++) {
        // The fixture class is itself named touch, which hides the inherited method; the qualified
        // name reaches it.
        this->gui_t::touch({{l, 300}, {r, 300}});
        run(10);
        // The fingers stand 400, 388, then 376 pixels apart: two changes of -12, one for each zoom
        // event expected below.
        l += 6;
        r -= 6;
    }
    lift();
    run(10);
    using E = std::pair<lv_event_code_t, lv_ges_t>;
    std::vector<E> want = {{LV_EVENT_GESTURE, LV_GES_START}, {LV_EVENT_GESTURE, LV_GES_ZM_H},
                           {LV_EVENT_GESTURE, LV_GES_ZM_H}, {LV_EVENT_GESTURE, LV_GES_STOP}};
    // Must be an ASSERT: the lines below index vects, which has these four entries only if the
    // events match.
    ASSERT_EQ(log.events, want);
    EXPECT_EQ(log.vects[1].x, -12) << "the spread shrank by 12 pixels";
    EXPECT_EQ(log.vects[1].y, 0);
    EXPECT_EQ(log.vects[2].x, -12);
}

TEST_F(touch, a_pointer_reset_mid_gesture_sends_press_lost_then_stop) {
    for (lv_coord_t x = 300; x <= 330; x += 10) {
        this->gui_t::touch({{x, 300}});
        run(10);
    }
    // Calling back() on an empty vector is undefined, so the test stops here if no gesture came.
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back(), std::make_pair(LV_EVENT_GESTURE, (lv_ges_t)LV_GES_MV_H));
    log.events.clear();
    // The finger is still down and the clock is not run before the comparison, so both events have
    // to be sent from within this call.
    lv_indev_reset_pointer();
    using E = std::pair<lv_event_code_t, lv_ges_t>;
    std::vector<E> want = {{LV_EVENT_PRESS_LOST, 0xFF}, {LV_EVENT_GESTURE, LV_GES_STOP}};
    EXPECT_EQ(log.events, want);
    lift();
    run(20);
    EXPECT_EQ(log.events, want) << "nothing more at the release";
}

class keys : public gui_t {
  protected:
    void SetUp() override {
        gui_t::SetUp();
        lv_group_t* g = lv_group_create();
        add_keypad(g);
        btn = lv_btn_create(scr);
        lv_group_add_obj(g, btn);
        lv_group_focus_obj(btn);
        // The callbacks are static, so the fixture travels as user data for them to reach its
        // vectors.
        lv_obj_add_event_cb(lv_layer_top(), top_cb, LV_EVENT_RELEASED, this);
        lv_obj_add_event_cb(scr, screen_cb, LV_EVENT_KEY, this);
    }
    static void top_cb(lv_event_t* e) {
        ((keys*)lv_event_get_user_data(e))->top_released.push_back((lv_obj_t*)lv_event_get_param(e));
    }
    static void screen_cb(lv_event_t* e) {
        ((keys*)lv_event_get_user_data(e))->screen_keys.push_back(lv_event_get_key(e));
    }
    lv_obj_t* btn = nullptr;
    std::vector<lv_obj_t*> top_released;
    std::vector<uint32_t> screen_keys;
};

TEST_F(keys, a_key_release_tells_the_top_layer_the_focused_object) {
    press_key('5');
    ASSERT_EQ(top_released.size(), 1u);
    EXPECT_EQ(top_released[0], btn);
}

TEST_F(keys, escape_and_front_panel_keys_reach_the_screen_at_release) {
    struct {
        uint32_t key;
        // Key events the screen has received while the key is still held; 0 means that the key
        // arrives only at release.
        size_t at_press;
    } const cases[] = {{LV_KEY_ESC, 0}, {128, 0}, {135, 0}, {148, 0}, {147, 1}, {LV_KEY_UP, 1}};
    for (const auto& c : cases) {
        screen_keys.clear();
        key_down(c.key);
        run(20);
        EXPECT_EQ(screen_keys.size(), c.at_press) << "at the press of " << c.key;
        key_up();
        run(20);
        // The release adds one event for every key but LV_KEY_UP: escape gives 0 + 1 = 1, 147
        // gives 1 + 1 = 2, and LV_KEY_UP stays at 1 + 0 = 1.
        std::vector<uint32_t> want(c.at_press + (c.key == LV_KEY_UP ? 0 : 1), c.key);
        EXPECT_EQ(screen_keys, want) << "after the release of " << c.key;
    }
}

TEST_F(gui_t, one_clock_drives_the_library_and_the_program_tick) {
    uint64_t prog = tick_get_ms();
    uint32_t lib = lv_tick_get();
    run(200);
    EXPECT_EQ(tick_get_ms() - prog, 200u);
    EXPECT_EQ(lv_tick_get() - lib, 200u);
    /* A library timer fires on that clock. */
    static int fired;
    // The counter is static because a lambda without captures is what converts to the timer's
    // plain function pointer; it is zeroed here so that a repeated run starts afresh.
    fired = 0;
    lv_timer_t* t = lv_timer_create([](lv_timer_t*) { fired++; }, 3000, nullptr);
    run(2995);
    EXPECT_EQ(fired, 0);
    // Brings the total to 3005 ms, just past the 3000 ms period and well short of a second firing.
    run(10);
    EXPECT_EQ(fired, 1);
    lv_timer_del(t);
}

}  // namespace
}  // namespace test_input_mt
