// Writing a file so that a failure anywhere is known and leaves no cut file behind.
//
// A full, read-only or vanished card may show only at the flush or the sync of what was written, not at
// the write itself: the end of every writing checks the stream's error flag (which also holds a write
// whose result nobody looked at), the flush, the sync and the close. A file that the writing made and
// that did not end whole is removed, so that a later recall never takes a cut file for a whole one; a
// file that was there before the writing began is left where it is.
//
// Any thread; one written_file per writing, not shared between threads.
#pragma once

#include <cstdio>
#include <string>

namespace fs {

// The end of a stream's writing, the stream left open: 0 when everything written to it reached the
// medium; -5 when a write failed, or the flush or the sync did; -22 for a null stream.
[[nodiscard]] int finish_stream(FILE* fp);

// One writing of the file at a path.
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
  // (finish_stream) and closed; when rc or any of these failed, the file is removed if this writing made
  // it. Returns rc when it is not 0, else -5 when a step failed, else 0. A routine that writes the file by
  // its own means hands its result here without opening anything. Only the first call acts.
  [[nodiscard]] int finish(int rc = 0);

 private:
  std::string path_;
  FILE* fp_ = nullptr;
  bool was_there_ = false;
  bool finished_ = false;
};

}  // namespace fs
