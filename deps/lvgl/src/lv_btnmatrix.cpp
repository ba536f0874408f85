/* Button matrix: one object drawing a grid of buttons from a text map, with per-button control bits. */
#include "src/lv_widgets_priv.h"

namespace {
// A row break is the exact string "\n". A label such as "\nOK" fails the test and counts as a
// button. Code that walks the map skips breaks when numbering, so button ids count labels only.
bool is_break(const char* s) { return s[0] == '\n' && s[1] == 0; }
bool inactive(lv_btnmatrix_ctrl_t c) { return c & (LV_BTNMATRIX_CTRL_HIDDEN | LV_BTNMATRIX_CTRL_DISABLED); }
// A width of 0 counts as one unit, so zeroed control bits give equal buttons. A row with widths 0,
// 2 and 1 is shared out as 1, 2 and 1 of 4 units.
uint8_t unit_w(lv_btnmatrix_ctrl_t c) {
    uint8_t w = c & LV_BTNMATRIX_WIDTH_MASK;
    return w ? w : 1;
}

/* Places every button inside the content area: rows of equal height, widths by their units. */
void layout_buttons(lv_obj_t* obj) {
    auto* b = (lv_btnmatrix_t*)obj;
    // A map without labels has nothing to place.
    if (!b->map_p || b->btn_cnt == 0) return;
    lv_coord_t pl = lv_obj_get_style_pad_left(obj, LV_PART_MAIN), pt = lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    lv_coord_t bw = lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    lv_coord_t cw = lv_obj_get_content_width(obj), ch = lv_obj_get_content_height(obj);
    lv_coord_t gap_r = lv_obj_get_style_pad_row(obj, LV_PART_MAIN), gap_c = lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
    // The division drops a remainder, which the last row takes up. With a height of 100, a gap of
    // 10 and 3 rows, row_h is (100 - 20) / 3 = 26, the last row starts at 72 and runs to 99, so it
    // is 28 high.
    lv_coord_t row_h = (ch - gap_r * (b->row_cnt - 1)) / LV_MAX(b->row_cnt, 1);
    uint16_t btn = 0, row = 0;
    const char** m = b->map_p;
    // At the top of each pass m points at the first entry of a row and btn is the id of its first
    // button. An empty row, made by two breaks in succession, passes through with n = 0 and still
    // takes up its height.
    for (;;) {
        /* One row: count its buttons and units. */
        uint16_t n = 0;
        uint32_t units = 0;
        while (m[n][0] != 0 && !is_break(m[n])) {
            units += unit_w(b->ctrl_bits[btn + n]);
            n++;
        }
        lv_coord_t y1 = pt + bw + row * (row_h + gap_r);
        lv_coord_t y2 = (row == b->row_cnt - 1) ? pt + bw + ch - 1 : y1 + row_h - 1;
        lv_coord_t free_w = cw - gap_c * (n ? n - 1 : 0);
        lv_coord_t x = pl + bw;
        uint32_t acc = 0;
        for (uint16_t i = 0; i < n; i++) {
            acc += unit_w(b->ctrl_bits[btn + i]);
            // The right edge comes from the running total of units rather than from adding rounded
            // widths, so rounding errors do not build up and the last button ends at the content's
            // edge. With 100 pixels, no gap and three single units, the edges are 32, 65 and 99.
            // The 64-bit product keeps large widths from overflowing.
            lv_coord_t x2 = pl + bw + (lv_coord_t)((int64_t)free_w * acc / LV_MAX(units, 1u)) + gap_c * i - 1;
            // Areas are stored relative to the object's top left corner, so moving the object
            // needs no new layout. Drawing and invalidation add obj->coords, and hit testing
            // subtracts them.
            b->button_areas[btn + i] = {x, y1, x2, y2};
            x = x2 + 1 + gap_c;
        }
        btn += n;
        m += n;
        row++;
        if (m[0][0] == 0) break;
        m++; /* the row break */
    }
}

// Sizes both arrays for the labels in the map and zeroes them, so earlier control bits are lost.
// It does not store the map itself; lv_btnmatrix_set_map does that afterwards.
void allocate(lv_btnmatrix_t* b, const char** map) {
    uint16_t cnt = 0, rows = 1;
    for (const char** m = map; m[0][0] != 0; m++) {
        if (is_break(m[0])) rows++;
        else cnt++;
    }
    lv_mem_free(b->button_areas);
    lv_mem_free(b->ctrl_bits);
    // At least one element is requested, so an empty map does not lead to a request for zero
    // bytes.
    b->button_areas = (lv_area_t*)lv_mem_alloc(sizeof(lv_area_t) * LV_MAX(cnt, 1));
    b->ctrl_bits = (lv_btnmatrix_ctrl_t*)lv_mem_alloc(sizeof(lv_btnmatrix_ctrl_t) * LV_MAX(cnt, 1));
    if (!b->button_areas || !b->ctrl_bits) cnt = 0;
    else {
        memset(b->button_areas, 0, sizeof(lv_area_t) * LV_MAX(cnt, 1));
        memset(b->ctrl_bits, 0, sizeof(lv_btnmatrix_ctrl_t) * LV_MAX(cnt, 1));
    }
    b->btn_cnt = cnt;
    b->row_cnt = rows;
}

// The range test also covers LV_BTNMATRIX_BTN_NONE, which lets set_sel pass the old and new
// selection without checking them.
void invalidate_btn(lv_obj_t* obj, uint16_t id) {
    auto* b = (lv_btnmatrix_t*)obj;
    if (id >= b->btn_cnt) return;
    // A copy is moved to screen coordinates; the stored area has to stay relative.
    lv_area_t a = b->button_areas[id];
    lv_area_move(&a, obj->coords.x1, obj->coords.y1);
    /* Outlines of the button may reach a little outside it. */
    lv_area_increase(&a, 4, 4);
    lv_obj_invalidate_area(obj, &a);
}

// The checked state of id is read before everything is cleared, so the result is either id alone
// checked or nothing checked. The caller must pass a valid id and must set its bit beforehand if
// it is to stay checked. The whole object is redrawn because any button may have changed.
void make_one_checked(lv_btnmatrix_t* b, uint16_t id) {
    bool was = b->ctrl_bits[id] & LV_BTNMATRIX_CTRL_CHECKED;
    for (uint16_t i = 0; i < b->btn_cnt; i++) b->ctrl_bits[i] &= (lv_btnmatrix_ctrl_t)~LV_BTNMATRIX_CTRL_CHECKED;
    if (was) b->ctrl_bits[id] |= LV_BTNMATRIX_CTRL_CHECKED;
    lv_obj_invalidate(&b->obj);
}

/* The next selectable button from id in direction step (+1/-1), or id itself when none. */
uint16_t step_sel(lv_btnmatrix_t* b, uint16_t id, int step) {
    if (b->btn_cnt == 0) return LV_BTNMATRIX_BTN_NONE;
    // With nothing selected the direction does not matter: the search starts at button 0 and takes
    // the first one that is neither hidden nor disabled.
    if (id == LV_BTNMATRIX_BTN_NONE) {
        for (uint16_t i = 0; i < b->btn_cnt; i++)
            if (!inactive(b->ctrl_bits[i])) return i;
        return LV_BTNMATRIX_BTN_NONE;
    }
    // The search does not wrap round, and it crosses row ends because it goes by id. With ids 0 to
    // 4 and 1 disabled, a step of +1 from 0 gives 2, and from 4 it stays at 4. The index is a
    // signed int so that stepping below 0 ends the loop.
    for (int i = (int)id + step; i >= 0 && i < b->btn_cnt; i += step)
        if (!inactive(b->ctrl_bits[i])) return (uint16_t)i;
    return id;
}

/* The selectable button in the next row up (dir -1) or down (+1) nearest in x. */
uint16_t step_row(lv_btnmatrix_t* b, uint16_t id, int dir) {
    // With no selection, up and down both pick the first selectable button.
    if (id == LV_BTNMATRIX_BTN_NONE) return step_sel(b, id, 1);
    const lv_area_t& cur = b->button_areas[id];
    lv_coord_t cx = (cur.x1 + cur.x2) / 2;
    lv_coord_t best_row = -1;
    uint16_t best = id;
    lv_coord_t best_dx = LV_COORD_MAX;
    for (uint16_t i = 0; i < b->btn_cnt; i++) {
        if (inactive(b->ctrl_bits[i])) continue;
        const lv_area_t& a = b->button_areas[i];
        // Only a button lying wholly past the current one counts, which rules out the current row.
        // Buttons of one row share the same y1, so y1 serves below as the row's identity.
        bool beyond = dir > 0 ? a.y1 > cur.y2 : a.y2 < cur.y1;
        if (!beyond) continue;
        lv_coord_t row = a.y1;
        bool nearer_row = best_row < 0 || (dir > 0 ? row < best_row : row > best_row);
        lv_coord_t dx = LV_ABS((a.x1 + a.x2) / 2 - cx);
        // A nearer row beats any distance in x; dx only decides within one row, and on a tie the
        // lower id wins. From a centre of 50, a row with centres 20, 55 and 90 gives distances 30,
        // 5 and 40, so the second button is taken. If no row lies beyond, best is still id.
        if (nearer_row || (row == best_row && dx < best_dx)) {
            best_row = row;
            best = i;
            best_dx = dx;
        }
    }
    return best;
}

// Records id as the current button before the event goes out, so handlers find it there. The event
// parameter points at a local variable and is valid only while the handlers run.
lv_res_t send_value(lv_obj_t* obj, uint16_t id) {
    ((lv_btnmatrix_t*)obj)->btn_id_cur = id;
    uint32_t v = id;
    return lv_event_send(obj, LV_EVENT_VALUE_CHANGED, &v);
}

void set_sel(lv_obj_t* obj, uint16_t id) {
    auto* b = (lv_btnmatrix_t*)obj;
    if (b->btn_id_sel == id) return;
    // The old button must be invalidated before its id is overwritten, or its highlight would stay
    // on the screen.
    invalidate_btn(obj, b->btn_id_sel);
    b->btn_id_sel = id;
    invalidate_btn(obj, id);
}

void draw_buttons(lv_obj_t* obj, const lv_area_t* clip) {
    auto* b = (lv_btnmatrix_t*)obj;
    if (!b->map_p) return;
    lv_state_t own = obj->state;
    // Focus is shown on a button only when it came from keys or editing; focus gained by a pointer
    // alone marks none.
    bool key_focus = own & (LV_STATE_FOCUS_KEY | LV_STATE_EDITED);
    uint16_t id = 0;
    for (const char** m = b->map_p; m[0][0] != 0; m++) {
        if (is_break(m[0])) continue;
        lv_btnmatrix_ctrl_t c = b->ctrl_bits[id];
        if (!(c & LV_BTNMATRIX_CTRL_HIDDEN)) {
            // These states describe the matrix as a whole. They are taken out here and given back
            // per button, from its control bits and from the selection; otherwise one press would
            // make every button look pressed.
            lv_state_t s = own & ~(LV_STATE_PRESSED | LV_STATE_CHECKED | LV_STATE_FOCUS_KEY | LV_STATE_FOCUSED |
                                   LV_STATE_EDITED);
            if (c & LV_BTNMATRIX_CTRL_DISABLED) s |= LV_STATE_DISABLED;
            if (c & LV_BTNMATRIX_CTRL_CHECKED) s |= LV_STATE_CHECKED;
            if (id == b->btn_id_sel) {
                if (own & LV_STATE_PRESSED) s |= LV_STATE_PRESSED;
                if (key_focus) s |= own & (LV_STATE_FOCUSED | LV_STATE_FOCUS_KEY | LV_STATE_EDITED);
            }
            lv_area_t a = b->button_areas[id];
            lv_area_move(&a, obj->coords.x1, obj->coords.y1);
            _lv_draw_part_rect(obj, LV_PART_ITEMS, s, &a, clip);
            lv_draw_label_dsc_t d;
            _lv_part_label_dsc(obj, LV_PART_ITEMS, s, &d);
            d.align = LV_TEXT_ALIGN_CENTER;
            _lv_draw_text_in(&a, clip, &d, m[0]);
        }
        // Hidden buttons advance the id as well, because they keep their entries in the arrays and
        // their space in the layout.
        id++;
    }
}

void lv_btnmatrix_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* b = (lv_btnmatrix_t*)obj;
    // These fields need values before lv_btnmatrix_set_map runs below, as it compares the old
    // count, frees the old arrays and checks the selection.
    b->btn_id_sel = LV_BTNMATRIX_BTN_NONE;
    b->btn_id_cur = 0;
    b->map_p = nullptr;
    b->button_areas = nullptr;
    b->ctrl_bits = nullptr;
    b->btn_cnt = 0;
    b->row_cnt = 0;
    b->one_check = 0;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    // The array is static because the object keeps only the pointer to its map.
    static const char* def_map[] = {"Btn1", "Btn2", "Btn3", "\n", "Btn4", "Btn5", ""};
    lv_btnmatrix_set_map(obj, def_map);
}

// Frees just the two arrays made by allocate; the map belongs to the caller.
void lv_btnmatrix_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* b = (lv_btnmatrix_t*)obj;
    lv_mem_free(b->button_areas);
    lv_mem_free(b->ctrl_bits);
    b->button_areas = nullptr;
    b->ctrl_bits = nullptr;
}

void lv_btnmatrix_event(const lv_obj_class_t* c, lv_event_t* e) {
    // The base class handles the event first, and any result but LV_RES_OK ends the handling here.
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    auto* b = (lv_btnmatrix_t*)obj;
    lv_event_code_t code = lv_event_get_code(e);
    switch (code) {
        case LV_EVENT_SIZE_CHANGED:
        case LV_EVENT_STYLE_CHANGED:
            // Padding, border, gaps and content size all feed the layout, so a change of size or
            // style makes the stored areas stale.
            layout_buttons(obj);
            break;
        case LV_EVENT_PRESSED: {
            lv_indev_type_t t = _lv_indev_act_type();
            if (t == LV_INDEV_TYPE_POINTER || t == LV_INDEV_TYPE_BUTTON) {
                lv_point_t p;
                lv_indev_get_point(lv_indev_get_act(), &p);
                // Pointer and button devices select what lies under the point, or nothing when it
                // falls in a gap. Keypads and encoders act on the selection they already have.
                set_sel(obj, lv_btnmatrix_get_btn_at(obj, &p));
            }
            uint16_t id = b->btn_id_sel;
            // A button with the click trigger bit stays silent here and reports on release
            // instead.
            if (id != LV_BTNMATRIX_BTN_NONE && !inactive(b->ctrl_bits[id]) &&
                !(b->ctrl_bits[id] & LV_BTNMATRIX_CTRL_CLICK_TRIG))
                send_value(obj, id);
            break;
        }
        case LV_EVENT_PRESSING: {
            if (_lv_indev_act_type() != LV_INDEV_TYPE_POINTER) break;
            lv_point_t p;
            lv_indev_get_point(lv_indev_get_act(), &p);
            uint16_t id = lv_btnmatrix_get_btn_at(obj, &p);
            // While the pointer rests on one button nothing is sent. Sliding onto another one
            // moves the selection and reports the new button as if it had been pressed.
            if (id == b->btn_id_sel) break;
            set_sel(obj, id);
            if (id != LV_BTNMATRIX_BTN_NONE && !inactive(b->ctrl_bits[id]) &&
                !(b->ctrl_bits[id] & LV_BTNMATRIX_CTRL_CLICK_TRIG))
                send_value(obj, id);
            break;
        }
        case LV_EVENT_RELEASED: {
            uint16_t id = b->btn_id_sel;
            if (id == LV_BTNMATRIX_BTN_NONE || id >= b->btn_cnt) break;
            lv_btnmatrix_ctrl_t& cb = b->ctrl_bits[id];
            if ((cb & LV_BTNMATRIX_CTRL_CHECKABLE) && !inactive(cb)) {
                // In one-check mode releasing a checked button leaves it checked, so the user
                // cannot end up with none. Otherwise the bit toggles.
                if ((cb & LV_BTNMATRIX_CTRL_CHECKED) && !b->one_check) cb &= (lv_btnmatrix_ctrl_t)~LV_BTNMATRIX_CTRL_CHECKED;
                else cb |= LV_BTNMATRIX_CTRL_CHECKED;
                // The bit is set first, since make_one_checked keeps it only if it finds it set.
                if (b->one_check) make_one_checked(b, id);
            }
            invalidate_btn(obj, id);
            // The event comes last, so a handler that reads the control bits already sees the
            // toggled state.
            if ((cb & LV_BTNMATRIX_CTRL_CLICK_TRIG) && !inactive(cb)) send_value(obj, id);
            break;
        }
        case LV_EVENT_LONG_PRESSED_REPEAT: {
            uint16_t id = b->btn_id_sel;
            // A held button keeps reporting unless repeats are turned off for it. Click-trigger
            // buttons are left out because their event belongs to the release.
            if (id != LV_BTNMATRIX_BTN_NONE && id < b->btn_cnt && !inactive(b->ctrl_bits[id]) &&
                !(b->ctrl_bits[id] & (LV_BTNMATRIX_CTRL_NO_REPEAT | LV_BTNMATRIX_CTRL_CLICK_TRIG)))
                send_value(obj, id);
            break;
        }
        case LV_EVENT_PRESS_LOST:
            invalidate_btn(obj, b->btn_id_sel);
            // A pointer that lost its press drops the selection, so a later release finds nothing
            // to act on. Other devices keep it as their place for navigation.
            if (_lv_indev_act_type() == LV_INDEV_TYPE_POINTER) set_sel(obj, LV_BTNMATRIX_BTN_NONE);
            break;
        case LV_EVENT_FOCUSED: {
            lv_indev_type_t t = _lv_indev_act_type();
            bool editing = lv_group_get_editing(lv_obj_get_group(obj));
            // An encoder gets a selection only in edit mode, as outside it turning moves between
            // objects. A selection that already exists is kept.
            if ((t == LV_INDEV_TYPE_KEYPAD || (t == LV_INDEV_TYPE_ENCODER && editing)) &&
                b->btn_id_sel == LV_BTNMATRIX_BTN_NONE)
                set_sel(obj, step_sel(b, LV_BTNMATRIX_BTN_NONE, 1));
            break;
        }
        case LV_EVENT_DEFOCUSED:
        case LV_EVENT_LEAVE:
            set_sel(obj, LV_BTNMATRIX_BTN_NONE);
            break;
        case LV_EVENT_KEY: {
            uint32_t k = lv_event_get_key(e);
            uint16_t id = b->btn_id_sel;
            // Left and right go by id, up and down by position. Moving the selection with keys
            // sends no value event.
            if (k == LV_KEY_RIGHT) id = step_sel(b, id, 1);
            else if (k == LV_KEY_LEFT) id = step_sel(b, id, -1);
            else if (k == LV_KEY_DOWN) id = step_row(b, id, 1);
            else if (k == LV_KEY_UP) id = step_row(b, id, -1);
            else break;
            set_sel(obj, id);
            break;
        }
        case LV_EVENT_DRAW_MAIN: draw_buttons(obj, lv_event_get_clip_area(e)); break;
        default: break;
    }
}
}  // namespace

// The instance size must be that of lv_btnmatrix_t, since the constructor and the event handler
// cast the object to it.
const lv_obj_class_t lv_btnmatrix_class = {
    &lv_obj_class, lv_btnmatrix_constructor, lv_btnmatrix_destructor, nullptr, lv_btnmatrix_event,
    LV_DPI_DEF * 2, LV_DPI_DEF, LV_OBJ_CLASS_EDITABLE_TRUE, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_btnmatrix_t),
};

lv_obj_t* lv_btnmatrix_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_btnmatrix_class, parent); }

// Only the pointer is stored, so the array and its strings must outlive the object or the next
// call to this function. The map must end with an empty string; a null map is ignored.
void lv_btnmatrix_set_map(lv_obj_t* obj, const char* map[]) {
    if (!map) return;
    auto* b = (lv_btnmatrix_t*)obj;
    /* Keep the control bits of a map with the same number of buttons (widths and states survive). */
    uint16_t cnt = 0, rows = 1;
    for (const char** m = map; m[0][0] != 0; m++) {
        if (is_break(m[0])) rows++;
        else cnt++;
    }
    if (cnt != b->btn_cnt || !b->ctrl_bits) allocate(b, map);
    // The rows are set here as well because allocate is skipped when the count is unchanged. Going
    // from rows of 3 and 2 to rows of 2, 2 and 1 keeps 5 buttons but needs row_cnt 3.
    b->row_cnt = rows;
    b->map_p = map;
    // A selection that still fits is kept; one beyond the new count would index past the arrays.
    if (b->btn_id_sel != LV_BTNMATRIX_BTN_NONE && b->btn_id_sel >= b->btn_cnt) b->btn_id_sel = LV_BTNMATRIX_BTN_NONE;
    layout_buttons(obj);
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_ctrl_map(lv_obj_t* obj, const lv_btnmatrix_ctrl_t ctrl_map[]) {
    auto* b = (lv_btnmatrix_t*)obj;
    if (!ctrl_map) return;
    // The caller's array needs btn_cnt entries, one per button and none for row breaks. It is
    // copied and replaces all bits, so the button map has to be set first.
    memcpy(b->ctrl_bits, ctrl_map, sizeof(lv_btnmatrix_ctrl_t) * b->btn_cnt);
    layout_buttons(obj);
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_selected_btn(lv_obj_t* obj, uint16_t id) {
    auto* b = (lv_btnmatrix_t*)obj;
    // LV_BTNMATRIX_BTN_NONE is let through to clear the selection; other ids out of range are
    // ignored.
    if (id >= b->btn_cnt && id != LV_BTNMATRIX_BTN_NONE) return;
    b->btn_id_cur = id;
    set_sel(obj, id);
}

void lv_btnmatrix_set_btn_ctrl(lv_obj_t* obj, uint16_t id, lv_btnmatrix_ctrl_t ctrl) {
    auto* b = (lv_btnmatrix_t*)obj;
    if (id >= b->btn_cnt) return;
    // In one-check mode the other checks go first; clearing after the bit is set would remove the
    // new one too.
    if (b->one_check && (ctrl & LV_BTNMATRIX_CTRL_CHECKED)) lv_btnmatrix_clear_btn_ctrl_all(obj, LV_BTNMATRIX_CTRL_CHECKED);
    b->ctrl_bits[id] |= ctrl;
    // Only the width bits affect the layout; for other bits a redraw is enough.
    if (ctrl & LV_BTNMATRIX_WIDTH_MASK) layout_buttons(obj);
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_clear_btn_ctrl(lv_obj_t* obj, uint16_t id, lv_btnmatrix_ctrl_t ctrl) {
    auto* b = (lv_btnmatrix_t*)obj;
    if (id >= b->btn_cnt) return;
    b->ctrl_bits[id] &= (lv_btnmatrix_ctrl_t)~ctrl;
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_btn_ctrl_all(lv_obj_t* obj, lv_btnmatrix_ctrl_t ctrl) {
    auto* b = (lv_btnmatrix_t*)obj;
    for (uint16_t i = 0; i < b->btn_cnt; i++) b->ctrl_bits[i] |= ctrl;
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_clear_btn_ctrl_all(lv_obj_t* obj, lv_btnmatrix_ctrl_t ctrl) {
    auto* b = (lv_btnmatrix_t*)obj;
    for (uint16_t i = 0; i < b->btn_cnt; i++) b->ctrl_bits[i] &= (lv_btnmatrix_ctrl_t)~ctrl;
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_btn_width(lv_obj_t* obj, uint16_t id, uint8_t width) {
    auto* b = (lv_btnmatrix_t*)obj;
    if (id >= b->btn_cnt) return;
    // The old width is cleared before the new one goes in, as merging 1 and 2 would give 3. Values
    // too large for the mask lose their upper bits.
    b->ctrl_bits[id] = (lv_btnmatrix_ctrl_t)((b->ctrl_bits[id] & ~LV_BTNMATRIX_WIDTH_MASK) | (width & LV_BTNMATRIX_WIDTH_MASK));
    layout_buttons(obj);
    lv_obj_invalidate(obj);
}

void lv_btnmatrix_set_one_checked(lv_obj_t* obj, bool en) {
    auto* b = (lv_btnmatrix_t*)obj;
    b->one_check = en ? 1 : 0;
    // Turning the mode off leaves the checked bits as they are.
    if (!en) return;
    /* Keep the first checked button only. */
    bool seen = false;
    for (uint16_t i = 0; i < b->btn_cnt; i++) {
        if (!(b->ctrl_bits[i] & LV_BTNMATRIX_CTRL_CHECKED)) continue;
        if (seen) b->ctrl_bits[i] &= (lv_btnmatrix_ctrl_t)~LV_BTNMATRIX_CTRL_CHECKED;
        // Set after the test, so the first checked button survives: with 1, 3 and 4 checked, only
        // 1 stays.
        seen = true;
    }
    lv_obj_invalidate(obj);
}

const char** lv_btnmatrix_get_map(const lv_obj_t* obj) { return ((const lv_btnmatrix_t*)obj)->map_p; }
uint16_t lv_btnmatrix_get_selected_btn(const lv_obj_t* obj) { return ((const lv_btnmatrix_t*)obj)->btn_id_sel; }
bool lv_btnmatrix_get_one_checked(const lv_obj_t* obj) { return ((const lv_btnmatrix_t*)obj)->one_check; }

const char* lv_btnmatrix_get_btn_text(const lv_obj_t* obj, uint16_t id) {
    auto* b = (const lv_btnmatrix_t*)obj;
    if (id >= b->btn_cnt || !b->map_p) return nullptr;
    uint16_t i = 0;
    for (const char** m = b->map_p; m[0][0] != 0; m++) {
        if (is_break(m[0])) continue;
        // The counter advances on labels only: in the map "A", "\n", "B", id 1 gives "B". The
        // result points into the caller's map and is not a copy.
        if (i++ == id) return m[0];
    }
    return nullptr;
}

bool lv_btnmatrix_has_btn_ctrl(lv_obj_t* obj, uint16_t id, lv_btnmatrix_ctrl_t ctrl) {
    auto* b = (lv_btnmatrix_t*)obj;
    if (id >= b->btn_cnt) return false;
    // All bits in ctrl must be set, not just one of them.
    return (b->ctrl_bits[id] & ctrl) == ctrl;
}

// Takes a point in screen coordinates and makes it relative to match the stored areas. Disabled
// buttons are found as well, so callers test for them; hidden ones and gaps give
// LV_BTNMATRIX_BTN_NONE.
uint16_t lv_btnmatrix_get_btn_at(const lv_obj_t* obj, const lv_point_t* p) {
    auto* b = (const lv_btnmatrix_t*)obj;
    lv_point_t r = {p->x - obj->coords.x1, p->y - obj->coords.y1};
    for (uint16_t i = 0; i < b->btn_cnt; i++) {
        if (b->ctrl_bits[i] & LV_BTNMATRIX_CTRL_HIDDEN) continue;
        if (_lv_area_is_point_on(&b->button_areas[i], &r, 0)) return i;
    }
    return LV_BTNMATRIX_BTN_NONE;
}
