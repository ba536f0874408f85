// The text encoding of settings: one "key,value" line per value, bare and pair lines, number pairs and
// bracketed binary blocks; writers to an open file, readers over an open file and over a whole file
// held in memory.
//
// Results: 0 success, -5 write failed, -9 not found or not parsable (file readers and unparsable values),
// -22 invalid argument or not found in memory.
//
// The in-memory readers find a key anywhere in the text, also inside a longer key or a value: a key must
// never be the tail of a key written before it in the same file.
#pragma once

#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>

namespace save_ops {

// ---- writers -----------------------------------------------------------------------------------------

[[nodiscard]] int save_str(FILE* fp, const std::string& str, bool at_lf);
[[nodiscard]] int save_key_str(FILE* fp, const std::string& key, const std::string& pair);
// Block header "[name]<num>\n", then len * num raw bytes.
[[nodiscard]] int save_mem(FILE* fp, const std::string& name, const void* src, size_t len, size_t num);

namespace detail {

// The text of one value as the key lines write it; false for a type the encoding does not know.
template <typename T>
bool value_text(T v, std::string& out, bool pair_form) {
  using U = std::remove_cv_t<T>;
  char buf[128];
  int n = -1;
  if constexpr (std::is_same_v<U, double>) {
    n = std::snprintf(buf, sizeof(buf), "%.6lf", v);
  } else if constexpr (std::is_same_v<U, float>) {
    n = std::snprintf(buf, sizeof(buf), pair_form ? "%f" : "%.3f", static_cast<double>(v));
  } else if constexpr (std::is_same_v<U, char>) {
    // Plain char is signed on one target and unsigned on the other: not a stored value type.
    return false;
  } else if constexpr (std::is_same_v<U, bool> || (std::is_integral_v<U> && std::is_unsigned_v<U>)) {
    n = std::snprintf(buf, sizeof(buf), "%" PRIu64, static_cast<uint64_t>(v));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    n = std::snprintf(buf, sizeof(buf), "%" PRId64, static_cast<int64_t>(v));
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    if (!v) return false;
    out = v;
    return true;
  } else {
    return false;
  }
  if (n < 0) return false;
  if (static_cast<size_t>(n) < sizeof(buf)) {
    out.assign(buf, static_cast<size_t>(n));
    return true;
  }
  // A double of very large magnitude: format it whole rather than cut the line.
  out.assign(static_cast<size_t>(n) + 1, '\0');
  if constexpr (std::is_floating_point_v<U>)
    std::snprintf(&out[0], out.size(), std::is_same_v<U, double> ? "%.6lf" : "%f", static_cast<double>(v));
  out.resize(static_cast<size_t>(n));
  return true;
}

int write_all(FILE* fp, const std::string& text);
void unknown_type();

}  // namespace detail

// key "," value "\n": double "%.6lf", float "%.3f", bool and unsigned "%lu", signed "%ld", text "%s".
template <typename T>
[[nodiscard]] int save_key_var(FILE* fp, const std::string& key, T var) {
  if (key.empty()) return -22;
  std::string v;
  if (!detail::value_text(var, v, false)) {
    detail::unknown_type();
    return -22;
  }
  return detail::write_all(fp, key + "," + v + "\n");
}

// first "," second "\n" (double "%lf", float "%f").
template <typename T1, typename T2>
[[nodiscard]] int save_var_var(FILE* fp, T1 a, T2 b) {
  std::string sa, sb;
  if (!detail::value_text(a, sa, true) || !detail::value_text(b, sb, true)) return -22;
  return detail::write_all(fp, sa + "," + sb + "\n");
}

// ---- readers over an open file -------------------------------------------------------------------
// head: start from the beginning of the file; otherwise continue from the current position.

// Finds a line equal to str (with its line feed); the file stays just after it.
[[nodiscard]] int load_str(FILE* fp, const std::string& str, bool head);
// The first word after "key," of the first matching line.
[[nodiscard]] int load_key_pair_str(FILE* fp, const std::string& key, std::string& pair, bool head);

namespace detail {

int load_key_num(FILE* fp, const std::string& key, double& v, bool head);
int load_key_numx(const char* buff, size_t size, const std::string& key, double& v);

// A read number as T: bool is non-zero; integers truncate toward zero and are held to T's range.
template <typename T>
T num_cast(double v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v != 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()) && std::isfinite(v))
      return v < 0 ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return static_cast<T>(v);
  } else {
    static_assert(std::is_integral_v<T>, "numbers only");
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
  }
}

}  // namespace detail

template <typename T>
[[nodiscard]] int load_key_var(FILE* fp, const std::string& key, T& var, bool head) {
  double v = 0;
  const int r = detail::load_key_num(fp, key, v, head);
  if (r == 0) var = detail::num_cast<T>(v);
  return r;
}

// ---- readers over a buffer -----------------------------------------------------------------------

// buff: text of size bytes (read up to its first zero byte). The key's line must end with "\n" and be
// at most 255 bytes long.
template <typename T>
[[nodiscard]] int load_key_varx(const char* buff, size_t size, const std::string& key, T& var) {
  double v = 0;
  const int r = detail::load_key_numx(buff, size, key, v);
  if (r == 0) var = detail::num_cast<T>(v);
  return r;
}

// Just after the first occurrence of name in buff, or null (also for a name ending at the buffer's end).
[[nodiscard]] const uint8_t* load_match_str(const void* buff, size_t size, const std::string& name);
// Copies the len * num bytes behind the block header "[name]<num>\n" (num must match exactly).
[[nodiscard]] int load_mem(const void* buff, size_t size, const std::string& name, void* des, size_t len, size_t num);

// Hex dump to standard error.
void debug(const std::string& name, const void* buff, size_t size);

}  // namespace save_ops
