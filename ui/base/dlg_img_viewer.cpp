/*
 * Shows a picture file in a dialog and lets two arrow buttons step through the pictures of the
 * same folder. viewer_open checks the path and creates the viewer, which lists the folder, links
 * the list into a ring, builds the buttons and then loads the file. set_img_dsc loads the first
 * file and those reached by the arrows, and stores the current node as the dialog's user data,
 * where the button handler looks for the neighbours. The code relies on the child order of the
 * content area: picture or message first, then the left and the right button.
 */
#include "method/diag.h"
#include "method/fs.h"
#include "method/img_load.h"
#include "ui/base/dialog_confirm.h"

namespace {

// BMP, PNG and JPEG files only.
constexpr fs_filter_t IMAGE_FILTER = FS_PART_PNG | FS_PART_BMP | FS_PART_JPG;

const char* load_error_text(int code) {
  switch (code) {
    case 1: return "Image size exceeds limit!";
    case 2: return "Image load failed!";
    case 3: return "Image resolution exceeds limit!";
    case 4: return "Image format error!";
    default: return "Unknown mistake!";
  }
}

lv_obj_t* arrow_btn(lv_obj_t* cont, lv_align_t align, const char* symbol, void* viewer) {
  lv_obj_t* b = lv_btn_create(cont);
  lv_obj_set_size(b, 48, 48);
  // Takes the button out of the content area's column flex, so that it keeps its place at the edge
  // and the picture is centred without regard to it.
  lv_obj_add_flag(b, LV_OBJ_FLAG_IGNORE_LAYOUT);
  lv_obj_align(b, align, 0, 0);
  lv_obj_set_style_bg_opa(b, LV_OPA_TRANSP, 0);
  lv_obj_set_style_bg_img_src(b, symbol, 0);
  lv_obj_set_style_text_font(b, &lv_font_montserrat_32, 0);
  lv_obj_add_event_cb(b, dlg_img_viewer::func_btn_event, LV_EVENT_CLICKED, viewer);
  return b;
}

}  // namespace

void dlg_img_viewer::viewer_open(fs_node_t* node, void* data) {
  if (!node || !node->path) return;
  const std::string path = node->path;
  if (!file_exist(path.c_str())) {
    LOG_ERR("\"%s\" not exist\r\n", path.c_str());
    return;
  }
  if (fs::get_file_folder(path).empty()) return;
  // No pointer is kept here: the constructor hands the object to its dialog as callback data, and
  // dlg_close deletes it.
  new dlg_img_viewer(path);
}

dlg_img_viewer::dlg_img_viewer(std::string file) {
  folder = new fs::node(fs::get_file_folder(file), IMAGE_FILTER);
  // Joining the two ends lets the arrows wrap from the last picture to the first and back. A
  // single file is not linked to itself.
  if (folder->childs.size() > 1) {
    folder->childs.front()->prev = folder->childs.back();
    folder->childs.back()->next = folder->childs.front();
  }
  dlg = new dialog_confirm("", dlg_close, nullptr, this);
  lv_obj_center(dlg->get_dialog());
  lv_obj_t* cont = dlg->get_cont();
  lv_obj_set_size(cont, 960, 600);
  lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(cont, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_pad_all(cont, 0, 0);
  lv_obj_set_style_pad_gap(cont, 0, 0);
  lv_obj_set_style_border_width(cont, 0, 0);
  lv_obj_set_style_bg_opa(cont, LV_OPA_TRANSP, 0);
  lv_obj_clear_flag(cont, LV_OBJ_FLAG_SCROLLABLE);
  // The buttons must exist before the first load: set_img_dsc takes more than two children as the
  // sign of an old picture to delete.
  create_btn();
  set_img_dsc(folder->find(file));
}

dlg_img_viewer::~dlg_img_viewer() {
  if (img_dsc) lv_img_free(img_dsc);
  delete folder;
}

void dlg_img_viewer::create_btn() {
  lv_obj_t* cont = dlg->get_cont();
  arrow_btn(cont, LV_ALIGN_LEFT_MID, LV_SYMBOL_LEFT, this);
  arrow_btn(cont, LV_ALIGN_RIGHT_MID, LV_SYMBOL_RIGHT, this);
}

// With a null node, or a type outside the three handled here, err stays 0 and the default error
// text is shown. A null node also becomes the user data, and func_btn_event then ignores the
// arrows.
void dlg_img_viewer::set_img_dsc(fs::node* node) {
  if (img_dsc) lv_img_free(img_dsc);
  img_dsc = nullptr;
  int err = 0;
  if (node) {
    if (node->type == FILE_TYPE_BMP) img_dsc = lv_img_build_from_bmp(node->path.c_str(), &err);
    else if (node->type == FILE_TYPE_PNG) img_dsc = lv_img_build_from_png(node->path.c_str(), &err);
    else if (node->type == FILE_TYPE_JPG) img_dsc = lv_img_build_from_jpg(node->path.c_str(), &err);
  }
  lv_obj_t* cont = dlg->get_cont();
  // The picture or message of the previous file goes; the two buttons stay.
  if (lv_obj_get_child_cnt(cont) > 2) lv_obj_del(lv_obj_get_child(cont, 0));
  lv_obj_update_layout(cont);
  lv_obj_t* shown;
  if (img_dsc) {
    const double room_w = lv_obj_get_width(cont) - 10, room_h = lv_obj_get_height(cont) - 10;
    const double w = img_dsc->header.w, h = img_dsc->header.h;
    // Pictures are shrunk to fit but not enlarged, and the smaller factor keeps the proportions.
    // In a 960 x 600 area the room is 950 x 590: a 1900 x 1000 picture gives 0.5 and 0.59, so zoom
    // is 0.5 and LVGL gets 128, where 256 means full size.
    const double fx = w > room_w ? room_w / w : 1, fy = h > room_h ? room_h / h : 1;
    const double zoom = fx < fy ? fx : fy;
    shown = lv_img_create(cont);
    if (zoom != 1) lv_img_set_zoom(shown, (uint16_t)(zoom * 256));
    lv_img_set_src(shown, img_dsc);
    // The object takes the zoomed size instead of the file's size, so the flex layout centres what
    // is really seen.
    lv_img_set_size_mode(shown, LV_IMG_SIZE_MODE_REAL);
  } else {
    shown = lv_label_create(cont);
    lv_label_set_text(shown, load_error_text(err));
  }
  lv_obj_move_background(shown);
  if (node) dlg->set_title(node->name);
  dlg->set_usr_data(node);
  lv_obj_update_layout(dlg->get_dialog());
}

void dlg_img_viewer::dlg_close(dialog_confirm* dlg, void* data) { delete static_cast<dlg_img_viewer*>(data); }

void dlg_img_viewer::func_btn_event(lv_event_t* e) {
  auto* v = static_cast<dlg_img_viewer*>(lv_event_get_user_data(e));
  auto* cur = static_cast<fs::node*>(v->dlg->get_usr_data());
  if (!cur) return;
  // After the picture (child 0) come the left (1) and the right (2) button.
  const bool left = lv_obj_get_index(lv_event_get_target(e)) == 1;
  fs::node* next = left ? cur->prev : cur->next;
  if (next && next != cur) v->set_img_dsc(next);
}
