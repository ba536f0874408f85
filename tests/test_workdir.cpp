// Every test program works in its own folder of the build tree, whatever folder it was started from, so a
// file a test leaves under a relative name (a screen kept for a person to look at, the encoders' files for
// the PIL check, a host target root made from the working directory) lands beside the program and never in
// the source tree or wherever a shell happened to stand. ctest starts the programs there anyway.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Before every other static initialiser of the program: some of them already make paths from the working
// directory.
__attribute__((constructor(101))) void enter_work_dir() {
  if (chdir(KRAX_TEST_WORK_DIR) == 0) return;
  // The build folder is not there (a program copied elsewhere): a fresh temporary folder of its own.
  char tmpl[] = "/tmp/krax-test-XXXXXX";
  if (mkdtemp(tmpl) && chdir(tmpl) == 0) return;
  std::perror("krax test: no working folder");
  std::_Exit(1);
}

}  // namespace
