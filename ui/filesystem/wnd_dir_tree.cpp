// The folder tree widget.
#include "method/diag.h"
#include "ui/filesystem/wnd_file_list.h"

namespace {

// Colours the folder names and the expand arrows alike.
lv_color_t folder_colour() { return lv_palette_darken(LV_PALETTE_YELLOW, 3); }

}  // namespace

// Creates the frame and an empty list. No rows are made here; they appear with the first update(),
// for example through set_root().
wnd_dir_tree::wnd_dir_tree(lv_obj_t* parent, std::string r, std::string idf, bool title)
    : window(nullptr), root(std::move(r)), root_idf(std::move(idf)) {
  root_node = new fs_node(root, FS_PART_DIR);
  lv_obj_t* cont = nullptr;
  if (title) {
    cont = lv_obj_create(parent);
    lv_obj_set_size(cont, lv_pct(100), lv_pct(100));
    lv_obj_set_style_pad_all(cont, 0, 0);
    lv_obj_set_style_pad_gap(cont, 0, 0);
    lv_obj_set_style_border_width(cont, 1, 0);
    lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_COLUMN);
    lv_obj_t* t = lv_obj_create(cont);
    lv_obj_set_size(t, lv_pct(100), 36);
    lv_obj_set_flex_flow(t, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(t, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_bg_color(t, window::color_item_bg, 0);
    lv_obj_set_style_bg_opa(t, LV_OPA_COVER, 0);
    lv_obj_set_style_border_width(t, 0, 0);
    lv_obj_set_style_pad_hor(t, 4, 0);
    lv_obj_set_style_pad_ver(t, 0, 0);
    lv_obj_clear_flag(t, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_t* l = lv_label_create(t);
    lv_label_set_text(l, "Folder");
    lv_obj_set_style_text_font(l, window::font_second, 0);
    lv_obj_set_style_text_color(l, lv_color_hex(0xCCCCCC), 0);
    // The label takes the spare width, which pushes the collapse button to the right edge.
    lv_obj_set_flex_grow(l, 1);
    lv_obj_t* b = lv_btn_create(t);
    lv_obj_set_size(b, 36, lv_pct(100));
    lv_obj_set_style_bg_img_src(b, LV_SYMBOL_MINUS, 0);
    lv_obj_add_event_cb(b, &wnd_dir_tree::collapse_all_event, LV_EVENT_CLICKED, this);
    lv_list = lv_obj_create(cont);
    lv_obj_set_width(lv_list, lv_pct(100));
    lv_obj_set_flex_grow(lv_list, 1);
  } else {
    // Without a title bar the list itself is the widget's outer object, so cont and lv_list are
    // the same.
    cont = lv_list = lv_obj_create(parent);
    lv_obj_set_size(lv_list, lv_pct(100), lv_pct(100));
  }
  lv_obj_set_flex_flow(lv_list, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(lv_list, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START);
  lv_obj_set_style_border_width(lv_list, 1, 0);
  lv_obj_set_style_pad_all(lv_list, 2, 0);
  lv_obj_set_style_pad_gap(lv_list, 2, 0);
  add_wnd(cont);
}

wnd_dir_tree::~wnd_dir_tree() { delete root_node; }

// Switches the tree to another folder. The list is refreshed whatever reset_path returns, and that
// result is passed on to the caller.
int wnd_dir_tree::set_root(std::string path) {
  const int rc = root_node->reset_path(path);
  root = std::move(path);
  // cur_node points into the old tree, so it is dropped before anything can ask for its path.
  cur_node = nullptr;
  update();
  return rc;
}

int wnd_dir_tree::set_root(std::string path, std::string idf) {
  // Set first, because set_root() ends in update(), which writes this text into the first row.
  root_idf = std::move(idf);
  return set_root(std::move(path));
}

void wnd_dir_tree::set_cb(ui_event_cb cb, void* data) {
  dir_choice_cb = cb;
  ui_event_data = data;
}

// Gives the folder whose name was last clicked, not the highlighted one; empty if none was clicked
// since the root changed or a folder was collapsed.
std::string wnd_dir_tree::get_focus_path() const { return cur_node && cur_node->path ? cur_node->path : ""; }

// Builds a row without content. The order of its children is fixed: 0 the indent, 1 the expand
// button, 2 the name button. row_fill() and highlight() find them by these indexes.
lv_obj_t* wnd_dir_tree::row_create() {
  lv_obj_t* row = lv_obj_create(lv_list);
  lv_obj_set_size(row, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(row, 0, 0);
  lv_obj_set_style_pad_gap(row, 2, 0);
  lv_obj_set_style_border_width(row, 0, 0);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);

  // An invisible spacer; row_fill() gives it the width that shows the depth of the folder.
  lv_obj_t* indent = lv_obj_create(row);
  lv_obj_set_height(indent, 2);
  lv_obj_set_style_bg_opa(indent, LV_OPA_TRANSP, 0);
  lv_obj_set_style_border_width(indent, 0, 0);

  lv_obj_t* exp = lv_btn_create(row);
  lv_obj_set_size(exp, 36, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(exp, 0, 0);
  lv_obj_set_style_border_width(exp, 1, 0);
  lv_obj_set_style_border_color(exp, window::color_lv_grey, 0);
  lv_obj_set_style_bg_opa(exp, LV_OPA_TRANSP, 0);
  lv_obj_add_event_cb(exp, &wnd_dir_tree::expand_clicked_event, LV_EVENT_CLICKED, this);
  lv_obj_t* img = lv_img_create(exp);
  lv_obj_set_style_text_color(img, folder_colour(), 0);
  lv_obj_center(img);

  lv_obj_t* name = lv_btn_create(row);
  lv_obj_set_size(name, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(name, 4, 0);
  lv_obj_set_style_pad_gap(name, 2, 0);
  lv_obj_set_style_border_width(name, 0, 0);
  // The background is transparent until the checked state makes it opaque, so the selected look
  // shows on the highlighted row alone.
  lv_obj_set_style_bg_opa(name, LV_OPA_TRANSP, 0);
  lv_obj_set_style_bg_opa(name, LV_OPA_COVER, LV_STATE_CHECKED);
  window::selected_look(name);
  lv_obj_clear_flag(name, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_add_event_cb(name, &wnd_dir_tree::name_clicked_event, LV_EVENT_CLICKED, this);
  lv_obj_t* l = lv_label_create(name);
  lv_label_set_long_mode(l, LV_LABEL_LONG_CLIP);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_obj_set_style_text_color(l, folder_colour(), 0);
  lv_obj_set_style_text_color(l, window::color_white, LV_STATE_CHECKED);
  lv_obj_set_style_max_width(l, 160, 0);
  lv_obj_align(l, LV_ALIGN_LEFT_MID, 0, 0);
  return row;
}

// Points a new or reused row at a node, so everything that depends on the node must be set again
// here.
void wnd_dir_tree::row_fill(lv_obj_t* row, fs_node_t* node) {
  lv_obj_t* indent = lv_obj_get_child(row, 0);
  lv_obj_t* exp = lv_obj_get_child(row, 1);
  lv_obj_t* name = lv_obj_get_child(row, 2);
  // One level is as wide as the expand button: level 0 starts at the left edge, level 2 at 36 * 2
  // = 72.
  lv_obj_set_width(indent, static_cast<lv_coord_t>(36 * node->lvl));
  lv_obj_t* img = lv_obj_get_child(exp, 0);
  // A node with a child array counts as expanded and gets the down arrow; otherwise the arrow
  // points right.
  if (node->child) {
    lv_img_set_src(img, LV_SYMBOL_DOWN);
    lv_obj_set_style_border_side(exp, static_cast<lv_border_side_t>(LV_BORDER_SIDE_BOTTOM | LV_BORDER_SIDE_LEFT), 0);
  } else {
    lv_img_set_src(img, LV_SYMBOL_RIGHT);
    lv_obj_set_style_border_side(exp, LV_BORDER_SIDE_LEFT, 0);
  }
  lv_label_set_text(lv_obj_get_child(name, 0), node->name ? node->name : "");
  lv_obj_clear_state(name, LV_STATE_CHECKED);
  // path_row() reads the node from the row, while the click handlers read it from the button they
  // are attached to, so all three carry it.
  lv_obj_set_user_data(row, node);
  lv_obj_set_user_data(exp, node);
  lv_obj_set_user_data(name, node);
}

// Brings the rows in line with the expanded part of the tree. Existing rows are refilled in place,
// missing ones appended and surplus ones deleted, and the highlight is then found again from
// file_path.
void wnd_dir_tree::update() {
  fs_node_t* top = root_node->get_node();
  if (!top) {
    // lv_obj_clean deletes the rows, so the pointer to the highlighted one must not survive it.
    focus_obj = nullptr;
    lv_obj_clean(lv_list);
    return;
  }
  // Must come before the rows change: the highlighted row may soon show another folder or be
  // deleted.
  highlight(nullptr, false);
  std::vector<fs_node_t*> entries;
  fs_node::node_scan(top, entries);
  uint32_t have = lv_obj_get_child_cnt(lv_list);
  for (size_t i = 0; i < entries.size(); i++) {
    // With 3 rows and 5 entries, rows 0 to 2 are reused and two are created; have keeps the count
    // from before the loop.
    lv_obj_t* row = i < have ? lv_obj_get_child(lv_list, static_cast<int32_t>(i)) : row_create();
    row_fill(row, entries[i]);
  }
  // Deletes at the same index until the counts match, as later rows move up. With 5 rows and 3
  // entries, index 3 is deleted twice.
  while (lv_obj_get_child_cnt(lv_list) > entries.size())
    lv_obj_del(lv_obj_get_child(lv_list, static_cast<int32_t>(entries.size())));
  // The first row is the root; its folder name gives way to the display text if one was set.
  if (!root_idf.empty() && lv_obj_get_child_cnt(lv_list) > 0) {
    lv_obj_t* name = lv_obj_get_child(lv_obj_get_child(lv_list, 0), 2);
    lv_label_set_text(lv_obj_get_child(name, 0), root_idf.c_str());
  }
  highlight(path_row(file_path), false);
}

// Finds the row of a path or, if it is not shown, of its nearest shown parent. For /d/a/b/c with
// just /d and /d/a listed, it tries /d/a/b/c, then /d/a/b, then returns the row of /d/a. It gives
// null once the root itself has no match or no slash is left.
lv_obj_t* wnd_dir_tree::path_row(std::string path) const {
  const uint32_t n = lv_obj_get_child_cnt(lv_list);
  while (true) {
    for (uint32_t i = 0; i < n; i++) {
      lv_obj_t* r = lv_obj_get_child(lv_list, static_cast<int32_t>(i));
      auto* node = static_cast<fs_node_t*>(lv_obj_get_user_data(r));
      if (node && node->path && path == node->path) return r;
    }
    if (path.empty() || path == root) return nullptr;
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) return nullptr;
    path.resize(cut);
  }
}

void wnd_dir_tree::highlight(lv_obj_t* row, bool scroll) {
  // The name button and its label: the folder's colour gives way to the selected look.
  auto mark = [](lv_obj_t* r, bool on) {
    lv_obj_t* name = lv_obj_get_child(r, 2);
    for (lv_obj_t* o : {name, name ? lv_obj_get_child(name, 0) : nullptr})
      window::lv_obj_state_set(o, LV_STATE_CHECKED, on);
  };
  if (focus_obj) mark(focus_obj, false);
  focus_obj = row;
  // A null row just removes the highlight.
  if (!row) return;
  mark(row, true);
  if (scroll) lv_obj_scroll_to_view(row, LV_ANIM_OFF);
}

void wnd_dir_tree::set_focus_path(std::string path) {
  // Kept even if no row matches, so that a later update() can highlight the folder once it is
  // shown.
  file_path = std::move(path);
  highlight(path_row(file_path), true);
}

// Re-reads a folder whose content changed. If the folder has no row, path_row() yields a shown
// parent and that one is read again.
void wnd_dir_tree::ref_node(std::string path) {
  lv_obj_t* row = path_row(std::move(path));
  if (!row) return;
  highlight(row, false);
  auto* node = static_cast<fs_node_t*>(lv_obj_get_user_data(row));
  // A collapsed folder has no entries to refresh; expanding it reads them.
  if (!node || !node->child) return;
  // Collapsing first discards the old entries, so the expansion reads the folder afresh. update()
  // must follow, since rows still point at the discarded nodes.
  fs_node::dir_collapase(node);
  fs_node::dir_expand(node, FS_PART_DIR);
  update();
}

void wnd_dir_tree::name_clicked_event(lv_event_t* e) {
  auto* self = static_cast<wnd_dir_tree*>(lv_event_get_user_data(e));
  auto* node = static_cast<fs_node_t*>(lv_obj_get_user_data(lv_event_get_current_target(e)));
  if (!node) return;
  // Stored before the callback runs, so that get_focus_path() already gives the clicked folder
  // there.
  self->cur_node = node;
  if (self->dir_choice_cb) self->dir_choice_cb(self->ui_event_data);
}

void wnd_dir_tree::expand_clicked_event(lv_event_t* e) {
  auto* self = static_cast<wnd_dir_tree*>(lv_event_get_user_data(e));
  // The current target is the button this handler is attached to, which holds the node even if the
  // click landed on its image.
  auto* node = static_cast<fs_node_t*>(lv_obj_get_user_data(lv_event_get_current_target(e)));
  if (!node) return;
  if (node->child) {
    // The entry last clicked may lie below.
    self->cur_node = nullptr;
    fs_node::dir_collapase(node);
  } else {
    fs_node::dir_expand(node, FS_PART_DIR);
  }
  self->update();
}

void wnd_dir_tree::collapse_all_event(lv_event_t* e) {
  auto* self = static_cast<wnd_dir_tree*>(lv_event_get_user_data(e));
  fs_node_t* top = self->root_node->get_node();
  if (!top) return;
  // Forgotten before the collapse, which discards the nodes below the top.
  self->cur_node = nullptr;
  fs_node::dir_collapase(top);
  self->update();
}
