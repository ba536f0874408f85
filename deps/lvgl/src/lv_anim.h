/* Animations: a value moved from start to end over time along a path, driven by one library timer. */
#ifndef LV_ANIM_H
#define LV_ANIM_H

#include "src/lv_misc.h"

#define LV_ANIM_REPEAT_INFINITE 0xFFFF
#define LV_ANIM_PLAYTIME_INFINITE 0xFFFFFFFF

typedef enum { LV_ANIM_OFF, LV_ANIM_ON } lv_anim_enable_t;

struct _lv_anim_t;
typedef int32_t (*lv_anim_path_cb_t)(const struct _lv_anim_t*);
typedef void (*lv_anim_exec_xcb_t)(void*, int32_t);
typedef void (*lv_anim_ready_cb_t)(struct _lv_anim_t*);
typedef void (*lv_anim_start_cb_t)(struct _lv_anim_t*);
typedef int32_t (*lv_anim_get_value_cb_t)(struct _lv_anim_t*);

typedef struct _lv_anim_t {
    void* var;
    lv_anim_exec_xcb_t exec_cb;
    lv_anim_start_cb_t start_cb;
    lv_anim_ready_cb_t ready_cb;
    lv_anim_get_value_cb_t get_value_cb;
    void* user_data;
    lv_anim_path_cb_t path_cb;
    int32_t start_value;
    int32_t current_value;
    int32_t end_value;
    int32_t time;          /* ms of one run */
    int32_t act_time;      /* ms into the run; negative while delayed */
    uint32_t playback_delay;
    uint32_t playback_time;
    uint32_t repeat_delay;
    uint16_t repeat_cnt;
    uint8_t early_apply : 1;
    uint8_t playback_now : 1;
    uint8_t start_cb_called : 1;
    uint32_t last_timer_run;
} lv_anim_t;

void lv_anim_init(lv_anim_t* a);
static inline void lv_anim_set_var(lv_anim_t* a, void* var) { a->var = var; }
static inline void lv_anim_set_exec_cb(lv_anim_t* a, lv_anim_exec_xcb_t cb) { a->exec_cb = cb; }
static inline void lv_anim_set_time(lv_anim_t* a, uint32_t duration) { a->time = (int32_t)duration; }
static inline void lv_anim_set_delay(lv_anim_t* a, uint32_t delay) { a->act_time = -(int32_t)delay; }
static inline void lv_anim_set_values(lv_anim_t* a, int32_t start, int32_t end) {
    a->start_value = start;
    a->current_value = start;
    a->end_value = end;
}
static inline void lv_anim_set_path_cb(lv_anim_t* a, lv_anim_path_cb_t cb) { a->path_cb = cb; }
static inline void lv_anim_set_start_cb(lv_anim_t* a, lv_anim_start_cb_t cb) { a->start_cb = cb; }
static inline void lv_anim_set_ready_cb(lv_anim_t* a, lv_anim_ready_cb_t cb) { a->ready_cb = cb; }
static inline void lv_anim_set_get_value_cb(lv_anim_t* a, lv_anim_get_value_cb_t cb) { a->get_value_cb = cb; }
static inline void lv_anim_set_playback_time(lv_anim_t* a, uint32_t t) { a->playback_time = t; }
static inline void lv_anim_set_playback_delay(lv_anim_t* a, uint32_t d) { a->playback_delay = d; }
static inline void lv_anim_set_repeat_count(lv_anim_t* a, uint16_t cnt) { a->repeat_cnt = cnt; }
static inline void lv_anim_set_repeat_delay(lv_anim_t* a, uint32_t d) { a->repeat_delay = d; }
static inline void lv_anim_set_early_apply(lv_anim_t* a, bool en) { a->early_apply = en ? 1 : 0; }
static inline void lv_anim_set_user_data(lv_anim_t* a, void* user_data) { a->user_data = user_data; }
static inline void* lv_anim_get_user_data(lv_anim_t* a) { return a->user_data; }
static inline uint32_t lv_anim_get_delay(lv_anim_t* a) { return a->act_time < 0 ? (uint32_t)-a->act_time : 0; }

/* Starts a copy of a; an animation of the same variable and callback is replaced. */
lv_anim_t* lv_anim_start(const lv_anim_t* a);
/* Deletes the animations of var (any when null) with exec_cb (any when null); true when one went. */
bool lv_anim_del(void* var, lv_anim_exec_xcb_t exec_cb);
void lv_anim_del_all(void);
lv_anim_t* lv_anim_get(void* var, lv_anim_exec_xcb_t exec_cb);
uint16_t lv_anim_count_running(void);
/* Milliseconds to move from start to end at speed units per second (at least 1). */
uint32_t lv_anim_speed_to_time(uint32_t speed, int32_t start, int32_t end);
/* Runs the due steps now (the library's timer does this every refresh period). */
void lv_anim_refr_now(void);

int32_t lv_anim_path_linear(const lv_anim_t* a);
int32_t lv_anim_path_ease_in(const lv_anim_t* a);
int32_t lv_anim_path_ease_out(const lv_anim_t* a);
int32_t lv_anim_path_ease_in_out(const lv_anim_t* a);
int32_t lv_anim_path_overshoot(const lv_anim_t* a);
int32_t lv_anim_path_bounce(const lv_anim_t* a);
int32_t lv_anim_path_step(const lv_anim_t* a);

#endif
