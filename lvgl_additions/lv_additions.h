/* The program's additions to the graphics library: the framebuffer display driver, fast drawing, the theme,
 * the button box and the drop-down and button-matrix additions. */
#ifndef LV_ADDITIONS_H
#define LV_ADDITIONS_H

#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_draw_fast.h"
#include "lvgl_additions/lv_fbdev.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "lvgl_additions/lv_widgets_add.h"

#endif
