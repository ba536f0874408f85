// The SA result windows on the simulated instrument, opened by the desktop: a -30 dBm tone at 1 GHz in a
// span of 500 MHz to 1.5 GHz. The screen is written to PNG and decoded again (kept beside the test for a
// person to look at); the checks read the decoded pixels where the windows' own coordinates say a fault
// would show, and the texts of the cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "method/img_enc.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "sa_model_desk.h"
#include "tests/python3_run.h"
#include "ui/spectrum/wnd_spec_meas.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace test_spec_meas_model {
namespace {

class SpecMeasOnModel : public sa_tone_desk {
 protected:
  void SetUp() override {
    sa_tone_desk::SetUp();
    show_trace_one(500e6, 1.5e9);
  }
  bool whole_sweeps(int n) {
    for (int i = 0; i < n; i++) {
      const uint64_t held = buf()->data.info.uuid;
      if (!wait_for(
              [&] {
                const mtd_info_t& s = buf()->data.info;
                return s.uuid != held && s.status.pt_idx == s.set.sweep.points && s.status.triggered;
              },
              30000))
        return false;
    }
    return true;
  }
};

TEST_F(SpecMeasOnModel, ChannelPowerShowsTheEnginesPower) {
  open_mode();
  sys->meas->measure_select(MEASURE_CHPWR);
  auto* m = dynamic_cast<parm_sa_meas*>(sys->meas);
  ASSERT_NE(m, nullptr);
  (void)m->set_chpwr_integ_BW(2e6);
  ASSERT_TRUE(whole_sweeps(3));
  auto* w = dynamic_cast<wnd_channel_power*>(win()->get_wnd_meas());
  ASSERT_NE(w, nullptr);
  lv_img_dsc_t* img = screen_png("sa_chpwr.png");
  ASSERT_NE(img, nullptr);
  const double pch = buf()->meas.chpwr.pch;
  EXPECT_NEAR(pch, -30, 0.5);
  const std::string v = lv_label_get_text(w->labs[0][1]);
  EXPECT_EQ(v, parm_ampt::power_to_string(pch, -1) + " / " + parm_base::freq_to_str(2e6, 4, 8));
  EXPECT_NEAR(std::atof(v.c_str()), -30, 0.5) << v;
  // The value cell carries drawn text: some of its pixels differ from its first one.
  lv_area_t a;
  lv_obj_get_coords(w->labs[0][1], &a);
  const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
  const uint32_t W = img->header.w;
  int inked = 0;
  for (int32_t y = a.y1; y <= a.y2; y++)
    for (int32_t x = a.x1; x <= a.x2; x++) inked += (pix[size_t(y) * W + x] & 0xFFFFFF) != (pix[size_t(a.y1) * W + a.x1] & 0xFFFFFF);
  lv_img_dsc_free(img);
  EXPECT_GT(inked, 20);
}

TEST_F(SpecMeasOnModel, SpectrumMonitorColoursTheToneAboveTheNoise) {
  open_mode();
  sys->meas->measure_select(MEASURE_SPEC_MNT);
  ASSERT_TRUE(whole_sweeps(3));
  auto* mon = dynamic_cast<wnd_spe_mon*>(win()->get_wnd_meas());
  ASSERT_NE(mon, nullptr);
  ASSERT_TRUE(std::isfinite(buf()->meas.spemon.trace[0][0]));
  lv_img_dsc_t* img = screen_png("sa_spectrum_monitor.png");
  ASSERT_NE(img, nullptr);
  const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
  const uint32_t W = img->header.w;
  lv_obj_t* o = mon->get_monitor();
  lv_area_t a;
  lv_obj_get_content_coords(o, &a);
  const lv_point_t res = mon->get_res();
  const int32_t bottom = a.y1 + res.y - 1;
  const uint32_t pts = buf()->data.info.set.sweep.points;
  ASSERT_EQ(pts, 1001u);
  const double ref = sa().ampt.base.y_attr.ref, div = sa().ampt.base.y_attr.div;
  // The palette index of the newest history value at a point, and the index of the colour drawn in
  // the middle of that point's pixels on the bottom line (-1 when it is no palette colour).
  auto expected = [&](uint32_t i) {
    const double x = 300.0 / (10 * div) * (buf()->meas.spemon.trace[0][i] - (ref - 10 * div));
    return x < 0 ? 0 : x >= 300 ? 299 : int(x);
  };
  auto drawn = [&](uint32_t i) {
    const int32_t col = a.x1 + int32_t((i + 0.5) * res.x / pts);
    const uint32_t c = pix[size_t(bottom) * W + col] & 0xFFFFFF;
    for (int k = 0; k < 300; k++)
      if ((lv_color_to32(mon->get_palette()[k]) & 0xFFFFFF) == c) return k;
    return -1;
  };
  const uint32_t tone = 500, noise = 100;  // 1 GHz and 600 MHz
  const int tone_drawn = drawn(tone), noise_drawn = drawn(noise);
  lv_img_dsc_free(img);
  EXPECT_NEAR(tone_drawn, expected(tone), 2);
  EXPECT_NEAR(noise_drawn, expected(noise), 2);
  EXPECT_GT(tone_drawn, noise_drawn + 60) << "the tone is well above the noise";
}

TEST_F(SpecMeasOnModel, PeakTableAndTraceFileShowTheTone) {
  sa().peak.base.pkTable = true;
  open_mode();
  ASSERT_TRUE(whole_sweeps(3));
  auto* tab = dynamic_cast<wnd_peaktab*>(win()->get_wnd_meas());
  ASSERT_NE(tab, nullptr);
  for (int i = 0; i < 5; i++) win()->refresh();
  const mtd_peak_point& p = win()->sa_peak->peak_data_table.table[0];
  EXPECT_NEAR(p.frequency, 1e9, 1e6 + 1) << "within one point";
  lv_img_dsc_t* img = screen_png("sa_peak_table.png");
  ASSERT_NE(img, nullptr);
  lv_img_dsc_free(img);
  EXPECT_STREQ(lv_label_get_text(tab->cell(0, 0)), "1");
  EXPECT_EQ(std::string(lv_label_get_text(tab->cell(0, 1))), parm_base::freq_to_str(p.frequency, 4, 8));
  EXPECT_EQ(std::string(lv_label_get_text(tab->cell(0, 2))), parm_ampt::power_to_string(p.power, -1));

  // A trace file of the same screen, read with Python's csv module: its highest point is the tone.
  const std::string file = dir + "/tone.csv";
  ASSERT_EQ(win()->save_measure_trace(file, 0), 0);
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
      "d=rows.index(['DATA'])\n"
      "pts=[(float(a),float(b)) for a,b in rows[d+1:]]\n"
      "x,y=max(pts,key=lambda p:p[1])\n"
      "print('%d %.0f %.1f' % (len(pts), x, y))\n";
  std::ofstream(dir + "/peak.py") << script;
  const std::string out = test_python3::output({dir + "/peak.py", file});
  unsigned n = 0;
  double x = 0, y = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%u %lf %lf", &n, &x, &y), 3) << out;
  EXPECT_EQ(n, 1001u);
  EXPECT_NEAR(x, 1e9, 1e6 + 1);
  EXPECT_NEAR(y, -30, 0.5);
}

}  // namespace
}  // namespace test_spec_meas_model
