// parm_rtsa_trigger: the trigger of the real-time mode. Over the common trigger (type, edge, level,
// delay) it keeps the frequency-mask trigger: an upper and a lower mask, each a point list stored in its
// own point file ("FMT_rtsa_1.csv" upper, "FMT_rtsa_2.csv" lower), which masks are defined, which of them
// arms the trigger, the crossing criterion, and one pending frequency and amplitude offset that can be
// folded into a mask.
//
// The masks are stored and drawn; the acquisition takes only the common trigger fields. The lists are
// used on the GUI thread only and are not locked.
#pragma once

#include <cstdint>
#include <string>

#include "method/mtd_ll.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/mode_records/mode_layout.h"

enum : uint8_t {
  FMT_MASK_UPPER = 0,
  FMT_MASK_LOWER = 1,
  FMT_MASK_BOTH = 2,  // mask type and trigger mask only
  FMT_MASK_NUM = 2,   // masks kept
};

enum : uint8_t {
  FMT_CRIT_ENTER = 0,
  FMT_CRIT_LEAVE = 1,
  FMT_CRIT_INSIDE = 2,
  FMT_CRIT_OUTSIDE = 3,
  FMT_CRIT_ENTER_LEAVE = 4,
  FMT_CRIT_LEAVE_ENTER = 5,
};

class parm_rtsa_trigger : public parm_trigger {
 public:
  // Loads both masks from their files (a missing file leaves the mask empty) and selects the upper one.
  explicit parm_rtsa_trigger(parm_rtsa_trigger_t* p);
  ~parm_rtsa_trigger() override;

  void variables_init() override;

  // Choices clamp silently (above the last choice: the last); each requests a hardware update.
  void set_fmt_type(uint8_t index);
  void set_trig_mask(uint8_t index);
  void set_trig_criteria(uint8_t index);
  uint8_t* get_FMT_type() { return &pdata->fmt_type; }
  uint8_t* get_trig_mask() { return &pdata->trig_mask; }
  uint8_t* get_trig_criteria() { return &pdata->trig_criteria; }

  const std::string& get_FMT_save_name() const { return FMT_save_name; }
  const std::string& get_FMT_x_ofs_str() const { return str_FMT_x_ofs; }
  const std::string& get_FMT_y_ofs_str() const { return str_FMT_y_ofs; }
  uint8_t get_FMT_idx() const { return FMT_idx; }
  freq_t get_FMT_x_ofs() const { return x_ofs; }
  amp_t get_FMT_y_ofs() const { return y_ofs; }

  // 0 or 1 selects that mask for editing and shows the offsets; any other value is ignored.
  void FMT_select(uint32_t idx);
  // The pending offsets (one of each kind for both masks): Hz within ±1e11, dB within ±200. l: the mask
  // the entry is for (outside 0 .. 1: the selected one); the shown text changes only when l is the
  // selected mask. 0, -169 when clamped (out then receives the text), -22 for a value that is not a number.
  int FMT_set_x_ofs(double v, std::string* out, int8_t l);
  int FMT_set_y_ofs(double v, std::string* out, int8_t l);
  // Adds the pending offsets to every point of mask l (outside 0 .. 1: the selected one), clamped to
  // ±1e11 Hz and ±200 dBm, clears the offsets and stores the mask (sorted, at most 100 points; an empty
  // mask removes its file).
  void FMT_apply_ofs(int8_t l);
  // The mask level at f on the segment from prev to curr (linear).
  static double get_FMT_ampt(const sa_pt_t* curr, const sa_pt_t* prev, double f);

  // Keypad and knob twins on the selected mask.
  static int FMT_set_x_ofs(void* obj, double v, std::string* out);
  static int FMT_set_y_ofs(void* obj, double v, std::string* out);
  static int FMT_set_x_ofs_dirkey(void* obj, uint32_t key);
  static int FMT_set_y_ofs_dirkey(void* obj, uint32_t key);

  mtd_ll_t FMT_pt_ll[FMT_MASK_NUM];  // [0] upper, [1] lower; sa_pt_t in ascending frequency

 private:
  // The mask an offset entry addresses.
  uint8_t mask_at(int8_t l) const { return l >= 0 && l < FMT_MASK_NUM ? static_cast<uint8_t>(l) : FMT_idx; }
  void ofs_texts();

  std::string FMT_save_name;
  std::string str_FMT_x_ofs, str_FMT_y_ofs;
  uint8_t FMT_idx = FMT_MASK_UPPER;
  amp_t y_ofs = 0;   // dB
  freq_t x_ofs = 0;  // Hz
  parm_rtsa_trigger_t* pdata;
};
