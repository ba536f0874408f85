// parm_rtsa_marker: the markers of the real-time mode: the ten SA markers of the spectrum views, and ten
// markers of the power-versus-time (PvT) chart with their own current marker, types, references, levels
// and texts, placed on the 900-point PvT trace of every result.
//
// PvT marker times are seconds from the start of the acquisition. Index arguments: -1 (any negative
// value) means the current PvT marker, others and stored references are taken modulo the PvT marker
// count. Setters return 0, -169 for a clamped level, or -22 for a value they refuse (nothing changes).
#pragma once

#include <cstdint>
#include <string>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_marker.h"

struct mtd_rtsa_result_t;

class parm_rtsa_marker : public parm_sa_marker {
 public:
  explicit parm_rtsa_marker(parm_rtsa_marker_t* p);
  ~parm_rtsa_marker() override;

  void variables_init() override;
  void update_str() override;

  void set_pvt_cur(uint8_t sel);
  // Closed, normal, delta or fixed (0 .. 3; other types are ignored). A marker that opens is put in the
  // middle of the PvT axis; a delta whose reference is closed makes the reference a fixed marker at its
  // own time; a fixed marker takes its level from the next result.
  void set_pvt_type(uint8_t type, int8_t idx);
  // Makes the current marker a delta to ref (a closed ref becomes fixed where the current marker is).
  void set_pvt_ref_mk(uint8_t ref);
  void set_pvt_close_all();
  // A time (no range); -22 when not finite.
  int set_pvt_x_real(double sec, int8_t idx);
  // A level: -627.6 .. 457.6 dBm when finite (+infinity: no level fixed yet); -22 for not a number.
  int set_pvt_y_real(double dbm, int8_t idx);
  // Releases the level: the next result fixes it again.
  void set_pvt_y_inv(int8_t idx);
  // User entries on the current marker, relative to the reference for a delta; -22 when not finite.
  int set_pvt_x_val(double sec, std::string* out = nullptr);
  int set_pvt_y_val(double dbm, std::string* out = nullptr);
  std::string pvt_x_arg_to_str(uint8_t idx);
  std::string pvt_y_arg_to_str(uint8_t idx, double y);
  // Places every open PvT marker on the result's PvT trace, over the acquisition time in force.
  void cal_pvt_marker(const mtd_rtsa_result_t* r);

  // Keypad and knob twins on the current PvT marker.
  static int set_pvt_x_arg_dirkey(void* obj, uint32_t key);
  static int set_pvt_y_arg_dirkey(void* obj, uint32_t key);
  static int set_pvt_x_val(void* obj, double sec, std::string* out);
  static int set_pvt_y_val(void* obj, double dbm, std::string* out);

  const std::string& get_pvt_x_str() const { return str_pvt_x_arg; }
  const std::string& get_pvt_y_str() const { return str_pvt_y_arg; }
  uint8_t get_pvt_cur() const { return ppvt_marker->curMarker; }
  uint8_t get_pvt_num() const;

  // The SA marker bounds, then the common bounds of the PvT markers (ten markers, six traces).
  static void check_variable(parm_rtsa_marker_t* p);
  static void default_variable(parm_rtsa_marker_t* p);
  // The RTSA marker object last built, null when none.
  static parm_rtsa_marker* getInstance() { return prtInstance; }

  run_marker* ppvt_run_cur = nullptr;
  run_marker pvt_run_list[MARKER_MAX];
  parm_marker_t* ppvt_marker;
  MkSetData_t* ppvt_mrk_list;
  MkSetData_t* ppvt_mrk_cur = nullptr;
  parm_rtsa_marker_t* pdata;

 private:
  uint8_t pvt_pick(int8_t idx) const;
  uint8_t pvt_ref(uint8_t idx) const { return static_cast<uint8_t>(ppvt_mrk_list[idx].ref_mk % get_pvt_num()); }
  void bind_cur();
  // Makes ref a fixed marker where idx is, with idx's read-out, keeping ref's own reference.
  void pvt_fix_copy(uint8_t ref, uint8_t idx, float level);

  std::string str_pvt_x_arg, str_pvt_y_arg;
  static parm_rtsa_marker* prtInstance;
};
