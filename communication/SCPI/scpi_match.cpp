// Header matching: long and short forms, optional nodes in square brackets, numeric suffixes ("#"),
// and patterns that serve the query form only (a final "?").
#include <cstring>

#include "communication/SCPI/scpi.h"
#include "communication/SCPI/scpi_internal.h"

namespace {

constexpr int kMaxSuffixDigits = 9;  // keeps a suffix inside int32_t

struct pat_node_t {
  const char* s;
  size_t n;
  bool optional;
};

struct pat_cursor_t {
  const char* p;
  const char* e;
  bool in_optional;
  bool query_only;
};

struct hdr_cursor_t {
  const char* p;
  const char* e;
  bool more;
};

bool is_pattern_stop(char c) { return c == ':' || c == '[' || c == ']' || c == '?'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equal_nocase(const char* a, size_t an, const char* b, size_t bn) {
  if (an != bn) return false;
  for (size_t i = 0; i < an; ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool next_pattern_node(pat_cursor_t* c, pat_node_t* node) {
  for (; c->p < c->e; ++c->p) {
    char ch = *c->p;
    if (ch == '[') c->in_optional = true;
    else if (ch == ']') c->in_optional = false;
    else if (ch == '?') c->query_only = true;
    else if (ch != ':') break;
  }
  if (c->p >= c->e) return false;
  node->s = c->p;
  node->optional = c->in_optional;
  while (c->p < c->e && !is_pattern_stop(*c->p)) ++c->p;
  node->n = static_cast<size_t>(c->p - node->s);
  return true;
}

// Header nodes end at ":" (or at a "?"); an empty node never matches.
bool next_header_node(hdr_cursor_t* c, pat_node_t* node) {
  if (!c->more) return false;
  node->s = c->p;
  node->optional = false;
  while (c->p < c->e && *c->p != ':') ++c->p;
  node->n = static_cast<size_t>(c->p - node->s);
  c->more = c->p < c->e;
  if (c->more) ++c->p;
  return true;
}

hdr_cursor_t header_cursor(const char* cmd, size_t len) {
  const char* e = cmd + len;
  const void* q = std::memchr(cmd, '?', len);
  if (q) e = static_cast<const char*>(q);
  const char* p = cmd;
  // A leading colon is dropped, except before a common header, which then never matches.
  if (p < e && *p == ':' && !(p + 1 < e && p[1] == '*')) ++p;
  return hdr_cursor_t{p, e, p < e};
}

// One header node against one pattern node: the whole long form or exactly the short form (the leading
// run of characters that are not lower-case letters), any letter case; a pattern node ending in "#"
// takes an optional decimal suffix, stored in *num (1 when absent).
bool match_node(const char* pattern, size_t pattern_len, const char* str, size_t str_len, int32_t* num) {
  if (pattern_len == 0 || str_len == 0) return false;
  bool suffix = pattern[pattern_len - 1] == '#';
  size_t long_len = suffix ? pattern_len - 1 : pattern_len;
  size_t short_len = 0;
  while (short_len < long_len && !(pattern[short_len] >= 'a' && pattern[short_len] <= 'z')) ++short_len;

  size_t name_len = str_len;
  int32_t value = 1;
  if (suffix) {
    size_t digits = 0;
    while (digits < str_len && is_digit(str[str_len - 1 - digits])) ++digits;
    if (digits > static_cast<size_t>(kMaxSuffixDigits)) return false;
    name_len = str_len - digits;
    if (digits > 0) {
      value = 0;
      for (size_t i = name_len; i < str_len; ++i) value = value * 10 + (str[i] - '0');
    }
  }
  if (name_len == 0) return false;
  bool ok = equal_nocase(str, name_len, pattern, long_len) || equal_nocase(str, name_len, pattern, short_len);
  if (ok && num) *num = value;
  return ok;
}

}  // namespace

bool matchPattern(const char* pattern, size_t pattern_len, const char* str, size_t str_len, int32_t* num) {
  if (!pattern || !str) return false;
  return match_node(pattern, pattern_len, str, str_len, num);
}

bool scpi_match_command(const char* pattern, const char* cmd, size_t len, bool query, int32_t* numbers,
                        size_t numbers_len) {
  if (!pattern || !cmd || len == 0) return false;
  size_t slot = 0;
  auto store = [&](int32_t value) {
    if (numbers && slot < numbers_len) numbers[slot] = value;
    ++slot;
  };
  pat_cursor_t pc{pattern, pattern + std::strlen(pattern), false, false};
  hdr_cursor_t hc = header_cursor(cmd, len);
  pat_node_t pn, hn;
  bool have_header = next_header_node(&hc, &hn);
  if (!have_header) return false;
  while (next_pattern_node(&pc, &pn)) {
    bool numbered = pn.s[pn.n - 1] == '#';
    int32_t value = 1;
    if (have_header && match_node(pn.s, pn.n, hn.s, hn.n, &value)) {
      have_header = next_header_node(&hc, &hn);
    } else if (!pn.optional) {
      return false;
    }
    if (numbered) store(value);
  }
  if (have_header) return false;  // header nodes left over
  return !pc.query_only || query;
}

bool matchCommand(const char* pattern, const char* cmd, size_t len, int32_t* numbers, size_t numbers_len) {
  if (!cmd) return false;
  // The caller's header is followed by at least its terminating character (the input buffer's zero).
  return scpi_match_command(pattern, cmd, len, cmd[len] == '?', numbers, numbers_len);
}
