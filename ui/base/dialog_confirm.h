// Modal pop-ups over the whole screen (on the top layer): the general confirmation dialog, the file
// chooser built on it, and the image viewer built on it.
//
// At most one dialog_confirm exists: a new one deletes the open one first. Its close callback runs on every
// way it ends (close button, OK after the OK callback, replacement, deletion by a window). The chooser and
// the viewer live exactly as long as their dialog and delete themselves with it; callers keep no pointer.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "hardware/dev_disk.h"
#include "lvgl.h"
#include "method/fs_tree.h"
#include "ui/base/window.h"

class dialog_confirm;
class wnd_file_list;

typedef void (*dlg_confirm_cb_t)(dialog_confirm* dlg, void* data);

class dialog_confirm : public window {
 public:
  // title: the title row's text. close: runs whenever the dialog is destroyed. enter: runs on OK; without
  // it the dialog has neither OK nor user buttons. data: given to both callbacks. btns_str and btns_cb: user
  // buttons (label and click handler, matched by position); a click leaves the dialog open.
  dialog_confirm(std::string title, dlg_confirm_cb_t close, dlg_confirm_cb_t enter, void* data,
                 std::vector<std::string> btns_str = {}, std::vector<lv_event_cb_t> btns_cb = {});
  ~dialog_confirm() override;

  void build() override;
  void set_title(std::string title);
  // The framed box (callers centre it or change its layout) and the content container callers fill.
  lv_obj_t* get_dialog() const { return dialog; }
  lv_obj_t* get_cont() const { return cont; }
  void set_usr_data(void* d) { usr_data = d; }
  void* get_usr_data() const { return usr_data; }

  // The open dialog, or null.
  static dialog_confirm* get_instance() { return instance; }

  static void close_btn_clicked_event(lv_event_t* e);
  static void enter_btn_clicked_event(lv_event_t* e);
  static void user_btn_clicked_event(lv_event_t* e);

 protected:
  static dialog_confirm* instance;

  std::string wnd_title;
  dlg_confirm_cb_t close_cb = nullptr;
  dlg_confirm_cb_t enter_cb = nullptr;
  void* usr_data = nullptr;
  void* func_data = nullptr;
  std::vector<std::string> usr_btns_str;
  std::vector<lv_event_cb_t> usr_btns_cb;
  lv_obj_t* title_lab = nullptr;
  lv_obj_t* dialog = nullptr;
  lv_obj_t* cont = nullptr;
};

// Full-screen dimmed layer on the top layer that the modal dialogs are drawn on.
lv_obj_t* dialog_layer_create();
// The 400-pixel box of the progress and text dialogs on their layer: content height, gap 10, border 2,
// 200 pixels below the top centre, laid out by the flex flow and alignments given.
lv_obj_t* dialog_box_create(lv_obj_t* layer, lv_flex_flow_t flow, lv_flex_align_t main, lv_flex_align_t cross,
                            lv_flex_align_t track);

// A file chooser: a confirmation dialog holding a file list; OK hands the chosen path (the selected entry,
// or the folder the list shows when nothing is selected) to the caller.
class dialog_file_choice {
 public:
  typedef void (*enter_cb_t)(std::string path, void* data);

  dialog_file_choice(std::string title, enter_cb_t enter, void* data, _dev_disk_t disk, std::string path,
                     fs_filter_t filter);
  ~dialog_file_choice();

  // Shows or hides the list's disk selection.
  void set_disk_ena(bool ena);

  static void choice_confirm(dialog_confirm* dlg, void* data);
  static void choice_close(dialog_confirm* dlg, void* data);

 protected:
  wnd_file_list* file_list = nullptr;
  enter_cb_t enter_cb = nullptr;
  void* enter_data = nullptr;
};

// An image viewer for BMP, PNG and JPEG files, with buttons that step in a ring through the pictures of the
// file's folder. A picture is only ever shrunk to fit.
class dlg_img_viewer {
 public:
  // The file manager's "open" action: opens the viewer on the record's file; a missing file is reported
  // and opens nothing.
  static void viewer_open(fs_node_t* node, void* data);

  explicit dlg_img_viewer(std::string file);
  ~dlg_img_viewer();

  void create_btn();
  // Shows the node's picture, or the reason it cannot be shown; a null node shows nothing decoded.
  void set_img_dsc(fs::node* node);

  static void dlg_close(dialog_confirm* dlg, void* data);
  static void func_btn_event(lv_event_t* e);

 protected:
  fs::node* folder = nullptr;
  lv_img_dsc_t* img_dsc = nullptr;
  dialog_confirm* dlg = nullptr;
};
