// The arithmetic of the RTSA density and spectrogram colours.
#include "ui/rtsa/rtsa_colour.h"

#include <algorithm>
#include <cmath>

#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "ui/base/wnd_mon.h"

namespace rtsa_colour {

uint8_t cell_index(double v, const parm_meas_density_t& s) {
  const double hi = s.high_hue, lo = s.low_hue;
  // NaN fails both range tests below and would otherwise reach the conversion to uint8_t, which is
  // undefined for it.
  if (std::isnan(v)) return 0;
  if (v > hi) return s.hue_truncate ? 0 : DENSITY_INDEX_MAX;
  if (v < lo) return s.hue_truncate ? 0 : 1;
  // Here lo <= v <= hi; equal (or crossed) hues leave no range to spread over.
  if (!(hi > lo)) return 1;
  // With hues 0 and 100 a ratio of 50 gives trunc(99.5) = 99; the clamp lifts a ratio at low_hue
  // from 0 to 1, because 0 means not drawn.
  const double x = std::trunc((v - lo) * DENSITY_INDEX_MAX / (hi - lo));
  return uint8_t(std::clamp(x, 1.0, double(DENSITY_INDEX_MAX)));
}

uint32_t cell_alpha(uint32_t h, uint32_t max) { return max == 0 ? 0 : h * 255u / max; }

uint32_t source_row(uint32_t r, uint32_t rows, uint32_t height) {
  if (rows < 2 || height < 2) return 0;
  // Maps first row to first and last to last: with 5 rows over height 9, r = 1 gives 1 x 8 / 4 =
  // 2.
  const uint32_t s = uint32_t(std::lround(double(r) * (height - 1) / (rows - 1)));
  return std::min(s, height - 1);
}

uint32_t source_column(uint32_t x, uint32_t cols, uint32_t points) {
  if (cols == 0 || points == 0) return 0;
  if (cols < points) return std::min(uint32_t(double(points) / cols * x), points - 1);
  // The spectrogram's own arithmetic: point i starts at image column trunc(per x i).
  const double per = double(cols) / points;
  auto start = [per](uint32_t i) { return uint32_t(per * i); };
  // The division is only a first guess, as starts are truncated. With 10 columns over 4 points the
  // starts are 0, 2, 5, 7; x = 7 guesses 2 and the loops move it to 3.
  uint32_t i = std::min(uint32_t(x / per), points - 1);
  while (i > 0 && start(i) > x) i--;
  while (i + 1 < points && start(i + 1) <= x) i++;
  return i;
}

uint32_t palette_fill(lv_color_t* plt, uint32_t n, uint8_t type, double nonlinear) {
  n = std::clamp<uint32_t>(n, 2, PALETTE_MAX);
  wnd_mon::set_palette_type(plt, n, palette_type_t(type), nonlinear);
  // With n = 50, entries 50 to 199 copy entry 49, so plt needs room for 200 entries even when n is
  // small.
  for (uint32_t i = n; i <= DENSITY_INDEX_MAX; ++i) plt[i] = plt[n - 1];
  return n;
}

void card_fill(lv_color_t* card, const lv_color_t* plt, uint32_t n) {
  n = std::min(n, std::min(CARD_ROWS_MAX, PALETTE_MAX));
  for (uint32_t y = 0; y < n; ++y) std::fill(card + y * CARD_W, card + (y + 1) * CARD_W, plt[n - 1 - y]);
}

hue_pos_t hue_positions(float max_power, float min_power, double ref, double div) {
  const float bottom = float(ref - 10 * div);
  const double range = ref - bottom;
  const double top_pct = (max_power - bottom) * 100.0 / range;
  const double bot_pct = (min_power - bottom) * 100.0 / range;
  // A range of 0 gives no number: the whole hue span then.
  int r = 100, b = 0;
  // The bounds are tested before the cast, so an infinite percentage never reaches int().
  if (!std::isnan(top_pct)) r = top_pct > 100 ? 100 : top_pct < 10 ? 10 : int(top_pct);
  if (!std::isnan(bot_pct)) b = bot_pct > 90 ? 90 : bot_pct < 0 ? 0 : int(bot_pct);
  // Keeps the two at least 10 apart: 85 and 80 become 85 and 75. As r is never below 10, b cannot
  // go negative.
  if (b >= r - 9) b = r - 10;
  return hue_pos_t{uint8_t(r), uint8_t(b)};
}

std::vector<lv_point_t> mask_coords(const std::vector<sa_pt_t>& pts, double start, double stop, int32_t W,
                                    const std::function<int32_t(double)>& x_of,
                                    const std::function<int32_t(double)>& y_of) {
  std::vector<lv_point_t> out;
  size_t k = 0;
  while (k < pts.size() && pts[k].freq < start) k++;
  // No point at or above start: the mask is a flat line at y = 0.
  if (k == pts.size()) return {{0, 0}, {W, 0}};
  // The left edge: the point at start, or the mask's level there.
  if (pts[k].freq == start) {
    out.push_back({0, y_of(pts[k].amp)});
    k++;
  } else if (k > 0) {
    // Here k is the first point above start and k - 1 the last one below it, so the pair encloses
    // the edge.
    out.push_back({0, y_of(parm_rtsa_trigger::get_FMT_ampt(&pts[k], &pts[k - 1], start))});
  } else {
    out.push_back({0, 0});
  }
  for (; k < pts.size() && pts[k].freq < stop; k++) out.push_back({x_of(pts[k].freq), y_of(pts[k].amp)});
  // The right edge.
  if (k == pts.size()) {
    out.push_back({W, 0});
  } else if (pts[k].freq == stop) {
    const lv_point_t p{x_of(pts[k].freq), y_of(pts[k].amp)};
    out.push_back(p);
    out.push_back(p);
  } else if (k > 0) {
    out.push_back({W, y_of(parm_rtsa_trigger::get_FMT_ampt(&pts[k], &pts[k - 1], stop))});
  } else {
    // k is still 0 only when the first point lies beyond stop; its level is then used at the right
    // edge.
    out.push_back({W, y_of(pts[k].amp)});
  }
  return out;
}

}  // namespace rtsa_colour
