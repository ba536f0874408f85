/* The program's theme: one block of shared styles and an apply callback that adds them by widget class. */
#include "lvgl_additions/lv_theme_kra.h"

#include <math.h>

#include "lvgl_additions/lv_btnbox.h"

/*********************
 *      DEFINES
 *********************/
namespace {
// Builds a set of shared LVGL styles from a mode and two accent colours, then hands pointers to
// them to each object the library passes to the apply callback. Initialisation stores the settings
// in one static theme, derives the mode's colours from them and writes the styles from those
// colours; that order matters, because each stage reads what the one before it left in static
// variables. Objects keep pointers to the styles, so a later initialisation refills the same
// memory and changes objects that already exist. The contrast helpers serve both sides: they pick
// fills and the strength of the disabled filter while the styles are built, and callers can use
// them directly.
constexpr uint32_t TRANSITION_TIME = 80;
// Milliseconds, like the time above. A release waits 70 and then runs for 80, so it ends 150 ms
// after the finger lifts, which keeps even a very short tap visible.
constexpr uint32_t TRANSITION_DELAY = 70;

/**********************
 *      TYPEDEFS
 **********************/
struct styles_t {
    // Every member must be an lv_style_t, because style_init walks the struct as a plain array.
    // Objects hold the addresses of these members, so the block has to stay where it is once a
    // widget has been styled.
    lv_style_t scr, scrollbar, scrollbar_scrolled, card, btn, bg_color_primary, bg_color_primary_muted,
        bg_color_secondary, bg_color_secondary_muted, bg_color_grey, bg_color_white, pressed, disabled, pad_zero,
        pad_tiny, pad_small, pad_normal, pad_gap, line_space_large, text_align_center, outline_primary,
        outline_secondary, circle, no_radius, clip_corner, transition_delayed, transition_normal, anim, anim_fast,
        knob, indic, arc_indic, arc_indic_primary, dropdown_list, cb_marker, cb_marker_checked, switch_knob,
        table_cell, ta_cursor, ta_placeholder, msgbox_bg, msgbox_button_bg, msgbox_backdrop_bg, keyboard_btn_bg,
        list_bg, list_btn, list_item_grow, list_label, tab_bg_focus, tab_btn, switch_half, switch_half_chosen,
        disabled_text;
};
// Raise the count together with the member list. The check also shows that the struct has no
// padding, which the array walk in style_init relies on.
static_assert(sizeof(styles_t) == 53 * sizeof(lv_style_t), "the theme has 53 styles");

// Width classes of the display. Here they decide nothing but the keyboard's padding.
enum disp_size_t { DISP_SMALL, DISP_MEDIUM, DISP_LARGE };

/**********************
 *  STATIC VARIABLES
 **********************/
styles_t* st;
// The one theme object that every display shares. Its display, colours and flags are those of the
// latest lv_theme_kra_init call, so they must be set before any helper below runs.
lv_theme_t theme;
// Tells style_init whether the styles already own property memory that has to be released, and
// tells callers whether the theme can be used.
bool inited;
disp_size_t disp_size;
// Styles store the address of a filter descriptor and read it while drawing, so these must have
// static lifetime. The same holds for the transition descriptors below.
lv_color_filter_dsc_t dark_filter, grey_filter;
lv_style_transition_dsc_t trans_delayed, trans_normal;
// Working colours of the current mode. mode_colors writes them, and the style builders and
// disabled_opa read them afterwards.
lv_color_t color_scr, color_text, color_card, color_grey, color_btn, color_switch_text, color_switch_chosen;
/* The primary and secondary colours as fills under white text. */
lv_color_t color_prim_fill, color_sec_fill;

/* What the pressed and released looks move between. */
const lv_style_prop_t trans_props[] = {
    LV_STYLE_BG_OPA,         LV_STYLE_BG_COLOR,       LV_STYLE_TRANSFORM_WIDTH, LV_STYLE_TRANSFORM_HEIGHT,
    LV_STYLE_TRANSLATE_Y,    LV_STYLE_TRANSLATE_X,    LV_STYLE_TRANSFORM_ZOOM,  LV_STYLE_TRANSFORM_ANGLE,
    LV_STYLE_COLOR_FILTER_OPA, LV_STYLE_COLOR_FILTER_DSC, 0,
};

/**********************
 *  STATIC FUNCTIONS
 **********************/
bool dark_mode(void) { return theme.flags & 1; }

/* n pixels at the display's density. */
lv_coord_t dpx(lv_coord_t n) {
    // Adding 80, half of 160, rounds to the nearest pixel: at 130 dpi, 7 gives (910 + 80) / 160 =
    // 6. The density comes from theme.disp, so that field has to be set first.
    lv_coord_t d = (lv_disp_get_dpi(theme.disp) * n + 80) / 160;
    // A size other than zero stays at least one pixel, so thin lines do not vanish at low density.
    // A negative n would also come out as 1, which is why callers write -dpx(4) and not dpx(-4).
    return n == 0 ? 0 : LV_MAX(d, 1);
}

// Sets the four sides and, separately, the row and column gap between children, which pad_all does
// not touch.
void pads(lv_style_t* s, lv_coord_t all, lv_coord_t gap) {
    lv_style_set_pad_all(s, all);
    lv_style_set_pad_gap(s, gap);
}

// Needs theme.flags and both theme colours. It must run before any style is filled, since the
// builders copy these values into the styles.
void mode_colors(void) {
    bool dark = dark_mode();
    color_scr = dark ? lv_color_black() : lv_color_white();
    color_text = dark ? lv_color_hex(0xCCCCCC) : lv_color_black();
    color_card = dark ? lv_color_black() : lv_color_white();
    color_grey = dark ? lv_color_hex(0x2F3237) : lv_color_black();
    color_btn = dark ? lv_palette_darken(LV_PALETTE_GREY, 4) : lv_color_white();
    color_switch_text = dark ? lv_palette_main(LV_PALETTE_GREY) : lv_palette_darken(LV_PALETTE_GREY, 2);
    color_switch_chosen = lv_palette_darken(LV_PALETTE_BLUE, 3);
    /* Deepened until white text reads on them. */
    color_prim_fill = lv_theme_kra_readable(theme.color_primary, lv_color_white(), LV_THEME_KRA_TEXT_CONTRAST);
    // The theme's own colours stay as given, and borders, knobs and indicators use them. Only
    // fills that carry white text take the deepened version: the installed primary blue reaches
    // about 3.7:1 against white, so its fill is darkened up to 4.5:1.
    color_sec_fill = lv_theme_kra_readable(theme.color_secondary, lv_color_white(), LV_THEME_KRA_TEXT_CONTRAST);
}

/* The strongest grey of the disabled look, at most 90 %, under which the theme's own texts still read on their
 * fills at the disabled contrast: the filter mixes text and fill toward the same grey and so narrows their
 * contrast the more, the stronger it is. */
lv_opa_t disabled_opa(void) {
    // Each row is a text colour and the fill behind it. A new combination that can be shown
    // disabled belongs here, or its contrast plays no part in the choice.
    const lv_color_t pairs[][2] = {
        {color_text, color_btn},         {color_text, color_card},
        {color_switch_text, color_btn},  {lv_color_white(), color_switch_chosen},
        {lv_color_white(), color_prim_fill}, {lv_color_white(), color_sec_fill},
    };
    // Tries strengths from 229 downwards and stops at the first that suits every pair. In dark
    // mode, 229 turns 0xCCCCCC text into about 0x6B6B6B and a black card into about 0x575757,
    // roughly 1.4:1, so the search goes on to weaker filters.
    for (uint32_t opa = LV_OPA_90; opa > 0; opa--) {
        bool ok = true;
        for (const auto& p : pairs)
            ok = ok && lv_theme_kra_contrast(grey_filter_cb(nullptr, p[0], (lv_opa_t)opa),
                                             grey_filter_cb(nullptr, p[1], (lv_opa_t)opa)) >=
                           LV_THEME_KRA_DISABLED_CONTRAST;
        // The first hit is the strongest usable value because the loop counts down.
        if (ok) return (lv_opa_t)opa;
    }
    // Reached when some pair misses the ratio even under the weakest filter; the disabled look
    // then has no grey at all.
    return LV_OPA_TRANSP;
}

// Fills the looks that most widgets share, along with the filters and transitions. It calls
// disabled_opa, so the mode's colours must be complete by now.
void init_base_styles(void) {
    bool dark = dark_mode();
    lv_style_set_bg_opa(&st->scr, LV_OPA_COVER);
    lv_style_set_bg_color(&st->scr, color_scr);
    lv_style_set_text_color(&st->scr, color_text);
    lv_style_set_text_font(&st->scr, theme.font_normal);
    lv_style_set_pad_gap(&st->scr, 6);

    lv_style_set_bg_color(&st->scrollbar,
                          dark ? lv_palette_darken(LV_PALETTE_GREY, 2) : lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_radius(&st->scrollbar, LV_RADIUS_CIRCLE);
    lv_style_set_pad_right(&st->scrollbar, dpx(7));
    lv_style_set_pad_top(&st->scrollbar, dpx(7));
    lv_style_set_size(&st->scrollbar, dpx(5));
    lv_style_set_bg_opa(&st->scrollbar, LV_OPA_40);
    // Sets opacity alone. Colour, size and radius still come from the plain scrollbar style, so
    // while scrolling the bar just turns from 40 % to fully opaque.
    lv_style_set_bg_opa(&st->scrollbar_scrolled, LV_OPA_COVER);

    lv_style_set_radius(&st->card, 0);
    lv_style_set_bg_opa(&st->card, LV_OPA_COVER);
    lv_style_set_bg_color(&st->card, color_card);
    lv_style_set_border_color(&st->card, color_grey);
    lv_style_set_border_width(&st->card, 1);
    // Draws the border after the children, so that a child reaching the edge does not cover the
    // one-pixel frame.
    lv_style_set_border_post(&st->card, true);
    lv_style_set_text_color(&st->card, color_text);
    pads(&st->card, 4, 4);
    lv_style_set_line_color(&st->card, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_line_width(&st->card, 1);

    lv_style_set_radius(&st->btn, 0);
    lv_style_set_bg_opa(&st->btn, LV_OPA_COVER);
    lv_style_set_bg_color(&st->btn, color_btn);
    lv_style_set_border_color(&st->btn, color_grey);
    // Only light mode gives the button a border width; in dark mode the border colour is set but
    // the width stays at the library's default of 0. The recolouring turns background images black
    // to stand out on the white fill.
    if (!dark) {
        lv_style_set_border_width(&st->btn, 1);
        lv_style_set_bg_img_recolor(&st->btn, lv_color_black());
        lv_style_set_bg_img_recolor_opa(&st->btn, LV_OPA_COVER);
    }
    lv_style_set_text_color(&st->btn, color_text);
    pads(&st->btn, 4, 4);

    // Done on every initialisation. The filter callbacks look up the mode when they are called, so
    // the descriptors themselves hold nothing that depends on it.
    lv_color_filter_dsc_init(&dark_filter, dark_color_filter_cb);
    lv_color_filter_dsc_init(&grey_filter, grey_filter_cb);
    lv_style_set_color_filter_dsc(&st->pressed, &dark_filter);
    lv_style_set_color_filter_opa(&st->pressed, LV_OPA_20);
    lv_style_set_outline_color(&st->pressed, theme.color_secondary);
    lv_style_set_outline_width(&st->pressed, 1);
    // A pad of -1 with a width of 1 puts the outline on the button's own outermost pixel, so it
    // does not spill over a neighbour.
    lv_style_set_outline_pad(&st->pressed, -1);
    lv_style_set_color_filter_dsc(&st->disabled, &grey_filter);
    lv_style_set_color_filter_opa(&st->disabled, disabled_opa());
    /* A button's texts are its labels, which take their colour from it and are not filtered with it: they get
     * the colour the filter gives the button's own text, so a disabled button's words grey with its fill (in the
     * light look its fill alone would hardly change). */
    lv_style_set_text_color(&st->disabled_text, grey_filter_cb(nullptr, color_text, disabled_opa()));

    // Both transitions keep a pointer to trans_props, which therefore is static and ends with 0.
    // Outline properties are not in that list, so the pressed outline switches at once while the
    // darkening is animated.
    lv_style_transition_dsc_init(&trans_delayed, trans_props, lv_anim_path_linear, TRANSITION_TIME, TRANSITION_DELAY,
                                 nullptr);
    lv_style_transition_dsc_init(&trans_normal, trans_props, lv_anim_path_linear, TRANSITION_TIME, 0, nullptr);
    lv_style_set_transition(&st->transition_delayed, &trans_delayed);
    lv_style_set_transition(&st->transition_normal, &trans_normal);
    lv_style_set_anim_time(&st->anim, 200);
    lv_style_set_anim_time(&st->anim_fast, 120);
}

// Fills the background styles from a table of fill, text colour and opacity. The muted rows use
// the accent for both text and fill and rely on 20 % opacity to keep them apart.
void init_color_styles(void) {
    lv_color_t prim = theme.color_primary, sec = theme.color_secondary;
    struct {
        lv_style_t* s;
        lv_color_t bg, text;
        lv_opa_t opa;
    } const rows[] = {
        {&st->bg_color_primary, color_prim_fill, lv_color_white(), LV_OPA_COVER},
        {&st->bg_color_primary_muted, prim, prim, LV_OPA_20},
        {&st->bg_color_secondary, color_sec_fill, lv_color_white(), LV_OPA_COVER},
        {&st->bg_color_secondary_muted, sec, sec, LV_OPA_20},
        {&st->bg_color_grey, color_grey, color_text, LV_OPA_COVER},
        {&st->bg_color_white, color_card, color_text, LV_OPA_COVER},
    };
    for (const auto& r : rows) {
        lv_style_set_bg_color(r.s, r.bg);
        lv_style_set_text_color(r.s, r.text);
        lv_style_set_bg_opa(r.s, r.opa);
    }
}

// Small styles with one purpose each, meant to be added after a base style to override a few of
// its properties. Pads from pads() are plain pixels, while pad_gap and line_space_large scale with
// the display's density.
void init_layout_styles(void) {
    pads(&st->pad_zero, 0, 0);
    pads(&st->pad_tiny, 4, 4);
    pads(&st->pad_small, 6, 6);
    pads(&st->pad_normal, 10, 10);
    lv_style_set_pad_gap(&st->pad_gap, dpx(10));
    lv_style_set_text_line_space(&st->line_space_large, dpx(20));
    lv_style_set_text_align(&st->text_align_center, LV_TEXT_ALIGN_CENTER);

    const struct {
        lv_style_t* s;
        lv_color_t c;
    } outlines[] = {{&st->outline_primary, theme.color_primary}, {&st->outline_secondary, theme.color_secondary}};
    for (const auto& o : outlines) {
        lv_style_set_outline_color(o.s, o.c);
        lv_style_set_outline_width(o.s, 4);
        // The negative pad equals the width, so the whole four-pixel ring lies inside the object
        // and is not cut off by its parent.
        lv_style_set_outline_pad(o.s, -4);
        lv_style_set_outline_opa(o.s, LV_OPA_COVER);
    }
    lv_style_set_radius(&st->circle, LV_RADIUS_CIRCLE);
    lv_style_set_radius(&st->no_radius, 0);
    lv_style_set_clip_corner(&st->clip_corner, true);
}

// Styles for single widget parts. Most hold just what differs from the card or button style they
// are added over.
void init_widget_styles(void) {
    lv_color_t prim = theme.color_primary;
    bool dark = dark_mode();
    lv_style_set_bg_color(&st->knob, prim);
    lv_style_set_bg_opa(&st->knob, LV_OPA_COVER);
    // The library draws a slider's knob larger than the track by this padding, so it sets how far
    // the knob stands out on each side.
    lv_style_set_pad_all(&st->knob, dpx(6));
    lv_style_set_radius(&st->knob, LV_RADIUS_CIRCLE);
    lv_style_set_bg_color(&st->indic, prim);
    lv_style_set_bg_opa(&st->indic, LV_OPA_COVER);
    lv_style_set_radius(&st->indic, LV_RADIUS_CIRCLE);

    // The arc style serves a spinner's track and its moving part; the primary variant then
    // replaces the colour alone.
    lv_style_set_arc_color(&st->arc_indic, color_grey);
    lv_style_set_arc_width(&st->arc_indic, dpx(15));
    lv_style_set_arc_rounded(&st->arc_indic, true);
    lv_style_set_arc_color(&st->arc_indic_primary, prim);

    /* dropdown_list has no properties: the list has no maximum height. */

    lv_style_set_pad_all(&st->cb_marker, dpx(3));
    lv_style_set_border_width(&st->cb_marker, 1);
    lv_style_set_border_color(&st->cb_marker, prim);
    lv_style_set_bg_color(&st->cb_marker, color_card);
    lv_style_set_bg_opa(&st->cb_marker, LV_OPA_COVER);
    lv_style_set_radius(&st->cb_marker, 0);
    lv_style_set_bg_color(&st->cb_marker_checked, prim);
    lv_style_set_text_color(&st->cb_marker_checked, lv_color_white());

    lv_style_set_pad_all(&st->switch_knob, -dpx(4));
    lv_style_set_bg_color(&st->switch_knob, lv_color_white());

    /* The halves of a menu item's two-state switch. The switch stays disabled so that its button takes the
     * presses, so these looks replace the disabled one (no grey filter): the other half is mid grey text on
     * the button's fill (about 6:1), the chosen half white on a deep primary fill (about 5.7:1). */
    lv_style_set_bg_color(&st->switch_half, color_btn);
    lv_style_set_bg_opa(&st->switch_half, LV_OPA_COVER);
    lv_style_set_text_color(&st->switch_half, color_switch_text);
    lv_style_set_color_filter_opa(&st->switch_half, LV_OPA_TRANSP);
    lv_style_set_bg_color(&st->switch_half_chosen, color_switch_chosen);
    lv_style_set_text_color(&st->switch_half_chosen, lv_color_white());
    lv_style_set_color_filter_opa(&st->switch_half_chosen, LV_OPA_TRANSP);

    lv_style_set_border_width(&st->table_cell, 1);
    lv_style_set_border_color(&st->table_cell, color_grey);
    // Top and bottom lines only, so rows are separated but columns are not.
    lv_style_set_border_side(&st->table_cell, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_BOTTOM);

    // The cursor is drawn as the left border of a box at the insertion point: the border width is
    // its thickness, the negative left pad shifts it slightly, and the animation time is its blink
    // time.
    lv_style_set_border_color(&st->ta_cursor, color_text);
    lv_style_set_border_width(&st->ta_cursor, dpx(2));
    lv_style_set_pad_left(&st->ta_cursor, -dpx(1));
    lv_style_set_border_side(&st->ta_cursor, LV_BORDER_SIDE_LEFT);
    lv_style_set_anim_time(&st->ta_cursor, 400);
    // The hint must still read on the dark fill (4.5:1); it stays greyer than typed text.
    lv_style_set_text_color(&st->ta_placeholder, dark ? lv_palette_main(LV_PALETTE_GREY) : lv_palette_darken(LV_PALETTE_GREY, 1));

    lv_style_set_max_width(&st->msgbox_bg, lv_pct(100));
    lv_style_set_bg_opa(&st->msgbox_button_bg, LV_OPA_TRANSP);
    lv_style_set_border_width(&st->msgbox_button_bg, 0);
    lv_style_set_pad_all(&st->msgbox_button_bg, 0);
    lv_style_set_bg_color(&st->msgbox_backdrop_bg, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_bg_opa(&st->msgbox_backdrop_bg, LV_OPA_50);

    lv_style_set_shadow_width(&st->keyboard_btn_bg, 0);
    lv_style_set_radius(&st->keyboard_btn_bg, 0);
    lv_style_set_border_width(&st->keyboard_btn_bg, 1);
    lv_style_set_border_color(&st->keyboard_btn_bg, color_btn);
    lv_style_set_border_side(&st->keyboard_btn_bg, LV_BORDER_SIDE_FULL);

    lv_style_set_pad_hor(&st->list_bg, 10);
    lv_style_set_pad_ver(&st->list_bg, 0);
    lv_style_set_pad_gap(&st->list_bg, 0);
    lv_style_set_clip_corner(&st->list_bg, true);
    lv_style_set_border_width(&st->list_btn, dpx(1));
    lv_style_set_border_color(&st->list_btn, color_grey);
    lv_style_set_border_side(&st->list_btn, LV_BORDER_SIDE_BOTTOM);
    lv_style_set_pad_all(&st->list_btn, 6);
    lv_style_set_pad_column(&st->list_btn, 6);
    // Widens a row by 10 pixels on each side, the same amount as the list's horizontal padding, so
    // a pressed or focused row fills the list from edge to edge. Change the two together.
    lv_style_set_transform_width(&st->list_item_grow, 10);
    lv_style_set_pad_all(&st->list_label, dpx(10));
    lv_style_set_bg_color(&st->list_label, color_grey);
    lv_style_set_bg_opa(&st->list_label, LV_OPA_COVER);

    // Replaces the -4 pad of the focus outline on tab buttons, to which it is added after
    // outline_primary.
    lv_style_set_outline_pad(&st->tab_bg_focus, -1);
    lv_style_set_border_color(&st->tab_btn, prim);
    lv_style_set_border_width(&st->tab_btn, 2);
    lv_style_set_border_side(&st->tab_btn, LV_BORDER_SIDE_BOTTOM);
}

// Empties and refills all styles in place, without changing their addresses. It needs st allocated
// and the theme fields set.
void style_init(void) {
    lv_style_t* all = (lv_style_t*)st;
    for (size_t i = 0; i < sizeof(styles_t) / sizeof(lv_style_t); i++) {
        // Releases the property memory from the previous fill, which lv_style_init alone would
        // leak. On the first call there is nothing to release.
        if (inited) lv_style_reset(&all[i]);
        lv_style_init(&all[i]);
    }
    // Must come first, as the other four read its colours. Those four write separate styles, so
    // their order among themselves does not matter.
    mode_colors();
    init_base_styles();
    init_color_styles();
    init_layout_styles();
    init_widget_styles();
}

// Attaches a style by pointer; selector 0 means the main part in its default state. When several
// styles set the same property for a part, the one with the higher matching state value wins, and
// between equal selectors the one added last. The order of the calls below matters for that second
// case.
void add(lv_obj_t* obj, lv_style_t* s, lv_style_selector_t sel = 0) { lv_obj_add_style(obj, s, sel); }

// False for a screen, which has no parent. The class must match exactly; a class derived from c
// does not count.
bool parent_is(lv_obj_t* obj, const lv_obj_class_t* c) {
    lv_obj_t* p = lv_obj_get_parent(obj);
    return p && lv_obj_check_type(p, c);
}

void scrollbars(lv_obj_t* obj) {
    add(obj, &st->scrollbar, LV_PART_SCROLLBAR);
    add(obj, &st->scrollbar_scrolled, LV_PART_SCROLLBAR | LV_STATE_SCROLLED);
}

/* Buttons and button boxes: released look after a delay, pressed look at once. */
void apply_btn(lv_obj_t* obj) {
    add(obj, &st->btn);
    add(obj, &st->transition_delayed);
    add(obj, &st->pressed, LV_STATE_PRESSED);
    add(obj, &st->transition_normal, LV_STATE_PRESSED);
    add(obj, &st->bg_color_secondary, LV_STATE_CHECKED);
    add(obj, &st->disabled, LV_STATE_DISABLED);
    /* A button box draws its own texts, through the filter. */
    if (lv_obj_check_type(obj, &lv_btn_class)) add(obj, &st->disabled_text, LV_STATE_DISABLED);
}

// For plain containers. The caller has already handled screens, so parent is not null here.
void apply_plain(lv_obj_t* obj) {
    lv_obj_t* parent = lv_obj_get_parent(obj);
    if (lv_obj_check_type(parent, &lv_tabview_class)) return; /* the pages' holder */
    // The grandparent is null when the parent is a screen, hence the test first. A match means obj
    // is a tab's page, which gets padding but no frame, since it fills the tab view.
    if (parent->parent && lv_obj_check_type(parent->parent, &lv_tabview_class)) {
        add(obj, &st->pad_normal);
        return;
    }
    if (lv_obj_check_type(parent, &lv_msgbox_class)) return; /* the message box's content */
    add(obj, &st->card);
    scrollbars(obj);
}

/* A button matrix inside a button is a menu item's two-state switch: always disabled, so the button takes the
 * presses. Its halves show the state; a switch marked LV_THEME_KRA_SWITCH_OFF (the item itself is switched
 * off) keeps the greyed disabled look over them. */
void apply_switch(lv_obj_t* obj) {
    const lv_style_selector_t half = LV_PART_ITEMS | LV_STATE_DISABLED;
    // Uses the same selector as the disabled look that apply_btnmatrix adds, so it wins by being
    // added later, and its transparent filter opacity switches the grey off.
    add(obj, &st->switch_half, half);
    add(obj, &st->switch_half_chosen, half | LV_STATE_CHECKED);
    // The extra user state gives this selector a higher value than both halves above (0x1080
    // against 0x81 and 0x80), so the grey filter comes back. The halves' fills remain beneath it,
    // and the chosen one can still be told apart.
    add(obj, &st->disabled, half | LV_THEME_KRA_SWITCH_OFF);
}

// Three looks depending on the parent: borderless in a message box, underlined tabs in a tab view,
// and a framed card elsewhere. The first two return early so that the card is not added to them.
void apply_btnmatrix(lv_obj_t* obj) {
    const lv_state_t PR = LV_STATE_PRESSED, CK = LV_STATE_CHECKED, DIS = LV_STATE_DISABLED;
    const lv_state_t FK = LV_STATE_FOCUS_KEY, ED = LV_STATE_EDITED;
    if (parent_is(obj, &lv_msgbox_class)) {
        add(obj, &st->msgbox_button_bg);
        add(obj, &st->pad_gap);
        add(obj, &st->btn, LV_PART_ITEMS);
        add(obj, &st->pressed, LV_PART_ITEMS | PR);
        add(obj, &st->disabled, LV_PART_ITEMS | DIS);
        add(obj, &st->bg_color_primary, LV_PART_ITEMS | CK);
        add(obj, &st->bg_color_primary_muted, LV_PART_ITEMS | FK);
        add(obj, &st->bg_color_secondary_muted, LV_PART_ITEMS | ED);
        return;
    }
    if (parent_is(obj, &lv_tabview_class)) {
        add(obj, &st->bg_color_white);
        add(obj, &st->pressed, LV_PART_ITEMS | PR);
        add(obj, &st->bg_color_primary_muted, LV_PART_ITEMS | CK);
        add(obj, &st->tab_btn, LV_PART_ITEMS | CK);
        add(obj, &st->outline_primary, LV_PART_ITEMS | FK);
        add(obj, &st->outline_secondary, LV_PART_ITEMS | ED);
        // Has to follow outline_primary, whose pad it overrides at the same selector.
        add(obj, &st->tab_bg_focus, LV_PART_ITEMS | FK);
        return;
    }
    add(obj, &st->card);
    add(obj, &st->outline_secondary, ED);
    add(obj, &st->btn, LV_PART_ITEMS);
    add(obj, &st->disabled, LV_PART_ITEMS | DIS);
    add(obj, &st->pressed, LV_PART_ITEMS | PR);
    add(obj, &st->bg_color_primary, LV_PART_ITEMS | CK);
    add(obj, &st->outline_secondary, LV_PART_ITEMS | ED);
    if (parent_is(obj, &lv_btn_class)) apply_switch(obj); /* last: its looks win over the disabled one */
}

void apply_keyboard(lv_obj_t* obj) {
    add(obj, &st->scr);
    add(obj, disp_size == DISP_LARGE ? &st->pad_small : &st->pad_tiny);
    add(obj, &st->outline_secondary, LV_STATE_EDITED);
    add(obj, &st->btn, LV_PART_ITEMS);
    add(obj, &st->disabled, LV_PART_ITEMS | LV_STATE_DISABLED);
    // Comes after btn so that the keys take the card's fill and text colour; the next style then
    // frames them in the button colour.
    add(obj, &st->bg_color_white, LV_PART_ITEMS);
    add(obj, &st->keyboard_btn_bg, LV_PART_ITEMS);
    add(obj, &st->pressed, LV_PART_ITEMS | LV_STATE_PRESSED);
    add(obj, &st->bg_color_primary_muted, LV_PART_ITEMS | LV_STATE_FOCUS_KEY);
    add(obj, &st->bg_color_secondary_muted, LV_PART_ITEMS | LV_STATE_EDITED);
}

void apply_dropdown(lv_obj_t* obj) {
    add(obj, &st->btn);
    // Overrides the button's padding of 4 with 6 and therefore has to follow it.
    add(obj, &st->pad_small);
    add(obj, &st->transition_delayed);
    add(obj, &st->transition_normal, LV_STATE_PRESSED);
    add(obj, &st->pressed, LV_STATE_PRESSED);
    add(obj, &st->outline_secondary, LV_STATE_EDITED);
    add(obj, &st->transition_normal, LV_PART_INDICATOR);
    add(obj, &st->disabled, LV_STATE_DISABLED);
}

void apply_dropdownlist(lv_obj_t* obj) {
    add(obj, &st->card);
    add(obj, &st->clip_corner);
    add(obj, &st->line_space_large);
    add(obj, &st->dropdown_list);
    scrollbars(obj);
    // Gives a highlighted option the list's own fill, so it does not look chosen; the checked
    // state on the next line gets the primary fill.
    add(obj, &st->bg_color_white, LV_PART_SELECTED);
    add(obj, &st->bg_color_primary, LV_PART_SELECTED | LV_STATE_CHECKED);
    add(obj, &st->pressed, LV_PART_SELECTED | LV_STATE_PRESSED);
    add(obj, &st->disabled, LV_PART_SELECTED | LV_STATE_DISABLED);
}

/* Slider, check box, roller and text area: the library's assignments without the focus-key outline. */
bool apply_input_widget(lv_obj_t* obj) {
    const lv_state_t ED = LV_STATE_EDITED;
    if (lv_obj_check_type(obj, &lv_slider_class)) {
        add(obj, &st->bg_color_primary_muted);
        add(obj, &st->disabled, LV_STATE_DISABLED);
        add(obj, &st->circle);
        add(obj, &st->outline_secondary, ED);
        add(obj, &st->indic, LV_PART_INDICATOR);
        add(obj, &st->knob, LV_PART_KNOB);
    } else if (lv_obj_check_type(obj, &lv_checkbox_class)) {
        add(obj, &st->pad_gap);
        add(obj, &st->disabled, LV_PART_INDICATOR | LV_STATE_DISABLED);
        add(obj, &st->cb_marker, LV_PART_INDICATOR);
        add(obj, &st->cb_marker_checked, LV_PART_INDICATOR | LV_STATE_CHECKED);
        add(obj, &st->pressed, LV_PART_INDICATOR | LV_STATE_PRESSED);
    } else if (lv_obj_check_type(obj, &lv_roller_class)) {
        add(obj, &st->card);
        add(obj, &st->anim);
        add(obj, &st->line_space_large);
        add(obj, &st->text_align_center);
        add(obj, &st->outline_secondary, ED);
        add(obj, &st->bg_color_primary, LV_PART_SELECTED);
        add(obj, &st->pressed, LV_PART_SELECTED | LV_STATE_PRESSED);
    } else if (lv_obj_check_type(obj, &lv_textarea_class)) {
        add(obj, &st->card);
        add(obj, &st->pad_small);
        add(obj, &st->disabled, LV_STATE_DISABLED);
        add(obj, &st->outline_secondary, ED);
        add(obj, &st->scrollbar, LV_PART_SCROLLBAR);
        // Tied to the focused state, so a text area without focus gets no cursor line from this
        // style.
        add(obj, &st->ta_cursor, LV_PART_CURSOR | LV_STATE_FOCUSED);
        add(obj, &st->ta_placeholder, LV_PART_TEXTAREA_PLACEHOLDER);
    } else {
        return false;
    }
    return true;
}

/* The classes that keep the library's default assignments. */
bool apply_library_default(lv_obj_t* obj) {
    const lv_state_t PR = LV_STATE_PRESSED, FK = LV_STATE_FOCUS_KEY, ED = LV_STATE_EDITED;
    if (lv_obj_check_type(obj, &lv_bar_class)) {
        add(obj, &st->bg_color_primary_muted);
        add(obj, &st->circle);
        add(obj, &st->outline_primary, FK);
        add(obj, &st->outline_secondary, ED);
        add(obj, &st->indic, LV_PART_INDICATOR);
    } else if (lv_obj_check_type(obj, &lv_table_class)) {
        add(obj, &st->card);
        // Removes the card's padding so that the cells reach the table's frame; the cells bring
        // their own padding below.
        add(obj, &st->pad_zero);
        add(obj, &st->no_radius);
        add(obj, &st->outline_primary, FK);
        add(obj, &st->outline_secondary, ED);
        add(obj, &st->scrollbar, LV_PART_SCROLLBAR);
        add(obj, &st->bg_color_white, LV_PART_ITEMS);
        add(obj, &st->table_cell, LV_PART_ITEMS);
        add(obj, &st->pad_normal, LV_PART_ITEMS);
        add(obj, &st->pressed, LV_PART_ITEMS | PR);
        add(obj, &st->bg_color_primary, LV_PART_ITEMS | FK);
        add(obj, &st->bg_color_secondary, LV_PART_ITEMS | ED);
    } else if (lv_obj_check_type(obj, &lv_spinner_class)) {
        add(obj, &st->arc_indic);
        add(obj, &st->arc_indic, LV_PART_INDICATOR);
        // Added after arc_indic on the same part, so it changes the colour and keeps the width and
        // the rounded ends.
        add(obj, &st->arc_indic_primary, LV_PART_INDICATOR);
    } else if (lv_obj_check_type(obj, &lv_msgbox_class)) {
        add(obj, &st->card);
        add(obj, &st->msgbox_bg);
    } else if (lv_obj_check_type(obj, &lv_msgbox_backdrop_class)) {
        add(obj, &st->msgbox_backdrop_bg);
    } else if (lv_obj_check_type(obj, &lv_list_class)) {
        add(obj, &st->card);
        add(obj, &st->list_bg);
        scrollbars(obj);
    } else if (lv_obj_check_type(obj, &lv_list_text_class)) {
        add(obj, &st->bg_color_grey);
        add(obj, &st->list_label);
    } else if (lv_obj_check_type(obj, &lv_list_btn_class)) {
        add(obj, &st->bg_color_white);
        add(obj, &st->list_btn);
        add(obj, &st->bg_color_primary, FK);
        add(obj, &st->list_item_grow, FK);
        add(obj, &st->list_item_grow, PR);
        add(obj, &st->pressed, PR);
    } else if (lv_obj_check_type(obj, &lv_tabview_class)) {
        add(obj, &st->scr);
        add(obj, &st->pad_zero);
    } else {
        // The caller ignores this result, so a class found in no group ends up without any style
        // from this theme.
        return false;
    }
    return true;
}

// The library calls this for each new object. The tests compare exact classes, so a derived widget
// needs its own branch: a list button does not match lv_btn_class and is handled in
// apply_library_default. To support a new class, add it to one of the groups.
void theme_apply(lv_theme_t*, lv_obj_t* obj) {
    // Without a parent the object is a screen. This must be tested first, because screens are
    // plain lv_obj too and apply_plain uses the parent unchecked.
    if (!lv_obj_get_parent(obj)) {
        add(obj, &st->scr);
        scrollbars(obj);
    } else if (lv_obj_check_type(obj, &lv_obj_class)) {
        apply_plain(obj);
    } else if (lv_obj_check_type(obj, &lv_btn_class) || lv_obj_check_type(obj, &lv_btnbox_class)) {
        apply_btn(obj);
    } else if (lv_obj_check_type(obj, &lv_boxobj_class)) {
        add(obj, &st->card);
        scrollbars(obj);
    } else if (lv_obj_check_type(obj, &lv_btnmatrix_class)) {
        apply_btnmatrix(obj);
    } else if (lv_obj_check_type(obj, &lv_keyboard_class)) {
        apply_keyboard(obj);
    } else if (lv_obj_check_type(obj, &lv_dropdown_class)) {
        apply_dropdown(obj);
    } else if (lv_obj_check_type(obj, &lv_dropdownlist_class)) {
        apply_dropdownlist(obj);
    } else if (!apply_input_widget(obj)) {
        apply_library_default(obj);
    }
}

// Runs for a display as it starts. Since all displays share one theme object, the styles then
// follow the density of the display set up last.
lv_theme_t* install_on(lv_disp_t* disp) {
    return lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), true);
}
}  // namespace

/**********************
 *   GLOBAL FUNCTIONS
 **********************/
namespace {
/* Relative luminance of an sRGB colour. */
double luminance(lv_color_t c) {
    // Undoes the sRGB curve, so that the weighted sum below works on light and not on coded
    // values: 0x80 gives about 0.216, not 0.5. Dividing by 255 requires channels of eight bits.
    auto lin = [](uint8_t v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.ch.red) + 0.7152 * lin(c.ch.green) + 0.0722 * lin(c.ch.blue);
}
}  // namespace

double lv_theme_kra_contrast(lv_color_t a, lv_color_t b) {
    double la = luminance(a), lb = luminance(b);
    // The brighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

lv_color_t lv_theme_kra_readable(lv_color_t color, lv_color_t bg, double ratio) {
    if (lv_theme_kra_contrast(color, bg) >= ratio) return color;
    // Going further from the background's luminance needs the smallest change. Equal luminance
    // counts as lighter, so white on white tries white first, gains nothing, and is then moved
    // toward black.
    bool lighter = luminance(color) >= luminance(bg);
    const lv_color_t ends[2] = {lighter ? lv_color_white() : lv_color_black(),
                                lighter ? lv_color_black() : lv_color_white()};
    // Both passes start from the original colour. The step counter is wider than eight bits
    // because it has to pass 255 to end the loop.
    for (lv_color_t end : ends)
        for (uint32_t m = 1; m <= LV_OPA_COVER; m++) {
            lv_color_t c = lv_color_mix(end, color, (uint8_t)m);
            // The smallest step that is enough wins, which keeps the hue close to the request:
            // 0x808080 on white, about 3.9:1, comes back as 0x767676, about 4.5:1. Black or white
            // gives at least about 4.58:1 on any background, so the fallback below matters only
            // for higher ratios.
            if (lv_theme_kra_contrast(c, bg) >= ratio) return c;
        }
    /* No colour reads that well against bg: the better of black and white. */
    return lv_theme_kra_contrast(lv_color_white(), bg) >= lv_theme_kra_contrast(lv_color_black(), bg)
               ? lv_color_white()
               : lv_color_black();
}

lv_color_t dark_color_filter_cb(const lv_color_filter_dsc_t*, lv_color_t color, lv_opa_t opa) {
    return lv_color_darken(color, opa);
}

lv_color_t grey_filter_cb(const lv_color_filter_dsc_t*, lv_color_t color, lv_opa_t opa) {
    // Reads the mode at each call, so a switch between dark and light needs no new filter.
    // disabled_opa calls this function directly with a null descriptor, which must therefore stay
    // unused.
    lv_color_t grey = dark_mode() ? lv_palette_darken(LV_PALETTE_GREY, 2) : lv_palette_lighten(LV_PALETTE_GREY, 2);
    return lv_color_mix(grey, color, opa);
}

lv_theme_t* lv_theme_kra_init(lv_disp_t* disp, lv_color_t color_primary, lv_color_t color_secondary, bool dark) {
    if (!st) {
        st = (styles_t*)lv_mem_alloc(sizeof(styles_t));
        // Returns before any theme field is touched, so a failed first call leaves the theme
        // uninitialised and the next call tries again.
        if (!st) return nullptr;
        memset(st, 0, sizeof(styles_t));
    }
    lv_coord_t hor = lv_disp_get_hor_res(disp);
    // A width of 720 or more is large, 321 to 719 medium, and 320 or less small.
    disp_size = hor >= 720 ? DISP_LARGE : hor > 320 ? DISP_MEDIUM : DISP_SMALL;
    theme.disp = disp;
    theme.color_primary = color_primary;
    theme.color_secondary = color_secondary;
    theme.font_small = &lv_font_montserrat_16;
    theme.font_normal = &lv_font_montserrat_24;
    theme.font_large = &lv_font_montserrat_32;
    theme.apply_cb = theme_apply;
    // Bit 0 is the dark flag that dark_mode tests, so it has to be set before style_init.
    theme.flags = dark ? 1 : 0;
    style_init();
    // Set after the styles are filled, because style_init must still see false on the first run.
    inited = true;
    /* The objects hold the same styles, refilled: redrawing them shows the new look. */
    if (!disp || lv_disp_get_theme(disp) == &theme) lv_obj_report_style_change(nullptr);
    return &theme;
}

lv_theme_t* lv_theme_kra_get(void) { return inited ? &theme : nullptr; }

bool lv_theme_kra_is_inited(void) { return inited; }

void lv_theme_kra_install(void) { lv_disp_set_theme_init_cb(install_on); }
