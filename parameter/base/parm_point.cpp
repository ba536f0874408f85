#include "parameter/base/parm_point.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "method/diag.h"
#include "method/file_write.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_store.h"
#include "platform/platform.h"

namespace {

sa_pt_t* pt(void* node) { return static_cast<sa_pt_t*>(node); }

void* next_of(const mtd_ll_t* ll, void* node) { return mtd_ll_get_next(ll, node); }

// ---- merge sort on the links -----------------------------------------------------------------------

// Joins two sorted runs; on equal frequencies the first run's point goes first, so the sort is stable.
void* merge(mtd_ll_t* ll, void* first, void* second) {
  void* head = nullptr;
  void* last = nullptr;
  auto take = [&](void*& from) {
    void* n = from;
    from = next_of(ll, n);
    mtd_ll_node_set_prev(ll, n, last);
    mtd_ll_node_set_next(ll, n, nullptr);
    if (last)
      mtd_ll_node_set_next(ll, last, n);
    else
      head = n;
    last = n;
  };
  while (first && second) take(pt(first)->freq <= pt(second)->freq ? first : second);
  while (first) take(first);
  while (second) take(second);
  return head;
}

// Sorts the run [head, end) (end null: to the end of the list) and returns its new first point; the
// sorted run ends with a null next link.
void* toSortList(mtd_ll_t* ll, void* head, void* end) {
  if (!head || head == end) return nullptr;
  if (next_of(ll, head) == end) {
    mtd_ll_node_set_next(ll, head, nullptr);
    return head;
  }
  void* middle = head;
  void* fast = head;
  while (fast != end) {
    fast = next_of(ll, fast);
    if (fast != end) {
      middle = next_of(ll, middle);
      fast = next_of(ll, fast);
    }
  }
  void* first = toSortList(ll, head, middle);
  void* second = toSortList(ll, middle, end);
  return merge(ll, first, second);
}

void* sortList(mtd_ll_t* ll, void* head) { return toSortList(ll, head, nullptr); }

// ---- point-file lines ------------------------------------------------------------------------------

constexpr size_t pt_line_max = 127;

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// A usable line holds a comma that is not its first character.
bool parse_line(const std::string& line, sa_pt_t& p) {
  const size_t comma = line.find(',');
  if (comma == std::string::npos || comma == 0) return false;
  p.freq = std::strtod(trim(line.substr(0, comma)).c_str(), nullptr);
  // A frequency that is not a finite number has no place in an ascending list and would leave the
  // sort's order undefined for every other point.
  if (!std::isfinite(p.freq)) return false;
  p.amp = static_cast<amp_t>(std::strtod(trim(line.substr(comma + 1)).c_str(), nullptr));
  return true;
}

// Reads one line without its line feed; false at the end of the file or for a line too long to be a
// point line.
bool read_line(FILE* fp, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(fp)) != EOF) {
    if (c == '\n') return true;
    if (line.size() >= pt_line_max) return false;
    line += static_cast<char>(c);
  }
  return !line.empty();
}

// The text of a point file of points in ascending frequency: "frequency,amplitude" lines, at most 100.
std::string pt_file_text(const std::vector<sa_pt_t>& pts) {
  std::string text;
  const size_t lines = std::min<size_t>(pts.size(), PT_LL_MAX);
  for (size_t i = 0; i < lines; i++) {
    const sa_pt_t& p = pts[i];
    char buf[128];
    const int len = std::snprintf(buf, sizeof(buf), "%f,%f\n", p.freq, static_cast<double>(p.amp));
    if (len < 0) continue;
    if (len < static_cast<int>(sizeof(buf))) {
      text.append(buf, static_cast<size_t>(len));
      continue;
    }
    // A frequency of very large magnitude: format it whole.
    std::string whole(static_cast<size_t>(len) + 1, '\0');
    std::snprintf(&whole[0], whole.size(), "%f,%f\n", p.freq, static_cast<double>(p.amp));
    whole.resize(static_cast<size_t>(len));
    text += whole;
  }
  return text;
}

}  // namespace

// ---- list operations -------------------------------------------------------------------------------

sa_pt_t* pt_ll_add_tail(mtd_ll_t* ll, const sa_pt_t& p) {
  if (!ll || mtd_ll_get_len(ll) >= PT_LL_MAX) return nullptr;
  sa_pt_t* n = pt(mtd_ll_add_tail(ll));
  if (n) *n = p;
  return n;
}

sa_pt_t* pt_ll_add_next(mtd_ll_t* ll, sa_pt_t* prev, const sa_pt_t& p) {
  if (!ll || !prev || mtd_ll_get_len(ll) >= PT_LL_MAX) return nullptr;
  sa_pt_t* n = pt(mtd_ll_add_next(ll, prev));
  if (n) *n = p;
  return n;
}

void pt_ll_clear(mtd_ll_t* ll) {
  if (ll) mtd_ll_clear(ll);
}

void pt_ll_sort(mtd_ll_t* ll, uint8_t /*up: every caller asks for ascending order*/) {
  if (!ll || mtd_ll_is_empty(ll)) return;
  void* head = sortList(ll, mtd_ll_get_head(ll));
  mtd_ll_node_set_prev(ll, head, nullptr);
  void* tail = head;
  while (void* n = next_of(ll, tail)) tail = n;
  ll->head = head;
  ll->tail = tail;
}

int pt_idx_check(mtd_ll_t* ll, sa_pt_t* p, uint32_t* idx) {
  if (!ll || !p) return 0;
  auto* prev = pt(mtd_ll_get_prev(ll, p));
  auto* next = pt(mtd_ll_get_next(ll, p));
  if (!(prev && prev->freq > p->freq) && !(next && next->freq < p->freq)) return 0;

  mtd_ll_remove(ll, p);
  uint32_t pos = 0;
  void* n = mtd_ll_get_head(ll);
  while (n && !(pt(n)->freq > p->freq)) {
    pos++;
    n = next_of(ll, n);
  }
  if (n)
    mtd_ll_ins_prev(ll, n, p);
  else
    mtd_ll_ins_tail(ll, p);
  if (idx) *idx = pos;
  return -1;
}

// ---- point files -----------------------------------------------------------------------------------

std::string pt_file_path(const std::string& name, uint32_t idx) {
  return plat::path(PT_FILE_DIR) + "/" + name + "_" + std::to_string(static_cast<uint64_t>(idx) + 1) + ".csv";
}

int pt_file_load(mtd_ll_t* ll, const std::string& path) {
  if (!ll || path.empty()) return -22;
  fs::file_ptr fp = parm_store::open_read(path);
  if (!fp) return -17;
  int count = 0;
  std::string line;
  sa_pt_t p{};
  while (count < static_cast<int>(PT_LL_MAX) && read_line(fp.get(), line)) {
    if (!parse_line(line, p)) continue;
    if (!pt_ll_add_tail(ll, p)) break;
    count++;
  }
  fp.reset();
  pt_ll_sort(ll, 1);
  return count;
}

int pt_file_load(mtd_ll_t* ll, const std::string& name, uint32_t idx) {
  return pt_file_load(ll, name.empty() ? std::string() : pt_file_path(name, idx));
}

std::vector<sa_pt_t> pt_ll_points(const mtd_ll_t* ll) {
  std::vector<sa_pt_t> v;
  if (!ll) return v;
  for (void* n = mtd_ll_get_head(ll); n; n = mtd_ll_get_next(ll, n)) v.push_back(*pt(n));
  return v;
}

void pt_ll_copy::take(const mtd_ll_t* from) {
  pt_ll_clear(&ll);
  if (!from) return;
  for (void* n = mtd_ll_get_head(from); n; n = mtd_ll_get_next(from, n)) (void)pt_ll_add_tail(&ll, *pt(n));
}

void pt_file_post(mtd_ll_t* ll, const std::string& path, std::function<void(int)> done) {
  if (!ll || path.empty()) return;
  pt_ll_sort(ll, 1);
  if (mtd_ll_is_empty(ll))
    parm_store::post_remove(path, std::move(done));
  else
    parm_store::post(path, pt_file_text(pt_ll_points(ll)), std::move(done));
}

void pt_file_post(mtd_ll_t* ll, const std::string& name, uint32_t idx) {
  if (!name.empty()) pt_file_post(ll, pt_file_path(name, idx));
}

void pt_ll_apply_ofs(mtd_ll_t* ll, double dx, double dy) {
  int clamped = 0;
  for (void* n = mtd_ll_get_head(ll); n; n = mtd_ll_get_next(ll, n)) {
    auto* p = static_cast<sa_pt_t*>(n);
    p->freq = parm_clamp::bound(p->freq + dx, -PT_OFS_X_MAX, PT_OFS_X_MAX, clamped);
    p->amp = static_cast<amp_t>(parm_clamp::bound(double(p->amp) + dy, -PT_OFS_Y_MAX, PT_OFS_Y_MAX, clamped));
  }
}

double pt_ofs_db_step(uint32_t key) {
  switch (key) {
    case PARM_KEY_UP: return 10;
    case PARM_KEY_DOWN: return -10;
    case PARM_KEY_RIGHT: return 1;
    case PARM_KEY_LEFT: return -1;
    default: return 0;
  }
}
