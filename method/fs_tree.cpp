/*
 * Lists folders into sorted trees, in two forms that share the same listing, filtering and
 * ordering: C++ node objects that hold their children in a vector, and malloc'ed fs_node_t records
 * with a null-ended child array. Each expand call reads one folder level only: list_dir walks the
 * entries, a callback builds a child for each kept one, then the children are sorted and only
 * after that linked as siblings. Deeper levels appear when a child is expanded in turn, so
 * searches and walks see just what has been expanded. A parent owns its children, and collapsing
 * or deleting it frees the whole subtree.
 */
#include "method/fs_tree.h"

#include "method/diag.h"
#include "method/fs.h"
#include "method/misc.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Ending -> type code, tested in this order; the first match decides.
struct suffix_type_t {
  const char* suffix;
  fs_type_t type;
};
const suffix_type_t k_suffixes[] = {
    {".bmp", FILE_TYPE_BMP},     {".png", FILE_TYPE_PNG},     {".jpg", FILE_TYPE_JPG},
    {".jpeg", FILE_TYPE_JPG},    {".state", FILE_TYPE_STATE}, {".trace", FILE_TYPE_TRACE},
    {".csv", FILE_TYPE_CSV},     {".limit", FILE_TYPE_LIMIT}, {".corr", FILE_TYPE_CORR},
    {".upg", FILE_TYPE_UPG},     {".scan", FILE_TYPE_SCAN},   {".sig", FILE_TYPE_SIG},
};

// The filter bit of each type code (0: no bit, the type passes only the empty filter).
fs_filter_t type_bit(fs_type_t type) {
  switch (type) {
    case FILE_TYPE_DIR: return FS_PART_DIR;
    case FILE_TYPE_BMP: return FS_PART_BMP;
    case FILE_TYPE_PNG: return FS_PART_PNG;
    case FILE_TYPE_JPG: return FS_PART_JPG;
    case FILE_TYPE_STATE: return FS_PART_STATE;
    case FILE_TYPE_TRACE: return FS_PART_TRACE;
    case FILE_TYPE_CSV: return FS_PART_CSV;
    case FILE_TYPE_UPG: return FS_PART_UPG;
    case FILE_TYPE_LIMIT: return FS_PART_LIMIT;
    case FILE_TYPE_CORR: return FS_PART_CORR;
    case FILE_TYPE_SCAN: return FS_PART_SCAN;
    case FILE_TYPE_SIG: return FS_PART_SIG;
    default: return 0;
  }
}

// The one sort rule of both trees: folders first, then names in byte order (what strcoll gives in the
// POSIX locale, without depending on the locale).
bool sorted_before(fs_type_t ta, const char* na, fs_type_t tb, const char* nb) {
  // Equal names of the same kind give false both ways round, the strict ordering std::sort
  // requires.
  bool da = ta == FILE_TYPE_DIR, db = tb == FILE_TYPE_DIR;
  if (da != db) return da;
  return std::strcmp(na, nb) < 0;
}

// Drops a single "/" and keeps the root: "/a/" gives "/a", "/" stays "/".
std::string drop_trailing_slash(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

// Lists one folder level: hidden names are skipped, each entry is examined with links followed
// (entries that cannot be examined are skipped), classified and kept when the filter lets it pass.
// keep(name, full_path, st, type) is called for every kept entry. -20 when the folder cannot be
// opened, else 0.
template <class Keep>
int list_dir(const std::string& dir, fs_filter_t filter, Keep&& keep) {
  DIR* d = opendir(dir.c_str());
  if (!d) return -20;
  std::string prefix = dir;
  // Avoids a doubled separator: "/" gives "/x" and "/a" gives "/a/x", so stored paths match the
  // plain text a caller searches for.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  while (struct dirent* e = readdir(d)) {
    // Skipping names that begin with "." also drops "." and "..", so a folder never becomes its
    // own child or that of its own subfolder.
    if (e->d_name[0] == '.') continue;
    std::string full = prefix + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    fs_type_t type = fs_node::get_file_type(st.st_mode, e->d_name);
    if (!fs_node::filter_valid(filter, type)) continue;
    // The name belongs to the directory stream and the path to this loop pass, so keep must copy
    // whatever it wants to hold on to.
    keep(e->d_name, full, st, type);
  }
  closedir(d);
  return 0;
}

char* dup_text(const std::string& text) {
  char* copy = static_cast<char*>(fs_node::xmalloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void fill_record(fs_node_t* rec, const struct stat& st) {
  rec->mode = st.st_mode;
  rec->uid = st.st_uid;
  rec->gid = st.st_gid;
  rec->size = st.st_size;
  rec->atime = st.st_atime;
  rec->ctime = st.st_ctime;
  rec->mtime = st.st_mtime;
  // Since stat followed any link, both the plain and the l-prefixed pair describe the target.
  rec->dev = rec->ldev = st.st_dev;
  rec->inode = rec->linode = st.st_ino;
}

// Child arrays start with 30 slots and grow by 20 whenever only one is left, so the ending null entry
// always fits.
constexpr size_t k_first_slots = 30;
constexpr size_t k_more_slots = 20;

void count_node(fs_node_t*, void* ctx) { ++*static_cast<int*>(ctx); }

}  // namespace

// ---- object tree -------------------------------------------------------------------------------------

namespace fs {

node::node(const std::string& p) {
  std::string full = drop_trailing_slash(p);
  struct stat st;
  if (stat(full.c_str(), &st) == 0) fill(full, st);
}

node::node(const std::string& p, fs_filter_t filter) : node(p) { expand(filter); }

node::~node() { collapase(); }

// Leaves type, lvl and parent alone; expand sets those itself on each child.
void node::fill(const std::string& full_path, const struct stat& st) {
  path = full_path;
  name = get_file_name(full_path);
  mode = st.st_mode;
  uid = st.st_uid;
  gid = st.st_gid;
  size = st.st_size;
  atime = st.st_atime;
  ctime = st.st_ctime;
  mtime = st.st_mtime;
  dev = ldev = st.st_dev;
  inode = linode = st.st_ino;
  isdir = S_ISDIR(st.st_mode);
}

// Returns the number of children now held, which includes those from before the call, or -20 with
// the node unchanged when the folder cannot be opened. New entries go after the existing ones and
// are sorted and linked only among themselves, so collapase comes first when a fresh listing is
// wanted.
int node::expand(fs_filter_t filter) {
  std::vector<node*> listed;
  int rc = list_dir(path, filter, [&](const char*, const std::string& full, const struct stat& st,
                                      fs_type_t t) {
    node* child = new node();
    child->fill(full, st);
    child->parent = this;
    child->lvl = static_cast<uint8_t>(lvl + 1);
    child->type = t;
    listed.push_back(child);
  });
  if (rc < 0) return rc;
  std::sort(listed.begin(), listed.end(), sort_alnum);
  for (size_t i = 0; i < listed.size(); ++i) {
    listed[i]->prev = i ? listed[i - 1] : nullptr;
    listed[i]->next = i + 1 < listed.size() ? listed[i + 1] : nullptr;
  }
  childs.insert(childs.end(), listed.begin(), listed.end());
  childn = static_cast<uint32_t>(childs.size());
  return static_cast<int>(childn);
}

// Deleting a child runs its destructor, which collapses that child in turn, so the subtree goes
// with it. Pointers to any of these nodes are dead afterwards.
void node::collapase() {
  for (node* child : childs) delete child;
  childs.clear();
  childn = 0;
}

// Compares the full path text exactly, parent before children: "/a/b/" does not find the node
// "/a/b".
node* node::find(const std::string& p) {
  if (path == p) return this;
  for (node* child : childs) {
    if (node* hit = child->find(p)) return hit;
  }
  return nullptr;
}

void node::traverse_down(node* n, visit_t fn, void* ctx) {
  if (!n || !fn) return;
  // The visitor runs before the children are read, so a visitor that expands the node gets the new
  // children visited too.
  fn(n, ctx);
  for (node* child : n->childs) traverse_down(child, fn, ctx);
}

void node::traverse_up(node* n, visit_t fn, void* ctx) {
  if (!n || !fn) return;
  for (node* child : n->childs) traverse_up(child, fn, ctx);
  fn(n, ctx);
}

// The parentheses round the name keep a function-like macro called printf from being expanded
// here.
void(node::printf)() const {
  int count = 0;
  traverse_down(const_cast<node*>(this), [](node* n, void* ctx) {
    ++*static_cast<int*>(ctx);
    char line[500];
    int len = std::snprintf(line, sizeof line, "%*s%2d <%s>", n->lvl * 2, "", n->lvl, n->name.c_str());
    // snprintf returns the length it wanted, so a name too long for the buffer gives 500 or more;
    // the child count is then left out, as line + len would lie outside the buffer.
    if (n->childn && len >= 0 && static_cast<size_t>(len) < sizeof line) {
      std::snprintf(line + len, sizeof line - len, "\tchild: %d", static_cast<int>(n->childn));
    }
    LOG_INF("%s\r\n", line);
  }, &count);
  LOG_INF("All Node Number: %d\r\n", count);
}

bool node::sort_alnum(const node* a, const node* b) {
  return sorted_before(a->type, a->name.c_str(), b->type, b->name.c_str());
}

}  // namespace fs

// ---- record tree -------------------------------------------------------------------------------------

fs_node::fs_node(const std::string& dir, fs_filter_t flt) : obj_filter(flt) { reset_path(dir); }

fs_node::~fs_node() { delete_node(root); }

int fs_node::reset_path(const std::string& dir) {
  // Tested before anything is freed, so a bad path leaves the present tree in place. On success
  // every record pointer taken from the former tree becomes invalid.
  if (!is_dir(dir)) return -22;
  std::string folder = dir;  // `dir` may be dir_name itself
  delete_node(root);
  root = new_node();
  root->path = dup_text(folder);
  // The root's name is its whole path, unlike its children, whose names are the last component.
  root->name = root->path;
  root->type = FILE_TYPE_DIR;
  root->lvl = 0;
  dir_expand(root, obj_filter);
  dir_name = folder;
  return 0;
}

int fs_node::reset_filter(fs_filter_t flt) {
  obj_filter = flt;
  reset_path(dir_name);
  return 0;
}

fs_type_t fs_node::get_file_type(mode_t st_mode, const std::string& name) {
  // The folder test comes first, so a folder called "x.png" counts as a folder and not as a
  // picture.
  if (S_ISDIR(st_mode)) return FILE_TYPE_DIR;
  for (const suffix_type_t& s : k_suffixes) {
    if (misc::str_suffix(name, s.suffix, false)) return s.type;
  }
  return FILE_TYPE_OTHER;
}

// A filter of 0 passes everything. Any other value drops types without a bit, such as
// FILE_TYPE_OTHER, and also folders unless FS_PART_DIR is set.
int fs_node::filter_valid(fs_filter_t filter, fs_type_t type) {
  if (filter == 0) return 1;
  return (filter & type_bit(type)) ? 1 : 0;
}

fs_node_t* fs_node::new_node() {
  auto* rec = static_cast<fs_node_t*>(xmalloc(sizeof(fs_node_t)));
  // The zeroed pointers matter: delete_node frees path, lnk and err without testing them, and a
  // null child marks a record that is not expanded.
  std::memset(rec, 0, sizeof *rec);
  rec->type = FILE_TYPE_OTHER;
  return rec;
}

// Only the path is stored; the file system is not asked, so type stays FILE_TYPE_OTHER and the
// sizes and times stay 0.
fs_node_t* fs_node::new_node(const std::string& path) {
  fs_node_t* rec = new_node();
  rec->path = dup_text(drop_trailing_slash(path));
  rec->name = rec->path;
  return rec;
}

// Name is not freed because it points into path. The parent's array and the sibling links are not
// updated, so a record inside a tree is deleted through its parent's dir_collapase.
void fs_node::delete_node(fs_node_t* node) {
  if (!node) return;
  dir_collapase(node);
  std::free(node->path);
  std::free(node->lnk);
  std::free(node->err);
  std::free(node);
}

// Expects a node without a child array, since the pointer is overwritten: call dir_collapase
// before expanding again. Returns the number of children; on -20 the node is unchanged.
int fs_node::dir_expand(fs_node_t* node, fs_filter_t filter) {
  if (!node || !node->path) return -20;
  size_t cap = k_first_slots;
  size_t count = 0;
  auto** slots = static_cast<fs_node_t**>(xmalloc(cap * sizeof(fs_node_t*)));
  int rc = list_dir(node->path, filter, [&](const char* name, const std::string& full,
                                            const struct stat& st, fs_type_t t) {
    // With 30 slots, the 30th entry arrives at count 29, one slot is left, and the array grows to
    // 50 before the entry is stored.
    if (cap - count <= 1) {
      cap += k_more_slots;
      slots = static_cast<fs_node_t**>(xrealloc(slots, cap * sizeof(fs_node_t*)));
    }
    fs_node_t* rec = new_node();
    rec->path = dup_text(full);
    // Name shares the path's memory: "/a/b.c" has 6 characters and "b.c" has 3, so name starts at
    // offset 3.
    rec->name = rec->path + (full.size() - std::strlen(name));
    rec->parent = node;
    rec->lvl = static_cast<uint8_t>(node->lvl + 1);
    rec->type = t;
    fill_record(rec, st);
    slots[count++] = rec;
  });
  if (rc < 0) {
    std::free(slots);
    return rc;
  }
  std::sort(slots, slots + count, alnumsort);
  for (size_t i = 0; i < count; ++i) {
    slots[i]->prev = i ? slots[i - 1] : nullptr;
    slots[i]->next = i + 1 < count ? slots[i + 1] : nullptr;
  }
  slots[count] = nullptr;
  // An empty folder still gets an array holding just the null entry, which tells it from a folder
  // not yet expanded.
  node->child = slots;
  node->child_cnt = static_cast<uint32_t>(count);
  return static_cast<int>(count);
}

// The walk ends at the null entry and not at child_cnt. Clearing both fields lets the node be
// expanded again.
void fs_node::dir_collapase(fs_node_t* node) {
  if (!node || !node->child) return;
  for (fs_node_t** c = node->child; *c; ++c) delete_node(*c);
  std::free(node->child);
  node->child = nullptr;
  node->child_cnt = 0;
}

fs_node_t* fs_node::find_node(fs_node_t* root, const std::string& name) {
  if (!root) return nullptr;
  if (root->path && name == root->path) return root;
  if (!root->child) return nullptr;
  for (fs_node_t** c = root->child; *c; ++c) {
    if (fs_node_t* hit = find_node(*c, name)) return hit;
  }
  return nullptr;
}

// Appends parents before their children without clearing `out`. The pointers are borrowed and last
// only as long as the tree's records.
void fs_node::node_scan(fs_node_t* node, std::vector<fs_node_t*>& out) {
  traverse_core_down(node, [](fs_node_t* n, void* ctx) {
    static_cast<std::vector<fs_node_t*>*>(ctx)->push_back(n);
  }, &out);
}

void fs_node::traverse_core_down(fs_node_t* node, visit_t fn, void* ctx) {
  if (!node || !fn) return;
  fn(node, ctx);
  if (!node->child) return;
  for (fs_node_t** c = node->child; *c; ++c) traverse_core_down(*c, fn, ctx);
}

void fs_node::traverse_core_up(fs_node_t* node, visit_t fn, void* ctx) {
  if (!node || !fn) return;
  if (node->child) {
    for (fs_node_t** c = node->child; *c; ++c) traverse_core_up(*c, fn, ctx);
  }
  fn(node, ctx);
}

// Prints nothing: it returns how many records the subtree holds, `node` included, or 0 for null.
int fs_node::node_print(fs_node_t* node) {
  int count = 0;
  traverse_core_up(node, count_node, &count);
  return count;
}

bool fs_node::alnumsort(const fs_node_t* a, const fs_node_t* b) {
  return sorted_before(a->type, a->name, b->type, b->name);
}

void* fs_node::xmalloc(size_t size) {
  // malloc(0) may return null, which would be taken for exhausted memory, so at least one byte is
  // requested. Callers need no null check, as failure ends the process.
  void* p = std::malloc(size ? size : 1);
  if (!p) {
    LOG_ERR("tree: virtual memory exhausted.\r\n");
    std::exit(1);
  }
  return p;
}

void* fs_node::xrealloc(void* ptr, size_t size) {
  void* p = std::realloc(ptr, size ? size : 1);
  if (!p) {
    LOG_ERR("tree: virtual memory exhausted.\r\n");
    std::exit(1);
  }
  return p;
}
