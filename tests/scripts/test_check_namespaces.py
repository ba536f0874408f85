"""scripts/check-test-namespaces.py on small sources: green on a source whose file-scope names all sit in its
own namespace, red naming the file and line of each name that another source of its batch would see.

    /usr/bin/python3 test_check_namespaces.py

Exit status 0 when every case got its verdict."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-test-namespaces.py")

# What may stay at file scope, and braces the scanner must not count: in comments, strings, raw strings,
# character literals and preprocessor lines.
CLEAN = r'''// A test source. namespace { void f(); }
#include <gtest/gtest.h>
#define OPEN namespace {
#define LONG_MACRO(x) \
  int x() { return 1; }

#include "fixture.h"

namespace test_clean {
namespace {

using namespace std::chrono_literals;
const char* kBrace = "}{";
const char* kRaw = R"py(
}} namespace { int stray() { return 0; }
)py";
const char kClose = '}';
const long kBig = 1'000'000;
/* } */
struct point_t {
  int x, y;
};
int twice(int v) { return 2 * v; }

}  // namespace

TEST(Clean, Twice) { EXPECT_EQ(twice(2), 4); }

}  // namespace test_clean

// Definitions of names a header declares, written with their qualified names.
int fixture_ns::counter = 0;
int fixture_ns::server::flush() { return 0; }
fixture_ns::server::server() : a{1}, b(2) { counter++; }
bool fixture_ns::operator==(const key_t& a, const key_t& b) { return a.v == b.v; }
template <>
struct std::hash<fixture_ns::key_t> {
  size_t operator()(const fixture_ns::key_t& k) const { return k.v; }
};
static_assert(sizeof(int) == 4, "int");
extern "C" void fuzz_hook(const char*, ...) {}
extern "C" {
int c_hook(void);
}

int main(int argc, char** argv) { return 0; }
'''

STRAY_FUNCTION = r'''#include <gtest/gtest.h>

namespace test_stray_function {
namespace {
const char* kRaw = R"(})";
}  // namespace
}  // namespace test_stray_function

// sweep(): a helper of the same name in another source of the batch would overload this one.
double sweep(uint32_t points, double start) { return start * points; }

namespace test_stray_function {
TEST(Stray, Sweep) { EXPECT_EQ(sweep(2, 1.0), 2.0); }
}  // namespace test_stray_function
'''

USING_NAMESPACE = r'''#include "physics/kra3x_reg.h"

using namespace kra3x_reg;

namespace test_using_namespace {
TEST(Using, Reg) {}
}  // namespace test_using_namespace
'''

# Each way of leaving a name at file scope, with its line.
MIXED = r'''#include <gtest/gtest.h>
namespace {
int helper() { return 1; }
}  // namespace
namespace shared_test {
int other() { return 2; }
}
using std::string;
using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;
struct probe_t {
  int v;
};
enum class color_t { red, green };
const int kTable[] = {1, 2, 3};
static int counter;
template <typename T>
T twice(T v) { return v + v; }
TEST(Mixed, Helper) { EXPECT_EQ(helper(), 1); }
namespace test_other_file {
}
'''

CASES = [
    # file name, text, exit status, lines named
    ("test_clean.cpp", CLEAN, 0, []),
    ("test_stray_function.cpp", STRAY_FUNCTION, 1, [10]),
    ("test_using_namespace.cpp", USING_NAMESPACE, 1, [3]),
    ("test_mixed.cpp", MIXED, 1, [2, 5, 8, 9, 10, 11, 14, 15, 16, 17, 19, 20]),
    ("test-dashed.cpp", "namespace test_dashed {}\n", 1, [1]),
]


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, text, want_rc, want_lines in CASES:
            path = os.path.join(tmp, name)
            with open(path, "w") as f:
                f.write(text)
            run = subprocess.run([sys.executable, CHECK, path], capture_output=True, text=True)
            lines = sorted(int(l.split(":")[1]) for l in run.stdout.splitlines() if l.startswith(path + ":"))
            if run.returncode != want_rc or lines != want_lines:
                failed += 1
                print("FAIL %s: exit %d (want %d), lines %s (want %s)\n%s%s"
                      % (name, run.returncode, want_rc, lines, want_lines, run.stdout, run.stderr))
            else:
                print("ok   %s" % name)
    # The tree itself: every test source follows the rule.
    run = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
    if run.returncode != 0:
        failed += 1
        print("FAIL the tree's test sources:\n" + run.stdout + run.stderr)
    else:
        print("ok   the tree's test sources")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
