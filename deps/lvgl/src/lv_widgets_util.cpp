/* Helpers shared by the widgets. */
#include "src/lv_widgets_priv.h"

// Widgets draw their parts in two steps: a descriptor is filled from the styles of a chosen state,
// then passed to the draw calls. Option lists stay one "\n"-separated string, scanned from the
// start on each request, with lines numbered from 0. A string copy is null when allocation fails.
char* _lv_strdup(const char* s) {
    if (!s) return nullptr;
    size_t n = strlen(s);
    char* d = (char*)lv_mem_alloc(n + 1);
    if (d) memcpy(d, s, n + 1);
    return d;
}

lv_indev_type_t _lv_indev_act_type(void) {
    lv_indev_t* i = lv_indev_get_act();
    return i ? lv_indev_get_type(i) : LV_INDEV_TYPE_NONE;
}

/* The styles of a state are read through the object's own state, which is restored afterwards. */
namespace {
// Writes the state field directly and puts it back at scope exit, so obj must outlive the swap.
struct state_swap_t {
    lv_obj_t* obj;
    lv_state_t saved;
    state_swap_t(lv_obj_t* o, lv_state_t s) : obj(o), saved(o->state) { o->state = s; }
    ~state_swap_t() { obj->state = saved; }
};
}  // namespace

void _lv_draw_part_rect(lv_obj_t* obj, lv_part_t part, lv_state_t state, const lv_area_t* a, const lv_area_t* clip) {
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    {
        // The inner scope ends before drawing, so lv_draw_rect runs with the object's real state
        // back in place.
        state_swap_t s(obj, state);
        lv_obj_init_draw_rect_dsc(obj, part, &d);
    }
    lv_draw_rect(a, clip, &d);
}

void _lv_part_label_dsc(lv_obj_t* obj, lv_part_t part, lv_state_t state, lv_draw_label_dsc_t* d) {
    lv_draw_label_dsc_init(d);
    state_swap_t s(obj, state);
    lv_obj_init_draw_label_dsc(obj, part, d);
}

void _lv_draw_text_in(const lv_area_t* a, const lv_area_t* clip, const lv_draw_label_dsc_t* d, const char* txt) {
    if (!txt || !txt[0]) return;
    lv_point_t s;
    lv_txt_get_size(&s, txt, d->font, d->letter_space, d->line_space, lv_area_get_width(a), d->flag);
    lv_area_t t = *a;
    // Rows 10 to 49 and a 16-high text give y1 = 10 + (40 - 16) / 2 = 22; taller text starts above
    // the box and is clipped.
    t.y1 = a->y1 + (lv_area_get_height(a) - s.y) / 2;
    t.y2 = t.y1 + s.y - 1;
    lv_area_t c;
    if (!_lv_area_intersect(&c, clip, a)) return;
    lv_draw_label(&t, &c, d, txt, nullptr);
}

uint16_t _lv_txt_line_cnt(const char* txt) {
    if (!txt) return 0;
    // Starts at 1, so "" counts as one line and "a\n" as two.
    uint32_t n = 1;
    for (const char* p = txt; *p; p++)
        if (*p == '\n') n++;
    // The cap keeps counts below 0xFFFF, which the drop-down uses for "none".
    return (uint16_t)LV_MIN(n, 0xFFFEu);
}

void _lv_txt_get_line(const char* txt, uint16_t i, char* buf, uint32_t buf_size) {
    if (!buf || buf_size == 0) return;
    buf[0] = 0;
    if (!txt) return;
    const char* p = txt;
    for (uint16_t k = 0; k < i; k++) {
        p = strchr(p, '\n');
        if (!p) return;
        p++;
    }
    const char* e = strchr(p, '\n');
    size_t n = e ? (size_t)(e - p) : strlen(p);
    // Counts bytes and leaves room for the terminator: size 4 cuts "Monday" to "Mon".
    if (n >= buf_size) n = buf_size - 1;
    memcpy(buf, p, n);
    buf[n] = 0;
}

lv_coord_t _lv_part_line_h(lv_obj_t* obj, lv_part_t part) {
    const lv_font_t* f = lv_obj_get_style_text_font(obj, part);
    return lv_font_get_line_height(f) + lv_obj_get_style_text_line_space(obj, part);
}
