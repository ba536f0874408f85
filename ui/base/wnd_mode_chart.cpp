// The mode window's use of its chart and of the point-table editor, kept in one place.
#include "ui/base/wnd_chart.h"
#include "ui/base/wnd_mode.h"

bool wnd_mode::chart_touching() const { return wnd_chart && wnd_chart->is_touching(); }

void wnd_mode::chart_redraw() {
  if (wnd_chart) wnd_chart->redraw();
}

void wnd_mode::chart_delete() {
  delete wnd_chart;
  wnd_chart = nullptr;
}

void wnd_mode::close_pts_edit() { delete wnd_pts_table::get_instance(); }
