// The spectrogram window: palettes, row colouring, the waterfall newest on top, the line indicator and
// the read-out.
#include <cmath>
#include <memory>
#include <vector>

#include "chart_fixture.h"
#include "ui/base/wnd_mon.h"

namespace test_mon {
namespace {

// Checks the spectrogram window from its colour tables up to the drawn pixels. The first tests
// call the palette and row-colouring functions directly on plain arrays. The later ones fill a
// ring of recorded lines, open a window on it, refresh it, and compare screen pixels or the
// read-out with what the ring's indices call for. Window, ring and settings are shared by pointer,
// so the settings are written before the window is opened and the ring may be changed while it is
// open.
struct rgb_t {
  int r, g, b;
  bool operator==(const rgb_t& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Lets the test library print the colour channels when a comparison fails.
std::ostream& operator<<(std::ostream& os, const rgb_t& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }
rgb_t of(lv_color32_t c) { return {c.ch.red, c.ch.green, c.ch.blue}; }

TEST(mon_palette, seven_entries_of_the_warm_and_cool_kinds) {
  struct row_t {
    palette_type_t kind;
    std::vector<rgb_t> want;
  } rows[] = {
      {PALETTE_TYPE_WARM,
       {{0, 0, 255}, {0, 0, 255}, {0, 145, 255}, {0, 255, 219}, {0, 255, 73}, {72, 255, 0}, {255, 146, 0}}},
      {PALETTE_TYPE_COOL,
       {{255, 146, 0}, {218, 255, 0}, {72, 255, 0}, {0, 255, 73}, {0, 255, 219}, {0, 145, 255}, {0, 0, 255}}},
  };
  // Warm runs from blue to orange and cool from orange to blue, but they are not mirror images:
  // warm repeats its blue, and cool has a yellow-green that warm lacks.
  for (const row_t& r : rows) {
    lv_color32_t tab[7];
    wnd_mon::set_palette_type(tab, 7, r.kind, 0);
    for (int i = 0; i < 7; i++) {
      EXPECT_EQ(of(tab[i]), r.want[i]) << int(r.kind) << " entry " << i;
      EXPECT_EQ(tab[i].ch.alpha, 0xFF);
    }
  }
  lv_color32_t tab[7];
  for (auto& c : tab) c.full = 0x12345678;
  wnd_mon::set_palette_type(tab, 7, (palette_type_t)9, 0);
  EXPECT_EQ(tab[3].full, 0x12345678u) << "an unknown kind leaves the table";
}

TEST(mon_palette, rows_take_means_of_values_or_repeat_them) {
  lv_color32_t plt[100];
  for (uint32_t i = 0; i < 100; i++) plt[i].full = 0xFF000000u | i;  // entry i has blue i
  const float range[2] = {0, -100};
  std::vector<lv_color32_t> row(300);

  std::vector<float> v900(900);
  // Pixel j gets three values, one below, at and one above -100 + j / 3, so only their mean gives
  // the expected entry. At j = 37 the mean is about -87.67, entry 12; the first value alone would
  // give entry 11.
  for (uint32_t i = 0; i < 900; i++) v900[i] = -100.0f + (float)(i / 3) / 3.0f + (float)(i % 3) - 1.0f;
  wnd_mon::color_panel_buf_line(v900.data(), 900, range, plt, row.data(), 300, 100);
  for (uint32_t j = 0; j < 300; j += 37) EXPECT_EQ(row[j].ch.blue, (uint32_t)(j / 3.0f)) << "the mean of 3 at " << j;

  std::vector<float> v100(100);
  // The added half puts each value in the middle of its entry, away from the borders where
  // rounding could shift it.
  for (uint32_t i = 0; i < 100; i++) v100[i] = -100.0f + i + 0.5f;
  wnd_mon::color_panel_buf_line(v100.data(), 100, range, plt, row.data(), 300, 100);
  for (uint32_t j = 0; j < 300; j++) ASSERT_EQ(row[j].ch.blue, j / 3) << "each value fills 3 pixels, at " << j;

  // Minus infinity in the first value marks the whole line as cleared: the row turns black
  // although the other 99 values are ordinary.
  v100[0] = -INFINITY;
  wnd_mon::color_panel_buf_line(v100.data(), 100, range, plt, row.data(), 300, 100);
  for (uint32_t j = 0; j < 300; j++) ASSERT_EQ(row[j].full, 0xFF000000u) << "a cleared line is opaque black";
  v100[0] = 50;  // above the range: the last entry
  wnd_mon::color_panel_buf_line(v100.data(), 1, range, plt, row.data(), 300, 100);
  EXPECT_EQ(row[0].ch.blue, 99);
}

class mon_window : public uit::chart_t {
 protected:
  void SetUp() override {
    chart_t::SetUp();
    ring = std::make_unique<spemon_buff_t>();
    ring->points = 900;
    spec.ref_hue = 0;
    spec.ref_hue_pos = 100;
    spec.bottom_hue_pos = 0;
    holder = lv_obj_create(scr);
    // Without padding or border, a change of the holder's height passes straight to its content,
    // which open() relies on.
    lv_obj_set_style_pad_all(holder, 0, 0);
    lv_obj_set_style_border_width(holder, 0, 0);
    lv_obj_set_pos(holder, 100, 50);
    lv_obj_set_size(holder, 344, 400);
  }
  void TearDown() override {
    // The window goes first, since it was built with pointers to the ring and the settings.
    m.reset();
    chart_t::TearDown();
  }
  // A waterfall of w x h pixels.
  void open(lv_coord_t h) {
    lv_obj_set_height(holder, 400);
    m = std::make_unique<wnd_mon>(nullptr, holder, &amp, ring.get(), &spec);
    lv_obj_update_layout(scr);
    const lv_point_t r = m->get_res();
    // The holder is corrected by the difference between the wanted and the measured height: if 400
    // gave a waterfall of 340, a wanted 250 would set 310.
    lv_obj_set_height(holder, 400 + (h - r.y));
    lv_obj_update_layout(scr);
    sync();
  }
  amp_ref_t amp{0, 10};
  parm_meas_spectrogram_t spec{};
  std::unique_ptr<spemon_buff_t> ring;
  std::unique_ptr<wnd_mon> m;
  lv_obj_t* holder = nullptr;
};

TEST_F(mon_window, hue_positions_are_kept_apart_and_in_range) {
  spec.ref_hue_pos = 5;
  open(250);
  const std::vector<lv_color32_t>& p = mon_probe::palette(m.get());
  ASSERT_EQ(p.size(), 250u);
  // Ten percent of the last index is 24.9, rounded to 25: entry 25 is still coloured and entry 26
  // is black.
  const uint32_t top10 = (uint32_t)std::lround(0.1 * 249);
  EXPECT_NE(p[top10].full & 0xFFFFFF, 0u) << "5 % counts as 10 %";
  EXPECT_EQ(p[top10 + 1].full & 0xFFFFFF, 0u);
  // The old window is dropped before open(), because make_unique builds the new one before the
  // assignment frees the old, and both would share the holder.
  m.reset();

  spec.ref_hue_pos = 100;
  spec.bottom_hue_pos = 95;
  open(250);
  const std::vector<lv_color32_t>& q = mon_probe::palette(m.get());
  ASSERT_EQ(q.size(), 250u);
  // Here 0.9 * 249 = 224.1 gives entry 224 as the first coloured one, since the bottom must stay
  // 10 % below the top at 100.
  const uint32_t b90 = (uint32_t)std::lround(0.9 * 249);

  EXPECT_EQ(q[b90 - 1].full & 0xFFFFFF, 0u) << "95 under 100 becomes 90";
  EXPECT_NE(q[b90].full & 0xFFFFFF, 0u);
  EXPECT_NE(q[249].full & 0xFFFFFF, 0u);
}

TEST_F(mon_window, a_300_by_250_waterfall_shows_the_250_newest_lines_newest_on_top) {
  open(250);
  ASSERT_EQ(m->get_res().x, 300);
  ASSERT_EQ(m->get_res().y, 250);
  // Lines 251 .. 500 are the 250 newest; the newest (500) stands out, the rest of the ring is low.
  ring->updateidx = 500;
  ring->total = 501;
  ring->curidx = 100;
  for (uint32_t l = 0; l < wnd_mon::LINES; l++) {
    const float v = l == 500 ? -5.0f : (l > 250 && l < 500) ? -50.0f : -95.0f;
    for (uint32_t i = 0; i < 900; i++) ring->trace[l].data[i] = v;
  }
  m->refresh();
  sync();
  lv_obj_t* mon = mon_probe::monitor(m.get());
  const lv_coord_t x = mon->coords.x1 + 150, y = mon->coords.y1;
  const uint32_t newest = px(x, y), middle = px(x, y + 1);
  EXPECT_NE(newest, middle);
  EXPECT_NE(newest, 0u);
  for (int r = 1; r < 250; r++) {
    // Row 100 holds the selected line, as curidx counts lines back from the newest.
    if (r == 100) continue;
    ASSERT_EQ(px(x, y + r), middle) << "row " << r << " shows one of lines 251 .. 499";
  }
  EXPECT_EQ(px(x, y + 100), 0xFFFFFFu) << "the selected line is white";
  EXPECT_EQ(px(mon->coords.x1, y + 249), middle);
  EXPECT_EQ(px(mon->coords.x1 + 299, y + 249), middle);

  // Wrapping: with the newest line at 10, row 11 shows line 8191.
  ring->updateidx = 10;
  for (uint32_t i = 0; i < 900; i++) ring->trace[8191].data[i] = -5.0f;
  m->refresh();
  sync();
  EXPECT_EQ(px(x, y + 11), newest);
}

TEST_F(mon_window, the_indicator_selects_lines_and_the_read_out_follows) {
  open(250);
  ring->total = 300;
  ring->updateidx = 299;
  ring->start_ms = 1000;
  ring->trace[299].record_ms = 3500;
  ring->trace[279].record_ms = 3000;
  m->set_indicator_pos(0);
  m->refresh();
  EXPECT_EQ(ring->curidx, 0u) << "line 0 selects the newest";
  EXPECT_EQ(m->get_info(), "Total:300,cur:1, 2.500 s");
  EXPECT_EQ(m->get_indicator_trace(), ring->trace[299].data);

  lv_obj_t* ind = mon_probe::indicator(m.get());
  lv_point_t c = centre(ind);
  touch({c});
  run(20);
  for (int d = 2; d <= 20; d += 2) {
    touch({lv_point_t{c.x, (lv_coord_t)(c.y + d)}});
    run(20);
  }
  lift();
  run(20);
  EXPECT_EQ(ring->curidx, 20u) << "20 px down: 20 lines back";
  m->refresh();
  EXPECT_EQ(m->get_info(), "Total:300,cur:21, 2.000 s");
  EXPECT_EQ(m->get_indicator_trace(), ring->trace[279].data);

  m->set_indicator_pos(9000);
  // With 250 rows the last selectable line is 249.
  EXPECT_EQ(ring->curidx, 249u) << "beyond the ring: the waterfall's height";
  // Ten lines back from 5 is -5, which becomes 8192 - 5 = 8187 in the ring.
  ring->updateidx = 5;
  ring->curidx = 10;
  EXPECT_EQ(m->get_indicator_trace(), ring->trace[8192 - 5].data) << "wraps past line 0";
}

}  // namespace
}  // namespace test_mon
