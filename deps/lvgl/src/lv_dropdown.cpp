/* Drop-down: a button showing the selected option (or a fixed text) and a symbol; clicking opens a list of
 * the options on the top layer. */
#include <stdlib.h>

#include "src/lv_widgets_priv.h"

namespace {
// Unchecked cast: the object must have been created with lv_dropdown_class, as a list passed here
// would be read with the wrong layout.
lv_dropdown_t* dd(lv_obj_t* o) { return (lv_dropdown_t*)o; }

// The label with the option text is child 0 because the list's constructor creates it first. A
// closed drop-down has no list and yields null, which callers take as "nothing to measure or
// draw".
lv_obj_t* list_label(lv_obj_t* list) { return list ? lv_obj_get_child(list, 0) : nullptr; }

// Frees the text only when the drop-down owns it. static_txt must still describe the old text
// here, so callers change that flag after this call, not before.
void free_options(lv_dropdown_t* d) {
    if (!d->static_txt) lv_mem_free(d->options);
    d->options = nullptr;
}

/* One cleared control word per option (none when the words cannot be allocated). */
void reset_option_ctrl(lv_dropdown_t* d) {
    lv_mem_free(d->option_ctrl);
    d->option_ctrl = nullptr;
    if (d->option_cnt == 0) return;
    d->option_ctrl = (lv_dp_ctrl_t*)lv_mem_alloc(d->option_cnt * sizeof(lv_dp_ctrl_t));
    if (d->option_ctrl) memset(d->option_ctrl, 0, d->option_cnt * sizeof(lv_dp_ctrl_t));
}

// Missing control words count as "enabled", so a failed allocation in reset_option_ctrl costs the
// disabled marks but leaves the options usable.
bool option_disabled(const lv_dropdown_t* d, uint16_t id) {
    return d->option_ctrl && id < d->option_cnt && (d->option_ctrl[id] & LV_DROPDOWN_CTRL_DISABLED);
}

// The label keeps the pointer instead of a copy, so this has to run after each change of
// d->options and before the list is drawn again; otherwise the label would read freed text.
void refresh_list_text(lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    lv_obj_t* l = list_label(d->list);
    if (l) lv_label_set_text_static(l, d->options ? d->options : "");
}

/* The text the button shows changed: its height follows the lines of that text. */
void shown_text_changed(lv_obj_t* obj) {
    lv_obj_invalidate(obj);
    _lv_obj_layout_dirty(obj);
}

// Takes an option chosen by a click in the list. Both indexes are set before the close, so a
// handler of the LV_EVENT_CANCEL sent by lv_dropdown_close already reads the new selection.
// VALUE_CHANGED is sent even when the same option is picked again, unlike in btn_release.
lv_res_t commit_and_close(lv_obj_t* obj, uint16_t id) {
    lv_dropdown_t* d = dd(obj);
    d->sel_opt_id = id;
    d->sel_opt_id_orig = id;
    lv_dropdown_close(obj);
    shown_text_changed(obj);
    // The event parameter points at this local, so a handler may read it only while the event
    // runs.
    uint32_t v = id;
    return lv_event_send(obj, LV_EVENT_VALUE_CHANGED, &v);
}

/* Release on the button: opens a closed list, or closes an open one committing the moved selection. */
lv_res_t btn_release(lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    lv_indev_t* indev = lv_indev_get_act();
    // A release that ends a scroll is no click: the list is neither opened nor closed, and a
    // selection moved by keys falls back to the committed one.
    if (indev && lv_indev_get_scroll_obj(indev)) {
        d->sel_opt_id = d->sel_opt_id_orig;
        lv_obj_invalidate(obj);
        return LV_RES_OK;
    }
    if (!lv_dropdown_is_open(obj)) {
        lv_dropdown_open(obj);
        return LV_RES_OK;
    }
    lv_dropdown_close(obj);
    // sel_opt_id moves with the keys while sel_opt_id_orig holds the committed option. With 1
    // committed and the keys at 3, the release commits 3 and sends VALUE_CHANGED; with both at 1
    // it only closes the list.
    if (d->sel_opt_id_orig != d->sel_opt_id) {
        d->sel_opt_id_orig = d->sel_opt_id;
        uint32_t v = d->sel_opt_id;
        // A handler may delete the drop-down, and then neither obj nor d may be touched any more.
        if (lv_event_send(obj, LV_EVENT_VALUE_CHANGED, &v) != LV_RES_OK) return LV_RES_INV;
        shown_text_changed(obj);
    }
    // Editing ends only after the commit, because a focus event from an encoder outside editing
    // mode sets sel_opt_id back to sel_opt_id_orig.
    if (indev && lv_indev_get_type(indev) == LV_INDEV_TYPE_ENCODER) lv_group_set_editing(lv_obj_get_group(obj), false);
    return LV_RES_OK;
}

void scroll_to_selected(lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    lv_area_t a;
    if (!d->list || !lv_dropdown_get_option_area(obj, d->sel_opt_id, &a)) return;
    // Both middles are screen coordinates, so their difference is the distance still to scroll. A
    // list at 100..199 has its middle at 149; a row at 238..257 has 247, so the scroll position
    // grows by 98.
    lv_coord_t list_mid = (d->list->coords.y1 + d->list->coords.y2) / 2;
    lv_coord_t row_mid = (a.y1 + a.y2) / 2;
    /* The row to the middle as far as the options reach: never scrolled past the first or the last. */
    lv_obj_scroll_to_y(d->list, lv_obj_get_scroll_y(d->list) + row_mid - list_mid, LV_ANIM_OFF);
}

/* The size of a symbol given as text, in the indicator's font; sd receives that font's descriptor. */
lv_point_t symbol_text_size(lv_obj_t* obj, lv_draw_label_dsc_t* sd) {
    lv_draw_label_dsc_init(sd);
    lv_obj_init_draw_label_dsc(obj, LV_PART_INDICATOR, sd);
    lv_point_t s;
    lv_txt_get_size(&s, (const char*)dd(obj)->symbol, sd->font, sd->letter_space, sd->line_space, LV_COORD_MAX,
                    LV_TEXT_FLAG_NONE);
    return s;
}

/* The width the symbol takes from the text beside it (with the gap), 0 without a symbol. */
lv_coord_t symbol_room(lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    if (!d->symbol) return 0;
    if (lv_img_src_get_type(d->symbol) == LV_IMG_SRC_SYMBOL) {
        lv_draw_label_dsc_t sd;
        return symbol_text_size(obj, &sd).x + lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
    }
    lv_img_header_t h;
    // An image whose header cannot be read takes no room, just as draw_button then draws none and
    // leaves the text the full width.
    if (lv_img_decoder_get_info(d->symbol, &h) != LV_RES_OK) return 0;
    return h.w + lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
}

// Draws the symbol first, at the left edge for LV_DIR_LEFT and at the right edge otherwise, then
// the text in what remains. With content x 10..109, a symbol 14 wide and a gap of 6, the symbol
// covers 96..109 and the text ends at 89.
void draw_button(lv_obj_t* obj, const lv_area_t* clip) {
    lv_dropdown_t* d = dd(obj);
    lv_area_t c;
    lv_obj_get_content_coords(obj, &c);
    lv_coord_t sym_w = 0;
    if (d->symbol && lv_img_src_get_type(d->symbol) == LV_IMG_SRC_SYMBOL) {
        lv_draw_label_dsc_t sd;
        const lv_point_t s = symbol_text_size(obj, &sd);
        lv_area_t sa = c;
        if (d->dir == LV_DIR_LEFT) sa.x2 = sa.x1 + s.x - 1;
        else sa.x1 = sa.x2 - s.x + 1;
        sd.flag |= LV_TEXT_FLAG_EXPAND;
        _lv_draw_text_in(&sa, clip, &sd, (const char*)d->symbol);
        sym_w = s.x + lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
    } else if (d->symbol) {
        lv_img_header_t h;
        if (lv_img_decoder_get_info(d->symbol, &h) == LV_RES_OK) {
            lv_area_t ia;
            // Centres the image vertically: in a content height of 40 an image 16 high starts 12
            // below the top.
            ia.y1 = c.y1 + (lv_area_get_height(&c) - (lv_coord_t)h.h) / 2;
            ia.y2 = ia.y1 + h.h - 1;
            if (d->dir == LV_DIR_LEFT) ia.x1 = c.x1;
            else ia.x1 = c.x2 - h.w + 1;
            ia.x2 = ia.x1 + h.w - 1;
            lv_draw_img_dsc_t id;
            lv_draw_img_dsc_init(&id);
            lv_obj_init_draw_img_dsc(obj, LV_PART_INDICATOR, &id);
            lv_draw_img(&ia, clip, d->symbol, &id);
            sym_w = h.w + lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
        }
    }
    // The same size as the buffer in LV_EVENT_GET_SELF_SIZE, so a long text is cut at the same
    // place when it is measured and when it is drawn.
    char buf[512];
    // A fixed text replaces title and option alike. It is the caller's pointer, stored without a
    // copy, so it must stay valid as long as it is set.
    const char* txt = d->text;
    if (!txt) {
        lv_dropdown_get_shown_text(obj, buf, sizeof(buf));
        txt = buf;
    }
    lv_draw_label_dsc_t ld;
    lv_draw_label_dsc_init(&ld);
    lv_obj_init_draw_label_dsc(obj, LV_PART_MAIN, &ld);
    lv_area_t ta = c;
    if (d->dir == LV_DIR_LEFT) ta.x1 += sym_w;
    else ta.x2 -= sym_w;
    _lv_draw_text_in(&ta, clip, &ld, txt);
}

void lv_dropdown_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    d->list = nullptr;
    d->text = nullptr;
    d->title = nullptr;
    d->option_ctrl = nullptr;
    d->symbol = LV_SYMBOL_DOWN;
    d->options = nullptr;
    d->option_cnt = 0;
    d->sel_opt_id = d->sel_opt_id_orig = 0;
    d->pr_opt_id = LV_DROPDOWN_PR_NONE;
    d->dir = LV_DIR_BOTTOM;
    d->static_txt = 0;
    d->selected_highlight = 1;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_CHAIN);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    // Must come after the fields are set: it runs through free_options, reset_option_ctrl and
    // refresh_list_text, which read static_txt, options, option_ctrl and list.
    lv_dropdown_set_options_static(obj, "Option 1\nOption 2\nOption 3");
}

void lv_dropdown_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    // The list lives on the top layer and is no child of the button, so it has to be deleted here.
    // Both links are cut first, which keeps the list's destructor from writing into the drop-down
    // that is going away.
    if (d->list) {
        lv_obj_t* l = d->list;
        d->list = nullptr;
        ((lv_dropdown_list_t*)l)->dropdown = nullptr;
        lv_obj_del(l);
    }
    free_options(d);
    lv_mem_free(d->option_ctrl);
    d->option_ctrl = nullptr;
}

void lv_dropdown_event(const lv_obj_class_t* c, lv_event_t* e) {
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_dropdown_t* d = dd(obj);
    switch (lv_event_get_code(e)) {
        case LV_EVENT_FOCUSED: {
            lv_group_t* g = lv_obj_get_group(obj);
            bool editing = lv_group_get_editing(g);
            /* An encoder opens the list when it starts editing and closes it when it stops. */
            if (_lv_indev_act_type() == LV_INDEV_TYPE_ENCODER) {
                if (editing) lv_dropdown_open(obj);
                else {
                    // Leaving editing this way drops the moved selection; btn_release has already
                    // made both indexes equal when the user confirmed one.
                    d->sel_opt_id = d->sel_opt_id_orig;
                    lv_dropdown_close(obj);
                }
            }
            break;
        }
        case LV_EVENT_DEFOCUSED:
        // Closing sends LV_EVENT_CANCEL with a null parameter. The LV_EVENT_CANCEL case below acts
        // only on a non-null one, so the close does not set off a second round.
        case LV_EVENT_LEAVE: lv_dropdown_close(obj); break;
        case LV_EVENT_RELEASED: btn_release(obj); break;
        case LV_EVENT_CANCEL:
            /* Escape from a keypad (the parameter is the device): restore and close. */
            if (lv_event_get_param(e) && d->list) {
                d->sel_opt_id = d->sel_opt_id_orig;
                lv_dropdown_close(obj);
                lv_obj_invalidate(obj);
            }
            break;
        case LV_EVENT_KEY: {
            uint32_t k = lv_event_get_key(e);
            if (k == LV_KEY_RIGHT || k == LV_KEY_DOWN) {
                // The first arrow key only opens the list; the selection moves from the second one
                // on.
                if (!d->list) lv_dropdown_open(obj);
                else if (d->sel_opt_id + 1 < d->option_cnt) {
                    // Only the provisional index moves and no event is sent, so Escape can still
                    // return to sel_opt_id_orig and the button goes on showing the committed
                    // option.
                    d->sel_opt_id++;
                    scroll_to_selected(obj);
                    lv_obj_invalidate(d->list);
                }
            } else if (k == LV_KEY_LEFT || k == LV_KEY_UP) {
                if (!d->list) lv_dropdown_open(obj);
                else if (d->sel_opt_id > 0) {
                    d->sel_opt_id--;
                    scroll_to_selected(obj);
                    lv_obj_invalidate(d->list);
                }
            } else if (k == LV_KEY_ESC) {
                d->sel_opt_id = d->sel_opt_id_orig;
                lv_dropdown_close(obj);
            } else if (k == LV_KEY_ENTER) {
                /* Enter sent by another object acts as a release of the button. */
                if (lv_indev_get_obj_act() != obj) btn_release(obj);
            }
            break;
        }
        case LV_EVENT_GET_SELF_SIZE: {
            /* As high as the text the button shows: a title ending in a line feed puts the option on a
             * second line. */
            lv_point_t* p = (lv_point_t*)lv_event_get_param(e);
            const lv_font_t* font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
            char buf[512];
            const char* txt = d->text;
            if (!txt) {
                lv_dropdown_get_shown_text(obj, buf, sizeof(buf));
                txt = buf;
            }
            /* A button whose width the layout sets wraps its text where drawing does: at that width (the one
             * the layout pass is settling), less the symbol's room. */
            lv_coord_t max_w = LV_COORD_MAX;
            // With a width of 130, pads of 10 on both sides, a border of 1 and 20 for the symbol,
            // the text wraps at 130 - 10 - 10 - 2 - 20 = 88. The floor of 1 keeps the limit
            // positive on very narrow buttons. A content-sized button keeps LV_COORD_MAX, so only
            // line feeds break its text.
            if (lv_obj_get_style_width(obj, LV_PART_MAIN) != LV_SIZE_CONTENT && obj->_w >= 0)
                max_w = LV_MAX(obj->_w - lv_obj_get_style_pad_left(obj, LV_PART_MAIN) -
                                   lv_obj_get_style_pad_right(obj, LV_PART_MAIN) -
                                   2 * lv_obj_get_style_border_width(obj, LV_PART_MAIN) - symbol_room(obj),
                               1);
            lv_point_t s = {0, 0};
            lv_txt_get_size(&s, txt, font, lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN),
                            lv_obj_get_style_text_line_space(obj, LV_PART_MAIN), max_w, LV_TEXT_FLAG_NONE);
            // An empty text still gets one line of height, and a larger height already in the
            // parameter is kept.
            p->y = LV_MAX(p->y, LV_MAX(s.y, lv_font_get_line_height(font)));
            break;
        }
        case LV_EVENT_DRAW_MAIN: draw_button(obj, lv_event_get_clip_area(e)); break;
        default: break;
    }
}

/* ---------------------------------------------------------------- the list */

lv_dropdown_t* owner(lv_obj_t* list) {
    lv_obj_t* o = ((lv_dropdown_list_t*)list)->dropdown;
    return o ? dd(o) : nullptr;
}

// Takes the row's height from the option area but its width from the list, so the box reaches
// across the pads to both edges.
void draw_row_box(lv_obj_t* list, uint16_t id, lv_state_t state, const lv_area_t* clip) {
    lv_obj_t* ddo = ((lv_dropdown_list_t*)list)->dropdown;
    lv_area_t a;
    if (!lv_dropdown_get_option_area(ddo, id, &a)) return;
    a.x1 = list->coords.x1;
    a.x2 = list->coords.x2;
    _lv_draw_part_rect(list, LV_PART_SELECTED, state, &a, clip);
}

// Recolours one row by drawing the whole label text again in the row's style, clipped to that row.
// Line space comes from the label, not from the selected part, since any other value would shift
// the lines against the text underneath.
void draw_row_text(lv_obj_t* list, uint16_t id, lv_state_t state, const lv_area_t* clip) {
    lv_obj_t* ddo = ((lv_dropdown_list_t*)list)->dropdown;
    lv_obj_t* label = list_label(list);
    lv_area_t a;
    if (!label || !lv_dropdown_get_option_area(ddo, id, &a)) return;
    lv_area_t rc;
    if (!_lv_area_intersect(&rc, clip, &a)) return;
    lv_draw_label_dsc_t d;
    _lv_part_label_dsc(list, LV_PART_SELECTED, state, &d);
    d.line_space = lv_obj_get_style_text_line_space(label, LV_PART_MAIN);
    lv_draw_label(&label->coords, &rc, &d, lv_label_get_text(label), nullptr);
}

/* A line across the list under every option but the last, in the style of the list's ticks part. */
void draw_separators(lv_obj_t* list, const lv_dropdown_t* d, const lv_area_t* clip) {
    lv_draw_line_dsc_t ld;
    lv_draw_line_dsc_init(&ld);
    lv_obj_init_draw_line_dsc(list, LV_PART_TICKS, &ld);
    lv_obj_t* label = list_label(list);
    // A line width of 0 in the ticks style turns the separators off.
    if (ld.width <= 0 || !label) return;
    const lv_font_t* f = lv_obj_get_style_text_font(label, LV_PART_MAIN);
    lv_coord_t ls = lv_obj_get_style_text_line_space(label, LV_PART_MAIN);
    lv_coord_t lh = lv_font_get_line_height(f) + ls;
    for (uint16_t i = 0; i + 1 < d->option_cnt; i++) {
        // This is the last pixel row of option i as lv_dropdown_get_option_area places it. With
        // the label at 100, a line height of 16 and a line space of 4, option 0 covers 98..117 and
        // its line lies at 100 + 20 - 2 - 1 = 117.
        lv_coord_t y = label->coords.y1 + (i + 1) * lh - ls / 2 - 1;
        lv_point_t p1 = {list->coords.x1, y}, p2 = {list->coords.x2, y};
        lv_draw_line(&p1, &p2, clip, &ld);
    }
}

/* The pressed and selected rows, then the disabled rows greyed over them: boxes under the label (main),
 * texts over it (post), and the separators last. */
void list_draw(lv_obj_t* list, const lv_area_t* clip, bool post) {
    lv_dropdown_t* d = owner(list);
    if (!d) return;
    auto row = post ? draw_row_text : draw_row_box;
    bool hl = d->selected_highlight;
    if (d->pr_opt_id != LV_DROPDOWN_PR_NONE && !(hl && d->pr_opt_id == d->sel_opt_id))
        row(list, d->pr_opt_id, LV_STATE_PRESSED, clip);
    if (hl) {
        lv_state_t s = LV_STATE_CHECKED | (d->pr_opt_id == d->sel_opt_id ? LV_STATE_PRESSED : 0);
        row(list, d->sel_opt_id, s, clip);
    }
    for (uint16_t i = 0; i < d->option_cnt; i++)
        if (option_disabled(d, i)) row(list, i, LV_STATE_DISABLED, clip);
    if (post) draw_separators(list, d, clip);
}

void lv_dropdownlist_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    ((lv_dropdown_list_t*)obj)->dropdown = nullptr;
    // Without click focus a press on the list leaves the focus on the button; losing it would send
    // LV_EVENT_DEFOCUSED there, which closes the list before the release can pick an option.
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS | LV_OBJ_FLAG_CLICK_FOCUSABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_IGNORE_LAYOUT);
    lv_obj_t* label = lv_label_create(obj);
    // Presses on the text have to reach the list itself, whose handler turns them into options.
    lv_obj_clear_flag(label, LV_OBJ_FLAG_CLICKABLE);
}

// Matters when the list is deleted by something other than the drop-down: the owner then forgets
// it and counts as closed. lv_dropdown_close and the drop-down's destructor clear the link
// beforehand, so nothing happens here for them.
void lv_dropdownlist_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_t* o = ((lv_dropdown_list_t*)obj)->dropdown;
    if (o && dd(o)->list == obj) {
        dd(o)->list = nullptr;
        dd(o)->pr_opt_id = LV_DROPDOWN_PR_NONE;
    }
}

void lv_dropdownlist_event(const lv_obj_class_t* c, lv_event_t* e) {
    lv_event_code_t code = lv_event_get_code(e);
    lv_obj_t* list = lv_event_get_current_target(e);
    // Handled ahead of the base class, so whatever the base draws in this event ends up over the
    // row texts and separators.
    if (code == LV_EVENT_DRAW_POST) {
        list_draw(list, lv_event_get_clip_area(e), true);
        if (lv_obj_event_base(c, e) != LV_RES_OK) return;
        return;
    }
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* ddo = ((lv_dropdown_list_t*)list)->dropdown;
    if (!ddo) return;
    lv_dropdown_t* d = dd(ddo);
    switch (code) {
        case LV_EVENT_DRAW_MAIN: list_draw(list, lv_event_get_clip_area(e), false); break;
        case LV_EVENT_PRESSED:
        case LV_EVENT_PRESSING: {
            lv_indev_t* i = lv_indev_get_act();
            if (!i || lv_indev_get_scroll_obj(i)) break;
            lv_point_t p;
            lv_indev_get_point(i, &p);
            uint16_t id = lv_dropdown_get_option_at(ddo, p.y);
            // Redraws only when the finger reaches another row, as LV_EVENT_PRESSING repeats while
            // the press lasts.
            if (id != d->pr_opt_id) {
                d->pr_opt_id = id;
                lv_obj_invalidate(list);
            }
            break;
        }
        // Once the press turns into a scroll no option will be taken, so the pressed mark goes
        // away.
        case LV_EVENT_SCROLL_BEGIN:
            d->pr_opt_id = LV_DROPDOWN_PR_NONE;
            lv_obj_invalidate(list);
            break;
        case LV_EVENT_RELEASED: {
            lv_indev_t* i = lv_indev_get_act();
            lv_indev_type_t t = i ? lv_indev_get_type(i) : LV_INDEV_TYPE_NONE;
            // Keypads and encoders commit through the button's own release instead. A missing
            // device has type NONE and leaves here too, so i is not null below.
            if (t != LV_INDEV_TYPE_POINTER && t != LV_INDEV_TYPE_BUTTON) break;
            if (lv_indev_get_scroll_obj(i)) break;
            lv_point_t p;
            lv_indev_get_point(i, &p);
            uint16_t id = lv_dropdown_get_option_at(ddo, p.y);
            if (id == LV_DROPDOWN_PR_NONE) break;
            if (option_disabled(d, id)) {
                /* A disabled option is not taken: the list stays open and the drop-down keeps the focus. */
                if (lv_obj_get_group(ddo)) lv_group_focus_obj(ddo);
                break;
            }
            // This deletes the list whose event is being handled, so nothing after it may use the
            // list.
            commit_and_close(ddo, id);
            break;
        }
        default: break;
    }
}
}  // namespace

// The height follows the content, which is why LV_EVENT_GET_SELF_SIZE reports the text height.
// Being editable lets an encoder enter editing mode, the state that opens the list.
const lv_obj_class_t lv_dropdown_class = {
    &lv_obj_class, lv_dropdown_constructor, lv_dropdown_destructor, nullptr, lv_dropdown_event,
    LV_DPI_DEF * 5 / 4, LV_SIZE_CONTENT, LV_OBJ_CLASS_EDITABLE_TRUE, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_dropdown_t),
};

// The default size is 0 by 0 because lv_dropdown_open sets width and height each time. The
// instance size must be that of lv_dropdown_list_t, which holds the link back to the drop-down.
const lv_obj_class_t lv_dropdownlist_class = {
    &lv_obj_class, lv_dropdownlist_constructor, lv_dropdownlist_destructor, nullptr, lv_dropdownlist_event,
    0, 0, LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_FALSE, sizeof(lv_dropdown_list_t),
};

lv_obj_t* lv_dropdown_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_dropdown_class, parent); }

void lv_dropdown_set_text(lv_obj_t* obj, const char* txt) {
    /* The same pointer is taken anew too: the caller may have changed the text in place. */
    dd(obj)->text = txt;
    shown_text_changed(obj);
}

// Shared end of both option setters; expects d->options to be set already. The selection returns
// to the first option and the disabled marks are dropped, as they belonged to the old options.
static void set_options_common(lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    d->option_cnt = _lv_txt_line_cnt(d->options);
    d->sel_opt_id = 0;
    d->sel_opt_id_orig = 0;
    reset_option_ctrl(d);
    refresh_list_text(obj);
    shown_text_changed(obj);
}

void lv_dropdown_set_options(lv_obj_t* obj, const char* options) {
    if (!options) return;
    lv_dropdown_t* d = dd(obj);
    // Copied before the old text is freed, so a caller may pass the pointer from
    // lv_dropdown_get_options, and a failed copy leaves the old options in place.
    char* copy = _lv_strdup(options);
    if (!copy) return;
    free_options(d);
    d->options = copy;
    d->static_txt = 0;
    set_options_common(obj);
}

// Keeps the caller's pointer, so the text must outlive its use here. It is not written to:
// lv_dropdown_add_option makes a copy first.
void lv_dropdown_set_options_static(lv_obj_t* obj, const char* options) {
    if (!options) return;
    lv_dropdown_t* d = dd(obj);
    free_options(d);
    d->options = (char*)options;
    d->static_txt = 1;
    set_options_common(obj);
}

void lv_dropdown_add_option(lv_obj_t* obj, const char* option, uint32_t pos) {
    if (!option) return;
    lv_dropdown_t* d = dd(obj);
    /* Static options are turned into an own copy first. */
    if (d->static_txt && d->options) {
        char* copy = _lv_strdup(d->options);
        if (!copy) return;
        d->options = copy;
        d->static_txt = 0;
    }
    size_t old_len = d->options ? strlen(d->options) : 0;
    size_t ins_len = strlen(option);
    // The 2 extra bytes are for the joining line feed and the terminator: adding "X" to "A\nB"
    // gives "A\nX\nB", 5 characters and the zero, which is 3 + 1 + 2.
    char* n = (char*)lv_mem_alloc(old_len + ins_len + 2);
    if (!n) return;
    // The first option goes in without a line feed, which would otherwise make an empty row beside
    // it.
    if (!d->options || d->option_cnt == 0) {
        memcpy(n, option, ins_len + 1);
    } else {
        if (pos > d->option_cnt) pos = d->option_cnt;
        /* Byte offset of option pos. */
        size_t at = 0;
        // For "A\nB", position 1 gives offset 2, the start of "B". Position 2 finds no further
        // line feed and gives old_len + 1 = 4, a value past the end that selects appending below.
        for (uint32_t k = 0; k < pos; k++) {
            const char* nl = strchr(d->options + at, '\n');
            at = nl ? (size_t)(nl - d->options) + 1 : old_len + 1;
        }
        if (at > old_len) {
            memcpy(n, d->options, old_len);
            n[old_len] = '\n';
            memcpy(n + old_len + 1, option, ins_len + 1);
        } else {
            memcpy(n, d->options, at);
            memcpy(n + at, option, ins_len);
            n[at + ins_len] = '\n';
            memcpy(n + at + ins_len + 1, d->options + at, old_len - at + 1);
        }
    }
    /* The new option gets a cleared control word at the end (options are added at or after the last). */
    auto* ctrl = (lv_dp_ctrl_t*)lv_mem_realloc(d->option_ctrl, (d->option_cnt + 1u) * sizeof(lv_dp_ctrl_t));
    // The new text is dropped and d->options and option_cnt stay as they were, so text and count
    // still match.
    if (!ctrl) {
        lv_mem_free(n);
        return;
    }
    ctrl[d->option_cnt] = 0;
    d->option_ctrl = ctrl;
    lv_mem_free(d->options);
    d->options = n;
    d->static_txt = 0;
    d->option_cnt++;
    // The label still points at the text just freed, so it has to be given the new one before
    // anything draws.
    refresh_list_text(obj);
    shown_text_changed(obj);
}

void lv_dropdown_clear_options(lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    if (!d->options) return;
    free_options(d);
    d->option_cnt = 0;
    d->sel_opt_id = d->sel_opt_id_orig = 0;
    lv_mem_free(d->option_ctrl);
    d->option_ctrl = nullptr;
    refresh_list_text(obj);
    shown_text_changed(obj);
}

// Sets the provisional and the committed index together and sends no VALUE_CHANGED. An index past
// the end selects the last option: 9 becomes 2 with three options. Without options nothing
// changes.
void lv_dropdown_set_selected(lv_obj_t* obj, uint16_t sel) {
    lv_dropdown_t* d = dd(obj);
    if (d->option_cnt == 0) return;
    if (sel >= d->option_cnt) sel = d->option_cnt - 1;
    d->sel_opt_id = d->sel_opt_id_orig = sel;
    if (d->list) {
        scroll_to_selected(obj);
        lv_obj_invalidate(d->list);
    }
    shown_text_changed(obj);
}

// Also decides on which side the button draws its symbol, hence the redraw. An open list stays
// where it is until lv_dropdown_open places it again.
void lv_dropdown_set_dir(lv_obj_t* obj, lv_dir_t dir) {
    dd(obj)->dir = dir;
    lv_obj_invalidate(obj);
}

void lv_dropdown_set_symbol(lv_obj_t* obj, const void* symbol) {
    dd(obj)->symbol = symbol;
    /* The symbol's room narrows the text, which may wrap into another line. */
    shown_text_changed(obj);
}

void lv_dropdown_set_selected_highlight(lv_obj_t* obj, bool en) {
    dd(obj)->selected_highlight = en ? 1 : 0;
    if (dd(obj)->list) lv_obj_invalidate(dd(obj)->list);
}

lv_obj_t* lv_dropdown_get_list(lv_obj_t* obj) { return dd(obj)->list; }
const char* lv_dropdown_get_text(lv_obj_t* obj) { return dd(obj)->text; }
const char* lv_dropdown_get_options(const lv_obj_t* obj) {
    const char* o = ((const lv_dropdown_t*)obj)->options;
    return o ? o : "";
}
// While the list is open this follows the keys, so it can differ from the committed option on the
// button.
uint16_t lv_dropdown_get_selected(const lv_obj_t* obj) { return ((const lv_dropdown_t*)obj)->sel_opt_id; }
uint16_t lv_dropdown_get_option_cnt(const lv_obj_t* obj) { return ((const lv_dropdown_t*)obj)->option_cnt; }
void lv_dropdown_get_selected_str(const lv_obj_t* obj, char* buf, uint32_t buf_size) {
    auto* d = (const lv_dropdown_t*)obj;
    _lv_txt_get_line(d->options, d->sel_opt_id, buf, buf_size);
}
// Joins title and committed option, using sel_opt_id_orig so that the button does not change while
// keys move through the open list.
void lv_dropdown_get_shown_text(const lv_obj_t* obj, char* buf, uint32_t buf_size) {
    if (!buf || buf_size == 0) return;
    auto* d = (const lv_dropdown_t*)obj;
    size_t n = 0;
    if (d->title) {
        n = strlen(d->title);
        // Leaves at least one byte for the option line: a title of 10 characters in a buffer of 8
        // is cut to 7.
        if (n >= buf_size) n = buf_size - 1;
        memcpy(buf, d->title, n);
    }
    _lv_txt_get_line(d->options, d->sel_opt_id_orig, buf + n, buf_size - (uint32_t)n);
    _lv_txt_trim_partial(buf);
}

const char* lv_dropdown_get_symbol(lv_obj_t* obj) { return (const char*)dd(obj)->symbol; }
bool lv_dropdown_get_selected_highlight(lv_obj_t* obj) { return dd(obj)->selected_highlight; }
lv_dir_t lv_dropdown_get_dir(const lv_obj_t* obj) { return ((const lv_dropdown_t*)obj)->dir; }
bool lv_dropdown_is_open(lv_obj_t* obj) { return dd(obj)->list != nullptr; }

// Creates the list, or reuses an open one, then lets the owner style it and only afterwards
// measures and places it. The label height is known only after the width is set and the layout has
// run, hence the repeated layout updates.
void lv_dropdown_open(lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    lv_disp_t* disp = lv_obj_get_disp(obj);
    if (!disp) return;
    if (!d->list) {
        lv_obj_t* list = _lv_obj_create_with_class(&lv_dropdownlist_class, lv_disp_get_layer_top(disp));
        if (!list) return;
        ((lv_dropdown_list_t*)list)->dropdown = obj;
        d->list = list;
    }
    lv_obj_t* list = d->list;
    lv_obj_move_foreground(list);
    refresh_list_text(obj);
    lv_obj_add_state(obj, LV_STATE_CHECKED);
    /* As in LVGL 8: the owner styles the list (fonts, line space, pads) before it is sized and placed. */
    if (lv_event_send(obj, LV_EVENT_READY, nullptr) != LV_RES_OK || d->list != list) return;
    // The button's own coordinates must be current, as size, direction and position of the list
    // are all derived from them.
    lv_obj_update_layout(obj);
    lv_obj_set_width(list, lv_obj_get_width(obj));
    lv_obj_update_layout(list);
    lv_obj_t* label = list_label(list);
    lv_coord_t content_h = label ? lv_obj_get_height(label) : 0;
    lv_coord_t list_h = content_h + lv_obj_get_style_pad_top(list, LV_PART_MAIN) +
                        lv_obj_get_style_pad_bottom(list, LV_PART_MAIN) +
                        2 * lv_obj_get_style_border_width(list, LV_PART_MAIN);
    lv_coord_t max_h = lv_obj_get_style_max_height(list, LV_PART_MAIN);
    // Only a plain pixel value can limit the height here; special coordinates such as percentages
    // are not comparable with list_h.
    if (max_h > 0 && !LV_COORD_IS_SPEC(max_h) && max_h < LV_COORD_MAX) list_h = LV_MIN(list_h, max_h);
    lv_coord_t scr_h = lv_disp_get_ver_res(disp);
    lv_dir_t dir = d->dir;
    // Flips only if the list does not fit and the other side has more room. On a screen 320 high,
    // with the button at 200..239 and a list of 120, 239 + 120 passes 320 and 200 is more than 81,
    // so it opens upwards.
    if (dir == LV_DIR_BOTTOM && obj->coords.y2 + list_h > scr_h && obj->coords.y1 > scr_h - obj->coords.y2)
        dir = LV_DIR_TOP;
    else if (dir == LV_DIR_TOP && obj->coords.y1 - list_h < 0 && scr_h - obj->coords.y2 > obj->coords.y1)
        dir = LV_DIR_BOTTOM;
    // Cuts the list to the room on the chosen side, and the rest is reached by scrolling. Below a
    // button ending at 239 on a screen of 320 that is 80 rows, 240..319.
    if (dir == LV_DIR_BOTTOM) list_h = LV_MIN(list_h, scr_h - obj->coords.y2 - 1);
    else if (dir == LV_DIR_TOP) list_h = LV_MIN(list_h, obj->coords.y1);
    else list_h = LV_MIN(list_h, scr_h);
    lv_obj_set_height(list, list_h);
    switch (dir) {
        case LV_DIR_TOP: lv_obj_align_to(list, obj, LV_ALIGN_OUT_TOP_LEFT, 0, 0); break;
        case LV_DIR_LEFT: lv_obj_align_to(list, obj, LV_ALIGN_OUT_LEFT_TOP, 0, 0); break;
        case LV_DIR_RIGHT: lv_obj_align_to(list, obj, LV_ALIGN_OUT_RIGHT_TOP, 0, 0); break;
        default: lv_obj_align_to(list, obj, LV_ALIGN_OUT_BOTTOM_LEFT, 0, 0); break;
    }
    lv_obj_update_layout(list);
    /* Keep a list opened left or right on the screen. */
    if ((dir == LV_DIR_LEFT || dir == LV_DIR_RIGHT) && list->coords.y2 >= scr_h)
        lv_obj_set_y(list, scr_h - list_h);
    lv_obj_update_layout(list);
    // Needs the final height and position, since it centres the row by the list's screen
    // coordinates.
    scroll_to_selected(obj);
    lv_obj_invalidate(list);
}

void lv_dropdown_close(lv_obj_t* obj) {
    lv_dropdown_t* d = dd(obj);
    lv_obj_clear_state(obj, LV_STATE_CHECKED);
    d->pr_opt_id = LV_DROPDOWN_PR_NONE;
    // The checked state and pressed row are reset even without a list, but LV_EVENT_CANCEL is sent
    // only when one was really closed.
    if (!d->list) return;
    lv_obj_t* l = d->list;
    // Unlinked before the deletion, so a close triggered meanwhile finds no list and returns
    // instead of deleting it twice.
    d->list = nullptr;
    ((lv_dropdown_list_t*)l)->dropdown = nullptr;
    lv_obj_del(l);
    lv_event_send(obj, LV_EVENT_CANCEL, nullptr);
}

// Inverse of lv_dropdown_get_option_area, using the same row height. With the label at 100 and
// rows of 16 + 4, y 138 gives (38 + 2) / 20 = 2. Points above the first row count as option 0 and
// points below the last as the last one; without an open list or options the result is
// LV_DROPDOWN_PR_NONE.
uint16_t lv_dropdown_get_option_at(lv_obj_t* obj, lv_coord_t y) {
    lv_dropdown_t* d = dd(obj);
    lv_obj_t* label = list_label(d->list);
    if (!label || d->option_cnt == 0) return LV_DROPDOWN_PR_NONE;
    const lv_font_t* f = lv_obj_get_style_text_font(label, LV_PART_MAIN);
    lv_coord_t ls = lv_obj_get_style_text_line_space(label, LV_PART_MAIN);
    lv_coord_t lh = lv_font_get_line_height(f) + ls;
    if (lh <= 0) return LV_DROPDOWN_PR_NONE;
    lv_coord_t r = (y - label->coords.y1 + ls / 2);
    if (r < 0) return 0;
    r /= lh;
    return (uint16_t)LV_MIN(r, (lv_coord_t)d->option_cnt - 1);
}

// Gives the row in screen coordinates, with the line space split around the text so that rows
// touch without gaps. For option 2 of a label at 100 with rows of 16 + 4 that is 138..157. Works
// only while the list is open; on false the area is left unset.
bool lv_dropdown_get_option_area(lv_obj_t* obj, uint16_t id, lv_area_t* a) {
    lv_dropdown_t* d = dd(obj);
    lv_obj_t* label = list_label(d->list);
    if (!label || id >= d->option_cnt) return false;
    const lv_font_t* f = lv_obj_get_style_text_font(label, LV_PART_MAIN);
    lv_coord_t ls = lv_obj_get_style_text_line_space(label, LV_PART_MAIN);
    lv_coord_t lh = lv_font_get_line_height(f) + ls;
    a->x1 = label->coords.x1;
    a->x2 = label->coords.x2;
    a->y1 = label->coords.y1 + id * lh - ls / 2;
    a->y2 = a->y1 + lh - 1;
    return true;
}
