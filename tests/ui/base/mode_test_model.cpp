// The mode window with a chart: a finger on the chart keeps the engine paused, and on the simulated
// instrument a centre frequency typed on the keypad reaches the swept engine and the next result shows the
// scene's tone where it belongs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "chart_fixture.h"
#include "measure/mtd_spectrum.h"
#include "mode_fixture.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_sweep.h"
#include "physics/sim/sim_model_device.h"
#include "tests/measure/sim/model_root.h"

namespace mode_test_model {
namespace {

using modet::desk_standin;
using modet::test_mode_wnd;

class ModeChart : public modet::mode_t {};

TEST_F(ModeChart, AFingerOnTheChartGetsTheRecordButNoResume) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  w.wnd_chart = new wndow_chart(lv_scr_act());
  chart_probe::panel(w.wnd_chart, lv_layer_top(), 100, 100, 500, 400);
  w.wnd_chart->set_ges_flag(GES_CTRL_HOR_MV);
  sync();

  parm_base::update_fpga();
  EXPECT_EQ(w.mtd_ctrl(), -11);
  touch({{300, 300}});
  run(10);
  for (lv_coord_t x = 302; x <= 340; x += 2) {
    touch({lv_point_t{x, 300}});
    run(10);
    w.mtd_ctrl();
  }
  ASSERT_TRUE(w.wnd_chart->is_touching());
  for (int t = 0; t < 200; t += 5) {
    touch({lv_point_t{340, 300}});
    run(5);
    w.mtd_ctrl();
  }
  const auto m = drain();
  int records = 0, resumes = 0;
  for (const auto& q : m) {
    records += q.type == SYNC_MSG_PARAM;
    resumes += q.type == SYNC_MSG_RUN_STATE && q.b0 == MEAS::RESUME;
  }
  EXPECT_EQ(records, 1);
  EXPECT_EQ(resumes, 0);
  lift();
  run(20);
  EXPECT_FALSE(w.wnd_chart->is_touching());
}

// ---- on the simulated instrument -------------------------------------------------------------------------

// The SA window of the test: the swept engine on the simulated instrument, a chart and the centre-frequency
// item on the first page.
class sa_model_wnd : public test_mode_wnd {
 public:
  sa_model_wnd(wnd_base* parent, fpga_dev* dev, CCalFile* cal)
      : test_mode_wnd(parent, sizeof(mtd_spec_result_t)), dev_(dev), cal_(cal) {
    build();
    wnd_chart = new wndow_chart(middle_panel);
    wnd_chart->build(-1);
  }
  lv_obj_t* menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) override {
    page->panel = menu_panel_base_build(parent);
    page->items.push_back(new menu_item(page->panel, &center_name, &wnd_mode::item_freq_center_clicked_cb, this,
                                        &window::parm_sys.load()->freq->str_center));
    return page->panel;
  }
  void load_func() override {
    mtd_meas_p = new mtdSpectrum(window::parm_sys.load()->app_parm->parm_SA, dev_, cal_);
  }

  const lg_item_t center_name{{"Center Freq"}, {}};
  fpga_dev* dev_;
  CCalFile* cal_;
};

class ModeOnModel : public modet::mode_t {
 protected:
  void SetUp() override {
    modet::mode_t::SetUp();
    std::filesystem::copy(std::filesystem::path(KRAX_ASSETS) / "run", plat::path("/run"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    (void)mtd_meas::get_fpga_dev();
    dev = sim_model_device::create(plat::path("/sim/none.json"), false, 48u << 20);  // the default scene
    cal = model_root::calibration(dev.get());
  }
  void TearDown() override {
    delete w;
    w = nullptr;
    desk.reset();
    cal.reset();
    dev.reset();
    modet::mode_t::TearDown();
  }
  // GUI passes until the window holds a whole triggered sweep starting at start; false after 30 s.
  bool passes_until_sweep_from(double start) {
    const auto until = test_wait::deadline(std::chrono::seconds(30));
    while (std::chrono::steady_clock::now() < until) {
      if (w->mtd_ctrl() == 0) w->get_mtd_data();
      run(5);
      const mtd_info_t& i = w->mtd_rst_data->info;
      if (i.set.freq.start == start && i.status.pt_idx == i.set.sweep.points && i.status.triggered) return true;
      std::this_thread::yield();
    }
    return false;
  }

  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;
  std::unique_ptr<desk_standin> desk;
  sa_model_wnd* w = nullptr;
};

TEST_F(ModeOnModel, ACentreTypedOnTheKeypadReachesTheEngineAndTheToneShows) {
  ASSERT_EQ(sys->freq->set_span(10e6), 0);
  ASSERT_EQ(sys->freq->set_center(90e6), 0);
  ASSERT_EQ(sys->sw->set_sw_pts(1001), 0);
  parm_base::clear_update(true);
  desk = std::make_unique<desk_standin>();
  w = new sa_model_wnd(desk.get(), dev.get(), cal.get());
  w->load_mode();
  ASSERT_TRUE(model_root::wait_for([] { return wnd_mode::load_pct.load() == 100; }));
  ASSERT_TRUE(passes_until_sweep_from(85e6));

  menu_item* center = w->menu_page_get(MENU_PAGE_FREQ)->items[0];
  wnd_mode::item_freq_center_clicked_cb(center, w);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  sync();
  for (const char* k : {"1", "0", "0", "MHz"}) {
    lv_obj_t* l = find_label(dialog_keypad::instance->get_wnd(), k);
    ASSERT_NE(l, nullptr) << k;
    tap_obj(lv_obj_get_parent(l));
  }
  EXPECT_DOUBLE_EQ(parm_freq::get_center(), 100e6);
  ASSERT_TRUE(passes_until_sweep_from(95e6));
  // Two sweeps more: the first may have been under way when the settings changed.
  ASSERT_TRUE(passes_until_sweep_from(95e6));

  const float* d = w->trace_s[0].data.buff;
  uint32_t peak = 0;
  for (uint32_t i = 0; i < 1001; i++)
    if (d[i] > d[peak]) peak = i;
  EXPECT_NEAR(peak, 500u, 1u);
  EXPECT_NEAR(d[peak], -20, 0.5);
  EXPECT_NEAR(w->get_max_power(100000000), -20, 0.5);
}

}  // namespace
}  // namespace mode_test_model
