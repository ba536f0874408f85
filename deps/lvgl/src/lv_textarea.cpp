/* Text area: a label inside a scrollable box, with a cursor, a placeholder, accepted characters, a maximum
 * length and the insert event through which a handler may refuse or replace each insertion. */
#include <string>
#include <vector>

#include "src/lv_widgets_priv.h"

namespace {
// Edits the text of a child label at a cursor counted in letters, not bytes. Typed letters pass
// char_accepted and then insert_handler, which lets an LV_EVENT_INSERT handler stop or swap them;
// longer text takes the same path letter by letter when a limit, a list or one-line mode is set.
// The label must change before lv_textarea_set_cursor_pos is called, because that clamps to the
// current length and scrolls the cursor into view. The label holds the text itself, so lengths and
// positions are worked out from it on each use.
lv_textarea_t* ta_of(lv_obj_t* o) { return (lv_textarea_t*)o; }

// Counts letters, the unit of cursor.pos and max_length: "é" is one letter though it takes two
// bytes.
uint32_t text_len(lv_obj_t* obj) { return _lv_txt_get_encoded_length(lv_textarea_get_text(obj)); }

/* UTF-8 bytes of letter c (c as the library's key codes carry it: the code point). */
void encode(uint32_t c, char out[5]) {
    if (c < 0x80) {
        out[0] = (char)c;
        out[1] = 0;
    } else if (c < 0x800) {
        // For é, 0xE9, the upper bits give 0xC0 | 3 = 0xC3 and the low six give 0x80 | 0x29 =
        // 0xA9.
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        out[2] = 0;
    } else if (c < 0x10000) {
        out[0] = (char)(0xE0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        out[3] = 0;
    } else {
        // Four bytes and the terminator fill out completely, which is why callers pass five bytes.
        out[0] = (char)(0xF0 | ((c >> 18) & 0x07));
        out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
        out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[3] = (char)(0x80 | (c & 0x3F));
        out[4] = 0;
    }
}

// Checks one letter against the limit and the list. A limit of 0 and a null list each switch their
// check off; a list that is present but empty refuses each letter.
bool char_accepted(lv_obj_t* obj, const char* letter) {
    lv_textarea_t* ta = ta_of(obj);
    // The letter is not yet in the text, so a limit of 5 refuses when 5 letters are there.
    if (ta->max_length > 0 && text_len(obj) >= ta->max_length) return false;
    if (ta->accepted_chars) {
        uint32_t i = 0, c = _lv_txt_encoded_next(letter, &i);
        const char* a = ta->accepted_chars;
        for (uint32_t j = 0; a[j];) {
            // Code points are compared rather than bytes, so a multi-byte letter matches only as a
            // whole.
            if (_lv_txt_encoded_next(a, &j) == c) return true;
        }
        return false;
    }
    return true;
}

/* LV_EVENT_INSERT: LV_RES_OK to go on with txt; LV_RES_INV when the handler refused it, replaced it (the
 * replacement was inserted here) or deleted the object. */
lv_res_t insert_handler(lv_obj_t* obj, const char* txt) {
    lv_textarea_t* ta = ta_of(obj);
    // Drops what an earlier insertion left behind, so that only a replacement set during this
    // event counts.
    lv_mem_free(ta->insert_replace);
    ta->insert_replace = nullptr;
    ta->inserting = true;
    lv_res_t r = lv_event_send(obj, LV_EVENT_INSERT, (void*)txt);
    // The handler may have deleted the object, so ta must not be touched on this path.
    if (r != LV_RES_OK) return LV_RES_INV;
    ta->inserting = false;
    char* rep = ta->insert_replace;
    // Ownership moves to rep first, because adding the replacement below calls this function
    // again, and that call frees ta->insert_replace.
    ta->insert_replace = nullptr;
    if (!rep) return LV_RES_OK;
    // An empty replacement refuses the insertion. Any other text goes through lv_textarea_add_text
    // and so raises the event again: if "a" becomes "A", the handler next sees "A", and leaving it
    // or returning the same "A" lets it in.
    if (rep[0] == 0 || strcmp(rep, txt) != 0) {
        if (rep[0] != 0) lv_textarea_add_text(obj, rep);
        lv_mem_free(rep);
        return LV_RES_INV;
    }
    lv_mem_free(rep);
    return LV_RES_OK;
}

/* Cursor box relative to the label: letter pos's position on its line. */
void update_cursor_area(lv_obj_t* obj) {
    lv_textarea_t* ta = ta_of(obj);
    const char* t = lv_label_get_text(ta->label);
    if (!t) t = "";
    const lv_font_t* f = lv_obj_get_style_text_font(ta->label, LV_PART_MAIN);
    lv_coord_t ls = lv_obj_get_style_text_line_space(ta->label, LV_PART_MAIN);
    lv_coord_t lsp = lv_obj_get_style_text_letter_space(ta->label, LV_PART_MAIN);
    uint32_t byte = 0;
    // Turns the letter position into a byte offset: in "héy", position 2 is byte 3. The test on
    // t[byte] stops at the end of the text if the cursor lies beyond it.
    for (uint32_t k = 0; k < ta->cursor.pos && t[byte]; k++) _lv_txt_encoded_next(t, &byte);
    std::string prefix(t, byte);
    size_t nl = prefix.rfind('\n');
    uint32_t lines = 0;
    for (char ch : prefix)
        if (ch == '\n') lines++;
    // Only the part after the last line break sets the x position; the breaks before it set the
    // line.
    std::string last = nl == std::string::npos ? prefix : prefix.substr(nl + 1);
    lv_point_t s = {0, 0};
    // Measured without wrapping. At the start of a line the part is empty and x stays 0.
    if (!last.empty()) lv_txt_get_size(&s, last.c_str(), f, lsp, ls, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
    lv_coord_t lh = lv_font_get_line_height(f);
    ta->cursor.area.x1 = s.x;
    ta->cursor.area.x2 = s.x;
    // With a line height of 16, a line space of 4 and two breaks before the cursor, y runs from 40
    // to 55.
    ta->cursor.area.y1 = (lv_coord_t)lines * (lh + ls);
    ta->cursor.area.y2 = ta->cursor.area.y1 + lh - 1;
}

// Scrolls by the least amount that brings the cursor box into the content area, each axis on its
// own.
void scroll_to_cursor(lv_obj_t* obj) {
    lv_textarea_t* ta = ta_of(obj);
    // Sizes and scroll range may be out of date just after a text change, so the layout is settled
    // before they are read.
    lv_obj_update_layout(obj);
    update_cursor_area(obj);
    lv_coord_t cw = lv_obj_get_content_width(obj), ch = lv_obj_get_content_height(obj);
    lv_coord_t sx = lv_obj_get_scroll_x(obj), sy = lv_obj_get_scroll_y(obj);
    const lv_area_t& c = ta->cursor.area;
    // Going right leaves one spare pixel: with x at 150 and a content width of 100 it scrolls to
    // 52, which puts the cursor at 98 of 0 to 99.
    if (c.x1 < sx) lv_obj_scroll_to_x(obj, c.x1, LV_ANIM_OFF);
    else if (c.x2 >= sx + cw) lv_obj_scroll_to_x(obj, c.x2 - cw + 2, LV_ANIM_OFF);
    if (c.y1 < sy) lv_obj_scroll_to_y(obj, c.y1, LV_ANIM_OFF);
    else if (c.y2 >= sy + ch) lv_obj_scroll_to_y(obj, c.y2 - ch + 1, LV_ANIM_OFF);
}

// Drawn only while focused, which is why the focus events just redraw the object.
void draw_cursor(lv_obj_t* obj, const lv_area_t* clip) {
    lv_textarea_t* ta = ta_of(obj);
    if (!lv_obj_has_state(obj, LV_STATE_FOCUSED)) return;
    update_cursor_area(obj);
    lv_area_t a = ta->cursor.area;
    // The area is relative to the label, whose screen position already includes the scroll offset.
    lv_area_move(&a, ta->label->coords.x1, ta->label->coords.y1);
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    lv_obj_init_draw_rect_dsc(obj, LV_PART_CURSOR, &d);
    if (d.bg_opa <= LV_OPA_MIN) {
        /* A cursor styled as a left border is a bar in the border colour; unstyled, in the text colour. */
        d.bg_color = d.border_width > 0 ? d.border_color : lv_obj_get_style_text_color(obj, LV_PART_MAIN);
        d.bg_opa = d.border_width > 0 ? d.border_opa : (lv_opa_t)LV_OPA_COVER;
    }
    // The stored area has no width of its own. A border width of 2 covers x1 to x1 + 1, and 0
    // still gives one pixel.
    a.x2 = a.x1 + LV_MAX(d.border_width, 1) - 1;
    // The bar is painted as background, so a border on top would draw it twice.
    d.border_width = 0;
    lv_draw_rect(&a, clip, &d);
}

void draw_placeholder(lv_obj_t* obj, const lv_area_t* clip) {
    lv_textarea_t* ta = ta_of(obj);
    if (!ta->placeholder_txt || !ta->placeholder_txt[0] || lv_textarea_get_text(obj)[0]) return;
    lv_draw_label_dsc_t d;
    lv_draw_label_dsc_init(&d);
    lv_obj_init_draw_label_dsc(obj, LV_PART_TEXTAREA_PLACEHOLDER, &d);
    // Keeps a long placeholder on one line instead of wrapping it.
    if (ta->one_line) d.flag |= LV_TEXT_FLAG_EXPAND;
    lv_area_t c;
    lv_obj_get_content_coords(obj, &c);
    lv_area_t cc;
    if (_lv_area_intersect(&cc, clip, &c)) lv_draw_label(&c, &cc, &d, ta->placeholder_txt, nullptr);
}

/* The letter nearest to screen point p on a single line of the label. */
uint32_t letter_at(lv_obj_t* obj, const lv_point_t* p) {
    lv_textarea_t* ta = ta_of(obj);
    const char* t = lv_label_get_text(ta->label);
    if (!t) return 0;
    const lv_font_t* f = lv_obj_get_style_text_font(ta->label, LV_PART_MAIN);
    lv_coord_t ls = lv_obj_get_style_text_line_space(ta->label, LV_PART_MAIN);
    lv_coord_t lh = lv_font_get_line_height(f) + ls;
    lv_coord_t line = lh > 0 ? (p->y - ta->label->coords.y1) / lh : 0;
    uint32_t i = 0, letter = 0;
    for (lv_coord_t k = 0; k < line && t[i];) {
        if (_lv_txt_encoded_next(t, &i) == '\n') k++;
        letter++;
    }
    std::string cur;
    lv_coord_t x = p->x - ta->label->coords.x1;
    while (t[i] && t[i] != '\n') {
        uint32_t b = i;
        _lv_txt_encoded_next(t, &i);
        std::string next = cur + std::string(t + b, i - b);
        lv_point_t s;
        lv_txt_get_size(&s, next.c_str(), f, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
        lv_point_t s0 = {0, 0};
        if (!cur.empty()) lv_txt_get_size(&s0, cur.c_str(), f, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
        // s0.x and s.x are the left and right edges of this letter. With edges at 10 and 18 the
        // middle is 14, so x = 13 puts the cursor before the letter and x = 14 after it.
        if (x < (s0.x + s.x) / 2) break;
        cur = next;
        letter++;
    }
    return letter;
}

void lv_textarea_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_textarea_t* ta = ta_of(obj);
    ta->placeholder_txt = nullptr;
    ta->accepted_chars = nullptr;
    ta->max_length = 0;
    ta->insert_replace = nullptr;
    ta->inserting = false;
    ta->cursor.pos = 0;
    ta->cursor.show = 1;
    ta->cursor.click_pos = 1;
    ta->cursor.area = {0, 0, 0, 0};
    ta->pwd_mode = 0;
    ta->one_line = 0;
    ta->label = lv_label_create(obj);
    lv_obj_set_width(ta->label, lv_pct(100));
    lv_label_set_text(ta->label, "");
    // Presses must reach the text area, which places the cursor, and not stop at the label.
    lv_obj_clear_flag(ta->label, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
}

// Frees the strings the text area owns. The label is a child object and is deleted along with its
// parent.
void lv_textarea_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_textarea_t* ta = ta_of(obj);
    lv_mem_free(ta->placeholder_txt);
    lv_mem_free(ta->accepted_chars);
    lv_mem_free(ta->insert_replace);
    ta->placeholder_txt = ta->accepted_chars = ta->insert_replace = nullptr;
}

void lv_textarea_event(const lv_obj_class_t* c, lv_event_t* e) {
    // A result other than LV_RES_OK can mean the object is gone, so nothing may read it after
    // that.
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_textarea_t* ta = ta_of(obj);
    switch (lv_event_get_code(e)) {
        // Keys with an editing meaning are picked out first, and what remains is typed as a
        // letter. Enter therefore inserts a line break unless one_line is set, where it sends
        // LV_EVENT_READY instead.
        case LV_EVENT_KEY: {
            uint32_t k = lv_event_get_key(e);
            if (k == LV_KEY_RIGHT) lv_textarea_cursor_right(obj);
            else if (k == LV_KEY_LEFT) lv_textarea_cursor_left(obj);
            else if (k == LV_KEY_UP) lv_textarea_cursor_up(obj);
            else if (k == LV_KEY_DOWN) lv_textarea_cursor_down(obj);
            else if (k == LV_KEY_BACKSPACE) lv_textarea_del_char(obj);
            else if (k == LV_KEY_DEL) lv_textarea_del_char_forward(obj);
            else if (k == LV_KEY_HOME) lv_textarea_set_cursor_pos(obj, 0);
            else if (k == LV_KEY_END) lv_textarea_set_cursor_pos(obj, LV_TEXTAREA_CURSOR_LAST);
            else if (k == LV_KEY_ENTER && ta->one_line) lv_event_send(obj, LV_EVENT_READY, nullptr);
            else if (k == LV_KEY_ESC || k == LV_KEY_NEXT || k == LV_KEY_PREV) break;
            else lv_textarea_add_char(obj, k);
            break;
        }
        case LV_EVENT_PRESSED:
        case LV_EVENT_PRESSING: {
            // Handling PRESSING as well lets the cursor follow the finger while it moves.
            if (!ta->cursor.click_pos || _lv_indev_act_type() != LV_INDEV_TYPE_POINTER) break;
            lv_point_t p;
            lv_indev_get_point(lv_indev_get_act(), &p);
            lv_textarea_set_cursor_pos(obj, (int32_t)letter_at(obj, &p));
            break;
        }
        case LV_EVENT_FOCUSED:
        case LV_EVENT_DEFOCUSED: lv_obj_invalidate(obj); break;
        case LV_EVENT_SIZE_CHANGED:
        case LV_EVENT_STYLE_CHANGED: update_cursor_area(obj); break;
        // The placeholder belongs to the background, while the cursor waits for DRAW_POST so that
        // it lies over the label's text.
        case LV_EVENT_DRAW_MAIN: draw_placeholder(obj, lv_event_get_clip_area(e)); break;
        case LV_EVENT_DRAW_POST: draw_cursor(obj, lv_event_get_clip_area(e)); break;
        default: break;
    }
}
}  // namespace

const lv_obj_class_t lv_textarea_class = {
    &lv_obj_class, lv_textarea_constructor, lv_textarea_destructor, nullptr, lv_textarea_event,
    LV_DPI_DEF * 2, LV_DPI_DEF, LV_OBJ_CLASS_EDITABLE_TRUE, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_textarea_t),
};

lv_obj_t* lv_textarea_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_textarea_class, parent); }

void lv_textarea_add_char(lv_obj_t* obj, uint32_t c) {
    lv_textarea_t* ta = ta_of(obj);
    // Dropped before the checks, so no insert event is sent for a line break in one-line mode.
    if (ta->one_line && (c == '\n' || c == '\r')) return;
    char letter[5];
    encode(c, letter);
    if (!char_accepted(obj, letter)) return;
    if (insert_handler(obj, letter) != LV_RES_OK) return;
    // Read only now, because the insert handler may itself have changed the text.
    uint32_t len = text_len(obj);
    if (ta->cursor.pos > len) ta->cursor.pos = len;
    lv_label_ins_text(ta->label, ta->cursor.pos, letter);
    // Comes after the insertion: at the end of "ab", position 3 would be clamped back to 2 if the
    // label did not hold the new letter yet.
    lv_textarea_set_cursor_pos(obj, (int32_t)ta->cursor.pos + 1);
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void lv_textarea_add_text(lv_obj_t* obj, const char* txt) {
    if (!txt) return;
    lv_textarea_t* ta = ta_of(obj);
    if (ta->accepted_chars || ta->max_length || ta->one_line) {
        /* Letter by letter so that each passes the checks (and line breaks drop on one line). */
        for (uint32_t i = 0; txt[i];) {
            uint32_t c = _lv_txt_encoded_next(txt, &i);
            // A handler run for the previous letter may have deleted the object.
            if (!lv_obj_is_valid(obj)) return;
            lv_textarea_add_char(obj, c);
        }
        return;
    }
    // Without limits the whole text goes out as one insert event, so the handler accepts or
    // replaces it in one piece.
    if (insert_handler(obj, txt) != LV_RES_OK) return;
    uint32_t len = text_len(obj);
    if (ta->cursor.pos > len) ta->cursor.pos = len;
    lv_label_ins_text(ta->label, ta->cursor.pos, txt);
    lv_textarea_set_cursor_pos(obj, (int32_t)(ta->cursor.pos + _lv_txt_get_encoded_length(txt)));
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

// Removes the letter before the cursor: in "abc" at position 2 it cuts the "b" and ends at 1.
void lv_textarea_del_char(lv_obj_t* obj) {
    lv_textarea_t* ta = ta_of(obj);
    uint32_t len = text_len(obj);
    if (ta->cursor.pos > len) ta->cursor.pos = len;
    if (ta->cursor.pos == 0) return;
    // Deletion is offered to the insert handler too, as a string holding the delete character, so
    // an empty replacement prevents it.
    const char del[2] = {(char)LV_KEY_DEL, 0};
    if (insert_handler(obj, del) != LV_RES_OK) return;
    lv_label_cut_text(ta->label, ta->cursor.pos - 1, 1);
    lv_textarea_set_cursor_pos(obj, (int32_t)ta->cursor.pos - 1);
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void lv_textarea_del_char_forward(lv_obj_t* obj) {
    lv_textarea_t* ta = ta_of(obj);
    if (ta->cursor.pos >= text_len(obj)) return;
    // Steps over the next letter and deletes backwards: "abc" at position 1 goes to 2, loses the
    // "b" and is back at 1.
    lv_textarea_set_cursor_pos(obj, (int32_t)ta->cursor.pos + 1);
    lv_textarea_del_char(obj);
}

void lv_textarea_set_text(lv_obj_t* obj, const char* txt) {
    if (!txt) return;
    lv_textarea_t* ta = ta_of(obj);
    if (ta->accepted_chars || ta->max_length) {
        // Emptied first so that the limit counts only the new text, which then passes the checks
        // from position 0.
        lv_label_set_text(ta->label, "");
        ta->cursor.pos = 0;
        lv_textarea_add_text(obj, txt);
    } else {
        lv_label_set_text(ta->label, txt);
        lv_textarea_set_cursor_pos(obj, LV_TEXTAREA_CURSOR_LAST);
    }
    lv_obj_invalidate(obj);
    // On the checked path this event comes on top of the one sent for each letter inserted.
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void lv_textarea_set_placeholder_text(lv_obj_t* obj, const char* txt) {
    lv_textarea_t* ta = ta_of(obj);
    lv_mem_free(ta->placeholder_txt);
    // Null and empty text both remove the placeholder.
    ta->placeholder_txt = _lv_strdup(txt && txt[0] ? txt : nullptr);
    lv_obj_invalidate(obj);
}

void lv_textarea_set_cursor_pos(lv_obj_t* obj, int32_t pos) {
    lv_textarea_t* ta = ta_of(obj);
    uint32_t len = text_len(obj);
    // Negative positions count from the end: with 5 letters, -1 gives 5, the end of the text, and
    // -2 gives 4. Anything further back than the start becomes 0.
    if (pos < 0) pos = (int32_t)len + pos + 1;
    if (pos < 0) pos = 0;
    if ((uint32_t)pos > len || pos == LV_TEXTAREA_CURSOR_LAST) pos = (int32_t)len;
    ta->cursor.pos = (uint32_t)pos;
    scroll_to_cursor(obj);
    lv_obj_invalidate(obj);
}

void lv_textarea_set_cursor_click_pos(lv_obj_t* obj, bool en) { ta_of(obj)->cursor.click_pos = en ? 1 : 0; }
void lv_textarea_set_password_mode(lv_obj_t* obj, bool en) { ta_of(obj)->pwd_mode = en ? 1 : 0; }

void lv_textarea_set_one_line(lv_obj_t* obj, bool en) {
    lv_textarea_t* ta = ta_of(obj);
    // Without this return, repeating the current mode would reset a height the caller has set
    // since.
    if (ta->one_line == (en ? 1 : 0)) return;
    ta->one_line = en ? 1 : 0;
    if (en) {
        // The label grows with its text instead of wrapping, and the box scrolls sideways to
        // follow the cursor.
        lv_obj_set_width(ta->label, LV_SIZE_CONTENT);
        lv_obj_set_height(obj, LV_SIZE_CONTENT);
        lv_obj_set_scroll_dir(obj, LV_DIR_HOR);
    } else {
        lv_obj_set_width(ta->label, lv_pct(100));
        lv_obj_set_height(obj, LV_DPI_DEF);
        lv_obj_set_scroll_dir(obj, LV_DIR_ALL);
    }
    lv_obj_invalidate(obj);
}

// The list applies to later insertions; text already present is not checked again. A null list
// accepts any letter.
void lv_textarea_set_accepted_chars(lv_obj_t* obj, const char* list) {
    lv_textarea_t* ta = ta_of(obj);
    lv_mem_free(ta->accepted_chars);
    ta->accepted_chars = _lv_strdup(list);
}

void lv_textarea_set_max_length(lv_obj_t* obj, uint32_t num) { ta_of(obj)->max_length = num; }

// Takes effect only while LV_EVENT_INSERT is being sent, since insert_handler reads the result
// right after the event. Null is stored as an empty string, which refuses the insertion; a second
// call in the same event replaces the first.
void lv_textarea_set_insert_replace(lv_obj_t* obj, const char* txt) {
    lv_textarea_t* ta = ta_of(obj);
    if (!ta->inserting) return;
    lv_mem_free(ta->insert_replace);
    ta->insert_replace = _lv_strdup(txt ? txt : "");
}

void lv_textarea_set_text_selection(lv_obj_t*, bool) {}
void lv_textarea_set_align(lv_obj_t* obj, lv_text_align_t align) {
    lv_obj_set_style_text_align(ta_of(obj)->label, align, 0);
}

// Gives the label's own text and not a copy, with an empty string in place of null, so callers can
// read the first byte without a check.
const char* lv_textarea_get_text(const lv_obj_t* obj) {
    const char* t = lv_label_get_text(((const lv_textarea_t*)obj)->label);
    return t ? t : "";
}
const char* lv_textarea_get_placeholder_text(lv_obj_t* obj) {
    const char* t = ta_of(obj)->placeholder_txt;
    return t ? t : "";
}
lv_obj_t* lv_textarea_get_label(const lv_obj_t* obj) { return ((const lv_textarea_t*)obj)->label; }
uint32_t lv_textarea_get_cursor_pos(const lv_obj_t* obj) { return ((const lv_textarea_t*)obj)->cursor.pos; }
bool lv_textarea_get_one_line(const lv_obj_t* obj) { return ((const lv_textarea_t*)obj)->one_line; }
bool lv_textarea_get_password_mode(const lv_obj_t* obj) { return ((const lv_textarea_t*)obj)->pwd_mode; }
const char* lv_textarea_get_accepted_chars(lv_obj_t* obj) { return ta_of(obj)->accepted_chars; }
uint32_t lv_textarea_get_max_length(lv_obj_t* obj) { return ta_of(obj)->max_length; }
void lv_textarea_clear_selection(lv_obj_t*) {}

void lv_textarea_cursor_right(lv_obj_t* obj) {
    lv_textarea_set_cursor_pos(obj, (int32_t)ta_of(obj)->cursor.pos + 1);
}
void lv_textarea_cursor_left(lv_obj_t* obj) {
    uint32_t p = ta_of(obj)->cursor.pos;
    // At position 0 the step would pass -1, which lv_textarea_set_cursor_pos takes as the end of
    // the text.
    if (p > 0) lv_textarea_set_cursor_pos(obj, (int32_t)p - 1);
}

/* Up and down keep the cursor's letter column on the neighbouring line of explicit line breaks. */
static void cursor_vert(lv_obj_t* obj, int dir) {
    lv_textarea_t* ta = ta_of(obj);
    const char* t = lv_textarea_get_text(obj);
    // Letter index at which each line starts. For "ab\ncde\nf" these are 0, 3 and 7, and letter
    // ends at 8.
    std::vector<uint32_t> starts{0};
    uint32_t i = 0, letter = 0;
    while (t[i]) {
        uint32_t c = _lv_txt_encoded_next(t, &i);
        letter++;
        if (c == '\n') starts.push_back(letter);
    }
    size_t line = 0;
    while (line + 1 < starts.size() && starts[line + 1] <= ta->cursor.pos) line++;
    uint32_t col = ta->cursor.pos - starts[line];
    if ((dir < 0 && line == 0) || (dir > 0 && line + 1 >= starts.size())) return;
    size_t nl = dir < 0 ? line - 1 : line + 1;
    // The end of a line is the position just before its break, or the text's end on the last line.
    uint32_t end = nl + 1 < starts.size() ? starts[nl + 1] - 1 : letter;
    // Up from position 5 gives 0 + 2 = 2. Down would give 7 + 2 = 9, which the shorter line limits
    // to 8. The wanted column is not remembered, so the next move starts from the shortened one.
    lv_textarea_set_cursor_pos(obj, (int32_t)LV_MIN(starts[nl] + col, end));
}
void lv_textarea_cursor_down(lv_obj_t* obj) { cursor_vert(obj, 1); }
void lv_textarea_cursor_up(lv_obj_t* obj) { cursor_vert(obj, -1); }
