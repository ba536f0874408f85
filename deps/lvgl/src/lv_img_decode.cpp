/* BMP, PNG and JPEG decoding into 32-bit pictures, and the file-source image decoder. */
#include "src/lv_img_decode.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <string>

#include "src/lv_fs.h"

/* The LVGL 8 header layout: colour format 5 bits, 3 zero bits, 2 reserved, width and height 11 bits each. */
static_assert(sizeof(lv_img_header_t) == 4, "image header is one 32-bit word");

namespace {
// Assembles the value byte by byte, low byte first, so it works at odd addresses and on a host of
// either byte order. The caller must know that two bytes are there.
uint16_t rd16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }

// The fixed eight bytes that open every PNG file; lv_img_detect_format compares all of them.
constexpr uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/* Expands a 5-bit channel to 8 bits as the instrument's BMP loader always did. */
inline uint8_t x5(uint32_t c) { return (uint8_t)((c << 3) | (c & 7)); }
// Repeats the low two bits below the shifted value, so 0 stays 0, 1 becomes 5 and 63 becomes 255.
inline uint8_t x6(uint32_t c) { return (uint8_t)((c << 2) | (c & 3)); }

// Writes top-down rows of blue, green, red, alpha bytes from the file's bottom-up rows. It checks
// no bounds: lv_img_decode_bmp must first have shown that off + row_len * h fits the file and that
// dst holds w * h * 4 bytes. Any depth other than 32 or 24 is read as 16 bits.
void convert_bmp_rows(const uint8_t* data, uint32_t off, uint32_t row_len, uint32_t w, uint32_t h, uint32_t bpp,
                      uint32_t compression, uint8_t* dst) {
    for (uint32_t y = 0; y < h; y++) {
        /* Rows are stored bottom-up. */
        const uint8_t* s = data + off + (size_t)(h - 1 - y) * row_len;
        uint8_t* d = dst + (size_t)y * w * 4;
        for (uint32_t x = 0; x < w; x++, d += 4) {
            if (bpp == 32) {
                // A 32-bit pixel already has the target byte order, so its fourth byte is taken
                // over as alpha. The other depths carry no alpha and are set opaque.
                memcpy(d, s + x * 4, 4);
            } else if (bpp == 24) {
                memcpy(d, s + x * 3, 3);
                d[3] = 0xFF;
            } else {
                uint32_t v = rd16(s + x * 2);
                // A non-zero compression field selects 5-6-5 bits and zero selects 5-5-5. With
                // 5-6-5, 0xF800 is pure red and gives the bytes 0, 0, 255, 255.
                if (compression != 0) {
                    d[0] = x5(v & 0x1F);
                    d[1] = x6((v >> 5) & 0x3F);
                    d[2] = x5((v >> 11) & 0x1F);
                } else {
                    d[0] = x5(v & 0x1F);
                    d[1] = x5((v >> 5) & 0x1F);
                    d[2] = x5((v >> 10) & 0x1F);
                }
                d[3] = 0xFF;
            }
        }
    }
}
}  // namespace

// Looks only at the leading bytes, never at a file name. Each size test comes before the bytes it
// covers are read, so short or empty data ends as unknown.
lv_img_fmt_t lv_img_detect_format(const uint8_t* data, size_t size) {
    if (!data) return LV_IMG_FMT_UNKNOWN;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return LV_IMG_FMT_BMP;
    if (size >= 8 && memcmp(data, png_sig, 8) == 0) return LV_IMG_FMT_PNG;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return LV_IMG_FMT_JPEG;
    return LV_IMG_FMT_UNKNOWN;
}

lv_img_dsc_t* lv_img_dsc_alloc(uint32_t w, uint32_t h, lv_img_cf_t cf) {
    // The header has 11 bits per dimension, so a width of 2048 would be stored as 0. The limit
    // also keeps the byte count small: 2047 * 2047 * 4 is 16760836, which fits data_size.
    if (w > LV_IMG_DEC_MAX_DIM || h > LV_IMG_DEC_MAX_DIM) return nullptr;
    auto* img = (lv_img_dsc_t*)calloc(1, sizeof(lv_img_dsc_t));
    if (!img) return nullptr;
    size_t n = (size_t)w * h * 4;
    // A picture with a zero side still gets one byte, so a null result here can only mean that
    // memory ran out.
    uint8_t* px = (uint8_t*)calloc(n ? n : 1, 1);
    if (!px) {
        free(img);
        return nullptr;
    }
    img->header.cf = cf;
    img->header.w = w;
    img->header.h = h;
    img->data_size = (uint32_t)n;
    img->data = px;
    return img;
}

void lv_img_dsc_free(lv_img_dsc_t* img) {
    if (!img) return;
    free((void*)img->data);
    free(img);
}

// Checks the header in steps, each relying on the one before: 54 bytes must exist before the
// fields are read, and the dimensions must be bounded before the row arithmetic. *out is set only
// at the very end, so every error leaves it null.
int lv_img_decode_bmp(const uint8_t* data, size_t size, lv_img_dsc_t** out) {
    *out = nullptr;
    if (!data || size < 54 || size > LV_IMG_DEC_MAX_FILE) return LV_IMG_DEC_ERR_SIZE;
    uint32_t bf_size = rd32(data + 2), off = rd32(data + 10);
    // Both are read as unsigned. A negative height, which BMP uses for top-down rows, becomes a
    // huge number (-100 reads as 4294967196) and is refused as too large.
    uint32_t w = rd32(data + 18), h = rd32(data + 22);
    uint32_t bpp = rd16(data + 28), compression = rd32(data + 30), image_size = rd32(data + 34);
    // The sizes in the header must agree exactly with the data. As off is below size, a header
    // that leaves its image size at 0 is refused here too.
    if (off >= size || data[0] != 'B' || data[1] != 'M' || bf_size != size ||
        (uint64_t)image_size + off != bf_size)
        return LV_IMG_DEC_ERR_INVALID;
    if (w > LV_IMG_DEC_MAX_DIM || h > LV_IMG_DEC_MAX_DIM) return LV_IMG_DEC_ERR_TOO_LARGE;
    /* The header sums can agree while the rows would run past the file: check the rows themselves. */
    uint64_t row_len = ((uint64_t)w * bpp + 31) / 32 * 4;
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, rounded up to 12 bytes. The
    // product is made in 64 bits because a large depth value could push it past 32.
    if ((uint64_t)off + row_len * h > size) return LV_IMG_DEC_ERR_INVALID;
    lv_img_dsc_t* img = lv_img_dsc_alloc(w, h, LV_IMG_CF_TRUE_COLOR_ALPHA);
    if (!img) return LV_IMG_DEC_ERR_INVALID;
    // For any other depth the pixels stay as calloc left them, all zero and thus transparent.
    if (bpp == 32 || bpp == 24 || bpp == 16)
        convert_bmp_rows(data, off, (uint32_t)row_len, w, h, bpp, compression, (uint8_t*)img->data);
    *out = img;
    return LV_IMG_DEC_OK;
}

int lv_img_decode_png(const uint8_t* data, size_t size, lv_img_dsc_t** out) {
    *out = nullptr;
    if (!data || size == 0 || size > LV_IMG_DEC_MAX_FILE) return LV_IMG_DEC_ERR_SIZE;
    png_image png;
    // libpng's simplified API expects a cleared structure with the version set before the first
    // call.
    memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    // Reads only the header, so the dimensions can be refused before any pixel memory is
    // allocated.
    if (!png_image_begin_read_from_memory(&png, data, size)) return LV_IMG_DEC_ERR_INVALID;
    if (png.width > LV_IMG_DEC_MAX_DIM || png.height > LV_IMG_DEC_MAX_DIM) {
        png_image_free(&png);
        return LV_IMG_DEC_ERR_TOO_LARGE;
    }
    // Makes libpng convert every kind of PNG to four 8-bit channels, which is what the row stride
    // of width * 4 below relies on.
    png.format = PNG_FORMAT_BGRA;
    lv_img_dsc_t* img = lv_img_dsc_alloc(png.width, png.height, LV_IMG_CF_TRUE_COLOR_ALPHA);
    if (!img) {
        png_image_free(&png);
        return LV_IMG_DEC_ERR_INVALID;
    }
    // png_image_finish_read releases libpng's own state when it ends, so the success path has no
    // png_image_free. The BGRA format keeps alpha, so no background colour is needed.
    if (!png_image_finish_read(&png, nullptr, (void*)img->data, (png_int_32)(png.width * 4), nullptr)) {
        png_image_free(&png);
        lv_img_dsc_free(img);
        return LV_IMG_DEC_ERR_INVALID;
    }
    *out = img;
    return LV_IMG_DEC_OK;
}

// One chain of conditions with a single exit: whichever step fails sets res, and the TurboJPEG
// handle is destroyed on every path after its creation.
int lv_img_decode_jpeg(const uint8_t* data, size_t size, lv_img_dsc_t** out) {
    *out = nullptr;
    if (!data || size == 0 || size > 0xFFFFFFFFu) return LV_IMG_DEC_ERR_SIZE;
    tjhandle tj = tjInitDecompress();
    if (!tj) return LV_IMG_DEC_ERR_NO_MEM;
    int w = 0, h = 0, sub = 0, cs = 0;
    int res = LV_IMG_DEC_OK;
    lv_img_dsc_t* img = nullptr;
    if (tjDecompressHeader3(tj, data, (unsigned long)size, &w, &h, &sub, &cs) != 0 || w <= 0 || h <= 0) {
        res = LV_IMG_DEC_ERR_READ;
    } else if (w > LV_IMG_DEC_MAX_DIM || h > LV_IMG_DEC_MAX_DIM) {
        /* The descriptor holds 11 bits per dimension: refuse rather than wrap. */
        res = LV_IMG_DEC_ERR_TOO_LARGE;
    } else if (!(img = lv_img_dsc_alloc((uint32_t)w, (uint32_t)h, LV_IMG_CF_TRUE_COLOR))) {
        res = LV_IMG_DEC_ERR_NO_MEM;
    } else if (tjDecompress2(tj, data, (unsigned long)size, (unsigned char*)img->data, w, w * 4, h, TJPF_BGRA,
                             TJFLAG_FASTDCT) != 0) {
        /* Warnings (a truncated file) fail as well: a half-decoded picture is not shown. */
        res = LV_IMG_DEC_ERR_READ;
        // The pixels may be partly written by now. The picture is dropped and img cleared so that
        // *out ends null.
        lv_img_dsc_free(img);
        img = nullptr;
    }
    tjDestroy(tj);
    *out = img;
    return res;
}

// Null data is detected as unknown and takes the default branch, so the decoders are not reached
// with it from here.
int lv_img_decode_mem(const uint8_t* data, size_t size, lv_img_dsc_t** out) {
    switch (lv_img_detect_format(data, size)) {
        case LV_IMG_FMT_BMP: return lv_img_decode_bmp(data, size, out);
        case LV_IMG_FMT_PNG: return lv_img_decode_png(data, size, out);
        case LV_IMG_FMT_JPEG: return lv_img_decode_jpeg(data, size, out);
        default: *out = nullptr; return LV_IMG_DEC_ERR_INVALID;
    }
}

int lv_img_read_file(const char* path, size_t max_size, uint8_t** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    if (!path) return LV_IMG_DEC_ERR_NO_FILE;
    // The driver path is taken only when the path has a letter and a driver is registered for it.
    // Otherwise the whole string goes to fopen as a plain path.
    if (lv_fs_get_letter(path) && lv_fs_get_drv(lv_fs_get_letter(path))) {
        lv_fs_file_t f;
        if (lv_fs_open(&f, path, LV_FS_MODE_RD) != LV_FS_RES_OK) return LV_IMG_DEC_ERR_NO_FILE;
        uint32_t end = 0;
        // The size is found by seeking to the end and asking for the position. The seek back to
        // the start is needed before the read.
        if (lv_fs_seek(&f, 0, LV_FS_SEEK_END) != LV_FS_RES_OK || lv_fs_tell(&f, &end) != LV_FS_RES_OK ||
            end > max_size || lv_fs_seek(&f, 0, LV_FS_SEEK_SET) != LV_FS_RES_OK) {
            lv_fs_close(&f);
            return LV_IMG_DEC_ERR_SIZE;
        }
        uint8_t* buf = end ? (uint8_t*)malloc(end) : nullptr;
        if (end && !buf) {
            lv_fs_close(&f);
            return LV_IMG_DEC_ERR_NO_MEM;
        }
        uint32_t br = 0;
        lv_fs_res_t r = end ? lv_fs_read(&f, buf, end, &br) : LV_FS_RES_OK;
        lv_fs_close(&f);
        // A read that succeeds but delivers fewer bytes than the measured size counts as a
        // failure, so a caller never gets a partly filled buffer.
        if (r != LV_FS_RES_OK || br != end) {
            free(buf);
            return LV_IMG_DEC_ERR_READ;
        }
        *data = buf;
        *size = end;
        return LV_IMG_DEC_OK;
    }
    FILE* f = fopen(path, "rb");
    if (!f) return LV_IMG_DEC_ERR_NO_FILE;
    struct stat st;
    // fopen can succeed on a directory or a pipe, whose size means nothing here, so only regular
    // files pass. The negative test must precede the cast to unsigned.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || (uint64_t)st.st_size > max_size) {
        fclose(f);
        return LV_IMG_DEC_ERR_SIZE;
    }
    size_t n = (size_t)st.st_size;
    uint8_t* buf = n ? (uint8_t*)malloc(n) : nullptr;
    if (n && !buf) {
        fclose(f);
        return LV_IMG_DEC_ERR_NO_MEM;
    }
    size_t got = n ? fread(buf, 1, n, f) : 0;
    fclose(f);
    if (got != n) {
        free(buf);
        return LV_IMG_DEC_ERR_READ;
    }
    *data = buf;
    *size = n;
    return LV_IMG_DEC_OK;
}

int lv_img_decode_file(const char* path, lv_img_dsc_t** out) {
    *out = nullptr;
    uint8_t* buf;
    size_t n;
    /* Above the PNG and BMP limit JPEG is the only candidate; its own limit is the pixel size. */
    int r = lv_img_read_file(path, 64u * 1024 * 1024, &buf, &n);
    if (r != LV_IMG_DEC_OK) return r;
    r = lv_img_decode_mem(buf, n, out);
    // The decoders write into pixel memory of their own, so the file bytes can go whether decoding
    // worked or not. For an empty file buf is null and the result is LV_IMG_DEC_ERR_INVALID.
    free(buf);
    return r;
}

/* ---------------------------------------------------------------- file-source decoder */

namespace {
// One cache slot. A null img marks it as free; otherwise the slot owns the picture and last_use
// tells how recently it was asked for.
struct cache_entry_t {
    std::string path;
    lv_img_dsc_t* img = nullptr;
    uint32_t last_use = 0;
};
constexpr size_t cache_size = 4;
cache_entry_t cache[cache_size];
uint32_t use_counter;

/* The decoded picture of a file source, decoding it on first use (GUI thread only). */
lv_img_dsc_t* cached(const char* path) {
    // Paths are compared as text, so two spellings of one file take two slots and are decoded
    // twice.
    for (auto& e : cache)
        if (e.img && e.path == path) {
            e.last_use = ++use_counter;
            return e.img;
        }
    lv_img_dsc_t* img;
    // A failure is not remembered: a missing or broken file is tried again at the next request.
    if (lv_img_decode_file(path, &img) != LV_IMG_DEC_OK) return nullptr;
    // Picks a free slot or the one with the smallest last_use. From a fresh cache the slots fill
    // from the last to the first, and the fifth file then replaces the least recently used
    // picture.
    cache_entry_t* victim = &cache[0];
    for (auto& e : cache)
        if (!e.img || e.last_use < victim->last_use) victim = &e;
    lv_img_dsc_free(victim->img);
    victim->img = img;
    victim->path = path;
    victim->last_use = ++use_counter;
    return img;
}

// Even asking for the size decodes the whole file. The picture stays cached, so a file_open that
// follows normally finds it there.
lv_res_t file_info(lv_img_decoder_t*, const void* src, lv_img_header_t* header) {
    if (lv_img_src_get_type(src) != LV_IMG_SRC_FILE) return LV_RES_INV;
    lv_img_dsc_t* img = cached((const char*)src);
    if (!img) return LV_RES_INV;
    *header = img->header;
    return LV_RES_OK;
}

// Lends the cached pixels without copying; they last only as long as the slot keeps this picture.
// The source type is not tested here, so src must be a file path.
lv_res_t file_open(lv_img_decoder_t*, lv_img_decoder_dsc_t* dsc) {
    lv_img_dsc_t* img = cached((const char*)dsc->src);
    if (!img) return LV_RES_INV;
    dsc->header = img->header;
    dsc->img_data = img->data;
    return LV_RES_OK;
}

// Only drops the reference, as the pixels belong to the cache.
void file_close(lv_img_decoder_t*, lv_img_decoder_dsc_t* dsc) { dsc->img_data = nullptr; }
}  // namespace

// The static handle makes repeated calls harmless, which matters because several init names lead
// here. If creation fails it stays null and the next call tries again.
void lv_img_file_decoder_init(void) {
    static lv_img_decoder_t* dec;
    if (dec) return;
    dec = lv_img_decoder_create();
    if (!dec) return;
    lv_img_decoder_set_info_cb(dec, file_info);
    lv_img_decoder_set_open_cb(dec, file_open);
    lv_img_decoder_set_close_cb(dec, file_close);
}

// Frees the pixels at once, so pointers that file_open lent out for this source must no longer be
// used. A non-null source that is not a file matches no entry.
void lv_img_cache_invalidate_src(const void* src) {
    for (auto& e : cache) {
        if (!e.img) continue;
        if (src && (lv_img_src_get_type(src) != LV_IMG_SRC_FILE || e.path != (const char*)src)) continue;
        lv_img_dsc_free(e.img);
        e.img = nullptr;
        e.path.clear();
    }
}
