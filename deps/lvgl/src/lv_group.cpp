/* Groups: the objects that take key input, one of them focused. */
#include "src/lv_private.h"

#include <vector>

namespace {
// Keeps ordered lists of objects and decides which one receives key input. Membership is stored
// twice, in the group's objs array and in the object's group_p, and both must change together.
// Most focus moves go through focus_change, which sends LV_EVENT_DEFOCUSED and then
// LV_EVENT_FOCUSED. Handlers thus run in the middle of an operation and may change the group, so
// the code checks or looks up its state again after sending.
lv_group_t* default_group;
std::vector<lv_group_t*>& groups() {
    static std::vector<lv_group_t*> g;
    return g;
}

int32_t index_of(const lv_group_t* g, const lv_obj_t* obj) {
    for (uint32_t i = 0; i < g->obj_cnt; i++)
        if (g->objs[i] == obj) return (int32_t)i;
    return -1;
}

bool focusable(const lv_obj_t* obj) {
    // A hidden ancestor rules the object out, but the disabled state counts only on the object
    // itself.
    for (const lv_obj_t* o = obj; o; o = o->parent)
        if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return false;
    return !lv_obj_has_state(obj, LV_STATE_DISABLED);
}

void focus_change(lv_group_t* g, lv_obj_t* next) {
    lv_obj_t* old = g->obj_focus;
    if (old == next) return;
    // Set before any event, so handlers that ask for the focused object already get the new one.
    g->obj_focus = next;
    if (old) {
        if (lv_event_send(old, LV_EVENT_DEFOCUSED, lv_indev_get_act()) != LV_RES_OK) return;
        // A handler has moved the focus elsewhere, and that nested call has sent its own events.
        // Going on would announce focus for an object that no longer has it.
        if (g->obj_focus != next) return;
    }
    if (next) {
        if (lv_event_send(next, LV_EVENT_FOCUSED, lv_indev_get_act()) != LV_RES_OK) return;
        if (g->focus_cb) g->focus_cb(g);
        // The handlers or focus_cb may have deleted the object, so it is checked before use.
        if (lv_obj_is_valid(next) && lv_obj_has_flag(next, LV_OBJ_FLAG_SCROLL_ON_FOCUS))
            lv_obj_scroll_to_view_recursive(next, LV_ANIM_OFF);
    }
}

/* Moves the focus by dir (+1 next, -1 previous) to the next focusable object, wrapping when allowed. */
void focus_step(lv_group_t* g, int dir) {
    if (g->frozen || g->obj_cnt == 0) return;
    int32_t n = (int32_t)g->obj_cnt;
    int32_t cur = g->obj_focus ? index_of(g, g->obj_focus) : -1;
    // Each member is tried at most once, the current one last, where focus_change does nothing.
    // With no current object the search starts at the first member going forward and at the last
    // going back.
    for (int32_t k = 1; k <= n; k++) {
        int32_t i;
        if (cur < 0) i = dir > 0 ? k - 1 : n - k;
        else {
            i = cur + dir * k;
            if (i < 0 || i >= n) {
                if (!g->wrap) return;
                // % keeps the sign in C++, hence the extra n: stepping back from 0 among 4 gives
                // (-1 + 4) % 4 = 3.
                i = (i % n + n) % n;
            }
        }
        if (focusable(g->objs[i])) {
            focus_change(g, g->objs[i]);
            return;
        }
    }
}
}  // namespace

lv_group_t* lv_group_create(void) {
    auto* g = (lv_group_t*)lv_mem_alloc(sizeof(lv_group_t));
    if (!g) return nullptr;
    memset(g, 0, sizeof(*g));
    g->wrap = 1;
    groups().push_back(g);
    return g;
}

void lv_group_del(lv_group_t* g) {
    if (!g) return;
    // Sent while the members are still attached, so the handler sees the group intact.
    if (g->obj_focus) lv_event_send(g->obj_focus, LV_EVENT_DEFOCUSED, lv_indev_get_act());
    for (uint32_t i = 0; i < g->obj_cnt; i++) g->objs[i]->group_p = nullptr;
    // Input devices and the default must let go of the group before its memory is freed. The
    // objects themselves live on.
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if (i->group == g) i->group = nullptr;
    if (default_group == g) default_group = nullptr;
    auto& v = groups();
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == g) {
            v.erase(v.begin() + (long)i);
            break;
        }
    lv_mem_free(g->objs);
    lv_mem_free(g);
}

void lv_group_set_default(lv_group_t* g) { default_group = g; }
lv_group_t* lv_group_get_default(void) { return default_group; }

void lv_group_add_obj(lv_group_t* g, lv_obj_t* obj) {
    if (!g || !obj) return;
    // Adding an object again keeps its place in the order.
    if (obj->group_p == g) return;
    if (obj->group_p) lv_group_remove_obj(obj);
    auto* a = (lv_obj_t**)lv_mem_realloc(g->objs, (g->obj_cnt + 1) * sizeof(lv_obj_t*));
    // The old array is still valid when growing fails, and the object then belongs to no group.
    if (!a) return;
    g->objs = a;
    a[g->obj_cnt++] = obj;
    obj->group_p = g;
    /* The first object of a group takes the focus. */
    if (g->obj_cnt == 1 && !g->obj_focus) focus_change(g, obj);
}

void lv_group_remove_obj(lv_obj_t* obj) {
    lv_group_t* g = obj ? obj->group_p : nullptr;
    if (!g) return;
    int32_t i = index_of(g, obj);
    if (g->obj_focus == obj) {
        // focus_step refuses to move in a frozen group, so the freeze is lifted to let the focus
        // leave this object.
        if (g->frozen) g->frozen = 0;
        if (g->obj_cnt <= 1) {
            g->obj_focus = nullptr;
            lv_event_send(obj, LV_EVENT_DEFOCUSED, lv_indev_get_act());
        } else {
            focus_step(g, g->refocus_policy == LV_GROUP_REFOCUS_POLICY_PREV ? -1 : 1);
            // No other member could take the focus, so the group is left without one.
            if (g->obj_focus == obj) g->obj_focus = nullptr;
        }
    }
    // Looked up again because focus handlers may have changed the list.
    i = index_of(g, obj);
    if (i >= 0) {
        // Closes the gap and keeps the order: removing index 1 of 5 moves 3 pointers.
        memmove(&g->objs[i], &g->objs[i + 1], (g->obj_cnt - (uint32_t)i - 1) * sizeof(lv_obj_t*));
        g->obj_cnt--;
    }
    obj->group_p = nullptr;
}

/* The object or one of its ancestors is being deleted: it goes too. */
static bool in_deleted_tree(const lv_obj_t* obj) {
    for (const lv_obj_t* o = obj; o; o = o->parent)
        if (o->deleting) return true;
    return false;
}

void _lv_group_obj_deleted(lv_obj_t* obj) {
    lv_group_t* g = obj->group_p;
    if (!g) return;
    if (g->obj_focus == obj) {
        /* The object is going: move the focus without telling it. */
        g->obj_focus = nullptr;
        int32_t i = index_of(g, obj);
        // Visits the other members once, starting after the deleted one and going round whatever
        // the wrap setting: from index 3 of 5 it tries 4, then 0.
        for (uint32_t k = 1; k < g->obj_cnt; k++) {
            lv_obj_t* n = g->objs[((uint32_t)i + k) % g->obj_cnt];
            // Members that are going in the same deletion are passed over, or the focus would land
            // on a dying object.
            if (!in_deleted_tree(n) && focusable(n)) {
                focus_change(g, n);
                break;
            }
        }
    }
    int32_t i = index_of(g, obj);
    if (i >= 0) {
        memmove(&g->objs[i], &g->objs[i + 1], (g->obj_cnt - (uint32_t)i - 1) * sizeof(lv_obj_t*));
        g->obj_cnt--;
    }
    obj->group_p = nullptr;
}

void lv_group_remove_all_objs(lv_group_t* g) {
    if (!g) return;
    if (g->obj_focus) {
        lv_obj_t* f = g->obj_focus;
        g->obj_focus = nullptr;
        lv_event_send(f, LV_EVENT_DEFOCUSED, lv_indev_get_act());
    }
    for (uint32_t i = 0; i < g->obj_cnt; i++) g->objs[i]->group_p = nullptr;
    // The array stays allocated, and the next add resizes it.
    g->obj_cnt = 0;
    g->frozen = 0;
}

void lv_group_swap_obj(lv_obj_t* a, lv_obj_t* b) {
    if (!a || !b || a->group_p != b->group_p || !a->group_p) return;
    lv_group_t* g = a->group_p;
    int32_t ia = index_of(g, a), ib = index_of(g, b);
    // Only the order changes: focus is held as an object pointer, not an index, so it stays on the
    // same object.
    g->objs[ia] = b;
    g->objs[ib] = a;
}

void lv_group_focus_obj(lv_obj_t* obj) {
    if (!obj || !obj->group_p) return;
    lv_group_t* g = obj->group_p;
    if (g->frozen) return;
    // Editing ends before the focus moves, so LV_STATE_EDITED is taken off the object that had it.
    lv_group_set_editing(g, false);
    focus_change(g, obj);
}

void lv_group_focus_next(lv_group_t* g) { if (g) focus_step(g, 1); }
void lv_group_focus_prev(lv_group_t* g) { if (g) focus_step(g, -1); }
// Stops stepping and lv_group_focus_obj, while removing or deleting the focused object still moves
// the focus.
void lv_group_focus_freeze(lv_group_t* g, bool en) { g->frozen = en ? 1 : 0; }

lv_res_t lv_group_send_data(lv_group_t* g, uint32_t c) {
    lv_obj_t* f = lv_group_get_focused(g);
    if (!f) return LV_RES_OK;
    // The event carries a pointer to a local variable, so handlers must copy the key if they need
    // it later.
    return lv_event_send(f, LV_EVENT_KEY, &c);
}

void lv_group_set_focus_cb(lv_group_t* g, lv_group_focus_cb_t cb) { g->focus_cb = cb; }
void lv_group_set_refocus_policy(lv_group_t* g, lv_group_refocus_policy_t p) { g->refocus_policy = p; }

void lv_group_set_editing(lv_group_t* g, bool edit) {
    if (!g) return;
    uint8_t e = edit ? 1 : 0;
    if (g->editing == e) return;
    g->editing = e;
    lv_obj_t* f = g->obj_focus;
    if (f) {
        if (edit) lv_obj_add_state(f, LV_STATE_EDITED);
        else lv_obj_clear_state(f, LV_STATE_EDITED);
        // Sent although the focus has not moved, so handlers must expect LV_EVENT_FOCUSED again on
        // each change of mode.
        lv_event_send(f, LV_EVENT_FOCUSED, lv_indev_get_act());
    }
}

void lv_group_set_wrap(lv_group_t* g, bool en) { g->wrap = en ? 1 : 0; }
lv_obj_t* lv_group_get_focused(const lv_group_t* g) { return g ? g->obj_focus : nullptr; }
// Like the other getters here, accepts a null group and answers as for an empty one.
bool lv_group_get_editing(const lv_group_t* g) { return g && g->editing; }
bool lv_group_get_wrap(lv_group_t* g) { return g && g->wrap; }
uint32_t lv_group_get_obj_count(lv_group_t* g) { return g ? g->obj_cnt : 0; }
