// Every test program works in its own folder of the build tree, whatever folder it was started from, so a
// file a test leaves under a relative name (a screen kept for a person to look at, the encoders' files for
// the PIL check, a host target root made from the working directory) lands beside the program and never in
// the source tree or wherever a shell happened to stand. ctest starts the programs there anyway.
//
// The folder is the one the program file lies in (the build puts each test program in the build folder of
// its CMakeLists.txt), read from /proc/self/exe, so this one object serves every program of a build and is
// compiled once.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Before every other static initialiser of the program: some of them already make paths from the working
// directory.
__attribute__((constructor(101))) void enter_work_dir() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    if (char* slash = std::strrchr(self, '/')) {
      *(slash == self ? slash + 1 : slash) = '\0';
      if (chdir(self) == 0) return;
    }
  }
  // No folder to be had (no /proc): a fresh temporary folder of its own.
  char tmpl[] = "/tmp/krax-test-XXXXXX";
  if (mkdtemp(tmpl) && chdir(tmpl) == 0) return;
  std::perror("krax test: no working folder");
  std::_Exit(1);
}

}  // namespace
