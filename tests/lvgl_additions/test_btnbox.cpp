/* The button box and the drop-down additions, driven through the pointer and keypad: one case per behaviour,
 * each on a fresh screen. */
#include <cstdint>
#include <functional>
#include <string>

#include "gui_fixture.h"

namespace test_btnbox {
namespace {

using lvt::gui_t;

// Declared ahead because the two types need each other: a case's body takes the fixture by
// reference, and the fixture takes its parameter type from the case.
class widgets_add;
// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// hold only letters, digits and underscores.
struct case_t {
    const char* name;
    std::function<void(widgets_add&)> body;
};

// Runs each row of the table as a test of its own. The handler shared by all button boxes counts
// READY and CANCEL here and keeps the last event parameter, so a case can check which pop-ups
// opened or closed and in what order.
class widgets_add : public gui_t, public ::testing::WithParamInterface<case_t> {
  public:
    void SetUp() override {
        gui_t::SetUp();
        add_pointer();
    }

    /* A button box at (x, y), size w x h, opening by align a pop-up of width 200 and height box_h. */
    lv_obj_t* button_box(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h, lv_align_t a,
                         lv_coord_t box_h) {
        lv_obj_t* b = lv_btnbox_create(parent);
        lv_obj_set_pos(b, x, y);
        lv_obj_set_size(b, w, h);
        lv_btnbox_set_align(b, a);
        lv_btnbox_set_title(b, "Trace");
        // The height travels as an integer inside the pointer, so there is nothing to free;
        // on_box_event casts it back when the pop-up opens.
        lv_obj_set_user_data(b, (void*)(intptr_t)box_h);
        // The handler gets the fixture as its user data and receives every event code, so it has
        // to pick out the two it counts.
        lv_obj_add_event_cb(b, on_box_event, LV_EVENT_ALL, this);
        return b;
    }
    // Reads the link straight from the widget's record. It is null while no pop-up is open, which
    // is how the cases tell open from closed.
    static lv_obj_t* popup(lv_obj_t* b) { return ((lv_btnbox_t*)b)->box; }
    static lv_point_t centre(lv_obj_t* o) {
        // Positions and sizes take effect only at the next layout, so without this a box just
        // created would give stale coordinates. A box at (1000, 100) of 200 x 80 spans 1000 to
        // 1199 and 100 to 179, which gives (1099, 139).
        lv_obj_update_layout(o);
        return {(o->coords.x1 + o->coords.x2) / 2, (o->coords.y1 + o->coords.y2) / 2};
    }
    void tap_on(lv_obj_t* o) { tap(centre(o)); }

    int ready = 0, cancel = 0;
    lv_obj_t* last_param = nullptr;
    /* Fills the next pop-up that opens (called with its button box and the pop-up). */
    std::function<void(lv_obj_t* btnbox, lv_obj_t* box)> fill;

  private:
    static void on_box_event(lv_event_t* e) {
        auto* self = (widgets_add*)lv_event_get_user_data(e);
        lv_obj_t* b = lv_event_get_target(e);
        auto* box = (lv_obj_t*)lv_event_get_param(e);
        if (lv_event_get_code(e) == LV_EVENT_READY) {
            self->ready++;
            self->last_param = box;
            // The size is set while READY is handled, and the cases then check the place and
            // height the pop-up ends up with; a requested height of 1000, for example, comes out
            // as 800.
            lv_obj_set_size(box, 200, (lv_coord_t)(intptr_t)lv_obj_get_user_data(b));
            if (self->fill) {
                /* One filling only: the pop-ups opened from inside stay empty. */
                auto fill = std::move(self->fill);
                // A moved-from std::function is left in an unspecified state, so it is emptied
                // explicitly, and before the call, so that a READY arriving during the filling
                // finds nothing to run.
                self->fill = nullptr;
                fill(b, box);
            }
        } else if (lv_event_get_code(e) == LV_EVENT_CANCEL) {
            self->cancel++;
            self->last_param = box;
        }
    }
};

// An ASSERT that fails inside a body returns from that body only. That is enough here because
// nothing follows the call.
TEST_P(widgets_add, behaves) { GetParam().body(*this); }

/* A drop-down with options A, B, C in a group with a keypad, its option 1 disabled. */
lv_obj_t* dropdown(widgets_add& t) {
    lv_group_t* g = lv_group_create();
    t.add_keypad(g);
    lv_obj_t* d = lv_dropdown_create(t.scr);
    // The first object added to an empty group gets the focus, so keys reach the drop-down without
    // a separate focus call.
    lv_group_add_obj(g, d);
    lv_obj_set_pos(d, 100, 100);
    lv_obj_set_width(d, 300);
    lv_dropdown_set_options(d, "A\nB\nC");
    // The control word belongs to an option by its index, so the options have to be in place
    // first; an index past them is ignored.
    lv_dropdown_set_option_ctrl(d, 1, LV_DROPDOWN_CTRL_DISABLED);
    // The shown text is the title followed directly by the option, so the trailing space is what
    // separates them in "Detector A".
    lv_dropdown_set_title(d, "Detector ");
    return d;
}

std::string shown(lv_obj_t* d) {
    // Room for 511 bytes and the terminator, the limit that the case on long titles relies on.
    char buf[512];
    lv_dropdown_get_shown_text(d, buf, sizeof(buf));
    return buf;
}

const case_t cases[] = {
    {"a_second_box_closes_the_first",
     [](widgets_add& t) {
         lv_obj_t* b1 = t.button_box(t.scr, 1000, 100, 200, 80, LV_ALIGN_OUT_LEFT_TOP, 300);
         // The first pop-up opens left of x 1000 and so leaves this button uncovered; the tap
         // below really lands on it.
         lv_obj_t* b2 = t.button_box(t.scr, 1000, 300, 200, 80, LV_ALIGN_OUT_LEFT_TOP, 300);
         t.tap_on(b1);
         ASSERT_NE(t.popup(b1), nullptr);
         EXPECT_TRUE(lv_obj_has_state(b1, LV_STATE_CHECKED));
         EXPECT_EQ(lv_obj_get_parent(t.popup(b1)), lv_layer_top());
         EXPECT_EQ(t.last_param, t.popup(b1)) << "READY carries the pop-up";
         lv_obj_t* first = t.popup(b1);
         t.tap_on(b2);
         EXPECT_EQ(t.popup(b1), nullptr);
         EXPECT_FALSE(lv_obj_has_state(b1, LV_STATE_CHECKED));
         EXPECT_EQ(t.cancel, 1);
         // The parameter of the second pop-up is the last one seen, so the first box's CANCEL came
         // before the second box's READY.
         EXPECT_EQ(t.last_param, t.popup(b2));
         EXPECT_NE(first, nullptr);
         ASSERT_NE(t.popup(b2), nullptr);
         lv_btnbox_close_all();
         EXPECT_EQ(t.popup(b2), nullptr);
         EXPECT_EQ(t.cancel, 2);
     }},
    {"a_box_opened_inside_a_pop_up_leaves_the_outer_one_open",
     [](widgets_add& t) {
         // The filling captures this array by reference. It runs during the tap on the outer box,
         // while the array is still alive, and is dropped after that one use.
         lv_obj_t* inner[2] = {};
         t.fill = [&](lv_obj_t*, lv_obj_t* box) {
             for (int i = 0; i < 2; i++) {
                 inner[i] = t.button_box(box, 10, 10 + 100 * i, 150, 60, LV_ALIGN_OUT_LEFT_TOP, 100);
             }
         };
         lv_obj_t* outer = t.button_box(t.scr, 1000, 100, 200, 80, LV_ALIGN_OUT_LEFT_TOP, 400);
         t.tap_on(outer);
         ASSERT_NE(inner[1], nullptr);
         t.tap_on(inner[0]);
         ASSERT_NE(t.popup(inner[0]), nullptr);
         ASSERT_NE(t.popup(outer), nullptr) << "the outer pop-up stays";
         t.tap_on(inner[1]);
         EXPECT_EQ(t.popup(inner[0]), nullptr) << "the other nested pop-up closes";
         EXPECT_NE(t.popup(inner[1]), nullptr);
         EXPECT_NE(t.popup(outer), nullptr);
         /* A release inside the outer pop-up closes only the nested one. */
         lv_obj_t* box = t.popup(outer);
         // The outer pop-up is 400 high and the nested buttons sit in its upper half, so a point
         // 20 above its bottom edge hits the pop-up itself and neither button.
         t.tap({box->coords.x1 + 100, box->coords.y2 - 20});
         EXPECT_EQ(t.popup(inner[1]), nullptr);
         ASSERT_NE(t.popup(outer), nullptr);
         /* A release on the screen closes the outer one with everything in it. */
         t.tap({100, 700});
         EXPECT_EQ(t.popup(outer), nullptr);
     }},
    {"a_pop_up_taller_than_the_screen_to_the_left_fills_its_height",
     [](widgets_add& t) {
         lv_obj_t* b = t.button_box(t.scr, 1000, 500, 200, 80, LV_ALIGN_OUT_LEFT_TOP, 1000);
         t.tap_on(b);
         lv_obj_t* box = t.popup(b);
         ASSERT_NE(box, nullptr);
         // A height of 1000 fits nowhere on 800 rows, so the pop-up starts at row 0 and is cut to
         // 800, whatever the button's own row.
         EXPECT_EQ(box->coords.y1, 0);
         EXPECT_EQ(lv_obj_get_height(box), 800);
         EXPECT_EQ(box->coords.x2, 999) << "left of the button";
     }},
    {"a_left_pop_up_of_a_low_button_ends_at_its_bottom",
     [](widgets_add& t) {
         lv_obj_t* b = t.button_box(t.scr, 1000, 600, 200, 80, LV_ALIGN_OUT_LEFT_TOP, 300);
         t.tap_on(b);
         lv_obj_t* box = t.popup(b);
         ASSERT_NE(box, nullptr);
         // The button covers rows 600 to 679. Opening downwards from 600, the 300 rows would end
         // at 899, past the screen, so the pop-up moves up to start at 679 - 300 = 379.
         EXPECT_EQ(box->coords.y1, b->coords.y2 - 300);
     }},
    {"a_pop_up_below_a_button_near_the_bottom_opens_above",
     [](widgets_add& t) {
         // The button ends at row 759, which leaves 40 rows below it and 700 above; the 300 rows
         // fit only above.
         lv_obj_t* b = t.button_box(t.scr, 100, 700, 200, 60, LV_ALIGN_OUT_BOTTOM_LEFT, 300);
         t.tap_on(b);
         lv_obj_t* box = t.popup(b);
         ASSERT_NE(box, nullptr);
         EXPECT_LT(box->coords.y2, b->coords.y1);
         EXPECT_EQ(lv_obj_get_height(box), 300);
         // This button covers rows 100 to 159, with 100 rows above and 640 below. The 900 rows fit
         // on neither side, so the larger one is taken and the height becomes 800 - 160 = 640.
         lv_obj_t* c = t.button_box(t.scr, 400, 100, 200, 60, LV_ALIGN_OUT_BOTTOM_LEFT, 900);
         t.tap_on(c);
         ASSERT_NE(t.popup(c), nullptr);
         EXPECT_EQ(t.popup(c)->coords.y1, c->coords.y2 + 1) << "more room below: stays below, shortened";
         EXPECT_EQ(lv_obj_get_height(t.popup(c)), 800 - (c->coords.y2 + 1));
     }},
    {"the_own_button_does_not_close_through_the_release_its_click_does",
     [](widgets_add& t) {
         lv_obj_t* b = t.button_box(t.scr, 1000, 100, 200, 80, LV_ALIGN_OUT_LEFT_TOP, 300);
         t.tap_on(b);
         ASSERT_NE(t.popup(b), nullptr);
         // Imitates the release that reaches the top layer when the button itself is let go: the
         // parameter names the button, and its pop-up has to survive. If it closed here, the click
         // that follows would open it again.
         lv_event_send(lv_layer_top(), LV_EVENT_RELEASED, b);
         EXPECT_NE(t.popup(b), nullptr);
         t.tap_on(b);
         EXPECT_EQ(t.popup(b), nullptr);
         EXPECT_EQ(t.cancel, 1);
         // Still one READY, so the second tap closed the pop-up and did not reopen it.
         EXPECT_EQ(t.ready, 1);
     }},
    {"deleting_either_side_unlinks_the_other",
     [](widgets_add& t) {
         lv_obj_t* b = t.button_box(t.scr, 1000, 100, 200, 80, LV_ALIGN_OUT_LEFT_TOP, 300);
         lv_btnbox_open_box(b);
         lv_obj_del(t.popup(b));
         EXPECT_EQ(t.popup(b), nullptr);
         lv_btnbox_open_box(b);
         lv_obj_t* box = t.popup(b);
         lv_obj_del(b);
         // The pointer is stale by now and serves only as an address: lv_obj_is_valid searches the
         // object trees for it without reading through it.
         EXPECT_FALSE(lv_obj_is_valid(box));
         EXPECT_EQ(t.cancel, 1);
         // Called with both sides deleted, so a link left behind to either of them would be
         // followed here.
         lv_btnbox_close_all();
     }},
    {"a_disabled_option_keeps_the_list_open_and_is_drawn_grey",
     [](widgets_add& t) {
         lv_obj_t* d = dropdown(t);
         t.tap_on(d);
         ASSERT_TRUE(lv_dropdown_is_open(d));
         lv_area_t row;
         ASSERT_TRUE(lv_dropdown_get_option_area(d, 1, &row));
         t.tap({row.x2 - 10, (row.y1 + row.y2) / 2});
         EXPECT_TRUE(lv_dropdown_is_open(d));
         // The two indices differ while the list is open: this one follows the highlight, and the
         // next one holds the committed choice. A tap on a disabled row may move neither.
         EXPECT_EQ(lv_dropdown_get_selected(d), 0);
         EXPECT_EQ(lv_dropdown_get_sel_ori(d), 0);
         /* The row's box: the list background through the disabled look's grey filter. */
         t.sync();
         lv_obj_t* list = lv_dropdown_get_list(d);
         const lv_state_t was = list->state;
         // The state is written to the field directly, so the style getter answers for the
         // disabled look without a state change being processed. It is put back before anything
         // draws the list.
         list->state = LV_STATE_DISABLED;
         const lv_opa_t filter = lv_obj_get_style_color_filter_opa(list, LV_PART_SELECTED);
         list->state = was;
         // With a transparent filter the expected grey would equal the black background, and the
         // pixel check below would prove nothing.
         ASSERT_GT(filter, LV_OPA_TRANSP);
         lv_color_t grey = grey_filter_cb(nullptr, lv_color_black(), filter);
         EXPECT_EQ(t.px(list->coords.x2 - 12, (row.y1 + row.y2) / 2), grey.full & 0xFFFFFF);
         lv_area_t row2;
         ASSERT_TRUE(lv_dropdown_get_option_area(d, 2, &row2));
         EXPECT_EQ(t.px(list->coords.x2 - 12, (row2.y1 + row2.y2) / 2), 0x000000u);
         t.tap({row2.x2 - 10, (row2.y1 + row2.y2) / 2});
         EXPECT_FALSE(lv_dropdown_is_open(d));
         EXPECT_EQ(lv_dropdown_get_sel_ori(d), 2);
     }},
    {"the_knob_moves_the_selection_while_the_button_shows_the_committed_one",
     [](widgets_add& t) {
         lv_obj_t* d = dropdown(t);
         // The first key only opens the list. The next two have to end on option 2, neither
         // stopping at the disabled option 1 nor wrapping round to 0.
         t.press_key(LV_KEY_RIGHT);
         ASSERT_TRUE(lv_dropdown_is_open(d));
         t.press_key(LV_KEY_RIGHT);
         t.press_key(LV_KEY_RIGHT);
         EXPECT_EQ(lv_dropdown_get_selected(d), 2) << "disabled options are passed over by keys too";
         EXPECT_EQ(lv_dropdown_get_sel_ori(d), 0);
         EXPECT_EQ(shown(d), "Detector A");
         t.press_key(LV_KEY_ENTER);
         EXPECT_FALSE(lv_dropdown_is_open(d));
         EXPECT_EQ(lv_dropdown_get_sel_ori(d), 2);
         EXPECT_EQ(shown(d), "Detector C");
     }},
    {"control_words_follow_the_options",
     [](widgets_add& t) {
         lv_obj_t* d = dropdown(t);
         // Gives access to the control words themselves. The array is read through the record each
         // time because changing the options can replace or remove it.
         auto* rec = (lv_dropdown_t*)d;
         lv_dropdown_set_option_ctrl_all(d, LV_DROPDOWN_CTRL_CUSTOM_1);
         lv_dropdown_set_option_ctrl(d, 3, LV_DROPDOWN_CTRL_DISABLED); /* past the options: nothing */
         lv_dropdown_clear_option_ctrl(d, 0, LV_DROPDOWN_CTRL_CUSTOM_1);
         EXPECT_EQ(rec->option_ctrl[0], 0);
         // Setting a flag on all options adds to what is there: DISABLED, set when the drop-down
         // was made, remains beside the new flag.
         EXPECT_EQ(rec->option_ctrl[1], LV_DROPDOWN_CTRL_DISABLED | LV_DROPDOWN_CTRL_CUSTOM_1);
         lv_dropdown_clear_option_ctrl_all(d, LV_DROPDOWN_CTRL_CUSTOM_1);
         EXPECT_EQ(rec->option_ctrl[2], 0);
         lv_dropdown_set_option_ctrl_all(d, LV_DROPDOWN_CTRL_DISABLED);
         lv_dropdown_clear_options(d);
         EXPECT_EQ(rec->option_ctrl, nullptr);
         lv_dropdown_set_option_ctrl(d, 0, LV_DROPDOWN_CTRL_DISABLED); /* no options: nothing */
         for (const char* o : {"X", "Y", "Z"}) lv_dropdown_add_option(d, o, LV_DROPDOWN_POS_LAST);
         ASSERT_EQ(lv_dropdown_get_option_cnt(d), 3);
         // All three words were DISABLED before the options were cleared; options added afterwards
         // must not inherit that.
         for (int i = 0; i < 3; i++) EXPECT_EQ(rec->option_ctrl[i], 0) << i;
         lv_dropdown_set_option_ctrl(d, 2, LV_DROPDOWN_CTRL_DISABLED);
         lv_dropdown_set_options(d, "P\nQ");
         EXPECT_EQ(rec->option_ctrl[0] | rec->option_ctrl[1], 0);
     }},
    {"title_and_option_over_511_bytes_are_cut",
     [](widgets_add& t) {
         lv_obj_t* d = dropdown(t);
         std::string title(600, 't');
         lv_dropdown_set_title(d, title.c_str());
         EXPECT_EQ(shown(d), std::string(511, 't'));
         // 509 bytes leave room for two more before the terminator, but each of these letters
         // takes three in UTF-8. The whole letter is dropped and the text ends at 509.
         std::string near(509, 'n');
         lv_dropdown_set_title(d, near.c_str());
         lv_dropdown_set_options(d, "中文");
         EXPECT_EQ(shown(d), near) << "a letter the cut would split is left out";
         lv_obj_t* b = t.button_box(t.scr, 1000, 100, 200, 80, LV_ALIGN_OUT_LEFT_TOP, 300);
         lv_btnbox_set_title(b, title.c_str());
         lv_btnbox_set_text(b, title.c_str());
         // Draws the overlong title and text of the button box; there is no value to compare, only
         // the drawing to get through.
         t.sync();
         lv_btnbox_set_title(b, nullptr);
         lv_btnbox_set_text(b, nullptr);
         lv_dropdown_set_title(d, nullptr);
     }},
    {"an_image_symbol_turns_with_the_indicator_angle_about_its_centre",
     [](widgets_add& t) {
         /* An 8 x 4 picture whose pixel (x, y) is 0x10YYXX, at the button's right edge, turned 900. */
         static uint32_t pic[32];
         for (uint32_t y = 0; y < 4; y++)
             for (uint32_t x = 0; x < 8; x++) pic[y * 8 + x] = 0xFF100000u | (y << 8) | x;
         // The descriptor refers to the pixels by pointer, so both have to stay valid for as long
         // as the picture can be drawn.
         static const lv_img_dsc_t img = {{LV_IMG_CF_TRUE_COLOR, 0, 0, 8, 4}, sizeof(pic), (const uint8_t*)pic};
         lv_obj_t* b = t.button_box(t.scr, 100, 100, 200, 80, LV_ALIGN_OUT_RIGHT_TOP, 300);
         lv_btnbox_set_title(b, nullptr);
         lv_btnbox_set_symbol(b, &img);
         // The angle is in tenths of a degree, so 900 is a quarter turn clockwise.
         lv_obj_set_style_transform_angle(b, 900, LV_PART_INDICATOR);
         t.sync();
         lv_area_t c;
         lv_obj_get_content_coords(b, &c);
         /* Centre of the unturned picture: right edge, middle row. */
         lv_coord_t cx = c.x2 - 3, cy = c.y1 + (lv_area_get_height(&c) - 4) / 2 + 2;
         // The turned picture is 4 wide and 8 high, covering columns cx - 2 to cx + 1 and rows cy
         // - 4 to cy + 3. Source row 0 lands in the rightmost column, read downwards, and source
         // row 3 in the leftmost.
         for (uint32_t x = 0; x < 8; x++)
             EXPECT_EQ(t.px(cx + 1, cy - 4 + (lv_coord_t)x), 0x100000u | x) << "first row as the last column, " << x;
         EXPECT_EQ(t.px(cx - 2, cy - 4), 0x100300u) << "last row as the first column";
     }},
    {"a_box_sized_by_its_parent_takes_its_text_height_at_the_first_layout",
     [](widgets_add& t) {
         /* Full width of a 250-pixel column, height by content: one line of title and one of text, already on
          * the first layout (a press that lays it out again changes nothing). */
         lv_obj_t* col = lv_obj_create(t.scr);
         lv_obj_set_size(col, 250, 400);
         lv_obj_set_flex_flow(col, LV_FLEX_FLOW_COLUMN);
         lv_obj_t* b = lv_btnbox_create(col);
         lv_obj_set_size(b, lv_pct(100), LV_SIZE_CONTENT);
         lv_btnbox_set_title(b, "Mode");
         lv_btnbox_set_text(b, "Spectrum");
         t.sync();
         const lv_coord_t first = lv_obj_get_height(b);
         const lv_font_t* f = lv_obj_get_style_text_font(b, LV_PART_MAIN);
         // Two lines stay below three line heights plus padding and border. Text wrapped at a
         // width not yet resolved from the parent would take more lines and exceed this.
         EXPECT_LT(first, 3 * lv_font_get_line_height(f) + lv_obj_get_style_pad_top(b, LV_PART_MAIN) +
                              lv_obj_get_style_pad_bottom(b, LV_PART_MAIN) + 2 * lv_obj_get_style_border_width(b, 0));
         lv_obj_add_state(b, LV_STATE_PRESSED);
         lv_obj_clear_state(b, LV_STATE_PRESSED);
         t.sync();
         EXPECT_EQ(lv_obj_get_height(b), first);
     }},
    {"a_drop_down_with_a_title_line_is_as_high_as_its_two_lines",
     [](widgets_add& t) {
         lv_obj_t* plain = lv_dropdown_create(t.scr);
         lv_dropdown_set_options(plain, "Trace 1\nTrace 2");
         lv_obj_t* titled = lv_dropdown_create(t.scr);
         lv_dropdown_set_options(titled, "Trace 1\nTrace 2");
         lv_obj_set_y(titled, 100);
         t.sync();
         const lv_coord_t one = lv_obj_get_content_height(plain);
         EXPECT_EQ(lv_obj_get_content_height(titled), one);
         // The line break ends the title's own line and puts the option on a second one, so the
         // height grows by one line and one line space.
         lv_dropdown_set_title(titled, "Trace\n");
         t.sync();
         const lv_font_t* f = lv_obj_get_style_text_font(titled, LV_PART_MAIN);
         EXPECT_EQ(lv_obj_get_content_height(titled),
                   2 * lv_font_get_line_height(f) + lv_obj_get_style_text_line_space(titled, LV_PART_MAIN));
     }},
};

INSTANTIATE_TEST_SUITE_P(cases, widgets_add, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<case_t>& i) { return std::string(i.param.name); });

TEST_F(gui_t, the_matrix_current_button_follows_presses_and_the_selection) {
    lv_obj_t* m = lv_btnmatrix_create(scr);
    // The matrix keeps the pointer to the map and does not copy it, hence static; the empty string
    // marks the end.
    static const char* map[] = {"1", "2", "3", ""};
    lv_btnmatrix_set_map(m, map);
    lv_obj_set_pos(m, 100, 100);
    lv_obj_set_size(m, 300, 80);
    EXPECT_EQ(lv_btnmatrix_get_cur_btn(m), 0);
    lv_btnmatrix_set_selected_btn(m, 1);
    EXPECT_EQ(lv_btnmatrix_get_cur_btn(m), 1);
    add_pointer();
    // Starts at a value that is no button's index, so a callback that never ran cannot pass for a
    // report.
    uint16_t reported = 0xFFFF;
    lv_obj_add_event_cb(
        m,
        [](lv_event_t* e) {
            auto* r = (uint16_t*)lv_event_get_user_data(e);
            *r = lv_btnmatrix_get_cur_btn(lv_event_get_target(e));
        },
        LV_EVENT_VALUE_CHANGED, &reported);
    lv_obj_update_layout(m);
    // Twenty pixels in from the right edge of three buttons sharing 300 pixels lies in the third
    // one, index 2.
    tap({m->coords.x2 - 20, (m->coords.y1 + m->coords.y2) / 2});
    EXPECT_EQ(reported, 2) << "set before the value is reported";
    EXPECT_EQ(lv_btnmatrix_get_cur_btn(m), 2);
}

}  // namespace
}  // namespace test_btnbox
