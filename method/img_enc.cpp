/*
 * Turns raw screen pixels into BMP, PNG or JPEG bytes held in memory. The whole-picture encoders
 * join the two parts into a temporary block, encode from that block, then free it and hand back
 * the finished file. BMP is laid out here by hand, its header fixing the file size before the rows
 * are copied; PNG and JPEG go through libpng and TurboJPEG, each asked for a size before the
 * output is allocated. The vector variant skips the join and compresses straight from the caller's
 * pixels.
 */
#include "method/img_enc.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t bmp_base_size = sizeof(_bmp_file) + sizeof(_bmp_info);  // 54

// Widening w first keeps the product in 64 bits; 800 x 480 at 32 bits gives 1,536,000 bytes.
uint64_t part_bytes(uint32_t deep, uint32_t w, uint32_t h) { return uint64_t(w) * h * deep / 8; }

// Low byte first, so the mask lies in the file as a little-endian number: 0xF800 is stored as 00
// F8 00 00.
_bmp_rgb mask_bytes(uint32_t mask) {
  return {uint8_t(mask), uint8_t(mask >> 8), uint8_t(mask >> 16), uint8_t(mask >> 24)};
}

// The joined picture's row count, given the parts that are really there.
uint32_t joined_rows(uint32_t h1, uint32_t h2, const uint8_t* p1, const uint8_t* p2) {
  // A null part counts no rows, just as img_merge_rgb gives it no bytes, so height and pixel data
  // agree.
  return (p1 ? h1 : 0) + (p2 ? h2 : 0);
}

// libpng's writer into memory: asks for the size first, then writes into a block of that size.
uint8_t* png_write_memory(const uint8_t* pixels, uint32_t w, uint32_t h, bool alpha, uint32_t* size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t bytes = 0;
  // With a null buffer libpng only computes the size. The row stride of 0 stands for rows without
  // gaps. Sizes above 32 bits are refused because the result is reported through a uint32_t.
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, pixels, 0, nullptr) || bytes == 0 ||
      bytes > UINT32_MAX)
    return nullptr;
  auto* out = static_cast<uint8_t*>(std::malloc(bytes));
  if (!out) return nullptr;
  if (!png_image_write_to_memory(&image, out, &bytes, 0, pixels, 0, nullptr)) {
    std::free(out);
    return nullptr;
  }
  *size = uint32_t(bytes);
  return out;
}

// The largest JPEG that w x h pixels can make (0 when it cannot be told): a buffer of this size is never
// outgrown, so the encoder writes into the caller's memory and allocates none of its own.
unsigned long jpeg_bound(uint32_t w, uint32_t h) {
  const unsigned long bound = tjBufSize(int(w), int(h), TJSAMP_444);
  return bound == (unsigned long)-1 || bound > UINT32_MAX ? 0 : bound;
}

// Compresses w x h BGRA pixels (4:4:4, fast DCT) into dst of jpeg_bound(w, h) bytes; the JPEG's size, or 0.
unsigned long jpeg_compress(const uint8_t* pixels, uint32_t w, uint32_t h, uint8_t* dst, unsigned long bound,
                            int quality) {
  tjhandle tj = tjInitCompress();
  if (!tj) return 0;
  unsigned long size = bound;
  unsigned char* out = dst;
  // The row pitch w * 4 must fit an int, which both callers check beforehand.
  const bool ok = tjCompress2(tj, pixels, int(w), int(w * 4), int(h), TJPF_BGRA, &out, &size, TJSAMP_444, quality,
                              TJFLAG_FASTDCT | TJFLAG_NOREALLOC) == 0 &&
                  out == dst;
  tjDestroy(tj);
  return ok ? size : 0;
}

}  // namespace

uint8_t* img_merge_rgb(uint32_t deep, uint32_t w, uint32_t h1, uint32_t h2, const uint8_t* p1,
                       const uint8_t* p2) {
  uint64_t n1 = p1 ? part_bytes(deep, w, h1) : 0;
  uint64_t n2 = p2 ? part_bytes(deep, w, h2) : 0;
  // A sum of 0 covers missing parts, 0 rows and 0 width alike, so malloc is never asked for
  // nothing.
  if (n1 + n2 == 0 || n1 + n2 > SIZE_MAX / 2) return nullptr;
  auto* out = static_cast<uint8_t*>(std::malloc(n1 + n2));
  if (!out) return nullptr;
  if (n1) std::memcpy(out, p1, n1);
  if (n2) std::memcpy(out + n1, p2, n2);
  return out;
}

uint32_t img_encode_bmp_header(bmp_header_t* header, uint32_t w, uint32_t h, uint32_t bits) {
  std::memset(header, 0, sizeof *header);
  // A 16-bit BMP without masks is read as 5-5-5, so RGB565 needs the bit-field form: pixels start
  // at byte 66 instead of 54.
  const bool fields = bits == 16;
  const uint32_t off = fields ? sizeof(bmp_header_t) : bmp_base_size;
  const uint64_t pixels = part_bytes(bits, w, h);
  if (pixels + off > UINT32_MAX) return 0;  // does not fit the header's 32-bit sizes
  header->file.bfType = 0x4D42;
  header->file.bfSize = uint32_t(pixels + off);
  header->file.bfOffBits = off;
  header->info.biSize = sizeof(_bmp_info);
  header->info.biWidth = w;
  header->info.biHeight = h;
  header->info.biPlanes = 1;
  header->info.biBitCount = uint16_t(bits);
  header->info.biCompression = fields ? 3 : 0;
  header->info.biSizeImage = uint32_t(pixels);
  if (fields) {
    header->mask[0] = mask_bytes(0x0000F800);  // red
    header->mask[1] = mask_bytes(0x000007E0);  // green
    header->mask[2] = mask_bytes(0x0000001F);  // blue
  }
  return header->file.bfSize;
}

int img_encode_bmp_data(bmp_header_t header, uint8_t* dst, const uint8_t* pixels, uint32_t size) {
  if (size != header.file.bfSize) return -12;
  const uint32_t h = header.info.biHeight;
  const size_t row = size_t(header.info.biWidth) * header.info.biBitCount / 8;
  uint8_t* out = dst + header.file.bfOffBits;
  // Row y of the file comes from row h - 1 - y of the screen: with h = 3 the source order is 2, 1,
  // 0.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(out + size_t(y) * row, pixels + size_t(h - 1 - y) * row, row);
  return 0;
}

uint8_t* img_encode_bmp(uint32_t deep, uint32_t w, uint32_t h1, uint32_t h2, const uint8_t* p1,
                        const uint8_t* p2, uint32_t* size) {
  if (deep != 16 && deep != 32) return nullptr;
  uint8_t* pixels = img_merge_rgb(deep, w, h1, h2, p1, p2);
  if (!pixels) return nullptr;
  bmp_header_t header;
  uint32_t file_size = img_encode_bmp_header(&header, w, joined_rows(h1, h2, p1, p2), deep);
  auto* out = file_size ? static_cast<uint8_t*>(std::malloc(file_size)) : nullptr;
  if (out) {
    // Copying bfOffBits bytes takes the masks along for 16 bits and stops before them for 32.
    std::memcpy(out, &header, header.file.bfOffBits);
    if (img_encode_bmp_data(header, out, pixels, file_size) == 0) {
      *size = file_size;
    } else {
      std::free(out);
      out = nullptr;
    }
  }
  std::free(pixels);
  return out;
}

uint8_t* img_encode_png_fmt(uint32_t deep, uint8_t* pixels, uint32_t w, uint32_t h) {
  const size_t count = size_t(w) * h;
  if (deep == 32) {
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    return pixels;
  }
  // pixels is not freed on this path; img_encode_png rejects other depths before it joins, so it
  // never gets here.
  if (deep != 16) return nullptr;
  auto* rgb = static_cast<uint8_t*>(std::malloc(count > 0 ? count * 3 : 1));
  if (rgb) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = pixels[i * 2] | (uint32_t(pixels[i * 2 + 1]) << 8);
      // Each field is moved to the top of its byte with the low bits left 0: 0xFD20 holds 31, 41,
      // 0 and becomes 248, 164, 0.
      rgb[i * 3] = uint8_t((v >> 11) << 3);
      rgb[i * 3 + 1] = uint8_t(((v >> 5) & 0x3F) << 2);
      rgb[i * 3 + 2] = uint8_t((v & 0x1F) << 3);
    }
  }
  std::free(pixels);
  return rgb;
}

uint8_t* img_encode_png(uint32_t deep, uint32_t w, uint32_t h1, uint32_t h2, const uint8_t* p1,
                        const uint8_t* p2, uint32_t* size) {
  if (deep != 16 && deep != 32) return nullptr;
  const uint32_t h = joined_rows(h1, h2, p1, p2);
  uint8_t* pixels = img_merge_rgb(deep, w, h1, h2, p1, p2);
  if (!pixels) return nullptr;
  // From here one buffer is left to free: the same block for 32 bits, or the new RGB block, the
  // old one being released even when the conversion fails.
  pixels = img_encode_png_fmt(deep, pixels, w, h);
  if (!pixels) return nullptr;
  uint8_t* out = png_write_memory(pixels, w, h, deep == 32, size);
  std::free(pixels);
  return out;
}

uint8_t* img_encode_jpeg(uint32_t deep, uint32_t w, uint32_t h1, uint32_t h2, const uint8_t* p1,
                         const uint8_t* p2, uint32_t* size, int quality) {
  if (deep != 32 || w == 0 || w > INT32_MAX / 4) return nullptr;
  const uint32_t h = joined_rows(h1, h2, p1, p2);
  uint8_t* pixels = img_merge_rgb(deep, w, h1, h2, p1, p2);
  if (!pixels) return nullptr;
  // The worst-case size is allocated up front with the plain heap so the caller can free() it.
  const unsigned long bound = jpeg_bound(w, h);
  auto* out = bound ? static_cast<uint8_t*>(std::malloc(bound)) : nullptr;
  const unsigned long bytes = out ? jpeg_compress(pixels, w, h, out, bound, quality) : 0;
  if (bytes) {
    *size = uint32_t(bytes);
  } else {
    std::free(out);
    out = nullptr;
  }
  std::free(pixels);
  return out;
}

uint32_t img_encode_jpeg_into(std::vector<uint8_t>& out, uint32_t w, uint32_t h, const uint8_t* pixels,
                              int quality) {
  if (!pixels || w == 0 || w > INT32_MAX / 4 || h > INT32_MAX) return 0;
  const unsigned long bound = jpeg_bound(w, h);
  if (bound == 0) return 0;
  // Grows but never shrinks, so after a large picture smaller ones reuse the memory; the length to
  // use is the returned one, not out.size().
  if (out.size() < bound) out.resize(bound);
  return uint32_t(jpeg_compress(pixels, w, h, out.data(), bound, quality));
}
