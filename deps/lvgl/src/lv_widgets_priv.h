/* Helpers shared by the widgets; not part of the API. */
#ifndef LV_WIDGETS_PRIV_H
#define LV_WIDGETS_PRIV_H

#include "src/lv_private.h"
#include "src/lv_widgets_ext.h"

/* A heap copy (lv_mem_free); null for null. */
char* _lv_strdup(const char* s);
/* The type of the input device being processed, LV_INDEV_TYPE_NONE outside input processing. */
lv_indev_type_t _lv_indev_act_type(void);
/* Draws box a with obj's part styles as they are in state (background, border, outline). */
void _lv_draw_part_rect(lv_obj_t* obj, lv_part_t part, lv_state_t state, const lv_area_t* a, const lv_area_t* clip);
/* Fills a label descriptor from obj's part styles in state. */
void _lv_part_label_dsc(lv_obj_t* obj, lv_part_t part, lv_state_t state, lv_draw_label_dsc_t* d);
/* Draws txt centred vertically in a (inside the part's pads), aligned by the descriptor. */
void _lv_draw_text_in(const lv_area_t* a, const lv_area_t* clip, const lv_draw_label_dsc_t* d, const char* txt);
/* Lines of a "\n"-separated option text: count, and a copy of line i into buf (cut to buf_size). */
uint16_t _lv_txt_line_cnt(const char* txt);
void _lv_txt_get_line(const char* txt, uint16_t i, char* buf, uint32_t buf_size);
/* Height of one text line of part: font line height plus line space. */
lv_coord_t _lv_part_line_h(lv_obj_t* obj, lv_part_t part);

#endif
