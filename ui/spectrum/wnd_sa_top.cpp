// The SA top bar.
#include "ui/spectrum/wnd_sa_top.h"

#include "parameter/base/parm_ampt.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace_math.h"
#include "ui/base/menu_item.h"
#include "ui/language/lg_general.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_spectrum.h"
#include "ui/spectrum/wnd_spectrum.h"
#include "ui/spectrum/wnd_spectrum_priv.h"

using namespace sa_pages;

namespace {

// The "Correction" switch of the correction sub-menu.
constexpr size_t CORR_ENA_ITEM = 1;

// The trace selector of the trace pop-up: options " 1" to " 6".
const lg_item_t trace_idx_name{{}, {""}};

const lg_item_t* sa_item(size_t unit, size_t k) { return label(LG_MOD_SA, unit, k); }

}  // namespace

// The settings and result pointers are taken before build and refresh, because the title and the
// parameter table are read through them. Both may be null, in which case the readers fall back or
// leave the cells alone. The pop-up callbacks are attached last, and each gets the SA window as
// its data.
wnd_sa_top::wnd_sa_top(wnd_spectrum* wnd, void*) : wnd_trace_top(wnd, &item_trace_opened_cb, wnd), wnd_sa(wnd) {
  parm_system* s = sys();
  psa = s && s->app_parm ? &s->app_parm->parm_SA : nullptr;
  mtd_rst = wnd ? wnd->mtd_rst_data : nullptr;
  build();
  refresh();
  static const menu_item::item_opn_cb_t opened[COL_MAX] = {&item_param1_opened_cb, &item_param2_opened_cb,
                                                            &item_param3_opened_cb};
  for (uint32_t c = 0; c < COL_MAX; c++) {
    if (!param_item[c]) continue;
    param_item[c]->set_function(opened[c], wnd_sa);
    param_item[c]->set_clickable(true);
  }
}

void wnd_sa_top::refresh() {
  const uint8_t demod = psa ? rec(*psa).sw.demod.type : 0;
  const uint8_t meas = psa ? rec(*psa).meas.base.meas_opt : 0;
  // The base renews the title on a change of measurement; in swept SA the demodulation shows there too.
  if (demod != demod_shown && meas == MEASURE_SWEPT_SA && title_lab) {
    demod_shown = demod;
    lv_label_set_text(title_lab, title_str_set().c_str());
  }
  // The value is also stored while another measurement is active, where the title does not show
  // it. On the return to swept SA the base renews the title for the new measurement, and
  // title_str_set then reads the current demodulation from the record.
  demod_shown = demod;
  wnd_mode_top::refresh();
  if (trace_item && trace_item->get_wnd()) {
    // The trace table belongs to swept SA alone; in the other measurements it is hidden and its
    // cells are not rewritten.
    if (meas != MEASURE_SWEPT_SA) {
      trace_item->set_hidden(true);
    } else {
      trace_item->set_hidden(false);
      trace_table_refresh();
    }
  }
  if (trace_item) trace_item->refresh();
}

// The first line is the mode name. The second is the measurement name, except in swept SA with a
// demodulation on: there FM shows "FM" and every other type that is not off shows "AM". Without
// settings the base's meas_opt stands in for the measurement.
std::string wnd_sa_top::title_str_set() {
  parm_system* s = sys();
  const MODE m = s && s->app_parm ? s->stored_mode() : NUM;
  std::string t = std::string(lg_sub_name_disp(lg_get_item(LG_MOD_GEN, LG_GEN_MODE, 0), m)) + "\n";
  const uint8_t meas = psa ? rec(*psa).meas.base.meas_opt : meas_opt;
  const uint8_t demod = psa ? rec(*psa).sw.demod.type : 0;
  if (meas == MEASURE_SWEPT_SA && demod != SW_DEMODE_OFF) return t + (demod == SW_DEMODE_FM ? "FM" : "AM");
  return t + lg_sub_name_disp(sa_item(LG_SA_MEAS, 0), meas);
}

// The first index of rows is the column, the second the line within it. Columns 0 to 2 are written
// without further checks, so fewer than three columns, or a missing unit or record, leaves the
// whole table as it was. rows[2][2] is not written here.
void wnd_sa_top::param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) {
  if (!psa || cols < 3 || !lg_top_unit) return;
  parm_system* s = sys();
  const sa_record_t& r = rec(*psa);
  const parm_ampt_t& a = r.ampt.base;
  rows[0][0] = lg_sub_name_disp(sa_item(LG_SA_AMP, SA_AMPT_IMP), a.load);
  const std::string att = s && s->ampt ? s->ampt->get_att_str() : std::string();
  // A leading "#" marks an attenuation that is not set automatically.
  rows[0][1] = (a.AutoATT ? "" : "#") + att;
  rows[0][2] = lg_sub_name_disp(sa_item(LG_SA_AMP, SA_AMPT_PRE), a.preAmp);
  rows[1][0] = lg_sub_name_disp(label(LG_MOD_GEN, LG_GEN_MENU_CORR, CORR_ENA_ITEM), parm_ampt::correction_is_ena());
  rows[1][1] = lg_sub_name_disp(sa_item(LG_SA_SW, SA_SW_TRITYPE), r.trig.trigType);
  rows[1][2] = lg_sub_name_disp(&(*lg_top_unit)[5], parm_base::run_state.EXT_REF.load() ? 1 : 0);
  const parm_meas_avg_t* avg = s && s->meas ? parm_sa_meas::avg_attr_select(s->meas) : nullptr;
  rows[2][0] = avg ? lg_sub_name_disp(&(*lg_top_unit)[6], avg->type) : "---";
  const mtd_info_t* info = mtd_rst ? &mtd_rst->info : nullptr;
  if (info && info->avg_hold_active) {
    // The ">" tells that a continuous sweep goes on after the count is reached: 37 of 100 shows
    // "37/100", and 100 of 100 shows ">100/100" when sweeping continuously but "100/100"
    // otherwise.
    const bool cont = s && s->sw && s->sw->sweep_continue;
    const bool full = info->avg_hold_cnt >= info->avg_hold_num;
    rows[2][1] = std::string(cont && full ? ">" : "") + std::to_string(info->avg_hold_cnt) + "/" +
                 std::to_string(info->avg_hold_num);
  } else {
    rows[2][1] = "---";
  }
}

// ---- trace table ---------------------------------------------------------------------------------------

void wnd_sa_top::trace_table_refresh() {
  if (!psa) return;
  const sa_record_t& r = rec(*psa);
  // One flag per trace, true when a math function is selected for it, handed to the base along
  // with the selected index and the trace settings.
  bool math[TRACES];
  for (uint8_t i = 0; i < TRACES; i++) math[i] = r.trace.sa[i].func != TRACE_MATH_OFF;
  trace_table_show(r.trace.base.trace_idx, r.trace.trace, math);
}

// ---- pop-up panels ---------------------------------------------------------------------------------------

void wnd_sa_top::item_param1_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  ampt_popup_fill(item, data, box, sa_item(LG_SA_AMP, SA_AMPT_IMP), sa_item(LG_SA_AMP, SA_AMPT_ATT), sa_item(LG_SA_AMP, SA_AMPT_PRE));
}

void wnd_sa_top::item_param2_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  corr_trig_popup_fill(item, data, box, sa_item(LG_SA_SW, SA_SW_TRITYPE));
}

void wnd_sa_top::item_param3_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  parm_system* s = sys();
  parm_meas_avg_t* avg = s && s->meas ? parm_sa_meas::avg_attr_select(s->meas) : nullptr;
  // A call without a box, or without settings to edit, goes to popup_clear instead of adding
  // items.
  if (!box || !s || !s->meas || !avg) {
    popup_clear(item);
    return;
  }
  auto& c = item->child_items;
  // This item must be the first child, because c[0] below gets the direction-key handler that
  // steps the average number. That holds only if child_items is empty on entry.
  c.push_back(new menu_item(box, sa_item(LG_SA_MEAS_SET, SA_MEASSET_AVG), &wnd_spectrum::item_meas_avg_num_clicked_cb,
                            data, bind(s->meas->get_avg_num_str())));
  // The item is given the address of the type in the averaging settings selected at opening, not a
  // copy of its value.
  c.push_back(new menu_item(box, sa_item(LG_SA_MEAS_SET, SA_MEASSET_TYPE), &wnd_spectrum::item_meas_avg_type_selected_cb,
                            data, &avg->type, 0, 0, {}));
  c[0]->add_key_event(&parm_dirkey<&parm_sa_meas::set_avg_num_dirkey>, s->meas);
  for (menu_item* x : c) x->parent_item = item;
}

void wnd_sa_top::item_trace_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  parm_system* s = sys();
  wnd_spectrum* w = sa_wnd(data);
  if (!box || !s || !s->app_parm || !w) {
    popup_clear(item);
    return;
  }
  if (item->get_wnd()) lv_obj_set_width(box, lv_obj_get_width(item->get_wnd()));
  sa_record_t& r = rec(s->app_parm->parm_SA);
  // An index beyond the trace array falls back to trace 0, so the reference below stays within
  // bounds.
  const uint8_t t = r.trace.base.trace_idx < TRACE_MAX ? r.trace.base.trace_idx : 0;
  parm_trace_obj& tr = r.trace.trace[t];
  // A height of 0 keeps the label's own height. The captions are plain labels and do not enter
  // child_items, so they do not shift the item indexes.
  auto caption = [box](const lg_item_t* it, lv_coord_t h) {
    lv_obj_t* l = lv_label_create(box);
    lv_obj_set_style_text_font(l, window::font_primary, 0);
    lv_label_set_text(l, it && !it->name.empty() ? it->name[0].c_str() : "");
    if (h) lv_obj_set_height(l, h);
    return l;
  };
  auto& c = item->child_items;
  caption(sa_item(LG_SA_TRACE, SA_TRACE_SELECT), 0);
  // The order of the five items is fixed: selector, type, detector, update, display.
  // item_trace_sel_sync addresses them by these positions, so a new item in between would need its
  // indexes changed as well.
  c.push_back(new menu_item(box, &trace_idx_name, &wnd_mode::item_trace_obj_selected_cb, data, &r.trace.base.trace_idx,
                            3, r.trace.base.trace_num, {}));
  caption(sa_item(LG_SA_TRACE, SA_TRACE_TYPE), 0);
  // This and the following three items point into the record of the trace selected now. When the
  // selector moves to another trace they have to be pointed at its fields, which is the job of the
  // sync callback set at the end.
  c.push_back(new menu_item(box, sa_item(LG_SA_TRACE, SA_TRACE_TYPE), &wnd_mode::item_trace_type_selected_cb, data,
                            byte_of(tr.type), 2, 0, {}));
  caption(sa_item(LG_SA_TRACE, SA_TRACE_DET), 0);
  c.push_back(new menu_item(box, sa_item(LG_SA_TRACE, SA_TRACE_DET), &wnd_mode::item_trace_det_selected_cb, data,
                            byte_of(tr.det), 2, 0, {}));
  // An empty label 10 pixels high separates the lists from the two switches.
  lv_label_set_text(caption(nullptr, 10), "");
  c.push_back(new menu_item(box, sa_item(LG_SA_TRACE, SA_TRACE_ACTV), &wnd_mode::item_trace_update_checked_cb, data,
                            &tr.update));
  c.push_back(new menu_item(box, sa_item(LG_SA_TRACE, SA_TRACE_VIEW), &wnd_mode::item_trace_display_checked_cb, data,
                            &tr.display));
  for (menu_item* x : c) x->parent_item = item;
  c[0]->set_sync_cb(&item_trace_sel_sync);
}

// Points the type, detector, update and display items at the newly selected trace, reaching them
// through the selector's parent. It reads trace_idx from the record, so the new index must be
// stored before it runs: with trace_idx 2, c[1] goes to the type of trace[2].
void wnd_sa_top::item_trace_sel_sync(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_system* s = sys();
  // Fewer than five children means the panel is not completely filled, and nothing is changed.
  if (!p || p->child_items.size() < 5 || !s || !s->app_parm) return;
  sa_record_t& r = rec(s->app_parm->parm_SA);
  const uint8_t t = r.trace.base.trace_idx < TRACE_MAX ? r.trace.base.trace_idx : 0;
  parm_trace_obj& tr = r.trace.trace[t];
  auto& c = p->child_items;
  if (c[1]) c[1]->set_value_p(byte_of(tr.type));
  if (c[2]) c[2]->set_value_p(byte_of(tr.det));
  if (c[3]) c[3]->set_value_p(&tr.update);
  if (c[4]) c[4]->set_value_p(&tr.display);
}
