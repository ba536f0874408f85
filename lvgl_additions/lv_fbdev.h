/* The display driver: the graphics library draws into two full-screen back buffers and a thread of its own,
 * "fbdev_flush_thread", copies the buffer on show into the framebuffer right after a vertical sync.
 *
 * The framebuffer is reached through the platform's framebuffer seam (platform/fb_device.h): /dev/fb0 on the
 * board, an in-memory framebuffer on the host. It must be 1280 x 800 at 32 (or 24) bits per pixel with a line
 * length of 5120 bytes and at least 4,096,000 mapped bytes; any other framebuffer gets no thread and no copy.
 *
 * Only the GUI thread calls these functions. */
#ifndef LV_FBDEV_H
#define LV_FBDEV_H

#include <stdint.h>

#include "lvgl.h"

namespace plat {
class fb_device;
}

/* Bytes of one back buffer: 1280 x 800 pixels of 4 bytes, laid out like the framebuffer. */
#define FBDEV_BUF_SIZE (1280u * 800u * 4u)

/* Opens, checks, maps and clears the framebuffer and starts the flush thread. A framebuffer without vertical
 * sync is opened again every 100 ms until the wait works. The thread-creation result (0), or -1 when the
 * driver came up without a picture (the reason is printed); flushes then only report ready. */
int fbdev_init(void);
/* The display's flush callback: draws the area (screen coordinates, corners included; clipped to the screen,
 * the colour buffer read with the clipped width per row) into the hidden back buffer, after bringing over
 * from the frame on show what the previous flush drew, then shows that buffer. Always ends with
 * lv_disp_flush_ready. */
void fbdev_flush(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* color_p);
/* The first back buffer (1280 x 800 x 32 bits): the newest frame while fbdev_get_cur() is 1, the frame before
 * the last flush while it is 0. */
uint8_t* fbdev_get_fb(void);
/* Closes the device; the mapping and the thread stay. */
void fbdev_exit(void);
/* The screen's resolution into whichever pointer is not null (0 before fbdev_init). */
void fbdev_get_sizes(uint32_t* width, uint32_t* height);
/* The offsets later flushes place the picture at (the device is not told). */
void fbdev_set_offset(uint32_t xoffset, uint32_t yoffset);

/* ---- seams for tests and the host display ---- */

/* The device fbdev_init opens (null: the build's own, plat::fb_default()). Set before fbdev_init. */
void fbdev_set_device(plat::fb_device* dev);
/* Ends the flush thread and returns the driver to its state before fbdev_init (black buffers, index 0). The
 * program never calls it; tests do, between cases. */
void fbdev_shutdown(void);
/* The front-buffer index: 1 while the first back buffer is on show, 0 while the second is. */
int fbdev_get_cur(void);
/* Back buffer 1 or 2. */
const uint8_t* fbdev_get_buf(int n);
/* Waits until the frame of the last flush has been copied to the framebuffer; false after timeout_ms. */
bool fbdev_wait_shown(uint32_t timeout_ms);

#endif
