/*
 * Turns a file name or kind and a message number into a pop-up, with each public function choosing
 * the message and hint_post composing it.
 */
#include "ui/filesystem/fs_hint.h"

#include "method/sys_msg.h"
#include "ui/language/lg_pack.h"

namespace {

int hint_post(size_t msg, const char* name, size_t sub = 0) {
  const lg_item_t& it = lg_get_msg_item(msg);
  const char* title = it.name.empty() ? "" : it.name[0].c_str();
  // A missing title or text becomes an empty string instead of an out-of-range read; sub picks the
  // text, 1 being the second.
  const char* text = it.sub_name.size() > sub ? it.sub_name[sub].c_str() : "";
  return sys_msg_add_fmt(title, "\"%s\"\n%s", name ? name : "", text);
}

}  // namespace

int hint_file_name_inv(const char* name) { return hint_post(MSG_FILE_INVNAME, name); }
int hint_file_exist(const char* name) { return hint_post(MSG_FILE_EXIST, name); }
int hint_file_not_exist(const char* name) { return hint_post(MSG_FILE_NOEXIST, name); }
int hint_save_failed(const char* kind) { return hint_post(MSG_SAVE_RST, kind, 1); }
int hint_load_failed(const char* kind) { return hint_post(MSG_LOAD_RST, kind, 1); }
