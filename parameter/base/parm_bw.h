// Resolution and video bandwidth of the active mode: both snapped to the 1-3-10 series, the RBW chosen
// from the span while automatic, the VBW following the RBW through the ratio, and, while the sweep type
// is chosen automatically, the sweep switched between swept and FFT by the RBW.
//
// Bandwidths in Hz. Setters return 0, -169 when the value was clamped (the output text, when given, then
// receives the text of the value stored) or -22 for a value that is not a number (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_base.h"

struct parm_bw_t {
  bool AutoRBW;      // RBW follows the span
  bool AutoVBW;      // VBW follows the RBW through the ratio
  bool filter;       // RBW filter switch, passed to the engine
  double rvBWRatio;  // VBW / RBW
  double rbw;
  double vbw;
};
static_assert(sizeof(parm_bw_t) == 32, "stored record");
static_assert(offsetof(parm_bw_t, filter) == 2 && offsetof(parm_bw_t, rvBWRatio) == 8 &&
                  offsetof(parm_bw_t, rbw) == 16 && offsetof(parm_bw_t, vbw) == 24,
              "stored record");

class parm_bw : public parm_base {
 public:
  explicit parm_bw(parm_bw_t* rec);
  virtual ~parm_bw();
  parm_bw(const parm_bw&) = delete;
  parm_bw& operator=(const parm_bw&) = delete;

  void update_str() override;
  // n: 0 off, positive on, negative keeps the switch and re-applies it. Returns the switch.
  virtual int set_AutoRBW(int n);
  virtual bool set_AutoVBW(bool on);
  virtual int set_rbw(double hz, std::string* out = nullptr);
  virtual int set_vbw(double hz, std::string* out = nullptr);
  virtual int set_RVratio(double ratio, std::string* out = nullptr);
  virtual bool set_bwFilter(bool on);

  static parm_bw* getInstance();

  // Keypad twins: the automatic mode of the quantity goes off first.
  static int set_rbw(void* obj, double hz, std::string* out);
  static int set_vbw(void* obj, double hz, std::string* out);
  static int set_RVratio(void* obj, double ratio, std::string* out);
  static int set_rbw_dirkey(void* obj, uint32_t key);
  static int set_vbw_dirkey(void* obj, uint32_t key);
  static int set_RVratio_dirkey(void* obj, uint32_t key);
  // Span listener: -1 entering zero span, above the highest frequency + 1 leaving it.
  static int sync_bw_with_span(void* obj, double span);

  static double get_best_rbw(double span);
  static double get_best_rbw(double start, double stop);
  static double bw_match_rule(double hz);         // 1-3-10 series within 1 Hz .. 3 MHz
  static double RVratio_match_rule(double ratio);  // 1-3-10 series, no limits
  static double bw_step_rule(double value, uint32_t key);

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  static int set_rbw(void* obj, double hz);
  static int set_vbw(void* obj, double hz);
  static int set_RVratio(void* obj, double ratio);
  static int set_autoRbw(void* obj, double on);
  static int set_autoVbw(void* obj, double on);
  static int set_bwFilter(void* obj, double on);
  static double get_rbw(void* obj);
  static double get_vbw(void* obj);
  static double get_RVratio(void* obj);
  static double get_autoRbw(void* obj);
  static double get_autoVbw(void* obj);
  static double get_bwFilter(void* obj);

  const std::string& get_rbw_str() const { return str_rbw; }
  const std::string& get_vbw_str() const { return str_vbw; }
  const std::string& get_rbw_short_str() const { return str_rbw_short; }
  const std::string& get_vbw_short_str() const { return str_vbw_short; }
  const std::string& get_RVratio_str() const { return str_rv_ratio; }

  static void check_variable(parm_bw_t* rec);
  // Keys "bw_auto_rbw:" .. "bw_vbw:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_bw_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_bw_t* rec);

  parm_bw_t* bw;
  std::string str_rbw, str_vbw, str_rbw_short, str_vbw_short, str_rv_ratio;

 protected:
  static parm_bw* pInstance;
};
