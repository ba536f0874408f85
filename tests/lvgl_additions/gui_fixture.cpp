/*
 * Puts a display on an in-memory framebuffer under one hand-driven clock. Both ticks read the same
 * atomic counter, which moves only through advance, so time in a test passes only as the test lets
 * it. SetUp selects the device before fbdev_init and ends with a sync, so a test starts with frame
 * already filled.
 */
#include "gui_fixture.h"

#include <atomic>

#include "method/ipc.h"

namespace lvt {

namespace {
/* Starts away from 0 so that a time stamp of 0 never looks like "now". */
std::atomic<uint32_t> clock_ms{1000};
uint32_t lib_tick(void) { return clock_ms.load(); }
uint64_t program_tick() { return clock_ms.load(); }
}  // namespace

gui_t::gui_t() {
    hor_ = SCR_W;
    ver_ = SCR_H;
    flush_cb_ = fbdev_flush;
    black_screen_ = false;
}

void gui_t::SetUp() {
    lv_tick_set_source(lib_tick);
    tick_set_source(program_tick);
    fbdev_set_device(&fb);
    ASSERT_EQ(fbdev_init(), 0);
    lv_theme_kra_install();
    env_t::SetUp();
    sync();
}

void gui_t::TearDown() {
    // The base goes down while the driver is still up; the device is withdrawn only after
    // fbdev_shutdown.
    env_t::TearDown();
    lv_disp_set_theme_init_cb(nullptr);
    fbdev_shutdown();
    fbdev_set_device(nullptr);
    tick_set_source(nullptr);
    lv_tick_set_source(nullptr);
}

void gui_t::sync() {
    refresh();
    ASSERT_TRUE(fbdev_wait_shown(2000)) << "the frame never reached the framebuffer";
    frame = fb.snapshot();
}

void gui_t::tap(lv_point_t p) {
    touch({p});
    run(30);
    lift();
    run(30);
}

void gui_t::press_key(uint32_t key) {
    key_down(key);
    run(20);
    key_up();
    run(20);
}

uint32_t gui_t::now() { return clock_ms.load(); }

void gui_t::advance(uint32_t ms) { clock_ms.fetch_add(ms); }

}  // namespace lvt
