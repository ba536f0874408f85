/*
 * Shows a help document read from XML, with a collapsible catalogue on the left and the chosen
 * page on the right. The constructor loads the file, flattens its elements into a list of
 * catalogue entries and builds the two panes from it. A click on an entry stores its element name
 * and redraws the page by looking that name up in the XML tree; a click on a group also folds or
 * unfolds its rows. The tree, the list, the chosen name and the scroll position are static, so the
 * next window continues with them unless the language has changed.
 */
#include "ui/wnd_help/wnd_help.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "method/img_load.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"

// Owned here and released in unload. Entries in tree_v point into it, so the two are dropped
// together.
mxml_node_t* wnd_help::whole_root = nullptr;
// Entries stand in document order, each followed directly by its descendants; update_dir relies on
// that to skip a folded group. Rows keep pointers to the elements, so the vector must not be
// resized while rows are in use.
std::vector<_tree_dir_> wnd_help::tree_v;
std::string wnd_help::displaybtn;
int wnd_help::cursor_y = 0;
// Starts at 255, so with another index the first window goes through unload, which then finds
// nothing to free.
uint8_t wnd_help::language = 255;

namespace {

constexpr const char* HELP_DIR = "/home/root/resource/xmlfile/";

const lg_unit_t* items_name = nullptr;

// The match is a substring test: an element with "stag" anywhere in its name is page content, the
// others are catalogue entries. An entry named "postage" would count as content.
bool is_stag(const char* name) { return name && std::strstr(name, "stag") != nullptr; }

// The type is tested first because text nodes have no element name.
bool is_entry(mxml_node_t* n) { return mxmlGetType(n) == MXML_ELEMENT && !is_stag(mxmlGetElement(n)); }

// The text of an element (opaque: white space and line breaks kept), or null.
const char* text_of(mxml_node_t* n) {
  const char* t = mxmlGetOpaque(n);
  // Empty text is turned into null as well, so callers need a single test. The pointer belongs to
  // the XML tree.
  return t && *t ? t : nullptr;
}

// Index 0 is used as the name of the XML file and index 1 as the window title. A missing unit or a
// short list gives an empty string.
std::string help_name(size_t k) {
  if (!items_name || items_name->empty() || (*items_name)[0].name.size() <= k) return "";
  return (*items_name)[0].name[k];
}

lv_obj_t* page_label(lv_obj_t* area, const lv_font_t* font, const char* text) {
  lv_obj_t* l = lv_label_create(area);
  lv_obj_set_width(l, LV_PCT(100));
  lv_obj_set_style_text_font(l, font, 0);
  lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
  lv_label_set_text(l, text);
  return l;
}

}  // namespace

// The order matters: items_name supplies the file name for lead_xml, and main_panel_build looks at
// whole_root to choose between the help and the error text.
wnd_help::wnd_help(wnd_desktop* parent) : wnd_base(parent) {
  uint8_t lg = window::get_lg();
  if (parm_system* sys = window::parm_sys.load()) lg = sys->sys_copy().language;
  // Without the unload, lead_xml would find a tree in place and keep the document of the old
  // language.
  if (lg != language) {
    language = lg;
    unload();
  }
  items_name = lg_get_unit(LG_MOD_HELP, 0);
  lead_xml(help_name(0));
  language_init();
  main_panel_build();
  wnd_base::menu_panel_build();
}

// The page pictures belong to this window; the static tree and catalogue stay for the next one.
wnd_help::~wnd_help() { page_imgs_free(); }

void wnd_help::unload() {
  if (whole_root) mxmlDelete(whole_root);
  whole_root = nullptr;
  tree_v.clear();
  displaybtn.clear();
  cursor_y = 0;
}

void wnd_help::page_imgs_free() {
  for (lv_img_dsc_t* d : page_imgs) lv_img_free(d);
  page_imgs.clear();
}

void wnd_help::lead_xml(const std::string& file) {
  // A document that is already loaded is reused, with the folding state and the page last chosen.
  if (whole_root) return;
  char path[128];
  int n = std::snprintf(path, sizeof(path), "%s%s", HELP_DIR, file.c_str());
  // snprintf returns the length it needed, so a cut-off path is rejected. The directory takes 28
  // characters, which leaves 99 for the file name.
  if (n < 0 || n >= (int)sizeof(path)) return;
  std::string host = plat::path(path);
  FILE* fp = std::fopen(host.c_str(), "rb");
  if (!fp) return;
  mxml_node_t* top = mxmlLoadFile(nullptr, fp, MXML_OPAQUE_CALLBACK);
  std::fclose(fp);
  if (!top) return;
  whole_root = top;
  tree_v.clear();
  ergodic_dir(top, tree_v);
  // A document without catalogue entries counts as not loaded: the window shows its error text and
  // the next window tries the file again.
  if (tree_v.empty()) unload();
}

// Walks the tree in document order and appends one record per catalogue entry. top itself is not
// visited, as the walk starts with the node after it.
void wnd_help::ergodic_dir(mxml_node_t* top, std::vector<_tree_dir_>& dirs) {
  int counted = 0;
  for (mxml_node_t* n = mxmlWalkNext(top, top, MXML_DESCEND); n; n = mxmlWalkNext(n, top, MXML_DESCEND)) {
    if (!is_entry(n)) continue;
    counted++;
    if (counted == 1) continue;  // "root" holds the catalogue and is not listed
    _tree_dir_ d;
    // The name is not copied; it stays valid as long as whole_root does.
    d.name = const_cast<char*>(mxmlGetElement(n));
    int sub = 0;
    // Counts descendants at every depth, not just direct children. If A holds B and D, and B holds
    // C, the counts are A 3, B 1, C 0 and D 0.
    for (mxml_node_t* c = mxmlWalkNext(n, n, MXML_DESCEND); c; c = mxmlWalkNext(c, n, MXML_DESCEND))
      if (is_entry(c)) sub++;
    // The count is capped because a cast to 8 bits would turn 256 into 0.
    d.sub_num = static_cast<uint8_t>(sub > 255 ? 255 : sub);
    d.txt_child = sub == 0;
    // The level is the number of ancestors below "root": 0 for an entry directly under it, 1 for
    // that entry's children.
    int lel = 0;
    for (mxml_node_t* p = mxmlGetParent(n); p; p = mxmlGetParent(p)) {
      const char* pn = mxmlGetType(p) == MXML_ELEMENT ? mxmlGetElement(p) : nullptr;
      if (pn && std::strcmp(pn, "root") == 0) break;
      lel++;
    }
    d.lel = static_cast<uint8_t>(lel);
    dirs.push_back(d);
    // The third element counted is the second one listed, and it becomes the first page shown. If
    // the catalogue lists a single entry, the line after the loop picks that one.
    if (counted == 3) displaybtn = d.name;
  }
  if (counted == 2 && !dirs.empty()) displaybtn = dirs[0].name;
}

// Looks through the direct children of root for the first element called array whose attribute
// name equals value, then returns the text of its first child called element. With "stagform",
// "index", "2" and "stagparam" it gives the parameter text of table row 2. A missing block, child
// or text gives null.
const char* wnd_help::read_config_file_array(mxml_node_t* root, const char* array, const char* name,
                                             const char* value, const char* element) {
  for (mxml_node_t* c = mxmlGetFirstChild(root); c; c = mxmlGetNextSibling(c)) {
    if (mxmlGetType(c) != MXML_ELEMENT || std::strcmp(mxmlGetElement(c), array) != 0) continue;
    const char* v = mxmlElementGetAttr(c, name);
    if (!v || std::strcmp(v, value) != 0) continue;
    for (mxml_node_t* e = mxmlGetFirstChild(c); e; e = mxmlGetNextSibling(e)) {
      if (mxmlGetType(e) == MXML_ELEMENT && std::strcmp(mxmlGetElement(e), element) == 0) return text_of(e);
    }
    return nullptr;
  }
  return nullptr;
}

void wnd_help::main_panel_build() {
  lv_obj_t* bar = lv_obj_create(main_panel);
  lv_obj_set_size(bar, LV_PCT(100), LV_SIZE_CONTENT);
  lv_obj_set_flex_flow(bar, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(bar, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_pad_hor(bar, 0, 0);
  lv_obj_set_style_border_width(bar, 1, 0);
  lv_obj_set_style_border_side(bar, LV_BORDER_SIDE_BOTTOM, 0);
  lv_obj_t* title = lv_label_create(bar);
  lv_obj_set_style_text_font(title, window::font_primary, 0);
  lv_label_set_text(title, help_name(1).c_str());
  lv_obj_t* spacer = lv_obj_create(bar);
  lv_obj_set_height(spacer, 48);
  // The growing spacer takes the free width and pushes the close button to the right edge.
  lv_obj_set_flex_grow(spacer, 1);
  lv_obj_set_style_border_width(spacer, 0, 0);
  lv_obj_t* close = lv_btn_create(bar);
  lv_obj_set_size(close, 48, 48);
  lv_obj_set_style_bg_img_src(close, LV_SYMBOL_CLOSE, 0);
  lv_obj_set_style_text_font(close, &lv_font_montserrat_24, 0);
  lv_obj_add_event_cb(close, &wnd_desktop::wnd_misc_close_clicked_event, LV_EVENT_CLICKED, nullptr);

  lv_obj_t* area = lv_obj_create(main_panel);
  lv_obj_set_width(area, LV_PCT(100));
  lv_obj_set_flex_grow(area, 1);
  lv_obj_set_style_border_width(area, 0, 0);
  lv_obj_set_flex_flow(area, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(area, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  if (whole_root) {
    create_catalog(area);
    create_area(area);
    // Draws into labelpare, so create_area has to run first.
    create_display(labelpare);
  } else {
    lv_obj_t* l = lv_label_create(area);
    lv_label_set_text(l, "XML file missed!");
    lv_obj_center(l);
  }
}

void wnd_help::create_catalog(lv_obj_t* parent) {
  lv_list = lv_list_create(parent);
  lv_obj_set_size(lv_list, LV_PCT(25), LV_PCT(100));
  lv_obj_set_style_border_width(lv_list, 1, 0);
  lv_obj_set_style_pad_all(lv_list, 2, 0);
  lv_obj_set_style_pad_gap(lv_list, 2, 0);
  lv_obj_set_flex_grow(lv_list, 1);
  lv_obj_set_scrollbar_mode(lv_list, LV_SCROLLBAR_MODE_OFF);
  lv_obj_set_user_data(lv_list, this);
  // Puts a new list back where the last one was left. Scrolling by -120 gives a scroll position of
  // 120, which update_dir reads back before it fills the list.
  lv_obj_scroll_by(lv_list, 0, -cursor_y, LV_ANIM_OFF);
  update_dir(tree_v);
}

void wnd_help::create_area(lv_obj_t* parent) {
  labelpare = lv_obj_create(parent);
  lv_obj_set_size(labelpare, LV_PCT(75), LV_PCT(100));
  lv_obj_set_style_border_width(labelpare, 1, 0);
}

// Rebuilds the rows from scratch. Cleaning the list also resets its scroll position, hence the
// save before it and the scroll after it.
void wnd_help::update_dir(std::vector<_tree_dir_>& dirs) {
  cursor_y = lv_obj_get_scroll_y(lv_list);
  lv_obj_clean(lv_list);
  lv_obj_scroll_by(lv_list, 0, -cursor_y, LV_ANIM_OFF);
  for (size_t i = 0; i < dirs.size(); i++) {
    obj_set(obj_create(lv_list), &dirs[i]);
    // A folded entry skips its descendants: at index 0 with sub_num 3, i becomes 3 and the loop
    // goes on with 4. A leaf has sub_num 0 and skips nothing.
    if (!dirs[i].child) i += dirs[i].sub_num;
  }
}

// obj_set finds the parts by child index: indent 0, expand box 1, button 2, with the picture first
// in the box and the label first in the button. Keep that order when adding parts.
lv_obj_t* wnd_help::obj_create(lv_obj_t* list) {
  lv_obj_t* row = lv_obj_create(list);
  lv_obj_set_size(row, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(row, 0, 0);
  lv_obj_set_style_pad_gap(row, 2, 0);
  lv_obj_set_style_border_width(row, 0, 0);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);

  lv_obj_t* indent = lv_obj_create(row);
  lv_obj_set_style_border_width(indent, 0, 0);
  lv_obj_set_style_bg_opa(indent, LV_OPA_TRANSP, 0);

  lv_obj_t* expand = lv_obj_create(row);
  lv_obj_set_size(expand, 36, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(expand, 0, 0);
  lv_obj_set_style_border_width(expand, 1, 0);
  lv_obj_set_style_border_color(expand, window::color_lv_grey, 0);
  lv_obj_set_style_bg_opa(expand, LV_OPA_TRANSP, 0);
  lv_obj_t* img = lv_img_create(expand);
  lv_obj_center(img);

  lv_obj_t* btn = lv_btn_create(row);
  lv_obj_set_size(btn, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(btn, 4, 0);
  lv_obj_set_style_pad_gap(btn, 2, 0);
  lv_obj_set_style_border_width(btn, 0, 0);
  lv_obj_set_style_bg_opa(btn, LV_OPA_TRANSP, 0);
  lv_obj_t* lab = lv_label_create(btn);
  lv_obj_align(lab, LV_ALIGN_LEFT_MID, 0, 0);
  lv_obj_set_style_text_color(lab, lv_color_hex(0xFFFFFF), 0);
  return row;
}

void wnd_help::obj_set(lv_obj_t* row, _tree_dir_* entry) {
  lv_obj_t* indent = lv_obj_get_child(row, 0);
  lv_obj_t* expand = lv_obj_get_child(row, 1);
  lv_obj_t* btn = lv_obj_get_child(row, 2);
  lv_obj_t* lab = lv_obj_get_child(btn, 0);
  // 20 pixels per level, so an entry at level 2 starts 40 pixels in.
  lv_obj_set_size(indent, entry->lel * 20, 2);
  lv_label_set_text(lab, entry->name);
  // Old handlers go first, so that setting up the same row again would not make one click run them
  // twice.
  lv_obj_remove_event_cb(btn, &wnd_help::event_handler);
  lv_obj_remove_event_cb(btn, &wnd_help::expand_clicked_event);
  lv_obj_remove_event_cb(expand, &wnd_help::expand_clicked_event);
  lv_obj_set_user_data(btn, entry);
  if (entry->txt_child) {
    // A leaf has nothing to unfold. The box shrinks to nothing but stays, which keeps the button
    // at index 2.
    lv_obj_set_size(expand, 0, 0);
    lv_obj_set_style_text_color(lab, lv_color_hex(0xCCCCCC), 0);
    lv_obj_set_style_text_font(lab, window::font_third, 0);
    lv_obj_add_event_cb(btn, &wnd_help::event_handler, LV_EVENT_CLICKED, this);
    return;
  }
  lv_img_set_src(lv_obj_get_child(expand, 0), entry->child ? LV_SYMBOL_DOWN : LV_SYMBOL_RIGHT);
  lv_obj_set_style_border_side(
      expand, (lv_border_side_t)(entry->child ? (LV_BORDER_SIDE_BOTTOM | LV_BORDER_SIDE_LEFT) : LV_BORDER_SIDE_LEFT), 0);
  lv_obj_set_user_data(expand, entry);
  lv_obj_add_event_cb(expand, &wnd_help::expand_clicked_event, LV_EVENT_CLICKED, this);
  lv_obj_set_style_text_font(lab, window::font_second, 0);
  // LVGL calls handlers in the order they were added. event_handler must come first, because
  // expand_clicked_event rebuilds the list and deletes this button with its label.
  lv_obj_add_event_cb(btn, &wnd_help::event_handler, LV_EVENT_CLICKED, this);
  lv_obj_add_event_cb(btn, &wnd_help::expand_clicked_event, LV_EVENT_CLICKED, this);
}

void wnd_help::expand_clicked_event(lv_event_t* e) {
  auto* self = static_cast<wnd_help*>(lv_event_get_user_data(e));
  // The handler sits on both the expand box and the button; each carries the entry as user data.
  // The entry lives in tree_v, so it survives the rebuild of the rows.
  auto* entry = static_cast<_tree_dir_*>(lv_obj_get_user_data(lv_event_get_current_target(e)));
  if (!self || !entry) return;
  entry->child = !entry->child;
  self->update_dir(tree_v);
}

void wnd_help::event_handler(lv_event_t* e) {
  auto* self = static_cast<wnd_help*>(lv_event_get_user_data(e));
  lv_obj_t* btn = lv_event_get_current_target(e);
  if (!self) return;
  lv_obj_add_state(btn, LV_STATE_FOCUS_KEY);
  lv_obj_t* lab = lv_obj_get_child(btn, 0);
  // The label text is the element name and serves as the search key in create_display. Showing a
  // different text in the row would break the lookup.
  displaybtn = lab ? lv_label_get_text(lab) : "";
  self->create_display(self->labelpare);
  cursor_y = lv_obj_get_scroll_y(self->lv_list);
}

// Clears the page and fills it from the element named displaybtn. The search returns the first
// match, so entries with equal names share one page. A heading or paragraph without text ends the
// page, while a table or picture group without a count is skipped.
void wnd_help::create_display(lv_obj_t* area) {
  if (!area || !whole_root) return;
  page_imgs_free();
  lv_obj_clean(area);
  lv_obj_set_flex_flow(area, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(area, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  mxml_node_t* page = mxmlFindElement(whole_root, whole_root, displaybtn.c_str(), nullptr, nullptr, MXML_DESCEND);
  if (!page) return;
  // The walk also enters tables and picture groups. Their inner elements, such as stagform, match
  // no branch below and pass without effect.
  for (mxml_node_t* n = mxmlWalkNext(page, page, MXML_DESCEND); n; n = mxmlWalkNext(n, page, MXML_DESCEND)) {
    if (mxmlGetType(n) != MXML_ELEMENT) continue;
    const char* name = mxmlGetElement(n);
    if (!is_stag(name)) break;  // the first sub-entry ends the page
    if (!std::strcmp(name, "stagfirst") || !std::strcmp(name, "stagsecond")) {
      const char* t = text_of(n);
      if (!t) break;
      page_label(area, !std::strcmp(name, "stagfirst") ? window::font_primary : window::font_second, t);
    } else if (!std::strcmp(name, "stagfrsecond")) {
      // The block with index 0 holds the number of rows; the rows themselves start at index 1.
      // atoi gives 0 for text that is not a number, and the table is then left out.
      const char* cnt = read_config_file_array(n, "stagform", "index", "0", "stagnum");
      if (!cnt) continue;
      int rows = std::atoi(cnt);
      if (rows <= 0) continue;
      if (rows > 1000) rows = 1000;
      lv_obj_t* table = lv_table_create(area);
      lv_obj_set_style_text_font(table, window::font_second, 0);
      lv_obj_set_style_border_width(table, 1, 0);
      lv_obj_clear_flag(table, LV_OBJ_FLAG_CLICKABLE);
      lv_obj_set_style_pad_all(table, 2, LV_PART_ITEMS);
      lv_obj_set_style_pad_gap(table, 2, LV_PART_ITEMS);
      lv_table_set_col_cnt(table, 2);
      lv_table_set_row_cnt(table, (uint16_t)rows);
      size_t first_len = 0;
      for (int i = 1; i <= rows; i++) {
        std::string idx = std::to_string(i);
        const char* param = read_config_file_array(n, "stagform", "index", idx.c_str(), "stagparam");
        const char* expl = read_config_file_array(n, "stagform", "index", idx.c_str(), "stagexplain");
        // Row numbers in the file start at 1, in the table at 0, so index 3 fills row 2. Missing
        // text becomes an empty cell and the rows below keep their places.
        lv_table_set_cell_value(table, (uint16_t)(i - 1), 0, param ? param : "");
        lv_table_set_cell_value(table, (uint16_t)(i - 1), 1, expl ? expl : "");
        if (i == 1 && expl) first_len = std::strcspn(expl, "\n");
      }
      lv_coord_t w0 = 180, w1 = 350;
      // The first line of the first explanation sets the column widths for the whole table,
      // measured in bytes. Up to 40 gives 180 + 350, 45 gives 180 + 550, and 61 gives 130 + 600,
      // the same total of 730.
      if (first_len > 60) {
        w0 = 130;
        w1 = 600;
      } else if (first_len > 40) {
        w1 = 550;
      }
      lv_table_set_col_width(table, 0, w0);
      lv_table_set_col_width(table, 1, w1);
    } else if (!std::strcmp(name, "stagptsecond")) {
      const char* cnt = read_config_file_array(n, "stagphtot", "index", "0", "stagpicnum");
      if (!cnt) continue;
      int items = std::atoi(cnt);
      for (int i = 1; i <= items && i <= 1000; i++) {
        std::string idx = std::to_string(i);
        const char* v = read_config_file_array(n, "stagphtot", "index", idx.c_str(), "stagpicname");
        if (!v) continue;
        // Odd items are picture paths and even ones captions: 1 is a picture, 2 the text under it.
        // The choice follows i, so a missing item does not shift the rest.
        if (i % 2 == 1) {
          lv_obj_t* img = lv_img_create(area);
          std::string target = v;
          if (target.size() <= 127) {
            if (lv_img_dsc_t* d = lv_img_build_from_png(plat::path(target).c_str(), nullptr)) {
              // LVGL keeps the pointer to the descriptor, not a copy, so it must live as long as
              // the page shows it. page_imgs_free releases it on the next page or when the window
              // closes.
              page_imgs.push_back(d);
              lv_img_set_src(img, d);
            }
          }
        } else {
          page_label(area, window::font_second, v);
        }
      }
    }
  }
}
