// parm_rtsa_bw: the bandwidth object of the real-time mode. In place of a free RBW it offers six RBW
// choices, each a fixed ratio of span to RBW that the FPGA device applies (span / 400, 200, 100, 50, 25,
// 12.5 for choice 0 .. 5), and six FFT windows; the RBW text shows the RBW the device derives for the
// current span, choice and window.
//
// The device belongs to the acquisition side, which links this library for the window mapping; the RBW
// therefore reaches this object through a preview source that the program sets to the device (tests set
// a stand-in). Without a source the RBW reads 0 Hz, as a device without real-time support reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "method/math/window.h"
#include "parameter/base/parm_bw.h"
#include "parameter/mode_records/mode_layout.h"

constexpr uint8_t RTSA_RBW_NUM = 6;  // RBW choices
constexpr uint8_t RTSA_WND_NUM = 6;  // FFT windows

// The real-time RBW in Hz the device derives for a span (start and stop in Hz), an RBW choice and a window.
using parm_rt_rbw_source_t = std::function<double(double start, double stop, uint8_t rbw_idx, uint8_t wnd)>;

class parm_rtsa_bw : public parm_bw {
 public:
  // Both the RBW choice and the window start from choice 0 whenever the mode's objects are built.
  explicit parm_rtsa_bw(parm_rtsa_bw_t* p);
  ~parm_rtsa_bw() override;

  // The common texts, then the RBW text and short text from the device's preview.
  void update_str() override;

  // Above the last choice: the last. Each returns the choice stored.
  uint8_t set_rbw_idx(uint8_t i);
  uint8_t set_bw_filter(uint8_t w);
  // The automatic choice takes get_base_bw().
  bool set_bw_auto(bool on);
  // An RBW typed in Hz: the choice whose RBW for the current span and window lies nearest to it (the
  // rectangular window has the first choice alone). 0, -169 when hz lies outside the choices' RBWs (out
  // then receives the RBW text), -22 for a value that is not a number or without the device's RBWs.
  int set_rbw_near(double hz, std::string* out = nullptr);
  // Keypad twin: the automatic choice goes off first.
  static int set_rbw_near(void* obj, double hz, std::string* out);
  // The automatic RBW choice: always choice 0.
  uint8_t get_base_bw() const { return 0; }
  bool* get_auto_rbw() { return &pdata->AutoRBW; }
  uint8_t* get_rbw_idx() { return &pdata->rbw_idx; }
  uint8_t* get_bw_filter() { return &pdata->filter; }

  // The window of a filter kind: 0 Gauss, 1 flat-top, 2 Blackman-Harris, 3 rectangular, 4 Hann,
  // 5 Kaiser; any other kind is the flat-top window.
  static mat::window::type_t wnd_type_conver(uint8_t w);

  static void set_rt_rbw_source(parm_rt_rbw_source_t source);
  static bool has_rt_rbw_source();

  parm_rtsa_bw_t* pdata;
};
