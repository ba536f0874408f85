/* The widget set beyond the basics: check box, button matrix, drop-down, roller, table, text area,
 * keyboard, message box, list, bar, slider, spinner, tab view, canvas; and the default theme. Instance
 * records are public so that a derived widget (a class whose base is one of these) can reach them. */
#ifndef LV_WIDGETS_EXT_H
#define LV_WIDGETS_EXT_H

#include "src/lv_anim.h"
#include "src/lv_draw.h"
#include "src/lv_hal.h"
#include "src/lv_obj.h"
#include "src/lv_theme.h"
#include "src/lv_widgets.h"

/* ---------------------------------------------------------------- check box */

typedef struct {
    lv_obj_t obj;
    char* txt;
    uint32_t static_txt : 1;
} lv_checkbox_t;

extern const lv_obj_class_t lv_checkbox_class;
lv_obj_t* lv_checkbox_create(lv_obj_t* parent);
void lv_checkbox_set_text(lv_obj_t* obj, const char* txt);
void lv_checkbox_set_text_static(lv_obj_t* obj, const char* txt);
const char* lv_checkbox_get_text(const lv_obj_t* obj);

/* ---------------------------------------------------------------- button matrix */

#define LV_BTNMATRIX_BTN_NONE 0xFFFF
enum {
    LV_BTNMATRIX_CTRL_HIDDEN = 0x0008,
    LV_BTNMATRIX_CTRL_NO_REPEAT = 0x0010,
    LV_BTNMATRIX_CTRL_DISABLED = 0x0020,
    LV_BTNMATRIX_CTRL_CHECKABLE = 0x0040,
    LV_BTNMATRIX_CTRL_CHECKED = 0x0080,
    LV_BTNMATRIX_CTRL_CLICK_TRIG = 0x0100,
    LV_BTNMATRIX_CTRL_RECOLOR = 0x1000,
    _LV_BTNMATRIX_CTRL_RESERVED = 0x2000,
    LV_BTNMATRIX_CTRL_CUSTOM_1 = 0x4000,
    LV_BTNMATRIX_CTRL_CUSTOM_2 = 0x8000,
};
#define LV_BTNMATRIX_WIDTH_MASK 0x0007
typedef uint16_t lv_btnmatrix_ctrl_t;

typedef struct {
    lv_obj_t obj;
    const char** map_p;       /* kept, not copied: ends with "" */
    lv_area_t* button_areas;  /* relative to the object's top-left corner */
    lv_btnmatrix_ctrl_t* ctrl_bits;
    uint16_t btn_cnt;
    uint16_t row_cnt;
    uint16_t btn_id_sel;      /* pressed or key-selected button, LV_BTNMATRIX_BTN_NONE */
    uint16_t btn_id_cur;      /* the current button: the last one set or reported as VALUE_CHANGED (0 at first) */
    uint8_t one_check : 1;
} lv_btnmatrix_t;

extern const lv_obj_class_t lv_btnmatrix_class;
lv_obj_t* lv_btnmatrix_create(lv_obj_t* parent);
/* Buttons in rows separated by "\n" entries; the array ends with "" and must outlive the object. */
void lv_btnmatrix_set_map(lv_obj_t* obj, const char* map[]);
void lv_btnmatrix_set_ctrl_map(lv_obj_t* obj, const lv_btnmatrix_ctrl_t ctrl_map[]);
void lv_btnmatrix_set_selected_btn(lv_obj_t* obj, uint16_t btn_id);
void lv_btnmatrix_set_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl);
void lv_btnmatrix_clear_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl);
void lv_btnmatrix_set_btn_ctrl_all(lv_obj_t* obj, lv_btnmatrix_ctrl_t ctrl);
void lv_btnmatrix_clear_btn_ctrl_all(lv_obj_t* obj, lv_btnmatrix_ctrl_t ctrl);
/* Relative width 1..7 within its row. */
void lv_btnmatrix_set_btn_width(lv_obj_t* obj, uint16_t btn_id, uint8_t width);
/* At most one checked button: checking one clears the others. */
void lv_btnmatrix_set_one_checked(lv_obj_t* obj, bool en);
const char** lv_btnmatrix_get_map(const lv_obj_t* obj);
uint16_t lv_btnmatrix_get_selected_btn(const lv_obj_t* obj);
const char* lv_btnmatrix_get_btn_text(const lv_obj_t* obj, uint16_t btn_id);
bool lv_btnmatrix_has_btn_ctrl(lv_obj_t* obj, uint16_t btn_id, lv_btnmatrix_ctrl_t ctrl);
bool lv_btnmatrix_get_one_checked(const lv_obj_t* obj);
/* The button under a screen point, LV_BTNMATRIX_BTN_NONE when none. */
uint16_t lv_btnmatrix_get_btn_at(const lv_obj_t* obj, const lv_point_t* p);

/* ---------------------------------------------------------------- drop-down */

#define LV_DROPDOWN_POS_LAST 0xFFFF
#define LV_DROPDOWN_PR_NONE 0xFFFF

/* Control word of one option. */
enum {
    LV_DROPDOWN_CTRL_DISABLED = 0x0001, /* drawn greyed; a tap on it does not choose it */
    LV_DROPDOWN_CTRL_CUSTOM_1 = 0x4000,
    LV_DROPDOWN_CTRL_CUSTOM_2 = 0x8000,
};
typedef uint16_t lv_dp_ctrl_t;

typedef struct {
    lv_obj_t obj;
    lv_obj_t* list;          /* the open list, null when closed */
    const char* text;        /* fixed button text (not copied) or null */
    const char* title;       /* drawn before the committed option when there is no fixed text (not copied) */
    const void* symbol;      /* symbol text or image shown on the button */
    char* options;           /* "\n"-separated */
    uint16_t option_cnt;
    uint16_t sel_opt_id;     /* selection, moves while the list is open */
    uint16_t sel_opt_id_orig;/* committed selection: what the button shows */
    uint16_t pr_opt_id;      /* pressed option in the list, LV_DROPDOWN_PR_NONE */
    lv_dir_t dir : 4;
    uint8_t static_txt : 1;
    uint8_t selected_highlight : 1;
    lv_dp_ctrl_t* option_ctrl; /* one word per option, cleared whenever the options are replaced */
} lv_dropdown_t;

typedef struct {
    lv_obj_t obj;
    lv_obj_t* dropdown;
} lv_dropdown_list_t;

extern const lv_obj_class_t lv_dropdown_class;
extern const lv_obj_class_t lv_dropdownlist_class;
lv_obj_t* lv_dropdown_create(lv_obj_t* parent);
void lv_dropdown_set_text(lv_obj_t* obj, const char* txt);
void lv_dropdown_set_options(lv_obj_t* obj, const char* options);
/* Keeps the pointer: options must outlive the object. */
void lv_dropdown_set_options_static(lv_obj_t* obj, const char* options);
void lv_dropdown_add_option(lv_obj_t* obj, const char* option, uint32_t pos);
void lv_dropdown_clear_options(lv_obj_t* obj);
void lv_dropdown_set_selected(lv_obj_t* obj, uint16_t sel_opt);
void lv_dropdown_set_dir(lv_obj_t* obj, lv_dir_t dir);
void lv_dropdown_set_symbol(lv_obj_t* obj, const void* symbol);
void lv_dropdown_set_selected_highlight(lv_obj_t* obj, bool en);
lv_obj_t* lv_dropdown_get_list(lv_obj_t* obj);
const char* lv_dropdown_get_text(lv_obj_t* obj);
const char* lv_dropdown_get_options(const lv_obj_t* obj);
uint16_t lv_dropdown_get_selected(const lv_obj_t* obj);
uint16_t lv_dropdown_get_option_cnt(const lv_obj_t* obj);
void lv_dropdown_get_selected_str(const lv_obj_t* obj, char* buf, uint32_t buf_size);
const char* lv_dropdown_get_symbol(lv_obj_t* obj);
bool lv_dropdown_get_selected_highlight(lv_obj_t* obj);
lv_dir_t lv_dropdown_get_dir(const lv_obj_t* obj);
void lv_dropdown_open(lv_obj_t* obj);
void lv_dropdown_close(lv_obj_t* obj);
bool lv_dropdown_is_open(lv_obj_t* obj);
/* The shown text of the button without a fixed text: the title followed by the committed option, cut to
 * buf_size - 1 bytes at a letter boundary. */
void lv_dropdown_get_shown_text(const lv_obj_t* obj, char* buf, uint32_t buf_size);
/* The option row of the open list under screen row y (clamped to the options), or LV_DROPDOWN_PR_NONE. */
uint16_t lv_dropdown_get_option_at(lv_obj_t* obj, lv_coord_t y);
/* The screen area of option id in the open list (false when closed or out of range). */
bool lv_dropdown_get_option_area(lv_obj_t* obj, uint16_t id, lv_area_t* area);

/* ---------------------------------------------------------------- roller */

typedef enum { LV_ROLLER_MODE_NORMAL, LV_ROLLER_MODE_INFINITE } lv_roller_mode_t;

typedef struct {
    lv_obj_t obj;
    char* options;
    uint16_t option_cnt;
    uint16_t sel_opt_id;
    uint16_t sel_opt_id_ori;
    uint8_t visible_rows;
    lv_roller_mode_t mode : 1;
    lv_coord_t drag_acc; /* pointer movement not yet turned into rows */
    uint8_t moved : 1;
} lv_roller_t;

extern const lv_obj_class_t lv_roller_class;
lv_obj_t* lv_roller_create(lv_obj_t* parent);
void lv_roller_set_options(lv_obj_t* obj, const char* options, lv_roller_mode_t mode);
void lv_roller_set_selected(lv_obj_t* obj, uint16_t sel_opt, lv_anim_enable_t anim);
void lv_roller_set_visible_row_count(lv_obj_t* obj, uint8_t row_cnt);
uint16_t lv_roller_get_selected(const lv_obj_t* obj);
void lv_roller_get_selected_str(const lv_obj_t* obj, char* buf, uint32_t buf_size);
const char* lv_roller_get_options(const lv_obj_t* obj);
uint16_t lv_roller_get_option_cnt(const lv_obj_t* obj);

/* ---------------------------------------------------------------- table */

#define LV_TABLE_CELL_NONE 0xFFFF
enum {
    LV_TABLE_CELL_CTRL_MERGE_RIGHT = 1 << 0,
    LV_TABLE_CELL_CTRL_TEXT_CROP = 1 << 1,
    LV_TABLE_CELL_CTRL_CUSTOM_1 = 1 << 4,
    LV_TABLE_CELL_CTRL_CUSTOM_2 = 1 << 5,
    LV_TABLE_CELL_CTRL_CUSTOM_3 = 1 << 6,
    LV_TABLE_CELL_CTRL_CUSTOM_4 = 1 << 7,
};
typedef uint8_t lv_table_cell_ctrl_t;

typedef struct {
    lv_obj_t obj;
    uint16_t col_cnt;
    uint16_t row_cnt;
    char** cell_data;     /* row_cnt x col_cnt: control byte then the text; null for an empty cell */
    lv_coord_t* row_h;
    lv_coord_t* col_w;
    uint16_t col_act;
    uint16_t row_act;
} lv_table_t;

extern const lv_obj_class_t lv_table_class;
lv_obj_t* lv_table_create(lv_obj_t* parent);
/* Grows the table when row or col is beyond it. */
void lv_table_set_cell_value(lv_obj_t* obj, uint16_t row, uint16_t col, const char* txt);
void lv_table_set_cell_value_fmt(lv_obj_t* obj, uint16_t row, uint16_t col, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
void lv_table_set_row_cnt(lv_obj_t* obj, uint16_t row_cnt);
void lv_table_set_col_cnt(lv_obj_t* obj, uint16_t col_cnt);
void lv_table_set_col_width(lv_obj_t* obj, uint16_t col_id, lv_coord_t w);
void lv_table_add_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl);
void lv_table_clear_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl);
/* "" for an empty or missing cell. */
const char* lv_table_get_cell_value(lv_obj_t* obj, uint16_t row, uint16_t col);
uint16_t lv_table_get_row_cnt(lv_obj_t* obj);
uint16_t lv_table_get_col_cnt(lv_obj_t* obj);
lv_coord_t lv_table_get_col_width(lv_obj_t* obj, uint16_t col);
bool lv_table_has_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl);
/* The clicked or key-selected cell; LV_TABLE_CELL_NONE each when none. */
void lv_table_get_selected_cell(lv_obj_t* obj, uint16_t* row, uint16_t* col);

/* ---------------------------------------------------------------- text area */

#define LV_TEXTAREA_CURSOR_LAST (0x7FFF)
/* The part of the placeholder text. */
#define LV_PART_TEXTAREA_PLACEHOLDER LV_PART_CUSTOM_FIRST

typedef struct {
    lv_obj_t obj;
    lv_obj_t* label;
    char* placeholder_txt;
    char* accepted_chars;    /* copied; null accepts everything */
    uint32_t max_length;     /* letters; 0 is no limit */
    char* insert_replace;    /* set by an LV_EVENT_INSERT handler for the insertion under way */
    bool inserting;
    struct {
        uint32_t pos;        /* letter index */
        lv_area_t area;      /* relative to the label */
        uint8_t show : 1;    /* blink phase */
        uint8_t click_pos : 1;
        uint32_t last_blink;
    } cursor;
    uint8_t pwd_mode : 1;
    uint8_t one_line : 1;
} lv_textarea_t;

extern const lv_obj_class_t lv_textarea_class;
lv_obj_t* lv_textarea_create(lv_obj_t* parent);
/* Inserts at the cursor; LV_EVENT_INSERT lets a handler refuse or replace it first. */
void lv_textarea_add_char(lv_obj_t* obj, uint32_t c);
void lv_textarea_add_text(lv_obj_t* obj, const char* txt);
void lv_textarea_del_char(lv_obj_t* obj);
void lv_textarea_del_char_forward(lv_obj_t* obj);
void lv_textarea_set_text(lv_obj_t* obj, const char* txt);
void lv_textarea_set_placeholder_text(lv_obj_t* obj, const char* txt);
void lv_textarea_set_cursor_pos(lv_obj_t* obj, int32_t pos);
void lv_textarea_set_cursor_click_pos(lv_obj_t* obj, bool en);
void lv_textarea_set_password_mode(lv_obj_t* obj, bool en);
void lv_textarea_set_one_line(lv_obj_t* obj, bool en);
void lv_textarea_set_accepted_chars(lv_obj_t* obj, const char* list);
void lv_textarea_set_max_length(lv_obj_t* obj, uint32_t num);
/* In an LV_EVENT_INSERT handler: insert txt (copied) in place of the pending text ("" refuses it). */
void lv_textarea_set_insert_replace(lv_obj_t* obj, const char* txt);
void lv_textarea_set_text_selection(lv_obj_t* obj, bool en);
void lv_textarea_set_align(lv_obj_t* obj, lv_text_align_t align);
const char* lv_textarea_get_text(const lv_obj_t* obj);
const char* lv_textarea_get_placeholder_text(lv_obj_t* obj);
lv_obj_t* lv_textarea_get_label(const lv_obj_t* obj);
uint32_t lv_textarea_get_cursor_pos(const lv_obj_t* obj);
bool lv_textarea_get_one_line(const lv_obj_t* obj);
bool lv_textarea_get_password_mode(const lv_obj_t* obj);
const char* lv_textarea_get_accepted_chars(lv_obj_t* obj);
uint32_t lv_textarea_get_max_length(lv_obj_t* obj);
void lv_textarea_clear_selection(lv_obj_t* obj);
void lv_textarea_cursor_right(lv_obj_t* obj);
void lv_textarea_cursor_left(lv_obj_t* obj);
void lv_textarea_cursor_down(lv_obj_t* obj);
void lv_textarea_cursor_up(lv_obj_t* obj);

/* ---------------------------------------------------------------- keyboard */

typedef enum {
    LV_KEYBOARD_MODE_TEXT_LOWER,
    LV_KEYBOARD_MODE_TEXT_UPPER,
    LV_KEYBOARD_MODE_SPECIAL,
    LV_KEYBOARD_MODE_NUMBER,
} lv_keyboard_mode_t;

typedef struct {
    lv_btnmatrix_t btnm;
    lv_obj_t* ta;
    lv_keyboard_mode_t mode;
} lv_keyboard_t;

extern const lv_obj_class_t lv_keyboard_class;
lv_obj_t* lv_keyboard_create(lv_obj_t* parent);
void lv_keyboard_set_textarea(lv_obj_t* kb, lv_obj_t* ta);
void lv_keyboard_set_mode(lv_obj_t* kb, lv_keyboard_mode_t mode);
void lv_keyboard_set_map(lv_obj_t* kb, lv_keyboard_mode_t mode, const char* map[], const lv_btnmatrix_ctrl_t ctrl_map[]);
lv_obj_t* lv_keyboard_get_textarea(const lv_obj_t* kb);
lv_keyboard_mode_t lv_keyboard_get_mode(const lv_obj_t* kb);
/* The keyboard's own VALUE_CHANGED handling (installed by lv_keyboard_create). */
void lv_keyboard_def_event_cb(lv_event_t* e);
static inline const char** lv_keyboard_get_map_array(const lv_obj_t* kb) { return lv_btnmatrix_get_map(kb); }

/* ---------------------------------------------------------------- message box */

typedef struct {
    lv_obj_t obj;
    lv_obj_t* title;
    lv_obj_t* close_btn;
    lv_obj_t* content;
    lv_obj_t* text;
    lv_obj_t* btns;
} lv_msgbox_t;

extern const lv_obj_class_t lv_msgbox_class;
extern const lv_obj_class_t lv_msgbox_backdrop_class;
/* A null parent puts the box centred on a full-screen backdrop of the top layer. btn_txts ends with "" and
 * must outlive the box (null: no buttons). The buttons' VALUE_CHANGED reaches the box's handlers. */
lv_obj_t* lv_msgbox_create(lv_obj_t* parent, const char* title, const char* txt, const char* btn_txts[],
                           bool add_close_btn);
lv_obj_t* lv_msgbox_get_title(lv_obj_t* mbox);
lv_obj_t* lv_msgbox_get_close_btn(lv_obj_t* mbox);
lv_obj_t* lv_msgbox_get_text(lv_obj_t* mbox);
lv_obj_t* lv_msgbox_get_content(lv_obj_t* mbox);
lv_obj_t* lv_msgbox_get_btns(lv_obj_t* mbox);
uint16_t lv_msgbox_get_active_btn(lv_obj_t* mbox);
const char* lv_msgbox_get_active_btn_text(lv_obj_t* mbox);
/* Deletes the box (and its backdrop). */
void lv_msgbox_close(lv_obj_t* mbox);
void lv_msgbox_close_async(lv_obj_t* mbox);

/* ---------------------------------------------------------------- list */

extern const lv_obj_class_t lv_list_class;
extern const lv_obj_class_t lv_list_btn_class;
extern const lv_obj_class_t lv_list_text_class;
lv_obj_t* lv_list_create(lv_obj_t* parent);
lv_obj_t* lv_list_add_text(lv_obj_t* list, const char* txt);
/* icon: symbol text, image source or null. */
lv_obj_t* lv_list_add_btn(lv_obj_t* list, const void* icon, const char* txt);
const char* lv_list_get_btn_text(lv_obj_t* list, lv_obj_t* btn);

/* ---------------------------------------------------------------- bar and slider */

typedef enum { LV_BAR_MODE_NORMAL, LV_BAR_MODE_SYMMETRICAL, LV_BAR_MODE_RANGE } lv_bar_mode_t;

typedef struct {
    lv_obj_t obj;
    int32_t cur_value;
    int32_t min_value;
    int32_t max_value;
    int32_t start_value;
    lv_area_t indic_area; /* screen area of the indicator at the last draw */
    lv_bar_mode_t mode : 2;
} lv_bar_t;

extern const lv_obj_class_t lv_bar_class;
lv_obj_t* lv_bar_create(lv_obj_t* parent);
/* Values are clamped into the range; animations are applied at once. */
void lv_bar_set_value(lv_obj_t* obj, int32_t value, lv_anim_enable_t anim);
void lv_bar_set_start_value(lv_obj_t* obj, int32_t start_value, lv_anim_enable_t anim);
void lv_bar_set_range(lv_obj_t* obj, int32_t min, int32_t max);
void lv_bar_set_mode(lv_obj_t* obj, lv_bar_mode_t mode);
int32_t lv_bar_get_value(const lv_obj_t* obj);
int32_t lv_bar_get_start_value(const lv_obj_t* obj);
int32_t lv_bar_get_min_value(const lv_obj_t* obj);
int32_t lv_bar_get_max_value(const lv_obj_t* obj);
lv_bar_mode_t lv_bar_get_mode(lv_obj_t* obj);

typedef enum { LV_SLIDER_MODE_NORMAL, LV_SLIDER_MODE_SYMMETRICAL, LV_SLIDER_MODE_RANGE } lv_slider_mode_t;

typedef struct {
    lv_bar_t bar;
    uint8_t dragging : 1;
} lv_slider_t;

extern const lv_obj_class_t lv_slider_class;
lv_obj_t* lv_slider_create(lv_obj_t* parent);
static inline void lv_slider_set_value(lv_obj_t* obj, int32_t v, lv_anim_enable_t a) { lv_bar_set_value(obj, v, a); }
static inline void lv_slider_set_range(lv_obj_t* obj, int32_t mn, int32_t mx) { lv_bar_set_range(obj, mn, mx); }
static inline void lv_slider_set_mode(lv_obj_t* obj, lv_slider_mode_t m) { lv_bar_set_mode(obj, (lv_bar_mode_t)m); }
static inline int32_t lv_slider_get_value(const lv_obj_t* obj) { return lv_bar_get_value(obj); }
static inline int32_t lv_slider_get_min_value(const lv_obj_t* obj) { return lv_bar_get_min_value(obj); }
static inline int32_t lv_slider_get_max_value(const lv_obj_t* obj) { return lv_bar_get_max_value(obj); }
bool lv_slider_is_dragged(const lv_obj_t* obj);

/* ---------------------------------------------------------------- spinner */

typedef struct {
    lv_obj_t obj;
    uint32_t time;       /* one turn, ms */
    uint32_t arc_length; /* degrees */
    uint32_t start_tick;
    lv_timer_t* timer;
} lv_spinner_t;

extern const lv_obj_class_t lv_spinner_class;
lv_obj_t* lv_spinner_create(lv_obj_t* parent, uint32_t time, uint32_t arc_length);

/* ---------------------------------------------------------------- tab view */

typedef struct {
    lv_obj_t obj;
    const char** map;  /* owned copies of the tab names, ends with "" */
    uint16_t tab_cnt;
    uint16_t tab_cur;
    lv_dir_t tab_pos;
} lv_tabview_t;

extern const lv_obj_class_t lv_tabview_class;
lv_obj_t* lv_tabview_create(lv_obj_t* parent, lv_dir_t tab_pos, lv_coord_t tab_size);
lv_obj_t* lv_tabview_add_tab(lv_obj_t* tv, const char* name);
lv_obj_t* lv_tabview_get_content(lv_obj_t* tv);
lv_obj_t* lv_tabview_get_tab_btns(lv_obj_t* tv);
void lv_tabview_set_act(lv_obj_t* obj, uint32_t id, lv_anim_enable_t anim_en);
uint16_t lv_tabview_get_tab_act(lv_obj_t* tv);

/* ---------------------------------------------------------------- canvas */

typedef struct {
    lv_img_t img;
    lv_img_dsc_t dsc;
} lv_canvas_t;

extern const lv_obj_class_t lv_canvas_class;
lv_obj_t* lv_canvas_create(lv_obj_t* parent);
/* buf holds w x h 32-bit pixels (true colour or true colour with alpha) and must outlive the canvas. */
void lv_canvas_set_buffer(lv_obj_t* canvas, void* buf, lv_coord_t w, lv_coord_t h, lv_img_cf_t cf);
void lv_canvas_set_px_color(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_color_t c);
static inline void lv_canvas_set_px(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_color_t c) {
    lv_canvas_set_px_color(canvas, x, y, c);
}
lv_color_t lv_canvas_get_px(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y);
lv_img_dsc_t* lv_canvas_get_img(lv_obj_t* canvas);
void lv_canvas_fill_bg(lv_obj_t* canvas, lv_color_t color, lv_opa_t opa);
void lv_canvas_draw_rect(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h,
                         const lv_draw_rect_dsc_t* draw_dsc);
void lv_canvas_draw_text(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_coord_t max_w,
                         lv_draw_label_dsc_t* draw_dsc, const char* txt);
void lv_canvas_draw_img(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, const void* src, const lv_draw_img_dsc_t* draw_dsc);
void lv_canvas_draw_line(lv_obj_t* canvas, const lv_point_t points[], uint32_t point_cnt,
                         const lv_draw_line_dsc_t* draw_dsc);

/* ---------------------------------------------------------------- default theme */

/* The library's default theme on disp (styles made once, refilled on later calls). */
lv_theme_t* lv_theme_default_init(lv_disp_t* disp, lv_color_t color_primary, lv_color_t color_secondary, bool dark,
                                  const lv_font_t* font);
lv_theme_t* lv_theme_default_get(void);
bool lv_theme_default_is_inited(void);

#endif
