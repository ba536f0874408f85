// The RTSA top bar: its cells, title and trace table for the settings and the result, the focus that
// hides the trace table, and its pop-ups; the bandwidth page's "Rect" filter.
#include <gtest/gtest.h>

#include <string>

#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "probes.h"
#include "rtsa_fixture.h"
#include "ui/rtsa/wnd_rtsa_top.h"

namespace test_rtsa_top {
namespace {

using P = menu_item_probe;

// Fixture for the top bar. The tests write settings and result fields directly, call refresh() and
// then read the label texts back, so they check what the user would see.
class RtsaTop : public rtsat::rtsa_t {
 protected:
  void TearDown() override {
    lv_btnbox_close_all();
    rtsat::rtsa_t::TearDown();
  }
  // The cast gives null if the window's top bar is of another type; the first test asserts this
  // before the other helpers rely on it.
  wnd_rtsa_top* top() { return dynamic_cast<wnd_rtsa_top*>(win->wnd_top); }
  // The column comes first, then the row: (0, 1) is the attenuation, the second line of the first
  // column.
  std::string cell(uint32_t col, uint32_t row) { return lv_label_get_text(top()->get_param_lab(col, row)); }
  std::string title() { return lv_label_get_text(top()->get_title_lab()); }
  void refresh() {
    win->refresh();
    sync();
  }
  // Drops the top byte of the 32-bit colour, so that the comparison covers red, green and blue
  // alone.
  static uint32_t rgb(lv_color_t c) { return lv_color_to32(c) & 0xFFFFFF; }
};

TEST_F(RtsaTop, CellsAndTitleFollowTheSettingsAndTheResult) {
  open();
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(cell(0, 0), "Impedance: 50Ω");
  EXPECT_EQ(cell(0, 2), "Preamp: Off");
  EXPECT_EQ(cell(1, 0), "Correction: Off");
  EXPECT_EQ(cell(1, 2), "Freq Ref: In");
  EXPECT_EQ(cell(2, 0), "Avg Type: ") << "the averaging type never shows a value";
  EXPECT_EQ(cell(2, 1), "Avg|Hold: ---");
  EXPECT_EQ(title(), "Real-Time Spectrum Analyzer\nNormal");

  ASSERT_EQ(sys->ampt->set_attAuto(false), 0);
  ASSERT_EQ(sys->ampt->set_att(10), 0);
  // 7 modulo 4 is 3, the entry shown as "FMT" below.
  rt().trig.base.trigType = 7;  // out of the list: taken modulo 4
  // Bit 3 of fpga_state turns the reference cell from "In" to "Ext".
  buf()->data.info.status.fpga_state |= 1u << 3;
  meas(MEASURE_RTSA_PVT);
  refresh();
  // rfind with position 0 tests for a prefix, so the value and its unit are left open. The leading
  // # appears with the attenuation set by hand and is gone again once automatic is back on.
  EXPECT_EQ(cell(0, 1).rfind("#Atten: ", 0), 0u) << cell(0, 1);
  EXPECT_EQ(cell(1, 1), "Trig: FMT");
  EXPECT_EQ(cell(1, 2), "Freq Ref: Ext");
  EXPECT_EQ(title(), "Real-Time Spectrum Analyzer\nPvT");
  rt().meas.base.meas_opt = 9;
  refresh();
  EXPECT_EQ(title(), "Real-Time Spectrum Analyzer\n---") << "a view code beyond the list reads no text";
  rt().meas.base.meas_opt = 0;
  ASSERT_EQ(sys->ampt->set_attAuto(true), 0);
  refresh();
  EXPECT_EQ(cell(0, 1).rfind("Atten: ", 0), 0u) << cell(0, 1);
}

TEST_F(RtsaTop, TheAveragingProgress) {
  open();
  mtd_info_t& info = buf()->data.info;
  struct row {
    bool active, cont;
    uint32_t cnt, num;
    const char* shown;
  };
  // Reaching the target count reads differently by sweep mode: 100 of 100 shows ">100/100" in a
  // continuous sweep and plain "100/100" in a single one. Without active averaging the counts are
  // ignored and dashes appear.
  for (const row& r : {row{true, true, 37, 100, "Avg|Hold: 37/100"}, row{true, true, 100, 100, "Avg|Hold: >100/100"},
                       row{true, false, 100, 100, "Avg|Hold: 100/100"}, row{false, true, 100, 100, "Avg|Hold: ---"}}) {
    info.avg_hold_active = r.active;
    info.avg_hold_cnt = r.cnt;
    info.avg_hold_num = r.num;
    sys->sw->sweep_continue = r.cont;
    refresh();
    EXPECT_EQ(cell(2, 1), r.shown);
  }
}

TEST_F(RtsaTop, TheTraceTableAndItsFocus) {
  auto& tr = rt().trace.base;
  // Each special case gets a trace of its own: 1 is frozen, 2 selected, 3 hidden, 4 computed by
  // trace math, and 5 carries codes outside the lists. Trace 0 stays as the plain one to compare
  // with.
  tr.base.trace_idx = 2;
  tr.trace[1].update = false;
  tr.trace[1].type = TRACE_TYPE_MAX;
  tr.trace[1].det = det_type_t(1);
  tr.trace[3].display = false;
  // The casts force a type and a detector code that the table has no letter for; both cells must
  // then show a question mark.
  tr.trace[5].type = trace_type_t(9);
  tr.trace[5].det = det_type_t(9);
  tr.sa[4].func = 3;
  open();
  meas(MEASURE_RTSA_PVT_SPECTRUM);
  win->chart_wnd_clicked(win->normal_root());
  tr.base.trace_idx = 2;  // the PvT focus had made trace 1 the only one
  refresh();
  wnd_rtsa_top* t = top();
  EXPECT_FALSE(t->get_trace_item()->is_hidden());
  EXPECT_STREQ(lv_label_get_text(t->get_lab_typ(1)), "M");
  EXPECT_STREQ(lv_label_get_text(t->get_lab_det(1)), "P");
  // A trace with a math function shows "f" in the detector column in place of its detector letter.
  EXPECT_STREQ(lv_label_get_text(t->get_lab_det(4)), "f") << "trace math";
  EXPECT_STREQ(lv_label_get_text(t->get_lab_typ(5)), "?");
  EXPECT_STREQ(lv_label_get_text(t->get_lab_det(5)), "?");
  // A frozen trace's type is dimmed below the others, as far as it still reads on the table.
  const lv_color_t frozen = lv_obj_get_style_text_color(t->get_lab_typ(1), 0);
  EXPECT_LT(lv_color_brightness(frozen), lv_color_brightness(lv_obj_get_style_text_color(t->get_lab_typ(0), 0)))
      << "frozen";
  // Limits the dimming from below: the contrast is measured against the fill that really lies
  // behind the label, and must still reach the theme's minimum for text.
  EXPECT_GE(lv_theme_kra_contrast(frozen, window::fill_behind(t->get_lab_typ(1))), LV_THEME_KRA_TEXT_CONTRAST);
  EXPECT_EQ(lv_obj_get_style_text_decor(t->get_lab_typ(3), 0), LV_TEXT_DECOR_STRIKETHROUGH) << "hidden";
  EXPECT_EQ(lv_obj_get_style_text_decor(t->get_lab_typ(0), 0), LV_TEXT_DECOR_NONE);
  // The selected trace's number sits on a box of its colour.
  EXPECT_EQ(lv_obj_get_style_bg_opa(t->get_lab_idx(2), 0), LV_OPA_COVER);
  EXPECT_EQ(rgb(lv_obj_get_style_bg_color(t->get_lab_idx(2), 0)), rgb(win->trace_s[2].color));
  EXPECT_EQ(lv_obj_get_style_bg_opa(t->get_lab_idx(0), 0), LV_OPA_TRANSP);

  win->chart_wnd_clicked(win->pvt_root());
  refresh();
  EXPECT_TRUE(t->get_trace_item()->is_hidden()) << "the PvT view has its own trace";
  win->chart_wnd_clicked(win->normal_root());
  refresh();
  EXPECT_FALSE(t->get_trace_item()->is_hidden());
}

// A pop-up closed and opened again after the trace changed is built for the new trace.
TEST_F(RtsaTop, ATracePopUpReopenedFollowsTheSelectedTrace) {
  open();
  auto& tr = rt().trace.base;
  // Trace 4 gets a type that can be told apart later, while another trace is still the selected
  // one.
  tr.trace[4].type = TRACE_TYPE_MIN;
  menu_item* ti = top()->get_trace_item();
  lv_btnbox_open_box(P::btn(ti));
  sync();
  ASSERT_EQ(ti->child_items.size(), 5u);
  lv_btnbox_close_all();
  sync();
  EXPECT_TRUE(ti->child_items.empty());
  // The selection changes while the pop-up is closed. The second opening must read it afresh,
  // which the type item, child 1, then shows.
  tr.base.trace_idx = 4;
  lv_btnbox_open_box(P::btn(ti));
  sync();
  ASSERT_EQ(ti->child_items.size(), 5u);
  EXPECT_EQ(ti->child_items[1]->get_widget_val_uint(), TRACE_TYPE_MIN);
  lv_btnbox_close_all();
  sync();
  // The three parameter columns follow the same rule: filled on opening, empty after closing.
  for (uint32_t c = 0; c < 3; c++) {
    menu_item* col = top()->get_param_item(c);
    lv_btnbox_open_box(P::btn(col));
    sync();
    EXPECT_FALSE(col->child_items.empty()) << c;
    lv_btnbox_close_all();
    sync();
    EXPECT_TRUE(col->child_items.empty()) << c;
  }
}

// "Rect" has one bandwidth: the RBW goes to the first choice and its list is disabled.
TEST_F(RtsaTop, TheRectFilterFixesTheRbw) {
  // Starts from RBW index 3, so that the 0 found after the pick shows that choosing the filter
  // moved it.
  open();
  auto* bw = dynamic_cast<parm_rtsa_bw*>(sys->bw);
  ASSERT_NE(bw, nullptr);
  (void)bw->set_rbw_idx(3);
  menu_item* filt = win->page_item(MENU_PAGE_BW, RT_BW_FILTER);
  menu_item* rbw = win->page_item(MENU_PAGE_BW, RT_BW_RBW);
  win->menu_page_set(MENU_PAGE_BW);
  // The event parameter is a pointer to the chosen index, hence a variable that is reused for the
  // second pick.
  uint32_t pick = 3;
  lv_event_send(P::list(filt), LV_EVENT_VALUE_CHANGED, &pick);
  sync();
  EXPECT_EQ(*bw->get_bw_filter(), 3);
  EXPECT_EQ(*bw->get_rbw_idx(), 0);
  EXPECT_TRUE(lv_obj_has_state(P::list(rbw), LV_STATE_DISABLED));
  // Any return to another filter has to free the list again; filter 0 stands for that case here.
  pick = 0;
  lv_event_send(P::list(filt), LV_EVENT_VALUE_CHANGED, &pick);
  sync();
  EXPECT_FALSE(lv_obj_has_state(P::list(rbw), LV_STATE_DISABLED));
}

}  // namespace
}  // namespace test_rtsa_top
