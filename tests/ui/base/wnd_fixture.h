// The GUI test fixture of the window framework: D1's display, theme, fake pointer and keypad and shared
// clock, over a temporary target root laid out like the instrument's (the resource tree of assets/ and
// the UI font), with the framework's start-up run on that display.
#pragma once

#include <string>
#include <vector>

#include "gui_fixture.h"
#include "ui/base/window.h"

namespace uit {

// Makes <temp>/target the target root with assets/home in it and the UI font; returns the temporary folder.
std::string root_layout(bool with_font = true);

class wnd_t : public lvt::gui_t {
 public:
  void SetUp() override;
  void TearDown() override;

  // Objects on the top layer and the active screen whose label text is text (depth first).
  static lv_obj_t* find_label(lv_obj_t* under, const std::string& text);
  // The centre of an object on the screen.
  static lv_point_t centre(lv_obj_t* o);
  // Taps the centre of o.
  void tap_obj(lv_obj_t* o);
  // Runs a python3-pil check script of this folder with the arguments; its standard output.
  static std::string pil(const std::string& args, int* status = nullptr);
  // What a remote client sees: the screen copy (rows top-down, 4 bytes a pixel) that the next GUI pass
  // takes for a reader on another thread; nothing else is drawn meanwhile. Empty when no copy came.
  static std::vector<uint8_t> remote_copy();
  // The copies a and b hold the same colours inside r.
  static bool same_in(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const lv_area_t& r);

  std::string dir;
  lv_indev_t* pointer = nullptr;
  lv_indev_t* keypad = nullptr;
};

}  // namespace uit
