/* The label widget: a text sized by its font, wrapped at a fixed width, optionally cut with dots. */
#include "src/lv_private.h"
#include "src/lv_widgets.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

// Keeps a text, reports its size to the layout and draws it. The text is either a heap copy owned
// by the label or a buffer of the caller, and static_txt tells which, so it decides what may be
// freed. A changed text marks the object for redraw and new layout; the size event measures the
// text and the draw event paints it. Inserting and cutting build a new string and hand it to
// lv_label_set_text.
#define MY_CLASS &lv_label_class

static void lv_label_constructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
static void lv_label_destructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
static void lv_label_event(const lv_obj_class_t* class_p, lv_event_t* e);

const lv_obj_class_t lv_label_class = {
    &lv_obj_class, lv_label_constructor, lv_label_destructor, nullptr, lv_label_event, LV_SIZE_CONTENT,
    LV_SIZE_CONTENT, LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_label_t),
};

namespace {
char* dup_text(const char* s) {
    size_t n = strlen(s);
    char* d = (char*)lv_mem_alloc(n + 1);
    if (d) memcpy(d, s, n + 1);
    return d;
}

// Must run before static_txt is changed, since the flag has to describe the text being released.
void free_text(lv_label_t* l) {
    if (!l->static_txt) lv_mem_free(l->text);
    l->text = nullptr;
}

void text_changed(lv_obj_t* obj) {
    lv_obj_invalidate(obj);
    _lv_obj_layout_dirty(obj);
}

/* Byte offset of letter index pos. */
uint32_t letter_to_byte(const char* txt, uint32_t pos) {
    uint32_t i = 0;
    // Steps by whole letters, as one may take several bytes: in UTF-8 "éab", position 2 is byte 3.
    // A position past the end stops at the terminator.
    for (uint32_t k = 0; k < pos && txt[i] != '\0'; k++) _lv_txt_encoded_next(txt, &i);
    return i;
}

lv_coord_t text_width_limit(const lv_obj_t* obj) {
    /* A label sized by its text does not wrap. */
    if (obj->_w < 0) return LV_COORD_MAX;
    lv_coord_t w = obj->_w - lv_obj_get_style_pad_left(obj, LV_PART_MAIN) - lv_obj_get_style_pad_right(obj, LV_PART_MAIN) -
                   2 * lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    return LV_MAX(w, 0);
}

/* The text cut after the lines that fit into height, its last line ending in "...". */
std::string dotted_text(const char* txt, const lv_font_t* font, lv_coord_t ls, lv_coord_t line_space, lv_coord_t w,
                        lv_coord_t h) {
    lv_coord_t lh = font->line_height + line_space;
    // The last line needs no spacing below it, so one spacing is added to the height: with h 56,
    // line height 16 and spacing 4, 60 / 20 gives 3 lines. A lower box still gets one line.
    lv_coord_t lines = LV_MAX((h + line_space) / LV_MAX(lh, 1), 1);
    std::string out;
    uint32_t i = 0;
    for (lv_coord_t l = 0; l < lines && txt[i] != '\0'; l++) {
        uint32_t n = _lv_txt_get_next_line(&txt[i], font, ls, w, LV_TEXT_FLAG_NONE);
        // Dots are needed only on the last line that fits, and only if text follows it.
        if (l < lines - 1 || txt[i + n] == '\0') {
            out.append(&txt[i], n);
            i += n;
            continue;
        }
        lv_coord_t dots = lv_txt_get_width("...", 3, font, ls, LV_TEXT_FLAG_NONE);
        uint32_t k = i, keep = i;
        lv_coord_t x = 0;
        while (k < i + n) {
            uint32_t before = k;
            uint32_t c = _lv_txt_encoded_next(txt, &k);
            if (c == '\n') break;
            x += lv_font_get_glyph_width(font, c, 0) + ls;
            // keep marks the end of the last letter that leaves room for the dots. With w 50, dots
            // 12 and letters 8 wide, the fourth gives 32 + 12 = 44 and stays, the fifth gives 52
            // and is dropped. If none fits, the line is the dots alone.
            if (x + dots > w) break;
            keep = k;
            (void)before;
        }
        out.append(&txt[i], keep - i);
        out += "...";
        return out;
    }
    return out;
}
}  // namespace

static void lv_label_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_label_t* l = (lv_label_t*)obj;
    // Text and static_txt must be set before the lv_label_set_text call below, which reads both.
    l->text = nullptr;
    l->static_txt = 0;
    l->long_mode = LV_LABEL_LONG_WRAP;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE);
    lv_label_set_text(obj, "Text");
}

static void lv_label_destructor(const lv_obj_class_t*, lv_obj_t* obj) { free_text((lv_label_t*)obj); }

static void lv_label_event(const lv_obj_class_t*, lv_event_t* e) {
    if (lv_obj_event_base(MY_CLASS, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_label_t* l = (lv_label_t*)obj;
    lv_event_code_t code = lv_event_get_code(e);
    if (code == LV_EVENT_GET_SELF_SIZE) {
        lv_point_t* p = (lv_point_t*)lv_event_get_param(e);
        const lv_font_t* font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
        lv_point_t s;
        lv_txt_get_size(&s, l->text ? l->text : "", font, lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN),
                        lv_obj_get_style_text_line_space(obj, LV_PART_MAIN), text_width_limit(obj), LV_TEXT_FLAG_NONE);
        p->x = LV_MAX(p->x, s.x);
        p->y = LV_MAX(p->y, s.y);
    } else if (code == LV_EVENT_DRAW_MAIN) {
        if (!l->text) return;
        lv_area_t c;
        lv_obj_get_content_coords(obj, &c);
        lv_draw_label_dsc_t d;
        lv_draw_label_dsc_init(&d);
        lv_obj_init_draw_label_dsc(obj, LV_PART_MAIN, &d);
        // A content-sized label must not wrap when drawn either, matching the unlimited width used
        // for measuring.
        if (lv_obj_get_style_width(obj, LV_PART_MAIN) == LV_SIZE_CONTENT) d.flag |= LV_TEXT_FLAG_EXPAND;
        const lv_area_t* clip = lv_event_get_clip_area(e);
        lv_area_t tc;
        if (!_lv_area_intersect(&tc, clip, &c)) return;
        if (l->long_mode == LV_LABEL_LONG_DOT) {
            lv_point_t s;
            lv_txt_get_size(&s, l->text, d.font, d.letter_space, d.line_space, lv_area_get_width(&c), d.flag);
            if (s.y > lv_area_get_height(&c)) {
                // Only the drawn string is shortened; lv_label_get_text still returns the whole
                // text.
                std::string t = dotted_text(l->text, d.font, d.letter_space, d.line_space, lv_area_get_width(&c),
                                            lv_area_get_height(&c));
                lv_draw_label(&c, &tc, &d, t.c_str(), nullptr);
                return;
            }
        }
        lv_draw_label(&c, &tc, &d, l->text, nullptr);
    }
}

lv_obj_t* lv_label_create(lv_obj_t* parent) { return _lv_obj_create_with_class(MY_CLASS, parent); }

void lv_label_set_text(lv_obj_t* obj, const char* text) {
    lv_label_t* l = (lv_label_t*)obj;
    // Null means the current text again: the pointers then match, no copy is made, and the label
    // is only redrawn and laid out anew.
    if (text == nullptr) text = l->text ? l->text : "";
    if (text != l->text) {
        /* The same text again changes nothing to draw or to lay out (a text of the caller's own buffer may
         * have been changed in place, so it is taken anew). */
        if (l->text && !l->static_txt && strcmp(text, l->text) == 0) return;
        // Copied before the old text is freed, because text may point into it; a failed allocation
        // also leaves the old text in place.
        char* n = dup_text(text);
        if (!n) return;
        free_text(l);
        l->text = n;
        l->static_txt = 0;
    }
    text_changed(obj);
}

void lv_label_set_text_fmt(lv_obj_t* obj, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char* s = nullptr;
    // Formatting into a separate buffer lets the arguments include the label's current text.
    int n = vasprintf(&s, fmt, ap);
    va_end(ap);
    if (n < 0 || !s) return;
    lv_label_set_text(obj, s);
    free(s);
}

// Borrows the buffer without copying, so it must live as long as the label uses it. After changing
// it in place, call lv_label_set_text with null to refresh.
void lv_label_set_text_static(lv_obj_t* obj, const char* text) {
    lv_label_t* l = (lv_label_t*)obj;
    if (!text) return;
    free_text(l);
    l->text = (char*)text;
    l->static_txt = 1;
    text_changed(obj);
}

void lv_label_set_long_mode(lv_obj_t* obj, lv_label_long_mode_t mode) {
    ((lv_label_t*)obj)->long_mode = mode;
    text_changed(obj);
}

void lv_label_set_recolor(lv_obj_t* obj, bool en) { ((lv_label_t*)obj)->recolor = en ? 1 : 0; }
char* lv_label_get_text(const lv_obj_t* obj) { return ((const lv_label_t*)obj)->text; }
lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t* obj) { return ((const lv_label_t*)obj)->long_mode; }
bool lv_label_get_recolor(const lv_obj_t* obj) { return ((const lv_label_t*)obj)->recolor; }

void lv_label_ins_text(lv_obj_t* obj, uint32_t pos, const char* txt) {
    lv_label_t* l = (lv_label_t*)obj;
    if (!txt || !l->text) return;
    std::string s(l->text);
    // A position past the end appends, like LV_LABEL_POS_LAST. The result becomes an owned copy,
    // so a caller's static buffer stays unchanged.
    uint32_t at = pos == LV_LABEL_POS_LAST ? (uint32_t)s.size() : letter_to_byte(l->text, pos);
    s.insert(at, txt);
    lv_label_set_text(obj, s.c_str());
}

void lv_label_cut_text(lv_obj_t* obj, uint32_t pos, uint32_t cnt) {
    lv_label_t* l = (lv_label_t*)obj;
    if (!l->text) return;
    uint32_t b0 = letter_to_byte(l->text, pos);
    // Counting restarts at b0, so cnt is in letters too and stops at the end of the text. Cutting
    // 3 letters at 1 from "Hello" gives b0 1 and b1 4, leaving "Ho".
    uint32_t b1 = b0 + letter_to_byte(l->text + b0, cnt);
    std::string s(l->text);
    s.erase(b0, b1 - b0);
    lv_label_set_text(obj, s.c_str());
}
