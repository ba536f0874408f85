// The common peak-search settings of a mode (threshold and excursion, manual or automatic; continuous
// search; peak table and threshold line), the peak table of the latest result, and the one-shot searches
// that move the current marker to a peak of that table.
//
// Levels in dBm, excursions in dB. Setters return 0, -169 when the value was clamped (the output text,
// when given, then receives the text of the value stored) or -22 for a value that is not a number
// (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_base.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_peak_table.h"

struct parm_peak_t {
  bool pkConti;           // continuous search: the current marker follows the highest peak
  bool pkTable;           // peak table shown
  bool pkThresholdDis;    // threshold line shown
  bool pkAutoThreashold;  // automatic threshold
  bool pkAutoExcursion;   // automatic excursion
  float pkThreshold;      // dBm, -627.6 .. 457.6
  float pkExcursion;      // dB, 0 .. 100
};
static_assert(sizeof(parm_peak_t) == 16 && offsetof(parm_peak_t, pkThreshold) == 8 &&
                  offsetof(parm_peak_t, pkExcursion) == 12,
              "stored record");

enum peakseach_t : uint8_t {
  PEAK_NONE = 0,
  PEAK_SEARCH = 1,
  PEAK_NEXT = 2,
  PEAK_LEFT = 3,
  PEAK_RIGHT = 4,
  PEAK_MIN_SEARCH = 5,
  PEAK_PEAK_SEARCH = 6,
};

class parm_peak : public parm_base {
 public:
  // mode_has_ampt: false for a mode without an amplitude object (VSA), whose power texts are then in dBm;
  // with it, a missing amplitude object is a fault and is logged.
  explicit parm_peak(parm_peak_t* rec, bool mode_has_ampt = true);
  virtual ~parm_peak();
  parm_peak(const parm_peak&) = delete;
  parm_peak& operator=(const parm_peak&) = delete;

  void update_str() override;
  // Requests a search (peakseach_t) that the next result executes.
  virtual void set_pkSeach(uint8_t kind);
  virtual bool set_pkTable(bool on);
  // Point indices and the automatic threshold and excursion of a new peak table.
  virtual void cal_peak(mtd_peak_t* table);

  static parm_peak* getInstance();
  const std::string& get_threshold_str() const { return str_threshold; }
  const std::string& get_excursion_str() const { return str_excursion; }

  bool set_pkContinue(bool on);
  bool set_pkThresholdDis(bool on);
  bool set_AutoThreashold(bool on);
  bool set_AutoExcursion(bool on);
  int set_pkSeachThreshold(double dbm, std::string* out = nullptr);
  int set_pkSeachExcursion(double db, std::string* out = nullptr);
  // Executes the pending search on a table of a sweep of pts points: 0 done, 1 nothing pending, -22 no
  // such peak.
  int set_pkMarker(uint32_t pts, mtd_peak_t* table);

  // Keypad twins switch the automatic value off first; knob twins step the value in force.
  static int set_pkSeachThreshold(void* obj, double dbm, std::string* out);
  static int set_pkSeachExcursion(void* obj, double db, std::string* out);
  static int OnKey_threshold(void* obj, uint32_t key);
  static int OnKey_excursion(void* obj, uint32_t key);
  // Chart dragging by amount (dB, or volts on a linear scale); a null object means the active one.
  static int set_threshold_vec(void* obj, double amount, bool log);
  static int set_excursion_vec(void* obj, double amount, bool log);
  // Amplitude-offset listener: the threshold in force follows the change (dB).
  static int sync_ampt_with_ofs(void* obj, double change);

  // SCPI requests; a null object gives -1.
  static int set_pkSearch(void* obj, double value);
  static int set_pkNext(void* obj, double value);
  static int set_pkLeft(void* obj, double value);
  static int set_pkRight(void* obj, double value);
  static int set_pkMin(void* obj, double value);
  static int set_pkPeak(void* obj, double value);

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  static int set_pkConti(void* obj, double on);
  static int set_pkMargLine(void* obj, double on);
  static int set_autoPkThres(void* obj, double on);
  static int set_autoPkExcur(void* obj, double on);
  static int set_pkThreshold(void* obj, double dbm);
  static int set_pkExcursion(void* obj, double db);
  static double get_pkConti(void* obj);
  static double get_pkMargLine(void* obj);
  static double get_autoPkThres(void* obj);
  static double get_autoPkExcur(void* obj);
  static double get_pkThres(void* obj);
  static double get_pkExcur(void* obj);

  // Keys "peak_continue:" .. "peak_excursion:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_peak_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_peak_t* rec);
  static void default_variable(parm_peak_t* rec);
  static void check_variable(parm_peak_t* rec);

  parm_peak_t* peak;
  uint8_t peakSearch = PEAK_NONE;
  int32_t mrk_idx = -1;  // the table entry the marker was last moved to
  float using_threshold = 0;
  float using_excursion = 0;
  mtd_peak_t peak_data_table;

 protected:
  // The table entry a next, left or right search (peakseach_t) moves to from entry from (0 .. 19) on a
  // sweep of pts points; -1 when there is none.
  static int find_entry(uint8_t kind, int32_t from, uint32_t pts, const mtd_peak_t* table);
  // Takes the pending search for the current marker cur (null: no marker): -1 with the kind to run,
  // or the result when none runs (0 continuous search switched off on a closed or fixed marker, 1
  // nothing pending, -22 no marker). Continuous search asks for a peak search every time.
  int take_search(const MkSetData_t* cur, uint8_t& kind);
  // True when a search of this kind needs the table's highest or lowest point and the table found none
  // (nothing measured yet): there is no peak to move to.
  static bool lacks_extreme(uint8_t kind, const mtd_peak_t& table);

  // A power in the amplitude unit of the mode, or in dBm in a mode without an amplitude object.
  std::string power_text(double dbm) const;

  std::string str_threshold, str_excursion;
  static parm_peak* pInstance;

 private:
  struct search_level {
    float& in_force;
    float& stored;
    bool automatic;
    double lo, hi;
    const std::string& text;
  };
  int store_level(double v, const search_level& l, std::string* out);
  static int keypad_twin(void* obj, double v, bool parm_peak_t::*automatic,
                         int (parm_peak::*set)(double, std::string*), std::string* out);
  static int request(void* obj, uint8_t kind);
  void follow_shown_trace();
  int move_to_entry(uint8_t kind, uint32_t pts, const mtd_peak_t* table);
  int peak_to_peak(const mtd_peak_t* table);

  const bool has_ampt;  // the mode has an amplitude object
};
