/*
 * Writes settings as text lines or headed binary blocks and reads them back from an open file or
 * from memory. The key readers parse through scan_format, and save_mem and load_mem share
 * block_header, so a block is looked up by exactly the header it was written with. File readers go
 * forward from the current position unless head rewinds the file; memory readers search from the
 * start of the buffer on each call.
 */
#include "parameter/base/save_format.h"

#include <cstring>
#include <string_view>

#include "method/diag.h"

namespace save_ops {

namespace {

constexpr int file_line_max = 50000;   // file readers give up after this many lines
constexpr size_t mem_line_max = 255;   // longest key line the in-memory readers copy
constexpr size_t mem_header_max = 200; // block header buffer

// A scan format that matches the key literally and then one conversion. A "%" in the key must not
// become a conversion of its own.
std::string scan_format(const std::string& key, const char* conv) {
  std::string f;
  f.reserve(key.size() + 8);
  for (char c : key) {
    // scanf takes "%%" as one literal percent sign, so the key "a%" becomes the format
    // "a%%,%lf\n".
    if (c == '%') f += '%';
    f += c;
  }
  return f + "," + conv + "\n";
}

std::string block_header(const std::string& name, size_t num) {
  char buf[mem_header_max];
  const int n = std::snprintf(buf, sizeof(buf), "[%s]<%zu>\n", name.c_str(), num);
  // snprintf returns the length it needed, so 200 or more means the header was cut. The empty
  // result makes save_mem and load_mem give up with -22.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(buf)) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

namespace detail {

int write_all(FILE* fp, const std::string& text) {
  if (!fp) return -22;
  return std::fwrite(text.data(), 1, text.size(), fp) == text.size() ? 0 : -5;
}

void unknown_type() { std::fputs("Unkonw variable type\r\n", stderr); }

int load_key_num(FILE* fp, const std::string& key, double& v, bool head) {
  if (!fp) return -22;
  if (head) std::rewind(fp);
  const std::string fmt = scan_format(key, "%lf");
  char line[256];
  // A line over 255 characters arrives in pieces, each counted as a line. The key must stand at
  // the start of a piece, unlike in load_key_numx.
  for (int i = 0; i < file_line_max && std::fgets(line, sizeof(line), fp); i++) {
    if (std::sscanf(line, fmt.c_str(), &v) == 1) return 0;
  }
  return -9;
}

int load_key_numx(const char* buff, size_t size, const std::string& key, double& v) {
  if (!buff || key.empty()) return -22;
  const std::string_view text(buff, strnlen(buff, size));
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return -22;
  const size_t lf = text.find('\n', at);
  if (lf == std::string_view::npos) return -22;
  const size_t len = lf - at + 1;
  if (len >= size || len > mem_line_max) return -22;
  // sscanf needs a terminated string and buff may have none, so the one line is copied; the zeroed
  // array keeps a terminator even behind 255 bytes.
  char line[mem_line_max + 1] = {};
  std::memcpy(line, buff + at, len);
  return std::sscanf(line, scan_format(key, "%lf").c_str(), &v) == 1 ? 0 : -9;
}

}  // namespace detail

// ---- writers -----------------------------------------------------------------------------------------

int save_str(FILE* fp, const std::string& str, bool at_lf) {
  const std::string text = at_lf ? str + "\n" : str;
  if (text.empty()) return -22;
  return detail::write_all(fp, text);
}

int save_key_str(FILE* fp, const std::string& key, const std::string& pair) {
  if (key.empty() || pair.empty()) return -22;
  return detail::write_all(fp, key + "," + pair + "\n");
}

int save_mem(FILE* fp, const std::string& name, const void* src, size_t len, size_t num) {
  const std::string header = block_header(name, num);
  if (header.empty() || detail::write_all(fp, header) != 0) return -22;
  size_t total = 0;
  // The header is already in the file at this point. Without the overflow test, a wrapped len *
  // num would write a block shorter than the header announces.
  if (!src || __builtin_mul_overflow(len, num, &total) || total == 0) return -5;
  return std::fwrite(src, 1, total, fp) == total ? 0 : -5;
}

// ---- readers over an open file -------------------------------------------------------------------

int load_str(FILE* fp, const std::string& str, bool head) {
  if (!fp) return -22;
  if (head) std::rewind(fp);
  // fgets keeps the line feed, so a last line without one does not match. str may have at most 510
  // characters to fit into line.
  const std::string want = str + "\n";
  char line[512];
  for (int i = 0; i < file_line_max && std::fgets(line, sizeof(line), fp); i++) {
    if (want == line) return 0;
  }
  return -9;
}

int load_key_pair_str(FILE* fp, const std::string& key, std::string& pair, bool head) {
  if (!fp) return -22;
  if (head) std::rewind(fp);
  // At most 255 characters plus the terminator fit word. The conversion stops at white space, so
  // the value "a b" yields "a".
  const std::string fmt = scan_format(key, "%255s");
  char line[256];
  char word[256];
  for (int i = 0; i < file_line_max && std::fgets(line, sizeof(line), fp); i++) {
    if (std::sscanf(line, fmt.c_str(), word) == 1) {
      pair = word;
      return 0;
    }
  }
  return -9;
}

// ---- readers over a buffer -----------------------------------------------------------------------

const uint8_t* load_match_str(const void* buff, size_t size, const std::string& name) {
  if (name.empty() || !buff) return nullptr;
  const size_t len = name.size();
  if (len >= size) {
    LOG_ERR("invalid std::string arg\r\n");
    return nullptr;
  }
  const auto* p = static_cast<const uint8_t*>(buff);
  // The strict comparison leaves at least one byte behind a match, so the returned pointer lies
  // inside the buffer. size - i cannot wrap, because i never passes size - len.
  for (size_t i = 0; size - i > len; i++) {
    if (std::memcmp(p + i, name.data(), len) == 0) return p + i + len;
  }
  LOG_ERR("No matched std::string %s\r\n", name.c_str());
  return nullptr;
}

int load_mem(const void* buff, size_t size, const std::string& name, void* des, size_t len, size_t num) {
  if (name.empty()) return -22;
  const std::string header = block_header(name, num);
  if (header.empty()) return -22;
  const uint8_t* p = load_match_str(buff, size, header);
  if (!p) return -22;
  const size_t left = size - static_cast<size_t>(p - static_cast<const uint8_t*>(buff));
  size_t total = 0;
  // With len 4 and num 3, at least 12 bytes must follow the header, else nothing is copied. A
  // block of zero bytes succeeds even with a null des.
  if (__builtin_mul_overflow(len, num, &total) || total > left || (total && !des)) return -22;
  if (total) std::memcpy(des, p, total);
  return 0;
}

// ---- diagnostics -----------------------------------------------------------------------------------

void debug(const std::string& name, const void* buff, size_t size) {
  char head[160];
  // The name is cut to 127 characters, so the text needs at most 127 + 3 + 20 + 1 = 151 of the 160
  // bytes.
  std::snprintf(head, sizeof(head), "%-20.127s: <%zu>", name.c_str(), size);
  std::string out = head;
  const auto* p = static_cast<const uint8_t*>(buff);
  for (size_t i = 0; p && i < size; i++) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), "%02x,", p[i]);
    if (i % 48 == 0) out += "\n\t";
    out += hex;
  }
  std::fprintf(stderr, "%s\r\n", out.c_str());
}

}  // namespace save_ops
