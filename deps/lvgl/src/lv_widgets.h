/* The basic widgets: label, button, line and image. */
#ifndef LV_WIDGETS_H
#define LV_WIDGETS_H

#include "src/lv_draw.h"
#include "src/lv_obj.h"

/* ---------------------------------------------------------------- label */

enum {
    /* These widgets share one shape: each record starts with its lv_obj_t, so one pointer serves
       both as the generic object and as the widget. That is why creators return lv_obj_t* and the
       other calls take it; give each call an object of its own widget type. Text, points and image
       sources arrive by pointer, and setters differ in whether they copy or keep it. */
    LV_LABEL_LONG_WRAP,
    LV_LABEL_LONG_DOT,
    LV_LABEL_LONG_SCROLL,
    LV_LABEL_LONG_SCROLL_CIRCULAR,
    LV_LABEL_LONG_CLIP,
};
typedef uint8_t lv_label_long_mode_t;

typedef struct {
    lv_obj_t obj;
    /* Either the label's own copy or the caller's pointer, depending on the setter used last, so
       find out which before freeing or writing to it. */
    char* text;
    lv_label_long_mode_t long_mode;
    /* One-bit fields keep only the lowest bit: storing 2 leaves 0, so reduce flags to 0 or 1
       first. */
    uint8_t static_txt : 1;
    uint8_t recolor : 1;
    uint8_t expand : 1;
} lv_label_t;

extern const lv_obj_class_t lv_label_class;

lv_obj_t* lv_label_create(lv_obj_t* parent);
/* Copies text; null refreshes the current text. */
void lv_label_set_text(lv_obj_t* obj, const char* text);
/* The attribute lets the compiler check the arguments from the third on against fmt. */
void lv_label_set_text_fmt(lv_obj_t* obj, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/* Keeps the pointer: text must outlive the label. */
void lv_label_set_text_static(lv_obj_t* obj, const char* text);
void lv_label_set_long_mode(lv_obj_t* obj, lv_label_long_mode_t long_mode);
void lv_label_set_recolor(lv_obj_t* obj, bool en);
char* lv_label_get_text(const lv_obj_t* obj);
lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t* obj);
bool lv_label_get_recolor(const lv_obj_t* obj);
/* Inserts txt before letter pos (LV_LABEL_POS_LAST: at the end). */
void lv_label_ins_text(lv_obj_t* obj, uint32_t pos, const char* txt);
void lv_label_cut_text(lv_obj_t* obj, uint32_t pos, uint32_t cnt);

/* ---------------------------------------------------------------- button */

typedef struct {
    lv_obj_t obj;
} lv_btn_t;

extern const lv_obj_class_t lv_btn_class;
lv_obj_t* lv_btn_create(lv_obj_t* parent);

/* ---------------------------------------------------------------- line */

typedef struct {
    lv_obj_t obj;
    const lv_point_t* point_array;
    /* point_array carries no length, so this must not exceed its elements. */
    uint16_t point_num;
    uint8_t y_inv : 1;
} lv_line_t;

extern const lv_obj_class_t lv_line_class;
lv_obj_t* lv_line_create(lv_obj_t* parent);
/* Keeps the pointer: points must outlive the line. */
void lv_line_set_points(lv_obj_t* obj, const lv_point_t points[], uint16_t point_num);
void lv_line_set_y_invert(lv_obj_t* obj, bool en);
bool lv_line_get_y_invert(const lv_obj_t* obj);

/* ---------------------------------------------------------------- image */

typedef enum { LV_IMG_SIZE_MODE_VIRTUAL = 0, LV_IMG_SIZE_MODE_REAL } lv_img_size_mode_t;

typedef struct {
    lv_obj_t obj;
    /* Untyped because it can be a kept descriptor or a copied string; only the string is the
       widget's to free. */
    const void* src;
    lv_point_t offset;
    lv_coord_t w;
    lv_coord_t h;
    uint16_t angle;
    lv_point_t pivot;
    uint16_t zoom;
    uint8_t src_type : 2;
    uint8_t cf : 5;
    uint8_t antialias : 1;
    uint8_t obj_size_mode : 2;
} lv_img_t;

extern const lv_obj_class_t lv_img_class;
lv_obj_t* lv_img_create(lv_obj_t* parent);
/* An lv_img_dsc_t pointer (kept), a file name or a symbol string (copied). */
void lv_img_set_src(lv_obj_t* obj, const void* src);
const void* lv_img_get_src(lv_obj_t* obj);
void lv_img_set_offset_x(lv_obj_t* obj, lv_coord_t x);
void lv_img_set_offset_y(lv_obj_t* obj, lv_coord_t y);
/* Signed here, unsigned in the record: a plain conversion turns -900 into 64636. */
void lv_img_set_angle(lv_obj_t* obj, int16_t angle);
void lv_img_set_pivot(lv_obj_t* obj, lv_coord_t x, lv_coord_t y);
void lv_img_set_zoom(lv_obj_t* obj, uint16_t zoom);
void lv_img_set_antialias(lv_obj_t* obj, bool antialias);
void lv_img_set_size_mode(lv_obj_t* obj, lv_img_size_mode_t mode);
uint16_t lv_img_get_zoom(lv_obj_t* obj);

#endif
