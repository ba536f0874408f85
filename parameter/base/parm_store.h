// Files written from settings, never by a thread others wait for.
//
// What a file is to hold is copied under the lock that guards it (the parameter model's, a list's, a mode
// window's). A file rewritten whole whenever what it holds changes (an app-data copy of a list, the trace
// store) is posted: the disk writer (method/disk_writer.h) replaces it whole later, the newest post
// winning, and a failure is told where it was asked for: the poster's done, and always the process log
// ("Save failed") with a diagnostic line. A slow or full card then keeps only the writer waiting, never
// the screen, the remote commands or an engine waiting for one of those locks, and never leaves a cut file.
// Such a file is read back through open_read, which sees what was posted even before it is written.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "method/file_write.h"

namespace parm_store {

// Writes the file and gives 0 or a negative error.
using write_fn = std::function<int()>;
// The result of a posted write, on the writer's thread.
using done_fn = std::function<void(int rc)>;

// A file written once on the calling thread (a file the user stores, on the save task's thread): the disk
// writers' test seam (fs::disk_hook_call), then write. write's result.
[[nodiscard]] int write(const std::string& path, write_fn write);

// Replaces the file at path whole with text (any bytes) on the disk writer.
void post(const std::string& path, std::string text, done_fn done = nullptr);
// Removes the file at path on the disk writer.
void post_remove(const std::string& path, done_fn done = nullptr);

// While alive, the posts made on this thread tell a failure to report as well (on the writer's thread):
// the SCPI dispatch thread queues a remote command's failed file for the instrument's error queue, where
// its client looks. Scopes nest; the innermost reports.
class report_scope {
 public:
  explicit report_scope(done_fn report);
  ~report_scope();
  report_scope(const report_scope&) = delete;
  report_scope& operator=(const report_scope&) = delete;

 private:
  done_fn report_;
  const done_fn* prev_;
};

// The file at path opened for reading as the posts made so far leave it: the newest posted content while
// it is not yet written, else the file itself; null when it is, or is posted to be, missing.
fs::file_ptr open_read(const std::string& path);

// Waits until everything posted before the call is written and told: false when bound passed first. For
// the program's end and the tests.
bool drain(std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace parm_store
