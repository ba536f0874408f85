// The EMI mode's state loader over the key lines of a state file held in memory. The mode record sits in
// a heap block of exactly its size, so AddressSanitizer sees any write past it; whatever the text, a
// record that loads has its indexes and scan ranges held to their bounds, and saved again it loads again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"

namespace {

bool range_held(const scan_range_data_t& r, bool cispr) {
  const double F = 3.6e9;
  return r.startFreq >= 1 && r.startFreq <= F - 100 && r.stopFreq >= 100 && r.stopFreq <= F &&
         r.rbw >= (cispr ? 200 : 1e3) && r.rbw <= (cispr ? 1e6 : 3e6) && r.scanTimes >= 0.001 && r.scanTimes <= 4000 &&
         r.scanPoints >= 11 && r.scanPoints <= 40001 && r.att <= 51;
}

bool held(const emi_record_t& r) {
  const parm_emi_meas_set_t& e = r.meas.emi;
  for (const scan_range_data_t& s : e.scan.range)
    if (!range_held(s, e.isCISPR)) return false;
  for (const meter_data_t& d : e.meter.data)
    if (d.detType > 4 || !(d.limit >= -627.6f && d.limit <= 457.6f)) return false;
  for (const emi_det_t& d : e.measDet.det)
    if (d.detType > 4 || d.limit > 5 || !(d.dwell >= 0.001f && d.dwell <= 60)) return false;
  return e.scan.curIndex <= 9 && e.scan.preRange <= 5 && e.meter.curIndex <= 2 && e.measDet.curIndex <= 2 &&
         e.sequence <= 5 && e.signal.curIndex <= 1000 && e.signal.search.peakNum >= 1 &&
         e.signal.search.peakNum <= 50 && r.trace.base.trace_num == 3 && r.trace.base.trace_idx <= 2 &&
         e.meter.dwell >= 0.01f && e.meter.dwell <= 100 && r.freq.meterFreq >= 0 && r.freq.meterFreq <= 3.6e9;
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

  auto record = std::make_unique<param_EMI_t>();
  const int r = parm_system::load_emi_state(text.get(), size, record.get());
  if (r != 0 && r != -5) std::abort();
  if (r != 0) return 0;
  if (!held(rec(*record))) std::abort();

  char* saved = nullptr;
  size_t saved_len = 0;
  FILE* fp = open_memstream(&saved, &saved_len);
  if (!fp) std::abort();
  const int w = parm_system::save_emi_state(fp, record.get());
  std::fclose(fp);
  auto again = std::make_unique<param_EMI_t>();
  if (w != 0 || parm_system::load_emi_state(saved, saved_len + 1, again.get()) != 0) std::abort();
  std::free(saved);
  return 0;
}
