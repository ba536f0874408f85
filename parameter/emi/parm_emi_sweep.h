// parm_emi_sweep: what the EMI engine runs. Switches the run mode between scan and meter, starts, stops,
// pauses and resumes the scan, sets scan and meter to continuous or single, and keeps the sweep time the
// top bar shows (the scan time of the enabled ranges, or the meter dwell).
#pragma once

#include <atomic>
#include <cstdint>

#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"

class parm_emi_measure;

class parm_emi_sweep : public parm_sweep {
 public:
  parm_emi_sweep(emi_record_t* rec, parm_emi_measure* meas);
  ~parm_emi_sweep() override;

  static parm_emi_sweep* getInstance() { return pInstance; }

  bool pos_overflow(int32_t pos) override;
  // Nothing while the setup is defaulted and the sequence is search only; n < 0 toggles.
  bool set_continue(int n) override;
  // Sends the run mode with its run state: a scan single or continuous as set (a single scan is awaited),
  // the meter likewise (nothing awaited).
  void set_mode_type(uint8_t mode) override;

  bool sw_start(bool start);
  bool sw_pause(bool resume);
  // The meter's run, continuous or single (a single one is awaited), in place of the scan.
  bool meter_continue(int cont);
  // Back to the meter once a scan or measurement ended or was stopped: nothing is awaited of it.
  void set_scan_stop();
  // The time in force from the run mode: the scan's time over its enabled ranges, the meter's dwell, or
  // the longest dwell of the marker measurement's detectors. Every setter of these calls it, whichever
  // changes last.
  void update_swt();

  // ---- command statics (obj: this object; -1 for a null object) --------------------------------------
  static int scan_start(void* obj, double value);
  static int clear_start(void* obj, double value);
  // The command-row twins (communication/parm_emi_twins.cpp): stop (sw_start 0), pause (sw_pause 0),
  // resume (sw_pause 1) and the meter's continuous run (meter_continue, the value truncated).
  static int scan_stop(void* obj, double value);
  static int scan_pause(void* obj, double value);
  static int scan_resume(void* obj, double value);
  static int meter_cont(void* obj, double value);

  emi_record_t* emi_param;
  std::atomic<bool> isResume{false};  // the scan runs and is not paused
  std::atomic<bool> isScan{false};    // a scan was started and not stopped
  std::atomic<bool> meter_sw_cont{true};
  parm_emi_measure* m_pMeas;

 private:
  // Sends the run mode and its run state; awaited: the start is a single one the operation-complete query
  // waits for.
  void run_mode(uint8_t mode, bool awaited);
  static parm_emi_sweep* pInstance;
};
