/* Animations, stepped by one library timer every refresh period. Callbacks may start or delete any
 * animation, their own included. */
#include "src/lv_anim.h"

#include <math.h>

#include <algorithm>
#include <vector>

namespace {
// Built on first use; holds the heap copies made by lv_anim_start, in start order, and being
// listed here is what makes an animation alive.
std::vector<lv_anim_t*>& anims() {
    static std::vector<lv_anim_t*> v;
    return v;
}
lv_timer_t* anim_timer;

// Compares addresses only, so it may be asked about an animation already freed.
bool alive(const lv_anim_t* a) {
    auto& v = anims();
    return std::find(v.begin(), v.end(), a) != v.end();
}

void remove(lv_anim_t* a) {
    auto& v = anims();
    v.erase(std::remove(v.begin(), v.end(), a), v.end());
}

/* Progress through the run, 0..1024. */
int32_t progress(const lv_anim_t* a) {
    // A run without length counts as finished, which also avoids dividing by zero.
    if (a->time <= 0) return 1024;
    int32_t t = LV_CLAMP(0, a->act_time, a->time);
    // The product needs 64 bits: t * 1024 passes 32 bits after about 35 minutes.
    return (int32_t)((int64_t)t * 1024 / a->time);
}

// f may lie outside 0..1: from 10 to 20, 1.1 gives 21. Overshoot relies on this.
int32_t map_value(const lv_anim_t* a, double f) {
    return a->start_value + (int32_t)lround((double)(a->end_value - a->start_value) * f);
}

/* The end of one run: play back, repeat, or finish. */
void run_done(lv_anim_t* a) {
    // Counted at the end of forward runs only, so with a count of 1 and playback the return run
    // still follows before the finish.
    if (!a->playback_now && a->repeat_cnt > 0 && a->repeat_cnt != LV_ANIM_REPEAT_INFINITE) a->repeat_cnt--;
    if (a->repeat_cnt == 0 && (a->playback_time == 0 || a->playback_now)) {
        // Unlisted and freed before ready_cb runs, so the callback can start a successor on the
        // same variable. The pointer it receives is a stack copy, valid only during the call.
        lv_anim_t copy = *a;
        remove(a);
        lv_mem_free(a);
        if (copy.ready_cb) copy.ready_cb(&copy);
        return;
    }
    a->act_time = -(int32_t)a->repeat_delay;
    if (a->playback_time != 0) {
        if (!a->playback_now) a->act_time = -(int32_t)a->playback_delay;
        a->playback_now = !a->playback_now;
        // Swapping the ends and the durations lets the paths run unaware of direction; the next
        // turn swaps them back.
        std::swap(a->start_value, a->end_value);
        int32_t t = a->time;
        a->time = (int32_t)a->playback_time;
        a->playback_time = (uint32_t)t;
    }
}

void step(lv_anim_t* a) {
    uint32_t now = lv_tick_get();
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    a->act_time += (int32_t)(now - a->last_timer_run);
    a->last_timer_run = now;
    if (a->act_time < 0) return;
    if (!a->start_cb_called) {
        a->start_cb_called = 1;
        if (a->get_value_cb) {
            // Both ends move by the same offset: 0..50 with a reported value of 30 becomes 30..80.
            int32_t shift = a->get_value_cb(a) - a->start_value;
            a->start_value += shift;
            a->end_value += shift;
        }
        if (a->start_cb) {
            a->start_cb(a);
            // The callback may have deleted this animation, so its memory must not be touched
            // again.
            if (!alive(a)) return;
        }
    }
    if (a->act_time > a->time) a->act_time = a->time;
    int32_t v = a->path_cb ? a->path_cb(a) : lv_anim_path_linear(a);
    if (v != a->current_value) {
        a->current_value = v;
        if (a->exec_cb) a->exec_cb(a->var, v);
        if (!alive(a)) return;
    }
    if (a->act_time >= a->time) run_done(a);
}

void anim_timer_cb(lv_timer_t*) {
    // Callbacks change the list, so a copy is walked; animations started meanwhile wait for the
    // next pass.
    auto snapshot = anims();
    for (lv_anim_t* a : snapshot)
        if (alive(a)) step(a);
    // Idle until lv_anim_start resumes it.
    if (anims().empty() && anim_timer) lv_timer_pause(anim_timer);
}
}  // namespace

void lv_anim_init(lv_anim_t* a) {
    memset(a, 0, sizeof(*a));
    a->time = 500;
    a->start_value = 0;
    a->end_value = 100;
    a->repeat_cnt = 1;
    a->path_cb = lv_anim_path_linear;
}

lv_anim_t* lv_anim_start(const lv_anim_t* src) {
    // The old animation goes before the allocation, so it is lost even when null is returned.
    if (src->exec_cb) lv_anim_del(src->var, src->exec_cb);
    auto* a = (lv_anim_t*)lv_mem_alloc(sizeof(lv_anim_t));
    if (!a) return nullptr;
    *a = *src;
    a->last_timer_run = lv_tick_get();
    a->start_cb_called = 0;
    a->playback_now = 0;
    // Differs from the start value, so the first step calls exec_cb even if nothing has moved yet.
    a->current_value = a->start_value - 1;
    if (a->early_apply && a->exec_cb) {
        a->current_value = a->start_value;
        a->exec_cb(a->var, a->start_value);
    }
    anims().push_back(a);
    if (!anim_timer) anim_timer = lv_timer_create(anim_timer_cb, LV_DISP_DEF_REFR_PERIOD, nullptr);
    else lv_timer_resume(anim_timer);
    return a;
}

bool lv_anim_del(void* var, lv_anim_exec_xcb_t exec_cb) {
    bool any = false;
    // remove() alters the list, hence the copy. ready_cb is not called for deleted animations.
    auto snapshot = anims();
    for (lv_anim_t* a : snapshot) {
        if ((var == nullptr || a->var == var) && (exec_cb == nullptr || a->exec_cb == exec_cb)) {
            remove(a);
            lv_mem_free(a);
            any = true;
        }
    }
    return any;
}

void lv_anim_del_all(void) { lv_anim_del(nullptr, nullptr); }

// Unlike in lv_anim_del, a null var matches only animations whose var is null.
lv_anim_t* lv_anim_get(void* var, lv_anim_exec_xcb_t exec_cb) {
    for (lv_anim_t* a : anims())
        if (a->var == var && (exec_cb == nullptr || a->exec_cb == exec_cb)) return a;
    return nullptr;
}

uint16_t lv_anim_count_running(void) { return (uint16_t)anims().size(); }

// From 0 to 100 at speed 200 takes 500 ms; speed 0 gives 1.
uint32_t lv_anim_speed_to_time(uint32_t speed, int32_t start, int32_t end) {
    uint32_t d = (uint32_t)LV_ABS(end - start);
    uint32_t t = speed ? (uint32_t)((uint64_t)d * 1000 / speed) : 0;
    return t ? t : 1;
}

void lv_anim_refr_now(void) { anim_timer_cb(anim_timer); }

/* ---------------------------------------------------------------- paths */

int32_t lv_anim_path_linear(const lv_anim_t* a) { return map_value(a, progress(a) / 1024.0); }

int32_t lv_anim_path_ease_in(const lv_anim_t* a) {
    double t = progress(a) / 1024.0;
    return map_value(a, t * t * t);
}

int32_t lv_anim_path_ease_out(const lv_anim_t* a) {
    double t = 1.0 - progress(a) / 1024.0;
    return map_value(a, 1.0 - t * t * t);
}

int32_t lv_anim_path_ease_in_out(const lv_anim_t* a) {
    double t = progress(a) / 1024.0;
    // The two cubic halves meet at 0.5 in mid-run.
    double f = t < 0.5 ? 4 * t * t * t : 1.0 - pow(-2 * t + 2, 3) / 2;
    return map_value(a, f);
}

int32_t lv_anim_path_overshoot(const lv_anim_t* a) {
    /* Runs about 10 % past the end and settles back. */
    double t = progress(a) / 1024.0 - 1.0;
    // With 1.7 the peak is about 1.0998, some 58 % into the run.
    const double k = 1.7;
    return map_value(a, 1.0 + (k + 1) * t * t * t + k * t * t);
}

int32_t lv_anim_path_bounce(const lv_anim_t* a) {
    /* Falls to the end and bounces three times, each lower. */
    double t = progress(a) / 1024.0;
    // This is 2.75 squared, so the first fall reaches exactly 1 at t = 1 / 2.75, and the later
    // arcs also join at 1.
    const double k = 7.5625;
    double f;
    if (t < 1 / 2.75) {
        f = k * t * t;
    } else if (t < 2 / 2.75) {
        double u = t - 1.5 / 2.75;
        f = k * u * u + 0.75;
    } else if (t < 2.5 / 2.75) {
        double u = t - 2.25 / 2.75;
        f = k * u * u + 0.9375;
    } else {
        double u = t - 2.625 / 2.75;
        f = k * u * u + 0.984375;
    }
    return map_value(a, f);
}

int32_t lv_anim_path_step(const lv_anim_t* a) { return a->act_time >= a->time ? a->end_value : a->start_value; }
