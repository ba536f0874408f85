/* The framebuffer display driver over stand-in framebuffers: clipping, the two back buffers, the flush thread
 * and its pacing, refused geometries. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "lvgl_additions/lv_fbdev.h"
#include "platform/fb_device.h"
#include "platform/platform.h"
#include "tests/method/fs_test_dir.h"
#include "tests/wait_until.h"

namespace test_fbdev {
namespace {

using clock_type = std::chrono::steady_clock;

/* A framebuffer whose geometry, vertical sync and mapping a test chooses; it records its calls. */
class fake_fb : public plat::fb_device {
  public:
    uint32_t xres = 1280, yres = 800, bpp = 32, line_length = 5120, smem_len = FBDEV_BUF_SIZE;
    int vsync_failures = 0; /* the first n waits fail */

    int open_dev() override {
        std::lock_guard<std::mutex> lk(m);
        opens.push_back(clock_type::now());
        return 0;
    }
    int get_fix(struct fb_fix_screeninfo* f) override {
        memset(f, 0, sizeof(*f));
        f->smem_len = smem_len;
        f->line_length = line_length;
        return 0;
    }
    int get_var(struct fb_var_screeninfo* v) override {
        memset(v, 0, sizeof(*v));
        v->xres = xres;
        v->yres = yres;
        v->bits_per_pixel = bpp;
        return 0;
    }
    int wait_vsync() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> lk(m);
        if (vsync_failures > 0) {
            vsync_failures--;
            errno = ENOTTY;
            return -1;
        }
        return 0;
    }
    int map(size_t len) override {
        std::lock_guard<std::mutex> lk(m);
        mem.assign(len, 0xAB);
        return 0;
    }
    void write(size_t offset, const void* src, size_t len) override {
        std::lock_guard<std::mutex> lk(m);
        ASSERT_LE(offset + len, mem.size()) << "copied past the mapping";
        memcpy(mem.data() + offset, src, len);
        writes++;
    }
    void clear() override {
        std::lock_guard<std::mutex> lk(m);
        std::fill(mem.begin(), mem.end(), 0);
    }
    void close_dev() override {}

    size_t opened() {
        std::lock_guard<std::mutex> lk(m);
        return opens.size();
    }
    int write_count() {
        std::lock_guard<std::mutex> lk(m);
        return writes;
    }

    std::mutex m;
    std::vector<clock_type::time_point> opens;
    std::vector<uint8_t> mem;
    int writes = 0;
};

uint32_t px_of(const uint8_t* buf, int x, int y) {
    uint32_t v;
    memcpy(&v, buf + ((size_t)y * 1280 + (size_t)x) * 4, 4);
    return v;
}

/* Pixels of buf that differ from 0 (the black start). */
size_t lit(const uint8_t* buf) {
    size_t n = 0;
    for (size_t i = 0; i < FBDEV_BUF_SIZE; i += 4) n += memcmp(buf + i, "\0\0\0\0", 4) != 0;
    return n;
}

class fbdev : public ::testing::Test {
  protected:
    void SetUp() override {
        lv_disp_draw_buf_init(&db, nullptr, nullptr, 0);
        lv_disp_drv_init(&drv);
        drv.draw_buf = &db;
    }
    void TearDown() override {
        fbdev_shutdown();
        fbdev_set_device(nullptr);
    }
    void start(plat::fb_device& dev) {
        fbdev_set_device(&dev);
        ASSERT_EQ(fbdev_init(), 0);
    }
    /* A flush of area with every pixel of the colour buffer set to c (the buffer is the area's size). */
    void flush(lv_area_t a, uint32_t c) {
        size_t n = (size_t)lv_area_get_width(&a) * (size_t)lv_area_get_height(&a);
        colors.assign(n, lv_color_t{});
        for (auto& p : colors) p.full = c;
        db.flushing = 1;
        fbdev_flush(&drv, &a, colors.data());
        EXPECT_EQ(db.flushing, 0) << "the flush was not reported ready";
    }
    const uint8_t* shown() { return fbdev_get_buf(fbdev_get_cur() ? 1 : 2); }

    lv_disp_draw_buf_t db{};
    lv_disp_drv_t drv{};
    std::vector<lv_color_t> colors;
    /* The devices outlive the driver's thread, which TearDown ends. */
    fake_fb fake;
    plat::fb_host host;
};

TEST_F(fbdev, areas_off_screen_change_nothing_and_the_rest_is_clipped) {
    start(fake);
    const lv_area_t off[] = {{-20, 0, -1, 10}, {0, -20, 10, -1}, {1280, 0, 1300, 10}, {0, 800, 10, 820}};
    for (const lv_area_t& a : off) {
        flush(a, 0xFFFFFFFF);
        EXPECT_EQ(fbdev_get_cur(), 0) << a.x1 << "," << a.y1;
        EXPECT_EQ(lit(fbdev_get_buf(1)) + lit(fbdev_get_buf(2)), 0u);
    }
    /* 16 x 16 pixels given, the clipped 6 x 6 taken row after row with a stride of 6. */
    lv_area_t a = {-10, -10, 5, 5};
    colors.assign(16 * 16, lv_color_t{});
    for (size_t i = 0; i < colors.size(); i++) colors[i].full = 0xFF000000u | (uint32_t)(i + 1);
    fbdev_flush(&drv, &a, colors.data());
    EXPECT_EQ(fbdev_get_cur(), 1);
    EXPECT_EQ(lit(shown()), 36u);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) EXPECT_EQ(px_of(shown(), x, y), 0xFF000000u | (uint32_t)(y * 6 + x + 1));
}

TEST_F(fbdev, each_flush_shows_the_other_buffer_over_a_copy_of_the_last_frame) {
    start(fake);
    flush({0, 0, 9, 9}, 0xFF112233);
    EXPECT_EQ(fbdev_get_cur(), 1);
    EXPECT_EQ(fbdev_get_fb(), fbdev_get_buf(1));
    EXPECT_EQ(px_of(fbdev_get_fb(), 5, 5), 0xFF112233u);
    flush({20, 0, 29, 9}, 0xFF445566);
    EXPECT_EQ(fbdev_get_cur(), 0);
    /* The second frame carries the first one's area too; the first buffer still holds the first frame. */
    EXPECT_EQ(px_of(fbdev_get_buf(2), 5, 5), 0xFF112233u);
    EXPECT_EQ(px_of(fbdev_get_buf(2), 25, 5), 0xFF445566u);
    EXPECT_EQ(px_of(fbdev_get_buf(1), 25, 5), 0u);
    EXPECT_EQ(lit(fbdev_get_buf(1)), 100u);
}

/* The flush brings over only what the previous flush drew: after any run of areas (some overlapping, some
 * whole rows, some clipped, none wholly off the screen) the shown buffer is every area painted in order and the hidden one is that frame
 * without the last area. */
TEST_F(fbdev, every_frame_holds_all_areas_drawn_so_far) {
    start(fake);
    std::vector<uint32_t> model(1280 * 800, 0), before;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (uint32_t i = 0; i < 40; i++) {
        lv_area_t a;
        a.x1 = (lv_coord_t)next(1280) - 10;
        a.y1 = (lv_coord_t)next(800) - 10;
        a.x2 = i % 7 == 0 ? a.x1 + 1400 : a.x1 + 10 + (lv_coord_t)next(300);
        a.y2 = a.y1 + 10 + (lv_coord_t)next(200);
        if (i % 7 == 0) a.x1 = -5;
        const uint32_t c = 0xFF000000u | (i + 1) * 0x010203u;
        before = model;
        for (lv_coord_t y = LV_MAX(a.y1, 0); y <= LV_MIN(a.y2, 799); y++)
            for (lv_coord_t x = LV_MAX(a.x1, 0); x <= LV_MIN(a.x2, 1279); x++) model[(size_t)y * 1280 + x] = c;
        flush(a, c);
        const uint8_t* hidden = fbdev_get_buf(fbdev_get_cur() ? 2 : 1);
        ASSERT_EQ(memcmp(shown(), model.data(), FBDEV_BUF_SIZE), 0) << "flush " << i;
        ASSERT_EQ(memcmp(hidden, before.data(), FBDEV_BUF_SIZE), 0) << "flush " << i;
    }
}

/* An area drawn again over itself, or over a larger area, brings nothing over; the frames stay whole when the
 * next area covers the last one, lies inside it, beside it, or is one drawn with offsets. */
TEST_F(fbdev, an_area_covering_the_last_one_keeps_every_frame_whole) {
    start(fake);
    std::vector<uint32_t> model(1280 * 800, 0), before;
    const struct {
        lv_area_t a;
        uint32_t xoff, yoff;
    } steps[] = {
        {{100, 100, 850, 520}, 0, 0},  {{100, 100, 850, 520}, 0, 0}, {{90, 95, 860, 530}, 0, 0},
        {{200, 200, 300, 300}, 0, 0},  {{90, 95, 860, 530}, 0, 0},   {{90, 95, 500, 300}, 0, 0},
        {{0, 600, 1279, 640}, 0, 0},
        {{10, 610, 1270, 630}, 0, 0},  {{0, 600, 1279, 640}, 0, 0},  {{40, 40, 99, 99}, 0, 0},
        {{40, 40, 99, 99}, 4, 3},      {{0, 0, 1279, 799}, 0, 0},    {{5, 5, 20, 20}, 0, 0},
    };
    uint32_t c = 0xFF000000u;
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
        const lv_area_t& a = steps[i].a;
        fbdev_set_offset(steps[i].xoff, steps[i].yoff);
        c += 0x010305u;
        before = model;
        for (lv_coord_t y = a.y1; y <= a.y2; y++)
            for (lv_coord_t x = a.x1; x <= a.x2; x++)
                model[(size_t)(y + (lv_coord_t)steps[i].yoff) * 1280 + x + (lv_coord_t)steps[i].xoff] = c;
        flush(a, c);
        const uint8_t* hidden = fbdev_get_buf(fbdev_get_cur() ? 2 : 1);
        ASSERT_EQ(memcmp(shown(), model.data(), FBDEV_BUF_SIZE), 0) << "flush " << i;
        ASSERT_EQ(memcmp(hidden, before.data(), FBDEV_BUF_SIZE), 0) << "flush " << i;
    }
    fbdev_set_offset(0, 0);
}

TEST_F(fbdev, the_framebuffer_gets_the_newest_frame_after_the_next_sync) {
    plat::fb_host& fb = host;
    start(fb);
    ASSERT_TRUE(fbdev_wait_shown(test_wait::ms(1000)));
    flush({0, 0, 1279, 799}, 0xFF0000FF);
    ASSERT_TRUE(fbdev_wait_shown(test_wait::ms(1000)));
    EXPECT_EQ(fb.snapshot()[800 * 1280 - 1], 0xFF0000FFu);
    /* Two flushes before the thread's next poll leave the index where it was; the counter still brings the
     * second frame to the screen. */
    flush({0, 0, 1279, 799}, 0xFF00FF00);
    flush({0, 0, 1279, 799}, 0xFFFF0000);
    EXPECT_EQ(fbdev_get_cur(), 1);
    ASSERT_TRUE(fbdev_wait_shown(test_wait::ms(1000)));
    std::vector<uint32_t> px = fb.snapshot();
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[640 * 1280 + 700], 0xFFFF0000u);
}

TEST_F(fbdev, without_vertical_sync_the_start_retries_at_most_ten_times_a_second) {
    fake_fb& fb = fake;
    fb.vsync_failures = 4;
    testing::internal::CaptureStderr();
    start(fb);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(fb.opened(), 5u);
    for (size_t i = 1; i < fb.opens.size(); i++)
        EXPECT_GE(fb.opens[i] - fb.opens[i - 1], std::chrono::milliseconds(100)) << "attempt " << i;
    size_t first = err.find("VSync failed.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(err.find("VSync failed.", first + 1), std::string::npos) << "reported more than once: " << err;
}

struct geometry_case {
    const char* name;
    uint32_t xres, yres, bpp, line_length, smem_len;
};

TEST_F(fbdev, a_framebuffer_of_another_geometry_gets_no_thread_and_no_copy) {
    const geometry_case cases[] = {
        {"640x480", 640, 480, 32, 2560, 640 * 480 * 4},
        {"16 bits", 1280, 800, 16, 2560, 1280 * 800 * 2},
        {"long lines", 1280, 800, 32, 5632, 5632 * 800},
        {"short mapping", 1280, 800, 32, 5120, FBDEV_BUF_SIZE - 4096},
    };
    for (const geometry_case& c : cases) {
        fake_fb fb;
        fb.xres = c.xres, fb.yres = c.yres, fb.bpp = c.bpp, fb.line_length = c.line_length, fb.smem_len = c.smem_len;
        fbdev_set_device(&fb);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fbdev_init(), -1) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("no picture"), std::string::npos) << c.name;
        flush({0, 0, 99, 99}, 0xFFFFFFFF);
        EXPECT_EQ(fbdev_get_cur(), 0) << c.name;
        EXPECT_EQ(fb.mem.size(), 0u) << c.name << ": mapped";
        EXPECT_EQ(fb.write_count(), 0) << c.name;
        fbdev_shutdown();
    }
}

/* The board form over a plain file where the framebuffer node belongs: the open works, the first query does
 * not, and the driver stays without a picture. */
TEST_F(fbdev, a_plain_file_for_the_board_framebuffer_gets_no_thread) {
    fs_test_dir dir;
    const std::string saved = plat::root();
    plat::set_root(dir.root());
    dir.file("dev/fb0", std::string(4096, '\0'));
    plat::fb_board board("/dev/fb0");
    fbdev_set_device(&board);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fbdev_init(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error reading fixed information"), std::string::npos);
    flush({0, 0, 99, 99}, 0xFFFFFFFF);
    EXPECT_EQ(fbdev_get_cur(), 0) << "a flush thread would have shown a buffer";
    fbdev_shutdown();
    fbdev_set_device(nullptr);
    plat::set_root(saved);
}

TEST_F(fbdev, offsets_never_move_a_row_past_the_back_buffer) {
    start(fake);
    fbdev_set_offset(0, 795);
    flush({0, 0, 1279, 799}, 0xFFFFFFFF);
    /* Rows 0 to 4 land on the last five lines; the rest would lie past the buffer and are left out. */
    EXPECT_EQ(lit(shown()), 5u * 1280u);
    EXPECT_EQ(px_of(shown(), 0, 795), 0xFFFFFFFFu);
    uint32_t w = 0, h = 0;
    fbdev_get_sizes(&w, &h);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 800u);
}

/* Flushes of alternating colours as fast as the test can, against the thread: every frame that reaches the
 * framebuffer is one colour (run under ThreadSanitizer too). */
TEST_F(fbdev, frames_reach_the_framebuffer_whole_however_fast_flushes_come) {
    plat::fb_host& fb = host;
    std::atomic<int> frames{0}, mixed{0};
    fb.set_observer([&](const uint32_t* px, size_t n) {
        frames++;
        for (size_t i = 1; i < n; i++)
            if (px[i] != px[0]) {
                mixed++;
                return;
            }
    });
    start(fb);
    auto end = clock_type::now() + std::chrono::milliseconds(600);
    for (uint32_t k = 0; clock_type::now() < end; k++) flush({0, 0, 1279, 799}, k % 2 ? 0xFFFF00FFu : 0xFF00FF00u);
    ASSERT_TRUE(fbdev_wait_shown(test_wait::ms(1000)));
    fbdev_shutdown();
    fb.set_observer(nullptr);
    EXPECT_GE(frames.load(), 3);
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace test_fbdev
