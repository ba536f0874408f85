// Image loaders: BMP, PNG and JPEG files into pictures the graphics library draws (32-bit pixels blue,
// green, red, alpha). Used on the GUI thread by the image viewer and for icons and the splash picture.
//
// Each loader returns a new picture, released with lv_img_free, or null with a code stored through err
// (when err is not null):
//   1 file size out of range or unknown, 2 cannot be read or decoded, 3 width or height 2048 or more,
//   4 not a valid picture of the format (or no memory for it), 5 no memory for the file or the picture,
//   6 the file does not exist.
// A BMP or PNG file may hold at most 10,485,100 bytes. A missing JPEG file gives 2, as it cannot be read.
#pragma once

#include "src/lv_draw.h"

lv_img_dsc_t* lv_img_build_from_bmp(const char* path, int* err);
lv_img_dsc_t* lv_img_build_from_png(const char* path, int* err);
lv_img_dsc_t* lv_img_build_from_jpg(const char* path, int* err);

// Releases the pixels and the descriptor; img must not be null.
void lv_img_free(lv_img_dsc_t* img);
