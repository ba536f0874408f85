/* Sizes, positions, flex and grid layouts, scrolling and invalidation.
 *
 * A layout pass works on a display: measure() settles an object's size and its children's positions inside
 * it (the scratch fields _w, _h, _x, _y), top-down, measuring content-sized objects from their children;
 * place() then turns the relative positions into screen coordinates and marks the areas of objects that
 * moved for redrawing.
 *
 * Only what was invalidated is worked out again. A change of size, layout style, text, tree or visibility
 * marks the object layout_inv and its ancestors child_layout_inv (a change of an inherited property marks
 * the whole subtree). An object keeps the sizes it was measured to (_memo, keyed by the measurement's
 * inputs), so measuring it again under the same inputs is a look-up while nothing it depends on changed. A
 * change below an object whose size does not follow from its content leaves that size standing: only its
 * children are arranged again, so the change does not spread to its siblings and the ancestors above it
 * look their children's sizes up. Placement skips a subtree that was not measured again and did not move. A
 * pass with nothing invalidated does nothing. */
#include "src/lv_private.h"

#include <algorithm>
#include <vector>

namespace {

// Holds one object's border width and its four paddings. There is a single border width for all
// sides, so the width taken from an object is pl + pr + 2 * bw and the height is pt + pb + 2 * bw.
struct box_t {
    lv_coord_t bw, pl, pr, pt, pb;
};

box_t box_of(const lv_obj_t* obj) {
    box_t b;
    b.bw = lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    b.pl = lv_obj_get_style_pad_left(obj, LV_PART_MAIN);
    b.pr = lv_obj_get_style_pad_right(obj, LV_PART_MAIN);
    b.pt = lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
    b.pb = lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
    return b;
}

/* A percentage of an unknown (negative) parent size counts as 0. */
lv_coord_t resolve(lv_coord_t v, lv_coord_t parent_size) {
    // The product is taken in 64 bits so that a large parent size cannot overflow before the
    // division, which truncates: 33 percent of 50 gives 16. A value that is not a percentage
    // passes through unchanged.
    if (LV_COORD_IS_PCT(v)) return parent_size <= 0 ? 0 : (lv_coord_t)((int64_t)parent_size * LV_COORD_GET_PCT(v) / 100);
    return v;
}

// Hidden, ignore-layout and floating children take no slot in a flex or grid container.
// layout_children() still measures them and gives them a plain position instead.
bool in_layout(const lv_obj_t* c) {
    return !lv_obj_has_flag_any(c, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING);
}

uint32_t layout_of(const lv_obj_t* obj) { return (uint32_t)lv_obj_get_style_layout(obj, LV_PART_MAIN); }

// Both sides must agree: the parent has a layout and the child takes part in it. For such a child
// the align, x and y styles are not consulted when it is placed.
bool positioned_by_layout(const lv_obj_t* c) {
    return c->parent && layout_of(c->parent) != LV_LAYOUT_NONE && in_layout(c);
}

// The maximum is applied first and the minimum last, so the minimum wins when the two conflict:
// with a maximum of 40 and a minimum of 60, a size of 50 becomes 40 and then 60. Percentage limits
// refer to the parent's content size.
lv_coord_t clamp_size(const lv_obj_t* obj, lv_coord_t v, lv_coord_t parent, bool width) {
    lv_coord_t mn = resolve(width ? lv_obj_get_style_min_width(obj, LV_PART_MAIN) : lv_obj_get_style_min_height(obj, LV_PART_MAIN), parent);
    lv_coord_t mx = resolve(width ? lv_obj_get_style_max_width(obj, LV_PART_MAIN) : lv_obj_get_style_max_height(obj, LV_PART_MAIN), parent);
    if (v > mx) v = mx;
    if (v < mn) v = mn;
    return v;
}

// Declared ahead because the functions call each other in a circle: measure() reaches flex_apply()
// and grid_apply() through layout_children(), and these measure children again. pcw and pch are
// the parent's content size, -1 while unknown; fw and fh are sizes imposed by the caller, -1 where
// the object chooses its own.
void measure(lv_obj_t* obj, lv_coord_t pcw, lv_coord_t pch, lv_coord_t fw, lv_coord_t fh);

/* Start offset and gap for n items sharing free space under a flex or grid placement. */
void place_content(int place, lv_coord_t free_space, uint32_t n, lv_coord_t gap, lv_coord_t* start, lv_coord_t* gap_out) {
    *start = 0;
    *gap_out = gap;
    // An early return keeps the divisions below away from a zero count; the outputs already hold a
    // start of 0 and the plain gap.
    if (n == 0) return;
    // Only the spreading modes use the value cut at 0. End and center keep a negative free space,
    // so items that do not fit stick out at the start, or on both sides.
    lv_coord_t fs = LV_MAX(free_space, 0);
    switch (place) {
        case 1: *start = free_space; break;         /* end */
        case 2: *start = free_space / 2; break;     /* center */
        case 3: {                                   /* space evenly */
            // With 30 free, two items and a gap of 5, each of the three spaces gets 10: the start
            // is 10 and the gap becomes 15.
            lv_coord_t s = fs / (lv_coord_t)(n + 1);
            *start = s;
            *gap_out = gap + s;
            break;
        }
        case 4: {                                   /* space around */
            // With 30 free, two items and a gap of 5, each item owns 15: the start is 7 after
            // truncation and the gap becomes 20.
            lv_coord_t s = fs / (lv_coord_t)n;
            *start = s / 2;
            *gap_out = gap + s;
            break;
        }
        case 5:                                     /* space between */
            // A single item has no gap to widen and stays at the start. With 30 free, two items
            // and a gap of 5, the gap becomes 35.
            if (n > 1) *gap_out = gap + fs / (lv_coord_t)(n - 1);
            break;
        default: break;
    }
}

/* lv_grid_align_t in the order place_content understands. */
int grid_place(lv_grid_align_t a) {
    switch (a) {
        case LV_GRID_ALIGN_CENTER: return 2;
        case LV_GRID_ALIGN_END: return 1;
        case LV_GRID_ALIGN_SPACE_EVENLY: return 3;
        case LV_GRID_ALIGN_SPACE_AROUND: return 4;
        case LV_GRID_ALIGN_SPACE_BETWEEN: return 5;
        // Start and stretch both end here: a stretched item fills its cell, so there is nothing to
        // shift.
        default: return 0;
    }
}

/* ---------------------------------------------------------------- flex */

struct track_t {
    size_t first, last; /* item index range, last excluded */
    // Sizes along the main axis plus the gaps between them. While tracks are being cut, growing
    // items count as 0; the sum is taken again from the final sizes afterwards.
    lv_coord_t main_sum;
    lv_coord_t cross;
    uint32_t grow_sum;
};

// Places the children that take part in the layout in four steps: cut them into tracks, share the
// free main space among growing items, settle the cross size of each track, then write the
// positions. The children must have been measured already, since their natural sizes decide the
// cuts. cw or ch of -1 means that dimension is not known yet, which turns off wrapping, growing
// and free space along it.
void flex_apply(lv_obj_t* obj, const box_t& b, lv_coord_t cw, lv_coord_t ch) {
    lv_flex_flow_t flow = lv_obj_get_style_flex_flow(obj, LV_PART_MAIN);
    bool row = !(flow & _LV_FLEX_COLUMN);
    bool wrap = (flow & _LV_FLEX_WRAP) != 0;
    bool rev = (flow & _LV_FLEX_REVERSE) != 0;
    int main_place = lv_obj_get_style_flex_main_place(obj, LV_PART_MAIN);
    int cross_place = lv_obj_get_style_flex_cross_place(obj, LV_PART_MAIN);
    int track_place = lv_obj_get_style_flex_track_place(obj, LV_PART_MAIN);
    // The gap between items follows the main axis and the gap between tracks the cross axis, so
    // the row and column paddings swap roles with the flow direction.
    lv_coord_t gap_main = row ? lv_obj_get_style_pad_column(obj, LV_PART_MAIN) : lv_obj_get_style_pad_row(obj, LV_PART_MAIN);
    lv_coord_t gap_cross = row ? lv_obj_get_style_pad_row(obj, LV_PART_MAIN) : lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
    lv_coord_t avail_main = row ? cw : ch;
    lv_coord_t avail_cross = row ? ch : cw;

    std::vector<lv_obj_t*> items;
    for (uint32_t i = 0; i < obj->child_cnt; i++)
        if (in_layout(obj->children[i])) items.push_back(obj->children[i]);
    // Reversing the list before it is cut means the last child opens the first track; packing
    // still begins at the left or top edge.
    if (rev) std::reverse(items.begin(), items.end());
    if (items.empty()) return;

    // These read the scratch sizes at the moment of the call, so they return the new size once a
    // growing item has been measured again.
    auto msize = [row](const lv_obj_t* c) { return row ? c->_w : c->_h; };
    auto csize = [row](const lv_obj_t* c) { return row ? c->_h : c->_w; };
    auto grow = [](const lv_obj_t* c) { return (uint32_t)lv_obj_get_style_flex_grow(c, LV_PART_MAIN); };

    std::vector<track_t> tracks;
    track_t t{0, 0, 0, 0, 0};
    for (size_t i = 0; i < items.size(); i++) {
        // A growing item adds nothing when tracks are cut, because its size is only known after
        // the free space of its track has been shared.
        lv_coord_t m = grow(items[i]) ? 0 : msize(items[i]);
        bool has = t.last > t.first;
        // The check for an existing item keeps a track from being empty: an item wider than the
        // container still gets a track of its own. With 100 available, a gap of 10 and items of
        // 40, two items use 90 and a third would need 140, so it opens the next track.
        if (wrap && avail_main >= 0 && has && t.main_sum + gap_main + m > avail_main) {
            tracks.push_back(t);
            t = track_t{i, i, 0, 0, 0};
            has = false;
        }
        t.main_sum += (has ? gap_main : 0) + m;
        t.grow_sum += grow(items[i]);
        t.last = i + 1;
    }
    // The loop pushes a track only when the next one starts, so the last one is added here. The
    // item list is not empty, so this track has at least one item.
    tracks.push_back(t);

    lv_coord_t total_cross = 0;
    for (track_t& tr : tracks) {
        size_t n = tr.last - tr.first;
        if (tr.grow_sum > 0 && avail_main >= 0) {
            lv_coord_t fixed = 0;
            // Only items that do not grow reserve space; the gaps are taken off for all items of
            // the track, growing or not.
            for (size_t i = tr.first; i < tr.last; i++)
                if (!grow(items[i])) fixed += msize(items[i]);
            lv_coord_t free_space = LV_MAX(avail_main - fixed - gap_main * (lv_coord_t)(n - 1), 0);
            lv_coord_t left = free_space;
            uint32_t grow_left = tr.grow_sum;
            for (size_t i = tr.first; i < tr.last; i++) {
                uint32_t g = grow(items[i]);
                if (!g) continue;
                // Dividing what is left by the grow that is left hands the rounding remainder to
                // later items, so the shares add up exactly. For 100 free and three items of grow
                // 1 they are 33, 33 and 34.
                lv_coord_t s = (lv_coord_t)((int64_t)left * g / grow_left);
                left -= s;
                grow_left -= g;
                // Only the main size is imposed. The cross size is left open so that it can follow
                // from the new main size, as the height of wrapped text does.
                if (row) measure(items[i], cw, ch, s, -1);
                else measure(items[i], cw, ch, -1, s);
            }
        }
        // Both sums are taken afresh because growing changed main sizes and may have changed cross
        // sizes as well. When the main size is unknown, growing items count here with their
        // natural size.
        tr.main_sum = 0;
        tr.cross = 0;
        for (size_t i = tr.first; i < tr.last; i++) {
            tr.main_sum += msize(items[i]) + (i > tr.first ? gap_main : 0);
            tr.cross = LV_MAX(tr.cross, csize(items[i]));
        }
        total_cross += tr.cross;
    }
    total_cross += gap_cross * (lv_coord_t)(tracks.size() - 1);
    /* Without wrapping the one track spans the whole cross size, so cross placement is the container's. */
    if (!wrap && avail_cross >= 0) {
        // With an unknown cross size this step is skipped and the track stays as large as its
        // largest item, which is what a content-sized container then takes over.
        tracks[0].cross = avail_cross;
        total_cross = avail_cross;
    }

    lv_coord_t cross_pos, cross_gap;
    // An unknown cross size is passed as no free space, so the tracks are packed from the start
    // with the plain gap.
    place_content(track_place, avail_cross >= 0 ? avail_cross - total_cross : 0, (uint32_t)tracks.size(), gap_cross,
                  &cross_pos, &cross_gap);
    for (const track_t& tr : tracks) {
        lv_coord_t pos, gap;
        place_content(main_place, avail_main >= 0 ? avail_main - tr.main_sum : 0, (uint32_t)(tr.last - tr.first),
                      gap_main, &pos, &gap);
        for (size_t i = tr.first; i < tr.last; i++) {
            lv_obj_t* c = items[i];
            lv_coord_t co = 0;
            // Items align within their own track, not within the container. An item as large as
            // the track gets an offset of 0, and the remaining placements leave the offset at 0.
            if (cross_place == LV_FLEX_ALIGN_CENTER) co = (tr.cross - csize(c)) / 2;
            else if (cross_place == LV_FLEX_ALIGN_END) co = tr.cross - csize(c);
            lv_coord_t m = pos, x, y;
            if (row) {
                x = m;
                y = cross_pos + co;
            } else {
                x = cross_pos + co;
                y = m;
            }
            // _x and _y count from the object's outer top left corner, so border and padding are
            // added here; place() only adds the object's own coordinates and takes off the scroll.
            c->_x = b.bw + b.pl + x;
            c->_y = b.bw + b.pt + y;
            pos += msize(c) + gap;
        }
        cross_pos += tr.cross + cross_gap;
    }
}

/* ---------------------------------------------------------------- grid */

struct tracks_t {
    // Parallel arrays, one entry per track. Positions count from the content area's start and
    // already include the alignment offset and the widened gaps.
    std::vector<lv_coord_t> pos, size;
};

// Sizes the tracks in two passes: fixed, percentage and content tracks first, then the fr tracks,
// which share what the first pass and the gaps leave. avail of -1 means the size is unknown; fr
// tracks then stay at 0. col selects whether child widths or heights are read.
tracks_t grid_tracks(lv_obj_t* obj, const lv_coord_t* dsc, lv_coord_t avail, lv_coord_t gap, lv_grid_align_t align, bool col) {
    tracks_t t;
    // The descriptor has to end with LV_GRID_TEMPLATE_LAST; the count stops at 255 tracks
    // otherwise.
    size_t n = 0;
    while (dsc[n] != LV_GRID_TEMPLATE_LAST && n < 255) n++;
    t.size.assign(n, 0);
    t.pos.assign(n, 0);
    uint32_t fr_sum = 0;
    lv_coord_t fixed = 0;
    for (size_t i = 0; i < n; i++) {
        lv_coord_t d = dsc[i];
        // Fr tracks are left out of the fixed sum, since their size is what remains after it.
        if (_LV_GRID_IS_FR(d)) {
            fr_sum += (uint32_t)_LV_GRID_GET_FR(d);
            continue;
        }
        if (d == LV_GRID_CONTENT) {
            lv_coord_t m = 0;
            for (uint32_t k = 0; k < obj->child_cnt; k++) {
                lv_obj_t* c = obj->children[k];
                if (!in_layout(c)) continue;
                lv_coord_t p = col ? lv_obj_get_style_grid_cell_column_pos(c, LV_PART_MAIN) : lv_obj_get_style_grid_cell_row_pos(c, LV_PART_MAIN);
                lv_coord_t s = col ? lv_obj_get_style_grid_cell_column_span(c, LV_PART_MAIN) : lv_obj_get_style_grid_cell_row_span(c, LV_PART_MAIN);
                // Only a child that sits in exactly this track with a span of 1 sets its size. A
                // child spanning several tracks does not widen them, and a content track without
                // such a child is 0.
                if (p == (lv_coord_t)i && s == 1) m = LV_MAX(m, col ? c->_w : c->_h);
            }
            t.size[i] = m;
        } else {
            t.size[i] = resolve(d, avail);
        }
        fixed += t.size[i];
    }
    lv_coord_t gaps = n > 0 ? gap * (lv_coord_t)(n - 1) : 0;
    // With 200 available, a gap of 10 and tracks of 50, 1 fr and 2 fr, the gaps take 20 and 130
    // are free: the first share is 130 * 1 / 3 = 43, the second gets the remaining 87, and the
    // total is 200 again.
    if (fr_sum > 0 && avail >= 0) {
        lv_coord_t free_space = LV_MAX(avail - fixed - gaps, 0);
        lv_coord_t left = free_space;
        uint32_t fr_left = fr_sum;
        for (size_t i = 0; i < n; i++) {
            if (!_LV_GRID_IS_FR(dsc[i])) continue;
            uint32_t fr = (uint32_t)_LV_GRID_GET_FR(dsc[i]);
            // A track of 0 fr after the last real share would meet a remainder of 0, so the
            // division is guarded and the track gets 0.
            lv_coord_t s = fr_left ? (lv_coord_t)((int64_t)left * fr / fr_left) : 0;
            t.size[i] = s;
            left -= s;
            fr_left -= fr;
        }
    }
    // Added up from the final sizes, so when fr tracks took the whole rest nothing is left for the
    // alignment to spread.
    lv_coord_t total = gaps;
    for (lv_coord_t s : t.size) total += s;
    lv_coord_t start, g;
    place_content(grid_place(align), avail >= 0 ? avail - total : 0, (uint32_t)n, gap, &start, &g);
    lv_coord_t p = start;
    for (size_t i = 0; i < n; i++) {
        t.pos[i] = p;
        p += t.size[i] + g;
    }
    return t;
}

/* Start and length of the cell of tracks p to p + s - 1. */
void grid_cell(const tracks_t& t, lv_coord_t p, lv_coord_t s, lv_coord_t* pos, lv_coord_t* len) {
    // The tracks must not be empty, which grid_apply() checks before calling. Position and span
    // are then forced into range: with three tracks of 50 and gaps of 10, position 1 and span 5
    // become a span of 2, starting at 60 with a length of 110. The length includes the gaps
    // between the spanned tracks.
    lv_coord_t n = (lv_coord_t)t.size.size();
    p = LV_CLAMP(0, p, n - 1);
    s = LV_CLAMP(1, s, n - p);
    *pos = t.pos[p];
    *len = t.pos[p + s - 1] + t.size[p + s - 1] - t.pos[p];
}

void grid_apply(lv_obj_t* obj, const box_t& b, lv_coord_t cw, lv_coord_t ch) {
    const lv_coord_t* cd = lv_obj_get_style_grid_column_dsc_array(obj, LV_PART_MAIN);
    const lv_coord_t* rd = lv_obj_get_style_grid_row_dsc_array(obj, LV_PART_MAIN);
    // Both descriptors are needed: columns alone cannot give a child its cell.
    if (!cd || !rd) return;
    // Columns are settled before rows because a content-sized row reads child heights, and these
    // may depend on the column widths imposed in the next loop.
    tracks_t cols = grid_tracks(obj, cd, cw, lv_obj_get_style_pad_column(obj, LV_PART_MAIN),
                                lv_obj_get_style_grid_column_align(obj, LV_PART_MAIN), true);
    if (cols.size.empty()) return;
    /* A child stretched over its columns takes that width before rows are sized by their content: its
     * height may follow from its width (wrapped text), as it does once LVGL's layout has settled. */
    for (uint32_t k = 0; k < obj->child_cnt; k++) {
        lv_obj_t* c = obj->children[k];
        if (!in_layout(c) || lv_obj_get_style_grid_cell_x_align(c, LV_PART_MAIN) != LV_GRID_ALIGN_STRETCH) continue;
        lv_coord_t cx, cwid;
        grid_cell(cols, lv_obj_get_style_grid_cell_column_pos(c, LV_PART_MAIN),
                  lv_obj_get_style_grid_cell_column_span(c, LV_PART_MAIN), &cx, &cwid);
        measure(c, cw, ch, cwid, -1);
    }
    tracks_t rows = grid_tracks(obj, rd, ch, lv_obj_get_style_pad_row(obj, LV_PART_MAIN),
                                lv_obj_get_style_grid_row_align(obj, LV_PART_MAIN), false);
    if (rows.size.empty()) return;
    for (uint32_t k = 0; k < obj->child_cnt; k++) {
        lv_obj_t* c = obj->children[k];
        if (!in_layout(c)) continue;
        auto cell = grid_cell;
        lv_coord_t cx, cwid, cy, chei;
        cell(cols, lv_obj_get_style_grid_cell_column_pos(c, LV_PART_MAIN), lv_obj_get_style_grid_cell_column_span(c, LV_PART_MAIN), &cx, &cwid);
        cell(rows, lv_obj_get_style_grid_cell_row_pos(c, LV_PART_MAIN), lv_obj_get_style_grid_cell_row_span(c, LV_PART_MAIN), &cy, &chei);
        lv_grid_align_t xa = lv_obj_get_style_grid_cell_x_align(c, LV_PART_MAIN);
        lv_grid_align_t ya = lv_obj_get_style_grid_cell_y_align(c, LV_PART_MAIN);
        // When only the width is stretched, the inputs equal those of the earlier loop and the
        // call is answered from the memo. A dimension that is not stretched is passed as -1 and
        // keeps its own size.
        if (xa == LV_GRID_ALIGN_STRETCH || ya == LV_GRID_ALIGN_STRETCH)
            measure(c, cw, ch, xa == LV_GRID_ALIGN_STRETCH ? cwid : -1, ya == LV_GRID_ALIGN_STRETCH ? chei : -1);
        // Start and stretch both return the cell's start. A child larger than its cell gets a
        // negative difference, so centered it sticks out on both sides.
        auto place = [](lv_grid_align_t a, lv_coord_t pos, lv_coord_t len, lv_coord_t size) {
            if (a == LV_GRID_ALIGN_CENTER) return pos + (len - size) / 2;
            if (a == LV_GRID_ALIGN_END) return pos + len - size;
            return pos;
        };
        c->_x = b.bw + b.pl + place(xa, cx, cwid, c->_w);
        c->_y = b.bw + b.pt + place(ya, cy, chei, c->_h);
    }
}

/* ---------------------------------------------------------------- plain positions */

void position_child(lv_obj_t* c, const box_t& b, lv_coord_t cw, lv_coord_t ch) {
    lv_align_t align = lv_obj_get_style_align(c, LV_PART_MAIN);
    lv_coord_t x = resolve(lv_obj_get_style_x(c, LV_PART_MAIN), cw);
    lv_coord_t y = resolve(lv_obj_get_style_y(c, LV_PART_MAIN), ch);
    lv_area_t base, a;
    // Coordinates are inclusive, hence the -1. An unknown parent size counts as 0 and gives an
    // empty base area; a content-sized parent places such children again once its size is known.
    lv_area_set(&base, b.bw + b.pl, b.bw + b.pt, b.bw + b.pl + LV_MAX(cw, 0) - 1, b.bw + b.pt + LV_MAX(ch, 0) - 1);
    lv_area_set(&a, 0, 0, c->_w - 1, c->_h - 1);
    lv_area_align(&base, &a, align, x, y);
    c->_x = a.x1;
    c->_y = a.y1;
}

// A child anchored to the left or top edge keeps its position whatever the parent's size becomes,
// so content_size() may count its offset. For other alignments the position depends on the very
// size being worked out.
bool left_anchored(lv_align_t a) {
    return a == LV_ALIGN_DEFAULT || a == LV_ALIGN_TOP_LEFT || a == LV_ALIGN_LEFT_MID || a == LV_ALIGN_BOTTOM_LEFT;
}
bool top_anchored(lv_align_t a) {
    return a == LV_ALIGN_DEFAULT || a == LV_ALIGN_TOP_LEFT || a == LV_ALIGN_TOP_MID || a == LV_ALIGN_TOP_RIGHT;
}

// Measures the children and places them inside an object of size w by h, where -1 stands for a
// size still to be found. It may run twice for one object, first with unknown sizes and then with
// the settled ones.
void layout_children(lv_obj_t* obj, const box_t& b, lv_coord_t w, lv_coord_t h) {
    // An unknown size stays -1, while a known one that the padding uses up becomes 0, so the two
    // cases stay apart below. A width of 200 with paddings of 10 and a border of 2 leaves 176.
    lv_coord_t cw = w < 0 ? -1 : LV_MAX(w - b.pl - b.pr - 2 * b.bw, 0);
    lv_coord_t ch = h < 0 ? -1 : LV_MAX(h - b.pt - b.pb - 2 * b.bw, 0);
    // Every child gets its natural size first, with nothing imposed. The flex and grid steps read
    // these sizes and then measure again only the children they grow or stretch.
    for (uint32_t i = 0; i < obj->child_cnt; i++) measure(obj->children[i], cw, ch, -1, -1);
    uint32_t layout = layout_of(obj);
    if (layout == LV_LAYOUT_FLEX) flex_apply(obj, b, cw, ch);
    else if (layout == LV_LAYOUT_GRID) grid_apply(obj, b, cw, ch);
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* c = obj->children[i];
        // Children left out of the flex or grid still need a position, so they are aligned like
        // the children of an object without a layout.
        if (layout == LV_LAYOUT_NONE || !in_layout(c)) position_child(c, b, cw, ch);
    }
}

/* Width and height the children and the object's own content (a label's text) need. */
lv_point_t content_size(lv_obj_t* obj, const box_t& b) {
    lv_point_t ext = {0, 0};
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* c = obj->children[i];
        // Hidden and floating children do not enlarge the parent, but an ignore-layout child does
        // count.
        if (lv_obj_has_flag_any(c, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        lv_align_t a = lv_obj_get_style_align(c, LV_PART_MAIN);
        bool by_layout = positioned_by_layout(c);
        // The border and left padding are taken off because _x counts from the outer corner, while
        // the extent is measured from the content area's start. A child that is not anchored there
        // contributes only its own width.
        lv_coord_t r = (by_layout || left_anchored(a)) ? c->_x + c->_w - (b.bw + b.pl) : c->_w;
        lv_coord_t d = (by_layout || top_anchored(a)) ? c->_y + c->_h - (b.bw + b.pt) : c->_h;
        ext.x = LV_MAX(ext.x, r);
        ext.y = LV_MAX(ext.y, d);
    }
    lv_point_t self = {0, 0};
    // The object reports the size of its own content through this event. The result starts at 0,
    // so an object whose handlers leave it alone is sized by its children only.
    lv_event_send(obj, LV_EVENT_GET_SELF_SIZE, &self);
    ext.x = LV_MAX(ext.x, self.x);
    ext.y = LV_MAX(ext.y, self.y);
    return ext;
}

/* Whether the children's places or sizes depend on the parent's size: only then does a content-sized
 * parent lay them out a second time once its own size is known. */
bool children_follow_size(const lv_obj_t* obj) {
    if (layout_of(obj) != LV_LAYOUT_NONE) return true;
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        const lv_obj_t* c = obj->children[i];
        lv_align_t a = lv_obj_get_style_align(c, LV_PART_MAIN);
        // Only top left alignment is independent of the parent's size in both directions, so any
        // other value asks for the second layout.
        if (a != LV_ALIGN_DEFAULT && a != LV_ALIGN_TOP_LEFT) return true;
        if (LV_COORD_IS_PCT(lv_obj_get_style_width(c, LV_PART_MAIN)) ||
            LV_COORD_IS_PCT(lv_obj_get_style_height(c, LV_PART_MAIN)) ||
            LV_COORD_IS_PCT(lv_obj_get_style_x(c, LV_PART_MAIN)) ||
            LV_COORD_IS_PCT(lv_obj_get_style_y(c, LV_PART_MAIN)) ||
            LV_COORD_IS_PCT(lv_obj_get_style_min_width(c, LV_PART_MAIN)) ||
            LV_COORD_IS_PCT(lv_obj_get_style_max_width(c, LV_PART_MAIN)) ||
            LV_COORD_IS_PCT(lv_obj_get_style_min_height(c, LV_PART_MAIN)) ||
            LV_COORD_IS_PCT(lv_obj_get_style_max_height(c, LV_PART_MAIN)))
            return true;
    }
    return false;
}

bool same_in(const _lv_layout_in_t& a, const _lv_layout_in_t& b) {
    return a.pcw == b.pcw && a.pch == b.pch && a.fw == b.fw && a.fh == b.fh;
}

/* Works the object's size and its children's places out from its styles and content. */
void measure_full(lv_obj_t* obj, lv_coord_t pcw, lv_coord_t pch, lv_coord_t fw, lv_coord_t fh) {
    box_t b = box_of(obj);
    lv_coord_t sw = lv_obj_get_style_width(obj, LV_PART_MAIN);
    lv_coord_t sh = lv_obj_get_style_height(obj, LV_PART_MAIN);
    // An imposed size is taken as it is, without the minimum and maximum styles. -1 marks a size
    // that has to come from the content.
    lv_coord_t w = fw >= 0 ? fw : (sw == LV_SIZE_CONTENT ? -1 : clamp_size(obj, resolve(sw, pcw), pcw, true));
    lv_coord_t h = fh >= 0 ? fh : (sh == LV_SIZE_CONTENT ? -1 : clamp_size(obj, resolve(sh, pch), pch, false));
    // The sizes are stored before the children are laid out and the content is asked for its size,
    // so that whatever reads _w or _h during these steps sees the current state, including -1 for
    // unknown.
    obj->_w = w;
    obj->_h = h;
    layout_children(obj, b, w, h);
    if (w < 0 || h < 0) {
        lv_point_t ext = content_size(obj, b);
        // Content size is turned into outer size by adding padding and border, and only then
        // limited: an extent of 80 with paddings of 10 and a border of 2 gives 104.
        if (w < 0) w = clamp_size(obj, ext.x + b.pl + b.pr + 2 * b.bw, pcw, true);
        if (h < 0) h = clamp_size(obj, ext.y + b.pt + b.pb + 2 * b.bw, pch, false);
        obj->_w = w;
        obj->_h = h;
        /* A fixed width may wrap a label and so change the height that follows from it. */
        if (sh == LV_SIZE_CONTENT && fh < 0 && obj->_w >= 0) {
            lv_point_t ext2 = content_size(obj, b);
            h = clamp_size(obj, ext2.y + b.pt + b.pb + 2 * b.bw, pch, false);
            obj->_h = h;
        }
        // Percentages counted as 0 in the first round and are resolved now. In an object whose
        // content width came out as 100, a child of 50 percent goes from 0 to 50. The object's own
        // size is not worked out again after this.
        if (children_follow_size(obj)) layout_children(obj, b, w, h);
    }
}

/* Whether the object's size under these inputs follows from its content: a dimension sized by content that
 * the inputs do not impose. Otherwise the size is the inputs' and the object's own styles' alone. */
bool sized_by_content(const lv_obj_t* obj, const _lv_layout_in_t& in) {
    return (in.fw < 0 && lv_obj_get_style_width(obj, LV_PART_MAIN) == LV_SIZE_CONTENT) ||
           (in.fh < 0 && lv_obj_get_style_height(obj, LV_PART_MAIN) == LV_SIZE_CONTENT);
}

// Keeps the entries whose size does not depend on the content and moves them to the front. The
// next write goes behind them, or to slot 0 when nothing was dropped from a full memo.
void memo_drop_by_content(lv_obj_t* obj) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < obj->_memo_cnt; i++)
        if (!obj->_memo[i].by_content) obj->_memo[n++] = obj->_memo[i];
    obj->_memo_cnt = (uint8_t)n;
    obj->_memo_next = (uint8_t)(n % _LV_LAYOUT_MEMO_CNT);
}

/* The object's size under these inputs (and its children's places when they had to be worked out): a
 * look-up while nothing that size depends on changed since it was measured under the same inputs. A change
 * below the object leaves a size that does not follow from the content standing: the look-up answers, and
 * place() rearranges the children. The children's places always belong to the inputs of the last full
 * measurement (_kids_in); place() works them out again when the object's final measurement in a pass was a
 * look-up under other inputs. */
void measure(lv_obj_t* obj, lv_coord_t pcw, lv_coord_t pch, lv_coord_t fw, lv_coord_t fh) {
    const _lv_layout_in_t in = {pcw, pch, fw, fh};
    // Recorded even when the answer is a look-up: place() compares it with _kids_in to see whether
    // the children were arranged for other inputs.
    obj->_last_in = in;
    bool look_up = true;
    // The object itself changed, so its styles may give another size under any inputs and the
    // whole memo goes. The child flag can be cleared too, because a full measurement follows.
    if (obj->layout_inv) {
        obj->layout_inv = 0;
        obj->child_layout_inv = 0;
        obj->_memo_cnt = 0;
        obj->_memo_next = 0;
        // The child flag is not cleared here but after the full measurement. When the size does
        // not follow from the content, neither branch is taken and the flag survives the look-up,
        // which tells place() to arrange the children.
        look_up = false;
    } else if (obj->child_layout_inv && sized_by_content(obj, in)) {
        memo_drop_by_content(obj);
        look_up = false;
    }
    // Several entries are kept because one pass can measure an object under different inputs, for
    // example at its natural size and then stretched to a cell. A hit returns without touching the
    // children, _kids_in or _relaid.
    if (look_up) {
        for (uint32_t i = 0; i < obj->_memo_cnt; i++) {
            if (!same_in(obj->_memo[i].in, in)) continue;
            obj->_w = obj->_memo[i].w;
            obj->_h = obj->_memo[i].h;
            return;
        }
    }
    measure_full(obj, pcw, pch, fw, fh);
    /* Every child was measured under these inputs just now. */
    obj->child_layout_inv = 0;
    obj->_kids_in = in;
    // Tells place() to go through the children even if this object ends up exactly where it was.
    obj->_relaid = 1;
    // The memo works as a ring: once all slots are in use, the write position wraps around and an
    // existing entry is replaced.
    _lv_layout_memo_t& m = obj->_memo[obj->_memo_next];
    m.in = in;
    m.w = obj->_w;
    m.h = obj->_h;
    m.by_content = sized_by_content(obj, in);
    obj->_memo_next = (uint8_t)((obj->_memo_next + 1) % _LV_LAYOUT_MEMO_CNT);
    if (obj->_memo_cnt < _LV_LAYOUT_MEMO_CNT) obj->_memo_cnt = (uint8_t)(obj->_memo_cnt + 1);
}

// Remembers an object whose size changed and its area before the change, so that the events can be
// sent after all roots have been placed.
struct size_change_t {
    lv_obj_t* obj;
    lv_area_t old;
};

// x and y are the screen position before translation. Objects whose size changed are added to the
// list instead of being told at once, since a handler may change or delete parts of the tree still
// being walked.
void place(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, std::vector<size_change_t>& changed) {
    if (obj->child_layout_inv || !same_in(obj->_last_in, obj->_kids_in)) {
        /* The size came from a look-up, while something below changed or the children's places belong to
         * other inputs: work them out for the inputs that hold (the size stays what the look-up gave). */
        const _lv_layout_in_t in = obj->_last_in;
        measure_full(obj, in.pcw, in.pch, in.fw, in.fh);
        obj->child_layout_inv = 0;
        obj->_kids_in = in;
        obj->_relaid = 1;
    }
    lv_area_t n;
    // Translation is applied after the layout: it moves the object and everything below it but not
    // its siblings. Percentages refer to the object's own size.
    x += resolve(lv_obj_get_style_translate_x(obj, LV_PART_MAIN), obj->_w);
    y += resolve(lv_obj_get_style_translate_y(obj, LV_PART_MAIN), obj->_h);
    lv_area_set(&n, x, y, x + obj->_w - 1, y + obj->_h - 1);
    /* Nothing below an object that was not measured again and stays where it is can have moved. */
    if (!obj->_relaid && obj->placed && memcmp(&n, &obj->coords, sizeof(n)) == 0) return;
    obj->_relaid = 0;
    lv_coord_t ext = 0;
    lv_event_send(obj, LV_EVENT_REFR_EXT_DRAW_SIZE, &ext);
    bool moved = !obj->placed || memcmp(&n, &obj->coords, sizeof(n)) != 0;
    if (moved || ext != obj->ext_draw_size) {
        lv_area_t old = obj->coords;
        bool resized = !obj->placed || lv_area_get_width(&old) != obj->_w || lv_area_get_height(&old) != obj->_h;
        // The old area is invalidated while coords and ext_draw_size still describe it, and the
        // new one after they are replaced. Swapping these steps would leave the old picture on the
        // screen. An object not placed before has no old area.
        if (obj->placed) lv_obj_invalidate(obj);
        obj->coords = n;
        obj->ext_draw_size = ext;
        obj->placed = 1;
        lv_obj_invalidate(obj);
        if (resized) changed.push_back({obj, old});
    }
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* c = obj->children[i];
        // A floating child ignores the parent's scroll. For the others a scroll of 30 puts them 30
        // pixels further up or left.
        lv_coord_t sx = lv_obj_has_flag(c, LV_OBJ_FLAG_FLOATING) ? 0 : obj->scroll.x;
        lv_coord_t sy = lv_obj_has_flag(c, LV_OBJ_FLAG_FLOATING) ? 0 : obj->scroll.y;
        place(c, n.x1 + c->_x - sx, n.y1 + c->_y - sy, changed);
    }
}

void layout_root(lv_disp_t* disp, lv_obj_t* root, std::vector<size_change_t>& changed) {
    if (!root) return;
    lv_coord_t w = lv_disp_get_hor_res(disp), h = lv_disp_get_ver_res(disp);
    // The display resolution is imposed on the root, so its own width and height styles have no
    // effect and its size never follows from its content.
    measure(root, w, h, w, h);
    place(root, 0, 0, changed);
}

}  // namespace

// Ancestors get only the weaker flag: their own styles did not change, so measurements that do not
// depend on content stay valid. The whole chain has to be marked, because placement finds its way
// down from the root by these flags. The display flag makes the next update run.
void _lv_obj_layout_dirty(const lv_obj_t* obj) {
    if (!obj) return;
    auto* o = (lv_obj_t*)obj;
    o->layout_inv = 1;
    for (lv_obj_t* p = o->parent; p; p = p->parent) p->child_layout_inv = 1;
    lv_disp_t* d = lv_obj_get_disp(obj);
    if (d) d->layout_dirty = 1;
}

static void layout_inv_tree(lv_obj_t* obj) {
    obj->layout_inv = 1;
    for (uint32_t i = 0; i < obj->child_cnt; i++) layout_inv_tree(obj->children[i]);
}

// For changes that reach descendants, such as an inherited property. The subtree is marked first;
// the second call adds the ancestors and the display.
void _lv_obj_layout_dirty_tree(const lv_obj_t* obj) {
    if (!obj) return;
    layout_inv_tree((lv_obj_t*)obj);
    _lv_obj_layout_dirty(obj);
}

void _lv_disp_update_layout(lv_disp_t* disp) {
    /* Stays dirty: the next update after the deletion lays everything out. */
    if (_lv_obj_deleting_now()) return;
    // Event handlers may change the layout again, and each change is settled in another round. The
    // limit of 4 stops handlers that keep causing changes from looping forever; the display then
    // stays dirty for the next call.
    for (int round = 0; round < 4 && disp->layout_dirty; round++) {
        // Cleared before the work, so that a change made by a handler during this round sets it
        // again and is not lost.
        disp->layout_dirty = 0;
        std::vector<size_change_t> changed;
        // Every screen is laid out, not just the active one, so a screen has valid coordinates
        // before it is loaded.
        for (uint32_t i = 0; i < disp->screen_cnt; i++) layout_root(disp, disp->screens[i], changed);
        layout_root(disp, disp->top_layer, changed);
        layout_root(disp, disp->sys_layer, changed);
        for (size_t i = 0; i < changed.size(); i++) {
            /* A handler may delete objects further down the list. */
            if (!lv_obj_is_valid(changed[i].obj)) continue;
            // The scroll is corrected before the event, so handlers see the children in their
            // final places.
            _lv_obj_readjust_scroll(changed[i].obj);
            lv_event_send(changed[i].obj, LV_EVENT_SIZE_CHANGED, &changed[i].old);
        }
    }
}

void lv_obj_update_layout(const lv_obj_t* obj) {
    // The whole display is updated, whichever object is passed; a null object selects the default
    // display. Without pending changes the call costs next to nothing.
    lv_disp_t* d = obj ? lv_obj_get_disp(obj) : lv_disp_get_default();
    if (d) _lv_disp_update_layout(d);
}

void lv_obj_mark_layout_as_dirty(lv_obj_t* obj) { _lv_obj_layout_dirty(obj); }

/* ---------------------------------------------------------------- setters */

void lv_obj_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    // Positions and sizes are stored as local styles with selector 0, the main part in its default
    // state. The coordinates follow when a layout pass places the object.
    lv_obj_set_x(obj, x);
    lv_obj_set_y(obj, y);
}
void lv_obj_set_x(lv_obj_t* obj, lv_coord_t x) { lv_obj_set_style_x(obj, x, 0); }
void lv_obj_set_y(lv_obj_t* obj, lv_coord_t y) { lv_obj_set_style_y(obj, y, 0); }
void lv_obj_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h) {
    lv_obj_set_width(obj, w);
    lv_obj_set_height(obj, h);
}
void lv_obj_set_width(lv_obj_t* obj, lv_coord_t w) { lv_obj_set_style_width(obj, w, 0); }
void lv_obj_set_height(lv_obj_t* obj, lv_coord_t h) { lv_obj_set_style_height(obj, h, 0); }
// Converts the content width into an outer width with the padding and border of this moment: 100
// with paddings of 10 and a border of 2 stores 124. A later change of these styles does not adjust
// the stored width.
void lv_obj_set_content_width(lv_obj_t* obj, lv_coord_t w) {
    box_t b = box_of(obj);
    lv_obj_set_width(obj, w + b.pl + b.pr + 2 * b.bw);
}
void lv_obj_set_content_height(lv_obj_t* obj, lv_coord_t h) {
    box_t b = box_of(obj);
    lv_obj_set_height(obj, h + b.pt + b.pb + 2 * b.bw);
}
void lv_obj_set_layout(lv_obj_t* obj, uint32_t layout) { lv_obj_set_style_layout(obj, (uint16_t)layout, 0); }
bool lv_obj_is_layout_positioned(const lv_obj_t* obj) { return positioned_by_layout(obj); }
void lv_obj_set_align(lv_obj_t* obj, lv_align_t align) { lv_obj_set_style_align(obj, align, 0); }

void lv_obj_align(lv_obj_t* obj, lv_align_t align, lv_coord_t x, lv_coord_t y) {
    lv_obj_set_style_align(obj, align, 0);
    lv_obj_set_pos(obj, x, y);
}

// Aligns once, to any object and not just the parent, and stores the outcome as an ordinary
// position. The object does not follow when the base moves later. A null base stands for the
// parent.
void lv_obj_align_to(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, lv_coord_t x_ofs, lv_coord_t y_ofs) {
    if (!obj) return;
    // The calculation uses screen coordinates of both objects, so pending changes have to be
    // settled first.
    lv_obj_update_layout(obj);
    lv_obj_t* parent = obj->parent;
    if (!base) base = parent;
    if (!base || !parent) return;
    lv_area_t a = obj->coords;
    lv_area_align(&base->coords, &a, align, x_ofs, y_ofs);
    box_t b = box_of(parent);
    // Turns the screen position back into an offset from the parent's content area. The scroll is
    // added because place() will subtract it again.
    lv_coord_t x = a.x1 - parent->coords.x1 - b.pl - b.bw + parent->scroll.x;
    lv_coord_t y = a.y1 - parent->coords.y1 - b.pt - b.bw + parent->scroll.y;
    // With any other alignment the offsets would count from another point than the content area's
    // top left corner.
    lv_obj_set_style_align(obj, LV_ALIGN_DEFAULT, 0);
    lv_obj_set_pos(obj, x, y);
}

/* ---------------------------------------------------------------- getters */

void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* coords) { *coords = obj->coords; }

// Undoes what place() added: the parent's position, border, padding and scroll. With x1 of 62, a
// parent at 20, a padding of 10 and a border of 2 the result is 30. Like the other getters based
// on coords, it reports the last placement and does not run a pending layout.
lv_coord_t lv_obj_get_x(const lv_obj_t* obj) {
    const lv_obj_t* p = obj->parent;
    if (!p) return obj->coords.x1;
    box_t b = box_of(p);
    return obj->coords.x1 - p->coords.x1 + p->scroll.x - b.pl - b.bw;
}
lv_coord_t lv_obj_get_y(const lv_obj_t* obj) {
    const lv_obj_t* p = obj->parent;
    if (!p) return obj->coords.y1;
    box_t b = box_of(p);
    return obj->coords.y1 - p->coords.y1 + p->scroll.y - b.pt - b.bw;
}
// One past the last pixel: an object at 30 that is 20 wide returns 50, while its last column is
// 49.
lv_coord_t lv_obj_get_x2(const lv_obj_t* obj) { return lv_obj_get_x(obj) + lv_obj_get_width(obj); }
lv_coord_t lv_obj_get_y2(const lv_obj_t* obj) { return lv_obj_get_y(obj) + lv_obj_get_height(obj); }
// Returns the style value itself, which may be a percentage and counts from the alignment point,
// unlike lv_obj_get_x().
lv_coord_t lv_obj_get_x_aligned(const lv_obj_t* obj) { return lv_obj_get_style_x(obj, LV_PART_MAIN); }
lv_coord_t lv_obj_get_y_aligned(const lv_obj_t* obj) { return lv_obj_get_style_y(obj, LV_PART_MAIN); }
lv_coord_t lv_obj_get_width(const lv_obj_t* obj) { return lv_area_get_width(&obj->coords); }
lv_coord_t lv_obj_get_height(const lv_obj_t* obj) { return lv_area_get_height(&obj->coords); }

// Padding and border larger than the object make the area inverted; the width and height getters
// below turn that into 0.
void lv_obj_get_content_coords(const lv_obj_t* obj, lv_area_t* area) {
    box_t b = box_of(obj);
    *area = obj->coords;
    area->x1 += b.pl + b.bw;
    area->x2 -= b.pr + b.bw;
    area->y1 += b.pt + b.bw;
    area->y2 -= b.pb + b.bw;
}
lv_coord_t lv_obj_get_content_width(const lv_obj_t* obj) {
    lv_area_t a;
    lv_obj_get_content_coords(obj, &a);
    return LV_MAX(lv_area_get_width(&a), 0);
}
lv_coord_t lv_obj_get_content_height(const lv_obj_t* obj) {
    lv_area_t a;
    lv_obj_get_content_coords(obj, &a);
    return LV_MAX(lv_area_get_height(&a), 0);
}
lv_coord_t lv_obj_get_self_width(const lv_obj_t* obj) {
    lv_point_t p = {0, 0};
    // The const is cast away only because sending an event needs a mutable object. The result
    // stays 0 when no handler fills it in.
    lv_event_send((lv_obj_t*)obj, LV_EVENT_GET_SELF_SIZE, &p);
    return p.x;
}
lv_coord_t lv_obj_get_self_height(const lv_obj_t* obj) {
    lv_point_t p = {0, 0};
    lv_event_send((lv_obj_t*)obj, LV_EVENT_GET_SELF_SIZE, &p);
    return p.y;
}
// Only marks the object; its content is asked for the new size in the next layout pass.
bool lv_obj_refresh_self_size(lv_obj_t* obj) {
    _lv_obj_layout_dirty(obj);
    return true;
}
void lv_obj_refr_size(lv_obj_t* obj) { _lv_obj_layout_dirty(obj); }
void lv_obj_refr_pos(lv_obj_t* obj) { _lv_obj_layout_dirty(obj); }

static void move_by(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy, bool ignore_floating) {
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* c = obj->children[i];
        // Only direct floating children can be skipped. The recursion passes false, so a floating
        // object deeper down moves along with its parent.
        if (ignore_floating && lv_obj_has_flag(c, LV_OBJ_FLAG_FLOATING)) continue;
        lv_area_move(&c->coords, dx, dy);
        move_by(c, dx, dy, false);
    }
}

void lv_obj_move_children_by(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy, bool ignore_floating) {
    move_by(obj, dx, dy, ignore_floating);
}

void lv_obj_move_to(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    lv_obj_t* p = obj->parent;
    if (p) {
        box_t b = box_of(p);
        // Converts a position relative to the parent's content area into screen coordinates, the
        // reverse of lv_obj_get_x(). An object without a parent takes the values as screen
        // coordinates.
        x += p->coords.x1 + b.pl + b.bw - p->scroll.x;
        y += p->coords.y1 + b.pt + b.bw - p->scroll.y;
    }
    lv_coord_t dx = x - obj->coords.x1, dy = y - obj->coords.y1;
    if (!dx && !dy) return;
    lv_obj_invalidate(obj);
    // Only coords change, not the styles or _x and _y, so a later pass that places the object
    // again computes its position from the layout. The area is invalidated before and after the
    // move.
    lv_area_move(&obj->coords, dx, dy);
    move_by(obj, dx, dy, false);
    lv_obj_invalidate(obj);
}

/* ---------------------------------------------------------------- invalidation and visibility */

bool lv_obj_area_is_visible(const lv_obj_t* obj, lv_area_t* area) {
    if (!obj->placed) return false;
    const lv_obj_t* scr = lv_obj_get_screen(obj);
    lv_disp_t* d = lv_obj_get_disp(obj);
    if (!d) return false;
    // Objects on a screen that is not shown count as invisible, so changes there cause no
    // redrawing.
    if (scr != d->act_scr && scr != d->top_layer && scr != d->sys_layer) return false;
    lv_area_t screen;
    lv_area_set(&screen, 0, 0, lv_disp_get_hor_res(d) - 1, lv_disp_get_ver_res(d) - 1);
    if (!_lv_area_intersect(area, area, &screen)) return false;
    for (const lv_obj_t* o = obj; o; o = o->parent) {
        if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return false;
        // Ancestors clip the area unless they let their content overflow. The object's own box
        // does not clip, since an area enlarged by the extra draw size reaches beyond it.
        if (o != obj && !lv_obj_has_flag(o, LV_OBJ_FLAG_OVERFLOW_VISIBLE)) {
            if (!_lv_area_intersect(area, area, &o->coords)) return false;
        }
    }
    return true;
}

bool lv_obj_is_visible(const lv_obj_t* obj) {
    lv_area_t a = obj->coords;
    return lv_obj_area_is_visible(obj, &a);
}

void lv_obj_invalidate_area(const lv_obj_t* obj, const lv_area_t* area) {
    lv_area_t a = *area;
    if (!lv_obj_area_is_visible(obj, &a)) return;
    _lv_inv_area(lv_obj_get_disp(obj), &a);
}

void lv_obj_invalidate(const lv_obj_t* obj) {
    if (!obj) return;
    lv_area_t a = obj->coords;
    // Shadows and the like are drawn outside the box, so the area grows by the extra draw size on
    // each side.
    lv_area_increase(&a, obj->ext_draw_size, obj->ext_draw_size);
    lv_obj_invalidate_area(obj, &a);
}

void lv_obj_refresh_ext_draw_size(lv_obj_t* obj) {
    lv_coord_t s = 0;
    lv_event_send(obj, LV_EVENT_REFR_EXT_DRAW_SIZE, &s);
    if (s != obj->ext_draw_size) {
        // Invalidated with both the old and the new extent: when the extent shrinks, only the
        // first call covers the pixels that have to be cleared.
        lv_obj_invalidate(obj);
        obj->ext_draw_size = s;
        lv_obj_invalidate(obj);
    }
}

lv_coord_t _lv_obj_get_ext_draw_size(const lv_obj_t* obj) { return obj->ext_draw_size; }

void lv_obj_set_ext_click_area(lv_obj_t*, lv_coord_t) {}
void lv_obj_get_click_area(const lv_obj_t* obj, lv_area_t* area) { *area = obj->coords; }

bool lv_obj_hit_test(lv_obj_t* obj, const lv_point_t* point) {
    if (!lv_obj_has_flag(obj, LV_OBJ_FLAG_CLICKABLE) || lv_obj_has_state(obj, LV_STATE_DISABLED)) return false;
    if (!_lv_area_is_point_on(&obj->coords, point, 0)) return false;
    if (lv_obj_has_flag(obj, LV_OBJ_FLAG_ADV_HITTEST)) {
        // The result starts as true, so a hit inside the box stands unless a handler of the event
        // rejects it.
        lv_hit_test_info_t info = {point, true};
        lv_event_send(obj, LV_EVENT_HIT_TEST, &info);
        return info.res;
    }
    return true;
}

/* ---------------------------------------------------------------- flex and grid setters */

void lv_flex_init(void) {}
void lv_grid_init(void) {}

// Setting the flow also switches the object to the flex layout, so no separate call is needed.
void lv_obj_set_flex_flow(lv_obj_t* obj, lv_flex_flow_t flow) {
    lv_obj_set_style_flex_flow(obj, flow, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, 0);
}

void lv_obj_set_flex_align(lv_obj_t* obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_place) {
    lv_obj_set_style_flex_main_place(obj, main_place, 0);
    lv_obj_set_style_flex_cross_place(obj, cross_place, 0);
    lv_obj_set_style_flex_track_place(obj, track_place, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, 0);
}

void lv_obj_set_flex_grow(lv_obj_t* obj, uint8_t grow) {
    lv_obj_set_style_flex_grow(obj, grow, 0);
    // The share of a growing child is worked out by its parent, so the parent has to be laid out
    // again, not just the child.
    if (obj->parent) _lv_obj_layout_dirty(obj->parent);
}

// Both arrays must end with LV_GRID_TEMPLATE_LAST, since grid_tracks() counts the tracks up to it.
// The call also switches the object to the grid layout.
void lv_obj_set_grid_dsc_array(lv_obj_t* obj, const lv_coord_t col_dsc[], const lv_coord_t row_dsc[]) {
    lv_obj_set_style_grid_column_dsc_array(obj, col_dsc, 0);
    lv_obj_set_style_grid_row_dsc_array(obj, row_dsc, 0);
    lv_obj_set_style_layout(obj, LV_LAYOUT_GRID, 0);
}

void lv_obj_set_grid_align(lv_obj_t* obj, lv_grid_align_t column_align, lv_grid_align_t row_align) {
    lv_obj_set_style_grid_column_align(obj, column_align, 0);
    lv_obj_set_style_grid_row_align(obj, row_align, 0);
}

// Called on the child, not on the container. Positions count from 0, and a position or span
// outside the grid is forced into range by grid_cell() during the layout.
void lv_obj_set_grid_cell(lv_obj_t* obj, lv_grid_align_t column_align, uint8_t col_pos, uint8_t col_span,
                          lv_grid_align_t row_align, uint8_t row_pos, uint8_t row_span) {
    lv_obj_set_style_grid_cell_column_pos(obj, col_pos, 0);
    lv_obj_set_style_grid_cell_row_pos(obj, row_pos, 0);
    lv_obj_set_style_grid_cell_x_align(obj, column_align, 0);
    lv_obj_set_style_grid_cell_column_span(obj, col_span, 0);
    lv_obj_set_style_grid_cell_row_span(obj, row_span, 0);
    lv_obj_set_style_grid_cell_y_align(obj, row_align, 0);
}

/* ---------------------------------------------------------------- scrolling */

void lv_obj_set_scrollbar_mode(lv_obj_t* obj, lv_scrollbar_mode_t mode) {
    obj->scrollbar_mode = mode;
    // The scrollbar belongs to the object's own picture, so a new mode needs a redraw but no new
    // layout.
    lv_obj_invalidate(obj);
}
void lv_obj_set_scroll_dir(lv_obj_t* obj, lv_dir_t dir) { obj->scroll_dir = dir; }
void lv_obj_set_scroll_snap_x(lv_obj_t* obj, lv_scroll_snap_t a) { obj->scroll_snap_x = a; }
void lv_obj_set_scroll_snap_y(lv_obj_t* obj, lv_scroll_snap_t a) { obj->scroll_snap_y = a; }
lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t* obj) { return (lv_scrollbar_mode_t)obj->scrollbar_mode; }
lv_dir_t lv_obj_get_scroll_dir(const lv_obj_t* obj) { return obj->scroll_dir; }
lv_coord_t lv_obj_get_scroll_x(const lv_obj_t* obj) { return obj->scroll.x; }
lv_coord_t lv_obj_get_scroll_y(const lv_obj_t* obj) { return obj->scroll.y; }
// The scroll offset is the distance the content has moved past the top or left edge, so it is also
// what can be scrolled back that way.
lv_coord_t lv_obj_get_scroll_top(lv_obj_t* obj) { return obj->scroll.y; }
lv_coord_t lv_obj_get_scroll_left(lv_obj_t* obj) { return obj->scroll.x; }

/* How far the children reach past the bottom (or right) inner edge: negative when they end before it,
 * LV_COORD_MIN without children. */
static lv_coord_t overflow_raw(lv_obj_t* obj, bool vertical) {
    // Works on coords, which already include the current scroll, so the result is what remains to
    // be scrolled and not the total. With an inner edge at 89 and the lowest child ending at 139
    // it is 50, and after scrolling by 50 it is 0.
    box_t b = box_of(obj);
    lv_coord_t edge = LV_COORD_MIN;
    for (uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* c = obj->children[i];
        if (lv_obj_has_flag_any(c, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        edge = LV_MAX(edge, vertical ? c->coords.y2 : c->coords.x2);
    }
    if (edge == LV_COORD_MIN) return LV_COORD_MIN;
    lv_coord_t inner = vertical ? obj->coords.y2 - b.pb - b.bw : obj->coords.x2 - b.pr - b.bw;
    return edge - inner;
}

/* How far the children reach past the bottom (or right) inner edge; 0 when they fit. */
static lv_coord_t overflow(lv_obj_t* obj, bool vertical) { return LV_MAX(overflow_raw(obj, vertical), 0); }

/* An object that grew, or whose content shrank, may be scrolled past the end of its content: it scrolls
 * back as far as the content leaves room (as LVGL readjusts the scroll after a size change). */
void _lv_obj_readjust_scroll(lv_obj_t* obj) {
    lv_coord_t dx = 0, dy = 0;
    // The sign is turned: a positive value is the empty space behind the content. With a scroll of
    // 40 and 25 of room the object scrolls back by 25 to 15; with 60 of room it goes back by 40
    // and stops at 0.
    lv_coord_t room_x = -overflow_raw(obj, false), room_y = -overflow_raw(obj, true);
    if (obj->scroll.x > 0 && room_x > 0 && obj->child_cnt > 0) dx = LV_MIN(obj->scroll.x, room_x);
    if (obj->scroll.y > 0 && room_y > 0 && obj->child_cnt > 0) dy = LV_MIN(obj->scroll.y, room_y);
    lv_obj_scroll_by(obj, dx, dy, LV_ANIM_OFF);
}

lv_coord_t lv_obj_get_scroll_bottom(lv_obj_t* obj) { return overflow(obj, true); }
lv_coord_t lv_obj_get_scroll_right(lv_obj_t* obj) { return overflow(obj, false); }

// A positive delta moves the children right or down and so lowers the scroll offset. Nothing is
// limited here; callers keep the offset in range. The move happens at once, whatever the animation
// argument says.
void lv_obj_scroll_by(lv_obj_t* obj, lv_coord_t dx, lv_coord_t dy, lv_anim_enable_t) {
    if (!dx && !dy) return;
    obj->scroll.x -= dx;
    obj->scroll.y -= dy;
    // The children are shifted directly, without a layout pass. This agrees with place(), which
    // would compute the same coordinates from the new offset. Floating children stay put.
    lv_obj_move_children_by(obj, dx, dy, true);
    lv_obj_invalidate(obj);
    lv_event_send(obj, LV_EVENT_SCROLL, nullptr);
}

void lv_obj_scroll_to_x(lv_obj_t* obj, lv_coord_t x, lv_anim_enable_t anim) {
    lv_obj_update_layout(obj);
    // The current offset plus what still lies beyond the right edge is the largest useful offset:
    // 20 scrolled and 80 remaining allow 100, so a request for 150 ends at 100. The layout has to
    // be up to date first because the remaining part is read from coords.
    lv_coord_t max = obj->scroll.x + lv_obj_get_scroll_right(obj);
    x = LV_CLAMP(0, x, LV_MAX(max, 0));
    lv_obj_scroll_by(obj, obj->scroll.x - x, 0, anim);
}

void lv_obj_scroll_to_y(lv_obj_t* obj, lv_coord_t y, lv_anim_enable_t anim) {
    lv_obj_update_layout(obj);
    lv_coord_t max = obj->scroll.y + lv_obj_get_scroll_bottom(obj);
    y = LV_CLAMP(0, y, LV_MAX(max, 0));
    lv_obj_scroll_by(obj, 0, obj->scroll.y - y, anim);
}

// The axes are handled one after the other, so handlers may get two scroll events for one call.
void lv_obj_scroll_to(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_anim_enable_t anim) {
    lv_obj_scroll_to_x(obj, x, anim);
    lv_obj_scroll_to_y(obj, y, anim);
}

// Scrolls the direct parent just far enough to bring the object inside its content area; an object
// already inside causes no movement.
void lv_obj_scroll_to_view(lv_obj_t* obj, lv_anim_enable_t anim) {
    lv_obj_t* p = obj->parent;
    if (!p) return;
    lv_obj_update_layout(obj);
    lv_area_t c;
    lv_obj_get_content_coords(p, &c);
    lv_coord_t dx = 0, dy = 0;
    // The start edge takes precedence: an object that reaches past both edges is lined up with the
    // top or left one.
    if (obj->coords.y1 < c.y1) dy = c.y1 - obj->coords.y1;
    else if (obj->coords.y2 > c.y2) dy = c.y2 - obj->coords.y2;
    if (obj->coords.x1 < c.x1) dx = c.x1 - obj->coords.x1;
    else if (obj->coords.x2 > c.x2) dx = c.x2 - obj->coords.x2;
    // Movement along an axis the parent may not scroll is dropped, even if the object stays partly
    // out of view.
    if (!(p->scroll_dir & LV_DIR_HOR)) dx = 0;
    if (!(p->scroll_dir & LV_DIR_VER)) dy = 0;
    if (lv_obj_has_flag(p, LV_OBJ_FLAG_SCROLLABLE)) lv_obj_scroll_by(p, dx, dy, anim);
}

void lv_obj_scroll_to_view_recursive(lv_obj_t* obj, lv_anim_enable_t anim) {
    // Goes from the inside out: each step brings one level into view within its own parent. Later
    // steps read coordinates that earlier scrolling has already shifted.
    for (lv_obj_t* o = obj; o && o->parent; o = o->parent) lv_obj_scroll_to_view(o, anim);
}

bool lv_obj_is_scrolling(const lv_obj_t* obj) {
    // An object counts as scrolling only while an input device is scrolling it; scrolling by a
    // call is finished when the call returns.
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if (lv_indev_get_scroll_obj(i) == obj) return true;
    return false;
}

void lv_obj_update_snap(lv_obj_t*, lv_anim_enable_t) {}

void lv_obj_get_scrollbar_area(lv_obj_t* obj, lv_area_t* hor, lv_area_t* ver) {
    // An area ending at -1 has no width or height, which tells the caller that there is no bar.
    // Both results keep this value on the early returns.
    lv_area_set(hor, 0, 0, -1, -1);
    lv_area_set(ver, 0, 0, -1, -1);
    if (!lv_obj_has_flag(obj, LV_OBJ_FLAG_SCROLLABLE) || obj->scrollbar_mode == LV_SCROLLBAR_MODE_OFF) return;
    lv_coord_t top = lv_obj_get_scroll_top(obj), bottom = lv_obj_get_scroll_bottom(obj);
    lv_coord_t left = lv_obj_get_scroll_left(obj), right = lv_obj_get_scroll_right(obj);
    lv_coord_t size = lv_obj_get_style_width(obj, LV_PART_SCROLLBAR);
    if (size <= 0 || size == LV_SIZE_CONTENT) return;
    lv_coord_t ofs_r = lv_obj_get_style_pad_right(obj, LV_PART_SCROLLBAR);
    lv_coord_t ofs_b = lv_obj_get_style_pad_bottom(obj, LV_PART_SCROLLBAR);
    bool on = obj->scrollbar_mode == LV_SCROLLBAR_MODE_ON;
    lv_coord_t h = lv_obj_get_height(obj), w = lv_obj_get_width(obj);
    // Outside the always-on mode a bar appears only when there is something to scroll in that
    // direction.
    if ((obj->scroll_dir & LV_DIR_VER) && (on || top + bottom > 0) && h > 0) {
        lv_coord_t content = h + top + bottom;
        // The bar's length relates to the height as the visible part does to the whole content,
        // but is never below the bar's thickness. For a height of 100 with 50 above and 150 below,
        // the content is 300 and the bar 33 long.
        lv_coord_t len = LV_MAX(h * h / content, size);
        // The free part of the track is divided in proportion to the scroll: (100 - 33) * 50 / 200
        // puts the bar 16 below the top, and at the end of the content it touches the bottom. The
        // condition avoids a division by zero when everything fits.
        lv_coord_t y = obj->coords.y1 + (content > h ? (h - len) * top / (content - h) : 0);
        lv_area_set(ver, obj->coords.x2 - ofs_r - size + 1, y, obj->coords.x2 - ofs_r, y + len - 1);
    }
    if ((obj->scroll_dir & LV_DIR_HOR) && (on || left + right > 0) && w > 0) {
        lv_coord_t content = w + left + right;
        lv_coord_t len = LV_MAX(w * w / content, size);
        lv_coord_t x = obj->coords.x1 + (content > w ? (w - len) * left / (content - w) : 0);
        lv_area_set(hor, x, obj->coords.y2 - ofs_b - size + 1, x + len - 1, obj->coords.y2 - ofs_b);
    }
}
