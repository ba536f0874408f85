/* Table: rows and columns of text cells drawn with the items part; column widths are set, row heights
 * follow the tallest cell. */
#include <stdarg.h>
#include <stdio.h>

#include "src/lv_widgets_priv.h"

namespace {
// Stores a table as a row-major array of heap strings beside arrays of row heights and column
// widths, and draws, hit-tests and moves a selection over them. Setters call resize when a cell
// lies outside the grid and end in refr_row_heights, so the heights read by drawing and
// hit-testing match the text. The event handler turns presses and arrow keys into row_act and
// col_act, which both hold LV_TABLE_CELL_NONE while nothing is selected. The cast fits because
// lv_table_class creates objects of sizeof(lv_table_t).
lv_table_t* tb(lv_obj_t* o) { return (lv_table_t*)o; }

/* Cells store one control byte before the text. */
char*& cell(lv_table_t* t, uint16_t r, uint16_t c) { return t->cell_data[(size_t)r * t->col_cnt + c]; }

lv_coord_t cell_pad_w(lv_obj_t* obj) {
    return lv_obj_get_style_pad_left(obj, LV_PART_ITEMS) + lv_obj_get_style_pad_right(obj, LV_PART_ITEMS);
}

// Measures each cell's text wrapped to its width and gives the row the tallest result plus
// vertical padding. A change of text, widths, control bits or styles must end here, since
// draw_cells, cell_at and the self size read row_h without measuring again.
void refr_row_heights(lv_obj_t* obj) {
    lv_table_t* t = tb(obj);
    const lv_font_t* f = lv_obj_get_style_text_font(obj, LV_PART_ITEMS);
    lv_coord_t ls = lv_obj_get_style_text_line_space(obj, LV_PART_ITEMS);
    lv_coord_t lsp = lv_obj_get_style_text_letter_space(obj, LV_PART_ITEMS);
    lv_coord_t pv = lv_obj_get_style_pad_top(obj, LV_PART_ITEMS) + lv_obj_get_style_pad_bottom(obj, LV_PART_ITEMS);
    lv_coord_t ph = cell_pad_w(obj);
    for (uint16_t r = 0; r < t->row_cnt; r++) {
        // One line of the font is the least height, so a row of empty cells keeps its place.
        lv_coord_t h = lv_font_get_line_height(f);
        for (uint16_t c = 0; c < t->col_cnt; c++) {
            char* d = cell(t, r, c);
            // d[1] is the first text byte, so a cell that holds control bits but no text adds
            // nothing.
            if (!d || !d[1]) continue;
            /* A merged cell spans the widths of the columns it merges into. */
            lv_coord_t w = t->col_w[c];
            // The bit of cell k adds column k + 1, so merges chain: with widths 50, 60 and 70 and
            // the bit on the first two cells, the first cell gets 180.
            for (uint16_t k = c; k + 1 < t->col_cnt && cell(t, r, k) && (cell(t, r, k)[0] & LV_TABLE_CELL_CTRL_MERGE_RIGHT); k++)
                w += t->col_w[k + 1];
            // Cropped text is drawn without wrapping, so it must not raise the row either.
            if (d[0] & LV_TABLE_CELL_CTRL_TEXT_CROP) continue;
            lv_point_t s;
            // Text wraps inside the padding: a cell 100 wide with 10 on each side wraps at 80. A
            // column narrower than its padding would give a negative width, hence the floor of 1.
            lv_txt_get_size(&s, d + 1, f, lsp, ls, LV_MAX(w - ph, 1), LV_TEXT_FLAG_NONE);
            h = LV_MAX(h, s.y);
        }
        t->row_h[r] = h + pv;
    }
    // The self size sums these heights, so a table sized to its content has to be laid out again.
    _lv_obj_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

// Allocates all three new arrays before touching the old ones, so a failed allocation returns
// false and leaves the table unchanged.
bool resize(lv_obj_t* obj, uint16_t rows, uint16_t cols) {
    lv_table_t* t = tb(obj);
    if (rows == t->row_cnt && cols == t->col_cnt) return true;
    size_t n = (size_t)rows * cols;
    // At least one element is requested, so a table with 0 rows or columns still has real arrays.
    char** nd = (char**)lv_mem_alloc(sizeof(char*) * LV_MAX(n, (size_t)1));
    lv_coord_t* nh = (lv_coord_t*)lv_mem_alloc(sizeof(lv_coord_t) * LV_MAX(rows, 1));
    lv_coord_t* nw = (lv_coord_t*)lv_mem_alloc(sizeof(lv_coord_t) * LV_MAX(cols, 1));
    if (!nd || !nh || !nw) {
        lv_mem_free(nd);
        lv_mem_free(nh);
        lv_mem_free(nw);
        return false;
    }
    // Null marks a cell that was never set; cells added by growing depend on this.
    memset(nd, 0, sizeof(char*) * LV_MAX(n, (size_t)1));
    for (uint16_t r = 0; r < t->row_cnt; r++)
        for (uint16_t c = 0; c < t->col_cnt; c++) {
            char* d = cell(t, r, c);
            // Only the pointer moves, so the string now belongs to the new array. The index uses
            // the new column count: cell (1, 0) sits at index 2 with two columns and at 3 after
            // growing to three.
            if (r < rows && c < cols) nd[(size_t)r * cols + c] = d;
            else lv_mem_free(d);
        }
    // Kept columns hold their width; added ones start at LV_DPI_DEF.
    for (uint16_t c = 0; c < cols; c++) nw[c] = c < t->col_cnt ? t->col_w[c] : LV_DPI_DEF;
    lv_mem_free(t->cell_data);
    lv_mem_free(t->row_h);
    lv_mem_free(t->col_w);
    t->cell_data = nd;
    t->row_h = nh;
    t->col_w = nw;
    t->row_cnt = rows;
    t->col_cnt = cols;
    // Both indexes are cleared together, because the event handler tests row_act alone to see
    // whether a cell is selected.
    if (t->row_act >= rows || t->col_act >= cols) t->row_act = t->col_act = LV_TABLE_CELL_NONE;
    // The new height array is still uninitialised here and is filled from the new counts and
    // widths, so this call must follow the swap.
    refr_row_heights(obj);
    return true;
}

// Starts at the scrolled content corner and adds up heights and widths. Cells outside the clip
// area are not drawn, but their size still moves the position on.
void draw_cells(lv_obj_t* obj, const lv_area_t* clip) {
    lv_table_t* t = tb(obj);
    lv_coord_t bw = lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    lv_coord_t x0 = obj->coords.x1 + lv_obj_get_style_pad_left(obj, LV_PART_MAIN) + bw - lv_obj_get_scroll_x(obj);
    lv_coord_t y = obj->coords.y1 + lv_obj_get_style_pad_top(obj, LV_PART_MAIN) + bw - lv_obj_get_scroll_y(obj);
    lv_coord_t pl = lv_obj_get_style_pad_left(obj, LV_PART_ITEMS), pr = lv_obj_get_style_pad_right(obj, LV_PART_ITEMS);
    lv_coord_t pt = lv_obj_get_style_pad_top(obj, LV_PART_ITEMS), pb = lv_obj_get_style_pad_bottom(obj, LV_PART_ITEMS);
    lv_state_t base = obj->state & ~(LV_STATE_PRESSED | LV_STATE_FOCUS_KEY | LV_STATE_EDITED);
    /* The styles of the two states cells are drawn in are fetched once. */
    lv_draw_label_dsc_t ld_base, ld_sel;
    _lv_part_label_dsc(obj, LV_PART_ITEMS, base, &ld_base);
    // Pressed, key focus and edited states go to the selected cell alone; base has them removed
    // for the other cells.
    lv_state_t sel_state = base | (obj->state & (LV_STATE_PRESSED | LV_STATE_FOCUS_KEY | LV_STATE_EDITED));
    _lv_part_label_dsc(obj, LV_PART_ITEMS, sel_state, &ld_sel);
    for (uint16_t r = 0; r < t->row_cnt; r++) {
        lv_coord_t h = t->row_h[r];
        // Rows run downwards, so once one starts below the clip area the rest do too.
        if (y > clip->y2) break;
        if (y + h - 1 < clip->y1) {
            y += h;
            continue;
        }
        lv_coord_t x = x0;
        for (uint16_t c = 0; c < t->col_cnt;) {
            lv_coord_t w = t->col_w[c];
            uint16_t span = 1;
            // A merged run is drawn as one cell with the text of its first. With widths 50, 60 and
            // 70 and the bit on the first cell, w becomes 110, span 2, and the next cell drawn is
            // column 2.
            while (c + span - 1 + 1 < t->col_cnt && cell(t, r, c + span - 1) &&
                   (cell(t, r, c + span - 1)[0] & LV_TABLE_CELL_CTRL_MERGE_RIGHT)) {
                w += t->col_w[c + span];
                span++;
            }
            lv_area_t a = {x, y, x + w - 1, y + h - 1};
            bool sel = r == t->row_act && c == t->col_act;
            if (a.x1 <= clip->x2 && a.x2 >= clip->x1) {
                _lv_draw_part_rect(obj, LV_PART_ITEMS, sel ? sel_state : base, &a, clip);
                char* d = cell(t, r, c);
                if (d && d[1]) {
                    lv_area_t ta = {a.x1 + pl, a.y1 + pt, a.x2 - pr, a.y2 - pb};
                    lv_area_t tc;
                    // Copied for each cell so that the crop flag does not carry over to later
                    // ones.
                    lv_draw_label_dsc_t ld = sel ? ld_sel : ld_base;
                    if (d[0] & LV_TABLE_CELL_CTRL_TEXT_CROP) ld.flag |= LV_TEXT_FLAG_EXPAND;
                    // Clipping to the cell and to its padded inside keeps unwrapped text out of
                    // the padding and the neighbouring cells.
                    if (_lv_area_intersect(&tc, clip, &a) && _lv_area_intersect(&tc, &tc, &ta))
                        lv_draw_label(&ta, &tc, &ld, d + 1, nullptr);
                }
            }
            x += w;
            c += span;
        }
        y += h;
    }
}

// Undoes the offset that draw_cells applies, then subtracts sizes until the rest falls inside one
// column and one row. With widths 50 and 60, x = 70 leaves 20 in column 1. Outside the cells it
// returns false and leaves row and col unwritten.
bool cell_at(lv_obj_t* obj, const lv_point_t* p, uint16_t* row, uint16_t* col) {
    lv_table_t* t = tb(obj);
    lv_coord_t bw = lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    lv_coord_t x = p->x - (obj->coords.x1 + lv_obj_get_style_pad_left(obj, LV_PART_MAIN) + bw) + lv_obj_get_scroll_x(obj);
    lv_coord_t y = p->y - (obj->coords.y1 + lv_obj_get_style_pad_top(obj, LV_PART_MAIN) + bw) + lv_obj_get_scroll_y(obj);
    if (x < 0 || y < 0) return false;
    uint16_t c = 0, r = 0;
    while (c < t->col_cnt && x >= t->col_w[c]) x -= t->col_w[c++];
    while (r < t->row_cnt && y >= t->row_h[r]) y -= t->row_h[r++];
    if (c >= t->col_cnt || r >= t->row_cnt) return false;
    *row = r;
    *col = c;
    return true;
}

void lv_table_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_table_t* t = tb(obj);
    // resize reads the old counts and frees the old arrays, so the fields need these values before
    // the first call.
    t->col_cnt = t->row_cnt = 0;
    t->cell_data = nullptr;
    t->row_h = t->col_w = nullptr;
    t->row_act = t->col_act = LV_TABLE_CELL_NONE;
    resize(obj, 1, 1);
}

void lv_table_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_table_t* t = tb(obj);
    // The product of the counts is the length of cell_data, and the table owns each string in it.
    for (size_t i = 0; i < (size_t)t->row_cnt * t->col_cnt; i++) lv_mem_free(t->cell_data[i]);
    lv_mem_free(t->cell_data);
    lv_mem_free(t->row_h);
    lv_mem_free(t->col_w);
    t->cell_data = nullptr;
}

void lv_table_event(const lv_obj_class_t* c, lv_event_t* e) {
    // The base class runs first. On another result the object may already be deleted, so it is not
    // touched.
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_table_t* t = tb(obj);
    switch (lv_event_get_code(e)) {
        case LV_EVENT_STYLE_CHANGED: refr_row_heights(obj); break;
        // The class defaults to LV_SIZE_CONTENT, which needs this answer. LV_MAX keeps a larger
        // size already in p.
        case LV_EVENT_GET_SELF_SIZE: {
            lv_point_t* p = (lv_point_t*)lv_event_get_param(e);
            lv_coord_t w = 0, h = 0;
            for (uint16_t i = 0; i < t->col_cnt; i++) w += t->col_w[i];
            for (uint16_t i = 0; i < t->row_cnt; i++) h += t->row_h[i];
            p->x = LV_MAX(p->x, w);
            p->y = LV_MAX(p->y, h);
            break;
        }
        case LV_EVENT_PRESSED:
        case LV_EVENT_PRESSING: {
            // Keypads send press events too but have no point to look up.
            if (_lv_indev_act_type() != LV_INDEV_TYPE_POINTER) break;
            lv_point_t p;
            lv_indev_get_point(lv_indev_get_act(), &p);
            uint16_t r, cc;
            if (cell_at(obj, &p, &r, &cc)) {
                t->row_act = r;
                t->col_act = cc;
            } else {
                // Sliding off the cells drops the selection, so the release then reports nothing.
                t->row_act = t->col_act = LV_TABLE_CELL_NONE;
            }
            lv_obj_invalidate(obj);
            break;
        }
        case LV_EVENT_RELEASED: {
            lv_indev_t* i = lv_indev_get_act();
            // A release that ends a scroll does not count as choosing a cell.
            if (i && lv_indev_get_scroll_obj(i)) break;
            if (t->row_act != LV_TABLE_CELL_NONE) lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            break;
        }
        case LV_EVENT_KEY: {
            uint32_t k = lv_event_get_key(e);
            if (t->row_cnt == 0 || t->col_cnt == 0) break;
            if (k != LV_KEY_RIGHT && k != LV_KEY_LEFT && k != LV_KEY_DOWN && k != LV_KEY_UP) break;
            // The first arrow key selects the top left cell, whichever arrow it was.
            if (t->row_act == LV_TABLE_CELL_NONE) {
                t->row_act = t->col_act = 0;
            } else if (k == LV_KEY_RIGHT) {
                // Right and left run on across rows: with three columns, right from (0, 2) goes to
                // (1, 0), and left goes back.
                if (t->col_act + 1 < t->col_cnt) t->col_act++;
                else if (t->row_act + 1 < t->row_cnt) {
                    t->col_act = 0;
                    t->row_act++;
                }
            } else if (k == LV_KEY_LEFT) {
                if (t->col_act > 0) t->col_act--;
                else if (t->row_act > 0) {
                    t->col_act = t->col_cnt - 1;
                    t->row_act--;
                }
            } else if (k == LV_KEY_DOWN) {
                if (t->row_act + 1 < t->row_cnt) t->row_act++;
            } else if (k == LV_KEY_UP) {
                if (t->row_act > 0) t->row_act--;
            } else {
                break;
            }
            lv_obj_invalidate(obj);
            // Sent last, since a handler may delete the table.
            lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            break;
        }
        case LV_EVENT_DRAW_MAIN: draw_cells(obj, lv_event_get_clip_area(e)); break;
        default: break;
    }
}
}  // namespace

const lv_obj_class_t lv_table_class = {
    &lv_obj_class, lv_table_constructor, lv_table_destructor, nullptr, lv_table_event,
    LV_SIZE_CONTENT, LV_SIZE_CONTENT, LV_OBJ_CLASS_EDITABLE_TRUE, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_table_t),
};

lv_obj_t* lv_table_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_table_class, parent); }

void lv_table_set_cell_value(lv_obj_t* obj, uint16_t row, uint16_t col, const char* txt) {
    // The none index is turned away before row + 1 is cast to uint16_t, where 65535 would wrap to
    // 0.
    if (!txt || row == LV_TABLE_CELL_NONE || col == LV_TABLE_CELL_NONE) return;
    lv_table_t* t = tb(obj);
    if (row >= t->row_cnt || col >= t->col_cnt) {
        if (!resize(obj, LV_MAX(t->row_cnt, (uint16_t)(row + 1)), LV_MAX(t->col_cnt, (uint16_t)(col + 1)))) return;
    }
    // This reference points into cell_data, which resize replaces, so it may only be taken after
    // growing.
    char*& d = cell(t, row, col);
    size_t n = strlen(txt);
    // Two extra bytes hold the control byte and the terminator: "abc" takes 5.
    char* nd = (char*)lv_mem_alloc(n + 2);
    if (!nd) return;
    // New text keeps the control bits the cell already had.
    nd[0] = d ? d[0] : 0;
    memcpy(nd + 1, txt, n + 1);
    // Freed only after the copy, so txt may point at this cell's own text.
    lv_mem_free(d);
    d = nd;
    refr_row_heights(obj);
}

// Text is formatted into a fixed buffer, so anything past 255 bytes is cut off.
void lv_table_set_cell_value_fmt(lv_obj_t* obj, uint16_t row, uint16_t col, const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    lv_table_set_cell_value(obj, row, col, buf);
}

// Shrinking frees the cells cut off and growing adds empty ones; if memory runs out the count
// stays as it was.
void lv_table_set_row_cnt(lv_obj_t* obj, uint16_t row_cnt) { resize(obj, row_cnt, tb(obj)->col_cnt); }
void lv_table_set_col_cnt(lv_obj_t* obj, uint16_t col_cnt) { resize(obj, tb(obj)->row_cnt, col_cnt); }

void lv_table_set_col_width(lv_obj_t* obj, uint16_t col, lv_coord_t w) {
    lv_table_t* t = tb(obj);
    if (col == LV_TABLE_CELL_NONE) return;
    // Setting the width of a column beyond the last one grows the table up to it.
    if (col >= t->col_cnt && !resize(obj, t->row_cnt, (uint16_t)(col + 1))) return;
    t->col_w[col] = w;
    refr_row_heights(obj);
}

void lv_table_add_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl) {
    lv_table_t* t = tb(obj);
    if (row == LV_TABLE_CELL_NONE || col == LV_TABLE_CELL_NONE) return;
    if ((row >= t->row_cnt || col >= t->col_cnt) &&
        !resize(obj, LV_MAX(t->row_cnt, (uint16_t)(row + 1)), LV_MAX(t->col_cnt, (uint16_t)(col + 1))))
        return;
    char*& d = cell(t, row, col);
    // A cell without text gets a control byte and an empty string, so it can merge or crop before
    // any text is set.
    if (!d) {
        d = (char*)lv_mem_alloc(2);
        if (!d) return;
        d[0] = 0;
        d[1] = 0;
    }
    d[0] = (char)(d[0] | ctrl);
    refr_row_heights(obj);
}

void lv_table_clear_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl) {
    lv_table_t* t = tb(obj);
    // Unlike adding, clearing does not grow the table: a cell that does not exist has no bits to
    // clear.
    if (row >= t->row_cnt || col >= t->col_cnt || !cell(t, row, col)) return;
    cell(t, row, col)[0] = (char)(cell(t, row, col)[0] & ~ctrl);
    refr_row_heights(obj);
}

// Points just past the control byte into the cell's own storage, so the result is valid only until
// that cell is replaced or cut off. Unset and out of range cells give an empty string.
const char* lv_table_get_cell_value(lv_obj_t* obj, uint16_t row, uint16_t col) {
    lv_table_t* t = tb(obj);
    if (row >= t->row_cnt || col >= t->col_cnt || !cell(t, row, col)) return "";
    return cell(t, row, col) + 1;
}

uint16_t lv_table_get_row_cnt(lv_obj_t* obj) { return tb(obj)->row_cnt; }
uint16_t lv_table_get_col_cnt(lv_obj_t* obj) { return tb(obj)->col_cnt; }
lv_coord_t lv_table_get_col_width(lv_obj_t* obj, uint16_t col) {
    return col < tb(obj)->col_cnt ? tb(obj)->col_w[col] : 0;
}
bool lv_table_has_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl) {
    lv_table_t* t = tb(obj);
    if (row >= t->row_cnt || col >= t->col_cnt || !cell(t, row, col)) return false;
    // All bits of ctrl must be set: a mask of 3 against a control byte of 1 gives 1, hence false.
    return ((uint8_t)cell(t, row, col)[0] & ctrl) == ctrl;
}
void lv_table_get_selected_cell(lv_obj_t* obj, uint16_t* row, uint16_t* col) {
    *row = tb(obj)->row_act;
    *col = tb(obj)->col_act;
}
