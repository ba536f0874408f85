// Image encoders: screen pixels into BMP, PNG and JPEG files held in memory.
//
// Screen pixels are rows top to bottom without padding, 32-bit (bytes blue, green, red, alpha) or
// 16-bit RGB565 little-endian. A picture may come in two parts of the same width (top h1 rows, bottom
// h2 rows); the encoders join them first, leaving out a part with 0 rows or no pixels. Every buffer
// returned is a new heap block the caller releases with free(); null means failure and nothing is left
// allocated. No state is kept: any thread may encode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct _bmp_file {
  uint16_t bfType;  // "BM"
  uint32_t bfSize;  // whole file
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;  // start of the pixel rows
};
struct _bmp_info {
  uint32_t biSize;  // 40
  uint32_t biWidth;
  uint32_t biHeight;  // positive: rows stored bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // 0 none, 3 bit fields
  uint32_t biSizeImage;    // pixel bytes
  uint32_t biXplesPerMeter;
  uint32_t biYplesPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct _bmp_rgb {
  uint8_t rgb_blue;
  uint8_t rgb_green;
  uint8_t rgb_red;
  uint8_t rgb_reserved;
};
// The stored BMP header: file and information headers, then the red, green and blue masks of a 16-bit
// file (a 32-bit file holds only the first 54 bytes). Little-endian like both targets.
struct bmp_header_t {
  _bmp_file file;
  _bmp_info info;
  _bmp_rgb mask[3];
};
#pragma pack(pop)
static_assert(sizeof(_bmp_file) == 14, "BMP file header is 14 bytes");
static_assert(sizeof(_bmp_info) == 40, "BMP information header is 40 bytes");
static_assert(sizeof(bmp_header_t) == 66, "BMP header with masks is 66 bytes");
static_assert(offsetof(bmp_header_t, info) == 14 && offsetof(bmp_header_t, mask) == 54, "BMP layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BMP headers are written as they lie in memory");

// Joins the two parts (deep: bits per pixel, 16 or 32). Null when memory runs out or nothing is left.
uint8_t* img_merge_rgb(uint32_t deep, uint32_t w, uint32_t h1, uint32_t h2, const uint8_t* p1,
                       const uint8_t* p2);

// Fills the header for a w x h picture of 16 or 32 bits; the file size.
uint32_t img_encode_bmp_header(bmp_header_t* header, uint32_t w, uint32_t h, uint32_t bits);

// Copies the pixel rows bottom-up to dst after header.bfOffBits bytes (the header itself is not
// written). -12 when size differs from the header's file size, else 0.
[[nodiscard]] int img_encode_bmp_data(bmp_header_t header, uint8_t* dst, const uint8_t* pixels, uint32_t size);

// A whole BMP file.
uint8_t* img_encode_bmp(uint32_t deep, uint32_t w, uint32_t h1, uint32_t h2, const uint8_t* p1,
                        const uint8_t* p2, uint32_t* size);

// Converts joined pixels for the PNG encoder: 32 bits in place to red, green, blue, alpha (the same
// buffer is returned); 16 bits into a new buffer of 8-bit red, green, blue (pixels is released). Null
// for another depth (pixels is then left to the caller) or when memory runs out (pixels released).
uint8_t* img_encode_png_fmt(uint32_t deep, uint8_t* pixels, uint32_t w, uint32_t h);

// A PNG file at bit depth 8: RGBA from 32-bit pixels, RGB from 16-bit pixels.
uint8_t* img_encode_png(uint32_t deep, uint32_t w, uint32_t h1, uint32_t h2, const uint8_t* p1,
                        const uint8_t* p2, uint32_t* size);

// A JPEG file of 32-bit pixels (4:4:4, fast DCT) at quality 1..100; null for other depths.
uint8_t* img_encode_jpeg(uint32_t deep, uint32_t w, uint32_t h1, uint32_t h2, const uint8_t* p1,
                         const uint8_t* p2, uint32_t* size, int quality);

// The same file of one w x h part written into out, which is grown to the encoder's worst case once and
// kept: a caller that encodes picture after picture into the same vector allocates nothing per picture.
// The file's size (out holds more bytes than that), or 0 when it cannot be made.
uint32_t img_encode_jpeg_into(std::vector<uint8_t>& out, uint32_t w, uint32_t h, const uint8_t* pixels,
                              int quality);
