/* Software drawing into the draw buffer of the display being refreshed, inside an explicit clip area. */
#ifndef LV_DRAW_H
#define LV_DRAW_H

#include "src/lv_font.h"
#include "src/lv_style.h"

/* ---------------------------------------------------------------- images */

typedef enum {
    LV_IMG_CF_UNKNOWN = 0,
    LV_IMG_CF_RAW,
    LV_IMG_CF_RAW_ALPHA,
    LV_IMG_CF_RAW_CHROMA_KEYED,
    LV_IMG_CF_TRUE_COLOR,              /* 4 bytes per pixel: blue, green, red, (unused) */
    LV_IMG_CF_TRUE_COLOR_ALPHA,        /* 4 bytes per pixel: blue, green, red, alpha */
    LV_IMG_CF_TRUE_COLOR_CHROMA_KEYED,
    LV_IMG_CF_INDEXED_1BIT,
    LV_IMG_CF_INDEXED_2BIT,
    LV_IMG_CF_INDEXED_4BIT,
    LV_IMG_CF_INDEXED_8BIT,
    LV_IMG_CF_ALPHA_1BIT,
    LV_IMG_CF_ALPHA_2BIT,
    LV_IMG_CF_ALPHA_4BIT,
    LV_IMG_CF_ALPHA_8BIT,              /* 1 byte of coverage per pixel, drawn in the recolour */
} _lv_img_cf_t;
typedef uint8_t lv_img_cf_t;

typedef struct {
    uint32_t cf : 5;
    uint32_t always_zero : 3;
    uint32_t reserved : 2;
    uint32_t w : 11;
    uint32_t h : 11;
} lv_img_header_t;

typedef struct {
    lv_img_header_t header;
    uint32_t data_size;
    const uint8_t* data;
} lv_img_dsc_t;

typedef enum {
    LV_IMG_SRC_VARIABLE,
    LV_IMG_SRC_FILE,
    LV_IMG_SRC_SYMBOL,
    LV_IMG_SRC_UNKNOWN,
} lv_img_src_t;

/* A pointer to lv_img_dsc_t, a "S:path" file name or a symbol string. */
lv_img_src_t lv_img_src_get_type(const void* src);
/* ---------------------------------------------------------------- image decoders */

struct _lv_img_decoder_t;
struct _lv_img_decoder_dsc_t;
typedef lv_res_t (*lv_img_decoder_info_f_t)(struct _lv_img_decoder_t* decoder, const void* src,
                                             lv_img_header_t* header);
/* Fills dsc->img_data with the whole image (true colour with alpha, 4 bytes per pixel) or refuses. */
typedef lv_res_t (*lv_img_decoder_open_f_t)(struct _lv_img_decoder_t* decoder, struct _lv_img_decoder_dsc_t* dsc);
typedef lv_res_t (*lv_img_decoder_read_line_f_t)(struct _lv_img_decoder_t* decoder, struct _lv_img_decoder_dsc_t* dsc,
                                                  lv_coord_t x, lv_coord_t y, lv_coord_t len, uint8_t* buf);
typedef void (*lv_img_decoder_close_f_t)(struct _lv_img_decoder_t* decoder, struct _lv_img_decoder_dsc_t* dsc);

typedef struct _lv_img_decoder_t {
    lv_img_decoder_info_f_t info_cb;
    lv_img_decoder_open_f_t open_cb;
    lv_img_decoder_read_line_f_t read_line_cb;
    lv_img_decoder_close_f_t close_cb;
    void* user_data;
} lv_img_decoder_t;

typedef struct _lv_img_decoder_dsc_t {
    lv_img_decoder_t* decoder;
    const void* src;
    lv_color_t color;
    int32_t frame_id;
    lv_img_src_t src_type;
    lv_img_header_t header;
    const uint8_t* img_data;
    uint32_t time_to_open;
    const char* error_msg;
    void* user_data;
} lv_img_decoder_dsc_t;

/* Decoders are tried newest first. */
lv_img_decoder_t* lv_img_decoder_create(void);
void lv_img_decoder_delete(lv_img_decoder_t* decoder);
void lv_img_decoder_set_info_cb(lv_img_decoder_t* decoder, lv_img_decoder_info_f_t info_cb);
void lv_img_decoder_set_open_cb(lv_img_decoder_t* decoder, lv_img_decoder_open_f_t open_cb);
void lv_img_decoder_set_read_line_cb(lv_img_decoder_t* decoder, lv_img_decoder_read_line_f_t read_line_cb);
void lv_img_decoder_set_close_cb(lv_img_decoder_t* decoder, lv_img_decoder_close_f_t close_cb);
/* Header of an image source: a variable's own, or the first decoder's that knows the file. */
lv_res_t lv_img_decoder_get_info(const void* src, lv_img_header_t* header);
/* Opens src with the first decoder that accepts it; LV_RES_INV when none does. */
lv_res_t lv_img_decoder_open(lv_img_decoder_dsc_t* dsc, const void* src, lv_color_t color, int32_t frame_id);
void lv_img_decoder_close(lv_img_decoder_dsc_t* dsc);
uint32_t lv_img_cf_get_px_size(lv_img_cf_t cf);
#define LV_IMG_ZOOM_NONE 256

/* ---------------------------------------------------------------- descriptors */

typedef struct _lv_draw_rect_dsc_t {
    lv_coord_t radius;
    lv_blend_mode_t blend_mode;
    lv_color_t bg_color;
    lv_color_t bg_grad_color;
    uint8_t bg_main_color_stop;
    uint8_t bg_grad_color_stop;
    lv_opa_t bg_opa;
    lv_grad_dir_t bg_grad_dir;
    const void* bg_img_src;
    const void* bg_img_symbol_font;
    lv_color_t bg_img_recolor;
    lv_opa_t bg_img_opa;
    lv_opa_t bg_img_recolor_opa;
    uint8_t bg_img_tiled;
    lv_color_t border_color;
    lv_coord_t border_width;
    lv_opa_t border_opa;
    uint8_t border_post : 1;
    lv_border_side_t border_side : 5;
    lv_color_t outline_color;
    lv_coord_t outline_width;
    lv_coord_t outline_pad;
    lv_opa_t outline_opa;
    lv_color_t shadow_color;
    lv_coord_t shadow_width;
    lv_coord_t shadow_ofs_x;
    lv_coord_t shadow_ofs_y;
    lv_coord_t shadow_spread;
    lv_opa_t shadow_opa;
} lv_draw_rect_dsc_t;

typedef struct _lv_draw_label_dsc_t {
    const lv_font_t* font;
    uint32_t sel_start;
    uint32_t sel_end;
    lv_color_t color;
    lv_color_t sel_color;
    lv_color_t sel_bg_color;
    lv_coord_t line_space;
    lv_coord_t letter_space;
    lv_coord_t ofs_x;
    lv_coord_t ofs_y;
    lv_opa_t opa;
    lv_base_dir_t bidi_dir;
    lv_text_align_t align;
    lv_text_flag_t flag;
    lv_text_decor_t decor : 3;
    lv_blend_mode_t blend_mode : 3;
} lv_draw_label_dsc_t;

typedef struct {
    int32_t line_start;
    int32_t y;
    int32_t coord_y;
} lv_draw_label_hint_t;

typedef struct _lv_draw_line_dsc_t {
    lv_color_t color;
    lv_coord_t width;
    lv_coord_t dash_width;
    lv_coord_t dash_gap;
    lv_opa_t opa;
    lv_blend_mode_t blend_mode : 2;
    uint8_t round_start : 1;
    uint8_t round_end : 1;
    uint8_t raw_end : 1;
} lv_draw_line_dsc_t;

typedef struct _lv_draw_img_dsc_t {
    uint16_t angle;
    uint16_t zoom;
    lv_point_t pivot;
    lv_color_t recolor;
    lv_opa_t recolor_opa;
    lv_opa_t opa;
    lv_blend_mode_t blend_mode : 4;
    int32_t frame_id;
    uint8_t antialias : 1;
} lv_draw_img_dsc_t;

#define LV_LABEL_POS_LAST 0xFFFF
#define LV_DRAW_LABEL_NO_TXT_SEL (0xFFFF)

void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t* dsc);
void lv_draw_label_dsc_init(lv_draw_label_dsc_t* dsc);
void lv_draw_line_dsc_init(lv_draw_line_dsc_t* dsc);
void lv_draw_img_dsc_init(lv_draw_img_dsc_t* dsc);

/* ---------------------------------------------------------------- drawing */

void lv_draw_rect(const lv_area_t* coords, const lv_area_t* clip, const lv_draw_rect_dsc_t* dsc);
/* Text inside coords, wrapped at its width unless LV_TEXT_FLAG_EXPAND. */
void lv_draw_label(const lv_area_t* coords, const lv_area_t* clip, const lv_draw_label_dsc_t* dsc,
                   const char* txt, lv_draw_label_hint_t* hint);
/* One letter whose line box starts at pos. */
void lv_draw_letter(const lv_point_t* pos, const lv_area_t* clip, const lv_font_t* font, uint32_t letter,
                    lv_color_t color, lv_opa_t opa, lv_blend_mode_t blend_mode);
/* A line of dsc->width; coinciding end points draw one pixel. */
void lv_draw_line(const lv_point_t* point1, const lv_point_t* point2, const lv_area_t* clip,
                  const lv_draw_line_dsc_t* dsc);
/* The picture with its top-left corner at coords' top-left corner. An angle (0.1 degree, clockwise) and a zoom
 * (256 = 1) transform it about the pivot (relative to that corner; nearest-neighbour sampling); untransformed,
 * it is repeated over a larger coords. */
void lv_draw_img(const lv_area_t* coords, const lv_area_t* clip, const void* src, const lv_draw_img_dsc_t* dsc);
/* The pixels a w x h picture covers after the transform, relative to its top-left corner. */
void _lv_img_get_transformed_area(lv_area_t* res, lv_coord_t w, lv_coord_t h, int32_t angle, uint32_t zoom,
                                  const lv_point_t* pivot);

/* Area fill (opaque colours are plain stores); null clip means the whole draw buffer. */
void _lv_blend_fill(const lv_area_t* clip, const lv_area_t* fill_area, lv_color_t color, lv_opa_t opa);
/* Blends an 8-bit coverage map (map_area's width per row) in one colour. */
void _lv_blend_mask_map(const lv_area_t* clip, const lv_area_t* map_area, const uint8_t* mask, lv_color_t color,
                        lv_opa_t opa);
/* The current drawing target: pixel memory and the screen area it covers (null when nothing is drawn). */
lv_color_t* _lv_draw_get_buf(lv_area_t* buf_area);

#endif
