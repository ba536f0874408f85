/* Roller: options in rows with the selected one in the middle; normal mode stops at both ends. */
#include "src/lv_widgets_priv.h"

namespace {
// Shows the lines of one string as rows around a fixed middle band and lets the user choose by
// drag, click or key. Choosing only changes the index sel_opt_id, and draw places each row by its
// distance from that index. Drags, keys and clicks go through move_sel, which clamps and sends no
// event. Releasing confirms the choice: it is copied to sel_opt_id_ori and the value event goes
// out. lv_roller_set_selected confirms at once, without an event.
lv_roller_t* rl(lv_obj_t* o) { return (lv_roller_t*)o; }

// Drawing, clicks and drags share this height, so a row is hit where it is painted.
lv_coord_t row_h(lv_obj_t* obj) { return _lv_part_line_h(obj, LV_PART_MAIN); }

/* The middle row's box on the screen. */
lv_area_t sel_area(lv_obj_t* obj) {
    lv_area_t c;
    lv_obj_get_content_coords(obj, &c);
    const lv_font_t* f = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    lv_coord_t fh = lv_font_get_line_height(f);
    lv_coord_t ls = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
    lv_area_t a;
    a.x1 = obj->coords.x1;
    a.x2 = obj->coords.x2;
    // With y from 0 to 99, a font height of 16 and a line space of 4, the band starts at 49 - 8 -
    // 2 = 39 and ends at 58, which makes 20 pixels.
    a.y1 = (obj->coords.y1 + obj->coords.y2) / 2 - fh / 2 - ls / 2;
    a.y2 = a.y1 + fh + ls - 1;
    return a;
}

void draw(lv_obj_t* obj, const lv_area_t* clip) {
    lv_roller_t* r = rl(obj);
    lv_area_t c;
    lv_obj_get_content_coords(obj, &c);
    lv_area_t cc;
    if (!_lv_area_intersect(&cc, clip, &obj->coords)) return;
    lv_area_t sa = sel_area(obj);
    _lv_draw_part_rect(obj, LV_PART_SELECTED, obj->state, &sa, &cc);
    lv_draw_label_dsc_t dm, ds;
    _lv_part_label_dsc(obj, LV_PART_MAIN, obj->state, &dm);
    _lv_part_label_dsc(obj, LV_PART_SELECTED, obj->state, &ds);
    // Both parts get the same alignment, so the text does not shift sideways when its row becomes
    // the selected one.
    if (dm.align == LV_TEXT_ALIGN_AUTO) dm.align = LV_TEXT_ALIGN_CENTER;
    ds.align = dm.align;
    lv_coord_t lh = row_h(obj);
    lv_coord_t fh = lv_font_get_line_height(dm.font);
    char buf[128];
    for (uint16_t i = 0; i < r->option_cnt; i++) {
        // Row i lies i - sel_opt_id rows from the middle. If the selected option 2 starts at 41
        // and rows are 20 high, option 0 starts at 1 and option 4 at 81.
        lv_coord_t y1 = sa.y1 + lv_obj_get_style_text_line_space(obj, LV_PART_MAIN) / 2 +
                        ((lv_coord_t)i - (lv_coord_t)r->sel_opt_id) * lh;
        if (y1 > cc.y2 || y1 + fh < cc.y1) continue;
        _lv_txt_get_line(r->options, i, buf, sizeof(buf));
        lv_area_t ta = {c.x1, y1, c.x2, y1 + fh - 1};
        lv_area_t tc;
        if (!_lv_area_intersect(&tc, &cc, &ta)) continue;
        lv_draw_label(&ta, &tc, i == r->sel_opt_id ? &ds : &dm, buf, nullptr);
    }
}

void lv_roller_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_roller_t* r = rl(obj);
    // Has to be null before lv_roller_set_options below, which frees the old pointer.
    r->options = nullptr;
    r->option_cnt = 0;
    r->sel_opt_id = r->sel_opt_id_ori = 0;
    r->mode = LV_ROLLER_MODE_NORMAL;
    r->drag_acc = 0;
    r->moved = 0;
    // The roller turns drags into selection steps itself, so neither it nor its parent should
    // scroll from them.
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_CHAIN);
    lv_roller_set_options(obj, "Option 1\nOption 2\nOption 3\nOption 4\nOption 5", LV_ROLLER_MODE_NORMAL);
    lv_roller_set_visible_row_count(obj, 3);
}

void lv_roller_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_mem_free(rl(obj)->options);
    rl(obj)->options = nullptr;
}

// Steps past an end stop there: with 5 options, 3 + 4 gives 4. An empty roller gets n = -1 and
// returns, and a step that changes nothing causes no redraw.
void move_sel(lv_obj_t* obj, int step) {
    lv_roller_t* r = rl(obj);
    int32_t n = (int32_t)r->sel_opt_id + step;
    if (n < 0) n = 0;
    if (n >= r->option_cnt) n = r->option_cnt - 1;
    if (n < 0 || n == r->sel_opt_id) return;
    r->sel_opt_id = (uint16_t)n;
    lv_obj_invalidate(obj);
}

lv_res_t release(lv_obj_t* obj) {
    lv_roller_t* r = rl(obj);
    lv_indev_t* i = lv_indev_get_act();
    lv_indev_type_t t = i ? lv_indev_get_type(i) : LV_INDEV_TYPE_NONE;
    if (t == LV_INDEV_TYPE_ENCODER || t == LV_INDEV_TYPE_KEYPAD) {
        lv_group_t* g = lv_obj_get_group(obj);
        if (lv_group_get_editing(g)) lv_group_set_editing(g, false);
    }
    if ((t == LV_INDEV_TYPE_POINTER || t == LV_INDEV_TYPE_BUTTON) && !r->moved) {
        /* A click picks the row under the point. */
        lv_point_t p;
        lv_indev_get_point(i, &p);
        lv_area_t sa = sel_area(obj);
        lv_coord_t lh = row_h(obj);
        lv_coord_t d = p.y - sa.y1;
        // Rounds away from zero above the band, so the first pixel over it already counts as the
        // previous row. With rows of 20, d = 45 gives 2, -1 and -20 give -1, and -21 gives -2.
        int rows = d >= 0 ? d / lh : -((-d + lh - 1) / lh);
        move_sel(obj, rows);
    }
    // From now on a defocus restores this choice and not the one from before.
    r->sel_opt_id_ori = r->sel_opt_id;
    // Handlers get a pointer to this local copy, which is valid only while the event is being
    // sent.
    uint32_t id = r->sel_opt_id;
    return lv_event_send(obj, LV_EVENT_VALUE_CHANGED, &id);
}

void lv_roller_event(const lv_obj_class_t* c, lv_event_t* e) {
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_roller_t* r = rl(obj);
    switch (lv_event_get_code(e)) {
        case LV_EVENT_PRESSED:
            r->drag_acc = 0;
            r->moved = 0;
            break;
        case LV_EVENT_PRESSING: {
            if (_lv_indev_act_type() != LV_INDEV_TYPE_POINTER) break;
            lv_point_t v;
            lv_indev_get_vect(lv_indev_get_act(), &v);
            r->drag_acc += v.y;
            lv_coord_t lh = row_h(obj);
            // Tested before the loops below take whole rows out of drag_acc. Once set it lasts
            // until the next press, so the release after a drag does not also pick a row.
            if (LV_ABS(r->drag_acc) >= LV_INDEV_DEF_SCROLL_LIMIT) r->moved = 1;
            /* Dragging down brings earlier options to the middle. */
            while (lh > 0 && r->drag_acc >= lh) {
                move_sel(obj, -1);
                r->drag_acc -= lh;
            }
            while (lh > 0 && r->drag_acc <= -lh) {
                move_sel(obj, 1);
                r->drag_acc += lh;
            }
            break;
        }
        case LV_EVENT_RELEASED: release(obj); break;
        case LV_EVENT_FOCUSED: r->sel_opt_id_ori = r->sel_opt_id; break;
        case LV_EVENT_DEFOCUSED:
            /* An encoder leaving without a press restores the selection. */
            if (_lv_indev_act_type() == LV_INDEV_TYPE_ENCODER && r->sel_opt_id != r->sel_opt_id_ori) {
                // Keys change only sel_opt_id, so sel_opt_id_ori still holds the choice from the
                // focus or the last confirmation.
                r->sel_opt_id = r->sel_opt_id_ori;
                lv_obj_invalidate(obj);
            }
            break;
        case LV_EVENT_KEY: {
            uint32_t k = lv_event_get_key(e);
            if (k == LV_KEY_RIGHT || k == LV_KEY_DOWN) move_sel(obj, 1);
            else if (k == LV_KEY_LEFT || k == LV_KEY_UP) move_sel(obj, -1);
            break;
        }
        case LV_EVENT_GET_SELF_SIZE: {
            lv_point_t* p = (lv_point_t*)lv_event_get_param(e);
            lv_point_t s;
            lv_txt_get_size(&s, r->options ? r->options : "", lv_obj_get_style_text_font(obj, LV_PART_MAIN),
                            lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN), 0, LV_COORD_MAX,
                            LV_TEXT_FLAG_NONE);
            // Only the width follows the text. The height comes from
            // lv_roller_set_visible_row_count.
            p->x = LV_MAX(p->x, s.x);
            break;
        }
        case LV_EVENT_DRAW_MAIN: draw(obj, lv_event_get_clip_area(e)); break;
        default: break;
    }
}
}  // namespace

const lv_obj_class_t lv_roller_class = {
    &lv_obj_class, lv_roller_constructor, lv_roller_destructor, nullptr, lv_roller_event,
    LV_SIZE_CONTENT, LV_DPI_DEF, LV_OBJ_CLASS_EDITABLE_TRUE, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_roller_t),
};

lv_obj_t* lv_roller_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_roller_class, parent); }

void lv_roller_set_options(lv_obj_t* obj, const char* options, lv_roller_mode_t mode) {
    if (!options) return;
    lv_roller_t* r = rl(obj);
    // Copied before the old text is freed, so a failed allocation keeps the old options, and the
    // argument may even be the roller's own current text.
    char* copy = _lv_strdup(options);
    if (!copy) return;
    lv_mem_free(r->options);
    r->options = copy;
    /* The infinite mode is shown as the normal one: its options simply do not wrap here. */
    r->mode = mode;
    r->option_cnt = _lv_txt_line_cnt(copy);
    r->sel_opt_id = r->sel_opt_id_ori = 0;
    _lv_obj_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

void lv_roller_set_selected(lv_obj_t* obj, uint16_t sel, lv_anim_enable_t) {
    lv_roller_t* r = rl(obj);
    // Without this, the clamp below would turn an empty roller's index into -1, which wraps to
    // 65535.
    if (r->option_cnt == 0) return;
    if (sel >= r->option_cnt) sel = r->option_cnt - 1;
    r->sel_opt_id = r->sel_opt_id_ori = sel;
    lv_obj_invalidate(obj);
}

void lv_roller_set_visible_row_count(lv_obj_t* obj, uint8_t row_cnt) {
    rl(obj)->visible_rows = row_cnt;
    const lv_font_t* f = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    lv_coord_t ls = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
    // Three rows of font height 16 and line space 4 give 20 * 3 - 4 = 56, as no space follows the
    // last row. Padding and both borders come on top. The result uses the font of this moment, so
    // call it again after changing the font.
    lv_coord_t h = (lv_font_get_line_height(f) + ls) * row_cnt - ls;
    h += lv_obj_get_style_pad_top(obj, LV_PART_MAIN) + lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN) +
         2 * lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    lv_obj_set_height(obj, h);
}

uint16_t lv_roller_get_selected(const lv_obj_t* obj) { return ((const lv_roller_t*)obj)->sel_opt_id; }
void lv_roller_get_selected_str(const lv_obj_t* obj, char* buf, uint32_t buf_size) {
    auto* r = (const lv_roller_t*)obj;
    _lv_txt_get_line(r->options, r->sel_opt_id, buf, buf_size);
}
const char* lv_roller_get_options(const lv_obj_t* obj) {
    // This is the roller's own string and is valid only until the options are set again or the
    // roller is deleted.
    const char* o = ((const lv_roller_t*)obj)->options;
    return o ? o : "";
}
uint16_t lv_roller_get_option_cnt(const lv_obj_t* obj) { return ((const lv_roller_t*)obj)->option_cnt; }
