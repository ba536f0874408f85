/* The button box and its pop-up box. */
#include "lvgl_additions/lv_btnbox.h"

#include <stdio.h>

/*********************
 *      DEFINES
 *********************/
namespace {
constexpr size_t TEXT_MAX = 512; /* title, line feed and text, with the terminator */

/**********************
 *  STATIC PROTOTYPES
 **********************/
void lv_btnbox_constructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
void lv_btnbox_event(const lv_obj_class_t* class_p, lv_event_t* e);
void lv_boxobj_destructor(const lv_obj_class_t* class_p, lv_obj_t* obj);

/**********************
 *  STATIC VARIABLES
 **********************/
/* The button box on a normal screen whose pop-up is open. */
lv_obj_t* opening_btn;
}  // namespace

const lv_obj_class_t lv_btnbox_class = {
    &lv_obj_class, lv_btnbox_constructor, nullptr, nullptr, lv_btnbox_event, 130, 130,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_btnbox_t),
};

const lv_obj_class_t lv_boxobj_class = {
    &lv_obj_class, nullptr, lv_boxobj_destructor, nullptr, nullptr, 130, 130,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_boxobj_t),
};

namespace {
/**********************
 *  STATIC FUNCTIONS
 **********************/
lv_btnbox_t* bb(lv_obj_t* obj) { return (lv_btnbox_t*)obj; }

lv_obj_t* top_layer(void) { return lv_disp_get_layer_top(lv_disp_get_default()); }

/* The pop-up that holds obj: obj itself or its nearest pop-up ancestor; null when there is none. */
lv_boxobj_t* box_of(lv_obj_t* obj) {
    for (lv_obj_t* o = obj; o; o = lv_obj_get_parent(o))
        if (lv_obj_check_type(o, &lv_boxobj_class)) return (lv_boxobj_t*)o;
    return nullptr;
}

bool on_top_layer(lv_obj_t* obj) { return obj && lv_obj_get_screen(obj) == top_layer(); }

/* Every release the input layer reports to the top layer: one anywhere but on the open button box closes its
 * pop-up; one inside a pop-up closes only the pop-up opened from inside it. */
void top_layer_event(lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_RELEASED || lv_event_get_target(e) != top_layer()) return;
    auto* released = (lv_obj_t*)lv_event_get_param(e);
    lv_obj_t* btn;
    if (on_top_layer(released)) {
        lv_boxobj_t* box = box_of(released);
        if (!box) return;
        btn = box->opening_btn;
    } else {
        btn = opening_btn;
    }
    if (btn && btn != released) lv_btnbox_close_box(btn);
}

/* "title", line feed, "text"; either alone when the other is missing or the title is empty. */
void compose_text(const lv_btnbox_t* b, char* buf, size_t size) {
    const char* title = b->title && b->title[0] ? b->title : nullptr;
    if (title && b->text) snprintf(buf, size, "%s\n%s", title, b->text);
    else snprintf(buf, size, "%s", title ? title : b->text ? b->text : "");
    _lv_txt_trim_partial(buf);
}

/* The symbol drawn at one edge, vertically centred; an image turns by the indicator's angle about its centre. */
void draw_symbol(lv_obj_t* obj, const lv_area_t& content, const lv_area_t* clip) {
    lv_btnbox_t* b = bb(obj);
    bool left = lv_obj_get_style_base_dir(obj, LV_PART_MAIN) == LV_BASE_DIR_RTL ||
                (b->align >= LV_ALIGN_OUT_LEFT_TOP && b->align <= LV_ALIGN_OUT_LEFT_BOTTOM);
    lv_point_t size;
    if (lv_img_src_get_type(b->symbol) == LV_IMG_SRC_SYMBOL) {
        lv_draw_label_dsc_t d;
        lv_draw_label_dsc_init(&d);
        lv_obj_init_draw_label_dsc(obj, LV_PART_INDICATOR, &d);
        d.flag |= LV_TEXT_FLAG_EXPAND;
        lv_txt_get_size(&size, (const char*)b->symbol, d.font, d.letter_space, d.line_space, LV_COORD_MAX, d.flag);
        lv_area_t a;
        a.x1 = left ? content.x1 : content.x2 - size.x + 1;
        a.y1 = content.y1 + (lv_area_get_height(&content) - size.y) / 2;
        a.x2 = a.x1 + size.x - 1;
        a.y2 = a.y1 + size.y - 1;
        lv_draw_label(&a, clip, &d, (const char*)b->symbol, nullptr);
        return;
    }
    lv_img_header_t h;
    if (lv_img_decoder_get_info(b->symbol, &h) != LV_RES_OK) return;
    lv_draw_img_dsc_t d;
    lv_draw_img_dsc_init(&d);
    lv_obj_init_draw_img_dsc(obj, LV_PART_INDICATOR, &d);
    d.angle = (uint16_t)lv_obj_get_style_transform_angle(obj, LV_PART_INDICATOR);
    d.pivot = {(lv_coord_t)h.w / 2, (lv_coord_t)h.h / 2};
    lv_area_t a;
    a.x1 = left ? content.x1 : content.x2 - (lv_coord_t)h.w + 1;
    a.y1 = content.y1 + (lv_area_get_height(&content) - (lv_coord_t)h.h) / 2;
    a.x2 = a.x1 + (lv_coord_t)h.w - 1;
    a.y2 = a.y1 + (lv_coord_t)h.h - 1;
    lv_draw_img(&a, clip, b->symbol, &d);
}

void draw_btnbox(lv_obj_t* obj, const lv_area_t* clip) {
    lv_btnbox_t* b = bb(obj);
    lv_area_t content, c;
    lv_obj_get_content_coords(obj, &content);
    if (!_lv_area_intersect(&c, clip, &obj->coords)) return;
    if (b->symbol) draw_symbol(obj, content, &c);
    char txt[TEXT_MAX];
    compose_text(b, txt, sizeof(txt));
    if (!txt[0]) return;
    lv_draw_label_dsc_t d;
    lv_draw_label_dsc_init(&d);
    lv_obj_init_draw_label_dsc(obj, LV_PART_MAIN, &d);
    if (d.align != LV_TEXT_ALIGN_LEFT && d.align != LV_TEXT_ALIGN_RIGHT) d.align = LV_TEXT_ALIGN_CENTER;
    lv_point_t size;
    lv_txt_get_size(&size, txt, d.font, d.letter_space, d.line_space, lv_area_get_width(&content), d.flag);
    lv_area_t a = content;
    a.y1 = content.y1 + (lv_area_get_height(&content) - size.y) / 2;
    a.y2 = a.y1 + size.y - 1;
    lv_draw_label(&a, &c, &d, txt, nullptr);
}

/* The label's size, wrapped at the content width unless the width follows the content. */
void self_size(lv_obj_t* obj, lv_point_t* p) {
    char txt[TEXT_MAX];
    compose_text(bb(obj), txt, sizeof(txt));
    const lv_font_t* font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    /* The width the layout pass is settling (obj->_w), not the one of the last pass: a box sized by its
     * parent wraps its text at its coming width. */
    lv_coord_t max_w = LV_COORD_MAX;
    if (lv_obj_get_style_width(obj, LV_PART_MAIN) != LV_SIZE_CONTENT && obj->_w >= 0)
        max_w = LV_MAX(obj->_w - lv_obj_get_style_pad_left(obj, LV_PART_MAIN) -
                           lv_obj_get_style_pad_right(obj, LV_PART_MAIN) -
                           2 * lv_obj_get_style_border_width(obj, LV_PART_MAIN),
                       0);
    lv_point_t s = {0, lv_font_get_line_height(font)};
    if (txt[0])
        lv_txt_get_size(&s, txt, font, lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN),
                        lv_obj_get_style_text_line_space(obj, LV_PART_MAIN), max_w, LV_TEXT_FLAG_NONE);
    p->x = LV_MAX(p->x, s.x);
    p->y = LV_MAX(p->y, s.y);
}

/* Placement of an opened pop-up of height h next to b by the alignment a (flip when the other
 * side has more room, otherwise shrink; left and right pop-ups stay on the screen). */
void place_box(lv_obj_t* obj, lv_obj_t* box) {
    lv_obj_update_layout(box);
    lv_coord_t h = lv_obj_get_height(box);
    lv_align_t a = bb(obj)->align;
    lv_coord_t scr_h = lv_disp_get_ver_res(lv_disp_get_default());
    lv_coord_t y1 = obj->coords.y1, y2 = obj->coords.y2;
    if (a < LV_ALIGN_OUT_TOP_LEFT) {
        lv_obj_align_to(box, obj, a, 0, 0);
        lv_obj_update_layout(box);
        return;
    }
    if (a >= LV_ALIGN_OUT_BOTTOM_LEFT && a <= LV_ALIGN_OUT_BOTTOM_RIGHT && y2 + h > scr_h) {
        if (y1 > scr_h - y2) {
            a = (lv_align_t)(a - 3);
            h = LV_MIN(h, y1 - 1);
        } else {
            h = LV_MIN(h, scr_h - (y2 + 1));
        }
    } else if (a >= LV_ALIGN_OUT_TOP_LEFT && a <= LV_ALIGN_OUT_TOP_RIGHT && h > y1) {
        if (scr_h - y2 > y1) {
            a = (lv_align_t)(a + 3);
            h = LV_MIN(h, scr_h - y2);
        } else {
            h = LV_MIN(h, y1);
        }
    }
    lv_obj_set_height(box, h);
    lv_obj_align_to(box, obj, a, 0, 0);
    if (a >= LV_ALIGN_OUT_LEFT_TOP) {
        lv_obj_update_layout(box);
        h = lv_obj_get_height(box);
        if (h >= scr_h) {
            lv_obj_set_y(box, 0);
            lv_obj_set_height(box, scr_h);
        } else if ((y1 + y2) / 2 > scr_h / 2) {
            lv_obj_set_y(box, y2 >= h ? y2 - h : 0);
        } else {
            lv_obj_set_y(box, scr_h - y1 >= h ? y1 : scr_h - h);
        }
    }
    lv_obj_update_layout(box);
}

void lv_btnbox_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_btnbox_t* b = bb(obj);
    b->box = nullptr;
    b->title = nullptr;
    b->text = nullptr;
    b->symbol = nullptr;
    b->align = LV_ALIGN_OUT_LEFT_TOP;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CHECKABLE);
}

void lv_btnbox_event(const lv_obj_class_t* c, lv_event_t* e) {
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (lv_event_get_target(e) != obj) return;
    switch (lv_event_get_code(e)) {
        case LV_EVENT_CLICKED:
            if (bb(obj)->box) lv_btnbox_close_box(obj);
            else lv_btnbox_open_box(obj);
            break;
        case LV_EVENT_DELETE:
            if (bb(obj)->box) lv_btnbox_close_box(obj);
            if (opening_btn == obj) opening_btn = nullptr;
            break;
        case LV_EVENT_GET_SELF_SIZE: self_size(obj, (lv_point_t*)lv_event_get_param(e)); break;
        case LV_EVENT_DRAW_MAIN: draw_btnbox(obj, lv_event_get_clip_area(e)); break;
        default: break;
    }
}

void lv_boxobj_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* box = (lv_boxobj_t*)obj;
    if (box->btnbox && bb(box->btnbox)->box == obj) bb(box->btnbox)->box = nullptr;
}

/* The pop-up that obj's pop-up replaces: the other one open at the same level, which is closed. */
void claim_level(lv_obj_t* obj) {
    lv_obj_t** slot = &opening_btn;
    if (on_top_layer(obj)) {
        lv_boxobj_t* outer = box_of(obj);
        if (!outer) return;
        slot = &outer->opening_btn;
    }
    if (*slot && *slot != obj) lv_btnbox_close_box(*slot);
    *slot = obj;
}
}  // namespace

/**********************
 *   GLOBAL FUNCTIONS
 **********************/
void lv_btnbox_init(void) {
    lv_obj_t* top = top_layer();
    if (!top) return;
    for (uint32_t i = 0; i < top->event_dsc_cnt; i++)
        if (top->event_dsc[i].cb == top_layer_event) return;
    lv_obj_add_event_cb(top, top_layer_event, LV_EVENT_ALL, nullptr);
}

lv_obj_t* lv_btnbox_create(lv_obj_t* parent) {
    lv_btnbox_init();
    return _lv_obj_create_with_class(&lv_btnbox_class, parent);
}

void lv_btnbox_open_box(lv_obj_t* obj) {
    lv_btnbox_t* b = bb(obj);
    if (lv_obj_has_flag(obj, LV_OBJ_FLAG_CHECKABLE)) lv_obj_add_state(obj, LV_STATE_CHECKED);
    if (!b->box) {
        lv_obj_t* box = _lv_obj_create_with_class(&lv_boxobj_class, top_layer());
        if (!box) return;
        ((lv_boxobj_t*)box)->btnbox = obj;
        b->box = box;
        lv_obj_add_flag(box, LV_OBJ_FLAG_IGNORE_LAYOUT);
        lv_obj_set_style_border_width(box, 1, 0);
        claim_level(obj);
    }
    lv_obj_t* box = b->box;
    if (lv_event_send(obj, LV_EVENT_READY, box) != LV_RES_OK || b->box != box) return;
    lv_obj_update_layout(obj);
    place_box(obj, box);
}

void lv_btnbox_close_box(lv_obj_t* obj) {
    lv_btnbox_t* b = bb(obj);
    lv_obj_clear_state(obj, LV_STATE_CHECKED);
    if (b->box) {
        lv_obj_t* box = b->box;
        if (lv_event_send(obj, LV_EVENT_CANCEL, box) != LV_RES_OK) return;
        if (b->box == box) lv_obj_del(box);
    }
    if (opening_btn == obj) {
        opening_btn = nullptr;
    } else {
        lv_boxobj_t* outer = on_top_layer(obj) ? box_of(obj) : nullptr;
        if (outer && outer->opening_btn == obj) outer->opening_btn = nullptr;
    }
}

void lv_btnbox_close_all(void) {
    if (opening_btn) lv_btnbox_close_box(opening_btn);
}

void lv_btnbox_set_title(lv_obj_t* obj, const char* title) {
    /* The same pointer is taken anew too: the caller may have changed the text in place. */
    bb(obj)->title = title;
    lv_obj_mark_layout_as_dirty(obj);
    lv_obj_invalidate(obj);
}

void lv_btnbox_set_text(lv_obj_t* obj, const char* text) {
    bb(obj)->text = text;
    lv_obj_mark_layout_as_dirty(obj);
    lv_obj_invalidate(obj);
}

void lv_btnbox_set_symbol(lv_obj_t* obj, const void* symbol) {
    bb(obj)->symbol = symbol;
    lv_obj_invalidate(obj);
}

void lv_btnbox_set_align(lv_obj_t* obj, lv_align_t align) {
    if (align < LV_ALIGN_OUT_TOP_LEFT) return;
    bb(obj)->align = align;
    lv_obj_invalidate(obj);
}
