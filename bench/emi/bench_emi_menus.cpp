// The EMI signal table and measure-setup menus on the host framebuffer: a rebuild of the signal table
// with a full list of 1001 signals (ten objects a row), with and without rendering the rows in view, and
// the build of the meter sub-menu's twelve items.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/wnd_mode/gui_scene.h"
#include "lvgl_additions/lv_fbdev.h"
#include "method/ipc.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/mode_records/mode_layout.h"
#include "platform/fb_device.h"
#include "ui/base/menu_item.h"
#include "ui/base/window.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_table_sig.h"
#include "ui/language/lg_emi.h"
#include "ui/language/lg_pack.h"

namespace {

// EMI mode with a signal list of 1001 entries and the signal table on the screen.
struct scene_t : bench_sa::base_t {
  std::unique_ptr<wnd_emi_table_sig> table;
  lv_obj_t* menu_panel = nullptr;
  std::unique_ptr<menu_item> meter_item;

  scene_t() {
    bench_sa::gui_open(*this, "/tmp/krax-bench-emi-menus-XXXXXX", EMI, 0x7e5d4b0e);
    parm_emi_signal* s = parm_emi_measure::getInstance()->m_signal;
    s->sel_del_type(DEL_ALL);
    for (uint32_t i = 0; i < EMI_SIG_MAX; i++) {
      emi_point_t p[EMI_DET_NUM];
      for (uint8_t k = 0; k < EMI_DET_NUM; k++) {
        p[k].init();
        p[k].base.peak = -40.0f - float(i % 37);
        if (i % 7) p[k].delta.peak = float(int(i % 11) - 5);
      }
      (void)s->addSig(30e6 + 1e5 * i, p[0].base.peak, p, i % 3);
    }
    lv_obj_t* scr = lv_scr_act();
    lv_obj_t* main = lv_obj_create(scr);
    lv_obj_set_size(main, 1000, 800);
    table = std::make_unique<wnd_emi_table_sig>(main);
    menu_panel = lv_obj_create(scr);
    lv_obj_set_size(menu_panel, 280, 800);
    lv_obj_set_x(menu_panel, 1000);
    meter_item = std::make_unique<menu_item>(menu_panel, lg_get_item(LG_MOD_EMI, LG_EMI_MEAS_SET, 1), nullptr, nullptr);
    lv_refr_now(nullptr);
  }
};

scene_t& scene() {
  static scene_t* s = new scene_t;  // one object for the process, like the program's
  return *s;
}

// refresh_content after a change of the list: the old rows deleted, 1001 rows of ten objects built and
// filled. Arg 1 also renders the screen, as the next display refresh does.
void BM_SigTableRebuild1001(benchmark::State& state) {
  scene_t& s = scene();
  parm_emi_signal* sig = parm_emi_measure::getInstance()->m_signal;
  for (auto _ : state) {
    sig->set_update(1);
    s.table->refresh();
    if (state.range(0)) lv_refr_now(nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = double(s.table->row_count());
}
BENCHMARK(BM_SigTableRebuild1001)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The meter sub-menu opening: its twelve items built in the pop-up (the closing is not timed).
void BM_MeterPageBuild(benchmark::State& state) {
  scene_t& s = scene();
  for (auto _ : state) {
    lv_obj_t* box = lv_obj_create(s.menu_panel);
    wnd_emi::menu_meas_meter_build(s.meter_item.get(), nullptr, box);
    benchmark::ClobberMemory();
    state.PauseTiming();
    wnd_emi::menu_meas_meter_build(s.meter_item.get(), nullptr, nullptr);
    lv_obj_del(box);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MeterPageBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
