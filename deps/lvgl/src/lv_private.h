/* Hooks between the library's own modules; not part of the API. */
#ifndef LV_PRIVATE_H
#define LV_PRIVATE_H

#include "src/lv_draw.h"
#include "src/lv_hal.h"
#include "src/lv_obj.h"
#include "src/lv_theme.h"

/* The object's styles changed: redraw it and lay out again. */
void _lv_obj_style_changed(lv_obj_t* obj);
/* The object's size or its children's places may have changed: the next layout pass works it and its
 * ancestors out again (before the next use of any coordinates). */
void _lv_obj_layout_dirty(const lv_obj_t* obj);
/* The same for the object and every descendant (an inherited property or the tree above them changed). */
void _lv_obj_layout_dirty_tree(const lv_obj_t* obj);
/* The object's state went from prev to now: redraw it, and lay it out again when a style that applies in
 * one state and not the other holds a property that moves or resizes anything. */
void _lv_obj_state_style_changed(lv_obj_t* obj, lv_state_t prev, lv_state_t now);
/* Scrolls obj back where it is scrolled past the end of its content (after a size change). */
void _lv_obj_readjust_scroll(lv_obj_t* obj);
/* Runs the layout of every screen and layer of disp when it is dirty. */
void _lv_disp_update_layout(lv_disp_t* disp);
/* Draws obj and its children that fall into clip. */
void _lv_obj_redraw(const lv_area_t* clip, lv_obj_t* obj);
/* True while lv_obj_del or lv_obj_clean takes a subtree apart: objects of it may have lost children
 * they point to, so nothing may lay them out or focus them. */
bool _lv_obj_deleting_now(void);
/* An object is going away: input devices and groups forget it. */
void _lv_indev_obj_deleted(lv_obj_t* obj);
void _lv_group_obj_deleted(lv_obj_t* obj);
/* The object's state went from prev to now: start the transitions its styles ask for. */
void _lv_obj_style_create_transitions(lv_obj_t* obj, lv_state_t prev, lv_state_t now);
/* Ends the object's transitions and forgets their records (the object is going away). */
void _lv_obj_style_trans_del_all(lv_obj_t* obj);
/* Marks every event under way for obj as deleted. */
void _lv_event_mark_deleted(lv_obj_t* obj);
/* Display list and layer creation. */
lv_disp_t* _lv_disp_first(void);
void _lv_disp_add_screen(lv_disp_t* disp, lv_obj_t* scr);
void _lv_disp_remove_screen(lv_disp_t* disp, lv_obj_t* scr);
void _lv_refr_set_disp_refreshing(lv_disp_t* disp);
/* Input device processing list. */
lv_indev_t* _lv_indev_first(void);
void _lv_indev_init(void);
/* Whole-frame draw target override (tests and canvases): buf of buf_area, null to go back to the display. */
void _lv_draw_set_target(lv_color_t* buf, const lv_area_t* buf_area);
/* Every text lv_draw_label draws into its clip is handed to fn as well (tests read what a frame shows);
 * null to stop. Called on the drawing thread. */
typedef void (*_lv_draw_label_spy_t)(const char* txt, const lv_area_t* coords, void* user);
void _lv_draw_set_label_spy(_lv_draw_label_spy_t fn, void* user);
bool _lv_obj_is_input_event(lv_event_code_t code);

#endif
