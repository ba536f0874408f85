/* The base object: tree, classes, flags, states, parts, events, styles, positions, layouts, scrolling. */
#ifndef LV_OBJ_H
#define LV_OBJ_H

#include "src/lv_font.h"
#include "src/lv_misc.h"
#include "src/lv_style.h"

/* Declares the object every widget is built on, with its class tables, events, styles, layout,
   scrolling and focus groups. A widget is described by a const class table; creating one allocates
   the instance, links it to its parent and then runs the constructors from base to derived.
   Afterwards input, drawing and tree changes reach it as events, which pass through its callbacks
   and class handler and may bubble to the parent. Styles are looked up by a selector that packs a
   part and a state into one number. The tree, the styles and the layout scratch all share
   lv_obj_t, so changes should go through the functions here, which keep layout and redraw marks up
   to date. */
struct _lv_obj_t;
struct _lv_group_t;
struct _lv_indev_t;
struct _lv_disp_t;
typedef struct _lv_obj_t lv_obj_t;

/* ---------------------------------------------------------------- states and parts */

typedef uint16_t lv_state_t;
/* States are single bits and can be combined, and DEFAULT is the absence of all of them. They must
   fit in 16 bits, because a style selector keeps the part directly above them. */
enum {
    LV_STATE_DEFAULT = 0x0000,
    LV_STATE_CHECKED = 0x0001,
    LV_STATE_FOCUSED = 0x0002,
    /* Set along with FOCUSED when the focus came from a keypad or encoder, and cleared with it on
       DEFOCUSED. */
    LV_STATE_FOCUS_KEY = 0x0004,
    LV_STATE_EDITED = 0x0008,
    LV_STATE_HOVERED = 0x0010,
    LV_STATE_PRESSED = 0x0020,
    LV_STATE_SCROLLED = 0x0040,
    /* Adding this bit removes FOCUSED, EDITED and PRESSED, and keeps input events other than
       DEFOCUSED away from the object. */
    LV_STATE_DISABLED = 0x0080,
    LV_STATE_USER_1 = 0x1000,
    LV_STATE_USER_2 = 0x2000,
    LV_STATE_USER_3 = 0x4000,
    LV_STATE_USER_4 = 0x8000,
    LV_STATE_ANY = 0xFFFF,
};

typedef uint32_t lv_part_t;
/* Parts are numbers, not bits: they count up in steps of 0x010000 and must not be or'ed together.
   KNOB (0x030000), for one, equals SCROLLBAR | INDICATOR. */
enum {
    LV_PART_MAIN = 0x000000,
    LV_PART_SCROLLBAR = 0x010000,
    LV_PART_INDICATOR = 0x020000,
    LV_PART_KNOB = 0x030000,
    LV_PART_SELECTED = 0x040000,
    LV_PART_ITEMS = 0x050000,
    LV_PART_TICKS = 0x060000,
    LV_PART_CURSOR = 0x070000,
    /* Widgets with further parts number them from here, below LV_PART_ANY. */
    LV_PART_CUSTOM_FIRST = 0x080000,
    LV_PART_ANY = 0x0F0000,
};

/* A part or'ed with a state. */
typedef uint32_t lv_style_selector_t;
/* Splits off the upper half: a selector of 0x020020 gives 0x020000, the indicator. */
static inline lv_part_t lv_obj_style_get_selector_part(lv_style_selector_t s) { return s & 0xFF0000; }
/* The lower 16 bits: the same 0x020020 gives 0x0020, pressed. */
static inline lv_state_t lv_obj_style_get_selector_state(lv_style_selector_t s) { return (lv_state_t)(s & 0xFFFF); }

/* ---------------------------------------------------------------- flags */

typedef uint32_t lv_obj_flag_t;
/* One bit per flag, so they can be combined freely in one call. Changes go through lv_obj_add_flag
   and lv_obj_clear_flag, which also mark layout and redraw where a flag calls for it. */
enum {
    LV_OBJ_FLAG_HIDDEN = (1L << 0),
    LV_OBJ_FLAG_CLICKABLE = (1L << 1),
    LV_OBJ_FLAG_CLICK_FOCUSABLE = (1L << 2),
    /* Makes the base handler toggle CHECKED on release, set or clear it by arrow keys, and send
       VALUE_CHANGED. */
    LV_OBJ_FLAG_CHECKABLE = (1L << 3),
    LV_OBJ_FLAG_SCROLLABLE = (1L << 4),
    LV_OBJ_FLAG_SCROLL_ELASTIC = (1L << 5),
    LV_OBJ_FLAG_SCROLL_MOMENTUM = (1L << 6),
    LV_OBJ_FLAG_SCROLL_ONE = (1L << 7),
    LV_OBJ_FLAG_SCROLL_CHAIN_HOR = (1L << 8),
    LV_OBJ_FLAG_SCROLL_CHAIN_VER = (1L << 9),
    /* Two bits together, 0x300. lv_obj_has_flag with this value is true only when both directions
       are chained. */
    LV_OBJ_FLAG_SCROLL_CHAIN = (LV_OBJ_FLAG_SCROLL_CHAIN_HOR | LV_OBJ_FLAG_SCROLL_CHAIN_VER),
    LV_OBJ_FLAG_SCROLL_ON_FOCUS = (1L << 10),
    LV_OBJ_FLAG_SCROLL_WITH_ARROW = (1L << 11),
    LV_OBJ_FLAG_SNAPPABLE = (1L << 12),
    LV_OBJ_FLAG_PRESS_LOCK = (1L << 13),
    /* Lets events go on to the parent after the object has handled them, for the codes that may
       bubble at all. */
    LV_OBJ_FLAG_EVENT_BUBBLE = (1L << 14),
    LV_OBJ_FLAG_GESTURE_BUBBLE = (1L << 15),
    LV_OBJ_FLAG_ADV_HITTEST = (1L << 16),
    LV_OBJ_FLAG_IGNORE_LAYOUT = (1L << 17),
    LV_OBJ_FLAG_FLOATING = (1L << 18),
    LV_OBJ_FLAG_OVERFLOW_VISIBLE = (1L << 19),
    /* Adding or clearing either of the two layout bits marks the layout dirty, as IGNORE_LAYOUT
       and FLOATING do. */
    LV_OBJ_FLAG_LAYOUT_1 = (1L << 23),
    LV_OBJ_FLAG_LAYOUT_2 = (1L << 24),
    LV_OBJ_FLAG_WIDGET_1 = (1L << 25),
    LV_OBJ_FLAG_WIDGET_2 = (1L << 26),
    LV_OBJ_FLAG_USER_1 = (1L << 27),
    LV_OBJ_FLAG_USER_2 = (1L << 28),
    LV_OBJ_FLAG_USER_3 = (1L << 29),
    LV_OBJ_FLAG_USER_4 = (1L << 30),
};

/* ---------------------------------------------------------------- events */

typedef enum {
    /* Zero is used as a filter that matches every code; it is not meant to be sent. */
    LV_EVENT_ALL = 0,
    /* From here to LV_EVENT_LEAVE come the input events. A new one must also be added to
       _lv_obj_is_input_event, which names them one by one. */
    LV_EVENT_PRESSED,
    LV_EVENT_PRESSING,
    LV_EVENT_PRESS_LOST,
    LV_EVENT_SHORT_CLICKED,
    LV_EVENT_LONG_PRESSED,
    LV_EVENT_LONG_PRESSED_REPEAT,
    LV_EVENT_CLICKED,
    LV_EVENT_RELEASED,
    LV_EVENT_SCROLL_BEGIN,
    LV_EVENT_SCROLL_END,
    LV_EVENT_SCROLL,
    LV_EVENT_GESTURE,
    LV_EVENT_KEY,
    LV_EVENT_FOCUSED,
    LV_EVENT_DEFOCUSED,
    LV_EVENT_LEAVE,
    /* From here to DRAW_PART_END the events ask or tell one object something about itself, so they
       do not bubble. */
    LV_EVENT_HIT_TEST,
    LV_EVENT_COVER_CHECK,
    LV_EVENT_REFR_EXT_DRAW_SIZE,
    LV_EVENT_DRAW_MAIN_BEGIN,
    LV_EVENT_DRAW_MAIN,
    LV_EVENT_DRAW_MAIN_END,
    LV_EVENT_DRAW_POST_BEGIN,
    LV_EVENT_DRAW_POST,
    LV_EVENT_DRAW_POST_END,
    LV_EVENT_DRAW_PART_BEGIN,
    LV_EVENT_DRAW_PART_END,
    /* Not an input event, so it is delivered even to a disabled object, and it bubbles if the flag
       allows it. */
    LV_EVENT_VALUE_CHANGED,
    LV_EVENT_INSERT,
    LV_EVENT_REFRESH,
    LV_EVENT_READY,
    LV_EVENT_CANCEL,
    /* Arrives before the object is taken apart: children, styles and user data can still be read
       in the handler. */
    LV_EVENT_DELETE,
    /* Sent to the parent when a child is created, deleted, reordered or given another parent. The
       parameter is the child, or null after a deletion. */
    LV_EVENT_CHILD_CHANGED,
    LV_EVENT_CHILD_CREATED,
    LV_EVENT_CHILD_DELETED,
    LV_EVENT_SCREEN_UNLOAD_START,
    LV_EVENT_SCREEN_LOAD_START,
    LV_EVENT_SCREEN_LOADED,
    LV_EVENT_SCREEN_UNLOADED,
    LV_EVENT_SIZE_CHANGED,
    LV_EVENT_STYLE_CHANGED,
    LV_EVENT_LAYOUT_CHANGED,
    LV_EVENT_GET_SELF_SIZE,
    /* Not an event but the end of the built-in codes; lv_event_register_id counts on from it, so
       its first result is 46. */
    _LV_EVENT_LAST,
    /* A marker bit to or into a callback's filter, which makes the callback run before the class
       handler. Event codes must stay below 0x80 to leave this bit free. */
    LV_EVENT_PREPROCESS = 0x80,
} lv_event_code_t;

/* One event on its way. It lives on the stack of lv_event_send, so a handler must not keep the
   pointer after returning. */
typedef struct _lv_event_t {
    /* The object the event was sent to. It stays the same while the event bubbles. */
    lv_obj_t* target;
    /* The object whose handlers are running now, which becomes the parent at each bubbling step. */
    lv_obj_t* current_target;
    lv_event_code_t code;
    /* Overwritten before each callback with the data that callback was registered with. */
    void* user_data;
    /* Its meaning depends on the code: a clip area for drawing, a key code for KEY, a size to fill
       in for the measuring events. The pointer is only borrowed. */
    void* param;
    /* The event that was in progress when this one was sent. Deletion follows this chain to mark
       all events of the lost object. */
    struct _lv_event_t* prev;
    uint8_t deleted : 1;
    /* Ends the handling altogether: later callbacks and the class handler are skipped, and the
       event does not bubble either. */
    uint8_t stop_processing : 1;
    /* Milder than stop_processing: the object's remaining handlers still run, only the parents do
       not see the event. */
    uint8_t stop_bubbling : 1;
} lv_event_t;

typedef void (*lv_event_cb_t)(lv_event_t* e);

/* One registered callback. The object keeps these in a single array that is moved when it grows,
   and frees it in its destructor; user_data stays with the caller. */
typedef struct {
    lv_event_cb_t cb;
    void* user_data;
    /* A single code or LV_EVENT_ALL, optionally or'ed with LV_EVENT_PREPROCESS. */
    lv_event_code_t filter;
} lv_event_dsc_t;

/* Returns LV_RES_INV when the object was deleted while handling the event. */
lv_res_t lv_event_send(lv_obj_t* obj, lv_event_code_t event_code, void* param);
/* Callbacks run in the order they were added. The result is null when memory runs out, and the
   existing list is then unchanged. */
lv_event_dsc_t* lv_obj_add_event_cb(lv_obj_t* obj, lv_event_cb_t event_cb, lv_event_code_t filter, void* user_data);
bool lv_obj_remove_event_cb(lv_obj_t* obj, lv_event_cb_t event_cb);
bool lv_obj_remove_event_cb_with_user_data(lv_obj_t* obj, lv_event_cb_t event_cb, const void* user_data);
bool lv_obj_remove_event_dsc(lv_obj_t* obj, lv_event_dsc_t* event_dsc);
/* Gives the data of the first entry with this callback, or null if there is none. */
void* lv_obj_get_event_user_data(lv_obj_t* obj, lv_event_cb_t event_cb);
lv_obj_t* lv_event_get_target(lv_event_t* e);
lv_obj_t* lv_event_get_current_target(lv_event_t* e);
lv_event_code_t lv_event_get_code(lv_event_t* e);
void* lv_event_get_param(lv_event_t* e);
void* lv_event_get_user_data(lv_event_t* e);
void lv_event_stop_bubbling(lv_event_t* e);
void lv_event_stop_processing(lv_event_t* e);
struct _lv_indev_t* lv_event_get_indev(lv_event_t* e);
/* The key of LV_EVENT_KEY, else 0. */
uint32_t lv_event_get_key(lv_event_t* e);
/* The clip area of the draw events: drawing inside the handler stays in it. */
const lv_area_t* lv_event_get_clip_area(lv_event_t* e);
/* Can only raise the value, and does nothing for events other than REFR_EXT_DRAW_SIZE. */
void lv_event_set_ext_draw_size(lv_event_t* e, lv_coord_t size);
/* The point to write the content size into during GET_SELF_SIZE; null for any other event. */
lv_point_t* lv_event_get_self_size_info(lv_event_t* e);
uint32_t lv_event_register_id(void);

/* ---------------------------------------------------------------- classes */

typedef enum {
    /* Zero on purpose of the walk: a class table that leaves the field out inherits the answer of
       its base class. */
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_EDITABLE_FALSE,
} lv_obj_class_editable_t;

typedef enum {
    /* The first value is 0 here as well, so an omitted field inherits. */
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
} lv_obj_class_group_def_t;

/* A widget class: a const table whose instance struct embeds its ancestor's struct first. */
typedef struct _lv_obj_class_t {
    /* Null only at the root. All searches for handlers and inherited settings follow this link
       until they meet null. */
    const struct _lv_obj_class_t* base_class;
    /* Called after the constructors of all base classes, on memory that was zeroed. */
    void (*constructor_cb)(const struct _lv_obj_class_t* class_p, lv_obj_t* obj);
    /* Called before those of the base classes, when the children are already deleted. It frees
       only what its own class added. */
    void (*destructor_cb)(const struct _lv_obj_class_t* class_p, lv_obj_t* obj);
    void* user_data;
    /* May be null, in which case the nearest ancestor's handler is used. A handler that wants the
       inherited behaviour has to call lv_obj_event_base itself. */
    void (*event_cb)(const struct _lv_obj_class_t* class_p, lv_event_t* e);
    lv_coord_t width_def;
    lv_coord_t height_def;
    /* Two bits are enough for the three values of the enum. */
    uint32_t editable : 2;
    uint32_t group_def : 2;
    /* Size of the full instance struct including the embedded ancestors, at most 65535 bytes in 16
       bits. Sizes below that of lv_obj_t are raised when the object is allocated. */
    uint32_t instance_size : 16;
} lv_obj_class_t;

/* Allocates an instance of class_p under parent; lv_obj_class_init_obj then runs the constructors. */
lv_obj_t* lv_obj_class_create_obj(const lv_obj_class_t* class_p, lv_obj_t* parent);
/* Must be called once for each object that lv_obj_class_create_obj returns; until then no theme,
   constructor or style refresh has run. Null is ignored. */
void lv_obj_class_init_obj(lv_obj_t* obj);
/* Both steps at once: what a widget's create function does. */
lv_obj_t* _lv_obj_create_with_class(const lv_obj_class_t* class_p, lv_obj_t* parent);
/* Runs the event handler of class_p's nearest ancestor that has one; widgets call it first. */
lv_res_t lv_obj_event_base(const lv_obj_class_t* class_p, lv_event_t* e);
bool lv_obj_is_editable(lv_obj_t* obj);
bool lv_obj_is_group_def(lv_obj_t* obj);

/* The root class, for use as base_class in widget tables. */
extern const lv_obj_class_t lv_obj_class;

/* ---------------------------------------------------------------- the object */

typedef struct {
    /* Freed with the object when is_local or is_trans is set. Otherwise it belongs to the caller
       and must outlive its use here. */
    lv_style_t* style;
    /* Wide enough for part and state: LV_PART_ANY | LV_STATE_ANY is 0x0FFFFF, which needs 20 bits. */
    uint32_t selector : 24;
    uint32_t is_local : 1;
    uint32_t is_trans : 1; /* the object's own style that holds the values of running transitions */
} _lv_obj_style_t;

typedef enum {
    LV_SCROLLBAR_MODE_OFF,
    LV_SCROLLBAR_MODE_ON,
    LV_SCROLLBAR_MODE_ACTIVE,
    LV_SCROLLBAR_MODE_AUTO,
} lv_scrollbar_mode_t;

typedef enum {
    /* NONE is 0, so a zeroed new object does not snap. */
    LV_SCROLL_SNAP_NONE,
    LV_SCROLL_SNAP_START,
    LV_SCROLL_SNAP_END,
    LV_SCROLL_SNAP_CENTER,
} lv_scroll_snap_t;


/* Inputs of one measurement of an object by the layout pass (lv_obj_pos.cpp): the content size of its parent
 * and the width and height its parent's layout imposes (-1: none, the object's own size rules). */
typedef struct {
    lv_coord_t pcw, pch, fw, fh;
} _lv_layout_in_t;
/* A size the layout pass worked out under given inputs; by_content: it followed from the children or the
 * object's own content (a content-sized dimension the inputs did not impose). */
typedef struct {
    _lv_layout_in_t in;
    lv_coord_t w, h;
    bool by_content;
} _lv_layout_memo_t;
/* The counters _memo_cnt and _memo_next have two bits, so 3 is the largest count they can hold.
   Raising this means widening them too. */
#define _LV_LAYOUT_MEMO_CNT 3

/* A widget struct must have this as its first member, directly or through its ancestor, since the
   code casts between the two. Everything starts as zero before the constructors run. */
struct _lv_obj_t {
    const lv_obj_class_t* class_p;
    lv_obj_t* parent;
    /* Array owned by this object and grown by one slot per new child. The position in it is the
       child's index. */
    lv_obj_t** children;
    uint32_t child_cnt;
    /* The focus group the object belongs to, or null. It decides the EDITED state on focus and is
       asked for the next object when this one gets hidden. */
    struct _lv_group_t* group_p;
    lv_event_dsc_t* event_dsc;
    uint32_t event_dsc_cnt;
    lv_point_t scroll;
    lv_coord_t ext_draw_size;
    void* user_data;
    /* Absolute position with inclusive corners: the width is x2 - x1 + 1, so x2 = x1 - 1 means an
       empty object. */
    lv_area_t coords;
    lv_obj_flag_t flags;
    /* Written through lv_obj_add_state and lv_obj_clear_state. A direct write would skip the
       transitions and the style refresh. */
    lv_state_t state;
    uint8_t scrollbar_mode;
    uint8_t scroll_dir;
    uint8_t scroll_snap_x;
    uint8_t scroll_snap_y;
    uint8_t placed : 1;     /* coords hold a laid out position */
    /* Set when deletion begins and never cleared. It makes a second lv_obj_del on the same object
       return at once. */
    uint8_t deleting : 1;
    uint8_t layout_inv : 1;       /* its own size or its children's places must be worked out again */
    uint8_t child_layout_inv : 1; /* a descendant is layout_inv */
    uint8_t _relaid : 1;          /* measured in full by the current layout pass: placement must visit it */
    uint8_t _memo_cnt : 2;        /* valid entries of _memo */
    uint8_t _memo_next : 2;       /* the entry the next measurement replaces */
    _lv_obj_style_t* styles;
    uint32_t style_cnt;
    /* Scratch of the layout pass: size and position relative to the parent's outer corner. */
    lv_coord_t _w, _h, _x, _y;
    /* Sizes measured since the object's subtree last changed, the inputs under which the children's scratch
     * positions were worked out, and the inputs of the latest measurement. */
    _lv_layout_memo_t _memo[_LV_LAYOUT_MEMO_CNT];
    _lv_layout_in_t _kids_in;
    _lv_layout_in_t _last_in;
};

lv_obj_t* lv_obj_create(lv_obj_t* parent);
/* Deletes the whole subtree. Null and objects already being deleted are ignored; the pointer is
   invalid afterwards. */
void lv_obj_del(lv_obj_t* obj);
/* The choice for handlers that want to delete the object whose event they are handling. */
void lv_obj_del_async(lv_obj_t* obj);
void lv_obj_clean(lv_obj_t* obj);
/* Ignored for screens, for the present parent, and for a new parent inside obj's own subtree. The
   object becomes the last child. */
void lv_obj_set_parent(lv_obj_t* obj, lv_obj_t* parent);
/* A negative index counts from the end, and values out of range are clamped to the first or last
   place. */
void lv_obj_move_to_index(lv_obj_t* obj, int32_t index);
void lv_obj_move_foreground(lv_obj_t* obj);
void lv_obj_move_background(lv_obj_t* obj);
/* The two trade parents as well as indexes. Nothing happens if either is a screen. */
void lv_obj_swap(lv_obj_t* obj1, lv_obj_t* obj2);
lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj);
struct _lv_disp_t* lv_obj_get_disp(const lv_obj_t* obj);
lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj);
/* id < 0 counts from the end; null when out of range. */
lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, int32_t id);
uint32_t lv_obj_get_child_cnt(const lv_obj_t* obj);
uint32_t lv_obj_get_index(const lv_obj_t* obj);
uint32_t lv_obj_get_child_id(const lv_obj_t* obj);
/* Searches all displays for the pointer, so the cost grows with the number of objects. */
bool lv_obj_is_valid(const lv_obj_t* obj);
/* What a visitor returns: go on, go on but leave out this object's children, or stop the entire
   walk. */
typedef enum {
    LV_OBJ_TREE_WALK_NEXT,
    LV_OBJ_TREE_WALK_SKIP_CHILDREN,
    LV_OBJ_TREE_WALK_END,
} lv_obj_tree_walk_res_t;
typedef lv_obj_tree_walk_res_t (*lv_obj_tree_walk_cb_t)(lv_obj_t*, void*);
/* Visits start_obj and its subtree depth first, parents before children (every screen when null). */
void lv_obj_tree_walk(lv_obj_t* start_obj, lv_obj_tree_walk_cb_t cb, void* user_data);

void lv_obj_add_flag(lv_obj_t* obj, lv_obj_flag_t f);
void lv_obj_clear_flag(lv_obj_t* obj, lv_obj_flag_t f);
bool lv_obj_has_flag(const lv_obj_t* obj, lv_obj_flag_t f);
bool lv_obj_has_flag_any(const lv_obj_t* obj, lv_obj_flag_t f);
void lv_obj_add_state(lv_obj_t* obj, lv_state_t state);
void lv_obj_clear_state(lv_obj_t* obj, lv_state_t state);
lv_state_t lv_obj_get_state(const lv_obj_t* obj);
bool lv_obj_has_state(const lv_obj_t* obj, lv_state_t state);
struct _lv_group_t* lv_obj_get_group(const lv_obj_t* obj);
/* The pointer is stored as it is and not freed with the object, so its memory remains the caller's
   business. LV_EVENT_DELETE is a fitting moment to release it. */
static inline void lv_obj_set_user_data(lv_obj_t* obj, void* user_data) { obj->user_data = user_data; }
static inline void* lv_obj_get_user_data(lv_obj_t* obj) { return obj->user_data; }
const lv_obj_class_t* lv_obj_get_class(const lv_obj_t* obj);
bool lv_obj_check_type(const lv_obj_t* obj, const lv_obj_class_t* class_p);
bool lv_obj_has_class(const lv_obj_t* obj, const lv_obj_class_t* class_p);
void lv_obj_allocate_spec_attr(lv_obj_t* obj);

/* ---------------------------------------------------------------- styles on objects */

void lv_obj_add_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector);
/* A null style removes every style of the selector; LV_PART_ANY | LV_STATE_ANY matches all. */
void lv_obj_remove_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector);
/* The null style and the selector that matches every part and state together remove local styles
   as well as added ones. */
static inline void lv_obj_remove_style_all(lv_obj_t* obj) { lv_obj_remove_style(obj, NULL, LV_PART_ANY | LV_STATE_ANY); }
void lv_obj_set_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t value, lv_style_selector_t selector);
lv_res_t lv_obj_get_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t* value, lv_style_selector_t selector);
bool lv_obj_remove_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_selector_t selector);
lv_style_value_t lv_obj_get_style_prop(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop);
/* Tells every object that uses style (or all objects when null) that it changed. */
void lv_obj_report_style_change(lv_style_t* style);
void lv_obj_refresh_style(lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop);
void lv_obj_enable_style_refresh(bool en);
lv_opa_t lv_obj_get_style_opa_recursive(const lv_obj_t* obj, lv_part_t part);
lv_color_t lv_obj_get_style_bg_color_filtered(const lv_obj_t* obj, lv_part_t part);

/* Writes a setter and a getter for one property: n is the name in the functions, N the constant's
   suffix, T the C type and F the union member that carries the value. The value is zeroed first,
   so bytes beyond a small member such as a number do not hold stack remains. */
#define LV_OBJ_STYLE_ACCESS_(n, N, T, F, I, D)                                                       \
    static inline void lv_obj_set_style_##n(lv_obj_t* obj, T value, lv_style_selector_t selector) { \
        lv_style_value_t v;                                                                         \
        memset(&v, 0, sizeof(v));                                                                   \
        v.F = value;                                                                                \
        lv_obj_set_local_style_prop(obj, LV_STYLE_##N, v, selector);                                \
    }                                                                                               \
    static inline T lv_obj_get_style_##n(const lv_obj_t* obj, lv_part_t part) {                     \
        return (T)lv_obj_get_style_prop(obj, part, LV_STYLE_##N).F;                                 \
    }
/* Expands the macro once per entry of the property list, so a property added there gets its
   accessors here without further work. */
LV_STYLE_PROPS(LV_OBJ_STYLE_ACCESS_)
#undef LV_OBJ_STYLE_ACCESS_

static inline void lv_obj_set_style_pad_all(lv_obj_t* obj, lv_coord_t v, lv_style_selector_t s) {
    /* Sets four separate local properties, so a single side can still be overridden by a later
       call. The gaps between children are not touched. */
    lv_obj_set_style_pad_left(obj, v, s);
    lv_obj_set_style_pad_right(obj, v, s);
    lv_obj_set_style_pad_top(obj, v, s);
    lv_obj_set_style_pad_bottom(obj, v, s);
}
static inline void lv_obj_set_style_pad_hor(lv_obj_t* obj, lv_coord_t v, lv_style_selector_t s) {
    lv_obj_set_style_pad_left(obj, v, s);
    lv_obj_set_style_pad_right(obj, v, s);
}
static inline void lv_obj_set_style_pad_ver(lv_obj_t* obj, lv_coord_t v, lv_style_selector_t s) {
    lv_obj_set_style_pad_top(obj, v, s);
    lv_obj_set_style_pad_bottom(obj, v, s);
}
static inline void lv_obj_set_style_pad_gap(lv_obj_t* obj, lv_coord_t v, lv_style_selector_t s) {
    /* Row and column gap are the spaces between children in a layout, not the padding at the
       object's edges. */
    lv_obj_set_style_pad_row(obj, v, s);
    lv_obj_set_style_pad_column(obj, v, s);
}
static inline void lv_obj_set_style_size(lv_obj_t* obj, lv_coord_t v, lv_style_selector_t s) {
    /* Gives width and height the same value, which makes a square, for the given part and state. */
    lv_obj_set_style_width(obj, v, s);
    lv_obj_set_style_height(obj, v, s);
}

/* ---------------------------------------------------------------- position, size, layout */

void lv_obj_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y);
void lv_obj_set_x(lv_obj_t* obj, lv_coord_t x);
void lv_obj_set_y(lv_obj_t* obj, lv_coord_t y);
void lv_obj_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h);
void lv_obj_set_width(lv_obj_t* obj, lv_coord_t w);
void lv_obj_set_height(lv_obj_t* obj, lv_coord_t h);
void lv_obj_set_content_width(lv_obj_t* obj, lv_coord_t w);
void lv_obj_set_content_height(lv_obj_t* obj, lv_coord_t h);
void lv_obj_set_layout(lv_obj_t* obj, uint32_t layout);
bool lv_obj_is_layout_positioned(const lv_obj_t* obj);
void lv_obj_mark_layout_as_dirty(lv_obj_t* obj);
/* Computes sizes and positions of every object of obj's display that changed. */
void lv_obj_update_layout(const lv_obj_t* obj);
void lv_obj_set_align(lv_obj_t* obj, lv_align_t align);
void lv_obj_align(lv_obj_t* obj, lv_align_t align, lv_coord_t x_ofs, lv_coord_t y_ofs);
/* Places obj next to base now (base's current coordinates); null base means the parent. */
void lv_obj_align_to(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, lv_coord_t x_ofs, lv_coord_t y_ofs);
/* Alignment to the centre with no offset. */
static inline void lv_obj_center(lv_obj_t* obj) { lv_obj_align(obj, LV_ALIGN_CENTER, 0, 0); }
void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* coords);
lv_coord_t lv_obj_get_x(const lv_obj_t* obj);
lv_coord_t lv_obj_get_x2(const lv_obj_t* obj);
lv_coord_t lv_obj_get_y(const lv_obj_t* obj);
lv_coord_t lv_obj_get_y2(const lv_obj_t* obj);
lv_coord_t lv_obj_get_x_aligned(const lv_obj_t* obj);
lv_coord_t lv_obj_get_y_aligned(const lv_obj_t* obj);
lv_coord_t lv_obj_get_width(const lv_obj_t* obj);
lv_coord_t lv_obj_get_height(const lv_obj_t* obj);
lv_coord_t lv_obj_get_content_width(const lv_obj_t* obj);
lv_coord_t lv_obj_get_content_height(const lv_obj_t* obj);
void lv_obj_get_content_coords(const lv_obj_t* obj, lv_area_t* area);
lv_coord_t lv_obj_get_self_width(const lv_obj_t* obj);
lv_coord_t lv_obj_get_self_height(const lv_obj_t* obj);
bool lv_obj_refresh_self_size(lv_obj_t* obj);
void lv_obj_refr_size(lv_obj_t* obj);
void lv_obj_refr_pos(lv_obj_t* obj);
void lv_obj_move_to(lv_obj_t* obj, lv_coord_t x, lv_coord_t y);
void lv_obj_move_children_by(lv_obj_t* obj, lv_coord_t x_diff, lv_coord_t y_diff, bool ignore_floating);
void lv_obj_invalidate_area(const lv_obj_t* obj, const lv_area_t* area);
void lv_obj_invalidate(const lv_obj_t* obj);
bool lv_obj_area_is_visible(const lv_obj_t* obj, lv_area_t* area);
bool lv_obj_is_visible(const lv_obj_t* obj);
typedef struct {
    const lv_point_t* point;
    bool res;
} lv_hit_test_info_t;
void lv_obj_set_ext_click_area(lv_obj_t* obj, lv_coord_t size);
void lv_obj_get_click_area(const lv_obj_t* obj, lv_area_t* area);
bool lv_obj_hit_test(lv_obj_t* obj, const lv_point_t* point);
void lv_obj_refresh_ext_draw_size(lv_obj_t* obj);
lv_coord_t _lv_obj_get_ext_draw_size(const lv_obj_t* obj);

/* Flex layout. */
void lv_obj_set_flex_flow(lv_obj_t* obj, lv_flex_flow_t flow);
void lv_obj_set_flex_align(lv_obj_t* obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_cross_place);
void lv_obj_set_flex_grow(lv_obj_t* obj, uint8_t grow);
void lv_flex_init(void);
/* Grid layout: each array ends with LV_GRID_TEMPLATE_LAST and must outlive the object. */
void lv_obj_set_grid_dsc_array(lv_obj_t* obj, const lv_coord_t col_dsc[], const lv_coord_t row_dsc[]);
void lv_obj_set_grid_align(lv_obj_t* obj, lv_grid_align_t column_align, lv_grid_align_t row_align);
void lv_obj_set_grid_cell(lv_obj_t* obj, lv_grid_align_t column_align, uint8_t col_pos, uint8_t col_span,
                          lv_grid_align_t row_align, uint8_t row_pos, uint8_t row_span);
void lv_grid_init(void);

/* ---------------------------------------------------------------- scrolling */

void lv_obj_set_scrollbar_mode(lv_obj_t* obj, lv_scrollbar_mode_t mode);
void lv_obj_set_scroll_dir(lv_obj_t* obj, lv_dir_t dir);
void lv_obj_set_scroll_snap_x(lv_obj_t* obj, lv_scroll_snap_t align);
void lv_obj_set_scroll_snap_y(lv_obj_t* obj, lv_scroll_snap_t align);
lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t* obj);
lv_dir_t lv_obj_get_scroll_dir(const lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_x(const lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_y(const lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_top(lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_bottom(lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_left(lv_obj_t* obj);
lv_coord_t lv_obj_get_scroll_right(lv_obj_t* obj);
void lv_obj_scroll_by(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_anim_enable_t anim_en);
void lv_obj_scroll_to(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_x(lv_obj_t* obj, lv_coord_t x, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_y(lv_obj_t* obj, lv_coord_t y, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_view(lv_obj_t* obj, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_view_recursive(lv_obj_t* obj, lv_anim_enable_t anim_en);
bool lv_obj_is_scrolling(const lv_obj_t* obj);
void lv_obj_update_snap(lv_obj_t* obj, lv_anim_enable_t anim_en);
void lv_obj_get_scrollbar_area(lv_obj_t* obj, lv_area_t* hor, lv_area_t* ver);

/* ---------------------------------------------------------------- groups */

typedef void (*lv_group_focus_cb_t)(struct _lv_group_t*);
typedef enum { LV_GROUP_REFOCUS_POLICY_NEXT = 0, LV_GROUP_REFOCUS_POLICY_PREV = 1 } lv_group_refocus_policy_t;

typedef struct _lv_group_t {
    /* Array of obj_cnt members. The group only refers to the objects; their lifetime is governed
       by the tree. */
    lv_obj_t** objs;
    uint32_t obj_cnt;
    /* When this object is hidden, the focus is moved on with lv_group_focus_next. */
    lv_obj_t* obj_focus;
    lv_group_focus_cb_t focus_cb;
    void* user_data;
    uint8_t frozen : 1;
    /* Read by the base handler on FOCUSED, which gives the object the EDITED state if this is set. */
    uint8_t editing : 1;
    /* One bit is enough only because the policy enum has just the values 0 and 1. */
    uint8_t refocus_policy : 1;
    uint8_t wrap : 1;
} lv_group_t;

/* Key codes sent with LV_EVENT_KEY. They lie in the range of control characters, so they do not
   collide with printable ASCII text sent the same way. */
enum {
    LV_KEY_UP = 17,
    LV_KEY_DOWN = 18,
    LV_KEY_RIGHT = 19,
    LV_KEY_LEFT = 20,
    LV_KEY_ESC = 27,
    LV_KEY_DEL = 127,
    LV_KEY_BACKSPACE = 8,
    LV_KEY_ENTER = 10,
    LV_KEY_NEXT = 9,
    LV_KEY_PREV = 11,
    LV_KEY_HOME = 2,
    LV_KEY_END = 3,
};
typedef uint8_t lv_key_t;

lv_group_t* lv_group_create(void);
void lv_group_del(lv_group_t* group);
void lv_group_set_default(lv_group_t* group);
lv_group_t* lv_group_get_default(void);
void lv_group_add_obj(lv_group_t* group, lv_obj_t* obj);
void lv_group_swap_obj(lv_obj_t* obj1, lv_obj_t* obj2);
void lv_group_remove_obj(lv_obj_t* obj);
void lv_group_remove_all_objs(lv_group_t* group);
void lv_group_focus_obj(lv_obj_t* obj);
void lv_group_focus_next(lv_group_t* group);
void lv_group_focus_prev(lv_group_t* group);
void lv_group_focus_freeze(lv_group_t* group, bool en);
lv_res_t lv_group_send_data(lv_group_t* group, uint32_t c);
void lv_group_set_focus_cb(lv_group_t* group, lv_group_focus_cb_t focus_cb);
void lv_group_set_refocus_policy(lv_group_t* group, lv_group_refocus_policy_t policy);
void lv_group_set_editing(lv_group_t* group, bool edit);
void lv_group_set_wrap(lv_group_t* group, bool en);
lv_obj_t* lv_group_get_focused(const lv_group_t* group);
bool lv_group_get_editing(const lv_group_t* group);
bool lv_group_get_wrap(lv_group_t* group);
uint32_t lv_group_get_obj_count(lv_group_t* group);

/* ---------------------------------------------------------------- helpers for widgets */

/* Fill draw descriptors from the object's styles of part. */
struct _lv_draw_rect_dsc_t;
/* Declared by name only, which is enough for pointers and keeps the drawing headers out of this
   one. */
struct _lv_draw_label_dsc_t;
struct _lv_draw_line_dsc_t;
struct _lv_draw_img_dsc_t;
void lv_obj_init_draw_rect_dsc(lv_obj_t* obj, uint32_t part, struct _lv_draw_rect_dsc_t* draw_dsc);
void lv_obj_init_draw_label_dsc(lv_obj_t* obj, uint32_t part, struct _lv_draw_label_dsc_t* draw_dsc);
void lv_obj_init_draw_line_dsc(lv_obj_t* obj, uint32_t part, struct _lv_draw_line_dsc_t* draw_dsc);
void lv_obj_init_draw_img_dsc(lv_obj_t* obj, uint32_t part, struct _lv_draw_img_dsc_t* draw_dsc);
lv_coord_t lv_obj_calculate_ext_draw_size(lv_obj_t* obj, uint32_t part);

/* The density-scaled pixel count of the default display. */
#define LV_DPX(n) (n == 0 ? 0 : LV_MAX(((LV_DPI_DEF * (n) + 80) / 160), 1))
/* Scales from a base of 160 dpi with rounding: at 100 dpi, 10 becomes (1000 + 80) / 160 = 6. The
   lower limit of 1 keeps thin lines from vanishing: at 40 dpi, 1 would give 120 / 160 = 0. Zero
   stays zero. */
static inline lv_coord_t lv_dpx(lv_coord_t n) { return LV_DPX(n); }

#endif
