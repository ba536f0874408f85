/*
 * Copies a spectrum result into a chart, adds a marker and a limit test, and can save a frame as
 * PNG. chart_demo_open builds parameter objects over the records in chart_demo_t, then a chart
 * that works on the same struct. chart_demo_show writes axis, marker and limit state there and
 * refreshes, while the draw override reads the parameters through getInstance. Open must come
 * before show, which uses the chart, marker and meas pointers unchecked.
 */
#include "ui/examples/chart_demo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "method/img_enc.h"

void demo_chart::set_series_data(mtd_result_t* rst) {
  // A null result keeps the previous copy and has_data, so the last trace can still be drawn.
  if (rst) {
    info = rst->info;
    const uint32_t n = std::min<uint32_t>(info.set.sweep.points, MTD_TRACE_PTS_MAX);
    std::memcpy(trace.get(), rst->trace[0].buff, n * sizeof(float));
    has_data = n > 0;
  }
  wndow_chart::set_series_data(rst);
}

void demo_chart::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  if (has_data && get_trace_sta_ll(0)) {
    convert_parm c;
    // Picks the slice of samples to draw. The count passed on is x_cnt times x_zoom, truncated:
    // 1001 at 1.5 gives 1501.
    cal_trace_convert_parm(obj, &info, &c);
    line_dsc_w_1px.color = get_trace_color_ll(0);
    draw_trace(obj, area, trace.get() + c.dat_ofs, c.dat_len, (uint32_t)(get_x_cnt() * c.x_zoom),
               obj->coords.x1 + c.x_ofs, obj->coords.y1, lv_obj_get_width(obj), lv_obj_get_height(obj),
               &line_dsc_w_1px);
  }
  if (parm_meas* m = parm_meas::getInstance())
    draw_limit(obj, area, m->limit_pt_ll, m->meas_str->limits, m->get_limit_num());
  draw_peak_line(obj, area);
  if (parm_marker* mk = parm_marker::getInstance()) draw_marker(obj, area, mk->get_cur_mrk(), mk->run_list);
}

void chart_demo_open(lv_obj_t* scr, chart_demo_t* d) {
  parm_ampt::default_variable(&d->ampt_rec);
  d->ampt = std::make_unique<parm_ampt>(&d->ampt_rec);
  parm_marker::default_variable(&d->mrk_rec, d->mrk_list, 1);
  d->marker = std::make_unique<parm_marker>(&d->mrk_rec, d->mrk_list, 1);
  parm_meas::variable_default(&d->meas_rec, 0, 1, 1);
  d->meas = std::make_unique<parm_meas>(&d->meas_rec);
  parm_trace::variable_default(&d->trace_rec, d->trace_list, 1);
  d->trace_list[0].display = true;
  d->traces = std::make_unique<parm_trace>(&d->trace_rec, d->trace_list, 1);
  parm_peak::default_variable(&d->peak_rec);
  d->peak = std::make_unique<parm_peak>(&d->peak_rec);

  d->chart = std::make_unique<demo_chart>(scr);
  demo_chart* c = d->chart.get();
  lv_obj_set_size(c->get_wnd(), 890, 700);
  c->set_x_type(CHART_X_FREQ);
  // Addresses are passed, and chart_demo_show later only writes the fields, so d must not move
  // while the chart exists.
  c->set_x_range(&d->x_min, &d->x_max);
  c->set_x_cnt(&d->x_cnt);
  c->set_y_type(REF_MAG_LOG);
  c->set_y_ref(&d->ref, &d->div);
  c->set_y_scale(false);
  c->set_tick_unit((uint8_t)0);
  c->add_trace(c->trace.get(), MTD_TRACE_PTS_MAX, window::color_yellow, &c->shown, 0);
  c->build(890);
  lv_obj_set_height(c->get_wnd(), 700);
  c->mrk_obj_create(c->get_wave_panel(), d->mrk_list, 1);
  c->set_title("Spectrum");
  c->refresh();
  // The limit editor beside the chart, on the line the demo tests.
  d->editor = std::make_unique<wnd_pts_table>(scr, d->meas.get());
  lv_obj_set_pos(d->editor->get_wnd(), 895, 0);
  lv_obj_set_height(d->editor->get_wnd(), 700);
}

void chart_demo_show(chart_demo_t* d, const mtd_result_t* rst, double limit_dbm) {
  demo_chart* c = d->chart.get();
  const uint32_t n = rst->info.set.sweep.points;
  const double f0 = rst->info.set.freq.start, f1 = rst->info.set.freq.stop;
  d->x_min = f0;
  d->x_max = f1;
  d->x_cnt = n;
  c->set_series_data(const_cast<mtd_result_t*>(rst));

  // The marker on the highest point of trace 0.
  uint32_t best = 0;
  // The strict comparison keeps the first of several equal maxima.
  for (uint32_t i = 1; i < n; i++)
    if (rst->trace[0].buff[i] > rst->trace[0].buff[best]) best = i;
  // Maps index to frequency: 95 to 105 MHz with n = 1001 and best = 500 gives 100 MHz. A single
  // point takes f0, avoiding a division by zero.
  const double x = n > 1 ? f0 + (f1 - f0) * best / (n - 1) : f0;
  d->marker->set_type(MARKER_TYPE_NORMAL, 0);
  (void)d->marker->set_x_real(x, 0);
  d->marker->run_list[0].x_val = x;
  d->marker->run_list[0].y_val = rst->trace[0].buff[best];

  // One upper limit line across the chart, tested against the trace.
  pt_ll_clear(&d->meas->limit_pt_ll[0]);
  (void)pt_ll_add_tail(&d->meas->limit_pt_ll[0], sa_pt_t{f0, (amp_t)limit_dbm});
  (void)pt_ll_add_tail(&d->meas->limit_pt_ll[0], sa_pt_t{f1, (amp_t)limit_dbm});
  d->meas_rec.limits[0] = parm_limit_t{true, 0, false, false, 0, 0, 0};
  d->meas_rec.limit_test = true;
  // Runs once the line's points and limit_test are set, so the test uses this call's limit; the
  // redraw follows.
  parm_meas::limit_mtd_data(d->meas.get(), rst, d->trace_list);
  c->refresh();
  // The editor shows the new points.
  if (d->editor) {
    d->editor->refresh();
    wnd_pts_table::item_data_selected_cb(nullptr, d->editor.get(), 0);
  }
}

int chart_demo_png(const uint32_t* frame, uint32_t w, uint32_t h, const char* path) {
  uint32_t size = 0;
  uint8_t* png = img_encode_png(32, w, h, 0, reinterpret_cast<const uint8_t*>(frame), nullptr, &size);
  if (!png) return -5;
  FILE* f = std::fopen(path, "wb");
  bool ok = f && std::fwrite(png, 1, size, f) == size;
  // Closing flushes buffered data, so a late write error may show only here.
  if (f && std::fclose(f) != 0) ok = false;
  std::free(png);
  return ok ? 0 : -5;
}

void chart_demo_close(chart_demo_t* d) {
  d->editor.reset();
  d->chart.reset();
  // The limit points are cleared while meas still exists; the editor, which was given its pointer,
  // is already gone.
  if (d->meas)
    for (mtd_ll_t& l : d->meas->limit_pt_ll) pt_ll_clear(&l);
  d->peak.reset();
  d->traces.reset();
  d->meas.reset();
  d->marker.reset();
  d->ampt.reset();
}
