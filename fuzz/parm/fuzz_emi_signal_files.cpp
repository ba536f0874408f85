// The EMI signal list's readers: the same bytes read as "sigtab.csv", as a Signal Table file and as the
// marker-measurement file "emi_mkr_meas.csv". Whatever the file, each reader answers one of its codes,
// the list never holds more than 1001 entries, and a list read from any file can be sorted and written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_work.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_signal.h"
#include "platform/platform.h"

namespace {

std::string root;

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  parm_base::dev_status.plat.RF_freq_max = 3.6e9;
  parm_base::dev_status.max_pts = 40001;
  root = fuzz_work("root_" + std::to_string(getpid()));
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  plat::set_root(root);
  std::filesystem::create_directories(plat::path(PT_FILE_DIR));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = std::make_unique<emi_record_t>();
  std::memset(record.get(), 0, sizeof(emi_record_t));
  parm_emi_measure::variable_default(&record->meas);
  parm_marker::default_variable(&record->marker.base, record->marker.mrk, EMI_MARKER_NUM);

  // The files the objects of the last input posted are written before this input's bytes take their place.
  if (!parm_store::drain()) std::abort();
  // As the app-data copy, read when the list is built.
  write_file(parm_emi_signal::data_path(), data, size);
  {
    parm_emi_signal sig(record.get());
    if (sig.count() > EMI_SIG_MAX) std::abort();
    sig.sel_sort_type(SORT_DET1);

    // As a Signal Table file.
    const std::string table = root + "/table.sig";
    write_file(table, data, size);
    const int r = parm_emi_signal::load_sig_table(table.c_str(), &sig);
    if (r < -22 || r > 3) std::abort();
    if (sig.count() > EMI_SIG_MAX) std::abort();
    sig.sel_sort_type(SORT_DET2_DELTA);
  }

  // As the marker-measurement file.
  record->meas.emi.isDefault = false;
  const std::string mkr = parm_emi_marker::mkr_meas_path();
  write_file(mkr, data, size);
  {
    parm_emi_marker marker(record.get());
    const int r = parm_emi_marker::load_mkr_data(mkr.c_str(), &marker);
    if (r != 0 && r != -9 && r != -22) std::abort();
  }
  return 0;
}
