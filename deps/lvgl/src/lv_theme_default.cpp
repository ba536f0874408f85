/* The library's default theme: one set of shared styles and an apply callback that adds them by widget
 * class. Light or dark mode, a primary and a secondary colour. */
#include "src/lv_widgets_priv.h"

namespace {
// Builds one block of shared styles and hands objects pointers to them, so many widgets look alike
// without holding copies. lv_theme_default_init stores colours, mode and font in theme, style_init
// turns them into styles, and theme_apply later picks styles by an object's exact class and its
// parents. Init must have succeeded before an object is themed, since theme_apply reads st
// directly. The order of the add calls matters there: for the same part and state, a style added
// later overrides an earlier one. The struct may hold nothing but lv_style_t members, because
// style_init walks it as an array.
struct styles_t {
    lv_style_t scr, scrollbar, scrollbar_scrolled, card, btn, bg_color_primary, bg_color_primary_muted,
        bg_color_secondary, bg_color_secondary_muted, bg_color_grey, bg_color_white, pressed, disabled, pad_zero,
        pad_tiny, pad_small, pad_normal, pad_gap, line_space_large, text_align_center, outline_primary,
        outline_secondary, circle, no_radius, clip_corner, knob, indic, dropdown_list, cb_marker, cb_marker_checked,
        table_cell, ta_cursor, ta_placeholder, msgbox_bg, msgbox_button_bg, msgbox_backdrop_bg, keyboard_btn_bg,
        list_bg, list_btn, list_item_grow, list_label, tab_btn, arc_bg, arc_indic;
};

// Allocated by the first successful init and kept; later inits rebuild the styles in place, so the
// pointers held by objects stay valid.
styles_t* st;
// The single theme object. Each successful init overwrites its settings and returns its address.
lv_theme_t theme;
// Tells style_init whether the styles hold old properties to release, and lv_theme_default_get
// whether there is a theme to return.
bool inited;
// The pressed and disabled styles keep pointers to these, so they must live as long as the styles
// and cannot be locals of style_init.
lv_color_filter_dsc_t dark_filter, grey_filter;
// Mode-dependent colours. style_init works them out before the first style that reads them.
lv_color_t color_scr, color_text, color_card, color_grey;

// Bit 0 of the flags holds the mode: 1 for dark, 0 for light.
bool dark_mode() { return theme.flags & 1; }

/* Padding on all four sides and the gap between children. */
void pads(lv_style_t* s, lv_coord_t all, lv_coord_t gap) {
    lv_style_set_pad_all(s, all);
    lv_style_set_pad_row(s, gap);
    lv_style_set_pad_column(s, gap);
}

// Mixes black into c by opa out of 255. The 35 used for pressed is about 14 percent, so a channel
// of 255 drops to about 220.
lv_color_t dark_color_filter_cb(const lv_color_filter_dsc_t*, lv_color_t c, lv_opa_t opa) {
    return lv_color_darken(c, opa);
}

// Pulls c towards grey; the 70 percent set for disabled leaves 30 percent of the colour. The mode
// is read on each call, so the grey follows a change of mode.
lv_color_t grey_filter_cb(const lv_color_filter_dsc_t*, lv_color_t c, lv_opa_t opa) {
    lv_color_t g = dark_mode() ? lv_palette_darken(LV_PALETTE_GREY, 2) : lv_palette_lighten(LV_PALETTE_GREY, 2);
    return lv_color_mix(g, c, opa);
}

// Needs theme filled in first. A style sets just the properties it means to change; the rest come
// from styles added earlier or from the defaults.
void style_init(void) {
    lv_style_t* all = (lv_style_t*)st;
    // The count comes from the struct's size, so a new member is reset and initialised without a
    // change here.
    size_t n = sizeof(styles_t) / sizeof(lv_style_t);
    for (size_t i = 0; i < n; i++) {
        // On the first run there are no styles to release yet. On later runs the reset frees the
        // old property lists, which a bare init would forget and leak.
        if (inited) lv_style_reset(&all[i]);
        lv_style_init(&all[i]);
    }
    lv_color_t prim = theme.color_primary, sec = theme.color_secondary;
    bool dark = dark_mode();
    // In both modes the screen is darker than the cards, so that cards stand out from it.
    color_scr = dark ? lv_color_hex(0x15171A) : lv_palette_lighten(LV_PALETTE_GREY, 4);
    color_text = dark ? lv_color_hex(0xFFFFFF) : lv_color_hex(0x212121);
    color_card = dark ? lv_color_hex(0x282b30) : lv_color_white();
    color_grey = dark ? lv_color_hex(0x2f3237) : lv_color_hex(0xeeeeee);

    // The default background is transparent, so a background colour shows only where some style
    // sets an opacity too.
    lv_style_set_bg_opa(&st->scr, LV_OPA_COVER);
    lv_style_set_bg_color(&st->scr, color_scr);
    lv_style_set_text_color(&st->scr, color_text);
    lv_style_set_text_font(&st->scr, theme.font_normal);
    // LV_DPX scales a length with the pixel density: 10 stays 10 at 160 dpi and becomes 20 at 320.
    lv_style_set_pad_row(&st->scr, LV_DPX(10));
    lv_style_set_pad_column(&st->scr, LV_DPX(10));

    lv_style_set_bg_color(&st->scrollbar, dark ? lv_palette_darken(LV_PALETTE_GREY, 2) : lv_palette_main(LV_PALETTE_GREY));
    // A radius larger than half the shorter side is cut down to that half, which gives fully round
    // ends.
    lv_style_set_radius(&st->scrollbar, 0x7FFF);
    lv_style_set_pad_right(&st->scrollbar, LV_DPX(7));
    lv_style_set_pad_top(&st->scrollbar, LV_DPX(7));
    lv_style_set_width(&st->scrollbar, LV_DPX(5));
    lv_style_set_bg_opa(&st->scrollbar, LV_OPA_40);
    // Sets the opacity alone, so the bar turns from 40 percent to solid while colour and shape
    // still come from scrollbar.
    lv_style_set_bg_opa(&st->scrollbar_scrolled, LV_OPA_COVER);

    // Base look of the box-like widgets; theme_apply lays small styles such as pad_small or
    // no_radius over it to change single values.
    lv_style_set_radius(&st->card, LV_DPX(12));
    lv_style_set_bg_opa(&st->card, LV_OPA_COVER);
    lv_style_set_bg_color(&st->card, color_card);
    lv_style_set_border_color(&st->card, color_grey);
    lv_style_set_border_width(&st->card, LV_DPX(2));
    // Draws the border after the children, so a child reaching the edge does not cover it.
    lv_style_set_border_post(&st->card, true);
    lv_style_set_text_color(&st->card, color_text);
    pads(&st->card, LV_DPX(20), LV_DPX(10));
    lv_style_set_line_color(&st->card, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_line_width(&st->card, LV_DPX(1));

    lv_style_set_radius(&st->btn, LV_DPX(16));
    lv_style_set_bg_opa(&st->btn, LV_OPA_COVER);
    // This grey shows on button matrix items. Push buttons get bg_color_primary on top, which
    // replaces fill and text colour.
    lv_style_set_bg_color(&st->btn, color_grey);
    lv_style_set_text_color(&st->btn, color_text);
    lv_style_set_pad_hor(&st->btn, LV_DPX(40));
    lv_style_set_pad_ver(&st->btn, LV_DPX(15));
    lv_style_set_pad_row(&st->btn, LV_DPX(5));
    lv_style_set_pad_column(&st->btn, LV_DPX(5));

    lv_color_filter_dsc_init(&dark_filter, dark_color_filter_cb);
    lv_color_filter_dsc_init(&grey_filter, grey_filter_cb);
    // The filter works on colours at draw time, so one pressed style suits a primary, grey or
    // white fill alike.
    lv_style_set_color_filter_dsc(&st->pressed, &dark_filter);
    lv_style_set_color_filter_opa(&st->pressed, 35);
    lv_style_set_color_filter_dsc(&st->disabled, &grey_filter);
    lv_style_set_color_filter_opa(&st->disabled, LV_OPA_70);

    // Fill, text colour and opacity go together: with the fill alone, the text would keep the
    // colour chosen for the style beneath.
    lv_style_set_bg_color(&st->bg_color_primary, prim);
    lv_style_set_text_color(&st->bg_color_primary, lv_color_white());
    lv_style_set_bg_opa(&st->bg_color_primary, LV_OPA_COVER);
    lv_style_set_bg_color(&st->bg_color_primary_muted, prim);
    lv_style_set_text_color(&st->bg_color_primary_muted, prim);
    // At 20 percent the fill is pale, so the text takes the accent colour instead of the white
    // used on the solid variant.
    lv_style_set_bg_opa(&st->bg_color_primary_muted, LV_OPA_20);
    lv_style_set_bg_color(&st->bg_color_secondary, sec);
    lv_style_set_text_color(&st->bg_color_secondary, lv_color_white());
    lv_style_set_bg_opa(&st->bg_color_secondary, LV_OPA_COVER);
    lv_style_set_bg_color(&st->bg_color_secondary_muted, sec);
    lv_style_set_text_color(&st->bg_color_secondary_muted, sec);
    lv_style_set_bg_opa(&st->bg_color_secondary_muted, LV_OPA_20);
    lv_style_set_bg_color(&st->bg_color_grey, color_grey);
    lv_style_set_bg_opa(&st->bg_color_grey, LV_OPA_COVER);
    lv_style_set_text_color(&st->bg_color_grey, color_text);
    lv_style_set_bg_color(&st->bg_color_white, color_card);
    lv_style_set_bg_opa(&st->bg_color_white, LV_OPA_COVER);
    lv_style_set_text_color(&st->bg_color_white, color_text);

    // The zeros must be set explicitly; left out, the card's padding of 20 would still apply.
    pads(&st->pad_zero, 0, 0);
    pads(&st->pad_tiny, LV_DPX(5), LV_DPX(5));
    pads(&st->pad_small, LV_DPX(10), LV_DPX(10));
    pads(&st->pad_normal, LV_DPX(20), LV_DPX(20));
    // Sets the gaps between children but no outer padding, which stays as an earlier style left
    // it.
    lv_style_set_pad_row(&st->pad_gap, LV_DPX(10));
    lv_style_set_pad_column(&st->pad_gap, LV_DPX(10));
    lv_style_set_text_line_space(&st->line_space_large, LV_DPX(20));
    lv_style_set_text_align(&st->text_align_center, LV_TEXT_ALIGN_CENTER);

    lv_style_set_outline_color(&st->outline_primary, prim);
    lv_style_set_outline_width(&st->outline_primary, LV_DPX(3));
    // Leaves a gap between the edge and the focus outline. outline_secondary sets no gap, so an
    // object both focused and edited keeps this one.
    lv_style_set_outline_pad(&st->outline_primary, LV_DPX(3));
    lv_style_set_outline_opa(&st->outline_primary, LV_OPA_50);
    lv_style_set_outline_color(&st->outline_secondary, sec);
    lv_style_set_outline_width(&st->outline_secondary, LV_DPX(3));
    lv_style_set_outline_opa(&st->outline_secondary, LV_OPA_50);

    lv_style_set_radius(&st->circle, 0x7FFF);
    lv_style_set_radius(&st->no_radius, 0);
    lv_style_set_clip_corner(&st->clip_corner, true);

    lv_style_set_bg_color(&st->knob, prim);
    lv_style_set_bg_opa(&st->knob, LV_OPA_COVER);
    // Padding on the knob part enlarges it past the track: at 160 dpi a track 10 thick carries a
    // knob of 22.
    lv_style_set_pad_all(&st->knob, LV_DPX(6));
    lv_style_set_radius(&st->knob, 0x7FFF);
    lv_style_set_bg_color(&st->indic, prim);
    lv_style_set_bg_opa(&st->indic, LV_OPA_COVER);
    lv_style_set_radius(&st->indic, 0x7FFF);

    // Two inches at the configured density; a longer list keeps this height and scrolls.
    lv_style_set_max_height(&st->dropdown_list, LV_DPI_DEF * 2);

    lv_style_set_pad_all(&st->cb_marker, LV_DPX(3));
    lv_style_set_border_width(&st->cb_marker, 2);
    lv_style_set_border_color(&st->cb_marker, prim);
    lv_style_set_bg_color(&st->cb_marker, color_card);
    lv_style_set_bg_opa(&st->cb_marker, LV_OPA_COVER);
    lv_style_set_radius(&st->cb_marker, LV_DPX(6));
    // The checked state swaps fill and tick colour only; size, border and corners still come from
    // cb_marker.
    lv_style_set_bg_color(&st->cb_marker_checked, prim);
    lv_style_set_text_color(&st->cb_marker_checked, lv_color_white());

    lv_style_set_border_width(&st->table_cell, 1);
    lv_style_set_border_color(&st->table_cell, color_grey);
    // No left or right side, so there are no lines between columns.
    lv_style_set_border_side(&st->table_cell, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_BOTTOM);

    lv_style_set_border_color(&st->ta_cursor, color_text);
    lv_style_set_border_width(&st->ta_cursor, LV_DPX(2));
    lv_style_set_pad_left(&st->ta_cursor, -LV_DPX(1));
    // A left border without a fill makes the cursor a thin vertical bar in the text colour.
    lv_style_set_border_side(&st->ta_cursor, LV_BORDER_SIDE_LEFT);
    lv_style_set_text_color(&st->ta_placeholder, dark ? lv_palette_darken(LV_PALETTE_GREY, 2) : lv_palette_lighten(LV_PALETTE_GREY, 1));

    lv_style_set_max_width(&st->msgbox_bg, lv_pct(100));
    lv_style_set_bg_opa(&st->msgbox_button_bg, LV_OPA_TRANSP);
    lv_style_set_border_width(&st->msgbox_button_bg, 0);
    lv_style_set_pad_all(&st->msgbox_button_bg, 0);
    // At half opacity the backdrop dims what lies behind the message box but keeps it visible.
    lv_style_set_bg_color(&st->msgbox_backdrop_bg, lv_palette_main(LV_PALETTE_GREY));
    lv_style_set_bg_opa(&st->msgbox_backdrop_bg, LV_OPA_50);

    lv_style_set_shadow_width(&st->keyboard_btn_bg, 0);
    lv_style_set_radius(&st->keyboard_btn_bg, LV_DPX(5));

    // Cancels the card's padding and, below, its radius, so the rows reach the list's edges.
    pads(&st->list_bg, 0, 0);
    lv_style_set_clip_corner(&st->list_bg, true);
    lv_style_set_radius(&st->list_bg, 0);
    lv_style_set_bg_opa(&st->list_btn, LV_OPA_COVER);
    lv_style_set_bg_color(&st->list_btn, color_card);
    lv_style_set_border_width(&st->list_btn, LV_DPX(1));
    lv_style_set_border_color(&st->list_btn, color_grey);
    lv_style_set_border_side(&st->list_btn, LV_BORDER_SIDE_BOTTOM);
    lv_style_set_pad_all(&st->list_btn, LV_DPX(10));
    lv_style_set_pad_column(&st->list_btn, LV_DPX(10));
    // Widens the drawn row by 5 on both sides; transform sizes take no part in layout, so
    // neighbours stay put.
    lv_style_set_transform_width(&st->list_item_grow, LV_DPX(5));
    lv_style_set_pad_all(&st->list_label, LV_DPX(10));
    lv_style_set_bg_color(&st->list_label, color_grey);
    lv_style_set_bg_opa(&st->list_label, LV_OPA_COVER);

    lv_style_set_border_color(&st->tab_btn, prim);
    lv_style_set_border_width(&st->tab_btn, LV_DPX(3));
    // Bottom side only, which makes an underline for the checked tab.
    lv_style_set_border_side(&st->tab_btn, LV_BORDER_SIDE_BOTTOM);

    lv_style_set_arc_color(&st->arc_bg, color_grey);
    lv_style_set_arc_width(&st->arc_bg, LV_DPX(15));
    lv_style_set_arc_rounded(&st->arc_bg, true);
    lv_style_set_arc_color(&st->arc_indic, prim);
    // The same width as arc_bg, so the indicator covers the ring fully where it runs.
    lv_style_set_arc_width(&st->arc_indic, LV_DPX(15));
}

// Looks at the direct parent only and wants exactly class c, not one derived from it. Without a
// parent the answer is false.
bool has_parent_class(lv_obj_t* obj, const lv_obj_class_t* c) {
    lv_obj_t* p = lv_obj_get_parent(obj);
    return p && lv_obj_check_type(p, c);
}

/* The outlines of key focus and of editing, on part. */
void focus_outlines(lv_obj_t* obj, lv_part_t part) {
    // Part and state are combined into one selector; part 0 is the main part, the widget's own
    // body.
    lv_obj_add_style(obj, &st->outline_primary, part | LV_STATE_FOCUS_KEY);
    lv_obj_add_style(obj, &st->outline_secondary, part | LV_STATE_EDITED);
}

// Table, text area and list add scrollbar alone instead of calling this, so their bar stays at 40
// percent while scrolling.
void scrollbars(lv_obj_t* obj) {
    lv_obj_add_style(obj, &st->scrollbar, LV_PART_SCROLLBAR);
    lv_obj_add_style(obj, &st->scrollbar_scrolled, LV_PART_SCROLLBAR | LV_STATE_SCROLLED);
}

// The checks match the exact class, so an object of a derived class does not fall into its base's
// branch; it needs one of its own or gets no style here.
void theme_apply(lv_theme_t*, lv_obj_t* obj) {
    const lv_state_t PR = LV_STATE_PRESSED, CK = LV_STATE_CHECKED, DIS = LV_STATE_DISABLED;
    const lv_state_t FK = LV_STATE_FOCUS_KEY, ED = LV_STATE_EDITED;
    lv_obj_t* parent = lv_obj_get_parent(obj);
    // An object without a parent is a screen. This must come first, because the branches below use
    // the parent.
    if (!parent) {
        lv_obj_add_style(obj, &st->scr, 0);
        scrollbars(obj);
        return;
    }
    if (lv_obj_check_type(obj, &lv_obj_class)) {
        if (lv_obj_check_type(parent, &lv_tabview_class)) return; /* the content holder */
        // The holder's own children are the tab pages and get padding only. Plain objects placed
        // on a page are one level deeper and become ordinary cards.
        if (parent->parent && lv_obj_check_type(parent->parent, &lv_tabview_class)) {
            lv_obj_add_style(obj, &st->pad_normal, 0);
            return;
        }
        if (lv_obj_check_type(parent, &lv_msgbox_class)) return; /* the content */
        lv_obj_add_style(obj, &st->card, 0);
        scrollbars(obj);
    } else if (lv_obj_check_type(obj, &lv_btn_class)) {
        lv_obj_add_style(obj, &st->btn, 0);
        // Must follow btn, so that the primary fill wins over its grey.
        lv_obj_add_style(obj, &st->bg_color_primary, 0);
        lv_obj_add_style(obj, &st->pressed, PR);
        lv_obj_add_style(obj, &st->bg_color_secondary, CK);
        lv_obj_add_style(obj, &st->disabled, DIS);
        focus_outlines(obj, 0);
    } else if (lv_obj_check_type(obj, &lv_btnmatrix_class)) {
        // The special parents are tested before the general case, which would draw a card inside
        // the message box.
        if (has_parent_class(obj, &lv_msgbox_class)) {
            lv_obj_add_style(obj, &st->msgbox_button_bg, 0);
            lv_obj_add_style(obj, &st->pad_gap, 0);
            lv_obj_add_style(obj, &st->btn, LV_PART_ITEMS);
            lv_obj_add_style(obj, &st->pressed, LV_PART_ITEMS | PR);
            lv_obj_add_style(obj, &st->disabled, LV_PART_ITEMS | DIS);
            lv_obj_add_style(obj, &st->bg_color_primary, LV_PART_ITEMS | CK);
            // Focused and edited buttons are marked by a pale fill here, where the general case
            // uses outlines.
            lv_obj_add_style(obj, &st->bg_color_primary_muted, LV_PART_ITEMS | FK);
            lv_obj_add_style(obj, &st->bg_color_secondary_muted, LV_PART_ITEMS | ED);
            return;
        }
        if (has_parent_class(obj, &lv_tabview_class)) {
            lv_obj_add_style(obj, &st->bg_color_white, 0);
            lv_obj_add_style(obj, &st->pressed, LV_PART_ITEMS | PR);
            // Tab buttons do not get the btn style, so they have no fill until they are checked.
            lv_obj_add_style(obj, &st->bg_color_primary_muted, LV_PART_ITEMS | CK);
            lv_obj_add_style(obj, &st->tab_btn, LV_PART_ITEMS | CK);
            focus_outlines(obj, LV_PART_ITEMS);
            return;
        }
        lv_obj_add_style(obj, &st->card, 0);
        lv_obj_add_style(obj, &st->pad_small, 0);
        focus_outlines(obj, 0);
        lv_obj_add_style(obj, &st->btn, LV_PART_ITEMS);
        lv_obj_add_style(obj, &st->disabled, LV_PART_ITEMS | DIS);
        lv_obj_add_style(obj, &st->pressed, LV_PART_ITEMS | PR);
        lv_obj_add_style(obj, &st->bg_color_primary, LV_PART_ITEMS | CK);
        focus_outlines(obj, LV_PART_ITEMS);
    } else if (lv_obj_check_type(obj, &lv_keyboard_class)) {
        lv_obj_add_style(obj, &st->scr, 0);
        lv_obj_add_style(obj, &st->pad_small, 0);
        focus_outlines(obj, 0);
        lv_obj_add_style(obj, &st->btn, LV_PART_ITEMS);
        lv_obj_add_style(obj, &st->disabled, LV_PART_ITEMS | DIS);
        // Added after btn, so keys take the card colour instead of grey; keyboard_btn_bg then
        // tightens their radius from 16 to 5.
        lv_obj_add_style(obj, &st->bg_color_white, LV_PART_ITEMS);
        lv_obj_add_style(obj, &st->keyboard_btn_bg, LV_PART_ITEMS);
        lv_obj_add_style(obj, &st->pressed, LV_PART_ITEMS | PR);
        lv_obj_add_style(obj, &st->bg_color_grey, LV_PART_ITEMS | CK);
        lv_obj_add_style(obj, &st->bg_color_primary_muted, LV_PART_ITEMS | FK);
        lv_obj_add_style(obj, &st->bg_color_secondary_muted, LV_PART_ITEMS | ED);
    } else if (lv_obj_check_type(obj, &lv_bar_class)) {
        // The track is the primary colour at 20 percent, against which the solid indicator reads
        // as the filled part.
        lv_obj_add_style(obj, &st->bg_color_primary_muted, 0);
        lv_obj_add_style(obj, &st->circle, 0);
        focus_outlines(obj, 0);
        lv_obj_add_style(obj, &st->indic, LV_PART_INDICATOR);
    } else if (lv_obj_check_type(obj, &lv_slider_class)) {
        lv_obj_add_style(obj, &st->bg_color_primary_muted, 0);
        lv_obj_add_style(obj, &st->disabled, DIS);
        lv_obj_add_style(obj, &st->circle, 0);
        focus_outlines(obj, 0);
        lv_obj_add_style(obj, &st->indic, LV_PART_INDICATOR);
        lv_obj_add_style(obj, &st->knob, LV_PART_KNOB);
    } else if (lv_obj_check_type(obj, &lv_table_class)) {
        lv_obj_add_style(obj, &st->card, 0);
        // Zero padding and square corners over the card let the cells reach the edge; the cells
        // get their own padding of 20 below.
        lv_obj_add_style(obj, &st->pad_zero, 0);
        lv_obj_add_style(obj, &st->no_radius, 0);
        focus_outlines(obj, 0);
        lv_obj_add_style(obj, &st->scrollbar, LV_PART_SCROLLBAR);
        lv_obj_add_style(obj, &st->bg_color_white, LV_PART_ITEMS);
        lv_obj_add_style(obj, &st->table_cell, LV_PART_ITEMS);
        lv_obj_add_style(obj, &st->pad_normal, LV_PART_ITEMS);
        lv_obj_add_style(obj, &st->pressed, LV_PART_ITEMS | PR);
        lv_obj_add_style(obj, &st->bg_color_primary, LV_PART_ITEMS | FK);
        lv_obj_add_style(obj, &st->bg_color_secondary, LV_PART_ITEMS | ED);
    } else if (lv_obj_check_type(obj, &lv_checkbox_class)) {
        lv_obj_add_style(obj, &st->pad_gap, 0);
        lv_obj_add_style(obj, &st->outline_primary, FK);
        // Sets only a colour filter, which cb_marker leaves alone, so coming before it does no
        // harm.
        lv_obj_add_style(obj, &st->disabled, LV_PART_INDICATOR | DIS);
        lv_obj_add_style(obj, &st->cb_marker, LV_PART_INDICATOR);
        lv_obj_add_style(obj, &st->cb_marker_checked, LV_PART_INDICATOR | CK);
        lv_obj_add_style(obj, &st->pressed, LV_PART_INDICATOR | PR);
    } else if (lv_obj_check_type(obj, &lv_spinner_class)) {
        lv_obj_add_style(obj, &st->arc_bg, 0);
        lv_obj_add_style(obj, &st->arc_indic, LV_PART_INDICATOR);
    } else if (lv_obj_check_type(obj, &lv_roller_class)) {
        lv_obj_add_style(obj, &st->card, 0);
        lv_obj_add_style(obj, &st->text_align_center, 0);
        lv_obj_add_style(obj, &st->line_space_large, 0);
        focus_outlines(obj, 0);
        lv_obj_add_style(obj, &st->bg_color_primary, LV_PART_SELECTED);
        lv_obj_add_style(obj, &st->pressed, LV_PART_SELECTED | PR);
    } else if (lv_obj_check_type(obj, &lv_dropdown_class)) {
        lv_obj_add_style(obj, &st->card, 0);
        lv_obj_add_style(obj, &st->pad_small, 0);
        lv_obj_add_style(obj, &st->pressed, PR);
        focus_outlines(obj, 0);
        lv_obj_add_style(obj, &st->disabled, DIS);
    } else if (lv_obj_check_type(obj, &lv_dropdownlist_class)) {
        lv_obj_add_style(obj, &st->card, 0);
        // Cuts the highlighted row to the card's rounded corners.
        lv_obj_add_style(obj, &st->clip_corner, 0);
        lv_obj_add_style(obj, &st->line_space_large, 0);
        lv_obj_add_style(obj, &st->dropdown_list, 0);
        scrollbars(obj);
        lv_obj_add_style(obj, &st->bg_color_white, LV_PART_SELECTED);
        lv_obj_add_style(obj, &st->bg_color_primary, LV_PART_SELECTED | CK);
        lv_obj_add_style(obj, &st->pressed, LV_PART_SELECTED | PR);
        lv_obj_add_style(obj, &st->disabled, LV_PART_SELECTED | DIS);
    } else if (lv_obj_check_type(obj, &lv_textarea_class)) {
        lv_obj_add_style(obj, &st->card, 0);
        lv_obj_add_style(obj, &st->pad_small, 0);
        lv_obj_add_style(obj, &st->disabled, DIS);
        focus_outlines(obj, 0);
        lv_obj_add_style(obj, &st->scrollbar, LV_PART_SCROLLBAR);
        // Tied to the focused state, so the cursor bar gets its look only while the text area has
        // focus.
        lv_obj_add_style(obj, &st->ta_cursor, LV_PART_CURSOR | LV_STATE_FOCUSED);
        lv_obj_add_style(obj, &st->ta_placeholder, LV_PART_TEXTAREA_PLACEHOLDER);
    } else if (lv_obj_check_type(obj, &lv_msgbox_class)) {
        lv_obj_add_style(obj, &st->card, 0);
        lv_obj_add_style(obj, &st->msgbox_bg, 0);
    } else if (lv_obj_check_type(obj, &lv_msgbox_backdrop_class)) {
        lv_obj_add_style(obj, &st->msgbox_backdrop_bg, 0);
    } else if (lv_obj_check_type(obj, &lv_list_class)) {
        lv_obj_add_style(obj, &st->card, 0);
        // Must come after card, whose padding and radius it cancels.
        lv_obj_add_style(obj, &st->list_bg, 0);
        lv_obj_add_style(obj, &st->scrollbar, LV_PART_SCROLLBAR);
    } else if (lv_obj_check_type(obj, &lv_list_text_class)) {
        lv_obj_add_style(obj, &st->bg_color_grey, 0);
        lv_obj_add_style(obj, &st->list_label, 0);
    } else if (lv_obj_check_type(obj, &lv_list_btn_class)) {
        lv_obj_add_style(obj, &st->bg_color_white, 0);
        lv_obj_add_style(obj, &st->list_btn, 0);
        // Key focus replaces the white fill and widens the row, so no outline is needed.
        lv_obj_add_style(obj, &st->bg_color_primary, FK);
        lv_obj_add_style(obj, &st->list_item_grow, FK);
        lv_obj_add_style(obj, &st->pressed, PR);
    } else if (lv_obj_check_type(obj, &lv_tabview_class)) {
        lv_obj_add_style(obj, &st->scr, 0);
        lv_obj_add_style(obj, &st->pad_zero, 0);
    }
}

// Returning NEXT lets the walk go on into the children, so the whole tree is themed.
lv_obj_tree_walk_res_t reapply(lv_obj_t* obj, void*) {
    lv_theme_apply(obj);
    return LV_OBJ_TREE_WALK_NEXT;
}
}  // namespace

// Sets up the theme or changes it, and can be called again. A later call replaces colours, mode
// and font for every user of the shared styles. Returns null if the styles cannot be allocated.
lv_theme_t* lv_theme_default_init(lv_disp_t* disp, lv_color_t color_primary, lv_color_t color_secondary, bool dark,
                                  const lv_font_t* font) {
    if (!st) {
        st = (styles_t*)lv_mem_alloc(sizeof(styles_t));
        if (!st) return nullptr;
        memset(st, 0, sizeof(styles_t));
    }
    theme.disp = disp;
    theme.color_primary = color_primary;
    theme.color_secondary = color_secondary;
    // One font serves all three sizes; null selects the library's default.
    theme.font_small = theme.font_normal = theme.font_large = font ? font : LV_FONT_DEFAULT;
    theme.apply_cb = theme_apply;
    theme.flags = dark ? 1 : 0;
    style_init();
    // Set only after style_init, which reads it to tell a first run from a repeat.
    inited = true;
    if (disp && lv_disp_get_theme(disp) == &theme) {
        /* Existing objects follow at once. */
        lv_obj_tree_walk(lv_disp_get_scr_act(disp), reapply, nullptr);
        lv_obj_tree_walk(lv_disp_get_layer_top(disp), reapply, nullptr);
        lv_obj_tree_walk(lv_disp_get_layer_sys(disp), reapply, nullptr);
    }
    return &theme;
}

// Null until an init has succeeded.
lv_theme_t* lv_theme_default_get(void) { return inited ? &theme : nullptr; }
bool lv_theme_default_is_inited(void) { return inited; }
