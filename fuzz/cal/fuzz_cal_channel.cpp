// The channel calibration file, read at start-up and then given the RF bands as the front end does; the
// same text as a temperature-compensation file beside a plain channel table. The tables must stay in
// order with numbers only, and sweeps over them must stay in their buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz/cal/cal_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cal_fuzz::session s(data, size);
  CCalFile& cal = *s.cal;

  // As the object is built: the channel file, the coarse tables completed, the band steps.
  cal_fuzz::expect_rc(cal.load_channel_cal_from_file(s.path()));
  cal.complete_cal_data();
  cal.init_parts_offset();
  // As the RF front end then hands over its bands.
  cal.set_rf_parts({1.0e9, 2.2e9, 3.6e9, 6.0e9, 8.4e9});
  cal.update_cal_rfpart();
  cal.init_parts_offset();
  cal_fuzz::expect_set(cal.get_calData());
  cal_fuzz::sweep_tables(cal, cal.get_calData());
  cal_fuzz::sweep(cal, 30, true);

  // The same text as both temperature-compensation files, over a flat channel table.
  cal_fuzz::session c(data, size);
  if (c.cal->analysis_channel_cal_data("[TEMP:25]\n[ATT:0]\n[AMP:0]\n[0:0]\n[8400000000:0]\n[ATT:END]\n") != 0)
    std::abort();
  c.cal->load_temp_comp_form_file(c.path(), c.path());
  cal_fuzz::expect_set(c.cal->get_temp_comp(false));
  cal_fuzz::expect_set(c.cal->get_temp_comp(true));
  cal_fuzz::sweep_tables(*c.cal, c.cal->get_temp_comp(true));
  return 0;
}
