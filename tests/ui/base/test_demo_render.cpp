// The demo screen rendered to a PNG picture and read back with python3-pil.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "method/img_enc.h"
#include "ui/base/dialog_keypad.h"
#include "ui/examples/ui_demo.h"
#include "wnd_fixture.h"

namespace test_demo_render {
namespace {

using uit::wnd_t;

// Builds the demo with its keypad, encodes the captured frame as PNG and lets the Python helper
// judge one spot of it.
TEST_F(wnd_t, the_demo_screen_shows_every_item_kind_and_the_keypad_at_its_first_place) {
  ui_demo_t d;
  ui_demo_items(scr, &d);
  ASSERT_EQ(d.items.size(), 12u);
  for (size_t k = 0; k < d.items.size(); k++) {
    const int type = d.items[k]->get_type();
    // Indexes below MULTI_LIST equal the type; from there on the type is one higher, because that
    // kind has no item.
    EXPECT_EQ(type, (int)k < menu_item::MULTI_LIST ? (int)k : (int)k + 1) << "kinds in order, MULTI_LIST left out";
    EXPECT_NE(d.items[k]->get_wnd(), nullptr);
  }
  ui_demo_keypad(&d);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  // The frame must be refreshed after the keypad opens, or the picture would lack it.
  sync();
  const std::string file = dir + "/demo.png";
  uint32_t size = 0;
  uint8_t* png = img_encode_png(32, 1280, 800, 0, (const uint8_t*)frame.data(), nullptr, &size);
  ASSERT_NE(png, nullptr);
  std::ofstream(file, std::ios::binary).write((const char*)png, size);
  std::free(png);
  char grey[8];
  // The mask drops the alpha byte, leaving six hex digits that fit grey with the terminating null.
  std::snprintf(grey, sizeof(grey), "%06X", window::color_lv_grey.full & 0xFFFFFF);
  int status = -1;
  EXPECT_EQ(wnd_t::pil("box " + file + " 530 100 " + grey, &status), "yes\n");
  EXPECT_EQ(status, 0);
  ui_demo_free(&d);
}

}  // namespace
}  // namespace test_demo_render
