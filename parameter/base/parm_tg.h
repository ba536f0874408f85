// The tracking generator of the spectrum-analyzer mode: output on/off, output power, power offset,
// reference value of the normalised display, normalisation on/off and the reference trace the traces
// are normalised against.
//
// Setters return 0, -169 when the value was clamped (the output text, when given, then receives the
// text of the value stored) or -22 for a value that is not a number (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_base.h"

struct parm_tg_t {
  bool sw;            // generator on
  bool sw_normalize;  // normalisation on
  float power;        // dBm, -40 .. 0 in steps of 0.5
  float offset;       // dB, -200 .. 200, whole dB
  double ref_value;   // dB, -100 .. 100, whole dB
};
static_assert(sizeof(parm_tg_t) == 24, "stored record");
static_assert(offsetof(parm_tg_t, power) == 4 && offsetof(parm_tg_t, offset) == 8 &&
                  offsetof(parm_tg_t, ref_value) == 16,
              "stored record");

enum tg_ref_trace_t : uint32_t {
  TG_REF_TRACE_NONE = 0,
  TG_REF_TRACE_SAVING = 1,  // the next result becomes the reference
  TG_REF_TRACE_OK = 2,      // a reference is held
};

constexpr uint32_t TG_REF_TRACE_PTS = 40001;
constexpr uint32_t TG_TRACE_NUM = 6;  // traces in a result

class parm_tg : public parm_base {
 public:
  explicit parm_tg(parm_tg_t* rec);
  virtual ~parm_tg();
  parm_tg(const parm_tg&) = delete;
  parm_tg& operator=(const parm_tg&) = delete;

  void update_str() override;

  bool set_enable(bool on);
  bool set_normalize_enable(bool on);
  bool set_ref_trace_enable(bool on);
  void set_save_ref_trace();
  int set_power(double dbm, std::string* out = nullptr);
  int set_offset(double db, std::string* out = nullptr);
  int set_ref_value(double db, std::string* out = nullptr);

  // traces: the six traces of a result (records with `attr.update` and `buff`, e.g. mtd_trace_t); at
  // most 40001 points are taken.
  template <typename Trace>
  bool save_ref_trace(const Trace* traces, uint32_t pts);
  // Subtracts (normalize) or adds back (restore) the reference; takes the result as the reference while
  // none is held. Returns true for a normalised (or newly taken) result.
  template <typename Trace>
  bool trace_Normalize(Trace* traces, uint32_t pts, bool normalize);

  static parm_tg* getInstance();
  const std::string& get_tgpower_str() const { return str_power; }
  const std::string& get_tgOffset_str() const { return str_offset; }
  const std::string& get_ref_value_str() const { return str_ref_value; }
  bool need_save_ref_trace() const { return ref_trace_state == TG_REF_TRACE_SAVING; }
  bool ref_trace_valid() const { return ref_trace_state == TG_REF_TRACE_OK; }
  const float* get_ref_trace_buff() const { return prefTrc_buff; }

  // Keypad and knob twins.
  static int set_power(void* obj, double dbm, std::string* out);
  static int set_offset(void* obj, double db, std::string* out);
  static int set_ref_value(void* obj, double db, std::string* out);
  static int set_tg_ampt_dirkey(void* obj, uint32_t key);
  static int set_tg_offset_dirkey(void* obj, uint32_t key);
  static int set_ref_dirkey(void* obj, uint32_t key);

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  static int set_tgEn(void* obj, double on);
  static int set_normalizeEn(void* obj, double on);
  static int set_ref_traceEn(void* obj, double on);
  static int set_power(void* obj, double dbm);
  static int set_offset(void* obj, double db);
  static int set_ref_value(void* obj, double db);
  static double get_tgEn(void* obj);
  static double get_normalizeEn(void* obj);
  static double get_ref_traceEn(void* obj);
  static double get_power(void* obj);
  static double get_offset(void* obj);
  static double get_ref_value(void* obj);

  static void check_variable(parm_tg_t* rec);
  // Keys "TG_ena:", "TG_pwr:", "TG_offset:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_tg_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_tg_t* rec);

  parm_tg_t* tg;
  bool sw_ref_trace = false;  // show the reference trace; not stored
  tg_ref_trace_t ref_trace_state = TG_REF_TRACE_NONE;
  std::string str_power, str_offset, str_ref_value;

 protected:
  static parm_tg* pInstance;

 private:
  bool take_reference(bool trace0_active, const float* trace0, uint32_t pts);
  void apply_reference(float* buff, uint32_t pts, bool normalize) const;

  float* prefTrc_buff = nullptr;
};

template <typename Trace>
bool parm_tg::save_ref_trace(const Trace* traces, uint32_t pts) {
  if (!traces) return false;
  return take_reference(traces[0].attr.update, traces[0].buff, pts);
}

template <typename Trace>
bool parm_tg::trace_Normalize(Trace* traces, uint32_t pts, bool normalize) {
  if (!traces) return false;
  if (ref_trace_state != TG_REF_TRACE_OK) {
    save_ref_trace(traces, pts);
    return true;
  }
  for (uint32_t t = 0; t < TG_TRACE_NUM; t++) apply_reference(traces[t].buff, pts, normalize);
  return normalize;
}
