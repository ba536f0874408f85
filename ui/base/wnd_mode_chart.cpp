// The mode window's use of its chart and of the point-table editor, kept in one place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "ui/base/wnd_chart.h"
#include "ui/base/wnd_mode.h"

bool wnd_mode::chart_touching() const { return wnd_chart && wnd_chart->is_touching(); }

void wnd_mode::chart_redraw() {
  if (!wnd_chart) return;
  // Every hand-over may have written the traces the chart draws.
  wnd_chart->points_changed();
  wnd_chart->redraw();
}

void wnd_mode::chart_delete() {
  delete wnd_chart;
  wnd_chart = nullptr;
}

void wnd_mode::close_pts_edit() { delete wnd_pts_table::get_instance(); }

bool wnd_mode::chart_drag_shift(lv_obj_t* obj, uint8_t ges, lv_point_t vec, const parm_freq_t& f, parm_freq* freq,
                                parm_ampt* ampt) {
  if (!obj) return false;
  switch (ges) {
    case LV_GES_MV_H: {
      const int32_t width = lv_obj_get_width(obj);
      if (!freq || width <= 0) return true;
      const double span = f.stop - f.start;
      // Computed in double and saturated: a fast swipe over a wide span exceeds 32 bits of hertz.
      double shift = std::trunc(double(vec.x) * span / width);
      if (!std::isfinite(shift)) return true;
      constexpr double lim = double(std::numeric_limits<int64_t>::max() / 2);
      shift = std::clamp(shift, -lim, lim);
      if (shift == 0) return true;
      (void)freq->set_center(f.start + span / 2 - shift + f.foffset);
      return true;
    }
    case LV_GES_MV_V: {
      const int32_t height = lv_obj_get_height(obj);
      if (!ampt || height <= 0) return true;
      const amp_ref_t& y = ampt->ampt->y_attr;
      (void)ampt->set_ref(y.ref + double(vec.y) * (y.div * 10) / height);
      return true;
    }
    default:
      return false;
  }
}
