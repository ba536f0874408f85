/* Image file decoding (BMP, PNG through libpng, JPEG through TurboJPEG) into lv_img_dsc_t pictures of
 * 32-bit pixels (blue, green, red, alpha). One code path serves the library's "S:" image sources and the
 * program's own loaders. The functions keep no state and may be called from any thread. */
#ifndef LV_IMG_DECODE_H
#define LV_IMG_DECODE_H

#include <stddef.h>

#include "src/lv_draw.h"

/* Declares a picture defined elsewhere (LVGL 8's macro). */
#define LV_IMG_DECLARE(var_name) extern const lv_img_dsc_t var_name;

/* Result codes (0 is success). */
typedef enum {
    LV_IMG_DEC_OK = 0,
    LV_IMG_DEC_ERR_SIZE = 1,      /* file size out of range or unknown */
    LV_IMG_DEC_ERR_READ = 2,      /* cannot be read or decoded */
    LV_IMG_DEC_ERR_TOO_LARGE = 3, /* width or height LV_IMG_DEC_MAX_DIM + 1 or more */
    LV_IMG_DEC_ERR_INVALID = 4,   /* not a valid picture of its format */
    LV_IMG_DEC_ERR_NO_MEM = 5,
    LV_IMG_DEC_ERR_NO_FILE = 6,
} lv_img_dec_res_t;

typedef enum {
    LV_IMG_FMT_UNKNOWN = 0,
    LV_IMG_FMT_BMP,
    LV_IMG_FMT_PNG,
    LV_IMG_FMT_JPEG,
} lv_img_fmt_t;

/* The header's 11-bit width and height. */
#define LV_IMG_DEC_MAX_DIM 2047
/* BMP files are 54 bytes to this size; PNG files below it + 1. */
#define LV_IMG_DEC_MAX_FILE 10485100u

lv_img_fmt_t lv_img_detect_format(const uint8_t* data, size_t size);

/* Each decodes data[0..size) into a new picture (*out, released with lv_img_dsc_free) or returns a code
 * and leaves *out null. BMP: 32, 24 and 16 bits (RGB565 with bit fields, else RGB555) are converted, other
 * depths give a transparent picture; rows must fit the file. PNG: any libpng format. JPEG: colour format
 * true colour (alpha 255); the others true colour with alpha. */
int lv_img_decode_bmp(const uint8_t* data, size_t size, lv_img_dsc_t** out);
int lv_img_decode_png(const uint8_t* data, size_t size, lv_img_dsc_t** out);
int lv_img_decode_jpeg(const uint8_t* data, size_t size, lv_img_dsc_t** out);
/* By the content's signature; LV_IMG_DEC_ERR_INVALID when it is none of the three. */
int lv_img_decode_mem(const uint8_t* data, size_t size, lv_img_dsc_t** out);

/* Reads a whole file (a plain path, or "X:..." through the file-system driver X) into a new buffer
 * (release with lv_mem_free). Codes: no such file 6, size unknown or above max_size 1, no memory 5, short
 * read 2. An empty file gives a null buffer of size 0. */
int lv_img_read_file(const char* path, size_t max_size, uint8_t** data, size_t* size);
/* lv_img_read_file and lv_img_decode_mem. */
int lv_img_decode_file(const char* path, lv_img_dsc_t** out);

/* A zeroed picture of w x h 32-bit pixels in colour format cf; null without memory. */
lv_img_dsc_t* lv_img_dsc_alloc(uint32_t w, uint32_t h, lv_img_cf_t cf);
/* Releases the pixels and the descriptor; null is ignored. */
void lv_img_dsc_free(lv_img_dsc_t* img);

/* Registers the image decoder of file sources ("S:/x.png"): BMP, PNG and JPEG by content, decoded
 * pictures kept in a small cache. */
void lv_img_file_decoder_init(void);
/* LVGL 8 names of the same registration. */
static inline void lv_png_init(void) { lv_img_file_decoder_init(); }
static inline void lv_bmp_init(void) { lv_img_file_decoder_init(); }
static inline void lv_split_jpeg_init(void) { lv_img_file_decoder_init(); }
/* Drops the cached picture of a file source (every cached picture when src is null). */
void lv_img_cache_invalidate_src(const void* src);

#endif
