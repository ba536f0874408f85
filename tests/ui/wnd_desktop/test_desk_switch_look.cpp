// The two-state switches of the menu items (Man/Auto, Off/On, Single/Cont ...) as the screen shows them in
// every mode: read from the rendered frame, the chosen half and the other one must both be legible and
// plainly different, and a switched-off item must still look switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "desk_fixture.h"
#include "ui/ad/wnd_ad.h"
#include "ui/base/menu_item.h"
#include "ui/emi/wnd_emi.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/spectrum/wnd_spectrum.h"
#include "ui/vsa/wnd_vsa.h"

namespace test_desk_switch_look {
namespace {

// WCAG relative luminance of a 0xRRGGBB pixel.
double luminance(uint32_t rgb) {
  auto lin = [](uint32_t c8) {
    const double c = c8 / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin((rgb >> 16) & 0xFF) + 0.7152 * lin((rgb >> 8) & 0xFF) + 0.0722 * lin(rgb & 0xFF);
}

double contrast(uint32_t a, uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One half of a switch as drawn: its fill (the commonest pixel) and its text (the pixel that stands out most
// from the fill).
struct half_t {
  uint32_t fill = 0, text = 0;
  double ratio() const { return contrast(fill, text); }
};

std::string hex(uint32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "%06X", c);
  return b;
}

class SwitchLook : public deskt::quiet_desk_t {
 protected:
  // The mode's window as a mode change opens it.
  void open(MODE m) {
    sys->mode_switch(m);
    open_mode();
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    ASSERT_TRUE(w && w->wnd_mode_type == m);
  }

  // A menu item's switch (a button matrix of two inside a button) wholly on the screen, under o.
  static lv_obj_t* shown_switch(lv_obj_t* o) {
    if (!o || lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return nullptr;
    lv_obj_t* p = lv_obj_get_parent(o);
    if (lv_obj_check_type(o, &lv_btnmatrix_class) && p && lv_obj_check_type(p, &lv_btn_class) &&
        lv_obj_get_user_data(p)) {
      lv_area_t a;
      lv_obj_get_coords(o, &a);
      lv_area_t seen = a;
      if (a.x1 >= 0 && a.y1 >= 0 && a.x2 < SCR_W && a.y2 < SCR_H && lv_obj_area_is_visible(o, &seen) &&
          seen.x1 == a.x1 && seen.y1 == a.y1 && seen.x2 == a.x2 && seen.y2 == a.y2)
        return o;
    }
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++)
      if (lv_obj_t* f = shown_switch(lv_obj_get_child(o, i))) return f;
    return nullptr;
  }

  // The first switch of the mode window's pages, that page shown.
  lv_obj_t* find_switch() {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    for (int page = 0; page < MENU_PAGE_NUM; page++) {
      if (lv_obj_t* s = shown_switch(lv_scr_act())) return s;
      w->menu_page_set(uint8_t(page));
      passes(3);
    }
    return shown_switch(lv_scr_act());
  }

  // Half id of switch m in the frame on the host framebuffer.
  half_t half(lv_obj_t* m, uint16_t id) {
    lv_area_t a = reinterpret_cast<lv_btnmatrix_t*>(m)->button_areas[id];
    lv_area_move(&a, m->coords.x1, m->coords.y1);
    std::map<uint32_t, int> seen;
    for (lv_coord_t y = a.y1 + 2; y <= a.y2 - 2; y++)
      for (lv_coord_t x = a.x1 + 2; x <= a.x2 - 2; x++) seen[px(x, y)]++;
    half_t h;
    int most = 0;
    for (const auto& [c, n] : seen)
      if (n > most) most = n, h.fill = c;
    double best = 0;
    for (const auto& [c, n] : seen)
      if (contrast(c, h.fill) > best) best = contrast(c, h.fill), h.text = c;
    return h;
  }

  static uint16_t chosen(lv_obj_t* m) { return lv_btnmatrix_has_btn_ctrl(m, 1, LV_BTNMATRIX_CTRL_CHECKED) ? 1 : 0; }

};

// In every mode the chosen half reads at 4.5:1 or more, the other at 3:1 or more, and the two differ in
// fill or text by at least 1.5:1.
TEST_F(SwitchLook, TheChosenHalfStandsOutLegiblyInEveryMode) {
  const struct {
    MODE mode;
    const char* name;
  } modes[] = {{SA, "SA"}, {RTSA, "RTSA"}, {VSA, "VSA"}, {AD, "AD"}, {EMI, "EMI"}};
  for (const auto& [mode, name] : modes) {
    SCOPED_TRACE(name);
    open(mode);
    ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
    lv_obj_t* m = find_switch();
    ASSERT_NE(m, nullptr) << "no switch on any page";
    sync();
    const uint16_t on = chosen(m);
    const half_t c = half(m, on), o = half(m, uint16_t(1 - on));
    SCOPED_TRACE(std::string(lv_btnmatrix_get_btn_text(m, 0)) + "/" + lv_btnmatrix_get_btn_text(m, 1) + ": chosen " +
                 hex(c.text) + " on " + hex(c.fill) + " (" + std::to_string(c.ratio()) + "), other " + hex(o.text) +
                 " on " + hex(o.fill) + " (" + std::to_string(o.ratio()) + ")");
    EXPECT_GE(c.ratio(), 4.5);
    EXPECT_GE(o.ratio(), 3.0);
    EXPECT_TRUE(contrast(c.fill, o.fill) >= 1.5 || contrast(c.text, o.text) >= 1.5);
  }
}

// Tapping a switch moves the chosen look to the other half; switching the item off greys both halves (each
// reads less strongly than while on, yet as a disabled item still reads, at 3:1), and switching it on again
// brings the look back.
TEST_F(SwitchLook, TheLookFollowsTheStateAndAnItemSwitchedOffLooksOff) {
  open(SA);
  ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
  lv_obj_t* m = find_switch();
  ASSERT_NE(m, nullptr);
  sync();
  const uint16_t before = chosen(m);
  const half_t was = half(m, before);
  tap_obj(lv_obj_get_parent(m));
  passes(5);
  ASSERT_EQ(chosen(m), 1 - before) << "the tap changes the state";
  sync();
  EXPECT_EQ(half(m, uint16_t(1 - before)).fill, was.fill) << "the chosen fill moved to the other half";
  EXPECT_NE(half(m, before).fill, was.fill);

  auto* item = static_cast<menu_item*>(lv_obj_get_user_data(lv_obj_get_parent(m)));
  ASSERT_NE(item, nullptr);
  const half_t on_chosen = half(m, chosen(m)), on_other = half(m, uint16_t(1 - chosen(m)));
  item->set_enable(false);
  sync();
  const half_t off_chosen = half(m, chosen(m)), off_other = half(m, uint16_t(1 - chosen(m)));
  EXPECT_LT(off_chosen.ratio(), on_chosen.ratio()) << "greyed";
  EXPECT_LT(off_other.ratio(), on_other.ratio()) << "greyed";
  EXPECT_GE(off_chosen.ratio(), 3.0) << "still readable";
  EXPECT_GE(off_other.ratio(), 3.0) << "still readable";
  item->set_enable(true);
  sync();
  EXPECT_GE(half(m, chosen(m)).ratio(), 4.5);
}

}  // namespace
}  // namespace test_desk_switch_look
