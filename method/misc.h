// Small stateless services: texts, dates, child programs, key files and packed version numbers.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace misc {

// ---- texts ------------------------------------------------------------------------------------------

// Empties v, then cuts s at every occurrence of the one-character separator c; empty pieces count, an
// empty s gives none. The number of pieces.
int string_split(const std::string& s, std::vector<std::string>& v, const std::string& c);
// Joins the elements with the separator between them.
std::string string_merge(const std::vector<std::string>& v, const std::string& c);
// True when s ends with suffix; cpl: compare exactly, otherwise ignoring letter case.
bool str_suffix(const std::string& s, const std::string& suffix, bool cpl);
bool char_compare(uint8_t a, uint8_t b);           // equal ignoring letter case
bool char_compare_complete(uint8_t a, uint8_t b);  // exactly equal
// Replaces every occurrence of from by to, searching on after each inserted to.
void string_replace(std::string& s, const std::string& from, const std::string& to);

// ---- date and time ----------------------------------------------------------------------------------

// A time span in 365-day years, days, hours, minutes and seconds.
struct date_t {
  uint64_t y;
  uint64_t d;
  uint64_t h;
  uint64_t m;
  uint64_t s;
};

// Local date "%Y-%m-%d" and time "%H:%M:%S": now, of a calendar time, or of a broken-down time.
void time_fmt(std::string& date, std::string& time);
void time_fmt(const time_t* t, std::string& date, std::string& time);
void time_fmt(const struct tm* t, std::string& date, std::string& time);

date_t sec_to_date(long sec);
date_t sec_to_day(long sec);   // years folded into days
date_t sec_to_hour(long sec);  // everything in hours, minutes and seconds

// ---- child programs ---------------------------------------------------------------------------------

// Starts the program at path (used as given, no search) with the arguments, without waiting, and
// remembers the child under the program's file name. 0; -17 when the program file does not exist; the
// starter's negative code when it could not be started.
int process_load(const std::string& path, const std::vector<std::string>& args);
// Kills (signal 9) and reaps every child that process_load started under this program name; other
// processes of the same name are left alone. Always 0.
int process_kill(const std::string& name);
bool process_running(const std::string& name);  // always false
bool runtime_admin();                           // always true
void console_edit_disable();                    // does nothing

// ---- key files --------------------------------------------------------------------------------------

// Key files hold lines of a key, spaces, and a value. The value of the first line whose first word
// begins with key, or def when the file cannot be read or no line matches.
std::string file_keyPait_read(const std::string& file, const std::string& key, const std::string& def);
// Sets every line of key to "key value"; when none has the key and add is not 0, appends one; when the
// file cannot be read, creates it with that line. 0, or -5 when the file cannot be written.
int file_keyPait_modify(const std::string& file, const std::string& key, const std::string& value,
                        uint8_t add);

// ---- versions ---------------------------------------------------------------------------------------

// A version packed as major (bits 31..24), minor (23..16) and patch (15..0); compares as an unsigned
// number. Text form "V%1d.%02d.%04d".
struct Version {
  uint32_t ver_val;

  Version() : ver_val(0) {}
  Version(uint32_t val) : ver_val(val) {}  // NOLINT: a packed value is a version

  void set(uint32_t major, uint32_t minor, uint32_t patch);
  void set(uint32_t val) { ver_val = val; }
  // In parentheses so that the minor() macro of <sys/sysmacros.h> cannot rename it.
  uint32_t(minor)() const { return (ver_val >> 16) & 0xFFu; }
  std::string get_string() const { return get_string(ver_val); }

  static std::string get_string(uint32_t ver);
  // The packed value of a text "v<major>.<minor>.<patch>" (any letter case); 0 for any other text.
  static uint32_t get_unsigned(const std::string& text);
};
static_assert(sizeof(Version) == 4, "Version is stored in the device status as 4 bytes");

}  // namespace misc

// Splits s at every match of the ECMAScript regular expression pattern; an invalid pattern gives no
// piece.
std::vector<std::string> s_split(const std::string& s, const std::string& pattern);
