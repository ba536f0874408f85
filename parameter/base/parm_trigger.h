// The common trigger parameters: type, edge, level and delay. The settings reach the acquisition
// hardware through the mode record sent with each hardware update.
//
// Setters return 0, -169 when the value was clamped (the output text, when given, then receives the
// text of the value stored) or -22 for a value that is not a number (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_base.h"

enum trig_t : uint8_t {
  TRIG_TYPE_FREE = 0,
  TRIG_TYPE_EXT = 1,
  TRIG_TYPE_VIDEO = 2,
  TRIG_TYPE_FMT = 3,  // frequency mask (real-time mode)
  TRIG_TYPE_NUM = 4,
};

struct parm_trigger_t {
  uint8_t trigType;  // trig_t
  bool FallEdge;     // trigger on the falling edge
  amp_t trigLevel;   // dBm, -627.6 .. 457.6
  float delay;       // s: 0, or 1e-6 .. 0.5
};
static_assert(sizeof(parm_trigger_t) == 12, "stored record");
static_assert(offsetof(parm_trigger_t, FallEdge) == 1 && offsetof(parm_trigger_t, trigLevel) == 4 &&
                  offsetof(parm_trigger_t, delay) == 8,
              "stored record");

class parm_trigger : public parm_base {
 public:
  explicit parm_trigger(parm_trigger_t* rec);
  virtual ~parm_trigger();
  parm_trigger(const parm_trigger&) = delete;
  parm_trigger& operator=(const parm_trigger&) = delete;

  void update_str() override;

  void set_trig_type(uint32_t type);  // above 3: free run
  bool set_trig_edge(bool fall);
  int set_trig_level(double dbm, std::string* out = nullptr);
  int set_trig_delay(double sec, std::string* out = nullptr);

  static parm_trigger* getInstance();
  const std::string& get_trigLevel_str() const { return str_level; }
  const std::string& get_trigDelay_str() const { return str_delay; }

  // Keypad and knob twins.
  static int set_trig_level(void* obj, double dbm, std::string* out);
  static int set_trig_delay(void* obj, double sec, std::string* out);
  static int set_trig_level_dirkey(void* obj, uint32_t key);
  static int set_trig_delay_dirkey(void* obj, uint32_t key);
  // Chart dragging of the level line: amount in dB (logarithmic) or volts (linear); null obj: the active
  // object.
  static int set_trig_level_vec(void* obj, double amount, bool logarithmic);
  static double trig_delay_step_rule(double sec, uint32_t key);
  static const char* get_trig_type_str(uint8_t type);  // names for result files

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  static int set_trig_type(void* obj, double type);
  static int set_trig_edge(void* obj, double fall);
  static int set_trig_level(void* obj, double dbm);
  static int set_trig_delay(void* obj, double sec);
  static double get_trig_type(void* obj);
  static double get_trig_edge(void* obj);
  static double get_trig_level(void* obj);
  static double get_trig_delay(void* obj);

  static void check_variable(parm_trigger_t* rec);
  // Keys "trig_type:" .. "trig_delay:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_trigger_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_trigger_t* rec);

  parm_trigger_t* trigger;
  std::string str_level, str_delay;

 protected:
  static parm_trigger* pInstance;
};
