// The EMI window's files: the trace store that keeps the three traces across mode changes, and the
// trace export of a saved measurement.
//
// The store is copied on the GUI thread (destructor) and written by the disk writer; the load thread
// reads it back (restore) as the writer will leave it. The export may run on the save task's thread: it
// takes what it writes from the result buffer under mode_lock() and the parameter texts under
// parm_model_lock() inside it, then writes without either.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "method/file_write.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/emi/wnd_emi.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace {

constexpr const char* STORE_BLOCK = "trace_amp";

// Text units of the EMI module the export reads.
constexpr size_t EMI_UNIT_TRACE = 4;
constexpr size_t EMI_UNIT_AVG = 10;

std::string en_option(size_t unit, size_t item, int64_t k) {
  return lg_sub_name_file(lg_get_item(LG_MOD_EMI, unit, item, lg_pach_en()), k);
}

void line(FILE* fp, const std::string& s) { (void)save_ops::save_str(fp, s, true); }
void key(FILE* fp, const std::string& k, const std::string& v) {
  if (!v.empty()) (void)save_ops::save_key_str(fp, k, v);
}
template <typename T>
void key(FILE* fp, const std::string& k, T v) {
  (void)save_ops::save_key_var(fp, k, v);
}

bool is_default(const param_EMI_t* p) { return p && rec(*p).meas.emi.isDefault; }

// A stored trace: the block line and the trace's bytes; empty when it cannot be made.
std::string stored_block(const mtd_trace_t& t) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* fp = ::open_memstream(&buf, &len);
  if (!fp) return std::string();
  const int rc = save_ops::save_mem(fp, STORE_BLOCK, &t, wnd_emi::TRACE_BLOCK_SIZE, 1);
  const bool closed = std::fclose(fp) == 0;
  std::string block = rc == 0 && closed && buf ? std::string(buf, len) : std::string();
  std::free(buf);
  return block;
}

}  // namespace

std::string wnd_emi::trace_store_path(uint8_t n) {
  return plat::path(std::string(PT_FILE_DIR) + "/emi_trace_" + std::to_string(n) + ".csv");
}

// ---- trace store ---------------------------------------------------------------------------------------

void wnd_emi::store_traces() {
  // A trace not stored (a preset record, a trace the record does not count) leaves no file behind.
  const bool keep = m_pEmiParm && !is_default(m_pEmiParm);
  for (uint8_t n = 0; n < EMI_TRACE_NUM; n++)
    if (!keep || store_one_trace(trace_store_path(n), n) != 0) parm_store::post_remove(trace_store_path(n));
}

int wnd_emi::store_one_trace(const std::string& path, uint8_t idx, std::function<void(int)> done) {
  if (!m_pEmiParm || !emi_rst || idx >= rec(*m_pEmiParm).trace.base.trace_num || idx >= EMI_TRACE_NUM) return -22;
  std::string block;
  {
    std::lock_guard<wnd_mode_mutex> guard(mode_lock());
    block = stored_block(emi_rst->data.trace[idx]);
  }
  if (block.empty()) return -22;
  parm_store::post(path, std::move(block), std::move(done));
  return 0;
}

void wnd_emi::recover_traces() {
  if (!m_pEmiParm) return;
  parm_trace_emi_t& t = rec(*m_pEmiParm).trace;
  bool shown[EMI_TRACE_NUM] = {};
  {
    // The load thread runs beside the GUI thread, which copies the whole record to the engine under
    // the model's lock.
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    if (t.isLoadTrace) {
      t.isLoadTrace = false;
      return;
    }
    if (is_default(m_pEmiParm)) return;
    for (uint8_t n = 0; n < EMI_TRACE_NUM; n++) shown[n] = t.trace[n].display;
  }
  for (uint8_t n = 0; n < EMI_TRACE_NUM; n++)
    if (shown[n]) (void)recover_one_trace(trace_store_path(n), n);
}

int wnd_emi::recover_one_trace(const std::string& path, uint8_t idx) {
  if (idx >= EMI_TRACE_NUM || !m_pEmiParm) return -22;
  // A store the destructor posted and the writer has not written yet is read as it will be written.
  fs::file_ptr fp = parm_store::open_read(path);
  if (!fp) return -22;
  std::vector<uint8_t> buf;
  int rc = -22;
  if (std::fseek(fp.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(fp.get());
    if (size > 0 && std::fseek(fp.get(), 0, SEEK_SET) == 0) {
      buf.resize(size_t(size));
      if (std::fread(buf.data(), 1, buf.size(), fp.get()) != buf.size()) buf.clear();
    }
  }
  fp.reset();
  if (buf.empty()) return -22;
  auto* block = static_cast<mtd_trace_t*>(std::malloc(TRACE_BLOCK_SIZE));
  if (!block) return -22;
  emi_trace = block;
  rc = save_ops::load_mem(buf.data(), buf.size(), STORE_BLOCK, block, TRACE_BLOCK_SIZE, 1);
  if (rc == 0 && mtd_meas_p.load()) {
    // The engine takes the block over and frees it.
    parm_base::load_trace(idx, &emi_trace);
  } else {
    std::free(block);
  }
  emi_trace = nullptr;
  // The trace keeps its settings: it shows the restored data until the next scan writes over it (or,
  // holding, goes on from it), and one switched to view stays so.
  return rc;
}

// ---- trace export --------------------------------------------------------------------------------------

// What an export writes, taken in one piece while the result may be refilled.
struct wnd_emi::export_snap_t {
  mtd_info_t info;
  emi_sw_info_t sw;
  uint8_t type = 0, det = 0;
  float amp[MTD_TRACE_PTS_MAX];
};

void wnd_emi::export_snapshot(uint8_t idx, export_snap_t* s) const {
  s->info = emi_rst->data.info;
  s->sw = emi_rst->sw_info;
  std::memcpy(s->amp, emi_rst->data.trace[idx].buff, sizeof(s->amp));
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  if (m_pEmiParm) {
    s->type = rec(*m_pEmiParm).trace.trace[idx].type;
    s->det = rec(*m_pEmiParm).trace.trace[idx].det;
  }
}

namespace {

void trace_info_lines(FILE* fp, uint8_t type, uint8_t det) {
  key(fp, "Trace Type", en_option(EMI_UNIT_TRACE, 1, type));
  key(fp, "Trace Detector", en_option(EMI_UNIT_TRACE, 2, det));
}

void mtd_info_lines(FILE* fp, const mtd_info_t& info, const emi_sw_info_t& sw) {
  const uint8_t count = std::min<uint8_t>(sw.count, EMI_RANGE_NUM);
  for (uint8_t i = 0; i < count; i++) {
    char title[16];
    std::snprintf(title, sizeof(title), "Range%d", i + 1);
    line(fp, title);
    key(fp, "Start Frequency", sw.start[i]);
    key(fp, "Stop Frequency", sw.stop[i]);
    key(fp, "RBW", sw.rbw[i]);
    key(fp, "Sweep Time", sw.time[i]);
    key(fp, "Number of Points", sw.points[i]);
    key(fp, "PreAmp State", std::string(sw.isPreampt[i] ? "On" : "Off"));
    key(fp, "Attenuation", static_cast<unsigned>(sw.att[i]));
  }
  key(fp, "Ref Level", info.set.ampt.ref);
  key(fp, "Ref Offset", info.set.ampt.ofs);
  key(fp, "Trigger Source", std::string(parm_trigger::get_trig_type_str(info.trig.type)));
  key(fp, "Trigger Level", info.trig.level);
  key(fp, "Trigger Source", std::string(info.trig.fall_edge ? "Negtive" : "Positive"));
  const std::string avg = info.avg_hold_cnt >= info.avg_hold_num
                              ? ">" + std::to_string(info.avg_hold_num)
                              : std::to_string(info.avg_hold_cnt) + "/" + std::to_string(info.avg_hold_num);
  key(fp, "Average times", avg);
  key(fp, "Average Type", en_option(EMI_UNIT_AVG, 1, info.set.det.avg_type));
}

}  // namespace

int wnd_emi::save_trace_info(FILE* fp, uint8_t idx) {
  uint8_t type = 0, det = 0;
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    if (m_pEmiParm && idx < EMI_TRACE_NUM) {
      type = rec(*m_pEmiParm).trace.trace[idx].type;
      det = rec(*m_pEmiParm).trace.trace[idx].det;
    }
  }
  trace_info_lines(fp, type, det);
  return 0;
}

int wnd_emi::save_mtd_info(FILE* fp, const mtd_emi_result* r) {
  mtd_info_lines(fp, r->data.info, r->sw_info);
  return 0;
}

int wnd_emi::write_export(const std::string& path, const export_snap_t& s) {
  fs::written_file out(path);
  FILE* fp = out.open("ab");
  if (!fp) return -22;
  line(fp, "Trace");
  line(fp, Mode::name(EMI));
  line(fp, parm_base::model() + "," + parm_base::version() + "," + parm_base::SN());
  trace_info_lines(fp, s.type, s.det);
  mtd_info_lines(fp, s.info, s.sw);
  key(fp, "X Axis Units", std::string("Hz"));
  key(fp, "Y Axis Units", std::string("dBm"));
  line(fp, "DATA");
  const emi_sw_info_t& sw = s.sw;
  const uint8_t count = std::min<uint8_t>(sw.count, EMI_RANGE_NUM);
  uint64_t ofs = 0;
  for (uint8_t r = 0; r < count; r++) {
    char title[16];
    std::snprintf(title, sizeof(title), "Range %d", r + 1);
    line(fp, title);
    const uint32_t n = sw.points[r];
    for (uint32_t i = 0; i < n; i++) {
      // Points beyond the trace's length (a damaged count) have no amplitude to write.
      if (ofs + i >= MTD_TRACE_PTS_MAX) break;
      const double f = sw.start[r] + double(i) * (sw.stop[r] - sw.start[r]) / double(n);
      std::fprintf(fp, "%.0lf, %lf\n", f, double(s.amp[ofs + i]));
    }
    ofs += n;
  }
  // The lines' own writes are not looked at one by one: the stream's error flag holds any that failed.
  return out.finish();
}

int wnd_emi::save_measure_trace(std::string path, uint8_t idx) {
  if (idx >= EMI_TRACE_NUM || !emi_rst) return -22;
  std::unique_ptr<export_snap_t> snap(new (std::nothrow) export_snap_t);
  if (!snap) return -22;
  {
    std::lock_guard<wnd_mode_mutex> guard(mode_lock());
    export_snapshot(idx, snap.get());
  }
  return write_export(path, *snap);
}

int wnd_emi::save_open_trace(const std::string& path, uint8_t idx) {
  if (idx >= EMI_TRACE_NUM) return -22;
  std::unique_ptr<export_snap_t> snap(new (std::nothrow) export_snap_t);
  if (!snap) return -22;
  {
    // The open window may be another mode's, or go, at any moment but not while the guard is held.
    std::lock_guard<wnd_mode_mutex> guard(mode_lock());
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    if (!w || w->wnd_mode_type != EMI) return -22;
    auto* e = static_cast<wnd_emi*>(w);
    if (!e->emi_rst) return -22;
    e->export_snapshot(idx, snap.get());
  }
  return write_export(path, *snap);
}
