// The common trace parameters: which trace is selected and, per trace, whether it is updated, shown,
// how it is formed and with which detector; the per-trace attribute record carried in every result;
// and the detector bit set of the acquisition hardware with the mappings to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "parameter/base/parm_base.h"

enum trace_type_t : uint8_t {
  TRACE_TYPE_CLEAR = 0,  // clear/write
  TRACE_TYPE_AVG = 1,
  TRACE_TYPE_MAX = 2,    // maximum hold
  TRACE_TYPE_MIN = 3,    // minimum hold
  TRACE_TYPE_NUM = 4,
};

enum det_type_t : uint8_t {
  // swept modes
  TRACE_DET_SAM = 0,
  TRACE_DET_POSI = 1,
  TRACE_DET_NEGA = 2,
  TRACE_DET_NORMAL = 3,
  TRACE_DET_AVG = 4,
  TRACE_DET_NUM = 5,
  // EMI receiver
  TRACE_DET_EMI_POSI = 0,
  TRACE_DET_EMI_QP = 1,
  TRACE_DET_EMI_EAVG = 2,
  TRACE_DET_EMI_AVG = 3,
  TRACE_DET_EMI_NEGA = 4,
  TRACE_DET_NUM_EMI = 5,
};

// Detector numbers of the acquisition hardware: bit numbers of det_state_t.
enum detector_t : uint8_t {
  DETECTOR_SAM = 0,
  DETECTOR_POSI = 1,
  DETECTOR_NEGA = 2,
  DETECTOR_NORMAL = 3,
  DETECTOR_AVG = 4,
  DETECTOR_QP = 5,
  DETECTOR_EAVG = 6,
  DETECTOR_NUM = 7,
};

// The detectors the hardware is to run.
union det_state_t {
  uint32_t all = 0;
  struct {
    uint32_t SAM : 1;
    uint32_t POS : 1;
    uint32_t NEG : 1;
    uint32_t NOR : 1;
    uint32_t AVG : 1;
    uint32_t QP : 1;
    uint32_t EAVG : 1;
    uint32_t res : 25;
  };
};
static_assert(sizeof(det_state_t) == 4, "det_state_t is one 32-bit word");

// Head of every mode trace record, followed there by trace_num parm_trace_obj.
struct parm_trace_t {
  uint8_t trace_idx;  // selected trace, below trace_num
  uint8_t trace_num;
};
static_assert(sizeof(parm_trace_t) == 2, "stored record");

struct parm_trace_obj {
  bool update;  // the trace takes new measurement results ("active")
  bool display;
  trace_type_t type;
  det_type_t det;
};
static_assert(sizeof(parm_trace_obj) == 4, "stored record");
static_assert(offsetof(parm_trace_obj, type) == 2 && offsetof(parm_trace_obj, det) == 3, "stored record");

constexpr uint8_t TRACE_MAX = 6;  // the most traces any mode has

class parm_trace : public parm_base {
 public:
  // list: the count parm_trace_obj of the mode's record
  parm_trace(parm_trace_t* rec, parm_trace_obj* list, uint8_t count);
  virtual ~parm_trace();
  parm_trace(const parm_trace&) = delete;
  parm_trace& operator=(const parm_trace&) = delete;

  static parm_trace* getInstance();
  uint8_t get_trace_num() const { return trace->trace_num; }
  uint8_t get_trace_idx() const { return trace->trace_idx; }

  // Per-trace setters: an index 0 .. trace_num - 1 other than the selected one addresses that trace,
  // any other index the selected trace.
  virtual void trace_select(uint8_t idx);
  virtual void type_select(uint8_t type, int8_t idx);
  virtual void det_select(uint8_t det, int8_t idx);
  virtual bool set_active(bool on, int8_t idx);
  bool set_display(bool on, int8_t idx);
  virtual void close_all();

  // The trace that SCPI commands address: 0 .. 5, else the selected one and -1.
  int set_scpi_trace_index(uint8_t idx);
  uint8_t scpi_trace_index() const { return traceIdx; }

  // SCPI twins: a null object gives -1, a value that is not a number -22.
  static int set_traceType(void* obj, double value);
  static int set_detType(void* obj, double value);
  static int set_active(void* obj, double value);
  static int set_display(void* obj, double value);
  static double get_traceType(void* obj);
  static double get_active(void* obj);
  static double get_display(void* obj);
  // Defined with the command tables.
  static int set_trace(void* obj, double idx);
  static double get_trace(void* obj);
  static double get_detType(void* obj);  // of the trace SCPI addresses

  static void set_det_ene(det_state_t& state, uint8_t det);
  static uint8_t get_det_type_SA(uint8_t det);
  static uint8_t get_det_type_EMI(uint8_t det);

  // State-file keys "trace_cur_idx:", "trace_num:", then per trace "trace[i]_update:",
  // "trace[i]_display:", "trace[i]_type:", "trace[i]_det:". 0, or -5 at the first key not written.
  [[nodiscard]] static int save_state(FILE* fp, const parm_trace_t* rec, const parm_trace_obj* list);
  // Reads the same keys from a state text. cap: how many parm_trace_obj the record holds; a stored count
  // above it loads cap traces and stores cap as trace_num. 0, or -5 at the first missing key.
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_trace_t* rec, parm_trace_obj* list,
                                      uint8_t cap);
  static void variable_check(parm_trace_obj* obj);
  static void variable_check(parm_trace_t* rec, parm_trace_obj* list, uint8_t count);
  static void variable_default(parm_trace_t* rec, parm_trace_obj* list, uint8_t count);

 protected:
  parm_trace_obj* trace_at(int8_t idx) const;
  template <typename F>
  static int scpi_set(void* obj, double value, F act);
  static const parm_trace_obj* scpi_obj(void* obj);

  parm_trace_t* trace;
  parm_trace_obj* trace_list;
  parm_trace_obj* trace_cur;
  uint8_t traceIdx = 0;

  static parm_trace* pInstance;
};
