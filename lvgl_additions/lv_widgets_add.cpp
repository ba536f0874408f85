/* Drop-down and button-matrix additions: the per-option control words, the title and the current button are
 * fields of the library's widget records, which keeps them in step with the options and the presses. */
#include "lvgl_additions/lv_widgets_add.h"

namespace {
lv_dropdown_t* dd(lv_obj_t* obj) { return (lv_dropdown_t*)obj; }

/* Applies op to the control words of options [first, last). */
template <class F>
void each_ctrl(lv_obj_t* obj, uint32_t first, uint32_t last, F op) {
    lv_dropdown_t* d = dd(obj);
    if (!d->option_ctrl) return;
    for (uint32_t i = first; i < last && i < d->option_cnt; i++) d->option_ctrl[i] = op(d->option_ctrl[i]);
}
}  // namespace

void lv_dropdown_set_title(lv_obj_t* obj, const char* title) {
    /* The same pointer is taken anew too: the caller may have changed the text in place. */
    dd(obj)->title = title;
    /* A title ending in a line feed makes the button two lines high. */
    lv_obj_mark_layout_as_dirty(obj);
    lv_obj_invalidate(obj);
}

void lv_dropdown_set_option_ctrl(lv_obj_t* obj, uint16_t id, lv_dp_ctrl_t ctrl) {
    each_ctrl(obj, id, id + 1u, [&](lv_dp_ctrl_t w) { return (lv_dp_ctrl_t)(w | ctrl); });
}

void lv_dropdown_clear_option_ctrl(lv_obj_t* obj, uint16_t id, lv_dp_ctrl_t ctrl) {
    each_ctrl(obj, id, id + 1u, [&](lv_dp_ctrl_t w) { return (lv_dp_ctrl_t)(w & ~ctrl); });
}

void lv_dropdown_set_option_ctrl_all(lv_obj_t* obj, lv_dp_ctrl_t ctrl) {
    each_ctrl(obj, 0, UINT32_MAX, [&](lv_dp_ctrl_t w) { return (lv_dp_ctrl_t)(w | ctrl); });
}

void lv_dropdown_clear_option_ctrl_all(lv_obj_t* obj, lv_dp_ctrl_t ctrl) {
    each_ctrl(obj, 0, UINT32_MAX, [&](lv_dp_ctrl_t w) { return (lv_dp_ctrl_t)(w & ~ctrl); });
}

uint16_t lv_dropdown_get_sel_ori(const lv_obj_t* obj) { return ((const lv_dropdown_t*)obj)->sel_opt_id_orig; }

uint16_t lv_btnmatrix_get_cur_btn(const lv_obj_t* obj) { return ((const lv_btnmatrix_t*)obj)->btn_id_cur; }
