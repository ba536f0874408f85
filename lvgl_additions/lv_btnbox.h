/* The button box: a button showing a title, a text and a symbol which, clicked, opens a pop-up box on the top
 * layer next to itself and lets its owner fill it (LV_EVENT_READY with the pop-up as parameter; LV_EVENT_CANCEL
 * when it closes). One pop-up is open on the screen at a time and one more inside each pop-up; a release
 * anywhere else closes it. */
#ifndef LV_BTNBOX_H
#define LV_BTNBOX_H

#include "lvgl.h"

typedef struct {
    lv_obj_t obj;
    lv_obj_t* box;      /* the open pop-up, null when closed */
    const char* title;  /* first line of the text (not copied) */
    const char* text;   /* second line (not copied) */
    const void* symbol; /* symbol text or image drawn at one edge */
    lv_align_t align;   /* where the pop-up opens: an outside alignment, LV_ALIGN_OUT_LEFT_TOP at first */
} lv_btnbox_t;

typedef struct {
    lv_obj_t obj;
    lv_obj_t* btnbox;      /* the button box that opened it */
    lv_obj_t* opening_btn; /* the button box inside this pop-up whose own pop-up is open, or null */
} lv_boxobj_t;

extern const lv_obj_class_t lv_btnbox_class;
extern const lv_obj_class_t lv_boxobj_class;

/* A checkable 130 x 130 button box in the default group. The first one installs the release handler on the
 * top layer of the default display. */
lv_obj_t* lv_btnbox_create(lv_obj_t* parent);
/* Installs the top layer's release handler (once per top layer). */
void lv_btnbox_init(void);
void lv_btnbox_open_box(lv_obj_t* btnbox);
void lv_btnbox_close_box(lv_obj_t* btnbox);
/* Closes the open pop-up of the screen, if any. */
void lv_btnbox_close_all(void);
/* Store the pointer (not the text) and redraw when it differs. */
void lv_btnbox_set_title(lv_obj_t* btnbox, const char* title);
void lv_btnbox_set_text(lv_obj_t* btnbox, const char* text);
void lv_btnbox_set_symbol(lv_obj_t* btnbox, const void* symbol);
/* Only outside alignments (LV_ALIGN_OUT_TOP_LEFT and later) are taken. */
void lv_btnbox_set_align(lv_obj_t* btnbox, lv_align_t align);

#endif
