/* The program's theme as the framebuffer shows it: dark and light looks, the pressed look and its timing,
 * and the styles some classes get. */
#include <algorithm>

#include "gui_fixture.h"

namespace test_theme {
namespace {

using lvt::gui_t;

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF, BORDER = 0x2F3237;

uint32_t rgb(lv_color_t c) { return c.full & 0xFFFFFF; }

class theme : public gui_t {
  protected:
    lv_obj_t* box(lv_obj_t* o, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
        lv_obj_set_pos(o, x, y);
        lv_obj_set_size(o, w, h);
        return o;
    }
    /* A bare button matrix of the map's buttons, all checkable, the second one checked. */
    lv_obj_t* halves(lv_obj_t* parent, const char** map, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
        lv_obj_t* m = box(lv_btnmatrix_create(parent), x, y, w, h);
        lv_obj_set_style_pad_all(m, 0, 0);
        lv_obj_set_style_pad_gap(m, 0, 0);
        lv_obj_set_style_border_width(m, 0, 0);
        lv_btnmatrix_set_map(m, map);
        lv_btnmatrix_set_btn_ctrl_all(m, LV_BTNMATRIX_CTRL_CHECKABLE);
        lv_btnmatrix_set_btn_ctrl(m, 1, LV_BTNMATRIX_CTRL_CHECKED);
        return m;
    }
    /* A button on the screen with a centred label, as a menu item shows one. */
    lv_obj_t* labelled(lv_coord_t x, lv_coord_t y) {
        lv_obj_t* b = box(lv_btn_create(scr), x, y, 200, 60);
        lv_obj_t* l = lv_label_create(b);
        lv_label_set_text(l, "Span");
        lv_obj_center(l);
        return b;
    }
    /* Runs the clock in 5 ms steps until obj has state s; false after 100 ms. */
    bool run_until_state(lv_obj_t* obj, lv_state_t s, bool has) {
        for (int i = 0; i < 20; i++) {
            if (lv_obj_has_state(obj, s) == has) return true;
            run(5);
        }
        return false;
    }
};

TEST_F(theme, dark_objects_are_black_with_thin_grey_borders_and_square_corners) {
    lv_obj_t* card = box(lv_obj_create(scr), 100, 100, 200, 100);
    lv_obj_t* btn = box(lv_btn_create(scr), 400, 100, 200, 100);
    sync();
    EXPECT_EQ(px(50, 50), BLACK) << "screen";
    EXPECT_EQ(px(150, 150), BLACK) << "card";
    for (lv_point_t p : {lv_point_t{100, 100}, {299, 100}, {100, 199}, {299, 199}, {200, 100}})
        EXPECT_EQ(px(p.x, p.y), BORDER) << "border at " << p.x << "," << p.y;
    EXPECT_EQ(px(101, 101), BLACK) << "one pixel of border";
    EXPECT_EQ(lv_obj_get_style_radius(card, LV_PART_MAIN), 0);
    uint32_t btn_bg = rgb(lv_palette_darken(LV_PALETTE_GREY, 4));
    EXPECT_EQ(px(500, 150), btn_bg);
    EXPECT_EQ(px(400, 100), btn_bg) << "no border in dark mode, square corner";
    EXPECT_EQ(px(399, 150), BLACK) << "no shadow";
    EXPECT_EQ(px(500, 201), BLACK) << "no shadow";
    EXPECT_EQ(lv_obj_get_style_shadow_width(btn, LV_PART_MAIN), 0);
}

TEST_F(theme, light_mode_turns_existing_objects_white_at_once) {
    lv_obj_t* card = box(lv_obj_create(scr), 100, 100, 200, 100);
    lv_obj_t* text = lv_label_create(card);
    lv_label_set_text(text, "Span");
    box(lv_btn_create(scr), 400, 100, 200, 100);
    sync();
    lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), false);
    sync();
    EXPECT_EQ(px(50, 50), WHITE) << "screen";
    EXPECT_EQ(px(250, 170), WHITE) << "card";
    EXPECT_EQ(rgb(lv_obj_get_style_text_color(text, LV_PART_MAIN)), BLACK);
    EXPECT_EQ(px(500, 150), WHITE) << "button";
    EXPECT_EQ(px(400, 150), BLACK) << "the button's 1-px border";
    EXPECT_EQ(px(401, 150), WHITE);
    lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), true);
    sync();
    EXPECT_EQ(px(250, 170), BLACK) << "back to dark";
}

TEST_F(theme, a_pressed_button_darkens_over_80_ms_inside_a_secondary_outline) {
    lv_obj_t* btn = box(lv_btn_create(scr), 400, 300, 200, 100);
    refresh();
    add_pointer();
    touch({{500, 350}});
    ASSERT_TRUE(run_until_state(btn, LV_STATE_PRESSED, true));
    /* The outline comes at once; the darkening follows the press over the theme's 80 ms. */
    sync();
    uint32_t sec = rgb(lv_palette_main(LV_PALETTE_BLUE));
    EXPECT_EQ(px(400, 350), sec) << "outline just inside the left edge";
    EXPECT_EQ(px(599, 399), sec);
    EXPECT_EQ(px(401, 350), rgb(lv_palette_darken(LV_PALETTE_GREY, 4)));
    run(40);
    lv_anim_refr_now();
    lv_opa_t half = lv_obj_get_style_color_filter_opa(btn, LV_PART_MAIN);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, LV_OPA_20);
    run(40);
    lv_anim_refr_now();
    EXPECT_EQ(lv_obj_get_style_color_filter_opa(btn, LV_PART_MAIN), LV_OPA_20);
    sync();
    EXPECT_EQ(px(500, 350), rgb(lv_color_darken(lv_palette_darken(LV_PALETTE_GREY, 4), LV_OPA_20)));
    /* Leaving the pressed state waits 70 ms before it goes back over 80 ms. */
    lift();
    ASSERT_TRUE(run_until_state(btn, LV_STATE_PRESSED, false));
    run(60);
    lv_anim_refr_now();
    EXPECT_EQ(lv_obj_get_style_color_filter_opa(btn, LV_PART_MAIN), LV_OPA_20);
    run(100);
    lv_anim_refr_now();
    EXPECT_EQ(lv_obj_get_style_color_filter_opa(btn, LV_PART_MAIN), 0);
    sync();
    EXPECT_EQ(px(500, 350), rgb(lv_palette_darken(LV_PALETTE_GREY, 4)));
}

/* What some classes get, read through the object in a given state. */
TEST_F(theme, classes_get_their_styles) {
    lv_group_t* g = lv_group_create();
    lv_group_set_default(g);
    add_keypad(g);
    struct {
        const char* name;
        lv_obj_t* obj;
        lv_style_selector_t sel;
        lv_style_prop_t prop;
        int32_t want;
    } const cases[] = {
        {"button: no focus-key outline", lv_btn_create(scr), LV_STATE_FOCUS_KEY, LV_STYLE_OUTLINE_WIDTH, 0},
        {"button: checked is secondary, deepened for its white text", lv_btn_create(scr), LV_STATE_CHECKED,
         LV_STYLE_BG_COLOR,
         (int32_t)lv_theme_kra_readable(lv_palette_main(LV_PALETTE_BLUE), lv_color_white(), 4.5).full},
        {"button box: as a button", lv_btnbox_create(scr), 0, LV_STYLE_BG_COLOR,
         (int32_t)lv_palette_darken(LV_PALETTE_GREY, 4).full},
        {"drop-down: small pads", lv_dropdown_create(scr), 0, LV_STYLE_PAD_LEFT, 6},
        {"drop-down: edited outline", lv_dropdown_create(scr), LV_STATE_EDITED, LV_STYLE_OUTLINE_WIDTH, 4},
        {"button matrix: card pads", lv_btnmatrix_create(scr), 0, LV_STYLE_PAD_TOP, 4},
        {"keyboard: small pads on a large display", lv_keyboard_create(scr), 0, LV_STYLE_PAD_TOP, 6},
        {"bar: keeps the focus-key outline", lv_bar_create(scr), LV_STATE_FOCUS_KEY, LV_STYLE_OUTLINE_WIDTH, 4},
        {"text area: no focus-key outline", lv_textarea_create(scr), LV_STATE_FOCUS_KEY, LV_STYLE_OUTLINE_WIDTH, 0},
        {"label: no styles", lv_label_create(scr), 0, LV_STYLE_BG_OPA, LV_OPA_TRANSP},
    };
    for (const auto& c : cases) {
        lv_state_t saved = c.obj->state;
        c.obj->state = lv_obj_style_get_selector_state(c.sel);
        lv_style_value_t v = lv_obj_get_style_prop(c.obj, lv_obj_style_get_selector_part(c.sel), c.prop);
        c.obj->state = saved;
        int32_t got = c.prop == LV_STYLE_BG_COLOR ? (int32_t)v.color.full : v.num;
        EXPECT_EQ(got, c.want) << c.name;
    }
    lv_obj_t* dd = lv_dropdown_create(scr);
    lv_dropdown_open(dd);
    lv_obj_t* list = lv_dropdown_get_list(dd);
    EXPECT_EQ(lv_obj_get_style_text_line_space(list, LV_PART_MAIN), lv_dpx(20));
    EXPECT_EQ(lv_obj_get_style_max_height(list, LV_PART_MAIN), LV_COORD_MAX) << "no maximum height";
    EXPECT_EQ(lv_theme_kra_get(), lv_disp_get_theme(disp));
    EXPECT_TRUE(lv_theme_kra_is_inited());
}

/* A button matrix of two inside a button (a menu item's switch, disabled so that the button takes the
 * presses) shows its chosen half white on a deep primary fill and the other half grey on the button's fill, in
 * both looks; marked switched off, both halves take the greyed disabled look. */
TEST_F(theme, a_switch_inside_a_button_shows_its_chosen_half_in_both_looks) {
    static const char* map[] = {"Man", "Auto", ""};
    lv_obj_t* btn = box(lv_btn_create(scr), 400, 300, 200, 40);
    lv_obj_set_style_pad_all(btn, 0, 0);
    lv_obj_t* sw = halves(btn, map, 0, 0, 200, 40);
    lv_obj_add_state(sw, LV_STATE_DISABLED);
    const uint32_t deep = rgb(lv_palette_darken(LV_PALETTE_BLUE, 3));
    struct {
        bool dark;
        uint32_t fill, text;
    } const looks[] = {{true, rgb(lv_palette_darken(LV_PALETTE_GREY, 4)), rgb(lv_palette_main(LV_PALETTE_GREY))},
                       {false, WHITE, rgb(lv_palette_darken(LV_PALETTE_GREY, 2))}};
    for (const auto& l : looks) {
        lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), l.dark);
        sync();
        EXPECT_EQ(px(403, 303), l.fill) << "other half, dark " << l.dark;
        EXPECT_EQ(px(503, 303), deep) << "chosen half, dark " << l.dark;
        EXPECT_GT(count({400, 300, 499, 339}, l.text, true), 0u) << "other half's text, dark " << l.dark;
        EXPECT_GT(count({500, 300, 599, 339}, WHITE, true), 0u) << "chosen half's text, dark " << l.dark;
    }
    lv_obj_add_state(sw, LV_THEME_KRA_SWITCH_OFF);
    sync();
    const lv_state_t was = sw->state;
    sw->state = LV_STATE_DISABLED | LV_THEME_KRA_SWITCH_OFF;
    const lv_opa_t filter = lv_obj_get_style_color_filter_opa(sw, LV_PART_ITEMS);
    sw->state = was;
    ASSERT_GT(filter, LV_OPA_TRANSP);
    EXPECT_EQ(px(503, 303), rgb(grey_filter_cb(nullptr, lv_palette_darken(LV_PALETTE_BLUE, 3), filter)));
    EXPECT_EQ(count({500, 300, 599, 339}, WHITE, true), 0u) << "no white text when switched off";
    lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), true);
}

/* The disabled look stays visibly apart from the enabled one in both looks: a disabled button beside an
 * enabled one, and a switched-off switch beside a switch that is on, compared pixel by pixel at the same place
 * inside their borders (the fill and the text's ink); the strongest difference must reach 1.5:1. A filter
 * that hardly greys would pass every readability bound and still leave the two looking alike. */
TEST_F(theme, a_disabled_item_stays_visibly_apart_from_an_enabled_one) {
    static const char* map[] = {"Man", "Auto", ""};
    auto toggle = [&](lv_coord_t x, lv_coord_t y) {
        lv_obj_t* b = box(lv_btn_create(scr), x, y, 200, 60);
        lv_obj_set_style_pad_all(b, 0, 0);
        lv_obj_t* sw = halves(b, map, 0, 0, 200, 60);
        lv_obj_add_state(sw, LV_STATE_DISABLED);
        return sw;
    };
    labelled(100, 100);
    lv_obj_add_state(labelled(400, 100), LV_STATE_DISABLED);
    toggle(100, 300);
    lv_obj_add_state(toggle(400, 300), LV_THEME_KRA_SWITCH_OFF);
    struct {
        const char* name;
        lv_area_t enabled;  // the disabled one lies 300 pixels to the right
    } const items[] = {{"button", {100, 100, 299, 159}}, {"switch", {100, 300, 299, 359}}};
    for (bool dark : {true, false}) {
        lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), dark);
        run(200); /* the buttons' looks move to their states */
        sync();
        for (const auto& it : items) {
            double apart = 1;
            for (lv_coord_t y = it.enabled.y1 + 4; y <= it.enabled.y2 - 4; y++)
                for (lv_coord_t x = it.enabled.x1 + 4; x <= it.enabled.x2 - 4; x++)
                    apart = std::max(apart, lv_theme_kra_contrast(lv_color_hex(px(x, y)), lv_color_hex(px(x + 300, y))));
            EXPECT_GE(apart, 1.5) << it.name << ", dark " << dark;
        }
    }
    lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), true);
}

/* The contrast ratio of known pairs, and colours moved just far enough to read. */
TEST(theme_contrast, ratios_and_readable_colours) {
    struct {
        uint32_t a, b;
        double ratio;
    } const pairs[] = {{0x000000, 0xFFFFFF, 21.0}, {0xFFFFFF, 0xFFFFFF, 1.0}, {0xF9A825, 0x1E88E5, 1.87},
                       {0x1E88E5, 0x212121, 4.38}, {0xFFFFFF, 0x1E88E5, 3.68}};
    for (const auto& p : pairs) {
        EXPECT_NEAR(lv_theme_kra_contrast(lv_color_hex(p.a), lv_color_hex(p.b)), p.ratio, 0.005) << std::hex << p.a;
        EXPECT_NEAR(lv_theme_kra_contrast(lv_color_hex(p.b), lv_color_hex(p.a)), p.ratio, 0.005) << "either order";
    }
    struct {
        const char* name;
        uint32_t color, bg;
        double ratio;
        bool lighter;  // the result lies toward white (else toward black)
    } const moves[] = {
        {"already reads: unchanged", 0xCCCCCC, 0x000000, 4.5, false},
        {"accent blue on the button fill: a little lighter", 0x1E88E5, 0x212121, 4.5, true},
        {"fill under white text: deeper", 0x1E88E5, 0xFFFFFF, 4.5, false},
        {"light grey on yellow: cannot lighten enough, so darker", 0xCCCCCC, 0xFFEB3B, 4.5, false},
        {"purple on black: lighter", 0x9C27B0, 0x000000, 4.5, true},
    };
    for (const auto& m : moves) {
        const lv_color_t c = lv_color_hex(m.color), bg = lv_color_hex(m.bg);
        const lv_color_t r = lv_theme_kra_readable(c, bg, m.ratio);
        EXPECT_GE(lv_theme_kra_contrast(r, bg), m.ratio) << m.name;
        if (lv_theme_kra_contrast(c, bg) >= m.ratio) {
            EXPECT_EQ(rgb(r), rgb(c)) << m.name;
            continue;
        }
        /* Just far enough: one step less toward the same end would not read. */
        const lv_color_t end = m.lighter ? lv_color_white() : lv_color_black();
        uint32_t step = 0;
        while (step < 255 && rgb(lv_color_mix(end, c, (uint8_t)step)) != rgb(r)) step++;
        ASSERT_LT(step, 255u) << m.name << ": moved toward the other end";
        EXPECT_LT(lv_theme_kra_contrast(lv_color_mix(end, c, (uint8_t)(step - 1)), bg), m.ratio) << m.name;
    }
}

/* In both looks every text the theme draws on its own fills reads: white on the checked fills of a button and of
 * a button matrix at 4.5:1, and the disabled look's texts (a disabled button, disabled matrix buttons checked and
 * not, a switch switched off) at 3:1, measured in the frame between a fill pixel and the text's strongest ink
 * inside the borders. */
TEST_F(theme, texts_read_on_its_fills_in_both_looks) {
    static const char* map[] = {"Peak", "Avg", ""};
    auto matrix = [&](lv_obj_t* parent, lv_coord_t x, lv_coord_t y) { return halves(parent, map, x, y, 200, 60); };
    lv_obj_add_state(labelled(100, 100), LV_STATE_CHECKED);
    lv_obj_add_state(labelled(400, 100), LV_STATE_DISABLED);
    matrix(scr, 100, 300);
    lv_obj_t* off = matrix(scr, 400, 300);
    lv_btnmatrix_set_btn_ctrl_all(off, LV_BTNMATRIX_CTRL_DISABLED);
    lv_obj_t* btn = box(lv_btn_create(scr), 700, 300, 200, 60);
    lv_obj_set_style_pad_all(btn, 0, 0);
    lv_obj_t* sw = matrix(btn, 0, 0);
    lv_obj_add_state(sw, LV_STATE_DISABLED | LV_THEME_KRA_SWITCH_OFF);
    struct {
        const char* name;
        lv_area_t text;  // holds the text and, at its top left corner, the fill
        double need;
    } const areas[] = {
        {"checked button", {100, 100, 299, 159}, 4.5},     {"disabled button", {400, 100, 599, 159}, 3.0},
        {"checked matrix button", {200, 300, 299, 359}, 4.5}, {"disabled matrix button", {400, 300, 499, 359}, 3.0},
        {"disabled checked matrix button", {500, 300, 599, 359}, 3.0},
        {"switch off, other half", {700, 300, 799, 359}, 3.0},
        {"switch off, chosen half", {800, 300, 899, 359}, 3.0},
    };
    for (bool dark : {true, false}) {
        lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), dark);
        run(200); /* the buttons' looks move to their states */
        sync();
        for (const auto& a : areas) {
            const lv_color_t fill = lv_color_hex(px(a.text.x1 + 3, a.text.y1 + 3));
            double best = 1;
            /* Inside the borders (a light-mode button has one). */
            for (lv_coord_t y = a.text.y1 + 4; y <= a.text.y2 - 4; y++)
                for (lv_coord_t x = a.text.x1 + 4; x <= a.text.x2 - 4; x++)
                    best = std::max(best, lv_theme_kra_contrast(lv_color_hex(px(x, y)), fill));
            EXPECT_GE(best, a.need) << a.name << ", dark " << dark;
        }
    }
    lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), true);
}

}  // namespace
}  // namespace test_theme
