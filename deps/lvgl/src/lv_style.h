/* Styles: lists of property values shared by objects or local to one object. */
#ifndef LV_STYLE_H
#define LV_STYLE_H

#include "src/lv_anim.h"
#include "src/lv_misc.h"

/* The name alone is enough for the pointers used here, so the font header is not needed. */
struct _lv_font_t;
extern const struct _lv_font_t lv_font_montserrat_14;

/* The union does not record which member is in use; the property number decides it, through the
   union member column of LV_STYLE_PROPS. Width goes through num, bg_color through color and
   text_font through ptr. Reading a value through another member than the one it was stored in
   gives a meaningless result. */
typedef union {
    int32_t num;
    const void* ptr;
    lv_color_t color;
} lv_style_value_t;

/* Bit flags to be combined with |: top and bottom together are 0x03. FULL is the sum of the four
   sides, 1 + 2 + 4 + 8 = 0x0F. */
typedef enum {
    LV_BORDER_SIDE_NONE = 0x00,
    LV_BORDER_SIDE_BOTTOM = 0x01,
    LV_BORDER_SIDE_TOP = 0x02,
    LV_BORDER_SIDE_LEFT = 0x04,
    LV_BORDER_SIDE_RIGHT = 0x08,
    LV_BORDER_SIDE_FULL = 0x0F,
    /* A bit outside FULL, so a test for the four sides does not include it. */
    LV_BORDER_SIDE_INTERNAL = 0x10,
} _lv_border_side_t;
/* The small integer type is what properties and setters use. In C++ two flags joined with | give
   an int, which converts to this type without a cast but would not convert to the enum. */
typedef uint8_t lv_border_side_t;

/* Bit flags as well: 0x03 asks for both lines. */
typedef enum {
    LV_TEXT_DECOR_NONE = 0x00,
    LV_TEXT_DECOR_UNDERLINE = 0x01,
    LV_TEXT_DECOR_STRIKETHROUGH = 0x02,
} _lv_text_decor_t;
typedef uint8_t lv_text_decor_t;

/* Plain alternatives numbered from 0, not flags, so they must not be joined with |. AUTO is the
   default in the property list, and the property is inherited. */
typedef enum {
    LV_TEXT_ALIGN_AUTO,
    LV_TEXT_ALIGN_LEFT,
    LV_TEXT_ALIGN_CENTER,
    LV_TEXT_ALIGN_RIGHT,
} _lv_text_align_t;
typedef uint8_t lv_text_align_t;

/* One mode at a time; NORMAL is 0 and the default. */
typedef enum {
    LV_BLEND_MODE_NORMAL,
    LV_BLEND_MODE_ADDITIVE,
    LV_BLEND_MODE_SUBTRACTIVE,
    LV_BLEND_MODE_MULTIPLY,
} _lv_blend_mode_t;
typedef uint8_t lv_blend_mode_t;

/* NONE is the default of bg_grad_dir, so setting a gradient colour alone leaves the direction at
   none. */
typedef enum { LV_GRAD_DIR_NONE, LV_GRAD_DIR_VER, LV_GRAD_DIR_HOR } _lv_grad_dir_t;
typedef uint8_t lv_grad_dir_t;

/* Inherited through base_dir, so a direction set on a parent reaches children that set none
   themselves. The default is LTR, not AUTO. */
typedef enum { LV_BASE_DIR_LTR = 0x00, LV_BASE_DIR_RTL = 0x01, LV_BASE_DIR_AUTO = 0x02 } _lv_base_dir_t;
typedef uint8_t lv_base_dir_t;

/* 32767, the largest signed 16-bit value, lies beyond half the side of any ordinary object, so one
   number can ask for fully round ends at any size. */
#define LV_RADIUS_CIRCLE 0x7FFF

/* A style holding a transition makes a state change move the listed properties (ended by 0) from the old
 * state's values to the new one's over time, after a delay: the transition of the new state's styles. */
typedef uint16_t lv_style_prop_t;
/* The descriptor owns nothing. A style's transition property holds just a pointer to it, so it
   must stay alive and unmoved while a style refers to it. */
typedef struct {
    /* Ended by 0, which is LV_STYLE_PROP_INV and so can't be mistaken for a real property. A list
       without that end would be read past its last element. */
    const lv_style_prop_t* props;
    void* user_data;
    /* Maps the progress of the animation to a value, which sets the shape of the motion, such as
       linear or easing. */
    lv_anim_path_cb_t path_xcb;
    /* Both this and the delay are in milliseconds. */
    uint32_t time;
    uint32_t delay;
} lv_style_transition_dsc_t;
/* Writes every field, so the descriptor needs no clearing beforehand. */
void lv_style_transition_dsc_init(lv_style_transition_dsc_t* tr, const lv_style_prop_t props[],
                                  lv_anim_path_cb_t path_cb, uint32_t time, uint32_t delay, void* user_data);

/*
 * Every property: P_(name, NAME, C type, union member, inherited, default value).
 * Inherited properties not set on an object are taken from its parent's main part.
 */
#define LV_STYLE_PROPS(P_)                                                                          \
    P_(width, WIDTH, lv_coord_t, num, false, LV_SIZE_CONTENT)                                       \
    P_(min_width, MIN_WIDTH, lv_coord_t, num, false, 0)                                             \
    P_(max_width, MAX_WIDTH, lv_coord_t, num, false, LV_COORD_MAX)                                  \
    P_(height, HEIGHT, lv_coord_t, num, false, LV_SIZE_CONTENT)                                     \
    P_(min_height, MIN_HEIGHT, lv_coord_t, num, false, 0)                                           \
    P_(max_height, MAX_HEIGHT, lv_coord_t, num, false, LV_COORD_MAX)                                \
    P_(x, X, lv_coord_t, num, false, 0)                                                             \
    P_(y, Y, lv_coord_t, num, false, 0)                                                             \
    P_(align, ALIGN, lv_align_t, num, false, LV_ALIGN_DEFAULT)                                      \
    P_(transform_width, TRANSFORM_WIDTH, lv_coord_t, num, false, 0)                                 \
    P_(transform_height, TRANSFORM_HEIGHT, lv_coord_t, num, false, 0)                               \
    P_(translate_x, TRANSLATE_X, lv_coord_t, num, false, 0)                                         \
    P_(translate_y, TRANSLATE_Y, lv_coord_t, num, false, 0)                                         \
    P_(transform_zoom, TRANSFORM_ZOOM, lv_coord_t, num, false, 256)                                 \
    P_(transform_angle, TRANSFORM_ANGLE, lv_coord_t, num, false, 0)                                 \
    P_(pad_top, PAD_TOP, lv_coord_t, num, false, 0)                                                 \
    P_(pad_bottom, PAD_BOTTOM, lv_coord_t, num, false, 0)                                           \
    P_(pad_left, PAD_LEFT, lv_coord_t, num, false, 0)                                               \
    P_(pad_right, PAD_RIGHT, lv_coord_t, num, false, 0)                                             \
    P_(pad_row, PAD_ROW, lv_coord_t, num, false, 0)                                                 \
    P_(pad_column, PAD_COLUMN, lv_coord_t, num, false, 0)                                           \
    P_(bg_color, BG_COLOR, lv_color_t, color, false, lv_color_white())                              \
    P_(bg_opa, BG_OPA, lv_opa_t, num, false, LV_OPA_TRANSP)                                         \
    P_(bg_grad_color, BG_GRAD_COLOR, lv_color_t, color, false, lv_color_black())                    \
    P_(bg_grad_dir, BG_GRAD_DIR, lv_grad_dir_t, num, false, LV_GRAD_DIR_NONE)                       \
    P_(bg_main_stop, BG_MAIN_STOP, lv_coord_t, num, false, 0)                                       \
    P_(bg_grad_stop, BG_GRAD_STOP, lv_coord_t, num, false, 255)                                     \
    P_(bg_img_src, BG_IMG_SRC, const void*, ptr, false, nullptr)                                    \
    P_(bg_img_opa, BG_IMG_OPA, lv_opa_t, num, false, LV_OPA_COVER)                                  \
    P_(bg_img_recolor, BG_IMG_RECOLOR, lv_color_t, color, false, lv_color_black())                  \
    P_(bg_img_recolor_opa, BG_IMG_RECOLOR_OPA, lv_opa_t, num, false, LV_OPA_TRANSP)                 \
    P_(bg_img_tiled, BG_IMG_TILED, bool, num, false, false)                                         \
    P_(border_color, BORDER_COLOR, lv_color_t, color, false, lv_color_black())                      \
    P_(border_opa, BORDER_OPA, lv_opa_t, num, false, LV_OPA_COVER)                                  \
    P_(border_width, BORDER_WIDTH, lv_coord_t, num, false, 0)                                       \
    P_(border_side, BORDER_SIDE, lv_border_side_t, num, false, LV_BORDER_SIDE_FULL)                 \
    P_(border_post, BORDER_POST, bool, num, false, false)                                           \
    P_(outline_width, OUTLINE_WIDTH, lv_coord_t, num, false, 0)                                     \
    P_(outline_color, OUTLINE_COLOR, lv_color_t, color, false, lv_color_black())                    \
    P_(outline_opa, OUTLINE_OPA, lv_opa_t, num, false, LV_OPA_COVER)                                \
    P_(outline_pad, OUTLINE_PAD, lv_coord_t, num, false, 0)                                         \
    P_(shadow_width, SHADOW_WIDTH, lv_coord_t, num, false, 0)                                       \
    P_(shadow_ofs_x, SHADOW_OFS_X, lv_coord_t, num, false, 0)                                       \
    P_(shadow_ofs_y, SHADOW_OFS_Y, lv_coord_t, num, false, 0)                                       \
    P_(shadow_spread, SHADOW_SPREAD, lv_coord_t, num, false, 0)                                     \
    P_(shadow_color, SHADOW_COLOR, lv_color_t, color, false, lv_color_black())                      \
    P_(shadow_opa, SHADOW_OPA, lv_opa_t, num, false, LV_OPA_COVER)                                  \
    P_(img_opa, IMG_OPA, lv_opa_t, num, false, LV_OPA_COVER)                                        \
    P_(img_recolor, IMG_RECOLOR, lv_color_t, color, false, lv_color_black())                        \
    P_(img_recolor_opa, IMG_RECOLOR_OPA, lv_opa_t, num, false, LV_OPA_TRANSP)                       \
    P_(line_width, LINE_WIDTH, lv_coord_t, num, false, 0)                                           \
    P_(line_dash_width, LINE_DASH_WIDTH, lv_coord_t, num, false, 0)                                 \
    P_(line_dash_gap, LINE_DASH_GAP, lv_coord_t, num, false, 0)                                     \
    P_(line_rounded, LINE_ROUNDED, bool, num, false, false)                                         \
    P_(line_color, LINE_COLOR, lv_color_t, color, false, lv_color_black())                          \
    P_(line_opa, LINE_OPA, lv_opa_t, num, false, LV_OPA_COVER)                                      \
    P_(arc_width, ARC_WIDTH, lv_coord_t, num, false, 0)                                             \
    P_(arc_rounded, ARC_ROUNDED, bool, num, false, false)                                           \
    P_(arc_color, ARC_COLOR, lv_color_t, color, false, lv_color_black())                            \
    P_(arc_opa, ARC_OPA, lv_opa_t, num, false, LV_OPA_COVER)                                        \
    P_(arc_img_src, ARC_IMG_SRC, const void*, ptr, false, nullptr)                                  \
    P_(text_color, TEXT_COLOR, lv_color_t, color, true, lv_color_black())                           \
    P_(text_opa, TEXT_OPA, lv_opa_t, num, true, LV_OPA_COVER)                                       \
    P_(text_font, TEXT_FONT, const struct _lv_font_t*, ptr, true, LV_FONT_DEFAULT)                  \
    P_(text_letter_space, TEXT_LETTER_SPACE, lv_coord_t, num, true, 0)                              \
    P_(text_line_space, TEXT_LINE_SPACE, lv_coord_t, num, true, 0)                                  \
    P_(text_decor, TEXT_DECOR, lv_text_decor_t, num, true, LV_TEXT_DECOR_NONE)                      \
    P_(text_align, TEXT_ALIGN, lv_text_align_t, num, true, LV_TEXT_ALIGN_AUTO)                      \
    P_(radius, RADIUS, lv_coord_t, num, false, 0)                                                   \
    P_(clip_corner, CLIP_CORNER, bool, num, false, false)                                           \
    P_(opa, OPA, lv_opa_t, num, false, LV_OPA_COVER)                                                 \
    P_(color_filter_dsc, COLOR_FILTER_DSC, const lv_color_filter_dsc_t*, ptr, false, nullptr)       \
    P_(color_filter_opa, COLOR_FILTER_OPA, lv_opa_t, num, false, LV_OPA_TRANSP)                     \
    P_(anim_time, ANIM_TIME, uint32_t, num, false, 0)                                               \
    P_(anim_speed, ANIM_SPEED, uint32_t, num, false, 0)                                             \
    P_(transition, TRANSITION, const lv_style_transition_dsc_t*, ptr, false, nullptr)               \
    P_(blend_mode, BLEND_MODE, lv_blend_mode_t, num, false, LV_BLEND_MODE_NORMAL)                   \
    P_(layout, LAYOUT, uint16_t, num, false, 0)                                                     \
    P_(base_dir, BASE_DIR, lv_base_dir_t, num, true, LV_BASE_DIR_LTR)                               \
    P_(flex_flow, FLEX_FLOW, lv_flex_flow_t, num, false, LV_FLEX_FLOW_ROW)                          \
    P_(flex_main_place, FLEX_MAIN_PLACE, lv_flex_align_t, num, false, LV_FLEX_ALIGN_START)          \
    P_(flex_cross_place, FLEX_CROSS_PLACE, lv_flex_align_t, num, false, LV_FLEX_ALIGN_START)        \
    P_(flex_track_place, FLEX_TRACK_PLACE, lv_flex_align_t, num, false, LV_FLEX_ALIGN_START)        \
    P_(flex_grow, FLEX_GROW, uint8_t, num, false, 0)                                                \
    P_(grid_column_dsc_array, GRID_COLUMN_DSC_ARRAY, const lv_coord_t*, ptr, false, nullptr)        \
    P_(grid_column_align, GRID_COLUMN_ALIGN, lv_grid_align_t, num, false, LV_GRID_ALIGN_START)      \
    P_(grid_row_dsc_array, GRID_ROW_DSC_ARRAY, const lv_coord_t*, ptr, false, nullptr)              \
    P_(grid_row_align, GRID_ROW_ALIGN, lv_grid_align_t, num, false, LV_GRID_ALIGN_START)            \
    P_(grid_cell_column_pos, GRID_CELL_COLUMN_POS, lv_coord_t, num, false, 0)                       \
    P_(grid_cell_x_align, GRID_CELL_X_ALIGN, lv_grid_align_t, num, false, LV_GRID_ALIGN_START)      \
    P_(grid_cell_column_span, GRID_CELL_COLUMN_SPAN, lv_coord_t, num, false, 1)                     \
    P_(grid_cell_row_pos, GRID_CELL_ROW_POS, lv_coord_t, num, false, 0)                             \
    P_(grid_cell_y_align, GRID_CELL_Y_ALIGN, lv_grid_align_t, num, false, LV_GRID_ALIGN_START)      \
    P_(grid_cell_row_span, GRID_CELL_ROW_SPAN, lv_coord_t, num, false, 1)

/* Layout enumerations used by the property list. */
#define _LV_FLEX_COLUMN (1 << 0)
/* Modifier bits that are added to a base direction. The property list above already uses the flow
   names, but a macro body is not looked at until it is expanded, and that first happens further
   down, after these types. */
#define _LV_FLEX_WRAP (1 << 2)
#define _LV_FLEX_REVERSE (1 << 3)
/* Each flow is a direction plus modifiers, so code can test one bit instead of comparing with
   every name. Row is the absence of the column bit. Column, wrapped and reversed, is 1 | 4 | 8 =
   13. */
typedef enum {
    LV_FLEX_FLOW_ROW = 0x00,
    LV_FLEX_FLOW_COLUMN = _LV_FLEX_COLUMN,
    LV_FLEX_FLOW_ROW_WRAP = LV_FLEX_FLOW_ROW | _LV_FLEX_WRAP,
    LV_FLEX_FLOW_ROW_REVERSE = LV_FLEX_FLOW_ROW | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_ROW_WRAP_REVERSE = LV_FLEX_FLOW_ROW | _LV_FLEX_WRAP | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_COLUMN_WRAP = LV_FLEX_FLOW_COLUMN | _LV_FLEX_WRAP,
    LV_FLEX_FLOW_COLUMN_REVERSE = LV_FLEX_FLOW_COLUMN | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_COLUMN_WRAP_REVERSE = LV_FLEX_FLOW_COLUMN | _LV_FLEX_WRAP | _LV_FLEX_REVERSE,
} lv_flex_flow_t;

/* START is 0 and the default for all three flex placements. END is 1 and CENTER is 2 here, the
   other way round from the grid enum below, so values of the two must not be mixed. */
typedef enum {
    LV_FLEX_ALIGN_START,
    LV_FLEX_ALIGN_END,
    LV_FLEX_ALIGN_CENTER,
    LV_FLEX_ALIGN_SPACE_EVENLY,
    LV_FLEX_ALIGN_SPACE_AROUND,
    LV_FLEX_ALIGN_SPACE_BETWEEN,
} lv_flex_align_t;

/* STRETCH sits in the middle of the list and exists only for grids, so the spacing values also
   differ in number from the flex ones. */
typedef enum {
    LV_GRID_ALIGN_START,
    LV_GRID_ALIGN_CENTER,
    LV_GRID_ALIGN_END,
    LV_GRID_ALIGN_STRETCH,
    LV_GRID_ALIGN_SPACE_EVENLY,
    LV_GRID_ALIGN_SPACE_AROUND,
    LV_GRID_ALIGN_SPACE_BETWEEN,
} lv_grid_align_t;

/* Shares of free space are coded as sizes just below LV_COORD_MAX, so one array can mix them with
   pixel sizes. LV_GRID_FR(1) is LV_COORD_MAX - 99. Usable shares run from 1 to 99: 0 would fall
   outside the range tested by _LV_GRID_IS_FR, and 100 would equal LV_GRID_TEMPLATE_LAST. */
#define LV_GRID_FR(x) (LV_COORD_MAX - 100 + x)
/* Two below the smallest share, so _LV_GRID_IS_FR is false for it. */
#define LV_GRID_CONTENT (LV_COORD_MAX - 101)
/* Marks the end of a column or row array; each array needs it, as no length is stored beside the
   pointer. */
#define LV_GRID_TEMPLATE_LAST (LV_COORD_MAX)
/* Both bounds are strict: the lower one shuts out a share of 0, the upper one the end mark. The
   argument is evaluated twice, so it must have no side effects. */
#define _LV_GRID_IS_FR(x) ((x) > LV_COORD_MAX - 100 && (x) < LV_COORD_MAX)
/* Undoes LV_GRID_FR: LV_COORD_MAX - 97 gives 3. The result means something only where
   _LV_GRID_IS_FR holds. */
#define _LV_GRID_GET_FR(x) ((x) - (LV_COORD_MAX - 100))

/* Values for the layout property, whose default of 0 is NONE; flex and grid properties alone do
   not change it. */
enum { LV_LAYOUT_NONE = 0, LV_LAYOUT_FLEX = 1, LV_LAYOUT_GRID = 2 };

/* Property numbers follow the order of LV_STYLE_PROPS from 1: WIDTH is 1, MIN_WIDTH 2, MAX_WIDTH
   3, HEIGHT 4. Inserting a row shifts all later numbers, so code that uses them must be compiled
   again, and numbers should not be stored outside the program. */
enum {
    /* Stays 0 and belongs to no property, which lets it end the property list of a transition. */
    LV_STYLE_PROP_INV = 0,
#define LV_STYLE_ENUM_(n, N, T, F, I, D) LV_STYLE_##N,
    /* One enumerator per row. The name that follows the list is therefore one more than the
       highest property number, and can serve as an exclusive bound. */
    LV_STYLE_PROPS(LV_STYLE_ENUM_)
#undef LV_STYLE_ENUM_
    _LV_STYLE_LAST_BUILT_IN_PROP,
};

/* The property number travels with the value, so the position in the array means nothing and
   entries may be moved, as lv_style_remove_prop does. */
typedef struct {
    lv_style_prop_t prop;
    lv_style_value_t value;
} lv_style_entry_t;

/* A style: a small array of property values, owned by the style. */
typedef struct {
    /* Null until the first property is set. Assigning one style to another copies just this
       pointer; both would then share the array, and resetting both would free it twice. */
    lv_style_entry_t* props;
    /* Entries in use; those from here up to cap hold no valid data. */
    uint16_t prop_cnt;
    /* Entries allocated, never below prop_cnt. Removing a property does not lower it; a reset
       returns it to 0. */
    uint16_t cap;
} lv_style_t;

/* Has to come first for a style with indeterminate contents, such as a local variable, because the
   other functions read its count and pointer. */
void lv_style_init(lv_style_t* style);
/* Frees the values and leaves an empty style. */
void lv_style_reset(lv_style_t* style);
/* There is no result to check: if memory runs out, a new property is silently not stored, while
   replacing an existing one needs no memory and can't fail that way. */
void lv_style_set_prop(lv_style_t* style, lv_style_prop_t prop, lv_style_value_t value);
/* LV_RES_INV says the style does not set the property, which differs from setting it to its
   default. This lets a caller go on to another style. */
lv_res_t lv_style_get_prop(const lv_style_t* style, lv_style_prop_t prop, lv_style_value_t* value);
/* Returns false if the property was not set. Afterwards the style has no value for it, rather than
   the default. */
bool lv_style_remove_prop(lv_style_t* style, lv_style_prop_t prop);
/* Looks at the count alone: a style emptied by removals reports true while still holding its
   array, which lv_style_reset frees. */
bool lv_style_is_empty(const lv_style_t* style);
/* Takes the last column of the property list. A number outside the list gives an all-zero value. */
lv_style_value_t lv_style_prop_get_default(lv_style_prop_t prop);
/* True for the text properties and base_dir; false for the rest and for numbers outside the list. */
bool lv_style_prop_is_inherited(lv_style_prop_t prop);

/* Turns a row into a typed setter: lv_style_set_width(&s, 50) stores 50 in num under
   LV_STYLE_WIDTH. The C type column lets the compiler check the argument, and the member column
   keeps the value in the right part of the union. A new row thus gains its number, setter, default
   and inheritance together. */
#define LV_STYLE_SETTER_(n, N, T, F, I, D)                            \
    static inline void lv_style_set_##n(lv_style_t* style, T value) { \
        lv_style_value_t v;                                           \
        memset(&v, 0, sizeof(v));                                     \
        v.F = value;                                                  \
        lv_style_set_prop(style, LV_STYLE_##N, v);                    \
    }
/* Must stay below the enumerations and the declaration of lv_style_set_prop, since the generated
   bodies use them. */
LV_STYLE_PROPS(LV_STYLE_SETTER_)
#undef LV_STYLE_SETTER_

static inline void lv_style_set_pad_all(lv_style_t* s, lv_coord_t v) {
    /* Four separate properties are stored, so a later call for one side replaces that side alone.
       The gaps between children are not touched; lv_style_set_pad_gap sets those. */
    lv_style_set_pad_left(s, v);
    lv_style_set_pad_right(s, v);
    lv_style_set_pad_top(s, v);
    lv_style_set_pad_bottom(s, v);
}
static inline void lv_style_set_pad_hor(lv_style_t* s, lv_coord_t v) {
    lv_style_set_pad_left(s, v);
    lv_style_set_pad_right(s, v);
}
static inline void lv_style_set_pad_ver(lv_style_t* s, lv_coord_t v) {
    lv_style_set_pad_top(s, v);
    lv_style_set_pad_bottom(s, v);
}
static inline void lv_style_set_pad_gap(lv_style_t* s, lv_coord_t v) {
    /* Space between children in a layout, not at the edges: pad_row separates rows and pad_column
       separates columns. */
    lv_style_set_pad_row(s, v);
    lv_style_set_pad_column(s, v);
}
static inline void lv_style_set_size(lv_style_t* s, lv_coord_t v) {
    /* One value for both sides, which makes a square; for other shapes call the width and height
       setters separately. */
    lv_style_set_width(s, v);
    lv_style_set_height(s, v);
}

#endif
