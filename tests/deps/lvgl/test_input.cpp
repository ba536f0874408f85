/* Pointer, keypad and gesture processing on fake devices. */
#include "lv_test_env.h"

namespace test_input {
namespace {

using lvt::env_t;
using lvt::event_log_t;

// Drives LVGL's pointer, keypad and encoder handling with faked readings and checks which events
// reach which object. A test changes the reading held by the fixture, then calls run so that the
// device is polled and time passes; without run a change has no effect. Event logs collect the
// codes, and the function here folds neighbouring repeats, since the number of PRESSING events
// depends on polling: PRESSING, PRESSING, RELEASED becomes PRESSING, RELEASED. A code that returns
// after a different one is kept.
std::vector<lv_event_code_t> squeeze(const std::vector<lv_event_code_t>& v) {
    std::vector<lv_event_code_t> out;
    for (auto c : v)
        if (out.empty() || out.back() != c) out.push_back(c);
    return out;
}

// Pointer tests around one button that covers x 50 to 149 and y 50 to 99. Points such as (60, 60)
// hit it, and (300, 200) misses it.
class input : public env_t {
  protected:
    // The base set-up has to run first because the button is created on scr. The refresh at the
    // end settles the layout, so that the first press is tested against final coordinates.
    void SetUp() override {
        env_t::SetUp();
        ptr = add_pointer();
        btn = lv_btn_create(scr);
        lv_obj_set_pos(btn, 50, 50);
        lv_obj_set_size(btn, 100, 50);
        lv_obj_add_event_cb(btn, event_log_t::cb, LV_EVENT_ALL, &log);
        refresh();
    }
    // Fills the single point and the first multi-touch point alike, since clicks and gestures are
    // both tested with it. It sets the finger count back to 1, so a two-finger test must add its
    // second finger after this call.
    void press(lv_coord_t x, lv_coord_t y) {
        ptr_data.point = {x, y};
        ptr_data.state = LV_INDEV_STATE_PRESSED;
        ptr_data.mt.cnt = 1;
        ptr_data.mt.pt[0] = {x, y};
    }
    // Leaves the point as it was: the finger lifts where it was last pressed.
    void release() {
        ptr_data.state = LV_INDEV_STATE_RELEASED;
        ptr_data.mt.cnt = 0;
    }
    lv_indev_t* ptr = nullptr;
    lv_obj_t* btn = nullptr;
    event_log_t log;
};

TEST_F(input, click_sends_press_pressing_release_short_click_click) {
    press(60, 60);
    run(40);
    release();
    run(20);
    std::vector<lv_event_code_t> want = {LV_EVENT_PRESSED, LV_EVENT_PRESSING, LV_EVENT_RELEASED,
                                         LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED};
    EXPECT_EQ(squeeze(log.input()), want);
    EXPECT_FALSE(lv_obj_has_state(btn, LV_STATE_PRESSED));
}

TEST_F(input, long_press_then_repeat_and_no_short_click) {
    press(60, 60);
    // The long press is due between 990 and 1020 ms: none may have come yet, and exactly one after
    // the next 30 ms.
    run(990);
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), LV_EVENT_LONG_PRESSED), 0);
    EXPECT_TRUE(lv_obj_has_state(btn, LV_STATE_PRESSED));
    run(30);
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), LV_EVENT_LONG_PRESSED), 1);
    run(320);
    auto reps = std::count(log.codes.begin(), log.codes.end(), LV_EVENT_LONG_PRESSED_REPEAT);
    // Repeats come about every 100 ms. Depending on where the polls fall, 320 ms hold three or
    // four.
    EXPECT_GE(reps, 3);
    EXPECT_LE(reps, 4);
    release();
    run(20);
    auto in = squeeze(log.input());
    // A long press still ends in CLICKED; what it loses is SHORT_CLICKED, as the count below
    // confirms.
    std::vector<lv_event_code_t> tail(in.end() - 2, in.end());
    EXPECT_EQ(tail, (std::vector<lv_event_code_t>{LV_EVENT_RELEASED, LV_EVENT_CLICKED}));
    EXPECT_EQ(std::count(in.begin(), in.end(), LV_EVENT_SHORT_CLICKED), 0);
}

TEST_F(input, release_elsewhere_is_press_lost_without_click) {
    event_log_t top;
    lv_obj_add_event_cb(lv_layer_top(), event_log_t::cb, LV_EVENT_RELEASED, &top);
    press(60, 60);
    run(30);
    // The finger slides off the button without lifting, so the button loses the press. The top
    // layer must still hear one RELEASED.
    press(300, 200);
    run(30);
    release();
    run(20);
    auto in = squeeze(log.input());
    EXPECT_EQ(in.back(), LV_EVENT_PRESS_LOST);
    EXPECT_EQ(std::count(in.begin(), in.end(), LV_EVENT_CLICKED), 0);
    EXPECT_EQ(std::count(in.begin(), in.end(), LV_EVENT_RELEASED), 0);
    ASSERT_EQ(top.codes.size(), 1u);
}

TEST_F(input, top_layer_hears_the_release_with_the_pressed_object) {
    // Static because a lambda without captures, as the C callback needs, cannot reach a local. It
    // is cleared below since a static keeps its value when the test is repeated in one process.
    static lv_obj_t* seen;
    seen = nullptr;
    lv_obj_add_event_cb(
        lv_layer_top(), [](lv_event_t* e) { seen = (lv_obj_t*)lv_event_get_param(e); }, LV_EVENT_RELEASED, nullptr);
    press(60, 60);
    run(20);
    release();
    run(20);
    EXPECT_EQ(seen, btn);
}

TEST_F(input, deleting_the_object_inside_its_own_callbacks_is_safe) {
    const lv_event_code_t codes[] = {LV_EVENT_PRESSED, LV_EVENT_PRESSING, LV_EVENT_RELEASED, LV_EVENT_CLICKED};
    // Each round deletes a fresh button at another stage of the click. With PRESSED and PRESSING
    // the object vanishes while the finger is still down, so the device has to drop its reference
    // in mid-touch.
    for (lv_event_code_t code : codes) {
        SCOPED_TRACE((int)code);
        lv_obj_t* b = lv_btn_create(scr);
        lv_obj_set_pos(b, 200, 50);
        lv_obj_set_size(b, 60, 60);
        lv_obj_t* child = lv_label_create(b);
        lv_obj_add_event_cb(b, [](lv_event_t* e) { lv_obj_del(lv_event_get_current_target(e)); }, code, nullptr);
        /* A second callback after the deleting one must not run on freed memory. */
        lv_obj_add_event_cb(b, [](lv_event_t*) { ADD_FAILURE() << "ran after delete"; }, code, nullptr);
        refresh();
        press(210, 60);
        run(30);
        release();
        run(30);
        EXPECT_FALSE(lv_obj_is_valid(b));
        EXPECT_FALSE(lv_obj_is_valid(child));
        refresh();
        /* The device goes on working. */
        log.codes.clear();
        // Pressing the fixture's own button shows that no state from the deleted one is left in
        // the device.
        press(60, 60);
        run(20);
        release();
        run(20);
        EXPECT_EQ(squeeze(log.input()).back(), LV_EVENT_CLICKED);
    }
}

TEST_F(input, hidden_and_non_clickable_objects_pass_the_press_on) {
    event_log_t scr_log;
    lv_obj_add_event_cb(scr, event_log_t::cb, LV_EVENT_PRESSED, &scr_log);
    lv_obj_t* label = lv_label_create(btn);
    lv_label_set_text(label, "press me");
    refresh();
    press(lv_obj_get_x(label) + 55, 55 + lv_obj_get_height(label) / 2);
    run(20);
    release();
    run(20);
    EXPECT_EQ(squeeze(log.input()).front(), LV_EVENT_PRESSED) << "a label is not clickable: its button gets the press";
    log.codes.clear();
    lv_obj_add_flag(btn, LV_OBJ_FLAG_HIDDEN);
    // With the button hidden the same point belongs to the screen, whose log must then hold one
    // press. That count also proves that the earlier press on the label did not reach the screen.
    press(60, 60);
    run(20);
    release();
    run(20);
    EXPECT_TRUE(log.input().empty());
    EXPECT_EQ(scr_log.codes.size(), 1u);
    lv_obj_clear_flag(btn, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(btn, LV_OBJ_FLAG_CLICKABLE);
    press(60, 60);
    run(20);
    release();
    run(20);
    EXPECT_TRUE(log.input().empty());
    EXPECT_EQ(scr_log.codes.size(), 2u);
}

TEST_F(input, reset_pointer_ends_the_touch_with_press_lost) {
    press(60, 60);
    run(20);
    // Called while the finger is down: the button gets PRESS_LOST, and the later release must not
    // turn into a click.
    lv_indev_reset_pointer();
    release();
    run(20);
    auto in = squeeze(log.input());
    EXPECT_EQ(in.back(), LV_EVENT_PRESS_LOST);
    EXPECT_EQ(std::count(in.begin(), in.end(), LV_EVENT_CLICKED), 0);
}

TEST_F(input, dragging_scrolls_the_container_and_cancels_the_click) {
    lv_obj_t* list = lv_obj_create(scr);
    lv_obj_set_pos(list, 200, 0);
    lv_obj_set_size(list, 100, 100);
    lv_obj_t* item = lv_btn_create(list);
    lv_obj_set_size(item, 80, 300);
    event_log_t il;
    lv_obj_add_event_cb(item, event_log_t::cb, LV_EVENT_ALL, &il);
    refresh();
    // Seven readings from y 90 to 30 move the finger 60 px up. The check asks for more than 30,
    // which leaves room for the distance used up before scrolling starts.
    for (lv_coord_t y = 90; y >= 30; y -= 10) {
        press(250, y);
        run(10);
    }
    release();
    run(20);
    EXPECT_GT(lv_obj_get_scroll_y(list), 30);
    auto in = il.input();
    EXPECT_EQ(std::count(in.begin(), in.end(), LV_EVENT_CLICKED), 0);
    EXPECT_FALSE(lv_obj_has_state(item, LV_STATE_PRESSED));
    /* A tap far from where the last touch ended is a click, not a scroll. */
    lv_coord_t sy = lv_obj_get_scroll_y(list);
    il.codes.clear();
    // The last touch ended at (250, 30). If the device kept that point, the jump to (205, 95)
    // would look like a drag and scroll the list.
    press(205, 95);
    run(20);
    release();
    run(20);
    EXPECT_EQ(lv_obj_get_scroll_y(list), sy);
    in = il.input();
    EXPECT_EQ(std::count(in.begin(), in.end(), LV_EVENT_CLICKED), 1);
    // The callback on item holds the address of the local il. Deleting the list here, while il
    // still exists, keeps the fixture's later clean-up from writing to a dead log.
    lv_obj_del(list);
}

// Both vectors grow together, so the same index in each belongs to the same gesture event.
struct gesture_rec_t {
    std::vector<lv_ges_t> codes;
    std::vector<lv_point_t> vect;
};

TEST_F(input, one_finger_drag_reports_after_the_dead_zone) {
    gesture_rec_t rec;
    lv_obj_add_event_cb(
        btn,
        [](lv_event_t* e) {
            auto* r = (gesture_rec_t*)lv_event_get_user_data(e);
            lv_indev_t* i = lv_event_get_indev(e);
            r->codes.push_back(lv_indev_get_gesture_dir(i));
            lv_point_t v;
            lv_indev_get_mt_vect(i, &v);
            r->vect.push_back(v);
        },
        LV_EVENT_GESTURE, &rec);
    press(60, 60);
    run(10); /* touch-down: tracking starts */
    press(65, 60);
    run(10); /* 5 px: nothing */
    EXPECT_TRUE(rec.codes.empty());
    press(70, 60);
    run(10); /* 10 px: start and a horizontal step */
    ASSERT_EQ(rec.codes.size(), 2u);
    EXPECT_EQ(rec.codes[0], LV_GES_START);
    EXPECT_EQ(rec.codes[1], LV_GES_MV_H);
    // Measured from the touch-down at x 60, not from the previous reading at 65: movement inside
    // the dead zone is kept and reported with the first step.
    EXPECT_EQ(rec.vect[1].x, 10);
    EXPECT_EQ(rec.vect[1].y, 0);
    press(82, 72); /* 12 px on both axes: no dominant axis */
    run(10);
    EXPECT_EQ(rec.codes.size(), 2u);
    release();
    run(10);
    ASSERT_EQ(rec.codes.size(), 3u);
    EXPECT_EQ(rec.codes[2], LV_GES_STOP);
    auto in = log.input();
    // Steps through START, MV_H and STOP to show that STOP comes before RELEASED. Searching from g
    // + 1 is valid because the assertion above has already found three gestures.
    auto g = std::find(in.begin(), in.end(), LV_EVENT_GESTURE);
    auto stop = std::find(g + 1, in.end(), LV_EVENT_GESTURE);
    stop = std::find(stop + 1, in.end(), LV_EVENT_GESTURE);
    EXPECT_LT(stop - in.begin(), std::find(in.begin(), in.end(), LV_EVENT_RELEASED) - in.begin());
}

TEST_F(input, two_fingers_on_different_objects_send_no_gesture) {
    int n = 0;
    lv_obj_add_event_cb(btn, [](lv_event_t* e) { ++*(int*)lv_event_get_user_data(e); }, LV_EVENT_GESTURE, &n);
    press(60, 60);
    ptr_data.mt.cnt = 2;
    ptr_data.mt.pt[1] = {300, 200};
    run(10);
    for (int k = 1; k <= 4; k++) {
        // The fingers part by 12 px a step, well past what counts as a gesture on one object, so
        // the silence comes from the second finger being outside the button.
        ptr_data.mt.pt[0] = {60 - 6 * k, 60};
        ptr_data.mt.pt[1] = {300 + 6 * k, 200};
        run(10);
    }
    EXPECT_EQ(n, 0);
}

TEST_F(input, pinch_apart_reports_positive_zoom) {
    gesture_rec_t rec;
    lv_obj_add_event_cb(
        btn,
        [](lv_event_t* e) {
            auto* r = (gesture_rec_t*)lv_event_get_user_data(e);
            r->codes.push_back(lv_indev_get_gesture_dir(lv_event_get_indev(e)));
            lv_point_t v;
            lv_indev_get_mt_vect(lv_event_get_indev(e), &v);
            r->vect.push_back(v);
        },
        LV_EVENT_GESTURE, &rec);
    press(100, 70);
    ptr_data.mt.cnt = 2;
    ptr_data.mt.pt[1] = {110, 70};
    run(10);
    ptr_data.mt.pt[0] = {94, 70};
    ptr_data.mt.pt[1] = {116, 70};
    run(10);
    ASSERT_EQ(rec.codes.size(), 2u);
    EXPECT_EQ(rec.codes[1], LV_GES_ZM_H);
    // The gap grows from 110 - 100 = 10 to 116 - 94 = 22, and the vector carries the difference,
    // 12.
    EXPECT_EQ(rec.vect[1].x, 12);
}

/* ---------------------------------------------------------------- keys */

class keys : public env_t {
  protected:
    // The group becomes the default before the buttons are created, because LVGL adds such widgets
    // to the default group on creation. The first one added, b[0], therefore starts with the
    // focus.
    void SetUp() override {
        env_t::SetUp();
        g = lv_group_create();
        lv_group_set_default(g);
        kp = add_keypad(g);
        for (int i = 0; i < 3; i++) {
            b[i] = lv_btn_create(scr);
            lv_obj_set_pos(b[i], 10 + 60 * i, 10);
            lv_obj_add_event_cb(b[i], event_log_t::cb, LV_EVENT_ALL, &log[i]);
        }
        lv_obj_add_event_cb(scr, event_log_t::cb, LV_EVENT_ALL, &scr_log);
        refresh();
    }
    // Holds the key for hold_ms, then reports the release for 20 ms, so both edges are polled
    // before it returns. A hold above roughly 1000 ms becomes a long press.
    void key(uint32_t k, uint32_t hold_ms = 20) {
        key_data.key = k;
        key_data.state = LV_INDEV_STATE_PRESSED;
        run(hold_ms);
        key_data.state = LV_INDEV_STATE_RELEASED;
        run(20);
    }
    size_t keys_to(const event_log_t& l) const {
        return (size_t)std::count(l.codes.begin(), l.codes.end(), LV_EVENT_KEY);
    }
    lv_group_t* g = nullptr;
    lv_indev_t* kp = nullptr;
    lv_obj_t* b[3] = {};
    event_log_t log[3];
    event_log_t scr_log;
};

TEST_F(keys, next_and_prev_move_the_focus_through_the_group) {
    EXPECT_EQ(lv_group_get_focused(g), b[0]);
    key(LV_KEY_NEXT);
    EXPECT_EQ(lv_group_get_focused(g), b[1]);
    EXPECT_TRUE(lv_obj_has_state(b[1], LV_STATE_FOCUSED));
    EXPECT_TRUE(lv_obj_has_state(b[1], LV_STATE_FOCUS_KEY));
    EXPECT_FALSE(lv_obj_has_state(b[0], LV_STATE_FOCUSED));
    lv_obj_add_flag(b[2], LV_OBJ_FLAG_HIDDEN);
    key(LV_KEY_NEXT);
    EXPECT_EQ(lv_group_get_focused(g), b[0]) << "hidden objects are skipped and the focus wraps";
    // Going back from b[0] wraps to the end and passes over the hidden b[2], which leaves b[1].
    key(LV_KEY_PREV);
    EXPECT_EQ(lv_group_get_focused(g), b[1]);
    lv_obj_del(b[1]);
    EXPECT_NE(lv_group_get_focused(g), nullptr);
    // b[0] and the hidden b[2] remain: hiding an object keeps it in the group, though the keys
    // skip it.
    EXPECT_EQ(lv_group_get_obj_count(g), 2u);
}

TEST_F(keys, deleting_a_container_with_the_focused_text_area_leaves_its_objects_alone) {
    /* The text area loses its label before it leaves the group; the focus must neither land on a sibling
     * that goes too nor lay out the half-deleted text area (ASan). */
    lv_group_t* own = lv_group_create();
    // Must come before the widgets are created, so that the button and the text area join this
    // group and not g.
    lv_group_set_default(own);
    lv_obj_t* box = lv_obj_create(scr);
    lv_obj_set_size(box, 200, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(box, LV_FLEX_FLOW_COLUMN);
    lv_obj_t* before = lv_btn_create(box);
    lv_obj_t* ta = lv_textarea_create(box);
    lv_textarea_set_text(ta, "abc");
    refresh();
    lv_group_focus_obj(ta);
    event_log_t before_log;
    // Attached after the text area has taken the focus, so the log can hold just what the deletion
    // causes.
    lv_obj_add_event_cb(before, event_log_t::cb, LV_EVENT_FOCUSED, &before_log);
    lv_obj_del(box);
    EXPECT_TRUE(before_log.codes.empty());
    EXPECT_EQ(lv_group_get_focused(own), nullptr);
    EXPECT_EQ(lv_group_get_obj_count(own), 0u);
    refresh();
    // The default goes back to g before own is deleted, so no new widget can be added to a deleted
    // group.
    lv_group_set_default(g);
    lv_group_del(own);
}

TEST_F(keys, enter_clicks_the_focused_object) {
    key(LV_KEY_ENTER);
    auto in = squeeze(log[0].input());
    EXPECT_NE(std::find(in.begin(), in.end(), LV_EVENT_CLICKED), in.end());
    EXPECT_NE(std::find(in.begin(), in.end(), LV_EVENT_PRESSED), in.end());
}

TEST_F(keys, arrows_go_to_the_screen_first_then_to_the_focused_object) {
    // An arrow counts once for the screen and once for the focused button. The next key adds two
    // for the screen alone, 1 + 2 = 3, and a plain letter adds one for the button alone.
    key(LV_KEY_UP);
    EXPECT_EQ(keys_to(scr_log), 1u);
    EXPECT_EQ(keys_to(log[0]), 1u);
    key(LV_KEY_SCREEN_ONLY);
    EXPECT_EQ(keys_to(scr_log), 3u) << "key 147 reaches the screen at press and at release";
    EXPECT_EQ(keys_to(log[0]), 1u);
    key('a');
    EXPECT_EQ(keys_to(scr_log), 3u);
    EXPECT_EQ(keys_to(log[0]), 2u);
}

TEST_F(keys, held_arrow_does_not_repeat_and_long_key_142_goes_to_the_screen) {
    key(LV_KEY_DOWN, 1500);
    EXPECT_EQ(keys_to(log[0]), 1u);
    // Baseline taken after the arrow, which went to the screen as well, so the checks below count
    // just the keys sent from here on.
    size_t screen_keys = keys_to(scr_log);
    key(LV_KEY_SCREEN_LONG, 1200);
    EXPECT_EQ(std::count(scr_log.codes.begin(), scr_log.codes.end(), LV_EVENT_LONG_PRESSED), 1);
    EXPECT_EQ(keys_to(scr_log), screen_keys) << "no key event at the release after the long press";
    // A short press sends its key event, in contrast to the long one above, which replaces it with
    // LONG_PRESSED.
    key(LV_KEY_SCREEN_LONG, 20);
    EXPECT_EQ(keys_to(scr_log), screen_keys + 1);
}

TEST_F(keys, encoder_turns_move_the_focus_and_a_press_clicks) {
    // Static so that the captureless read callback can reach it; reset below for a repeated run.
    // The driver is static too, since LVGL keeps a pointer to it after registration.
    static lv_indev_data_t enc;
    enc = lv_indev_data_t{};
    static lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_ENCODER;
    drv.read_cb = [](lv_indev_drv_t*, lv_indev_data_t* d) {
        *d = enc;
        // The turn is handed over once and then cleared. Left in place, it would be counted again
        // at the next poll and the focus would run on.
        enc.enc_diff = 0;
    };
    lv_indev_t* e = lv_indev_drv_register(&drv);
    lv_indev_set_group(e, g);
    // Two steps lead from b[0] to b[2], and the single step back ends on b[1], which is why the
    // click is looked for in log[1].
    enc.enc_diff = 2;
    run(20);
    EXPECT_EQ(lv_group_get_focused(g), b[2]);
    enc.enc_diff = -1;
    run(20);
    EXPECT_EQ(lv_group_get_focused(g), b[1]);
    enc.state = LV_INDEV_STATE_PRESSED;
    run(20);
    enc.state = LV_INDEV_STATE_RELEASED;
    run(20);
    auto in = squeeze(log[1].input());
    EXPECT_NE(std::find(in.begin(), in.end(), LV_EVENT_CLICKED), in.end());
    // Ends the polling of this extra device, which the test registered itself and the fixture does
    // not hold.
    lv_indev_drv_unregister(e);
}

}  // namespace
}  // namespace test_input
