/* The graphics library: the LVGL 8 API subset the instrument uses. */
#ifndef LVGL_H
#define LVGL_H

#include "lv_conf.h"
#include "src/lv_anim.h"
#include "src/lv_draw.h"
#include "src/lv_font.h"
#include "src/lv_fs.h"
#include "src/lv_img_decode.h"
#include "src/lv_hal.h"
#include "src/lv_misc.h"
#include "src/lv_obj.h"
#include "src/lv_style.h"
#include "src/lv_symbol_def.h"
#include "src/lv_theme.h"
#include "src/lv_widgets.h"
#include "src/lv_widgets_ext.h"

#define LVGL_VERSION_MAJOR 8
#define LVGL_VERSION_MINOR 1
#define LVGL_VERSION_PATCH 0

/* Initialises the library once; later calls do nothing. */
void lv_init(void);
bool lv_is_initialized(void);
void lv_deinit(void);
/* The extras: the FreeType binding, the stdio file-system driver on "S" and the BMP/PNG/JPEG file decoder. */
void lv_extra_init(void);

#endif
