/* Keyboard: a button matrix whose keys type into an attached text area. */
#include "src/lv_widgets_priv.h"

namespace {
// Turns the keys of a button matrix into edits of an attached text area. Each mode has a label
// table and a control table, and switching the mode loads that pair into the matrix. A key press
// arrives as a value-changed event, whose handler picks the action by the key's label. The table
// arrays are shared by all keyboards, while the mode and the text area belong to one.
const lv_btnmatrix_ctrl_t CHK = LV_BTNMATRIX_CTRL_CHECKED;
/* Mode, OK and close keys act once, at the release. */
const lv_btnmatrix_ctrl_t FN = LV_BTNMATRIX_CTRL_NO_REPEAT | LV_BTNMATRIX_CTRL_CLICK_TRIG | LV_BTNMATRIX_CTRL_CHECKED;

const char* map_lc[] = {"1#", "q", "w", "e", "r", "t", "y", "u", "i", "o", "p", LV_SYMBOL_BACKSPACE, "\n",
                        "ABC", "a", "s", "d", "f", "g", "h", "j", "k", "l", LV_SYMBOL_NEW_LINE, "\n",
                        "_", "-", "z", "x", "c", "v", "b", "n", "m", ".", ",", ":", "\n",
                        LV_SYMBOL_KEYBOARD, LV_SYMBOL_LEFT, " ", LV_SYMBOL_RIGHT, LV_SYMBOL_OK, ""};
// One entry per key in map order; row breaks and the closing empty string take none, so 12 + 11 +
// 12 + 5 keys need 40. The numbers are widths relative to the row: space at 6 is three times its
// neighbours at 2.
const lv_btnmatrix_ctrl_t ctrl_lc[] = {
    FN | 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, CHK | 7,
    FN | 6, 3, 3, 3, 3, 3, 3, 3, 3, 3, CHK | 7,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    FN | 2, CHK | 2, 6, CHK | 2, FN | 2};

// Must keep the row and key counts of map_lc, because both modes use ctrl_lc.
const char* map_uc[] = {"1#", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", LV_SYMBOL_BACKSPACE, "\n",
                        "abc", "A", "S", "D", "F", "G", "H", "J", "K", "L", LV_SYMBOL_NEW_LINE, "\n",
                        "_", "-", "Z", "X", "C", "V", "B", "N", "M", ".", ",", ":", "\n",
                        LV_SYMBOL_CLOSE, LV_SYMBOL_LEFT, " ", LV_SYMBOL_RIGHT, LV_SYMBOL_OK, ""};

const char* map_spec[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", LV_SYMBOL_BACKSPACE, "\n",
                          "abc", "+", "-", "/", "*", "=", "%", "!", "?", "#", "<", ">", "\n",
                          "\\", "@", "$", "(", ")", "{", "}", "[", "]", ";", "\"", "'", "\n",
                          LV_SYMBOL_KEYBOARD, LV_SYMBOL_LEFT, " ", LV_SYMBOL_RIGHT, LV_SYMBOL_OK, ""};
const lv_btnmatrix_ctrl_t ctrl_spec[] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, CHK | 2,
    FN | 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    FN | 2, CHK | 2, 6, CHK | 2, FN | 2};

const char* map_num[] = {"1", "2", "3", LV_SYMBOL_KEYBOARD, "\n",
                         "4", "5", "6", LV_SYMBOL_OK, "\n",
                         "7", "8", "9", LV_SYMBOL_BACKSPACE, "\n",
                         "+/-", "0", ".", LV_SYMBOL_LEFT, LV_SYMBOL_RIGHT, ""};
const lv_btnmatrix_ctrl_t ctrl_num[] = {
    1, 1, 1, FN | 2,
    1, 1, 1, FN | 2,
    1, 1, 1, 2,
    1, 1, 1, 1, 1};

// Indexed by the mode value, like ctrls, so both must follow the order of the mode enum.
const char** maps[4] = {map_lc, map_uc, map_spec, map_num};
const lv_btnmatrix_ctrl_t* ctrls[4] = {ctrl_lc, ctrl_lc, ctrl_spec, ctrl_num};

lv_keyboard_t* kb_of(lv_obj_t* o) { return (lv_keyboard_t*)o; }

void apply_mode(lv_obj_t* obj) {
    lv_keyboard_t* kb = kb_of(obj);
    // The map goes first: the control table carries no length, so the matrix takes the number of
    // entries from the map.
    lv_btnmatrix_set_map(obj, maps[kb->mode]);
    lv_btnmatrix_set_ctrl_map(obj, ctrls[kb->mode]);
}

void lv_keyboard_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_keyboard_t* kb = kb_of(obj);
    kb->ta = nullptr;
    kb->mode = LV_KEYBOARD_MODE_TEXT_LOWER;
    // A press on a key must not take the focus from the text area being typed into.
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICK_FOCUSABLE);
    lv_obj_align(obj, LV_ALIGN_BOTTOM_MID, 0, 0);
    lv_obj_add_event_cb(obj, lv_keyboard_def_event_cb, LV_EVENT_VALUE_CHANGED, nullptr);
    apply_mode(obj);
}

/* Toggles a leading minus sign of the text area's text, keeping the cursor on the same letter. */
void toggle_sign(lv_obj_t* ta) {
    const char* t = lv_textarea_get_text(ta);
    uint32_t cur = lv_textarea_get_cursor_pos(ta);
    if (t[0] == '-') {
        // Deleting removes the letter before the cursor, so position 1 targets the sign. With
        // "-12" and the cursor at 3, the text becomes "12" and the cursor 2; a cursor at 0 stays
        // there.
        lv_textarea_set_cursor_pos(ta, 1);
        lv_textarea_del_char(ta);
        lv_textarea_set_cursor_pos(ta, cur > 0 ? (int32_t)cur - 1 : 0);
    } else {
        lv_textarea_set_cursor_pos(ta, 0);
        lv_textarea_add_char(ta, '-');
        lv_textarea_set_cursor_pos(ta, (int32_t)cur + 1);
    }
}
}  // namespace

const lv_obj_class_t lv_keyboard_class = {
    &lv_btnmatrix_class, lv_keyboard_constructor, nullptr, nullptr, nullptr,
    LV_PCT(100), LV_PCT(50), LV_OBJ_CLASS_EDITABLE_TRUE, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_keyboard_t),
};

lv_obj_t* lv_keyboard_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_keyboard_class, parent); }

void lv_keyboard_set_textarea(lv_obj_t* obj, lv_obj_t* ta) {
    lv_keyboard_t* kb = kb_of(obj);
    // The old area loses the focused state first, so attaching the same area again leaves it
    // focused.
    if (kb->ta) lv_obj_clear_state(kb->ta, LV_STATE_FOCUSED);
    kb->ta = ta;
    if (ta) lv_obj_add_state(ta, LV_STATE_FOCUSED);
}

void lv_keyboard_set_mode(lv_obj_t* obj, lv_keyboard_mode_t mode) {
    // Larger values would index past the four-entry tables.
    if (mode > LV_KEYBOARD_MODE_NUMBER) return;
    kb_of(obj)->mode = mode;
    apply_mode(obj);
}

void lv_keyboard_set_map(lv_obj_t* obj, lv_keyboard_mode_t mode, const char* map[], const lv_btnmatrix_ctrl_t ctrl_map[]) {
    if (mode > LV_KEYBOARD_MODE_NUMBER || !map) return;
    // Only the pointers are kept, so the caller's arrays must stay alive. Another keyboard already
    // in this mode gets the new map once its own mode is applied again.
    maps[mode] = map;
    ctrls[mode] = ctrl_map;
    if (kb_of(obj)->mode == mode) apply_mode(obj);
}

lv_obj_t* lv_keyboard_get_textarea(const lv_obj_t* obj) { return ((const lv_keyboard_t*)obj)->ta; }
lv_keyboard_mode_t lv_keyboard_get_mode(const lv_obj_t* obj) { return ((const lv_keyboard_t*)obj)->mode; }

void lv_keyboard_def_event_cb(lv_event_t* e) {
    lv_obj_t* obj = lv_event_get_target(e);
    lv_keyboard_t* kb = kb_of(obj);
    uint16_t id = lv_btnmatrix_get_selected_btn(obj);
    if (id == LV_BTNMATRIX_BTN_NONE) return;
    const char* txt = lv_btnmatrix_get_btn_text(obj, id);
    if (!txt) return;
    // Keys are told apart by label, not by position, so a custom map gets these actions by using
    // the same labels.
    if (!strcmp(txt, "abc")) {
        lv_keyboard_set_mode(obj, LV_KEYBOARD_MODE_TEXT_LOWER);
        return;
    }
    if (!strcmp(txt, "ABC")) {
        lv_keyboard_set_mode(obj, LV_KEYBOARD_MODE_TEXT_UPPER);
        return;
    }
    if (!strcmp(txt, "1#")) {
        lv_keyboard_set_mode(obj, LV_KEYBOARD_MODE_SPECIAL);
        return;
    }
    if (!strcmp(txt, LV_SYMBOL_CLOSE) || !strcmp(txt, LV_SYMBOL_KEYBOARD)) {
        // A handler may delete the keyboard; the result is then not LV_RES_OK and kb must not be
        // read.
        if (lv_event_send(obj, LV_EVENT_CANCEL, nullptr) != LV_RES_OK) return;
        if (kb->ta) lv_event_send(kb->ta, LV_EVENT_CANCEL, nullptr);
        return;
    }
    if (!strcmp(txt, LV_SYMBOL_OK)) {
        if (lv_event_send(obj, LV_EVENT_READY, nullptr) != LV_RES_OK) return;
        if (kb->ta) lv_event_send(kb->ta, LV_EVENT_READY, nullptr);
        return;
    }
    lv_obj_t* ta = kb->ta;
    // Mode, close and OK keys work without a text area; the keys below need one.
    if (!ta) return;
    if (!strcmp(txt, "Enter") || !strcmp(txt, LV_SYMBOL_NEW_LINE)) {
        lv_textarea_add_char(ta, '\n');
        // Handlers run by the insertion may have deleted the area, hence the validity check. In a
        // one-line area Enter means the input is finished.
        if (lv_obj_is_valid(ta) && lv_textarea_get_one_line(ta)) lv_event_send(ta, LV_EVENT_READY, nullptr);
    } else if (!strcmp(txt, LV_SYMBOL_LEFT)) {
        lv_textarea_cursor_left(ta);
    } else if (!strcmp(txt, LV_SYMBOL_RIGHT)) {
        lv_textarea_cursor_right(ta);
    } else if (!strcmp(txt, LV_SYMBOL_BACKSPACE)) {
        lv_textarea_del_char(ta);
    } else if (!strcmp(txt, "+/-")) {
        toggle_sign(ta);
    } else {
        lv_textarea_add_text(ta, txt);
    }
}
