/* The widget set driven through fake pointer and keypad devices: values and events. */
#include <algorithm>
#include <string>

#include "lv_test_env.h"

namespace test_widgets {
namespace {

using lvt::env_t;

/* Values reported with VALUE_CHANGED (the uint32_t parameter when there is one) and the other codes. */
struct value_log_t {
    // Codes in the order they came. values has one entry for each LV_EVENT_VALUE_CHANGED among
    // them, so the two vectors do not share an index.
    std::vector<lv_event_code_t> codes;
    std::vector<uint32_t> values;
    // Event callback whose user data is the log to fill. The tests register it for LV_EVENT_ALL,
    // so it has to pick out the four codes of interest itself.
    static void cb(lv_event_t* e) {
        auto* l = (value_log_t*)lv_event_get_user_data(e);
        lv_event_code_t c = lv_event_get_code(e);
        // The filter stays ahead of any use of l. The logs are locals of the tests, and an object
        // may still send other events, such as its deletion, after the log has gone.
        if (c != LV_EVENT_VALUE_CHANGED && c != LV_EVENT_READY && c != LV_EVENT_CANCEL && c != LV_EVENT_INSERT)
            return;
        l->codes.push_back(c);
        if (c == LV_EVENT_VALUE_CHANGED) {
            auto* p = (uint32_t*)lv_event_get_param(e);
            // 0xFFFFFFFF marks an event without a parameter, so values.size() still counts every
            // change.
            l->values.push_back(p ? *p : 0xFFFFFFFFu);
        }
    }
    size_t count(lv_event_code_t c) const { return (size_t)std::count(codes.begin(), codes.end(), c); }
};

// Fixture with a simulated pointer and a keypad tied to group. Input works by writing the device
// state and then letting time run, so that LVGL reads it as it would from a driver. Keys reach the
// focused object of group, so a key test first adds its widget to the group and focuses it.
class widgets : public env_t {
  protected:
    void SetUp() override {
        env_t::SetUp();
        add_pointer();
        group = lv_group_create();
        add_keypad(group);
    }
    // Presses for 30 ms and releases for 30 ms. The single point and the multi-touch fields carry
    // the same position and must change together. The release keeps the last point, so it happens
    // where the press did.
    void click(lv_coord_t x, lv_coord_t y) {
        ptr_data.point = {x, y};
        ptr_data.state = LV_INDEV_STATE_PRESSED;
        ptr_data.mt.cnt = 1;
        ptr_data.mt.pt[0] = {x, y};
        run(30);
        ptr_data.state = LV_INDEV_STATE_RELEASED;
        ptr_data.mt.cnt = 0;
        run(30);
    }
    // Clicks the middle of an area in screen coordinates. The area must be up to date, so callers
    // lay out or refresh first.
    void click_area(const lv_area_t& a) { click((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2); }
    // One full key stroke. The release needs its own 20 ms, or two equal keys in a row would look
    // like one long press.
    void key(uint32_t k) {
        key_data.key = k;
        key_data.state = LV_INDEV_STATE_PRESSED;
        run(20);
        key_data.state = LV_INDEV_STATE_RELEASED;
        run(20);
    }
    /* Screen area of button id of a button matrix. */
    lv_area_t btn_area(lv_obj_t* bm, uint16_t id) {
        // The button areas follow from the size of the matrix, so a pending layout has to be
        // applied before they are read.
        lv_obj_update_layout(bm);
        lv_area_t a = ((lv_btnmatrix_t*)bm)->button_areas[id];
        // button_areas is relative to the matrix; adding its corner gives screen coordinates. a is
        // a copy, so the widget's own table stays as it is.
        lv_area_move(&a, bm->coords.x1, bm->coords.y1);
        return a;
    }
    lv_group_t* group = nullptr;
};

/* ---------------------------------------------------------------- button matrix */

TEST_F(widgets, btnmatrix_clicks_one_checked_and_disabled_buttons) {
    // Line breaks take no button number and the empty string ends the map, so A to E are buttons 0
    // to 4. The map is static because the matrix keeps the pointer instead of copying the texts.
    static const char* map[] = {"A", "B", "C", "\n", "D", "E", ""};
    lv_obj_t* bm = lv_btnmatrix_create(scr);
    lv_btnmatrix_set_map(bm, map);
    lv_obj_set_size(bm, 300, 100);
    lv_btnmatrix_set_btn_ctrl_all(bm, LV_BTNMATRIX_CTRL_CHECKABLE);
    lv_btnmatrix_set_one_checked(bm, true);
    lv_btnmatrix_set_btn_ctrl(bm, 2, LV_BTNMATRIX_CTRL_DISABLED);
    value_log_t log;
    lv_obj_add_event_cb(bm, value_log_t::cb, LV_EVENT_ALL, &log);

    struct step_t {
        uint16_t btn;
        uint16_t checked;   /* the one checked button afterwards, NONE for none */
        size_t values;      /* VALUE_CHANGED count so far */
    };
    const step_t steps[] = {
        {0, 0, 1},
        {1, 1, 2},                         /* checking B unchecks A */
        {1, 1, 3},                         /* one-checked: a checked button stays checked */
        {2, 1, 3},                         /* disabled: no event, no check */
        {4, 4, 4},
    };
    // Each step builds on the state the one before it left, so the order of the table matters. All
    // five buttons are checked after every click to catch a second one left checked.
    for (const step_t& s : steps) {
        click_area(btn_area(bm, s.btn));
        for (uint16_t i = 0; i < 5; i++)
            EXPECT_EQ(lv_btnmatrix_has_btn_ctrl(bm, i, LV_BTNMATRIX_CTRL_CHECKED), i == s.checked) << s.btn << " " << i;
        EXPECT_EQ(log.values.size(), s.values) << s.btn;
    }
    // Clicking the checked B again is reported although nothing changes, hence the two 1s; the
    // disabled C (2) does not appear.
    EXPECT_EQ(log.values, (std::vector<uint32_t>{0, 1, 1, 4}));
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(bm, 3), "D");
    // Number 5 is one past the last button, and the answer is null, not an empty text.
    EXPECT_EQ(lv_btnmatrix_get_btn_text(bm, 5), nullptr);

    /* Checking by call obeys one-checked too. */
    lv_btnmatrix_set_btn_ctrl(bm, 0, LV_BTNMATRIX_CTRL_CHECKED);
    EXPECT_TRUE(lv_btnmatrix_has_btn_ctrl(bm, 0, LV_BTNMATRIX_CTRL_CHECKED));
    EXPECT_FALSE(lv_btnmatrix_has_btn_ctrl(bm, 4, LV_BTNMATRIX_CTRL_CHECKED));
    // Makes E the checked button again, so that the click below has something to uncheck.
    lv_btnmatrix_set_btn_ctrl(bm, 4, LV_BTNMATRIX_CTRL_CHECKED);
    /* Without one-checked a second click unchecks. */
    lv_btnmatrix_set_one_checked(bm, false);
    click_area(btn_area(bm, 4));
    EXPECT_FALSE(lv_btnmatrix_has_btn_ctrl(bm, 4, LV_BTNMATRIX_CTRL_CHECKED));
}

TEST_F(widgets, btnmatrix_keys_move_the_selection_past_disabled_buttons) {
    static const char* map[] = {"1", "2", "3", "\n", "4", "5", "6", ""};
    lv_obj_t* bm = lv_btnmatrix_create(scr);
    lv_btnmatrix_set_map(bm, map);
    lv_obj_set_size(bm, 300, 100);
    // Button 1 lies between 0 and 2 in the first row, so both the way right and the later way left
    // have to jump over it.
    lv_btnmatrix_set_btn_ctrl(bm, 1, LV_BTNMATRIX_CTRL_DISABLED);
    lv_btnmatrix_set_btn_ctrl(bm, 0, LV_BTNMATRIX_CTRL_CLICK_TRIG);
    lv_obj_update_layout(bm);
    value_log_t log;
    lv_obj_add_event_cb(bm, value_log_t::cb, LV_EVENT_ALL, &log);
    lv_group_add_obj(group, bm);
    lv_group_focus_obj(bm);
    // Set after focusing, so that the walk starts at button 0 whatever the focus change selected.
    lv_btnmatrix_set_selected_btn(bm, 0);
    key(LV_KEY_RIGHT);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(bm), 2);
    // From 2, the last button of the first row, down leads to 5 beneath it.
    key(LV_KEY_DOWN);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(bm), 5);
    key(LV_KEY_RIGHT); /* the end: stays */
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(bm), 5);
    key(LV_KEY_ENTER);
    EXPECT_EQ(log.values, (std::vector<uint32_t>{5}));
    // Up goes from 5 back to 2, then left skips the disabled 1 and ends at 0.
    key(LV_KEY_UP);
    key(LV_KEY_LEFT);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(bm), 0);
    /* A click-trigger button reports at the release, once. */
    key(LV_KEY_ENTER);
    EXPECT_EQ(log.values, (std::vector<uint32_t>{5, 0}));
}

/* ---------------------------------------------------------------- drop-down */

/* A drop-down whose width is set and whose height follows its text is as high as the lines its text
 * wraps into beside the symbol, the way it draws them; one sized by its text does not wrap. */
TEST_F(widgets, dropdown_height_follows_its_text_wrapped_at_its_width) {
    // The line break gives two lines even without wrapping, so the comparison below is between two
    // lines and more than two, not between one and several.
    const char* txt = "Alpha Beta Gamma Delta\nEpsilon";
    lv_obj_t* fixed = lv_dropdown_create(scr);
    lv_obj_t* free = lv_dropdown_create(scr);
    for (lv_obj_t* dd : {fixed, free}) {
        lv_dropdown_set_text(dd, txt);
        lv_obj_set_height(dd, LV_SIZE_CONTENT);
    }
    lv_obj_set_width(fixed, 110);
    lv_obj_set_width(free, LV_SIZE_CONTENT);
    lv_obj_update_layout(scr);
    const lv_font_t* f = lv_obj_get_style_text_font(fixed, LV_PART_MAIN);
    const lv_coord_t ls = lv_obj_get_style_text_line_space(fixed, LV_PART_MAIN);
    lv_point_t sym;
    // The symbol is measured with the font of the indicator part, which may differ from that of
    // the text.
    lv_txt_get_size(&sym, LV_SYMBOL_DOWN, lv_obj_get_style_text_font(fixed, LV_PART_INDICATOR), 0, 0, LV_COORD_MAX,
                    LV_TEXT_FLAG_NONE);
    // Width left for the text: the content width less the symbol and the gap between the two. The
    // expected height is only right if this matches what the widget sets aside.
    const lv_coord_t room = lv_obj_get_content_width(fixed) - sym.x - lv_obj_get_style_pad_column(fixed, LV_PART_MAIN);
    lv_point_t wrapped, whole;
    lv_txt_get_size(&wrapped, txt, f, 0, ls, room, LV_TEXT_FLAG_NONE);
    lv_txt_get_size(&whole, txt, f, 0, ls, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    // A precondition, not the result: with a font narrow enough not to wrap at 110 px, both
    // drop-downs would be equally high and the test would show nothing.
    ASSERT_GT(wrapped.y, whole.y) << "the text wraps at that width";
    EXPECT_EQ(lv_obj_get_content_height(fixed), wrapped.y);
    EXPECT_EQ(lv_obj_get_content_height(free), whole.y);
}

TEST_F(widgets, dropdown_list_is_sized_after_its_ready_handler_styled_it) {
    lv_obj_t* dd = lv_dropdown_create(scr);
    lv_dropdown_set_options(dd, "Alpha\nBeta\nGamma");
    lv_obj_set_pos(dd, 10, 10);
    lv_obj_add_event_cb(
        dd,
        [](lv_event_t* e) {
            // The handler fetches the list from the drop-down, so the list must already exist when
            // LV_EVENT_READY is sent. Its styling makes the list taller, and a size worked out
            // before the event would be too small.
            lv_obj_t* list = lv_dropdown_get_list(lv_event_get_target(e));
            lv_obj_set_style_text_line_space(list, 30, 0);
            lv_obj_set_style_pad_ver(list, 10, 0);
        },
        LV_EVENT_READY, nullptr);
    refresh();
    lv_dropdown_open(dd);
    refresh();
    lv_obj_t* list = lv_dropdown_get_list(dd);
    ASSERT_NE(list, nullptr);
    lv_area_t last;
    ASSERT_TRUE(lv_dropdown_get_option_area(dd, 2, &last));
    // The middle of the last row has to lie above the lower edge of the list.
    EXPECT_LT((last.y1 + last.y2) / 2, list->coords.y2) << "every option shows in the list";
    // Three rows with 30 px of line space each need more than 90 px, which shows that the
    // handler's spacing was counted.
    EXPECT_GT(lv_obj_get_height(list), 3 * 30);
    EXPECT_EQ(lv_obj_get_scroll_bottom(list), 0);
}

TEST_F(widgets, dropdown_click_opens_list_and_choosing_closes_it) {
    lv_obj_t* dd = lv_dropdown_create(scr);
    lv_dropdown_set_options(dd, "Alpha\nBeta\nGamma\nDelta");
    lv_obj_set_pos(dd, 10, 10);
    lv_obj_set_width(dd, 120);
    value_log_t log;
    lv_obj_add_event_cb(dd, value_log_t::cb, LV_EVENT_ALL, &log);
    // Gives the drop-down its real coordinates, which the click below is aimed with.
    refresh();
    EXPECT_EQ(lv_dropdown_get_option_cnt(dd), 4);
    click_area(dd->coords);
    lv_obj_t* list = lv_dropdown_get_list(dd);
    ASSERT_NE(list, nullptr);
    // The list is not a child of the drop-down but sits on the top layer, where it is drawn above
    // the screen's other objects.
    EXPECT_EQ(lv_obj_get_parent(list), lv_layer_top());
    EXPECT_TRUE(lv_obj_has_state(dd, LV_STATE_CHECKED));
    refresh();
    lv_area_t opt;
    ASSERT_TRUE(lv_dropdown_get_option_area(dd, 2, &opt));
    EXPECT_GT(opt.y1, dd->coords.y2); /* opens below */
    // The option's area supplies the height and the list's left edge the horizontal position, so
    // the click falls into the row of option 2.
    click(list->coords.x1 + 20, (opt.y1 + opt.y2) / 2);
    EXPECT_EQ(lv_dropdown_get_list(dd), nullptr);
    EXPECT_FALSE(lv_obj_has_state(dd, LV_STATE_CHECKED));
    EXPECT_EQ(lv_dropdown_get_selected(dd), 2);
    char buf[16];
    lv_dropdown_get_selected_str(dd, buf, sizeof(buf));
    EXPECT_STREQ(buf, "Gamma");
    EXPECT_EQ(log.values, (std::vector<uint32_t>{2}));
    EXPECT_EQ(log.count(LV_EVENT_READY), 1u);  /* opened */
    EXPECT_EQ(log.count(LV_EVENT_CANCEL), 1u); /* closed */
    /* A click on the button of an open list closes it without a change. */
    click_area(dd->coords);
    // The first click opens the list and this second one closes it again; the log keeps its single
    // value.
    click_area(dd->coords);
    EXPECT_FALSE(lv_dropdown_is_open(dd));
    EXPECT_EQ(log.values.size(), 1u);
}

TEST_F(widgets, dropdown_keys_move_commit_and_escape_restores) {
    lv_obj_t* dd = lv_dropdown_create(scr);
    // The static variant uses the caller's string without copying it, which a literal allows
    // because it lives as long as the program.
    lv_dropdown_set_options_static(dd, "a\nb\nc");
    lv_group_add_obj(group, dd);
    lv_group_focus_obj(dd);
    value_log_t log;
    lv_obj_add_event_cb(dd, value_log_t::cb, LV_EVENT_ALL, &log);
    key(LV_KEY_DOWN); /* opens */
    EXPECT_TRUE(lv_dropdown_is_open(dd));
    key(LV_KEY_DOWN);
    key(LV_KEY_DOWN);
    // The first of the four strokes only opened the list with option 0 selected, so the others go
    // to 1, to 2 and then stay at 2.
    key(LV_KEY_DOWN); /* end stop */
    EXPECT_EQ(lv_dropdown_get_selected(dd), 2);
    key(LV_KEY_ENTER); /* commits and closes */
    EXPECT_FALSE(lv_dropdown_is_open(dd));
    EXPECT_EQ(log.values, (std::vector<uint32_t>{2}));
    key(LV_KEY_UP);
    // The first up opens the list at the committed option 2, the second moves to 1. This choice is
    // visible through lv_dropdown_get_selected() before it is committed.
    key(LV_KEY_UP);
    EXPECT_EQ(lv_dropdown_get_selected(dd), 1);
    key(LV_KEY_ESC);
    EXPECT_FALSE(lv_dropdown_is_open(dd));
    // Escape puts back the option that was selected when the list opened, and no change is
    // reported.
    EXPECT_EQ(lv_dropdown_get_selected(dd), 2);
    EXPECT_EQ(log.values.size(), 1u);
}

TEST_F(widgets, dropdown_options_add_clear_and_delete_with_open_list) {
    lv_obj_t* dd = lv_dropdown_create(scr);
    EXPECT_STREQ(lv_dropdown_get_options(dd), "Option 1\nOption 2\nOption 3");
    lv_dropdown_clear_options(dd);
    EXPECT_EQ(lv_dropdown_get_option_cnt(dd), 0);
    lv_dropdown_add_option(dd, "x", LV_DROPDOWN_POS_LAST);
    lv_dropdown_add_option(dd, "z", LV_DROPDOWN_POS_LAST);
    // A position inserts before the option that stands there: "y" at 1 goes between "x" and "z".
    lv_dropdown_add_option(dd, "y", 1);
    EXPECT_STREQ(lv_dropdown_get_options(dd), "x\ny\nz");
    EXPECT_EQ(lv_dropdown_get_option_cnt(dd), 3);
    // An index past the end is limited to the last option, so 9 becomes 2.
    lv_dropdown_set_selected(dd, 9);
    EXPECT_EQ(lv_dropdown_get_selected(dd), 2);
    lv_dropdown_open(dd);
    lv_obj_t* list = lv_dropdown_get_list(dd);
    ASSERT_NE(list, nullptr);
    lv_obj_del(dd);
    // The list hangs on the top layer, so deleting the drop-down does not remove it as a child;
    // the widget has to delete it itself. The old pointer is used just for the lookup and not
    // followed.
    EXPECT_FALSE(lv_obj_is_valid(list));
}

TEST_F(widgets, dropdown_list_opens_in_its_direction_and_flips_near_the_edge) {
    struct dir_case_t {
        lv_dir_t dir;
        lv_coord_t y;      /* of the drop-down */
        const char* where; /* where the list must be */
    };
    // Each direction is tried where it fits; below and above are also tried at the opposite edge,
    // where the list has to flip.
    const dir_case_t cases[] = {
        {LV_DIR_BOTTOM, 10, "below"},
        {LV_DIR_TOP, 200, "above"},
        {LV_DIR_BOTTOM, 200, "above"}, /* no room below, more above */
        {LV_DIR_TOP, 10, "below"},     /* no room above, more below */
        {LV_DIR_RIGHT, 100, "right"},
        {LV_DIR_LEFT, 100, "left"},
    };
    for (const dir_case_t& c : cases) {
        lv_obj_t* dd = lv_dropdown_create(scr);
        lv_dropdown_set_options(dd, "1\n2\n3");
        lv_dropdown_set_dir(dd, c.dir);
        lv_obj_set_width(dd, 80);
        lv_obj_set_pos(dd, 120, c.y);
        // Opening places the list by the drop-down's coordinates, so these have to be settled
        // first.
        lv_obj_update_layout(dd);
        lv_dropdown_open(dd);
        lv_obj_t* l = lv_dropdown_get_list(dd);
        ASSERT_NE(l, nullptr);
        std::string w = c.where;
        // Compares facing edges and allows them to touch, so the list may sit directly against the
        // drop-down. The last branch stands for "left".
        bool placed = w == "below"   ? l->coords.y1 >= dd->coords.y2
                      : w == "above" ? l->coords.y2 <= dd->coords.y1
                      : w == "right" ? l->coords.x1 >= dd->coords.x2
                                     : l->coords.x2 <= dd->coords.x1;
        EXPECT_TRUE(placed) << w << " " << (int)c.dir << " " << c.y;
        // Wherever the list went, it has to stay inside the screen from top to bottom.
        EXPECT_GE(l->coords.y1, 0);
        EXPECT_LT(l->coords.y2, H);
        // Takes the open list away as well, so that the next case starts with an empty top layer.
        lv_obj_del(dd);
    }
}

/* ---------------------------------------------------------------- roller */

TEST_F(widgets, roller_stops_at_both_ends_and_reports_on_release) {
    lv_obj_t* r = lv_roller_create(scr);
    lv_roller_set_options(r, "1\n2\n3", LV_ROLLER_MODE_NORMAL);
    lv_group_add_obj(group, r);
    lv_group_focus_obj(r);
    value_log_t log;
    lv_obj_add_event_cb(r, value_log_t::cb, LV_EVENT_ALL, &log);
    // Key and the selection expected after it. Up at the first option and down at the last change
    // nothing; right acts like down and left like up.
    const struct {
        uint32_t k;
        uint16_t sel;
    } steps[] = {{LV_KEY_UP, 0}, {LV_KEY_DOWN, 1}, {LV_KEY_DOWN, 2}, {LV_KEY_DOWN, 2}, {LV_KEY_RIGHT, 2}, {LV_KEY_LEFT, 1}};
    for (auto& s : steps) {
        key(s.k);
        EXPECT_EQ(lv_roller_get_selected(r), s.sel);
    }
    // Six key strokes moved the selection without a report; the enter key below sends the one
    // value.
    EXPECT_TRUE(log.values.empty());
    key(LV_KEY_ENTER);
    // The report carries the index, not the text: index 1 is the option "2".
    EXPECT_EQ(log.values, (std::vector<uint32_t>{1}));
    char buf[8];
    lv_roller_get_selected_str(r, buf, sizeof(buf));
    EXPECT_STREQ(buf, "2");
    // 7 is limited to the last index, 2. This is also the starting point for the tap below.
    lv_roller_set_selected(r, 7, LV_ANIM_OFF);
    EXPECT_EQ(lv_roller_get_selected(r), 2);

    /* A tap one row above the middle selects the option before; a drag moves by rows and stops at the end. */
    lv_obj_set_pos(r, 100, 60);
    refresh();
    lv_coord_t mid = (r->coords.y1 + r->coords.y2) / 2;
    // Distance from one option to the next: the line height plus the line space. Taps and drags
    // are measured in it, so the test does not depend on the font.
    lv_coord_t row = lv_font_get_line_height(lv_obj_get_style_text_font(r, LV_PART_MAIN)) +
                     lv_obj_get_style_text_line_space(r, LV_PART_MAIN);
    // The selected option 2 is in the middle, so one row higher is option 1.
    click((r->coords.x1 + r->coords.x2) / 2, mid - row);
    EXPECT_EQ(lv_roller_get_selected(r), 1);
    EXPECT_EQ(log.values.back(), 1u);
    ptr_data.point = {(r->coords.x1 + r->coords.x2) / 2, mid};
    ptr_data.state = LV_INDEV_STATE_PRESSED;
    ptr_data.mt.cnt = 1;
    // Ten reads of half a row each add up to five rows. Moving in small steps makes this a drag; a
    // single jump would give the roller one large movement.
    for (int i = 1; i <= 10; i++) {
        ptr_data.point.y = mid - i * row / 2;
        ptr_data.mt.pt[0] = ptr_data.point;
        run(10);
    }
    ptr_data.state = LV_INDEV_STATE_RELEASED;
    ptr_data.mt.cnt = 0;
    // The result is read after the release has been processed, when the roller settles on an
    // option.
    run(20);
    EXPECT_EQ(lv_roller_get_selected(r), 2) << "dragging up five rows from the second of three stops at the last";
}

/* ---------------------------------------------------------------- text area and keyboard */

TEST_F(widgets, textarea_accepted_characters_and_maximum_length) {
    lv_obj_t* ta = lv_textarea_create(scr);
    // One-line mode refuses line breaks, which the "\n" step below relies on together with the
    // accepted set.
    lv_textarea_set_one_line(ta, true);
    lv_textarea_set_accepted_chars(ta, "0123456789.+-");
    lv_textarea_set_max_length(ta, 6);
    // The steps add up: ".5e3" loses its e and gives "12.53" with 5 characters, "-77" has room for
    // the minus alone, and at 6 characters the "9" is refused. A text that does not fit is cut,
    // not rejected as a whole.
    const struct {
        const char* add;
        const char* text;
    } steps[] = {{"1a2", "12"}, {"\n", "12"}, {".5e3", "12.53"}, {"-77", "12.53-"}, {"9", "12.53-"}};
    for (auto& s : steps) {
        lv_textarea_add_text(ta, s.add);
        EXPECT_STREQ(lv_textarea_get_text(ta), s.text) << s.add;
    }
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 6u);
    lv_textarea_set_cursor_pos(ta, 2);
    // Deletes to the left of the cursor: at position 2 that is the "2", and the cursor moves to 1.
    // The forward deletion then takes the "." to its right.
    lv_textarea_del_char(ta);
    EXPECT_STREQ(lv_textarea_get_text(ta), "1.53-");
    lv_textarea_del_char_forward(ta);
    EXPECT_STREQ(lv_textarea_get_text(ta), "153-");
    // Replacing the whole text goes through the same character filter as adding to it.
    lv_textarea_set_text(ta, "x1y2");
    EXPECT_STREQ(lv_textarea_get_text(ta), "12");
}

// What insert_rule() should do with text on its way into a text area, and a record of what it was
// shown. replace is null to accept, empty to refuse, or the text to insert instead.
struct rule_t {
    const char* replace; /* null: let it through */
    std::vector<std::string> seen;
};

void insert_rule(lv_event_t* e) {
    auto* r = (rule_t*)lv_event_get_user_data(e);
    const char* txt = (const char*)lv_event_get_param(e);
    // Recorded before the rule is applied, so refused and replaced texts are in the list too. The
    // string is copied because the event's parameter need not outlive the event.
    r->seen.push_back(txt);
    // A deletion announces itself through the same event with LV_KEY_DEL as its text; it is let
    // through, so a rule affects insertions only.
    if (r->replace && txt[0] != (char)LV_KEY_DEL) lv_textarea_set_insert_replace(lv_event_get_target(e), r->replace);
}

TEST_F(widgets, textarea_insert_event_sees_refuses_and_replaces) {
    lv_obj_t* ta = lv_textarea_create(scr);
    rule_t rule{nullptr, {}};
    lv_obj_add_event_cb(ta, insert_rule, LV_EVENT_INSERT, &rule);
    lv_textarea_add_text(ta, "12");
    EXPECT_STREQ(lv_textarea_get_text(ta), "12");
    // An empty replacement is a refusal: the "3" below is announced but does not reach the text.
    rule.replace = "";
    lv_textarea_add_char(ta, '3');
    EXPECT_STREQ(lv_textarea_get_text(ta), "12");
    rule.replace = "x";
    lv_textarea_add_char(ta, '3'); /* replaced: "x" is inserted (and passes the rule as itself) */
    EXPECT_STREQ(lv_textarea_get_text(ta), "12x");
    // Back to accepting, so that the deletion below is judged without a rule set.
    rule.replace = nullptr;
    lv_textarea_del_char(ta);
    EXPECT_STREQ(lv_textarea_get_text(ta), "12");
    ASSERT_FALSE(rule.seen.empty());
    EXPECT_EQ(rule.seen.back(), std::string(1, (char)LV_KEY_DEL));
}

TEST_F(widgets, textarea_keys_type_move_and_delete) {
    lv_obj_t* ta = lv_textarea_create(scr);
    lv_textarea_set_one_line(ta, true);
    lv_group_add_obj(group, ta);
    lv_group_focus_obj(ta);
    value_log_t log;
    lv_obj_add_event_cb(ta, value_log_t::cb, LV_EVENT_ALL, &log);
    // "123" with the cursor moved to 2, backspace removes the "2" and leaves the cursor at 1, and
    // the "." goes in there: "1.3" with the cursor at 2.
    for (uint32_t k : {(uint32_t)'1', (uint32_t)'2', (uint32_t)'3', (uint32_t)LV_KEY_LEFT, (uint32_t)LV_KEY_BACKSPACE,
                       (uint32_t)'.'})
        key(k);
    EXPECT_STREQ(lv_textarea_get_text(ta), "1.3");
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 2u);
    key(LV_KEY_ENTER);
    // In a one-line area the enter key reports LV_EVENT_READY and adds no line break.
    EXPECT_EQ(log.count(LV_EVENT_READY), 1u);
    EXPECT_STREQ(lv_textarea_get_text(ta), "1.3");
    refresh(); /* draws the cursor and text without fault */
}

TEST_F(widgets, keyboard_types_into_its_text_area_and_reports_ok_and_close) {
    lv_obj_t* ta = lv_textarea_create(scr);
    lv_obj_set_size(ta, 200, 40);
    lv_obj_t* kb = lv_keyboard_create(scr);
    lv_obj_set_size(kb, 320, 140);
    lv_obj_align(kb, LV_ALIGN_BOTTOM_MID, 0, 0);
    lv_keyboard_set_textarea(kb, ta);
    // Two logs, because the keyboard passes OK and close on to its text area and both objects have
    // to report them.
    value_log_t kb_log, ta_log;
    lv_obj_add_event_cb(kb, value_log_t::cb, LV_EVENT_ALL, &kb_log);
    lv_obj_add_event_cb(ta, value_log_t::cb, LV_EVENT_ALL, &ta_log);
    refresh();
    // Clicks the key with the given label. It counts button numbers by walking the map, leaving
    // out the line breaks as the matrix does. The label must be in the map of the current mode.
    auto press = [&](const char* label) {
        // Fetched again for each press, because mode keys such as "ABC" and "1#" give the keyboard
        // another map with other numbers.
        const char** map = lv_btnmatrix_get_map(kb);
        uint16_t id = 0;
        for (const char** m = map; m[0][0]; m++) {
            if (!strcmp(m[0], "\n")) continue;
            if (!strcmp(m[0], label)) break;
            id++;
        }
        click_area(btn_area(kb, id));
    };
    press("h");
    press("i");
    press(LV_SYMBOL_BACKSPACE);
    // A mode key: it changes the map and types nothing, so "ABC" does not appear in the text.
    press("ABC");
    EXPECT_EQ(lv_keyboard_get_mode(kb), LV_KEYBOARD_MODE_TEXT_UPPER);
    press("Q");
    press("1#");
    press("7");
    // "h" stays, "i" was removed by the backspace key, "Q" comes from the upper-case map and "7"
    // from the one behind "1#".
    EXPECT_STREQ(lv_textarea_get_text(ta), "hQ7");
    press(LV_SYMBOL_OK);
    EXPECT_EQ(kb_log.count(LV_EVENT_READY), 1u);
    EXPECT_EQ(ta_log.count(LV_EVENT_READY), 1u);
    press(LV_SYMBOL_KEYBOARD);
    EXPECT_EQ(kb_log.count(LV_EVENT_CANCEL), 1u);
    EXPECT_EQ(ta_log.count(LV_EVENT_CANCEL), 1u);
    lv_keyboard_set_mode(kb, LV_KEYBOARD_MODE_NUMBER);
    refresh();
    // Puts a minus in front of the text, or takes it away when there is one. It works on the start
    // of the text whatever follows, as "hQ7" shows.
    press("+/-");
    EXPECT_STREQ(lv_textarea_get_text(ta), "-hQ7");
    press("+/-");
    EXPECT_STREQ(lv_textarea_get_text(ta), "hQ7");
}

/* ---------------------------------------------------------------- message box, list, table */

void mbox_cb(lv_event_t* e) {
    auto* out = (std::string*)lv_event_get_user_data(e);
    // The change starts in the button matrix inside the box and bubbles up. The current target is
    // the object the callback was added to, here the box, whereas the original target would be the
    // matrix.
    lv_obj_t* m = lv_event_get_current_target(e);
    *out = lv_msgbox_get_active_btn_text(m);
}

TEST_F(widgets, msgbox_on_system_layer_reports_its_buttons_and_closes) {
    // Static because the button matrix of the box keeps the pointer; the empty string ends the
    // list.
    static const char* btns[] = {LV_SYMBOL_OK, "No", ""};
    lv_obj_t* m = lv_msgbox_create(lv_layer_sys(), "Title", "Body text", btns, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(lv_obj_get_parent(m), lv_layer_sys());
    EXPECT_STREQ(lv_label_get_text(lv_msgbox_get_title(m)), "Title");
    EXPECT_STREQ(lv_label_get_text(lv_msgbox_get_text(m)), "Body text");
    // The last argument of lv_msgbox_create() was false, so there is no close button to return.
    EXPECT_EQ(lv_msgbox_get_close_btn(m), nullptr);
    std::string pressed;
    lv_obj_add_event_cb(m, mbox_cb, LV_EVENT_VALUE_CHANGED, &pressed);
    refresh();
    // The box's buttons form a button matrix numbered from 0, which is why btn_area() works on
    // them: 1 is "No" and 0 is OK.
    click_area(btn_area(lv_msgbox_get_btns(m), 1));
    EXPECT_EQ(pressed, "No");
    click_area(btn_area(lv_msgbox_get_btns(m), 0));
    EXPECT_EQ(pressed, LV_SYMBOL_OK);
    lv_msgbox_close(m);
    EXPECT_FALSE(lv_obj_is_valid(m));

    /* Without a parent: a backdrop on the top layer, removed with the box; the close button closes. */
    lv_obj_t* m2 = lv_msgbox_create(nullptr, "T", "x", nullptr, true);
    lv_obj_t* backdrop = lv_obj_get_parent(m2);
    EXPECT_EQ(lv_obj_get_parent(backdrop), lv_layer_top());
    refresh();
    click_area(lv_msgbox_get_close_btn(m2)->coords);
    EXPECT_FALSE(lv_obj_is_valid(m2));
    // Deleting the box alone would leave the backdrop covering the top layer, so both have to go.
    EXPECT_FALSE(lv_obj_is_valid(backdrop));
}

TEST_F(widgets, list_buttons_and_texts) {
    lv_obj_t* list = lv_list_create(scr);
    lv_obj_t* t = lv_list_add_text(list, "Section");
    lv_obj_t* b1 = lv_list_add_btn(list, LV_SYMBOL_FILE, "one.csv");
    lv_obj_t* b2 = lv_list_add_btn(list, nullptr, "two.csv");
    // This check asks for exactly this class, while the next one also accepts classes derived from
    // the button.
    EXPECT_TRUE(lv_obj_check_type(t, &lv_list_text_class));
    EXPECT_TRUE(lv_obj_has_class(b1, &lv_btn_class));
    EXPECT_STREQ(lv_list_get_btn_text(list, b1), "one.csv");
    // The text has to be found without an icon as well as with one, although the button's children
    // differ between the two.
    EXPECT_STREQ(lv_list_get_btn_text(list, b2), "two.csv");
    refresh();
    EXPECT_LT(b1->coords.y2, b2->coords.y1);
}

TEST_F(widgets, table_grows_sizes_to_columns_and_selects_clicked_cell) {
    lv_obj_t* t = lv_table_create(scr);
    // Without padding the table's width is exactly the sum of its columns, which the check for 50
    // + 70 = 120 needs.
    lv_obj_set_style_pad_all(t, 0, 0);
    // Writing to row 2, column 1 of a new table enlarges it to 3 rows and 2 columns, enough to
    // hold that cell.
    lv_table_set_cell_value(t, 2, 1, "x");
    EXPECT_EQ(lv_table_get_row_cnt(t), 3);
    EXPECT_EQ(lv_table_get_col_cnt(t), 2);
    EXPECT_STREQ(lv_table_get_cell_value(t, 2, 1), "x");
    EXPECT_STREQ(lv_table_get_cell_value(t, 0, 0), "");
    // A cell outside the table reads as an empty text, the same as one that was not set, so
    // callers need no null check.
    EXPECT_STREQ(lv_table_get_cell_value(t, 9, 9), "");
    lv_table_set_col_width(t, 0, 50);
    lv_table_set_col_width(t, 1, 70);
    lv_table_set_cell_value_fmt(t, 0, 0, "%d dB", -3);
    EXPECT_STREQ(lv_table_get_cell_value(t, 0, 0), "-3 dB");
    refresh();
    EXPECT_EQ(lv_obj_get_width(t), 120);
    value_log_t log;
    lv_obj_add_event_cb(t, value_log_t::cb, LV_EVENT_ALL, &log);
    lv_coord_t row_h = lv_obj_get_height(t) / 3;
    // 60 px from the left is past the 50 px of column 0, and one and a half rows down is the
    // middle of row 1. This relies on the three rows being equally high.
    click(t->coords.x1 + 60, t->coords.y1 + row_h + row_h / 2);
    uint16_t r, c;
    lv_table_get_selected_cell(t, &r, &c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(log.count(LV_EVENT_VALUE_CHANGED), 1u);
    // The selected row 1 is cut off, so the selection has to be dropped and must not point past
    // the last row.
    lv_table_set_row_cnt(t, 1);
    lv_table_get_selected_cell(t, &r, &c);
    EXPECT_EQ(r, LV_TABLE_CELL_NONE);
    EXPECT_STREQ(lv_table_get_cell_value(t, 2, 1), "");
}

/* ---------------------------------------------------------------- bar, slider, check box, tab view, canvas */

TEST_F(widgets, bar_and_slider_values) {
    lv_obj_t* bar = lv_bar_create(scr);
    lv_bar_set_range(bar, -50, 50);
    // Values outside the range are limited to its ends and not refused: 80 becomes 50 and -80
    // becomes -50.
    lv_bar_set_value(bar, 80, LV_ANIM_OFF);
    EXPECT_EQ(lv_bar_get_value(bar), 50);
    lv_bar_set_value(bar, -80, LV_ANIM_OFF);
    EXPECT_EQ(lv_bar_get_value(bar), -50);

    lv_obj_t* s = lv_slider_create(scr);
    lv_obj_set_size(s, 200, 10);
    lv_obj_set_pos(s, 50, 100);
    lv_slider_set_range(s, -50, 50);
    value_log_t log;
    lv_obj_add_event_cb(s, value_log_t::cb, LV_EVENT_ALL, &log);
    refresh();
    // 150 of 200 px is three quarters of the way: -50 + 0.75 * 100 = 25. The 105 is the middle of
    // the 10 px high bar.
    click(50 + 150, 105);
    EXPECT_EQ(lv_slider_get_value(s), 25);
    // A lower bound, because the number of reports within one click is left open.
    EXPECT_GE(log.count(LV_EVENT_VALUE_CHANGED), 1u);
    lv_group_add_obj(group, s);
    lv_group_focus_obj(s);
    // Each key moves the value by one, so one right and two left turn 25 into 24.
    key(LV_KEY_RIGHT);
    EXPECT_EQ(lv_slider_get_value(s), 26);
    key(LV_KEY_LEFT);
    key(LV_KEY_LEFT);
    EXPECT_EQ(lv_slider_get_value(s), 24);
}

TEST_F(widgets, checkbox_toggles_on_click) {
    lv_obj_t* cb = lv_checkbox_create(scr);
    lv_checkbox_set_text(cb, "Option");
    EXPECT_STREQ(lv_checkbox_get_text(cb), "Option");
    value_log_t log;
    lv_obj_add_event_cb(cb, value_log_t::cb, LV_EVENT_ALL, &log);
    refresh();
    // The text stands beside the box, so the widget must be wider than high once it is laid out.
    EXPECT_GT(lv_obj_get_width(cb), lv_obj_get_height(cb));
    click_area(cb->coords);
    EXPECT_TRUE(lv_obj_has_state(cb, LV_STATE_CHECKED));
    click_area(cb->coords);
    EXPECT_FALSE(lv_obj_has_state(cb, LV_STATE_CHECKED));
    EXPECT_EQ(log.count(LV_EVENT_VALUE_CHANGED), 2u);
}

TEST_F(widgets, tabview_shows_the_clicked_tab) {
    lv_obj_t* tv = lv_tabview_create(scr, LV_DIR_TOP, 40);
    lv_obj_t* p1 = lv_tabview_add_tab(tv, "One");
    lv_obj_t* p2 = lv_tabview_add_tab(tv, "Two");
    value_log_t log;
    lv_obj_add_event_cb(tv, value_log_t::cb, LV_EVENT_ALL, &log);
    refresh();
    EXPECT_EQ(lv_tabview_get_tab_act(tv), 0);
    // The page not shown is marked with the hidden flag, so the flags of the two pages have to
    // swap when the tab changes.
    EXPECT_FALSE(lv_obj_has_flag(p1, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(p2, LV_OBJ_FLAG_HIDDEN));
    // The tab bar is a button matrix, and button 1 belongs to the second tab.
    click_area(btn_area(lv_tabview_get_tab_btns(tv), 1));
    EXPECT_EQ(lv_tabview_get_tab_act(tv), 1);
    EXPECT_TRUE(lv_obj_has_flag(p1, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(p2, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(log.count(LV_EVENT_VALUE_CHANGED), 1u);
}

TEST_F(widgets, canvas_draws_text_and_images_into_its_buffer) {
    std::vector<lv_color_t> buf(40 * 20);
    lv_obj_t* c = lv_canvas_create(scr);
    lv_canvas_set_buffer(c, buf.data(), 40, 20, LV_IMG_CF_TRUE_COLOR);
    lv_canvas_fill_bg(c, lv_color_white(), LV_OPA_COVER);
    // The last pixel of the buffer, which shows that the fill reaches the far corner.
    EXPECT_EQ(lv_canvas_get_px(c, 39, 19).full & 0xFFFFFF, 0xFFFFFFu);
    lv_draw_label_dsc_t d;
    lv_draw_label_dsc_init(&d);
    d.color = lv_color_black();
    lv_canvas_draw_text(c, 2, 2, 36, &d, "W");
    size_t dark = 0;
    // The text's edges are blended with the white background, so the test counts clearly dark
    // pixels instead of comparing exact ones. Blends of black and white have equal channels, so
    // comparing the whole number works as a brightness limit.
    for (auto& p : buf) dark += (p.full & 0xFFFFFF) < 0x404040;
    EXPECT_GT(dark, 5u);
    // Four pixels with the bytes in the order blue, green, red, alpha: opaque red.
    static const uint8_t red[4 * 4] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    static const lv_img_dsc_t img = {{LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, 2, 2}, sizeof(red), red};
    lv_draw_img_dsc_t id;
    lv_draw_img_dsc_init(&id);
    lv_canvas_draw_img(c, 30, 10, &img, &id);
    // The 2 x 2 image at (30, 10) ends at (31, 11), so this is its last pixel and (32, 12) is the
    // first one diagonally outside.
    EXPECT_EQ(lv_canvas_get_px(c, 31, 11).full & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(lv_canvas_get_px(c, 32, 12).full & 0xFFFFFF, 0xFFFFFFu);
    /* The canvas is an image on the screen. */
    refresh();
    EXPECT_EQ(px(c->coords.x1 + 30, c->coords.y1 + 10), 0xFF0000u);
    /* A file picture through the "S" drive, zoomed to twice its size. */
    lv_fs_stdio_init();
    // Without the file decoder the "S:" path could be opened but not turned into pixels; both
    // initialisations are needed before the picture is drawn.
    lv_img_file_decoder_init();
    std::string png = std::string("S:") + LVT_FIXTURES + "/rgba.png";
    lv_canvas_fill_bg(c, lv_color_white(), LV_OPA_COVER);
    // id is used again from the small image above, with the zoom as its one change.
    id.zoom = 512;
    lv_canvas_draw_img(c, 0, 0, png.c_str(), &id);
    EXPECT_EQ(lv_canvas_get_px(c, 1, 1).full & 0xFFFFFF, 0xFF0000u);
    // At twice the size, canvas (1, 3) shows source pixel (0, 1), while (1, 1) above still belongs
    // to source (0, 0).
    EXPECT_EQ(lv_canvas_get_px(c, 1, 3).full & 0xFFFFFF, 0x0A141Eu);
    EXPECT_EQ(lv_canvas_get_px(c, 6, 0).full & 0xFFFFFF, 0xFFFFFFu);
    // Null drops every cached image, so nothing decoded here is carried into other tests.
    lv_img_cache_invalidate_src(nullptr);
}

TEST_F(widgets, default_theme_styles_new_and_existing_objects) {
    // Created before the theme is set, to show at the end that a new initialisation reaches
    // objects it did not create.
    lv_obj_t* before = lv_btn_create(scr);
    lv_theme_t* th = lv_theme_default_init(disp, lv_palette_main(LV_PALETTE_BLUE), lv_palette_main(LV_PALETTE_RED),
                                           false, &lv_font_montserrat_14);
    ASSERT_EQ(lv_theme_default_get(), th);
    lv_disp_set_theme(disp, th);
    lv_obj_t* b = lv_btn_create(scr);
    EXPECT_EQ(lv_obj_get_style_bg_color(b, LV_PART_MAIN).full, lv_palette_main(LV_PALETTE_BLUE).full);
    lv_obj_t* s = lv_slider_create(scr);
    EXPECT_EQ(lv_obj_get_style_bg_color(s, LV_PART_KNOB).full, lv_palette_main(LV_PALETTE_BLUE).full);
    /* Initialised again with other colours: every object of the display follows. */
    lv_theme_default_init(disp, lv_palette_main(LV_PALETTE_GREEN), lv_palette_main(LV_PALETTE_RED), true,
                          &lv_font_montserrat_14);
    // b was blue a moment ago and was not touched since, so the green comes from the theme's
    // shared styles being rebuilt and its objects being refreshed.
    EXPECT_EQ(lv_obj_get_style_bg_color(b, LV_PART_MAIN).full, lv_palette_main(LV_PALETTE_GREEN).full);
    EXPECT_EQ(lv_obj_get_style_bg_color(before, LV_PART_MAIN).full, lv_palette_main(LV_PALETTE_GREEN).full);
    // Takes the theme off the display, so that objects created on it later are not styled by it.
    lv_disp_set_theme(disp, nullptr);
}

/* ---------------------------------------------------------------- drawing of parts and states */

TEST_F(widgets, btnmatrix_and_dropdown_draw_items_by_state) {
    // The labels are blanks, so no glyph covers the middle of a button, where the colour is read.
    static const char* map[] = {" ", " ", " ", ""};
    lv_obj_t* bm = lv_btnmatrix_create(scr);
    lv_btnmatrix_set_map(bm, map);
    lv_obj_set_size(bm, 150, 40);
    lv_obj_set_pos(bm, 0, 0);
    // The matrix itself stays transparent, so the colours read below come from its buttons.
    lv_obj_set_style_bg_opa(bm, LV_OPA_TRANSP, 0);
    lv_obj_set_style_bg_opa(bm, LV_OPA_COVER, LV_PART_ITEMS);
    lv_obj_set_style_bg_color(bm, lv_color_hex(0xFF0000), LV_PART_ITEMS);
    lv_obj_set_style_bg_color(bm, lv_color_hex(0x00FF00), LV_PART_ITEMS | LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(bm, lv_color_hex(0x0000FF), LV_PART_ITEMS | LV_STATE_DISABLED);
    lv_btnmatrix_set_btn_ctrl(bm, 1, LV_BTNMATRIX_CTRL_CHECKED);
    lv_btnmatrix_set_btn_ctrl(bm, 2, LV_BTNMATRIX_CTRL_DISABLED);
    refresh();
    // Colour in the middle of a button as it was last drawn, so refresh() has to come first.
    auto mid = [&](uint16_t id) {
        lv_area_t a = btn_area(bm, id);
        return px((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    };
    EXPECT_EQ(mid(0), 0xFF0000u);
    EXPECT_EQ(mid(1), 0x00FF00u);
    EXPECT_EQ(mid(2), 0x0000FFu);
    EXPECT_FALSE(lv_obj_has_state(bm, LV_STATE_CHECKED)) << "the object's own state is left as it was";

    lv_obj_t* dd = lv_dropdown_create(scr);
    lv_dropdown_set_options(dd, "a\nb\nc");
    lv_dropdown_set_selected(dd, 1);
    lv_obj_set_pos(dd, 10, 60);
    lv_obj_set_width(dd, 100);
    lv_dropdown_open(dd);
    lv_obj_t* list = lv_dropdown_get_list(dd);
    // The list draws the chosen option as its selected part in the checked state, so the style is
    // given to exactly this combination.
    lv_obj_set_style_bg_opa(list, LV_OPA_COVER, LV_PART_SELECTED | LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(list, lv_color_hex(0x00FFFF), LV_PART_SELECTED | LV_STATE_CHECKED);
    refresh();
    lv_area_t row1, row0;
    ASSERT_TRUE(lv_dropdown_get_option_area(dd, 1, &row1));
    ASSERT_TRUE(lv_dropdown_get_option_area(dd, 0, &row0));
    // 3 px in from the right edge is inside the row's background and far from the short labels on
    // the left.
    EXPECT_EQ(px(list->coords.x2 - 3, (row1.y1 + row1.y2) / 2), 0x00FFFFu);
    EXPECT_NE(px(list->coords.x2 - 3, (row0.y1 + row0.y2) / 2), 0x00FFFFu);
    lv_dropdown_set_selected_highlight(dd, false);
    refresh();
    // The same pixel that was cyan before; with the highlight off, the chosen row no longer uses
    // the selected style.
    EXPECT_NE(px(list->coords.x2 - 3, (row1.y1 + row1.y2) / 2), 0x00FFFFu);
}

TEST_F(widgets, image_from_the_s_drive_is_drawn) {
    lv_fs_stdio_init();
    lv_img_file_decoder_init();
    std::string src = std::string("S:") + LVT_FIXTURES + "/rgb24.bmp";
    lv_obj_t* img = lv_img_create(scr);
    lv_img_set_src(img, src.c_str());
    lv_obj_set_pos(img, 20, 30);
    refresh();
    // No size was set, so 3 x 2 comes from the file itself through the decoder.
    EXPECT_EQ(lv_obj_get_width(img), 3);
    EXPECT_EQ(lv_obj_get_height(img), 2);
    EXPECT_EQ(px(20, 30), 0xFF0000u);
    EXPECT_EQ(px(22, 30), 0x0000FFu);
    // The bottom right pixel, so together with the two above, the far column and the second row
    // are checked.
    EXPECT_EQ(px(22, 31), 0x808080u);
    // Drops this one source from the cache; the path must be the same text that was given to the
    // image.
    lv_img_cache_invalidate_src(src.c_str());
}

/* ---------------------------------------------------------------- encoder */

lv_indev_data_t enc_data;

// Adds a rotary encoder to the pointer and keypad of widgets and ties it to the same group. turn()
// and push() write enc_data, and the driver's read callback hands it to LVGL as time runs. A push
// on a focused widget starts editing, turning then changes its value, and turning without editing
// moves the focus.
class encoder : public widgets {
  protected:
    void SetUp() override {
        widgets::SetUp();
        // enc_data is shared by the tests of this class, so state left by the one before has to be
        // cleared.
        enc_data = lv_indev_data_t{};
        // Fills the driver with defaults, so it has to come before the type and the callback are
        // set.
        lv_indev_drv_init(&drv);
        drv.type = LV_INDEV_TYPE_ENCODER;
        // LVGL takes a plain function pointer here, so the lambda cannot capture the fixture; this
        // is why enc_data lives outside the class.
        drv.read_cb = [](lv_indev_drv_t*, lv_indev_data_t* d) {
            *d = enc_data;
            // A turn is handed over once. Without the reset, each further read within the same 20
            // ms would turn the knob again.
            enc_data.enc_diff = 0;
        };
        enc = lv_indev_drv_register(&drv);
        lv_indev_set_group(enc, group);
        /* A second object: editing is left by the widgets, not forced on. */
        lv_group_add_obj(group, lv_btn_create(scr));
    }
    void TearDown() override {
        // The device goes first, while drv, which it points to, and the group are still there.
        lv_indev_drv_unregister(enc);
        widgets::TearDown();
    }
    void turn(int16_t steps) {
        enc_data.enc_diff = steps;
        run(20);
    }
    // Press and release each get 20 ms, so both are read and the push stays a short one.
    void push() {
        enc_data.state = LV_INDEV_STATE_PRESSED;
        run(20);
        enc_data.state = LV_INDEV_STATE_RELEASED;
        run(20);
    }
    lv_indev_drv_t drv{};
    lv_indev_t* enc = nullptr;
};

TEST_F(encoder, dropdown_opens_on_a_push_turns_the_selection_and_commits_on_the_next) {
    lv_obj_t* dd = lv_dropdown_create(scr);
    lv_dropdown_set_options(dd, "a\nb\nc");
    lv_group_add_obj(group, dd);
    lv_group_focus_obj(dd);
    value_log_t log;
    lv_obj_add_event_cb(dd, value_log_t::cb, LV_EVENT_ALL, &log);
    push();
    EXPECT_TRUE(lv_group_get_editing(group));
    EXPECT_TRUE(lv_dropdown_is_open(dd));
    turn(1);
    // Five steps from option 1 stop at the last option, 2, and do not wrap round.
    turn(5);
    EXPECT_EQ(lv_dropdown_get_selected(dd), 2);
    // Turning alone moves the selection but reports nothing; the next push commits it.
    EXPECT_TRUE(log.values.empty());
    push();
    EXPECT_FALSE(lv_dropdown_is_open(dd));
    EXPECT_FALSE(lv_group_get_editing(group));
    EXPECT_EQ(log.values, (std::vector<uint32_t>{2}));
    /* Navigation mode: turning moves the focus away and leaves the value. */
    turn(1);
    // The button added in SetUp() gives the focus somewhere to go.
    EXPECT_NE(lv_group_get_focused(group), dd);
    EXPECT_EQ(lv_dropdown_get_selected(dd), 2);
}

TEST_F(encoder, slider_and_roller_edit_then_leave_editing_on_push) {
    lv_obj_t* s = lv_slider_create(scr);
    lv_group_add_obj(group, s);
    lv_group_focus_obj(s);
    push();
    turn(3);
    turn(-1);
    // From the slider's starting value 0, three steps up and one down make 2.
    EXPECT_EQ(lv_slider_get_value(s), 2);
    push();
    EXPECT_FALSE(lv_group_get_editing(group));

    lv_obj_t* r = lv_roller_create(scr);
    lv_roller_set_options(r, "x\ny\nz", LV_ROLLER_MODE_NORMAL);
    lv_group_add_obj(group, r);
    lv_group_focus_obj(r);
    value_log_t log;
    lv_obj_add_event_cb(r, value_log_t::cb, LV_EVENT_ALL, &log);
    push();
    // Four steps over three options stop at the last one, and the value is reported by the push
    // that follows, not by the turning.
    turn(4);
    EXPECT_EQ(lv_roller_get_selected(r), 2);
    push();
    EXPECT_FALSE(lv_group_get_editing(group));
    EXPECT_EQ(log.values, (std::vector<uint32_t>{2}));
}

TEST_F(encoder, btnmatrix_selects_while_editing_and_reports_the_push) {
    static const char* map[] = {"1", "2", "3", ""};
    lv_obj_t* bm = lv_btnmatrix_create(scr);
    lv_btnmatrix_set_map(bm, map);
    lv_group_add_obj(group, bm);
    lv_group_focus_obj(bm);
    value_log_t log;
    lv_obj_add_event_cb(bm, value_log_t::cb, LV_EVENT_ALL, &log);
    push();
    // The first push starts editing with button 0 selected and reports nothing, which the single
    // logged value at the end confirms.
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(bm), 0);
    turn(2);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(bm), 2);
    // While editing, a push activates the selected button, so its number 2 is what gets reported.
    push();
    EXPECT_EQ(log.values, (std::vector<uint32_t>{2}));
}

}  // namespace
}  // namespace test_widgets
