// The SA window's frequency, amplitude, bandwidth, sweep and trace pages with their callbacks and the
// sweep page's update operations.
#include <cmath>

#include "hardware/dev_snd.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_bw.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"
#include "parameter/sa/parm_sa_trace_math.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trigger.h"
#include "ui/language/lg_spectrum.h"
#include "ui/spectrum/wnd_spec_chart.h"
#include "ui/spectrum/wnd_spectrum_priv.h"

using namespace sa_pages;

// Builds the menu items of five settings pages and keeps items that depend on one another in step.
// A builder creates the panel, fills the page's item list in the order of that page's position
// constants, then attaches key handlers and sync callbacks through the same constants, so push
// order must match them. Items hold pointers to live settings or text, and callbacks pass user
// input to setters on the parameter objects. Sync callbacks reread the settings and enable, hide
// or re-point related items, often on another page. They find those through page_item, which gives
// null for an unfilled page, so results are tested before use.
menu_item* wnd_spectrum::page_item(uint8_t pg, uint8_t pos) const {
  if (pg >= MENU_PAGE_NUM) return nullptr;
  const auto& items = menu_pages[pg].items;
  // A page whose builder has not run, or returned early for want of its parameter object, has a
  // short or empty list. The size test turns that into null instead of an out-of-range read.
  return pos < items.size() ? items[pos] : nullptr;
}

// ---- frequency page ------------------------------------------------------------------------------------

lv_obj_t* wnd_spectrum::menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) {
  // The panel is made before the parameter check, so the caller gets a panel even when freq is
  // null; it then simply has no items. Clearing the list makes positions start at zero again,
  // which the constant-based lookups below depend on.
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!freq) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_freq* f = freq;
  it.push_back(new menu_item(p, label(page, SA_FREQ_CF), &wnd_mode::item_freq_center_clicked_cb, this, &f->str_center));
  it.push_back(new menu_item(p, label(page, SA_FREQ_SPAN), &wnd_mode::item_freq_span_clicked_cb, this, &f->str_span));
  it.push_back(new menu_item(p, label(page, SA_FREQ_START), &wnd_mode::item_freq_start_clicked_cb, this, &f->str_start));
  it.push_back(new menu_item(p, label(page, SA_FREQ_STOP), &wnd_mode::item_freq_stop_clicked_cb, this, &f->str_stop));
  it.push_back(
      new menu_item(p, label(page, SA_FREQ_OFFSET), &wnd_mode::item_freq_offset_clicked_cb, this, &f->str_offset));
  // No value pointer is given because the buttons are actions on the span, not a stored selection
  // that the item could show.
  it.push_back(new menu_item(p, label(page, SA_FREQ_SPANBTN), &item_freq_span_sw_Ctrl_selected_cb, this, nullptr, 2, 0,
                             {}));
  it.push_back(new menu_item(p, label(page, SA_FREQ_LASTSPAN), &item_freq_lastspan_clicked_cb, this, nullptr));
  // This item has two halves: a switch bound to AutofreqStep with its own checked callback, and a
  // value bound to str_step with a clicked callback. The RBW, VBW, attenuation and sweep time
  // items follow the same pattern.
  it.push_back(new menu_item(p, label(page, SA_FREQ_CFSTEP), &wnd_mode::item_freq_stepsw_checked_cb,
                             &wnd_mode::item_freq_step_clicked_cb, this, &f->freq->AutofreqStep, &f->str_step));
  it.push_back(new menu_item(p, label(page, SA_FREQ_AT), &item_freq_AutoTune_clicked_cb, this, nullptr));

  // Key handlers receive the parameter object as user data, while the item callbacks above receive
  // the window. The two must not be swapped, since the data travels as an untyped pointer in the
  // callbacks and is cast back by the receiver.
  it[SA_FREQ_CF]->add_key_event(&parm_dirkey<&parm_freq::OnKey_center>, f);
  it[SA_FREQ_SPAN]->add_key_event(&parm_dirkey<&parm_freq::OnKey_span>, f);
  it[SA_FREQ_START]->add_key_event(&parm_dirkey<&parm_freq::OnKey_start>, f);
  it[SA_FREQ_STOP]->add_key_event(&parm_dirkey<&parm_freq::OnKey_stop>, f);
  it[SA_FREQ_OFFSET]->add_key_event(&parm_dirkey<&parm_freq::OnKey_offset>, f);
  it[SA_FREQ_CFSTEP]->add_key_event(&parm_dirkey<&parm_freq::OnKey_step>, f);
  // The span decides what is usable on the bandwidth and sweep pages too, so its sync callback
  // reaches beyond this page.
  it[SA_FREQ_SPAN]->set_sync_cb(&item_freq_span_sync_cb);
  // Start and Stop share one choice callback, and centre and span share the opposite one, so the
  // chart's bottom display follows whichever pair the user is working with.
  it[SA_FREQ_START]->set_choice_cb(&item_freq_start_stop_choiced_cb);
  it[SA_FREQ_STOP]->set_choice_cb(&item_freq_start_stop_choiced_cb);
  it[SA_FREQ_CF]->set_choice_cb(&item_freq_cf_span_choiced_cb);
  it[SA_FREQ_SPAN]->set_choice_cb(&item_freq_cf_span_choiced_cb);
  return page->panel;
}

// Works on the parameter object from sys() and ignores the window pointer. A value outside the
// four listed buttons changes nothing.
void wnd_spectrum::item_freq_span_sw_Ctrl_selected_cb(menu_item*, void*, uint8_t value) {
  parm_freq* f = sys() ? sys()->freq : nullptr;
  if (!f) return;
  switch (value) {
    case FREQ_SPAN_FULL: (void)parm_freq::set_fullSpan(f); break;
    case FREQ_SPAN_ZERO: (void)parm_freq::set_zeroSpan(f); break;
    // The third button reads "Zoom Out" and doubles the span; the fourth reads "Zoom In" and halves it.
    case FREQ_SPAN_ZOOM_IN: (void)parm_freq::set_zoomIn(f); break;
    case FREQ_SPAN_ZOOM_OUT: (void)parm_freq::set_zoomOut(f); break;
    default: break;
  }
}

void wnd_spectrum::item_freq_lastspan_clicked_cb(menu_item*, void*) {
  if (sys() && sys()->freq) (void)parm_freq::set_lastSpan(sys()->freq);
}

void wnd_spectrum::item_freq_AutoTune_clicked_cb(menu_item*, void* data) {
  if (wnd_spectrum* w = sa_wnd(data)) w->auto_tune();
}

// Passes false to the chart, the counterpart of the true passed when centre or span is chosen.
// Without a chart the choice has no effect on the display.
void wnd_spectrum::item_freq_start_stop_choiced_cb(menu_item*, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->get_spec_chart()) w->get_spec_chart()->botton_dis_cf(false);
}

void wnd_spectrum::item_freq_cf_span_choiced_cb(menu_item*, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->get_spec_chart()) w->get_spec_chart()->botton_dis_cf(true);
}

// Spreads a change between zero and non-zero span to everything here that depends on it. It acts
// on the current state rather than on the transition, so running it again with the same span gives
// the same enable states.
void wnd_spectrum::item_freq_span_sync_cb(menu_item*, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->freq) return;
  const bool zero = parm_freq::is_zero_span();
  // The index argument limits the change to part 0 of the RBW item, so in zero span the rest of
  // the item stays as it was. The sweep rule on the next line is switched as a whole.
  if (menu_item* rbw = w->page_item(MENU_PAGE_BW, SA_BW_RBW)) rbw->set_enable(!zero, 0);
  if (menu_item* rule = w->page_item(MENU_PAGE_SWEEP, SA_SW_RULE)) rule->set_enable(!zero);
  w->menu_panel_marker_reset();
  // Both updates read the zero-span state themselves, so they have to be run again here; a span
  // change would otherwise leave the sweep time and sweep mode items with their old enable states.
  w->item_sw_time_update();
  w->item_sw_mode_update();
}

// ---- amplitude page ------------------------------------------------------------------------------------

lv_obj_t* wnd_spectrum::menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!ampt) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_ampt* a = ampt;
  // Items below bind to fields inside this structure, so they show the settings in place and hold
  // no copy. The structure must therefore outlive the items or the items must be re-pointed.
  parm_ampt_t* r = a->ampt;
  it.push_back(new menu_item(p, label(page, SA_AMPT_REF), &wnd_mode::item_ampt_ref_clicked_cb, this,
                             bind(a->get_ref_str())));
  it.push_back(new menu_item(p, label(page, SA_AMPT_ATT), &wnd_mode::item_ampt_attsw_checked_cb,
                             &wnd_mode::item_ampt_att_clicked_cb, this, &r->AutoATT, bind(a->get_att_str())));
  it.push_back(new menu_item(p, label(page, SA_AMPT_PRE), &wnd_mode::item_ampt_pre_checked_cb, this, &r->preAmp));
  it.push_back(new menu_item(p, label(page, SA_AMPT_DIV), &wnd_mode::item_ampt_YScale_clicked_cb, this,
                             bind(a->get_YScale_str())));
  it.push_back(new menu_item(p, label(page, SA_AMPT_YTYPE), &item_ampt_YBar_checked_cb, this, &r->scl_type));
  // The unit pointer is picked once, from the scale in use while building: scl_type false gives
  // unit[0], true gives unit[1]. A later scale change makes this pointer stale, which is why the
  // scale item gets a sync callback that sets it again.
  it.push_back(new menu_item(p, label(page, SA_AMPT_UNT), &wnd_mode::item_ampt_unt_selected_cb, this,
                             &r->unit[r->scl_type ? 1 : 0], 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_AMPT_OFFSET), &wnd_mode::item_ampt_ofs_clicked_cb, this,
                             bind(a->get_ofs_str())));
  it.push_back(new menu_item(p, label(page, SA_AMPT_IMP), &wnd_mode::item_ampt_load_checked_cb, this, &r->load));
  it.push_back(new menu_item(p, label(page, SA_AMPT_AMEND), &wnd_mode::item_ampt_corr_opened_cb, this));
  it.push_back(
      new menu_item(p, label(page, SA_AMPT_CAL_SIG), &wnd_mode::item_ampt_Cal_Signal_checked_cb, this, &r->inter_100M));

  it[SA_AMPT_REF]->add_key_event(&parm_dirkey<&parm_ampt::set_ref_dirkey>, a);
  it[SA_AMPT_ATT]->add_key_event(&parm_dirkey<&parm_ampt::set_att_dirkey>, a);
  it[SA_AMPT_DIV]->add_key_event(&parm_dirkey<&parm_ampt::set_div_dirkey>, a);
  it[SA_AMPT_OFFSET]->add_key_event(&parm_dirkey<&parm_ampt::set_ofs_dirkey>, a);
  // Attached to the scale item because that is the setting that decides both which unit slot is
  // shown and whether the division item can be used.
  it[SA_AMPT_YTYPE]->set_sync_cb(&item_ampt_YBar_sync_cb);
  return page->panel;
}

void wnd_spectrum::item_ampt_YBar_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->ampt) (void)sys()->ampt->set_YBar(state);
}

void wnd_spectrum::item_ampt_YBar_sync_cb(menu_item*, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->ampt) return;
  parm_ampt_t* r = w->ampt->ampt;
  // The per-division setting is usable just while scl_type is false. With scl_type true the item
  // is disabled but keeps its value, so it is intact when the scale changes back.
  if (menu_item* div = w->page_item(MENU_PAGE_AMPT, SA_AMPT_DIV)) div->set_enable(!r->scl_type);
  // Each scale keeps its own unit: the list shows and changes the one of the scale in use.
  if (menu_item* unt = w->page_item(MENU_PAGE_AMPT, SA_AMPT_UNT)) unt->set_value_p(&r->unit[r->scl_type ? 1 : 0]);
}

// ---- bandwidth page ------------------------------------------------------------------------------------

lv_obj_t* wnd_spectrum::menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  if (!bw) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_bw* b = bw;
  it.push_back(new menu_item(p, label(page, SA_BW_RBW), &wnd_mode::item_bw_rbwsw_checked_cb,
                             &wnd_mode::item_bw_rbw_clicked_cb, this, &b->bw->AutoRBW, bind(b->get_rbw_str())));
  it.push_back(new menu_item(p, label(page, SA_BW_VBW), &wnd_mode::item_bw_vbwsw_checked_cb,
                             &wnd_mode::item_bw_vbw_clicked_cb, this, &b->bw->AutoVBW, bind(b->get_vbw_str())));
  it.push_back(new menu_item(p, label(page, SA_BW_RATIO), &item_bw_rvratio_clicked_cb, this,
                             bind(b->get_RVratio_str())));
  it.push_back(new menu_item(p, label(page, SA_BW_FIL), &wnd_mode::item_bw_filt_checked_cb, this, &b->bw->filter));

  it[SA_BW_RBW]->add_key_event(&parm_dirkey<&parm_bw::set_rbw_dirkey>, b);
  it[SA_BW_VBW]->add_key_event(&parm_dirkey<&parm_bw::set_vbw_dirkey>, b);
  it[SA_BW_RATIO]->add_key_event(&parm_dirkey<&parm_bw::set_RVratio_dirkey>, b);
  // RBW and VBW share one callback, which refreshes the sweep time item on the sweep page. If that
  // page has not been filled, the lookup returns null and nothing happens.
  it[SA_BW_RBW]->set_sync_cb(&item_bw_rvbw_sync_cb);
  it[SA_BW_VBW]->set_sync_cb(&item_bw_rvbw_sync_cb);
  return page->panel;
}

// The keypad is given the setter and the object it acts on, so the new ratio is applied when the
// entry is made and not within this callback.
void wnd_spectrum::item_bw_rvratio_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->bw) item_call_keypad_num(item, SA_KP(parm_bw, set_RVratio), sys()->bw);
}

void wnd_spectrum::item_bw_rvbw_sync_cb(menu_item*, void* data) {
  if (wnd_spectrum* w = sa_wnd(data)) w->item_sw_time_update();
}

// ---- sweep page ----------------------------------------------------------------------------------------

lv_obj_t* wnd_spectrum::menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // The page mixes sweep and trigger items at fixed positions, so it needs both objects. Building
  // with one missing would leave gaps and shift the later positions, hence an empty page instead.
  if (!sw || !trigger) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  parm_sa_sw* s = sw;
  parm_sw_t* r = s->sw;
  parm_trigger* t = trigger;
  // The volume item below points at vol_str, so the string is filled first; otherwise the item
  // would start with whatever text was left from before.
  vol_str = dev::snd::get_volume();
  it.push_back(new menu_item(p, label(page, SA_SW_SWT), &wnd_mode::item_sw_time_auto_checked_cb,
                             &wnd_mode::item_sw_time_clicked_cb, this, &r->AutoSWTTime, &s->str_swt));
  it.push_back(new menu_item(p, label(page, SA_SW_RULE), &item_sw_rule_checked_cb, this, &r->swtRules));
  it.push_back(new menu_item(p, label(page, SA_SW_S_C), &wnd_mode::item_sw_cont_checked_cb, this, &s->sweep_continue));
  it.push_back(new menu_item(p, label(page, SA_SW_SIG), &wnd_mode::item_sw_sig_clicked_cb, this, nullptr));
  // Automatic choice and manual type are separate fields, mode_auto and mode_type, each with its
  // own callback, so switching to automatic need not overwrite the type picked by hand.
  it.push_back(new menu_item(p, label(page, SA_SW_MODE), &item_sw_mode_auto_checked_cb, &item_sw_mode_type_selected_cb,
                             this, &r->mode_auto, &r->mode_type));
  it.push_back(new menu_item(p, label(page, SA_SW_PTS), &item_sw_pts_clicked_cb, this, &s->str_points));
  it.push_back(new menu_item(p, label(page, SA_SW_DEMOD), &item_demod_selected_cb, this, &s->sa_sw->demod.type, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_SW_DEM_TIME), &item_demod_time_clicked_cb, this,
                             bind(s->get_dem_time_str())));
  it.push_back(new menu_item(p, label(page, SA_SW_VOL), &wnd_mode::item_sys_volume_clicked_cb, this, &vol_str));
  it.push_back(new menu_item(p, label(page, SA_SW_TRITYPE), &wnd_mode::item_trig_type_selected_cb, this,
                             &t->trigger->trigType, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_SW_TRILEVEL), &wnd_mode::item_trig_level_clicked_cb, this,
                             bind(t->get_trigLevel_str())));
  it.push_back(new menu_item(p, label(page, SA_SW_TRIEDGE), &wnd_mode::item_trig_edge_checked_cb, this,
                             &t->trigger->FallEdge));
  it.push_back(new menu_item(p, label(page, SA_SW_TRIGDELAY), &wnd_mode::item_trig_delay_clicked_cb, this,
                             bind(t->get_trigDelay_str())));

  it[SA_SW_SWT]->add_key_event(&parm_dirkey<&parm_sweep::set_sw_time_dirkey>, s);
  // Points and volume keys go to handlers of the window and so take this as data, unlike the
  // neighbouring entries, which take the sweep or trigger object.
  it[SA_SW_PTS]->add_key_event(&wnd_mode::item_sw_pts_dirkey, this);
  it[SA_SW_DEM_TIME]->add_key_event(&parm_dirkey<&parm_sa_sw::set_dem_time_dirkey>, s);
  it[SA_SW_VOL]->add_key_event(&wnd_mode::item_sys_volume_dirkey, this);
  it[SA_SW_TRILEVEL]->add_key_event(&parm_dirkey<&parm_trigger::set_trig_level_dirkey>, t);
  it[SA_SW_TRIGDELAY]->add_key_event(&parm_dirkey<&parm_trigger::set_trig_delay_dirkey>, t);
  it[SA_SW_MODE]->set_sync_cb(&item_sw_mode_sync_cb);
  it[SA_SW_DEMOD]->set_sync_cb(&item_demod_sync_cb);
  it[SA_SW_TRITYPE]->set_sync_cb(&item_trigtype_sync_cb);

  // The callback ignores its item argument, so null is fine here. These two calls give the fresh
  // items their initial enable and hidden states, and must come after the pushes: they look items
  // up through menu_pages, so page has to be the sweep entry there for them to find anything.
  item_bw_rvbw_sync_cb(nullptr, this);
  item_sw_dem_trig_update();
  return page->panel;
}

// Derives the item's state from the sweep mode and the span. Mode 1 disables the whole item; any
// other mode enables it, with part 0 available just outside zero span.
void wnd_spectrum::item_sw_time_update() {
  menu_item* swt = page_item(MENU_PAGE_SWEEP, SA_SW_SWT);
  if (!swt) return;
  const bool fft = parm_sweep::get_sw_mode() == 1;
  swt->set_enable(!fft);
  // Runs after the whole-item call, because that call would otherwise override the finer setting.
  // For example, with mode 0 in zero span the item is enabled first and then part 0 alone is
  // disabled.
  if (!fft) swt->set_enable(!parm_freq::is_zero_span(), 0);
}

void wnd_spectrum::item_sw_mode_update() {
  menu_item* mode = page_item(MENU_PAGE_SWEEP, SA_SW_MODE);
  if (!mode) return;
  const bool tg_on = tg && tg->tg && tg->tg->sw;
  // Choosing a sweep mode needs a non-zero span and the tg switch off. Either condition alone
  // blocks it: a non-zero span with tg on still gives a disabled item. A missing tg object counts
  // as off.
  mode->set_enable(!parm_freq::is_zero_span() && !tg_on);
}

// Recomputes the visibility of the five dependent items from the record, so it can be called after
// a change of either trigger type or demodulation. The record must already hold the new value.
void wnd_spectrum::item_sw_dem_trig_update() {
  if (!psa) return;
  const sa_record_t& r = rec(*psa);
  const uint8_t trig = r.trig.trigType;
  const bool demod = r.sw.demod.type != SW_DEMODE_OFF;
  // Applies one visibility decision, leaving an item untouched if it is absent or listed in
  // menu_item_hidden. The list is checked first because a plain set_hidden(false) would bring back
  // an item that the measurement has removed.
  auto show = [this](uint8_t pos, bool on) {
    menu_item* it = page_item(MENU_PAGE_SWEEP, pos);
    if (!it) return;
    // An item the selected measurement hides stays hidden.
    for (menu_item* h : menu_item_hidden)
      if (h == it) return;
    it->set_hidden(!on);
  };
  // Video trigger shows the level alone, external trigger shows edge and delay, and any other type
  // hides all three. Demodulation controls the time and volume items independently of the trigger.
  show(SA_SW_TRILEVEL, trig == TRIG_TYPE_VIDEO);
  show(SA_SW_TRIEDGE, trig == TRIG_TYPE_EXT);
  show(SA_SW_TRIGDELAY, trig == TRIG_TYPE_EXT);
  show(SA_SW_DEM_TIME, demod);
  show(SA_SW_VOL, demod);
}

void wnd_spectrum::item_sw_rule_checked_cb(menu_item*, void* data, bool state) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sw) (void)w->sw->set_swtRule(state);
}

void wnd_spectrum::item_sw_mode_auto_checked_cb(menu_item*, void*, bool state) {
  if (sys() && sys()->sw) sys()->sw->set_mode_auto(state);
}

void wnd_spectrum::item_sw_mode_type_selected_cb(menu_item*, void*, uint8_t value) {
  if (sys() && sys()->sw) sys()->sw->set_mode_type(value);
}

// The sweep time item depends on the mode reported by parm_sweep, so a change of the mode item has
// to re-evaluate it.
void wnd_spectrum::item_sw_mode_sync_cb(menu_item*, void* data) {
  if (wnd_spectrum* w = sa_wnd(data)) w->item_sw_time_update();
}

void wnd_spectrum::item_demod_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->sw) return;
  // The setter comes first because the visibility update below reads the demodulation type from
  // the record and not from value.
  w->sw->set_dem_type(value);
  if (value == SW_DEMODE_FM || value == SW_DEMODE_AM) {
    // The time item may still be hidden from when demodulation was off, so it is made visible
    // before it receives the focus. For values other than FM and AM the focus is left alone, and
    // visibility is left to item_demod_sync_cb.
    w->item_sw_dem_trig_update();
    if (menu_item* t = w->page_item(MENU_PAGE_SWEEP, SA_SW_DEM_TIME)) t->set_focus(true);
  }
}

void wnd_spectrum::item_demod_time_clicked_cb(menu_item* item, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sw) item_call_keypad_time(item, SA_KP(parm_sa_sw, set_dem_time), w->sw);
}

void wnd_spectrum::item_demod_sync_cb(menu_item*, void* data) {
  if (wnd_spectrum* w = sa_wnd(data)) w->item_sw_dem_trig_update();
}

void wnd_spectrum::item_trigtype_sync_cb(menu_item*, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->psa) return;
  w->item_sw_dem_trig_update();
  // Visibility is updated whichever page is open, but the focus moves just while the sweep page is
  // showing. Without this test a trigger change made elsewhere would pull the focus to an item on
  // a page the user is not looking at.
  if (w->menu_page_get() != MENU_PAGE_SWEEP) return;
  const uint8_t trig = rec(*w->psa).trig.trigType;
  menu_item* f = nullptr;
  if (trig == TRIG_TYPE_VIDEO) f = w->page_item(MENU_PAGE_SWEEP, SA_SW_TRILEVEL);
  else if (trig == TRIG_TYPE_EXT) f = w->page_item(MENU_PAGE_SWEEP, SA_SW_TRIGDELAY);
  // Video leads to the level and external to the delay, both already made visible by the update
  // above. For other trigger types f stays null and the focus remains where it was.
  if (f) f->set_focus(true);
}

// ---- trace page ----------------------------------------------------------------------------------------

namespace {

// The trace settings the per-trace items act on: the selected measurement's own, else the selected trace's.
parm_trace_obj* trace_in_use(param_SA_t* psa) {
  sa_record_t& r = rec(*psa);
  // A non-null result means the measurement keeps trace settings of its own, and these take
  // precedence over the user's trace selection.
  if (parm_trace_obj* m = parm_sa_meas::trace_attr_select(&r.meas)) return m;
  // An index out of range falls back to the first trace, not to the last: TRACE_MAX itself gives
  // 0. The builder and the sync callback use the same rule, so they agree on which trace is meant.
  const uint8_t i = r.trace.base.trace_idx < TRACE_MAX ? r.trace.base.trace_idx : 0;
  return &r.trace.trace[i];
}

}  // namespace

lv_obj_t* wnd_spectrum::menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // Both are needed: the record behind psa supplies most of the bound fields, and sa_trace
  // supplies the offset text and its key handler.
  if (!psa || !sa_trace) return page->panel;
  lv_obj_t* p = page->panel;
  auto& it = page->items;
  sa_record_t& r = rec(*psa);
  const uint8_t i = r.trace.base.trace_idx < TRACE_MAX ? r.trace.base.trace_idx : 0;
  const uint8_t n = r.trace.base.trace_num;
  // These references fix the items to one trace at build time. Selecting another trace does not
  // move them by itself; item_trace_sel_sync re-points the items, and it also switches to a
  // measurement's own settings where there are any.
  parm_trace_obj& t = r.trace.trace[i];
  trace_attr_sa_t& m = r.trace.sa[i];
  // The number of traces n bounds this list and both operand lists, so they offer the same range
  // of entries.
  it.push_back(new menu_item(p, label(page, SA_TRACE_SELECT), &wnd_mode::item_trace_obj_selected_cb, this,
                             &r.trace.base.trace_idx, 0, n, {}));
  it.push_back(
      new menu_item(p, label(page, SA_TRACE_TYPE), &wnd_mode::item_trace_type_selected_cb, this, byte_of(t.type), 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_TRACE_DET), &wnd_mode::item_trace_det_selected_cb, this, byte_of(t.det), 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_TRACE_ACTV), &wnd_mode::item_trace_update_checked_cb, this, &t.update));
  it.push_back(new menu_item(p, label(page, SA_TRACE_VIEW), &wnd_mode::item_trace_display_checked_cb, this, &t.display));
  it.push_back(
      new menu_item(p, label(page, SA_TRACE_MATH_FUNCTION), &item_trace_math_selected_cb, this, &m.func, 0, 0, {}));
  it.push_back(new menu_item(p, label(page, SA_TRACE_MATH_OPERAND1), &item_trace_math_operand1_selected_cb, this,
                             &m.operand1, 0, n, {}));
  it.push_back(new menu_item(p, label(page, SA_TRACE_MATH_OPERAND2), &item_trace_math_operand2_selected_cb, this,
                             &m.operand2, 0, n, {}));
  it.push_back(new menu_item(p, label(page, SA_TRACE_MATH_OFFSET), &item_trace_math_offset_clicked_cb, this,
                             bind(sa_trace->get_offset_str())));
  it[SA_TRACE_MATH_OFFSET]->add_key_event(&parm_dirkey<&parm_sa_trace::set_math_ofs_dirkey>, sa_trace);
  // Selection and math function share one callback, since the first changes which trace the items
  // point at and the second changes which math items are visible.
  it[SA_TRACE_SELECT]->set_sync_cb(&item_trace_sel_sync);
  it[SA_TRACE_MATH_FUNCTION]->set_sync_cb(&item_trace_sel_sync);
  return page->panel;
}

void wnd_spectrum::item_trace_math_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_trace) w->sa_trace->trace_math_func(value, -1);
}
void wnd_spectrum::item_trace_math_operand1_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_trace) w->sa_trace->trace_operand1(value, -1);
}
void wnd_spectrum::item_trace_math_operand2_selected_cb(menu_item*, void* data, uint8_t value) {
  wnd_spectrum* w = sa_wnd(data);
  if (w && w->sa_trace) w->sa_trace->trace_operand2(value, -1);
}
void wnd_spectrum::item_trace_math_offset_clicked_cb(menu_item* item, void*) {
  if (sys() && sys()->trace) item_call_keypad_dB(item, SA_KP(parm_sa_trace, set_math_ofs), sys()->trace);
}

// Brings the page in line with the selected trace: first the items are pointed at the right
// fields, then the math items are shown or hidden, and last the operand lists are restricted.
// Items that are not there are skipped, so it can run before the page is filled.
void wnd_spectrum::item_trace_sel_sync(menu_item*, void* data) {
  wnd_spectrum* w = sa_wnd(data);
  if (!w || !w->psa) return;
  sa_record_t& r = rec(*w->psa);
  const uint8_t i = r.trace.base.trace_idx < TRACE_MAX ? r.trace.base.trace_idx : 0;
  // In a measurement the per-trace items stay on the measurement's own trace settings.
  parm_trace_obj* t = trace_in_use(w->psa);
  // Math settings come from the selected trace even during a measurement, while type, detector,
  // update and display come from t. The two can therefore belong to different sets of settings.
  trace_attr_sa_t& m = r.trace.sa[i];
  auto item = [w](uint8_t pos) { return w->page_item(MENU_PAGE_TRACE, pos); };
  if (menu_item* x = item(SA_TRACE_TYPE)) x->set_value_p(byte_of(t->type));
  if (menu_item* x = item(SA_TRACE_DET)) x->set_value_p(byte_of(t->det));
  if (menu_item* x = item(SA_TRACE_ACTV)) x->set_value_p(&t->update);
  if (menu_item* x = item(SA_TRACE_VIEW)) x->set_value_p(&t->display);
  if (menu_item* x = item(SA_TRACE_MATH_FUNCTION)) x->set_value_p(&m.func);
  menu_item* a = item(SA_TRACE_MATH_OPERAND1);
  menu_item* b = item(SA_TRACE_MATH_OPERAND2);
  if (a) a->set_value_p(&m.operand1);
  if (b) b->set_value_p(&m.operand2);
  // The first operand is needed by every function except off. The second is also hidden for
  // TRACE_MATH_LOG_OFS, which works with one operand and an offset.
  if (a) a->set_hidden(m.func == TRACE_MATH_OFF);
  if (b) b->set_hidden(m.func == TRACE_MATH_OFF || m.func == TRACE_MATH_LOG_OFS);
  // This comparison relies on the order of the function constants: those up to and including
  // TRACE_MATH_POWER_SUM hide the offset, those after it show it. A function inserted into the
  // enumeration has to go on the correct side.
  if (menu_item* x = item(SA_TRACE_MATH_OFFSET)) x->set_hidden(m.func <= TRACE_MATH_POWER_SUM);
  for (menu_item* op : {a, b}) {
    if (!op) continue;
    // Enabling the whole list first releases the entry blocked for the previously selected trace.
    // Without it, entries would stay blocked one after another as the user steps through the
    // traces.
    op->set_enable(true);
    // Blocks the selected trace's own entry, so it cannot be picked as an operand of itself. Going
    // from trace 0 to trace 2, the line above frees entry 0 and this one blocks entry 2, in both
    // operand lists.
    op->set_enable(false, i);
  }
}
