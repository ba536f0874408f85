// Writing a file so that a failure anywhere is known and leaves no cut file behind.
//
// A full, read-only or vanished card may show only at the flush or the sync of what was written, not at
// the write itself: the end of every writing checks the stream's error flag (which also holds a write
// whose result nobody looked at), the flush, the sync and the close.
//
// Two ways to write, and every writer takes one of them:
// - written_file: a new file (a file the user stores, an export appended to). A file that the writing
//   made and that did not end whole is removed, so that a later recall never takes a cut file for a whole
//   one; a file that was there before the writing began is left where it is.
// - replaced_file: a file rewritten whole (an app-data copy of a list, a state or point file). The new
//   content goes to a hidden temporary file beside it, which is flushed, synced and renamed over the old
//   one, and the folder is synced: until the new content is whole on the card the old stays, whole.
// Either syncs the file it wrote and its folder, never the whole system.
//
// Any thread; one written_file or replaced_file per writing, not shared between threads.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace fs {

// A stdio stream closed when it goes out of scope, on every return path.
struct file_closer {
  void operator()(FILE* fp) const {
    if (fp) std::fclose(fp);
  }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// The end of a stream's writing, the stream left open: 0 when everything written to it reached the
// medium; -5 when a write failed, or the flush or the sync did; -22 for a null stream.
[[nodiscard]] int finish_stream(FILE* fp);

// Syncs the folder that holds path, so that a name made, renamed or removed in it is on the card: 0, or
// -5 when the folder cannot be opened or synced.
[[nodiscard]] int sync_folder(const std::string& path);

// One writing of a new file at a path.
class written_file {
 public:
  // Notes whether something is at the path now.
  explicit written_file(std::string path);
  // A writing that was not finished ends as a failed one.
  ~written_file();
  written_file(const written_file&) = delete;
  written_file& operator=(const written_file&) = delete;

  // Opens the stream with an fopen mode ("wb", "ab"; "wbx" makes a new file only, never touching one
  // that is there); null when it cannot be opened or a stream is open already.
  FILE* open(const char* mode);
  FILE* get() const { return fp_; }

  // Ends the writing. rc: what the writer found, 0 or its own error. An open stream is finished
  // (finish_stream) and closed, and the folder of a file this writing made is synced; when rc or any of
  // these failed, the file is removed if this writing made it. Returns rc when it is not 0, else -5 when
  // a step failed, else 0. A routine that writes the file by its own means hands its result here without
  // opening anything. Only the first call acts.
  [[nodiscard]] int finish(int rc = 0);

 private:
  std::string path_;
  FILE* fp_ = nullptr;
  bool was_there_ = false;
  bool finished_ = false;
};

// One writing of a file that replaces the one at a path whole (or makes it when there is none).
class replaced_file {
 public:
  // mode: the permissions the new file is made with (less the process's umask).
  explicit replaced_file(std::string path, unsigned mode = 0666);
  // A writing that was not finished ends as a failed one: the temporary file goes, the old file stays.
  ~replaced_file();
  replaced_file(const replaced_file&) = delete;
  replaced_file& operator=(const replaced_file&) = delete;

  // Opens a new temporary file beside the path for writing (a stale one of an earlier writing that
  // never ended is removed first); null when it cannot be made or a stream is open already.
  FILE* open();
  // The temporary file of a path: a hidden name in the same folder (".<name>.tmp"), which the file
  // manager does not list and nobody takes for the file itself.
  static std::string temp_path(const std::string& path);
  FILE* get() const { return fp_; }

  // Ends the writing. rc: what the writer found, 0 or its own error. The stream is finished
  // (finish_stream) and closed; when rc and every step are 0, the temporary file is renamed over the path
  // and the folder synced, else it is removed and the file at the path is as it was. Returns rc when it
  // is not 0, else -22 when the temporary file was never opened, -5 when a step failed, else 0. Only the
  // first call acts.
  [[nodiscard]] int finish(int rc = 0);

 private:
  std::string path_;
  std::string tmp_;
  unsigned mode_;
  FILE* fp_ = nullptr;
  bool finished_ = false;
};

// Replaces the file at path whole with size bytes of data, the new file made with mode as replaced_file
// makes it: 0, -22 when the temporary file cannot be made (a missing or read-only folder), -5 when a
// write, the sync or the rename failed.
[[nodiscard]] int replace_file(const std::string& path, const void* data, size_t size, unsigned mode = 0666);

}  // namespace fs
