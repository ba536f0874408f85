// The Scan Table file reader on a scan table object over a defaulted EMI record: whatever the file, the
// result is one of the reader's codes and every range it leaves is held to the setters' bounds, so the
// point and step arithmetic that follows never divides by zero.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_work.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/mode_records/mode_layout.h"

namespace {

std::string path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  parm_base::dev_status.plat.RF_freq_max = 3.6e9;
  parm_base::dev_status.max_pts = 40001;
  path = fuzz_work("table_" + std::to_string(getpid()) + ".scan");
  std::atexit([] { std::remove(path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  auto record = std::make_unique<emi_record_t>();
  std::memset(record.get(), 0, sizeof(emi_record_t));
  parm_emi_measure::variable_default(&record->meas);
  parm_emi_scan scan(record.get());
  const int r = parm_emi_scan::load_scan_table(path.c_str(), &scan);
  if (r != 0 && r != -1 && r != -9) std::abort();
  // A range widened to 100 Hz from a start with a fraction of a hertz can measure a rounding error less.
  for (const scan_range_data_t& s : record->meas.emi.scan.range) {
    if (!(s.rbw >= 200) || s.scanPoints < 11 || !(s.stopFreq - s.startFreq >= 100 - 1e-6) || !(s.scanTimes >= 0.001))
      std::abort();
  }
  std::remove(path.c_str());
  return 0;
}
