// parm_ampt: the amplitude settings of the active mode and the conversions between dBm and the other
// level units.
//
// Reference level, input attenuation with its automatic rule, preamplifier, display units, input
// impedance, vertical scale, amplitude offset, the internal calibration signal and up to ten
// amplitude-correction tables.
//
// Levels in dBm, differences in dB. Setters return 0, -169 when the value was clamped (the output text,
// when given, then receives the text of the value stored) or -22 for a value that is not a number
// (nothing changes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "method/mtd_ll.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_point.h"

// Reference level and scale.
struct amp_ref_t {
  double ref;  // dBm, the offset included
  double div;  // dB per division
};

struct parm_corr_t {
  bool ena;  // correction table switched on
};

// The stored amplitude record of a mode (part of the persistent block).
struct parm_ampt_t {
  uint8_t unit[2];  // display unit of the logarithmic and the linear scale: 0 dBm .. 4 W
  uint8_t att;      // dB, 0 .. 51
  uint8_t corr_num;
  uint8_t corr_idx;
  bool preAmp;
  bool AutoATT;
  bool load;  // input impedance: false 50 ohm, true 75 ohm
  bool inter_100M;
  amp_ref_t y_attr;
  bool scl_type;  // false logarithmic, true linear
  amp_t ofs;      // dB
  parm_corr_t corr[10];
};

static_assert(sizeof(parm_ampt_t) == 56, "parm_ampt_t is stored in the parameter block");
static_assert(offsetof(parm_ampt_t, y_attr) == 16 && offsetof(parm_ampt_t, scl_type) == 32 &&
                  offsetof(parm_ampt_t, ofs) == 36 && offsetof(parm_ampt_t, corr) == 40,
              "parm_ampt_t layout");

constexpr uint8_t AMPT_CORR_MAX = 10;  // correction tables

enum ampt_unit_t : uint8_t {
  AMPT_UNIT_DBM = 0,
  AMPT_UNIT_DBMV = 1,
  AMPT_UNIT_DBUV = 2,
  AMPT_UNIT_V = 3,
  AMPT_UNIT_W = 4,
};

class parm_ampt : public parm_base {
 public:
  // Becomes the active amplitude object over its record (not owned).
  explicit parm_ampt(parm_ampt_t* record);
  virtual ~parm_ampt();
  parm_ampt(const parm_ampt&) = delete;
  parm_ampt& operator=(const parm_ampt&) = delete;

  void variables_init() override;
  void update_str() override;

  // The active object, null when none exists.
  static parm_ampt* getInstance() { return pInstance.load(); }

  // ---- setters ---------------------------------------------------------------------------------------
  int set_ref(double dbm, std::string* out = nullptr);
  int set_att(double db, std::string* out = nullptr);
  int set_attAuto(bool on);
  bool set_preAmp(bool on);
  void sel_unit(uint8_t unit);  // of the current scale type
  void set_load(bool ohm75);
  int set_YScale(double db, std::string* out = nullptr);
  bool set_YBar(bool linear);
  int set_offset(double db, std::string* out = nullptr);
  void set_inter_100M(bool on);

  // Keypad and knob twins (the attenuation twins switch automatic attenuation off first).
  static int set_ref(void* obj, double dbm, std::string* out);
  static int set_YScale(void* obj, double db, std::string* out);
  static int set_att(void* obj, double db, std::string* out);
  static int set_offset(void* obj, double db, std::string* out);
  static int set_ref_dirkey(void* obj, uint32_t key);
  static int set_att_dirkey(void* obj, uint32_t key);
  static int set_div_dirkey(void* obj, uint32_t key);
  static int set_ofs_dirkey(void* obj, uint32_t key);
  // A level stepped for a key: a division (1 on the linear scale) up/down, a tenth (at least 0.1)
  // right/left.
  static double dbm_dirkey_rule(double dbm, uint32_t key);
  static double div_dirkey(double div, uint32_t key);

  // Offset listener: the reference level follows the offset change (dB).
  static int sync_ampt_with_ofs(void* obj, double change);

  // ---- correction tables -----------------------------------------------------------------------------
  void corr_select(uint8_t idx);
  bool corr_set_ena(bool on, int8_t idx);  // idx outside 0 .. corr_num - 1: the selected table
  void corr_close_all();
  static int corr_del(void* obj, uint8_t idx);
  static int corr_del_all(void* obj);
  // Remote data load: at most 100 points, in the given order.
  static int corr_set_data(void* obj, uint8_t idx, const sa_pt_t* pts, uint32_t count);
  int set_scpi_corridx(uint8_t idx);
  // The point list of table idx (null without an object or for an index beyond the tables); read it
  // under corr_mutex.
  static mtd_ll_t* get_corr_data(void* obj, uint8_t idx);
  static double get_corrEn(void* obj);  // the table remote commands address
  // The correction in dB at a frequency, interpolated between the points of a sorted list.
  static float correction_calculate(const mtd_ll_t* list, double freq);
  uint8_t get_corr_num() const { return ampt->corr_num; }
  static bool correction_is_ena();
  const std::string& get_corr_save_name() const { return corr_save_name; }

  // ---- limits and conversions ------------------------------------------------------------------------
  void get_ref_range(float& min, float& max) const;
  static float get_ref_max(bool preamp, bool auto_att, uint8_t att, float ofs, uint64_t stop_hz);
  static float get_att_auto(float ref, float ofs, bool preamp);
  // Input impedance of the active object: 75 or 50 ohm (50 without one).
  static double loadZ();
  // Volts RMS of a level in dBm at the input impedance; 0 without an active object.
  static float dBmToV_f(float dBm);
  // Volts RMS of a level in dBm at an impedance of ohm (for those that hold their own copy of it).
  static float dbm_to_volts(double dBm, double ohm);
  // The dBm-to-dBmV addend at the input impedance; 0 without an active object.
  static double dBmTodBmV_f();
  static uint8_t get_unit_type();
  static float get_offset();
  static void cal_dBm_to_vrms(const float* in, float* out, uint32_t count);
  static void cal_vrms_to_dBm(const float* in, float* out, uint32_t count);
  // unit <= 0: the active object's current unit.
  static std::string power_to_string(double dbm, int8_t unit);
  // The text in dBm, as power_to_string writes it for that unit; needs no amplitude object.
  static std::string dbm_to_string(double dbm);
  // a - b; unit < 0: the active object's current unit.
  static std::string pwr_delta_to_string(double a, double b, int8_t unit);

  const std::string& get_ref_str() const { return ref; }
  const std::string& get_att_str() const { return str_att; }
  const std::string& get_YScale_str() const { return YScale; }
  const std::string& get_ofs_str() const { return str_ofs; }

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  static int set_ampt_ref(void* obj, double dbm);
  static int set_ampt_att(void* obj, double db);
  static int set_ampt_YScale(void* obj, double db);
  static int set_ampt_refOffset(void* obj, double db);
  static int set_autoAtt(void* obj, double on);
  static int set_preAmp(void* obj, double on);
  static int set_Yunit(void* obj, double unit);
  static int set_YBar(void* obj, double linear);
  static int set_calibrator(void* obj, double on);
  // 75 ohm when the value, truncated, is 75; 50 ohm for any other value.
  static int set_load(void* obj, double ohm);
  static int set_corr(void* obj, double idx);
  // The table remote commands address (corrIdx): switch on or off, delete.
  static int set_corrEn(void* obj, double on);
  static int set_corrDel(void* obj, double value);
  static int set_corrEnAll(void* obj, double value);  // all tables off
  static int set_corrDelAll(void* obj, double value);
  static double get_ref(void* obj);
  static double get_att(void* obj);
  static double get_YScale(void* obj);
  static double get_refOffset(void* obj);
  static double get_autoAtt(void* obj);
  static double get_preAmp(void* obj);
  static double get_Yunit(void* obj);  // the unit of the current scale type
  static double get_YBar(void* obj);
  static double get_calibrator(void* obj);
  static double get_load(void* obj);  // 75 or 50
  static double get_corr(void* obj);

  // ---- record ----------------------------------------------------------------------------------------
  static void check_variable(parm_ampt_t* rec);
  static void default_variable(parm_ampt_t* rec);
  // Keys "ampt_unit_log:" .. "ampt_cal_sig:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_ampt_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_ampt_t* rec);

  parm_ampt_t* ampt;
  sync_vec_t ofs_sync_vec;  // called with the offset change in dB
  // Points of the correction tables. corr_mutex is held while a list changes; a reader on another
  // thread (the measurement engine) holds it while it reads.
  mtd_ll_t corr_pt_ll[AMPT_CORR_MAX];
  std::mutex corr_mutex;
  std::string ref, str_att, YScale, str_ofs;
  std::string corr_save_name;
  std::atomic<bool> correction_ena{false};  // read by the measurement thread
  uint8_t corrIdx = 0;  // the table remote commands address

 protected:
  static std::atomic<parm_ampt*> pInstance;

 private:
  void corr_update_ena();
  void corr_clear_and_save(uint8_t idx);
};
