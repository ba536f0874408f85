// The screen's readers of settings on the GUI pass: the mode window's refresh and the status panel, while
// another client writes or copies the same settings under the model's lock on a thread of its own.
// ThreadSanitizer reports a GUI-side access without the lock even when the values come out right.
#include <gtest/gtest.h>

#include <string>

#include "desk_fixture.h"
#include "hardware/dev_disk.h"
#include "hardware/dev_snd.h"
#include "parameter/base/parm_trace.h"
#include "parameter/sa/parm_sa_trace.h"
#include "ui/base/wnd_trace_top.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace test_desk_readers {

using Readers = deskt::quiet_desk_t;

// The trace table of the open mode's top bar.
wnd_trace_top* trace_top() {
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  if (auto* sa = dynamic_cast<wnd_spectrum*>(w)) return dynamic_cast<wnd_trace_top*>(sa->wnd_top);
  if (auto* rt = dynamic_cast<wnd_rtsa*>(w)) return dynamic_cast<wnd_trace_top*>(rt->wnd_top);
  return nullptr;
}

// A client changes the traces' type, activity and math (as ":TRACe:TYPE" and its neighbours do) while
// the GUI passes run the refresh timer over the trace table, in each mode with one; once the client has
// ended, the table shows the type it left.
TEST_F(Readers, TheTraceTableRefreshMeetsRemoteTraceSetters) {
  for (MODE m : {SA, RTSA}) {
    SCOPED_TRACE(m == SA ? "SA" : "RTSA");
    sys->mode_switch(m);
    open_mode();
    ASSERT_NE(trace_top(), nullptr);
    {
      auto client = remote_client([this](int i) {
        parm_trace* t = sys->trace;
        if (!t) return;
        t->type_select(uint8_t(i % 4), 1);
        (void)t->set_active(i % 3 != 0, 2);
        if (auto* sa = dynamic_cast<parm_sa_trace*>(t))
          sa->trace_math_func(i % 2 ? TRACE_MATH_LOG_OFS : TRACE_MATH_OFF, 3);
      });
      passes(100);  // five runs of the refresh timer
    }
    {
      std::lock_guard model(parm_model_lock());
      sys->trace->type_select(TRACE_TYPE_MAX, 1);
    }
    passes(21);
    wnd_trace_top* top = trace_top();
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(lv_label_get_text(top->get_lab_typ(1)), "M");
  }
}

// The state save copies the settings block on another thread while the status panel's refresh (the
// refresh timer's first part, run here back to back) writes the devices' state into it (volume,
// backlight, network); the block then holds the volume set.
TEST_F(Readers, TheStatusPanelRefreshMeetsTheStateSave) {
  open_mode();
  ASSERT_EQ(dev::snd::set_volume(37), 0);
  auto disk = dev_disk::get_disk(0);
  ASSERT_TRUE(disk);
  const std::string path = disk->path + "/readers.sta";
  {
    // The state save, and between two of them copies of the block as the save takes it.
    auto client = remote_client([&](int i) {
      if (i % 16 == 0) (void)parm_system::save_state(path);
      else (void)sys->sys_copy();
    });
    for (int k = 0; k < 300; k++) desk->sta_panel_refresh();
  }
  EXPECT_EQ(sys->sys_copy().snd_vol, 37);
}

}  // namespace test_desk_readers
