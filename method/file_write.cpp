#include "method/file_write.h"

#include <fcntl.h>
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

int sync_folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -5;
  const int rc = ::fsync(fd) == 0 ? 0 : -5;
  ::close(fd);
  return rc;
}

// ---- a new file ----------------------------------------------------------------------------------------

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
  const bool opened = fp_ != nullptr;
  if (fp_) {
    failed = finish_stream(fp_) != 0 || failed;
    failed = std::fclose(fp_) != 0 || failed;
    fp_ = nullptr;
  }
  // The name of a file this writing made is on the card only once its folder is.
  if (!failed && opened && !was_there_) failed = sync_folder(path_) != 0;
  if (failed && !was_there_) (void)::unlink(path_.c_str());
  if (rc != 0) return rc;
  return failed ? -5 : 0;
}

// ---- a file replaced whole -----------------------------------------------------------------------------

std::string replaced_file::temp_path(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name) + "." + path.substr(name) + ".tmp";
}

replaced_file::replaced_file(std::string path, unsigned mode)
    : path_(std::move(path)), tmp_(temp_path(path_)), mode_(mode) {}

replaced_file::~replaced_file() { (void)finish(-5); }

FILE* replaced_file::open() {
  if (fp_ || finished_ || path_.empty()) return nullptr;
  // What an earlier writing of this path left when it never ended (a power loss) is not kept.
  (void)::unlink(tmp_.c_str());
  const int fd = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
  if (fd < 0) return nullptr;
  fp_ = ::fdopen(fd, "wb");
  if (!fp_) {
    ::close(fd);
    (void)::unlink(tmp_.c_str());
  }
  return fp_;
}

int replaced_file::finish(int rc) {
  if (finished_) return rc;
  finished_ = true;
  if (!fp_) return rc != 0 ? rc : -22;
  bool failed = rc != 0;
  failed = finish_stream(fp_) != 0 || failed;
  failed = std::fclose(fp_) != 0 || failed;
  fp_ = nullptr;
  if (!failed && ::rename(tmp_.c_str(), path_.c_str()) != 0) failed = true;
  if (failed) {
    (void)::unlink(tmp_.c_str());
  } else if (sync_folder(path_) != 0) {
    // The new content is in place, but whether the rename outlives a power loss is not known.
    failed = true;
  }
  if (rc != 0) return rc;
  return failed ? -5 : 0;
}

int replace_file(const std::string& path, const void* data, size_t size, unsigned mode) {
  replaced_file out(path, mode);
  FILE* fp = out.open();
  if (!fp) return out.finish(-22);
  const bool whole = size == 0 || (data && std::fwrite(data, 1, size, fp) == size);
  return out.finish(whole ? 0 : -5);
}

}  // namespace fs
