// Limit-line and amplitude-correction files: key rows, a "DATA" row, then "frequency,level" rows.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "method/diag.h"
#include "method/file_write.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/save_format.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"

namespace {

constexpr uint8_t k_corr_tables = 10;

std::string ident_row() {
  const dev_state_t& d = parm_base::dev_status;
  return d.model + "," + d.if_sw_ver + "," + d.code_sn;
}

// The points in ascending frequency (the list stays sorted).
std::vector<sa_pt_t> sorted_points(mtd_ll_t* ll) {
  pt_ll_sort(ll, 1);
  return pt_ll_points(ll);
}

// Writes the points: the last write's result, 0 for none.
int save_points(FILE* fp, const std::vector<sa_pt_t>& pts) {
  int ret = 0;
  for (const sa_pt_t& p : pts) ret = save_ops::save_var_var(fp, p.freq, p.amp);
  return ret;
}

// Replaces the list with the rows after "DATA" up to the first that is not a number pair or the list's
// capacity; the number of points read.
uint32_t load_points(FILE* fp, mtd_ll_t* ll) {
  pt_ll_clear(ll);
  char line[256];
  uint32_t n = 0;
  while (std::fgets(line, sizeof line, fp)) {
    sa_pt_t pt{};
    if (std::sscanf(line, "%lf,%f", &pt.freq, &pt.amp) != 2) break;
    if (!pt_ll_add_tail(ll, pt)) break;
    ++n;
  }
  pt_ll_sort(ll, 1);
  return n;
}

// A limit or correction file: its kind, the identification row, the key rows keys writes, "DATA" and the
// points, replacing a file of the name whole. 0, -22 when it cannot be created, or the first failure of
// the points or of finishing the file (a file of the name stays as it was).
int write_points_file(const std::string& path, const char* kind, const std::function<void(FILE*)>& keys,
                      const std::vector<sa_pt_t>& pts) {
  fs::replaced_file out(path);
  FILE* f = out.open();
  if (!f) return out.finish(-22);
  (void)save_ops::save_str(f, kind, true);
  (void)save_ops::save_str(f, ident_row(), true);
  keys(f);
  (void)save_ops::save_str(f, "DATA", true);
  return out.finish(save_points(f, pts));
}

int check_file(const char* path, const char* kind) {
  if (!path) return -22;
  fs::file_ptr fp(std::fopen(path, "r"));
  if (!fp) return -22;
  return save_ops::load_str(fp.get(), kind, true) == 0 ? 0 : -9;
}

}  // namespace

int parm_system::save_limit(const std::string& path, uint8_t idx) {
  // The line is copied under the model's lock and written without it.
  parm_limit_t l;
  std::vector<sa_pt_t> pts;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_meas* m = pInstance ? pInstance.load()->meas : nullptr;
    if (!m || idx >= std::min<uint8_t>(m->get_limit_num(), LIMIT_LINE_MAX) || !file_name_ok(path)) return -22;
    l = m->meas_str->limits[idx];
    pts = sorted_points(&m->limit_pt_ll[idx]);
  }
  return parm_store::write(path, [path, l, pts] {
    return write_points_file(path, "Limit",
                             [&l](FILE* f) {
                               (void)save_ops::save_key_var(f, "Active", l.ena);
                               (void)save_ops::save_key_var(f, "Trace", static_cast<int32_t>(l.trace) + 1);
                               (void)save_ops::save_key_var(f, "Margin Active", l.margin_ena);
                               (void)save_ops::save_key_var(f, "Margin", l.margin_db);
                               (void)save_ops::save_key_str(f, "Type", l.type ? "Lower" : "Upper");
                               (void)save_ops::save_key_str(f, "X Axis Units", "Hz");
                               (void)save_ops::save_key_str(f, "Y Axis Units", "dBm");
                             },
                             pts);
  });
}

int parm_system::load_limit(const std::string& path, uint8_t idx) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_meas* m = pInstance ? pInstance.load()->meas : nullptr;
  if (!m || idx >= LIMIT_LINE_MAX || !file_name_ok(path)) return -22;
  fs::file_ptr fp(std::fopen(path.c_str(), "r"));
  if (!fp) {
    LOG_ERR("open file faild, \"%s\"\r\n", path.c_str());
    return -22;
  }
  FILE* f = fp.get();
  parm_limit_t l{};
  int32_t trace = 0;
  std::string type;
  int ret;
  if ((ret = save_ops::load_key_var(f, "Active", l.ena, true)) != 0 ||
      (ret = save_ops::load_key_var(f, "Trace", trace, true)) != 0 ||
      (ret = save_ops::load_key_var(f, "Margin Active", l.margin_ena, true)) != 0 ||
      (ret = save_ops::load_key_var(f, "Margin", l.margin_db, true)) != 0 ||
      (ret = save_ops::load_key_pair_str(f, "Type", type, true)) != 0)
    return ret;
  // Files hold the trace number 1 .. 6; another number is taken as the nearest of them.
  l.trace = static_cast<uint8_t>(std::clamp<int32_t>(trace, 1, TRACE_MAX) - 1);
  l.type = type == "Lower";
  if ((ret = save_ops::load_str(f, "DATA", true)) != 0) return ret;

  uint32_t n = load_points(f, &m->limit_pt_ll[idx]);
  pt_file_post(&m->limit_pt_ll[idx], m->get_limit_save_name(), idx);
  LOG_DBG("Load %u data to Limit %u\r\n", n, static_cast<unsigned>(idx));
  l.ena = true;
  l.y_ofs = 0;
  l.x_ofs = 0;
  m->meas_str->limits[idx] = l;
  return 0;
}

int parm_system::check_limit_file(const char* path) { return check_file(path, "Limit"); }

int parm_system::save_corr(const std::string& path, uint8_t idx) {
  // The table is copied under the model's lock and its list lock, and written without them.
  bool ena;
  std::vector<sa_pt_t> pts;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_ampt* a = pInstance ? pInstance.load()->ampt : nullptr;
    if (!a || idx >= std::min<uint8_t>(a->ampt->corr_num, k_corr_tables) || !file_name_ok(path)) return -22;
    ena = a->ampt->corr[idx].ena;
    std::lock_guard<std::mutex> list(a->corr_mutex);
    pts = sorted_points(&a->corr_pt_ll[idx]);
  }
  return parm_store::write(path, [path, ena, pts] {
    return write_points_file(path, "Correction",
                             [ena](FILE* f) {
                               (void)save_ops::save_key_var(f, "Active", static_cast<uint8_t>(ena));
                               (void)save_ops::save_key_str(f, "X Axis Units", "Hz");
                               (void)save_ops::save_key_str(f, "Y Axis Units", "dB");
                             },
                             pts);
  });
}

int parm_system::load_corr(const std::string& path, uint8_t idx) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_ampt* a = pInstance ? pInstance.load()->ampt : nullptr;
  if (!a || idx >= k_corr_tables || !file_name_ok(path)) return -22;
  fs::file_ptr fp(std::fopen(path.c_str(), "r"));
  if (!fp) {
    LOG_ERR("open file faild, \"%s\"\r\n", path.c_str());
    return -22;
  }
  FILE* f = fp.get();
  int ret;
  if ((ret = save_ops::load_key_var(f, "Active", a->ampt->corr[idx].ena, true)) != 0) return ret;
  if ((ret = save_ops::load_str(f, "DATA", true)) != 0) return ret;
  uint32_t n;
  {
    std::lock_guard<std::mutex> pts(a->corr_mutex);
    n = load_points(f, &a->corr_pt_ll[idx]);
    pt_file_post(&a->corr_pt_ll[idx], a->get_corr_save_name(), idx);
  }
  update_fpga();
  LOG_DBG("Load %u data to %u\r\n", n, static_cast<unsigned>(idx));
  return 0;
}

int parm_system::check_corr_file(const char* path) { return check_file(path, "Correction"); }
