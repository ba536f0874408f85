// The VSA window test fixture: the mode-window fixture switched to VSA mode, the VSA window opened in the
// stand-in desktop without an engine, results crafted in the window's own copy, and recorders in place of
// the charts' drawing primitives.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "measure/mtd_vsa.h"
#include "mode_fixture.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/vsa/param_vsa_marker.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_peak.h"
#include "parameter/vsa/param_vsa_trace.h"
#include "ui/vsa/wnd_vsa.h"
#include "ui/vsa/wnd_vsa_chart.h"
#include "ui/vsa/wnd_vsa_top.h"

// What the charts drew since the recorder was cleared.
struct vsa_draw_rec {
  struct seg_t {
    lv_point_t a, b;
    lv_color_t color;
    char kind;  // 'l' line, 'v' vertical, 'h' horizontal
  };
  struct pt_t {
    lv_point_t at, size;
    lv_color_t color;
  };
  static std::vector<seg_t>& segs() {
    static std::vector<seg_t> v;
    return v;
  }
  static std::vector<pt_t>& pts() {
    static std::vector<pt_t> v;
    return v;
  }
  static void clear() {
    segs().clear();
    pts().clear();
  }
  static void line(const lv_point_t* a, const lv_point_t* b, const lv_area_t*, const lv_draw_line_dsc_t* d) {
    segs().push_back({*a, *b, d->color, 'l'});
  }
  static void ver(const lv_point_t* a, const lv_point_t* b, const lv_area_t*, const lv_draw_line_dsc_t* d) {
    segs().push_back({*a, *b, d->color, 'v'});
  }
  static void hor(const lv_point_t* a, const lv_point_t* b, const lv_area_t*, const lv_draw_line_dsc_t* d) {
    segs().push_back({*a, *b, d->color, 'h'});
  }
  static void point(lv_point_t at, lv_point_t size, lv_color32_t c, const lv_area_t*) { pts().push_back({at, size, c}); }
  static bool same(lv_color_t a, lv_color_t b) {
    return a.ch.red == b.ch.red && a.ch.green == b.ch.green && a.ch.blue == b.ch.blue;
  }
};

namespace vsat {

class vsa_t : public modet::mode_t {
 public:
  void SetUp() override {
    modet::mode_t::SetUp();
    sys->mode_switch(VSA);
    sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    parm_base::clear_update(true);
    drain();
    saved_make = wnd_vsa::engine_make;
    wnd_vsa::engine_make = [](parm_system*) -> mtd_meas* { return nullptr; };
  }
  void TearDown() override {
    record(false);
    win.reset();
    desk.reset();
    wnd_vsa::engine_make = saved_make;
    modet::mode_t::TearDown();
  }

  vsa_record_t& vsa() { return rec(sys->app_parm->VSA); }
  param_vsa_trace* trace() { return static_cast<param_vsa_trace*>(sys->trace); }
  param_vsa_meas* meas() { return static_cast<param_vsa_meas*>(sys->meas); }
  param_vsa_marker* mrk() { return static_cast<param_vsa_marker*>(sys->marker); }
  param_vsa_peak* peak() { return static_cast<param_vsa_peak*>(sys->peak); }

  // Opens the window in the stand-in desktop and waits for the load to finish.
  wnd_vsa* open() {
    if (!desk) desk = std::make_unique<modet::desk_standin>();
    win = std::make_unique<wnd_vsa>(desk.get());
    await_load();
    lv_obj_update_layout(lv_scr_act());
    return win.get();
  }
  void close() { win.reset(); }
  wnd_vsa_chart* chart(int n) { return win->get_trace_wnd(n); }
  mtd_vsa_result_t* buf() { return win->get_result(); }

  // Sets data kind and format of window n as the trace page does, and rebuilds it.
  void show(uint8_t n, uint8_t data, uint8_t fmt) {
    trace()->trace_select(n);
    trace()->data_select(data);
    trace()->format_select(fmt);
    win->create_trace_wnd(n);
  }

  // Recorders in place of the drawing primitives (true), or the real ones back (false).
  static void record(bool on) {
    static const auto line = wnd_vsa_chart::draw_line, ver = wnd_vsa_chart::draw_ver_line,
                      hor = wnd_vsa_chart::draw_hor_line;
    static const auto point = wnd_vsa_chart::draw_point;
    wnd_vsa_chart::draw_line = on ? &vsa_draw_rec::line : line;
    wnd_vsa_chart::draw_ver_line = on ? &vsa_draw_rec::ver : ver;
    wnd_vsa_chart::draw_hor_line = on ? &vsa_draw_rec::hor : hor;
    wnd_vsa_chart::draw_point = on ? &vsa_draw_rec::point : point;
    vsa_draw_rec::clear();
  }

  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_vsa> win;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
};

}  // namespace vsat
