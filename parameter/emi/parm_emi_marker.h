// parm_emi_marker: the six markers of the EMI scan, read off a scan whose points lie range by range;
// the transfers between a marker, the meter and the signal list; the marker measurement, which keeps for
// each final-measurement detector its level and limit delta at the current marker, shown in the
// marker-measure window and kept across restarts in "emi_mkr_meas.csv"; and the knob steps the EMI
// frequency keys share with the markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "parameter/base/parm_marker.h"
#include "parameter/mode_records/mode_layout.h"

struct mtd_emi_result;
class parm_emi_measure;

// The marker measurement: per final-detector position only the field of that detector's kind is written.
struct emi_mkr_meas_t {
  double freq;  // Hz
  emi_point_t data[EMI_DET_NUM];
  bool isMeas;  // a measurement is held
};

class parm_emi_marker : public parm_marker {
 public:
  explicit parm_emi_marker(emi_record_t* rec);
  ~parm_emi_marker() override;

  static parm_emi_marker* getInstance() { return m_pInstance; }

  void variables_init() override;
  void set_ref_tr(uint8_t tr, int8_t idx) override;
  // rst is the head of an mtd_emi_result (the EMI window's result buffer). 0, or -22 without a result.
  int cal_marker(mtd_result_t* rst) override;
  void get_meas_x(double* min, double* max, uint32_t* pts, uint8_t* x_type, uint8_t idx) override;
  const float* get_result_x(const mtd_result_t* rst, double* min, double* max, uint32_t* pts, uint8_t idx) override;

  // 0 marker to list, 1 measured marker to list, 2 meter to marker, 3 marker to meter, 4 meter frequency
  // into the selected signal, 5 meter to list; the result of the operation, 0 when nothing happens.
  int set_mrk_to(uint8_t transfer);
  bool set_meas_wnd(bool on);
  void meas_marker(const mtd_emi_result* rst, parm_emi_measure* meas);
  void meas_discard(int8_t base_pos, int8_t delta_pos);
  // Forgets the marker measurement and deletes its file.
  void meas_clear();
  // Forgets the levels and deltas measured (the marker left their frequency); the window shows dashes.
  void meas_forget();
  // A marker measurement was asked for at the current marker: that marker moved before its result arrives
  // makes the result another frequency's, and meas_marker then takes none of it.
  void meas_asked();
  const emi_mkr_meas_t& meas_data() const { return m_meas_data; }
  // Whether the marker measurement held belongs to frequency f (Hz).
  bool meas_at(double f) const;

  static int set_freq_dirkey(void* obj, uint32_t key);
  static double freq_dirkey_step_rule(double x, uint32_t key);
  // The steps at frequency f (Hz): step_pts the point spacing of the first enabled range holding f, or a
  // 200th of the display window outside every range; step_span a tenth of the window, at least the point
  // spacing. Both 0 without the frequency or the scan object.
  static void cal_step(double f, double* step_pts, double* step_span);
  // The point of f in the scan (truncated), all_pts - 1 at most; -1 outside every range.
  static int32_t get_pos_in_sw(double f, const emi_sw_info_t& info);
  // Remote: the meter frequency into signal n (1-based). obj: this object.
  static int meter_replace_sig(void* obj, double n);
  static int set_mrk_to(void* obj, double transfer);
  static int set_meas_wnd(void* obj, double on);
  static double get_meas_wnd(void* obj);
  // The command-row twins (communication/parm_emi_twins.cpp): the transfers 0, 1, 2, 3 and 5 of
  // set_mrk_to, and the marker-measurement window switch.
  static int marker_to_list(void* obj, double value);
  static int markerMeas_to_list(void* obj, double value);
  static int meter_to_marker(void* obj, double value);
  static int marker_to_meter(void* obj, double value);
  static int meter_to_list(void* obj, double value);
  static int show_meas_wnd(void* obj, double on);
  static double get_meas_wnd_state(void* obj);

  static std::string mkr_meas_path();
  // The marker measurement into path, copied now (where the caller guards it) and posted to the disk
  // writer, which replaces the file whole: 0 once posted, or -22 for a null object or path (nothing is
  // posted). The write's result goes to done on the writer's thread, and a failure to the process log.
  [[nodiscard]] static int save_mkr_data(const char* path, void* obj, std::function<void(int)> done = nullptr);
  [[nodiscard]] static int load_mkr_data(const char* path, void* obj);

  // The common marker keys, then "marker_window:".
  [[nodiscard]] static int save_state(FILE* fp, const parm_emi_marker_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_emi_marker_t* rec);
  static void check_variable(parm_emi_marker_t* rec);

  parm_emi_marker_t* m_mkr_t;
  parm_emi_meas_set_t* m_meas_set_t;

 protected:
  void set_close_all_extra() override;
  void set_x_extra(double x, uint8_t idx) override;

 private:
  // The marker a measurement read back from its file belongs to.
  uint8_t kept_meas_marker() const;
  emi_record_t* m_emiParm;
  emi_mkr_meas_t m_meas_data{};
  // The marker the measurement held was taken at: only its move forgets the levels.
  uint8_t m_meas_mkr = 0;
  bool m_meas_pending = false;        // a marker measurement asked for, its result not yet taken
  bool m_moved_while_pending = false;  // the marker asked for moved since
  uint8_t m_asked_mkr = 0;             // the marker asked for, and its frequency then (Hz)
  double m_asked_at = 0;
  emi_point_t m_mk_pt[EMI_DET_NUM];
  emi_sw_info_t m_rstsw_info{};
  std::unique_ptr<float[]> m_ampt_dbm;  // 3 traces of 40001 points, trace after trace
  static parm_emi_marker* m_pInstance;
};
