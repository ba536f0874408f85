#include "method/disk_writer.h"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "method/diag.h"
#include "method/file_write.h"

namespace fs {

namespace {

// One piece of work. A posted file's content and dones change only while it waits (under the writer's
// lock); once begun, it is read by the writer and, under the lock, by disk_posted.
struct work_t {
  std::string name;
  bool file = false;  // a posted file: bytes, or its removal
  bool remove = false;
  std::string bytes;
  std::function<int()> job;
  std::vector<disk_done_fn> done;
  uint64_t seq = 0;
};
using work_p = std::shared_ptr<work_t>;

struct writer_t {
  std::mutex m;
  std::condition_variable wake;   // work came
  std::condition_variable ended;  // a piece of work was done and told
  std::deque<work_p> queue;
  std::map<std::string, work_p> waiting;  // posted files not begun, by path
  work_p current;                         // begun, not yet told
  uint64_t seq = 0;                       // numbers handed out
  uint64_t done_seq = 0;                  // the last number done and told
  uint64_t job_seq = 0;                   // the number of the newest job
  bool started = false;
  bool exit_drain = false;  // drain_at_exit registered
  bool ending = false;      // the drain at the program's end gave up: no further work is begun
  disk_hook_fn hook;
};

// The process that started the thread: a child forked from it inherits the drain at the end, not the thread.
std::atomic<pid_t> writer_pid{0};
// Set on the writer's own thread.
thread_local bool on_writer = false;
// How long the drain at the end waits (set_exit_drain_bound).
std::atomic<int64_t> exit_bound_ms{10000};

// Never destroyed: the thread and late posters may use it while the process ends.
writer_t& writer() {
  static auto* w = new writer_t;
  return *w;
}

int remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errno == ENOENT ? 0 : -errno;
  return sync_folder(path);
}

int run(const work_t& w) {
  try {
    if (!w.file) return w.job ? w.job() : 0;
    if (w.remove) return remove_file(w.name);
    return replace_file(w.name, w.bytes.data(), w.bytes.size());
  } catch (...) {
    // Out of memory in a job: told as a failed write rather than ending the program here.
    return -12;
  }
}

void writer_loop(writer_t* w) {
  pthread_setname_np(pthread_self(), "disk writer");
  on_writer = true;
  for (;;) {
    work_p next;
    disk_hook_fn hook;
    {
      std::unique_lock<std::mutex> l(w->m);
      // Once the program's end has gone on without it, the thread begins nothing more: what a job or a
      // write uses may already be destroyed.
      w->wake.wait(l, [w] { return !w->queue.empty() && !w->ending; });
      next = std::move(w->queue.front());
      w->queue.pop_front();
      if (next->file) {
        // A later post of the path may wait behind a job as a piece of its own.
        auto it = w->waiting.find(next->name);
        if (it != w->waiting.end() && it->second == next) w->waiting.erase(it);
      }
      w->current = next;
      hook = w->hook;
    }
    if (hook) hook(next->name);
    const int rc = run(*next);
    if (rc != 0) LOG_ERR("disk writer: \"%s\" failed (%d)\r\n", next->name.c_str(), rc);
    for (const disk_done_fn& d : next->done) {
      try {
        if (d) d(rc);
      } catch (...) {
        // A poster's callback that fails must not end the thread every other poster relies on.
        LOG_ERR("disk writer: the result of \"%s\" could not be told\r\n", next->name.c_str());
      }
    }
    std::lock_guard<std::mutex> l(w->m);
    w->current.reset();
    w->done_seq = next->seq;
    w->ended.notify_all();
  }
}

// A normal end of the process (exit, the end of main) lets the writer finish what was handed over before
// the program's objects are destroyed. The bound keeps a card that never answers from holding the end for
// good; what a done callback uses (the log, the language texts) is never destroyed, so a write the card
// holds longer may still tell its result while the end goes on. Not on the writer's own thread (a job that
// ends the program would wait for itself), nor in a forked child, which inherits the call but not the thread.
void drain_at_exit() {
  if (on_writer || writer_pid.load() != ::getpid()) return;
  if (disk_drain(std::chrono::milliseconds(exit_bound_ms.load()))) return;
  writer_t& w = writer();
  std::lock_guard<std::mutex> l(w.m);
  w.ending = true;
  LOG_ERR("disk writer: the card held the end; %zu piece(s) of work left unwritten\r\n",
          w.queue.size() + (w.current ? 1 : 0));
}

// Under the lock: the thread starts with the first piece of work. When the system refuses a thread, the
// work stays queued and the next post tries again.
void start_locked(writer_t& w) {
  if (w.started) return;
  try {
    std::thread(&writer_loop, &w).detach();
    writer_pid.store(::getpid());
    if (!w.exit_drain) w.exit_drain = std::atexit(&drain_at_exit) == 0;
    w.started = true;
  } catch (const std::system_error& e) {
    LOG_ERR("disk writer not started: %s\r\n", e.what());
  }
}

void push_locked(writer_t& w, work_p p) {
  start_locked(w);
  p->seq = ++w.seq;
  w.queue.push_back(std::move(p));
  w.wake.notify_one();
}

void post_file(const std::string& path, bool remove, std::string bytes, disk_done_fn done) {
  writer_t& w = writer();
  std::lock_guard<std::mutex> l(w.m);
  auto it = w.waiting.find(path);
  // A job queued since the waiting post stays between them: what was posted after a job (a clearing of
  // the folder, say) is written after it.
  if (it != w.waiting.end() && it->second->seq > w.job_seq) {
    // Not begun yet: written once, with the newest content, where the first post stands in the queue.
    work_t& p = *it->second;
    p.remove = remove;
    p.bytes = std::move(bytes);
    p.done.push_back(std::move(done));
    return;
  }
  auto p = std::make_shared<work_t>();
  p->name = path;
  p->file = true;
  p->remove = remove;
  p->bytes = std::move(bytes);
  p->done.push_back(std::move(done));
  w.waiting[path] = p;  // the newest post of the path, which disk_posted tells
  push_locked(w, std::move(p));
}

}  // namespace

void disk_post(const std::string& path, std::string bytes, disk_done_fn done) {
  post_file(path, false, std::move(bytes), std::move(done));
}

void disk_post_remove(const std::string& path, disk_done_fn done) {
  post_file(path, true, std::string(), std::move(done));
}

void disk_queue(const std::string& name, std::function<int()> job, disk_done_fn done) {
  auto p = std::make_shared<work_t>();
  p->name = name;
  p->job = std::move(job);
  p->done.push_back(std::move(done));
  writer_t& w = writer();
  std::lock_guard<std::mutex> l(w.m);
  push_locked(w, std::move(p));
  w.job_seq = w.seq;
}

bool disk_posted(const std::string& path, std::string* bytes, bool* removed) {
  writer_t& w = writer();
  std::lock_guard<std::mutex> l(w.m);
  const work_t* p = nullptr;
  auto it = w.waiting.find(path);
  if (it != w.waiting.end())
    p = it->second.get();
  else if (w.current && w.current->file && w.current->name == path)
    p = w.current.get();
  if (!p) return false;
  if (bytes) *bytes = p->remove ? std::string() : p->bytes;
  if (removed) *removed = p->remove;
  return true;
}

bool disk_drain(std::chrono::milliseconds bound) {
  writer_t& w = writer();
  std::unique_lock<std::mutex> l(w.m);
  const uint64_t target = w.seq;
  return w.ended.wait_for(l, bound, [&w, target] { return w.done_seq >= target; });
}

std::chrono::milliseconds set_exit_drain_bound(std::chrono::milliseconds bound) {
  return std::chrono::milliseconds(exit_bound_ms.exchange(bound.count()));
}

void set_disk_hook(disk_hook_fn hook) {
  writer_t& w = writer();
  std::lock_guard<std::mutex> l(w.m);
  w.hook = std::move(hook);
}

void disk_hook_call(const std::string& name) {
  disk_hook_fn hook;
  {
    writer_t& w = writer();
    std::lock_guard<std::mutex> l(w.m);
    hook = w.hook;
  }
  if (hook) hook(name);
}

}  // namespace fs
