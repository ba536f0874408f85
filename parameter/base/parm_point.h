// Point lists: at most 100 (frequency, amplitude) points in an mtd_ll_t, kept in ascending frequency,
// and the comma-separated point files they are stored in. Correction tables, limit lines and the
// frequency masks of the real-time trigger are point lists.
//
// A point list is not thread-safe; its owner guards it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "method/mtd_ll.h"
#include "parameter/base/parm_base.h"

struct sa_pt_t {
  freq_t freq;  // Hz
  amp_t amp;    // in the unit of the owning table
};

constexpr uint32_t PT_LL_MAX = 100;

// The folder of the named point files (a target path).
constexpr const char* PT_FILE_DIR = "/run/media/mmcblk0p1/app_data";

// Bounds of a point-list offset and of the shifted points: ±1e11 Hz, ±200 dB.
constexpr double PT_OFS_X_MAX = 1e11;
constexpr double PT_OFS_Y_MAX = 200;

// Adds dx (Hz) and dy (dB) to every point, each result held within the offset bounds.
void pt_ll_apply_ofs(mtd_ll_t* ll, double dx, double dy);
// The knob step of an amplitude offset: up/down 10 dB, right/left 1 dB, any other key 0.
double pt_ofs_db_step(uint32_t key);

// A copy of pt appended / inserted after prev; null when the list is full (100 points), prev is null or
// memory runs out.
sa_pt_t* pt_ll_add_tail(mtd_ll_t* ll, const sa_pt_t& pt);
sa_pt_t* pt_ll_add_next(mtd_ll_t* ll, sa_pt_t* prev, const sa_pt_t& pt);
void pt_ll_clear(mtd_ll_t* ll);
// Stable sort by ascending frequency (whatever up is).
void pt_ll_sort(mtd_ll_t* ll, uint8_t up);
// After pt's frequency changed: 0 when it is still in order; otherwise moves it to its place, stores
// the new position in idx (when given) and returns -1.
int pt_idx_check(mtd_ll_t* ll, sa_pt_t* pt, uint32_t* idx);

// The path of list number idx (from 0) of a kind: <app_data>/<name>_<idx + 1>.csv, mapped for this
// machine.
std::string pt_file_path(const std::string& name, uint32_t idx);

// Appends the points of a point file (at most 100) and sorts the list: the number of points read,
// -22 for a null list or an empty path, -17 when the file does not exist. A store posted and not yet
// written is read as it will be written.
[[nodiscard]] int pt_file_load(mtd_ll_t* ll, const std::string& path);
[[nodiscard]] int pt_file_load(mtd_ll_t* ll, const std::string& name, uint32_t idx);
// Sorts the list and posts a copy of it to be stored (parm_store::post: the list's owner guards it with a
// lock that nobody may wait for a card under): the app-data copy of a list. The file is replaced whole,
// so a write that fails leaves the old file as it was; an empty list removes it. A later store of the
// same file wins. done, when given, is told the write's result on the disk writer's thread; a failure is
// in the process log either way.
void pt_file_post(mtd_ll_t* ll, const std::string& path, std::function<void(int)> done = nullptr);
void pt_file_post(mtd_ll_t* ll, const std::string& name, uint32_t idx);

// The points of a list in list order.
std::vector<sa_pt_t> pt_ll_points(const mtd_ll_t* ll);

// A copy of a point list, taken where its owner guards the list and read where it does not.
class pt_ll_copy {
 public:
  pt_ll_copy() { mtd_ll_init(&ll, sizeof(sa_pt_t)); }
  ~pt_ll_copy() { pt_ll_clear(&ll); }
  pt_ll_copy(const pt_ll_copy&) = delete;
  pt_ll_copy& operator=(const pt_ll_copy&) = delete;
  // Replaces the copy with the points of from (none for a null list).
  void take(const mtd_ll_t* from);

  mtd_ll_t ll;
};
