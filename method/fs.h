// File-system helpers: paths and names, existence and write tests, sizes and their display text, folder
// creation, deletion, copying and whole-file save and load.
//
// Every path given here is a real path on this machine: callers map absolute target paths through
// plat::path first. Nothing here builds an absolute path itself. No helper keeps state apart from the
// cached start-up directory of fs::exe_path, and all of them may be called from any thread.
//
// Deletion and copying never follow a symbolic link: a link is removed or copied as the link itself, so
// no walk leaves the tree it was given and every walk ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fs {

// ---- paths and names -------------------------------------------------------------------------------

// The working directory; empty when its path needs 200 bytes or more (terminator included).
std::string cwd();
// The working directory followed by `relative` (a "/" is put in front of a relative text).
std::string cwd(const std::string& relative);

// The working directory at the first call, kept for the life of the process, whatever its length (empty
// only when it cannot be read). Start-up calls it before anything changes directory, so it is the
// start-up directory (not the folder of the executable).
std::string exe_path();
// The cached start-up directory followed by `relative`, as for cwd(relative).
std::string exe_path(const std::string& relative);

// The folder part of `path` (one trailing "/" dropped, then cut at the last "/") when it names an
// existing folder, else empty: /a/b/c.txt gives /a/b, /a/b/ gives /a.
std::string get_file_folder(const std::string& path);
// The last component (one trailing "/" dropped): /a/b/ gives b.
std::string get_file_name(const std::string& path);
// The last component up to its first ".": a.b.c gives a.
std::string get_file_name_prefix(const std::string& path);
// The last component from its first "." on, dot included; empty without a dot: a.b.c gives .b.c.
std::string get_file_name_suffix(const std::string& path);

// 0 when `name` may be used as a file name, -22 when it is null or empty, is "." or "..", or holds one
// of / : * ? " < > | { } @ # $ % & ^ or a space. A backslash and bytes outside ASCII are accepted.
[[nodiscard]] int name_valid(const char* name);

// ---- tests -----------------------------------------------------------------------------------------

// 1 when the path exists, else 0.
int exist(const std::string& file);

// True when `inner` is `outer` or lies below it, compared by whole path components after resolving the
// links of both ("/x/a" holds "/x/a/b" but not "/x/ab"). False when either cannot be resolved.
bool path_within(const std::string& outer, const std::string& inner);

// 0 when the path is writable, negative otherwise. A folder is tested by creating and removing the
// probe file "/.target_dir_writeable" inside it; anything else by its write permission.
int writeable(const char* path);

// ---- sizes -----------------------------------------------------------------------------------------

// Bytes of a file, or of a folder with everything below it (fs_get_dir_size). 0 for a null path.
uint64_t get_size(const char* tar);
// Display text of a byte count: "1023B", "1.0KB", "1.5MB", ... "2048.0TB" (steps of 1024).
std::string get_size(uint64_t size);

// ---- folders and deletion --------------------------------------------------------------------------

// Creates the folder and every missing parent (mode 0777), syncing the folder that holds each one made.
// 0 when it exists or was made, -1 when a mkdir failed, -14 for a null path.
int create_dir_force(const char* dir);
// Creates each missing folder of the list with its parents and logs the outcome. Always 0.
int dir_check_create(const std::vector<std::string>& dirs);

// Removes a file, a link (the link itself) or a folder with everything in it, then syncs the folder that
// held it.
// 0, -1 (remove/rmdir failed or the path cannot be examined), -14 null path, -17 missing path.
// Other kinds (fifos, sockets, devices) are left alone with a log line and give 0.
int delete_file(const char* path);
int delete_file(const std::string& path);

// Full paths of the folder's entries as the directory tree lists them with no filter (hidden names
// skipped, folders first, then by name); empty when `dir` is not a folder.
std::vector<std::string> get_child(const std::string& dir);

// "rm -rf": removes a file, link or folder tree. A text ending in "/*" removes every entry of that
// folder whose name does not begin with "." (what the shell pattern would have matched). A missing
// path is no error. 0, or the first negative errno-style code met.
int del_shell(const std::string& src);

// "cp -r": copies a file or folder tree to `des`, or into `des` when that is an existing folder. Links
// are copied as links, never followed; a folder is not copied into itself (-22). 0, -2 missing source,
// or the first negative errno-style code met (the rest is still copied).
int copy_shell(const std::string& src, const std::string& des);

// "touch": creates the file when missing and sets its times to now. A link gets its own times changed;
// its target is never created or touched. 0 or a negative errno-style code.
int touch_shell(const std::string& file);

}  // namespace fs

// Replaces the file whole with the buffer (fs::replace_file: a file of the name stays as it was until
// the new content is whole on the disk). `size` when everything reached the disk, -5 when a write, the
// sync or the rename failed, -22 when the file cannot be made (a missing or read-only folder).
int64_t save_to_file(const std::string& name, const void* buff, size_t size);

// Reads at most `size` bytes from the start of the file (the buffer is not terminated). The byte
// count, -1 on a read error, -22 when the file cannot be opened.
int64_t load_from_file(const std::string& name, void* buff, size_t size);

// 1 when the path exists and is a folder (links followed), else 0 (also when it cannot be examined).
int is_dir(const std::string& path);

// 1 when the path exists, else 0 (0 for a null path).
int file_exist(const char* path);

// Size in bytes of what the path names (links followed); 0 when it cannot be examined.
int64_t fs_get_size(const std::string& path);
int64_t fs_get_file_size(const std::string& file_name);

// Bytes of a folder and everything below it: each folder counts its own entry once, files and other
// entries their size. Linked folders count but are not entered. 0 for a folder that cannot be opened.
int64_t fs_get_dir_size(const std::string& dir_name);

// Flushes every file system to its disk (before power-off, a reboot or an unmount; a file just written
// syncs itself and its folder instead). 0.
int fs_sync_shell();

// Unmounts the file system mounted on `path`. 0 or a negative errno-style code (-22 for a null path).
// The host build unmounts nothing: it hands "umount <path>" to the command runner, which records it.
int fs_umount_shell(const char* path);
