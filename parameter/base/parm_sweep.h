// The common sweep parameters: sweep time (manual value, automatic switch and the actual time the
// engine reports), the automatic sweep-time rule, the sweep type with its automatic choice, the number
// of sweep points, and single or continuous measurement.
//
// Times in seconds. Setters return 0, -169 when the value was clamped (the output text, when given, then
// receives the text of the value stored) or -22 for a value that is not a number (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_base.h"

enum sw_type_t : uint8_t {
  SW_TYPE_DET = 0,  // swept
  SW_TYPE_FFT = 1,
};

struct parm_sw_t {
  bool AutoSWTTime;  // automatic sweep time
  bool swtRules;     // automatic sweep-time rule: 0 normal, 1 accuracy
  bool mode_auto;    // sweep type chosen automatically (by the RBW)
  uint8_t mode_type;  // sw_type_t
  uint32_t points;    // 11 .. the instrument's maximum
  tim_t man_swt;      // manual sweep time, 1e-6 .. 4000 s
};
static_assert(sizeof(parm_sw_t) == 16, "stored record");
static_assert(offsetof(parm_sw_t, mode_type) == 3 && offsetof(parm_sw_t, points) == 4 &&
                  offsetof(parm_sw_t, man_swt) == 8,
              "stored record");

class parm_sweep : public parm_base {
 public:
  explicit parm_sweep(parm_sw_t* rec);
  virtual ~parm_sweep();
  parm_sweep(const parm_sweep&) = delete;
  parm_sweep& operator=(const parm_sweep&) = delete;

  void update_str() override;
  virtual bool pos_overflow(int32_t idx);  // the point index lies beyond the trace
  // n < 0 toggles; returns the new state and sends CONTINUE or SINGLE to the engine.
  virtual bool set_continue(int n);
  virtual void set_mode_type(uint8_t type);
  // The time the engine reports: stored and shown, nothing else.
  virtual void set_fact_sw_time(double sec);

  int set_swt(double sec, std::string* out = nullptr);
  bool set_AutoSWT(bool on);
  bool set_swtRule(bool rule);
  void set_single();
  // Restarts the measurement with the engine's record sent again; a held single measurement is measured
  // anew (and the operation-complete query waits for it), a continuous one goes on from the restart.
  static void restart_measurement();
  void set_mode_auto(uint8_t on);
  int set_sw_pts(int pts, std::string* out = nullptr);
  void reset_sw_time();

  static parm_sweep* getInstance();
  static double get_swt();    // actual sweep time; 0 without an object
  static uint32_t get_pts();  // 10 without an object
  static uint8_t get_sw_mode();
  static bool get_auto_swt_status();
  static std::string get_swt_str();
  static std::string get_swtPoints_str();
  static uint32_t max_pts();  // the instrument's largest number of trace points

  // The owner of marker texts that depend on the sweep time registers here; called after every
  // manual sweep-time change.
  static void set_marker_refresh(void (*refresh)());

  // Span listener: -1 entering zero span, above the highest frequency + 1 leaving it.
  static int sync_sw_with_span(void* obj, double span);
  // Keypad twins; the time twin switches the automatic time off first, the points twin truncates.
  static int set_swt(void* obj, double sec, std::string* out);
  static int set_sw_pts(void* obj, double pts, std::string* out);
  static int set_sw_time_dirkey(void* obj, uint32_t key);
  static double swt_step_rule(double sec, uint32_t key);
  static double swt_dirkey_rule(double sec, uint32_t key);

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  static int set_continue(void* obj, double on);
  static int set_swt(void* obj, double sec);
  static int set_autoSwt(void* obj, double on);
  static int set_swtRule(void* obj, double rule);
  static int set_mode(void* obj, double type);
  static int set_autoMode(void* obj, double on);
  static int set_sw_pts(void* obj, double pts);
  static double get_continue(void* obj);
  static double get_swt(void* obj);  // the time in use: the engine's while automatic, else the manual one
  static double get_autoSwt(void* obj);
  static double get_swtRule(void* obj);
  static double get_mode(void* obj);
  static double get_autoMode(void* obj);
  static double get_swtPoints(void* obj);

  static void check_variable(parm_sw_t* rec);
  // Keys "sw_auto_time:" .. "sw_time:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_sw_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sw_t* rec);

  parm_sw_t* sw;
  sync_vec_t swt_sync_vec;  // called with every manual sweep time
  bool sweep_continue = true;
  double fact_swt = 0;  // the sweep time in force
  std::string str_swt, str_points;

 protected:
  static parm_sweep* pInstance;
  static void (*marker_refresh)();
};
