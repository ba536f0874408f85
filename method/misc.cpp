/*
 * Provides helpers for text, time spans, child programs, key files and packed versions. Most of
 * them work on their arguments alone; the state kept between calls is a mutex-guarded map from
 * program file name to process ids, which process_load fills and process_kill empties. Key files
 * are scanned up to the first match when read, but loaded, edited in memory and written back whole
 * when modified. Version parsing builds on string_split and accepts the text that the version
 * formatter produces.
 */
#include "method/misc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <regex>

#include "method/diag.h"
#include "method/file_write.h"
#include "platform/platform.h"

namespace misc {

// ---- texts ------------------------------------------------------------------------------------------

int string_split(const std::string& s, std::vector<std::string>& v, const std::string& c) {
  v.clear();
  if (s.empty()) return 0;
  // Without a separator the whole text is one piece; this also keeps c[0] below meaningful.
  if (c.empty()) {
    v.push_back(s);
    return 1;
  }
  size_t from = 0;
  // Only the first character of c separates. "a,,b" gives "a", "" and "b".
  for (size_t at; (at = s.find(c[0], from)) != std::string::npos; from = at + 1)
    v.push_back(s.substr(from, at - from));
  // The rest after the last separator is pushed even when empty, so "a," counts as two pieces.
  v.push_back(s.substr(from));
  return static_cast<int>(v.size());
}

std::string string_merge(const std::vector<std::string>& v, const std::string& c) {
  std::string out;
  // A separator follows each piece, and the last one is trimmed afterwards: "a,b," becomes "a,b".
  for (const auto& piece : v) out += piece + c;
  if (out.size() > c.size()) out.erase(out.size() - c.size());
  return out;
}

bool char_compare(uint8_t a, uint8_t b) { return std::tolower(a) == std::tolower(b); }

bool char_compare_complete(uint8_t a, uint8_t b) { return a == b; }

bool str_suffix(const std::string& s, const std::string& suffix, bool cpl) {
  if (s.size() < suffix.size()) return false;
  // Cannot wrap, thanks to the length check above. An empty suffix skips the loop and matches any
  // text.
  size_t off = s.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    // tolower is defined only for unsigned char values and EOF, so a char that may be negative is
    // converted first.
    auto a = static_cast<uint8_t>(s[off + i]);
    auto b = static_cast<uint8_t>(suffix[i]);
    if (!(cpl ? char_compare_complete(a, b) : char_compare(a, b))) return false;
  }
  return true;
}

void string_replace(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;  // an empty pattern matches everywhere and would never end
  // Stepping over the inserted text lets to contain from: replacing "a" by "ab" in "aa" gives
  // "abab" and ends.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
}

// ---- date and time ----------------------------------------------------------------------------------

void time_fmt(std::string& date, std::string& time) {
  time_t now = std::time(nullptr);
  time_fmt(&now, date, time);
}

void time_fmt(const time_t* t, std::string& date, std::string& time) {
  struct tm local {};
  // localtime_r fills the caller's own struct, so threads do not share a result buffer. A null or
  // unconvertible time empties both texts instead of leaving old content.
  if (!t || !localtime_r(t, &local)) {
    date.clear();
    time.clear();
    return;
  }
  time_fmt(&local, date, time);
}

void time_fmt(const struct tm* t, std::string& date, std::string& time) {
  // Both buffers start empty, so a null t yields two empty texts.
  char d[64] = "";
  char h[64] = "";
  if (t) {
    std::strftime(d, sizeof d, "%Y-%m-%d", t);
    std::strftime(h, sizeof h, "%H:%M:%S", t);
  }
  date = d;
  time = h;
}

namespace {
// 365 * 86400 seconds; leap days are not counted, so results are spans and not calendar dates.
constexpr long kSecYear = 31536000;
constexpr long kSecDay = 86400;
}  // namespace

// Peels off the largest unit first and passes on the remainder: 31626061 gives 1 year, 1 day, 1
// hour, 1 minute and 1 second.
date_t sec_to_date(long sec) {
  date_t out{};
  out.y = static_cast<uint64_t>(sec / kSecYear);
  long rest = sec % kSecYear;
  out.d = static_cast<uint64_t>(rest / kSecDay);
  rest %= kSecDay;
  out.h = static_cast<uint64_t>(rest / 3600);
  out.m = static_cast<uint64_t>(rest % 3600 / 60);
  out.s = static_cast<uint64_t>(rest % 60);
  return out;
}

date_t sec_to_day(long sec) {
  date_t out = sec_to_date(sec);
  // Uses the same 365 days as kSecYear, so no time is lost: 1 year and 1 day become 366 days.
  out.d += 365 * out.y;
  out.y = 0;
  return out;
}

// Hours are not capped at 24: 90061 seconds give 25 h, 1 min, 1 s.
date_t sec_to_hour(long sec) {
  date_t out{};
  out.h = static_cast<uint64_t>(sec / 3600);
  out.m = static_cast<uint64_t>(sec % 3600 / 60);
  out.s = static_cast<uint64_t>(sec % 60);
  return out;
}

// ---- child programs ---------------------------------------------------------------------------------

namespace {

std::mutex g_child_mutex;
// Created on first use, so it does not depend on the initialisation order of other files. Callers
// must hold g_child_mutex while they use the returned map.
std::map<std::string, std::vector<pid_t>>& children() {
  static std::map<std::string, std::vector<pid_t>> by_name;
  return by_name;
}

// Keeps what follows the last slash, so a full path and a bare file name lead to the same map
// entry.
std::string program_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int process_load(const std::string& path, const std::vector<std::string>& args) {
  struct stat st {};
  // Tests only that the path exists; a file that cannot be run is reported by the start below.
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    LOG_ERR("The executable file to be launched does not exist, \"%s\"\r\n", path.c_str());
    return -17;
  }
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::run_opts_t opts;
  opts.wait = false;
  int pid = plat::run(argv, opts);
  if (pid <= 0) {
    // A negative result is read as a negated errno value. Zero carries no reason, so it is
    // reported as ENOEXEC, whose negated value is the -8 returned.
    std::fprintf(stderr, "execlp faild: %s\n", std::strerror(pid < 0 ? -pid : ENOEXEC));
    return pid < 0 ? pid : -8;
  }
  std::lock_guard<std::mutex> lock(g_child_mutex);
  // Appends, so several running children of one program are all remembered.
  children()[program_name(path)].push_back(pid);
  return 0;
}

int process_kill(const std::string& name) {
  std::vector<pid_t> pids;
  {
    std::lock_guard<std::mutex> lock(g_child_mutex);
    auto it = children().find(program_name(name));
    if (it == children().end()) return 0;
    // The ids are taken out under the lock and the children stopped after it is released, so a
    // slow stop does not block process_load. With the entry gone, a second call finds nothing and
    // returns 0.
    pids.swap(it->second);
    children().erase(it);
  }
  for (pid_t pid : pids) plat::stop_child(pid, SIGKILL);
  return 0;
}

bool process_running(const std::string&) { return false; }

bool runtime_admin() { return true; }

void console_edit_disable() {}

// ---- key files --------------------------------------------------------------------------------------

namespace {

constexpr int kPieceMax = 256;  // one piece: up to 255 characters of a line

// Where the value of key starts in a piece, or null when the piece does not hold the key.
const char* key_value(const char* piece, const std::string& key) {
  // The length includes the newline: "ab\n" is skipped, while "a 1\n" with its 4 characters is
  // examined.
  if (std::strlen(piece) <= 3) return nullptr;
  while (*piece == ' ') ++piece;
  if (std::strncmp(piece, key.c_str(), key.size()) != 0) return nullptr;
  piece += key.size();
  while (*piece == ' ') ++piece;
  return piece;
}

// The first word of a line, after its leading spaces.
std::string first_word(const std::string& line) {
  size_t from = line.find_first_not_of(' ');
  if (from == std::string::npos) return {};
  // Stopping at the newline too makes a line with only a key yield that key, and a blank line an
  // empty word.
  size_t to = line.find_first_of(" \n", from);
  return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace

std::string file_keyPait_read(const std::string& file, const std::string& key, const std::string& def) {
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return def;
  // Starts as the default, so a file without a match returns def.
  std::string value = def;
  char piece[kPieceMax];
  while (std::fgets(piece, sizeof piece, f)) {
    const char* v = key_value(piece, key);
    if (!v) continue;
    // Drops only the newline; spaces at the end stay part of the value. A matching line with
    // nothing after the key gives an empty text, not def.
    value.assign(v, std::strcspn(v, "\n"));
    break;
  }
  std::fclose(f);
  return value;
}

int file_keyPait_modify(const std::string& file, const std::string& key, const std::string& value,
                        uint8_t add) {
  std::vector<std::string> lines;
  bool found = false;
  if (FILE* in = std::fopen(file.c_str(), "r")) {
    std::string line;
    // ch must be an int so that EOF stays distinct from the byte 0xFF.
    for (int ch; (ch = std::fgetc(in)) != EOF;) {
      line += static_cast<char>(ch);
      if (ch != '\n') continue;
      lines.push_back(line);
      line.clear();
    }
    // An unfinished last line gets its newline, otherwise an appended key would run on in the same
    // line.
    if (!line.empty()) lines.push_back(line + "\n");
    std::fclose(in);
    // Only lines whose first word is the key itself change, so a longer key that begins with it stays.
    for (auto& l : lines) {
      if (first_word(l) != key) continue;
      // The whole line is rebuilt, so its indentation and anything after the old value go too. The
      // loop continues, and repeated keys all get the new value.
      l = key + " " + value + "\n";
      found = true;
    }
    if (!found && add) lines.push_back(key + " " + value + "\n");
  } else {
    // Reached when the file cannot be opened for reading; add is not consulted here.
    lines.push_back(key + " " + value + "\n");
  }

  // Rewritten whole: the old lines stay until the new ones are whole on the disk.
  fs::replaced_file written(file);
  FILE* out = written.open();
  if (!out) return written.finish(-5);
  bool ok = true;
  // After the first short write ok stays false and no further line is written; finish then
  // receives -5.
  for (const auto& l : lines) ok = ok && std::fwrite(l.data(), 1, l.size(), out) == l.size();
  return written.finish(ok ? 0 : -5);
}

// ---- versions ---------------------------------------------------------------------------------------

void Version::set(uint32_t major, uint32_t minor_v, uint32_t patch) {
  // The shift leaves only the low 8 bits of major, and the masks keep minor_v and patch out of
  // neighbouring fields. 1, 2, 3 packs to 0x01020003.
  ver_val = (major << 24) | ((minor_v & 0xFFu) << 16) | (patch & 0xFFFFu);
}

std::string Version::get_string(uint32_t ver) {
  char text[32];
  // The widths are minimums: 0x01020003 prints as "V1.02.0003", and a major of 12 takes two
  // digits. The longest text, "V255.255.65535", fits the buffer easily.
  std::snprintf(text, sizeof text, "V%1d.%02d.%04d", static_cast<int>(ver >> 24),
                static_cast<int>((ver >> 16) & 0xFFu), static_cast<int>(ver & 0xFFFFu));
  return text;
}

namespace {

// A decimal part as atoi reads it (blanks, a sign, digits up to the first other character); false when
// the part holds no digit at all.
bool version_part(const std::string& part, long& out) {
  const char* p = part.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' || *p == '-') ++p;
  // strtol returns 0 for text without digits, which would look like a real 0, so a digit is
  // required first.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  // Base 10 is fixed, so the padded "0003" is 3 and leading zeros never mean octal. Text after the
  // digits is ignored.
  out = std::strtol(part.c_str(), nullptr, 10);
  return true;
}

}  // namespace

uint32_t Version::get_unsigned(const std::string& text) {
  std::string t = text;
  for (auto& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (t.empty() || t[0] != 'v') return 0;
  std::vector<std::string> parts;
  // The leading v is cut off first, and exactly three parts must remain; "v1.2" therefore gives 0.
  if (string_split(t.substr(1), parts, ".") != 3) return 0;
  long num[3];
  for (int i = 0; i < 3; ++i) {
    if (!version_part(parts[i], num[i])) return 0;
  }
  auto major = static_cast<uint32_t>(num[0]);
  auto minor_v = static_cast<uint32_t>(num[1]);
  auto patch = static_cast<uint32_t>(num[2]);
  return (major << 24) | ((minor_v << 16) & 0xFF0000u) | (patch & 0xFFFFu);
}

}  // namespace misc

std::vector<std::string> s_split(const std::string& s, const std::string& pattern) {
  try {
    std::regex re(pattern, std::regex::ECMAScript);
    // Index -1 selects the text between matches: "a1b22c" split by "[0-9]+" gives "a", "b" and
    // "c".
    return {std::sregex_token_iterator(s.begin(), s.end(), re, -1), std::sregex_token_iterator()};
  } catch (const std::regex_error&) {
    return {};
  }
}
