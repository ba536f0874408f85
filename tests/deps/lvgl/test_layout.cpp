/* Geometry of flex and grid layouts, alignments, padding, gaps and percentage and content sizes. */
#include "lv_test_env.h"

#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace test_layout {
namespace {

using lvt::env_t;

// The size is only requested here. The object's coordinates settle in the next layout pass, so
// callers update the layout before they read a position. LV_SIZE_CONTENT and percentage values
// pass through as well as pixels.
lv_obj_t* plain(lv_obj_t* parent, lv_coord_t w, lv_coord_t h) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_set_size(o, w, h);
    return o;
}

// One flow and alignment with the places it should give. Entry i of x and y belongs to the i-th
// child in creation order, also under the reversed flows, and is measured from the container's
// content area.
struct flex_case_t {
    const char* name;
    lv_flex_flow_t flow;
    lv_flex_align_t main, cross;
    lv_coord_t x[3], y[3];
};

class layout : public env_t {};

// Three 40 x 20 children in a 200 x 100 container leave 80 px free in a row and 40 px in a column.
// Evenly makes four gaps of 80 / 4 = 20, giving 20, 80, 140. Around gives each child 80 / 3 = 26
// with half of it, 13, in front of the first: 13, then 13 + 40 + 26 = 79, then 145. Between makes
// two gaps of 40. Reversed flows put the first child furthest along, so "column end" starts at 100
// - 20 = 80 and goes up.
TEST_F(layout, flex_placements) {
    const flex_case_t cases[] = {
        {"start", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, {0, 40, 80}, {0, 0, 0}},
        {"end", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_START, {80, 120, 160}, {0, 0, 0}},
        {"center", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, {40, 80, 120}, {40, 40, 40}},
        {"evenly", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_SPACE_EVENLY, LV_FLEX_ALIGN_END, {20, 80, 140}, {80, 80, 80}},
        {"around", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_START, {13, 79, 145}, {0, 0, 0}},
        {"between", LV_FLEX_FLOW_ROW, LV_FLEX_ALIGN_SPACE_BETWEEN, LV_FLEX_ALIGN_START, {0, 80, 160}, {0, 0, 0}},
        {"reverse", LV_FLEX_FLOW_ROW_REVERSE, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, {80, 40, 0}, {0, 0, 0}},
        {"column", LV_FLEX_FLOW_COLUMN, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, {80, 80, 80}, {0, 20, 40}},
        {"column end", LV_FLEX_FLOW_COLUMN_REVERSE, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_START, {0, 0, 0}, {80, 60, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_t* cont = plain(scr, 200, 100);
        lv_obj_set_flex_flow(cont, c.flow);
        // The last argument places the tracks, not the children in them. It stays at START, yet
        // centred children are expected at y = (100 - 20) / 2 = 40, so a single unwrapped track
        // has to span the container's whole cross size.
        lv_obj_set_flex_align(cont, c.main, c.cross, LV_FLEX_ALIGN_START);
        lv_obj_t* k[3];
        for (auto& o : k) o = plain(cont, 40, 20);
        lv_obj_update_layout(cont);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(lv_obj_get_x(k[i]), c.x[i]) << "child " << i;
            EXPECT_EQ(lv_obj_get_y(k[i]), c.y[i]) << "child " << i;
        }
        // Deleting the container takes its children along, so the next case starts on a screen
        // without leftovers.
        lv_obj_del(cont);
    }
}

// Checks how growing children divide what the fixed children, padding and gaps leave over. The
// widths of 10 given to b and c play no part in the result, since a growing child takes its share
// instead.
TEST_F(layout, flex_grow_shares_free_space_after_pad_and_gaps) {
    lv_obj_t* cont = plain(scr, 300, 100);
    lv_obj_set_style_pad_all(cont, 10, 0);
    lv_obj_set_style_pad_column(cont, 5, 0);
    lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_ROW);
    lv_obj_t* a = plain(cont, 50, 20);
    lv_obj_t* b = plain(cont, 10, 20);
    lv_obj_t* c = plain(cont, 10, 20);
    lv_obj_t* d = plain(cont, 40, 20);
    lv_obj_set_flex_grow(b, 1);
    lv_obj_set_flex_grow(c, 2);
    lv_obj_update_layout(cont);
    /* content 280, fixed 90, three gaps 15: 175 to share 1:2 */
    EXPECT_EQ(lv_obj_get_width(b), 58);
    // A third of 175 is 58.33, so the shares cannot both be exact. They come out as 58 and 117,
    // which add up to 175 again, and no pixel is lost at the right edge.
    EXPECT_EQ(lv_obj_get_width(c), 117);
    // These are absolute coordinates, which include the padding, and they hold only with the
    // container at the screen's origin. Each start is the previous start plus width plus gap: 10 +
    // 50 + 5 = 65, 65 + 58 + 5 = 128, 128 + 117 + 5 = 250.
    EXPECT_EQ(a->coords.x1, 10);
    EXPECT_EQ(b->coords.x1, 65);
    EXPECT_EQ(c->coords.x1, 128);
    EXPECT_EQ(d->coords.x1, 250);
    // x2 is inclusive: 250 + 40 - 1 = 289, the last pixel before the 10 px of right padding.
    EXPECT_EQ(d->coords.x2, 289);
    EXPECT_EQ(a->coords.y1, 10);
}

// Two children and the gap need 40 + 10 + 40 = 90 of the 100 px. A third would need 140, so it
// opens the next track. The column gap separates children within a track and the row gap separates
// tracks, which puts the second track at 20 + 5 = 25.
TEST_F(layout, flex_wrap_starts_a_new_track) {
    lv_obj_t* cont = plain(scr, 100, 200);
    lv_obj_set_style_pad_column(cont, 10, 0);
    lv_obj_set_style_pad_row(cont, 5, 0);
    lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_ROW_WRAP);
    lv_obj_t* k[4];
    for (auto& o : k) o = plain(cont, 40, 20);
    lv_obj_update_layout(cont);
    const lv_point_t want[] = {{0, 0}, {50, 0}, {0, 25}, {50, 25}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(lv_obj_get_x(k[i]), want[i].x) << i;
        EXPECT_EQ(lv_obj_get_y(k[i]), want[i].y) << i;
    }
}

// The hidden child and the one that ignores the layout stand between a and b, yet b is expected at
// 40, right behind a, so neither takes up room. The ignoring child keeps the position set by hand.
TEST_F(layout, flex_skips_hidden_and_ignored_children) {
    lv_obj_t* cont = plain(scr, 200, 50);
    lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_ROW);
    lv_obj_t* a = plain(cont, 40, 20);
    lv_obj_t* h = plain(cont, 40, 20);
    lv_obj_t* f = plain(cont, 40, 20);
    lv_obj_t* b = plain(cont, 40, 20);
    lv_obj_add_flag(h, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(f, LV_OBJ_FLAG_IGNORE_LAYOUT);
    lv_obj_set_pos(f, 150, 25);
    lv_obj_update_layout(cont);
    EXPECT_EQ(lv_obj_get_x(a), 0);
    EXPECT_EQ(lv_obj_get_x(b), 40);
    EXPECT_EQ(lv_obj_get_x(f), 150);
    EXPECT_EQ(lv_obj_get_y(f), 25);
}

// The gaps take 2 x 10 of the 330 px and the fixed column 100, so 210 px are split 1:2 into 70 and
// 140. The content row is 30 high because a, its tallest child, is.
TEST_F(layout, grid_px_fr_content_spans_and_stretch) {
    // The grid keeps pointers to the track arrays instead of copying them, so they have to outlive
    // it. That is why they are static, here and in the other grid tests.
    static const lv_coord_t cols[] = {100, LV_GRID_FR(1), LV_GRID_FR(2), LV_GRID_TEMPLATE_LAST};
    static const lv_coord_t rows[] = {LV_GRID_CONTENT, 50, LV_GRID_TEMPLATE_LAST};
    lv_obj_t* g = plain(scr, 330, 200);
    lv_obj_set_style_pad_gap(g, 10, 0);
    lv_obj_set_grid_dsc_array(g, cols, rows);
    lv_obj_t* a = plain(g, 30, 30);
    lv_obj_set_grid_cell(a, LV_GRID_ALIGN_START, 0, 1, LV_GRID_ALIGN_START, 0, 1);
    lv_obj_t* b = plain(g, 10, 10);
    lv_obj_set_grid_cell(b, LV_GRID_ALIGN_STRETCH, 1, 2, LV_GRID_ALIGN_START, 0, 1);
    lv_obj_t* c = plain(g, 20, 10);
    lv_obj_set_grid_cell(c, LV_GRID_ALIGN_END, 0, 1, LV_GRID_ALIGN_STRETCH, 1, 1);
    lv_obj_t* d = plain(g, 40, 20);
    lv_obj_set_grid_cell(d, LV_GRID_ALIGN_CENTER, 2, 1, LV_GRID_ALIGN_CENTER, 1, 1);
    lv_obj_update_layout(g);
    /* columns 100, 70, 140 at 0, 110, 190; rows 30 (content), 50 at 0, 40 */
    EXPECT_EQ(lv_obj_get_x(a), 0);
    // A stretched child that spans two columns also covers the gap between them: 70 + 10 + 140 =
    // 220.
    EXPECT_EQ(lv_obj_get_x(b), 110);
    EXPECT_EQ(lv_obj_get_width(b), 220);
    // End alignment in the first column gives 100 - 20 = 80. The second row starts at 30 + 10 =
    // 40, and the stretch replaces the child's own height of 10 with the row's 50.
    EXPECT_EQ(lv_obj_get_x(c), 80);
    EXPECT_EQ(lv_obj_get_y(c), 40);
    EXPECT_EQ(lv_obj_get_height(c), 50);
    // Centred in the last column and row: 190 + (140 - 40) / 2 = 240 and 40 + (50 - 20) / 2 = 55.
    EXPECT_EQ(lv_obj_get_x(d), 240);
    EXPECT_EQ(lv_obj_get_y(d), 55);
}

TEST_F(layout, a_content_row_takes_the_height_of_a_stretched_child_at_its_cell_width) {
    /* The child's label wraps by its width: measured at the column's width it is one line high, and the
     * content-sized grid with a child spanning both rows is as high as that line. */
    static const lv_coord_t cols[] = {LV_GRID_FR(1), LV_GRID_FR(2), LV_GRID_TEMPLATE_LAST};
    static const lv_coord_t rows[] = {LV_GRID_CONTENT, 0, LV_GRID_TEMPLATE_LAST};
    lv_obj_t* g = plain(scr, 240, LV_SIZE_CONTENT);
    // With no gap and a second row of height 0, the child spanning both rows gets exactly the
    // first row's height. A gap would be added to its height and to the grid's.
    lv_obj_set_style_pad_gap(g, 0, 0);
    lv_obj_set_grid_dsc_array(g, cols, rows);
    lv_obj_t* tall = plain(g, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_grid_cell(tall, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, 0, 2);
    lv_obj_t* cell = plain(g, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_grid_cell(cell, LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_CENTER, 0, 1);
    lv_obj_t* label = lv_label_create(cell);
    // The label's width follows from its parent's, while the parent's height follows from how the
    // label wraps. The row height is therefore right only if the cell is measured after the grid
    // has fixed its column width, here 2/3 of 240 = 160.
    lv_obj_set_width(label, lv_pct(100));
    lv_label_set_text(label, "Attenuation");
    lv_obj_update_layout(g);
    const lv_coord_t one_line = lv_font_get_line_height(lv_obj_get_style_text_font(label, LV_PART_MAIN));
    EXPECT_EQ(lv_obj_get_height(label), one_line);
    EXPECT_EQ(lv_obj_get_height(tall), lv_obj_get_height(cell));
    EXPECT_EQ(lv_obj_get_content_height(g), lv_obj_get_height(cell));
}

TEST_F(layout, a_container_that_grows_scrolls_back_where_its_content_leaves_room) {
    lv_obj_t* box = plain(scr, 100, 60);
    lv_obj_set_style_pad_all(box, 0, 0);
    lv_obj_t* wide = plain(box, 150, 20);
    lv_obj_update_layout(box);
    lv_obj_scroll_to_view(wide, LV_ANIM_OFF);
    lv_obj_t* end = plain(box, 10, 10);
    // The second child ends at 140 + 10 = 150, level with the right edge of the wide one, so
    // scrolling to it shows the far end of the content.
    lv_obj_set_x(end, 140);
    lv_obj_scroll_to_view(end, LV_ANIM_OFF);
    EXPECT_GT(lv_obj_get_scroll_x(box), 0);
    // At 130 px the box is still narrower than its 150 px of content, so part of the scroll offset
    // has to remain. At 200 px everything fits and the offset must drop to 0. Without that
    // correction the box would show empty space behind its content.
    lv_obj_set_width(box, 130);
    lv_obj_update_layout(box);
    EXPECT_EQ(lv_obj_get_scroll_x(box), 150 - 130 - 2 * lv_obj_get_style_border_width(box, LV_PART_MAIN));
    lv_obj_set_width(box, 200);
    lv_obj_update_layout(box);
    EXPECT_EQ(lv_obj_get_scroll_x(box), 0);
    // Compares absolute coordinates as well, so that the child itself is known to have moved back
    // and not just the reported offset.
    EXPECT_EQ(wide->coords.x1, box->coords.x1 + lv_obj_get_style_border_width(box, LV_PART_MAIN));
}

// Two 50 px columns in 300 px leave 200 free. Around gives each track 100, half on either side:
// 50, then 50 + 50 + 100 = 200. Evenly makes three gaps of 200 / 3 = 66: 66, then 66 + 50 + 66 =
// 182. Each child sits at the start of its cell, so its x is the track's.
TEST_F(layout, grid_track_alignment) {
    struct {
        lv_grid_align_t align;
        lv_coord_t x0, x1;
    } cases[] = {
        {LV_GRID_ALIGN_START, 0, 50},          {LV_GRID_ALIGN_END, 200, 250},
        {LV_GRID_ALIGN_CENTER, 100, 150},      {LV_GRID_ALIGN_SPACE_AROUND, 50, 200},
        {LV_GRID_ALIGN_SPACE_BETWEEN, 0, 250}, {LV_GRID_ALIGN_SPACE_EVENLY, 66, 182},
    };
    static const lv_coord_t cols[] = {50, 50, LV_GRID_TEMPLATE_LAST};
    static const lv_coord_t rows[] = {20, LV_GRID_TEMPLATE_LAST};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.align);
        lv_obj_t* g = plain(scr, 300, 40);
        lv_obj_set_grid_dsc_array(g, cols, rows);
        lv_obj_set_grid_align(g, c.align, LV_GRID_ALIGN_START);
        lv_obj_t* a = plain(g, 10, 10);
        lv_obj_set_grid_cell(a, LV_GRID_ALIGN_START, 0, 1, LV_GRID_ALIGN_START, 0, 1);
        lv_obj_t* b = plain(g, 10, 10);
        lv_obj_set_grid_cell(b, LV_GRID_ALIGN_START, 1, 1, LV_GRID_ALIGN_START, 0, 1);
        lv_obj_update_layout(g);
        EXPECT_EQ(lv_obj_get_x(a), c.x0);
        EXPECT_EQ(lv_obj_get_x(b), c.x1);
        lv_obj_del(g);
    }
}

// The 10 px padding leaves a content box of 180 x 80 at (10, 10), and the child is 20 x 10. The
// middle is 10 + (180 - 20) / 2 = 90 and 10 + (80 - 10) / 2 = 45, while the far corner is 10 + 160
// = 170 and 10 + 70 = 80.
TEST_F(layout, alignment_inside_the_parent_content_box) {
    struct {
        lv_align_t align;
        lv_coord_t x, y;
    } cases[] = {
        {LV_ALIGN_DEFAULT, 10, 10},     {LV_ALIGN_TOP_LEFT, 10, 10},    {LV_ALIGN_TOP_MID, 90, 10},
        {LV_ALIGN_TOP_RIGHT, 170, 10},  {LV_ALIGN_BOTTOM_LEFT, 10, 80}, {LV_ALIGN_BOTTOM_MID, 90, 80},
        {LV_ALIGN_BOTTOM_RIGHT, 170, 80}, {LV_ALIGN_LEFT_MID, 10, 45},  {LV_ALIGN_RIGHT_MID, 170, 45},
        {LV_ALIGN_CENTER, 90, 45},
    };
    lv_obj_t* p = plain(scr, 200, 100);
    lv_obj_set_style_pad_all(p, 10, 0);
    lv_obj_t* c = plain(p, 20, 10);
    for (const auto& k : cases) {
        lv_obj_align(c, k.align, 0, 0);
        lv_obj_update_layout(c);
        EXPECT_EQ(c->coords.x1, k.x) << "align " << (int)k.align;
        EXPECT_EQ(c->coords.y1, k.y) << "align " << (int)k.align;
    }
    // Offsets are added in screen direction whatever the alignment, so moving inwards from the
    // bottom right takes negative values: 170 - 5 = 165 and 80 - 3 = 77.
    lv_obj_align(c, LV_ALIGN_BOTTOM_RIGHT, -5, -3);
    lv_obj_update_layout(c);
    EXPECT_EQ(c->coords.x1, 165);
    EXPECT_EQ(c->coords.y1, 77);
}

// The base covers x 60 to 99 and y 60 to 79. Outside values put the 20 x 10 child against an edge:
// above at 60 - 10 = 50, below at 80, to the left at 60 - 20 = 40, to the right at 100. Along that
// edge it lines up with the near end, the middle or the far end, for example x = 60, 70 or 80.
TEST_F(layout, align_to_a_sibling_including_outside_values) {
    struct {
        lv_align_t align;
        lv_coord_t x, y;
    } cases[] = {
        {LV_ALIGN_OUT_TOP_LEFT, 60, 50},     {LV_ALIGN_OUT_TOP_MID, 70, 50},
        {LV_ALIGN_OUT_TOP_RIGHT, 80, 50},    {LV_ALIGN_OUT_BOTTOM_LEFT, 60, 80},
        {LV_ALIGN_OUT_BOTTOM_MID, 70, 80},   {LV_ALIGN_OUT_BOTTOM_RIGHT, 80, 80},
        {LV_ALIGN_OUT_LEFT_TOP, 40, 60},     {LV_ALIGN_OUT_LEFT_MID, 40, 65},
        {LV_ALIGN_OUT_LEFT_BOTTOM, 40, 70},  {LV_ALIGN_OUT_RIGHT_TOP, 100, 60},
        {LV_ALIGN_OUT_RIGHT_MID, 100, 65},   {LV_ALIGN_OUT_RIGHT_BOTTOM, 100, 70},
        {LV_ALIGN_CENTER, 70, 65},
    };
    // Renumbering the enum stops the build here, before code that passes alignments as plain
    // numbers could silently change its meaning.
    static_assert(LV_ALIGN_OUT_LEFT_TOP == 16, "numeric align values");
    lv_obj_t* p = plain(scr, 200, 100);
    lv_obj_set_style_pad_all(p, 10, 0);
    lv_obj_t* base = plain(p, 40, 20);
    // The position counts from the parent's content area, so the padding of 10 puts the base at 60
    // on both axes.
    lv_obj_set_pos(base, 50, 50);
    lv_obj_t* c = plain(p, 20, 10);
    for (const auto& k : cases) {
        lv_obj_align_to(c, base, k.align, 0, 0);
        lv_obj_update_layout(c);
        EXPECT_EQ(c->coords.x1, k.x) << "align " << (int)k.align;
        EXPECT_EQ(c->coords.y1, k.y) << "align " << (int)k.align;
    }
    lv_obj_align_to(c, base, LV_ALIGN_OUT_BOTTOM_MID, 3, 4);
    lv_obj_update_layout(c);
    EXPECT_EQ(c->coords.x1, 73);
    EXPECT_EQ(c->coords.y1, 84);
}

// Percentages are taken from the parent's size without its padding: 50 % of 180 = 90 and 25 % of
// 80 = 20.
TEST_F(layout, percentage_sizes_follow_the_parent_content) {
    lv_obj_t* p = plain(scr, 200, 100);
    lv_obj_set_style_pad_all(p, 10, 0);
    lv_obj_t* c = plain(p, lv_pct(50), lv_pct(25));
    lv_obj_t* full = plain(p, lv_pct(100), LV_PCT(100));
    lv_obj_update_layout(p);
    EXPECT_EQ(lv_obj_get_width(c), 90);
    EXPECT_EQ(lv_obj_get_height(c), 20);
    EXPECT_EQ(lv_obj_get_width(full), 180);
    EXPECT_EQ(lv_obj_get_height(full), 80);
    // The children are not touched. Their percentages stay in force and are worked out again from
    // the new content width, 300 - 20 = 280, half of which is 140.
    lv_obj_set_width(p, 300);
    lv_obj_update_layout(p);
    EXPECT_EQ(lv_obj_get_width(c), 140);
    EXPECT_EQ(lv_obj_get_content_width(p), 280);
}

// The children reach from 0 to 40 + 10 = 50 across and to 20 + 10 = 30 down. Padding and border on
// both sides add 2 x (5 + 2) = 14, which makes 64 x 44.
TEST_F(layout, content_size_wraps_children_pad_and_border) {
    lv_obj_t* p = lv_obj_create(scr);
    lv_obj_set_size(p, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_style_pad_all(p, 5, 0);
    lv_obj_set_style_border_width(p, 2, 0);
    plain(p, 30, 10);
    lv_obj_t* b = plain(p, 10, 10);
    lv_obj_set_pos(b, 40, 20);
    lv_obj_update_layout(p);
    EXPECT_EQ(lv_obj_get_width(p), 64);
    EXPECT_EQ(lv_obj_get_height(p), 44);
    /* A button sized by its label grows with the text. */
    lv_obj_t* btn = lv_btn_create(scr);
    lv_obj_t* l = lv_label_create(btn);
    lv_label_set_text(l, "A");
    lv_obj_update_layout(btn);
    lv_coord_t w1 = lv_obj_get_width(btn);
    lv_label_set_text(l, "A much longer text");
    lv_obj_update_layout(btn);
    EXPECT_GT(lv_obj_get_width(btn), w1);
    // Equal widths hold only while the button has neither horizontal padding nor a border.
    EXPECT_EQ(lv_obj_get_width(btn), lv_obj_get_width(l));
}

TEST_F(layout, fixed_width_label_wraps_into_more_lines) {
    lv_obj_t* l = lv_label_create(scr);
    lv_label_set_text(l, "one two three four five six seven eight");
    lv_obj_update_layout(l);
    lv_coord_t one_line = lv_obj_get_height(l);
    lv_obj_set_width(l, 60);
    lv_obj_update_layout(l);
    EXPECT_GE(lv_obj_get_height(l), 3 * one_line);
    EXPECT_EQ(lv_obj_get_width(l), 60);
}

// A limit wins over the requested size: the width of 10 is raised to 40, and the height of 500 is
// cut to half the parent's. A percentage limit refers to the parent just as a percentage size
// does.
TEST_F(layout, min_and_max_sizes_clamp) {
    lv_obj_t* o = plain(scr, 10, 500);
    lv_obj_set_style_min_width(o, 40, 0);
    lv_obj_set_style_max_height(o, lv_pct(50), 0);
    lv_obj_update_layout(o);
    EXPECT_EQ(lv_obj_get_width(o), 40);
    EXPECT_EQ(lv_obj_get_height(o), H / 2);
}

TEST_F(layout, scrolling_moves_children_and_reports_extent) {
    lv_obj_t* p = plain(scr, 100, 100);
    lv_obj_t* c = plain(p, 50, 300);
    lv_obj_update_layout(p);
    // What lies below the visible part: 300 of content less 100 of box.
    EXPECT_EQ(lv_obj_get_scroll_bottom(p), 200);
    lv_obj_scroll_to_y(p, 50, LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(p), 50);
    // Scrolling moves the children's coordinates at once, with no layout pass in between.
    EXPECT_EQ(c->coords.y1, -50);
    EXPECT_EQ(lv_obj_get_scroll_bottom(p), 150);
    // The target is clamped to the extent, so 1000 ends at 300 - 100 = 200.
    lv_obj_scroll_to_y(p, 1000, LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(p), 200);
    // A layout pass after scrolling has to keep the offset and must not put the child back at its
    // unscrolled place.
    lv_obj_update_layout(p);
    EXPECT_EQ(c->coords.y1, -200);
}

/* ---------------------------------------------------------------- laying out again what changed */

/* Every object's area relative to the root, parents before children. */
void areas_below(const lv_obj_t* root, const lv_obj_t* o, std::vector<lv_area_t>& out) {
    // Works on a copy, as moving o->coords itself would shift the live object.
    lv_area_t a = o->coords;
    // Subtracting the root's corner makes trees at different places on the screen comparable: a
    // child 12 px below its root gives 12 wherever the root stands.
    lv_area_move(&a, -root->coords.x1, -root->coords.y1);
    out.push_back(a);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++) areas_below(root, lv_obj_get_child(o, (int32_t)i), out);
}

// The root comes first, at (0, 0), followed by its descendants depth first. Tests rely on that
// order when they pick an area by index.
std::vector<lv_area_t> areas(const lv_obj_t* root) {
    std::vector<lv_area_t> v;
    areas_below(root, root, v);
    return v;
}

// Follows child indexes down from o, so {2, 1} is the second child of the third child. Indexes
// mean the order at the time of the call, which deleting or reordering children changes. Each one
// has to exist, since the result is used as the parent in the next step.
lv_obj_t* child(lv_obj_t* o, std::initializer_list<int32_t> path) {
    for (int32_t i : path) o = lv_obj_get_child(o, i);
    return o;
}

lv_obj_t* label(lv_obj_t* parent, const char* text) {
    lv_obj_t* l = lv_label_create(parent);
    lv_label_set_text(l, text);
    return l;
}

/* A content-sized row: a label, a 30 x 20 box, and a column of two labels under a 16 px font. */
lv_obj_t* row_tree(lv_obj_t* parent) {
    lv_obj_t* row = lv_obj_create(parent);
    lv_obj_set_size(row, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    // The padding of 2 and the gap of 4 are set explicitly, and a test further down computes the
    // position of the first visible child from that padding.
    lv_obj_set_style_pad_all(row, 2, 0);
    lv_obj_set_style_pad_column(row, 4, 0);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    label(row, "ab");
    plain(row, 30, 20);
    lv_obj_t* col = lv_obj_create(row);
    lv_obj_set_size(col, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(col, LV_FLEX_FLOW_COLUMN);
    // Both labels inherit this font from the column. A font set on the row therefore changes the
    // first label but stops at the column.
    lv_obj_set_style_text_font(col, &lv_font_montserrat_16, 0);
    label(col, "x");
    label(col, "yz");
    return row;
}

/* A content-sized row: a label, a 120 x 40 box holding a centred label, a label. */
lv_obj_t* boxed_tree(lv_obj_t* parent) {
    lv_obj_t* row = lv_obj_create(parent);
    lv_obj_set_size(row, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    label(row, "left");
    lv_obj_t* box = plain(row, 120, 40);
    // Centring is stored as an alignment, so the label is centred again whenever its own size or
    // the box's changes.
    lv_obj_center(label(box, "in"));
    label(row, "right");
    return row;
}

/* Two content-sized boxes holding a label each, the second under a 24 px font. */
lv_obj_t* nest_tree(lv_obj_t* parent) {
    lv_obj_t* p = plain(parent, 200, 100);
    lv_obj_set_flex_flow(p, LV_FLEX_FLOW_COLUMN);
    for (int i = 0; i < 2; i++) {
        lv_obj_t* box = lv_obj_create(p);
        lv_obj_set_size(box, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
        label(box, "text");
    }
    // Only the second box has a font of its own. A label moved into it starts to inherit 24 px and
    // has to be measured again, though nothing was set on the label.
    lv_obj_set_style_text_font(child(p, {1}), &lv_font_montserrat_24, 0);
    return p;
}

/* A 200 px row: a box of 50 and a growing box holding a centred label. */
lv_obj_t* grow_tree(lv_obj_t* parent) {
    lv_obj_t* row = plain(parent, 200, 40);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    plain(row, 50, 20);
    // The width of 10 gives way to the free space, 200 - 50 = 150. If the first box is widened to
    // 100, this one shrinks to 100 and its label has to be centred anew.
    lv_obj_t* g = plain(row, 10, 30);
    lv_obj_set_flex_grow(g, 1);
    lv_obj_center(label(g, "mid"));
    return row;
}

/* A grid with a column as wide as its content and a column of 40 behind it. */
lv_obj_t* grid_tree(lv_obj_t* parent) {
    // Static because the grid refers to the arrays by pointer. Trees that exist at the same time
    // share them, so they must not be modified.
    static const lv_coord_t cols[] = {LV_GRID_CONTENT, 40, LV_GRID_TEMPLATE_LAST};
    static const lv_coord_t rows[] = {30, LV_GRID_TEMPLATE_LAST};
    lv_obj_t* g = plain(parent, 250, 40);
    lv_obj_set_grid_dsc_array(g, cols, rows);
    lv_obj_set_grid_cell(label(g, "cell"), LV_GRID_ALIGN_START, 0, 1, LV_GRID_ALIGN_CENTER, 0, 1);
    lv_obj_set_grid_cell(plain(g, 10, 10), LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_STRETCH, 0, 1);
    return g;
}

/* A 100 px box holding a half-width box and a label wrapped at 80 %. */
lv_obj_t* pct_tree(lv_obj_t* parent) {
    lv_obj_t* p = plain(parent, 100, 200);
    plain(p, lv_pct(50), 10);
    lv_obj_t* l = label(p, "one two three four five six");
    // At a parent width of 100 the label wraps at 80 px, at 260 at 208 and at 60 at 48, so a
    // change of the parent's width alters the label's height too.
    lv_obj_set_width(l, lv_pct(80));
    lv_obj_set_y(l, 20);
    return p;
}

using build_t = lv_obj_t* (*)(lv_obj_t*);
using change_t = void (*)(lv_obj_t*);

// A tree and the changes to make to it. Each step runs on two separately built trees, so it has to
// reach its objects through the root it is given. The steps are plain function pointers, which
// only lambdas without captures convert to.
struct relayout_case_t {
    const char* name;
    build_t build;
    std::vector<change_t> steps;  /* applied one by one, each followed by a refresh */
};

class relayout : public env_t {};

/* After each change and refresh, every object sits where it would in the same tree laid out from scratch
 * with all the changes made before its first layout. */
TEST_F(relayout, a_changed_tree_is_laid_out_as_if_built_anew) {
    // Objects refer to a style by pointer, so it has to live longer than they do. The padding
    // applies only in the checked state: adding the style changes no size, and setting the state
    // afterwards does.
    static lv_style_t checked_pad;
    lv_style_init(&checked_pad);
    lv_style_set_pad_left(&checked_pad, 25);
    const relayout_case_t cases[] = {
        {"a longer label text moves its flex siblings", row_tree,
         {[](lv_obj_t* r) { lv_label_set_text(child(r, {0}), "a much longer text"); }}},
        {"a shorter text in a nested column", row_tree, {[](lv_obj_t* r) { lv_label_set_text(child(r, {2, 1}), ""); }}},
        {"padding of the parent", row_tree, {[](lv_obj_t* r) { lv_obj_set_style_pad_all(r, 11, 0); }}},
        {"padding of a content-sized child in the middle", row_tree,
         {[](lv_obj_t* r) { lv_obj_set_style_pad_hor(child(r, {2}), 9, 0); }}},
        {"gap of the parent", row_tree, {[](lv_obj_t* r) { lv_obj_set_style_pad_column(r, 0, 0); }}},
        {"hidden", row_tree, {[](lv_obj_t* r) { lv_obj_add_flag(child(r, {1}), LV_OBJ_FLAG_HIDDEN); }}},
        {"hidden and shown again", row_tree,
         {[](lv_obj_t* r) { lv_obj_add_flag(child(r, {0}), LV_OBJ_FLAG_HIDDEN); },
          [](lv_obj_t* r) { lv_obj_clear_flag(child(r, {0}), LV_OBJ_FLAG_HIDDEN); }}},
        {"an inherited font two levels up", row_tree,
         {[](lv_obj_t* r) { lv_obj_set_style_text_font(r, &lv_font_montserrat_24, 0); }}},
        {"the column's own font", row_tree,
         {[](lv_obj_t* r) { lv_obj_set_style_text_font(child(r, {2}), &lv_font_montserrat_24, 0); }}},
        {"a state whose style pads", row_tree,
         {[](lv_obj_t* r) { lv_obj_add_style(child(r, {2}), &checked_pad, LV_STATE_CHECKED); },
          [](lv_obj_t* r) { lv_obj_add_state(child(r, {2}), LV_STATE_CHECKED); }}},
        {"a child deleted", row_tree, {[](lv_obj_t* r) { lv_obj_del(child(r, {1})); }}},
        {"children reordered", row_tree, {[](lv_obj_t* r) { lv_obj_move_to_index(child(r, {2}), 0); }}},
        {"a box with a label moved under a bigger font", nest_tree,
         {[](lv_obj_t* r) { lv_obj_set_parent(child(r, {0}), child(r, {1})); }}},
        {"the growing box's share changes and comes back", grow_tree,
         {[](lv_obj_t* r) { lv_obj_set_width(child(r, {0}), 100); },
          [](lv_obj_t* r) { lv_obj_set_width(child(r, {0}), 50); }}},
        {"a label in a box of fixed size grows", boxed_tree,
         {[](lv_obj_t* r) { lv_label_set_text(child(r, {1, 0}), "inside"); }}},
        {"a label grows past its box of fixed size", boxed_tree,
         {[](lv_obj_t* r) { lv_label_set_text(child(r, {1, 0}), "a text much wider than its box"); }}},
        {"the box of fixed size widens", boxed_tree, {[](lv_obj_t* r) { lv_obj_set_width(child(r, {1}), 150); }}},
        {"a content column widens with its text", grid_tree,
         {[](lv_obj_t* r) { lv_label_set_text(child(r, {0}), "a longer cell"); }}},
        {"the parent's width under percentages and wrapping", pct_tree,
         {[](lv_obj_t* r) { lv_obj_set_width(r, 260); }, [](lv_obj_t* r) { lv_obj_set_width(r, 60); }}},
    };
    /* Each tree stands in a content-sized column above a box, which moves with the tree's height. */
    auto holder = [this] {
        lv_obj_t* h = lv_obj_create(scr);
        lv_obj_set_size(h, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
        lv_obj_set_flex_flow(h, LV_FLEX_FLOW_COLUMN);
        return h;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_t* live_holder = holder();
        lv_obj_t* live = c.build(live_holder);
        plain(live_holder, 10, 10);
        // The live tree is laid out once before any change, so that the steps act on settled
        // coordinates. Without this it would be as new as the tree it is compared with.
        refresh();
        const std::vector<lv_area_t> before = areas(live_holder);
        for (change_t step : c.steps) {
            step(live);
            // Refreshing after every step makes a round trip pass through its middle state. The
            // growing box, for instance, really shrinks to 100 before it returns to 150.
            refresh();
        }
        lv_obj_t* fresh_holder = holder();
        lv_obj_t* fresh = c.build(fresh_holder);
        plain(fresh_holder, 10, 10);
        for (change_t step : c.steps) step(fresh);
        refresh();
        const std::vector<lv_area_t> got = areas(live_holder), want = areas(fresh_holder);
        // An assertion that ends the test, because the loop below indexes both lists by the size
        // of one.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x1, want[i].x1) << "object " << i;
            EXPECT_EQ(got[i].y1, want[i].y1) << "object " << i;
            EXPECT_EQ(got[i].x2, want[i].x2) << "object " << i;
            EXPECT_EQ(got[i].y2, want[i].y2) << "object " << i;
        }
        /* Every case but a round trip moves or resizes something. */
        if (c.steps.size() == 1) {
            // Deleting a child shortens the list, so only the part both lists have is compared.
            const size_t n = std::min(before.size(), got.size()) * sizeof(lv_area_t);
            EXPECT_NE(memcmp(before.data(), got.data(), n), 0);
        }
        lv_obj_del(live_holder);
        lv_obj_del(fresh_holder);
    }
}

/* The sizes a row settles to are the ones the changes ask for, not just the same as a fresh tree's. */
TEST_F(relayout, a_growing_label_pushes_its_sibling_and_widens_the_row) {
    lv_obj_t* row = row_tree(scr);
    refresh();
    lv_obj_t* l = child(row, {0});
    lv_obj_t* box = child(row, {1});
    const lv_coord_t box_x = box->coords.x1, row_w = lv_obj_get_width(row), l_w = lv_obj_get_width(l);
    lv_label_set_text(l, "ab ab ab");
    refresh();
    const lv_coord_t grown = lv_obj_get_width(l) - l_w;
    EXPECT_GT(grown, 0);
    // The label's left edge stays put, so its growth appears unchanged in the box's position and,
    // as the row is sized by its content, in the row's width.
    EXPECT_EQ(box->coords.x1, box_x + grown);
    EXPECT_EQ(lv_obj_get_width(row), row_w + grown);
    /* Hiding the label closes the gap it and its column gap took. */
    lv_obj_add_flag(l, LV_OBJ_FLAG_HIDDEN);
    refresh();
    // Only the row's left padding of 2 remains in front of the box. Before, the label's width and
    // the gap of 4 came on top.
    EXPECT_EQ(box->coords.x1, row->coords.x1 + 2);
}

/* Counts the layout pass's work on the objects it is added to: measuring a content size and refreshing
 * the drawn extent happen once per object laid out or placed again. */
struct layout_work_t {
    int self_size = 0, ext = 0;
    // Static, as the event system takes a plain function. The counter to update arrives as user
    // data, and events other than the two counted ones leave it untouched.
    static void cb(lv_event_t* e) {
        auto* w = (layout_work_t*)lv_event_get_user_data(e);
        if (lv_event_get_code(e) == LV_EVENT_GET_SELF_SIZE) w->self_size++;
        if (lv_event_get_code(e) == LV_EVENT_REFR_EXT_DRAW_SIZE) w->ext++;
    }
    // Covers the object and the descendants it has at this moment; children created later are not
    // counted. The objects keep this counter's address, so it must stay where it is for as long as
    // they can be laid out. An object may report to several counters.
    void watch(lv_obj_t* o) {
        lv_obj_add_event_cb(o, cb, LV_EVENT_ALL, this);
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++) watch(lv_obj_get_child(o, (int32_t)i));
    }
    int total() const { return self_size + ext; }
};

/* A box whose size does not follow from its content keeps a change inside it: the box's siblings are not
 * measured again and stay where they are; the label is centred anew. */
TEST_F(relayout, a_change_inside_a_box_of_fixed_size_is_laid_out_inside_it) {
    lv_obj_set_flex_flow(scr, LV_FLEX_FLOW_COLUMN);
    lv_obj_t* top = row_tree(scr);
    lv_obj_t* row = boxed_tree(scr);
    refresh();
    layout_work_t outside;
    outside.watch(top);
    // Only the box's two neighbours are added, one by one. Watching the whole row would also count
    // the label that is meant to be measured again.
    lv_obj_add_event_cb(child(row, {0}), layout_work_t::cb, LV_EVENT_ALL, &outside);
    lv_obj_add_event_cb(child(row, {2}), layout_work_t::cb, LV_EVENT_ALL, &outside);
    const std::vector<lv_area_t> before = areas(row);
    lv_obj_t* box = child(row, {1});
    lv_obj_t* in = child(box, {0});
    lv_label_set_text(in, "in the box");
    refresh();
    EXPECT_EQ(outside.self_size, 0);
    const std::vector<lv_area_t> after = areas(row);
    // Depth-first indexes of the row: 0 is the row, 1 the left label, 2 the box, 3 the label
    // inside it and 4 the right label. Number 3 is left out because it is the one that changes.
    for (size_t i : {size_t(0), size_t(1), size_t(2), size_t(4)})
        EXPECT_EQ(memcmp(&before[i], &after[i], sizeof(lv_area_t)), 0) << "object " << i;
    // Coordinates are inclusive, so the old width is x2 - x1 + 1.
    EXPECT_GT(lv_obj_get_width(in), before[3].x2 - before[3].x1 + 1);
    EXPECT_EQ((in->coords.x1 + in->coords.x2) / 2, (box->coords.x1 + box->coords.x2) / 2);
}

TEST_F(relayout, passes_without_a_size_change_do_no_layout_work) {
    static lv_style_t pressed_color;
    lv_style_init(&pressed_color);
    lv_style_set_bg_color(&pressed_color, lv_color_hex(0x00ff00));
    lv_obj_t* rows[3];
    for (auto& r : rows) r = row_tree(scr);
    lv_obj_set_flex_flow(scr, LV_FLEX_FLOW_COLUMN);
    // The style is attached before the first refresh, so that later only the change of state is
    // observed and not the adding of a style.
    lv_obj_add_style(child(rows[1], {1}), &pressed_color, LV_STATE_PRESSED);
    refresh();
    layout_work_t w;
    w.watch(scr);
    const struct {
        const char* name;
        void (*change)(lv_obj_t** rows);
    } quiet[] = {
        {"nothing", [](lv_obj_t**) {}},
        {"a colour", [](lv_obj_t** r) { lv_obj_set_style_bg_color(child(r[0], {1}), lv_color_hex(0xff0000), 0); }},
        {"the same text again", [](lv_obj_t** r) { lv_label_set_text(child(r[2], {0}), "ab"); }},
        {"a state styled by colour only", [](lv_obj_t** r) { lv_obj_add_state(child(r[1], {1}), LV_STATE_PRESSED); }},
    };
    for (const auto& q : quiet) {
        SCOPED_TRACE(q.name);
        q.change(rows);
        // Reset after the change and before the refresh, so that only work done by the pass itself
        // counts. Assigning a new value keeps the counter's address, which the watched objects
        // hold.
        w = layout_work_t{};
        refresh();
        EXPECT_EQ(w.total(), 0);
    }
    /* A new text measures that label again, and no label of the other rows. */
    layout_work_t others;
    // The outer rows now report to both counters: w sees every object on the screen, others just
    // these two rows.
    others.watch(rows[0]);
    others.watch(rows[2]);
    // Here the reset comes before the change, so measuring done while the text is being set counts
    // as well.
    w = layout_work_t{};
    lv_label_set_text(child(rows[1], {2, 0}), "a new text");
    refresh();
    EXPECT_GT(w.self_size, 0);
    // Only measuring is ruled out for the other rows. Their count of extent refreshes is not
    // checked.
    EXPECT_EQ(others.self_size, 0);
}

}  // namespace
}  // namespace test_layout
