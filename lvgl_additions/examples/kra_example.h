/* An example screen under the program's theme: a top bar, a soft-key column of button boxes and drop-downs,
 * a chart panel drawn with the fast primitives and a list. */
#ifndef KRA_EXAMPLE_H
#define KRA_EXAMPLE_H

#include "lvgl.h"

/* The objects a viewer (or a test) may want to find again. */
typedef struct {
    lv_obj_t* top_bar;   /* a card across the top */
    lv_obj_t* chart;     /* a card holding the trace */
    lv_obj_t* menu;      /* the soft-key column (a card) */
    lv_obj_t* btnbox;    /* a button box in the column */
    lv_obj_t* dropdown;  /* a drop-down with a title and a disabled option */
    lv_obj_t* list;      /* a list under the chart */
} kra_example_t;

/* Builds the example on scr (the display's active screen). */
void kra_example_build(lv_obj_t* scr, kra_example_t* out);

#endif
