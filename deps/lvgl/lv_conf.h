/* Build configuration of the graphics library: the values the instrument runs with. */
#ifndef LV_CONF_H
#define LV_CONF_H

#include <stdint.h>

/* 32-bit pixels, bytes blue, green, red, alpha from the lowest address. */
#define LV_COLOR_DEPTH 32
/* 32-bit signed coordinates. */
#define LV_USE_LARGE_COORD 1

#define LV_DPI_DEF 130
#define LV_DISP_DEF_REFR_PERIOD 20
#define LV_INDEV_DEF_READ_PERIOD 10
#define LV_INDEV_DEF_LONG_PRESS_TIME 1000
#define LV_INDEV_DEF_LONG_PRESS_REP_TIME 100
#define LV_INDEV_DEF_SCROLL_LIMIT 10
#define LV_INDEV_DEF_SCROLL_THROW 10
#define LV_ANTIALIAS 0
#define LV_USE_USER_DATA 1

/* Shapes with at most this opacity are not drawn. */
#define LV_OPA_MIN 2
#define LV_OPA_MAX 253

/* Invalidated areas kept per display before the whole screen is redrawn. */
#define LV_INV_BUF_SIZE 32

/* Fonts: FreeType renders these files of the system's font packages (not files of the instrument's own
 * tree); the built-in font names resolve to them. A build may point them elsewhere. */
#ifndef LV_FONT_PATH_LATIN
#define LV_FONT_PATH_LATIN "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif
#ifndef LV_FONT_PATH_CJK
#define LV_FONT_PATH_CJK "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
#endif
#ifndef LV_FONT_PATH_SYMBOL
#define LV_FONT_PATH_SYMBOL "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf"
#endif
#define LV_FONT_DEFAULT (&lv_font_montserrat_14)

#define LV_USE_FLEX 1
#define LV_USE_GRID 1
#define LV_USE_FREETYPE 1
#define LV_USE_LABEL 1
#define LV_USE_BTN 1
#define LV_USE_LINE 1
#define LV_USE_IMG 1
#define LV_LABEL_LONG_TXT_HINT 0
#define LV_LABEL_TEXT_SELECTION 0

#endif
