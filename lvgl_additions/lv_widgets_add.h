/* The program's additions to the library's drop-down and button matrix: a title drawn before the shown
 * option, a control word per option (bit LV_DROPDOWN_CTRL_DISABLED greys an option and keeps a tap on it from
 * choosing it), the committed selection, and the matrix's current button. */
#ifndef LV_WIDGETS_ADD_H
#define LV_WIDGETS_ADD_H

#include "lvgl.h"

/* The button shows title followed directly by the committed option when it has no fixed text (at most 511
 * bytes in all). Stores the pointer (not the text) and redraws when it differs. */
void lv_dropdown_set_title(lv_obj_t* obj, const char* title);
/* OR ctrl into option id's control word; an id not below the option count changes nothing. No redraw. */
void lv_dropdown_set_option_ctrl(lv_obj_t* obj, uint16_t id, lv_dp_ctrl_t ctrl);
/* Clears ctrl in option id's control word; an id not below the option count changes nothing. No redraw. */
void lv_dropdown_clear_option_ctrl(lv_obj_t* obj, uint16_t id, lv_dp_ctrl_t ctrl);
void lv_dropdown_set_option_ctrl_all(lv_obj_t* obj, lv_dp_ctrl_t ctrl);
void lv_dropdown_clear_option_ctrl_all(lv_obj_t* obj, lv_dp_ctrl_t ctrl);
/* The committed selection: what the button shows while the list moves the selection. */
uint16_t lv_dropdown_get_sel_ori(const lv_obj_t* obj);

/* The matrix's current button: set by lv_btnmatrix_set_selected_btn and by every press that reports
 * LV_EVENT_VALUE_CHANGED; 0 in a new matrix. */
uint16_t lv_btnmatrix_get_cur_btn(const lv_obj_t* obj);

#endif
