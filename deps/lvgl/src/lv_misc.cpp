/* Areas, palettes, memory, linked list, tick, timers and UTF-8 decoding. */
#include "src/lv_misc.h"

#include <stdlib.h>

#include <atomic>

/* ---------------------------------------------------------------- areas */

void lv_area_set(lv_area_t* a, lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2) {
    a->x1 = x1;
    a->y1 = y1;
    a->x2 = x2;
    a->y2 = y2;
}

// Both corners belong to the area, hence the - 1: x1 = 10 and w = 5 give x2 = 14. A width of 0
// leaves x2 one left of x1, the inverted form that lv_area_get_size counts as empty.
void lv_area_set_width(lv_area_t* a, lv_coord_t w) { a->x2 = a->x1 + w - 1; }
void lv_area_set_height(lv_area_t* a, lv_coord_t h) { a->y2 = a->y1 + h - 1; }

// An area with either pair of corners inverted counts as 0 pixels. Without this test, two negative
// extents would multiply to a positive size.
uint32_t lv_area_get_size(const lv_area_t* a) {
    if (a->x2 < a->x1 || a->y2 < a->y1) return 0;
    // The product is formed in 64 bits because two large lv_coord_t extents can overflow a signed
    // 32-bit multiplication. The cast then keeps the low 32 bits.
    return (uint32_t)((int64_t)lv_area_get_width(a) * lv_area_get_height(a));
}

void lv_area_move(lv_area_t* a, lv_coord_t dx, lv_coord_t dy) {
    a->x1 += dx;
    a->x2 += dx;
    a->y1 += dy;
    a->y2 += dy;
}

// Each side moves by the full amount, so the width changes by 2 * w and the height by 2 * h.
// Negative values shrink the area and may invert it.
void lv_area_increase(lv_area_t* a, lv_coord_t w, lv_coord_t h) {
    a->x1 -= w;
    a->x2 += w;
    a->y1 -= h;
    a->y2 += h;
}

// The result is built in a local first, so res may point to a1 or a2. It is also written when the
// function returns false, and is then inverted on at least one axis. Spans 0..9 and 9..20 share
// the single column 9, while 0..9 and 10..20 share nothing.
bool _lv_area_intersect(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2) {
    lv_area_t r;
    r.x1 = LV_MAX(a1->x1, a2->x1);
    r.y1 = LV_MAX(a1->y1, a2->y1);
    r.x2 = LV_MIN(a1->x2, a2->x2);
    r.y2 = LV_MIN(a1->y2, a2->y2);
    *res = r;
    return r.x1 <= r.x2 && r.y1 <= r.y2;
}

// Gives the smallest rectangle that holds both areas, including any gap between them. As in
// _lv_area_intersect, res may be one of the inputs.
void _lv_area_join(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2) {
    lv_area_t r;
    r.x1 = LV_MIN(a1->x1, a2->x1);
    r.y1 = LV_MIN(a1->y1, a2->y1);
    r.x2 = LV_MAX(a1->x2, a2->x2);
    r.y2 = LV_MAX(a1->y2, a2->y2);
    *res = r;
}

// All four edges count as inside. The radius is ignored, so a point in a rounded-off corner still
// hits.
bool _lv_area_is_point_on(const lv_area_t* a, const lv_point_t* p, lv_coord_t radius) {
    LV_UNUSED(radius);
    return p->x >= a->x1 && p->x <= a->x2 && p->y >= a->y1 && p->y <= a->y2;
}

// True when the areas share at least one pixel; areas that merely lie side by side do not count.
bool _lv_area_is_on(const lv_area_t* a1, const lv_area_t* a2) {
    return a1->x1 <= a2->x2 && a1->x2 >= a2->x1 && a1->y1 <= a2->y2 && a1->y2 >= a2->y1;
}

// Equal areas count as contained, and the radius plays no part here either.
bool _lv_area_is_in(const lv_area_t* in, const lv_area_t* h, lv_coord_t radius) {
    LV_UNUSED(radius);
    return in->x1 >= h->x1 && in->y1 >= h->y1 && in->x2 <= h->x2 && in->y2 <= h->y2;
}

// Takes only the size of a; its old position is overwritten. The switch works out an offset from
// the top-left corner of base, and the base origin and the caller's offsets are added once
// afterwards.
void lv_area_align(const lv_area_t* base, lv_area_t* a, lv_align_t align, lv_coord_t ofs_x, lv_coord_t ofs_y) {
    lv_coord_t bw = lv_area_get_width(base), bh = lv_area_get_height(base);
    lv_coord_t w = lv_area_get_width(a), h = lv_area_get_height(a);
    lv_coord_t x = 0, y = 0;
    switch (align) {
        // Each extent is halved on its own, so odd sizes round separately: bw = 100 and w = 51
        // give 50 - 25 = 25. An area larger than base gets a negative offset and sticks out on
        // both sides.
        case LV_ALIGN_CENTER: x = bw / 2 - w / 2; y = bh / 2 - h / 2; break;
        case LV_ALIGN_DEFAULT:
        case LV_ALIGN_TOP_LEFT: break;
        case LV_ALIGN_TOP_MID: x = bw / 2 - w / 2; break;
        case LV_ALIGN_TOP_RIGHT: x = bw - w; break;
        case LV_ALIGN_BOTTOM_LEFT: y = bh - h; break;
        case LV_ALIGN_BOTTOM_MID: x = bw / 2 - w / 2; y = bh - h; break;
        case LV_ALIGN_BOTTOM_RIGHT: x = bw - w; y = bh - h; break;
        case LV_ALIGN_LEFT_MID: y = bh / 2 - h / 2; break;
        case LV_ALIGN_RIGHT_MID: x = bw - w; y = bh / 2 - h / 2; break;
        // An offset of -h puts the last row of a at base->y1 - 1, directly above base without
        // overlap. The left-hand cases do the same with -w.
        case LV_ALIGN_OUT_TOP_LEFT: y = -h; break;
        case LV_ALIGN_OUT_TOP_MID: x = bw / 2 - w / 2; y = -h; break;
        case LV_ALIGN_OUT_TOP_RIGHT: x = bw - w; y = -h; break;
        // An offset of bh starts a at base->y2 + 1, the first row below base. The right-hand cases
        // use bw in the same way.
        case LV_ALIGN_OUT_BOTTOM_LEFT: y = bh; break;
        case LV_ALIGN_OUT_BOTTOM_MID: x = bw / 2 - w / 2; y = bh; break;
        case LV_ALIGN_OUT_BOTTOM_RIGHT: x = bw - w; y = bh; break;
        case LV_ALIGN_OUT_LEFT_TOP: x = -w; break;
        case LV_ALIGN_OUT_LEFT_MID: x = -w; y = bh / 2 - h / 2; break;
        case LV_ALIGN_OUT_LEFT_BOTTOM: x = -w; y = bh - h; break;
        case LV_ALIGN_OUT_RIGHT_TOP: x = bw; break;
        case LV_ALIGN_OUT_RIGHT_MID: x = bw; y = bh / 2 - h / 2; break;
        case LV_ALIGN_OUT_RIGHT_BOTTOM: x = bw; y = bh - h; break;
        // An unknown value keeps the offset 0, 0 and so acts like LV_ALIGN_TOP_LEFT.
        default: break;
    }
    // With base x 10..109, w = 20 and LV_ALIGN_TOP_RIGHT, x is 80 here; adding base->x1 gives 90,
    // so a spans 90..109.
    x += ofs_x + base->x1;
    y += ofs_y + base->y1;
    a->x1 = x;
    a->y1 = y;
    a->x2 = x + w - 1;
    a->y2 = y + h - 1;
}

/* ---------------------------------------------------------------- colours */

void lv_color_filter_dsc_init(lv_color_filter_dsc_t* dsc, lv_color_filter_cb_t cb) {
    dsc->filter_cb = cb;
    dsc->user_data = nullptr;
}

namespace {
/* The Material Design palette: main tone, then five lighter and four darker tones. */
const uint32_t palette_main[] = {0xF44336, 0xE91E63, 0x9C27B0, 0x673AB7, 0x3F51B5, 0x2196F3, 0x03A9F4,
                                 0x00BCD4, 0x009688, 0x4CAF50, 0x8BC34A, 0xCDDC39, 0xFFEB3B, 0xFFC107,
                                 0xFF9800, 0xFF5722, 0x795548, 0x607D8B, 0x9E9E9E};
// Rows follow the order of lv_palette_t, as do the entries of palette_main and palette_dark. A new
// palette needs an entry at the same index in all three tables.
const uint32_t palette_light[][5] = {
    {0xEF5350, 0xE57373, 0xEF9A9A, 0xFFCDD2, 0xFFEBEE}, {0xEC407A, 0xF06292, 0xF48FB1, 0xF8BBD0, 0xFCE4EC},
    {0xAB47BC, 0xBA68C8, 0xCE93D8, 0xE1BEE7, 0xF3E5F5}, {0x7E57C2, 0x9575CD, 0xB39DDB, 0xD1C4E9, 0xEDE7F6},
    {0x5C6BC0, 0x7986CB, 0x9FA8DA, 0xC5CAE9, 0xE8EAF6}, {0x42A5F5, 0x64B5F6, 0x90CAF9, 0xBBDEFB, 0xE3F2FD},
    {0x29B6F6, 0x4FC3F7, 0x81D4FA, 0xB3E5FC, 0xE1F5FE}, {0x26C6DA, 0x4DD0E1, 0x80DEEA, 0xB2EBF2, 0xE0F7FA},
    {0x26A69A, 0x4DB6AC, 0x80CBC4, 0xB2DFDB, 0xE0F2F1}, {0x66BB6A, 0x81C784, 0xA5D6A7, 0xC8E6C9, 0xE8F5E9},
    {0x9CCC65, 0xAED581, 0xC5E1A5, 0xDCEDC8, 0xF1F8E9}, {0xD4E157, 0xDCE775, 0xE6EE9C, 0xF0F4C3, 0xF9FBE7},
    {0xFFEE58, 0xFFF176, 0xFFF59D, 0xFFF9C4, 0xFFFDE7}, {0xFFCA28, 0xFFD54F, 0xFFE082, 0xFFECB3, 0xFFF8E1},
    {0xFFA726, 0xFFB74D, 0xFFCC80, 0xFFE0B2, 0xFFF3E0}, {0xFF7043, 0xFF8A65, 0xFFAB91, 0xFFCCBC, 0xFBE9E7},
    {0x8D6E63, 0xA1887F, 0xBCAAA4, 0xD7CCC8, 0xEFEBE9}, {0x78909C, 0x90A4AE, 0xB0BEC5, 0xCFD8DC, 0xECEFF1},
    {0xBDBDBD, 0xE0E0E0, 0xEEEEEE, 0xF5F5F5, 0xFAFAFA}};
const uint32_t palette_dark[][4] = {
    {0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C}, {0xD81B60, 0xC2185B, 0xAD1457, 0x880E4F},
    {0x8E24AA, 0x7B1FA2, 0x6A1B9A, 0x4A148C}, {0x5E35B1, 0x512DA8, 0x4527A0, 0x311B92},
    {0x3949AB, 0x303F9F, 0x283593, 0x1A237E}, {0x1E88E5, 0x1976D2, 0x1565C0, 0x0D47A1},
    {0x039BE5, 0x0288D1, 0x0277BD, 0x01579B}, {0x00ACC1, 0x0097A7, 0x00838F, 0x006064},
    {0x00897B, 0x00796B, 0x00695C, 0x004D40}, {0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20},
    {0x7CB342, 0x689F38, 0x558B2F, 0x33691E}, {0xC0CA33, 0xAFB42B, 0x9E9D24, 0x827717},
    {0xFDD835, 0xFBC02D, 0xF9A825, 0xF57F17}, {0xFFB300, 0xFFA000, 0xFF8F00, 0xFF6F00},
    {0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100}, {0xF4511E, 0xE64A19, 0xD84315, 0xBF360C},
    {0x6D4C41, 0x5D4037, 0x4E342E, 0x3E2723}, {0x546E7A, 0x455A64, 0x37474F, 0x263238},
    {0x757575, 0x616161, 0x424242, 0x212121}};
}  // namespace

lv_color_t lv_palette_main(lv_palette_t p) {
    // LV_PALETTE_NONE is 0xff, above _LV_PALETTE_LAST, so it also ends up as black instead of
    // indexing past the table.
    if (p >= _LV_PALETTE_LAST) return lv_color_black();
    return lv_color_hex(palette_main[p]);
}

lv_color_t lv_palette_lighten(lv_palette_t p, uint8_t lvl) {
    // Levels start at 1 and columns at 0: red at level 2 reads column 1, 0xE57373. A level of 0 or
    // above 5 gives black.
    if (p >= _LV_PALETTE_LAST || lvl < 1 || lvl > 5) return lv_color_black();
    return lv_color_hex(palette_light[p][lvl - 1]);
}

lv_color_t lv_palette_darken(lv_palette_t p, uint8_t lvl) {
    // There are only four dark tones, so level 5 is valid for lv_palette_lighten but gives black
    // here.
    if (p >= _LV_PALETTE_LAST || lvl < 1 || lvl > 4) return lv_color_black();
    return lv_color_hex(palette_dark[p][lvl - 1]);
}

/* ---------------------------------------------------------------- memory */

void* lv_mem_alloc(size_t size) { return malloc(size ? size : 1); }
// A size of 0 becomes 1 because realloc with 0 may free the block and return null, which a caller
// could not tell from a failure. When realloc fails, the old block stays valid and still belongs
// to the caller.
void* lv_mem_realloc(void* p, size_t n) { return realloc(p, n ? n : 1); }
void lv_mem_free(void* p) { free(p); }

/* ---------------------------------------------------------------- linked list */

namespace {
// This pair sits behind the user data, so a node pointer is also the pointer to the user's struct
// and can be cast directly.
struct ll_links {
    lv_ll_node_t* prev;
    lv_ll_node_t* next;
};
// The node must come from a list with the same n_size, or the links are looked up at the wrong
// offset. The cast drops const so that readers and writers can share this helper.
ll_links* links(const lv_ll_t* ll, const void* n) {
    return (ll_links*)((uint8_t*)n + ll->n_size);
}
}  // namespace

// Rounds the node size up to a multiple of 8: 20 becomes 24, and 24 stays 24. Existing nodes are
// not freed, so a list in use must be emptied with _lv_ll_clear before it is initialised again.
void _lv_ll_init(lv_ll_t* ll, uint32_t node_size) {
    ll->head = nullptr;
    ll->tail = nullptr;
    /* Keep the links aligned after the user data. */
    ll->n_size = (node_size + 7u) & ~7u;
}

// The user data is left uninitialised; whoever inserts the node must fill it in.
static lv_ll_node_t* ll_new_node(lv_ll_t* ll) {
    return (lv_ll_node_t*)lv_mem_alloc(ll->n_size + sizeof(ll_links));
}

// Returns the new node's user data, or null when the allocation fails, in which case the list is
// unchanged.
void* _lv_ll_ins_head(lv_ll_t* ll) {
    lv_ll_node_t* n = ll_new_node(ll);
    if (!n) return nullptr;
    links(ll, n)->prev = nullptr;
    links(ll, n)->next = ll->head;
    // The old head must be linked back before ll->head is overwritten, since that is the only
    // reference to it here.
    if (ll->head) links(ll, ll->head)->prev = n;
    ll->head = n;
    // In an empty list the first node becomes both head and tail.
    if (!ll->tail) ll->tail = n;
    return n;
}

void* _lv_ll_ins_tail(lv_ll_t* ll) {
    lv_ll_node_t* n = ll_new_node(ll);
    if (!n) return nullptr;
    links(ll, n)->next = nullptr;
    links(ll, n)->prev = ll->tail;
    if (ll->tail) links(ll, ll->tail)->next = n;
    ll->tail = n;
    if (!ll->head) ll->head = n;
    return n;
}

void* _lv_ll_ins_prev(lv_ll_t* ll, void* act) {
    if (!act) return nullptr;
    // The head has no previous node, so it goes through _lv_ll_ins_head. Past this point prev is
    // known to exist and can be used without a test.
    if (act == ll->head) return _lv_ll_ins_head(ll);
    lv_ll_node_t* n = ll_new_node(ll);
    if (!n) return nullptr;
    lv_ll_node_t* prev = links(ll, act)->prev;
    links(ll, n)->prev = prev;
    links(ll, n)->next = (lv_ll_node_t*)act;
    links(ll, prev)->next = n;
    links(ll, act)->prev = n;
    return n;
}

// Closes the gap by joining the neighbours, or moves head or tail when the node is at an end. The
// node's own links keep their old values.
static void ll_unlink(lv_ll_t* ll, void* node) {
    lv_ll_node_t* prev = links(ll, node)->prev;
    lv_ll_node_t* next = links(ll, node)->next;
    if (prev) links(ll, prev)->next = next; else ll->head = next;
    if (next) links(ll, next)->prev = prev; else ll->tail = prev;
}

// Only takes the node out of the list; its memory stays allocated and the caller must free or
// reuse it.
void _lv_ll_remove(lv_ll_t* ll, void* node) {
    if (!node) return;
    ll_unlink(ll, node);
}

// Frees the nodes themselves, but nothing that their user data points to.
void _lv_ll_clear(lv_ll_t* ll) {
    void* n = ll->head;
    while (n) {
        // The next link lies inside the block about to be freed, so it has to be read first.
        void* next = links(ll, n)->next;
        lv_mem_free(n);
        n = next;
    }
    ll->head = ll->tail = nullptr;
}

void* _lv_ll_get_head(const lv_ll_t* ll) { return ll ? ll->head : nullptr; }
void* _lv_ll_get_tail(const lv_ll_t* ll) { return ll ? ll->tail : nullptr; }
// A null node gives null, so a walk may step on from its own end.
void* _lv_ll_get_next(const lv_ll_t* ll, const void* n) { return n ? links(ll, n)->next : nullptr; }
void* _lv_ll_get_prev(const lv_ll_t* ll, const void* n) { return n ? links(ll, n)->prev : nullptr; }

// Walks the whole list on every call, as no count is stored. Unlike _lv_ll_is_empty, it needs a
// non-null list.
uint32_t _lv_ll_get_len(const lv_ll_t* ll) {
    uint32_t len = 0;
    for (void* n = ll->head; n; n = links(ll, n)->next) len++;
    return len;
}

// Relinks an existing node without allocating, so pointers to it stay valid. A null after means
// the end of the list.
void _lv_ll_move_before(lv_ll_t* ll, void* act, void* after) {
    if (act == nullptr || act == after) return;
    ll_unlink(ll, act);
    if (after == nullptr) {
        links(ll, act)->next = nullptr;
        links(ll, act)->prev = ll->tail;
        if (ll->tail) links(ll, ll->tail)->next = (lv_ll_node_t*)act;
        ll->tail = (lv_ll_node_t*)act;
        // When act was the only node, the unlink emptied the list and head must be set again.
        if (!ll->head) ll->head = (lv_ll_node_t*)act;
        return;
    }
    // Read after the unlink on purpose. If act stood directly before after, an earlier read would
    // return act itself and link the node to itself.
    lv_ll_node_t* prev = links(ll, after)->prev;
    links(ll, act)->prev = prev;
    links(ll, act)->next = (lv_ll_node_t*)after;
    links(ll, after)->prev = (lv_ll_node_t*)act;
    if (prev) links(ll, prev)->next = (lv_ll_node_t*)act; else ll->head = (lv_ll_node_t*)act;
}

bool _lv_ll_is_empty(lv_ll_t* ll) { return ll == nullptr || ll->head == nullptr; }

/* ---------------------------------------------------------------- tick */

namespace {
/* lv_tick_inc may run on a timer thread while the GUI thread reads the tick. */
std::atomic<uint32_t> tick_counter{0};
// Null means that lv_tick_get falls back to tick_counter.
std::atomic<uint32_t (*)(void)> tick_source{nullptr};
}  // namespace

// Relaxed order is enough because the counter is a plain number that announces no other data.
void lv_tick_inc(uint32_t period) { tick_counter.fetch_add(period, std::memory_order_relaxed); }
uint32_t lv_tick_get(void) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the source in between. Acquire pairs with the release in lv_tick_set_source, making
    // data written before that call visible here.
    uint32_t (*src)(void) = tick_source.load(std::memory_order_acquire);
    return src ? src() : tick_counter.load(std::memory_order_relaxed);
}
// Unsigned subtraction survives the wrap of the counter: prev = 0xFFFFFFF0 and a current tick of
// 0x10 give 0x20, or 32 ms.
uint32_t lv_tick_elaps(uint32_t prev) { return lv_tick_get() - prev; }
void lv_tick_set_source(uint32_t (*source)(void)) { tick_source.store(source, std::memory_order_release); }

/* ---------------------------------------------------------------- UTF-8 */

uint32_t _lv_txt_encoded_next(const char* txt, uint32_t* i_p) {
    // A null i_p decodes the first letter and reports no new position.
    uint32_t i = i_p ? *i_p : 0;
    const uint8_t* s = (const uint8_t*)txt;
    uint32_t c = s[i];
    uint32_t len = 1;
    uint32_t r = c;
    // The lead byte gives the length and its low bits start the code point. 0xE2 0x82 0xAC has
    // length 3 and starts with 2; the next bytes add 0x02 and 0x2C, giving 0x20AC.
    if (c >= 0xF0 && c < 0xF8) { len = 4; r = c & 0x07; }
    else if (c >= 0xE0) { len = c < 0xF0 ? 3 : 1; r = c & 0x0F; }
    else if (c >= 0xC0) { len = 2; r = c & 0x1F; }
    // Continuation bytes without a lead, and values from 0xF8 up, stand alone. This also undoes
    // the masking that the branch above applied to 0xF8 and higher.
    if (c >= 0xF8 || (c >= 0x80 && c < 0xC0)) { len = 1; r = c; }
    for (uint32_t k = 1; k < len; k++) {
        // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
        // string stops here.
        uint8_t b = s[i + k];
        if ((b & 0xC0) != 0x80) {
            /* Broken sequence: take the lead byte alone. */
            len = 1;
            r = c;
            break;
        }
        r = (r << 6) | (b & 0x3F);
    }
    // The index moves by at least 1, even on the terminating zero, so callers must test for the
    // end before each call.
    if (i_p) *i_p = i + len;
    return r;
}

uint32_t _lv_txt_get_encoded_length(const char* txt) {
    uint32_t i = 0, n = 0;
    while (txt[i] != '\0') {
        _lv_txt_encoded_next(txt, &i);
        n++;
    }
    return n;
}

void _lv_txt_trim_partial(char* txt) {
    size_t n = strlen(txt);
    // k walks back over continuation bytes until txt[k - 1] is the last byte that is not one.
    size_t k = n;
    while (k > 0 && ((uint8_t)txt[k - 1] & 0xC0) == 0x80) k--;
    // Nothing is cut when the string is empty, holds continuation bytes only, or has an ASCII byte
    // at this place.
    if (k == 0 || !((uint8_t)txt[k - 1] & 0x80)) return;
    uint8_t lead = (uint8_t)txt[k - 1];
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For 'a' 0xE2 0x82, n is 3, k is 2 and need is 3. Only 2 bytes are present from the lead on,
    // so the string is cut at index 1 and "a" remains.
    if (n - (k - 1) < need) txt[k - 1] = 0;
}
