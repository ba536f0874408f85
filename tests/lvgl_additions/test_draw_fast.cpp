/* The fast drawing primitives on a draw buffer that covers part of the screen. */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "lvgl_additions/lv_draw_fast.h"
#include "src/lv_private.h"

namespace test_draw_fast {
namespace {

using pixel_set = std::set<std::pair<lv_coord_t, lv_coord_t>>;

/* A 40 x 30 draw buffer covering the screen area (-5, -5) to (34, 24), cleared to 0. */
class draw_fast : public ::testing::Test {
  protected:
    // Also called by the tests between steps: assign sets all 1200 pixels back to 0, and the
    // target is set again to the buffer's current storage.
    void SetUp() override {
        buf.assign((size_t)lv_area_get_width(&buf_area) * (size_t)lv_area_get_height(&buf_area), lv_color_t{});
        _lv_draw_set_target(buf.data(), &buf_area);
    }
    // The drawing target is global to the library, so it is cleared before the buffer it points
    // into is destroyed.
    void TearDown() override { _lv_draw_set_target(nullptr, nullptr); }
    /* The screen points whose pixel is not 0. */
    pixel_set drawn() const {
        pixel_set s;
        lv_coord_t w = lv_area_get_width(&buf_area);
        // Turns a buffer index back into a screen point. With rows of 40, index 0 is (-5, -5) and
        // index 41 is (-4, -4).
        for (size_t i = 0; i < buf.size(); i++)
            if (buf[i].full) s.insert({buf_area.x1 + (lv_coord_t)(i % w), buf_area.y1 + (lv_coord_t)(i / w)});
        return s;
    }
    uint32_t at(lv_coord_t x, lv_coord_t y) const {
        // The point has to lie inside buf_area, as the index is not checked. For (0, 2) it is 7 *
        // 40 + 5 = 285.
        return buf[(size_t)(y - buf_area.y1) * lv_area_get_width(&buf_area) + (size_t)(x - buf_area.x1)].full;
    }
    static pixel_set rect(lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2) {
        pixel_set s;
        for (lv_coord_t y = y1; y <= y2; y++)
            for (lv_coord_t x = x1; x <= x2; x++) s.insert({x, y});
        return s;
    }

    lv_area_t buf_area = {-5, -5, 34, 24};
    // Leaves a margin of five pixels of real buffer on every side, so a pixel drawn outside the
    // clip area shows up in drawn() and does not fall outside the memory.
    lv_area_t clip = {0, 0, 29, 19};
    std::vector<lv_color_t> buf;
};

lv_color32_t red() {
    lv_color32_t c;
    c.full = 0xFFFF0000u;
    return c;
}

TEST_F(draw_fast, points_fill_their_block_inside_the_clip_area) {
    struct {
        lv_point_t pt, size;
        pixel_set want;
    } cases[] = {
        {{0, 0}, {1, 1}, {{0, 0}}},                 /* the clip corner */
        {{29, 19}, {1, 1}, {{29, 19}}},             /* the opposite corner */
        {{-1, 0}, {1, 1}, {}},                      /* just outside */
        {{30, 19}, {1, 1}, {}},
        {{10, 10}, {3, 3}, rect(9, 9, 11, 11)},     /* top-left corner at the point minus half the size */
        {{10, 10}, {4, 2}, rect(8, 9, 11, 10)},
        {{0, 0}, {3, 3}, rect(0, 0, 1, 1)},         /* cut by the clip area */
    };
    for (auto& c : cases) {
        SetUp();
        lv_draw_point_fast(c.pt, c.size, red(), &clip);
        EXPECT_EQ(drawn(), c.want) << c.pt.x << "," << c.pt.y << " size " << c.size.x << "x" << c.size.y;
    }
    // The buffer still holds the last case, which reached only (1, 1), so the pixel read next can
    // come only from this call.
    lv_draw_point_fast({5, 5}, {1, 1}, red(), &clip);
    EXPECT_EQ(at(5, 5), 0xFFFF0000u) << "the whole 32-bit value is stored";
}

TEST_F(draw_fast, rows_and_columns_run_between_the_two_points) {
    lv_draw_line_dsc_t d;
    lv_draw_line_dsc_init(&d);
    d.color.full = 0xFF00FF00u;
    d.width = 5; /* only the colour counts */
    lv_point_t a = {20, 3}, b = {10, 15};
    // The row is taken from the first point and only the column from the second; the ends may come
    // in either order, here 20 before 10.
    lv_draw_hor_line_fast(&a, &b, &clip, &d);
    EXPECT_EQ(drawn(), rect(10, 3, 20, 3));
    SetUp();
    lv_draw_ver_line_fast(&a, &b, &clip, &d);
    EXPECT_EQ(drawn(), rect(20, 3, 20, 15));
    SetUp();
    lv_point_t c = {-10, 2}, e = {40, 2};
    lv_draw_hor_line_fast(&c, &e, &clip, &d);
    EXPECT_EQ(drawn(), rect(0, 2, 29, 2));
}

TEST_F(draw_fast, lines_step_from_point_to_point) {
    lv_draw_line_dsc_t d;
    lv_draw_line_dsc_init(&d);
    d.color.full = 0xFFFFFFFFu;
    struct {
        lv_point_t p1, p2;
        pixel_set want;
    } cases[] = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {{3, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 1}, {0, 0}}},
        {{5, 5}, {5, 5}, {{5, 5}}},
        {{2, 2}, {2, 6}, rect(2, 2, 2, 6)},
        {{-2, 0}, {2, 0}, rect(0, 0, 2, 0)}, /* pixels left of the clip area are skipped */
    };
    for (auto& c : cases) {
        SetUp();
        // The minor coordinate changes only when a whole step is complete. From (0, 0) to (3, 1)
        // the rows are 0, 0, 0, 1, and backwards 1, 1, 1, 0, so the two directions cover different
        // pixels.
        lv_draw_line_fast(&c.p1, &c.p2, &clip, &d);
        EXPECT_EQ(drawn(), c.want) << c.p1.x << "," << c.p1.y << " -> " << c.p2.x << "," << c.p2.y;
    }
}

TEST_F(draw_fast, an_area_half_outside_the_clip_copies_the_inner_half_with_its_own_stride) {
    /* 10 x 4 pixels from x = -5: the left half lies outside the clip area. */
    lv_area_t a = {-5, 2, 4, 5};
    std::vector<lv_color_t> src(40);
    for (size_t i = 0; i < src.size(); i++) src[i].full = 0xFF000000u | (uint32_t)(i + 1);
    lv_draw_fill_area(&a, src.data(), &clip);
    EXPECT_EQ(drawn(), rect(0, 2, 4, 5));
    // Each source pixel holds its index plus 1, so a wrong stride shows at once. Screen point (0,
    // 2) is column 5 of source row 0 and holds 6; (4, 5) is the last pixel and holds 40.
    for (lv_coord_t y = 2; y <= 5; y++)
        for (lv_coord_t x = 0; x <= 4; x++)
            EXPECT_EQ(at(x, y), 0xFF000000u | (uint32_t)((y - 2) * 10 + (x + 5) + 1)) << x << "," << y;
}

TEST_F(draw_fast, nothing_is_drawn_outside_a_refresh) {
    // Takes away the target that SetUp installed. The buffer itself remains, so drawn() can still
    // look for stray pixels.
    _lv_draw_set_target(nullptr, nullptr);
    lv_draw_line_dsc_t d;
    lv_draw_line_dsc_init(&d);
    lv_point_t a = {0, 0}, b = {9, 9};
    lv_draw_point_fast(a, {3, 3}, red(), &clip);
    lv_draw_line_fast(&a, &b, &clip, &d);
    lv_draw_fill_area(&clip, buf.data(), &clip);
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
}  // namespace test_draw_fast
