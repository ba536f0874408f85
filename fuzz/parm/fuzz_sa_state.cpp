// The SA mode's state loader over the key lines of a state file held in memory. The mode record sits in
// a heap block of exactly its size, so AddressSanitizer sees any write past it; whatever the text, a
// record that loads is held to its bounds, and saved again it loads again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"

namespace {

// What every loaded record must satisfy.
bool marker_held(const parm_sa_marker_t& m) {
  for (const mrk_sa_attr_t& a : m.sa)
    if (a.func_type > 3 || a.scl_type > 3 || a.band_span < 0 || a.NdB < -140 || a.NdB > -0.01f) return false;
  // A number the file spells "nan" passes the checks unchanged; anything else is held.
  return !(m.count_gate < 1e-6) && !(m.count_gate > 0.5) && (!m.auto_gate || m.count_gate == 0.1);
}

bool held(const sa_record_t& r) {
  return marker_held(r.marker) && r.trace.base.trace_num == TRACE_MAX && r.trace.base.trace_idx < TRACE_MAX &&
         r.marker.base.mrk_num <= MARKER_MAX && r.meas.base.limit_num <= LIMIT_LINE_MAX &&
         r.meas.base.meas_opt <= MEASURE_MAX && r.meas.amk.harmo.times >= 2 && r.meas.amk.harmo.times <= 10 &&
         r.sw.demod.type <= 2 && r.sw.demod.time >= 0.005 && r.sw.demod.time <= 5;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The bounds of the checks: a 3.6 GHz board of 40001 points.
  parm_base::dev_status.plat.RF_freq_max = 3.6e9;
  parm_base::dev_status.max_pts = 40001;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loaders read up to a zero byte, as the state-file reader leaves one after the text.
  std::unique_ptr<char[]> text(new char[size + 1]);
  if (size) std::memcpy(text.get(), data, size);
  text[size] = 0;

  auto record = std::make_unique<param_SA_t>();
  const int r = parm_system::load_sa_state(text.get(), size, record.get());
  if (r != 0 && r != -5) std::abort();
  if (r != 0) return 0;
  if (!held(rec(*record))) std::abort();

  char* saved = nullptr;
  size_t saved_len = 0;
  FILE* fp = open_memstream(&saved, &saved_len);
  if (!fp) std::abort();
  const int w = parm_system::save_sa_state(fp, record.get());
  std::fclose(fp);
  auto again = std::make_unique<param_SA_t>();
  if (w != 0 || parm_system::load_sa_state(saved, saved_len + 1, again.get()) != 0) std::abort();
  std::free(saved);
  return 0;
}
