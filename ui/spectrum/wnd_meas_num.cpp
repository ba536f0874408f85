/*
 * Shows the numeric results of the spectrum measurements as labels, one window class per
 * measurement. The shared base borrows the parent's result block and the settings record, sets up
 * the label style and builds the frame with its title. Each build creates the labels and ends with
 * language_transform, which fetches the texts and calls the class's own captions_set; after that,
 * refresh fills in the numbers. build is called from the derived constructors because a virtual
 * call made while the base is constructed would not reach the derived captions_set.
 */
#include "ui/spectrum/wnd_meas_num.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_meas.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_spectrum.h"

namespace {

// Points into the live settings record, so refresh sees later changes without fetching it again.
// Null when there is no parameter object yet.
parm_sa_meas_t* sa_meas_rec() {
  parm_system* s = window::parm_sys.load();
  return s && s->app_parm ? &rec(s->app_parm->parm_SA).meas : nullptr;
}

// The raw buffer is read as a spectrum result only if it is large enough to hold one. The returned
// pointer leads into the parent's buffer, which has to stay in place as long as the window uses
// it.
amk_result_t* result_meas(wnd_mode* parent) {
  if (!parent || !parent->mtd_rst_data || parent->mtd_rst_size < sizeof(mtd_spec_result_t)) return nullptr;
  return &reinterpret_cast<mtd_spec_result_t*>(parent->mtd_rst_data)->meas;
}

// Tolerates a missing label, so callers need not test each one.
void set(lv_obj_t* l, const std::string& s) {
  if (l) lv_label_set_text(l, s.c_str());
}

}  // namespace

// ---- common frame ------------------------------------------------------------------------------------------

wnd_sa_result::wnd_sa_result(wnd_mode* parent, uint8_t u, lv_text_align_t align, bool cell_borders)
    : window(parent ? parent->get_main_panel() : nullptr), unit(u) {
  // Both pointers are fetched once, here. Either may be null, and refresh has to check the ones it
  // uses.
  mtd_rst_meas = result_meas(parent);
  meas_str = sa_meas_rec();
  lv_style_init(&label_style);
  lv_style_set_text_font(&label_style, window::font_second);
  lv_style_set_text_align(&label_style, align);
  // Colour and width go into the shared style but no side is drawn; each cell then chooses its own
  // sides, which lets a grid avoid double lines.
  if (cell_borders) {
    lv_style_set_border_color(&label_style, window::color_border);
    lv_style_set_border_width(&label_style, 1);
    lv_style_set_border_side(&label_style, LV_BORDER_SIDE_NONE);
  }
}

// The labels refer to label_style by pointer, so the window is closed before the style is reset.
wnd_sa_result::~wnd_sa_result() {
  close();
  lv_style_reset(&label_style);
}

std::string wnd_sa_result::pwr(double dbm) { return parm_ampt::power_to_string(dbm, -1); }
std::string wnd_sa_result::freq(double hz) { return parm_base::freq_to_str(hz, 4, 8); }
std::string wnd_sa_result::rel(double db) { return parm_base::log_to_str(db, "dBc", 2); }

// Without a window object nothing is created and title is not set; each build makes the same test
// afterwards and stops too.
void wnd_sa_result::frame_build(lv_coord_t height) {
  lv_obj_t* o = get_wnd();
  if (!o) return;
  lv_obj_set_size(o, lv_pct(100), height);
  lv_obj_set_style_border_width(o, 1, 0);
  lv_obj_set_style_border_side(o, LV_BORDER_SIDE_TOP, 0);
  title = lv_label_create(o);
  lv_obj_set_size(title, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(title, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_font(title, window::font_primary, 0);
  lv_obj_set_pos(title, 60, 5);
}

lv_obj_t* wnd_sa_result::label(lv_obj_t* parent, lv_coord_t w, lv_coord_t h) {
  lv_obj_t* l = lv_label_create(parent);
  // A new LVGL label shows a placeholder text, so it is emptied until there is something to show.
  lv_label_set_text(l, "");
  lv_obj_add_style(l, &label_style, 0);
  lv_obj_set_size(l, w, h);
  return l;
}

// All captions of a window are sub-names of item 0 in its language unit, and k selects one. If the
// unit is missing or empty, a null item is passed on.
const char* wnd_sa_result::caption(int k) const {
  return lg_sub_name_disp(dis_str && !dis_str->empty() ? &(*dis_str)[0] : nullptr, k);
}

void wnd_sa_result::language_transform() {
  // Must come before captions_set, because caption reads from dis_str. Running the function again
  // replaces all captions in place without rebuilding the labels.
  dis_str = lg_get_unit(LG_MOD_SA, unit);
  if (title && dis_str && !dis_str->empty() && !(*dis_str)[0].name.empty())
    lv_label_set_text(title, (*dis_str)[0].name[0].c_str());
  captions_set();
}

// ---- channel power ------------------------------------------------------------------------------------------

wnd_channel_power::wnd_channel_power(wnd_mode* parent) : wnd_sa_result(parent, LG_SA_CHPWR, LV_TEXT_ALIGN_LEFT, false) {
  build();
}

void wnd_channel_power::build() {
  frame_build(200);
  lv_obj_t* o = get_wnd();
  if (!o) return;
  for (int r = 0; r < 2; r++) {
    // The height follows the text, so the positions set in build are provisional; captions_set
    // aligns the labels again once the texts are known.
    labs[r][0] = label(o, 250, LV_SIZE_CONTENT);
    labs[r][1] = label(o, 250, LV_SIZE_CONTENT);
  }
  lv_obj_set_pos(labs[0][0], 100, 50);
  lv_obj_align_to(labs[1][0], labs[0][0], LV_ALIGN_OUT_BOTTOM_LEFT, 0, 10);
  language_transform();
}

// A caption may wrap to more lines in another language. lv_obj_align_to computes a position once
// and does not follow later changes, so the row and its value are aligned again after each text
// change.
void wnd_channel_power::captions_set() {
  for (int r = 0; r < 2; r++) {
    set(labs[r][0], caption(r));
    // Brings the size up to date after the new text; without it the alignments below would use the
    // old height.
    lv_obj_update_layout(labs[r][0]);
    if (r == 1) lv_obj_align_to(labs[1][0], labs[0][0], LV_ALIGN_OUT_BOTTOM_LEFT, 0, 10);
    lv_obj_align_to(labs[r][1], labs[r][0], LV_ALIGN_OUT_RIGHT_MID, 0, 0);
  }
}

// The powers come from the measured result, the integration bandwidth from the current settings,
// so both pointers are needed.
void wnd_channel_power::refresh() {
  if (!mtd_rst_meas || !meas_str) return;
  set(labs[0][1], pwr(mtd_rst_meas->chpwr.pch) + " / " + freq(meas_str->amk.chpwr.integ_bw));
  set(labs[1][1], pwr(mtd_rst_meas->chpwr.psd) + " / Hz");
}

// ---- time-domain power --------------------------------------------------------------------------------------

wnd_t_power::wnd_t_power(wnd_mode* parent) : wnd_sa_result(parent, LG_SA_TPWR, LV_TEXT_ALIGN_LEFT, false) { build(); }

void wnd_t_power::build() {
  frame_build(200);
  lv_obj_t* o = get_wnd();
  if (!o) return;
  // With a fixed size of 150 by 30 a new caption cannot move its neighbour, so captions_set has
  // nothing to align.
  labs[0][0] = label(o, 150, 30);
  labs[0][1] = label(o, 150, 30);
  lv_obj_set_pos(labs[0][0], 100, 50);
  lv_obj_align_to(labs[0][1], labs[0][0], LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
  language_transform();
}

void wnd_t_power::captions_set() { set(labs[0][0], caption(0)); }

void wnd_t_power::refresh() {
  if (mtd_rst_meas) set(labs[0][1], pwr(mtd_rst_meas->tpwr.pwr));
}

// ---- occupied bandwidth -------------------------------------------------------------------------------------

wnd_obw::wnd_obw(wnd_mode* parent) : wnd_sa_result(parent, LG_SA_OBW, LV_TEXT_ALIGN_LEFT, false) {
  parm_system* s = window::parm_sys.load();
  // The cast gives null if the current measurement object is absent or of another type; refresh
  // then leaves the last two values empty.
  sa_meas = s ? dynamic_cast<parm_sa_meas*>(s->meas) : nullptr;
  build();
}

// Creates the labels without placing them: language_transform reaches captions_set, which calls
// place once texts and fonts are known.
void wnd_obw::build() {
  frame_build(200);
  lv_obj_t* o = get_wnd();
  if (!o) return;
  for (auto& row : labs) {
    row[0] = label(o, 210, LV_SIZE_CONTENT);
    row[1] = label(o, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  }
  language_transform();
}

// Arranges six rows as two columns: rows 0 to 2 start at x = 100, rows 3 to 5 at x = 550. Any
// other row hangs under the one before it, so the rows must be handled in ascending order.
void wnd_obw::place() {
  for (int r = 0; r < 6; r++) {
    if (r == 0) lv_obj_set_pos(labs[0][0], 100, 50);
    else if (r == 3) lv_obj_set_pos(labs[3][0], 550, 50);
    else lv_obj_align_to(labs[r][0], labs[r - 1][0], LV_ALIGN_OUT_BOTTOM_LEFT, 0, 0);
    // The value beside this caption and the row below both depend on its final height, so the
    // layout is settled first.
    lv_obj_update_layout(labs[r][0]);
    lv_obj_align_to(labs[r][1], labs[r][0], LV_ALIGN_OUT_RIGHT_MID, 0, 0);
  }
}

void wnd_obw::captions_set() {
  for (int r = 0; r < 6; r++) {
    set(labs[r][0], caption(r));
    // A caption with a word wider than its column takes the theme's smaller font rather than break it.
    if (labs[r][0])
      lv_obj_set_style_text_font(labs[r][0],
                                 window::font_fitting(caption(r), lv_obj_get_style_width(labs[r][0], LV_PART_MAIN),
                                                      {window::font_second, window::font_third}),
                                 0);
  }
  // Comes last because text and font both change the caption heights that place works with.
  place();
}

void wnd_obw::refresh() {
  if (!mtd_rst_meas) return;
  const rst_meas_obw_t& m = mtd_rst_meas->obw;
  set(labs[0][1], freq(m.bandwidth));
  set(labs[1][1], freq(m.freq_err));
  set(labs[2][1], freq(m.xdb_bw));
  set(labs[3][1], pwr(m.total_pwr));
  // These two rows show settings, not measured values, and their texts come from the measurement's
  // parameter object.
  if (sa_meas) {
    set(labs[4][1], sa_meas->get_obw_pct_str());
    set(labs[5][1], sa_meas->get_obw_xdb_str());
  }
}

// ---- third-order intercept ----------------------------------------------------------------------------------

wnd_toi::wnd_toi(wnd_mode* parent) : wnd_sa_result(parent, LG_SA_TOI, LV_TEXT_ALIGN_RIGHT, true) { build(); }

// Fills consecutive labels of one row starting at l, so l needs as many labels after it as there
// are strings, up to four. With fewer strings the remaining labels keep their text; an empty
// string clears one.
void wnd_toi::item_set_text(lv_obj_t** l, std::vector<std::string> strs) {
  for (size_t i = 0; i < 4 && i < strs.size(); i++) set(l[i], strs[i]);
}

// Builds a grid of five by five cells, with headings in row 0 and row names in column 0, and
// beside it two boxed results. Numbers are right-aligned by the shared style; headings and names
// override that per cell.
void wnd_toi::build() {
  frame_build(200);
  lv_obj_t* o = get_wnd();
  if (!o) return;
  const lv_coord_t cols[5] = {150, 120, 120, 120, 120};
  // One loop fills both arrays because the grid has as many rows as columns. LVGL keeps pointers
  // to them, which is why they are members and not locals.
  for (int i = 0; i < 5; i++) {
    col_dsc[i] = cols[i];
    row_dsc[i] = LV_GRID_CONTENT;
  }
  // LVGL reads each array up to this end mark.
  col_dsc[5] = row_dsc[5] = LV_GRID_TEMPLATE_LAST;
  table = lv_obj_create(o);
  lv_obj_set_pos(table, 50, 45);
  lv_obj_set_size(table, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_border_width(table, 1, 0);
  lv_obj_set_style_pad_all(table, 0, 0);
  lv_obj_set_style_pad_gap(table, 0, 0);
  lv_obj_set_grid_dsc_array(table, col_dsc, row_dsc);
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 5; c++) {
      lv_obj_t* l = label(table, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
      lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, uint8_t(c), 1, LV_GRID_ALIGN_STRETCH, uint8_t(r), 1);
      // A cell draws just its left and top line, and none along the table's own border, so no line
      // is drawn twice. The corner cell has none; the cell at row 2, column 3 has both.
      lv_border_side_t side = LV_BORDER_SIDE_NONE;
      if (c >= 1) side |= LV_BORDER_SIDE_LEFT;
      if (r >= 1) side |= LV_BORDER_SIDE_TOP;
      lv_obj_set_style_border_side(l, side, 0);
      if (r == 0) {
        lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
        lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
      } else if (c == 0) {
        lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_LEFT, 0);
      }
      labs[r][c] = l;
    }
  // The second text is the UTF-8 form of the Greek capital delta.
  const char* const box[2] = {"TOI", "\xCE\x94"};
  for (int r = 0; r < 2; r++) {
    lv_obj_t* cap = label(o, 50, LV_SIZE_CONTENT);
    lv_obj_set_style_text_align(cap, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_set_style_border_side(cap, LV_BORDER_SIDE_FULL, 0);
    lv_label_set_text(cap, box[r]);
    // The second box hangs under the first, whose label was stored in the previous round. The
    // offset of -1 makes the two borders overlap into one line; the value box uses the same trick
    // sideways.
    if (r == 0) lv_obj_set_pos(cap, 700, 45);
    else lv_obj_align_to(cap, labs_result[0][0], LV_ALIGN_OUT_BOTTOM_LEFT, 0, -1);
    lv_obj_update_layout(cap);
    lv_obj_t* val = label(o, 120, LV_SIZE_CONTENT);
    lv_obj_set_style_border_side(val, LV_BORDER_SIDE_FULL, 0);
    lv_obj_align_to(val, cap, LV_ALIGN_OUT_RIGHT_TOP, -1, 0);
    labs_result[r][0] = cap;
    labs_result[r][1] = val;
  }
  language_transform();
}

// Captions 0 to 3 are the column headings and 4 to 7 the row names: column 1 takes caption 0, row
// 1 takes caption 4.
void wnd_toi::captions_set() {
  for (int c = 1; c < 5; c++) set(labs[0][c], caption(c - 1));
  for (int r = 1; r < 5; r++) set(labs[r][0], caption(r + 3));
}

void wnd_toi::refresh() {
  if (!mtd_rst_meas) return;
  const rst_meas_toi_t& t = mtd_rst_meas->toi;
  item_set_text(&labs[1][1], {freq(t.lower_3rd_freq), pwr(t.lower_3rd_ampt), rel(t.lower_3rd_dbc), pwr(t.lower_3rd_toi)});
  // The two tones have no relative level or intercept of their own, so those cells are blanked.
  item_set_text(&labs[2][1], {freq(t.lower_tone_freq), pwr(t.lower_tone_ampt), "", ""});
  item_set_text(&labs[3][1], {freq(t.upper_tone_freq), pwr(t.upper_tone_ampt), "", ""});
  item_set_text(&labs[4][1], {freq(t.upper_3rd_freq), pwr(t.upper_3rd_ampt), rel(t.upper_3rd_dbc), pwr(t.upper_3rd_toi)});
  set(labs_result[0][1], pwr(t.toi));
  set(labs_result[1][1], rel(t.delta));
}

// ---- adjacent channel power ---------------------------------------------------------------------------------

wnd_acp::wnd_acp(wnd_mode* parent) : wnd_sa_result(parent, LG_SA_ACP, LV_TEXT_ALIGN_LEFT, false) { build(); }

void wnd_acp::build() {
  frame_build(200);
  lv_obj_t* o = get_wnd();
  if (!o) return;
  // The labels form a chain: each row hangs under the one before, and each cell to the right of
  // its neighbour. All have a fixed size, so the chain holds when the captions change.
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) labs[r][c] = label(o, 150, 30);
    if (r == 0) lv_obj_set_pos(labs[0][0], 100, 50);
    else lv_obj_align_to(labs[r][0], labs[r - 1][0], LV_ALIGN_OUT_BOTTOM_LEFT, 0, 0);
    lv_obj_align_to(labs[r][1], labs[r][0], LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    lv_obj_align_to(labs[r][2], labs[r][1], LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
  }
  language_transform();
}

void wnd_acp::captions_set() {
  for (int r = 0; r < 3; r++) set(labs[r][0], caption(r));
}

// The lower and upper channels show their power and their level relative to the carrier. The main
// channel has no relative level, so its third cell stays blank.
void wnd_acp::refresh() {
  if (!mtd_rst_meas) return;
  const rst_meas_acp_t& a = mtd_rst_meas->acp;
  set(labs[0][1], pwr(a.main_pwr));
  set(labs[0][2], "");
  set(labs[1][1], pwr(a.lower_pwr));
  set(labs[1][2], rel(a.lower_dbc));
  set(labs[2][1], pwr(a.upper_pwr));
  set(labs[2][2], rel(a.upper_dbc));
}

// ---- carrier to noise ---------------------------------------------------------------------------------------

wnd_cnr::wnd_cnr(wnd_mode* parent) : wnd_sa_result(parent, LG_SA_CNR, LV_TEXT_ALIGN_LEFT, false) { build(); }

void wnd_cnr::build() {
  frame_build(200);
  lv_obj_t* o = get_wnd();
  if (!o) return;
  for (int r = 0; r < 3; r++) {
    // The fixed sizes let the alignment done here stay valid; captions_set just replaces the
    // texts.
    labs[r][0] = label(o, 150, 30);
    labs[r][1] = label(o, 150, 30);
    if (r == 0) lv_obj_set_pos(labs[0][0], 100, 50);
    else lv_obj_align_to(labs[r][0], labs[r - 1][0], LV_ALIGN_OUT_BOTTOM_LEFT, 0, 0);
    lv_obj_align_to(labs[r][1], labs[r][0], LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
  }
  language_transform();
}

void wnd_cnr::captions_set() {
  for (int r = 0; r < 3; r++) set(labs[r][0], caption(r));
}

void wnd_cnr::refresh() {
  if (!mtd_rst_meas) return;
  const rst_meas_cnr_t& c = mtd_rst_meas->cnr;
  set(labs[0][1], pwr(c.car_pwr));
  set(labs[1][1], pwr(c.noise_pwr));
  // Until a sweep measured it the ratio is not a number: dashes, as every other cell shows.
  char buf[64] = "--- dB";
  // The dashes stay in buf unless the ratio is finite. The format gives six decimals, so 45.5
  // shows as "45.500000 dB".
  if (std::isfinite(c.ratio)) std::snprintf(buf, sizeof buf, "%f dB", c.ratio);
  set(labs[2][1], buf);
}

// ---- harmonics ----------------------------------------------------------------------------------------------

wnd_harmonics::wnd_harmonics(wnd_mode* parent) : wnd_sa_result(parent, LG_SA_HAR, LV_TEXT_ALIGN_RIGHT, true) {
  build();
}

// Fills the frequency and level labels of one order, or the two THD labels; l must point at a
// pair.
void wnd_harmonics::item_set_text(lv_obj_t** l, std::vector<std::string> strs) {
  for (size_t i = 0; i < 2 && i < strs.size(); i++) set(l[i], strs[i]);
}

// Builds one grid holding two blocks of three columns, orders 1 to 5 on the left and 6 to 10 on
// the right, with the THD box beside it.
void wnd_harmonics::build() {
  frame_build(250);
  lv_obj_t* o = get_wnd();
  if (!o) return;
  const lv_coord_t cols[6] = {40, 120, 120, 60, 120, 120};
  // Six columns and six rows, a heading and five orders, let one loop fill both arrays.
  for (int i = 0; i < 6; i++) {
    col_dsc[i] = cols[i];
    row_dsc[i] = LV_GRID_CONTENT;
  }
  col_dsc[6] = row_dsc[6] = LV_GRID_TEMPLATE_LAST;
  table = lv_obj_create(o);
  lv_obj_set_pos(table, 50, 50);
  lv_obj_set_size(table, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_border_width(table, 1, 0);
  lv_obj_set_style_pad_all(table, 0, 0);
  lv_obj_set_style_pad_gap(table, 0, 0);
  lv_obj_set_grid_dsc_array(table, col_dsc, row_dsc);
  // Takes the column first and then the row, the order LVGL's grid call uses.
  auto cell = [&](int c, int r, lv_border_side_t side) {
    lv_obj_t* l = label(table, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, uint8_t(c), 1, LV_GRID_ALIGN_STRETCH, uint8_t(r), 1);
    lv_obj_set_style_border_side(l, side, 0);
    return l;
  };
  for (int c = 0; c < 6; c++) {
    heads[c] = cell(c, 0, c >= 1 ? LV_BORDER_SIDE_LEFT : LV_BORDER_SIDE_NONE);
    // Columns 0 and 3 hold the order numbers of the two blocks and get a fixed "#"; captions_set
    // names the other four.
    lv_obj_set_style_text_align(heads[c], c % 3 == 0 ? LV_TEXT_ALIGN_RIGHT : LV_TEXT_ALIGN_CENTER, 0);
    if (c % 3 == 0) lv_label_set_text(heads[c], "#");
  }
  // Maps an order to its cell: order 5 goes to row 5 of the left block, order 7 to row 2 of the
  // right one, starting at column 3. labs is indexed by n - 1.
  for (int n = 1; n <= ORDERS; n++) {
    const bool right = n > 5;
    const int row = (n - 1) % 5 + 1;
    const int c0 = right ? 3 : 0;
    lv_obj_t* ord = cell(c0, row, right ? (LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT) : LV_BORDER_SIDE_TOP);
    // The fundamental is plain and the higher orders carry a star. The temporary string lives
    // until the call returns, and the label copies it.
    lv_label_set_text(ord, n == 1 ? "1" : (std::to_string(n) + "*").c_str());
    labs[n - 1][0] = cell(c0 + 1, row, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT);
    labs[n - 1][1] = cell(c0 + 2, row, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT);
  }
  // The table's size follows its content and is not known before a layout pass; the THD box is
  // aligned to its right edge.
  lv_obj_update_layout(table);
  lv_obj_t* thd = label(o, 50, 60);
  lv_obj_set_style_border_side(thd, LV_BORDER_SIDE_FULL, 0);
  lv_label_set_text(thd, "THD");
  lv_obj_align_to(thd, table, LV_ALIGN_OUT_RIGHT_TOP, 30, 0);
  // The entry after the last order holds the two THD values. At 30 high each they stack beside the
  // 60-high box, one aligned to its top and one to its bottom.
  labs[ORDERS][0] = label(o, 100, 30);
  labs[ORDERS][1] = label(o, 100, 30);
  for (lv_obj_t* l : labs[ORDERS]) lv_obj_set_style_border_side(l, LV_BORDER_SIDE_FULL, 0);
  lv_obj_align_to(labs[ORDERS][0], thd, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
  lv_obj_align_to(labs[ORDERS][1], thd, LV_ALIGN_OUT_RIGHT_BOTTOM, 0, 0);
  language_transform();
}

// Both blocks share their headings: caption 0 for columns 1 and 4, caption 1 for columns 2 and 5.
void wnd_harmonics::captions_set() {
  for (int c : {1, 4}) set(heads[c], caption(0));
  for (int c : {2, 5}) set(heads[c], caption(1));
}

void wnd_harmonics::refresh() {
  if (!mtd_rst_meas || !meas_str) return;
  const rst_meas_harmo_t& h = mtd_rst_meas->harmo;
  // The set fundamental is the base for all frequencies shown; order n is displayed as n times it,
  // not as a measured frequency.
  const double f = meas_str->amk.harmo.fund;
  // A count from outside the setter's range (a crafted block) still addresses only the ten rows and the
  // nine relative levels.
  const int n_meas = std::clamp<int>(meas_str->amk.harmo.times, 1, ORDERS);
  item_set_text(labs[0], {freq(f), pwr(h.ampt)});
  // Relative levels start at order 2, so order n reads entry n - 2 and order 10 the ninth entry.
  // With five orders measured, 6 to 10 still show their frequency but dashes for the level.
  for (int n = 2; n <= ORDERS; n++)
    item_set_text(labs[n - 1], {freq(n * f), n <= n_meas ? rel(h.ampt_dbc[n - 2]) : std::string("---")});
  item_set_text(labs[ORDERS], {parm_base::doub_to_str(h.thd_per, 2) + " %", rel(h.thd_dbc)});
}
