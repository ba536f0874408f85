// The SA top bar: what its cells, title and trace table show for the settings and the result, and its
// pop-ups.
#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"
#include "parameter/sa/parm_sa_trace_math.h"
#include "probes.h"
#include "spectrum_fixture.h"
#include "ui/spectrum/wnd_sa_top.h"

namespace test_sa_top {
namespace {

using P = menu_item_probe;

// Reads the spectrum window's top bar as a user would see it: parameter cells, title, trace table
// and pop-ups. The fixture opens the window without an engine, so the settings and result fields a
// test writes stay as written. Tests call open() first, change a parameter object, the record or
// the result, then refresh() and compare the labels. Pop-up items exist only while their box is
// open, and TearDown closes the boxes before the window goes.
class top_t : public spect::spec_t {
 protected:
  // Boxes close while the window they belong to still exists. EXT_REF is static, so leaving it set
  // would make the next test's reference cell read "Ext".
  void TearDown() override {
    lv_btnbox_close_all();
    parm_base::run_state.EXT_REF = false;
    spect::spec_t::TearDown();
  }
  // Needs open() first, because it reads through win; null if the bar is of another type.
  wnd_sa_top* top() { return dynamic_cast<wnd_sa_top*>(win->wnd_top); }
  std::string cell(uint32_t col, uint32_t row) { return lv_label_get_text(top()->get_param_lab(col, row)); }
  // A title without a line break gives an empty string, so a missing second line fails the
  // comparison.
  std::string title_line2() {
    const std::string t = lv_label_get_text(top()->get_title_lab());
    const size_t nl = t.find('\n');
    return nl == std::string::npos ? std::string() : t.substr(nl + 1);
  }
  void refresh() {
    win->refresh();
    sync();
  }
  // The mask drops the alpha byte, so colours compare by red, green and blue alone.
  static uint32_t rgb(lv_color_t c) { return lv_color_to32(c) & 0xFFFFFF; }
};

TEST_F(top_t, the_cells_fill_at_once_and_follow_the_settings) {
  open();
  ASSERT_NE(top(), nullptr);
  // No refresh() comes before these checks: opening the window has to fill the cells by itself.
  EXPECT_EQ(cell(0, 0), "Impedance: 50Ω");
  EXPECT_EQ(cell(0, 2), "Preamp: Off");
  EXPECT_EQ(cell(1, 0), "Correction: Off");
  EXPECT_EQ(cell(1, 1), "Trig: Free Run");
  EXPECT_EQ(cell(1, 2), "Freq Ref: In");
  EXPECT_EQ(cell(2, 1), "Avg|Hold: ---");
  EXPECT_EQ(cell(2, 2), "");
  EXPECT_EQ(title_line2(), "Swept SA");

  ASSERT_EQ(win->ampt->set_attAuto(false), 0);
  parm_base::run_state.EXT_REF = true;
  win->trigger->set_trig_type(TRIG_TYPE_FMT);
  refresh();
  // rfind with position 0 tests only the start of the text, so the attenuation value itself is
  // left open. The "#" marks a manual setting.
  EXPECT_EQ(cell(0, 1).rfind("#Atten: ", 0), 0u) << cell(0, 1);
  EXPECT_EQ(cell(1, 2), "Freq Ref: Ext");
  EXPECT_EQ(cell(1, 1), "Trig: ---") << "no text for a type the SA list does not hold";
}

TEST_F(top_t, the_average_counter_reads_the_result) {
  open();
  // A reference into the window's live result; with no engine running, nothing overwrites the
  // counters set below.
  mtd_info_t& info = win->mtd_rst_data->info;
  struct row {
    bool active, cont;
    uint32_t cnt, num;
    const char* shown;
  };
  // At 10 of 10 a continuous sweep goes on, shown as ">10/10", while a single sweep ends at
  // "10/10". Without active averaging the counters are ignored.
  for (const row& r : {row{true, true, 3, 10, "Avg|Hold: 3/10"}, row{true, true, 10, 10, "Avg|Hold: >10/10"},
                       row{true, false, 10, 10, "Avg|Hold: 10/10"}, row{false, true, 10, 10, "Avg|Hold: ---"}}) {
    info.avg_hold_active = r.active;
    info.avg_hold_cnt = r.cnt;
    info.avg_hold_num = r.num;
    win->sw->sweep_continue = r.cont;
    refresh();
    EXPECT_EQ(cell(2, 1), r.shown);
  }
}

TEST_F(top_t, the_title_follows_the_demodulation_in_swept_sa_and_the_measurement_otherwise) {
  open();
  win->sw->set_dem_type(SW_DEMODE_FM);
  refresh();
  EXPECT_EQ(title_line2(), "FM");
  win->sw->set_dem_type(SW_DEMODE_AM);
  refresh();
  EXPECT_EQ(title_line2(), "AM");
  win->sw->set_dem_type(SW_DEMODE_OFF);
  refresh();
  EXPECT_EQ(title_line2(), "Swept SA");
  // FM stays on while the measurement changes, so the title must ignore the demodulation outside
  // swept SA.
  win->sw->set_dem_type(SW_DEMODE_FM);
  win->sa_meas->measure_select(MEASURE_CHPWR);
  refresh();
  EXPECT_EQ(title_line2(), "Channel Power");
}

TEST_F(top_t, the_trace_table_shows_type_detector_and_state_of_every_trace) {
  // The record is written before open(), so the table has to read these states while it is built.
  // Indexes start at 0: trace_idx 2 is trace 3.
  auto& tr = sa().trace;
  tr.base.trace_idx = 2;
  tr.trace[1].update = false;
  tr.trace[1].type = TRACE_TYPE_MAX;
  tr.trace[1].det = TRACE_DET_POSI;
  tr.trace[3].display = false;
  tr.sa[4].func = TRACE_MATH_LOG_OFS;
  open();
  wnd_sa_top* t = top();
  EXPECT_STREQ(lv_label_get_text(t->get_lab_typ(1)), "M");
  EXPECT_STREQ(lv_label_get_text(t->get_lab_det(1)), "P");
  // Trace 5 has a math function, and its letter takes the place of the detector's.
  EXPECT_STREQ(lv_label_get_text(t->get_lab_det(4)), "f") << "trace math";
  // A frozen trace's type is dimmed below the others, as far as it still reads on the table.
  const lv_color_t frozen = lv_obj_get_style_text_color(t->get_lab_typ(1), 0);
  EXPECT_LT(lv_color_brightness(frozen), lv_color_brightness(lv_obj_get_style_text_color(t->get_lab_typ(0), 0)))
      << "frozen";
  EXPECT_GE(lv_theme_kra_contrast(frozen, window::fill_behind(t->get_lab_typ(1))), LV_THEME_KRA_TEXT_CONTRAST);
  EXPECT_EQ(lv_obj_get_style_text_decor(t->get_lab_typ(3), 0), LV_TEXT_DECOR_STRIKETHROUGH) << "hidden";
  EXPECT_EQ(lv_obj_get_style_text_decor(t->get_lab_typ(0), 0), LV_TEXT_DECOR_NONE);
  EXPECT_EQ(lv_obj_get_style_bg_opa(t->get_lab_idx(2), 0), LV_OPA_COVER) << "the active trace is a filled box";
  EXPECT_EQ(rgb(lv_obj_get_style_bg_color(t->get_lab_idx(2), 0)), rgb(win->trace_s[2].color));
  // An inactive trace has no box and carries its colour in the number instead, so exactly one of
  // box and text uses the trace colour here.
  EXPECT_EQ(lv_obj_get_style_bg_opa(t->get_lab_idx(0), 0), LV_OPA_TRANSP);
  EXPECT_EQ(rgb(lv_obj_get_style_text_color(t->get_lab_idx(0), 0)), rgb(win->trace_s[0].color));

  win->sa_meas->measure_select(MEASURE_CHPWR);
  refresh();
  EXPECT_TRUE(t->get_trace_item()->is_hidden()) << "measurements have their own trace";
  win->sa_meas->measure_select(MEASURE_SWEPT_SA);
  refresh();
  EXPECT_FALSE(t->get_trace_item()->is_hidden());
}

TEST_F(top_t, the_trace_pop_up_moves_its_items_to_the_trace_selected_in_it) {
  open();
  menu_item* ti = top()->get_trace_item();
  lv_btnbox_open_box(P::btn(ti));
  sync();
  // Opening the box creates the items; the first one selects among the six traces.
  ASSERT_EQ(ti->child_items.size(), 5u);
  EXPECT_EQ(P::options(ti->child_items[0]).size(), 6u);
  // Written before the selection, so the type item shows MIN only if it reads the record of the
  // newly picked trace.
  sa().trace.trace[4].type = TRACE_TYPE_MIN;
  uint32_t pick = 4;
  // The event parameter points to the picked index, as the matrix would send it; 4 stands for
  // trace 5.
  lv_event_send(P::matrix(ti->child_items[0]), LV_EVENT_VALUE_CHANGED, &pick);
  sync();
  EXPECT_EQ(sa().trace.base.trace_idx, 4);
  EXPECT_EQ(ti->child_items[1]->get_widget_val_uint(), TRACE_TYPE_MIN);
  lv_btnbox_close_all();
  sync();
  // Closing removes the items, so pointers taken from child_items must not be used after this.
  EXPECT_TRUE(ti->child_items.empty());
}

TEST_F(top_t, the_column_pop_ups_edit_the_live_settings) {
  open();
  menu_item* col0 = top()->get_param_item(0);
  lv_btnbox_open_box(P::btn(col0));
  sync();
  ASSERT_EQ(col0->child_items.size(), 3u);
  // The click flips the load from its initial 50 ohms to 75, which the record stores as true.
  lv_event_send(P::btn_bool(col0->child_items[0]), LV_EVENT_CLICKED, nullptr);
  sync();
  EXPECT_TRUE(sa().ampt.base.load);
  // The record has already changed, but the cell shows it only after a refresh.
  refresh();
  EXPECT_EQ(cell(0, 0), "Impedance: 75Ω");
  lv_btnbox_close_all();
  sync();
  EXPECT_TRUE(col0->child_items.empty());
  menu_item* col2 = top()->get_param_item(2);
  lv_btnbox_open_box(P::btn(col2));
  sync();
  ASSERT_EQ(col2->child_items.size(), 2u);
  // Index 0 of the averaging list is Voltage, as the cell shows below.
  uint32_t pick = 0;
  lv_event_send(P::list(col2->child_items[1]), LV_EVENT_VALUE_CHANGED, &pick);
  sync();
  refresh();
  EXPECT_EQ(cell(2, 0), "Avg Type: Voltage");
}

TEST_F(top_t, no_line_of_a_column_is_cut) {
  open();
  win->refresh();
  sync();
  lv_obj_t* bar = top()->get_wnd();
  lv_area_t b;
  lv_obj_get_coords(bar, &b);
  for (uint32_t c = 0; c < 3; c++) {
    for (uint32_t r = 0; r < 3; r++) {
      lv_obj_t* l = top()->get_param_lab(c, r);
      lv_area_t a;
      lv_obj_get_coords(l, &a);
      // A label lower than its font's line height would cut the text, even where it lies within
      // the bar.
      const lv_coord_t need = lv_font_get_line_height(lv_obj_get_style_text_font(l, 0));
      EXPECT_GE(lv_area_get_height(&a), need) << "column " << c << " row " << r;
      EXPECT_GE(a.y1, b.y1) << "column " << c << " row " << r;
      EXPECT_LE(a.y2, b.y2) << "column " << c << " row " << r;
    }
  }
  // The descender of the "p" of "Preamp:" reaches the screen: rows below the baseline hold text pixels.
  lv_obj_t* pre = top()->get_param_lab(0, 2);
  // The pixel scan relies on this text: in "Preamp: " only the small "p" goes below the baseline.
  ASSERT_EQ(std::string(lv_label_get_text(pre)).rfind("Preamp: ", 0), 0u);
  lv_area_t a;
  lv_obj_get_coords(pre, &a);
  const lv_font_t* f = lv_obj_get_style_text_font(pre, 0);
  // LVGL counts base_line up from the bottom of the line: with a line height of 20 and a base_line
  // of 4, the baseline lies 16 rows below the label's top.
  const lv_coord_t baseline = a.y1 + lv_font_get_line_height(f) - f->base_line;
  // The background sample comes from the right end of the label, which the short text has to leave
  // free. The frame holds 1280 pixels a row, so row y starts at y * 1280.
  const uint32_t bg = frame[size_t(baseline + 1) * 1280 + a.x2 - 1] & 0xFFFFFF;
  int below = 0;
  // Only the first 60 columns are scanned, which keeps the count to the start of the text.
  for (lv_coord_t y = baseline + 1; y <= a.y2; y++)
    for (lv_coord_t x = a.x1; x < a.x1 + 60; x++) below += (frame[size_t(y) * 1280 + x] & 0xFFFFFF) != bg;
  EXPECT_GT(below, 0) << "descenders drawn";
}

}  // namespace
}  // namespace test_sa_top
