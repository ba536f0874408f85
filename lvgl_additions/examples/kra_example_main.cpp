/* Renders the example screen through the framebuffer display driver onto the in-memory framebuffer and writes
 * the framebuffer as a binary PPM picture: kra_example [out.ppm]. */
#include <stdio.h>

#include <vector>

#include "lvgl_additions/examples/kra_example.h"
#include "lvgl_additions/lv_additions.h"
#include "platform/fb_device.h"

int main(int argc, char** argv) {
    const char* out = argc > 1 ? argv[1] : "kra_example.ppm";
    plat::fb_host fb;
    fbdev_set_device(&fb);
    lv_init();
    lv_extra_init();
    lv_theme_kra_install();
    // One buffer holds the full screen. It is static, like the two structures below, because LVGL
    // keeps pointers to them after registration.
    static std::vector<lv_color_t> draw_buf(1280 * 800);
    static lv_disp_draw_buf_t db;
    lv_disp_draw_buf_init(&db, draw_buf.data(), nullptr, (uint32_t)draw_buf.size());
    static lv_disp_drv_t drv;
    lv_disp_drv_init(&drv);
    drv.hor_res = 1280;
    drv.ver_res = 800;
    drv.antialiasing = 0;
    drv.draw_buf = &db;
    if (fbdev_init() != 0) return 1;
    drv.flush_cb = fbdev_flush;
    lv_disp_t* disp = lv_disp_drv_register(&drv);
    kra_example_t ex;
    kra_example_build(lv_disp_get_scr_act(disp), &ex);
    // Renders at once instead of waiting for the refresh timer, as no timer loop runs here.
    lv_refr_now(disp);
    bool shown = fbdev_wait_shown(1000);
    // The pixels are copied before the driver shuts down, and a failed wait is reported only
    // afterwards, so the shutdown happens either way.
    std::vector<uint32_t> px = fb.snapshot();
    fbdev_shutdown();
    if (!shown) return 1;
    FILE* f = fopen(out, "wb");
    if (!f) return 1;
    fprintf(f, "P6\n1280 800\n255\n");
    for (uint32_t p : px) {
        // The top byte of each pixel is dropped: 0x002F3237 is written as 2F 32 37.
        unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
        fwrite(rgb, 1, 3, f);
    }
    // Buffered output may fail only when it is flushed, so the result of closing decides the exit
    // code.
    return fclose(f) == 0 ? 0 : 1;
}
