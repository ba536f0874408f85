// The image decoders on arbitrary bytes. The first byte picks the decoder (BMP, PNG, JPEG or by content);
// the rest is the file. A decoded picture must match its header and be fully readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lvgl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Decoders get a buffer of exactly the file's length so that any over-read is caught.
  std::vector<uint8_t> file(data + 1, data + size);
  const uint8_t* p = file.empty() ? nullptr : file.data();
  lv_img_dsc_t* img = nullptr;
  int r;
  switch (data[0] & 3) {
    case 0: r = lv_img_decode_bmp(p, file.size(), &img); break;
    case 1: r = lv_img_decode_png(p, file.size(), &img); break;
    case 2: r = lv_img_decode_jpeg(p, file.size(), &img); break;
    default: r = lv_img_decode_mem(p, file.size(), &img); break;
  }
  if (r != LV_IMG_DEC_OK) {
    if (img) std::abort();
    return 0;
  }
  if (!img || img->header.w > LV_IMG_DEC_MAX_DIM || img->header.h > LV_IMG_DEC_MAX_DIM ||
      img->data_size != img->header.w * img->header.h * 4u)
    std::abort();
  uint32_t sum = 0;
  for (uint32_t i = 0; i < img->data_size; i++) sum += img->data[i];
  volatile uint32_t keep = sum;
  (void)keep;
  lv_img_dsc_free(img);
  return 0;
}
