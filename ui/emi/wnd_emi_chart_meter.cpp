// The EMI meter chart: layout, read-outs and bars.
#include "ui/emi/wnd_emi_chart_meter.h"

#include <cmath>
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_mode.h"

// Draws the meters as bars and keeps the text above and below them. set_series_data copies the
// current and held levels out of a result; top_refresh and bot_refresh write the labels, and
// draw_chart paints grid, bars, hints and trigger line on a redraw. The stored meter setup decides
// how a level set is read: a meter's detType picks the detector for its read-out and its bar
// alike, so text and bar agree. Without that setup the refresh and series methods return early and
// the chart shows no bars.
const char* const wnd_emi_chart_meter::meter_det_type[5] = {"Peak", "Qp", "EAvg", "Avg", "Nega"};

namespace {

parm_system* sys() { return window::parm_sys.load(); }
// Null until the system and its parameter store exist; callers test it before reading a setting.
emi_record_t* emi_rec() {
  parm_system* s = sys();
  return s && s->app_parm ? &rec(s->app_parm->parm_EMI) : nullptr;
}

// Meters 0, 1, 2 stand in the three middle columns.
const lv_coord_t grid_col_dsc[] = {LV_GRID_FR(1), LV_GRID_FR(4), LV_GRID_FR(4), LV_GRID_FR(4), LV_GRID_FR(1),
                                   LV_GRID_TEMPLATE_LAST};
// The middle row is a 4 pixel spacer, which is why the detector names go into row 2 and not row 1.
const lv_coord_t grid_top_row_dsc[] = {LV_GRID_CONTENT, 4, LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
const lv_coord_t grid_bot_row_dsc[] = {LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};

}  // namespace

wnd_emi_chart_meter::wnd_emi_chart_meter(wnd_mode* owner, lv_obj_t* parent) : wndow_chart(parent) {
  parm_system* s = sys();
  // Kept for the first-frame flag alone, which draw_chart_indicator reads from the owner's buffer
  // at draw time; the levels are copied by set_series_data. The cast requires an owner whose
  // buffer holds an EMI result.
  emi_rst = owner ? reinterpret_cast<mtd_emi_result*>(owner->mtd_rst_data) : nullptr;
  // The cast gives null when the installed measure object is not the EMI one; meter then stays
  // null.
  if (auto* m = s ? dynamic_cast<parm_emi_measure*>(s->meas) : nullptr) m_meter = m->m_meter;
  if (m_meter) meter = m_meter->m_meter_t;
  clear_meter(&m_cur_meter);
  clear_meter(&m_max_meter);
  if (emi_record_t* e = emi_rec()) {
    set_y_type(REF_MAG_LOG);
    set_y_ref(&e->ampt.y_attr.ref, &e->ampt.y_attr.div);
  }
  set_y_scale(false);
  set_div_num(11, 8);
  for (uint8_t i = 0; i < EMI_METER_NUM; i++) {
    const lv_color_t c = owner && i < owner->trace_s.size() ? owner->trace_s[i].color : window::color_yellow;
    // Trace i stands for meter i and carries its colour and on/off state, not samples: the data
    // pointer is null because the bar heights come from m_cur_meter.
    add_trace(nullptr, 1, c, meter ? &meter->data[i].meterState : nullptr, i);
  }
  build(256);
  reset_top_layout();
  reset_bot_layout();
  trigger_line_obj = line_obj_create(wave_panel, &parm_trigger::set_trig_level_vec);
  // Deleting an LVGL object also deletes its children, so the container and the label pointers are
  // cleared together; a later use of a stale one would touch freed memory.
  if (tick_cont) {
    lv_obj_del(tick_cont);
    tick_cont = nullptr;
    for (lv_obj_t*& l : tick_labs) l = nullptr;
  }
}

wnd_emi_chart_meter::~wnd_emi_chart_meter() = default;

// Replaces the content of the top bar with the meter's own labels. lv_obj_clean deletes the
// children, so the pointers to the former marker and label objects are nulled right after it.
void wnd_emi_chart_meter::reset_top_layout() {
  if (!top_cont) return;
  lv_obj_clean(top_cont);
  top_mrk = nullptr;
  for (lv_obj_t*& l : top_mrk_labs) l = nullptr;
  for (auto& col : top_labs)
    for (lab_attr_t& l : col) l.lab = nullptr;
  lv_obj_set_layout(top_cont, LV_LAYOUT_GRID);
  lv_obj_set_grid_dsc_array(top_cont, grid_col_dsc, grid_top_row_dsc);
  auto label = [&](lv_color_t color) {
    lv_obj_t* l = lv_label_create(top_cont);
    lv_obj_set_size(l, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_style_text_font(l, &ft_weimihei_unicode_18, 0);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_set_style_text_color(l, color, 0);
    lv_obj_set_style_bg_opa(l, LV_OPA_TRANSP, 0);
    lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
    // A new LVGL label shows a default text until one is set, so it starts out empty.
    lv_label_set_text(l, "");
    return l;
  };
  m_freq = label(window::color_green);
  // The frequency spans the five columns of row 0.
  lv_obj_set_grid_cell(m_freq, LV_GRID_ALIGN_STRETCH, 0, 5, LV_GRID_ALIGN_STRETCH, 0, 1);
  for (uint8_t i = 0; i < EMI_METER_NUM; i++) {
    m_top_label[i] = label(get_trace_color_id(i));
    // Column i + 1 skips the narrow margin column: meter 0 stands in column 1, meter 2 in column
    // 3.
    lv_obj_set_grid_cell(m_top_label[i], LV_GRID_ALIGN_STRETCH, i + 1, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  }
  lv_obj_update_layout(top_cont);
}

// Keeps the existing bottom objects and just places and styles them, unlike the top bar, which is
// emptied first.
void wnd_emi_chart_meter::reset_bot_layout() {
  if (!bot_cont) return;
  lv_obj_set_layout(bot_cont, LV_LAYOUT_GRID);
  lv_obj_set_grid_dsc_array(bot_cont, grid_col_dsc, grid_bot_row_dsc);
  for (uint8_t i = 0; i < 3; i++) {
    if (bot_item[i] && bot_item[i]->get_wnd())
      lv_obj_set_grid_cell(bot_item[i]->get_wnd(), LV_GRID_ALIGN_STRETCH, i + 1, 1, LV_GRID_ALIGN_CENTER, 0, 1);
    for (int r = 0; r < 2; r++)
      if (lv_obj_t* l = bot_labs[i][r].lab) {
        lv_obj_set_style_text_font(l, &ft_weimihei_unicode_12, 0);
        lv_obj_set_style_text_color(l, get_trace_color_id(i), 0);
        lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
      }
  }
  lv_obj_update_layout(bot_cont);
}

void wnd_emi_chart_meter::clear_meter(emi_point_data_t* p) {
  if (p) p->init();
}

// The case numbers follow the order of meter_det_type; a new detector must be added to both at the
// same position.
float wnd_emi_chart_meter::get_ampt(uint8_t det, const emi_point_data_t& p) {
  switch (det) {
    case 0: return p.peak;
    case 1: return p.qp;
    case 2: return p.eavg;
    case 3: return p.avg;
    case 4: return p.neg;
    default: return 0;
  }
}

std::string wnd_emi_chart_meter::level_text(float dbm) {
  std::string t = parm_ampt::power_to_string(dbm, -1);
  // Cuts at the first blank, so a text such as "-35.2 dBm" becomes "-35.2"; a text without a blank
  // stays whole.
  const size_t b = t.find(' ');
  if (b != std::string::npos) t.resize(b);
  return t;
}

void wnd_emi_chart_meter::set_series_data(mtd_result_t* rst) {
  if (!rst) return;
  // The type is not checked, so the caller must pass an EMI result; a null result leaves the
  // previous levels in place.
  const auto* r = reinterpret_cast<const mtd_emi_result*>(rst);
  m_cur_meter = r->cur_meter;
  m_max_meter = r->max_meter;
}

void wnd_emi_chart_meter::top_refresh() {
  emi_record_t* e = emi_rec();
  if (!e || !meter) return;
  parm_model_dispatch model;
  if (m_freq) lv_label_set_text(m_freq, ("Meter  " + parm_base::freq_to_str(e->freq.meterFreq, 2, 8)).c_str());
  for (uint8_t i = 0; i < EMI_METER_NUM; i++) {
    if (!m_top_label[i]) continue;
    if (meter->data[i].meterState) {
      lv_obj_clear_flag(m_top_label[i], LV_OBJ_FLAG_HIDDEN);
      const uint8_t d = meter->data[i].detType;
      // A detector number past the table gives an empty name instead of an out-of-range read.
      lv_label_set_text(m_top_label[i], d < 5 ? meter_det_type[d] : "");
    } else {
      lv_obj_add_flag(m_top_label[i], LV_OBJ_FLAG_HIDDEN);
    }
  }
}

void wnd_emi_chart_meter::bot_refresh() {
  if (!meter) return;
  parm_model_dispatch model;
  for (uint8_t i = 0; i < EMI_METER_NUM; i++) {
    lv_obj_t* l0 = bot_labs[i][0].lab;
    lv_obj_t* l1 = bot_labs[i][1].lab;
    if (!l0 || !l1) continue;
    // Both lines of a switched-off meter are hidden and their texts left alone; they are rewritten
    // once the meter is on again.
    if (!meter->data[i].meterState) {
      lv_obj_add_flag(l0, LV_OBJ_FLAG_HIDDEN);
      lv_obj_add_flag(l1, LV_OBJ_FLAG_HIDDEN);
      continue;
    }
    lv_obj_clear_flag(l0, LV_OBJ_FLAG_HIDDEN);
    lv_obj_clear_flag(l1, LV_OBJ_FLAG_HIDDEN);
    const uint8_t d = meter->data[i].detType;
    lv_label_set_text(l0, level_text(get_ampt(d, m_cur_meter)).c_str());
    // "M:" marks the held level, read with the same detector as the current one above it.
    lv_label_set_text(l1, ("M:" + level_text(get_ampt(d, m_max_meter))).c_str());
  }
}

std::string wnd_emi_chart_meter::bot_text(int i, int line) const {
  // The indices are checked before the array is touched, so a bad index or an absent label reads
  // as an empty text.
  lv_obj_t* l = i >= 0 && i < 3 && line >= 0 && line < 2 ? bot_labs[i][line].lab : nullptr;
  return l ? lv_label_get_text(l) : "";
}

bool wnd_emi_chart_meter::bot_shown(int i) const {
  lv_obj_t* l = i >= 0 && i < 3 ? bot_labs[i][0].lab : nullptr;
  return l && !lv_obj_has_flag(l, LV_OBJ_FLAG_HIDDEN);
}

std::string wnd_emi_chart_meter::top_text(int i) const {
  // A negative index selects the frequency line, 0 to 2 the detector names.
  lv_obj_t* l = i < 0 ? m_freq : (i < 3 ? m_top_label[i] : nullptr);
  return l ? lv_label_get_text(l) : "";
}

void wnd_emi_chart_meter::draw_chart(lv_obj_t* obj, const lv_area_t* area) {
  draw_chart_div_line(obj, area, 1);
  draw_chart_series(obj, area);
  draw_chart_indicator(obj, area);
  parm_system* s = sys();
  emi_record_t* e = emi_rec();
  if (s && s->trigger && e)
    draw_line_obj(obj, area, trigger_line_obj,
                  e->sweep.mode_type == SW_EMI_METER && s->trigger->trigger->trigType == TRIG_TYPE_VIDEO,
                  s->trigger->trigger->trigLevel, "Trigger Line", true);
}

void wnd_emi_chart_meter::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  if (!meter) return;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  const int32_t W = lv_obj_get_width(obj), H = lv_obj_get_height(obj);
  const int32_t X0 = pc.x1, Y0 = pc.y1;
  // The width is cut into seven equal slots and the bars fill slots 1, 3 and 5: at 700 pixels they
  // cover 100 to 200, 300 to 400 and 500 to 600.
  const double c = W / 7.0;
  const double y_min = get_y_min(), y_rng = get_y_range();
  // Written as a negated comparison so that a NaN range is refused along with zero and negative
  // ones, before the division in Y.
  if (!(y_rng > 0)) return;
  // Maps a level to a screen row, counted down from the top: with a minimum of -100, a range of 80
  // and 400 rows, -60 lands 200 rows below the top. Levels off the scale are not clamped; the clip
  // area cuts them.
  auto Y = [&](double v) { return int32_t(H - std::lround((v - y_min) / y_rng * H) + Y0); };
  lv_point_t ts;
  lv_txt_get_size(&ts, "lim", lab_dsc_ft_trd.font, lab_dsc_ft_trd.letter_space, lab_dsc_ft_trd.line_space,
                  LV_COORD_MAX, LV_TEXT_FLAG_NONE);
  lv_draw_rect_dsc_t rd;
  lv_draw_rect_dsc_init(&rd);
  lv_obj_init_draw_rect_dsc(obj, LV_PART_ITEMS, &rd);
  rd.bg_grad_dir = LV_GRAD_DIR_NONE;
  rd.bg_opa = LV_OPA_COVER;
  // Reaches below the plot by the corner radius, so the rounded lower corners of a bar do not show
  // as a gap at its foot.
  const int32_t bottom = pc.y2 + rd.radius;
  for (uint8_t i = 0; i < EMI_METER_NUM && i < trace_num; i++) {
    // A meter that is off leaves its slot empty; the others keep their places because the position
    // depends on i.
    if (!get_trace_sta_ll(i)) continue;
    const lv_color_t col = get_trace_color_ll(i);
    rd.bg_color = col;
    lab_dsc_ft_trd.color = col;
    line_dsc_w_1px.color = col;
    const int32_t x1 = int32_t((2 * i + 1) * c + X0);
    const int32_t x2 = int32_t(x1 + c);
    const uint8_t det = meter->data[i].detType;
    const float cur = get_ampt(det, m_cur_meter), mx = get_ampt(det, m_max_meter), lim = meter->data[i].limit;
    auto bar = [&](int32_t top, int32_t bot, lv_color_t colour) {
      rd.bg_color = colour;
      lv_area_t a{x1, top, x2, bot};
      lv_draw_rect(&a, area, &rd);
    };
    // NaN and infinite levels have no row, so their bar is left out while the limit line is still
    // drawn.
    const bool cur_ok = std::isfinite(cur);
    if (!meter->data[i].limitState) {
      if (cur_ok) bar(Y(cur), bottom, col);
    } else {
      // Over the limit the bar splits: with a limit of -50 and a level of -40, the part up to -50
      // keeps the trace colour and the part from -50 to -40 is red. Otherwise the bar is whole and
      // a line marks the limit.
      if (cur_ok && cur > lim) {
        bar(Y(lim), bottom, col);
        bar(Y(cur), Y(lim), lv_color_hex(0xFF0000));
      } else {
        if (cur_ok) bar(Y(cur), bottom, col);
        lv_point_t a{x1, Y(lim)}, b{x2, Y(lim)};
        lv_draw_line(&a, &b, area, &line_dsc_w_1px);
      }
      const int32_t mid = int32_t(x1 + c / 2);
      // The text's lower edge lies on the limit row, centred over the bar.
      lv_area_t ta{mid - ts.x / 2, Y(lim) - ts.y, mid + ts.x / 2, Y(lim)};
      lv_draw_label(&ta, area, &lab_dsc_ft_trd, "lim", nullptr);
    }
    // Drawn after the bar so that the held level stays visible when it lies inside it.
    if (std::isfinite(mx)) {
      lv_point_t a{x1, Y(mx)}, b{x2, Y(mx)};
      lv_draw_line(&a, &b, area, &line_dsc_w_1px);
    }
  }
}

void wnd_emi_chart_meter::draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) {
  emi_record_t* e = emi_rec();
  lab_dsc_ft_pri.color = window::color_yellow;
  if (emi_rst && emi_rst->rst_info.mtr_first_frame)
    draw_text(obj, area, LV_ALIGN_TOP_RIGHT, lv_point_t{-50, 50}, &lab_dsc_ft_pri, "*");
  // With the meters all off there is no bar to wait for, so the trigger hint needs at least one
  // that is on.
  bool any = false;
  if (meter)
    for (const meter_data_t& m : meter->data) any = any || m.meterState;
  if (e && e->sweep.mode_type == SW_EMI_METER && any && parm_base::run_state.WAIT_TRIG.load())
    draw_text(obj, area, LV_ALIGN_TOP_LEFT, lv_point_t{100, 50}, &lab_dsc_ft_pri, "Waiting for trigger");
}
