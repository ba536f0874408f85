#!/usr/bin/python3
"""Checks that every test source keeps its file-scope names in a namespace of its own.

A test program's sources are compiled several to a translation unit (cmake/krax.cmake, krax_unity_sources),
so a name one source declares at file scope, or a `using namespace` it writes there, reaches the sources
batched after it: two helpers of the same name overload each other and a call picks one by conversion
ranking, silently. The rule, for every .cpp under tests/ that a test program compiles:

  * its declarations (functions, classes, constants, fixtures, tests, anonymous namespaces, using
    declarations and aliases, `using namespace`) sit inside `namespace NAME {`, where NAME is the
    file's name without `.cpp` (tests/measure/test_sa_meas.cpp: `namespace test_sa_meas {`);
  * at file scope only: preprocessor lines, `namespace NAME { ... }` blocks, `main`, single `extern "C"`
    declarations of a function or variable (a hook a C library calls), `static_assert`, and out-of-line
    definitions of names declared elsewhere written with their qualified name
    (`std::string scpi_test::fake_server::run(...) { ... }`, `template <> struct std::hash<key_t> { ... }`):
    the compiler refuses those unless the name exists, so they add none. What an `extern "C" { ... }`
    block declares is judged as if it stood at file scope (a function keeps its C linkage inside the
    namespace too);
  * every `#define` is `#undef`'d further down the same file: a macro outlives its source and reaches the
    sources batched after it (`#define private public`, a constant);
  * no two test sources share a file name: a program may take a source from another folder, and two
    sources of one name would share their namespace.

    /usr/bin/python3 scripts/check-test-namespaces.py [FILE...]

Without FILE it checks every test source of the tree (the sources listed in NOT_BATCHED are compiled
alone, into fixture libraries or helper programs, and are left out). Prints one line per fault,
"FILE:LINE: what", and exits 1 when there is any, 0 when there is none.
"""
import os
import re
import sys

# Sources under tests/ that no test program batches: fixture libraries (their names are declared by their
# headers), helper programs, and the start-up hook every program links (one object a build).
NOT_BATCHED = (
    "tests/communication/server_fixture.cpp",
    "tests/deps/lvgl/lv_test_env.cpp",
    "tests/drivers/vm/",
    "tests/lvgl_additions/gui_fixture.cpp",
    "tests/measure/sim/test_ad_record.cpp",
    "tests/measure/sim/test_rtsa_record.cpp",
    "tests/measure/sim/test_sa_record.cpp",
    "tests/measure/sim_device_wiring.cpp",
    "tests/test_workdir.cpp",
    "tests/ui/base/wnd_fixture.cpp",
)

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
CLASS_KEYS = {"class", "struct", "union", "enum"}
TEST_MACROS = re.compile(r"^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE|TYPED_TEST_SUITE_P|"
                         r"REGISTER_TYPED_TEST_SUITE_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P|"
                         r"GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST)$")


def strip(text, directives=None):
    """The text with comments, string and character literals and preprocessor lines blanked (a literal
    becomes "" or ''), newlines kept so that offsets keep their line numbers. Each preprocessor line is
    appended to directives, when given, as (line, text)."""
    out = []
    i, n = 0, len(text)
    line_start = True  # nothing but blanks since the last newline

    def blank(s):
        return "".join(c if c == "\n" else " " for c in s)

    while i < n:
        c = text[i]
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive runs to a newline that no backslash continues; a comment inside it is part of it.
            j = i
            while j < n:
                if text[j] == "\n" and text[j - 1] != "\\":
                    break
                if text.startswith("/*", j):
                    k = text.find("*/", j + 2)
                    j = n if k < 0 else k + 2
                    continue
                j += 1
            if directives is not None:
                directives.append((text.count("\n", 0, i) + 1, text[i:j]))
            out.append(blank(text[i:j]))
            i = j
            continue
        line_start = False
        if text.startswith("//", i):
            j = i
            while j < n and not (text[j] == "\n" and text[j - 1] != "\\"):
                j += 1
            out.append(blank(text[i:j]))
            i = j
            continue
        if text.startswith("/*", i):
            k = text.find("*/", i + 2)
            j = n if k < 0 else k + 2
            out.append(blank(text[i:j]))
            i = j
            continue
        m = RAW_STRING.match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + m.group(1) + '"', m.end())
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + blank(text[i + 2:j]))
            i = j
            continue
        if c == "'" and NUMBER_BEFORE.search(text, max(0, i - 64), i):
            out.append(" ")  # a digit separator: 1'000'000
            i += 1
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + c + blank(text[i + 2:j]) if j - i >= 2 else c)
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out)


RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')
NUMBER_BEFORE = re.compile(r"(?<![A-Za-z0-9_'.])[0-9][0-9A-Za-z_']*$")
TOKEN = re.compile(r'\s*(::|->|\[\[|\]\]|""|\'\'|[A-Za-z_][A-Za-z0-9_]*|[0-9][A-Za-z0-9_.]*|.)', re.S)


def tokens(text):
    """(token, line) of the stripped text."""
    line = 1
    pos = 0
    out = []
    for m in TOKEN.finditer(text):
        line += text.count("\n", pos, m.start(1))
        pos = m.start(1)
        tok = m.group(1)
        if tok.strip():
            out.append((tok, line))
    return out


def skip_group(toks, i, open_, close):
    """The index after the group that opens at toks[i]."""
    depth = 0
    while i < len(toks):
        t = toks[i][0]
        if t == open_:
            depth += 1
        elif t == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def declarator(head):
    """(name, qualified) of a file-scope declaration's head (its tokens up to its first '{' or ';'): the
    name it declares and whether it is written with a qualifier."""
    names = [t for t, _ in head]
    # Leading template heads, attributes and specifiers that hold parentheses.
    i = 0
    out = []
    while i < len(names):
        t = names[i]
        if t == "template" and i + 1 < len(names) and names[i + 1] == "<":
            depth = 0
            j = i + 1
            while j < len(names):
                depth += {"<": 1, ">": -1}.get(names[j], 0)
                j += 1
                if depth <= 0:
                    break
            i = j
            continue
        if t == "[[":
            j = i
            while j < len(names) and names[j] != "]]":
                j += 1
            i = j + 1
            continue
        if t in ("__attribute__", "alignas", "decltype", "__declspec") and i + 1 < len(names) and names[i + 1] == "(":
            depth = 0
            j = i + 1
            while j < len(names):
                depth += {"(": 1, ")": -1}.get(names[j], 0)
                j += 1
                if depth == 0:
                    break
            out.append("decltype")
            i = j
            continue
        out.append(t)
        i += 1
    names = out
    if names and names[0] in CLASS_KEYS:
        # class-key [class] name[<args>][::name...] [final] [: bases]
        j = 1
        if j < len(names) and names[0] == "enum" and names[j] in ("class", "struct"):
            j += 1
        parts = []
        while j < len(names):
            t = names[j]
            if IDENT.fullmatch(t):
                parts.append(t)
                j += 1
                if j < len(names) and names[j] == "<":
                    depth = 0
                    while j < len(names):
                        depth += {"<": 1, ">": -1}.get(names[j], 0)
                        j += 1
                        if depth == 0:
                            break
                if j < len(names) and names[j] == "::":
                    parts.append("::")
                    j += 1
                    continue
            break
        return (parts[-1], "::" in parts) if parts else ("", False)
    # Otherwise the declarator's name is the identifier (or operator) before the first '(' , '[', '=', ':'
    # or the end, outside template arguments.
    depth = 0
    end = len(names)
    j = 0
    while j < len(names):
        t = names[j]
        if t == "operator":
            end = j + 1
            break
        if t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
        elif depth <= 0 and t in ("(", "[", "=", ":", ";", "{"):
            end = j
            break
        j += 1
    if end == 0:
        return "", False
    name = names[end - 1]
    k = end - 2
    if names[end - 1] == ">":  # a template specialization's arguments: name<...>
        depth = 0
        k = end - 1
        while k >= 0:
            depth += {">": 1, "<": -1}.get(names[k], 0)
            k -= 1
            if depth == 0:
                break
        name = names[k] if k >= 0 else ""
        k -= 1
    return name, k >= 0 and names[k] == "::"


def check(path):
    """The faults of one source: a list of (line, message)."""
    stem = os.path.splitext(os.path.basename(path))[0]
    if not IDENT.fullmatch(stem):
        return [(1, "the file's name is no C++ name, so no namespace can be named after it")]
    with open(path, encoding="utf-8", errors="replace") as f:
        directives = []
        toks = tokens(strip(f.read(), directives))
    faults, _ = check_scope(toks, 0, stem, in_linkage_block=False)
    return sorted(faults + check_macros(directives, stem))


DEFINE = re.compile(r"#\s*(define|undef)\s+([A-Za-z_][A-Za-z0-9_]*)")


def check_macros(directives, stem):
    """The faults of a source's preprocessor lines: each #define that no later #undef ends."""
    live = {}
    for line, text in directives:
        m = DEFINE.match(text)
        if not m:
            continue
        if m.group(1) == "define":
            live.setdefault(m.group(2), line)
        else:
            live.pop(m.group(2), None)
    return [(line, "'#define %s' outlives this source and reaches the sources batched after it: #undef it at the "
                   "end of the file (a constant belongs in namespace %s)" % (name, stem))
            for name, line in live.items()]


def check_scope(toks, i, stem, in_linkage_block):
    """The faults of the declarations from toks[i] to the end of the file, or, in an `extern "C" {` block,
    to the '}' that closes it: (faults, the index after the scope)."""
    faults = []
    head = []
    while i < len(toks):
        t, line = toks[i]
        if t == ";":
            if head:
                faults.extend(check_statement(head, stem, ended_by=";"))
            head = []
            i += 1
            continue
        if t == "{":
            # An initializer's braces and a class body belong to a declaration that ends at its ';'.
            words = [w for w, _ in head]
            if has_initializer(words):
                i = skip_group(toks, i, "{", "}")
                continue
            if words == ["extern", '""']:
                fault, i = check_scope(toks, i + 1, stem, in_linkage_block=True)
                faults.extend(fault)
                head = []
                continue
            fault = check_statement(head, stem, ended_by="{")
            faults.extend(fault)
            i = skip_body(toks, i, head)
            if is_class_head(words):
                # A class body is followed by its declarators and ';'; they were judged with the head.
                while i < len(toks) and toks[i][0] != ";":
                    i = skip_group(toks, i, "{", "}") if toks[i][0] == "{" else i + 1
                i += 1
            head = []
            continue
        if t == "}":
            if in_linkage_block:
                return faults, i + 1
            faults.append((line, "a '}' that closes nothing"))
            i += 1
            continue
        head.append(toks[i])
        i += 1
    if head:
        faults.extend(check_statement(head, stem, ended_by=""))
    return faults, i


def is_class_head(words):
    """Whether a declaration's head opens a class (whose body a ';' ends, after any declarators)."""
    w = [x for x in words if x not in ("typedef", "template")]
    if w[:2] == ["extern", '""']:
        w = w[2:]
    while w and w[0] == "<":
        # template <...> before the key
        depth = 0
        while w:
            depth += {"<": 1, ">": -1}.get(w[0], 0)
            w = w[1:]
            if depth == 0:
                break
    return bool(w) and (w[0] in CLASS_KEYS or (len(w) > 1 and w[0] in ("const", "static", "inline", "constexpr")
                                                 and w[1] in CLASS_KEYS))


def skip_body(toks, i, head):
    """The index after the body that opens at toks[i]; a constructor's member initializers (braces after a
    name) come before its body."""
    words = [w for w, _ in head]
    if ")" in words and ":" in words[words.index(")"):]:
        while i < len(toks) and toks[i][0] == "{" and (IDENT.fullmatch(toks[i - 1][0]) or toks[i - 1][0] == ">"):
            i = skip_group(toks, i, "{", "}")
            while i < len(toks) and toks[i][0] != "{":
                i = skip_group(toks, i, "(", ")") if toks[i][0] == "(" else i + 1
    return skip_group(toks, i, "{", "}")


def has_initializer(words):
    """Whether a declaration's head holds its initializer's '=' (outside parentheses, not an operator's name)."""
    depth = 0
    j = 0
    while j < len(words):
        w = words[j]
        if w == "operator":
            j += 1
            if words[j:j + 2] == ["(", ")"]:
                j += 2
            while j < len(words) and words[j] != "(":
                j += 1
            continue
        if w in ("(", "["):
            depth += 1
        elif w in (")", "]"):
            depth -= 1
        elif w == "=" and depth == 0:
            return True
        j += 1
    return False


def check_statement(head, stem, ended_by):
    """The faults of one file-scope declaration (its tokens before the '{' or ';' that ended it)."""
    words = [w for w, _ in head]
    line = head[0][1]
    first = words[0]
    if first == "namespace":
        name = "".join(words[1:]) if len(words) > 1 else ""
        if ended_by == "{" and name == stem:
            return []
        if ended_by == ";":
            return [(line, "a namespace alias at file scope: write it inside namespace %s" % stem)]
        if not name:
            return [(line, "an anonymous namespace at file scope: its names reach the sources batched after "
                           "this one; put them in namespace %s" % stem)]
        return [(line, "namespace %s at file scope: this source's names belong in namespace %s (a definition of a "
                       "name declared elsewhere may stay outside, written with its qualified name)" % (name, stem))]
    if first == "using":
        if len(words) > 1 and words[1] == "namespace":
            return [(line, "'using namespace %s' at file scope reaches the sources batched after this one: "
                           "write it inside namespace %s" % ("".join(words[2:]), stem))]
        return [(line, "a using declaration at file scope: write it inside namespace %s" % stem)]
    if first == "extern" and len(words) > 1 and words[1] == '""':
        rest = words[2:]
        if rest and (rest[0] in ("typedef", "using") or (is_class_head(rest) and "(" not in rest)):
            return [(line, "a type declared with C linkage at file scope: it reaches the sources batched after "
                           "this one; declare it inside namespace %s" % stem)]
        return []
    if first == "static_assert":
        return []
    if TEST_MACROS.match(first):
        return [(line, "%s at file scope: put it inside namespace %s" % (first, stem))]
    name, qualified = declarator(head)
    if qualified:
        return []
    if name == "main" and ended_by == "{":
        return []
    what = "'%s'" % name if name else "a declaration"
    return [(line, "%s declared at file scope: it reaches the sources batched after this one; declare it inside "
                   "namespace %s" % (what, stem))]


def tree_sources(top):
    found = []
    for root, dirs, files in os.walk(os.path.join(top, "tests")):
        dirs.sort()
        for f in sorted(files):
            if not f.endswith(".cpp"):
                continue
            rel = os.path.relpath(os.path.join(root, f), top)
            if any(rel == x or (x.endswith("/") and rel.startswith(x)) for x in NOT_BATCHED):
                continue
            found.append(rel)
    return found


def check_names(paths):
    """Sources that share a file name, and so would share a namespace: (path, the first source of that name)
    for every such source after the first."""
    first = {}
    twins = []
    for path in paths:
        name = os.path.basename(path)
        if name in first:
            twins.append((path, first[name]))
        else:
            first[name] = path
    return twins


def main(argv):
    if any(a in ("-h", "--help") for a in argv):
        print(__doc__.strip())
        print("\nLeft out (not batched):\n  " + "\n  ".join(NOT_BATCHED))
        return 0
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = argv or [os.path.join(top, p) for p in tree_sources(top)]
    bad = 0

    def shown(path):
        return os.path.relpath(path, top) if not argv else path

    for path in paths:
        for line, message in check(path):
            print("%s:%d: %s" % (shown(path), line, message))
            bad += 1
    for path, twin in check_names(paths):
        print("%s:1: %s has the name of %s: in one program the two would share namespace %s; rename one"
              % (shown(path), os.path.basename(path), shown(twin), os.path.splitext(os.path.basename(path))[0]))
        bad += 1
    if bad:
        print("check-test-namespaces: %d fault%s: a name or macro that reaches the sources batched after its own, "
              "or a file name another source shares (see --help)" % (bad, "" if bad == 1 else "s"), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
