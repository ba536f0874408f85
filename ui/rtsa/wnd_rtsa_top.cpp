// The RTSA top bar.
#include "ui/rtsa/wnd_rtsa_top.h"

#include "parameter/base/parm_ampt.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trigger.h"
#include "ui/base/menu_item.h"
#include "ui/language/lg_general.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_rtsa.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/rtsa/wnd_rtsa_pages_priv.h"

using namespace sa_pages;
using namespace rtsa_pages;

namespace {

// The "Correction" switch of the correction sub-menu.
constexpr size_t CORR_ENA_ITEM = 1;

// The trace selector of the trace pop-up: options " 1" to " 6".
const lg_item_t trace_idx_name{{}, {""}};

// Same lookup as rt_label() in the shared header, so a unit without item k gives an item without
// text and callers need no null check of their own.
const lg_item_t* rt_item(size_t unit, size_t k) { return label(LG_MOD_RTSA, unit, k); }

// Bit 3 of the device status word: the external frequency reference is in use.
constexpr uint32_t STATE_EXT_REF_BIT = 1u << 3;

}  // namespace

// Both data pointers are set before build() and refresh(), because the overrides below read them;
// either stays null when its source is missing, and each use tests for that. Calling build() and
// refresh() from this constructor lets virtual calls reach this class's overrides, which a call
// from a base constructor could not do.
wnd_rtsa_top::wnd_rtsa_top(wnd_rtsa* wnd, void*) : wnd_trace_top(wnd, &item_trace_opened_cb, wnd), pwnd_rtsa(wnd) {
  parm_system* s = sys();
  prtsa = s && s->app_parm ? &s->app_parm->parm_RTSA : nullptr;
  mtd_rst = wnd ? reinterpret_cast<mtd_rtsa_result_t*>(wnd->mtd_rst_data) : nullptr;
  build();
  refresh();
  // Indexed by column, so the order must match the first index of rows in param_table_set(): input
  // settings, correction and trigger, then averaging.
  static const menu_item::item_opn_cb_t opened[COL_MAX] = {&item_param1_opened_cb, &item_param2_opened_cb,
                                                            &item_param3_opened_cb};
  for (uint32_t c = 0; c < COL_MAX; c++) {
    if (!param_item[c]) continue;
    param_item[c]->set_function(opened[c], pwnd_rtsa);
    param_item[c]->set_clickable(true);
  }
}

// Runs the base refresh first, then decides whether the trace table is visible. The table's
// contents are rebuilt only while it is shown, so a hidden table costs no update and is filled
// again on the first refresh after a trace view regains the focus.
void wnd_rtsa_top::refresh() {
  wnd_mode_top::refresh();
  if (trace_item && trace_item->get_wnd()) {
    // The PvT view has its own trace: the table shows the spectrum traces only while one of their views
    // has the focus.
    if (pwnd_rtsa && pwnd_rtsa->isTrace_Active()) {
      trace_item->set_hidden(false);
      trace_table_refresh();
    } else {
      trace_item->set_hidden(true);
    }
  }
  if (trace_item) trace_item->refresh();
}

// Joins the mode name and the view name with a line break. Without application parameters the mode
// falls back to NUM, and without the RTSA record the view comes from the inherited meas_opt.
std::string wnd_rtsa_top::title_str_set() {
  parm_system* s = sys();
  const MODE m = s && s->app_parm ? s->stored_mode() : NUM;
  const uint8_t view = prtsa ? rec(*prtsa).meas.base.meas_opt : meas_opt;
  return std::string(lg_sub_name_disp(lg_get_item(LG_MOD_GEN, LG_GEN_MODE, 0), m)) + "\n" +
         lg_sub_name_disp(rt_item(LG_RTSA_MEAS, 0), view);
}

// Fills rows[column][row]. With no record or fewer than three columns it returns before writing,
// so the caller's strings stay as they were.
void wnd_rtsa_top::param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) {
  if (!prtsa || cols < 3) return;
  parm_system* s = sys();
  const rtsa_record_t& r = rec(*prtsa);
  const parm_ampt_t& a = r.ampt.sa.base;
  rows[0][0] = lg_sub_name_disp(rt_item(LG_RTSA_AMP, RT_AMPT_IMP), a.load);
  const std::string att = s && s->ampt ? s->ampt->get_att_str() : std::string();
  // A leading # marks manual attenuation: the text "10 dB" appears as "10 dB" with AutoATT set and
  // as "#10 dB" without it.
  rows[0][1] = (a.AutoATT ? "" : "#") + att;
  rows[0][2] = lg_sub_name_disp(rt_item(LG_RTSA_AMP, RT_AMPT_PRE), a.preAmp);
  rows[1][0] = lg_sub_name_disp(label(LG_MOD_GEN, LG_GEN_MENU_CORR, CORR_ENA_ITEM), parm_ampt::correction_is_ena());
  // The remainder keeps the option index within 0 to 3, so a stored type of 5 would show option 1.
  rows[1][1] = lg_sub_name_disp(rt_item(LG_RTSA_SW, RT_SW_TRIG_TYPE), r.trig.base.trigType % 4);
  // With no result block the status counts as 0, which selects option 0 of the reference label. A
  // status of 0x0A has bit 3 set and selects option 1.
  const uint32_t state = mtd_rst ? mtd_rst->data.info.status.fpga_state : 0;
  rows[1][2] = lg_sub_name_disp(rt_item(LG_RTSA_TOP, 5), (state & STATE_EXT_REF_BIT) ? 1 : 0);
  // The averaging type is never shown in this mode.
  rows[2][0] = "";
  const mtd_info_t* info = mtd_rst ? &mtd_rst->data.info : nullptr;
  // Shows progress as count/total. A count of 4 out of 10 gives "4/10"; at 10 out of 10 a
  // continuous sweep gives ">10/10" and a single one "10/10". A missing sweep object is treated as
  // not continuous.
  if (info && info->avg_hold_active) {
    const bool cont = s && s->sw && s->sw->sweep_continue;
    const bool full = info->avg_hold_cnt >= info->avg_hold_num;
    rows[2][1] = std::string(cont && full ? ">" : "") + std::to_string(info->avg_hold_cnt) + "/" +
                 std::to_string(info->avg_hold_num);
  } else {
    rows[2][1] = "---";
  }
  rows[2][2] = "";
}

// ---- trace table ---------------------------------------------------------------------------------------

void wnd_rtsa_top::trace_table_refresh() {
  if (!prtsa) return;
  const rtsa_record_t& r = rec(*prtsa);
  // A trace is flagged as math when its func is non-zero. The sa and trace arrays run in parallel,
  // so index i means the same trace in both.
  bool math[TRACES];
  for (uint8_t i = 0; i < TRACES; i++) math[i] = r.trace.base.sa[i].func != 0;
  trace_table_show(r.trace.base.base.trace_idx, r.trace.base.trace, math);
}

// ---- pop-up panels ---------------------------------------------------------------------------------------

void wnd_rtsa_top::item_param1_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  // The shared filler builds the panel; only the three RTSA labels, in the order of the column's
  // rows, are supplied here.
  ampt_popup_fill(item, data, box, rt_item(LG_RTSA_AMP, RT_AMPT_IMP), rt_item(LG_RTSA_AMP, RT_AMPT_ATT), rt_item(LG_RTSA_AMP, RT_AMPT_PRE));
}

void wnd_rtsa_top::item_param2_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  corr_trig_popup_fill(item, data, box, rt_item(LG_RTSA_SW, RT_SW_TRIG_TYPE));
}

// Builds the single averaging entry. A call without a box, or without measurement parameters,
// clears the pop-up's children instead of adding one.
void wnd_rtsa_top::item_param3_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  parm_system* s = sys();
  if (!box || !s || !s->meas) {
    popup_clear(item);
    return;
  }
  menu_item* n = new menu_item(box, rt_item(LG_RTSA_MEAS_SET, RT_MEASSET_AVG), &item_meas_avg_num_clicked_cb, data,
                               bind(s->meas->get_avg_num_str()));
  // Direction keys act on s->meas directly, while a click goes through the callback with the
  // window as its data.
  n->add_key_event(&parm_dirkey<&parm_meas::set_avg_num_dirkey>, s->meas);
  n->parent_item = item;
  item->child_items.push_back(n);
}

// Builds the trace pop-up for the selected trace. Its controls hold pointers straight into the
// RTSA record, so they have to be pointed elsewhere when the selection changes;
// item_trace_sel_sync() does that.
void wnd_rtsa_top::item_trace_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  parm_system* s = sys();
  wnd_rtsa* w = rt_wnd(data);
  if (!box || !s || !s->app_parm || !w) {
    popup_clear(item);
    return;
  }
  if (item->get_wnd()) lv_obj_set_width(box, lv_obj_get_width(item->get_wnd()));
  rtsa_record_t& r = rec(s->app_parm->parm_RTSA);
  // An index outside the trace array falls back to trace 0, which keeps the reference below within
  // bounds.
  const uint8_t t = r.trace.base.base.trace_idx < TRACE_MAX ? r.trace.base.base.trace_idx : 0;
  parm_trace_obj& tr = r.trace.base.trace[t];
  // Adds a text line to the box; a height of 0 leaves the label at its own size. Captions are
  // plain LVGL labels and do not enter child_items, so they don't shift the indices the sync
  // relies on.
  auto caption = [box](const lg_item_t* it, lv_coord_t h) {
    lv_obj_t* l = lv_label_create(box);
    lv_obj_set_style_text_font(l, window::font_primary, 0);
    lv_label_set_text(l, it && !it->name.empty() ? it->name[0].c_str() : "");
    if (h) lv_obj_set_height(l, h);
    return l;
  };
  // The push order is a contract with item_trace_sel_sync(): 0 selector, 1 type, 2 detector, 3
  // update, 4 display. Reordering or inserting an entry means changing the sync too.
  auto& c = item->child_items;
  caption(rt_item(LG_RTSA_TRACE, RT_TRACE_SELECT), 0);
  c.push_back(new menu_item(box, &trace_idx_name, &wnd_mode::item_trace_obj_selected_cb, data, &r.trace.base.base.trace_idx,
                            3, r.trace.base.base.trace_num, {}));
  caption(rt_item(LG_RTSA_TRACE, RT_TRACE_TYPE), 0);
  c.push_back(new menu_item(box, rt_item(LG_RTSA_TRACE, RT_TRACE_TYPE), &wnd_mode::item_trace_type_selected_cb, data,
                            byte_of(tr.type), 2, 0, {}));
  caption(rt_item(LG_RTSA_TRACE, RT_TRACE_DET), 0);
  c.push_back(new menu_item(box, rt_item(LG_RTSA_TRACE, RT_TRACE_DET), &item_trace_rtsa_det_selected_cb, data,
                            byte_of(tr.det), 2, 0, {}));
  lv_label_set_text(caption(nullptr, 10), "");
  c.push_back(new menu_item(box, rt_item(LG_RTSA_TRACE, RT_TRACE_UPDATE), &wnd_mode::item_trace_update_checked_cb, data,
                            &tr.update));
  c.push_back(new menu_item(box, rt_item(LG_RTSA_TRACE, RT_TRACE_DISPLAY), &wnd_mode::item_trace_display_checked_cb, data,
                            &tr.display));
  // The sync reaches its sibling controls through parent_item, so the links are set before it is
  // attached to the selector.
  for (menu_item* x : c) x->parent_item = item;
  c[0]->set_sync_cb(&item_trace_sel_sync);
}

// Points the four controls after the selector at the trace now selected. When trace_idx goes from
// 0 to 2, the type control moves from trace[0].type to trace[2].type; without this it would go on
// using trace 0. The selector needs no change, as it is bound to trace_idx itself.
void wnd_rtsa_top::item_trace_sel_sync(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_system* s = sys();
  // Five children are required because entries 1 to 4 are indexed below; a cleared or partly built
  // pop-up is left alone.
  if (!p || p->child_items.size() < 5 || !s || !s->app_parm) return;
  rtsa_record_t& r = rec(s->app_parm->parm_RTSA);
  const uint8_t t = r.trace.base.base.trace_idx < TRACE_MAX ? r.trace.base.base.trace_idx : 0;
  parm_trace_obj& tr = r.trace.base.trace[t];
  auto& c = p->child_items;
  if (c[1]) c[1]->set_value_p(byte_of(tr.type));
  if (c[2]) c[2]->set_value_p(byte_of(tr.det));
  if (c[3]) c[3]->set_value_p(&tr.update);
  if (c[4]) c[4]->set_value_p(&tr.display);
}
