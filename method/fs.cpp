#include "method/fs.h"

#include "method/diag.h"
#include "method/file_write.h"
#include "method/fs_tree.h"
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace stdfs = std::filesystem;

namespace {

// The path with one trailing "/" dropped (a lone "/" stays).
std::string drop_trailing_slash(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

// The path without its trailing slashes ("/" stays). A trailing slash would make the system resolve a
// final link, so every walk that must not follow links starts from this form.
std::string link_safe(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? path : "/";
  return path.substr(0, end + 1);
}

std::string with_leading_slash(const std::string& relative) {
  if (relative.empty() || relative[0] == '/') return relative;
  return "/" + relative;
}

int neg(const std::error_code& ec) { return ec.value() > 0 ? -ec.value() : -5; }

bool lstat_ok(const std::string& path, struct stat* st) { return lstat(path.c_str(), st) == 0; }

// ---- deletion ----

int remove_entry(const std::string& path, const struct stat& st);

// Removes every entry of a folder but "." and ".."; the entries' results are not looked at, so as much
// as possible goes.
void empty_dir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string child = dir + "/" + e->d_name;
    struct stat st;
    if (lstat_ok(child, &st)) remove_entry(child, st);
  }
  closedir(d);
}

// `st` comes from lstat: a link is removed as a link and a folder is entered only when it is a real
// folder, so the walk stays inside the tree and ends.
int remove_entry(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return std::remove(path.c_str()) == 0 ? 0 : -1;
  if (S_ISDIR(st.st_mode)) {
    empty_dir(path);
    return rmdir(path.c_str()) == 0 ? 0 : -1;
  }
  LOG_ERR("unknow file type!\r\n");
  return 0;
}

// ---- copying ----

void keep_first(int* result, int code) {
  if (*result == 0 && code < 0) *result = code;
}

int copy_entry(const stdfs::path& src, const stdfs::path& dst);

int copy_dir(const stdfs::path& src, const stdfs::path& dst) {
  std::error_code ec;
  stdfs::file_status dst_st = stdfs::symlink_status(dst, ec);
  if (!stdfs::exists(dst_st)) {
    if (!stdfs::create_directory(dst, src, ec)) return neg(ec);
  } else if (!stdfs::is_directory(dst_st)) {
    return -20;
  }
  int result = 0;
  stdfs::directory_iterator it(src, ec), end;
  if (ec) return neg(ec);
  for (; it != end; it.increment(ec)) {
    keep_first(&result, copy_entry(it->path(), dst / it->path().filename()));
  }
  if (ec) keep_first(&result, neg(ec));
  return result;
}

int copy_entry(const stdfs::path& src, const stdfs::path& dst) {
  std::error_code ec;
  stdfs::file_status st = stdfs::symlink_status(src, ec);
  if (ec) return neg(ec);
  if (stdfs::is_directory(st)) return copy_dir(src, dst);
  if (!stdfs::is_symlink(st) && !stdfs::is_regular_file(st)) return 0;  // fifos, sockets, devices
  stdfs::file_status dst_st = stdfs::symlink_status(dst, ec);
  if (stdfs::is_symlink(st)) {
    if (stdfs::exists(dst_st) && !stdfs::remove(dst, ec)) return neg(ec);
    stdfs::copy_symlink(src, dst, ec);
    return ec ? neg(ec) : 0;
  }
  // An existing link at the destination is replaced, never written through.
  if (stdfs::is_symlink(dst_st) && !stdfs::remove(dst, ec)) return neg(ec);
  stdfs::copy_file(src, dst, stdfs::copy_options::overwrite_existing, ec);
  return ec ? neg(ec) : 0;
}

// ---- sizes ----

int64_t dir_size(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int64_t sum = 0;
  while (struct dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, "..")) continue;
    std::string child = dir + "/" + e->d_name;
    struct stat lst, st;
    if (!lstat_ok(child, &lst) || stat(child.c_str(), &st) != 0) {
      LOG_ERR("lstat %s error.\n\r\n", child.c_str());
      continue;
    }
    // "." counts the folder's own entry; only real folders are entered, so a link to a parent folder
    // cannot make the walk endless.
    if (S_ISDIR(lst.st_mode) && std::strcmp(e->d_name, ".") != 0) {
      sum += dir_size(child);
    } else {
      sum += st.st_size;
    }
  }
  closedir(d);
  return sum;
}

}  // namespace

namespace fs {

// ---- paths and names ----

std::string cwd() {
  char buf[200];
  if (!getcwd(buf, sizeof buf)) return std::string();
  return buf;
}

std::string cwd(const std::string& relative) { return cwd() + with_leading_slash(relative); }

std::string exe_path() {
  // Read without cwd's 200-byte limit: the files beside the program (its parameter block, the companion
  // programs) would otherwise be looked for at the file system's root when it starts in a deep folder.
  static const std::string start_dir = [] {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    return ec ? std::string() : dir;
  }();
  return start_dir;
}

std::string exe_path(const std::string& relative) { return exe_path() + with_leading_slash(relative); }

std::string get_file_folder(const std::string& path) {
  std::string p = drop_trailing_slash(path);
  size_t slash = p.rfind('/');
  if (slash != std::string::npos) p.resize(slash);
  return is_dir(p) ? p : std::string();
}

std::string get_file_name(const std::string& path) {
  std::string p = drop_trailing_slash(path);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string get_file_name_prefix(const std::string& path) {
  std::string name = get_file_name(path);
  return name.substr(0, name.find('.'));
}

std::string get_file_name_suffix(const std::string& path) {
  std::string name = get_file_name(path);
  size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

int name_valid(const char* name) {
  if (!name || !*name) return -22;
  // "." and ".." name the folder itself and its parent, never a file inside it.
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return -22;
  return std::strpbrk(name, "/:*?\"<>|{}@#$%&^ ") ? -22 : 0;
}

// ---- tests ----

int exist(const std::string& file) { return access(file.c_str(), F_OK) == 0 ? 1 : 0; }

bool path_within(const std::string& outer, const std::string& inner) {
  // Resolved and without a trailing separator, so that only whole components are compared.
  auto resolve = [](const std::string& p, stdfs::path& out) {
    std::error_code ec;
    out = stdfs::weakly_canonical(p, ec).lexically_normal();
    if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
    return !ec && !p.empty();
  };
  stdfs::path o, i;
  if (!resolve(outer, o) || !resolve(inner, i)) return false;
  auto ii = i.begin();
  for (const stdfs::path& part : o) {
    if (ii == i.end() || part != *ii) return false;
    ++ii;
  }
  return true;
}

int writeable(const char* path) {
  if (!path) return -1;
  if (!is_dir(path)) return access(path, W_OK) == 0 ? 0 : -1;
  std::string probe = std::string(path) + "/.target_dir_writeable";
  // A probe name that is a link (a prepared disk) must not make us create its target elsewhere.
  int fd = open(probe.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0777);
  if (fd < 0) return -1;
  close(fd);
  // Nothing the probe made is kept: there is nothing to sync.
  std::remove(probe.c_str());
  return 0;
}

// ---- sizes ----

uint64_t get_size(const char* tar) {
  if (!tar) return 0;
  return static_cast<uint64_t>(is_dir(tar) ? fs_get_dir_size(tar) : fs_get_file_size(tar));
}

std::string get_size(uint64_t size) {
  struct unit_t {
    const char* name;
    uint64_t divisor;
  };
  static const unit_t units[] = {
      {"B", 1ULL}, {"KB", 1ULL << 10}, {"MB", 1ULL << 20}, {"GB", 1ULL << 30}, {"TB", 1ULL << 40}};
  size_t idx = 0;
  for (uint64_t n = size; n >= 1024 && idx < 4; n /= 1024) ++idx;
  char text[64];
  if (idx == 0) {
    std::snprintf(text, sizeof text, "%llu%s", static_cast<unsigned long long>(size), units[0].name);
  } else {
    std::snprintf(text, sizeof text, "%.1lf%s",
                  static_cast<double>(size) / static_cast<double>(units[idx].divisor), units[idx].name);
  }
  return text;
}

// ---- folders and deletion ----

int create_dir_force(const char* dir) {
  if (!dir) return -14;
  if (access(dir, F_OK) == 0) return 0;
  std::string path(dir);
  int result = 0;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos < path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (access(part.c_str(), F_OK) == 0) continue;
    result = mkdir(part.c_str(), 0777);
    if (result != 0) {
      LOG_ERR("mkdir %s faild(%d)\r\n", part.c_str(), result);
      break;
    }
    // The new folder's name is on the card once the folder holding it is.
    (void)sync_folder(part);
  }
  return result;
}

int dir_check_create(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    if (exist(dir)) continue;
    int rc = create_dir_force(dir.c_str());
    LOG_INF("%s \t not exist, create it [%s]!\r\n", dir.c_str(), rc == 0 ? "succeed" : "failed");
  }
  return 0;
}

int delete_file(const char* path) {
  if (!path) return -14;
  std::string p = link_safe(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return -17;
    LOG_ERR("get directory stat error\r\n");
    return -1;
  }
  int result = remove_entry(p, st);
  (void)sync_folder(p);
  return result;
}

int delete_file(const std::string& path) { return delete_file(path.c_str()); }

std::vector<std::string> get_child(const std::string& dir) {
  std::vector<std::string> paths;
  if (!is_dir(dir)) return paths;
  node root(dir, 0);
  for (const node* child : root.childs) paths.push_back(child->path);
  return paths;
}

int del_shell(const std::string& src) {
  std::error_code ec;
  const std::string pattern_tail = "/*";
  bool contents_only =
      src.size() >= pattern_tail.size() && src.compare(src.size() - 2, 2, pattern_tail) == 0;
  std::string path = link_safe(contents_only ? src.substr(0, src.size() - 2) : src);
  if (path == "/") return -22;  // as rm itself refuses
  if (!contents_only) {
    if (path.empty()) return 0;
    stdfs::remove_all(path, ec);  // removes links, never what they point to
    return ec ? neg(ec) : 0;
  }
  stdfs::path dir = path;
  if (!stdfs::is_directory(stdfs::symlink_status(dir, ec))) return 0;  // the pattern matched nothing
  int result = 0;
  stdfs::directory_iterator it(dir, ec), end;
  if (ec) return neg(ec);
  for (; it != end; it.increment(ec)) {
    if (it->path().filename().string()[0] == '.') continue;
    std::error_code rm_ec;
    stdfs::remove_all(it->path(), rm_ec);
    if (rm_ec) keep_first(&result, neg(rm_ec));
  }
  if (ec) keep_first(&result, neg(ec));
  return result;
}

int copy_shell(const std::string& src_path, const std::string& des) {
  std::error_code ec;
  const std::string src = link_safe(src_path);
  stdfs::file_status st = stdfs::symlink_status(src, ec);
  if (!stdfs::exists(st)) return -2;
  stdfs::path target = des;
  if (stdfs::is_directory(stdfs::status(des, ec))) target /= get_file_name(src);
  // Copying a folder into itself would keep finding what it has just written.
  if (stdfs::is_directory(st) && path_within(src, target.string())) return -22;
  return copy_entry(src, target);
}

int touch_shell(const std::string& file) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A link or a folder only gets its own times set.
    if (errno != ELOOP && errno != EISDIR) return -errno;
    return utimensat(AT_FDCWD, file.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
  }
  int result = futimens(fd, nullptr) == 0 ? 0 : -errno;
  close(fd);
  return result;
}

}  // namespace fs

int64_t save_to_file(const std::string& name, const void* buff, size_t size) {
  const int rc = fs::replace_file(name, buff, size);
  if (rc == -22) return -22;
  return rc == 0 ? static_cast<int64_t>(size) : -5;
}

int64_t load_from_file(const std::string& name, void* buff, size_t size) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -22;
  char* p = static_cast<char*>(buff);
  size_t done = 0;
  int64_t result = 0;
  while (done < size) {
    ssize_t n = read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = -1;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return result < 0 ? result : static_cast<int64_t>(done);
}

int is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int file_exist(const char* path) { return path && access(path, F_OK) == 0 ? 1 : 0; }

int64_t fs_get_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int64_t fs_get_file_size(const std::string& file_name) { return fs_get_size(file_name); }

int64_t fs_get_dir_size(const std::string& dir_name) { return dir_size(dir_name); }

int fs_sync_shell() {
  sync();
  return 0;
}

int fs_umount_shell(const char* path) {
  if (!path) return -22;
  return plat::umount(path);
}
