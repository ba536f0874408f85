/* Styles on objects: precedence, local styles, transitions, inheritance, draw descriptors and themes. */
#include "src/lv_private.h"

#include <algorithm>
#include <vector>

namespace {
// Keeps a list of styles per object and answers what value a property has for a part in the
// current state. Reads go through lv_obj_get_style_prop, which asks the object, then its ancestors
// for inherited properties, and ends at a default; the draw descriptors are filled from it. Most
// writes edit the list or a style and then call lv_obj_refresh_style, which picks a new layout or
// a plain redraw. On a state change, animated trans_t records write passing values into a
// transition style that lookups read first. Two switches are shared by all objects, so code that
// flips one must restore it.
struct trans_t;
}
/* Ends the transitions of obj's part (every part: LV_PART_ANY) and property (every one: LV_STYLE_PROP_INV),
 * except keep. */
static void trans_del(lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop, trans_t* keep);

namespace {
// One switch for all objects. While it is false, changes still reach the style lists, but they
// mark nothing for redraw or layout, send no style event and start no transition.
bool style_refresh_enabled = true;
/* Set while the values of a state are read without the running transitions. */
bool skip_trans;

/* The object's own style of the selector, local or holding transitions: found, or made and put first (own
 * styles win over shared styles of the same state). */
_lv_obj_style_t* own_style(lv_obj_t* obj, lv_style_selector_t selector, bool trans, bool create) {
    // A selector can have both a local and a transition style, so the flag is part of the key.
    // There is at most one of each, because a new one is made only after this search fails.
    for (uint32_t i = 0; i < obj->style_cnt; i++) {
        _lv_obj_style_t& os = obj->styles[i];
        if ((trans ? os.is_trans : os.is_local) && os.selector == selector) return &os;
    }
    if (!create) return nullptr;
    auto* s = (lv_style_t*)lv_mem_alloc(sizeof(lv_style_t));
    if (!s) return nullptr;
    lv_style_init(s);
    // If the list cannot grow, the new style is freed and the old list stays valid. Growing may
    // move the list, so pointers into obj->styles taken before this call must not be used after
    // it.
    auto* arr = (_lv_obj_style_t*)lv_mem_realloc(obj->styles, (obj->style_cnt + 1) * sizeof(_lv_obj_style_t));
    if (!arr) {
        lv_mem_free(s);
        return nullptr;
    }
    obj->styles = arr;
    memmove(&arr[1], &arr[0], obj->style_cnt * sizeof(_lv_obj_style_t));
    arr[0].style = s;
    arr[0].selector = selector;
    arr[0].is_local = trans ? 0 : 1;
    arr[0].is_trans = trans ? 1 : 0;
    obj->style_cnt++;
    return &arr[0];
}

// The style belongs to the object, and lv_obj_remove_style resets and frees it. Null means that
// there is none and create is false, or that memory ran out.
lv_style_t* local_style(lv_obj_t* obj, lv_style_selector_t selector, bool create) {
    _lv_obj_style_t* os = own_style(obj, selector, false, create);
    return os ? os->style : nullptr;
}

/* The value for the object's current state: the matching style with the highest state wins; among equal
 * states the one nearer the front of the list. */
bool get_prop_core(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop, lv_style_value_t* v) {
    /* A running transition's value wins over every style. */
    for (uint32_t i = 0; i < obj->style_cnt && !skip_trans; i++) {
        const _lv_obj_style_t& os = obj->styles[i];
        // The whole selector is compared with the part, which works because trans_style stores the
        // bare part as the selector. When the transition style lacks this property, the normal
        // lookup below goes on.
        if (os.is_trans && os.selector == part && lv_style_get_prop(os.style, prop, v) == LV_RES_OK) return true;
    }
    // Starts below zero so that a style whose state is 0 can still win.
    int32_t weight = -1;
    lv_state_t state = obj->state;
    for (uint32_t i = 0; i < obj->style_cnt; i++) {
        const _lv_obj_style_t& os = obj->styles[i];
        if (os.is_trans) continue;
        if (lv_obj_style_get_selector_part(os.selector) != part) continue;
        lv_state_t st = lv_obj_style_get_selector_state(os.selector);
        // A style applies when all its state bits are set in the object. With state 0x22, styles
        // for 0, 0x02 and 0x20 apply and 0x20 wins as the largest number; one for 0x60 is left out
        // because bit 0x40 is missing.
        if ((st & ~state) != 0) continue;
        // The test is strict so that the earlier entry wins among equals. The weight rises only
        // when a style really holds the property, so a higher state without it does not hide a
        // lower state that has it.
        if ((int32_t)st <= weight) continue;
        lv_style_value_t tmp;
        if (lv_style_get_prop(os.style, prop, &tmp) == LV_RES_OK) {
            *v = tmp;
            weight = st;
            // The bits of an applying style are a subset of the state, so no later style can rank
            // higher.
            if (st == state) break;
        }
    }
    return weight >= 0;
}

lv_coord_t class_size_def(const lv_obj_t* obj, bool width) {
    // Zero in a class means that it names no size of its own, so its base class is asked next.
    // Content size is the last resort.
    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class) {
        lv_coord_t d = width ? c->width_def : c->height_def;
        if (d != 0) return d;
    }
    return LV_SIZE_CONTENT;
}
}  // namespace

// It is not told which property changed, so it takes the widest route, the whole subtree. Unlike
// lv_obj_refresh_style it sends no event.
void _lv_obj_style_changed(lv_obj_t* obj) {
    if (!style_refresh_enabled) return;
    lv_obj_invalidate(obj);
    _lv_obj_layout_dirty_tree(obj);
}

// Turning refreshes on again does not make up for changes made meanwhile. The caller has to mark
// the objects itself, as lv_theme_apply does with _lv_obj_style_changed.
void lv_obj_enable_style_refresh(bool en) { style_refresh_enabled = en; }

/* Properties that can move or resize an object or its children. */
static bool prop_affects_layout(lv_style_prop_t prop) {
    switch (prop) {
        // No single property is named in this case: a whole style may have come or gone, so a
        // layout change has to be assumed.
        case LV_STYLE_PROP_INV:
        case LV_STYLE_WIDTH: case LV_STYLE_MIN_WIDTH: case LV_STYLE_MAX_WIDTH:
        case LV_STYLE_HEIGHT: case LV_STYLE_MIN_HEIGHT: case LV_STYLE_MAX_HEIGHT:
        case LV_STYLE_X: case LV_STYLE_Y: case LV_STYLE_ALIGN:
        case LV_STYLE_TRANSLATE_X: case LV_STYLE_TRANSLATE_Y:
        case LV_STYLE_PAD_TOP: case LV_STYLE_PAD_BOTTOM: case LV_STYLE_PAD_LEFT: case LV_STYLE_PAD_RIGHT:
        case LV_STYLE_PAD_ROW: case LV_STYLE_PAD_COLUMN:
        case LV_STYLE_BORDER_WIDTH:
        case LV_STYLE_TEXT_FONT: case LV_STYLE_TEXT_LETTER_SPACE: case LV_STYLE_TEXT_LINE_SPACE:
        case LV_STYLE_LAYOUT: case LV_STYLE_BASE_DIR:
        case LV_STYLE_FLEX_FLOW: case LV_STYLE_FLEX_MAIN_PLACE: case LV_STYLE_FLEX_CROSS_PLACE:
        case LV_STYLE_FLEX_TRACK_PLACE: case LV_STYLE_FLEX_GROW:
        case LV_STYLE_GRID_COLUMN_DSC_ARRAY: case LV_STYLE_GRID_COLUMN_ALIGN: case LV_STYLE_GRID_ROW_DSC_ARRAY:
        case LV_STYLE_GRID_ROW_ALIGN: case LV_STYLE_GRID_CELL_COLUMN_POS: case LV_STYLE_GRID_CELL_X_ALIGN:
        case LV_STYLE_GRID_CELL_COLUMN_SPAN: case LV_STYLE_GRID_CELL_ROW_POS: case LV_STYLE_GRID_CELL_Y_ALIGN:
        case LV_STYLE_GRID_CELL_ROW_SPAN: return true;
        default: return false;
    }
}

// Call it after the style holds the new value, because handlers of the event at the end may read
// the property back.
void lv_obj_refresh_style(lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop) {
    if (!obj || !style_refresh_enabled) return;
    if (prop_affects_layout(prop)) {
        // Marks the place the object covers now, before the later layout pass can move it away
        // from there.
        lv_obj_invalidate(obj);
        /* Children inherit from the main part: a font there can resize every label below. */
        bool inherited = prop == LV_STYLE_PROP_INV || lv_style_prop_is_inherited(prop);
        if (inherited && (part == LV_PART_MAIN || part == LV_PART_ANY)) _lv_obj_layout_dirty_tree(obj);
        else _lv_obj_layout_dirty(obj);
    } else {
        /* Looks only: redraw, with the outline or shadow area as it is now. */
        lv_obj_refresh_ext_draw_size(obj);
        lv_obj_invalidate(obj);
    }
    lv_event_send(obj, LV_EVENT_STYLE_CHANGED, nullptr);
}

lv_style_value_t lv_obj_get_style_prop(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop) {
    lv_style_value_t v;
    const lv_obj_t* o = obj;
    bool inherit = lv_style_prop_is_inherited(prop);
    while (o) {
        // Each turn asks one object and one part. An inherited property missing on a scrollbar
        // part, say, is looked up in the same object's main part, then in the parent's main part,
        // and so on to the root. A property that is not inherited gets a single try.
        if (get_prop_core(o, part, prop, &v)) return v;
        if (!inherit) break;
        /* A part inherits from its own object's main part first, then from the parents. */
        if (part != LV_PART_MAIN) {
            part = LV_PART_MAIN;
            continue;
        }
        o = o->parent;
    }
    // A size that no style sets comes from the class, but only for the main part; other parts get
    // the property's default.
    if ((prop == LV_STYLE_WIDTH || prop == LV_STYLE_HEIGHT) && part == LV_PART_MAIN && obj) {
        v.num = class_size_def(obj, prop == LV_STYLE_WIDTH);
        return v;
    }
    return lv_style_prop_get_default(prop);
}

void lv_obj_add_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector) {
    if (!obj || !style) return;
    // The list grows before anything is changed, so a failed allocation leaves the object as it
    // was. Only the pointer to the style is stored: the style must live as long as it is listed,
    // and the object does not free it.
    auto* arr = (_lv_obj_style_t*)lv_mem_realloc(obj->styles, (obj->style_cnt + 1) * sizeof(_lv_obj_style_t));
    if (!arr) return;
    obj->styles = arr;
    /* Newer shared styles win over older ones, behind the local styles. */
    uint32_t at = 0;
    while (at < obj->style_cnt && (arr[at].is_local || arr[at].is_trans)) at++;
    // With the list [transition, local, A], adding B gives [transition, local, B, A].
    memmove(&arr[at + 1], &arr[at], (obj->style_cnt - at) * sizeof(_lv_obj_style_t));
    arr[at].style = style;
    arr[at].selector = selector;
    arr[at].is_local = 0;
    arr[at].is_trans = 0;
    obj->style_cnt++;
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), LV_STYLE_PROP_INV);
}

// A null style, LV_STATE_ANY and LV_PART_ANY each match everything, so the arguments work as
// filters. Local and transition styles are matched too, so one call with all three wildcards
// empties the list.
void lv_obj_remove_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector) {
    if (!obj) return;
    lv_part_t part = lv_obj_style_get_selector_part(selector);
    lv_state_t state = lv_obj_style_get_selector_state(selector);
    bool changed = false;
    uint32_t i = 0;
    while (i < obj->style_cnt) {
        _lv_obj_style_t& os = obj->styles[i];
        bool match = (state == LV_STATE_ANY || lv_obj_style_get_selector_state(os.selector) == state) &&
                     (part == LV_PART_ANY || lv_obj_style_get_selector_part(os.selector) == part) &&
                     (style == nullptr || os.style == style);
        if (!match) {
            i++;
            continue;
        }
        // The transitions end before their style goes, since their animations write into it.
        // trans_del does not touch the style list, so os is still valid afterwards.
        if (os.is_trans) trans_del(obj, lv_obj_style_get_selector_part(os.selector), LV_STYLE_PROP_INV, nullptr);
        // Only styles made by own_style belong to the object. Shared ones are just taken off the
        // list.
        if (os.is_local || os.is_trans) {
            lv_style_reset(os.style);
            lv_mem_free(os.style);
        }
        // The next entry slides into place i, so i must not advance here. The refresh waits until
        // the loop is done, which makes it one per call and not one per style.
        memmove(&obj->styles[i], &obj->styles[i + 1], (obj->style_cnt - i - 1) * sizeof(_lv_obj_style_t));
        obj->style_cnt--;
        changed = true;
    }
    if (changed) lv_obj_refresh_style(obj, part, LV_STYLE_PROP_INV);
}

/* ---------------------------------------------------------------- transitions */

namespace {
/* One property of one part moving from start to end; the animation's variable. */
struct trans_t {
    // A plain pointer that does not keep the object alive, so _lv_obj_style_trans_del_all has to
    // run before the object's memory goes.
    lv_obj_t* obj;
    lv_part_t part;
    lv_style_prop_t prop;
    // Taken at the state change and read again in trans_start_cb once the delay is over. The end
    // value is not updated after the record is made.
    lv_style_value_t start;
    lv_style_value_t end;
};

std::vector<trans_t*>& transitions() {
    // Holds the records of all objects, delayed or running. A record has to leave this list before
    // it is freed, or the next walk over the list would read freed memory.
    static std::vector<trans_t*> v;
    return v;
}

enum prop_kind_t { KIND_num, KIND_ptr, KIND_color };
prop_kind_t prop_kind(lv_style_prop_t prop) {
    switch (prop) {
#define LV_STYLE_KIND_(n, N, T, F, I, D) \
    case LV_STYLE_##N: return KIND_##F;
        // Makes one case per property from the table and pastes its F column onto KIND_. A new
        // kind in that column does not compile until prop_kind_t has a name for it.
        LV_STYLE_PROPS(LV_STYLE_KIND_)
#undef LV_STYLE_KIND_
        default: return KIND_num;
    }
}

// Compares all bytes of the value and not just the member in use, so both sides must have been
// filled in the same way.
bool same_value(const lv_style_value_t& a, const lv_style_value_t& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

/* The value v/255 of the way from start to end. */
lv_style_value_t trans_value(const trans_t* t, int32_t v) {
    lv_style_value_t r;
    // Clears the bytes that a smaller member does not write, so that same_value can compare the
    // results.
    memset(&r, 0, sizeof(r));
    if (v <= 0) return t->start;
    // Both ends give the stored value itself, also when a path overshoots the range. The number
    // steps below divide by 256, so from 0 to 100 v = 128 gives 50 and v = 254 gives 99; only this
    // line reaches 100.
    if (v >= 255) return t->end;
    switch (prop_kind(t->prop)) {
        // v is the share of the first colour, so the end colour grows with v.
        case KIND_color: r.color = lv_color_mix(t->end.color, t->start.color, (uint8_t)v); break;
        case KIND_ptr:
            /* A colour filter shows as soon as it starts and until it ends; other pointers switch at the end. */
            if (t->prop == LV_STYLE_COLOR_FILTER_DSC)
                r = !t->start.ptr ? t->end : !t->end.ptr ? t->start : v < 128 ? t->start : t->end;
            else r = t->start;
            break;
        default:
            // These are choices and not amounts, so nothing lies between them: the start value
            // holds until v reaches 255.
            if (t->prop == LV_STYLE_BORDER_SIDE || t->prop == LV_STYLE_BORDER_POST || t->prop == LV_STYLE_BLEND_MODE)
                r = t->start;
            else r.num = t->start.num + (int32_t)(((int64_t)(t->end.num - t->start.num) * v) >> 8);
            break;
    }
    return r;
}

// The part alone is the selector, so one transition style serves a part in all its states.
_lv_obj_style_t* trans_style(lv_obj_t* obj, lv_part_t part, bool create) { return own_style(obj, part, true, create); }

void trans_exec_cb(void* var, int32_t v) {
    auto* t = (trans_t*)var;
    _lv_obj_style_t* os = trans_style(t->obj, t->part, false);
    // The transition style may be gone, or there was no memory to make it; then there is nowhere
    // to write.
    if (!os) return;
    lv_style_value_t nv = trans_value(t, v), old;
    // Saves redraws when steps round to the same number. From 0 to 2, v = 1 to 127 gives 0, 128 to
    // 254 gives 1 and 255 gives 2, so the whole run refreshes at most twice.
    if (lv_style_get_prop(os->style, t->prop, &old) == LV_RES_OK && same_value(old, nv)) return;
    lv_style_set_prop(os->style, t->prop, nv);
    lv_obj_refresh_style(t->obj, t->part, t->prop);
}

/* After its delay the transition starts from what is shown now and replaces older ones of its property. */
void trans_start_cb(lv_anim_t* a) {
    auto* t = (trans_t*)a->var;
    // This lookup sees the transition style first, so a held or half-way value becomes the start
    // and the picture does not jump.
    t->start = lv_obj_get_style_prop(t->obj, t->part, t->prop);
    trans_del(t->obj, t->part, t->prop, t);
    _lv_obj_style_t* os = trans_style(t->obj, t->part, true);
    // Needs no refresh, because this is the value already shown.
    if (os) lv_style_set_prop(os->style, t->prop, t->start);
}

/* The end value is the state's own again: the property leaves the transition style. */
void trans_ready_cb(lv_anim_t* a) {
    auto* t = (trans_t*)a->var;
    auto& v = transitions();
    // The record leaves the list first, so the search below finds only other records. Its fields
    // are copied before it is freed because the rest of the function needs them.
    v.erase(std::remove(v.begin(), v.end(), t), v.end());
    lv_obj_t* obj = t->obj;
    lv_part_t part = t->part;
    lv_style_prop_t prop = t->prop;
    lv_mem_free(t);
    // Another record of the same property still relies on the value in the transition style, so
    // the value stays.
    for (trans_t* o : v)
        if (o->obj == obj && o->part == part && o->prop == prop) return;
    _lv_obj_style_t* os = trans_style(obj, part, false);
    if (!os) return;
    lv_style_remove_prop(os->style, prop);
    // An empty transition style is taken off the list and freed. lv_obj_remove_style refreshes the
    // part itself, so only the other branch has to ask for it.
    if (lv_style_is_empty(os->style)) lv_obj_remove_style(obj, os->style, part);
    else lv_obj_refresh_style(obj, part, prop);
}

struct trans_req_t {
    const lv_style_transition_dsc_t* dsc;
    lv_part_t part;
    lv_style_prop_t prop;
    lv_state_t state;
};

/* Per part and property, the transition of the highest state among the styles that apply in state. */
std::vector<trans_req_t> trans_requests(const lv_obj_t* obj, lv_state_t state) {
    std::vector<trans_req_t> reqs;
    for (uint32_t i = 0; i < obj->style_cnt; i++) {
        const _lv_obj_style_t& os = obj->styles[i];
        if (os.is_trans) continue;
        lv_state_t st = lv_obj_style_get_selector_state(os.selector);
        // The state being entered decides. Going from 0 to 0x20 can use the timing of a 0x20
        // style; on the way back that style no longer applies, and a style for state 0 has to
        // supply the timing.
        if ((st & ~state) != 0) continue;
        lv_style_value_t v;
        if (lv_style_get_prop(os.style, LV_STYLE_TRANSITION, &v) != LV_RES_OK || !v.ptr) continue;
        auto* dsc = (const lv_style_transition_dsc_t*)v.ptr;
        lv_part_t part = lv_obj_style_get_selector_part(os.selector);
        // The property list ends with a zero, and a null list asks for nothing.
        for (const lv_style_prop_t* p = dsc->props; p && *p; p++) {
            auto it = std::find_if(reqs.begin(), reqs.end(),
                                   [&](const trans_req_t& r) { return r.part == part && r.prop == *p; });
            // Among equal states the first one found stays. It is nearer the front of the list,
            // which is the same order get_prop_core follows.
            if (it == reqs.end()) reqs.push_back({dsc, part, *p, st});
            else if (st > it->state) *it = {dsc, part, *p, st};
        }
    }
    return reqs;
}

lv_style_value_t value_in_state(lv_obj_t* obj, lv_state_t state, lv_part_t part, lv_style_prop_t prop, bool skip) {
    // The object's state is changed for one lookup and put back, with no event or refresh in
    // between. Parents asked for an inherited property keep their own state, but skip hides their
    // transitions as well.
    lv_state_t saved = obj->state;
    bool saved_skip = skip_trans;
    obj->state = state;
    skip_trans = skip;
    lv_style_value_t v = lv_obj_get_style_prop(obj, part, prop);
    skip_trans = saved_skip;
    obj->state = saved;
    return v;
}
}  // namespace

static void trans_del(lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop, trans_t* keep) {
    // Walks a copy, because the list itself shrinks inside the loop.
    auto snapshot = transitions();
    for (trans_t* t : snapshot) {
        if (t == keep || t->obj != obj) continue;
        if (part != LV_PART_ANY && t->part != part) continue;
        if (prop != LV_STYLE_PROP_INV && t->prop != prop) continue;
        auto& v = transitions();
        v.erase(std::remove(v.begin(), v.end(), t), v.end());
        // The animation goes before its record is freed, as its callbacks get the record's
        // address. The last value written stays in the transition style; clearing or replacing it
        // is left to the caller.
        lv_anim_del(t, nullptr);
        lv_mem_free(t);
    }
}

void _lv_obj_style_trans_del_all(lv_obj_t* obj) { trans_del(obj, LV_PART_ANY, LV_STYLE_PROP_INV, nullptr); }

void _lv_obj_style_create_transitions(lv_obj_t* obj, lv_state_t prev, lv_state_t now) {
    if (!style_refresh_enabled) return;
    for (const trans_req_t& r : trans_requests(obj, now)) {
        // Both values are read without transitions, so this compares what the styles say for the
        // two states. Equal values need no animation.
        lv_style_value_t from = value_in_state(obj, prev, r.part, r.prop, true);
        lv_style_value_t to = value_in_state(obj, now, r.part, r.prop, true);
        if (same_value(from, to)) continue;
        /* What is shown now (a transition may be under way) is held until this one starts. */
        from = value_in_state(obj, prev, r.part, r.prop, false);
        _lv_obj_style_t* os = trans_style(obj, r.part, true);
        if (!os) continue;
        // Without this hold the new state's value would show during the delay and then jump back
        // when the transition starts.
        lv_style_set_prop(os->style, r.prop, from);
        trans_del(obj, r.part, r.prop, nullptr);
        auto* t = (trans_t*)lv_mem_alloc(sizeof(trans_t));
        if (!t) continue;
        *t = {obj, r.part, r.prop, from, to};
        // From here on trans_del can find the record and end it, so it is listed before its
        // animation starts.
        transitions().push_back(t);
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, t);
        lv_anim_set_exec_cb(&a, trans_exec_cb);
        lv_anim_set_start_cb(&a, trans_start_cb);
        lv_anim_set_ready_cb(&a, trans_ready_cb);
        // The animation runs over the v of trans_value, whatever range the property itself has.
        lv_anim_set_values(&a, 0, 255);
        lv_anim_set_time(&a, r.dsc->time);
        lv_anim_set_delay(&a, r.dsc->delay);
        lv_anim_set_path_cb(&a, r.dsc->path_xcb ? r.dsc->path_xcb : lv_anim_path_linear);
        lv_anim_set_user_data(&a, r.dsc->user_data);
        lv_anim_start(&a);
    }
}

void lv_obj_set_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector) {
    if (!obj) return;
    lv_style_t* s = local_style(obj, selector, true);
    if (!s) return;
    /* The value it already has changes nothing to draw or to lay out (windows set positions and sizes
     * again while they draw). */
    lv_style_value_t old;
    if (lv_style_get_prop(s, prop, &old) == LV_RES_OK && memcmp(&old, &value, sizeof(value)) == 0) return;
    lv_style_set_prop(s, prop, value);
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), prop);
}

// Asks only the local style of exactly this selector. Shared styles, other states and parents play
// no part, and value is not touched when there is no local style.
lv_res_t lv_obj_get_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t* value,
                                     lv_style_selector_t selector) {
    lv_style_t* s = local_style(obj, selector, false);
    return s ? lv_style_get_prop(s, prop, value) : LV_RES_INV;
}

bool lv_obj_remove_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_selector_t selector) {
    lv_style_t* s = local_style(obj, selector, false);
    // A local style that becomes empty stays in the list. It holds no property, so lookups pass
    // over it.
    if (!s || !lv_style_remove_prop(s, prop)) return false;
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), prop);
    return true;
}

void _lv_obj_state_style_changed(lv_obj_t* obj, lv_state_t prev, lv_state_t now) {
    if (!style_refresh_enabled) return;
    bool layout = false, tree = false;
    // The search can stop once the whole subtree needs a layout, as no later style can ask for
    // more.
    for (uint32_t i = 0; i < obj->style_cnt && !tree; i++) {
        const _lv_obj_style_t& os = obj->styles[i];
        if (os.is_trans) continue;
        lv_state_t st = lv_obj_style_get_selector_state(os.selector);
        // Equal answers mean that the style applies in both states or in neither, so it changes
        // nothing. From 0 to 0x20, a style for 0x20 goes from false to true and is examined, while
        // one for 0 is true both times and is skipped.
        if (((st & ~prev) == 0) == ((st & ~now) == 0)) continue;
        bool main = lv_obj_style_get_selector_part(os.selector) == LV_PART_MAIN;
        for (uint16_t k = 0; k < os.style->prop_cnt; k++) {
            lv_style_prop_t p = os.style->props[k].prop;
            if (!prop_affects_layout(p)) continue;
            layout = true;
            if (main && lv_style_prop_is_inherited(p)) tree = true;
        }
    }
    lv_obj_invalidate(obj);
    if (tree) _lv_obj_layout_dirty_tree(obj);
    else if (layout) _lv_obj_layout_dirty(obj);
    else lv_obj_refresh_ext_draw_size(obj);
}

namespace {
/* Lays out again every object of the subtree that uses style (every object when style is null). */
void style_users_dirty(lv_obj_t* obj, const lv_style_t* style) {
    if (!obj) return;
    bool uses = style == nullptr;
    for (uint32_t i = 0; i < obj->style_cnt && !uses; i++) uses = obj->styles[i].style == style;
    if (uses) {
        // Marking the tree covers all descendants, so the walk goes deeper only below objects that
        // do not use the style themselves.
        _lv_obj_layout_dirty_tree(obj);
        return;
    }
    for (uint32_t i = 0; i < obj->child_cnt; i++) style_users_dirty(obj->children[i], style);
}
}  // namespace

void lv_obj_report_style_change(lv_style_t* style) {
    for (lv_disp_t* d = _lv_disp_first(); d; d = lv_disp_get_next(d)) {
        // A style does not know its users, so the screens and both layers of each display are
        // searched. Call this after editing a shared style in place, because lv_style_set_prop is
        // given no object to refresh.
        for (uint32_t i = 0; i < d->screen_cnt; i++) style_users_dirty(d->screens[i], style);
        style_users_dirty(d->top_layer, style);
        style_users_dirty(d->sys_layer, style);
        d->layout_dirty = 1;
        _lv_inv_area(d, nullptr);
    }
}

lv_opa_t lv_obj_get_style_opa_recursive(const lv_obj_t* obj, lv_part_t part) {
    // Opacities multiply up the tree: 128 inside a parent with 128 gives 128 * 128 / 255 = 64. The
    // walk stops once the result is at or below LV_OPA_MIN, where the descriptor functions give up
    // as well.
    uint32_t opa = lv_obj_get_style_opa(obj, part);
    for (const lv_obj_t* p = obj->parent; p && opa > LV_OPA_MIN; p = p->parent)
        opa = opa * lv_obj_get_style_opa(p, LV_PART_MAIN) / 255;
    return (lv_opa_t)opa;
}

/* ---------------------------------------------------------------- draw descriptors */

static lv_color_t filtered(const lv_obj_t* obj, lv_part_t part, lv_color_t c) {
    // A transparent filter is off and is tested first, which saves the second lookup. A filter
    // without a callback leaves the colour as it is too.
    lv_opa_t fopa = lv_obj_get_style_color_filter_opa(obj, part);
    if (fopa == LV_OPA_TRANSP) return c;
    const lv_color_filter_dsc_t* f = lv_obj_get_style_color_filter_dsc(obj, part);
    if (!f || !f->filter_cb) return c;
    return f->filter_cb(f, c, fopa);
}

lv_color_t lv_obj_get_style_bg_color_filtered(const lv_obj_t* obj, lv_part_t part) {
    return filtered(obj, part, lv_obj_get_style_bg_color(obj, part));
}

// The product needs more than 8 bits but the result does not: 200 * 200 / 255 = 156. A factor of
// 255 leaves the other value unchanged.
static lv_opa_t scale_opa(lv_opa_t a, lv_opa_t b) { return (lv_opa_t)((uint32_t)a * b / 255); }

void lv_obj_init_draw_rect_dsc(lv_obj_t* obj, uint32_t part, lv_draw_rect_dsc_t* d) {
    lv_opa_t opa = lv_obj_get_style_opa_recursive(obj, part);
    d->radius = lv_obj_get_style_radius(obj, part);
    // The opacities passed in act as switches, so d must be initialised before the call. A caller
    // that sets one to LV_OPA_TRANSP keeps that piece out, and its styles are not read.
    if (d->bg_opa != LV_OPA_TRANSP) {
        d->bg_opa = scale_opa(lv_obj_get_style_bg_opa(obj, part), opa);
        // Colours and gradient are read only for a background that can be seen; otherwise those
        // fields keep the caller's values.
        if (d->bg_opa > LV_OPA_MIN) {
            d->bg_color = filtered(obj, part, lv_obj_get_style_bg_color(obj, part));
            d->bg_grad_dir = lv_obj_get_style_bg_grad_dir(obj, part);
            d->bg_grad_color = filtered(obj, part, lv_obj_get_style_bg_grad_color(obj, part));
            d->bg_main_color_stop = (uint8_t)lv_obj_get_style_bg_main_stop(obj, part);
            d->bg_grad_color_stop = (uint8_t)lv_obj_get_style_bg_grad_stop(obj, part);
        }
    }
    if (d->border_opa != LV_OPA_TRANSP) {
        d->border_width = lv_obj_get_style_border_width(obj, part);
        if (d->border_width) {
            d->border_opa = scale_opa(lv_obj_get_style_border_opa(obj, part), opa);
            d->border_color = filtered(obj, part, lv_obj_get_style_border_color(obj, part));
            d->border_side = lv_obj_get_style_border_side(obj, part);
            d->border_post = lv_obj_get_style_border_post(obj, part);
        }
    }
    if (d->outline_opa != LV_OPA_TRANSP) {
        d->outline_width = lv_obj_get_style_outline_width(obj, part);
        if (d->outline_width) {
            d->outline_opa = scale_opa(lv_obj_get_style_outline_opa(obj, part), opa);
            d->outline_pad = lv_obj_get_style_outline_pad(obj, part);
            d->outline_color = filtered(obj, part, lv_obj_get_style_outline_color(obj, part));
        }
    }
    if (d->bg_img_opa != LV_OPA_TRANSP) {
        d->bg_img_src = lv_obj_get_style_bg_img_src(obj, part);
        if (d->bg_img_src) {
            d->bg_img_opa = scale_opa(lv_obj_get_style_bg_img_opa(obj, part), opa);
            d->bg_img_recolor = lv_obj_get_style_bg_img_recolor(obj, part);
            d->bg_img_recolor_opa = lv_obj_get_style_bg_img_recolor_opa(obj, part);
            d->bg_img_tiled = lv_obj_get_style_bg_img_tiled(obj, part);
            // A symbol is drawn as text, so it needs a font and takes the text colour in place of
            // the image recolour.
            if (lv_img_src_get_type(d->bg_img_src) == LV_IMG_SRC_SYMBOL) {
                d->bg_img_symbol_font = lv_obj_get_style_text_font(obj, part);
                d->bg_img_recolor = lv_obj_get_style_text_color(obj, part);
            }
        }
    }
    if (d->shadow_opa != LV_OPA_TRANSP) {
        d->shadow_width = lv_obj_get_style_shadow_width(obj, part);
        d->shadow_opa = scale_opa(lv_obj_get_style_shadow_opa(obj, part), opa);
        d->shadow_color = lv_obj_get_style_shadow_color(obj, part);
        d->shadow_ofs_x = lv_obj_get_style_shadow_ofs_x(obj, part);
        d->shadow_ofs_y = lv_obj_get_style_shadow_ofs_y(obj, part);
        d->shadow_spread = lv_obj_get_style_shadow_spread(obj, part);
    }
}

void lv_obj_init_draw_label_dsc(lv_obj_t* obj, uint32_t part, lv_draw_label_dsc_t* d) {
    d->opa = scale_opa(lv_obj_get_style_text_opa(obj, part), lv_obj_get_style_opa_recursive(obj, part));
    // Text this faint counts as invisible, and the remaining fields, font included, stay as the
    // caller set them.
    if (d->opa <= LV_OPA_MIN) return;
    d->color = filtered(obj, part, lv_obj_get_style_text_color(obj, part));
    d->letter_space = lv_obj_get_style_text_letter_space(obj, part);
    d->line_space = lv_obj_get_style_text_line_space(obj, part);
    d->decor = lv_obj_get_style_text_decor(obj, part);
    d->font = lv_obj_get_style_text_font(obj, part);
    d->align = lv_obj_get_style_text_align(obj, part);
    d->blend_mode = lv_obj_get_style_blend_mode(obj, part);
}

void lv_obj_init_draw_line_dsc(lv_obj_t* obj, uint32_t part, lv_draw_line_dsc_t* d) {
    d->width = lv_obj_get_style_line_width(obj, part);
    // Tested before the opacity, because a line without width does not need the walk up the
    // parents.
    if (d->width == 0) return;
    d->opa = scale_opa(lv_obj_get_style_line_opa(obj, part), lv_obj_get_style_opa_recursive(obj, part));
    if (d->opa <= LV_OPA_MIN) return;
    d->color = filtered(obj, part, lv_obj_get_style_line_color(obj, part));
    d->dash_width = lv_obj_get_style_line_dash_width(obj, part);
    d->dash_gap = lv_obj_get_style_line_dash_gap(obj, part);
    d->round_start = d->round_end = lv_obj_get_style_line_rounded(obj, part);
    d->blend_mode = lv_obj_get_style_blend_mode(obj, part);
}

void lv_obj_init_draw_img_dsc(lv_obj_t* obj, uint32_t part, lv_draw_img_dsc_t* d) {
    d->opa = scale_opa(lv_obj_get_style_img_opa(obj, part), lv_obj_get_style_opa_recursive(obj, part));
    if (d->opa <= LV_OPA_MIN) return;
    d->recolor_opa = lv_obj_get_style_img_recolor_opa(obj, part);
    if (d->recolor_opa > 0) d->recolor = filtered(obj, part, lv_obj_get_style_img_recolor(obj, part));
    d->blend_mode = lv_obj_get_style_blend_mode(obj, part);
}

lv_coord_t lv_obj_calculate_ext_draw_size(lv_obj_t* obj, uint32_t part) {
    // Outline and shadow start from the same edge, so the larger one counts. The transform size
    // moves that edge outwards and is therefore added on top.
    lv_coord_t s = 0;
    lv_coord_t ow = lv_obj_get_style_outline_width(obj, part);
    if (ow > 0 && lv_obj_get_style_outline_opa(obj, part) > LV_OPA_MIN)
        s = LV_MAX(s, ow + lv_obj_get_style_outline_pad(obj, part));
    lv_coord_t sw = lv_obj_get_style_shadow_width(obj, part);
    if (sw > 0) {
        lv_coord_t ofs = LV_MAX(LV_ABS(lv_obj_get_style_shadow_ofs_x(obj, part)),
                                LV_ABS(lv_obj_get_style_shadow_ofs_y(obj, part)));
        // Width 20, spread 2 and a larger offset of 3 give 10 + 1 + 2 + 3 = 16. That beats an
        // outline of width 2 and pad 3, which needs 5, and a transform of 4 then makes it 20.
        s = LV_MAX(s, sw / 2 + 1 + lv_obj_get_style_shadow_spread(obj, part) + ofs);
    }
    lv_coord_t tw = LV_MAX(lv_obj_get_style_transform_width(obj, part), lv_obj_get_style_transform_height(obj, part));
    if (tw > 0) s += tw;
    return s;
}

/* ---------------------------------------------------------------- themes */

lv_theme_t* lv_theme_get_from_obj(lv_obj_t* obj) {
    // With no object, or no display found for it, the default display's theme is used. The result
    // is null when there is no display at all, so callers check it.
    lv_disp_t* d = obj ? lv_obj_get_disp(obj) : lv_disp_get_default();
    if (!d) d = lv_disp_get_default();
    return d ? lv_disp_get_theme(d) : nullptr;
}

static void apply_theme(lv_theme_t* th, lv_obj_t* obj) {
    // The parent goes first: shared styles added later land nearer the front, so the child theme
    // wins over its parent for the same state.
    if (th->parent) apply_theme(th->parent, obj);
    if (th->apply_cb) th->apply_cb(th, obj);
}

void lv_theme_apply(lv_obj_t* obj) {
    lv_theme_t* th = lv_theme_get_from_obj(obj);
    if (!th) return;
    // The old setting is restored rather than assumed to be true. If refreshes were already off
    // they stay off, and the call at the end does nothing; otherwise that one call stands for all
    // the removals and additions.
    bool was = style_refresh_enabled;
    style_refresh_enabled = false;
    /* A theme applied again replaces everything: its old styles and the local ones. */
    lv_obj_remove_style_all(obj);
    apply_theme(th, obj);
    style_refresh_enabled = was;
    _lv_obj_style_changed(obj);
}

void lv_theme_set_parent(lv_theme_t* t, lv_theme_t* parent) { t->parent = parent; }
void lv_theme_set_apply_cb(lv_theme_t* t, lv_theme_apply_cb_t cb) { t->apply_cb = cb; }

// A theme may leave a font null. That case and a missing theme both end at the default font.
const lv_font_t* lv_theme_get_font_small(lv_obj_t* obj) {
    lv_theme_t* th = lv_theme_get_from_obj(obj);
    return th && th->font_small ? th->font_small : LV_FONT_DEFAULT;
}
const lv_font_t* lv_theme_get_font_normal(lv_obj_t* obj) {
    lv_theme_t* th = lv_theme_get_from_obj(obj);
    return th && th->font_normal ? th->font_normal : LV_FONT_DEFAULT;
}
const lv_font_t* lv_theme_get_font_large(lv_obj_t* obj) {
    lv_theme_t* th = lv_theme_get_from_obj(obj);
    return th && th->font_large ? th->font_large : LV_FONT_DEFAULT;
}
// A colour has no empty value to test for, so the fixed palette colour is used only when there is
// no theme.
lv_color_t lv_theme_get_color_primary(lv_obj_t* obj) {
    lv_theme_t* th = lv_theme_get_from_obj(obj);
    return th ? th->color_primary : lv_palette_main(LV_PALETTE_BLUE);
}
lv_color_t lv_theme_get_color_secondary(lv_obj_t* obj) {
    lv_theme_t* th = lv_theme_get_from_obj(obj);
    return th ? th->color_secondary : lv_palette_main(LV_PALETTE_GREY);
}
