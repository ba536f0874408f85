/* The GUI test fixture: the program's 1280 x 800 display drawn through the framebuffer driver onto an
 * in-memory host framebuffer under the program's theme, the fake pointer (with fingers) and keypad, and one
 * manual clock behind both the library's tick and the program's millisecond tick (tick_get_ms). */
#pragma once

#include "lv_test_env.h"
#include "lvgl_additions/lv_additions.h"
#include "platform/fb_device.h"

namespace lvt {

class gui_t : public env_t {
  public:
    static constexpr lv_coord_t SCR_W = 1280;
    static constexpr lv_coord_t SCR_H = 800;

    gui_t();
    void SetUp() override;
    void TearDown() override;

    /* Redraws what is dirty and waits until that frame is on the host framebuffer; frame (and px, count)
     * then hold the framebuffer. */
    void sync();
    /* A tap: one finger down at p for 30 ms, then up for 30 ms. */
    void tap(lv_point_t p);
    /* A key pressed for 20 ms and released for 20 ms. */
    void press_key(uint32_t key);
    /* The shared clock, in milliseconds. */
    static uint32_t now();

    plat::fb_host fb;

  protected:
    void advance(uint32_t ms) override;
};

}  // namespace lvt
