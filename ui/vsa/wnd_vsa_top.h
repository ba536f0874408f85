// The parameter bar of the VSA mode window: the mode name and modulation format, the run-mode button, and
// the centre frequency, span, symbol count and symbol rate. The framework's bar owns the layout and the
// refresh; this class supplies the values.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/base/wnd_mode_top.h"

class param_vsa_meas;
struct param_VSA_t;

class wnd_vsa_top : public wnd_mode_top {
 public:
  explicit wnd_vsa_top(wnd_mode* mode_wnd);
  ~wnd_vsa_top() override;

  void param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) override;
  // The text of column c, row r as shown (label and value).
  std::string cell_text(uint32_t c, uint32_t r) const;
  std::string title_text() const;

 private:
  param_VSA_t* param_vsa = nullptr;
  param_vsa_meas* meas_cls = nullptr;
};
