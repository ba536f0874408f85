// The chart's drawing pass read off the rendered frame: grid, traces compressed and expanded, partial
// results, unplaceable values, and the value/pixel conversions.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chart_fixture.h"
#include "measure/mtd_result.h"

namespace test_chart_render {
namespace {

using uit::chart_t;
using uit::test_chart;

constexpr uint32_t TRACE_RGB = 0x12C456;

lv_color_t trace_colour() {
  lv_color_t c;
  c.full = 0xFF000000 | TRACE_RGB;
  return c;
}

// A chart of Y range -100 .. 0 (reference 0, 10 per division) on an X range of 0 .. 1000 with 1001 points.
struct drawn_chart {
  explicit drawn_chart(lv_obj_t* scr, lv_coord_t w, lv_coord_t h) : c(scr) {
    panel = chart_probe::panel(&c, scr, 100, 100, w, h);
    c.set_y_type(REF_NUM_LNR);
    c.set_y_ref(0.0, 10.0);
    c.set_x_range(0.0, 1000.0);
    c.set_x_cnt(1001u);
    c.tick_refresh();
    c.grid = false;
  }
  // Draws pts over dis chart points from the panel's left + x_ofs.
  void trace(const std::vector<float>* pts, uint32_t dis, int32_t x_ofs = 0) {
    c.series = [this, pts, dis, x_ofs](lv_obj_t* o, const lv_area_t* a) {
      lv_draw_line_dsc_t* d = chart_probe::line(&c);
      d->color = trace_colour();
      c.draw_trace(o, a, pts->data(), (uint32_t)pts->size(), dis, o->coords.x1 + x_ofs, o->coords.y1,
                   lv_obj_get_width(o), lv_obj_get_height(o), d);
    };
  }
  test_chart c;
  lv_obj_t* panel;
};

TEST_F(chart_t, the_grid_lies_on_rows_0_40_to_400_of_a_401_px_panel) {
  drawn_chart d(scr, 751, 401);
  d.c.grid = true;
  draw(d.panel);
  const uint32_t grey = rgb(window::color_lv_grey);
  std::vector<int> want;
  for (int r = 0; r <= 400; r += 40) want.push_back(100 + r);
  EXPECT_EQ(rows_of(100 + 5, 100, 500, grey), want) << "column 5 crosses only the horizontal lines";
  // Vertical lines at nearest(i * 750 / 10): columns 0, 75, ..., 750.
  for (int i = 0; i <= 10; i++) EXPECT_EQ(px(100 + 75 * i, 120), grey) << i;
  EXPECT_NE(px(100 + 37, 120), grey);
}

TEST_F(chart_t, a_logarithmic_x_axis_from_9_khz_to_3_ghz_has_its_decade_grid) {
  const std::vector<double> v = wndow_chart::log_grid_values(9e3, 3e9);
  ASSERT_EQ(v.size(), 49u);
  EXPECT_EQ(v[0], 9e3);
  EXPECT_EQ(v[1], 1e4);
  EXPECT_EQ(v[2], 2e4);
  EXPECT_EQ(v[9], 9e4);
  EXPECT_EQ(v[10], 1e5);
  EXPECT_EQ(v[46], 1e9);
  EXPECT_EQ(v[47], 2e9);
  EXPECT_EQ(v[48], 3e9);
  for (size_t i = 1; i < v.size(); i++) EXPECT_GT(v[i], v[i - 1]);
  EXPECT_TRUE(wndow_chart::log_grid_values(100, 100).empty());
  EXPECT_EQ(wndow_chart::log_grid_values(0, 100), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50,
                                                                       60, 70, 80, 90, 100}));

  drawn_chart d(scr, 751, 401);
  d.c.grid = true;
  d.c.set_x_range(9e3, 3e9);
  d.c.set_x_scale(false);
  d.c.set_div_num(0, 0);
  draw(d.panel);
  const uint32_t grey = rgb(window::color_lv_grey);
  const double span = std::log10(3e9) - std::log10(9e3);
  for (double f : {9e3, 1e4, 1e6, 2e8, 3e9}) {
    const int col = (int)((std::log10(f) - std::log10(9e3)) * 750 / span);
    EXPECT_EQ(px(100 + col, 300), grey) << f;
  }
}

TEST_F(chart_t, forty_thousand_points_into_751_columns_keep_a_one_point_spike) {
  const uint32_t N = 40001;
  const double q = (double)N / 751;
  for (int i = 0; i < 751; i++) {
    const int k = (int)((i + 1) * q) - (int)(i * q);
    ASSERT_TRUE(k == 53 || k == 54) << i;
  }
  drawn_chart d(scr, 751, 401);
  std::vector<float> pts(N, -50.0f);  // row 200
  d.trace(&pts, N);
  // Spikes on the first and last point of a column, and one in the middle of the trace.
  for (int col : {0, 300, 750}) {
    for (bool first : {true, false}) {
      const uint32_t j = first ? (uint32_t)(col * q) : (uint32_t)((col + 1) * q) - 1;
      std::fill(pts.begin(), pts.end(), -50.0f);
      pts[j] = -10.0f;  // row 40
      draw(d.panel);
      SCOPED_TRACE(testing::Message() << "column " << col << " point " << j);
      EXPECT_EQ(px(100 + col, 140), TRACE_RGB) << "the spike reaches its row in its own column";
      for (int x : {col - 2, col + 2}) {
        if (x >= 0 && x < 751) {
          EXPECT_NE(px(100 + x, 140), TRACE_RGB) << x;
        }
      }
    }
  }
  int drawn = 0;
  for (int x = 0; x < 751; x++) drawn += !rows_of(100 + x, 100, 500, TRACE_RGB).empty();
  EXPECT_EQ(drawn, 751) << "every column has its line";
  EXPECT_TRUE(rows_of(100 + 751, 100, 500, TRACE_RGB).empty());
}

// Each column of a compressed trace is one line over the rows of its points and the previous column's last
// point, the points that are not finite counted at the row below the panel, and clipped to the panel.
TEST_F(chart_t, compressed_columns_span_the_rows_of_their_points) {
  const uint32_t N = 40001;
  drawn_chart d(scr, 751, 401);
  std::vector<float> pts(N);
  uint32_t seed = 7;
  for (uint32_t j = 0; j < N; j++) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = (seed >> 8) % 1000;
    pts[j] = r == 0 ? NAN : r == 1 ? -INFINITY : r == 2 ? INFINITY : -100.0f + 0.11f * float(r % 1000) - 5.0f;
  }
  // Runs of levels above and below the range, and a column of nothing finite.
  for (uint32_t j = 1000; j < 1200; j++) pts[j] = 30.0f;
  for (uint32_t j = 5000; j < 5300; j++) pts[j] = -150.0f;
  for (uint32_t j = 9000; j < 9200; j++) pts[j] = NAN;
  d.trace(&pts, N);
  draw(d.panel);
  const double q = (double)N / 751;
  uint32_t used = 0;
  int32_t prev_last = 0;
  for (int i = 0; i < 751; i++) {
    const uint32_t k = (uint32_t)((i + 1) * q - used);
    int32_t lo = INT32_MAX, hi = INT32_MIN, last = 0;
    for (uint32_t j = 0; j < k; j++) {
      last = d.c.get_y_crd_by_val(pts[used + j]);
      lo = std::min(lo, last);
      hi = std::max(hi, last);
    }
    if (i > 0) {
      lo = std::min(lo, prev_last);
      hi = std::max(hi, prev_last);
    }
    prev_last = last;
    used += k;
    lo = std::max(lo, 0);
    hi = std::min(hi, 400);
    const std::vector<int> drawn = rows_of(100 + i, 90, 520, TRACE_RGB);
    if (lo > hi) {
      EXPECT_TRUE(drawn.empty()) << "column " << i;
      continue;
    }
    ASSERT_FALSE(drawn.empty()) << "column " << i;
    EXPECT_EQ(drawn.front(), 100 + lo) << "column " << i;
    EXPECT_EQ(drawn.back(), 100 + hi) << "column " << i;
    EXPECT_EQ((int)drawn.size(), hi - lo + 1) << "column " << i;
  }
}

TEST_F(chart_t, a_dip_between_columns_is_joined_without_gaps) {
  drawn_chart d(scr, 751, 401);
  std::vector<float> pts(40001, -50.0f);
  for (size_t j = 20000; j < 20100; j++) pts[j] = -90.0f;  // row 360, two columns wide
  d.trace(&pts, 40001);
  draw(d.panel);
  const int col = (int)(20000 / (40001.0 / 751));
  std::vector<int> down = rows_of(100 + col, 100, 500, TRACE_RGB);
  ASSERT_FALSE(down.empty());
  EXPECT_EQ(down.front(), 300);
  EXPECT_EQ(down.back(), 460);
  EXPECT_EQ((int)down.size(), 161) << "one unbroken vertical line";
}

// A compressed trace's columns are kept between drawing passes; they must follow new points in the same
// buffer, a new panel width and a new X range (the same buffer spread over other columns), as the SA
// chart draws its traces: through the result's mapping onto the chart.
TEST_F(chart_t, kept_columns_follow_new_points_a_new_width_and_a_new_x_range) {
  const uint32_t N = 40001;
  drawn_chart d(scr, 751, 401);
  d.c.set_x_type(CHART_X_FREQ);
  auto info = std::make_unique<mtd_info_t>();
  info->set.freq.start = 0;
  info->set.freq.stop = 1000;
  info->set.sweep.points = N;
  std::vector<float> pts(N, -50.0f);  // row 200
  uint32_t dis = 0;
  d.c.series = [&](lv_obj_t* o, const lv_area_t* a) {
    convert_parm m;
    d.c.cal_trace_convert_parm(o, info.get(), &m);
    dis = (uint32_t)(d.c.get_x_cnt() * m.x_zoom);
    lv_draw_line_dsc_t* l = chart_probe::line(&d.c);
    l->color = trace_colour();
    d.c.draw_trace(o, a, pts.data() + m.dat_ofs, m.dat_len, dis, o->coords.x1 + m.x_ofs, o->coords.y1,
                   lv_obj_get_width(o), lv_obj_get_height(o), l);
  };
  // The column point p falls in when dis chart points spread over w columns.
  auto column_of = [](uint32_t p, uint32_t dis, int w) {
    const double q = (double)dis / w;
    uint32_t used = 0;
    for (int i = 0; i < w; i++) {
      const int64_t k = (int64_t)((i + 1) * q - used);
      if (k > 0 && p < used + k) return i;
      if (k > 0) used += (uint32_t)k;
    }
    return -1;
  };
  // Only column col (of w) reaches the spike's row 40 (screen row 140).
  auto spike_at = [&](int col, int w) {
    std::vector<int> cols;
    for (int x = 0; x < 751; x++)
      if (px(100 + x, 140) == TRACE_RGB) cols.push_back(x);
    EXPECT_EQ(cols, std::vector<int>{col}) << "width " << w;
  };
  auto spike = [&](uint32_t p) {
    std::fill(pts.begin(), pts.end(), -50.0f);
    pts[p] = -10.0f;
  };

  spike(10000);
  draw(d.panel);
  spike_at(column_of(10000, dis, 751), 751);
  const uint64_t made = d.c.col_cache_builds();
  draw(d.panel);
  EXPECT_EQ(d.c.col_cache_builds(), made) << "the same points on the same axes are not reduced again";
  spike_at(column_of(10000, dis, 751), 751);

  // A new result in the same buffer.
  spike(30000);
  draw(d.panel);
  spike_at(column_of(30000, dis, 751), 751);

  // A narrower panel: the same points over fewer columns.
  lv_obj_set_width(d.panel, 501);
  draw(d.panel);
  ASSERT_EQ(lv_obj_get_width(d.panel), 501);
  spike_at(column_of(30000, dis, 501), 501);
  EXPECT_TRUE(rows_of(100 + 501, 100, 500, TRACE_RGB).empty());

  // A wider X range: the buffer starts at the same point but spreads over twice the chart points.
  const uint32_t dis_before = dis;
  d.c.set_x_range(0.0, 2000.0);
  draw(d.panel);
  ASSERT_GT(dis, dis_before);
  spike_at(column_of(30000, dis, 501), 501);
}

TEST_F(chart_t, a_hundred_and_one_points_into_751_px_are_steps_of_7_or_8_with_half_steps_at_the_ends) {
  drawn_chart d(scr, 751, 401);
  std::vector<float> pts(101);
  for (size_t i = 0; i < pts.size(); i++) pts[i] = i % 2 ? -60.0f : -50.0f;  // rows 240 and 200
  d.trace(&pts, 101);
  draw(d.panel);
  // The joins between steps are the columns that cross row 220.
  std::vector<int> joins;
  for (int x = 0; x < 760; x++)
    if (px(100 + x, 320) == TRACE_RGB) joins.push_back(x);
  ASSERT_EQ(joins.size(), 100u);
  EXPECT_EQ(joins.front(), 3) << "the first step is half a point";
  for (size_t i = 1; i < joins.size(); i++) {
    const int k = joins[i] - joins[i - 1];
    EXPECT_TRUE(k == 7 || k == 8) << i << ": " << k;
  }
  EXPECT_EQ(751 - joins.back(), 4) << "the last step is half a point";
  EXPECT_EQ(px(100 + 750, 300), TRACE_RGB) << "the last point (-50) reaches the last column";
  EXPECT_NE(px(100 + 751, 300), TRACE_RGB);
}

TEST_F(chart_t, not_finite_points_are_not_drawn_but_their_joins_run_to_the_bottom_edge) {
  drawn_chart d(scr, 751, 401);
  std::vector<float> pts(101, -50.0f);
  pts[50] = NAN;
  pts[70] = -INFINITY;
  d.trace(&pts, 101);
  draw(d.panel);
  const int x50 = 3 + 49 * 751 / 100 + 4;  // inside the step of point 50
  EXPECT_NE(px(100 + x50, 300), TRACE_RGB) << "no step at the point's own row";
  int joins_to_bottom = 0;
  for (int x = 0; x < 751; x++) {
    std::vector<int> r = rows_of(100 + x, 100, 510, TRACE_RGB);
    if (!r.empty() && r.back() == 500) joins_to_bottom++;
    EXPECT_TRUE(r.empty() || r.back() <= 500) << "clipped to the panel at column " << x;
  }
  EXPECT_EQ(joins_to_bottom, 4) << "down and back up around each of the two points";
  EXPECT_EQ(d.c.get_y_crd_by_val(NAN), 402);
  EXPECT_EQ(d.c.get_y_crd_by_val(INFINITY), 402);
}

TEST_F(chart_t, a_result_covering_part_of_the_range_starts_at_its_first_points_pixel) {
  drawn_chart d(scr, 751, 401);
  d.c.set_x_type(CHART_X_FREQ);
  auto info = std::make_unique<mtd_info_t>();
  info->set.freq.start = 500;
  info->set.freq.stop = 1500;
  info->set.sweep.points = 1001;
  convert_parm m;
  d.c.cal_trace_convert_parm(d.panel, info.get(), &m);
  EXPECT_EQ(m.dat_ofs, 0u);
  EXPECT_EQ(m.x_ofs, (int32_t)(751.0 / 1001 * 500));
  EXPECT_EQ(m.dat_len, 501u);
  EXPECT_DOUBLE_EQ(m.x_zoom, 1);
  std::vector<float> pts(m.dat_len, -50.0f);
  d.trace(&pts, (uint32_t)(d.c.get_x_cnt() * m.x_zoom), m.x_ofs);
  draw(d.panel);
  int first = -1, last = -1;
  for (int x = 0; x < 751; x++)
    if (px(100 + x, 300) == TRACE_RGB) {
      if (first < 0) first = x;
      last = x;
    }
  EXPECT_EQ(first, m.x_ofs);
  EXPECT_NEAR(last, 750, 1) << "to the chart's end, where the result's data stop being shown";

  // Starting inside the result: the data offset skips the points left of the chart.
  d.c.set_x_range(1000.0, 2000.0);
  d.c.cal_trace_convert_parm(d.panel, info.get(), &m);
  EXPECT_EQ(m.dat_ofs, 500u);
  EXPECT_EQ(m.x_ofs, 0);
  EXPECT_EQ(m.dat_len, 501u);
  // Wholly outside: nothing.
  d.c.set_x_range(2000.0, 3000.0);
  d.c.cal_trace_convert_parm(d.panel, info.get(), &m);
  EXPECT_EQ(m.dat_len, 0u);
}

TEST_F(chart_t, a_time_axis_before_zero_reads_nothing_past_the_result) {
  drawn_chart d(scr, 751, 401);
  d.c.set_x_type(CHART_X_TIME);
  auto info = std::make_unique<mtd_info_t>();
  info->set.sweep.sw_time = 1;
  info->set.sweep.points = 101;
  convert_parm m;
  struct row_t {
    double lo, hi;
    uint32_t ofs, len;
    int32_t x_ofs;
  } rows[] = {
      {0, 1, 0, 101, 0},        // the whole sweep
      {0.5, 1.5, 0, 101, 376},  // the sweep starts half-way in
      {-0.5, 0.5, 50, 51, 0},   // the first half of the chart is before the sweep
      {-2, -1, 101, 0, 0},      // wholly before 0
  };
  for (const row_t& r : rows) {
    d.c.set_x_range(r.lo, r.hi);
    d.c.cal_trace_convert_parm(d.panel, info.get(), &m);
    EXPECT_EQ(m.dat_ofs, r.ofs) << r.lo;
    EXPECT_EQ(m.dat_len, r.len) << r.lo;
    EXPECT_EQ(m.x_ofs, r.x_ofs) << r.lo;
    EXPECT_LE(m.dat_ofs + m.dat_len, 101u);
  }
}

TEST_F(chart_t, values_map_to_rows_and_columns_and_clamp_at_the_edges) {
  drawn_chart d(scr, 500, 400);
  EXPECT_EQ(wndow_chart::get_y_crd_inside(10, -100, 0, 100, 400), 0) << "above the range";
  EXPECT_EQ(wndow_chart::get_y_crd_inside(-200, -100, 0, 100, 400), 399) << "below it";
  EXPECT_EQ(wndow_chart::get_y_crd_inside(-50, -100, 0, 100, 400), 200);
  EXPECT_EQ(d.c.get_y_crd_by_val(-25), 100);
  EXPECT_EQ(d.c.get_y_crd_by_val(20), -80) << "not clamped";
  EXPECT_EQ(d.c.get_x_crd_by_val(500), 250);
  EXPECT_EQ(d.c.get_x_crd_by_val(1500), 750);
  EXPECT_EQ(d.c.get_x_crd_inside(1500), 499);
  EXPECT_EQ(d.c.get_x_crd_inside(-5), 0);
  EXPECT_EQ(d.c.get_pt_crd_by_id(0, -50).x, 0);
  EXPECT_EQ(d.c.get_pt_crd_by_id(1000, -50).x, 499);
  EXPECT_EQ(d.c.get_pt_crd_by_id(500, -50).x, 250);
  d.c.set_x_range(1e3, 1e6);
  d.c.set_x_scale(false);
  EXPECT_EQ(d.c.get_x_crd_by_val(1e4), 167);
}

TEST_F(chart_t, the_trace_registry_finds_slots_by_position_and_id) {
  test_chart c(scr);
  float buf[4] = {};
  bool shown = true;
  c.add_trace(buf, 4, window::color_yellow, &shown, 3);
  c.add_trace(buf, 4, window::color_blue, false, 5);
  EXPECT_EQ(c.get_trace_num(), 2);
  EXPECT_TRUE(c.get_trace_sta_id(3));
  shown = false;
  EXPECT_FALSE(c.get_trace_sta_id(3)) << "read through the bound flag";
  EXPECT_EQ(c.get_trace_color_id(5).full, window::color_blue.full);
  EXPECT_EQ(c.get_trace_ll(2), nullptr);
  EXPECT_EQ(c.get_trace_id(9), nullptr);
  c.set_trace_state(1, true);
  EXPECT_TRUE(c.get_trace_sta_ll(1));
  for (int i = 0; i < 12; i++) c.add_trace(buf, 4, window::color_red, true, 0);
  EXPECT_EQ(c.get_trace_num(), 10) << "ten slots at most";
}

}  // namespace
}  // namespace test_chart_render
