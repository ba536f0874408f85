// The three picture loaders on an arbitrary file: each either refuses with a code from 1 to 6 and no
// picture, or gives a picture whose size agrees with its header and whose every byte can be read.
#include "method/img_load.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_work.h"

namespace {

const std::string& file_path() {
  static const std::string path = fuzz_work("img-" + std::to_string(getpid()));
  // Registered once the path exists, so that it runs before the path is destroyed at exit.
  static const bool removed_at_exit = std::atexit([] { std::remove(path.c_str()); }) == 0;
  (void)removed_at_exit;
  return path;
}

void check(lv_img_dsc_t* img, int err) {
  if (!img) {
    if (err < 1 || err > 6) std::abort();
    return;
  }
  if (err != -1) std::abort();  // the code is stored only on failure
  if (img->data_size != uint32_t(img->header.w) * img->header.h * 4u) std::abort();
  uint32_t sum = 0;
  for (uint32_t i = 0; i < img->data_size; ++i) sum += img->data[i];
  volatile uint32_t keep = sum;
  (void)keep;
  lv_img_free(img);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(file_path().c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  int err = -1;
  check(lv_img_build_from_bmp(file_path().c_str(), &err), err);
  err = -1;
  check(lv_img_build_from_png(file_path().c_str(), &err), err);
  err = -1;
  check(lv_img_build_from_jpg(file_path().c_str(), &err), err);
  return 0;
}
