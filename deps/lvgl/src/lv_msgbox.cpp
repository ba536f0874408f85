/* Message box: title, optional close button, text and a row of buttons; and the list widget. */
#include "src/lv_widgets_priv.h"

namespace {
// The event comes from the close button, so the box to close is passed along as the callback's
// user data.
void close_btn_cb(lv_event_t* e) {
    lv_obj_t* mbox = (lv_obj_t*)lv_event_get_user_data(e);
    lv_msgbox_close(mbox);
}

// Fills its whole parent. It is used on the top layer, where it lies between the box and the
// screen below.
void lv_msgbox_backdrop_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_set_size(obj, LV_PCT(100), LV_PCT(100));
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}
}  // namespace

// The instance size must be that of lv_msgbox_t, because lv_msgbox_create casts the new object to
// it and writes its fields.
const lv_obj_class_t lv_msgbox_class = {
    &lv_obj_class, nullptr, nullptr, nullptr, nullptr, LV_DPI_DEF * 2, LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_msgbox_t),
};

const lv_obj_class_t lv_msgbox_backdrop_class = {
    &lv_obj_class, lv_msgbox_backdrop_constructor, nullptr, nullptr, nullptr, 0, 0,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_obj_t),
};

// Builds the box from top to bottom: title and close button, text, then buttons. Without a parent
// it first puts a backdrop on the top layer and makes the box a child of that.
lv_obj_t* lv_msgbox_create(lv_obj_t* parent, const char* title, const char* txt, const char* btn_txts[],
                           bool add_close_btn) {
    bool auto_parent = false;
    if (!parent) {
        auto_parent = true;
        parent = _lv_obj_create_with_class(&lv_msgbox_backdrop_class, lv_layer_top());
        if (!parent) return nullptr;
    }
    lv_obj_t* obj = _lv_obj_create_with_class(&lv_msgbox_class, parent);
    if (!obj) return nullptr;
    lv_msgbox_t* m = (lv_msgbox_t*)obj;
    // Some parts are optional, so all pointers start as null. The getters return null for a part
    // that was not made.
    m->title = m->close_btn = m->content = m->text = m->btns = nullptr;
    // Records that the parent is a backdrop made here. Both close functions read this flag to
    // decide what to delete, so other code must not change LV_OBJ_FLAG_USER_1 on a message box.
    if (auto_parent) lv_obj_add_flag(obj, LV_OBJ_FLAG_USER_1);
    // The wrapping row lets title and close button share the first line, while the content at 100%
    // width is pushed to the next.
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW_WRAP);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);
    lv_obj_center(obj);

    bool has_title = title && title[0];
    // The label is created even without title text when a close button is wanted, because its
    // growing width is what pushes the button to the right edge.
    if (has_title || add_close_btn) {
        m->title = lv_label_create(obj);
        lv_label_set_text(m->title, has_title ? title : "");
        lv_label_set_long_mode(m->title, LV_LABEL_LONG_SCROLL_CIRCULAR);
        if (add_close_btn) lv_obj_set_flex_grow(m->title, 1);
        else lv_obj_set_width(m->title, LV_PCT(100));
    }
    if (add_close_btn) {
        m->close_btn = lv_btn_create(obj);
        // Widens the clickable area beyond the drawn button, which makes a small target easier to
        // hit by touch.
        lv_obj_set_ext_click_area(m->close_btn, LV_DPX(10));
        lv_obj_add_event_cb(m->close_btn, close_btn_cb, LV_EVENT_CLICKED, obj);
        lv_obj_t* l = lv_label_create(m->close_btn);
        lv_label_set_text(l, LV_SYMBOL_CLOSE);
        lv_obj_center(l);
    }
    m->content = lv_obj_create(obj);
    lv_obj_remove_style_all(m->content);
    lv_obj_set_size(m->content, LV_PCT(100), LV_SIZE_CONTENT);
    // The content is only a container: without these flags it does not take clicks or scroll by
    // itself.
    lv_obj_clear_flag(m->content, LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_CLICKABLE);
    m->text = lv_label_create(m->content);
    lv_label_set_text(m->text, txt ? txt : "");
    lv_obj_set_width(m->text, LV_PCT(100));
    if (btn_txts) {
        m->btns = lv_btnmatrix_create(obj);
        lv_btnmatrix_set_map(m->btns, btn_txts);
        lv_btnmatrix_set_btn_ctrl_all(m->btns, LV_BTNMATRIX_CTRL_CLICK_TRIG | LV_BTNMATRIX_CTRL_NO_REPEAT);
        // The map ends at an empty string or a null pointer, and the entries before it set the
        // width.
        uint32_t n = 0;
        while (btn_txts[n] && btn_txts[n][0]) n++;
        const lv_font_t* f = lv_obj_get_style_text_font(m->btns, LV_PART_ITEMS);
        lv_coord_t h = lv_font_get_line_height(f) + LV_DPI_DEF / 10;
        // Each entry gets two thirds of LV_DPI_DEF. If that were 130, one entry would take 260 / 3
        // = 86 pixels and three would take 258. The maximum width below keeps a long row inside
        // the box.
        lv_obj_set_size(m->btns, (lv_coord_t)n * (2 * LV_DPI_DEF / 3), h);
        lv_obj_set_style_max_width(m->btns, LV_PCT(100), 0);
        /* The buttons' value change reaches the box's own handlers. */
        lv_obj_add_flag(m->btns, LV_OBJ_FLAG_EVENT_BUBBLE);
    }
    return obj;
}

lv_obj_t* lv_msgbox_get_title(lv_obj_t* o) { return ((lv_msgbox_t*)o)->title; }
lv_obj_t* lv_msgbox_get_close_btn(lv_obj_t* o) { return ((lv_msgbox_t*)o)->close_btn; }
lv_obj_t* lv_msgbox_get_text(lv_obj_t* o) { return ((lv_msgbox_t*)o)->text; }
lv_obj_t* lv_msgbox_get_content(lv_obj_t* o) { return ((lv_msgbox_t*)o)->content; }
lv_obj_t* lv_msgbox_get_btns(lv_obj_t* o) { return ((lv_msgbox_t*)o)->btns; }

// A box without buttons reports LV_BTNMATRIX_BTN_NONE, so callers need no separate check.
uint16_t lv_msgbox_get_active_btn(lv_obj_t* o) {
    lv_obj_t* b = ((lv_msgbox_t*)o)->btns;
    return b ? lv_btnmatrix_get_selected_btn(b) : LV_BTNMATRIX_BTN_NONE;
}

const char* lv_msgbox_get_active_btn_text(lv_obj_t* o) {
    lv_obj_t* b = ((lv_msgbox_t*)o)->btns;
    return b ? lv_btnmatrix_get_btn_text(b, lv_btnmatrix_get_selected_btn(b)) : nullptr;
}

// Deleting the backdrop also deletes the box, its child. A box with a parent given by the caller
// is deleted alone and that parent stays. The mbox pointer must not be used afterwards.
void lv_msgbox_close(lv_obj_t* mbox) {
    if (lv_obj_has_flag(mbox, LV_OBJ_FLAG_USER_1)) lv_obj_del(lv_obj_get_parent(mbox));
    else lv_obj_del(mbox);
}

// Chooses the same target as lv_msgbox_close but defers the deletion, so the objects still exist
// when this returns. This suits calls from event handlers of the box or its children.
void lv_msgbox_close_async(lv_obj_t* mbox) {
    if (lv_obj_has_flag(mbox, LV_OBJ_FLAG_USER_1)) lv_obj_del_async(lv_obj_get_parent(mbox));
    else lv_obj_del_async(mbox);
}

/* ---------------------------------------------------------------- list */

namespace {
void lv_list_constructor(const lv_obj_class_t*, lv_obj_t* obj) { lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_COLUMN); }
// Lays icon and text out side by side, centred vertically in the row.
void lv_list_btn_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
}
}  // namespace

const lv_obj_class_t lv_list_class = {
    &lv_obj_class, lv_list_constructor, nullptr, nullptr, nullptr, LV_DPI_DEF * 3 / 2, LV_DPI_DEF * 2,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_obj_t),
};
// Derives from lv_btn_class, so an entry behaves as a button; it spans the full list width and is
// as high as its content.
const lv_obj_class_t lv_list_btn_class = {
    &lv_btn_class, lv_list_btn_constructor, nullptr, nullptr, nullptr, LV_PCT(100), LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_btn_t),
};
// A label with its own class, so that styles can tell list headings from other labels.
const lv_obj_class_t lv_list_text_class = {
    &lv_label_class, nullptr, nullptr, nullptr, nullptr, LV_PCT(100), LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_label_t),
};

lv_obj_t* lv_list_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_list_class, parent); }

lv_obj_t* lv_list_add_text(lv_obj_t* list, const char* txt) {
    lv_obj_t* l = _lv_obj_create_with_class(&lv_list_text_class, list);
    if (!l) return nullptr;
    lv_label_set_text(l, txt ? txt : "");
    lv_label_set_long_mode(l, LV_LABEL_LONG_SCROLL_CIRCULAR);
    return l;
}

// Icon and text are both optional; a null one creates no child. The icon is added first and so
// stands before the text.
lv_obj_t* lv_list_add_btn(lv_obj_t* list, const void* icon, const char* txt) {
    lv_obj_t* b = _lv_obj_create_with_class(&lv_list_btn_class, list);
    if (!b) return nullptr;
    if (icon) {
        lv_obj_t* img = lv_img_create(b);
        lv_img_set_src(img, icon);
    }
    if (txt) {
        lv_obj_t* l = lv_label_create(b);
        lv_label_set_text(l, txt);
        lv_label_set_long_mode(l, LV_LABEL_LONG_SCROLL_CIRCULAR);
        // The label takes the width left over by the icon, which gives the circular scrolling a
        // fixed width to work in.
        lv_obj_set_flex_grow(l, 1);
    }
    return b;
}

// Returns the text of the first child that is a label. An icon is an image and is passed over, so
// its presence does not matter. A button made without text gives an empty string, not null.
const char* lv_list_get_btn_text(lv_obj_t*, lv_obj_t* btn) {
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(btn); i++) {
        lv_obj_t* c = lv_obj_get_child(btn, (int32_t)i);
        if (lv_obj_check_type(c, &lv_label_class)) return lv_label_get_text(c);
    }
    return "";
}
