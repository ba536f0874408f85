/* Timers run by lv_timer_handler; a callback may create or delete any timer, itself included. */
#include "src/lv_misc.h"

#include <algorithm>
#include <vector>

namespace {
// Keeps the timers in one list, newest first, and runs the due ones from lv_timer_handler, which
// returns the milliseconds until the next one is due. Creating or deleting a timer sets
// list_changed, which makes the handler drop its snapshot before it touches a timer that a
// callback has freed. lv_async_call builds on this with a timer of period 0 that deletes itself.
std::vector<lv_timer_t*>& timers() {
    static std::vector<lv_timer_t*> list;
    return list;
}
/* Set when the list changed under a running callback, so the handler starts over. */
bool list_changed;
bool in_handler;

struct async_call {
    lv_async_cb_t cb;
    void* data;
};

void async_timer_cb(lv_timer_t* t) {
    async_call* a = (async_call*)t->user_data;
    // Copied out first, because both a and t are freed before the user's callback runs.
    lv_async_cb_t cb = a->cb;
    void* data = a->data;
    lv_mem_free(a);
    lv_timer_del(t);
    cb(data);
}

/* Runs t when it is due; its callback may delete it. */
void timer_exec(lv_timer_t* t) {
    if (t->paused) return;
    if (lv_tick_elaps(t->last_run) < t->period) return;
    t->last_run = lv_tick_get();
    if (t->repeat_count > 0) t->repeat_count--;
    // Decided before the callback, which may free t; the search below only compares addresses. A
    // count of 2 goes to 1, then 0, and t is deleted after the second run. A count of -1 never
    // gets there.
    bool last = t->repeat_count == 0;
    if (t->timer_cb) t->timer_cb(t);
    auto& l = timers();
    if (last && std::find(l.begin(), l.end(), t) != l.end()) lv_timer_del(t);
}
}  // namespace

lv_timer_t* lv_timer_create_basic(void) { return lv_timer_create(nullptr, 500, nullptr); }

lv_timer_t* lv_timer_create(lv_timer_cb_t cb, uint32_t period, void* user_data) {
    lv_timer_t* t = (lv_timer_t*)lv_mem_alloc(sizeof(lv_timer_t));
    if (!t) return nullptr;
    t->period = period;
    t->timer_cb = cb;
    t->user_data = user_data;
    t->repeat_count = -1;
    t->paused = 0;
    t->last_run = lv_tick_get();
    timers().insert(timers().begin(), t);
    list_changed = true;
    return t;
}

void lv_timer_del(lv_timer_t* t) {
    auto& l = timers();
    auto it = std::find(l.begin(), l.end(), t);
    if (it == l.end()) return;
    l.erase(it);
    lv_mem_free(t);
    list_changed = true;
}

void lv_timer_pause(lv_timer_t* t) { t->paused = 1; }
void lv_timer_resume(lv_timer_t* t) { t->paused = 0; }
void lv_timer_set_cb(lv_timer_t* t, lv_timer_cb_t cb) { t->timer_cb = cb; }
void lv_timer_set_period(lv_timer_t* t, uint32_t period) { t->period = period; }
// Moves the last run back past the period: at tick 1000 with period 500 it becomes 499, so 501
// have elapsed.
void lv_timer_ready(lv_timer_t* t) { t->last_run = lv_tick_get() - t->period - 1; }
void lv_timer_reset(lv_timer_t* t) { t->last_run = lv_tick_get(); }
void lv_timer_set_repeat_count(lv_timer_t* t, int32_t n) { t->repeat_count = n; }

lv_timer_t* lv_timer_get_next(lv_timer_t* t) {
    auto& l = timers();
    // Null starts a walk through the list; the last timer or an unknown one ends it with null.
    if (t == nullptr) return l.empty() ? nullptr : l.front();
    auto it = std::find(l.begin(), l.end(), t);
    if (it == l.end() || ++it == l.end()) return nullptr;
    return *it;
}

uint32_t lv_timer_handler(void) {
    // A callback that calls the handler gets 1 back and runs nothing.
    if (in_handler) return 1;
    in_handler = true;
    /* Each timer runs at most once per call; after a list change start over and skip those that ran. */
    std::vector<lv_timer_t*> done;
    bool again = true;
    while (again) {
        again = false;
        list_changed = false;
        auto snapshot = timers();
        for (lv_timer_t* t : snapshot) {
            if (std::find(done.begin(), done.end(), t) != done.end()) continue;
            done.push_back(t);
            timer_exec(t);
            if (list_changed) {
                again = true;
                break;
            }
        }
    }
    uint32_t next = UINT32_MAX;
    for (lv_timer_t* t : timers()) {
        if (t->paused) continue;
        uint32_t el = lv_tick_elaps(t->last_run);
        // With period 500 and 120 elapsed, 380 remain. An overdue timer gives 0 instead of a
        // wrapped difference.
        uint32_t rem = el >= t->period ? 0 : t->period - el;
        next = std::min(next, rem);
    }
    in_handler = false;
    return next == UINT32_MAX ? 500 : next;
}

lv_res_t lv_async_call(lv_async_cb_t cb, void* data) {
    async_call* a = (async_call*)lv_mem_alloc(sizeof(async_call));
    if (!a) return LV_RES_INV;
    a->cb = cb;
    a->data = data;
    lv_timer_t* t = lv_timer_create(async_timer_cb, 0, a);
    if (!t) {
        lv_mem_free(a);
        return LV_RES_INV;
    }
    return LV_RES_OK;
}
