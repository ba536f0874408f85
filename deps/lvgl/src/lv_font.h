/* Fonts: glyph descriptors and bitmaps rendered by FreeType, and text measuring. */
#ifndef LV_FONT_H
#define LV_FONT_H

#include "src/lv_misc.h"
#include "src/lv_symbol_def.h"

/* A glyph's box relative to the pen: ofs_y is the box bottom's height above the base line. */
typedef struct {
    uint16_t adv_w;
    uint16_t box_w;
    uint16_t box_h;
    int16_t ofs_x;
    int16_t ofs_y;
    uint8_t bpp;
} lv_font_glyph_dsc_t;

typedef struct _lv_font_t {
    bool (*get_glyph_dsc)(const struct _lv_font_t*, lv_font_glyph_dsc_t*, uint32_t letter, uint32_t letter_next);
    /* 8 bits of coverage per pixel, box_w x box_h, valid until the next call. */
    const uint8_t* (*get_glyph_bitmap)(const struct _lv_font_t*, uint32_t letter);
    lv_coord_t line_height;
    lv_coord_t base_line; /* distance of the base line from the bottom of the line */
    uint8_t subpx : 2;
    int8_t underline_position;
    int8_t underline_thickness;
    const void* dsc;
    const struct _lv_font_t* fallback;
    void* user_data;
} lv_font_t;

#define LV_FONT_DECLARE(font_name) extern const lv_font_t font_name;

bool lv_font_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t letter_next);
const uint8_t* lv_font_get_glyph_bitmap(const lv_font_t* font, uint32_t letter);
uint16_t lv_font_get_glyph_width(const lv_font_t* font, uint32_t letter, uint32_t letter_next);
static inline lv_coord_t lv_font_get_line_height(const lv_font_t* font) { return font->line_height; }

/* Built-in font names: each is DejaVu Sans (Latin), WenQuanYi Micro Hei (CJK) and FontAwesome (symbols). */
LV_FONT_DECLARE(lv_font_montserrat_8)
LV_FONT_DECLARE(lv_font_montserrat_10)
LV_FONT_DECLARE(lv_font_montserrat_12)
LV_FONT_DECLARE(lv_font_montserrat_14)
LV_FONT_DECLARE(lv_font_montserrat_16)
LV_FONT_DECLARE(lv_font_montserrat_18)
LV_FONT_DECLARE(lv_font_montserrat_20)
LV_FONT_DECLARE(lv_font_montserrat_22)
LV_FONT_DECLARE(lv_font_montserrat_24)
LV_FONT_DECLARE(lv_font_montserrat_26)
LV_FONT_DECLARE(lv_font_montserrat_28)
LV_FONT_DECLARE(lv_font_montserrat_30)
LV_FONT_DECLARE(lv_font_montserrat_32)
LV_FONT_DECLARE(lv_font_montserrat_36)
LV_FONT_DECLARE(lv_font_montserrat_40)
LV_FONT_DECLARE(lv_font_montserrat_48)
/* The CJK bitmap fonts: WenQuanYi Micro Hei first. */
LV_FONT_DECLARE(ft_weimihei_unicode_12)
LV_FONT_DECLARE(ft_weimihei_unicode_16)
LV_FONT_DECLARE(ft_weimihei_unicode_18)
LV_FONT_DECLARE(ft_weimihei_unicode_20)
LV_FONT_DECLARE(ft_weimihei_unicode_30)

/* ---------------------------------------------------------------- FreeType fonts */

typedef enum {
    FT_FONT_STYLE_NORMAL = 0,
    FT_FONT_STYLE_ITALIC = 1 << 0,
    FT_FONT_STYLE_BOLD = 1 << 1,
} LV_FT_FONT_STYLE;

typedef struct {
    const char* name;  /* font file path */
    const void* mem;   /* font file in memory instead of name, or null */
    size_t mem_size;
    lv_font_t* font;   /* out: the created font */
    uint16_t style;    /* FT_FONT_STYLE_* */
    uint16_t weight;   /* pixel size */
} lv_ft_info_t;

bool lv_freetype_init(uint16_t max_faces, uint16_t max_sizes, uint32_t max_bytes);
void lv_freetype_destroy(void);
/* Creates info->font from the file; false (font left null) when the file cannot be read. */
bool lv_ft_font_init(lv_ft_info_t* info);
void lv_ft_font_destroy(lv_font_t* font);

/* ---------------------------------------------------------------- text */

enum {
    LV_TEXT_FLAG_NONE = 0x00,
    LV_TEXT_FLAG_RECOLOR = 0x01,
    LV_TEXT_FLAG_EXPAND = 0x02,
    LV_TEXT_FLAG_FIT = 0x04,
};
typedef uint8_t lv_text_flag_t;

void lv_txt_get_size(lv_point_t* size_res, const char* text, const lv_font_t* font, lv_coord_t letter_space,
                     lv_coord_t line_space, lv_coord_t max_width, lv_text_flag_t flag);
/* Bytes of txt that fit on one line of max_width (at least one letter, the new line included). */
uint32_t _lv_txt_get_next_line(const char* txt, const lv_font_t* font, lv_coord_t letter_space,
                               lv_coord_t max_width, lv_text_flag_t flag);
lv_coord_t lv_txt_get_width(const char* txt, uint32_t length, const lv_font_t* font, lv_coord_t letter_space,
                            lv_text_flag_t flag);

#endif
