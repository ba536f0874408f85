#include "parameter/base/parm_store.h"

#include <cstdio>
#include <utility>

#include "method/disk_writer.h"
#include "method/logger.h"
#include "ui/language/lg_log.h"
#include "ui/language/lg_pack.h"

namespace parm_store {

namespace {

thread_local const done_fn* tls_report = nullptr;

// A write nobody waits for is told in the process log, as a failed point-table save always was, and to
// the reporter in force where it was posted.
done_fn told(done_fn done) {
  done_fn report = tls_report ? *tls_report : nullptr;
  return [done = std::move(done), report = std::move(report)](int rc) {
    if (rc != 0) {
      (void)Logger::sys_add(Logger::Err, lg_get_log_str(LOG_SNP_FAILD));
      if (report) report(rc);
    }
    if (done) done(rc);
  };
}

// A stream over a copy of bytes, freed when it is closed.
fs::file_ptr memory_stream(const std::string& bytes) {
  FILE* fp = ::fmemopen(nullptr, bytes.size() + 1, "w+");
  if (!fp) return nullptr;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()) {
    std::fclose(fp);
    return nullptr;
  }
  std::rewind(fp);
  return fs::file_ptr(fp);
}

}  // namespace

report_scope::report_scope(done_fn report) : report_(std::move(report)), prev_(tls_report) { tls_report = &report_; }
report_scope::~report_scope() { tls_report = prev_; }

int write(const std::string& path, write_fn write) {
  fs::disk_hook_call(path);
  return write ? write() : -22;
}

void post(const std::string& path, std::string text, done_fn done) {
  fs::disk_post(path, std::move(text), told(std::move(done)));
}

void post_remove(const std::string& path, done_fn done) { fs::disk_post_remove(path, told(std::move(done))); }

fs::file_ptr open_read(const std::string& path) {
  std::string bytes;
  bool removed = false;
  if (!fs::disk_posted(path, &bytes, &removed)) return fs::file_ptr(std::fopen(path.c_str(), "rb"));
  if (removed) return nullptr;
  return memory_stream(bytes);
}

bool drain(std::chrono::milliseconds bound) { return fs::disk_drain(bound); }

}  // namespace parm_store
