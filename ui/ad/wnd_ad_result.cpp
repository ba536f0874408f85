// The AD result window: layout, texts and refresh.
#include "ui/ad/wnd_ad_result.h"

#include <mutex>

#include "method/diag.h"
#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_ad.h"
#include "ui/language/lg_pack.h"

namespace {

parm_system* sys() { return window::parm_sys.load(); }

// The English row titles of each type, used when a pack's list has another length than the grid.
const std::vector<std::string>* val_title() {
  // Allocated once and never freed, so the array survives static destruction at exit. For types 0
  // and 1 the titles stand in the order in which value_texts returns its values, and the lengths
  // 5, 6, 6 and 4 match val_rows, so these must change together.
  static const auto* t = new std::vector<std::string>[wnd_ad_result::TYPES]{
      {"Carrier Power", "Modulation Rate", "SINAD", "Distortion/Total Vrms", "THD"},
      {"Carrier Power", "Carrier Freq Err", "Modulation Rate", "SINAD", "Distortion/Total Vrms", "THD"},
      {"Carrier Power", "Carrier Freq Err", "Modulation Rate", "SINAD", "Distortion/Total Vrms", "THD"},
      {"Carrier Power", "Carrier Freq Err", "SINAD", "Distortion/Total Vrms"},
  };
  return t;
}

std::vector<std::string> subs(const lg_unit_t* u, size_t k) {
  return u && k < u->size() ? (*u)[k].sub_name : std::vector<std::string>();
}

// The result refers into v or to the shared empty string, so it must not outlive v. An index past
// the end reads as empty text.
const std::string& at(const std::vector<std::string>& v, size_t k) {
  static const std::string none;
  return k < v.size() ? v[k] : none;
}

lv_obj_t* plain_grid(lv_obj_t* parent) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_set_size(o, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
  return o;
}

lv_obj_t* cell_label(lv_obj_t* grid, uint8_t col, uint8_t row, lv_text_align_t align) {
  lv_obj_t* l = lv_label_create(grid);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_obj_set_style_text_align(l, align, 0);
  lv_label_set_text(l, "");
  // Stretching the label over its cell lets the text alignment act across the whole column width.
  lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, col, 1, LV_GRID_ALIGN_STRETCH, row, 1);
  return l;
}

// LVGL copies the text, so a temporary may be passed. Null labels are skipped, which lets callers
// loop over cells that build did not create.
void set_text(lv_obj_t* l, const std::string& t) {
  if (l) lv_label_set_text(l, t.c_str());
}

std::string label_of(const lv_obj_t* l) { return l ? std::string(lv_label_get_text(l)) : std::string(); }

}  // namespace

wnd_ad_result::wnd_ad_result(wnd_mode* mode, lv_obj_t* parent) : window(parent) {
  parm_system* s = sys();
  if (s && s->app_parm) {
    pad = &s->app_parm->parm_AD;
    // Points into the AD record itself, so refresh sees the type as it stands at that moment.
    // Without app_parm both pointers stay null and refresh does nothing.
    meas_opt = &rec(*pad).meas.base.meas_opt;
  }
  mtd_rst = mode ? reinterpret_cast<mtd_ad_result_t*>(mode->mtd_rst_data) : nullptr;
  // The strings must be loaded before build, which writes the row titles into the labels.
  language_init();
  build();
}

wnd_ad_result::~wnd_ad_result() = default;

void wnd_ad_result::language_init() {
  dis_str = lg_get_unit(LG_MOD_AD, LG_AD_RESULT);
  wnd_title_strs = subs(dis_str, 0);
  pk_title_strs = subs(dis_str, 1);
  pk_type_strs = subs(dis_str, 2);
  for (int t = 0; t < TYPES; t++) {
    // Entries 0 to 2 hold the window titles, peak headings and peak row names, so type t has its
    // row titles at 3 + t. Type 1 reads entry 4 and needs 6 titles; any other count is logged and
    // the whole list replaced by the English one.
    rst_content_title[t] = subs(dis_str, 3 + size_t(t));
    if (rst_content_title[t].size() != val_rows[t]) {
      LOG_ERR("result content str size error(%d/%zu).\r\n", int(val_rows[t]), rst_content_title[t].size());
      rst_content_title[t] = val_title()[t];
    }
  }
}

void wnd_ad_result::language_transform() {
  // Only the fixed left-hand names are rewritten below. The title and peak headings depend on the
  // type and on averaging, so refresh sets them from the reloaded lists.
  language_init();
  for (int i = 0; i < 4; i++) set_text(pk_labs[i + 1][0], at(pk_type_strs, size_t(i)));
  for (int t = 0; t < TYPES; t++)
    for (int r = 0; r < val_rows[t]; r++) set_text(dmd_labs[t][r][0], at(rst_content_title[t], size_t(r)));
}

void wnd_ad_result::build() {
  lv_obj_t* o = get_wnd();
  if (!o) return;
  lv_obj_set_flex_flow(o, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_style_pad_ver(o, 0, 0);
  lv_obj_set_style_pad_gap(o, 6, 0);
  lv_obj_set_flex_grow(o, 1);

  title_lab = lv_label_create(o);
  lv_obj_set_size(title_lab, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_text_font(title_lab, window::font_second, 0);
  lv_label_set_long_mode(title_lab, LV_LABEL_LONG_WRAP);
  lv_label_set_text(title_lab, "");

  pk_cont = plain_grid(o);
  // LVGL keeps pointers to these arrays instead of copying them, so they must be static, as must
  // d_cols and d_rows below.
  static const lv_coord_t pk_cols[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t pk_rows[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_CONTENT,
                                       LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
  lv_obj_set_grid_dsc_array(pk_cont, pk_cols, pk_rows);
  static const lv_text_align_t pk_align[PK_COLS] = {LV_TEXT_ALIGN_LEFT, LV_TEXT_ALIGN_CENTER, LV_TEXT_ALIGN_RIGHT};
  for (uint8_t r = 0; r < PK_ROWS; r++)
    for (uint8_t c = 0; c < PK_COLS; c++) pk_labs[r][c] = cell_label(pk_cont, c, r, pk_align[c]);
  for (int i = 0; i < 4; i++) set_text(pk_labs[i + 1][0], at(pk_type_strs, size_t(i)));

  window::lv_line_obj_create(o, lv_pct(100), 1);

  static const lv_coord_t d_cols[] = {LV_GRID_FR(3), LV_GRID_FR(2), LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t d_rows[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_CONTENT,
                                      LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
  for (int t = 0; t < TYPES; t++) {
    dmd_cont[t] = plain_grid(o);
    lv_obj_set_grid_dsc_array(dmd_cont[t], d_cols, d_rows);
    // Each grid starts hidden until refresh uncovers the one for the current type. LVGL leaves
    // hidden objects out of a flex layout, so they take up no space.
    lv_obj_add_flag(dmd_cont[t], LV_OBJ_FLAG_HIDDEN);
    for (uint8_t r = 0; r < val_rows[t] && r < ROWS_MAX; r++) {
      dmd_labs[t][r][0] = cell_label(dmd_cont[t], 0, r, LV_TEXT_ALIGN_LEFT);
      dmd_labs[t][r][1] = cell_label(dmd_cont[t], 1, r, LV_TEXT_ALIGN_RIGHT);
      set_text(dmd_labs[t][r][0], at(rst_content_title[t], r));
    }
  }
}

// AM peaks read as percent, FM peaks as frequency. Other types give empty text, which blanks their
// cells in refresh.
std::string wnd_ad_result::peak_text(uint8_t t, double v) {
  if (t == 0) return parm_base::pct_to_str(v, 2, 7);
  if (t == 1) return parm_base::freq_to_str(v, 2, 8);
  return std::string();
}

std::vector<std::string> wnd_ad_result::value_texts(uint8_t t, const dem_result_t& d) {
  // Appends the four figures AM and FM share, in the order of the last four row titles. FM adds
  // its carrier error before them, which makes 6 values against 5 for AM.
  const auto common = [](const mode_metrics& m, std::vector<std::string>& v) {
    v.push_back(parm_base::freq_to_str(m.mod_freq, 3, 8));
    v.push_back(parm_base::log_to_str(m.SINAD, "dB", 2));
    v.push_back(parm_base::pct_to_str(m.DIS, 3, 7));
    v.push_back(parm_base::pct_to_str(m.THD, 3, 7));
  };
  std::vector<std::string> v;
  if (t == 0) {
    v.push_back(parm_base::log_to_str(d.am.carr_pwr, "dBm", 2));
    common(d.am, v);
  } else if (t == 1) {
    v.push_back(parm_base::log_to_str(d.fm.carr_pwr, "dBm", 2));
    v.push_back(parm_base::freq_to_str(d.fm_carr_err, 3, 8));
    common(d.fm, v);
  }
  return v;
}

void wnd_ad_result::refresh() {
  if (!meas_opt || !pad) return;
  // Both are copied inside the block, so the rest of the refresh works from one pair of settings
  // and formats its texts after the guard is gone.
  uint8_t t;
  bool avg;
  {
    // The type and the averaging switch are settings remote commands write under the model lock.
    parm_model_dispatch model;
    t = *meas_opt;
    avg = rec(*pad).meas.base.avg.enable;
  }
  // For a type of 4 or more this only keeps the index in range; the test below still leaves the
  // grids hidden.
  const uint8_t shown = t < TYPES ? t : 0;
  set_text(title_lab, at(wnd_title_strs, t));
  for (int i = 0; i < TYPES; i++)
    if (dmd_cont[i]) lv_obj_add_flag(dmd_cont[i], LV_OBJ_FLAG_HIDDEN);
  if (t < TYPES && dmd_cont[shown]) lv_obj_clear_flag(dmd_cont[shown], LV_OBJ_FLAG_HIDDEN);

  // Without averaging, entry 0 heads the value column. With it, entry 1 heads that column and
  // entry 2 the next, which is otherwise blanked so that no old text stays.
  set_text(pk_labs[0][1], at(pk_title_strs, avg ? 1 : 0));
  set_text(pk_labs[0][2], avg ? at(pk_title_strs, 2) : std::string(" "));
  // Zeroed first, so a missing result buffer shows formatted zeros.
  dem_result_t d{};
  if (mtd_rst) d = mtd_rst->demod;
  const mode_metrics& m = t == 0 ? d.am : d.fm;
  for (int i = 0; i < 4; i++) {
    set_text(pk_labs[i + 1][1], peak_text(t, m.peak[0][i]));
    set_text(pk_labs[i + 1][2], avg ? peak_text(t, m.peak[1][i]) : std::string(" "));
  }
  // From here t indexes dmd_labs. Types 2 and 3 pass but get no values, so their right-hand column
  // keeps the empty text from build.
  if (t >= TYPES) return;
  const std::vector<std::string> v = value_texts(t, d);
  for (size_t r = 0; r < v.size() && r < ROWS_MAX; r++) set_text(dmd_labs[t][r][1], v[r]);
}

std::string wnd_ad_result::title_text() const { return label_of(title_lab); }

std::string wnd_ad_result::pk_text(int row, int col) const {
  return row >= 0 && row < PK_ROWS && col >= 0 && col < PK_COLS ? label_of(pk_labs[row][col]) : std::string();
}

std::string wnd_ad_result::dmd_text(int t, int row, int col) const {
  // Type 0 has 5 rows, so row 5 passes this check, but its label is null and label_of returns an
  // empty string.
  return t >= 0 && t < TYPES && row >= 0 && row < ROWS_MAX && col >= 0 && col < 2 ? label_of(dmd_labs[t][row][col])
                                                                                   : std::string();
}

bool wnd_ad_result::grid_shown(int t) const {
  return t >= 0 && t < TYPES && dmd_cont[t] && !lv_obj_has_flag(dmd_cont[t], LV_OBJ_FLAG_HIDDEN);
}
