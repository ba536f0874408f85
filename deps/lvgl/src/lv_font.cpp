/* FreeType fonts with a per-font glyph cache and a fallback chain: the font's own face, then DejaVu Sans,
 * WenQuanYi Micro Hei and FontAwesome, so any text mixing Latin, CJK and symbols draws with any font. */
#include "src/lv_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Turns letters into pixels and measures text with them: FreeType draws a glyph once, and its
// 8-bit coverage is kept and reused. A query enters through lv_font_get_glyph_dsc or
// lv_font_get_glyph_bitmap, follows the font's function pointers to state_of and glyph_get, and
// reaches render only on a cache miss. Faces are shared between fonts through face_get, while
// size, style and cached glyphs belong to one font. A face remembers only one current size, so it
// must be set again before a glyph is loaded. Line breaking and measuring add up advances from the
// same queries, so they also fill the cache.
constexpr size_t GLYPH_CACHE_MAX = 4096;

struct ft_glyph {
    // Stays false when no face has the letter; such an entry is cached too, so the faces are not
    // searched again for it.
    bool ok = false;
    lv_font_glyph_dsc_t dsc{};
    std::vector<uint8_t> bmp;
};

struct ft_state {
    FT_Face face = nullptr; /* the font's own face; may be null (fallbacks only) */
    uint16_t size = 0;
    uint16_t style = 0;
    std::unordered_map<uint32_t, ft_glyph> cache;
};

/* Descriptor behind lv_font_t::dsc. */
struct ft_font_dsc {
    const char* path;
    uint16_t size;
    uint16_t style;
    ft_state* st;
};

// The library starts on first use, which lets the built-in fonts call it during static
// initialisation. A failed start is remembered as null and not retried.
FT_Library ft_lib() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

/* Faces are shared by every font using the same file; they live for the process. */
FT_Face face_get(const char* path, const void* mem, size_t mem_size) {
    static std::unordered_map<std::string, FT_Face> faces;
    if (!ft_lib()) return nullptr;
    // A memory font is keyed by its address alone, and FreeType reads from that buffer without
    // copying it. The buffer must therefore stay in place and unchanged as long as the process
    // runs.
    std::string key = mem ? "mem:" + std::to_string((uintptr_t)mem) : std::string(path ? path : "");
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    FT_Face f = nullptr;
    FT_Error err = mem ? FT_New_Memory_Face(ft_lib(), (const FT_Byte*)mem, (FT_Long)mem_size, 0, &f)
                       : FT_New_Face(ft_lib(), path ? path : "", 0, &f);
    if (err != 0) f = nullptr;
    // Failures are stored as null too, so a missing file costs one open attempt and not one per
    // glyph.
    faces[key] = f;
    return f;
}

FT_Face fallback_face(int i) {
    static const char* const paths[] = {LV_FONT_PATH_LATIN, LV_FONT_PATH_CJK, LV_FONT_PATH_SYMBOL};
    return face_get(paths[i], nullptr, 0);
}

/* The symbol strings use the newer FontAwesome code points; these differ in FontAwesome 4.7. */
uint32_t symbol_remap(uint32_t c) {
    switch (c) {
        case 0xF2ED: return 0xF1F8; /* trash */
        case 0xF304: return 0xF040; /* edit */
        case 0xF55A: return 0xF177; /* backspace */
        case 0xF7C2: return 0xF0A0; /* SD card */
        case 0xF8A2: return 0xF149; /* new line */
        default: return c;
    }
}

bool render(FT_Face face, uint32_t code, const ft_state& st, ft_glyph& g) {
    FT_UInt idx = FT_Get_Char_Index(face, code);
    // Index 0 is FreeType's missing glyph. Returning false here lets glyph_get try the next face
    // instead of drawing an empty box.
    if (idx == 0) return false;
    // Another font may have left its own size on this shared face, so the size is set for each
    // rendered glyph.
    if (FT_Set_Pixel_Sizes(face, 0, st.size) != 0) return false;
    if (FT_Load_Glyph(face, idx, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    // Both effects reshape the outline, so they must run before FT_Render_Glyph. Emboldening also
    // widens the advance, which is why the advance is read only afterwards.
    if (st.style & FT_FONT_STYLE_BOLD) FT_GlyphSlot_Embolden(slot);
    if (st.style & FT_FONT_STYLE_ITALIC) FT_GlyphSlot_Oblique(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& b = slot->bitmap;
    // The advance is in 1/64 pixel, and adding 32 rounds it to the nearest pixel: 610 (9.53 px)
    // gives 642 >> 6 = 10.
    g.dsc.adv_w = (uint16_t)((slot->advance.x + 32) >> 6);
    g.dsc.box_w = (uint16_t)b.width;
    g.dsc.box_h = (uint16_t)b.rows;
    g.dsc.ofs_x = (int16_t)slot->bitmap_left;
    // FreeType gives the height of the top edge, the descriptor wants the bottom edge: a top of 9
    // with 12 rows gives -3, three pixels below the base line.
    g.dsc.ofs_y = (int16_t)(slot->bitmap_top - (int)b.rows);
    g.dsc.bpp = 8;
    g.bmp.assign((size_t)b.width * b.rows, 0);
    for (unsigned r = 0; r < b.rows; r++) {
        // Rows are copied one at a time because pitch, the distance between rows, can differ from
        // the width. The cast keeps the product signed, as pitch may be negative.
        const uint8_t* src = b.buffer + (ptrdiff_t)r * b.pitch;
        if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Mono bitmaps hold eight pixels per byte, leftmost in the high bit: column 10 is byte
            // 1, mask 0x20. They are widened to 0 or 255 to match bpp 8.
            for (unsigned c = 0; c < b.width; c++) g.bmp[r * b.width + c] = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
        } else {
            memcpy(&g.bmp[r * b.width], src, b.width);
        }
    }
    g.ok = true;
    return true;
}

ft_glyph& glyph_get(ft_state& st, uint32_t letter) {
    auto it = st.cache.find(letter);
    if (it != st.cache.end()) return it->second;
    /* Bound the cache: a long CJK text must not grow it for ever. Only a lookup that renders a new glyph
     * clears it, so a bitmap handed out for the glyph being drawn stays valid. */
    if (st.cache.size() >= GLYPH_CACHE_MAX) st.cache.clear();
    // The entry is created before rendering, so a letter that no face has leaves a cached entry
    // with ok false. References into the map survive rehashing; only the clear above ends them.
    ft_glyph& g = st.cache[letter];
    if (st.face && render(st.face, letter, st, g)) return g;
    for (int i = 0; i < 3 && !g.ok; i++) {
        FT_Face f = fallback_face(i);
        // A face already tried as the font's own is skipped; comparing pointers is enough, since
        // face_get returns the same face for the same path. Only the symbol face gets remapped
        // code points.
        if (f && f != st.face) render(f, i == 2 ? symbol_remap(letter) : letter, st, g);
    }
    return g;
}

ft_state* state_of(const lv_font_t* font) {
    auto* d = (ft_font_dsc*)font->dsc;
    if (!d) return nullptr;
    // The state is built on the first glyph query, so a font that is never drawn has no cache. The
    // cast drops const because the descriptor is changed behind a const font.
    if (!d->st) {
        d->st = new ft_state;
        d->st->size = d->size;
        d->st->style = d->style;
        d->st->face = d->path ? face_get(d->path, nullptr, 0) : nullptr;
    }
    return d->st;
}

// The following letter is ignored, so advances carry no kerning.
bool ft_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t) {
    ft_state* st = state_of(font);
    if (!st) return false;
    ft_glyph& g = glyph_get(*st, letter);
    if (!g.ok) return false;
    *dsc = g.dsc;
    return true;
}

const uint8_t* ft_get_glyph_bitmap(const lv_font_t* font, uint32_t letter) {
    ft_state* st = state_of(font);
    if (!st) return nullptr;
    ft_glyph& g = glyph_get(*st, letter);
    // The pointer leads into the cache entry and is lost when glyph_get clears the cache. A glyph
    // with an empty box, such as a space, has no bytes to read.
    return g.ok ? g.bmp.data() : nullptr;
}

/* Line metrics of a face at a pixel size; DejaVu's proportions when the face is missing. */
void metrics(FT_Face face, uint16_t size, lv_coord_t* line_height, lv_coord_t* base_line) {
    if (face && FT_Set_Pixel_Sizes(face, 0, size) == 0) {
        long asc = (face->size->metrics.ascender + 63) >> 6;
        long desc = (-face->size->metrics.descender + 63) >> 6;
        *line_height = (lv_coord_t)(asc + desc);
        *base_line = (lv_coord_t)desc;
        return;
    }
    *line_height = (lv_coord_t)((size * 2384 + 2047) / 2048);
    *base_line = (lv_coord_t)((size * 483 + 2047) / 2048);
}

lv_font_t make_font(ft_font_dsc* d) {
    lv_font_t f;
    // Zeroing leaves fallback null, so a new font ends the chain walked by the glyph queries until
    // a caller links another.
    memset(&f, 0, sizeof(f));
    f.get_glyph_dsc = ft_get_glyph_dsc;
    f.get_glyph_bitmap = ft_get_glyph_bitmap;
    // Only the address is kept, so the descriptor must outlive the font.
    f.dsc = d;
    metrics(d->path ? face_get(d->path, nullptr, 0) : nullptr, d->size, &f.line_height, &f.base_line);
    // Position and thickness grow with the size: size 16 gives -2 and 2, size 12 gives -2 and 1.
    f.underline_position = (int8_t)-(d->size / 10 + 1);
    f.underline_thickness = (int8_t)(d->size / 14 + 1);
    return f;
}

}  // namespace

/* ---------------------------------------------------------------- built-in names */

#define LV_BUILTIN_FONT(name, path, size)                                          \
    static ft_font_dsc name##_dsc = {path, size, FT_FONT_STYLE_NORMAL, nullptr};  \
    const lv_font_t name = make_font(&name##_dsc);

// Each font's metrics are worked out during static initialisation, when its file is first opened.
// They are not computed again later.
LV_BUILTIN_FONT(lv_font_montserrat_8, LV_FONT_PATH_LATIN, 8)
LV_BUILTIN_FONT(lv_font_montserrat_10, LV_FONT_PATH_LATIN, 10)
LV_BUILTIN_FONT(lv_font_montserrat_12, LV_FONT_PATH_LATIN, 12)
LV_BUILTIN_FONT(lv_font_montserrat_14, LV_FONT_PATH_LATIN, 14)
LV_BUILTIN_FONT(lv_font_montserrat_16, LV_FONT_PATH_LATIN, 16)
LV_BUILTIN_FONT(lv_font_montserrat_18, LV_FONT_PATH_LATIN, 18)
LV_BUILTIN_FONT(lv_font_montserrat_20, LV_FONT_PATH_LATIN, 20)
LV_BUILTIN_FONT(lv_font_montserrat_22, LV_FONT_PATH_LATIN, 22)
LV_BUILTIN_FONT(lv_font_montserrat_24, LV_FONT_PATH_LATIN, 24)
LV_BUILTIN_FONT(lv_font_montserrat_26, LV_FONT_PATH_LATIN, 26)
LV_BUILTIN_FONT(lv_font_montserrat_28, LV_FONT_PATH_LATIN, 28)
LV_BUILTIN_FONT(lv_font_montserrat_30, LV_FONT_PATH_LATIN, 30)
LV_BUILTIN_FONT(lv_font_montserrat_32, LV_FONT_PATH_LATIN, 32)
LV_BUILTIN_FONT(lv_font_montserrat_36, LV_FONT_PATH_LATIN, 36)
LV_BUILTIN_FONT(lv_font_montserrat_40, LV_FONT_PATH_LATIN, 40)
LV_BUILTIN_FONT(lv_font_montserrat_48, LV_FONT_PATH_LATIN, 48)
LV_BUILTIN_FONT(ft_weimihei_unicode_12, LV_FONT_PATH_CJK, 12)
LV_BUILTIN_FONT(ft_weimihei_unicode_16, LV_FONT_PATH_CJK, 16)
LV_BUILTIN_FONT(ft_weimihei_unicode_18, LV_FONT_PATH_CJK, 18)
LV_BUILTIN_FONT(ft_weimihei_unicode_20, LV_FONT_PATH_CJK, 20)
LV_BUILTIN_FONT(ft_weimihei_unicode_30, LV_FONT_PATH_CJK, 30)

/* ---------------------------------------------------------------- FreeType API */

bool lv_freetype_init(uint16_t, uint16_t, uint32_t) { return ft_lib() != nullptr; }
// Does nothing, so faces and fonts stay usable after the call.
void lv_freetype_destroy(void) {}

bool lv_ft_font_init(lv_ft_info_t* info) {
    if (!info) return false;
    // Cleared before the checks so that every failure leaves a null font.
    info->font = nullptr;
    if (info->weight == 0 || (!info->mem && !info->name)) return false;
    FT_Face face = face_get(info->name, info->mem, info->mem_size);
    if (!face) return false;
    // The path stays null because the face is already known and may come from memory. Filling the
    // state here keeps state_of from looking for a face by path.
    auto* d = new ft_font_dsc{nullptr, info->weight, info->style, nullptr};
    d->st = new ft_state;
    d->st->face = face;
    d->st->size = info->weight;
    d->st->style = info->style;
    auto* f = new lv_font_t;
    *f = make_font(d);
    // make_font saw no path and used the default proportions, so the metrics are replaced with
    // those of the real face.
    metrics(face, info->weight, &f->line_height, &f->base_line);
    info->font = f;
    return true;
}

// Only for fonts made by lv_ft_font_init, since the built-in ones are static objects. The face is
// left alone because other fonts may share it.
void lv_ft_font_destroy(lv_font_t* font) {
    if (!font) return;
    auto* d = (ft_font_dsc*)font->dsc;
    if (d) {
        delete d->st;
        delete d;
    }
    delete font;
}

/* ---------------------------------------------------------------- glyph queries */

bool lv_font_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t next) {
    memset(dsc, 0, sizeof(*dsc));
    for (const lv_font_t* f = font; f; f = f->fallback) {
        // A font's own face and its built-in fallbacks are tried before the next font in the chain
        // is asked.
        if (f->get_glyph_dsc && f->get_glyph_dsc(f, dsc, letter, next)) return true;
    }
    return false;
}

const uint8_t* lv_font_get_glyph_bitmap(const lv_font_t* font, uint32_t letter) {
    lv_font_glyph_dsc_t d;
    for (const lv_font_t* f = font; f; f = f->fallback) {
        // The search repeats the rule of lv_font_get_glyph_dsc, so bitmap and descriptor come from
        // the same font.
        if (f->get_glyph_dsc && f->get_glyph_dsc(f, &d, letter, 0)) return f->get_glyph_bitmap(f, letter);
    }
    return nullptr;
}

uint16_t lv_font_get_glyph_width(const lv_font_t* font, uint32_t letter, uint32_t next) {
    lv_font_glyph_dsc_t d;
    if (!lv_font_get_glyph_dsc(font, &d, letter, next)) return 0;
    return d.adv_w;
}

/* ---------------------------------------------------------------- text measuring */

namespace {
/* A line may end after these; '|' parts two words as '/' does ("Avg|Hold"). */
bool is_break_char(uint32_t c) {
    return c == ' ' || c == '\t' || c == '-' || c == ',' || c == '.' || c == '/' || c == '|';
}
/* CJK text may break between any two letters. */
bool is_cjk(uint32_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF); }
}  // namespace

uint32_t _lv_txt_get_next_line(const char* txt, const lv_font_t* font, lv_coord_t letter_space,
                               lv_coord_t max_width, lv_text_flag_t flag) {
    if (!txt || txt[0] == '\0') return 0;
    // Without wrapping only a line break or the end of the text ends a line. A width of 0 still
    // wraps.
    bool wrap = !(flag & LV_TEXT_FLAG_EXPAND) && max_width < LV_COORD_MAX && max_width >= 0;
    uint32_t i = 0, last_break = 0;
    lv_coord_t w = 0;
    while (txt[i] != '\0') {
        uint32_t start = i;
        uint32_t c = _lv_txt_encoded_next(txt, &i);
        if (c == '\n' || c == '\r') {
            // A "\r\n" pair counts as one break, and the returned length includes it.
            if (c == '\r' && txt[i] == '\n') i++;
            return i;
        }
        lv_coord_t lw = lv_font_get_glyph_width(font, c, 0);
        // The first letter is taken even when it is too wide, so the result is never 0 for a
        // non-empty text and callers keep advancing.
        if (wrap && w + lw > max_width && start > 0) {
            if (c == ' ') {
                /* The space that does not fit ends the line. */
                return i;
            }
            if (is_cjk(c)) return start;
            // With letters 10 wide, no spacing and max_width 45, "ab cdef" overflows at 'd' and
            // returns 3, so the next line starts at "cdef". A word with no break before it is
            // split at the letter that overflows.
            return last_break > 0 ? last_break : start;
        }
        w += lw + letter_space;
        if (is_break_char(c) || is_cjk(c)) last_break = i;
    }
    return i;
}

lv_coord_t lv_txt_get_width(const char* txt, uint32_t length, const lv_font_t* font, lv_coord_t letter_space,
                            lv_text_flag_t) {
    if (!txt || !font) return 0;
    uint32_t i = 0;
    lv_coord_t w = 0;
    while (i < length && txt[i] != '\0') {
        uint32_t c = _lv_txt_encoded_next(txt, &i);
        if (c == '\n' || c == '\r') continue;
        w += lv_font_get_glyph_width(font, c, 0) + letter_space;
    }
    // Spacing belongs between letters only: three letters of 10 with spacing 2 add up to 36, and
    // the result is 34.
    if (w > 0) w -= letter_space;
    return w;
}

void lv_txt_get_size(lv_point_t* size_res, const char* text, const lv_font_t* font, lv_coord_t letter_space,
                     lv_coord_t line_space, lv_coord_t max_width, lv_text_flag_t flag) {
    size_res->x = 0;
    size_res->y = 0;
    if (!font) return;
    lv_coord_t lh = lv_font_get_line_height(font);
    if (!text || text[0] == '\0') {
        // Empty text still takes the height of one line.
        size_res->y = lh;
        return;
    }
    if (flag & LV_TEXT_FLAG_EXPAND) max_width = LV_COORD_MAX;
    uint32_t ofs = 0;
    uint32_t lines = 0;
    lv_coord_t w = 0;
    while (text[ofs] != '\0') {
        uint32_t n = _lv_txt_get_next_line(&text[ofs], font, letter_space, max_width, flag);
        if (n == 0) break;
        w = LV_MAX(w, lv_txt_get_width(&text[ofs], n, font, letter_space, flag));
        lines++;
        ofs += n;
    }
    /* A text ending in a new line has an empty last line. */
    if (ofs > 0 && (text[ofs - 1] == '\n' || text[ofs - 1] == '\r')) lines++;
    size_res->x = w;
    // Line spacing goes between lines only: 3 lines of 19 with spacing 4 give 57 + 8 = 65.
    size_res->y = (lv_coord_t)(lines * lh + (lines > 0 ? (lines - 1) * line_space : 0));
}
