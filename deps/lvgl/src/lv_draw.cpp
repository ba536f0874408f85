/* Software rendering: fills, rounded rectangles with borders and outlines, text, lines and images. No
 * anti-aliasing of shapes; glyph coverage from the font is blended. */
#include "src/lv_private.h"

#include <math.h>

#include <algorithm>
#include <vector>

namespace {
// Paints shapes, text and pictures straight into a 32-bit pixel buffer. Callers prepare a
// descriptor with an init function and pass it to a draw function, which breaks the shape into
// rectangles, rows, glyph masks or source pixels. The functions that write pixels first call
// clip_to_buf, which finds the buffer and cuts the area to the clip and the buffer, so the loops
// after it need no bounds checks. The buffer is the one held here when it is set, otherwise that
// of the display being refreshed. File pictures pass through a shared list of decoders, which must
// be filled before such a picture is drawn.
lv_color_t* target_buf;
lv_area_t target_area;

// Blends per channel as (src * opa + dst * (255 - opa)) / 255, rounded, without a division; opa
// must be 0 to 255. With src 200, dst 100 and opa 128 the sum with the rounding term is 38428;
// adding its own high byte, 150, and shifting by 8 gives 150. The top byte of the result is set to
// 0xFF whatever the inputs held.
inline uint32_t blend_px(uint32_t src, uint32_t dst, uint32_t opa) {
    uint32_t inv = 255 - opa;
    // Red and blue share one word: each product sum is at most 65025 + 128, which fits its 16
    // bits, so blue can't carry into red.
    uint32_t rb = ((src & 0x00FF00FF) * opa + (dst & 0x00FF00FF) * inv + 0x00800080);
    rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    uint32_t g = (((src >> 8) & 0xFF) * opa + ((dst >> 8) & 0xFF) * inv + 0x80);
    g = ((g + (g >> 8)) >> 8) & 0xFF;
    return 0xFF000000u | rb | (g << 8);
}

/* One row from x1 to x2 (screen coordinates, already clipped). */
inline void hline(lv_color_t* buf, const lv_area_t& ba, lv_coord_t y, lv_coord_t x1, lv_coord_t x2, lv_color_t c,
                  lv_opa_t opa) {
    // Callers rely on this to drop empty spans; fill_ring passes reversed ends when a side has
    // nothing to paint.
    if (x1 > x2) return;
    lv_coord_t stride = lv_area_get_width(&ba);
    // Rows are packed with no padding, so the stride is the buffer area's width, and ba's top-left
    // corner is element 0.
    uint32_t* row = (uint32_t*)buf + (size_t)(y - ba.y1) * (size_t)stride + (size_t)(x1 - ba.x1);
    lv_coord_t n = x2 - x1 + 1;
    uint32_t cf = c.full | 0xFF000000u;
    if (opa >= LV_OPA_MAX) {
        std::fill(row, row + n, cf);
    } else {
        for (lv_coord_t i = 0; i < n; i++) row[i] = blend_px(cf, row[i], opa);
    }
}

/* The target rows and columns that lie in area, clip and the buffer. */
bool clip_to_buf(const lv_area_t* area, const lv_area_t* clip, lv_color_t** buf, lv_area_t* ba, lv_area_t* out) {
    *buf = _lv_draw_get_buf(ba);
    // No buffer means nothing is being drawn, and the callers return without painting.
    if (!*buf) return false;
    lv_area_t a = *area;
    // A null clip leaves the buffer as the only limit. On success out is a non-empty area with
    // inclusive ends.
    if (clip && !_lv_area_intersect(&a, &a, clip)) return false;
    return _lv_area_intersect(out, &a, ba);
}

/* Horizontal extent of a rounded rectangle at row y: the inset from each side. */
lv_coord_t corner_inset(const lv_area_t& a, lv_coord_t r, lv_coord_t y) {
    // The circle is sampled at the row's centre, hence the 0.5. With r = 4 the top row has dy =
    // 3.5, so the inset is 4 - sqrt(16 - 12.25) = 2.06, rounded to 2; the next rows give 1, 0 and
    // 0. The bottom rows mirror this.
    if (r <= 0) return 0;
    double dy;
    if (y < a.y1 + r) dy = (double)(a.y1 + r) - (y + 0.5);
    else if (y > a.y2 - r) dy = (y + 0.5) - (double)(a.y2 + 1 - r);
    else return 0;
    double rr = (double)r * r - dy * dy;
    if (rr <= 0) return r;
    return (lv_coord_t)lround(r - sqrt(rr));
}

lv_coord_t clamp_radius(const lv_area_t& a, lv_coord_t r) {
    // Half the shorter side is the limit, so two corners on one side can't overlap: a 10 x 7 area
    // allows at most 3.
    lv_coord_t m = LV_MIN(lv_area_get_width(&a), lv_area_get_height(&a)) / 2;
    return LV_CLAMP(0, r, m);
}

/* Fills outer minus inner (inner may be null), both with rounded corners. */
void fill_ring(const lv_area_t* clip, const lv_area_t& outer, lv_coord_t r_out, const lv_area_t* inner, lv_coord_t r_in,
               lv_color_t color, lv_opa_t opa) {
    if (opa <= LV_OPA_MIN) return;
    lv_color_t* buf;
    lv_area_t ba, a;
    if (!clip_to_buf(&outer, clip, &buf, &ba, &a)) return;
    // Radii are clamped against the full rectangles and not the clipped area, so a partial redraw
    // gives the same corners as a full one.
    r_out = clamp_radius(outer, r_out);
    if (inner) r_in = clamp_radius(*inner, r_in);
    for (lv_coord_t y = a.y1; y <= a.y2; y++) {
        lv_coord_t in = corner_inset(outer, r_out, y);
        // The inset applies to the true outer edge first and the clip comes after, so a clip edge
        // never gets rounded.
        lv_coord_t ox1 = LV_MAX(outer.x1 + in, a.x1), ox2 = LV_MIN(outer.x2 - in, a.x2);
        if (inner && y >= inner->y1 && y <= inner->y2 && inner->x1 <= inner->x2) {
            lv_coord_t ii = corner_inset(*inner, r_in, y);
            lv_coord_t ix1 = inner->x1 + ii, ix2 = inner->x2 - ii;
            // When the inner corners leave no hole in this row, control falls through to the
            // full-width span below.
            if (ix1 <= ix2) {
                // The two spans stop just short of the hole. With outer 0..9 and inner 2..7 they
                // are 0..1 and 8..9. Nothing is painted twice, which matters when opa is
                // translucent.
                hline(buf, ba, y, ox1, LV_MIN(ox2, ix1 - 1), color, opa);
                hline(buf, ba, y, LV_MAX(ox1, ix2 + 1), ox2, color, opa);
                continue;
            }
        }
        hline(buf, ba, y, ox1, ox2, color, opa);
    }
}

void draw_bg_img(const lv_area_t* coords, const lv_area_t* clip, const lv_draw_rect_dsc_t* dsc) {
    if (!dsc->bg_img_src || dsc->bg_img_opa <= LV_OPA_MIN) return;
    lv_img_src_t t = lv_img_src_get_type(dsc->bg_img_src);
    // A symbol is text, so it is measured and drawn as a label centred in coords, in the recolour.
    if (t == LV_IMG_SRC_SYMBOL) {
        const lv_font_t* font = (const lv_font_t*)dsc->bg_img_symbol_font;
        if (!font) font = LV_FONT_DEFAULT;
        lv_point_t s;
        lv_txt_get_size(&s, (const char*)dsc->bg_img_src, font, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
        lv_area_t a;
        a.x1 = coords->x1 + lv_area_get_width(coords) / 2 - s.x / 2;
        a.y1 = coords->y1 + lv_area_get_height(coords) / 2 - s.y / 2;
        a.x2 = a.x1 + s.x - 1;
        a.y2 = a.y1 + s.y - 1;
        lv_draw_label_dsc_t ld;
        lv_draw_label_dsc_init(&ld);
        ld.font = font;
        ld.color = dsc->bg_img_recolor;
        ld.opa = dsc->bg_img_opa;
        lv_draw_label(&a, clip, &ld, (const char*)dsc->bg_img_src, nullptr);
        return;
    }
    lv_img_header_t h;
    // The size is needed before the picture can be centred, so a source whose header can't be read
    // is not drawn.
    if (lv_img_decoder_get_info(dsc->bg_img_src, &h) != LV_RES_OK) return;
    lv_draw_img_dsc_t id;
    lv_draw_img_dsc_init(&id);
    id.opa = dsc->bg_img_opa;
    id.recolor = dsc->bg_img_recolor;
    id.recolor_opa = dsc->bg_img_recolor_opa;
    lv_area_t a;
    if (dsc->bg_img_tiled) {
        // lv_draw_img repeats an untransformed picture over an area larger than itself, so passing
        // the whole rectangle tiles it.
        a = *coords;
    } else {
        // Centres the picture: with x1 = 10, a width of 100 and a picture 40 wide, it covers
        // 40..79.
        a.x1 = coords->x1 + lv_area_get_width(coords) / 2 - (lv_coord_t)h.w / 2;
        a.y1 = coords->y1 + lv_area_get_height(coords) / 2 - (lv_coord_t)h.h / 2;
        a.x2 = a.x1 + (lv_coord_t)h.w - 1;
        a.y2 = a.y1 + (lv_coord_t)h.h - 1;
    }
    lv_area_t c2;
    // Clipping to coords as well keeps a picture larger than the rectangle from spilling over its
    // edges.
    if (_lv_area_intersect(&c2, clip, coords)) lv_draw_img(&a, &c2, dsc->bg_img_src, &id);
}
}  // namespace

namespace {
// One callback slot; lv_draw_label calls it with the whole text, before painting, for labels that
// overlap their clip.
_lv_draw_label_spy_t label_spy = nullptr;
void* label_spy_user = nullptr;
}  // namespace

void _lv_draw_set_label_spy(_lv_draw_label_spy_t fn, void* user) {
    // The new pair replaces the previous one, and a null fn turns the callback off.
    label_spy = fn;
    label_spy_user = user;
}

void _lv_draw_set_target(lv_color_t* buf, const lv_area_t* area) {
    // A non-null buf takes priority over the display's buffer until this is called again with
    // null. The memory is not copied, so it must outlive its use as the target and hold area's
    // width times height in 32-bit pixels. A null area keeps the earlier one.
    target_buf = buf;
    if (area) target_area = *area;
}

lv_color_t* _lv_draw_get_buf(lv_area_t* buf_area) {
    if (target_buf) {
        *buf_area = target_area;
        return target_buf;
    }
    lv_disp_t* d = _lv_refr_get_disp_refreshing();
    // On a null return buf_area is left unwritten, so callers must test the pointer before they
    // use the area.
    if (!d || !d->driver->draw_buf || !d->driver->draw_buf->buf_act) return nullptr;
    *buf_area = d->driver->draw_buf->area;
    return (lv_color_t*)d->driver->draw_buf->buf_act;
}

void _lv_blend_fill(const lv_area_t* clip, const lv_area_t* fill_area, lv_color_t color, lv_opa_t opa) {
    // Nearly transparent fills are dropped before any buffer lookup.
    if (opa <= LV_OPA_MIN) return;
    lv_color_t* buf;
    lv_area_t ba, a;
    if (!clip_to_buf(fill_area, clip, &buf, &ba, &a)) return;
    for (lv_coord_t y = a.y1; y <= a.y2; y++) hline(buf, ba, y, a.x1, a.x2, color, opa);
}

void _lv_blend_mask_map(const lv_area_t* clip, const lv_area_t* map_area, const uint8_t* mask, lv_color_t color,
                        lv_opa_t opa) {
    if (opa <= LV_OPA_MIN || !mask) return;
    lv_color_t* buf;
    lv_area_t ba, a;
    if (!clip_to_buf(map_area, clip, &buf, &ba, &a)) return;
    lv_coord_t stride = lv_area_get_width(&ba);
    // The mask is indexed from map_area's own corner and full width, not from the clipped area, so
    // clipping hides part of a glyph without shifting the rest.
    lv_coord_t mw = lv_area_get_width(map_area);
    uint32_t cf = color.full | 0xFF000000u;
    for (lv_coord_t y = a.y1; y <= a.y2; y++) {
        uint32_t* row = (uint32_t*)buf + (size_t)(y - ba.y1) * (size_t)stride;
        const uint8_t* m = mask + (size_t)(y - map_area->y1) * (size_t)mw;
        for (lv_coord_t x = a.x1; x <= a.x2; x++) {
            uint32_t cov = m[x - map_area->x1];
            if (!cov) continue;
            // Coverage and opacity multiply: coverage 128 at opa 128 gives 64. At full opacity the
            // coverage is used as it is.
            uint32_t o = opa >= LV_OPA_MAX ? cov : cov * opa / 255;
            uint32_t* px = &row[x - ba.x1];
            *px = o >= LV_OPA_MAX ? cf : blend_px(cf, *px, o);
        }
    }
}

/* ---------------------------------------------------------------- descriptors */

void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t* d) {
    // Clearing first makes the widths and image source zero, so border, outline and background
    // image stay off until set, even though their opacities start at full cover.
    memset(d, 0, sizeof(*d));
    d->bg_color = lv_color_white();
    d->bg_grad_color = lv_color_black();
    d->border_color = lv_color_black();
    // With the main stop at 0, this stretches a gradient over the whole rectangle.
    d->bg_grad_color_stop = 0xFF;
    d->bg_img_recolor = lv_color_black();
    d->outline_color = lv_color_black();
    d->shadow_color = lv_color_black();
    d->bg_opa = LV_OPA_COVER;
    d->bg_img_opa = LV_OPA_COVER;
    d->outline_opa = LV_OPA_COVER;
    d->border_opa = LV_OPA_COVER;
    d->shadow_opa = LV_OPA_COVER;
    d->border_side = LV_BORDER_SIDE_FULL;
}

void lv_draw_label_dsc_init(lv_draw_label_dsc_t* d) {
    memset(d, 0, sizeof(*d));
    d->opa = LV_OPA_COVER;
    d->color = lv_color_black();
    d->font = LV_FONT_DEFAULT;
    // Both ends hold the same marker, meaning that no text is selected.
    d->sel_start = LV_DRAW_LABEL_NO_TXT_SEL;
    d->sel_end = LV_DRAW_LABEL_NO_TXT_SEL;
    d->sel_color = lv_color_black();
    d->sel_bg_color = lv_palette_main(LV_PALETTE_BLUE);
}

void lv_draw_line_dsc_init(lv_draw_line_dsc_t* d) {
    memset(d, 0, sizeof(*d));
    // A width of 0 would make lv_draw_line return without painting.
    d->width = 1;
    d->opa = LV_OPA_COVER;
    d->color = lv_color_black();
}

void lv_draw_img_dsc_init(lv_draw_img_dsc_t* d) {
    memset(d, 0, sizeof(*d));
    d->recolor = lv_color_black();
    d->opa = LV_OPA_COVER;
    // This zoom with the zero angle selects the untransformed path in lv_draw_img. The recolour
    // opacity stays 0, so true-colour pictures keep their own colours.
    d->zoom = LV_IMG_ZOOM_NONE;
    d->antialias = LV_ANTIALIAS;
}

/* ---------------------------------------------------------------- rectangles */

void lv_draw_rect(const lv_area_t* coords, const lv_area_t* clip, const lv_draw_rect_dsc_t* dsc) {
    // The parts are painted back to front: background, background image, border, then outline.
    if (lv_area_get_width(coords) < 1 || lv_area_get_height(coords) < 1) return;
    lv_coord_t r = clamp_radius(*coords, dsc->radius);
    if (dsc->bg_opa > LV_OPA_MIN) {
        if (dsc->bg_grad_dir == LV_GRAD_DIR_NONE) {
            fill_ring(clip, *coords, r, nullptr, 0, dsc->bg_color, dsc->bg_opa);
        } else {
            /* Gradient: one band per row or column, no dithering. */
            bool ver = dsc->bg_grad_dir == LV_GRAD_DIR_VER;
            lv_coord_t len = ver ? lv_area_get_height(coords) : lv_area_get_width(coords);
            for (lv_coord_t i = 0; i < len; i++) {
                // Maps the band to 0..255 so that the last band lands exactly on 255; a single
                // band would divide by zero, so it gets 0.
                int32_t pos = len > 1 ? (int32_t)(i * 255 / (len - 1)) : 0;
                int32_t ms = dsc->bg_main_color_stop, gs = dsc->bg_grad_color_stop;
                // The weight of bg_color: full up to the main stop, none from the gradient stop
                // on, linear between. Five bands with stops 0 and 255 have positions 0, 63, 127,
                // 191, 255 and weights 255, 192, 128, 64, 0. LV_MAX guards the division.
                int32_t mix = pos <= ms ? 255 : pos >= gs ? 0 : 255 - (pos - ms) * 255 / LV_MAX(gs - ms, 1);
                lv_color_t c = lv_color_mix(dsc->bg_color, dsc->bg_grad_color, (uint8_t)mix);
                lv_area_t band = *coords;
                if (ver) band.y1 = band.y2 = coords->y1 + i;
                else band.x1 = band.x2 = coords->x1 + i;
                lv_area_t bc;
                // The band serves as the clip while fill_ring still gets the whole rectangle,
                // since the corner insets depend on its real top and bottom.
                if (!_lv_area_intersect(&bc, &band, clip)) continue;
                /* Rows keep the corner shape; columns ignore it. */
                if (ver) fill_ring(&bc, *coords, r, nullptr, 0, c, dsc->bg_opa);
                else _lv_blend_fill(&bc, &band, c, dsc->bg_opa);
            }
        }
    }
    draw_bg_img(coords, clip, dsc);
    if (dsc->border_width > 0 && dsc->border_opa > LV_OPA_MIN && dsc->border_side != LV_BORDER_SIDE_NONE) {
        lv_coord_t bw = dsc->border_width;
        lv_area_t in = *coords;
        /* A side without border: push the inner edge past the outer one so no ring shows there. */
        lv_coord_t far = r + bw + 1;
        // With coords 0..19 both ways, radius 3, width 2 and only a bottom border, far is 6. The
        // inner area is then x -6..25 and y -6..17, so just rows 18 and 19 are painted.
        in.x1 += (dsc->border_side & LV_BORDER_SIDE_LEFT) ? bw : -far;
        in.x2 -= (dsc->border_side & LV_BORDER_SIDE_RIGHT) ? bw : -far;
        in.y1 += (dsc->border_side & LV_BORDER_SIDE_TOP) ? bw : -far;
        in.y2 -= (dsc->border_side & LV_BORDER_SIDE_BOTTOM) ? bw : -far;
        // Taking the width off the radius keeps both curves around one centre; a border thicker
        // than the radius gets a square inner corner.
        fill_ring(clip, *coords, r, &in, LV_MAX(r - bw, 0), dsc->border_color, dsc->border_opa);
    }
    if (dsc->outline_width > 0 && dsc->outline_opa > LV_OPA_MIN) {
        lv_area_t in = *coords;
        // The outline lies outside coords, with outline_pad pixels left free between them, so the
        // clip must reach beyond coords for it to show.
        lv_area_increase(&in, dsc->outline_pad, dsc->outline_pad);
        lv_area_t out = in;
        lv_area_increase(&out, dsc->outline_width, dsc->outline_width);
        // The radii grow with the distance: radius 4, pad 2 and width 3 give 6 inside and 9
        // outside. Square rectangles keep square outlines.
        lv_coord_t rin = r > 0 ? r + dsc->outline_pad : 0;
        lv_coord_t rout = r > 0 ? rin + dsc->outline_width : 0;
        fill_ring(clip, out, rout, &in, rin, dsc->outline_color, dsc->outline_opa);
    }
}

/* ---------------------------------------------------------------- text */

void lv_draw_letter(const lv_point_t* pos, const lv_area_t* clip, const lv_font_t* font, uint32_t letter,
                    lv_color_t color, lv_opa_t opa, lv_blend_mode_t) {
    if (!font || opa <= LV_OPA_MIN) return;
    lv_font_glyph_dsc_t g;
    if (!lv_font_get_glyph_dsc(font, &g, letter, 0)) return;
    // Glyphs without pixels, such as a space, end here; the caller still advances by their width.
    if (g.box_w == 0 || g.box_h == 0) return;
    const uint8_t* bmp = lv_font_get_glyph_bitmap(font, letter);
    if (!bmp) return;
    lv_area_t a;
    a.x1 = pos->x + g.ofs_x;
    a.y1 = pos->y + (font->line_height - font->base_line) - g.box_h - g.ofs_y;
    a.x2 = a.x1 + g.box_w - 1;
    a.y2 = a.y1 + g.box_h - 1;
    _lv_blend_mask_map(clip, &a, bmp, color, opa);
}

void lv_draw_label(const lv_area_t* coords, const lv_area_t* clip, const lv_draw_label_dsc_t* dsc, const char* txt,
                   lv_draw_label_hint_t*) {
    if (!txt || !dsc->font || dsc->opa <= LV_OPA_MIN) return;
    lv_area_t c;
    if (!_lv_area_intersect(&c, coords, clip)) return;
    if (label_spy) label_spy(txt, coords, label_spy_user);
    const lv_font_t* font = dsc->font;
    // Expanding text gets a practically unlimited width, so only its own line breaks split it.
    lv_coord_t w = (dsc->flag & LV_TEXT_FLAG_EXPAND) ? LV_COORD_MAX : lv_area_get_width(coords);
    lv_coord_t lh = font->line_height;
    lv_coord_t y = coords->y1 + dsc->ofs_y;
    uint32_t i = 0;
    // Lines are laid out from the top, and the loop ends once one starts below the visible area.
    while (txt[i] != '\0' && y <= c.y2) {
        uint32_t n = _lv_txt_get_next_line(&txt[i], font, dsc->letter_space, w, dsc->flag);
        // A line that consumes no bytes would keep the loop from advancing.
        if (n == 0) break;
        // Lines above the visible area skip measuring and painting but still advance y and i, so
        // later lines keep their place.
        if (y + lh >= c.y1) {
            lv_coord_t x = coords->x1 + dsc->ofs_x;
            lv_coord_t lw = lv_txt_get_width(&txt[i], n, font, dsc->letter_space, dsc->flag);
            lv_coord_t cw = lv_area_get_width(coords);
            if (dsc->align == LV_TEXT_ALIGN_CENTER) x += (cw - lw) / 2;
            else if (dsc->align == LV_TEXT_ALIGN_RIGHT) x += cw - lw;
            // x moves with each letter, so the line's start is kept for the underline and
            // strikethrough.
            lv_coord_t x0 = x;
            uint32_t k = i;
            while (k < i + n && txt[k] != '\0') {
                // Advances k past one whole character, which may take several bytes; n counts
                // bytes, not characters.
                uint32_t ch = _lv_txt_encoded_next(txt, &k);
                // Line breaks belong to the line's bytes but have no glyph or width here.
                if (ch == '\n' || ch == '\r') continue;
                lv_point_t p = {x, y};
                lv_draw_letter(&p, &c, font, ch, dsc->color, dsc->opa, dsc->blend_mode);
                x += lv_font_get_glyph_width(font, ch, 0) + dsc->letter_space;
            }
            if (dsc->decor & (LV_TEXT_DECOR_UNDERLINE | LV_TEXT_DECOR_STRIKETHROUGH)) {
                lv_coord_t th = LV_MAX(font->underline_thickness, 1);
                lv_coord_t base = y + lh - font->base_line;
                lv_area_t d = {x0, 0, x0 + lw - 1, 0};
                if (dsc->decor & LV_TEXT_DECOR_UNDERLINE) {
                    d.y1 = base - font->underline_position;
                    d.y2 = d.y1 + th - 1;
                    _lv_blend_fill(&c, &d, dsc->color, dsc->opa);
                }
                if (dsc->decor & LV_TEXT_DECOR_STRIKETHROUGH) {
                    d.y1 = base - (lh - font->base_line) / 3;
                    d.y2 = d.y1 + th - 1;
                    _lv_blend_fill(&c, &d, dsc->color, dsc->opa);
                }
            }
        }
        y += lh + dsc->line_space;
        i += n;
    }
}

/* ---------------------------------------------------------------- lines */

void lv_draw_line(const lv_point_t* p1, const lv_point_t* p2, const lv_area_t* clip, const lv_draw_line_dsc_t* dsc) {
    // Caps and blend mode are not consulted; the line is built from plain rectangles.
    if (dsc->width == 0 || dsc->opa <= LV_OPA_MIN) return;
    if (p1->x == p2->x && p1->y == p2->y) {
        /* A zero-length line is one pixel (markers and one-point traces rely on it). */
        lv_area_t a = {p1->x, p1->y, p1->x, p1->y};
        _lv_blend_fill(clip, &a, dsc->color, LV_OPA_COVER);
        return;
    }
    lv_coord_t w = dsc->width;
    lv_coord_t half = w / 2;
    lv_coord_t dash = dsc->dash_width, gap = dsc->dash_gap;
    bool dashed = dash > 0 && gap > 0;
    lv_coord_t dx = p2->x - p1->x, dy = p2->y - p1->y;
    if (dy == 0 || dx == 0) {
        bool hor = dy == 0;
        lv_coord_t a1 = hor ? LV_MIN(p1->x, p2->x) : LV_MIN(p1->y, p2->y);
        lv_coord_t a2 = hor ? LV_MAX(p1->x, p2->x) : LV_MAX(p1->y, p2->y);
        // An even width puts its extra pixel on the lower-coordinate side: width 3 covers -1..1
        // around the line, width 4 covers -2..1.
        lv_coord_t c1 = (hor ? p1->y : p1->x) - half;
        lv_coord_t c2 = c1 + w - 1;
        for (lv_coord_t s = a1; s <= a2; s += dashed ? dash + gap : (a2 - a1 + 1)) {
            lv_coord_t e = dashed ? LV_MIN(s + dash - 1, a2) : a2;
            lv_area_t r = hor ? lv_area_t{s, c1, e, c2} : lv_area_t{c1, s, c2, e};
            _lv_blend_fill(clip, &r, dsc->color, dsc->opa);
        }
        return;
    }
    /* Sloped: step along the major axis and paint a span of the width across it. */
    bool major_x = LV_ABS(dx) >= LV_ABS(dy);
    lv_coord_t len = major_x ? LV_ABS(dx) : LV_ABS(dy);
    lv_coord_t sgn = (major_x ? dx : dy) > 0 ? 1 : -1;
    for (lv_coord_t i = 0; i <= len; i++) {
        // Dashes count steps along the major axis from p1, not true length.
        if (dashed && (i % (dash + gap)) >= dash) continue;
        lv_coord_t m = (major_x ? p1->x : p1->y) + i * sgn;
        int64_t num = (int64_t)i * (major_x ? dy : dx);
        // Rounds to the nearest pixel, the same way for both signs, and hits p2 exactly. For dx =
        // 4, dy = 3 the offsets are 0, 1, 2, 2, 3. The product is 64-bit so that long lines can't
        // overflow it.
        lv_coord_t n = (major_x ? p1->y : p1->x) + (lv_coord_t)((num >= 0 ? num + len / 2 : num - len / 2) / len);
        lv_area_t r = major_x ? lv_area_t{m, n - half, m, n - half + w - 1} : lv_area_t{n - half, m, n - half + w - 1, m};
        _lv_blend_fill(clip, &r, dsc->color, dsc->opa);
    }
}

/* ---------------------------------------------------------------- images */

lv_img_src_t lv_img_src_get_type(const void* src) {
    if (!src) return LV_IMG_SRC_UNKNOWN;
    const uint8_t* u = (const uint8_t*)src;
    // The first byte decides. Printable ASCII starts a path, and a byte from 0x80 up starts a
    // multi-byte UTF-8 symbol. A descriptor begins with the 5-bit cf and three always_zero bits,
    // so on the usual little-endian layout its first byte stays below 0x20; those bits must
    // therefore remain zero.
    if (u[0] >= 0x20 && u[0] <= 0x7F) return LV_IMG_SRC_FILE;
    if (u[0] >= 0x80) return LV_IMG_SRC_SYMBOL;
    return LV_IMG_SRC_VARIABLE;
}

namespace {
std::vector<lv_img_decoder_t*>& decoders() {
    // Built on first use, so decoders can be registered from other static initialisers.
    static std::vector<lv_img_decoder_t*> d;
    return d;
}
}  // namespace

lv_img_decoder_t* lv_img_decoder_create(void) {
    auto* d = (lv_img_decoder_t*)lv_mem_alloc(sizeof(lv_img_decoder_t));
    if (!d) return nullptr;
    // Callbacks start null, and the lookups pass over a decoder until the ones they need are set.
    memset(d, 0, sizeof(*d));
    // Inserted at the front so that a later decoder can take over files an earlier one also
    // accepts.
    decoders().insert(decoders().begin(), d);
    return d;
}

void lv_img_decoder_delete(lv_img_decoder_t* d) {
    auto& v = decoders();
    // Unlinked before it is freed, so the list never holds a dangling pointer. An image opened
    // with this decoder must be closed first, because closing goes through it.
    v.erase(std::remove(v.begin(), v.end(), d), v.end());
    lv_mem_free(d);
}

// Needed for both lookup and opening: a decoder without it is never chosen.
void lv_img_decoder_set_info_cb(lv_img_decoder_t* d, lv_img_decoder_info_f_t cb) { d->info_cb = cb; }
void lv_img_decoder_set_open_cb(lv_img_decoder_t* d, lv_img_decoder_open_f_t cb) { d->open_cb = cb; }
void lv_img_decoder_set_read_line_cb(lv_img_decoder_t* d, lv_img_decoder_read_line_f_t cb) { d->read_line_cb = cb; }
// Optional; lv_img_decoder_close skips it when null.
void lv_img_decoder_set_close_cb(lv_img_decoder_t* d, lv_img_decoder_close_f_t cb) { d->close_cb = cb; }

lv_res_t lv_img_decoder_get_info(const void* src, lv_img_header_t* header) {
    lv_img_src_t t = lv_img_src_get_type(src);
    if (t == LV_IMG_SRC_VARIABLE) {
        *header = ((const lv_img_dsc_t*)src)->header;
        return LV_RES_OK;
    }
    // Symbols and null sources have no header, so they fail here.
    if (t != LV_IMG_SRC_FILE) return LV_RES_INV;
    for (lv_img_decoder_t* d : decoders())
        if (d->info_cb && d->info_cb(d, src, header) == LV_RES_OK) return LV_RES_OK;
    return LV_RES_INV;
}

lv_res_t lv_img_decoder_open(lv_img_decoder_dsc_t* dsc, const void* src, lv_color_t color, int32_t frame_id) {
    // Wipes the descriptor, so one that is still open must be closed before it is reused.
    memset(dsc, 0, sizeof(*dsc));
    dsc->src = src;
    dsc->color = color;
    dsc->frame_id = frame_id;
    dsc->src_type = lv_img_src_get_type(src);
    // Only files need decoding; variables already carry their pixels.
    if (dsc->src_type != LV_IMG_SRC_FILE) return LV_RES_INV;
    for (lv_img_decoder_t* d : decoders()) {
        if (!d->info_cb || !d->open_cb) continue;
        if (d->info_cb(d, src, &dsc->header) != LV_RES_OK) continue;
        // Set before open_cb runs and cleared if it refuses, so a later close can't reach a
        // decoder that did not open the image. The pixel pointer is cleared too, so nothing from a
        // failed attempt carries over to the next decoder.
        dsc->decoder = d;
        if (d->open_cb(d, dsc) == LV_RES_OK) return LV_RES_OK;
        dsc->decoder = nullptr;
        dsc->img_data = nullptr;
    }
    return LV_RES_INV;
}

void lv_img_decoder_close(lv_img_decoder_dsc_t* dsc) {
    // Harmless after a failed open, and a second close does nothing because the decoder is cleared
    // below.
    if (dsc->decoder && dsc->decoder->close_cb) dsc->decoder->close_cb(dsc->decoder, dsc);
    dsc->decoder = nullptr;
}

uint32_t lv_img_cf_get_px_size(lv_img_cf_t cf) {
    switch (cf) {
        case LV_IMG_CF_TRUE_COLOR:
        case LV_IMG_CF_TRUE_COLOR_ALPHA:
        case LV_IMG_CF_TRUE_COLOR_CHROMA_KEYED: return 32;
        case LV_IMG_CF_ALPHA_8BIT:
        case LV_IMG_CF_INDEXED_8BIT: return 8;
        // Sizes are in bits; 0 marks a format that lv_draw_img refuses to draw.
        default: return 0;
    }
}

namespace {
/* A turn by angle (0.1 degree units, clockwise on the screen) and a zoom (256 = 1), exact for quarter turns. */
struct xform_t {
    // Cosine and sine of the turn, and the scale factor.
    double c, s, z;
    xform_t(int32_t angle, uint32_t zoom) {
        // The C++ remainder keeps the sign, so this brings negative angles into range: -900
        // becomes 2700.
        int32_t a = ((angle % 3600) + 3600) % 3600;
        // A zoom of 0 counts as no zoom, which also keeps img_transformed from dividing by zero.
        z = (zoom ? zoom : LV_IMG_ZOOM_NONE) / 256.0;
        // Library cosines of quarter turns come out slightly off zero, which could push pixels at
        // the picture's edge across a boundary.
        switch (a) {
            case 0: c = 1, s = 0; break;
            case 900: c = 0, s = 1; break;
            case 1800: c = -1, s = 0; break;
            case 2700: c = 0, s = -1; break;
            default: c = cos(a * M_PI / 1800.0), s = sin(a * M_PI / 1800.0); break;
        }
    }
};

/* Source pixel (sx, sy) of img as 0xAARRGGBB with the recolour applied; false when fully transparent. */
bool img_px(const lv_img_dsc_t* img, const lv_draw_img_dsc_t* dsc, lv_coord_t sx, lv_coord_t sy, uint32_t* out) {
    size_t idx = (size_t)sy * (size_t)img->header.w + (size_t)sx;
    uint32_t c, alpha;
    if (img->header.cf == LV_IMG_CF_ALPHA_8BIT) {
        // The format has coverage only, so the recolour supplies the colour regardless of
        // recolor_opa.
        c = dsc->recolor.full;
        alpha = img->data[idx];
    } else {
        // Copied because the data is a byte pointer that may not be aligned for 32-bit reads.
        memcpy(&c, img->data + idx * 4, 4);
        // Alpha and the chroma key must be read before the recolour: blend_px overwrites the top
        // byte with 0xFF and would change the key colour.
        alpha = img->header.cf == LV_IMG_CF_TRUE_COLOR_ALPHA ? (c >> 24) : 255;
        if (img->header.cf == LV_IMG_CF_TRUE_COLOR_CHROMA_KEYED && (c & 0xFFFFFF) == 0x00FF00) alpha = 0;
        if (dsc->recolor_opa > LV_OPA_MIN) c = blend_px(dsc->recolor.full, c, dsc->recolor_opa);
    }
    alpha = alpha * dsc->opa / 255;
    if (alpha <= LV_OPA_MIN) return false;
    *out = (c & 0xFFFFFF) | (alpha << 24);
    return true;
}

inline void put_px(uint32_t* d, uint32_t c) {
    // blend_px ignores the source's top byte, so alpha can stay in c.
    uint32_t alpha = c >> 24;
    *d = alpha >= LV_OPA_MAX ? (c | 0xFF000000u) : blend_px(c, *d, alpha);
}

/* Untransformed: the picture from the area's top-left corner, repeated when the area is larger. */
void img_plain(const lv_area_t* coords, const lv_area_t* clip, const lv_img_dsc_t* img, const lv_draw_img_dsc_t* dsc) {
    lv_color_t* buf;
    lv_area_t ba, a;
    if (!clip_to_buf(coords, clip, &buf, &ba, &a)) return;
    lv_coord_t stride = lv_area_get_width(&ba);
    lv_coord_t iw = img->header.w, ih = img->header.h;
    for (lv_coord_t y = a.y1; y <= a.y2; y++) {
        // The clipped row is never above coords, so the remainder isn't negative, and lv_draw_img
        // has already ruled out a zero size. With a height of 10, row offset 23 reads source row
        // 3.
        lv_coord_t sy = (y - coords->y1) % ih;
        uint32_t* row = (uint32_t*)buf + (size_t)(y - ba.y1) * (size_t)stride;
        for (lv_coord_t x = a.x1; x <= a.x2; x++) {
            uint32_t c;
            if (img_px(img, dsc, (x - coords->x1) % iw, sy, &c)) put_px(&row[x - ba.x1], c);
        }
    }
}

/* Turned and zoomed about the pivot, nearest neighbour: each target pixel inside the transformed area takes
 * the source pixel its centre maps back to, when that lies inside the picture. */
void img_transformed(const lv_area_t* coords, const lv_area_t* clip, const lv_img_dsc_t* img,
                     const lv_draw_img_dsc_t* dsc) {
    lv_coord_t iw = img->header.w, ih = img->header.h;
    lv_area_t t;
    // The area is relative to the picture's corner and must be moved to the screen. Only the
    // corner of coords is used, so a turned or enlarged picture may reach past coords up to the
    // clip.
    _lv_img_get_transformed_area(&t, iw, ih, dsc->angle, dsc->zoom, &dsc->pivot);
    lv_area_move(&t, coords->x1, coords->y1);
    lv_color_t* buf;
    lv_area_t ba, a;
    if (!clip_to_buf(&t, clip, &buf, &ba, &a)) return;
    lv_coord_t stride = lv_area_get_width(&ba);
    xform_t xf(dsc->angle, dsc->zoom);
    double px = coords->x1 + dsc->pivot.x, py = coords->y1 + dsc->pivot.y;
    for (lv_coord_t y = a.y1; y <= a.y2; y++) {
        uint32_t* row = (uint32_t*)buf + (size_t)(y - ba.y1) * (size_t)stride;
        double v = y + 0.5 - py;
        for (lv_coord_t x = a.x1; x <= a.x2; x++) {
            double u = x + 0.5 - px;
            // The inverse of the transform in _lv_img_get_transformed_area: turn back, then divide
            // by the zoom. For a quarter turn about corner (0, 0), target pixel (-1, 0) has u =
            // -0.5 and v = 0.5, which gives source (0.5, 0.5), pixel (0, 0).
            double sxf = dsc->pivot.x + (u * xf.c + v * xf.s) / xf.z;
            double syf = dsc->pivot.y + (v * xf.c - u * xf.s) / xf.z;
            // Tested before the casts, which cut towards zero and would turn -0.5 into column 0.
            if (sxf < 0 || syf < 0 || sxf >= iw || syf >= ih) continue;
            uint32_t c;
            if (img_px(img, dsc, (lv_coord_t)sxf, (lv_coord_t)syf, &c)) put_px(&row[x - ba.x1], c);
        }
    }
}
}  // namespace

void _lv_img_get_transformed_area(lv_area_t* res, lv_coord_t w, lv_coord_t h, int32_t angle, uint32_t zoom,
                                  const lv_point_t* pivot) {
    xform_t xf(angle, zoom);
    // Corners are outer edges, so w and h are used rather than w - 1 and h - 1.
    double xs[4] = {0, (double)w, 0, (double)w}, ys[4] = {0, 0, (double)h, (double)h};
    double x1 = 1e18, y1 = 1e18, x2 = -1e18, y2 = -1e18;
    // Turns and scales each corner about the pivot and keeps the extremes, which bound the whole
    // picture.
    for (int k = 0; k < 4; k++) {
        double u = (xs[k] - pivot->x) * xf.z, v = (ys[k] - pivot->y) * xf.z;
        double X = pivot->x + u * xf.c - v * xf.s, Y = pivot->y + u * xf.s + v * xf.c;
        x1 = LV_MIN(x1, X), x2 = LV_MAX(x2, X), y1 = LV_MIN(y1, Y), y2 = LV_MAX(y2, Y);
    }
    /* The pixels whose centres can fall inside the turned rectangle. */
    res->x1 = (lv_coord_t)floor(x1 + 1e-9);
    // The small offset absorbs rounding noise, so an edge a hair past a whole number doesn't add
    // an empty row or column. Ends are inclusive: a bottom edge at 4 gives y2 = 3.
    res->y1 = (lv_coord_t)floor(y1 + 1e-9);
    res->x2 = (lv_coord_t)ceil(x2 - 1e-9) - 1;
    res->y2 = (lv_coord_t)ceil(y2 - 1e-9) - 1;
}

void lv_draw_img(const lv_area_t* coords, const lv_area_t* clip, const void* src, const lv_draw_img_dsc_t* dsc) {
    if (!src || dsc->opa <= LV_OPA_MIN) return;
    lv_img_src_t type = lv_img_src_get_type(src);
    if (type == LV_IMG_SRC_FILE) {
        /* A decoded file draws like a variable of the decoded pixels. */
        lv_img_decoder_dsc_t dd;
        if (lv_img_decoder_open(&dd, src, dsc->recolor, dsc->frame_id) != LV_RES_OK) return;
        if (dd.img_data) {
            lv_img_dsc_t tmp;
            tmp.header = dd.header;
            // The open callback delivers true colour with alpha, whatever format the file's header
            // names.
            tmp.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
            tmp.data = dd.img_data;
            tmp.data_size = (uint32_t)dd.header.w * dd.header.h * 4;
            // The second call takes the variable path, since tmp is a descriptor and not a path;
            // this relies on the decoder leaving always_zero at 0.
            lv_draw_img(coords, clip, &tmp, dsc);
        }
        // Closed only after drawing, because tmp borrows the decoder's pixels. It also runs when
        // the decoder opened the file but gave no pixels.
        lv_img_decoder_close(&dd);
        return;
    }
    if (type != LV_IMG_SRC_VARIABLE) return;
    const lv_img_dsc_t* img = (const lv_img_dsc_t*)src;
    lv_coord_t iw = img->header.w, ih = img->header.h;
    uint32_t px = lv_img_cf_get_px_size(img->header.cf);
    if (iw == 0 || ih == 0 || px == 0 || !img->data) return;
    // A data_size of 0 means the length is not stated and skips this check. Otherwise the data
    // must cover the picture: 10 x 10 at 32 bits needs 400 bytes.
    if (img->data_size && img->data_size < (uint32_t)iw * (uint32_t)ih * px / 8) return;
    // Full turns and a zoom of 0 count as untransformed. The choice also decides tiling: img_plain
    // repeats the picture over coords, while img_transformed draws it once.
    bool plain = dsc->angle % 3600 == 0 && (dsc->zoom == LV_IMG_ZOOM_NONE || dsc->zoom == 0);
    if (plain) img_plain(coords, clip, img, dsc);
    else img_transformed(coords, clip, img, dsc);
}
