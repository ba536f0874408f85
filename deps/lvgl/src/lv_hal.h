/* Display and input drivers, display refresh and input processing. */
#ifndef LV_HAL_H
#define LV_HAL_H

#include "src/lv_obj.h"

struct _lv_disp_drv_t;
struct _lv_theme_t;

/* ---------------------------------------------------------------- display */

typedef struct _lv_disp_draw_buf_t {
    void* buf1;
    void* buf2;
    void* buf_act;    /* the buffer being drawn */
    uint32_t size;    /* in pixels */
    lv_area_t area;   /* the screen area the active buffer holds; its width is the row stride */
    volatile int flushing;
    volatile int flushing_last;
    volatile uint32_t last_area : 1;
    volatile uint32_t last_part : 1;
} lv_disp_draw_buf_t;

typedef enum {
    LV_DISP_ROT_NONE = 0,
    LV_DISP_ROT_90,
    LV_DISP_ROT_180,
    LV_DISP_ROT_270,
} lv_disp_rot_t;

typedef struct _lv_disp_drv_t {
    lv_coord_t hor_res;
    lv_coord_t ver_res;
    lv_coord_t physical_hor_res;
    lv_coord_t physical_ver_res;
    lv_coord_t offset_x;
    lv_coord_t offset_y;
    lv_disp_draw_buf_t* draw_buf;
    uint32_t direct_mode : 1;
    uint32_t full_refresh : 1;
    uint32_t sw_rotate : 1;
    uint32_t antialiasing : 1;
    uint32_t rotated : 2;
    uint32_t screen_transp : 1;
    uint32_t dpi : 10;
    /* Writes the area's pixels (row after row, area width per row) to the screen; must end with
     * lv_disp_flush_ready. */
    void (*flush_cb)(struct _lv_disp_drv_t* disp_drv, const lv_area_t* area, lv_color_t* color_p);
    void (*rounder_cb)(struct _lv_disp_drv_t* disp_drv, lv_area_t* area);
    void (*set_px_cb)(struct _lv_disp_drv_t* disp_drv, uint8_t* buf, lv_coord_t buf_w, lv_coord_t x, lv_coord_t y,
                      lv_color_t color, lv_opa_t opa);
    void (*monitor_cb)(struct _lv_disp_drv_t* disp_drv, uint32_t time, uint32_t px);
    void (*wait_cb)(struct _lv_disp_drv_t* disp_drv);
    void (*clean_dcache_cb)(struct _lv_disp_drv_t* disp_drv);
    lv_color_t color_chroma_key;
    void* user_data;
} lv_disp_drv_t;

typedef struct _lv_disp_t {
    lv_disp_drv_t* driver;
    lv_timer_t* refr_timer;
    struct _lv_theme_t* theme;
    lv_obj_t** screens;
    uint32_t screen_cnt;
    lv_obj_t* act_scr;
    lv_obj_t* prev_scr;
    lv_obj_t* top_layer;
    lv_obj_t* sys_layer;
    uint8_t del_prev : 1;
    lv_color_t bg_color;
    const void* bg_img;
    lv_opa_t bg_opa;
    lv_area_t inv_areas[LV_INV_BUF_SIZE];
    uint8_t inv_area_joined[LV_INV_BUF_SIZE];
    uint16_t inv_p;
    uint32_t last_activity_time;
    uint8_t layout_dirty : 1;
    uint8_t refreshing : 1;
} lv_disp_t;

/* The theme a display gets at its registration, before its screens and layers are made (a program puts its
 * own theme in place of the library's default this way). Without one, displays start with no theme. */
typedef struct _lv_theme_t* (*lv_disp_theme_init_cb_t)(struct _lv_disp_t* disp);
void lv_disp_set_theme_init_cb(lv_disp_theme_init_cb_t cb);

void lv_disp_draw_buf_init(lv_disp_draw_buf_t* draw_buf, void* buf1, void* buf2, uint32_t size_in_px_cnt);
void lv_disp_drv_init(lv_disp_drv_t* driver);
lv_disp_t* lv_disp_drv_register(lv_disp_drv_t* driver);
void lv_disp_remove(lv_disp_t* disp);
void lv_disp_set_default(lv_disp_t* disp);
lv_disp_t* lv_disp_get_default(void);
lv_disp_t* lv_disp_get_next(lv_disp_t* disp);
lv_coord_t lv_disp_get_hor_res(lv_disp_t* disp);
lv_coord_t lv_disp_get_ver_res(lv_disp_t* disp);
lv_coord_t lv_disp_get_dpi(const lv_disp_t* disp);
bool lv_disp_get_antialiasing(lv_disp_t* disp);
lv_disp_draw_buf_t* lv_disp_get_draw_buf(lv_disp_t* disp);
void lv_disp_flush_ready(lv_disp_drv_t* disp_drv);
bool lv_disp_flush_is_last(lv_disp_drv_t* disp_drv);
lv_obj_t* lv_disp_get_scr_act(lv_disp_t* disp);
lv_obj_t* lv_disp_get_scr_prev(lv_disp_t* disp);
void lv_disp_load_scr(lv_obj_t* scr);
lv_obj_t* lv_disp_get_layer_top(lv_disp_t* disp);
lv_obj_t* lv_disp_get_layer_sys(lv_disp_t* disp);
void lv_disp_set_theme(lv_disp_t* disp, struct _lv_theme_t* th);
struct _lv_theme_t* lv_disp_get_theme(lv_disp_t* disp);
void lv_disp_set_bg_color(lv_disp_t* disp, lv_color_t color);
void lv_disp_set_bg_image(lv_disp_t* disp, const void* img_src);
void lv_disp_set_bg_opa(lv_disp_t* disp, lv_opa_t opa);
uint32_t lv_disp_get_inactive_time(const lv_disp_t* disp);
void lv_disp_trig_activity(lv_disp_t* disp);
lv_timer_t* _lv_disp_get_refr_timer(lv_disp_t* disp);
static inline lv_obj_t* lv_scr_act(void) { return lv_disp_get_scr_act(lv_disp_get_default()); }
static inline lv_obj_t* lv_layer_top(void) { return lv_disp_get_layer_top(lv_disp_get_default()); }
static inline lv_obj_t* lv_layer_sys(void) { return lv_disp_get_layer_sys(lv_disp_get_default()); }
static inline void lv_scr_load(lv_obj_t* scr) { lv_disp_load_scr(scr); }

/* Marks an area of the display for redrawing; null area marks the whole screen. */
void _lv_inv_area(lv_disp_t* disp, const lv_area_t* area_p);
/* Redraws the dirty areas of disp (every display when null) now. */
void lv_refr_now(lv_disp_t* disp);
/* The display being refreshed: its draw buffer is the drawing target. */
lv_disp_t* _lv_refr_get_disp_refreshing(void);
void _lv_disp_refr_timer(lv_timer_t* timer);

/* ---------------------------------------------------------------- input */

typedef enum {
    LV_INDEV_TYPE_NONE,
    LV_INDEV_TYPE_POINTER,
    LV_INDEV_TYPE_KEYPAD,
    LV_INDEV_TYPE_BUTTON,
    LV_INDEV_TYPE_ENCODER,
} lv_indev_type_t;

typedef enum { LV_INDEV_STATE_RELEASED = 0, LV_INDEV_STATE_PRESSED } lv_indev_state_t;

/* Gesture codes reported with LV_EVENT_GESTURE. */
typedef enum {
    LV_GES_STOP = 0,
    LV_GES_MV_H = 1,
    LV_GES_MV_V = 2,
    LV_GES_ZM_H = 3,
    LV_GES_ZM_V = 4,
    LV_GES_START = 5,
} _lv_ges_enum_t;
typedef uint8_t lv_ges_t;

/* The touching fingers of a pointer device: up to two points. */
typedef struct {
    uint32_t cnt;
    lv_point_t pt[2];
} lv_mt_pt_t;

/* Filled by a read callback; cleared to zero before every read except point and key, which hold the last. */
typedef struct {
    lv_mt_pt_t mt;
    lv_point_t point;
    uint32_t key;
    uint32_t btn_id;
    int16_t enc_diff;
    lv_indev_state_t state;
    bool continue_reading;
} lv_indev_data_t;
static_assert(offsetof(lv_indev_data_t, mt) == 0, "the touch points lead the input record");
static_assert(sizeof(lv_mt_pt_t) == 20, "count and two 32-bit points");

struct _lv_indev_drv_t;
typedef struct _lv_indev_drv_t {
    lv_indev_type_t type;
    void (*read_cb)(struct _lv_indev_drv_t* indev_drv, lv_indev_data_t* data);
    void (*feedback_cb)(struct _lv_indev_drv_t* indev_drv, uint8_t event_code);
    void* user_data;
    lv_disp_t* disp;
    lv_timer_t* read_timer;
    uint8_t scroll_limit;
    uint8_t scroll_throw;
    uint8_t gesture_min_velocity;
    uint8_t gesture_limit;
    uint16_t long_press_time;
    uint16_t long_press_repeat_time;
} lv_indev_drv_t;

typedef struct {
    lv_indev_state_t state;
    uint8_t long_pr_sent : 1;
    uint8_t reset_query : 1;
    uint8_t disabled : 1;
    uint8_t wait_until_release : 1;
    union {
        struct {
            lv_point_t act_point;
            lv_point_t last_point;
            lv_point_t last_raw_point;
            lv_point_t vect;
            lv_point_t scroll_sum;
            lv_point_t scroll_throw_vect;
            lv_obj_t* act_obj;
            lv_obj_t* last_obj;
            lv_obj_t* scroll_obj;
            lv_obj_t* last_pressed;
            lv_area_t scroll_area;
            lv_point_t gesture_sum;
            uint8_t scroll_dir : 4;
            uint8_t gesture_dir : 4; /* an lv_ges_t code */
            uint8_t gesture_sent : 1;
            lv_mt_pt_t mt_last;     /* fingers of the previous pressed read */
            lv_point_t mt_vec_sum;  /* vector accumulated since the last reported gesture step */
            lv_obj_t* mt_obj;       /* the object under all fingers, or null */
        } pointer;
        struct {
            lv_indev_state_t last_state;
            uint32_t last_key;
        } keypad;
    } types;
    uint32_t pr_timestamp;
    uint32_t longpr_rep_timestamp;
} _lv_indev_proc_t;

typedef struct _lv_indev_t {
    lv_indev_drv_t* driver;
    _lv_indev_proc_t proc;
    lv_obj_t* cursor;
    lv_group_t* group;
    const lv_point_t* btn_points;
} lv_indev_t;

void lv_indev_drv_init(lv_indev_drv_t* driver);
lv_indev_t* lv_indev_drv_register(lv_indev_drv_t* driver);
/* Deletes the device's read timer, unlinks it and frees the device record. */
void lv_indev_drv_unregister(lv_indev_t* indev);
void lv_indev_drv_update(lv_indev_t* indev, lv_indev_drv_t* new_drv);
lv_indev_t* lv_indev_get_next(lv_indev_t* indev);
void lv_indev_read_timer_cb(lv_timer_t* timer);
void lv_indev_enable(lv_indev_t* indev, bool en);
/* The device being processed, or null outside input processing. */
lv_indev_t* lv_indev_get_act(void);
lv_indev_type_t lv_indev_get_type(const lv_indev_t* indev);
/* Forgets obj (every object when null) in indev (every device when null). */
void lv_indev_reset(lv_indev_t* indev, lv_obj_t* obj);
void lv_indev_reset_long_press(lv_indev_t* indev);
/* Ends every touch in progress on all pointer devices. */
void lv_indev_reset_pointer(void);
void lv_indev_set_cursor(lv_indev_t* indev, lv_obj_t* cur_obj);
void lv_indev_set_group(lv_indev_t* indev, lv_group_t* group);
void lv_indev_set_button_points(lv_indev_t* indev, const lv_point_t points[]);
void lv_indev_get_point(const lv_indev_t* indev, lv_point_t* point);
lv_ges_t lv_indev_get_gesture_dir(const lv_indev_t* indev);
uint32_t lv_indev_get_key(const lv_indev_t* indev);
lv_dir_t lv_indev_get_scroll_dir(const lv_indev_t* indev);
lv_obj_t* lv_indev_get_scroll_obj(const lv_indev_t* indev);
void lv_indev_get_vect(const lv_indev_t* indev, lv_point_t* point);
/* The accumulated gesture step of a pointer device; (0, 0) for other devices. */
void lv_indev_get_mt_vect(const lv_indev_t* indev, lv_point_t* point);
void lv_indev_wait_release(lv_indev_t* indev);
lv_obj_t* lv_indev_get_obj_act(void);
lv_timer_t* lv_indev_get_read_timer(lv_indev_t* indev);
/* The topmost clickable object at point under obj, or null. */
lv_obj_t* lv_indev_search_obj(lv_obj_t* obj, lv_point_t* point);
/* The object hit by every touch point of pts (system layer, top layer, active screen), or null. */
lv_obj_t* mt_obj_search(lv_indev_t* indev, const lv_mt_pt_t* pts);

/* Keys with special routing to the active screen. */
#define LV_KEY_SCREEN_ONLY 147
#define LV_KEY_SCREEN_LONG 142

#endif
