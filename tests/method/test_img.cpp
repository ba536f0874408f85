// Image encoders and loaders: the BMP layout byte by byte, round trips through the loaders, the loaders'
// refusal codes on crafted files, and files for the independent PIL check (test_img_pil.py).
#include "method/img_enc.h"
#include "method/img_load.h"

#include "tests/method/fs_test_dir.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace test_img {
namespace {

using bytes_t = std::vector<uint8_t>;

// Encoder results and the malloc buffers below are released with free, not delete. unique_ptr
// skips the call when the pointer is null, so a failed encode needs no special handling.
struct freer {
  void operator()(uint8_t* p) const { std::free(p); }
};
using buf_t = std::unique_ptr<uint8_t, freer>;
// Loaded pictures go back through lv_img_free, the counterpart of the loaders, and not through a
// plain free.
struct img_freer {
  void operator()(lv_img_dsc_t* p) const { lv_img_free(p); }
};
using img_t = std::unique_ptr<lv_img_dsc_t, img_freer>;

// Reads little-endian bytes one at a time, so the position in the file need not be aligned. The
// top byte is widened to unsigned first, because shifting a value of 0x80 or more by 24 would not
// fit a signed int.
uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A 32-bit picture (blue, green, red, alpha) whose every pixel differs from its neighbours.
bytes_t pattern32(uint32_t w, uint32_t h) {
  // The size is computed in size_t so that it cannot wrap in 32 bits. Pixel x=1, y=0 comes out as
  // 7, 3, 1, 254. Alpha runs from 192 to 255, so a lost or forced alpha shows up in the
  // comparisons.
  bytes_t px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t(y * 5 + 3 * x);
      p[2] = uint8_t(x ^ (y * 3));
      p[3] = uint8_t(255 - ((x + y) & 0x3F));
    }
  return px;
}

// Scatters the 16-bit values by multiplying the index and keeping bits 7 to 22 of the product.
// Index 1 gives 0x6EF3, stored low byte first as F3 6E.
bytes_t pattern16(uint32_t w, uint32_t h) {
  bytes_t px(size_t(w) * h * 2);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    uint16_t v = uint16_t(i * 2654435761u >> 7);
    px[i * 2] = uint8_t(v);
    px[i * 2 + 1] = uint8_t(v >> 8);
  }
  return px;
}

// The temporary stream closes at the end of the statement, so the file is complete when this
// returns. An existing file is replaced, which lets tests reuse one name.
void write_file(const std::string& path, const void* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}

// A BMP whose header sums agree with its length (rows as given, with or without bit-field masks).
bytes_t bmp_file(uint32_t w, uint32_t h, uint16_t bits, const bytes_t& rows, uint32_t compression = 0) {
  // The pixel rows start after the 14-byte file header and the 40-byte info header, 54 in all; bit
  // fields add three 4-byte masks, making 66.
  const uint32_t off = compression == 3 ? 66 : 54;
  bytes_t f(off + rows.size());
  bmp_header_t hd;
  std::memset(&hd, 0, sizeof hd);
  hd.file.bfType = 0x4D42;
  // bfSize equals bfOffBits plus biSizeImage by construction. The width and height are not checked
  // against the rows, so a test can claim a picture far larger than its data.
  hd.file.bfSize = uint32_t(f.size());
  hd.file.bfOffBits = off;
  hd.info.biSize = 40;
  hd.info.biWidth = w;
  hd.info.biHeight = h;
  hd.info.biPlanes = 1;
  hd.info.biBitCount = bits;
  hd.info.biCompression = compression;
  hd.info.biSizeImage = uint32_t(rows.size());
  // Copies only the first 54 or 66 bytes of the header, so the masks reach the file only with bit
  // fields. They are left at zero.
  std::memcpy(f.data(), &hd, off);
  std::memcpy(f.data() + off, rows.data(), rows.size());
  return f;
}

TEST(ImgEncode, Bmp32TwoByTwoIsSeventyBytesBottomRowFirst) {
  const bytes_t px = {1, 2, 3, 4, 5, 6, 7, 8, /* second row */ 9, 10, 11, 12, 13, 14, 15, 16};
  uint32_t size = 0;
  // 70 is the 54-byte header plus 2 x 2 pixels of 4 bytes. The height is stored as a positive
  // number, which in a BMP means that the bottom row comes first.
  buf_t f(img_encode_bmp(32, 2, 2, 0, px.data(), nullptr, &size));
  ASSERT_TRUE(f);
  ASSERT_EQ(size, 70u);
  const uint8_t* b = f.get();
  EXPECT_EQ(rd16(b), 0x4D42);
  EXPECT_EQ(rd32(b + 2), 70u);
  EXPECT_EQ(rd32(b + 6), 0u);
  EXPECT_EQ(rd32(b + 10), 54u);
  EXPECT_EQ(rd32(b + 14), 40u);
  EXPECT_EQ(rd32(b + 18), 2u);
  EXPECT_EQ(rd32(b + 22), 2u);
  EXPECT_EQ(rd16(b + 26), 1);
  EXPECT_EQ(rd16(b + 28), 32);
  EXPECT_EQ(rd32(b + 30), 0u);
  EXPECT_EQ(rd32(b + 34), 16u);
  // The remaining header fields, bytes 38 to 53, must be zero and not left uninitialised.
  for (int i = 38; i < 54; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(bytes_t(b + 54, b + 70), (bytes_t{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ImgEncode, Bmp16HeaderHasBitFieldMasks) {
  bmp_header_t hd;
  // 266 is the 66 bytes before the pixels plus 10 x 10 pixels of 2 bytes. A row takes 20 bytes,
  // already a multiple of 4, so no padding enters the sum.
  EXPECT_EQ(img_encode_bmp_header(&hd, 10, 10, 16), 266u);
  EXPECT_EQ(uint32_t(hd.file.bfOffBits), 66u);
  EXPECT_EQ(uint32_t(hd.file.bfSize), 266u);
  EXPECT_EQ(uint32_t(hd.info.biCompression), 3u);
  EXPECT_EQ(uint32_t(hd.info.biSizeImage), 200u);
  // The masks are read as bytes, which checks the order they have in the file and does not depend
  // on alignment. They select 5 red, 6 green and 5 blue bits.
  const uint8_t* m = reinterpret_cast<const uint8_t*>(hd.mask);
  EXPECT_EQ(rd32(m), 0xF800u);
  EXPECT_EQ(rd32(m + 4), 0x07E0u);
  EXPECT_EQ(rd32(m + 8), 0x001Fu);
}

TEST(ImgEncode, BmpDataRefusesAMismatchedSize) {
  bmp_header_t hd;
  const uint32_t size = img_encode_bmp_header(&hd, 2, 2, 32);
  // The 0xAA fill shows that a refused call leaves the whole destination untouched, header
  // included.
  bytes_t dst(size, 0xAA);
  const bytes_t px(16, 1);
  EXPECT_EQ(img_encode_bmp_data(hd, dst.data(), px.data(), size - 1), -12);
  EXPECT_EQ(dst, bytes_t(size, 0xAA));
  EXPECT_EQ(img_encode_bmp_data(hd, dst.data(), px.data(), size), 0);
  EXPECT_EQ(dst[54], 1);
}

// The screen in two parts: one file of the joined picture; a missing part is left out.
TEST(ImgEncode, ScreenInTwoPartsGivesOneFile) {
  const bytes_t top = pattern32(1280, 500), bottom = pattern32(1280, 300);
  uint32_t size = 0;
  // 4096054 is 54 + 1280 x 800 x 4. Since rows are stored bottom up, the file begins with row 299
  // of the lower part and ends with row 0 of the upper part.
  buf_t f(img_encode_bmp(32, 1280, 500, 300, top.data(), bottom.data(), &size));
  ASSERT_TRUE(f);
  EXPECT_EQ(size, 4096054u);
  EXPECT_EQ(rd32(f.get() + 22), 800u);
  EXPECT_EQ(0, std::memcmp(f.get() + 54, &bottom[299 * 1280 * 4], 1280 * 4));  // last row first
  EXPECT_EQ(0, std::memcmp(f.get() + size - 1280 * 4, top.data(), 1280 * 4));  // first row last

  // With a null second part its height of 300 is ignored, so the size covers 500 rows only.
  buf_t half(img_encode_bmp(32, 1280, 500, 300, top.data(), nullptr, &size));
  ASSERT_TRUE(half);
  EXPECT_EQ(size, 54u + 1280 * 500 * 4);
  // No rows at all, or a depth the encoder does not take, gives null and no file: 24 bits for BMP,
  // 16 bits for JPEG.
  EXPECT_EQ(img_encode_bmp(32, 1280, 0, 0, top.data(), bottom.data(), &size), nullptr);
  EXPECT_EQ(img_encode_bmp(24, 2, 1, 0, top.data(), nullptr, &size), nullptr);
  EXPECT_EQ(img_encode_jpeg(16, 2, 1, 0, top.data(), nullptr, &size, 90), nullptr);
}

TEST(ImgEncode, PngConversion) {
  auto* px32 = static_cast<uint8_t*>(std::malloc(8));
  const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(px32, in, 8);
  // The 32-bit case swaps blue and red within the given buffer and returns that same pointer.
  // out32 therefore owns px32 from here on, and a separate free would release it twice.
  buf_t out32(img_encode_png_fmt(32, px32, 2, 1));
  ASSERT_EQ(out32.get(), px32);  // in place
  EXPECT_EQ(bytes_t(px32, px32 + 8), (bytes_t{3, 2, 1, 4, 7, 6, 5, 8}));

  auto* px16 = static_cast<uint8_t*>(std::malloc(4));
  const uint8_t in16[4] = {0xFF, 0xFF, 0x1F, 0xF8};  // 0xFFFF and 0xF81F
  std::memcpy(px16, in16, 4);
  buf_t out16(img_encode_png_fmt(16, px16, 2, 1));
  ASSERT_TRUE(out16);
  // Each field is shifted up with its low bits left at zero: 0xFFFF becomes F8 FC F8, and 0xF81F,
  // with full red and blue and no green, becomes F8 00 F8.
  EXPECT_EQ(bytes_t(out16.get(), out16.get() + 6), (bytes_t{0xF8, 0xFC, 0xF8, 0xF8, 0x00, 0xF8}));

  auto* px8 = static_cast<uint8_t*>(std::malloc(2));
  EXPECT_EQ(img_encode_png_fmt(8, px8, 2, 1), nullptr);
  // After a refusal the buffer still belongs to the caller.
  std::free(px8);
}

class ImgFiles : public testing::Test {
 protected:
  // Returns the full path by value. In calls such as put(...).c_str() that temporary lives until
  // the end of the whole expression, so the loader can still read the name.
  std::string put(const std::string& name, const void* data, size_t size) {
    write_file(d_.at(name), data, size);
    return d_.at(name);
  }
  std::string put(const std::string& name, const bytes_t& data) { return put(name, data.data(), data.size()); }
  fs_test_dir d_;
};

// Each encoder's file loads back as the picture it was made from (JPEG within its quantisation).
TEST_F(ImgFiles, EncodedFilesLoadBack) {
  // Neither 37 nor 29 (20 + 9) is a multiple of 8, so the JPEG ends in partly filled blocks on
  // both edges, and the two parts join in the middle of a block.
  const uint32_t w = 37, h1 = 20, h2 = 9;
  const bytes_t top = pattern32(w, h1), bottom = pattern32(w, h2);
  bytes_t joined = top;
  joined.insert(joined.end(), bottom.begin(), bottom.end());
  uint32_t size = 0;
  int err = 0;

  buf_t bmp(img_encode_bmp(32, w, h1, h2, top.data(), bottom.data(), &size));
  img_t a(lv_img_build_from_bmp(put("a.bmp", bmp.get(), size).c_str(), &err));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->header.w, w);
  EXPECT_EQ(a->header.h, h1 + h2);
  EXPECT_EQ(a->header.cf, LV_IMG_CF_TRUE_COLOR_ALPHA);
  // The encoder stores the rows bottom up and the loader must turn them back, so the data is
  // compared with the top-down original.
  EXPECT_EQ(bytes_t(a->data, a->data + a->data_size), joined);

  buf_t png(img_encode_png(32, w, h1, h2, top.data(), bottom.data(), &size));
  img_t b(lv_img_build_from_png(put("b.png", png.get(), size).c_str(), &err));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->header.cf, LV_IMG_CF_TRUE_COLOR_ALPHA);
  EXPECT_EQ(bytes_t(b->data, b->data + b->data_size), joined);

  buf_t jpg(img_encode_jpeg(32, w, h1, h2, top.data(), bottom.data(), &size, 100));
  img_t c(lv_img_build_from_jpg(put("c.jpg", jpg.get(), size).c_str(), &err));
  ASSERT_TRUE(c);
  // JPEG has no alpha, hence the colour format without it. Pixels still take 4 bytes, so data_size
  // matches the source.
  EXPECT_EQ(c->header.cf, LV_IMG_CF_TRUE_COLOR);
  ASSERT_EQ(c->data_size, joined.size());
  int worst = 0;
  for (size_t i = 0; i < joined.size(); ++i) {
    // Every fourth byte is alpha, which the loader sets to 255. The source alpha varies, so it is
    // left out of the error measure.
    if (i % 4 == 3) {
      EXPECT_EQ(c->data[i], 255);
      continue;
    }
    worst = std::max(worst, std::abs(int(c->data[i]) - int(joined[i])));
  }
  EXPECT_LE(worst, 24);  // quality 100 on a busy pattern

  // 16-bit pixels as an RGB PNG.
  const bytes_t p16 = pattern16(w, h1);
  buf_t png16(img_encode_png(16, w, h1, 0, p16.data(), nullptr, &size));
  img_t e(lv_img_build_from_png(put("e.png", png16.get(), size).c_str(), &err));
  ASSERT_TRUE(e);
  // The expected values repeat the encoder's widening, with the low bits zero, and the loader
  // returns them in blue, green, red order. A 16-bit source has no alpha, so it must read 255.
  for (size_t i = 0; i < size_t(w) * h1; ++i) {
    const uint32_t v = rd16(&p16[i * 2]);
    const uint8_t* px = e->data + i * 4;
    ASSERT_EQ(px[2], uint8_t((v >> 11) << 3)) << i;
    ASSERT_EQ(px[1], uint8_t(((v >> 5) & 0x3F) << 2)) << i;
    ASSERT_EQ(px[0], uint8_t((v & 0x1F) << 3)) << i;
    ASSERT_EQ(px[3], 255) << i;
  }
}

// Pictures encoded one after another into one buffer: each comes out as the same file the allocating
// encoder makes of it, and the buffer, grown once, is not reallocated for the next picture.
TEST_F(ImgFiles, JpegIntoAKeptBuffer) {
  const uint32_t w = 37, h = 29;
  bytes_t first = pattern32(w, h), second = first;
  // Changes every byte, so data left over from the previous picture could not pass as the right
  // result.
  for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(second[i] ^ 0x5a);
  std::vector<uint8_t> out;
  const uint8_t* kept = nullptr;
  // The first picture comes round again to show that nothing of the second one remains in its
  // file.
  for (const bytes_t* px : {&first, &second, &first}) {
    uint32_t size = 0;
    buf_t expected(img_encode_jpeg(32, w, h, 0, px->data(), nullptr, &size, 60));
    ASSERT_TRUE(expected);
    const uint32_t got = img_encode_jpeg_into(out, w, h, px->data(), 60);
    ASSERT_EQ(got, size);
    // Only the first got bytes belong to the current file. The buffer may be longer, so its size
    // must not be taken as the file's length.
    EXPECT_EQ(bytes_t(out.begin(), out.begin() + got), bytes_t(expected.get(), expected.get() + size));
    // kept is null on the first pass, when the buffer still has to grow. From the second pass on
    // the address must stay the same.
    if (kept) { EXPECT_EQ(out.data(), kept); }
    kept = out.data();
  }
  // The result is a length, so null pixels or a zero width are reported as 0.
  EXPECT_EQ(img_encode_jpeg_into(out, w, h, nullptr, 60), 0u);
  EXPECT_EQ(img_encode_jpeg_into(out, 0, h, first.data(), 60), 0u);
}

// Files for the PIL check (test_img_pil.py): each encoder's output beside the raw picture it came from.
TEST_F(ImgFiles, WritesFilesForThePilCheck) {
  // The folder is relative to the working directory and separate from the fixture's d_. The raw
  // sources carry their size and pixel layout in their names, 48 rows being 30 + 18.
  const std::string out = "img_pil";
  std::filesystem::create_directories(out);
  const uint32_t w = 64, h1 = 30, h2 = 18;
  const bytes_t top = pattern32(w, h1), bottom = pattern32(w, h2);
  bytes_t joined = top;
  joined.insert(joined.end(), bottom.begin(), bottom.end());
  write_file(out + "/source_64x48.bgra", joined.data(), joined.size());
  const bytes_t p16 = pattern16(w, h1);
  write_file(out + "/source_64x30.rgb565", p16.data(), p16.size());
  uint32_t size = 0;
  buf_t bmp(img_encode_bmp(32, w, h1, h2, top.data(), bottom.data(), &size));
  write_file(out + "/enc.bmp", bmp.get(), size);
  buf_t png(img_encode_png(32, w, h1, h2, top.data(), bottom.data(), &size));
  write_file(out + "/enc.png", png.get(), size);
  buf_t jpg(img_encode_jpeg(32, w, h1, h2, top.data(), bottom.data(), &size, 100));
  write_file(out + "/enc.jpg", jpg.get(), size);
  buf_t png16(img_encode_png(16, w, h1, 0, p16.data(), nullptr, &size));
  write_file(out + "/enc16.png", png16.get(), size);
  ASSERT_TRUE(bmp && png && jpg && png16);
}

TEST_F(ImgFiles, BmpLoaderCodes) {
  const bytes_t row2x1(8, 0x10);
  bytes_t not_bm = bmp_file(2, 1, 32, row2x1);
  not_bm[0] = 'X';
  bytes_t sums_off = bmp_file(2, 1, 32, row2x1);
  // Byte 34 is the low byte of biSizeImage. It goes from 8 to 12, so the header sums to 66 while
  // the file has 62 bytes.
  sums_off[34] += 4;  // biSizeImage + bfOffBits no longer the file size
  // 2047 x 2047 at 32 bits claimed in a 100-byte file whose header sums agree: the rows do not fit.
  bytes_t crafted = bmp_file(2047, 2047, 32, bytes_t(46, 0x55));
  // Code 1 stands for a file length out of range, 3 for a side over 2047 and 4 for a header that
  // does not hold together. The 2048 cases also lack the rows they claim, yet give 3, so the side
  // is checked before the rows. The crafted file claims 16760836 bytes of pixels with only 46
  // present. In the last case the offset is moved to 58, the length of the file, which leaves no
  // pixel data.
  struct {
    const char* what;
    bytes_t file;
    int code;
  } rows[] = {
      {"53 bytes", bytes_t(53, 'B'), 1},
      {"not BM", not_bm, 4},
      {"sums differ", sums_off, 4},
      {"2048 wide", bmp_file(2048, 10, 32, bytes_t(8, 0)), 3},
      {"2048 high", bmp_file(1, 2048, 32, bytes_t(8, 0)), 3},
      {"rows past the file", crafted, 4},
      {"offset at the end", [] { bytes_t f = bmp_file(1, 1, 32, bytes_t(4, 0)); f[10] = 58; return f; }(), 4},
  };
  for (const auto& row : rows) {
    int err = 0;
    EXPECT_EQ(lv_img_build_from_bmp(put("x.bmp", row.file).c_str(), &err), nullptr) << row.what;
    EXPECT_EQ(err, row.code) << row.what;
  }
  int err = 0;
  EXPECT_EQ(lv_img_build_from_bmp(d_.at("missing.bmp").c_str(), &err), nullptr);
  EXPECT_EQ(err, 6);
  const std::string big = put("big.bmp", bytes_t{'B', 'M'});
  // truncate lengthens the two-byte file to 10485101 bytes without writing them. Too long gives
  // the same code as too short.
  ASSERT_EQ(truncate(big.c_str(), 10485101), 0);
  EXPECT_EQ(lv_img_build_from_bmp(big.c_str(), &err), nullptr);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lv_img_build_from_bmp(big.c_str(), nullptr), nullptr);  // err may be null
}

TEST_F(ImgFiles, BmpLoaderDepths) {
  int err = 0;
  // 24 bits, 3 pixels wide: rows of 9 bytes stored in 12; alpha 255.
  bytes_t rows24;
  for (int y = 0; y < 2; ++y) {
    // Blue tells the rows and columns apart. The 0xEE filler brings 9 bytes up to 12 and would
    // show in the second row if the loader did not skip it.
    for (int x = 0; x < 3; ++x) rows24.insert(rows24.end(), {uint8_t(10 * y + x), uint8_t(100 + x), uint8_t(200 + y)});
    rows24.insert(rows24.end(), {0xEE, 0xEE, 0xEE});
  }
  img_t a(lv_img_build_from_bmp(put("a.bmp", bmp_file(3, 2, 24, rows24)).c_str(), &err));
  ASSERT_TRUE(a);
  // The file's bottom row (y 0 above) is the picture's last row.
  const uint8_t* last = a->data + 3 * 4;
  // The second stored row is the picture's top, so its blue values are 10 to 12, while the last
  // row holds 0 to 2.
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(a->data[x * 4], 10 + x);
    EXPECT_EQ(last[x * 4], x);
    EXPECT_EQ(last[x * 4 + 1], 100 + x);
    EXPECT_EQ(last[x * 4 + 2], 200);
    EXPECT_EQ(a->data[x * 4 + 3], 255);
  }

  // 32 bits keep the fourth byte: all 0 is fully transparent.
  img_t b(lv_img_build_from_bmp(put("b.bmp", bmp_file(2, 1, 32, bytes_t{9, 8, 7, 0, 6, 5, 4, 0})).c_str(), &err));
  ASSERT_TRUE(b);
  EXPECT_EQ(bytes_t(b->data, b->data + 8), (bytes_t{9, 8, 7, 0, 6, 5, 4, 0}));

  // RGB565 with bit fields: white and black, alpha 255 (rows padded to 4 bytes).
  img_t c(lv_img_build_from_bmp(put("c.bmp", bmp_file(2, 1, 16, bytes_t{0xFF, 0xFF, 0, 0}, 3)).c_str(), &err));
  ASSERT_TRUE(c);
  // Full 5-bit and 6-bit fields must widen to 255 here, unlike the PNG encoder, which stops at
  // 0xF8 and 0xFC. The masks in this file are zero, so the layout cannot come from them.
  EXPECT_EQ(bytes_t(c->data, c->data + 8), (bytes_t{255, 255, 255, 255, 0, 0, 0, 255}));
  // RGB555 without compression: the top bit is unused.
  img_t d(lv_img_build_from_bmp(put("d.bmp", bmp_file(1, 1, 16, bytes_t{0xFF, 0x7F, 0, 0})).c_str(), &err));
  ASSERT_TRUE(d);
  // 0x7FFF fills all three 5-bit fields.
  EXPECT_EQ(bytes_t(d->data, d->data + 4), (bytes_t{255, 255, 255, 255}));
  // Another depth converts nothing: transparent black.
  img_t e(lv_img_build_from_bmp(put("e.bmp", bmp_file(1, 1, 8, bytes_t{0x42, 0, 0, 0})).c_str(), &err));
  ASSERT_TRUE(e);
  // An unsupported depth is not an error: the picture is returned, with its data zeroed.
  EXPECT_EQ(bytes_t(e->data, e->data + 4), (bytes_t{0, 0, 0, 0}));
}

TEST_F(ImgFiles, PngLoaderCodes) {
  int err = 0;
  uint32_t size = 0;
  const bytes_t wide = pattern32(2048, 1);
  // The encoder takes a width of 2048 but the loader refuses it; 2047 is the largest accepted. The
  // same pixel row serves both, with the last pixel unused in the second.
  buf_t too_wide(img_encode_png(32, 2048, 1, 0, wide.data(), nullptr, &size));
  EXPECT_EQ(lv_img_build_from_png(put("w.png", too_wide.get(), size).c_str(), &err), nullptr);
  EXPECT_EQ(err, 3);
  buf_t fits(img_encode_png(32, 2047, 1, 0, wide.data(), nullptr, &size));
  img_t ok(lv_img_build_from_png(put("f.png", fits.get(), size).c_str(), &err));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->header.w, 2047u);
  // Truncated half-way: refused, not half shown.
  EXPECT_EQ(lv_img_build_from_png(put("t.png", fits.get(), size / 2).c_str(), &err), nullptr);
  EXPECT_EQ(err, 4);
  EXPECT_EQ(lv_img_build_from_png(put("n.png", bytes_t(100, 'x')).c_str(), &err), nullptr);
  EXPECT_EQ(err, 4);
  // An empty PNG gives the code for unreadable content, and a missing one gets its own code, 6.
  EXPECT_EQ(lv_img_build_from_png(put("e.png", bytes_t()).c_str(), &err), nullptr);
  EXPECT_EQ(err, 4);
  EXPECT_EQ(lv_img_build_from_png(d_.at("missing.png").c_str(), &err), nullptr);
  EXPECT_EQ(err, 6);
}

TEST_F(ImgFiles, JpegLoaderCodes) {
  int err = 0;
  uint32_t size = 0;
  // The JPEG loader numbers its failures differently: a missing file gives 2, the same as junk or
  // a cut file, and an empty one gives 1.
  EXPECT_EQ(lv_img_build_from_jpg(d_.at("missing.jpg").c_str(), &err), nullptr);
  EXPECT_EQ(err, 2);
  EXPECT_EQ(lv_img_build_from_jpg(put("empty.jpg", bytes_t()).c_str(), &err), nullptr);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(lv_img_build_from_jpg(put("junk.jpg", bytes_t(300, 0x5A)).c_str(), &err), nullptr);
  EXPECT_EQ(err, 2);
  const bytes_t wide = pattern32(2048, 16);
  buf_t too_wide(img_encode_jpeg(32, 2048, 16, 0, wide.data(), nullptr, &size, 80));
  ASSERT_TRUE(too_wide);
  EXPECT_EQ(lv_img_build_from_jpg(put("w.jpg", too_wide.get(), size).c_str(), &err), nullptr);
  EXPECT_EQ(err, 3);
  // Reuses the start of the wide picture as 64 x 16 pixels. Half of the file still has a valid
  // beginning, so this shows that missing image data is refused, not just a bad header.
  buf_t cut(img_encode_jpeg(32, 64, 16, 0, wide.data(), nullptr, &size, 80));
  EXPECT_EQ(lv_img_build_from_jpg(put("cut.jpg", cut.get(), size / 2).c_str(), &err), nullptr);
  EXPECT_EQ(err, 2);

  // A grey picture loads as grey with alpha 255.
  bytes_t grey(8 * 8, 0x80);
  // Calls the library directly, since the project's JPEG encoder is given 32-bit colour pixels and
  // this case needs a file with a single grey channel.
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  ASSERT_EQ(tjCompress2(tj, grey.data(), 8, 8, 8, TJPF_GRAY, &jpeg, &jpeg_size, TJSAMP_GRAY, 100, 0), 0);
  // tjCompress2 allocated the output because it was given a null pointer, so it must be released
  // with tjFree, and only after the file has been written.
  const std::string path = put("grey.jpg", jpeg, jpeg_size);
  tjFree(jpeg);
  tjDestroy(tj);
  img_t g(lv_img_build_from_jpg(path.c_str(), &err));
  ASSERT_TRUE(g);
  for (size_t i = 0; i < g->data_size; i += 4) {
    // JPEG rounding may move the level by one, but the three colours must stay exactly equal.
    EXPECT_NEAR(g->data[i], 0x80, 1);
    EXPECT_EQ(g->data[i], g->data[i + 1]);
    EXPECT_EQ(g->data[i], g->data[i + 2]);
    EXPECT_EQ(g->data[i + 3], 255);
  }
}

}  // namespace
}  // namespace test_img
