/* The framebuffer display driver: two back buffers, the front-buffer index, and the flush thread. */
#include "lvgl_additions/lv_fbdev.h"

#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fb_device.h"

/*********************
 *      DEFINES
 *********************/
namespace {
constexpr uint32_t SCREEN_W = 1280;
constexpr uint32_t SCREEN_H = 800;
constexpr uint32_t LINE_LENGTH = SCREEN_W * 4;
constexpr uint32_t BUF_PX = FBDEV_BUF_SIZE / 4;
constexpr auto POLL = std::chrono::milliseconds(10);
constexpr auto VSYNC_RETRY = std::chrono::milliseconds(100);

/*********************
 *  STATIC VARIABLES
 *********************/
plat::fb_device* device_set;  /* the device a test installed, or null */
plat::fb_device* dev;         /* the device in use after fbdev_init */
struct fb_fix_screeninfo finfo;
struct fb_var_screeninfo vinfo;
bool fbp;                     /* the framebuffer is mapped */
uint64_t screensize;

alignas(64) uint8_t buf1_1x[FBDEV_BUF_SIZE];
alignas(64) uint8_t buf2_1x[FBDEV_BUF_SIZE];
/* 1: buf1_1x is on show and the next flush draws into buf2_1x; 0: the reverse. */
std::atomic<int> fbcur{0};
/* Counts flushes, so the thread sees every new frame, also two that leave fbcur where it was. */
std::atomic<uint32_t> frames{0};
/* Held by the thread while it copies the buffer on show and by a flush while it writes the back buffer: a
 * flush that falls within a copy waits for it instead of overwriting the frame being copied. */
std::mutex buf_lock;

/* The rectangle the last flush drew, in buffer columns and rows (the area moved by the offsets; empty at
 * first): the hidden buffer holds the frame before the one on show, so this is all a flush must bring over
 * before it draws its own area, and none of it when its own area covers it (a chart redrawn over and over). */
struct rect_t {
    int64_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool empty() const { return x2 < x1 || y2 < y1; }
    bool covers(const rect_t& o) const { return x1 <= o.x1 && y1 <= o.y1 && x2 >= o.x2 && y2 >= o.y2; }
};
rect_t drawn;

/* Buffer pixel of column x, row y of a rect_t. */
uint64_t at_of(int64_t x, int64_t y) { return (uint64_t)x + (uint64_t)y * (finfo.line_length / 4); }

/* The flush count of the frame last copied to the framebuffer. */
uint32_t frames_shown;
std::mutex shown_mutex;
std::condition_variable shown_cv;

std::thread flush_thread;
std::atomic<bool> stop{false};
std::mutex stop_mutex;
std::condition_variable stop_cv;

/*********************
 *  STATIC FUNCTIONS
 *********************/
uint8_t* shown_buf(int cur) { return cur ? buf1_1x : buf2_1x; }

/* Sleeps for d unless the driver is being shut down; false when it is. */
bool pause_for(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lk(stop_mutex);
    return !stop_cv.wait_for(lk, d, [] { return stop.load(); });
}

/* Sleeps until a frame newer than seen is flushed or the driver is being shut down; false when it is. The
 * flush count changes under stop_mutex, so no flush is missed between the test and the wait. */
bool wait_frame(uint32_t seen) {
    std::unique_lock<std::mutex> lk(stop_mutex);
    stop_cv.wait(lk, [seen] { return stop.load() || frames.load() != seen; });
    return !stop.load();
}

/* Copies the frame on show; returns its flush count. */
uint32_t copy_frame(void) {
    uint32_t seen;
    {
        std::lock_guard<std::mutex> lk(buf_lock);
        seen = frames.load();
        dev->write(0, shown_buf(fbcur.load()), FBDEV_BUF_SIZE);
    }
    {
        std::lock_guard<std::mutex> lk(shown_mutex);
        frames_shown = seen;
    }
    shown_cv.notify_all();
    return seen;
}

void thread_main(void) {
    prctl(PR_SET_NAME, "fbdev_flush_thread");
    while (!stop.load()) {
        if (dev->wait_vsync() != 0) {
            printf("VSync failed.\n");
            fflush(stdout);
        }
        uint32_t seen = copy_frame();
        /* At most one copy per POLL, however often the GUI flushes; then asleep until the next flush
         * (looking every POLL kept a held, unchanging screen waking this thread 100 times a second). */
        if (!pause_for(POLL)) return;
        if (!wait_frame(seen)) return;
    }
}

/* The screen the driver is built for; anything else would be copied past or drawn out of place. */
bool geometry_ok(void) {
    bool ok = vinfo.xres == SCREEN_W && vinfo.yres == SCREEN_H &&
              (vinfo.bits_per_pixel == 32 || vinfo.bits_per_pixel == 24) && finfo.line_length == LINE_LENGTH &&
              finfo.smem_len >= FBDEV_BUF_SIZE;
    if (!ok)
        fprintf(stderr,
                "Error: framebuffer %ux%u at %u bits, line %u bytes, %u bytes: not 1280x800 at 32 bits, no picture\n",
                vinfo.xres, vinfo.yres, vinfo.bits_per_pixel, finfo.line_length, finfo.smem_len);
    return ok;
}

/* Steps 1 to 4 of the start: open and read the device until a vertical sync succeeds. */
bool open_with_vsync(void) {
    bool reported = false;
    for (;;) {
        if (dev->open_dev() != 0) {
            perror("Error: cannot open framebuffer device");
            return false;
        }
        if (dev->get_fix(&finfo) != 0) {
            perror("Error reading fixed information");
            return false;
        }
        if (dev->get_var(&vinfo) != 0) {
            perror("Error reading variable information");
            return false;
        }
        if (dev->wait_vsync() == 0) return true;
        /* No picture without vertical sync: try again, reporting it once and at most ten times a second. */
        if (!reported) perror("VSync failed.\n");
        reported = true;
        dev->close_dev();
        if (!pause_for(VSYNC_RETRY)) return false;
    }
}
}  // namespace

/*********************
 *  GLOBAL FUNCTIONS
 *********************/
int fbdev_init(void) {
    dev = device_set ? device_set : &plat::fb_default();
    if (!open_with_vsync()) return -1;
    if (!geometry_ok()) return -1;
    screensize = finfo.smem_len;
    if (dev->map(screensize) != 0) {
        perror("Error: failed to map framebuffer device to memory");
        return -1;
    }
    dev->clear();
    fbp = true;
    stop.store(false);
    flush_thread = std::thread(thread_main);
    return 0;
}

void fbdev_flush(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* color_p) {
    int32_t xres = (int32_t)vinfo.xres, yres = (int32_t)vinfo.yres;
    if (!fbp || area->x2 < 0 || area->y2 < 0 || area->x1 >= xres || area->y1 >= yres) {
        lv_disp_flush_ready(drv);
        return;
    }
    int32_t x1 = LV_MAX(area->x1, 0), y1 = LV_MAX(area->y1, 0);
    int32_t x2 = LV_MIN(area->x2, xres - 1), y2 = LV_MIN(area->y2, yres - 1);
    uint32_t w = (uint32_t)(x2 - x1 + 1);
    if (vinfo.bits_per_pixel == 32 || vinfo.bits_per_pixel == 24) {
        std::lock_guard<std::mutex> lk(buf_lock);
        int g = fbcur.load();
        uint8_t* back = g ? buf2_1x : buf1_1x;
        rect_t area;
        area.x1 = (int64_t)x1 + vinfo.xoffset;
        area.x2 = (int64_t)x2 + vinfo.xoffset;
        area.y1 = (int64_t)y1 + vinfo.yoffset;
        area.y2 = (int64_t)y2 + vinfo.yoffset;
        /* Covered only when every row of the area fits in the buffer and so is drawn. */
        const bool covered = area.covers(drawn) && at_of(area.x2, area.y2) < BUF_PX;
        if (!drawn.empty() && !covered) {
            const uint64_t dw = (uint64_t)(drawn.x2 - drawn.x1 + 1);
            for (int64_t y = drawn.y1; y <= drawn.y2; y++) {
                uint64_t at = at_of(drawn.x1, y);
                if (at + dw > BUF_PX) continue;
                memcpy(back + at * 4, shown_buf(g) + at * 4, (size_t)dw * 4);
            }
        }
        const uint32_t* src = (const uint32_t*)color_p;
        for (int64_t y = area.y1; y <= area.y2; y++, src += w) {
            uint64_t at = at_of(area.x1, y);
            /* Offsets never move a row past the buffer. */
            if (at + w > BUF_PX) continue;
            memcpy(back + at * 4, src, (size_t)w * 4);
        }
        drawn = area;
        fbcur.store(g ? 0 : 1);
        {
            std::lock_guard<std::mutex> lk(stop_mutex);
            frames.fetch_add(1);
        }
        stop_cv.notify_all();
    }
    lv_disp_flush_ready(drv);
}

uint8_t* fbdev_get_fb(void) { return buf1_1x; }

void fbdev_exit(void) {
    if (dev) dev->close_dev();
}

void fbdev_get_sizes(uint32_t* width, uint32_t* height) {
    if (width) *width = vinfo.xres;
    if (height) *height = vinfo.yres;
}

void fbdev_set_offset(uint32_t xoffset, uint32_t yoffset) {
    vinfo.xoffset = xoffset;
    vinfo.yoffset = yoffset;
}

void fbdev_set_device(plat::fb_device* d) { device_set = d; }

void fbdev_shutdown(void) {
    {
        std::lock_guard<std::mutex> lk(stop_mutex);
        stop.store(true);
    }
    stop_cv.notify_all();
    if (flush_thread.joinable()) flush_thread.join();
    fbp = false;
    dev = nullptr;
    screensize = 0;
    memset(&finfo, 0, sizeof(finfo));
    memset(&vinfo, 0, sizeof(vinfo));
    memset(buf1_1x, 0, sizeof(buf1_1x));
    memset(buf2_1x, 0, sizeof(buf2_1x));
    fbcur.store(0);
    frames.store(0);
    drawn = rect_t{};
    {
        std::lock_guard<std::mutex> lk(shown_mutex);
        frames_shown = 0;
    }
    stop.store(false);
}

int fbdev_get_cur(void) { return fbcur.load(); }

const uint8_t* fbdev_get_buf(int n) { return n == 1 ? buf1_1x : n == 2 ? buf2_1x : nullptr; }

bool fbdev_wait_shown(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lk(shown_mutex);
    return shown_cv.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                             [] { return fbp && frames_shown == frames.load(); });
}
