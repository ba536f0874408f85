// The point-table editor of limit lines, amplitude corrections and trigger masks.
//
// GUI thread only.
#pragma once

#include <atomic>

class wnd_pts_table {
 public:
  // True while the editor shows limit lines (the chart then marks the selected line's points).
  static bool is_limit_edit() { return limit_edit.load(std::memory_order_acquire); }

 protected:
  static std::atomic<bool> limit_edit;
};
