/* Style property storage. */
#include "src/lv_style.h"

void lv_style_transition_dsc_init(lv_style_transition_dsc_t* tr, const lv_style_prop_t props[],
                                  lv_anim_path_cb_t path_cb, uint32_t time, uint32_t delay, void* user_data) {
    // Only the pointer is stored, so the caller's list must outlive the descriptor.
    tr->props = props;
    tr->path_xcb = path_cb;
    tr->time = time;
    tr->delay = delay;
    tr->user_data = user_data;
}


// Frees nothing: on a style that already holds properties, the array would be lost. Use
// lv_style_reset there.
void lv_style_init(lv_style_t* style) { memset(style, 0, sizeof(*style)); }

void lv_style_reset(lv_style_t* style) {
    lv_mem_free(style->props);
    memset(style, 0, sizeof(*style));
}

// Replaces a value in place or appends it, so a property occurs at most once and lookups can stop
// at the first match.
void lv_style_set_prop(lv_style_t* style, lv_style_prop_t prop, lv_style_value_t value) {
    for (uint16_t i = 0; i < style->prop_cnt; i++) {
        if (style->props[i].prop == prop) {
            style->props[i].value = value;
            return;
        }
    }
    if (style->prop_cnt == style->cap) {
        // Capacity goes 4, 8, 16 and so on, so most appends need no allocation.
        uint16_t cap = style->cap ? (uint16_t)(style->cap * 2) : 4;
        auto* p = (lv_style_entry_t*)lv_mem_realloc(style->props, cap * sizeof(lv_style_entry_t));
        // Out of memory: the style keeps its old array and the new property is not stored.
        if (!p) return;
        style->props = p;
        style->cap = cap;
    }
    style->props[style->prop_cnt].prop = prop;
    style->props[style->prop_cnt].value = value;
    style->prop_cnt++;
}

// Leaves *value untouched when the property is not set.
lv_res_t lv_style_get_prop(const lv_style_t* style, lv_style_prop_t prop, lv_style_value_t* value) {
    for (uint16_t i = 0; i < style->prop_cnt; i++) {
        if (style->props[i].prop == prop) {
            *value = style->props[i].value;
            return LV_RES_OK;
        }
    }
    return LV_RES_INV;
}

bool lv_style_remove_prop(lv_style_t* style, lv_style_prop_t prop) {
    for (uint16_t i = 0; i < style->prop_cnt; i++) {
        if (style->props[i].prop == prop) {
            // The last entry fills the gap, so order is not kept. Removing the last entry copies
            // it onto itself.
            style->props[i] = style->props[style->prop_cnt - 1];
            style->prop_cnt--;
            return true;
        }
    }
    return false;
}

bool lv_style_is_empty(const lv_style_t* style) { return style->prop_cnt == 0; }

lv_style_value_t lv_style_prop_get_default(lv_style_prop_t prop) {
    lv_style_value_t v;
    // Clears the bytes that a member smaller than the union leaves unwritten.
    memset(&v, 0, sizeof(v));
    switch (prop) {
// Each row of the property list becomes one case that writes its default through its own union
// member.
#define LV_STYLE_DEFAULT_(n, N, T, F, I, D) \
    case LV_STYLE_##N: v.F = D; break;
        LV_STYLE_PROPS(LV_STYLE_DEFAULT_)
#undef LV_STYLE_DEFAULT_
        default: break;
    }
    return v;
}

bool lv_style_prop_is_inherited(lv_style_prop_t prop) {
    switch (prop) {
#define LV_STYLE_INHERIT_(n, N, T, F, I, D) \
    case LV_STYLE_##N: return I;
        LV_STYLE_PROPS(LV_STYLE_INHERIT_)
#undef LV_STYLE_INHERIT_
        default: return false;
    }
}
