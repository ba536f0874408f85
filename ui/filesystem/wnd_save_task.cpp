// The save and recall tasks and the kind tables of the save and recall window (any thread).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "hardware/dev_disk.h"
#include "method/diag.h"
#include "method/file_write.h"
#include "method/fs.h"
#include "method/logger.h"
#include "parameter/base/parm_base.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/filesystem/wnd_save.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace {

struct kind_t {
  const char* folder;
  const char* suffix;
  const char* prefix;
};

const kind_t KINDS[wnd_save::KIND_NUM] = {
    {"/state", ".state", "state"},  {"/trace", ".trace", "trace"},          {"/measure", ".csv", ""},
    {"/limit", ".limit", "limit"},  {"/correction", ".corr", "correction"}, {"/scantable", ".scan", "scan"},
    {"/signaltable", ".sig", "sig"}};

const char* const DATA_PREFIX[wnd_save::DATA_NUM] = {"trace", "peak", "marker", "Spectrogram"};

// One direction's task. The fields the worker reads are written only while no task of the direction runs,
// so a second start cannot change the path or kind under a running task.
struct task_rec_t {
  std::mutex lock;
  std::condition_variable idle;
  bool running = false;
  // The panel's tasks and the remote ones each report their completion apart: a panel save that starts
  // as a remote store ends must not turn the store's 100 back to 0 under the client waiting for it, nor a
  // remote store the panel's progress bar.
  std::atomic<int> panel_pct{0};
  std::atomic<int> remote_pct{0};
  std::atomic<int>* cpl_pct = &panel_pct;  // the running task's (the last one's once none runs)
  std::atomic<int> result{0};
  std::string file;
  uint8_t type = 0;
  uint8_t data = 0;
  uint8_t idx = 0;
  wnd_mode* mode = nullptr;
  bool remote = false;           // started by a remote command: no progress bar shows it
  wnd_save::task_end_fn on_end;  // told the result before the completion reaches 100
};

// Never destroyed: a detached worker may still be leaving task_end while the process exits.
task_rec_t& save_attr() {
  static task_rec_t* rec = new task_rec_t;
  return *rec;
}
task_rec_t& load_attr() {
  static task_rec_t* rec = new task_rec_t;
  return *rec;
}

const lg_item_t* msg_item(size_t msg) { return &lg_get_msg_item(msg); }

std::string msg_name(size_t msg, const char* fallback) {
  const lg_item_t* it = msg_item(msg);
  return it && !it->name.empty() ? it->name[0] : fallback;
}
std::string msg_sub(size_t msg, size_t k, const char* fallback) {
  const lg_item_t* it = msg_item(msg);
  return it && it->sub_name.size() > k ? it->sub_name[k] : fallback;
}

// The mode window the task started with, when it is still the open one; call under mode_lock().
wnd_mode* live_mode(const task_rec_t& rec) {
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  return w && w == rec.mode ? w : nullptr;
}

// An EMI table, part of the record (the signal list beside it) that the screen and the remote commands
// change under the model's lock: its text is copied under it, while it also keeps the mode's objects, and
// written without it.
int store_emi_table(const std::string& f, std::string (*text)(parm_emi_measure&),
                    int (*write)(const std::string&, std::string)) {
  std::string t;
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    parm_emi_measure* m = parm_emi_measure::getInstance();
    if (!m) return -22;
    t = text(*m);
  }
  return write(f, std::move(t));
}

// What a test holds the save task with (set_save_hold), under its own lock: set on the test's thread,
// run on the task's.
std::mutex& hold_lock() {
  static std::mutex m;
  return m;
}
std::function<void()>& save_hold() {
  static std::function<void()> hold;
  return hold;
}

void log_save_result(uint8_t type, int rc) {
  const std::string name = wnd_save::kind_name(type);
  if (rc == 0)
    Logger::sys_add_fmt(Logger::Inf, "%s \"%s\" %s", msg_name(MSG_SAVE_RST, "Save").c_str(), name.c_str(),
                        msg_sub(MSG_SAVE_RST, 0, "Succeed").c_str());
  else
    Logger::sys_add_fmt(Logger::War, "%s \"%s\" %s", msg_name(MSG_SAVE_RST, "Save").c_str(), name.c_str(),
                        msg_sub(MSG_SAVE_RST, 1, "Faild").c_str());
}

void log_load_result(uint8_t type, int rc) {
  std::string line = msg_name(MSG_LOAD_RST, "Load") + " " + wnd_save::kind_name(type) + " ";
  if (rc == 0) {
    line += msg_sub(MSG_LOAD_RST, 0, "Succeed");
    Logger::sys_add(Logger::Inf, line.c_str());
  } else {
    line += msg_sub(MSG_LOAD_RST, 1, "Faild") + "(" + std::to_string(rc) + ")";
    Logger::sys_add(Logger::War, line.c_str());
  }
}

int save_run(task_rec_t& rec) {
  const std::string& f = rec.file;
  switch (rec.type) {
    case wnd_save::KIND_STATE:
      return parm_system::save_state(f);
    case wnd_save::KIND_TRACE_STATE:
      return wnd_mode::save_state_trace(f, rec.idx);
    case wnd_save::KIND_MEASURE: {
      // The window must not go while its result is written.
      std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
      wnd_mode* w = live_mode(rec);
      if (!w) return -22;
      switch (rec.data) {
        case wnd_save::DATA_TRACE:
          return w->save_measure_trace(f, rec.idx);
        case wnd_save::DATA_PEAK:
          return w->save_measure_peak_table(f, rec.idx);
        case wnd_save::DATA_MARKER:
          return w->save_measure_marker_table(f, rec.idx);
        case wnd_save::DATA_SPECTROGRAM:
          return w->save_measure_spectrogram(f, rec.idx);
        default:
          return -22;
      }
    }
    case wnd_save::KIND_LIMIT:
      return parm_system::save_limit(f, rec.idx);
    case wnd_save::KIND_CORR:
      return parm_system::save_corr(f, rec.idx);
    case wnd_save::KIND_SCAN:
      return store_emi_table(f, [](parm_emi_measure& m) { return m.m_scan->scan_table_text(); },
                             &parm_emi_scan::write_scan_table);
    case wnd_save::KIND_SIG:
      return store_emi_table(f, [](parm_emi_measure& m) { return m.m_signal->sig_table_text(); },
                             &parm_emi_signal::write_sig_table);
    default:
      return -22;
  }
}

int load_run(task_rec_t& rec) {
  const std::string& f = rec.file;
  switch (rec.type) {
    case wnd_save::KIND_STATE:
      return parm_system::load_state(f, true);
    case wnd_save::KIND_TRACE_STATE:
      return wnd_mode::load_state_trace(f, rec.idx);
    case wnd_save::KIND_MEASURE: {
      if (rec.data != wnd_save::DATA_TRACE) return -22;
      std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
      wnd_mode* w = live_mode(rec);
      return w ? w->load_measure_trace(f, rec.idx) : -22;
    }
    case wnd_save::KIND_LIMIT:
      return parm_system::load_limit(f, rec.idx);
    case wnd_save::KIND_CORR:
      return parm_system::load_corr(f, rec.idx);
    case wnd_save::KIND_SCAN: {
      std::lock_guard<parm_model_mutex> model(parm_model_lock());
      parm_emi_measure* m = parm_emi_measure::getInstance();
      return m ? parm_emi_scan::load_scan_table(f.c_str(), m->m_scan) : -22;
    }
    case wnd_save::KIND_SIG: {
      std::lock_guard<parm_model_mutex> model(parm_model_lock());
      parm_emi_measure* m = parm_emi_measure::getInstance();
      return m ? parm_emi_signal::load_sig_table(f.c_str(), m->m_signal) : -22;
    }
    default:
      return -22;
  }
}

void task_end(task_rec_t& rec, int result) {
  rec.result.store(result);
  // Whoever waits for 100 finds what the starter made of the result (a remote client's error) in place.
  if (rec.on_end) rec.on_end(result);
  rec.cpl_pct->store(100);
  std::lock_guard<std::mutex> g(rec.lock);
  rec.running = false;
  rec.idle.notify_all();
}

void save_task_function(task_rec_t* rec) {
  std::function<void()> hold;
  {
    std::lock_guard<std::mutex> g(hold_lock());
    hold = save_hold();
  }
  if (hold) hold();
  int rc = -22;
  if (rec->mode) {
    // A write that failed part way (a full or read-only disk) leaves no cut file that a recall would take
    // for a whole one. Each writer syncs the file it wrote and its folder, not the whole system.
    fs::written_file out(rec->file);
    rc = out.finish(save_run(*rec));
    // The pause lets the save dialog's progress bar show; a remote save has none, and its client's next
    // command waits for the save, so a failure is told at once.
    if (!rec->remote) std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  // A task without a mode window still ends, with its failure logged, so that whoever waits sees 100.
  log_save_result(rec->type, rc);
  task_end(*rec, rc);
}

void load_task_function(task_rec_t* rec) {
  int rc = -22;
  if (rec->mode) {
    LOG_DBG("Load file: \"%s\"\r\n", rec->file.c_str());
    LOG_DBG("%d S\r\n", 1);
    rec->cpl_pct->store(10);
    // The pause lets the recall dialog's progress bar show; a remote load has none, and its client's
    // next command waits for the load, so a failure is told at once.
    if (!rec->remote) std::this_thread::sleep_for(std::chrono::seconds(1));
    rc = load_run(*rec);
  }
  log_load_result(rec->type, rc);
  task_end(*rec, rc);
}

bool task_idle(task_rec_t& rec) {
  std::lock_guard<std::mutex> g(rec.lock);
  return !rec.running;
}

// Starts the direction's task once the one running has ended, waiting for that at most wait_ms; past it
// nothing starts, the failure is logged as a task's would be, and the result is null. A task that has
// reached 100 is only leaving and is always waited for.
std::atomic<int>* task_create(task_rec_t& rec, void (*fn)(task_rec_t*), std::string file, uint8_t type, uint8_t data,
                              uint8_t idx, bool remote, wnd_save::task_end_fn on_end, int wait_ms) {
  std::atomic<int>* done = remote ? &rec.remote_pct : &rec.panel_pct;
  {
    std::unique_lock<std::mutex> g(rec.lock);
    auto idle = [&rec] { return !rec.running; };
    if (!rec.idle.wait_for(g, std::chrono::milliseconds(std::max(wait_ms, 0)), idle)) {
      if (rec.cpl_pct->load() < 100) {
        g.unlock();
        LOG_ERR("a %s task still runs: \"%s\" not started\r\n", fn == &save_task_function ? "save" : "recall",
                file.c_str());
        if (fn == &save_task_function)
          log_save_result(type, -16);
        else
          log_load_result(type, -16);
        return nullptr;
      }
      rec.idle.wait(g, idle);
    }
    rec.running = true;
    rec.file = std::move(file);
    rec.type = type;
    rec.data = data;
    rec.idx = idx;
    rec.mode = wnd_desktop::get_mode_wnd();
    rec.remote = remote;
    rec.on_end = std::move(on_end);
    rec.result.store(0);
    rec.cpl_pct = done;
    done->store(0);
  }
  try {
    std::thread(fn, &rec).detach();
  } catch (const std::system_error& e) {
    LOG_ERR("task thread: %s\r\n", e.what());
    task_end(rec, -11);
  }
  // Not rec.cpl_pct: once this task has ended, a start of the other kind may change it.
  return done;
}

}  // namespace

uint8_t wnd_save::kind_num(MODE mode) {
  switch (mode) {
    case SA:
      return 5;
    case EMI:
      return 7;
    case AD:
      return 1;
    default:
      return 0;
  }
}

const char* wnd_save::kind_folder(uint8_t kind) { return kind < KIND_NUM ? KINDS[kind].folder : ""; }
const char* wnd_save::kind_suffix(uint8_t kind) { return kind < KIND_NUM ? KINDS[kind].suffix : ""; }

std::string wnd_save::kind_prefix(uint8_t kind, uint8_t data) {
  if (kind == KIND_MEASURE) return data < DATA_NUM ? DATA_PREFIX[data] : "";
  return kind < KIND_NUM ? KINDS[kind].prefix : "";
}

std::string wnd_save::kind_name(uint8_t kind) {
  const lg_item_t* it = lg_get_item(LG_MOD_FS, LG_SV_MENU, 0);
  if (it && kind < it->sub_name.size()) return it->sub_name[kind];
  return "Invalid";
}

std::string wnd_save::default_name(uint8_t kind, uint8_t data) {
  const std::string prefix = kind_prefix(kind, data);
  if (prefix.empty()) return "";
  char stamp[40] = {};
  time_t now = time(nullptr);
  struct tm tm_now {};
  localtime_r(&now, &tm_now);
  strftime(stamp, sizeof stamp, "%Y%m%d-%H-%M-%S", &tm_now);
  return prefix + "_" + stamp;
}

std::string wnd_save::kind_dir(uint8_t kind) {
  std::string disk;
  if (auto u = dev_disk::get_udisk_writeable())
    disk = u->path;
  else if (auto d = dev_disk::get_disk(0))
    disk = d->path;
  const std::string dir = disk + "/" + parm_base::model() + kind_folder(kind);
  fs::create_dir_force(dir.c_str());
  return dir;
}

uint8_t wnd_save::load_file_type(const fs_node_t* file) {
  if (!file || !file->path) return KIND_INVALID;
  switch (file->type) {
    case FILE_TYPE_STATE:
      return KIND_STATE;
    case FILE_TYPE_TRACE:
      return KIND_TRACE_STATE;
    case FILE_TYPE_SCAN:
      return KIND_SCAN;
    case FILE_TYPE_SIG:
      return KIND_SIG;
    case FILE_TYPE_LIMIT:
      return parm_system::check_limit_file(file->path) == 0 ? KIND_LIMIT : KIND_INVALID;
    case FILE_TYPE_CORR:
      return parm_system::check_corr_file(file->path) == 0 ? KIND_CORR : KIND_INVALID;
    case FILE_TYPE_CSV:
      return KIND_MEASURE;
    default:
      return KIND_INVALID;
  }
}

std::atomic<int>* wnd_save::save_task_create(std::string file, uint8_t type, uint8_t data, uint8_t idx,
                                             task_end_fn on_end, int wait_ms) {
  return task_create(save_attr(), &save_task_function, std::move(file), type, data, idx, false, std::move(on_end),
                     wait_ms);
}

std::atomic<int>* wnd_save::remote_save_task_create(std::string file, uint8_t type, uint8_t data, uint8_t idx,
                                                    task_end_fn on_end) {
  return task_create(save_attr(), &save_task_function, std::move(file), type, data, idx, true, std::move(on_end), 0);
}

std::atomic<int>* wnd_save::load_task_create(std::string file, uint8_t type, uint8_t data, uint8_t idx, int wait_ms) {
  // An open point editor would write its old table back over a recalled limit or correction; the GUI
  // callers close it before they start (close_pts_edit_for), as only the GUI thread may delete it.
  return task_create(load_attr(), &load_task_function, std::move(file), type, data, idx, false, nullptr, wait_ms);
}

std::atomic<int>* wnd_save::remote_load_task_create(std::string file, uint8_t type, uint8_t data, uint8_t idx,
                                                    task_end_fn on_end) {
  if ((type == KIND_LIMIT || type == KIND_CORR) && wnd_pts_table::get_instance()) {
    // Only the GUI thread deletes the editor; it may be in the middle of an edit now.
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    wnd_desktop::post([type, closed] {
      close_pts_edit_for(type);
      closed->set_value();
    });
    if (done.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
      LOG_ERR("the point editor was not closed before a recall\r\n");
  }
  return task_create(load_attr(), &load_task_function, std::move(file), type, data, idx, true, std::move(on_end), 0);
}

void wnd_save::close_pts_edit_for(uint8_t type) {
  if (type != KIND_LIMIT && type != KIND_CORR) return;
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  if (wnd_mode* w = wnd_desktop::get_mode_wnd()) w->close_pts_edit();
}

int wnd_save::save_task_result() { return save_attr().result.load(); }
int wnd_save::load_task_result() { return load_attr().result.load(); }
bool wnd_save::save_task_idle() { return task_idle(save_attr()); }
bool wnd_save::load_task_idle() { return task_idle(load_attr()); }

void wnd_save::set_save_hold(std::function<void()> hold) {
  std::lock_guard<std::mutex> g(hold_lock());
  save_hold() = std::move(hold);
}
