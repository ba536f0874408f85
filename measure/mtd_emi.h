// mtd_emi: the engine of the EMI receiver mode.
//
// It works on its private copy of the EMI mode record and runs one of three run modes: a frequency scan
// over the enabled scan ranges laid end to end (optionally followed by a signal search and the final
// measurement of the signals found or listed), the receiver meter at one frequency, and one measurement
// at the current marker. Scan traces are built range by range in the working frame; point measurements
// read the detector outputs of one dwell. Every result is an mtd_emi_result published under a try-lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "measure/mtd_meas.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_limit.h"
#include "parameter/base/parm_point.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/mode_records/mode_records.h"
#include "parameter/mode_records/param_emi.h"

class mtd_emi : public mtd_meas {
 public:
  // Kinds of a point configuration.
  enum SINGLE_TYPE : uint8_t {
    CONT_METER = 0,    // the meter, reading every point
    SINGLE_METER = 1,  // the meter, one reading
    MARKER = 2,        // the marker measurement
    SINGNAL = 3,       // a final measurement
  };

  // The engine of the process: the live EMI record of the parameter block, the process's device and
  // calibration object.
  explicit mtd_emi(parm_system* parm);
  // The engine on a given device and calibration object, started with the given EMI record (the
  // simulated instrument in tests and benchmarks).
  mtd_emi(const param_EMI_t& rec, fpga_dev* dev, CCalFile* cal);
  ~mtd_emi() override;

  // The meter's run state in meter mode, else the scan's.
  MEAS::STATE get_run_state() override;
  void thread_handler() override;
  // The base rule; a resume is then reported to the GUI thread (message 22).
  MEAS::STATE thread_state_deal(MEAS::STATE cur, MEAS::STATE next) override;
  // The scan configuration of the current range.
  void fpga_parm_update() override;
  // A point configuration at freq: true when the reading comes once per complete frame.
  bool fpga_parm_update(double freq, double dwell, det_state_t det, double rbw, uint8_t att, bool preamp,
                        SINGLE_TYPE kind);
  bool save_result() override;
  void save_param() override;
  // 13: the meter's run state (stops the scan), 23: reset the meter maxima at the next reading.
  int msg_deal_mode(sync_msg_t* msg) override;
  // The n newest stream points of the current range into the scan traces; true when the scan completed.
  bool calculate_trace(fpga_frame_t* f, trace_frame_t* w, size_t n) override;
  bool mtd_trigger_valid() override;

  void init();

  // ---- the passes of the measurement loop ---------------------------------------------------------
  void data_deal_scan(bool& meter_enable, bool& reset);
  void data_deal_meter(bool& meter_enable, bool& reset);
  void data_deal_marker(bool& meter_enable, bool& reset);
  // One scan step; true when the whole scan completed.
  bool scan_deal(fpga_frame_t* f, trace_frame_t* w, bool scan_only);
  // The single scan or meter measurement of the run mode has ended (the mode's run state stopped after it):
  // what is published now is that whole measurement.
  bool single_ended() const;
  // One search step: a signal index, 1001 (the previous signal is not stored yet) or negative (none).
  int search_deal(bool search_only);
  void measure_deal(int index);
  // The final measurement of one signal per call.
  void points_deal(int index);
  void single_point_deal(double freq, uint32_t idx, double rbw, uint8_t att, bool preamp);
  // The levels of the detectors in det over the n stream points that end at the frame's point index.
  void fpga_ToPoint(emi_point_data_t* point, det_state_t det, uint32_t n);
  void meter_max_update();
  // Moves to the next enabled range.
  void get_sw_range();
  // The measure setup was defaulted: the scan traces hold no level until the next scan. The first
  // publication after it is followed by message 26 to the GUI thread.
  void drop_scan();
  void sig_var_update();
  // The enabled ranges of a table in index order, with their calibration and corrections.
  void updateScanInfo(const parm_emi_scan_t& table);
  void updateCorr();

  // ---- detector readers --------------------------------------------------------------------------
  // The reader of an EMI detector kind; null for any other kind.
  static sample_getter_t fpga_data_get_func(uint8_t kind);
  static float fpga_data_get_emi_pos(const sample_data_t& s);
  static float fpga_data_get_emi_qp(const sample_data_t& s);
  static float fpga_data_get_emi_eavg(const sample_data_t& s);
  static float fpga_data_get_emi_avg(const sample_data_t& s);
  static float fpga_data_get_emi_neg(const sample_data_t& s);

  // The level in dBm of a detector output v (volts) at the impedance z (ohm): minus infinity for 0.
  static float level_of(double v, double z);
  // The detector set of the kinds of n EMI detectors.
  static det_state_t det_set_of(const uint8_t* kinds, uint32_t n);

  // ---- peak search across ranges (any thread; pure) -----------------------------------------------
  using mtd_meas::peak_calculate;
  // Peak search in the window [start, stop] of a scan trace d of n points whose ranges lie end to end as
  // in sw; header gives the trace's other settings. At most 20 peaks, strongest first.
  static void peak_calculate(const float* d, uint32_t n, mtd_peak_t* result, const mtd_info_t& header,
                             parm_peak_t s, const emi_sw_info_t& sw, double start, double stop);

  // Read access for tests.
  const emi_engine_view_t& emi() const { return view; }
  MEAS::STATE meter_state() const { return state_run_mtr.load(); }
  // The run mode of the record the engine measures with (SW_EMI_SCAN, SW_EMI_METER, SW_EMI_MARKER). Any thread.
  uint8_t run_mode() const { return mode_.load(); }

 protected:
  // A restored trace is shown until a scan writes over it: whether it takes scans stays the setting of
  // its record (a trace recalled from a file comes with updating off), not the load's. A trace that
  // takes scans is not restored once this engine has scanned: its own scan is newer than the store.
  void msg_load_trace(const uint8_t* data) override;

  uint32_t swOnceFlag = 0;       // range frames completed in this scan or hold cycle
  emi_point_data_t m_max_meter;  // meter maxima
  emi_point_data_t m_sig_dBbuf;  // levels of the last point measurement
  float zerospan_cal_dB = 0;     // calibration at the frequency of the last point configuration
  det_state_t single_meas_dector;
  double single_meas_dwtime = 0;
  det_state_t meter_meas_dector;
  double meter_meas_dwtime = 0;
  bool meter_deal_complete = false;  // the meter reads once per complete frame
  mtd_emi_result m_res_buf;           // the published record
  mtd_emi_rst_info_t m_rst_info{};    // result flags being built
  param_EMI_t* m_emi_t = nullptr;     // the private copy of the EMI record
  scan_range_data_t m_local_sw_range{};
  parm_emi_scan_t m_local_scan_t{};
  int32_t m_sw_index = -1;
  uint8_t m_range_idx = 0;
  emi_sw_info_t m_sw_info{};
  emi_sw_info_t m_sw_info_bk{};
  bool scan_enable = false;
  bool scanned_ = false;  // scan points were taken since the engine was built
  std::atomic<MEAS::STATE> state_run_mtr{MEAS::CONTINUE};  // read by the GUI thread
  bool is_meter_max_update = false;
  bool scan_completed = false;
  uint32_t sig_cnt = 0, sig_idx = 0, sig_search_cnt = 0, sig_measd_cnt = 0;
  mtd_emi_result sig_rst;  // the snapshot searches work on
  // The search reads its own copies (the record, the limit lines' points taken when it begins) and hands
  // each signal it finds to the GUI thread, which enters it into the list: the step ends with the index
  // the list gave it. The message waits here until the queue took it.
  pt_ll_copy search_lines_[LIMIT_LINE_MAX];
  emi_search_in search_in_;
  sync_msg_t found_msg_;
  uint32_t found_seq_ = 0;
  bool found_pending_ = false;
  bool found_sent_ = false;
  emi_engine_view_t view{};

 private:
  void construct(const param_EMI_t& rec);
  // The detector sets and dwell times of the final measurement and the meter.
  void update_det_sets();
  // The first enabled range of the table, 4 when none is.
  uint8_t first_range() const;
  // The frame's point read after a point configuration until it completes or a control message waits.
  void wait_point_frame();
  // Ends the final measurement.
  void stop_sig_meas();
  // The limit lines' points for a search, copied from the measure setup.
  void take_search_lines();
  // The scan pass while paused.
  void scan_paused();
  // Whether the engine judges the scan's trigger itself, on a range's whole frame: a video trigger over a
  // range (at one frequency the FPGA applies it).
  bool trigger_judged_at_frame_end() const;

  // Waits until the GUI thread took the last publication (or a control message waits); bounded.
  void wait_taken();
  // Publishes a result the GUI thread's lock held up; false while it still waits for the lock.
  bool publish_held();
  void refresh_view();
  // One pass of the measurement loop.
  void loop_pass();

  bool reset_flag_ = true;    // parameters changed: rebuild detector sets and reconfigure
  bool meter_enable_ = true;  // reconfigure the meter at its next pass
  bool marker_pending_ = false;  // a marker result waits for publication
  bool drop_unannounced_ = false;  // the scan was dropped and no publication has shown it yet
  std::atomic<uint8_t> mode_{SW_EMI_METER};  // the run mode, read by the GUI thread
  // Set by the destructor: the waits of a point measurement end, so that the thread is cancelled at
  // its loop's cancellation point.
  std::atomic<bool> stopping_{false};
};
