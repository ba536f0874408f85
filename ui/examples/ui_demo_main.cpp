// Renders the demo screens headless and writes each as a PNG picture: ui_demo OUT_DIR [TARGET_ROOT].
// The icons and fonts come from the resource tree of the target root (default: ./target).
#include <cstdio>
#include <string>
#include <vector>

#include "lvgl_additions/lv_fbdev.h"
#include "method/img_enc.h"
#include "method/sys_msg.h"
#include "platform/fb_device.h"
#include "platform/platform.h"
#include "ui/base/window.h"
#include "ui/examples/ui_demo.h"

namespace {

// Draws pending changes at once, waits for the frame to be shown and only then copies the pixels;
// a copy taken earlier could miss the latest drawing.
bool shot(const std::string& file) {
  lv_refr_now(nullptr);
  if (!fbdev_wait_shown(2000)) return false;
  std::vector<uint32_t> px = plat::fb_host_default()->snapshot();
  uint32_t size = 0;
  uint8_t* png = img_encode_png(32, window::SCR_W, window::SCR_H, 0, (const uint8_t*)px.data(), nullptr, &size);
  if (!png) return false;
  FILE* f = std::fopen(file.c_str(), "wb");
  // A short write counts as a failure. So does a failing fclose, since buffered bytes may reach
  // the file only then; calling it first in the condition closes the file even if the write
  // failed.
  bool ok = f && std::fwrite(png, 1, size, f) == size;
  if (f) ok = std::fclose(f) == 0 && ok;
  std::free(png);
  std::printf("%s %s\n", ok ? "wrote" : "failed", file.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : ".";
  // The root is set before the first path is resolved below.
  if (argc > 2) plat::set_root(argv[2]);
  if (!plat::fb_host_default()) return 1;
  sys_msg_init();
  window::init();
  const std::string images = plat::path("/home/root/resource/images");
  bool ok = true;
  ui_demo_t d;
  ui_demo_items(lv_scr_act(), &d);
  ui_demo_keypad(&d);
  // Calling shot on the left of && lets the remaining pictures be taken after one fails, while ok
  // stays false for the exit code.
  ok = shot(out + "/ui_demo_items.png") && ok;
  ui_demo_free(&d);
  ui_demo_confirm();
  ok = shot(out + "/ui_demo_confirm.png") && ok;
  ui_demo_chooser(images);
  ok = shot(out + "/ui_demo_chooser.png") && ok;
  ui_demo_viewer(images + "/png_orvel_logo.png");
  ok = shot(out + "/ui_demo_viewer.png") && ok;
  ui_demo_close_dialogs();
  // Declared outside the calls because both progress dialogs are handed its address.
  std::atomic<int> pct{40};
  ui_demo_progress(&pct, false);
  ok = shot(out + "/ui_demo_progress.png") && ok;
  ui_demo_progress(&pct, true);
  ok = shot(out + "/ui_demo_spinner.png") && ok;
  ui_demo_close_dialogs();
  ui_demo_text();
  ok = shot(out + "/ui_demo_text.png") && ok;
  ui_demo_close_dialogs();
  fbdev_shutdown();
  return ok ? 0 : 1;
}
