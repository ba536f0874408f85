// The RTSA charts: labels, marker read-out, drawing order, masks on the density chart, its bitmaps and
// palette across size changes, and the bottom pop-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lvgl_additions/lv_btnbox.h"
#include "parameter/base/parm_point.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "probes.h"
#include "rtsa_fixture.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/wnd_pts_table.h"

namespace test_rtsa_charts {
namespace {

using rtsat::rtsa_t;
using P = menu_item_probe;

// Adds a forced repaint and a pixel reader to the window fixture. Tests that read last_drawn() or
// masks_drawn call draw() first, after changing the parameters, so the records come from a paint
// that saw the new values.
class RtsaCharts : public rtsa_t {
 protected:
  // LVGL repaints only invalidated areas, so the whole screen is marked before sync().
  void draw() {
    lv_obj_invalidate(lv_scr_act());
    sync();
  }
  // Pixels lie row by row with header.w as the stride, so x must stay below header.w and y below
  // header.h; nothing checks this. The raw 32-bit value is returned, alpha in its top byte.
  static uint32_t px(const lv_img_dsc_t* img, uint32_t x, uint32_t y) {
    return reinterpret_cast<const lv_color_t*>(img->data)[y * img->header.w + x].full;
  }
};

TEST_F(RtsaCharts, TheOffsetLabelShowsFromATenthOfADecibel) {
  open();
  // The limit applies to the magnitude and includes 0.1 itself: 0.05 dB of either sign stays
  // hidden, while -3 shows.
  const struct {
    float ofs;
    bool shown;
  } rows[] = {{0.05f, false}, {-0.05f, false}, {0.1f, true}, {-3, true}};
  for (const auto& r : rows) {
    sys->ampt->set_offset(r.ofs);
    win->wnd_Normal->refresh();
    win->wnd_PvT->refresh();
    for (wnd_rtsa_chart* c : {win->wnd_Normal, win->wnd_PvT}) {
      if (r.shown) {
        // rfind() from position 0 can match only at the start, so this is a prefix test that
        // leaves the value after the label free.
        EXPECT_EQ(c->top_text(1, 0).rfind("Ref Ofs", 0), 0u) << r.ofs;
      } else {
        EXPECT_EQ(c->top_text(1, 0), "") << r.ofs;
      }
    }
  }
  sys->ampt->set_offset(0);
  EXPECT_EQ(win->wnd_PvT->bot_text(0, 1).rfind("Acq BW", 0), 0u);
  EXPECT_EQ(win->wnd_Normal->bot_text(0, 1).rfind("RBW", 0), 0u);
  EXPECT_EQ(win->wnd_Normal->bot_text(2, 1).rfind("Acq Time", 0), 0u);
}

TEST_F(RtsaCharts, TheCurrentTraceIsDrawnLast) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  craft(995e6, 1005e6, -90, -30, 100);
  // Traces 0 to 3 are shown, 4 and 5 hidden. The current trace 5 below is therefore a hidden one:
  // it must not be drawn, and the count stays at 4.
  for (int i = 0; i < 6; i++) rt().trace.base.trace[i].display = i < 4;
  for (uint8_t cur : {0, 2, 5}) {
    rt().trace.base.base.trace_idx = cur;
    pass();
    draw();
    const std::vector<uint8_t>& d = win->wnd_Normal->last_drawn();
    ASSERT_FALSE(d.empty());
    if (cur < 4) {
      EXPECT_EQ(d.back(), cur);
    }
    EXPECT_EQ(d.size(), 4u) << "only shown traces";
  }
  EXPECT_EQ(wnd_rtsa_chart::draw_order(3, 7), (std::vector<uint8_t>{0, 1, 2}));
}

TEST_F(RtsaCharts, MarkerReadOut) {
  open();
  auto* mk = static_cast<parm_rtsa_marker*>(sys->marker);
  // The marker index counts from 0 and the label from 1, so index 1 reads "Mkr2". The index and
  // both current pointers are set together to keep them on the same marker.
  rt().marker.samk.base.curMarker = 1;
  mk->mrk_cur = &mk->mrk_list[1];
  mk->run_cur = &mk->run_list[1];
  // Ties the marker to trace 0, whose display flag the rows switch: a normal marker on a hidden
  // trace must read out nothing.
  mk->mrk_cur->ref_tr = 0;
  mk->run_cur->x_str_pre = "1.000000 GHz";
  mk->run_cur->y_str = "-30.00 dBm";
  rt().trace.base.trace[0].display = true;
  const struct {
    uint8_t type;
    bool trace_shown;
    std::string e0;
  } rows[] = {
      {MARKER_TYPE_DELTA, true, "\xCE\x94Mkr2:"},
      {MARKER_TYPE_NORMAL, true, "Mkr2:"},
      {MARKER_TYPE_NORMAL, false, ""},
      {MARKER_TYPE_CLOSE, true, ""},
  };
  for (const auto& r : rows) {
    mk->mrk_cur->type = r.type;
    rt().trace.base.trace[0].display = r.trace_shown;
    win->wnd_Normal->mrk_refresh();
    EXPECT_EQ(win->wnd_Normal->mrk_text(0), r.e0);
    // The four texts appear and vanish together, so an empty label means the other three are empty
    // too.
    EXPECT_EQ(win->wnd_Normal->mrk_text(1), r.e0.empty() ? "" : "1.000000 GHz");
    EXPECT_EQ(win->wnd_Normal->mrk_text(2), r.e0.empty() ? "" : "Ampt:");
    EXPECT_EQ(win->wnd_Normal->mrk_text(3), r.e0.empty() ? "" : "-30.00 dBm");
  }
}

TEST_F(RtsaCharts, TheRbwToggleIsDisabledWhenStartEqualsStop) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  menu_item* b0 = win->wnd_Normal->bottom_item(0);
  ASSERT_NE(b0, nullptr);
  for (bool zero : {false, true}) {
    // The equal frequencies stay set from here on, so the unequal case has to run first.
    if (zero) rt().freq.base.stop = rt().freq.base.start;
    // The child items exist only while the box is open, so each pass opens it again and fetches
    // them anew.
    lv_btnbox_open_box(P::btn(b0));
    sync();
    ASSERT_EQ(b0->child_items.size(), 3u);
    EXPECT_EQ(lv_obj_has_state(P::btn_bool(b0->child_items[2]), LV_STATE_DISABLED), zero);
    lv_btnbox_close_all();
    sync();
    EXPECT_TRUE(b0->child_items.empty());
  }
  menu_item* b2 = win->wnd_Normal->bottom_item(2);
  lv_btnbox_open_box(P::btn(b2));
  sync();
  EXPECT_EQ(b2->child_items.size(), 3u);
  lv_btnbox_close_all();
  sync();
}

// The acquisition time typed into the bottom-right pop-up keeps the real-time bounds of the sweep page's
// entry (59.8 us .. 40 s), not the swept analyser's (1 ms .. 4000 s).
TEST_F(RtsaCharts, ThePopUpsAcquisitionTimeKeepsTheRealTimeBounds) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  menu_item* b2 = win->wnd_Normal->bottom_item(2);
  ASSERT_NE(b2, nullptr);
  // One entry above the range, one inside and one below: 100 s is cut to 39.9999 s, 100 µs is
  // kept, and 30 µs is raised to 59.7966 µs. The escaped bytes are the UTF-8 Greek mu and must
  // match the unit label exactly.
  const struct {
    const char* digits;
    const char* unit;
    double want;
  } rows[] = {{"100", "s", 39.9999}, {"100", "\xCE\xBCs", 100e-6}, {"30", "\xCE\xBCs", 5.97966e-5}};
  for (const auto& r : rows) {
    lv_btnbox_open_box(P::btn(b2));
    sync();
    ASSERT_EQ(b2->child_items.size(), 3u);
    menu_item* acq = b2->child_items[2];
    for (int i = 0; i < 2 && !dialog_keypad::instance; i++) {  // the first tap may only focus the item
      tap_obj(P::btn(acq));
      sync();
    }
    ASSERT_NE(dialog_keypad::instance, nullptr);
    for (const char* c = r.digits; *c; c++) press_key(uint32_t(*c));
    lv_obj_t* unit = find_label(dialog_keypad::instance->get_wnd(), r.unit);
    ASSERT_NE(unit, nullptr) << r.unit;
    // The label sits inside the unit's button, so the tap goes to its parent.
    tap_obj(lv_obj_get_parent(unit));
    sync();
    // The tap loop above runs only while no keypad instance exists; one left open would keep the
    // next row from tapping its item.
    dialog_keypad::keypad_close(false);
    // The tolerance is relative: at 39.9999 s it is about 40 µs, so a plain 40 s would fail.
    EXPECT_NEAR(rt().sw.base.man_swt, r.want, r.want * 1e-6) << r.digits << r.unit;
    EXPECT_FALSE(rt().sw.base.AutoSWTTime);
    lv_btnbox_close_all();
    sync();
  }
}

// Upper mask red unless "Lower", lower green unless "Upper"; circles on the mask being edited.
TEST_F(RtsaCharts, FrequencyMasksByMaskType) {
  open();
  meas(MEASURE_RTSA_DENSITY);
  auto* trig = static_cast<parm_rtsa_trigger*>(sys->trigger);
  // Trigger type 3 is the one under which the masks are drawn; the end of the test sets 0 and
  // expects none, although both lists still hold their points.
  rt().trig.base.trigType = 3;
  const double f0 = rt().freq.base.start, f1 = rt().freq.base.stop;
  pt_ll_clear(&trig->FMT_pt_ll[0]);
  pt_ll_clear(&trig->FMT_pt_ll[1]);
  (void)pt_ll_add_tail(&trig->FMT_pt_ll[0], sa_pt_t{f0, -20});
  (void)pt_ll_add_tail(&trig->FMT_pt_ll[0], sa_pt_t{f1, -20});
  (void)pt_ll_add_tail(&trig->FMT_pt_ll[1], sa_pt_t{f0, -80});
  (void)pt_ll_add_tail(&trig->FMT_pt_ll[1], sa_pt_t{f1, -80});
  // Type 0 draws the upper mask alone, 1 the lower alone, and 2 both with the upper first. The
  // edit checks below rely on that order.
  const struct {
    uint8_t type;
    std::vector<uint32_t> colours;
  } rows[] = {
      {0, {window::color_red.full}},
      {1, {window::color_green.full}},
      {2, {window::color_red.full, window::color_green.full}},
  };
  for (const auto& r : rows) {
    rt().trig.fmt_type = r.type;
    draw();
    const auto& m = win->wnd_Density->masks_drawn;
    ASSERT_EQ(m.size(), r.colours.size()) << int(r.type);
    for (size_t i = 0; i < m.size(); i++) {
      EXPECT_EQ(m[i].color.full, r.colours[i]);
      EXPECT_FALSE(m[i].edited);
    }
  }
  win->open_pts_edit(PTS_TAB_FMT);
  ASSERT_TRUE(wnd_pts_table::is_FMT_edit());
  rt().trig.fmt_type = 2;
  draw();
  const auto& m = win->wnd_Density->masks_drawn;
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].edited, trig->get_FMT_idx() == 0);
  EXPECT_EQ(m[1].edited, trig->get_FMT_idx() == 1);
  win->open_pts_edit(PTS_TAB_FMT);
  rt().trig.base.trigType = 0;
  draw();
  EXPECT_TRUE(win->wnd_Density->masks_drawn.empty());
}

// Enlarging and restoring the density view renders into bitmaps of the new size (clean under ASan), and
// the image shows the crafted row in the palette's colour with the cells' opacity.
TEST_F(RtsaCharts, TheDensityImageFollowsTheEnlargedAndRestoredPlot) {
  open();
  meas(MEASURE_RTSA_DENSITY_SPECTROGRAM);
  wnd_rtsa_density* d = win->wnd_Density;
  craft(995e6, 1005e6, -90, -30, 100);
  // LVGL defers layout work, so sizes are brought up to date before the pass renders and the plot
  // width is compared.
  lv_obj_update_layout(lv_scr_act());
  pass();
  ASSERT_EQ(d->renders, 1u);
  const uint32_t h_small = d->pdpx_img->header.h;
  EXPECT_EQ(d->pdpx_img->header.w, uint32_t(lv_obj_get_width(d->dpx_bk_obj)));

  win->chart_wnd_clicked(win->density_root());
  win->measure_wnd_clicked(win->density_root());
  lv_obj_update_layout(lv_scr_act());
  pass();
  EXPECT_EQ(d->renders, 2u) << "a size change renders again";
  const uint32_t h_big = d->pdpx_img->header.h;
  EXPECT_GT(h_big, h_small);
  EXPECT_EQ(d->pdpx_bk_img->header.h, h_big);
  // Density row 10 at 50 % between hues 0 and 100: index 99, cells hit just now: opaque.
  const uint32_t row = uint32_t(std::lround(10.0 * (h_big - 1) / 99));
  lv_color_t p;
  p.full = px(d->pdpx_img, 450, row);
  // The pass has replaced the ratio 0.5 in the buffer by its palette index, so the cell is used
  // directly as a subscript.
  lv_color_t want = d->plt_buf[uint32_t(buf()->meas.density.data[10 * RT_POINTS + 450])];
  want.ch.alpha = 255;
  EXPECT_EQ(p.full, want.full);
  // The last image row maps to density row 99, whose countdown is 0, hence alpha 0.
  EXPECT_EQ(px(d->pdpx_img, 450, h_big - 1) >> 24, 0u) << "cells not hit are transparent";
  draw();

  // The same click that enlarged the view now restores it, so the height must return to h_small
  // with exactly one more render.
  win->measure_wnd_clicked(win->density_root());
  lv_obj_update_layout(lv_scr_act());
  pass();
  EXPECT_EQ(d->renders, 3u);
  EXPECT_EQ(d->pdpx_img->header.h, h_small);
  draw();
}

TEST_F(RtsaCharts, TheColourCardShowsThePaletteTopDown) {
  open();
  wnd_rtsa_density* d = win->wnd_Density;
  const uint32_t n = d->color_card_img.header.h;
  // Also keeps n - 1 below from wrapping around.
  ASSERT_GT(n, 10u);
  d->palette_update();
  EXPECT_EQ(d->color_card_buf[0].full, d->plt_buf[n - 1].full);
  // The card is 22 pixels wide, so this is the first pixel of its bottom row.
  EXPECT_EQ(d->color_card_buf[(n - 1) * 22].full, d->plt_buf[0].full);
  // Cell indices reach 199 whatever the card's height. With n = 150, entries 150 to 199 must
  // repeat entry 149; from n = 200 on the loop checks nothing.
  for (uint32_t i = n; i <= 199; i++) EXPECT_EQ(d->plt_buf[i].full, d->plt_buf[n - 1].full) << i;
}

}  // namespace
}  // namespace test_rtsa_charts
