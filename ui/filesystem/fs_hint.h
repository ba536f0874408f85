// Pop-up hints about a named file or file kind, shared by the file manager, the save and recall window and the remote
// memory commands: the name in double quotes on the first line, the message on the second, titled with
// the hint's title of the current language. Any thread; each returns sys_msg_add_fmt's result.
#pragma once

int hint_file_name_inv(const char* name);   // "Invalid File Name"
int hint_file_exist(const char* name);      // "The file already exists"
int hint_file_not_exist(const char* name);  // "File does not exist"
// A save or recall of the named kind that failed: titled "Save" or "Load", the message "Faild".
int hint_save_failed(const char* kind);
int hint_load_failed(const char* kind);
