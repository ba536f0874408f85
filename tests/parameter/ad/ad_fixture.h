// The AD mode built by the system parameter object on its default record: the eight AD objects over the
// live block's AD record, wired as a mode change wires them.
#pragma once

#include <memory>
#include <string>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_modes.h"
#include "tests/parameter/base/test_parm_freq_fixture.h"
#include "tests/parameter/parm_system/parm_system_fixture.h"

class AdMode : public ParmSystem {
 protected:
  void SetUp() override {
    ParmSystem::SetUp();
    config("DEV_NAME KRAX-SIM\n");
    s_ = make();
    enter(AD);
  }

  // Switches the live block to a mode and builds its objects, as the GUI thread does on event 4.
  void enter(MODE m) {
    s_->mode_switch(m);
    s_->parameter_init_mode();
    parm_base::event_clear(~0ull);
  }

  // Rebuilds the AD objects over the live record (a preset, a recalled state).
  void rebuild() { enter(AD); }

  ad_record_t& ad() { return rec(s_->app_parm->parm_AD); }
  parm_ad_freq* freq() { return dynamic_cast<parm_ad_freq*>(s_->freq); }
  parm_ad_ampt* ampt() { return dynamic_cast<parm_ad_ampt*>(s_->ampt); }
  parm_ad_bw* bw() { return dynamic_cast<parm_ad_bw*>(s_->bw); }
  parm_ad_sw* sw() { return dynamic_cast<parm_ad_sw*>(s_->sw); }
  parm_ad_trace* trace() { return dynamic_cast<parm_ad_trace*>(s_->trace); }
  parm_ad_marker* marker() { return dynamic_cast<parm_ad_marker*>(s_->marker); }
  parm_ad_meas* meas() { return dynamic_cast<parm_ad_meas*>(s_->meas); }

  // Selects the measurement type as the window does (the common selection) and refreshes the scale texts.
  void select(uint8_t type) {
    meas()->measure_select(type);
    ampt()->update_str();
  }

  parm_system* s_ = nullptr;
};
