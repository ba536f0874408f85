// The system parameter object in the VSA mode, on a freshly defaulted VSA record, with its objects typed.
#pragma once

#include <cstring>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_modes.h"
#include "tests/parameter/parm_system/parm_system_fixture.h"

class VsaObjects : public ParmSystem {
 protected:
  void SetUp() override {
    ParmSystem::SetUp();
    config("DEV_NAME KRAX-SIM\n");
    s_ = make();
    s_->parameter_default_vsa(&s_->app_parm->VSA);
    enter(VSA);
  }

  // Switches the live block to a mode and builds its objects, as the GUI thread does on event 4.
  void enter(MODE m) {
    s_->mode_switch(m);
    s_->parameter_init_mode();
    parm_base::event_clear(~0ull);
  }

  // Rebuilds the VSA objects over the record as it is now.
  void rebuild() { enter(VSA); }

  vsa_record_t& record() { return rec(s_->app_parm->VSA); }
  param_vsa_meas* meas() { return dynamic_cast<param_vsa_meas*>(s_->meas); }
  param_vsa_trace* trace() { return dynamic_cast<param_vsa_trace*>(s_->trace); }
  param_vsa_marker* marker() { return dynamic_cast<param_vsa_marker*>(s_->marker); }
  param_vsa_peak* peak() { return dynamic_cast<param_vsa_peak*>(s_->peak); }

  bool record_is(const param_VSA_t& before) {
    return std::memcmp(&before, &s_->app_parm->VSA, sizeof before) == 0;
  }

  parm_system* s_ = nullptr;
};
