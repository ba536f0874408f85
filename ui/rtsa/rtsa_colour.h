// The arithmetic of the RTSA density and spectrogram colours, free of graphics objects so that it can be
// checked alone: density cell to palette index and opacity, image row to density row, the palette with
// its colour card, the automatic spectrogram hue positions and the frequency-mask coordinates.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lvgl.h"
#include "parameter/base/parm_point.h"
#include "parameter/mode_records/mode_layout.h"

namespace rtsa_colour {

constexpr uint32_t DENSITY_INDEX_MAX = 199;  // highest palette index a density cell takes
constexpr uint32_t PALETTE_MAX = 800;        // palette entries of the density chart
constexpr uint32_t CARD_W = 22;              // width of the colour card, pixels
constexpr uint32_t CARD_ROWS_MAX = 3200;     // rows the colour card's bitmap holds

// The palette index of a cell hit with ratio v percent: 0 (not drawn) with truncation outside
// [low_hue, high_hue], else 199 above and 1 below; inside, 1 .. 199 along the range. Equal hues give 1
// at that ratio; a ratio that is not a number gives 0.
uint8_t cell_index(double v, const parm_meas_density_t& s);
// The opacity of a cell with countdown h of a persistence of max frames: h x 255 / max in 32-bit
// unsigned arithmetic, 0 when max is 0.
uint32_t cell_alpha(uint32_t h, uint32_t max);
// The density row shown in image row r of an image of rows rows over height density rows.
uint32_t source_row(uint32_t r, uint32_t rows, uint32_t height);
// The density column shown in image column x of an image of cols columns over points density columns,
// spread as the spectrogram spreads a line's points: on a wider image column i takes the columns from
// floor(i x cols / points) up to the next column's start, on a narrower one image column x shows the first
// of the columns it covers, floor(x x points / cols).
uint32_t source_column(uint32_t x, uint32_t cols, uint32_t points);
// Builds palette type over n entries (n at most 800, at least 2) shaped by nonlinear, and gives the
// entries n .. 199 the last built colour so that every density index has one. Returns the n used.
uint32_t palette_fill(lv_color_t* plt, uint32_t n, uint8_t type, double nonlinear);
// Paints a card 22 pixels wide and n rows high (at most 3200): row y shows entry n - 1 - y.
void card_fill(lv_color_t* card, const lv_color_t* plt, uint32_t n);

// The spectrogram's hue positions (percent) for a ring whose lines span min_power .. max_power dBm on an
// axis from ref down ten divisions of div dB.
struct hue_pos_t {
  uint8_t ref;
  uint8_t bottom;
};
hue_pos_t hue_positions(float max_power, float min_power, double ref, double div);

// Plot coordinates of a frequency mask (points in ascending frequency) over the range [start, stop] of a
// plot W pixels wide (its width less one); x_of and y_of convert a frequency and an amplitude.
std::vector<lv_point_t> mask_coords(const std::vector<sa_pt_t>& pts, double start, double stop, int32_t W,
                                    const std::function<int32_t(double)>& x_of,
                                    const std::function<int32_t(double)>& y_of);

}  // namespace rtsa_colour
