// The fixture of the EMI menus and tables: the mode-window fixture switched to EMI (its parameter objects
// built over the EMI record), with helpers for the EMI objects and for the signal list.
#pragma once

#include <cmath>
#include <memory>

#include "lvgl_additions/lv_btnbox.h"
#include "mode_fixture.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_keypad.h"

namespace emimenut {

class menus_t : public modet::mode_t {
 public:
  void SetUp() override {
    modet::mode_t::SetUp();
    sys->mode_switch(EMI);
    sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    parm_base::clear_update(true);
    drain();
    sig()->sel_del_type(DEL_ALL);
    sig()->set_update(0);
  }
  void TearDown() override {
    dialog_keypad::keypad_close(false);
    lv_btnbox_close_all();
    delete dialog_confirm::get_instance();
    modet::mode_t::TearDown();
  }

  emi_record_t& emi() { return rec(sys->app_parm->parm_EMI); }
  static parm_emi_measure* meas() { return parm_emi_measure::getInstance(); }
  static parm_emi_signal* sig() { return meas()->m_signal; }
  static parm_emi_scan* scan() { return meas()->m_scan; }
  static parm_emi_re_meas* dets() { return meas()->m_meas; }

  // Appends a signal at f Hz whose three slots hold levels lv[s] in every detector field and deltas
  // dl[s] (NaN: not measured).
  static void add_signal(double f, const float lv[3], const float dl[3]) {
    emi_point_t p[EMI_DET_NUM];
    for (uint8_t s = 0; s < EMI_DET_NUM; s++) {
      p[s].init();
      for (uint8_t k = 0; k < 5; k++) {
        if (!std::isnan(lv[s])) p[s].base.at(k) = lv[s];
        if (!std::isnan(dl[s])) p[s].delta.at(k) = dl[s];
      }
    }
    ASSERT_GE(sig()->addSig(f, lv[0], p, 0), 0);
  }
  static void add_signals(int n) {
    const float lv[3] = {-40, -50, -60}, dl[3] = {2, -3, NAN};
    for (int i = 0; i < n; i++) add_signal(100e6 + 1e6 * i, lv, dl);
  }
};

}  // namespace emimenut
