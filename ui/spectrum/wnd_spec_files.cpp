// The SA window's result files: what is on the screen (the result buffer's settings snapshot and trace,
// the marker read-outs, the peak table) taken in one piece, written to a new file, and the trace reader
// that stages a file's trace for the GUI thread.
//
// Caller's thread. The result buffer, marker texts and peak table are copied under mode_lock(), the
// live block and the marker texts under parm_model_lock() inside it (the order wnd_mode.h states).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "method/diag.h"
#include "method/file_write.h"
#include "method/fs.h"
#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "ui/spectrum/spec_result_file.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace {

struct free_deleter {
  void operator()(void* p) const { std::free(p); }
};

// What a result file's header, settings and trace blocks are made of.
struct file_head_t {
  mtd_info_t info;
  parm_trace_obj trace{};
  trace_attr_sa_t math{};
  bool with_math = false;
  uint8_t meas = 0;
};

// A failed write of a result file gives -5 whatever the writer found.
int finish(fs::written_file& out, int rc) { return out.finish(rc != 0 ? -5 : 0); }

}  // namespace

// The checks, the snapshot and the new file with its header, settings and trace blocks; the file is
// made only where nothing is, so an old file is never touched. more() runs under the same locks as the
// snapshot. Null with rc -22 when refused, or with rc -5 after a failed write (the file is gone then).
static FILE* save_measure_data(wnd_spectrum* w, fs::written_file& out, const char* title, uint8_t idx,
                               const std::function<void()>& more, int* rc) {
  *rc = -22;
  if (!w->psa || !w->mtd_rst_data) return nullptr;
  file_head_t h;
  {
    std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    const sa_record_t& s = rec(*w->psa);
    const uint8_t num = s.trace.base.trace_num < TRACE_MAX ? s.trace.base.trace_num : TRACE_MAX;
    if (idx >= num || idx >= MTD_TRACE_NUM) return nullptr;
    h.meas = s.meas.base.meas_opt;
    const mtd_result_t& r = *w->mtd_rst_data;
    if (h.meas == MEASURE_SWEPT_SA) {
      h.trace = s.trace.trace[idx];
      h.math = s.trace.sa[idx];
      h.with_math = true;
    } else {
      if (idx != 0) return nullptr;
      h.trace = r.trace[0].attr;
    }
    h.info = r.info;
    if (more) more();
  }
  FILE* fp = out.open("wbxe");
  if (!fp) return nullptr;
  int wr = spec_file::save_header(fp, title, h.meas);
  if (wr == 0) wr = spec_file::save_mtd_info(fp, &h.info);
  if (wr == 0) wr = spec_file::save_trace_info(fp, &h.trace, h.with_math ? &h.math : nullptr);
  if (wr != 0) {
    *rc = finish(out, wr);
    return nullptr;
  }
  *rc = 0;
  return fp;
}

int wnd_spectrum::save_measure_trace(std::string path, uint8_t idx) {
  std::unique_ptr<float[]> vals(new (std::nothrow) float[MTD_TRACE_PTS_MAX]);
  if (!vals) return -22;
  mtd_info_t info;
  int rc = 0;
  fs::written_file out(path);
  FILE* fp = save_measure_data(
      this, out, "Trace", idx,
      [&] {
        info = mtd_rst_data->info;
        std::memcpy(vals.get(), mtd_rst_data->trace[idx].buff, sizeof(float) * MTD_TRACE_PTS_MAX);
      },
      &rc);
  if (!fp) return rc;
  return finish(out, spec_file::save_trace_body(fp, &info, vals.get()));
}

int wnd_spectrum::save_measure_marker_table(std::string path, uint8_t idx) {
  std::vector<spec_file::marker_row_t> rows(MARKER_MAX);
  int rc = 0;
  fs::written_file out(path);
  FILE* fp = save_measure_data(
      this, out, "Marker Table", idx,
      [&] {
        if (!sa_marker) return;
        const sa_record_t& s = rec(*psa);
        for (uint8_t i = 0; i < MARKER_MAX; i++) {
          spec_file::marker_row_t& r = rows[i];
          const bool on = sa_marker->mrk_list[i].type != MARKER_TYPE_CLOSE;
          const bool fn = sa_marker->get_func_type(i) != MARKER_FUN_CLOSE;
          r.number = i + 1;
          r.mode = sa_marker->get_mrk_type(i);
          r.trace = sa_marker->mrk_list[i].ref_tr;
          r.scale = sa_marker->get_mrk_scale(i);
          r.x = on ? sa_marker->run_list[i].x_str : "-";
          r.y = on ? sa_marker->run_list[i].y_str : "-";
          r.func = sa_marker->get_mrk_func(i);
          r.width = fn ? parm_base::freq_to_str(s.marker.sa[i].band_span, -1, 8) : "-";
          r.value = fn ? sa_marker->run_list[i].func_str : "-";
        }
      },
      &rc);
  if (!fp) return rc;
  return finish(out, spec_file::save_marker_body(fp, rows.data(), int(rows.size())));
}

int wnd_spectrum::save_measure_peak_table(std::string path, uint8_t idx) {
  mtd_peak_t peaks;
  int rc = 0;
  fs::written_file out(path);
  FILE* fp = save_measure_data(
      this, out, "Peak Table", idx,
      [&] {
        if (sa_peak) peaks = sa_peak->peak_data_table;
      },
      &rc);
  if (!fp) return rc;
  return finish(out, spec_file::save_peak_body(fp, &peaks));
}

int wnd_spectrum::save_measure_spectrogram(std::string, uint8_t) { return -22; }

int wnd_spectrum::load_measure_trace(std::string path, uint8_t idx) {
  parm_system* s = window::parm_sys.load();
  if (!s || !s->app_parm) return -22;
  if (fs_get_size(path) > spec_file::TRACE_FILE_MAX) return -27;
  FILE* raw = std::fopen(path.c_str(), "rb");
  if (!raw) {
    LOG_ERR("open file faild, \"%s\"\r\n", path.c_str());
    return -17;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> fp(raw, &std::fclose);
  uint32_t points = 0;
  int rc = spec_file::load_trace_head(fp.get(), &points);
  if (rc != 0) return rc;
  // From the C heap: the engine that finally receives it releases it with free.
  std::unique_ptr<mtd_trace_t, free_deleter> trace(static_cast<mtd_trace_t*>(std::calloc(1, sizeof(mtd_trace_t))));
  if (!trace) return -12;
  uint32_t live = 0;
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    live = rec(s->app_parm->parm_SA).sw.base.points;
  }
  rc = spec_file::load_trace_values(fp.get(), points, live, trace->buff, nullptr);
  if (rc != 0) return rc;
  fp.reset();

  std::unique_ptr<parm_app_t, free_deleter> copy(static_cast<parm_app_t*>(std::malloc(sizeof(parm_app_t))));
  if (!copy) return -12;
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    std::memcpy(copy.get(), s->app_parm, sizeof(parm_app_t));
  }
  const int at = stage_trace_settings(copy.get(), idx);
  if (at < 0) return -22;
  std::free(s->load_param.exchange(copy.release()));
  stage_trace(trace.release(), static_cast<uint8_t>(at));
  parm_system::post_load_state();
  return 0;
}
