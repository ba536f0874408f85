// The SA window's tracking-generator page and its "Normalize" pop-up.
#include "parameter/base/parm_tg.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "ui/base/wnd_chart.h"
#include "ui/language/lg_general.h"
#include "ui/spectrum/wnd_spectrum_priv.h"

using namespace sa_pages;

// Builds the tracking-generator menu page of the spectrum window and fills its normalise pop-up
// when that opens. Item callbacks pass a switch state or keypad entry to the system's parm_tg
// object. The sync callbacks read the stored flags back and bring item enabling, the amplitude
// page's scale-type item and the chart's reference into line with them. Both item lists are
// indexed by the SA_TG_ and TG_ constants, so the items must be pushed in the order of those
// constants.
lv_obj_t* wnd_spectrum::menu_panel_tg_build(lv_obj_t* parent, mune_page_t* page) {
  if (!tg || !tg->tg) {
    page->invalid = 1;
    return nullptr;
  }
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // Without generator support the page stays valid but empty: the panel is returned and the item
  // list has already been cleared.
  if (!parm_system::is_TG_support()) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_tg* g = tg;
  // The items get pointers to the switch and to the texts inside g, so g has to outlive them.
  it.push_back(new menu_item(p, label(page, SA_TG_SW), &item_tg_sw_checked_cb, this, &g->tg->sw));
  it.push_back(new menu_item(p, label(page, SA_TG_AMPT), &item_tg_pwr_Clicked_cb, this, bind(g->get_tgpower_str())));
  it.push_back(new menu_item(p, label(page, SA_TG_OFS), &item_tg_ofs_clicked_cb, this, bind(g->get_tgOffset_str())));
  it.push_back(new menu_item(p, label(page, SA_TG_NORMALIZATE), &item_tg_normalizate_opened_cb, this));
  // Sets the state for a freshly built page; item_tg_sw_sync_cb keeps it in step afterwards.
  it[SA_TG_NORMALIZATE]->set_enable(g->tg->sw);
  it[SA_TG_SW]->set_sync_cb(&item_tg_sw_sync_cb);
  it[SA_TG_AMPT]->add_key_event(&parm_dirkey<&parm_tg::set_tg_ampt_dirkey>, g);
  it[SA_TG_OFS]->add_key_event(&parm_dirkey<&parm_tg::set_tg_offset_dirkey>, g);
  return page->panel;
}

void wnd_spectrum::item_tg_normalizate_menu_sync(bool normalize) {
  if (menu_item* scl = page_item(MENU_PAGE_AMPT, SA_AMPT_YTYPE)) scl->set_enable(!normalize);
}

namespace {

// The chart's top reference: the normalisation reference while normalising, else the reference level.
void chart_ref_follow(wnd_spectrum* w, bool normalize) {
  // With any of these objects absent the chart keeps the reference it has.
  if (!w || !w->wnd_chart || !w->psa || !w->tg || !w->tg->tg) return;
  if (normalize) w->wnd_chart->set_y_ref(&w->tg->tg->ref_value);
  else w->wnd_chart->set_y_ref(&rec(*w->psa).ampt.base.y_attr.ref);
}

}  // namespace

void wnd_spectrum::item_tg_sw_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->tg) (void)sys()->tg->set_enable(state);
}

void wnd_spectrum::item_tg_sw_sync_cb(menu_item*, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->tg || !w->tg->tg) return;
  const bool on = w->tg->tg->sw;
  if (menu_item* n = w->page_item(MENU_PAGE_TG, SA_TG_NORMALIZATE)) n->set_enable(on);
  if (!on) {
    (void)w->tg->set_normalize_enable(false);
    chart_ref_follow(w, false);
    // Rereads the flag after the switch-off, so the scale-type item follows the stored state
    // rather than the requested one.
    w->item_tg_normalizate_menu_sync(w->tg->tg->sw_normalize);
  }
  w->item_sw_mode_update();
}

void wnd_spectrum::item_tg_pwr_Clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->tg)
    item_call_keypad_power(item, SA_KP(parm_tg, set_power), sys()->tg, parm_ampt::get_unit_type());
}
void wnd_spectrum::item_tg_ofs_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->tg) item_call_keypad_dB(item, SA_KP(parm_tg, set_offset), sys()->tg);
}
void wnd_spectrum::item_tg_ref_value_Clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->tg) item_call_keypad_dB(item, SA_KP(parm_tg, set_ref_value), sys()->tg);
}

void wnd_spectrum::item_tg_normalizate_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item) return;
  wnd_spectrum* w = sa_wnd(data);
  if (!box || !w || !w->tg || !w->tg->tg) {
    // Without a box the old children are deleted, so the next opening pushes into an empty list
    // and the TG_ indices fit again.
    popup_clear(item);
    return;
  }
  parm_tg* g = w->tg;
  auto name = [](size_t k) { return label(LG_MOD_GEN, LG_GEN_TG_NORMALIZE, k); };
  auto& c = item->child_items;
  c.push_back(new menu_item(box, name(TG_NORMALIZE), &item_tg_normalize_sw_cb, data, &g->tg->sw_normalize));
  c.push_back(new menu_item(box, name(TG_REF_VALUE), &item_tg_ref_value_Clicked_cb, data, bind(g->get_ref_value_str())));
  c.push_back(new menu_item(box, name(TG_REF_TRACE), &item_tg_ref_trace_sw_cb, data, &g->sw_ref_trace));
  c.push_back(new menu_item(box, name(TG_SAVE_REF_TRACE), &item_tg_save_ref_trace_cb, data, nullptr));
  c[TG_REF_TRACE]->set_enable(g->ref_trace_valid());
  // The sync callback reaches the sibling items through this link, so it must be set before the
  // direct call below.
  c[TG_NORMALIZE]->parent_item = item;
  c[TG_NORMALIZE]->set_sync_cb(&item_tg_normalize_sync_cb);
  c[TG_REF_VALUE]->add_key_event(&parm_dirkey<&parm_tg::set_ref_dirkey>, g);
  // Runs the sync once by hand, so a pop-up opened while normalising starts with saving disabled
  // and the chart on the normalisation reference.
  item_tg_normalize_sync_cb(c[TG_NORMALIZE], data);
}

void wnd_spectrum::item_tg_normalize_sync_cb(menu_item* item, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  menu_item* p = item ? item->parent_item : nullptr;
  if (!p || !w || !w->tg || !w->tg->tg) return;
  const bool norm = w->tg->tg->sw_normalize;
  // The size checks let the sync run on a child list that is shorter than the full pop-up.
  if (p->child_items.size() > TG_REF_TRACE && p->child_items[TG_REF_TRACE])
    p->child_items[TG_REF_TRACE]->set_enable(w->tg->ref_trace_valid());
  chart_ref_follow(w, norm);
  w->item_tg_normalizate_menu_sync(norm);
  if (p->child_items.size() > TG_SAVE_REF_TRACE && p->child_items[TG_SAVE_REF_TRACE])
    p->child_items[TG_SAVE_REF_TRACE]->set_enable(!norm);
}

void wnd_spectrum::item_tg_normalize_sw_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->tg) (void)sys()->tg->set_normalize_enable(state);
}
void wnd_spectrum::item_tg_ref_trace_sw_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->tg) (void)sys()->tg->set_ref_trace_enable(state);
}
void wnd_spectrum::item_tg_save_ref_trace_cb(menu_item*, void*) {
  if (sys() && sys()->tg) sys()->tg->set_save_ref_trace();
}
