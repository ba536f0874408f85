#include "method/img_load.h"

#include "src/lv_img_decode.h"

#include <cstdint>
#include <cstdlib>

namespace {

using decode_fn = int (*)(const uint8_t* data, size_t size, lv_img_dsc_t** out);

// Reads the whole file (at most max_size bytes) and decodes it; the file buffer is always released.
lv_img_dsc_t* build(const char* path, size_t max_size, decode_fn decode, int missing_code, int empty_code,
                    int* err) {
  uint8_t* data = nullptr;
  size_t size = 0;
  lv_img_dsc_t* img = nullptr;
  int code = lv_img_read_file(path, max_size, &data, &size);
  if (code == LV_IMG_DEC_ERR_NO_FILE) code = missing_code;
  if (code == LV_IMG_DEC_OK) code = size == 0 ? empty_code : decode(data, size, &img);
  std::free(data);
  if (code != LV_IMG_DEC_OK && err) *err = code;
  return code == LV_IMG_DEC_OK ? img : nullptr;
}

}  // namespace

lv_img_dsc_t* lv_img_build_from_bmp(const char* path, int* err) {
  return build(path, LV_IMG_DEC_MAX_FILE, lv_img_decode_bmp, LV_IMG_DEC_ERR_NO_FILE, LV_IMG_DEC_ERR_SIZE, err);
}

lv_img_dsc_t* lv_img_build_from_png(const char* path, int* err) {
  // An empty file is read whole and then fails to decode.
  return build(path, LV_IMG_DEC_MAX_FILE, lv_img_decode_png, LV_IMG_DEC_ERR_NO_FILE, LV_IMG_DEC_ERR_INVALID,
               err);
}

lv_img_dsc_t* lv_img_build_from_jpg(const char* path, int* err) {
  // No file-size limit of its own: the decoder takes up to 4 GiB and refuses pictures of 2048 pixels.
  return build(path, UINT32_MAX, lv_img_decode_jpeg, LV_IMG_DEC_ERR_READ, LV_IMG_DEC_ERR_SIZE, err);
}

void lv_img_free(lv_img_dsc_t* img) { lv_img_dsc_free(img); }
