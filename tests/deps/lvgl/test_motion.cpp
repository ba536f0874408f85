/* Image transforms, style transitions and scroll throw. */
#include <vector>

#include "lv_test_env.h"

namespace test_motion {
namespace {

using lvt::env_t;

// Fixture for the image tests. picture() fills pixels and points dsc at them, image() puts such a
// picture on the screen at (50, 50), and src_px() gives the colour to expect for a source pixel.
// There is one picture per test object: a second picture() call overwrites the first, and the
// pointer returned earlier then describes the new picture.
class motion : public env_t {
  protected:
    /* A w x h picture whose pixel (x, y) is 0x10YYXX (distinct from the black screen). */
    const lv_img_dsc_t* picture(uint32_t w, uint32_t h) {
        pixels.resize((size_t)w * h * 4);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) {
                // x and y must stay below 256, or they run into the neighbouring byte. Pixel (7,
                // 3) becomes 0xFF100307. The fixed 0x10 keeps even pixel (0, 0) different from
                // black, so the tests can count black pixels as not drawn.
                uint32_t c = 0xFF100000u | (y << 8) | x;
                memcpy(&pixels[(y * w + x) * 4], &c, 4);
            }
        dsc.header.cf = LV_IMG_CF_TRUE_COLOR;
        dsc.header.w = w;
        dsc.header.h = h;
        dsc.data_size = (uint32_t)pixels.size(); /* exact: a read past it shows under ASan */
        // dsc borrows the vector's memory, so the picture is valid until pixels is resized or the
        // fixture goes away.
        dsc.data = pixels.data();
        return &dsc;
    }
    // Same formula as in picture() but without the top byte, because the checks compare 24-bit
    // colours.
    static uint32_t src_px(uint32_t x, uint32_t y) { return 0x100000u | (y << 8) | x; }
    // Places the untransformed image with its top-left corner at (50, 50); the expected
    // coordinates in the tests are worked out from that corner.
    lv_obj_t* image(const lv_img_dsc_t* d) {
        lv_obj_t* img = lv_img_create(scr);
        lv_img_set_src(img, d);
        lv_obj_set_pos(img, 50, 50);
        return img;
    }
    std::vector<uint8_t> pixels;
    lv_img_dsc_t dsc{};
};

TEST_F(motion, an_image_turned_900_lands_on_its_centre_as_the_transposed_picture) {
    lv_obj_t* img = image(picture(8, 4));
    // Angles are in tenths of a degree, so 900 is a quarter turn clockwise.
    lv_img_set_angle(img, 900);
    refresh();
    /* 8 x 4 at (50, 50), centre (54, 52): 4 x 8 from (52, 48); the first row becomes the last column. */
    lv_area_t want = {52, 48, 55, 55};
    // Source (x, y) lands on (55 - y, 48 + x): the row number counts columns from the right edge,
    // the column number counts rows from the top. Source (7, 0) is thus at (55, 55) and source (0,
    // 3) at (52, 48).
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 8; x++) EXPECT_EQ(px(55 - (lv_coord_t)y, 48 + (lv_coord_t)x), src_px(x, y)) << x << "," << y;
    EXPECT_EQ(count(want, 0, true), 0u) << "every pixel of the turned area is drawn";
    // The turned picture still has 4 x 8 = 32 pixels, so all the other screen pixels must be
    // black.
    EXPECT_EQ(count(want, 0, false), (size_t)(W * H - 32)) << "nothing outside it";
    // The angle replaces the earlier one and is not added to it. Source (x, y) now lands on (52 +
    // y, 55 - x), so the corners swap ends compared with the first turn.
    lv_img_set_angle(img, -900);
    refresh();
    EXPECT_EQ(px(52, 48), src_px(7, 0)) << "a quarter turn back: the first row is the first column, upwards";
    EXPECT_EQ(px(52, 55), src_px(0, 0));
    EXPECT_EQ(px(55, 55), src_px(0, 3));
}

TEST_F(motion, zoom_scales_about_the_pivot) {
    lv_obj_t* img = image(picture(8, 8));
    // 256 is the natural size, so 128 halves it: the 8 x 8 image at 50..57 shrinks about its
    // centre (54, 54) to 4 x 4 at 52..55.
    lv_img_set_zoom(img, 128);
    refresh();
    lv_area_t mid = {52, 52, 55, 55};
    EXPECT_EQ(count(mid, 0, true), 0u) << "the middle half is covered";
    EXPECT_EQ(count(mid, 0, false), (size_t)(W * H - 16));
    // Sampling goes through pixel centres: (52.5 - 54) * 2 + 4 = 1 gives source column 1, and
    // (55.5 - 54) * 2 + 4 = 7 gives column 7.
    EXPECT_EQ(px(52, 52), src_px(1, 1));
    EXPECT_EQ(px(55, 55), src_px(7, 7));
    /* A descriptor's pivot is its top-left corner: zoom 512 from there. */
    lv_obj_del(img);
    refresh();
    std::vector<lv_color_t> buf(40 * 40);
    lv_draw_img_dsc_t d;
    lv_draw_img_dsc_init(&d);
    d.zoom = 512;
    lv_area_t at = {10, 10, 17, 17};
    lv_obj_t* canvas = lv_canvas_create(scr);
    lv_canvas_set_buffer(canvas, buf.data(), 40, 40, LV_IMG_CF_TRUE_COLOR);
    lv_canvas_fill_bg(canvas, lv_color_black(), LV_OPA_COVER);
    // dsc still holds the 8 x 8 picture here, since deleting the image object leaves the fixture's
    // descriptor and pixels alone.
    lv_canvas_draw_img(canvas, at.x1, at.y1, &dsc, &d);
    EXPECT_EQ(lv_canvas_get_px(canvas, 10, 10).full & 0xFFFFFF, src_px(0, 0));
    // Doubled from (10, 10), the picture covers 10..25 in both directions. Canvas pixel 25 is (25
    // - 10) / 2 = 7 in the source, and 26 is the first pixel outside.
    EXPECT_EQ(lv_canvas_get_px(canvas, 25, 25).full & 0xFFFFFF, src_px(7, 7));
    EXPECT_EQ(lv_canvas_get_px(canvas, 26, 26).full & 0xFFFFFF, 0u);
}

TEST_F(motion, a_turned_image_stays_inside_its_turned_area_and_the_clip) {
    const lv_img_dsc_t* d = picture(9, 5);
    // The angles cover slanted turns in different quadrants, a straight 270 degrees and a value
    // just short of a full turn.
    for (int16_t angle : {300, 450, 1234, 2700, 3599}) {
        lv_obj_t* img = image(d);
        lv_img_set_angle(img, angle);
        lv_img_set_zoom(img, 300);
        refresh();
        lv_area_t t;
        // The expected box comes from LVGL's own function, so this loop checks that drawing agrees
        // with that box, not that the box itself is right. It needs the same size, angle, zoom and
        // pivot as the image.
        _lv_img_get_transformed_area(&t, 9, 5, angle, 300, &((lv_img_t*)img)->pivot);
        // The box is relative to the image's top-left corner and has to be moved to the image's
        // place on the screen.
        lv_area_move(&t, 50, 50);
        EXPECT_EQ(count(t, 0, false), (size_t)(W * H) - (size_t)lv_area_get_size(&t)) << angle;
        // Area minus black pixels is what was painted. The 9 x 5 picture at 300/256 covers about
        // 45 * 1.37 = 62 pixels, so more than 30 shows that it was really drawn while leaving room
        // for ragged edges.
        EXPECT_GT((size_t)lv_area_get_size(&t) - count(t, 0, true), 30u) << angle;
        // Each angle needs a black screen to start from, so the image is deleted and the screen
        // redrawn before the next one.
        lv_obj_del(img);
        refresh();
    }
    /* Drawn through a clip area that cuts it, nothing lands outside the clip. */
    lv_obj_t* holder = lv_obj_create(scr);
    // Without styles the holder has no background, border or padding: it paints nothing itself,
    // and its child starts exactly at (50, 50).
    lv_obj_remove_style_all(holder);
    lv_obj_set_pos(holder, 50, 50);
    lv_obj_set_size(holder, 6, 3);
    lv_obj_t* img = lv_img_create(holder);
    lv_img_set_src(img, d);
    lv_img_set_angle(img, 450);
    refresh();
    lv_area_t clip = {50, 50, 55, 52};
    // The holder is 6 x 3 = 18 pixels; every pixel outside it must have stayed black.
    EXPECT_EQ(count(clip, 0, false), (size_t)(W * H - 18));
}

/* A background colour that moves over 100 ms into the pressed state and back after a 50 ms delay. */
class transition : public env_t {
  protected:
    void SetUp() override {
        env_t::SetUp();
        lv_style_init(&normal);
        lv_style_init(&pressed);
        // The style of the state being entered supplies the transition. back sits in the normal
        // style and so times the release, with its 50 ms delay; forth sits in the pressed style
        // and times the press.
        lv_style_transition_dsc_init(&back, props, lv_anim_path_linear, 100, 50, nullptr);
        lv_style_transition_dsc_init(&forth, props, lv_anim_path_linear, 100, 0, nullptr);
        lv_style_set_bg_opa(&normal, LV_OPA_COVER);
        lv_style_set_bg_color(&normal, lv_color_hex(0x000000));
        lv_style_set_transition(&normal, &back);
        // 0xC8 is 200 per channel, which gives round numbers on the way: half is 100 (0x64), a
        // quarter is 50 (0x32).
        lv_style_set_bg_color(&pressed, lv_color_hex(0xC8C8C8));
        lv_style_set_transition(&pressed, &forth);
        obj = lv_obj_create(scr);
        lv_obj_add_style(obj, &normal, 0);
        lv_obj_add_style(obj, &pressed, LV_STATE_PRESSED);
    }
    void TearDown() override {
        // The styles are reset after the environment is torn down, because obj refers to them for
        // as long as it exists.
        env_t::TearDown();
        lv_style_reset(&normal);
        lv_style_reset(&pressed);
    }
    // Reads the computed style value, not a drawn pixel, so a running transition shows up here
    // without a redraw. The mask drops the top byte.
    uint32_t bg() { return lv_obj_get_style_bg_color(obj, LV_PART_MAIN).full & 0xFFFFFF; }
    /* Moves the clock and steps the animations at exactly that time. */
    void at(uint32_t ms) {
        run(ms);
        lv_anim_refr_now();
    }

    // The list ends with 0. It is static because the transition descriptors keep a pointer to it.
    static constexpr lv_style_prop_t props[] = {LV_STYLE_BG_COLOR, 0};
    lv_style_t normal, pressed;
    lv_style_transition_dsc_t back, forth;
    lv_obj_t* obj = nullptr;
};

TEST_F(transition, a_state_change_moves_the_listed_properties_over_time) {
    lv_obj_add_state(obj, LV_STATE_PRESSED);
    EXPECT_EQ(bg(), 0x000000u) << "starts from the old look";
    at(50);
    EXPECT_EQ(bg(), 0x646464u) << "half way";
    at(50);
    EXPECT_EQ(bg(), 0xC8C8C8u);
    at(20);
    EXPECT_EQ(bg(), 0xC8C8C8u) << "the state's own value after the end";
    lv_obj_clear_state(obj, LV_STATE_PRESSED);
    at(40);
    EXPECT_EQ(bg(), 0xC8C8C8u) << "held during the delay";
    // 40 + 60 = 100 ms after the release: 50 ms of delay and 50 of the 100 ms of movement, which
    // is half way down from 200 to 100.
    at(60);
    EXPECT_EQ(bg(), 0x646464u);
    at(60);
    EXPECT_EQ(bg(), 0x000000u);
}

TEST_F(transition, a_new_change_starts_from_what_is_shown_and_deletion_mid_way_is_safe) {
    lv_obj_add_state(obj, LV_STATE_PRESSED);
    at(50);
    lv_obj_clear_state(obj, LV_STATE_PRESSED);
    // This uses up exactly the delay, so the way back is about to start from 0x64, the colour
    // shown when the state was cleared.
    at(50);
    EXPECT_EQ(bg(), 0x646464u) << "the delay holds the half-way look";
    at(50);
    EXPECT_EQ(bg(), 0x323232u) << "half way back from half way";
    // Starts one more transition so that an animation is running when the object is deleted 10 ms
    // later.
    lv_obj_add_state(obj, LV_STATE_PRESSED);
    at(10);
    lv_obj_del(obj);
    obj = nullptr;
    at(200); /* the deleted object's transitions are gone (ASan) */
}

/* A list of 30 rows in a 200 px high container: 9 px lines, far more content than fits. */
class throw_ : public env_t {
  protected:
    void SetUp() override {
        env_t::SetUp();
        add_pointer();
        list = lv_obj_create(scr);
        lv_obj_set_pos(list, 10, 20);
        lv_obj_set_size(list, 200, 200);
        lv_obj_set_flex_flow(list, LV_FLEX_FLOW_COLUMN);
        // 30 rows of 40 px are at least 1200 px of content in a 200 px container, which leaves
        // plenty of room for a throw.
        for (int i = 0; i < 30; i++) {
            lv_obj_t* row = lv_obj_create(list);
            lv_obj_set_size(row, 180, 40);
            // The finger lands on a row; with scrolling switched off there, the drag goes to the
            // list.
            lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);
        }
        // Only LV_EVENT_SCROLL_END is logged, so an empty log.codes means that no scroll has ended
        // yet.
        lv_obj_add_event_cb(list, lvt::event_log_t::cb, LV_EVENT_SCROLL_END, &log);
        refresh();
    }
    /* One finger dragged up by dy in 10 px steps, one step per read, then lifted. */
    void drag_up(lv_coord_t dy) {
        // Both ends are included: drag_up(100) reads 11 positions, from y = 200 to y = 100, and
        // the first one is the press.
        for (lv_coord_t y = 0; y <= dy; y += 10) {
            touch({{100, 200 - y}});
            run(10);
        }
        lift();
        run(10);
    }
    lv_obj_t* list = nullptr;
    lvt::event_log_t log;
};

TEST_F(throw_, a_released_drag_keeps_moving_slower_and_stops) {
    drag_up(100);
    lv_coord_t at_release = lv_obj_get_scroll_y(list);
    // The bound is below the 100 px of finger travel, which allows for movement used up before the
    // scroll is recognised.
    EXPECT_GT(at_release, 80);
    EXPECT_TRUE(log.codes.empty()) << "still scrolling";
    std::vector<lv_coord_t> steps;
    // Records the distance of each 10 ms step until the end event arrives, giving up after 400 ms
    // so that a throw without an end fails the next check instead of hanging.
    for (int i = 0; i < 40 && log.codes.empty(); i++) {
        lv_coord_t before = lv_obj_get_scroll_y(list);
        run(10);
        steps.push_back(lv_obj_get_scroll_y(list) - before);
    }
    ASSERT_EQ(log.codes.size(), 1u) << "the scroll ended";
    EXPECT_GT(lv_obj_get_scroll_y(list), at_release + 20) << "it kept moving after the release";
    // Equal neighbouring steps are allowed, since whole pixels round small speed differences away.
    for (size_t i = 1; i < steps.size(); i++) EXPECT_LE(steps[i], steps[i - 1]) << "slows down at " << i;
    lv_coord_t stopped = lv_obj_get_scroll_y(list);
    run(100);
    EXPECT_EQ(lv_obj_get_scroll_y(list), stopped);
    EXPECT_EQ(lv_indev_get_scroll_obj(lv_indev_get_next(nullptr)), nullptr);
}

TEST_F(throw_, a_throw_ends_at_the_content_and_a_new_touch_stops_it) {
    // The target is far past the end, so the position read back afterwards is the largest one the
    // list allows.
    lv_obj_scroll_to_y(list, 100000, LV_ANIM_OFF);
    lv_coord_t max = lv_obj_get_scroll_y(list);
    lv_obj_scroll_by(list, 0, 40, LV_ANIM_OFF); /* 40 px from the end: the drag takes 30, the throw the rest */
    drag_up(40);
    run(300);
    EXPECT_EQ(lv_obj_get_scroll_y(list), max) << "no overshoot";
    // The log has not been cleared since SetUp(), so this one event also covers the two direct
    // jumps above: they must add none.
    EXPECT_EQ(log.codes.size(), 1u);
    lv_obj_scroll_to_y(list, 0, LV_ANIM_OFF);
    log.codes.clear();
    // Returns with the finger lifted and the throw still running, which the touch on the next line
    // interrupts.
    drag_up(60);
    touch({{100, 150}});
    run(10);
    EXPECT_EQ(log.codes.size(), 1u) << "the new touch ended the throw";
    lv_coord_t held = lv_obj_get_scroll_y(list);
    // The finger rests without moving, so the list has to stay where the touch caught it.
    run(50);
    EXPECT_EQ(lv_obj_get_scroll_y(list), held);
    lift();
    run(10);
}

TEST_F(motion, an_open_list_never_scrolls_past_its_first_option) {
    lv_obj_t* d = lv_dropdown_create(scr);
    lv_obj_set_pos(d, 10, 10);
    lv_dropdown_set_options(d, "A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK\nL\nM\nN\nO\nP\nQ\nR\nS\nT");
    lv_dropdown_open(d);
    lv_obj_t* list = lv_dropdown_get_list(d);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(lv_obj_get_scroll_y(list), 0);
    lv_area_t first;
    ASSERT_TRUE(lv_dropdown_get_option_area(d, 0, &first));
    EXPECT_GE(first.y2, list->coords.y1) << "the first option is in the list";
    // Guards the check below: with a list tall enough for all 20 options, a distance of 0 to the
    // bottom would prove nothing.
    ASSERT_GT(lv_obj_get_scroll_bottom(list), 0) << "more options than the list shows";
    lv_dropdown_set_selected(d, 19);
    EXPECT_EQ(lv_obj_get_scroll_bottom(list), 0) << "the last option at the bottom, no further";
}

}  // namespace
}  // namespace test_motion
