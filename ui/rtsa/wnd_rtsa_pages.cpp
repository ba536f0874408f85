// The RTSA window's soft-key pages 0 to 4 with their pop-ups, the page syncs and the menu side of the
// chart focus. The marker, peak and measurement pages are in wnd_rtsa_pages_mrk.cpp.
#include <algorithm>

#include "method/diag.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/rtsa/parm_rtsa_ampt.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "parameter/rtsa/parm_rtsa_freq.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "parameter/rtsa/parm_rtsa_sw.h"
#include "parameter/rtsa/parm_rtsa_trace.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "ui/base/wnd_mon.h"
#include "ui/language/lg_general.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/rtsa/wnd_rtsa_chart.h"
#include "ui/rtsa/wnd_rtsa_density.h"
#include "ui/rtsa/wnd_rtsa_pages_priv.h"

using namespace sa_pages;
using namespace rtsa_pages;

// Returns null for a page number out of range and for a position the page does not have, which
// includes pages not built yet or built without their parameter object. Callers have to test the
// result.
menu_item* wnd_rtsa::page_item(uint8_t pg, uint8_t pos) const {
  if (pg >= MENU_PAGE_NUM) return nullptr;
  const auto& items = menu_pages[pg].items;
  return pos < items.size() ? items[pos] : nullptr;
}

// ---- page 0: frequency ---------------------------------------------------------------------------------

namespace {

// Works on the system's current frequency object, not on the window's pfreq.
void item_freq_full_span_selected_cb(menu_item*, void*) {
  if (sys() && sys()->freq) (void)parm_freq::set_fullSpan(sys()->freq);
}
void item_freq_lastspan_clicked_cb(menu_item*, void*) {
  if (sys() && sys()->freq) (void)parm_freq::set_lastSpan(sys()->freq);
}
void item_freq_choice_cb(menu_item*, void*) {}
// Ignores its item, which lets menu_panel_sync call it with null.
void item_freq_span_sync_cb(menu_item*, void* data) {
  if (wnd_rtsa* w = rt_wnd(data)) w->menu_panel_marker_reset();
}

void item_PVT_x_scale_en_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pfreq) (void)w->pfreq->set_PVT_x_axis_Auto_Scale_Ref(state);
}
// The keypad gets the setter together with the object to call it on, so the value is written when
// the entry is finished and not here.
void item_PVT_x_ref_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pfreq)
    wnd_base::item_call_keypad_time(item, RT_KP(parm_rtsa_freq, set_PVT_x_axis_ref), w->pfreq);
}
void item_PVT_x_scale_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pfreq)
    wnd_base::item_call_keypad_time(item, RT_KP(parm_rtsa_freq, set_PVT_x_axis_scale), w->pfreq);
}
void item_PVT_x_ref_pos_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pfreq) (void)w->pfreq->set_PVT_x_ref_pos(v);
}

// Fills the X axis pop-up. Without a box, window or frequency object it clears the item's pop-up
// entries and builds nothing.
void item_freq_x_axis_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  wnd_rtsa* w = rt_wnd(data);
  if (!box || !w || !w->pfreq) {
    popup_clear(item);
    return;
  }
  parm_rtsa_freq* f = w->pfreq;
  auto add = [&](menu_item* c) { child_add(item, c); };
  add(new menu_item(box, gen_label(LG_GEN_X_AXIS_REF, 0), &item_PVT_x_scale_en_checked_cb, data,
                    f->get_auto_x_axis_scale()));
  add(new menu_item(box, gen_label(LG_GEN_X_AXIS_REF, 1), &item_PVT_x_ref_clicked_cb, data, bind(f->get_x_ref_str())));
  add(new menu_item(box, gen_label(LG_GEN_X_AXIS_REF, 2), &item_PVT_x_scale_clicked_cb, data,
                    bind(f->get_x_ref_scale_str())));
  add(new menu_item(box, gen_label(LG_GEN_X_AXIS_REF, 3), &item_PVT_x_ref_pos_selected_cb, data,
                    f->get_auto_x_axis_pos(), 0, 3, {}));
  // The indices follow the order of the add calls: 0 automatic scale, 1 reference, 2 scale, 3
  // reference position. A new entry placed before these would move the keys to the wrong one.
  item->child_items[1]->add_key_event(&parm_dirkey<&parm_rtsa_freq::set_x_axis_ref_dirkey>, f);
  item->child_items[2]->add_key_event(&parm_dirkey<&parm_rtsa_freq::set_x_axis_scale_dirkey>, f);
}

}  // namespace

// Items are addressed by position, both here and through page_item, so they have to be pushed in
// the order of the RT_FREQ_ constants. The label numbers run in the same order. The other page
// builders depend on their constants in the same way.
lv_obj_t* wnd_rtsa::menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_freq* f = pfreq;
  // Without the parameter object the page stays an empty panel, and page_item answers null for its
  // positions.
  if (!f) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  // The item is given the address of the string, not its text, so the frequency object has to
  // outlive the panel.
  it.push_back(new menu_item(p, label(page, 0), &wnd_mode::item_freq_center_clicked_cb, this, &f->str_center));
  it.push_back(new menu_item(p, label(page, 1), &wnd_mode::item_freq_span_clicked_cb, this, &f->str_span));
  it.push_back(new menu_item(p, label(page, 2), &wnd_mode::item_freq_start_clicked_cb, this, &f->str_start));
  it.push_back(new menu_item(p, label(page, 3), &wnd_mode::item_freq_stop_clicked_cb, this, &f->str_stop));
  it.push_back(new menu_item(p, label(page, 4), &wnd_mode::item_freq_offset_clicked_cb, this, &f->str_offset));
  it.push_back(new menu_item(p, label(page, 5), &item_freq_full_span_selected_cb, this, nullptr));
  it.push_back(new menu_item(p, label(page, 6), &item_freq_lastspan_clicked_cb, this, nullptr));
  // This item has two parts: a switch bound to the automatic step flag, and a value that opens the
  // keypad.
  it.push_back(new menu_item(p, label(page, 7), &wnd_mode::item_freq_stepsw_checked_cb,
                             &wnd_mode::item_freq_step_clicked_cb, this, &f->freq->AutofreqStep, &f->str_step));
  it.push_back(new menu_item(p, label(page, 8), &item_freq_x_axis_opened_cb, this));
  it[RT_FREQ_CF]->add_key_event(&parm_dirkey<&parm_freq::OnKey_center>, f);
  it[RT_FREQ_SPAN]->add_key_event(&parm_dirkey<&parm_freq::OnKey_span>, f);
  it[RT_FREQ_START]->add_key_event(&parm_dirkey<&parm_freq::OnKey_start>, f);
  it[RT_FREQ_STOP]->add_key_event(&parm_dirkey<&parm_freq::OnKey_stop>, f);
  it[RT_FREQ_OFFSET]->add_key_event(&parm_dirkey<&parm_freq::OnKey_offset>, f);
  it[RT_FREQ_STEP]->add_key_event(&parm_dirkey<&parm_freq::OnKey_step>, f);
  it[RT_FREQ_SPAN]->set_sync_cb(&item_freq_span_sync_cb);
  // Relies on centre, span, start and stop holding consecutive positions.
  for (uint8_t k = RT_FREQ_CF; k <= RT_FREQ_STOP; k++) it[k]->set_choice_cb(&item_freq_choice_cb);
  // Hidden until chart_choice_sync finds the focus on the PvT chart, the only one the time axis
  // settings belong to.
  it[RT_FREQ_X_AXIS]->set_hidden(true);
  return page->panel;
}

// ---- page 1: amplitude ---------------------------------------------------------------------------------

namespace {

// The focus is tested at the click, so one item serves both charts. chart_choice_sync switches the
// displayed string by the same test; the two must agree, or the keypad would edit another value
// than the one shown.
void item_ampt_ref_clicked_cb(menu_item* item, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pampt) return;
  if (w->pvt_focus())
    wnd_base::item_call_keypad_power(item, RT_KP(parm_rtsa_ampt, set_pvt_ref), w->pampt, parm_ampt::get_unit_type());
  else
    wnd_base::item_call_keypad_power(item, RT_KP(parm_rtsa_ampt, set_rt_ref), w->pampt, parm_ampt::get_unit_type());
}
// Picks the setter by focus as the reference level does, again in step with the string that
// chart_choice_sync binds.
void item_ampt_YScale_clicked_cb(menu_item* item, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pampt) return;
  if (w->pvt_focus()) wnd_base::item_call_keypad_dB(item, RT_KP(parm_rtsa_ampt, set_pvt_YScale), w->pampt);
  else wnd_base::item_call_keypad_dB(item, [](void* o, double v, std::string* s) {
    return static_cast<parm_ampt*>(o)->set_YScale(v, s);
  }, w->pampt);
}
void item_ampt_YBar_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pampt) (void)w->pampt->set_YBar(state);
}
// Fits the page to the scale type. A linear scale has no dB per division, so that item is
// disabled. Each scale type remembers its own unit: with scl_type 1 the unit item is bound to
// unit[1], and going back to 0 brings unit[0] back unchanged.
void item_ampt_YBar_sync_cb(menu_item*, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pampt) return;
  parm_ampt_t* r = w->pampt->ampt;
  if (menu_item* div = w->page_item(MENU_PAGE_AMPT, RT_AMPT_DIV)) div->set_enable(r->scl_type == 0);
  if (menu_item* unt = w->page_item(MENU_PAGE_AMPT, RT_AMPT_UNT)) unt->set_value_p(&r->unit[r->scl_type ? 1 : 0]);
}

}  // namespace

lv_obj_t* wnd_rtsa::menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_rtsa_ampt* a = pampt;
  if (!a) return page->panel;
  parm_ampt_t* r = a->ampt;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  // The leading :: selects the function of this source file; inside a member function a class
  // member of the same name, inherited ones included, would be found first.
  it.push_back(new menu_item(p, label(page, 0), &::item_ampt_ref_clicked_cb, this, bind(a->get_ref_str())));
  it.push_back(new menu_item(p, label(page, 1), &wnd_mode::item_ampt_attsw_checked_cb,
                             &wnd_mode::item_ampt_att_clicked_cb, this, &r->AutoATT, bind(a->get_att_str())));
  it.push_back(new menu_item(p, label(page, 2), &wnd_mode::item_ampt_pre_checked_cb, this, &r->preAmp));
  it.push_back(new menu_item(p, label(page, 3), &::item_ampt_YScale_clicked_cb, this, bind(a->get_YScale_str())));
  it.push_back(new menu_item(p, label(page, 4), &item_ampt_YBar_checked_cb, this, &r->scl_type));
  // Bound to the unit of the scale type in force now; item_ampt_YBar_sync_cb binds it again when
  // the type changes.
  it.push_back(new menu_item(p, label(page, 5), &wnd_mode::item_ampt_unt_selected_cb, this,
                             &r->unit[r->scl_type ? 1 : 0], 0, 0, {}));
  it.push_back(new menu_item(p, label(page, 6), &wnd_mode::item_ampt_ofs_clicked_cb, this, bind(a->get_ofs_str())));
  it.push_back(new menu_item(p, label(page, 7), &wnd_mode::item_ampt_load_checked_cb, this, &r->load));
  it.push_back(new menu_item(p, label(page, 8), &wnd_mode::item_ampt_Cal_Signal_checked_cb, this, &r->inter_100M));
  // The reference and division keys start with the spectrum handlers. chart_choice_sync puts the
  // PvT handlers in their place when that chart has the focus.
  it[RT_AMPT_REF]->add_key_event(&parm_dirkey<&parm_rtsa_ampt::set_rt_ref_dirkey>, a);
  it[RT_AMPT_ATT]->add_key_event(&parm_dirkey<&parm_ampt::set_att_dirkey>, a);
  it[RT_AMPT_DIV]->add_key_event(&parm_dirkey<&parm_rtsa_ampt::set_rt_div_dirkey>, a);
  it[RT_AMPT_OFFSET]->add_key_event(&parm_dirkey<&parm_ampt::set_ofs_dirkey>, a);
  it[RT_AMPT_YTYPE]->set_sync_cb(&item_ampt_YBar_sync_cb);
  return page->panel;
}

// ---- page 2: bandwidth ---------------------------------------------------------------------------------

namespace {

void item_bw_rbw_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pbw) (void)w->pbw->set_rbw_idx(v);
}
void item_bw_auto_checked_cb(menu_item*, void* data, bool state) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pbw) (void)w->pbw->set_bw_auto(state);
}
void item_bw_filter_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->pbw) (void)w->pbw->set_bw_filter(v);
}
// "Rect" has one bandwidth: the first choice, and the list cannot change it.
void item_bw_filter_sync_cb(menu_item*, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->pbw) return;
  const bool rect = *w->pbw->get_bw_filter() == 3;
  // The index is written only when it differs, so repeated syncs do not set it again.
  if (rect && *w->pbw->get_rbw_idx() != 0) (void)w->pbw->set_rbw_idx(0);
  if (menu_item* rbw = w->page_item(MENU_PAGE_BW, RT_BW_RBW)) rbw->set_enable(!rect);
}

}  // namespace

lv_obj_t* wnd_rtsa::menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_rtsa_bw* b = pbw;
  if (!b) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(new menu_item(p, label(page, 0), &item_bw_rbw_selected_cb, this, b->get_rbw_idx(), 0, RTSA_RBW_NUM, {}));
  it.push_back(new menu_item(p, label(page, 1), &item_bw_auto_checked_cb, this, b->get_auto_rbw()));
  it.push_back(
      new menu_item(p, label(page, 2), &item_bw_filter_selected_cb, this, b->get_bw_filter(), 0, RTSA_WND_NUM, {}));
  // The rule for "Rect" depends on the filter, so it hangs on the filter item. menu_panel_sync
  // applies it as well.
  it[RT_BW_FILTER]->set_sync_cb(&item_bw_filter_sync_cb);
  return page->panel;
}

// ---- page 3: acquisition and trigger -------------------------------------------------------------------

namespace {

void item_rtsa_sw_time_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->psw)
    wnd_base::item_call_keypad_time(item, RT_KP(parm_rtsa_sw, set_sw_time), w->psw);
}
// Runs after a trigger type change and from menu_panel_sync. Visibility comes first, because the
// item that is to take the focus may still be hidden from the previous type.
void item_trig_type_sync_cb(menu_item*, void* data) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->ptrigger) return;
  w->item_sw_dem_trig_update();
  // A sync can run while another page is open; the focus must not move to an item of the sweep
  // page then.
  if (w->menu_page_get() != MENU_PAGE_SWEEP) return;
  const uint8_t t = w->ptrigger->trigger->trigType;
  // Type 2 leads to the level item and type 1 to the delay item. Other types leave the focus where
  // it is.
  if (t == 2) {
    if (menu_item* i = w->page_item(MENU_PAGE_SWEEP, RT_SW_TRIG_LEVEL)) (void)i->set_focus(true);
  } else if (t == 1) {
    if (menu_item* i = w->page_item(MENU_PAGE_SWEEP, RT_SW_TRIG_DELAY)) (void)i->set_focus(true);
  }
}

void item_trig_fmt_type_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ptrigger) w->ptrigger->set_fmt_type(v);
}
// Choosing which mask triggers makes sense only when both are in use, so that entry is enabled for
// FMT_MASK_BOTH alone. It is found as child 2 of the pop-up's item.
void item_trig_fmt_type_sync_cb(menu_item* item, void*) {
  menu_item* parent = item ? item->parent_item : nullptr;
  const uint8_t type = item ? item->get_value_uint() : 0;
  if (menu_item* mask = child(parent, 2)) mask->set_enable(type == FMT_MASK_BOTH);
}
void item_trig_fmt_edit_clicked_cb(menu_item*, void* data) {
  if (wnd_rtsa* w = rt_wnd(data)) w->open_pts_edit(PTS_TAB_FMT);
  lv_btnbox_close_all();
}
void item_trig_fmt_trig_mask_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ptrigger) w->ptrigger->set_trig_mask(v);
}
void item_trig_fmt_trig_criteria_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ptrigger) w->ptrigger->set_trig_criteria(v);
}

// Builds the mask trigger pop-up. The entries are type, edit, trigger mask and criteria;
// item_trig_fmt_type_sync_cb counts on the trigger mask being the third.
void item_trig_fmt_setup_clicked_cb(menu_item* item, void* data, lv_obj_t* box) {
  wnd_rtsa* w = rt_wnd(data);
  if (!box || !w || !w->ptrigger) {
    popup_clear(item);
    return;
  }
  parm_rtsa_trigger* t = w->ptrigger;
  menu_item* type = child_add(item, new menu_item(box, gen_label(LG_GEN_FMT, 0), &item_trig_fmt_type_selected_cb,
                                                  data, t->get_FMT_type(), 0, 3, {}));
  type->set_sync_cb(&item_trig_fmt_type_sync_cb);
  child_add(item, new menu_item(box, gen_label(LG_GEN_FMT, 1), &item_trig_fmt_edit_clicked_cb, data, nullptr));
  child_add(item, new menu_item(box, gen_label(LG_GEN_FMT, 2), &item_trig_fmt_trig_mask_selected_cb, data,
                                t->get_trig_mask(), 0, 3, {}));
  child_add(item, new menu_item(box, gen_label(LG_GEN_FMT, 3), &item_trig_fmt_trig_criteria_selected_cb, data,
                                t->get_trig_criteria(), 0, 6, {}));
  // Called by hand once all entries exist, so that the trigger mask entry starts in the right
  // state before the type is first changed.
  item_trig_fmt_type_sync_cb(type, data);
}

}  // namespace

// Shows only the items that the trigger type uses: type 1 the edge and the delay, type 2 the
// level, type 3 the mask setup. With another type, or without a trigger object, which counts as
// type 0, all four are hidden.
void wnd_rtsa::item_sw_dem_trig_update() {
  const uint8_t t = ptrigger ? ptrigger->trigger->trigType : 0;
  const struct {
    uint8_t pos;
    bool shown;
  } rows[] = {{RT_SW_TRIG_LEVEL, t == 2}, {RT_SW_TRIG_EDGE, t == 1}, {RT_SW_TRIG_DELAY, t == 1}, {RT_SW_FMT, t == 3}};
  // page_item gives null while the page is not built, so this can be called at any time.
  for (const auto& r : rows)
    if (menu_item* i = page_item(MENU_PAGE_SWEEP, r.pos)) i->set_hidden(!r.shown);
}

lv_obj_t* wnd_rtsa::menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_rtsa_sw* s = psw;
  parm_trigger* t = ptrigger;
  // The page needs both objects. With one missing it stays empty rather than half built, which
  // would shift the positions.
  if (!s || !t) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  it.push_back(new menu_item(p, label(page, 0), &wnd_mode::item_sw_time_auto_checked_cb, &item_rtsa_sw_time_clicked_cb,
                             this, s->get_auto_acquire(), bind(s->get_acquire_time_str())));
  it.push_back(new menu_item(p, label(page, 1), &wnd_mode::item_sw_cont_checked_cb, this, &s->sweep_continue));
  it.push_back(new menu_item(p, label(page, 2), &wnd_mode::item_sw_sig_clicked_cb, this, nullptr));
  it.push_back(new menu_item(p, label(page, 3), &wnd_mode::item_trig_type_selected_cb, this, &t->trigger->trigType, 0,
                             0, {}));
  it.push_back(
      new menu_item(p, label(page, 4), &wnd_mode::item_trig_level_clicked_cb, this, bind(t->get_trigLevel_str())));
  it.push_back(new menu_item(p, label(page, 5), &wnd_mode::item_trig_edge_checked_cb, this, &t->trigger->FallEdge));
  it.push_back(
      new menu_item(p, label(page, 6), &wnd_mode::item_trig_delay_clicked_cb, this, bind(t->get_trigDelay_str())));
  it.push_back(new menu_item(p, label(page, 7), &item_trig_fmt_setup_clicked_cb, this));
  it[RT_SW_TIME]->add_key_event(&parm_dirkey<&parm_rtsa_sw::set_sw_time_dirkey>, s);
  it[RT_SW_TRIG_LEVEL]->add_key_event(&parm_dirkey<&parm_trigger::set_trig_level_dirkey>, t);
  it[RT_SW_TRIG_DELAY]->add_key_event(&parm_dirkey<&parm_trigger::set_trig_delay_dirkey>, t);
  it[RT_SW_TRIG_TYPE]->set_sync_cb(&item_trig_type_sync_cb);
  // Has to come after the last push_back, since it looks the items up by position in this page.
  item_sw_dem_trig_update();
  return page->panel;
}

// ---- page 4: traces ------------------------------------------------------------------------------------

void rtsa_pages::item_trace_rtsa_det_selected_cb(menu_item*, void* data, uint8_t v) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->ptrace) return;
  // The PvT chart has a trace record of its own, so the detector goes to that one while the chart
  // has the focus.
  if (w->pvt_focus()) w->ptrace->det_pvt_select(v);
  else w->ptrace->det_select(v, -1);
}

namespace {

// Chooses the PvT trace or the spectrum trace by focus, as trace_items_sync does when it binds the
// item to an update flag. The display callback follows the same rule.
void item_trace_rtsa_update_checked_cb(menu_item*, void* data, bool state) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->ptrace) return;
  if (w->pvt_focus()) (void)w->ptrace->set_pvt_active(state);
  else (void)w->ptrace->set_active(state, -1);
}
void item_trace_rtsa_display_checked_cb(menu_item*, void* data, bool state) {
  wnd_rtsa* w = rt_wnd(data);
  if (!w || !w->ptrace) return;
  if (w->pvt_focus()) (void)w->ptrace->set_pvt_display(state);
  else (void)w->ptrace->set_display(state, -1);
}
// The math callbacks have no PvT branch because their items are hidden while the PvT or the
// density chart has the focus.
void item_trace_math_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ptrace) w->ptrace->trace_math_func(v, -1);
}
void item_trace_math_operand1_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ptrace) w->ptrace->trace_operand1(v, -1);
}
void item_trace_math_operand2_selected_cb(menu_item*, void* data, uint8_t v) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ptrace) w->ptrace->trace_operand2(v, -1);
}
void item_trace_math_offset_clicked_cb(menu_item* item, void* data) {
  if (wnd_rtsa* w = rt_wnd(data); w && w->ptrace)
    wnd_base::item_call_keypad_dB(item, RT_KP(parm_sa_trace, set_math_ofs), w->ptrace);
}
// Serves as sync callback for both the trace selection and the math function, since either one
// changes which items are bound or visible.
void item_trace_sel_sync(menu_item*, void* data) {
  if (wnd_rtsa* w = rt_wnd(data)) w->trace_items_sync();
}

}  // namespace

// Binds the trace page to the record of the selected trace. The items hold addresses inside that
// record, so without this call after a selection they would go on showing and editing the previous
// trace.
void wnd_rtsa::trace_items_sync() {
  if (!prtsa) return;
  rtsa_record_t& r = rec(*prtsa);
  // The remainder keeps a stored index inside the arrays: with four traces, a stored 5 would
  // select 1.
  const uint8_t t = r.trace.base.base.trace_idx % TRACE_MAX;
  // Under PvT focus the detector, update and display items move to the PvT trace. The type item
  // below stays with the selected spectrum trace.
  parm_trace_obj& tr = pvt_focus() ? r.trace.pvt_trace : r.trace.base.trace[t];
  trace_attr_sa_t& m = r.trace.base.sa[t];
  menu_item* const type = page_item(MENU_PAGE_TRACE, RT_TRACE_TYPE);
  // The builder pushes all nine items or none. Once the type item is found the others exist too,
  // which is why the lookups below are not tested.
  if (!type) return;
  type->set_value_p(byte_of(r.trace.base.trace[t].type));
  page_item(MENU_PAGE_TRACE, RT_TRACE_DET)->set_value_p(byte_of(tr.det));
  page_item(MENU_PAGE_TRACE, RT_TRACE_UPDATE)->set_value_p(&tr.update);
  page_item(MENU_PAGE_TRACE, RT_TRACE_DISPLAY)->set_value_p(&tr.display);
  page_item(MENU_PAGE_TRACE, RT_TRACE_MATH)->set_value_p(&m.func);
  menu_item* op1 = page_item(MENU_PAGE_TRACE, RT_TRACE_OPERAND1);
  menu_item* op2 = page_item(MENU_PAGE_TRACE, RT_TRACE_OPERAND2);
  op1->set_value_p(&m.operand1);
  op2->set_value_p(&m.operand2);
  const bool single = pvt_focus() || density_focus();
  // Function 0 hides both operands and the offset, 1 and 2 show both operands, 3 adds the offset,
  // and 4 shows the first operand and the offset. Under PvT or density focus all three are hidden.
  op1->set_hidden(single || m.func == 0);
  op2->set_hidden(single || m.func == 0 || m.func == 4);
  page_item(MENU_PAGE_TRACE, RT_TRACE_OFFSET)->set_hidden(single || m.func < 3);
  // A trace cannot be its own operand. All choices are enabled first, because an earlier call
  // disabled the one of the trace selected then. With trace index 2 selected, only choice 2 ends
  // up disabled.
  for (menu_item* op : {op1, op2}) {
    for (uint8_t k = 0; k < TRACE_MAX; k++) op->set_enable(true, k);
    op->set_enable(false, t);
  }
}

lv_obj_t* wnd_rtsa::menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  parm_rtsa_trace* tr = ptrace;
  if (!tr || !prtsa) return page->panel;
  rtsa_record_t& r = rec(*prtsa);
  const uint8_t t = r.trace.base.base.trace_idx % TRACE_MAX;
  parm_trace_obj& o = r.trace.base.trace[t];
  trace_attr_sa_t& m = r.trace.base.sa[t];
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  // This item is bound to the index itself. The items after it are bound to fields of the trace
  // selected now, until trace_items_sync moves them.
  it.push_back(new menu_item(p, label(page, 0), &wnd_mode::item_trace_obj_selected_cb, this,
                             &r.trace.base.base.trace_idx, 0, TRACE_MAX, {}));
  it.push_back(new menu_item(p, label(page, 1), &wnd_mode::item_trace_type_selected_cb, this, byte_of(o.type), 0, 0, {}));
  it.push_back(new menu_item(p, label(page, 2), &item_trace_rtsa_det_selected_cb, this, byte_of(o.det), 0, 0, {}));
  it.push_back(new menu_item(p, label(page, 3), &item_trace_rtsa_update_checked_cb, this, &o.update));
  it.push_back(new menu_item(p, label(page, 4), &item_trace_rtsa_display_checked_cb, this, &o.display));
  it.push_back(new menu_item(p, label(page, 5), &item_trace_math_selected_cb, this, &m.func, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, 6), &item_trace_math_operand1_selected_cb, this, &m.operand1, 0, TRACE_MAX, {}));
  it.push_back(new menu_item(p, label(page, 7), &item_trace_math_operand2_selected_cb, this, &m.operand2, 0, TRACE_MAX, {}));
  it.push_back(new menu_item(p, label(page, 8), &item_trace_math_offset_clicked_cb, this, bind(tr->get_offset_str())));
  it[RT_TRACE_OFFSET]->add_key_event(&parm_dirkey<&parm_sa_trace::set_math_ofs_dirkey>, tr);
  // Both callbacks are needed: a new selection changes the bindings, a new math function changes
  // which operands are visible.
  it[RT_TRACE_SELECT]->set_sync_cb(&item_trace_sel_sync);
  it[RT_TRACE_MATH]->set_sync_cb(&item_trace_sel_sync);
  return page->panel;
}

// ---- page 10: no tracking generator --------------------------------------------------------------------

lv_obj_t* wnd_rtsa::menu_panel_tg_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  // The empty list makes page_item answer null for every position of this page.
  page->items.clear();
  return page->panel;
}

// ---- syncs and the chart focus -------------------------------------------------------------------------

void wnd_rtsa::menu_panel_sync() {
  // The callbacks are run by hand with a null item, so one that is added here has to work from the
  // window pointer alone. item_trig_fmt_type_sync_cb needs its item and is therefore called where
  // its pop-up is built.
  item_freq_span_sync_cb(nullptr, this);
  item_ampt_YBar_sync_cb(nullptr, this);
  item_trig_type_sync_cb(nullptr, this);
  item_trace_sel_sync(nullptr, this);
  mkr_item_sync(nullptr, this);
  item_meas_sync_cb(nullptr, this);
  item_bw_filter_sync_cb(nullptr, this);
}

// Gives the names of the valid pages in page order, from the language table when it is loaded and
// from the built-in list otherwise.
std::vector<std::string> wnd_rtsa::page_names() const {
  static const char* const builtin[MENU_PAGE_NUM - 1] = {"Freq",  "Ampt",    "BW",        "Sweep", "Trace",
                                                         "Marker", "Peak", "Measure", "MeasSetup", "Mode"};
  // The tests go from the outside in: pointer, list, then the names of its first entry, which the
  // loop below reads.
  const bool have = menu_page_str && !menu_page_str->empty() && !(*menu_page_str)[0].sub_name.empty();
  const bool pvt = pvt_focus();
  std::vector<std::string> out;
  for (uint8_t p = 0; p < MENU_PAGE_NUM; p++) {
    // Skipped pages close up, so a position in the result is not a page number: with page 2
    // invalid, page 3 stands at position 2.
    if (menu_pages[p].invalid) continue;
    // The built-in list is one shorter than the number of pages; the last page gets "---" instead
    // of a read past its end.
    std::string n = have ? lg_sub_name_disp(&(*menu_page_str)[0], p) : (p < MENU_PAGE_NUM - 1 ? builtin[p] : "---");
    if (pvt && (p == MENU_PAGE_FREQ || p == MENU_PAGE_AMPT || p == MENU_PAGE_TRACE || p == MENU_PAGE_MARKER))
      n += "(PVT)";
    out.push_back(n);
  }
  return out;
}

// Moves the focus to a chart and fits the menu to it: bindings, visibility, trace settings and
// page names. With null it applies the present focus again, and without any focus it does nothing.
void wnd_rtsa::chart_choice_sync(lv_obj_t* obj) {
  if (!obj) obj = focus_meas_wnd;
  if (!obj) return;
  // At most one chart keeps the checked state. Roots of charts that do not exist are null and are
  // passed over.
  for (lv_obj_t* o : {spectrogram_root(), pvt_root(), normal_root(), density_root()})
    if (o && o != obj) lv_obj_clear_state(o, LV_STATE_CHECKED);
  lv_obj_add_state(obj, LV_STATE_CHECKED);
  // Stored before the focus is asked for below, so that the rest of the function sees the new
  // chart.
  focus_meas_wnd = obj;
  const bool pvt = pvt_focus(), density = density_focus();

  // Bindings by focus.
  if (pampt) {
    if (menu_item* ref = page_item(MENU_PAGE_AMPT, RT_AMPT_REF)) {
      // Text and key handler are switched together, so the direction keys change the value that is
      // displayed.
      ref->set_value_p(bind(pvt ? pampt->get_pvt_ref_str() : pampt->get_ref_str()));
      ref->add_key_event(pvt ? &parm_dirkey<&parm_rtsa_ampt::set_rt_pvt_ref_dirkey> : &parm_dirkey<&parm_rtsa_ampt::set_rt_ref_dirkey>,
                         pampt);
    }
    if (menu_item* div = page_item(MENU_PAGE_AMPT, RT_AMPT_DIV)) {
      div->set_value_p(bind(pvt ? pampt->get_pvt_YScale_str() : pampt->get_YScale_str()));
      div->add_key_event(pvt ? &parm_dirkey<&parm_rtsa_ampt::set_rt_pvt_div_dirkey> : &parm_dirkey<&parm_rtsa_ampt::set_rt_div_dirkey>,
                         pampt);
    }
  }
  if (pmarker) {
    menu_item* x5 = page_item(MENU_PAGE_MARKER, RT_MRK_X);
    menu_item* y5 = page_item(MENU_PAGE_MARKER, RT_MRK_Y);
    menu_item* x6 = page_item(MENU_PAGE_PEAK, RT_PK_X);
    // The marker's X value stands on both the marker page and the peak page, so both items are
    // bound alike. Either may be missing.
    for (menu_item* x : {x5, x6})
      if (x) {
        x->set_value_p(bind(pvt ? pmarker->get_pvt_x_str() : pmarker->get_x_str()));
        x->add_key_event(pvt ? &parm_dirkey<&parm_rtsa_marker::set_pvt_x_arg_dirkey> : &parm_dirkey<&parm_marker::set_x_arg_dirkey>,
                         pmarker);
      }
    if (y5) {
      y5->set_value_p(bind(pvt ? pmarker->get_pvt_y_str() : pmarker->get_y_str()));
      y5->add_key_event(pvt ? &parm_dirkey<&parm_rtsa_marker::set_pvt_y_arg_dirkey> : &parm_dirkey<&parm_marker::set_y_arg_dirkey>,
                        pmarker);
    }
  }

  // Visibility by focus.
  if (menu_item* x = page_item(MENU_PAGE_FREQ, RT_FREQ_X_AXIS)) x->set_hidden(!pvt);
  // The bandwidth items from the first to the last position are hidden, so the page is empty under
  // PvT focus.
  for (uint8_t k = RT_BW_RBW; k <= RT_BW_FILTER; k++)
    if (menu_item* i = page_item(MENU_PAGE_BW, k)) i->set_hidden(pvt);
  for (uint8_t k : {RT_MRK_TRACE, RT_MRK_TO, RT_MRK_PROPS, RT_MRK_FUNC})
    if (menu_item* i = page_item(MENU_PAGE_MARKER, k)) i->set_hidden(pvt);
  mkr_item_sync(nullptr, this);

  // The PvT and density views show trace 1 alone.
  if ((pvt || density) && ptrace && prtsa) {
    rtsa_record_t& r = rec(*prtsa);
    // Each setting is compared before it is changed, so a sync for a chart that already has the
    // focus does not set anything again.
    if (r.trace.base.base.trace_idx != 0) ptrace->trace_select(0);
    if (r.trace.base.trace[0].type != TRACE_TYPE_CLEAR) ptrace->type_select(TRACE_TYPE_CLEAR, 0);
    if (!r.trace.base.trace[0].update) (void)ptrace->set_active(true, 0);
    if (!r.trace.base.trace[0].display) (void)ptrace->set_display(true, 0);
  }
  for (uint8_t k : {RT_TRACE_SELECT, RT_TRACE_TYPE, RT_TRACE_MATH})
    if (menu_item* i = page_item(MENU_PAGE_TRACE, k)) i->set_hidden(pvt || density);
  // Runs after trace 1 has been selected above, so that the items are bound to that trace and not
  // to the one selected before.
  trace_items_sync();

  // The drop-down lists the valid pages under their names, the selection kept.
  if (menu_page_drop) {
    // Read first because setting the options resets the selection to the first entry. It is
    // restored as a position in the list, not as a page number.
    const uint16_t sel = lv_dropdown_get_selected(menu_page_drop);
    std::string opts;
    for (const std::string& n : page_names()) opts += n + "\n";
    // LVGL separates options by line breaks; a trailing one would add an empty entry at the end.
    if (!opts.empty()) opts.pop_back();
    // LVGL copies the text here, so the local string may go out of scope.
    lv_dropdown_set_options(menu_page_drop, opts.c_str());
    lv_dropdown_set_selected(menu_page_drop, sel);
  }

  if (obj == spectrogram_root()) LOG_INF("spectrogram focuse\r\n");
  else if (obj == normal_root()) LOG_INF("normal focuse\r\n");
  else if (obj == density_root()) LOG_INF("density focuse\r\n");
}
