// Built-in pictures of the program (pictures that must show even without the resource tree).
#pragma once

#include "lvgl.h"

// The mouse cursor: a small arrow with alpha, hot spot at its top-left pixel.
extern const lv_img_dsc_t icon_mouse_cursor;
