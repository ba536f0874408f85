// The point-table editor.
#include "ui/base/wnd_pts_table.h"

std::atomic<bool> wnd_pts_table::limit_edit{false};
