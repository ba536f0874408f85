// The help viewer: the help file of the current language (XML) as a collapsible catalogue on the left
// and the selected page on the right (headings, paragraphs, two-column tables, pictures with captions).
// The parsed file and the catalogue's state stay in memory between openings and are reloaded only when
// the language changed. GUI thread only.
#pragma once

#include <mxml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/base/wnd_base.h"

class wnd_desktop;

// One catalogue entry.
struct _tree_dir_ {
  char* name = nullptr;    // the element name; lives as long as the tree
  bool child = false;      // expanded
  bool txt_child = false;  // a page leaf: no sub-entries
  uint8_t lel = 0;         // depth below "root" (0 for its children)
  uint8_t sub_num = 0;     // sub-entries at all depths below it
};

class wnd_help : public wnd_base {
 public:
  explicit wnd_help(wnd_desktop* parent);
  ~wnd_help() override;

  void main_panel_build() override;

  // Loads the file (a name below the help folder) unless a tree is loaded.
  void lead_xml(const std::string& file);
  static void ergodic_dir(mxml_node_t* top, std::vector<_tree_dir_>& dirs);
  // The text of element `element` inside the first direct child `array` of root whose attribute `name`
  // is `value`; null when either is missing.
  static const char* read_config_file_array(mxml_node_t* root, const char* array, const char* name,
                                            const char* value, const char* element);
  void update_dir(std::vector<_tree_dir_>& dirs);
  void create_catalog(lv_obj_t* parent);
  void create_area(lv_obj_t* parent);
  void create_display(lv_obj_t* area);
  lv_obj_t* obj_create(lv_obj_t* list);
  void obj_set(lv_obj_t* row, _tree_dir_* entry);
  static void expand_clicked_event(lv_event_t* e);
  static void event_handler(lv_event_t* e);

  // Drops the loaded tree and the catalogue (tests).
  static void unload();

  static mxml_node_t* whole_root;
  static std::vector<_tree_dir_> tree_v;
  static std::string displaybtn;
  static int cursor_y;
  static uint8_t language;

  lv_obj_t* labelpare = nullptr;
  lv_obj_t* lv_list = nullptr;

 private:
  // The pictures of the page on show, released with the page.
  std::vector<lv_img_dsc_t*> page_imgs;
  void page_imgs_free();
};
