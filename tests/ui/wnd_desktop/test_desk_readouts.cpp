// Before an engine has measured anything (a mode just entered, a preset just made) every read-out shows
// dashes: no text the screen draws reads "nan" or "inf", in any mode, measurement or view. The engines are
// held quiet, so the screen stays in that state for as long as the test looks at it; the texts are the ones
// the frame really draws (labels, table cells, the charts' own read-outs).
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/emi/parm_emi_rec.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_meas_rec.h"
#include "src/lv_private.h"
#include "ui/ad/wnd_ad.h"
#include "ui/emi/wnd_emi.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/spectrum/wnd_spectrum.h"
#include "ui/vsa/wnd_vsa.h"

namespace test_desk_readouts {
namespace {

// "nan" or "inf" as a word of its own (any case), or an infinity sign: what a figure that was never
// measured prints through a bare number format.
bool reads_unmeasured(const std::string& t) {
  std::string low;
  for (char c : t) low += char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* w : {"nan", "inf"}) {
    for (size_t at = low.find(w); at != std::string::npos; at = low.find(w, at + 1)) {
      const bool before = at > 0 && std::isalpha(static_cast<unsigned char>(low[at - 1]));
      const bool after = at + 3 < low.size() && std::isalpha(static_cast<unsigned char>(low[at + 3]));
      if (!before && !after) return true;
    }
  }
  return low.find("\xE2\x88\x9E") != std::string::npos;
}

TEST(ReadsUnmeasured, WordsNotParts) {
  for (const char* t : {"nan dB", "-inf dBm", "NaN", "Inf Hz", "12 (nan)", "\xE2\x88\x9E Hz"}) EXPECT_TRUE(reads_unmeasured(t)) << t;
  for (const char* t : {"--- dB", "Info", "Infinite", "Nano", "Channel", "Span", "Finance"}) EXPECT_FALSE(reads_unmeasured(t)) << t;
}

class ReadOuts : public deskt::quiet_desk_t {
 protected:
  void TearDown() override {
    _lv_draw_set_label_spy(nullptr, nullptr);
    quiet_desk_t::TearDown();
  }

  // Every text the whole frame draws now.
  std::vector<std::string> drawn() {
    std::vector<std::string> texts;
    for (lv_obj_t* layer : {lv_scr_act(), lv_layer_top(), lv_layer_sys()}) lv_obj_invalidate(layer);
    _lv_draw_set_label_spy([](const char* t, const lv_area_t*, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(t); },
                           &texts);
    sync();
    _lv_draw_set_label_spy(nullptr, nullptr);
    return texts;
  }

  // The frame's texts that read as an unmeasured number, noted under where.
  void look(const std::string& where) {
    passes(40);  // the windows follow a changed view on their refresh timer
    const std::vector<std::string> texts = drawn();
    EXPECT_GT(texts.size(), 20u) << where << ": the frame draws its texts";
    for (const std::string& t : texts)
      if (reads_unmeasured(t) && seen.insert(where + ": \"" + t + "\"").second) faults += where + ": \"" + t + "\"\n";
  }

  // Changes the model as a remote setter does: under its lock.
  static void model(const std::function<void()>& f) {
    std::lock_guard<parm_model_mutex> g(parm_model_lock());
    f();
  }

  std::set<std::string> seen;
  std::string faults;
};

struct mode_case_t {
  MODE mode;
  const char* name;
  std::vector<uint8_t> measures;  // the measurement numbers of the mode's meas record, or EMI's run modes
};

TEST_F(ReadOuts, NoReadOutDrawsNanOrInfBeforeAMeasurementInAnyModeOrView) {
  const mode_case_t modes[] = {
      {SA, "SA", {MEASURE_SWEPT_SA, MEASURE_CHPWR, MEASURE_TPWR, MEASURE_OBW, MEASURE_TOI, MEASURE_ACP, MEASURE_SPEC_MNT,
                  MEASURE_CNR, MEASURE_HARMONICS}},
      {RTSA, "RTSA", {MEASURE_RTSA_SPECTRUM, MEASURE_RTSA_DENSITY, MEASURE_RTSA_SPECTROGRAM,
                      MEASURE_RTSA_DENSITY_SPECTROGRAM, MEASURE_RTSA_PVT, MEASURE_RTSA_PVT_SPECTRUM,
                      MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM}},
      {VSA, "VSA", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {AD, "AD", {AD_MEAS_AM, AD_MEAS_FM}},
      {EMI, "EMI", {SW_EMI_SCAN, SW_EMI_METER, SW_EMI_MARKER}},
  };
  for (const mode_case_t& mc : modes) {
    sys->mode_switch(mc.mode);
    open_mode();
    ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
    const std::string mode = mc.name;
    look(mode + " on entry");
    for (uint8_t k : mc.measures) {
      model([&] {
        if (mc.mode == EMI) sys->sw->set_mode_type(k);
        else sys->meas->measure_select(k);
      });
      const std::string view = mode + " / measurement " + std::to_string(k);
      if (mc.mode == SA) {
        passes(40);
        auto* sa = dynamic_cast<wnd_spectrum*>(wnd_desktop::get_mode_wnd());
        ASSERT_NE(sa, nullptr);
        EXPECT_EQ(sa->get_wnd_meas_type() == WND_MEAS_NONE, k == MEASURE_SWEPT_SA) << view << ": its window shows";
      }
      look(view);
      // The markers' read-outs: a marker and a delta marker on a trace with nothing measured.
      model([&] {
        if (!sys->marker) return;
        sys->marker->set_type(MARKER_TYPE_NORMAL, 0);
        sys->marker->set_type(MARKER_TYPE_DELTA, 1);
        sys->marker->set_mkTable(true);
      });
      look(view + " with markers");
      // The measurement's own preset (its settings only; the view stays).
      if (mc.mode != EMI) {
        model([&] { sys->meas->measure_preset(); });
        look(view + " after its preset");
      }
    }
    // A preset of the mode measures nothing either: it shows the view it opens with.
    parm_base::event_add(PARM_EVENT_MODE_PRESET);
    passes(1);
    ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 30000));
    look(mode + " after a preset");
  }
  EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
}  // namespace test_desk_readouts
