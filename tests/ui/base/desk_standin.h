// The desktop's two columns (main panel and menu column) without the desktop: the parent a mode window is
// built in by tests and benchmarks that leave the desktop out.
#pragma once

#include "lvgl.h"
#include "ui/base/wnd_base.h"

namespace modet {

class desk_standin : public wnd_base {
 public:
  desk_standin() : wnd_base(nullptr) {
    lv_obj_t* scr = lv_scr_act();
    lv_obj_set_flex_flow(scr, LV_FLEX_FLOW_ROW);
    main_panel = lv_obj_create(scr);
    lv_obj_set_size(main_panel, 1000, 800);
    lv_obj_set_flex_flow(main_panel, LV_FLEX_FLOW_COLUMN);
    menu_panel = lv_obj_create(scr);
    lv_obj_set_size(menu_panel, 280, 800);
    add_wnd(main_panel);
    add_wnd(menu_panel);
  }
};

}  // namespace modet
