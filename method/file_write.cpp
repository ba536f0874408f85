#include "method/file_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace fs {

int finish_stream(FILE* fp) {
  if (!fp) return -22;
  int rc = std::fflush(fp) == 0 && !std::ferror(fp) ? 0 : -5;
  if (::fsync(fileno(fp)) != 0) rc = -5;
  return rc;
}

written_file::written_file(std::string path) : path_(std::move(path)) {
  struct stat st;
  was_there_ = ::lstat(path_.c_str(), &st) == 0;
}

written_file::~written_file() { (void)finish(-5); }

FILE* written_file::open(const char* mode) {
  if (fp_ || finished_ || !mode) return nullptr;
  fp_ = std::fopen(path_.c_str(), mode);
  // An exclusive open succeeds only where it made the file.
  if (fp_ && std::strchr(mode, 'x')) was_there_ = false;
  return fp_;
}

int written_file::finish(int rc) {
  if (finished_) return rc;
  finished_ = true;
  bool failed = rc != 0;
  if (fp_) {
    failed = finish_stream(fp_) != 0 || failed;
    failed = std::fclose(fp_) != 0 || failed;
    fp_ = nullptr;
  }
  if (failed && !was_there_) (void)::unlink(path_.c_str());
  if (rc != 0) return rc;
  return failed ? -5 : 0;
}

}  // namespace fs
