// The EMI receiver's own part of the EMI mode record: the measure setup with its meters, signal-list
// settings, scan table and final-measurement detectors, the EMI enumerations, and the list of enabled
// scan ranges in scan order. The measure setup is stored byte for byte in the parameter block and sent
// whole to the EMI engine, so every offset below is a stored format.
#pragma once

#include <cstddef>
#include <cstdint>

// Run modes (mode_type of the EMI sweep record).
enum emi_sw_mode_t : uint8_t {
  SW_EMI_SCAN = 0,    // frequency scan over the enabled ranges
  SW_EMI_METER = 1,   // receiver meters at the meter frequency
  SW_EMI_MARKER = 2,  // one measurement at the current marker
  SW_EMI_SIGNAL = 3,
  SW_EMI_INVALID = 4,
};

enum EMIScanSequence_t : uint8_t {
  EMI_SCAN_ONLY = 0,
  EMI_SEARCH_ONLY = 1,
  EMI_SCAN_SEARCH_MEAS = 2,
  EMI_SCAN_SEARCH = 3,
  EMI_SEARCH_MEAS = 4,
  EMI_RE_MEAS = 5,
};

enum EMIMeasType_t : uint8_t { EMI_MEAS_FREQ_SCAN = 0 };

enum EMIRangePreset_t : uint8_t {
  EMI_CISPR_PreRange_A = 0,
  EMI_CISPR_PreRange_B = 1,
  EMI_CISPR_PreRange_C = 2,
  EMI_CISPR_PreRange_D = 3,
  EMI_CISPR_PreRange_CD = 4,
  EMI_CISPR_PreRange_E = 5,
  EMI_CISPR_PreRange_OFF = 6,
  EMI_CISPR_PreRange_MAX = 7,
};

enum emi_ph_type_t : uint8_t {
  EMI_METER_PK_ADJUST = 0,  // peak hold restarted every hold time
  EMI_METER_PK_INFINITE = 1,
};

enum emi_max_update_t : uint8_t {
  EMI_MAX_UPDATE_NONE = 0,
  EMI_MAX_UPDATE_ADJUST = 1,
  EMI_MAX_UPDATE_INFINITE = 2,
};

enum emi_sig_meas_t : uint8_t { EMI_CUR_SIG = 0, EMI_ALL_SIG = 1, EMI_MARKED_SIG = 2 };
enum SearchCriteria_t : uint8_t { SEARCH_PEAK = 0, SEARCH_PEAK_LIMIT = 1, SEARCH_SUBRANGE_LIMIT = 2 };
enum SigSortOrder_t : uint8_t { ASCENT = 0, DESCENT = 1 };
enum emi_sort_t : uint8_t {
  SORT_FREQ = 0,
  SORT_DET1 = 1,
  SORT_DET2 = 2,
  SORT_DET3 = 3,
  SORT_DET1_DELTA = 4,
  SORT_DET2_DELTA = 5,
  SORT_DET3_DELTA = 6,
};
enum emi_mark_t : uint8_t { MARK_SIG = 0, MARK_ALL = 1, MARK_CLEAR = 2 };
enum emi_del_t : uint8_t { DEL_SIG = 0, DEL_ALL = 1, DEL_MARKED = 2, DEL_UNMARKED = 3 };

constexpr uint8_t EMI_RANGE_NUM = 10;  // scan ranges
constexpr uint8_t EMI_METER_NUM = 3;
constexpr uint8_t EMI_DET_NUM = 3;  // final-measurement detectors
constexpr uint8_t EMI_TRACE_NUM = 3;
constexpr uint8_t EMI_MARKER_NUM = 6;

struct meter_data_t {
  uint8_t detType;  // EMI detector kind
  float limit;      // dBm
  bool limitState;
  bool meterState;  // shown and measured
};
static_assert(sizeof(meter_data_t) == 12 && offsetof(meter_data_t, limit) == 4 &&
                  offsetof(meter_data_t, limitState) == 8 && offsetof(meter_data_t, meterState) == 9,
              "stored record");

struct parm_emi_meter_t {
  meter_data_t data[EMI_METER_NUM];
  uint8_t curIndex;    // 0 .. 2
  float dwell;         // s, common to the three meters
  float phTime;        // s, peak-hold time
  uint8_t phTimeType;  // emi_ph_type_t
  bool isCoupleSig;
  bool isCoupleMarker;
};
static_assert(sizeof(parm_emi_meter_t) == 52 && offsetof(parm_emi_meter_t, curIndex) == 36 &&
                  offsetof(parm_emi_meter_t, dwell) == 40 && offsetof(parm_emi_meter_t, phTime) == 44 &&
                  offsetof(parm_emi_meter_t, phTimeType) == 48 && offsetof(parm_emi_meter_t, isCoupleSig) == 49 &&
                  offsetof(parm_emi_meter_t, isCoupleMarker) == 50,
              "stored record");

struct sig_search_t {
  uint8_t criteria;  // SearchCriteria_t
  uint8_t peakNum;   // 1 .. 50
  uint8_t rangeNum;  // 1 .. 50
};

struct parm_emi_signal_t {
  uint32_t curIndex;  // selected signal
  uint32_t desSig;
  uint8_t sortType;   // emi_sort_t
  uint8_t sortOrder;  // SigSortOrder_t
  sig_search_t search;
  uint8_t markType;  // emi_mark_t
  uint8_t delType;   // emi_del_t
  uint8_t measType;  // emi_sig_meas_t
};
static_assert(sizeof(parm_emi_signal_t) == 16 && offsetof(parm_emi_signal_t, sortType) == 8 &&
                  offsetof(parm_emi_signal_t, search) == 10 && offsetof(parm_emi_signal_t, markType) == 13 &&
                  offsetof(parm_emi_signal_t, measType) == 15,
              "stored record");

struct scan_range_data_t {
  double startFreq;  // Hz
  double stopFreq;   // Hz
  double rbw;        // Hz
  double scanTimes;  // s
  uint32_t scanPoints;
  uint8_t att;         // dB
  bool rbwMode;        // automatic RBW
  bool scanTimesMode;  // automatic scan time
  bool isAutoAtt;
  bool rangeEnable;
  bool preampEnable;
  uint8_t pad[6];
};
static_assert(sizeof(scan_range_data_t) == 48 && offsetof(scan_range_data_t, scanPoints) == 32 &&
                  offsetof(scan_range_data_t, att) == 36 && offsetof(scan_range_data_t, rangeEnable) == 40 &&
                  offsetof(scan_range_data_t, preampEnable) == 41,
              "stored record");

struct parm_emi_scan_t {
  scan_range_data_t range[EMI_RANGE_NUM];
  uint8_t curIndex;  // 0 .. 9
  uint8_t preRange;  // EMIRangePreset_t, the last preset applied
  uint8_t pad[6];
};
static_assert(sizeof(parm_emi_scan_t) == 488 && offsetof(parm_emi_scan_t, curIndex) == 480 &&
                  offsetof(parm_emi_scan_t, preRange) == 481,
              "stored record");

struct emi_det_t {
  float dwell;      // s
  uint8_t detType;  // EMI detector kind
  uint8_t limit;    // limit line compared, 0 .. 5
};
static_assert(sizeof(emi_det_t) == 8 && offsetof(emi_det_t, detType) == 4 && offsetof(emi_det_t, limit) == 5,
              "stored record");

struct parm_emi_meas_det_t {
  emi_det_t det[EMI_DET_NUM];
  uint8_t curIndex;
};
static_assert(sizeof(parm_emi_meas_det_t) == 28 && offsetof(parm_emi_meas_det_t, curIndex) == 24, "stored record");

// The measure setup, 592 bytes at offset 160 of the EMI measurement record.
struct parm_emi_meas_set_t {
  bool isDefault;  // the record was defaulted and no scan has been started since
  bool isCISPR;
  bool limitFreqType;  // limit interpolation: 1 linear, 0 logarithmic frequency
  uint8_t measType;    // EMIMeasType_t
  parm_emi_meter_t meter;
  parm_emi_signal_t signal;
  parm_emi_scan_t scan;
  parm_emi_meas_det_t measDet;
  uint8_t sequence;  // EMIScanSequence_t
  uint8_t pad[3];
};
// Offsets from the measure setup; the EMI record adds 496.
static_assert(sizeof(parm_emi_meas_set_t) == 592 && offsetof(parm_emi_meas_set_t, isCISPR) == 1 &&
                  offsetof(parm_emi_meas_set_t, limitFreqType) == 2 && offsetof(parm_emi_meas_set_t, measType) == 3 &&
                  offsetof(parm_emi_meas_set_t, meter) == 4 && offsetof(parm_emi_meas_set_t, signal) == 56 &&
                  offsetof(parm_emi_meas_set_t, scan) == 72 && offsetof(parm_emi_meas_set_t, measDet) == 560 &&
                  offsetof(parm_emi_meas_set_t, sequence) == 588,
              "stored record");

// The enabled scan ranges in scan order with their totals; entries beyond count are not meaningful.
// Also carried in the EMI engine's result.
struct emi_sw_info_t {
  uint8_t count;
  int32_t cur_idx;  // position of the range being scanned (the engine's)
  int32_t index[EMI_RANGE_NUM];
  uint32_t points[EMI_RANGE_NUM];
  uint32_t all_pts;
  double rbw[EMI_RANGE_NUM];
  double start[EMI_RANGE_NUM];
  double stop[EMI_RANGE_NUM];
  double min_start;
  double max_stop;
  double time[EMI_RANGE_NUM];
  uint8_t att[EMI_RANGE_NUM];
  bool isPreampt[EMI_RANGE_NUM];
  double sw_times;
};

// Five detector levels in dBm, indexed by the EMI detector kind; minus infinity: not measured.
struct emi_point_data_t {
  float peak, qp, eavg, avg, neg;

  void init();
  float& at(uint8_t kind) { return (&peak)[kind < 5 ? kind : 0]; }
  float at(uint8_t kind) const { return (&peak)[kind < 5 ? kind : 0]; }
};
static_assert(sizeof(emi_point_data_t) == 20 && offsetof(emi_point_data_t, neg) == 16, "five floats");

// Levels and their limit deltas (dB, positive beyond the limit).
struct emi_point_t {
  emi_point_data_t base;
  emi_point_data_t delta;

  void init() {
    base.init();
    delta.init();
  }
};

inline void emi_point_data_t::init() { peak = qp = eavg = avg = neg = -__builtin_inff(); }
