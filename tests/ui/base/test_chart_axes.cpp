// The chart's attributes, layout, label cells and the Y range with its tick texts.
#include <cmath>
#include <string>

#include "chart_fixture.h"
#include "parameter/base/parm_ampt.h"

namespace test_chart_axes {
namespace {

using uit::chart_t;
using uit::test_chart;

// Sets a chart's scale kind, reference, step and unit, lets tick_refresh() work out the range and
// the tick texts, and compares both with values worked out by hand or with the parameter classes'
// own formatting. Setters only store or bind, so a test looks at ticks after tick_refresh(), or
// after refresh() once the chart is built. Most tests use an unbuilt chart, since range and texts
// need no widgets; the last one builds real charts and measures them on the screen.
std::string tick(wndow_chart& c, int i) { return chart_probe::tick_str(&c, i); }

TEST_F(chart_t, power_ticks_on_a_log_scale_run_down_from_the_reference_in_the_chosen_unit) {
  test_chart c(scr);
  c.set_y_type(REF_MAG_LOG);
  c.set_y_ref(-10.0, 10.0);
  c.set_y_scale(false);
  c.set_tick_unit((uint8_t)0);
  c.tick_refresh();
  // Ten steps of 10 dB below the reference of -10 give -110.
  EXPECT_DOUBLE_EQ(c.get_y_min(), -110);
  EXPECT_DOUBLE_EQ(c.get_y_max(), -10);
  EXPECT_EQ(tick(c, 0), "dBm");
  // Tick 0 carries the unit instead of a number, so the reference itself is not written; tick 1
  // reads "-20 " and tick 10 reads "-110 ".
  for (int i = 1; i <= 10; i++) EXPECT_EQ(tick(c, i), std::to_string(-10 - 10 * i) + " ") << i;

  const char* names[] = {"dBm", "dBmV", "dB\xCE\xBCV", "Vol", "Watt"};
  for (uint8_t u = 0; u < 5; u++) {
    c.set_tick_unit(u);
    c.tick_refresh();
    EXPECT_EQ(tick(c, 0), names[u]);
  }
  c.set_tick_unit((uint8_t)1);
  c.tick_refresh();
  EXPECT_EQ(tick(c, 1), parm_base::log_to_str(-20 + parm_ampt::dBmTodBmV_f(), "", 1));
  c.set_tick_unit((uint8_t)2);
  c.tick_refresh();
  // Microvolts add another 60 dB to the millivolt figure, as 20 * log10(1000) = 60.
  EXPECT_EQ(tick(c, 10), parm_base::log_to_str(-110 + parm_ampt::dBmTodBmV_f() + 60, "", 1));
}

TEST_F(chart_t, power_ticks_on_a_linear_scale_are_tenths_of_the_reference_voltage) {
  test_chart c(scr);
  c.set_y_type(REF_MAG_LOG);
  c.set_y_ref(-10.0, 10.0);
  c.set_y_scale(true);
  // -10 dBm is 0.1 mW, which across 50 ohms is about 0.0707 V.
  const double V = parm_ampt::dBmToV_f(-10);
  for (uint8_t u = 0; u < 5; u++) {
    c.set_tick_unit(u);
    c.tick_refresh();
    EXPECT_DOUBLE_EQ(c.get_y_min(), 0);
    // The chart's maximum has passed through a float, so the expected value is narrowed the same
    // way.
    EXPECT_DOUBLE_EQ(c.get_y_max(), (float)V);
    // The lowest tick stands for 0 V, which has no finite level in decibels; its text stays empty
    // in all five units.
    EXPECT_EQ(tick(c, 10), "") << int(u);
    for (int i = 1; i <= 9; i++) {
      const double v = (10 - i) * V / 10;
      // Power is v * v / 50 in watts, and the 30 turns dBW into dBm.
      const double p = 10 * std::log10(v * v / 50) + 30;
      std::string want;
      if (u == 0) want = parm_base::log_to_str(p, "", 1);
      if (u == 3) want = parm_base::vol_to_str(v, 2, 4);
      if (u == 4) want = parm_base::watt_to_str(v * v / 50, 2, 3);
      // Units 1 and 2 leave `want` empty and are not compared here.
      if (!want.empty()) {
        EXPECT_EQ(tick(c, i), want) << int(u) << " " << i;
      }
    }
  }
  // 90 % of the reference voltage is 0.915 dB below the reference.
  c.set_tick_unit((uint8_t)0);
  c.tick_refresh();
  EXPECT_EQ(tick(c, 1), "-10.9 ");
  // A tenth of the voltage is 20 dB below the reference: -10 - 20 = -30.
  EXPECT_EQ(tick(c, 9), "-30 ");
}

TEST_F(chart_t, linear_kinds_place_the_reference_and_write_their_units_exactly) {
  // The range always spans ten steps, and the position says where the reference lies in it: with
  // reference 0 and step 1, centre gives -5 to 5, bottom 0 to 10 and top -10 to 0. Where a
  // logarithmic kind has unit 1, the ticks are turned back into linear values: 60 becomes
  // 10^(60/20) = 1000 Hz, or "1khz", and -160 becomes 10^-8 percent, or "10n%".
  struct row_t {
    uint8_t type, pos, unit;
    double ref, div;
    double bottom, top;
    const char* t0;
    const char* t10;
  } rows[] = {
      {REF_NUM_LNR, REF_POS_CTR, 0, 0, 1, -5, 5, "5", "-5"},
      {REF_NUM_LNR, REF_POS_BOT, 0, 0, 1, 0, 10, "10", "0"},
      {REF_NUM_LNR, REF_POS_TOP, 0, 0, 1, -10, 0, "0", "-10"},
      {REF_NUM_LOG, REF_POS_TOP, 0, 0, 10, -100, 0, "0dB", "-100dB"},
      {REF_VOL_LOG, REF_POS_TOP, 0, 10, 10, -90, 10, "10dBVpk", "-90dBVpk"},
      {REF_VOL_LNR, REF_POS_BOT, 0, 0, 0.5, 0, 5, "5V", "0V"},
      {REF_FREQ_LNR, REF_POS_TOP, 0, 2000, 100, 1000, 2000, "2khz", "1khz"},
      {REF_FREQ_LOG, REF_POS_TOP, 0, 20, 10, -80, 20, "20dBHz", "-80dBHz"},
      {REF_FREQ_LOG, REF_POS_TOP, 1, 60, 20, -140, 60, "1khz", "100nhz"},
      {REF_PCT_LNR, REF_POS_TOP, 0, 1, 0.1, 0, 1, "100%", "0%"},
      {REF_PCT_LOG, REF_POS_TOP, 0, 0, 10, -100, 0, "0dBam", "-100dBam"},
      {REF_PCT_LOG, REF_POS_TOP, 1, 40, 20, -160, 40, "100%", "10n%"},
  };
  for (const row_t& r : rows) {
    // A new chart for each row keeps one kind's settings from reaching the next.
    test_chart c(scr);
    c.set_y_type(r.type);
    c.set_ref_pos(r.pos);
    c.set_tick_unit(r.unit);
    c.set_y_ref(r.ref, r.div);
    c.tick_refresh();
    SCOPED_TRACE(int(r.type));
    EXPECT_DOUBLE_EQ(c.get_y_min(), r.bottom);
    EXPECT_DOUBLE_EQ(c.get_y_max(), r.top);
    EXPECT_EQ(tick(c, 0), r.t0);
    EXPECT_EQ(tick(c, 10), r.t10);
  }
  test_chart c(scr);
  c.set_y_type(REF_NUM_LNR);
  c.set_ref_pos(REF_POS_CTR);
  c.set_y_ref(0.0, 1.0);
  c.tick_refresh();
  // Unlike the power kind, this one writes a number at tick 0 as well, so the eleven texts run
  // from 5 to -5.
  for (int i = 0; i < 11; i++) EXPECT_EQ(tick(c, i), std::to_string(5 - i)) << i;
}

TEST_F(chart_t, kind_zero_keeps_the_routine_and_a_bad_step_keeps_the_last_range_and_texts) {
  test_chart c(scr);
  c.set_y_type(REF_MAG_LOG);
  c.set_y_scale(false);
  c.set_y_ref(-10.0, 10.0);
  c.set_y_type(REF_MAG_LNR);
  EXPECT_EQ(c.get_ref_type(), REF_MAG_LNR);
  c.tick_refresh();
  EXPECT_EQ(tick(c, 0), "dBm") << "still the power routine";
  EXPECT_DOUBLE_EQ(c.get_y_min(), -110);

  for (uint8_t type : {REF_MAG_LOG, REF_NUM_LNR, REF_VOL_LOG}) {
    // NaN is listed beside zero and a negative step because a comparison such as div <= 0 is false
    // for it.
    for (double div : {0.0, -10.0, (double)NAN}) {
      // Returns to a known good range before each bad step, so the values kept can be told from
      // those of the previous round.
      c.set_y_type(REF_MAG_LOG);
      c.set_y_ref(-10.0, 10.0);
      c.tick_refresh();
      c.set_y_type(type);
      c.set_y_ref(-10.0, div);
      c.tick_refresh();
      EXPECT_DOUBLE_EQ(c.get_y_min(), -110) << int(type) << " " << div;
      EXPECT_DOUBLE_EQ(c.get_y_max(), -10);
      EXPECT_EQ(tick(c, 0), "dBm");
    }
  }
  // A centred reference needs a middle tick, which ten ticks do not have. The preset 1 and 2 show
  // that a refusal leaves the caller's range alone.
  double range[2] = {1, 2}, val[10];
  EXPECT_FALSE(wndow_chart::y_range_cal_liner(0, 1, REF_POS_CTR, range, val, 10)) << "centred with an even count";
  EXPECT_EQ(range[0], 1);
}

TEST_F(chart_t, pointer_bindings_are_read_live_and_null_falls_back_to_the_charts_own_value) {
  test_chart c(scr);
  double lo = 1e6, hi = 2e6, ref = -20, div = 5;
  uint32_t cnt = 401;
  c.set_x_range(&lo, &hi);
  c.set_x_cnt(&cnt);
  c.set_y_type(REF_NUM_LNR);
  c.set_y_ref(&ref, &div);
  // The variables change after they were bound and no setter is called again. The chart keeps
  // their addresses, so they have to stay alive for as long as it reads them.
  hi = 3e6, cnt = 801, ref = 0;
  c.tick_refresh();
  EXPECT_DOUBLE_EQ(c.get_x_range(), 2e6);
  EXPECT_EQ(c.get_x_cnt(), 801u);
  // Ten steps of 5 below the new reference of 0, which sits at the top by default.
  EXPECT_DOUBLE_EQ(c.get_y_min(), -50);
  c.set_x_range(nullptr, nullptr);
  c.set_x_cnt(nullptr);
  EXPECT_DOUBLE_EQ(c.get_x_max(), 100) << "the default own range";
  EXPECT_EQ(c.get_x_cnt(), 101u);
  c.set_x_range(5.0, 7.0);
  // The old variable is no longer bound, so this write must not reach the chart.
  lo = -1;
  EXPECT_DOUBLE_EQ(c.get_x_min(), 5);
}

TEST_F(chart_t, label_cells_join_title_and_value_and_mark_a_false_flag) {
  std::string value = "10 MHz", empty;
  bool off = false, on = true;
  // Title and value are joined with ": " only if both have text, and a null value counts as an
  // empty one. The # appears only for a flag that exists and is false, even when nothing follows
  // it; a null flag means no mark.
  struct row_t {
    const char* title;
    std::string* value;
    bool* sta;
    const char* want;
  } rows[] = {
      {"Span", &value, nullptr, "Span: 10 MHz"}, {"Span", &empty, nullptr, "Span"},
      {"", &value, nullptr, "10 MHz"},           {"Span", nullptr, nullptr, "Span"},
      {"Span", &value, &off, "#Span: 10 MHz"},   {"Span", &value, &on, "Span: 10 MHz"},
      {"", &empty, nullptr, ""},                 {"", nullptr, &off, "#"},
  };
  for (const row_t& r : rows) {
    lab_attr_t l;
    l.title = r.title;
    l.value = r.value;
    l.sta = r.sta;
    EXPECT_EQ(wndow_chart::lab_text(l), r.want) << r.title << "/" << (r.value ? *r.value : "-");
  }
}

TEST_F(chart_t, the_built_chart_has_its_grid_tick_labels_title_and_bound_labels) {
  test_chart c(scr);
  c.build(600);
  // LVGL works out sizes and positions lazily, so the layout has to be brought up to date before
  // any size is read.
  lv_obj_update_layout(scr);
  EXPECT_EQ(lv_obj_get_width(c.get_wnd()), 600);
  ASSERT_NE(c.get_wave_panel(), nullptr);
  EXPECT_FALSE(lv_obj_has_flag(c.get_wave_panel(), LV_OBJ_FLAG_CLICKABLE)) << "inert until gestures are enabled";
  EXPECT_TRUE(lv_obj_has_flag(chart_probe::title(&c), LV_OBJ_FLAG_HIDDEN));
  const lv_coord_t h0 = lv_obj_get_height(c.get_wave_panel());
  c.set_title("Spectrum");
  lv_obj_update_layout(scr);
  EXPECT_FALSE(lv_obj_has_flag(chart_probe::title(&c), LV_OBJ_FLAG_HIDDEN));
  EXPECT_LT(lv_obj_get_height(c.get_wave_panel()), h0) << "the title line takes room";
  c.set_title("");
  EXPECT_TRUE(lv_obj_has_flag(chart_probe::title(&c), LV_OBJ_FLAG_HIDDEN));

  // The eleven tick labels stand top to bottom beside the panel, the first at its top, the last at its bottom.
  c.set_y_type(REF_MAG_LOG);
  c.set_y_scale(false);
  c.set_y_ref(-10.0, 10.0);
  std::string span = "1 GHz";
  // The label is bound to the address of `span`; its text is written by the refresh that follows.
  c.set_lab(chart_probe::bot(&c, 2, 0), "Span", &span, nullptr);
  c.refresh();
  lv_obj_update_layout(scr);
  EXPECT_STREQ(lv_label_get_text(chart_probe::tick(&c, 1)), "-20 ");
  EXPECT_STREQ(lv_label_get_text(chart_probe::bot(&c, 2, 0)->lab), "Span: 1 GHz");
  lv_area_t p, prev{};
  lv_obj_get_coords(c.get_wave_panel(), &p);
  for (int i = 0; i < 11; i++) {
    lv_area_t a;
    lv_obj_get_coords(chart_probe::tick(&c, i), &a);
    EXPECT_LT(a.x2, p.x1) << i;
    if (i > 0) {
      EXPECT_GT(a.y1, prev.y1) << i;
    }
    prev = a;
  }

  test_chart wide(scr);
  // Makes the screen a flex row for the second chart, built with width 0, whose wave panel must
  // still not exceed 1000 pixels.
  lv_obj_set_flex_flow(scr, LV_FLEX_FLOW_ROW);
  wide.build(0);
  lv_obj_update_layout(scr);
  EXPECT_LE(lv_obj_get_width(wide.get_wave_panel()), 1000);
  // Switches the screen's layout off again, as it was changed only for this last check.
  lv_obj_set_layout(scr, 0);
}

}  // namespace
}  // namespace test_chart_axes
