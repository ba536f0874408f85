/* Basic types of the graphics library: coordinates, areas, colours, palettes, lists, tick and timers. */
#ifndef LV_MISC_H
#define LV_MISC_H

#include "lv_conf.h"
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* ---------------------------------------------------------------- results, coordinates */

typedef enum { LV_RES_INV = 0, LV_RES_OK } lv_res_t;

typedef int32_t lv_coord_t;

/* Special coordinate values (percentages, content size) are tagged above bit 29. */
#define _LV_COORD_TYPE_SHIFT 29
/* Bits 29 and 30 hold the type: 00 is a plain positive value and 01 a special one. Negative values
   down to LV_COORD_MIN have both bits set, so they are not mistaken for special ones. */
#define _LV_COORD_TYPE_MASK (3 << _LV_COORD_TYPE_SHIFT)
#define _LV_COORD_TYPE_SPEC (1 << _LV_COORD_TYPE_SHIFT)
#define _LV_COORD_PLAIN(x) ((x) & ~_LV_COORD_TYPE_MASK)
#define LV_COORD_IS_SPEC(x) ((((x) & _LV_COORD_TYPE_MASK) == _LV_COORD_TYPE_SPEC) ? true : false)
/* Only sets the tag, so x must lie in 0..LV_COORD_MAX for its own bits to stay intact. */
#define LV_COORD_SET_SPEC(x) ((x) | _LV_COORD_TYPE_SPEC)
#define LV_COORD_MAX ((1 << _LV_COORD_TYPE_SHIFT) - 1)
#define LV_COORD_MIN (-LV_COORD_MAX)
/* 2001 is the first value above the percentage range, which is how LV_COORD_IS_PCT tells the two
   apart. */
#define LV_SIZE_CONTENT LV_COORD_SET_SPEC(2001)
/* Negative percentages are stored above 1000: -50 becomes 1050, and LV_COORD_GET_PCT returns 1000
   - 1050 = -50. The usable range is therefore -1000..1000; 1050 passed in directly would read back
   as -50. */
#define LV_PCT(x) (x < 0 ? LV_COORD_SET_SPEC(1000 - (x)) : LV_COORD_SET_SPEC(x))
#define LV_COORD_IS_PCT(x) ((LV_COORD_IS_SPEC(x) && _LV_COORD_PLAIN(x) <= 2000) ? true : false)
/* Meaningful only for a value that passes LV_COORD_IS_PCT; a plain coordinate would be returned as
   if it were a percentage. */
#define LV_COORD_GET_PCT(x) (_LV_COORD_PLAIN(x) > 1000 ? 1000 - _LV_COORD_PLAIN(x) : _LV_COORD_PLAIN(x))

/* As a function it evaluates its argument once, unlike the macro. */
static inline lv_coord_t lv_pct(lv_coord_t x) { return LV_PCT(x); }

/* These macros evaluate an argument twice, so expressions with side effects such as i++ must not
   be passed. */
#define LV_MIN(a, b) ((a) < (b) ? (a) : (b))
#define LV_MAX(a, b) ((a) > (b) ? (a) : (b))
#define LV_ABS(x) ((x) > 0 ? (x) : (-(x)))
/* The lower bound is applied last, so lo wins if it is greater than hi. */
#define LV_CLAMP(lo, v, hi) (LV_MAX(lo, LV_MIN(v, hi)))
#define LV_UNUSED(x) ((void)x)

typedef struct {
    lv_coord_t x;
    lv_coord_t y;
} lv_point_t;

/* Corners included on both ends. */
typedef struct {
    lv_coord_t x1;
    lv_coord_t y1;
    lv_coord_t x2;
    lv_coord_t y2;
} lv_area_t;

/* The plain values place an area inside the base, the OUT values beside it; lv_area_align turns
   each into an offset. LV_ALIGN_DEFAULT is 0, so zeroed memory means top left. */
typedef enum {
    LV_ALIGN_DEFAULT = 0,
    LV_ALIGN_TOP_LEFT,
    LV_ALIGN_TOP_MID,
    LV_ALIGN_TOP_RIGHT,
    LV_ALIGN_BOTTOM_LEFT,
    LV_ALIGN_BOTTOM_MID,
    LV_ALIGN_BOTTOM_RIGHT,
    LV_ALIGN_LEFT_MID,
    LV_ALIGN_RIGHT_MID,
    LV_ALIGN_CENTER,
    LV_ALIGN_OUT_TOP_LEFT,
    LV_ALIGN_OUT_TOP_MID,
    LV_ALIGN_OUT_TOP_RIGHT,
    LV_ALIGN_OUT_BOTTOM_LEFT,
    LV_ALIGN_OUT_BOTTOM_MID,
    LV_ALIGN_OUT_BOTTOM_RIGHT,
    LV_ALIGN_OUT_LEFT_TOP,
    LV_ALIGN_OUT_LEFT_MID,
    LV_ALIGN_OUT_LEFT_BOTTOM,
    LV_ALIGN_OUT_RIGHT_TOP,
    LV_ALIGN_OUT_RIGHT_MID,
    LV_ALIGN_OUT_RIGHT_BOTTOM,
} _lv_align_enum_t;
/* Holds an _lv_align_enum_t value in one byte, where the enum type itself may take more. */
typedef uint8_t lv_align_t;

/* One bit per side, so directions are combined with | and tested with &. LV_DIR_HOR is 3,
   LV_DIR_VER is 12 and LV_DIR_ALL is 15. */
typedef enum {
    LV_DIR_NONE = 0x00,
    LV_DIR_LEFT = (1 << 0),
    LV_DIR_RIGHT = (1 << 1),
    LV_DIR_TOP = (1 << 2),
    LV_DIR_BOTTOM = (1 << 3),
    LV_DIR_HOR = LV_DIR_LEFT | LV_DIR_RIGHT,
    LV_DIR_VER = LV_DIR_TOP | LV_DIR_BOTTOM,
    LV_DIR_ALL = LV_DIR_HOR | LV_DIR_VER,
} _lv_dir_enum_t;
typedef uint8_t lv_dir_t;

/* The + 1 counts both end columns: x1 = 10 and x2 = 14 are 5 pixels. An inverted area gives 0 or
   less. */
static inline lv_coord_t lv_area_get_width(const lv_area_t* a) { return a->x2 - a->x1 + 1; }
static inline lv_coord_t lv_area_get_height(const lv_area_t* a) { return a->y2 - a->y1 + 1; }
static inline void lv_area_copy(lv_area_t* dest, const lv_area_t* src) { *dest = *src; }
void lv_area_set(lv_area_t* area, lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2);
void lv_area_set_width(lv_area_t* area, lv_coord_t w);
void lv_area_set_height(lv_area_t* area, lv_coord_t h);
uint32_t lv_area_get_size(const lv_area_t* area);
/* Shifts both corners, so the size is unchanged. */
void lv_area_move(lv_area_t* area, lv_coord_t x_ofs, lv_coord_t y_ofs);
void lv_area_increase(lv_area_t* area, lv_coord_t w_extra, lv_coord_t h_extra);
/* Intersection of a1 and a2 into res; false when they do not overlap. */
bool _lv_area_intersect(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2);
void _lv_area_join(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2);
bool _lv_area_is_point_on(const lv_area_t* a, const lv_point_t* p, lv_coord_t radius);
bool _lv_area_is_on(const lv_area_t* a1, const lv_area_t* a2);
bool _lv_area_is_in(const lv_area_t* ain, const lv_area_t* aholder, lv_coord_t radius);
/* Only to_align is changed, and it keeps its width and height. */
void lv_area_align(const lv_area_t* base, lv_area_t* to_align, lv_align_t align, lv_coord_t ofs_x, lv_coord_t ofs_y);

/* ---------------------------------------------------------------- colours */

typedef uint8_t lv_opa_t;
/* Percentages of 255 rounded down: 10% is 25.5 and becomes 25, 50% is 127.5 and becomes 127. */
enum {
    LV_OPA_TRANSP = 0,
    LV_OPA_0 = 0,
    LV_OPA_10 = 25,
    LV_OPA_20 = 51,
    LV_OPA_30 = 76,
    LV_OPA_40 = 102,
    LV_OPA_50 = 127,
    LV_OPA_60 = 153,
    LV_OPA_70 = 178,
    LV_OPA_80 = 204,
    LV_OPA_90 = 229,
    LV_OPA_100 = 255,
    LV_OPA_COVER = 255,
};

/* One pixel: the bytes in memory are blue, green, red, alpha. */
typedef union {
    struct {
        uint8_t blue;
        uint8_t green;
        uint8_t red;
        uint8_t alpha;
    } ch;
    /* The four channels as one number, used for fast comparison and copying. On a little-endian
       machine it reads as 0xAARRGGBB. */
    uint32_t full;
} lv_color32_t;
typedef lv_color32_t lv_color_t;
typedef uint32_t lv_color_int_t;
/* lv_color_eq and lv_color_to32 use full for the whole pixel, so the union must have no bytes
   beyond it. */
static_assert(sizeof(lv_color_t) == 4, "32-bit colour");

/* A brace initialiser for static data. The values follow the field order of ch, blue first, so
   reordering that struct would swap colours here without an error. */
#define LV_COLOR_MAKE(r8, g8, b8) {{(uint8_t)(b8), (uint8_t)(g8), (uint8_t)(r8), 0xff}}

static inline lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b) {
    lv_color_t c;
    c.ch.blue = b;
    c.ch.green = g;
    c.ch.red = r;
    c.ch.alpha = 0xff;
    return c;
}
/* Takes 0xRRGGBB; bits above 23 are ignored and the alpha is set to opaque. */
static inline lv_color_t lv_color_hex(uint32_t c) {
    return lv_color_make((uint8_t)((c >> 16) & 0xff), (uint8_t)((c >> 8) & 0xff), (uint8_t)(c & 0xff));
}
/* Takes 0xRGB and doubles each digit, so 0xF80 becomes red 0xFF, green 0x88 and blue 0x00. */
static inline lv_color_t lv_color_hex3(uint32_t c) {
    return lv_color_make((uint8_t)(((c >> 4) & 0xf0) | ((c >> 8) & 0xf)), (uint8_t)((c & 0xf0) | ((c & 0xf0) >> 4)),
                         (uint8_t)((c & 0xf) | ((c & 0xf) << 4)));
}
static inline lv_color_t lv_color_white(void) { return lv_color_make(0xff, 0xff, 0xff); }
static inline lv_color_t lv_color_black(void) { return lv_color_make(0, 0, 0); }
static inline uint32_t lv_color_to32(lv_color_t c) { return c.full; }
/* Weights red, green and blue 2:5:1. They add up to 8, so the shift by 3 brings white back to
   exactly 255; pure green gives 1275 >> 3 = 159. */
static inline uint8_t lv_color_brightness(lv_color_t c) {
    return (uint8_t)((c.ch.red * 2 + c.ch.green * 5 + c.ch.blue) >> 3);
}
/* mix = 255 gives c1, 0 gives c2; the result is opaque. */
static inline lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix) {
    /* Adding 127 rounds to the nearest value instead of down: channels 1 and 0 with mix = 200 give
       327 / 255 = 1, where plain division would give 0. The alpha of both inputs is ignored. */
    lv_color_t r;
    r.ch.red = (uint8_t)((c1.ch.red * mix + c2.ch.red * (255 - mix) + 127) / 255);
    r.ch.green = (uint8_t)((c1.ch.green * mix + c2.ch.green * (255 - mix) + 127) / 255);
    r.ch.blue = (uint8_t)((c1.ch.blue * mix + c2.ch.blue * (255 - mix) + 127) / 255);
    r.ch.alpha = 0xff;
    return r;
}
/* lvl is the share of black: 0 keeps the colour channels of c and 255 gives pure black.
   lv_color_lighten does the same with white. */
static inline lv_color_t lv_color_darken(lv_color_t c, lv_opa_t lvl) { return lv_color_mix(lv_color_black(), c, lvl); }
static inline lv_color_t lv_color_lighten(lv_color_t c, lv_opa_t lvl) { return lv_color_mix(lv_color_white(), c, lvl); }
/* Compares the alpha byte too, so equal colours with different alpha are not equal. */
static inline bool lv_color_eq(lv_color_t a, lv_color_t b) { return a.full == b.full; }

/* Declared ahead because the callback type takes a pointer to the struct that holds the callback. */
struct _lv_color_filter_dsc_t;
typedef lv_color_t (*lv_color_filter_cb_t)(const struct _lv_color_filter_dsc_t*, lv_color_t, lv_opa_t);
typedef struct _lv_color_filter_dsc_t {
    lv_color_filter_cb_t filter_cb;
    void* user_data;
} lv_color_filter_dsc_t;
/* Clears user_data, so set that field after this call. */
void lv_color_filter_dsc_init(lv_color_filter_dsc_t* dsc, lv_color_filter_cb_t cb);

/* The values index the tables behind lv_palette_main, lv_palette_lighten and lv_palette_darken, so
   their order must match the rows there. */
typedef enum {
    LV_PALETTE_RED,
    LV_PALETTE_PINK,
    LV_PALETTE_PURPLE,
    LV_PALETTE_DEEP_PURPLE,
    LV_PALETTE_INDIGO,
    LV_PALETTE_BLUE,
    LV_PALETTE_LIGHT_BLUE,
    LV_PALETTE_CYAN,
    LV_PALETTE_TEAL,
    LV_PALETTE_GREEN,
    LV_PALETTE_LIGHT_GREEN,
    LV_PALETTE_LIME,
    LV_PALETTE_YELLOW,
    LV_PALETTE_AMBER,
    LV_PALETTE_ORANGE,
    LV_PALETTE_DEEP_ORANGE,
    LV_PALETTE_BROWN,
    LV_PALETTE_BLUE_GREY,
    LV_PALETTE_GREY,
    /* Equals the number of palettes, 19, and serves as the upper bound in the lookups. */
    _LV_PALETTE_LAST,
    LV_PALETTE_NONE = 0xff,
} lv_palette_t;

lv_color_t lv_palette_main(lv_palette_t p);
/* lvl 1..5 */
lv_color_t lv_palette_lighten(lv_palette_t p, uint8_t lvl);
/* lvl 1..4 */
lv_color_t lv_palette_darken(lv_palette_t p, uint8_t lvl);
static inline lv_color_t lv_color_grey(void) { return lv_palette_main(LV_PALETTE_GREY); }

/* ---------------------------------------------------------------- memory */

void* lv_mem_alloc(size_t size);
/* May move the block; after success only the returned pointer is valid. A null p allocates a new
   block. */
void* lv_mem_realloc(void* p, size_t new_size);
void lv_mem_free(void* p);
static inline void lv_memset_00(void* p, size_t n) { memset(p, 0, n); }
static inline void lv_memcpy(void* d, const void* s, size_t n) { memcpy(d, s, n); }

/* ---------------------------------------------------------------- linked list */

/* A list of fixed-size nodes; each node is the user data followed by the previous and next links. */
typedef uint8_t lv_ll_node_t;
/* Must be set up with _lv_ll_init before use. The list owns its nodes until they are removed. */
typedef struct {
    /* The rounded size of the user data, and so the offset of the links; the links themselves are
       not included. */
    uint32_t n_size;
    lv_ll_node_t* head;
    lv_ll_node_t* tail;
} lv_ll_t;

void _lv_ll_init(lv_ll_t* ll_p, uint32_t node_size);
void* _lv_ll_ins_head(lv_ll_t* ll_p);
void* _lv_ll_ins_prev(lv_ll_t* ll_p, void* n_act);
void* _lv_ll_ins_tail(lv_ll_t* ll_p);
/* Does not free the node, in contrast to _lv_ll_clear. */
void _lv_ll_remove(lv_ll_t* ll_p, void* node_p);
void _lv_ll_clear(lv_ll_t* ll_p);
void* _lv_ll_get_head(const lv_ll_t* ll_p);
void* _lv_ll_get_tail(const lv_ll_t* ll_p);
void* _lv_ll_get_next(const lv_ll_t* ll_p, const void* n_act);
void* _lv_ll_get_prev(const lv_ll_t* ll_p, const void* n_act);
uint32_t _lv_ll_get_len(const lv_ll_t* ll_p);
/* Puts n_act directly before n_after, or at the tail when n_after is null. */
void _lv_ll_move_before(lv_ll_t* ll_p, void* n_act, void* n_after);
bool _lv_ll_is_empty(lv_ll_t* ll_p);
/* The step to the next node reads the links of i after the body has run, so the body must not free
   i. To delete while walking, fetch the next node first. In C++ i has to be a void*. */
#define _LV_LL_READ(list, i) for(i = _lv_ll_get_head(list); i != NULL; i = _lv_ll_get_next(list, i))
#define _LV_LL_READ_BACK(list, i) for(i = _lv_ll_get_tail(list); i != NULL; i = _lv_ll_get_prev(list, i))

/* ---------------------------------------------------------------- tick */

/* Milliseconds; either advanced by lv_tick_inc or read from the source set with lv_tick_set_source. */
void lv_tick_inc(uint32_t tick_period);
/* The 32-bit value wraps after about 49.7 days, so compare ticks through lv_tick_elaps and not
   with <. */
uint32_t lv_tick_get(void);
uint32_t lv_tick_elaps(uint32_t prev_tick);
/* The program's own millisecond clock; null goes back to the lv_tick_inc counter. */
void lv_tick_set_source(uint32_t (*source)(void));

/* ---------------------------------------------------------------- timers */

struct _lv_timer_t;
/* The callback receives the timer itself and can reach its own data through user_data. */
typedef void (*lv_timer_cb_t)(struct _lv_timer_t*);
typedef struct _lv_timer_t {
    uint32_t period;
    uint32_t last_run;
    lv_timer_cb_t timer_cb;
    void* user_data;
    int32_t repeat_count; /* -1: for ever */
    uint32_t paused : 1;
} lv_timer_t;

lv_timer_t* lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void* user_data);
lv_timer_t* lv_timer_create_basic(void);
void lv_timer_del(lv_timer_t* timer);
void lv_timer_pause(lv_timer_t* timer);
void lv_timer_resume(lv_timer_t* timer);
void lv_timer_set_cb(lv_timer_t* timer, lv_timer_cb_t timer_cb);
void lv_timer_set_period(lv_timer_t* timer, uint32_t period);
void lv_timer_ready(lv_timer_t* timer);
void lv_timer_reset(lv_timer_t* timer);
void lv_timer_set_repeat_count(lv_timer_t* timer, int32_t repeat_count);
lv_timer_t* lv_timer_get_next(lv_timer_t* timer);
/* Runs every due timer; returns the milliseconds until the next one is due. */
uint32_t lv_timer_handler(void);
/* A second name for lv_timer_handler with the same return value; calling either one is enough. */
static inline uint32_t lv_task_handler(void) { return lv_timer_handler(); }

/* ---------------------------------------------------------------- text */

/* UTF-8: decodes the letter at *i and advances *i; a malformed byte reads as itself. */
uint32_t _lv_txt_encoded_next(const char* txt, uint32_t* i);
/* Counts letters, not bytes; a malformed byte counts as one letter. */
uint32_t _lv_txt_get_encoded_length(const char* txt);
/* Drops a letter whose bytes a cut left incomplete at the end of txt. */
void _lv_txt_trim_partial(char* txt);

/* ---------------------------------------------------------------- async */
typedef void (*lv_async_cb_t)(void*);
lv_res_t lv_async_call(lv_async_cb_t async_xcb, void* user_data);

#endif
