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
extern "C" int c_hook(void);
extern "C" {
static_assert(sizeof(long) >= 4, "long");
}
/*
#define COMMENTED_OUT 1
*/

int main(int argc, char** argv) { return 0; }
#undef OPEN
#undef LONG_MACRO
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

# Macros reach the sources batched after this one unless the file ends them; an #undef before the #define
# ends nothing.
MACROS = r'''#define private public
#include "parameter/parm_model.h"
#define SCOPED(x) \
  (x)
#undef kPoints
#define kPoints 1001
#  define kSpaced 2
namespace test_macros {
#define kInner 3
TEST(Macros, Scoped) { EXPECT_EQ(SCOPED(kPoints), 1001); }
}  // namespace test_macros
#undef SCOPED
'''

# An extern "C" block's declarations are file-scope names like any other; a single C hook is not, a type
# given C linkage is.
LINKAGE = r'''#include <gtest/gtest.h>
extern "C" {
int c_hook(void);
struct c_state_t {
  int v;
};
static int c_count;
typedef void (*c_cb_t)(int);
extern "C" void nested_hook(void);
extern "C++" {
int cpp_helper();
}
}
extern "C" struct c_single_t {
  int v;
};
extern "C" typedef int c_int_t;
extern "C" struct c_single_t* c_make(void);
namespace test_linkage {
TEST(Linkage, Hook) { EXPECT_EQ(c_hook(), 0); }
}  // namespace test_linkage
'''

CLEAN_TWIN = "namespace test_twin {\n}  // namespace test_twin\n"

CASES = [
    # case, files (path, text), exit status, faults named (path:line)
    ("clean", [("test_clean.cpp", CLEAN)], 0, []),
    ("stray function", [("test_stray_function.cpp", STRAY_FUNCTION)], 1, ["test_stray_function.cpp:10"]),
    ("using namespace", [("test_using_namespace.cpp", USING_NAMESPACE)], 1, ["test_using_namespace.cpp:3"]),
    ("mixed", [("test_mixed.cpp", MIXED)], 1,
     ["test_mixed.cpp:%d" % n for n in (2, 5, 8, 9, 10, 11, 14, 15, 16, 17, 19, 20)]),
    ("dashed name", [("test-dashed.cpp", "namespace test_dashed {}\n")], 1, ["test-dashed.cpp:1"]),
    ("macros", [("test_macros.cpp", MACROS)], 1, ["test_macros.cpp:%d" % n for n in (1, 6, 7, 9)]),
    ("linkage blocks", [("test_linkage.cpp", LINKAGE)], 1,
     ["test_linkage.cpp:%d" % n for n in (3, 4, 7, 8, 11, 14, 17)]),
    # Two sources of one name, each clean alone, in the folders one program may take them from.
    ("twins", [("a/test_twin.cpp", CLEAN_TWIN), ("b/test_twin.cpp", CLEAN_TWIN)], 1, ["b/test_twin.cpp:1"]),
]


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for case, files, want_rc, want_faults in CASES:
            top = os.path.join(tmp, case.replace(" ", "_"))
            paths = []
            for rel, text in files:
                path = os.path.join(top, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
                paths.append(path)
            run = subprocess.run([sys.executable, CHECK] + paths, capture_output=True, text=True)
            faults = sorted(":".join(l[len(top) + 1:].split(":")[:2]) for l in run.stdout.splitlines()
                            if l.startswith(top + "/"))
            if run.returncode != want_rc or faults != sorted(want_faults):
                failed += 1
                print("FAIL %s: exit %d (want %d), faults %s (want %s)\n%s%s"
                      % (case, run.returncode, want_rc, faults, sorted(want_faults), run.stdout, run.stderr))
            else:
                print("ok   %s" % case)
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
