/* A test display drawing into a frame in memory, fake pointer and keypad devices, and a manual clock. */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "lvgl.h"

namespace lvt {

struct flush_rec_t {
    lv_area_t area;
};

class env_t : public ::testing::Test {
  public:
    /* The size of the default display. */
    static constexpr lv_coord_t W = 320;
    static constexpr lv_coord_t H = 240;

    void SetUp() override;
    void TearDown() override;

    /* Advances the clock by ms in 5 ms steps, running the timers at each step. */
    void run(uint32_t ms);
    /* Layout and redraw of everything that is dirty, now. */
    void refresh() { lv_refr_now(disp); }
    uint32_t px(lv_coord_t x, lv_coord_t y) const { return frame[(size_t)y * hor_ + (size_t)x] & 0xFFFFFF; }
    /* Pixels of a colour inside (or outside) an area. */
    size_t count(const lv_area_t& a, uint32_t rgb, bool inside) const;
    lv_indev_t* add_pointer();
    lv_indev_t* add_keypad(lv_group_t* g);
    /* What the fake pointer reports next: the fingers touching (the first is the pointer), or none. */
    void touch(std::initializer_list<lv_point_t> fingers);
    void lift();
    /* What the fake keypad reports next: key held down, or released. */
    void key_down(uint32_t key);
    void key_up();

    lv_disp_t* disp = nullptr;
    lv_obj_t* scr = nullptr;
    std::vector<uint32_t> frame;
    std::vector<flush_rec_t> flushes;
    /* What the fake devices report on their next read. */
    lv_indev_data_t ptr_data{};
    lv_indev_data_t key_data{};

  protected:
    /* A derived fixture may set another display before SetUp: its size and flush callback (null: into frame),
     * and whether the screen is painted black (a theme paints it otherwise). */
    lv_coord_t hor_ = W;
    lv_coord_t ver_ = H;
    void (*flush_cb_)(lv_disp_drv_t*, const lv_area_t*, lv_color_t*) = nullptr;
    bool black_screen_ = true;
    /* Moves the clock on by ms. */
    virtual void advance(uint32_t ms) { lv_tick_inc(ms); }

  private:
    lv_disp_draw_buf_t db_{};
    lv_disp_drv_t drv_{};
    lv_indev_drv_t ptr_drv_{};
    lv_indev_drv_t key_drv_{};
    std::vector<lv_color_t> buf_;
    std::vector<lv_indev_t*> indevs_;
    std::vector<lv_group_t*> groups_;
};

/* Records event codes (and targets) seen by the callbacks that use it. */
struct event_log_t {
    std::vector<lv_event_code_t> codes;
    std::vector<lv_obj_t*> targets;
    static void cb(lv_event_t* e) {
        auto* log = (event_log_t*)lv_event_get_user_data(e);
        log->codes.push_back(lv_event_get_code(e));
        log->targets.push_back(lv_event_get_target(e));
    }
    /* Only the input events, in order. */
    std::vector<lv_event_code_t> input() const;
};

}  // namespace lvt
