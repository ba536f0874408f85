// The RTSA window's views: layouts by measurement, focus and enlargement by touch, the table under the
// views and the point-table editors.
#include <gtest/gtest.h>

#include <string>

#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "rtsa_fixture.h"
#include "ui/base/wnd_mon.h"
#include "ui/base/wnd_mrk_table.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/spectrum/wnd_peaktab.h"

namespace test_rtsa_window {
namespace {

using rtsat::rtsa_t;

// Fixture for the window's layout tests. It reads the grid cells and flags of the four view roots
// and compares them with tables in which the views keep the fixed order of roots().
class RtsaWindow : public rtsa_t {
 protected:
  struct cell_t {
    int col, col_span, row, row_span;
  };
  // A view that does not exist counts as hidden. Just the object's own flag is read, not those of
  // its parents.
  static bool hidden(lv_obj_t* o) { return !o || lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN); }
  // Reads the cell from the style properties, so it gives the assigned place without waiting for a
  // layout pass.
  static cell_t cell_of(lv_obj_t* o) {
    return {lv_obj_get_style_grid_cell_column_pos(o, 0), lv_obj_get_style_grid_cell_column_span(o, 0),
            lv_obj_get_style_grid_cell_row_pos(o, 0), lv_obj_get_style_grid_cell_row_span(o, 0)};
  }
  // The four roots in the order spectrum, density, PvT, spectrogram.
  std::vector<lv_obj_t*> roots() const {
    return {win->normal_root(), win->density_root(), win->pvt_root(), win->spectrogram_root()};
  }
};

TEST_F(RtsaWindow, EachMeasurementShowsItsViewsInTheirCellsAndFocusesTheFirst) {
  open();
  // A column of -1 marks a view that must be hidden; its other numbers are not looked at.
  const cell_t none{-1, -1, -1, -1};
  // The cells read column, column span, row, row span. For measurement 5, {0, 2, 1, 1} puts the
  // spectrum across both columns in the lower row, with the PvT view above it. Measurement 7 is
  // beyond the list: no view is shown and the focus stays where row 6 left it, so the order of the
  // rows counts.
  const struct {
    uint8_t meas;
    cell_t cells[4];  // spectrum, density, PvT, spectrogram; col -1: hidden
    int focus;        // index into roots(), -1: unchanged
    bool narrow_left;
  } table[] = {
      {0, {{0, 2, 0, 2}, none, none, none}, 0, false},
      {1, {none, {0, 2, 0, 2}, none, none}, 1, false},
      {2, {{0, 2, 0, 1}, none, none, {0, 2, 1, 1}}, 0, false},
      {3, {none, {0, 2, 0, 1}, none, {0, 2, 1, 1}}, 1, false},
      {4, {none, none, {0, 2, 0, 2}, none}, 2, false},
      {5, {{0, 2, 1, 1}, none, {0, 2, 0, 1}, none}, 2, false},
      {6, {{1, 1, 1, 1}, none, {1, 1, 0, 1}, {0, 1, 0, 2}}, 3, true},
      {7, {none, none, none, none}, -1, false},
  };
  for (const auto& t : table) {
    // Saved before the switch, for the row whose focus must stay unchanged.
    lv_obj_t* before = win->focus_meas_wnd;
    meas(t.meas);
    const auto r = roots();
    for (int v = 0; v < 4; v++) {
      SCOPED_TRACE("measurement " + std::to_string(t.meas) + " view " + std::to_string(v));
      if (t.cells[v].col < 0) {
        EXPECT_TRUE(hidden(r[v]));
        continue;
      }
      ASSERT_FALSE(hidden(r[v]));
      const cell_t c = cell_of(r[v]);
      EXPECT_EQ(c.col, t.cells[v].col);
      EXPECT_EQ(c.col_span, t.cells[v].col_span);
      EXPECT_EQ(c.row, t.cells[v].row);
      EXPECT_EQ(c.row_span, t.cells[v].row_span);
    }
    EXPECT_EQ(win->focus_meas_wnd, t.focus < 0 ? before : r[t.focus]) << int(t.meas);
    if (t.focus >= 0) {
      EXPECT_TRUE(lv_obj_has_state(r[t.focus], LV_STATE_CHECKED)) << int(t.meas);
    }
    // The column widths are static members of the window class, so a change of measurement has to
    // set them back. Equal shares are the rule, and measurement 6 uses 20 to 80.
    EXPECT_EQ(wnd_rtsa::wnd_grid_col_dsc[0], t.narrow_left ? LV_GRID_FR(20) : LV_GRID_FR(1)) << int(t.meas);
    EXPECT_EQ(wnd_rtsa::wnd_grid_col_dsc[1], t.narrow_left ? LV_GRID_FR(80) : LV_GRID_FR(1)) << int(t.meas);
    // Traces are inactive where the PvT view has the focus, in measurements 4 and 5. Measurement 7
    // keeps the spectrogram focused from the row before, so they stay active there.
    EXPECT_EQ(win->isTrace_Active(), t.meas != 4 && t.meas != 5) << int(t.meas);
  }
}

TEST_F(RtsaWindow, TheStoredMeasurementSixShowsTheSpectrogramOnTheLeftFifth) {
  // Set before open(), so the layout has to come from the stored setting and not from a switch at
  // run time.
  rt().meas.base.meas_opt = MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM;
  open();
  // LVGL computes sizes and positions lazily; without this call the widths read below could be
  // stale.
  lv_obj_update_layout(lv_scr_act());
  const int32_t left = lv_obj_get_width(win->spectrogram_root());
  const int32_t right = lv_obj_get_width(win->pvt_root());
  // 20 of 20 + 80 shares is 0.2; the tolerance leaves room for gaps and rounding to whole pixels.
  EXPECT_NEAR(double(left) / (left + right), 0.2, 0.03);
  EXPECT_EQ(lv_obj_get_width(win->normal_root()), right);
  EXPECT_LT(lv_obj_get_y(win->pvt_root()), lv_obj_get_y(win->normal_root()));
  EXPECT_EQ(win->wnd_meas_type, MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM);
}

// Clicks with the fixture's pointer: a wave panel focuses its view; the root of a view that is not
// focused only toggles the flag; the focused view's root enlarges it and restores the layout.
TEST_F(RtsaWindow, ClicksFocusEnlargeAndRestore) {
  open();
  meas(MEASURE_RTSA_PVT_SPECTRUM);
  lv_obj_update_layout(lv_scr_act());
  ASSERT_EQ(win->focus_meas_wnd, win->pvt_root());

  // The spectrum root outside its wave panel: its top labels row.
  auto root_spot = [](lv_obj_t* root) {
    lv_area_t a;
    lv_obj_get_coords(root, &a);
    // The middle of the root's width, 3 pixels below its top edge. The corners are read at each
    // call, so the spot follows a root that has been moved or resized.
    return lv_point_t{(a.x1 + a.x2) / 2, a.y1 + 3};
  };
  tap(root_spot(win->normal_root()));
  run(50);
  EXPECT_TRUE(win->full_show);
  EXPECT_FALSE(hidden(win->pvt_root())) << "an unselected view is not enlarged";
  EXPECT_EQ(win->focus_meas_wnd, win->pvt_root());
  // The first tap set full_show although nothing was enlarged. A second one clears it, so that the
  // later enlargement starts from false.
  tap(root_spot(win->normal_root()));
  run(50);
  EXPECT_FALSE(win->full_show);

  tap_obj(win->wnd_Normal->get_wave_panel());
  run(50);
  EXPECT_EQ(win->focus_meas_wnd, win->normal_root());
  EXPECT_TRUE(lv_obj_has_state(win->normal_root(), LV_STATE_CHECKED));
  EXPECT_FALSE(lv_obj_has_state(win->pvt_root(), LV_STATE_CHECKED));
  EXPECT_TRUE(win->isTrace_Active());

  tap(root_spot(win->normal_root()));
  run(50);
  EXPECT_TRUE(win->full_show);
  EXPECT_TRUE(hidden(win->pvt_root()));
  EXPECT_FALSE(hidden(win->normal_root()));
  EXPECT_EQ(cell_of(win->normal_root()).row_span, 2);
  // The enlarged root has a new place and size, and root_spot() reads coordinates, so the layout
  // must be up to date before the next tap.
  lv_obj_update_layout(lv_scr_act());
  tap(root_spot(win->normal_root()));
  run(50);
  EXPECT_FALSE(win->full_show);
  EXPECT_FALSE(hidden(win->pvt_root()));
  // Back in the lower row, as measurement 5 places the spectrum.
  EXPECT_EQ(cell_of(win->normal_root()).row, 1);
}

// Marker table, then the peak table over it (the peak table wins), then none: the flag stays.
// A remote client selects traces on the dispatch thread under the model's lock while the user taps the
// wave panels of views not focused yet: the tap focuses the view, and the PvT view brings trace 1 back as
// the selected one (ThreadSanitizer reports either side without the lock of the tap's dispatch). With no
// client about, the PvT view's tap selects trace 1.
TEST_F(RtsaWindow, ChartTapsMeetRemoteTraceSelections) {
  open();
  meas(MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM);
  lv_obj_update_layout(lv_scr_act());
  lv_obj_t* const taps[] = {win->wnd_Normal->get_wave_panel(), win->wnd_PvT->get_wave_panel(),
                            win->wnd_spectrogram->get_moniter_main()};
  // The client alternates between trace indexes 2 and 1 and leaves out 0, so an index of 0 can be
  // told apart as the work of the PvT tap.
  auto client = remote_client([&](int i) { sys->trace->trace_select(uint8_t(i % 2 ? 1 : 2)); });
  for (int k = 0; k < 4; k++)
    for (lv_obj_t* t : taps) {
      tap_obj(t);
      run(20);
    }
  // Ends the client first; from here on the result depends on the taps alone.
  client.reset();
  // Moves the focus away from the PvT view and then selects trace index 2, so that the last tap
  // has both a focus to change and a selection to bring back to 0.
  tap_obj(win->wnd_Normal->get_wave_panel());
  run(20);
  sys->trace->trace_select(2);
  tap_obj(win->wnd_PvT->get_wave_panel());
  run(20);
  EXPECT_EQ(win->focus_meas_wnd, win->pvt_root());
  EXPECT_EQ(rt().trace.base.base.trace_idx, 0);
}

TEST_F(RtsaWindow, TablesUnderTheViewsFollowTheFlags) {
  open();
  meas(MEASURE_RTSA_PVT_SPECTRUM);
  // The order is needed: the first call focuses the spectrum, and the second enlarges it because
  // it is the focused view. On an unfocused root the second call would just flip the flag.
  win->chart_wnd_clicked(win->normal_root());
  win->measure_wnd_clicked(win->normal_root());
  ASSERT_TRUE(win->full_show);
  auto* mk = static_cast<parm_rtsa_marker*>(sys->marker);
  mk->marker->table = true;
  win->wnd_refresh();
  EXPECT_EQ(win->wnd_table_type, WND_TABLE_MAKER);
  EXPECT_NE(dynamic_cast<wnd_markertab*>(win->wnd_meas), nullptr);
  EXPECT_TRUE(hidden(win->pvt_root())) << "a table shows the focused view alone";
  // The marker flag is still set here. With both flags on, the peak table is the one shown.
  rt().peak.pkTable = true;
  win->wnd_refresh();
  EXPECT_EQ(win->wnd_table_type, WND_TABLE_PEAK);
  EXPECT_NE(dynamic_cast<wnd_peaktab*>(win->wnd_meas), nullptr);
  rt().peak.pkTable = false;
  mk->marker->table = false;
  // Without a table the views come back by full_show, which is still true from the start, so the
  // PvT view remains hidden until the click below.
  win->wnd_refresh();
  EXPECT_EQ(win->wnd_meas, nullptr);
  EXPECT_TRUE(win->full_show);
  EXPECT_TRUE(hidden(win->pvt_root())) << "the enlarged view stays enlarged";
  win->measure_wnd_clicked(win->normal_root());
  EXPECT_FALSE(hidden(win->pvt_root()));
}

TEST_F(RtsaWindow, PointTableEditorsCloseOnTheSameKindAndReplaceOnAnother) {
  open();
  // Every step builds on the editor left by the one before. A repeated kind closes it, while
  // PTS_TAB_LIMIT over the open PTS_TAB_CORR replaces it without a closing step in between.
  const struct {
    pts_table_t kind;
    pts_table_t open_after;  // PTS_TAB_UNKNOW: none open
  } steps[] = {
      {PTS_TAB_FMT, PTS_TAB_FMT},   {PTS_TAB_FMT, PTS_TAB_UNKNOW},   {PTS_TAB_CORR, PTS_TAB_CORR},
      {PTS_TAB_LIMIT, PTS_TAB_LIMIT}, {PTS_TAB_LIMIT, PTS_TAB_UNKNOW},
  };
  for (const auto& s : steps) {
    win->open_pts_edit(s.kind);
    wnd_pts_table* e = wnd_pts_table::get_instance();
    if (s.open_after == PTS_TAB_UNKNOW) {
      EXPECT_EQ(e, nullptr) << int(s.kind);
    } else {
      ASSERT_NE(e, nullptr) << int(s.kind);
      EXPECT_EQ(e->get_type(), s.open_after);
    }
  }
  EXPECT_TRUE(wnd_pts_table::get_instance() == nullptr);
}

TEST_F(RtsaWindow, DragsMoveTheCentreAndTheReferenceLevel) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  lv_obj_update_layout(lv_scr_act());
  lv_obj_t* panel = win->wnd_Normal->get_wave_panel();
  const int32_t w = lv_obj_get_width(panel), h = lv_obj_get_height(panel);
  ASSERT_GT(w, 0);
  sys->freq->set_center(1e9);
  sys->freq->set_span(10e6);
  // Read back from the model and not taken as 1e9, so the checks compare with the value that was
  // really set.
  const double centre = sys->freq->get_center();
  win->chart_gesture_handle(panel, LV_GES_MV_H, lv_point_t{0, 0});
  EXPECT_DOUBLE_EQ(sys->freq->get_center(), centre) << "a shift of 0 changes nothing";
  // A tenth of the width is a tenth of the 10 MHz span, so the centre should drop by 1 MHz. The
  // tolerance of 20 kHz covers the division to whole pixels.
  win->chart_gesture_handle(panel, LV_GES_MV_H, lv_point_t{w / 10, 0});
  EXPECT_NEAR(sys->freq->get_center(), centre - 1e6, 2e4) << "a drag to the right lowers the centre";
  const double ref = rt().ampt.sa.base.y_attr.ref, div = rt().ampt.sa.base.y_attr.div;
  win->chart_gesture_handle(panel, LV_GES_MV_V, lv_point_t{0, h / 10});
  // The height spans ten divisions, so a drag down by a tenth of it raises the reference level by
  // one division.
  EXPECT_NEAR(rt().ampt.sa.base.y_attr.ref, ref + div, 0.2);
}

TEST_F(RtsaWindow, FocusIsLoggedByView) {
  open();
  // The measurements are ordered so that each switch moves the focus to another view. The texts
  // must match the log output letter by letter, spelling included.
  const struct {
    uint8_t meas;
    const char* line;
  } table[] = {{1, "density focuse"}, {0, "normal focuse"}, {6, "spectrogram focuse"}};
  for (const auto& t : table) {
    // The capture encloses the switch alone, so lines logged by open() or by an earlier row cannot
    // satisfy the checks.
    testing::internal::CaptureStderr();
    meas(t.meas);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("[INF][f: chart_choice_sync(),l:")), std::string::npos) << err;
    EXPECT_NE(err.find(t.line), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace test_rtsa_window
