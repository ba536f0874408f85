// Directory trees and file types.
//
// Two models of a folder listing share one classification of files by name ending:
// - fs::node, an object tree (one level per expand), used to list mount folders, input devices and the
//   pictures beside a shown one;
// - fs_node with its plain records fs_node_t, kept by the file windows, which expand and collapse
//   sub-folders on demand and re-root or re-filter the tree.
// Listing skips ".", ".." and every name beginning with "."; entries are examined with links followed,
// and sorted folders first, then by name in byte order. Neither tree is thread-safe: one thread builds
// and uses a tree.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// ---- file types and filters --------------------------------------------------------------------------

using fs_type_t = uint32_t;
using fs_filter_t = uint64_t;

constexpr fs_type_t FILE_TYPE_DIR = 0;
constexpr fs_type_t FILE_TYPE_BMP = 1;    // ".bmp"
constexpr fs_type_t FILE_TYPE_PNG = 2;    // ".png"
constexpr fs_type_t FILE_TYPE_JPG = 3;    // ".jpg", ".jpeg"
constexpr fs_type_t FILE_TYPE_STATE = 4;  // ".state"
constexpr fs_type_t FILE_TYPE_TRACE = 5;  // ".trace"
constexpr fs_type_t FILE_TYPE_CSV = 6;    // ".csv"
constexpr fs_type_t FILE_TYPE_UPG = 7;    // ".upg"
constexpr fs_type_t FILE_TYPE_LIMIT = 9;  // ".limit"
constexpr fs_type_t FILE_TYPE_CORR = 10;  // ".corr"
constexpr fs_type_t FILE_TYPE_SCAN = 11;  // ".scan"
constexpr fs_type_t FILE_TYPE_SIG = 12;   // ".sig"
constexpr fs_type_t FILE_TYPE_OTHER = 13; // any other file

// Filter bits; a filter of 0 lets everything pass. BMP takes 0x4 and PNG 0x2.
constexpr fs_filter_t FS_PART_DIR = 0x1;
constexpr fs_filter_t FS_PART_PNG = 0x2;
constexpr fs_filter_t FS_PART_BMP = 0x4;
constexpr fs_filter_t FS_PART_JPG = 0x8;
constexpr fs_filter_t FS_PART_STATE = 0x10;
constexpr fs_filter_t FS_PART_TRACE = 0x20;
constexpr fs_filter_t FS_PART_CSV = 0x40;
constexpr fs_filter_t FS_PART_UPG = 0x80;
constexpr fs_filter_t FS_PART_LIMIT = 0x200;
constexpr fs_filter_t FS_PART_CORR = 0x400;
constexpr fs_filter_t FS_PART_SCAN = 0x800;
constexpr fs_filter_t FS_PART_SIG = 0x1000;

// ---- object tree -------------------------------------------------------------------------------------

namespace fs {

class node {
 public:
  using visit_t = void (*)(node* n, void* ctx);

  std::string path;  // full path, no trailing "/"; empty when the path could not be examined
  std::string name;  // last path component
  std::string lnk;   // not filled
  node* next = nullptr;  // siblings in sorted order, null at the ends
  node* prev = nullptr;
  node* parent = nullptr;     // the node that listed this one; null for a root
  std::vector<node*> childs;  // owned, sorted
  uint32_t childn = 0;
  uint8_t lvl = 0;  // root 0, child = parent + 1
  fs_type_t type = FILE_TYPE_OTHER;  // set when the parent lists the node
  bool isdir = false;
  bool issok = false, isfifo = false, isexe = false, orphan = false;  // not filled
  mode_t mode = 0, lnkmode = 0;  // lnkmode not filled
  uint32_t uid = 0, gid = 0;
  int64_t size = 0;
  time_t atime = 0, ctime = 0, mtime = 0;
  dev_t dev = 0, ldev = 0;
  ino_t inode = 0, linode = 0;

  node() = default;
  // Examines the path (one trailing "/" dropped, links followed).
  explicit node(const std::string& path);
  // The above, then expand(filter).
  node(const std::string& path, fs_filter_t filter);
  ~node();
  node(const node&) = delete;
  node& operator=(const node&) = delete;

  // Lists the folder one level deep, adding to the existing children. The number of children, or -20
  // when the folder cannot be opened.
  int expand(fs_filter_t filter);
  // Deletes every child recursively.
  void collapase();
  // Pre-order search of the subtree (this node first) for the node whose path equals `path` exactly.
  node* find(const std::string& path);

  // Calls fn on every node of the subtree, parents before children (down) or children first (up).
  static void traverse_down(node* n, visit_t fn, void* ctx);
  static void traverse_up(node* n, visit_t fn, void* ctx);

  // Writes the subtree to standard error, one line per node, then the node count. (In parentheses so
  // that a C library defining printf as a macro leaves this name alone.)
  void(printf)() const;

  // Folders before other entries, then by name in byte order.
  static bool sort_alnum(const node* a, const node* b);

 private:
  void fill(const std::string& full_path, const struct stat& st);
};

}  // namespace fs

// ---- record tree -------------------------------------------------------------------------------------

// One entry of the record tree; the strings and the child array are allocated with fs_node::xmalloc.
struct _info {
  char* path;  // owned, full path
  char* name;  // points into path just after the folder and its "/" (the root: the whole path)
  uint8_t lvl;
  fs_type_t type;  // FILE_TYPE_OTHER in a fresh record, FILE_TYPE_DIR for the root
  char* lnk;       // owned; not filled (null)
  bool issok, isfifo, isexe, orphan;
  mode_t mode, lnkmode;
  uint32_t uid, gid;
  int64_t size;
  time_t atime, ctime, mtime;
  dev_t dev, ldev;
  ino_t inode, linode;
  char* err;  // not filled (null)
  _info** child;  // children in sorted order, ended by a null entry; null when not expanded
  _info* next;
  _info* prev;
  _info* parent;
  uint32_t child_cnt;
};
using fs_node_t = _info;

class fs_node {
 public:
  using visit_t = void (*)(fs_node_t* node, void* ctx);

  fs_filter_t obj_filter = 0;
  fs_node_t* root = nullptr;  // owned; null until a folder is set
  std::string dir_name;       // the root folder's path

  // Stores the filter and roots the tree at `dir`; the tree stays empty when `dir` is not a folder.
  fs_node(const std::string& dir, fs_filter_t flt);
  ~fs_node();
  fs_node(const fs_node&) = delete;
  fs_node& operator=(const fs_node&) = delete;

  // Re-roots the tree at `dir` and lists its first level with obj_filter. 0, or -22 when `dir` is not
  // a folder (the old tree is kept).
  int reset_path(const std::string& dir);
  // Stores the filter and lists the current folder again. 0.
  int reset_filter(fs_filter_t flt);
  fs_node_t* get_node() const { return root; }

  // The type code of an entry by its mode (folders) or its name's ending (case ignored).
  static fs_type_t get_file_type(mode_t st_mode, const std::string& name);
  // 1 when the filter is 0 or holds the type's bit, else 0.
  static int filter_valid(fs_filter_t filter, fs_type_t type);

  static fs_node_t* new_node();
  // A record whose path is a copy of `path` with one trailing "/" dropped.
  static fs_node_t* new_node(const std::string& path);
  // Frees the record with its whole subtree, its path and link. A null record does nothing.
  static void delete_node(fs_node_t* node);
  // Lists the record's folder one level deep as its children. Collapse a record before expanding it
  // again. The child count, or -20 when the folder cannot be opened.
  static int dir_expand(fs_node_t* node, fs_filter_t filter);
  // Frees every descendant; the record is left without a child array.
  static void dir_collapase(fs_node_t* node);
  // Pre-order search for the record whose path equals `name` byte for byte.
  static fs_node_t* find_node(fs_node_t* root, const std::string& name);
  // Appends every record of the subtree in pre-order, the record itself first.
  static void node_scan(fs_node_t* node, std::vector<fs_node_t*>& out);
  static void traverse_core_down(fs_node_t* node, visit_t fn, void* ctx);
  static void traverse_core_up(fs_node_t* node, visit_t fn, void* ctx);
  // Number of records in the subtree.
  static int node_print(fs_node_t* node);
  static bool alnumsort(const fs_node_t* a, const fs_node_t* b);

  // Allocation for the record tree: exhausted memory ends the program with status 1.
  static void* xmalloc(size_t size);
  static void* xrealloc(void* ptr, size_t size);
};
