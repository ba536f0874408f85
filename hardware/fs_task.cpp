/*
 * Copies or moves files and folders and ejects disks on detached threads that publish a
 * percentage. copy_task_create checks the request, claims the single copy record, fills it and
 * starts the worker, which adds up the sizes and runs fs_copy for one source after another.
 * fs_copy picks a free name and hands over to fs_copy_file or fs_copy_folder; copy_process_t
 * travels down with them, carrying progress out and the cancel request in. The clean-up releases
 * the record at the end. Unmounting has a record of its own, so it can run beside a copy.
 */
#include "hardware/fs_task.h"

#include "hardware/dev_disk.h"
#include "method/diag.h"
#include "method/fs.h"
#include "method/sys_msg.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace stdfs = std::filesystem;

namespace {

constexpr size_t chunk_size = 1024;
constexpr size_t max_path = 1024;     // destination with "+tmp" must fit
constexpr size_t max_entry = 4096;    // source and destination paths inside a folder
constexpr size_t max_base = 127;      // name base used for numbered candidates

// Uses lstat, so a link counts as existing even when its target is gone.
bool exists_nofollow(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool cancelled(const copy_process_t* process) { return process && process->cancel.load(); }

// fs_copy takes the name after the last slash, so "/a/b/" must become "/a/b" or the name would be
// just "/". The root "/" stays as it is.
std::string drop_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void progress(copy_process_t* process, size_t bytes) {
  // A total of 0 would divide by zero below.
  if (!process || process->all == 0) return;
  process->done += bytes;
  uint64_t pct = process->done * 100 / process->all;  // 64 bits: no overflow for any real selection
  // Stops at 99 because 100 tells the poller that the task has ended; only the clean-up sets it.
  // With 2048 bytes in all, the first 1024-byte chunk gives 50 and the second gives 99.
  process->percent = int(std::min<uint64_t>(pct, 99));
}

// Copies the open source into the open temporary file. 0, -9 on a read or write error, or cancelled.
int copy_data(int in, int out, copy_process_t* process) {
  char buf[chunk_size];
  for (;;) {
    // Checked before each read, so a cancel takes effect after at most one more chunk of 1024
    // bytes.
    if (cancelled(process)) return fs::copy_cancelled;
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -9;
    if (n == 0) return 0;
    ssize_t w = write(out, buf, size_t(n));
    if (w != n) {
      LOG_ERR("write() returned error or partial write occurred\r\n");
      return -9;
    }
    progress(process, size_t(n));
  }
}

// ---- the task records: one of each kind for the life of the process ----

struct copy_thread_attr_t {
  std::mutex lock;  // guards running against a second create
  bool running = false;
  std::vector<std::string> src_v;
  std::string des;
  bool del_src = false;
  // The non-atomic parts of this record are filled before the thread starts and then belong to the
  // worker; percent, cancel and outcome are atomic because other threads use them meanwhile.
  copy_process_t process;
  std::atomic<int> outcome{0};
};

struct _sync_attr_t {
  std::mutex lock;
  bool running = false;
  std::atomic<int> cpl_pct{0};
  std::string path;
};

copy_thread_attr_t& copy_attr() {
  static auto* attr = new copy_thread_attr_t;  // outlives every detached worker
  return *attr;
}

_sync_attr_t& sync_attr() {
  static auto* attr = new _sync_attr_t;
  return *attr;
}

// Runs at the end of the copy task, also after a cancel: nothing half-written stays behind.
void copy_task_cleanup(copy_thread_attr_t* attr, const std::string& failed_src) {
  copy_process_t& p = attr->process;
  LOG_ERR("copy task cleanup, %d, %d\r\n", p.fd[0], p.fd[1]);
  for (int& fd : p.fd)
    if (fd > 0) {
      close(fd);
      fd = -1;
    }
  // tmp_file keeps its last value after a successful copy too; the rename has then taken the file
  // away, so the existence check finds nothing to remove.
  if (!p.tmp_file.empty() && exists_nofollow(p.tmp_file)) unlink(p.tmp_file.c_str());
  int outcome = attr->outcome.load();
  // A cancel was asked for by the user, so it raises no pop-up.
  if (outcome != 0 && outcome != fs::copy_cancelled)
    sys_msg_add_fmt(attr->del_src ? "Moving" : "Copying", "\"%s\"", failed_src.c_str());
  // Both changes happen under the lock. A poller that sees 100 can start the next task at once,
  // and this 100 cannot overwrite the 0 that a new task sets after claiming the record.
  std::lock_guard<std::mutex> guard(attr->lock);
  attr->running = false;
  p.percent = 100;
}

void copy_task_thread(copy_thread_attr_t* attr) {
  copy_process_t& p = attr->process;
  uint64_t all = 0;
  // The total must be known before the first chunk, since progress divides by it.
  for (const std::string& s : attr->src_v) all += fs::get_size(s.c_str());
  p.all = all;
  p.done = 0;
  p.percent = 0;
  std::string failed;
  for (const std::string& s : attr->src_v) {
    int r = fs_copy(s, attr->des, &p);
    if (r != 0) {
      LOG_ERR("copy <%s>(%d)\r\n", s.c_str(), r);
      // Once cancel is set, whatever code the copy returned is recorded as a cancel. The break
      // leaves the remaining sources untouched, while those already finished stay copied or moved.
      attr->outcome = p.cancel.load() ? fs::copy_cancelled : r;
      failed = s;
      break;
    }
    // Reached only when fs_copy returned 0, so a move that fails keeps the source it failed on.
    if (attr->del_src) fs::delete_file(s);
  }
  fs_sync_shell();
  copy_task_cleanup(attr, failed);
}

// Why a request is refused, or null when it may start.
const char* copy_refusal(const std::vector<std::string>& src, const std::string& des, bool del) {
  if (src.empty()) return "no source";
  for (const std::string& raw : src) {
    if (!file_exist(raw.c_str())) return "source missing";
    const std::string s = drop_trailing_slash(raw);
    // Copying or moving a folder into itself would list what it is writing.
    if (is_dir(s) && fs::path_within(s, des)) return "destination inside a source";
    if (!del) continue;
    if (s == des) return "destination is a source";
    // Moving "/a/b.txt" into "/a" is refused here: the part before the last slash equals des. A
    // plain copy is allowed and gets a numbered name.
    const size_t slash = s.rfind('/');
    if (slash != std::string::npos && s.substr(0, slash) == des) return "source already there";
  }
  return nullptr;
}

}  // namespace

int fs_copy_file(const std::string& srcPath, const std::string& destPath, copy_process_t* process) {
  const std::string tmp = destPath + "+tmp";
  if (tmp.size() >= max_path) return -1;
  // The rename at the end would silently replace an existing file, so a taken name is refused
  // first.
  if (exists_nofollow(destPath)) {
    LOG_ERR("dest path: %s. is exist!\r\n", destPath.c_str());
    return -17;
  }
  int in = open(srcPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    LOG_ERR("opening file %s\r\n", srcPath.c_str());
    return -14;
  }
  if (process) process->fd[0] = in;
  // A planted link under the temporary name must not redirect the write.
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0777);
  if (out < 0) {
    close(in);
    if (process) process->fd[0] = -1;
    LOG_ERR("opening file %s, %s(%d)\r\n", destPath.c_str(), tmp.c_str(), out);
    return out;
  }
  if (process) {
    process->fd[1] = out;
    process->tmp_file = tmp;
  }
  // From here the first error wins: later steps set -9 only while result is still 0, but both
  // descriptors are closed in every case.
  int result = copy_data(in, out, process);
  if (close(in) != 0 && result == 0) result = -9;
  // The clean-up closes whatever is still recorded, so a closed descriptor must be cleared or a
  // reused number could be closed by mistake.
  if (process) process->fd[0] = -1;
  if (fsync(out) != 0 && result == 0) result = -9;  // a full disk may only show here
  if (close(out) != 0 && result == 0) result = -9;
  if (process) process->fd[1] = -1;
  // The temporary file lies in the same folder, so the rename stays on one file system and the
  // final name appears only with the synced, complete data.
  if (result == 0 && rename(tmp.c_str(), destPath.c_str()) != 0) result = -9;
  if (result != 0) unlink(tmp.c_str());
  fs_sync_shell();
  return result;
}

int fs_copy_folder(const std::string& srcPath, const std::string& destPath, copy_process_t* process) {
  // Fails when destPath already exists, so a folder is never merged into another.
  if (mkdir(destPath.c_str(), 0777) != 0) return -13;
  DIR* dir = opendir(srcPath.c_str());
  if (!dir) return -17;
  int result = 0;
  while (struct dirent* e = readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (cancelled(process)) {
      result = fs::copy_cancelled;
      break;
    }
    const std::string src = srcPath + "/" + e->d_name;
    const std::string dst = destPath + "/" + e->d_name;
    if (src.size() >= max_entry || dst.size() >= max_entry) {
      result = -36;
      break;
    }
    struct stat lst, st;
    // lst describes the entry itself and st what it leads to. A link to a file is therefore copied
    // as that file's contents, and a dangling link ends the folder with -errno.
    if (lstat(src.c_str(), &lst) != 0 || stat(src.c_str(), &st) != 0) {
      result = -errno;
      break;
    }
    if (S_ISDIR(st.st_mode) && S_ISLNK(lst.st_mode)) {
      // A linked folder may lead back up the tree; its own folder is copied where it lies.
      LOG_WAR("skip linked folder %s\r\n", src.c_str());
      continue;
    }
    result = S_ISDIR(st.st_mode) ? fs_copy_folder(src, dst, process) : fs_copy_file(src, dst, process);
    if (result < 0) break;
  }
  closedir(dir);
  fs_sync_shell();
  return result;
}

int fs_copy(const std::string& src, const std::string& des, copy_process_t* process) {
  const size_t slash = src.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string name = src.substr(slash);  // "/" included
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  // For "/d/a.tar.gz" the name is "/a.tar.gz", ext ".gz" and base "/a.tar", so a taken name
  // becomes "/a.tar(1).gz" under des. The length limit, slash included, affects only numbered
  // names.
  const std::string base = name.substr(0, std::min(name.size() - ext.size(), max_base));
  std::string target = des + name;
  for (int n = 1; exists_nofollow(target); ++n) target = des + base + "(" + std::to_string(n) + ")" + ext;
  if (exists_nofollow(target)) {
    LOG_ERR("Target obj exist %s\n\r\n", target.c_str());
    return -22;
  }
  if (is_dir(src)) {
    // copy_refusal makes the same check, but fs_copy can also be called directly; without it the
    // copy would descend into its own output.
    if (fs::path_within(src, des)) return -22;
    return fs_copy_folder(src, target, process);
  }
  return fs_copy_file(src, target, process);
}

namespace fs {

std::atomic<int>* copy_task_create(const std::vector<std::string>& src, const std::string& des_in, bool del) {
  const std::string des = drop_trailing_slash(des_in);
  if (const char* why = copy_refusal(src, des, del)) {
    LOG_WAR("copy refused: %s\r\n", why);
    return nullptr;
  }
  copy_thread_attr_t& attr = copy_attr();
  {
    std::lock_guard<std::mutex> guard(attr.lock);
    // Testing and claiming under one lock keeps two callers from both starting a task. The fields
    // below can then be set without it, as no worker runs yet.
    if (attr.running) return nullptr;
    attr.running = true;
  }
  attr.src_v.clear();
  for (const std::string& s : src) attr.src_v.push_back(drop_trailing_slash(s));
  attr.des = des;
  attr.del_src = del;
  attr.outcome = 0;
  // A cancel left over from the previous task would stop this one at its first chunk.
  attr.process.cancel = false;
  attr.process.tmp_file.clear();
  attr.process.percent = 0;
  std::thread(copy_task_thread, &attr).detach();
  // The caller is blocked for these 50 ms; a small copy may already stand at 100 on return.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Points into the record that lives as long as the process, so it stays valid, but the next task
  // reuses it.
  return &attr.process.percent;
}

int copy_task_cancel() {
  copy_thread_attr_t& attr = copy_attr();
  std::lock_guard<std::mutex> guard(attr.lock);
  // Only sets the request; the worker may still be running when this returns.
  if (attr.running) attr.process.cancel = true;
  return 0;
}

// Also 0 before the first task and while one is running, so read it after the percentage has
// reached 100.
int copy_task_result() { return copy_attr().outcome.load(); }

std::atomic<int>* umount_task_create(const std::string& path) {
  _sync_attr_t& attr = sync_attr();
  {
    std::lock_guard<std::mutex> guard(attr.lock);
    if (attr.running) return nullptr;
    attr.running = true;
  }
  attr.cpl_pct = 0;
  attr.path = path;
  std::thread([](_sync_attr_t* a) {
    a->cpl_pct = 0;
    fs_sync_shell();
    // With an empty path the task only syncs and then reports 100.
    if (!a->path.empty()) {
      // The folder goes only once the unmount really happened; a busy disk keeps its files.
      fs_umount_shell(a->path.c_str());
      std::this_thread::sleep_for(std::chrono::seconds(1));
      dev_disk::remove_mount_dir(a->path);
    }
    // As with the copy, running is cleared before 100 appears, so a poller that sees 100 can start
    // another unmount.
    std::lock_guard<std::mutex> guard(a->lock);
    a->running = false;
    a->cpl_pct = 100;
  }, &attr).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return &attr.cpl_pct;
}

}  // namespace fs
