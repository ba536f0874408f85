// State files that carry one trace: the state of the active mode followed by the trace's settings and its
// raw amplitudes, and the recall that stages both for the GUI thread (parameter event 16).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "measure/mtd_result.h"
#include "method/diag.h"
#include "method/file_write.h"
#include "method/fs.h"
#include "parameter/base/parm_trace.h"
#include "parameter/base/save_format.h"
#include "parameter/mode_records/mode_records.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_meas.h"
#include "ui/base/wnd_mode.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace {

constexpr const char* TRACE_BLOCK = "trace_amp";

struct free_deleter {
  void operator()(void* p) const { std::free(p); }
};

// The lines and the block behind the state; the first write that fails ends it with its result.
int write_trace_block(FILE* fp, const mtd_result_t& r, uint8_t idx) {
  const mtd_info_t& i = r.info;
  int rc = save_ops::save_str(fp, "[Trace Information]", true);
  if (rc == 0) rc = save_ops::save_key_var(fp, "trace_info_start", i.set.freq.start);
  if (rc == 0) rc = save_ops::save_key_var(fp, "trace_info_stop", i.set.freq.stop);
  if (rc == 0) rc = save_ops::save_key_var(fp, "trace_info_rbw", i.set.BW.rbw);
  if (rc == 0) rc = save_ops::save_key_var(fp, "trace_info_foffset", i.set.freq.offset);
  if (rc == 0) rc = save_ops::save_key_var(fp, "trace_info_YBar", i.YBar);
  if (rc == 0) rc = save_ops::save_key_var(fp, "trace_info_detType", static_cast<uint8_t>(r.trace[idx].attr.det));
  if (rc == 0) rc = save_ops::save_key_var(fp, "trace_info_pts", i.set.sweep.points);
  if (rc == 0) rc = save_ops::save_str(fp, "[Trace Data]", true);
  if (rc == 0) rc = save_ops::save_mem(fp, TRACE_BLOCK, &r.trace[idx], sizeof(mtd_trace_t), 1);
  return rc;
}

// The whole file in memory; empty on failure.
std::unique_ptr<char, free_deleter> read_whole(const std::string& path, size_t* size) {
  fs::file_ptr fp(std::fopen(path.c_str(), "rb"));
  if (!fp) return nullptr;
  if (std::fseek(fp.get(), 0, SEEK_END) != 0) return nullptr;
  const long end = std::ftell(fp.get());
  if (end <= 0 || std::fseek(fp.get(), 0, SEEK_SET) != 0) return nullptr;
  std::unique_ptr<char, free_deleter> buff(static_cast<char*>(std::malloc(static_cast<size_t>(end) + 1)));
  if (!buff) return nullptr;
  if (std::fread(buff.get(), 1, static_cast<size_t>(end), fp.get()) != static_cast<size_t>(end)) return nullptr;
  buff.get()[end] = 0;
  *size = static_cast<size_t>(end);
  return buff;
}

}  // namespace

// The trace settings of the staged block that the recalled trace goes to, and how many there are; null
// for a mode whose traces cannot be recalled. idx may change (SA measurements have one trace).
parm_trace_obj* wnd_mode::staged_trace(parm_app_t* staged, uint8_t& idx, uint8_t& count, parm_trace_t** head) {
  *head = nullptr;
  switch (staged->mode) {
    case SA: {
      sa_record_t& sa = rec(staged->parm_SA);
      if (sa.meas.base.meas_opt != 0) {
        parm_trace_obj* t = parm_sa_meas::trace_attr_select(&sa.meas);
        idx = 0;
        count = t ? 1 : 0;
        return t;
      }
      *head = &sa.trace.base;
      count = sa.trace.base.trace_num < TRACE_MAX ? sa.trace.base.trace_num : TRACE_MAX;
      return sa.trace.trace;
    }
    case EMI: {
      // A recalled trace is a result of its own: the setup no longer counts as defaulted, and the EMI
      // window restores the stored traces when it sees the flag.
      emi_record_t& emi = rec(staged->parm_EMI);
      emi.meas.emi.isDefault = false;
      emi.trace.isLoadTrace = true;
      *head = &emi.trace.base;
      count = EMI_TRACE_NUM;
      return emi.trace.trace;
    }
    default:
      LOG_ERR("Mode<%d> is Not Support Load\r\n", static_cast<int>(staged->mode));
      return nullptr;
  }
}

int wnd_mode::stage_trace_settings(parm_app_t* staged, uint8_t idx) {
  uint8_t count = 0;
  parm_trace_t* head = nullptr;
  parm_trace_obj* list = staged ? staged_trace(staged, idx, count, &head) : nullptr;
  if (!list) {
    LOG_ERR("trace attr error\r\n");
    return -22;
  }
  if (idx >= count) {
    LOG_ERR("trace index error\r\n");
    return -22;
  }
  if (head) head->trace_idx = idx;
  list[idx].display = true;
  list[idx].update = false;
  return idx;
}

void wnd_mode::stage_trace(mtd_trace_t* trace, uint8_t idx) {
  // A trace staged before and not yet handed to the engine is replaced, not lost.
  std::free(load_trace.exchange(trace));
  load_idx = static_cast<int8_t>(idx);
}

int wnd_mode::save_state_trace(std::string path, uint8_t idx) {
  parm_system* sys = window::parm_sys.load();
  if (!sys || !sys->trace || idx >= sys->trace->get_trace_num() || idx >= MTD_TRACE_NUM) return -22;
  if (!parm_system::file_name_ok(path)) return -22;
  // The state and the trace in one file, replacing a file of the name whole.
  fs::replaced_file out(path);
  FILE* fp = out.open();
  if (!fp || parm_system::write_state(fp) != 0) return out.finish(-22);

  std::unique_ptr<mtd_result_t, free_deleter> copy(static_cast<mtd_result_t*>(std::malloc(sizeof(mtd_result_t))));
  if (!copy) return out.finish(-22);
  {
    // One consistent result: the GUI thread refills the buffer only under the same lock.
    std::lock_guard<wnd_mode_mutex> guard(mode_lock());
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    if (!w || !w->mtd_rst_data || w->mtd_rst_size < sizeof(mtd_result_t) || !sys->app_parm ||
        w->wnd_mode_type != sys->stored_mode())
      return out.finish(-22);
    std::memcpy(copy.get(), w->mtd_rst_data, sizeof(mtd_result_t));
  }
  const int rc = write_trace_block(fp, *copy, idx);
  copy.reset();
  return out.finish(rc);
}

int wnd_mode::load_state_trace(std::string path, uint8_t idx) {
  parm_system* sys = window::parm_sys.load();
  if (!sys || parm_system::load_state(path, false) != 0 || !sys->load_param.load()) {
    LOG_ERR("Load state faild\r\n");
    return -22;
  }
  auto fail = [sys] {
    std::free(sys->load_param.exchange(nullptr));
    return -22;
  };

  size_t size = 0;
  std::unique_ptr<char, free_deleter> whole = read_whole(path, &size);
  if (!whole) return fail();
  // From the C heap: the engine that finally receives it releases it with free.
  std::unique_ptr<mtd_trace_t, free_deleter> owned(static_cast<mtd_trace_t*>(std::malloc(sizeof(mtd_trace_t))));
  mtd_trace_t* trace = owned.get();
  if (!trace) return fail();
  if (save_ops::load_mem(whole.get(), size, TRACE_BLOCK, trace, sizeof(mtd_trace_t), 1) != 0) return fail();
  whole.reset();

  const int at = stage_trace_settings(sys->load_param.load(), idx);
  if (at < 0) return fail();
  stage_trace(owned.release(), static_cast<uint8_t>(at));
  parm_system::post_load_state();
  return 0;
}
