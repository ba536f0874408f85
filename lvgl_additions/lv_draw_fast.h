/* Fast drawing for charts: opaque 32-bit pixels written straight into the draw buffer of the display being
 * refreshed, without masks, blending or styles. Call them only from draw event handlers, with the clip area
 * the event hands over (lv_event_get_clip_area); outside a refresh they draw nothing.
 * Coordinates are screen pixels; areas include both corners. */
#ifndef LV_DRAW_FAST_H
#define LV_DRAW_FAST_H

#include "lvgl.h"

/* A block of size.x x size.y pixels whose top-left corner is pt minus half the size (rounded toward zero). */
void lv_draw_point_fast(lv_point_t pt, lv_point_t size, lv_color32_t color, const lv_area_t* clip);
/* Row p1.y from the smaller to the larger x of p1 and p2, both included; p2.y is not used. Only the
 * descriptor's colour is used. */
void lv_draw_hor_line_fast(const lv_point_t* p1, const lv_point_t* p2, const lv_area_t* clip,
                           const lv_draw_line_dsc_t* dsc);
/* Column p1.x from the smaller to the larger y of p1 and p2, both included; p2.x is not used. */
void lv_draw_ver_line_fast(const lv_point_t* p1, const lv_point_t* p2, const lv_area_t* clip,
                           const lv_draw_line_dsc_t* dsc);
/* A one-pixel line from p1 to p2 in max(|dx|, |dy|) + 2 steps (p1 is drawn twice, the last step is p2);
 * pixels outside the clip area are skipped one by one. */
void lv_draw_line_fast(const lv_point_t* p1, const lv_point_t* p2, const lv_area_t* clip,
                       const lv_draw_line_dsc_t* dsc);
/* Copies the part of area inside the clip area from colors (area's pixels row after row, area's width per
 * row) into the draw buffer. */
void lv_draw_fill_area(const lv_area_t* area, const lv_color_t* colors, const lv_area_t* clip);

#endif
