// The chart demo on the simulated instrument: the swept engine measures the default scene (a -20 dBm
// tone at 100 MHz), the chart shows the result with a marker on the peak and a limit line, and the
// picture written to a PNG file shows the tone where it belongs.
#include <filesystem>
#include <memory>

#include "measure/mtd_spectrum.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/test_sa_record.h"
#include "ui/examples/chart_demo.h"
#include "wnd_fixture.h"

namespace test_chart_model {
namespace {

class chart_model : public uit::wnd_t {
 protected:
  void SetUp() override {
    wnd_t::SetUp();
    const auto assets = std::filesystem::path(KRAX_ASSETS);
    std::filesystem::copy(assets / "run", plat::path("/run"), std::filesystem::copy_options::recursive);
    parm_base::msg_fd[0] = ipc_msg_get(SYNC_MSG_KEY_MTD);
    parm_base::msg_fd[1] = ipc_msg_get(SYNC_MSG_KEY_GUI);
    model_root::drain_gui();
    (void)mtd_meas::get_fpga_dev();
    dev = sim_model_device::create(plat::path("/sim/none.json"), false, 48u << 20);  // no file: default scene
    cal = model_root::calibration(dev.get());
    sa_test_opts o;
    o.start = 95e6;
    o.stop = 105e6;
    o.points = 1001;
    o.rbw = 100e3;
    engine = std::make_unique<mtdSpectrum>(sa_test_record(o), dev.get(), cal.get());
  }
  void TearDown() override {
    engine.reset();
    cal.reset();
    dev.reset();
    model_root::drain_gui();
    chart_demo_close(&demo);
    wnd_t::TearDown();
  }
  // The next whole sweep; false after 20 s.
  bool sweep() {
    return model_root::wait_for([&] {
      return engine->get_result_buff(result.get(), sizeof(mtd_spec_result_t)) == 0 &&
             result->data.info.status.pt_idx == result->data.info.set.sweep.points &&
             result->data.info.status.triggered;
    });
  }
  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;
  std::unique_ptr<mtdSpectrum> engine;
  std::unique_ptr<mtd_spec_result_t> result = std::make_unique<mtd_spec_result_t>();
  chart_demo_t demo;
};

TEST_F(chart_model, the_tone_of_the_default_scene_stands_at_100_mhz_and_minus_20_dbm) {
  ASSERT_TRUE(sweep());
  ASSERT_TRUE(sweep());
  chart_demo_open(scr, &demo);
  chart_demo_show(&demo, &result->data, -30);
  sync();
  const std::string png = dir + "/chart.png";
  ASSERT_EQ(chart_demo_png(frame.data(), 1280, 800, png.c_str()), 0);
  EXPECT_TRUE(std::filesystem::file_size(png) > 1000);

  lv_obj_t* panel = demo.chart->get_wave_panel();
  lv_obj_update_layout(panel);
  const lv_area_t p = panel->coords;
  const int w = lv_area_get_width(&p), h = lv_area_get_height(&p);
  // The highest pixel of the trace's colour, left of the marker's number (drawn in that colour too).
  lv_obj_t* mrk = demo.chart->get_mrk_obj(0);
  lv_obj_update_layout(mrk);
  const int label_x = mrk->coords.x2 - 4;
  const uint32_t yellow = window::color_yellow.full & 0xFFFFFF;
  int top_x = -1, top_y = 1 << 30;
  for (int y = p.y1; y <= p.y2 && top_x < 0; y++)
    for (int x = p.x1; x < label_x; x++)
      if (px(x, y) == yellow) {
        top_x = x, top_y = y;
        break;
      }
  ASSERT_GE(top_x, 0) << "the trace is drawn";
  EXPECT_NEAR(top_x - p.x1, w / 2, 1) << "the centre column";
  EXPECT_NEAR(top_y - p.y1, 0.1 * h, 2) << "the -20 dBm row: one division under the -10 dBm reference";

  EXPECT_NEAR(demo.mrk_list[0].x_arg, 100e6, 10e3) << "the marker on the peak";
  EXPECT_NEAR(demo.marker->run_list[0].y_val, -20, 0.5);
  EXPECT_EQ(demo.meas->limit_test_rst, LIMIT_FAIL);
  const uint32_t red = window::color_red.full & 0xFFFFFF;
  EXPECT_GT(count(lv_area_t{p.x1 + 6, p.y1 + 6, p.x1 + 120, p.y1 + 40}, red, true), 0u) << "\"Fail\" in red";

  chart_demo_show(&demo, &result->data, -10);
  sync();
  EXPECT_EQ(demo.meas->limit_test_rst, LIMIT_PASS);
  EXPECT_EQ(count(lv_area_t{p.x1 + 6, p.y1 + 6, p.x1 + 120, p.y1 + 40}, red, true), 0u);
  const uint32_t green = window::color_green.full & 0xFFFFFF;
  EXPECT_GT(count(lv_area_t{p.x1 + 6, p.y1 + 6, p.x1 + 120, p.y1 + 40}, green, true), 0u) << "\"Pass\" in green";
}

}  // namespace
}  // namespace test_chart_model
