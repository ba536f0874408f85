// Helpers of the file-reader fuzz targets: the fuzz input as a file with a path, and quiet log lines.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_input {

// A memory file that stands for a file on storage: readers open it by path() as they would open their
// real file, and every input replaces its contents. Nothing is written to the disk.
class file {
 public:
  file() {
    fd_ = ::memfd_create("krax-fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~file() { ::close(fd_); }
  file(const file&) = delete;
  file& operator=(const file&) = delete;

  void set(const uint8_t* data, size_t size) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The readers log every refused line to standard error; at thousands of inputs a second that output
// would drown the fuzzer's own. Puts -close_fd_mask=2 first on the command line, so libFuzzer closes the
// target's standard error but still prints its own lines and every sanitizer report. A -close_fd_mask
// given on the command line comes later and wins (-close_fd_mask=0 to see the log lines of one input).
inline void quiet_logs(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char flag[] = "-close_fd_mask=2";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), flag);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

// The bytes up to the first line feed (at most max of them) and the rest after it: several targets take
// a key or a name from their input's first line.
inline std::string first_line(const uint8_t*& data, size_t& size, size_t max) {
  size_t n = 0;
  while (n < size && n < max && data[n] != '\n') n++;
  std::string line(reinterpret_cast<const char*>(data), n);
  if (n < size && data[n] == '\n') n++;
  data += n;
  size -= n;
  return line;
}

}  // namespace fuzz_input

// Each target is one source file that includes this header once, so its start-up is defined here.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_input::quiet_logs(argc, argv);
  return 0;
}
