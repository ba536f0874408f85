// The mode window's use of its chart and of the point-table editor, kept in one place: the rest of the
// window knows the chart only by name.
#include "ui/base/wnd_mode.h"
#include "ui/base/window.h"

// Until the chart class is part of the framework, a window has no chart of its own: nobody touches it
// and nothing is redrawn.
bool wnd_mode::chart_touching() const { return false; }

void wnd_mode::chart_redraw() {}

void wnd_mode::chart_delete() { wnd_chart = nullptr; }

void wnd_mode::close_pts_edit() {}
