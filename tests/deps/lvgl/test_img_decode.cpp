/* Image decoding from small fixture files (made by fixtures/make_fixtures.py) and the "S" drive. */
#include <gtest/gtest.h>

#include <string>

#include "lvgl.h"

namespace test_img_decode {
namespace {

// Feeds small image files to the decoder and checks result codes, headers and pixel values. Three
// routes are covered: straight from a path, from a buffer in memory, and through LVGL's own file
// and decoder calls with an "S:" path. The table-driven suite looks at codes and sizes, while the
// later tests read single pixels through a shared helper. A successful decode hands the caller an
// image that must go back through lv_img_dsc_free; a failed one must leave a null pointer.
std::string fx(const char* name) { return std::string(LVT_FIXTURES) + "/" + name; }

// One row of the table below. For a row with an error code the test returns before it compares w,
// h and cf, so they are zeros there.
struct decode_case_t {
    const char* file;
    int code;
    uint32_t w, h, cf;
};

class img_decode : public ::testing::TestWithParam<decode_case_t> {};

TEST_P(img_decode, result_code_size_and_format) {
    const decode_case_t& c = GetParam();
    lv_img_dsc_t* img = nullptr;
    int r = lv_img_decode_file(fx(c.file).c_str(), &img);
    EXPECT_EQ(r, c.code) << c.file;
    if (c.code != LV_IMG_DEC_OK) {
        EXPECT_EQ(img, nullptr);
        return;
    }
    // Stops the test here on a null image, because the header checks below dereference it.
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->header.w, c.w);
    EXPECT_EQ(img->header.h, c.h);
    EXPECT_EQ(img->header.cf, c.cf);
    EXPECT_EQ(img->header.always_zero, 0u);
    // Both colour formats take 4 bytes a pixel without row padding: the 3 x 2 picture gives 24
    // bytes, the 8 x 8 JPEG 256.
    EXPECT_EQ(img->data_size, c.w * c.h * 4);
    lv_img_dsc_free(img);
}

INSTANTIATE_TEST_SUITE_P(
    fixtures, img_decode,
    ::testing::Values(decode_case_t{"rgb24.bmp", 0, 3, 2, LV_IMG_CF_TRUE_COLOR_ALPHA},
                      decode_case_t{"bgra32.bmp", 0, 2, 2, LV_IMG_CF_TRUE_COLOR_ALPHA},
                      decode_case_t{"rgb565.bmp", 0, 1, 1, LV_IMG_CF_TRUE_COLOR_ALPHA},
                      decode_case_t{"rgb555.bmp", 0, 1, 1, LV_IMG_CF_TRUE_COLOR_ALPHA},
                      /* Self-consistent header whose rows run past the file: refused, nothing read. */
                      decode_case_t{"huge_header.bmp", LV_IMG_DEC_ERR_INVALID, 0, 0, 0},
                      decode_case_t{"short_rows.bmp", LV_IMG_DEC_ERR_INVALID, 0, 0, 0},
                      decode_case_t{"wide.bmp", LV_IMG_DEC_ERR_TOO_LARGE, 0, 0, 0},
                      decode_case_t{"truncated.bmp", LV_IMG_DEC_ERR_SIZE, 0, 0, 0},
                      decode_case_t{"rgba.png", 0, 3, 2, LV_IMG_CF_TRUE_COLOR_ALPHA},
                      decode_case_t{"grey.png", 0, 2, 2, LV_IMG_CF_TRUE_COLOR_ALPHA},
                      decode_case_t{"palette.png", 0, 2, 1, LV_IMG_CF_TRUE_COLOR_ALPHA},
                      decode_case_t{"wide.png", LV_IMG_DEC_ERR_TOO_LARGE, 0, 0, 0},
                      decode_case_t{"truncated.png", LV_IMG_DEC_ERR_INVALID, 0, 0, 0},
                      decode_case_t{"blue.jpg", 0, 8, 8, LV_IMG_CF_TRUE_COLOR},
                      decode_case_t{"grey.jpg", 0, 8, 8, LV_IMG_CF_TRUE_COLOR},
                      decode_case_t{"limit.jpg", 0, 2047, 8, LV_IMG_CF_TRUE_COLOR},
                      decode_case_t{"wide.jpg", LV_IMG_DEC_ERR_TOO_LARGE, 0, 0, 0},
                      decode_case_t{"truncated.jpg", LV_IMG_DEC_ERR_READ, 0, 0, 0},
                      decode_case_t{"not_an_image.bin", LV_IMG_DEC_ERR_INVALID, 0, 0, 0},
                      decode_case_t{"missing.png", LV_IMG_DEC_ERR_NO_FILE, 0, 0, 0}));

// Copies the pixel with memcpy, so the data needs no 4-byte alignment. In a picture 3 wide, (2, 1)
// is at byte (1 * 3 + 2) * 4 = 20. The coordinates are not checked, so they must lie inside the
// picture, and the value order assumes a little-endian host.
uint32_t px(const lv_img_dsc_t* img, uint32_t x, uint32_t y) {
    uint32_t v;
    memcpy(&v, img->data + ((size_t)y * img->header.w + x) * 4, 4);
    return v; /* 0xAARRGGBB from the bytes blue, green, red, alpha */
}

TEST(img_decode_pixels, every_format_gives_blue_green_red_alpha_top_row_first) {
    lv_img_dsc_t* img;
    ASSERT_EQ(lv_img_decode_file(fx("rgb24.bmp").c_str(), &img), 0);
    // A 24-bit file stores no alpha; the decoder has to fill in 0xFF.
    EXPECT_EQ(px(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(px(img, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(px(img, 2, 1), 0xFF808080u);
    lv_img_dsc_free(img);

    ASSERT_EQ(lv_img_decode_file(fx("bgra32.bmp").c_str(), &img), 0);
    /* The bottom row is stored first: the file's second row is the picture's top. */
    EXPECT_EQ(px(img, 0, 0), 0x0C0B0A09u);
    // Bottom right is the second pixel of the row stored first, with the bytes 05 06 07 08.
    EXPECT_EQ(px(img, 1, 1), 0x08070605u);
    lv_img_dsc_free(img);

    ASSERT_EQ(lv_img_decode_file(fx("rgb565.bmp").c_str(), &img), 0);
    // A full 5-bit red must widen to 255; a plain shift by 3 would give 248.
    EXPECT_EQ(px(img, 0, 0), 0xFFFF0000u);
    lv_img_dsc_free(img);
    ASSERT_EQ(lv_img_decode_file(fx("rgb555.bmp").c_str(), &img), 0);
    EXPECT_EQ(px(img, 0, 0), 0xFF00FF00u);
    lv_img_dsc_free(img);

    ASSERT_EQ(lv_img_decode_file(fx("rgba.png").c_str(), &img), 0);
    EXPECT_EQ(px(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(px(img, 1, 0) >> 24, 128u);
    EXPECT_EQ(px(img, 0, 1), 0xFF0A141Eu);
    lv_img_dsc_free(img);

    ASSERT_EQ(lv_img_decode_file(fx("palette.png").c_str(), &img), 0);
    EXPECT_EQ(px(img, 1, 0), 0xFFC86432u);
    lv_img_dsc_free(img);

    ASSERT_EQ(lv_img_decode_file(fx("blue.jpg").c_str(), &img), 0);
    // JPEG is lossy, so a pixel in the middle is held to ranges instead of an exact blue.
    uint32_t b = px(img, 4, 4);
    EXPECT_EQ(b >> 24, 0xFFu);
    EXPECT_GT(b & 0xFF, 240u);
    EXPECT_LT((b >> 16) & 0xFF, 16u);
    lv_img_dsc_free(img);
}

TEST(img_decode_pixels, memory_input_is_checked_against_its_length) {
    uint8_t* data;
    size_t n;
    ASSERT_EQ(lv_img_read_file(fx("rgb24.bmp").c_str(), 1 << 20, &data, &n), 0);
    lv_img_dsc_t* img;
    /* Any shorter length fails the header sums and is never read past. */
    for (size_t len = 0; len < n; len++) {
        // The first call gets an uninitialised img, so the null check below passes reliably only
        // if the decoder clears the pointer itself on failure.
        EXPECT_NE(lv_img_decode_mem(data, len, &img), 0) << len;
        EXPECT_EQ(img, nullptr);
    }
    EXPECT_EQ(lv_img_decode_mem(data, n, &img), 0);
    lv_img_dsc_free(img);
    free(data);
    // The file has 78 bytes, over the cap of 10. data still holds the freed address, so the null
    // check shows that the failing call overwrote it.
    EXPECT_EQ(lv_img_read_file(fx("rgb24.bmp").c_str(), 10, &data, &n), LV_IMG_DEC_ERR_SIZE);
    EXPECT_EQ(data, nullptr);
}

TEST(fs_stdio, s_drive_reads_files_and_serves_the_image_decoder) {
    // The library comes first, then the drive, then the decoder, whose "S:" sources are opened
    // through that drive.
    lv_init();
    lv_fs_stdio_init();
    lv_img_file_decoder_init();
    std::string path = "S:" + fx("rgb24.bmp");
    lv_fs_file_t f;
    ASSERT_EQ(lv_fs_open(&f, path.c_str(), LV_FS_MODE_RD), LV_FS_RES_OK);
    char magic[2];
    uint32_t br = 0;
    EXPECT_EQ(lv_fs_read(&f, magic, 2, &br), LV_FS_RES_OK);
    EXPECT_EQ(br, 2u);
    EXPECT_EQ(memcmp(magic, "BM", 2), 0);
    EXPECT_EQ(lv_fs_seek(&f, 0, LV_FS_SEEK_END), LV_FS_RES_OK);
    uint32_t pos = 0;
    EXPECT_EQ(lv_fs_tell(&f, &pos), LV_FS_RES_OK);
    // 54 bytes of headers plus two rows of 12: three pixels take 9 bytes, padded to a multiple of
    // 4.
    EXPECT_EQ(pos, 78u);
    EXPECT_EQ(lv_fs_close(&f), LV_FS_RES_OK);
    EXPECT_NE(lv_fs_open(&f, "Q:/nowhere", LV_FS_MODE_RD), LV_FS_RES_OK);
    EXPECT_NE(lv_fs_open(&f, ("S:" + fx("missing.bmp")).c_str(), LV_FS_MODE_RD), LV_FS_RES_OK);
    EXPECT_STREQ(lv_fs_get_ext("S:/a/b.c/pic.PNG"), "PNG");
    // The dot belongs to a directory name, so there is no extension to return.
    EXPECT_STREQ(lv_fs_get_ext("S:/a.b/noext"), "");

    lv_img_header_t h;
    ASSERT_EQ(lv_img_decoder_get_info(path.c_str(), &h), LV_RES_OK);
    EXPECT_EQ(h.w, 3u);
    EXPECT_EQ(h.h, 2u);
    lv_img_decoder_dsc_t d;
    ASSERT_EQ(lv_img_decoder_open(&d, path.c_str(), lv_color_black(), 0), LV_RES_OK);
    ASSERT_NE(d.img_data, nullptr);
    uint32_t first;
    memcpy(&first, d.img_data, 4);
    // Same top-left red pixel as in the direct decode, so both routes agree on byte order and row
    // order.
    EXPECT_EQ(first, 0xFFFF0000u);
    lv_img_decoder_close(&d);
    EXPECT_EQ(lv_img_decoder_get_info(("S:" + fx("huge_header.bmp")).c_str(), &h), LV_RES_INV);
    // In LVGL a null source clears the whole image cache, so later tests do not meet an entry made
    // here.
    lv_img_cache_invalidate_src(nullptr);
}

}  // namespace
}  // namespace test_img_decode
