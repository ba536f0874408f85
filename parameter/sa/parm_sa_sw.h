// The SA mode's sweep: the common sweep object over the SA record, and the listen (audio) demodulation
// of the swept analyzer: its type and how long each listen capture lasts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"

enum sw_demod_t : uint8_t {
  SW_DEMODE_OFF = 0,
  SW_DEMODE_FM = 1,
  SW_DEMODE_AM = 2,
  SW_DEMODE_MAX = 3,  // the number of types
};

class parm_sa_sw : public parm_sweep {
 public:
  explicit parm_sa_sw(parm_sa_sw_t* rec);
  ~parm_sa_sw() override = default;

  // Stores the type as given and switches to swept (not FFT) sweeping.
  void set_dem_type(uint8_t type);
  // Listen time, 5 ms .. 5 s. 0, -169 when clamped (a value within 1e-10 s below 5 ms is taken as 5 ms
  // without it), -22 for a value that is not a number.
  int set_dem_time(double sec, std::string* out = nullptr);
  static int set_dem_time(void* obj, double sec, std::string* out);
  static int set_dem_time_dirkey(void* obj, uint32_t key);
  const std::string& get_dem_time_str() const { return str_dem_time; }

  // The common bounds, then a listen type above 2 becomes off and a listen time outside 5 ms .. 5 s
  // becomes 10 ms.
  static void check_variable(parm_sa_sw_t* rec);
  // The common sweep keys and "sw_sa_demod:" (the listen time is not kept). 0, or -5 at the first key
  // not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_sa_sw_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sa_sw_t* rec);

  // SCPI twins (defined with the command tables).
  static int set_demod(void* obj, double value);
  static double get_demod(void* obj);

  parm_sa_sw_t* sa_sw;

 private:
  std::string str_dem_time;
};
