// The screen copy read by remote screen capture, and the title strip above screenshots.
//
// The copy costs a 4 MB pass over the frame buffer, so the GUI thread makes it only for a reader that asked:
// a reader counts itself in `asked` and waits; the next pass draws what is due, copies and records the
// count it served in `made`. The copy is written and read under `copy_lock`; the GUI thread only tries the
// lock, so a reader still encoding the last copy never holds up a pass.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "lvgl_additions/lv_fbdev.h"
#include "method/diag.h"
#include "method/fs.h"
#include "parameter/base/parm_base.h"
#include "platform/platform.h"
#include "ui/base/window.h"

uint8_t* window::sc_bmp = nullptr;
std::atomic<const uint8_t*> window::sc_fb{nullptr};
bmp_header_t window::sc_bmp_header{};

namespace {

std::mutex copy_lock;
std::condition_variable copy_made;
std::atomic<uint32_t> asked{0};  // requests for a copy so far (wrapping)
// The requests the copy in sc_bmp serves: written by the GUI thread under copy_lock, read by the readers
// under it and by anyone for sc_waiting.
std::atomic<uint32_t> made{0};

// The rendered title strip: its first 1280 x 48 pixels; the rest stays zero.
alignas(4) uint8_t top_rgb_buf[window::TOP_RGB_SIZE];

// A canvas over the strip part of buf, on the active screen only while it is drawn on.
lv_obj_t* strip_canvas(uint8_t* buf) {
  lv_obj_t* c = lv_canvas_create(lv_scr_act());
  lv_canvas_set_buffer(c, buf, window::SCR_W, window::TOP_RGB_H, LV_IMG_CF_TRUE_COLOR);
  return c;
}

void strip_text(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, const lv_font_t* font, lv_color_t color,
                const char* text) {
  lv_draw_label_dsc_t d;
  lv_draw_label_dsc_init(&d);
  d.font = font;
  d.color = color;
  lv_canvas_draw_text(canvas, x, y, 300, &d, text);
}

// The display driver draws each flush into the back buffer not on show and then shows it, bringing the
// other one up to date only at the next flush: while the second buffer is on show, the first, which sc_fb
// names, lacks the last flush. The copy takes the buffer on show; no flush runs meanwhile, as both run on
// the GUI thread.
const uint8_t* newest_frame(const uint8_t* fb) {
  return fb == fbdev_get_fb() && fbdev_get_cur() == 0 ? fbdev_get_buf(2) : fb;
}

}  // namespace

void window::sc_data_init() {
  uint32_t size = img_encode_bmp_header(&sc_bmp_header, SCR_W, SCR_H, 32);
  auto* p = static_cast<uint8_t*>(std::realloc(sc_bmp, size));
  if (!p) {
    LOG_ERR("no memory for the screen copy\r\n");
    return;
  }
  sc_bmp = p;
  std::memset(sc_bmp, 0, size);
  std::memcpy(sc_bmp, &sc_bmp_header, sc_bmp_header.file.bfOffBits);
  sc_fb = fbdev_get_fb();
}

void window::sc_data_save(const std::function<void()>& bring_up_to_date) {
  const uint8_t* fb = sc_fb.load(std::memory_order_acquire);
  if (!fb || !sc_bmp) return;
  const uint32_t want = asked.load(std::memory_order_acquire);
  // Only this thread writes made.
  if (made.load(std::memory_order_relaxed) == want) return;
  // Whatever follows the settings only at a periodic refresh (a chart's axis, the labels) is brought up to
  // date for the requests counted above, so a sweep handed over is drawn on the axis it was measured on.
  if (bring_up_to_date) bring_up_to_date();
  // What this pass and the ones before handed to the screen (a result, a dialog, a new window) is drawn at
  // the display's next refresh, due only every 20 ms: drawn now, so the copy shows the screen as it stands
  // after every request it serves.
  lv_refr_now(nullptr);
  {
    std::unique_lock<std::mutex> lk(copy_lock, std::try_to_lock);
    if (!lk.owns_lock()) return;
    (void)img_encode_bmp_data(sc_bmp_header, sc_bmp, newest_frame(fb), sc_bmp_header.file.bfSize);
    made.store(want, std::memory_order_release);
  }
  copy_made.notify_all();
}

int window::sc_read(uint32_t timeout_ms, const std::function<void(const uint8_t* bmp, uint32_t size)>& read) {
  if (!sc_fb.load(std::memory_order_acquire) || !sc_bmp) return -ENODEV;
  const uint32_t mine = asked.fetch_add(1, std::memory_order_acq_rel) + 1;
  std::unique_lock<std::mutex> lk(copy_lock);
  // A copy serves every request counted before it was taken; the counts wrap.
  if (!copy_made.wait_for(lk, std::chrono::milliseconds(timeout_ms), [mine] {
        return static_cast<int32_t>(made.load(std::memory_order_relaxed) - mine) >= 0;
      }))
    return -ETIMEDOUT;
  read(sc_bmp, sc_bmp_header.file.bfSize);
  return 0;
}

uint32_t window::sc_waiting() {
  return asked.load(std::memory_order_acquire) - made.load(std::memory_order_acquire);
}

int window::sc_read_pixels(uint32_t timeout_ms, std::vector<uint8_t>& pixels) {
  constexpr size_t row = size_t(SCR_W) * 4;
  return sc_read(timeout_ms, [&pixels](const uint8_t* bmp, uint32_t) {
    const uint8_t* rows = bmp + sc_bmp_header.file.bfOffBits;
    pixels.resize(row * SCR_H);
    for (uint32_t y = 0; y < SCR_H; y++) std::memcpy(&pixels[y * row], rows + (SCR_H - 1 - y) * row, row);
  });
}

void window::top_rgb_init() {
  lv_obj_t* canvas = strip_canvas(top_rgb_buf);
  lv_canvas_fill_bg(canvas, color_white, LV_OPA_COVER);
  std::string logo = plat::path("/home/root/resource/images/png_orvel_logo.png");
  if (file_exist(logo.c_str())) {
    lv_draw_img_dsc_t d;
    lv_draw_img_dsc_init(&d);
    d.zoom = 160;
    std::string src = "S:" + logo;
    lv_canvas_draw_img(canvas, 20, 10, src.c_str(), &d);
  } else {
    LOG_ERR("Logo Image File Missing. Draw Orvel Text\r\n");
    strip_text(canvas, 20, 10, &ft_weimihei_unicode_30, color_red, "ORVEL");
  }
  strip_text(canvas, 400, 12, &ft_weimihei_unicode_20, color_black, "Spectrum Analyzer");
  lv_obj_del(canvas);
}

uint8_t* window::top_rgb_get(const char* date) {
  auto* copy = static_cast<uint8_t*>(std::malloc(TOP_RGB_SIZE));
  if (!copy) return nullptr;
  std::memcpy(copy, top_rgb_buf, TOP_RGB_SIZE);
  lv_obj_t* canvas = strip_canvas(copy);
  strip_text(canvas, 1080, 12, &ft_weimihei_unicode_20, color_black, date ? date : "");
  strip_text(canvas, 240, 12, &ft_weimihei_unicode_20, color_black, parm_base::model().c_str());
  lv_obj_del(canvas);
  return copy;
}
