/* Styles, events, deletion, drawing, dirty areas, timers, the linked list and colours. */
#include "lv_test_env.h"

#include <thread>

namespace test_core {
namespace {

using lvt::env_t;
using lvt::event_log_t;

class core : public env_t {};

// The opaque background is needed because a plain object's background is transparent by default.
// Both values are local styles, so they win over shared styles for the same state. The position is
// relative to the parent.
lv_obj_t* box(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t rgb) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_bg_color(o, lv_color_hex(rgb), 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
    return o;
}

TEST_F(core, style_precedence_local_newer_state_and_inheritance) {
    // LVGL keeps pointers to added styles and does not copy them, so they must outlive the
    // objects; static storage ensures that.
    static lv_style_t red, blue, pressed;
    lv_style_init(&red);
    lv_style_set_bg_color(&red, lv_color_hex(0xFF0000));
    lv_style_set_text_color(&red, lv_color_hex(0x123456));
    lv_style_init(&blue);
    lv_style_set_bg_color(&blue, lv_color_hex(0x0000FF));
    lv_style_init(&pressed);
    lv_style_set_bg_color(&pressed, lv_color_hex(0x00FF00));
    lv_obj_t* o = lv_obj_create(scr);
    // The mask drops the alpha byte, which lv_color_hex sets to 0xFF.
    auto bg = [&] { return lv_obj_get_style_bg_color(o, LV_PART_MAIN).full & 0xFFFFFF; };
    EXPECT_EQ(bg(), 0xFFFFFFu) << "default";
    lv_obj_add_style(o, &red, 0);
    EXPECT_EQ(bg(), 0xFF0000u);
    lv_obj_add_style(o, &blue, 0);
    EXPECT_EQ(bg(), 0x0000FFu) << "the newer shared style wins";
    lv_obj_set_style_bg_color(o, lv_color_hex(0x111111), 0);
    EXPECT_EQ(bg(), 0x111111u) << "local wins over shared";
    lv_obj_add_style(o, &pressed, LV_STATE_PRESSED);
    EXPECT_EQ(bg(), 0x111111u);
    lv_obj_add_state(o, LV_STATE_PRESSED);
    EXPECT_EQ(bg(), 0x00FF00u) << "a matching state style wins over the default state";
    lv_obj_set_style_bg_color(o, lv_color_hex(0x222222), LV_STATE_PRESSED);
    EXPECT_EQ(bg(), 0x222222u);
    lv_obj_clear_state(o, LV_STATE_PRESSED);
    EXPECT_EQ(bg(), 0x111111u);
    /* Parts are separate. */
    lv_obj_set_style_bg_color(o, lv_color_hex(0x333333), LV_PART_SCROLLBAR);
    EXPECT_EQ(lv_obj_get_style_bg_color(o, LV_PART_SCROLLBAR).full & 0xFFFFFF, 0x333333u);
    EXPECT_EQ(bg(), 0x111111u);
    /* Text colour is inherited from the parent; the background is not. */
    lv_obj_t* child = lv_obj_create(o);
    // The colour comes from red, although blue was added later: blue sets no text colour, so the
    // search goes on to the older style.
    EXPECT_EQ(lv_obj_get_style_text_color(child, LV_PART_MAIN).full & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(lv_obj_get_style_bg_color(child, LV_PART_MAIN).full & 0xFFFFFF, 0xFFFFFFu);
    lv_obj_remove_style(o, &blue, 0);
    lv_obj_remove_local_style_prop(o, LV_STYLE_BG_COLOR, 0);
    // With blue and the local colour gone, red is the one left for the default state. The local
    // pressed colour still exists but does not apply, as the state was cleared.
    EXPECT_EQ(bg(), 0xFF0000u);
    lv_obj_remove_style_all(o);
    EXPECT_EQ(bg(), 0xFFFFFFu);
    EXPECT_EQ(lv_obj_get_style_text_color(child, LV_PART_MAIN).full & 0xFFFFFF, 0x000000u);
}

TEST_F(core, events_bubble_and_stop) {
    lv_obj_t* p = lv_obj_create(scr);
    lv_obj_t* c = lv_obj_create(p);
    event_log_t pl, cl;
    lv_obj_add_event_cb(p, event_log_t::cb, LV_EVENT_VALUE_CHANGED, &pl);
    lv_obj_add_event_cb(c, event_log_t::cb, LV_EVENT_VALUE_CHANGED, &cl);
    lv_event_send(c, LV_EVENT_VALUE_CHANGED, nullptr);
    EXPECT_EQ(cl.codes.size(), 1u);
    EXPECT_EQ(pl.codes.size(), 0u);
    lv_obj_add_flag(c, LV_OBJ_FLAG_EVENT_BUBBLE);
    lv_event_send(c, LV_EVENT_VALUE_CHANGED, nullptr);
    ASSERT_EQ(pl.codes.size(), 1u);
    EXPECT_EQ(pl.targets[0], c) << "the target stays the original object";
    /* User data and filters. */
    int hits = 0;
    lv_obj_add_event_cb(c, [](lv_event_t* e) { ++*(int*)lv_event_get_user_data(e); }, LV_EVENT_READY, &hits);
    lv_event_send(c, LV_EVENT_VALUE_CHANGED, nullptr);
    lv_event_send(c, LV_EVENT_READY, nullptr);
    EXPECT_EQ(hits, 1);
    // Three VALUE_CHANGED events have been sent to c so far. READY is not recorded, because this
    // callback was registered for VALUE_CHANGED alone.
    EXPECT_EQ(cl.codes.size(), 3u);
    EXPECT_TRUE(lv_obj_remove_event_cb(c, event_log_t::cb));
    lv_event_send(c, LV_EVENT_VALUE_CHANGED, nullptr);
    EXPECT_EQ(cl.codes.size(), 3u);
    /* A handler may stop the bubbling. */
    lv_obj_add_event_cb(c, [](lv_event_t* e) { lv_event_stop_bubbling(e); }, LV_EVENT_VALUE_CHANGED, nullptr);
    // Without its own recorder c still bubbled the last event, so the parent has three entries
    // here. The next send must not add a fourth.
    size_t before = pl.codes.size();
    lv_event_send(c, LV_EVENT_VALUE_CHANGED, nullptr);
    EXPECT_EQ(pl.codes.size(), before);
}

TEST_F(core, deleting_a_parent_from_a_child_callback_is_reported) {
    lv_obj_t* p = lv_obj_create(scr);
    lv_obj_t* c = lv_obj_create(p);
    lv_obj_add_event_cb(c, [](lv_event_t* e) { lv_obj_del(lv_obj_get_parent(lv_event_get_target(e))); },
                        LV_EVENT_REFRESH, nullptr);
    // The callback deletes p and with it c, the very object the event is running on. LV_RES_INV
    // tells the sender that its object is gone and must not be used again.
    EXPECT_EQ(lv_event_send(c, LV_EVENT_REFRESH, nullptr), LV_RES_INV);
    // p is a dangling pointer now. lv_obj_is_valid searches the object trees for it instead of
    // reading through it.
    EXPECT_FALSE(lv_obj_is_valid(p));
    EXPECT_EQ(lv_obj_get_child_cnt(scr), 0u);
}

TEST_F(core, delete_handlers_see_children_and_tree_operations_keep_order) {
    lv_obj_t* p = lv_obj_create(scr);
    lv_obj_t* a = lv_obj_create(p);
    lv_obj_t* b = lv_obj_create(p);
    lv_obj_t* c = lv_obj_create(p);
    EXPECT_EQ(lv_obj_get_index(b), 1u);
    // The foreground is the end of the child list, drawn last: a, b, c becomes b, c, a. Index -1
    // counts from the end.
    lv_obj_move_foreground(a);
    EXPECT_EQ(lv_obj_get_child(p, 0), b);
    EXPECT_EQ(lv_obj_get_child(p, -1), a);
    lv_obj_move_background(a);
    EXPECT_EQ(lv_obj_get_child(p, 0), a);
    EXPECT_EQ(lv_obj_get_child(p, 3), nullptr);
    // Moved out of p, c survives the lv_obj_clean below, which is why two deletions are expected.
    lv_obj_set_parent(c, scr);
    EXPECT_EQ(lv_obj_get_parent(c), scr);
    EXPECT_EQ(lv_obj_get_child_cnt(p), 2u);
    int deleted = 0;
    for (lv_obj_t* o : {a, b})
        lv_obj_add_event_cb(o, [](lv_event_t* e) { ++*(int*)lv_event_get_user_data(e); }, LV_EVENT_DELETE, &deleted);
    lv_obj_clean(p);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(lv_obj_get_child_cnt(p), 0u);
    EXPECT_TRUE(lv_obj_check_type(p, &lv_obj_class));
    EXPECT_FALSE(lv_obj_check_type(p, &lv_btn_class));
    lv_obj_t* btn = lv_btn_create(scr);
    EXPECT_TRUE(lv_obj_has_class(btn, &lv_obj_class));
    lv_obj_set_user_data(btn, &deleted);
    EXPECT_EQ(lv_obj_get_user_data(btn), &deleted);
    /* Tree walk: skip a subtree, stop early. */
    lv_obj_t* q = lv_obj_create(p);
    lv_obj_create(q);
    lv_obj_create(p);
    // The walk callbacks take no captures, as they must convert to plain function pointers, so
    // their result goes into a static vector that is cleared before use.
    static std::vector<lv_obj_t*> seen;
    seen.clear();
    lv_obj_set_user_data(q, q);
    lv_obj_tree_walk(p, [](lv_obj_t* o, void*) {
        seen.push_back(o);
        // q carries itself as user data, which marks it here. The walk sees p, q and q's sibling
        // but not q's child, so three objects.
        return o->user_data == o ? LV_OBJ_TREE_WALK_SKIP_CHILDREN : LV_OBJ_TREE_WALK_NEXT;
    }, nullptr);
    EXPECT_EQ(seen.size(), 3u);
    seen.clear();
    lv_obj_tree_walk(p, [](lv_obj_t* o, void*) {
        seen.push_back(o);
        return LV_OBJ_TREE_WALK_END;
    }, nullptr);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(core, a_theme_styles_new_objects_by_class) {
    static lv_style_t btn_style, pressed_style;
    lv_style_init(&btn_style);
    lv_style_set_bg_color(&btn_style, lv_color_hex(0x445566));
    lv_style_set_bg_opa(&btn_style, LV_OPA_COVER);
    lv_style_init(&pressed_style);
    lv_style_set_bg_color(&pressed_style, lv_color_hex(0x778899));
    static lv_theme_t th;
    // A static keeps its value when the test is repeated in one process, so it is reset by hand.
    th = lv_theme_t{};
    th.color_primary = lv_color_hex(0x0000AA);
    th.apply_cb = [](lv_theme_t*, lv_obj_t* obj) {
        if (lv_obj_check_type(obj, &lv_btn_class)) {
            lv_obj_add_style(obj, &btn_style, 0);
            lv_obj_add_style(obj, &pressed_style, LV_STATE_PRESSED);
        }
    };
    lv_disp_set_theme(disp, &th);
    lv_obj_t* b = lv_btn_create(scr);
    lv_obj_t* o = lv_obj_create(scr);
    EXPECT_EQ(lv_obj_get_style_bg_color(b, LV_PART_MAIN).full & 0xFFFFFF, 0x445566u);
    EXPECT_EQ(lv_obj_get_style_bg_opa(o, LV_PART_MAIN), LV_OPA_TRANSP);
    lv_obj_add_state(b, LV_STATE_PRESSED);
    EXPECT_EQ(lv_obj_get_style_bg_color(b, LV_PART_MAIN).full & 0xFFFFFF, 0x778899u);
    EXPECT_EQ(lv_theme_get_color_primary(b).full & 0xFFFFFF, 0x0000AAu);
    /* Changing a shared style and reporting it redraws its users. */
    lv_obj_clear_state(b, LV_STATE_PRESSED);
    lv_obj_set_size(b, 20, 20);
    refresh();
    EXPECT_EQ(px(b->coords.x1 + 5, b->coords.y1 + 5), 0x445566u);
    lv_style_set_bg_color(&btn_style, lv_color_hex(0x00FF00));
    // LVGL cannot notice a write into a shared style. Without this report the button would not be
    // marked dirty and the old colour would stay on the display.
    lv_obj_report_style_change(&btn_style);
    refresh();
    EXPECT_EQ(px(b->coords.x1 + 5, b->coords.y1 + 5), 0x00FF00u);
    lv_disp_set_theme(disp, nullptr);
}

TEST_F(core, opacity_applies_to_children) {
    lv_obj_t* p = box(scr, 10, 10, 40, 40, 0xFFFFFF);
    lv_obj_t* c = box(p, 0, 0, 20, 20, 0xFFFFFF);
    lv_obj_set_style_opa(p, LV_OPA_50, 0);
    refresh();
    uint32_t v = px(c->coords.x1 + 2, c->coords.y1 + 2);
    /* Half-transparent parent over black, then the half-transparent child over it. */
    EXPECT_NEAR((double)(v & 0xFF), 191.0, 3.0);
}

TEST_F(core, screens_load_and_layers_draw_on_top) {
    lv_obj_t* s2 = lv_obj_create(nullptr);
    lv_obj_set_style_bg_color(s2, lv_color_hex(0x0000FF), 0);
    lv_obj_set_style_bg_opa(s2, LV_OPA_COVER, 0);
    lv_obj_t* pop = box(lv_layer_top(), 0, 0, 10, 10, 0xFF0000);
    lv_obj_t* sys = box(lv_layer_sys(), 5, 5, 10, 10, 0x00FF00);
    refresh();
    EXPECT_EQ(px(100, 100), 0x000000u);
    EXPECT_EQ(px(2, 2), 0xFF0000u);
    // Both boxes cover this point: the red one spans 0 to 9 and the green one 5 to 14.
    EXPECT_EQ(px(7, 7), 0x00FF00u) << "the system layer is above the top layer";
    lv_scr_load(s2);
    EXPECT_EQ(lv_scr_act(), s2);
    refresh();
    EXPECT_EQ(px(100, 100), 0x0000FFu);
    EXPECT_EQ(px(2, 2), 0xFF0000u) << "layers stay over every screen";
    lv_obj_del(scr);
    // The fixture's own screen was just deleted, so scr is pointed at the live one.
    scr = s2;
    // The deletion waits for the next timer handling, so the object is still valid right after the
    // call and gone after run(10).
    lv_obj_del_async(pop);
    EXPECT_TRUE(lv_obj_is_valid(pop));
    run(10);
    EXPECT_FALSE(lv_obj_is_valid(pop));
    refresh();
    EXPECT_EQ(px(2, 2), 0x0000FFu);
    EXPECT_TRUE(lv_obj_is_valid(sys));
}

TEST_F(core, hidden_objects_are_not_drawn) {
    lv_obj_t* o = box(scr, 10, 10, 30, 30, 0xFF0000);
    refresh();
    lv_area_t a = o->coords;
    EXPECT_EQ(count(a, 0xFF0000, true), 900u);
    lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    refresh();
    EXPECT_EQ(count(a, 0xFF0000, true), 0u);
    lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
    refresh();
    EXPECT_EQ(count(a, 0xFF0000, true), 900u);
}

TEST_F(core, children_are_clipped_to_their_parent_and_drawn_in_order) {
    lv_obj_t* p = box(scr, 20, 20, 40, 40, 0x0000FF);
    // On the display the parent spans 20 to 59 and the child 50 to 89, so the child shows from 50
    // to 59 and (60, 60) stays black. The red box at 50 to 54 lies over that visible corner.
    lv_obj_t* c = box(p, 30, 30, 40, 40, 0x00FF00);
    box(scr, 50, 50, 5, 5, 0xFF0000);
    refresh();
    lv_area_t pa = p->coords;
    EXPECT_EQ(px(pa.x2, pa.y2), 0x00FF00u);
    EXPECT_EQ(px(pa.x2 + 1, pa.y2 + 1), 0x000000u) << "the child does not spill out of its parent";
    EXPECT_EQ(px(52, 52), 0xFF0000u) << "a later sibling of the parent covers the child";
    (void)c;
}

TEST_F(core, borders_sides_and_outline) {
    lv_obj_t* o = box(scr, 100, 100, 40, 30, 0x000010);
    lv_obj_set_style_border_width(o, 3, 0);
    lv_obj_set_style_border_color(o, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_style_border_side(o, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT, 0);
    lv_obj_set_style_outline_width(o, 2, 0);
    lv_obj_set_style_outline_pad(o, 1, 0);
    lv_obj_set_style_outline_color(o, lv_color_hex(0x00FF00), 0);
    refresh();
    // The box covers x 100 to 139 and y 100 to 129. A border of 3 fills rows 100 to 102, so 103 is
    // background. To the left, column 99 is the pad, 98 and 97 are the outline and 96 is
    // untouched.
    EXPECT_EQ(px(100, 100), 0xFFFFFFu);
    EXPECT_EQ(px(120, 102), 0xFFFFFFu);
    EXPECT_EQ(px(120, 103), 0x000010u);
    EXPECT_EQ(px(139, 120), 0x000010u) << "no right border";
    EXPECT_EQ(px(120, 129), 0x000010u) << "no bottom border";
    EXPECT_EQ(px(98, 110), 0x00FF00u) << "outline outside the pad";
    EXPECT_EQ(px(99, 110), 0x000000u) << "pad between box and outline";
    EXPECT_EQ(px(96, 110), 0x000000u);
}

TEST_F(core, transform_width_grows_the_drawn_box_only) {
    lv_obj_t* o = box(scr, 100, 100, 20, 20, 0xFF00FF);
    // The width is added on both sides: x 100 to 119 is drawn as 95 to 124 while pressed.
    lv_obj_set_style_transform_width(o, 5, LV_STATE_PRESSED);
    refresh();
    EXPECT_EQ(px(97, 110), 0x000000u);
    lv_obj_add_state(o, LV_STATE_PRESSED);
    refresh();
    EXPECT_EQ(px(95, 110), 0xFF00FFu);
    EXPECT_EQ(px(124, 110), 0xFF00FFu);
    EXPECT_EQ(lv_obj_get_width(o), 20) << "the layout size stays";
    lv_obj_clear_state(o, LV_STATE_PRESSED);
    refresh();
    EXPECT_EQ(px(95, 110), 0x000000u) << "the grown area is redrawn when it shrinks back";
}

TEST_F(core, label_ink_stays_inside_its_box) {
    lv_obj_t* l = lv_label_create(scr);
    lv_label_set_text(l, "Hello 中文 " LV_SYMBOL_OK " Größe");
    lv_obj_set_style_text_color(l, lv_color_hex(0xFFFFFF), 0);
    lv_obj_set_pos(l, 40, 40);
    refresh();
    lv_area_t a = l->coords;
    EXPECT_GT(lv_area_get_width(&a), 50);
    size_t inside = 0, outside = 0;
    for (lv_coord_t y = 0; y < H; y++)
        for (lv_coord_t x = 0; x < W; x++) {
            bool in = x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2;
            // The screen is black and nothing else is on it, so a pixel that is not zero is ink of
            // the label.
            if (px(x, y) != 0) (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 100u);
    EXPECT_EQ(outside, 0u);
    /* Ink in the right part too: the CJK and symbol glyphs were found. */
    size_t right = 0;
    for (lv_coord_t y = a.y1; y <= a.y2; y++)
        for (lv_coord_t x = a.x1 + lv_area_get_width(&a) / 2; x <= a.x2; x++) right += px(x, y) != 0;
    EXPECT_GT(right, 50u);
}

TEST_F(core, dirty_areas_are_merged_and_flushed) {
    lv_obj_t* a = box(scr, 10, 10, 20, 20, 0x101010);
    lv_obj_t* b = box(scr, 30, 10, 20, 20, 0x202020);
    lv_obj_t* far = box(scr, 200, 150, 10, 10, 0x303030);
    refresh();
    flushes.clear();
    refresh();
    EXPECT_TRUE(flushes.empty()) << "nothing changed, nothing flushed";

    lv_obj_set_style_bg_color(a, lv_color_hex(0xFF0000), 0);
    refresh();
    ASSERT_EQ(flushes.size(), 1u);
    // Areas can be compared byte by byte, as they are four coordinates of one type with no gaps.
    EXPECT_EQ(memcmp(&flushes[0].area, &a->coords, sizeof(lv_area_t)), 0);
    EXPECT_EQ(px(15, 15), 0xFF0000u);

    flushes.clear();
    lv_obj_set_style_bg_color(a, lv_color_hex(0x00FF00), 0);
    lv_obj_set_style_bg_color(b, lv_color_hex(0x00FF00), 0);
    lv_obj_set_style_bg_color(far, lv_color_hex(0x00FF00), 0);
    refresh();
    ASSERT_EQ(flushes.size(), 2u) << "touching areas join, the far one stays apart";
    // a spans x 10 to 29 and b 30 to 49. They touch without overlapping, and the joined area
    // covers both with no spare pixels.
    lv_area_t joined = {10, 10, 49, 29};
    EXPECT_EQ(memcmp(&flushes[0].area, &joined, sizeof(lv_area_t)), 0);
    EXPECT_EQ(memcmp(&flushes[1].area, &far->coords, sizeof(lv_area_t)), 0);

    flushes.clear();
    lv_obj_set_pos(a, 100, 100);
    refresh();
    EXPECT_EQ(px(15, 15), 0x000000u) << "the old place is redrawn";
    EXPECT_EQ(px(105, 105), 0x00FF00u);

    flushes.clear();
    // Each area is 3 pixels wide and they start 7 apart, so gaps of 4 keep them from joining and
    // the number of areas really grows to 40.
    for (int i = 0; i < 40; i++) {
        lv_area_t s = {(lv_coord_t)(i * 7), 200, (lv_coord_t)(i * 7 + 2), 202};
        lv_obj_invalidate_area(scr, &s);
    }
    refresh();
    ASSERT_EQ(flushes.size(), 1u) << "too many areas: the whole screen";
    lv_area_t full = {0, 0, W - 1, H - 1};
    EXPECT_EQ(memcmp(&flushes[0].area, &full, sizeof(lv_area_t)), 0);
}

TEST_F(core, small_draw_buffer_flushes_in_strips) {
    lv_disp_draw_buf_t* db = lv_disp_get_draw_buf(disp);
    uint32_t old = db->size;
    // The size counts pixels, so the buffer now holds 10 full rows. The 35 dirty rows go out as
    // 10, 10, 10 and 5, which puts the last strip at rows 30 to 34.
    db->size = W * 10;
    lv_obj_t* o = box(scr, 0, 0, W, 35, 0xABCDEF);
    refresh();
    db->size = old;
    ASSERT_EQ(flushes.size(), 4u);
    EXPECT_EQ(flushes[3].area.y1, 30);
    EXPECT_EQ(flushes[3].area.y2, 34);
    EXPECT_EQ(px(W - 1, 34), 0xABCDEFu);
    (void)o;
}

TEST_F(core, draw_events_carry_the_clip_area) {
    lv_obj_t* o = box(scr, 10, 10, 50, 50, 0x000000);
    static lv_area_t seen;
    lv_obj_add_event_cb(
        o,
        [](lv_event_t* e) {
            // The box was the one dirty object, so the clip area equals its coordinates. It is
            // copied, because the event's data is valid just during the callback.
            seen = *lv_event_get_clip_area(e);
            lv_draw_line_dsc_t d;
            lv_draw_line_dsc_init(&d);
            d.color = lv_color_hex(0xFFFF00);
            // The line runs well past both sides of the box, so the clip area has to cut it at x
            // 10 and 59.
            lv_point_t p1 = {0, 30}, p2 = {300, 30};
            lv_draw_line(&p1, &p2, lv_event_get_clip_area(e), &d);
            lv_point_t q = {20, 50};
            lv_draw_line(&q, &q, lv_event_get_clip_area(e), &d);
        },
        LV_EVENT_DRAW_MAIN_END, nullptr);
    refresh();
    EXPECT_EQ(memcmp(&seen, &o->coords, sizeof(lv_area_t)), 0);
    EXPECT_EQ(px(10, 30), 0xFFFF00u);
    EXPECT_EQ(px(59, 30), 0xFFFF00u);
    EXPECT_EQ(px(60, 30), 0x000000u) << "drawing stays in the clip area";
    EXPECT_EQ(px(20, 50), 0xFFFF00u) << "a zero-length line is one pixel";
}

TEST_F(core, images_blend_with_alpha) {
    // The top byte is alpha. In reading order the pixels are opaque red, half red, fully
    // transparent and opaque green; over black the half one gives a red of about 128.
    static uint32_t pix[4] = {0xFFFF0000u, 0x80FF0000u, 0x00FF0000u, 0xFF00FF00u};
    static lv_img_dsc_t img;
    img.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
    img.header.w = 2;
    img.header.h = 2;
    img.data_size = sizeof(pix);
    img.data = (const uint8_t*)pix;
    lv_obj_t* i = lv_img_create(scr);
    lv_img_set_src(i, &img);
    lv_obj_set_pos(i, 5, 5);
    refresh();
    EXPECT_EQ(lv_obj_get_width(i), 2);
    EXPECT_EQ(px(5, 5), 0xFF0000u);
    uint32_t half = px(6, 5);
    EXPECT_NEAR((double)(half >> 16), 128.0, 2.0);
    EXPECT_EQ(px(5, 6), 0x000000u);
    EXPECT_EQ(px(6, 6), 0x00FF00u);
    /* A symbol source is copied; setting the current source again keeps it. */
    lv_obj_t* sym = lv_img_create(scr);
    lv_img_set_src(sym, LV_SYMBOL_OK);
    // The source passed in is the widget's own copy. Freeing that copy before taking the new one
    // would read released memory.
    lv_img_set_src(sym, lv_img_get_src(sym));
    EXPECT_STREQ((const char*)lv_img_get_src(sym), LV_SYMBOL_OK);
    // Layout is done lazily and no refresh follows here, so the width has to be brought up to date
    // before it is read.
    lv_obj_update_layout(sym);
    EXPECT_GT(lv_obj_get_width(sym), 5);
}

TEST_F(core, file_images_go_through_a_registered_decoder) {
    static uint32_t pix[6] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    static int opened, closed;
    opened = closed = 0;
    lv_img_decoder_t* d = lv_img_decoder_create();
    lv_img_decoder_set_info_cb(d, [](lv_img_decoder_t*, const void* src, lv_img_header_t* h) {
        // Refusing other names leaves "S:/missing.png" without a decoder, which is why that image
        // ends up with width 0.
        if (strcmp((const char*)src, "S:/fake.png") != 0) return LV_RES_INV;
        h->cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
        h->w = 3;
        h->h = 2;
        return LV_RES_OK;
    });
    lv_img_decoder_set_open_cb(d, [](lv_img_decoder_t*, lv_img_decoder_dsc_t* dsc) {
        opened++;
        dsc->img_data = (const uint8_t*)pix;
        return LV_RES_OK;
    });
    lv_img_decoder_set_close_cb(d, [](lv_img_decoder_t*, lv_img_decoder_dsc_t*) { closed++; });
    lv_obj_t* i = lv_img_create(scr);
    lv_img_set_src(i, "S:/fake.png");
    lv_obj_set_pos(i, 7, 7);
    lv_obj_t* unknown = lv_img_create(scr);
    lv_img_set_src(unknown, "S:/missing.png");
    refresh();
    EXPECT_EQ(lv_obj_get_width(i), 3);
    EXPECT_EQ(lv_obj_get_height(i), 2);
    EXPECT_EQ(lv_obj_get_width(unknown), 0);
    EXPECT_EQ(px(7, 7), 0x0000FFu);
    // Pixel (9, 8) is column 2 of row 1 in the image, entry 1 * 3 + 2 = 5 of pix, a green one.
    EXPECT_EQ(px(9, 8), 0x00FF00u);
    EXPECT_GE(opened, 1);
    // How often an image is opened is left open, but each open needs its close, or a real decoder
    // would leak.
    EXPECT_EQ(opened, closed);
    // Decoders belong to the library and not to the display, so removing the display would not
    // remove this one.
    lv_img_decoder_delete(d);
}

TEST_F(core, timers_run_pause_repeat_and_delete_themselves) {
    static int runs, once;
    runs = once = 0;
    lv_timer_t* t = lv_timer_create([](lv_timer_t*) { runs++; }, 100, nullptr);
    lv_timer_t* t1 = lv_timer_create([](lv_timer_t*) { once++; }, 30, nullptr);
    lv_timer_set_repeat_count(t1, 1);
    // Deletes itself while the handler is walking the timers, which must not upset the walk or the
    // other timers.
    lv_timer_create([](lv_timer_t* self) { lv_timer_del(self); }, 10, nullptr);
    run(250);
    // With a period of 100 ms, 250 ms hold two runs, at 100 and 200.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(once, 1);
    lv_timer_pause(t);
    run(300);
    EXPECT_EQ(runs, 2);
    lv_timer_resume(t);
    run(100);
    // Periods missed during the pause are not made up for: the 300 paused ms add nothing and the
    // next 100 ms bring one run.
    EXPECT_EQ(runs, 3);
    lv_timer_del(t);
}

struct anim_rec_t {
    std::vector<int32_t> values;
    int ready = 0;
};
anim_rec_t anim_rec;

TEST_F(core, animations_reach_the_end_play_back_repeat_and_stop_with_their_object) {
    anim_rec = anim_rec_t{};
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, &anim_rec);
    lv_anim_set_exec_cb(&a, [](void* v, int32_t x) { ((anim_rec_t*)v)->values.push_back(x); });
    lv_anim_set_values(&a, 0, 100);
    lv_anim_set_time(&a, 100);
    lv_anim_set_ready_cb(&a, [](lv_anim_t* x) { ((anim_rec_t*)x->var)->ready++; });
    // Starting copies the descriptor, so a can be changed and started again below.
    lv_anim_start(&a);
    run(60);
    ASSERT_FALSE(anim_rec.values.empty());
    EXPECT_GT(anim_rec.values.back(), 0);
    EXPECT_LT(anim_rec.values.back(), 100);
    run(100);
    EXPECT_EQ(anim_rec.values.back(), 100);
    EXPECT_EQ(anim_rec.ready, 1);
    EXPECT_TRUE(std::is_sorted(anim_rec.values.begin(), anim_rec.values.end()));
    EXPECT_EQ(lv_anim_count_running(), 0u);

    anim_rec = anim_rec_t{};
    lv_anim_set_playback_time(&a, 100);
    lv_anim_set_repeat_count(&a, 2);
    lv_anim_start(&a);
    run(1000);
    // The ready callback marks the end of the whole sequence, so two rounds there and back still
    // count once. They take 400 ms, well within run(1000).
    EXPECT_EQ(anim_rec.ready, 1);
    EXPECT_EQ(anim_rec.values.back(), 0) << "ends after playing back";
    // One 100 per round: playback starts from there but does not report the value a second time.
    EXPECT_EQ(std::count(anim_rec.values.begin(), anim_rec.values.end(), 100), 2);

    /* An animation on an object goes with the object. */
    lv_obj_t* o = lv_obj_create(scr);
    lv_anim_t b;
    lv_anim_init(&b);
    lv_anim_set_var(&b, o);
    lv_anim_set_exec_cb(&b, [](void* v, int32_t x) { lv_obj_set_x((lv_obj_t*)v, x); });
    lv_anim_set_repeat_count(&b, LV_ANIM_REPEAT_INFINITE);
    lv_anim_start(&b);
    run(100);
    EXPECT_EQ(lv_anim_count_running(), 1u);
    // The animation repeats without end, so nothing but this deletion stops it. If it went on, the
    // callback would move a freed object during the last run(100).
    lv_obj_del(o);
    EXPECT_EQ(lv_anim_count_running(), 0u);
    run(100);
}

TEST(lv_tick, counter_or_the_program_clock) {
    uint32_t t0 = lv_tick_get();
    lv_tick_inc(7);
    EXPECT_EQ(lv_tick_elaps(t0), 7u);
    static uint32_t fake = 1000;
    lv_tick_set_source([] { return fake; });
    EXPECT_EQ(lv_tick_get(), 1000u);
    fake = 0xFFFFFFF0u;
    uint32_t t1 = lv_tick_get();
    fake = 0x10;
    // Unsigned subtraction wraps: 0x10 - 0xFFFFFFF0 is 0x20, which is 16 ticks up to the wrap and
    // 16 after it.
    EXPECT_EQ(lv_tick_elaps(t1), 0x20u) << "elapsed time survives the wrap";
    lv_tick_set_source(nullptr);
    // The counter stood still while the other source was in use, so it goes on from where the
    // first part left it.
    EXPECT_EQ(lv_tick_get(), t0 + 7);
    /* A timer thread may feed the tick while the GUI thread reads it. */
    uint32_t t2 = lv_tick_get();
    std::thread feeder([] {
        for (int i = 0; i < 1000; i++) lv_tick_inc(1);
    });
    uint32_t seen = 0;
    while (seen < 1000) seen = lv_tick_elaps(t2);
    feeder.join();
    // Exactly 1000 after the join shows that no increment was lost while this thread was reading.
    EXPECT_EQ(lv_tick_elaps(t2), 1000u);
}

TEST(lv_ll, insert_move_remove_and_walk) {
    lv_ll_t ll;
    _lv_ll_init(&ll, sizeof(int));
    int* a = (int*)_lv_ll_ins_tail(&ll);
    *a = 1;
    int* b = (int*)_lv_ll_ins_tail(&ll);
    *b = 2;
    int* c = (int*)_lv_ll_ins_head(&ll);
    *c = 0;
    int* d = (int*)_lv_ll_ins_prev(&ll, b);
    *d = 9;
    std::vector<int> got;
    void* n;
    _LV_LL_READ(&ll, n) got.push_back(*(int*)n);
    // 1 and 2 go to the tail, 0 to the head and 9 in front of 2.
    EXPECT_EQ(got, (std::vector<int>{0, 1, 9, 2}));
    // Moving before null means to the end, which gives 1, 9, 2, 0. With 9 removed, reading
    // backwards yields 0, 2, 1.
    _lv_ll_move_before(&ll, c, nullptr);
    // Removing just unlinks the node; its memory still has to be freed by the caller.
    _lv_ll_remove(&ll, d);
    lv_mem_free(d);
    got.clear();
    _LV_LL_READ_BACK(&ll, n) got.push_back(*(int*)n);
    EXPECT_EQ(got, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(_lv_ll_get_len(&ll), 3u);
    _lv_ll_clear(&ll);
    EXPECT_TRUE(_lv_ll_is_empty(&ll));
}

TEST(lv_color, palette_and_layout_in_memory) {
    EXPECT_EQ(lv_palette_main(LV_PALETTE_BLUE).full & 0xFFFFFF, 0x2196F3u);
    EXPECT_EQ(lv_palette_darken(LV_PALETTE_GREY, 4).full & 0xFFFFFF, 0x212121u);
    EXPECT_EQ(lv_palette_lighten(LV_PALETTE_GREY, 2).full & 0xFFFFFF, 0xE0E0E0u);
    EXPECT_EQ(lv_palette_darken(LV_PALETTE_GREY, 9).full & 0xFFFFFF, 0u) << "out of range";
    lv_color_t c = lv_color_hex(0x112233);
    const uint8_t* b = (const uint8_t*)&c;
    // In memory the order is blue, green, red, alpha, and lv_color_hex fills in the full alpha.
    // Image data handed over as raw bytes has to follow the same order.
    EXPECT_EQ(b[0], 0x33);
    EXPECT_EQ(b[1], 0x22);
    EXPECT_EQ(b[2], 0x11);
    EXPECT_EQ(b[3], 0xFF);
    static_assert(sizeof(lv_coord_t) == 4, "32-bit coordinates");
    lv_indev_data_t d{};
    EXPECT_EQ((const void*)&d, (const void*)&d.mt) << "the touch points lead the input record";
}

TEST(lv_txt, utf8_and_wrapping) {
    uint32_t i = 0;
    const char* s = "aé中" LV_SYMBOL_OK;
    EXPECT_EQ(_lv_txt_encoded_next(s, &i), 'a');
    EXPECT_EQ(_lv_txt_encoded_next(s, &i), 0xE9u);
    EXPECT_EQ(_lv_txt_encoded_next(s, &i), 0x4E2Du);
    EXPECT_EQ(_lv_txt_encoded_next(s, &i), 0xF00Cu);
    EXPECT_EQ(_lv_txt_get_encoded_length(s), 4u);
    // 0xE4 announces a sequence of three bytes, but x cannot continue it. The byte itself is
    // returned, and x is still there to be read next.
    const char bad[] = {'\xE4', 'x', 0};
    i = 0;
    EXPECT_EQ(_lv_txt_encoded_next(bad, &i), 0xE4u);
    EXPECT_EQ(i, 1u) << "a broken sequence advances by one byte";
    lv_point_t one, wrapped;
    lv_txt_get_size(&one, "alpha beta gamma", &lv_font_montserrat_16, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    // Half of the unwrapped width forces at least one break, so the text gets taller and no line
    // exceeds the limit.
    lv_txt_get_size(&wrapped, "alpha beta gamma", &lv_font_montserrat_16, 0, 4, one.x / 2, LV_TEXT_FLAG_NONE);
    EXPECT_GT(wrapped.y, one.y);
    EXPECT_LE(wrapped.x, one.x / 2);
    /* A line may end after '/' and '|' as at a blank, not inside the words they join. */
    for (const char* joined : {"Average/Number", "Average|Number"}) {
        // The width fits the first 11 characters, "Average/Num". The line must go back to the
        // joint and end after 8, the 7 letters and the sign itself.
        const lv_coord_t w = lv_txt_get_width(joined, 11, &lv_font_montserrat_16, 0, LV_TEXT_FLAG_NONE);
        EXPECT_EQ(_lv_txt_get_next_line(joined, &lv_font_montserrat_16, 0, w, LV_TEXT_FLAG_NONE), 8u) << joined;
    }
    lv_ft_info_t info{};
    info.name = "/nonexistent/font.ttf";
    info.weight = 20;
    // A missing font file is reported by the return value, and the font pointer stays null.
    EXPECT_FALSE(lv_ft_font_init(&info));
    EXPECT_EQ(info.font, nullptr);
    info.name = LV_FONT_PATH_CJK;
    // ASSERT ends the test here if the font is not installed, as the lines below would use a null
    // font.
    ASSERT_TRUE(lv_ft_font_init(&info));
    EXPECT_GT(lv_font_get_line_height(info.font), 18);
    EXPECT_GT(lv_font_get_glyph_width(info.font, 0x4E2D, 0), 10);
    lv_ft_font_destroy(info.font);
}

}  // namespace
}  // namespace test_core
