// The limit lines of the measurement object: line settings, point editing, and the limit test of each
// result.
#include <algorithm>
#include <cmath>

#include "measure/mtd_result.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_meas.h"

namespace {

constexpr double X_OFS_MAX = PT_OFS_X_MAX;  // Hz
constexpr double Y_OFS_MAX = PT_OFS_Y_MAX;  // dB
constexpr double MARGIN_MAX = 40;   // dB

// The worse of two verdicts.
limit_rst_t worse(limit_rst_t a, limit_rst_t b) { return a > b ? a : b; }

// A trace holds a measurement once one of its points has a level: points not measured yet are minus
// infinity, which passes every upper line and fails every lower one.
bool measured(const float* buff, uint32_t pts) {
  // With no points at all the answer is false, so an empty trace counts as not measured.
  return std::any_of(buff, buff + pts, [](float v) { return std::isfinite(v); });
}

}  // namespace

uint8_t parm_meas::line_at(int8_t idx) const {
  if (idx >= 0 && idx < meas_str->limit_num && idx < LIMIT_LINE_MAX) return static_cast<uint8_t>(idx);
  return meas_str->limit_idx < LIMIT_LINE_MAX ? meas_str->limit_idx : 0;
}

// Called after each change to a point list in this file, so that the file follows the list.
// Settings such as offsets and margins do not pass through here.
void parm_meas::limit_save(uint8_t line) {
  // Without a name the mode keeps no limit files.
  if (limit_save_name.empty()) return;
  pt_file_post(&limit_pt_ll[line], limit_save_name, line);
}

// ---- line settings ----------------------------------------------------------------------------------

void parm_meas::limit_close_all() {
  // limit_num comes from the stored record, so the loop is bounded by the array size as well.
  for (uint8_t i = 0; i < meas_str->limit_num && i < LIMIT_LINE_MAX; i++) meas_str->limits[i].ena = false;
}

bool parm_meas::limit_set_test(bool on) { return meas_str->limit_test = on; }

void parm_meas::limit_select(uint32_t idx) {
  // An index outside the mode's lines is ignored and the selection stays, unlike line_at, which
  // falls back to another line.
  if (idx >= meas_str->limit_num || idx >= LIMIT_LINE_MAX) return;
  meas_str->limit_idx = static_cast<uint8_t>(idx);
  update_str();
}

void parm_meas::limit_trace_select(uint32_t trace, int8_t idx) {
  const parm_trace* t = parm_trace::getInstance();
  // Without a trace object the full array size is the bound; with one, the number of traces the
  // mode has.
  const uint32_t traces = t ? t->get_trace_num() : TRACE_MAX;
  if (trace >= traces) return;
  meas_str->limits[line_at(idx)].trace = static_cast<uint8_t>(trace);
}

bool parm_meas::limit_set_ena(bool on, int8_t idx) { return meas_str->limits[line_at(idx)].ena = on; }

bool parm_meas::limit_set_type(bool lower, int8_t idx) { return meas_str->limits[line_at(idx)].type = lower; }

bool parm_meas::limit_set_marena(bool on, int8_t idx) { return meas_str->limits[line_at(idx)].margin_ena = on; }

// Entering a margin also switches it on. The sign is kept in the record although limit_compare
// uses the magnitude: -55 is stored as -40 and returns -169, and the test then works with 40 dB.
int parm_meas::limit_set_mar(double db, std::string* out, int8_t idx) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const uint8_t line = line_at(idx);
  parm_limit_t& l = meas_str->limits[line];
  l.margin_ena = true;
  l.margin_db = static_cast<float>(parm_clamp::bound(db, -MARGIN_MAX, MARGIN_MAX, ret));
  // The text members describe the selected line, so a change to another line must not overwrite
  // them.
  if (line == meas_str->limit_idx) {
    str_limit_mar = log_to_str(l.margin_db, "dB", 2);
    parm_clamp::report(ret, out, str_limit_mar);
  }
  return ret;
}

int parm_meas::limit_set_x_ofs(double hz, std::string* out, int8_t idx) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const uint8_t line = line_at(idx);
  parm_limit_t& l = meas_str->limits[line];
  // The offset is kept apart from the points and added during the test, so it can be changed or
  // removed without touching the list until limit_apply_ofs is called.
  l.x_ofs = parm_clamp::bound(hz, -X_OFS_MAX, X_OFS_MAX, ret);
  if (line == meas_str->limit_idx) {
    str_limit_x_ofs = freq_to_str(l.x_ofs, 4, 8);
    parm_clamp::report(ret, out, str_limit_x_ofs);
  }
  return ret;
}

int parm_meas::limit_set_y_ofs(double db, std::string* out, int8_t idx) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const uint8_t line = line_at(idx);
  parm_limit_t& l = meas_str->limits[line];
  l.y_ofs = static_cast<float>(parm_clamp::bound(db, -Y_OFS_MAX, Y_OFS_MAX, ret));
  if (line == meas_str->limit_idx) {
    str_limit_y_ofs = log_to_str(l.y_ofs, "dB", 2);
    parm_clamp::report(ret, out, str_limit_y_ofs);
  }
  return ret;
}

int parm_meas::limit_set_mar(void* obj, double db, std::string* out) {
  return obj ? static_cast<parm_meas*>(obj)->limit_set_mar(db, out, -1) : -1;
}

int parm_meas::limit_set_x_ofs(void* obj, double hz, std::string* out) {
  return obj ? static_cast<parm_meas*>(obj)->limit_set_x_ofs(hz, out, -1) : -1;
}

int parm_meas::limit_set_y_ofs(void* obj, double db, std::string* out) {
  return obj ? static_cast<parm_meas*>(obj)->limit_set_y_ofs(db, out, -1) : -1;
}

int parm_meas::limit_set_mar_dirkey(void* obj, uint32_t key) {
  auto* m = static_cast<parm_meas*>(obj);
  if (!m) return -1;
  // Coarse and fine keys step alike, by 1 dB; any key other than up or right lowers. As the step
  // goes through limit_set_mar, it switches the margin on and stops at 40 dB either way.
  const double step = (key == PARM_KEY_UP || key == PARM_KEY_RIGHT) ? 1 : -1;
  return m->limit_set_mar(m->meas_str->limits[m->line_at(-1)].margin_db + step, nullptr, -1);
}

int parm_meas::limit_set_x_ofs_dirkey(void* obj, uint32_t key) {
  auto* m = static_cast<parm_meas*>(obj);
  if (!m) return -1;
  // The step is derived from the present offset by the same rule the span uses, then clamped by
  // the setter.
  return m->limit_set_x_ofs(parm_freq::freq_dirkey_span_rule(m->meas_str->limits[m->line_at(-1)].x_ofs, key), nullptr,
                            -1);
}

int parm_meas::limit_set_y_ofs_dirkey(void* obj, uint32_t key) {
  auto* m = static_cast<parm_meas*>(obj);
  if (!m) return -1;
  return m->limit_set_y_ofs(m->meas_str->limits[m->line_at(-1)].y_ofs + pt_ofs_db_step(key), nullptr, -1);
}

// ---- points -----------------------------------------------------------------------------------------

void parm_meas::limit_apply_ofs(int8_t idx) {
  const uint8_t line = line_at(idx);
  parm_limit_t& l = meas_str->limits[line];
  // Nothing to move, so the list is left alone and no save is posted.
  if (l.x_ofs == 0 && l.y_ofs == 0) return;
  pt_ll_apply_ofs(&limit_pt_ll[line], l.x_ofs, l.y_ofs);
  // Once the offsets are handed to the points they have to be zeroed, because the test adds them
  // to each point and would otherwise count them twice.
  l.x_ofs = 0;
  l.y_ofs = 0;
  // The texts are rebuilt from the selected line, not from the line just changed, since idx may
  // name another one.
  str_limit_x_ofs = freq_to_str(meas_str->limits[line_at(-1)].x_ofs, 4, 8);
  str_limit_y_ofs = log_to_str(meas_str->limits[line_at(-1)].y_ofs, "dB", 2);
  limit_save(line);
}

void parm_meas::limit_copy_from(int8_t src, int8_t dst) {
  // The source gets no fallback: a bad index copies nothing, while a bad destination means the
  // selected line.
  if (src < 0 || src >= meas_str->limit_num || src >= LIMIT_LINE_MAX) return;
  const uint8_t d = line_at(dst);
  // Copying a line onto itself would clear the list before it is read.
  if (d == src) return;
  mtd_ll_t* to = &limit_pt_ll[d];
  const mtd_ll_t* from = &limit_pt_ll[src];
  pt_ll_clear(to);
  for (void* n = mtd_ll_get_head(from); n; n = mtd_ll_get_next(from, n)) pt_ll_add_tail(to, *static_cast<sa_pt_t*>(n));
  limit_save(d);
}

void parm_meas::limit_del_all() {
  for (uint8_t i = 0; i < meas_str->limit_num && i < LIMIT_LINE_MAX; i++) {
    pt_ll_clear(&limit_pt_ll[i]);
    limit_save(i);
  }
}

int parm_meas::set_scpi_limit_index(uint8_t idx) {
  if (idx < meas_str->limit_num && idx < LIMIT_LINE_MAX) {
    limit_idx_scpi = idx;
    return 0;
  }
  // A refused index does not keep the previous remote selection; it returns to the line selected
  // on the instrument, and -1 reports the refusal.
  limit_idx_scpi = meas_str->limit_idx;
  return -1;
}

int parm_meas::set_limitDel(void* obj, double value) {
  (void)value;
  auto* m = static_cast<parm_meas*>(obj);
  if (!m) return -1;
  // The lock is held over both the clearing and the save, so other holders of the model lock do
  // not see a half-done deletion.
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  // limit_idx_scpi can be a copy of the stored limit_idx, which set_scpi_limit_index takes over
  // unchecked, so it is tested again before indexing.
  if (m->limit_idx_scpi < LIMIT_LINE_MAX) {
    pt_ll_clear(&m->limit_pt_ll[m->limit_idx_scpi]);
    m->limit_save(m->limit_idx_scpi);
  }
  return 0;
}

void parm_meas::set_limit_data(void* obj, uint8_t line, const sa_pt_t* pts, uint8_t count) {
  auto* m = static_cast<parm_meas*>(obj);
  if (!m || line >= LIMIT_LINE_MAX) return;
  // Data for a line that is off selects it and switches it on; for a line already on, the
  // selection stays where it is.
  if (!m->meas_str->limits[line].ena) {
    m->limit_select(line);
    m->meas_str->limits[line].ena = true;
  }
  mtd_ll_t* ll = &m->limit_pt_ll[line];
  pt_ll_clear(ll);
  // A null pointer counts as no points and leaves the line empty; points beyond PT_LL_MAX are
  // dropped from the end.
  const uint32_t n = pts ? (count < PT_LL_MAX ? count : PT_LL_MAX) : 0;
  for (uint32_t i = 0; i < n; i++) pt_ll_add_tail(ll, pts[i]);
  m->limit_save(line);
}

mtd_ll_t* parm_meas::get_limit_data(void* obj, uint8_t line) {
  auto* m = static_cast<parm_meas*>(obj);
  // The pointer leads to the object's own list, not to a copy, so later edits show through it.
  return m && line < LIMIT_LINE_MAX ? &m->limit_pt_ll[line] : nullptr;
}

// ---- the test ---------------------------------------------------------------------------------------

double parm_meas::get_limit_ampt(const sa_pt_t* b, const sa_pt_t* a, double f, double dx) {
  // Linear interpolation from the left point a to the right point b. With a at 1 GHz and -50, b at
  // 2 GHz and -30, and dx 0, f = 1.25 GHz gives -50 + 0.25 * 20 = -45. dx shifts both points alike
  // and so drops out of the slope. The frequencies must differ, which limit_check_on ensures.
  return a->amp + (f - (a->freq + dx)) * (double(b->amp) - a->amp) / (b->freq - a->freq);
}

// A level exactly on the limit fails. Upper line at -40 with a margin of 3: -40 fails, -42 is in
// the margin, -44 passes; a lower line mirrors this. diff is positive on the failing side for both
// kinds.
limit_rst_t parm_meas::limit_compare(bool lower, float level, float limit, bool margin_on, float margin, float* diff) {
  const float m = std::fabs(margin);
  if (!lower) {
    if (diff) *diff = level - limit;
    if (level >= limit) return LIMIT_FAIL;
    if (margin_on && level >= limit - m) return LIMIT_MARGIN;
    return LIMIT_PASS;
  }
  if (diff) *diff = limit - level;
  if (level <= limit) return LIMIT_FAIL;
  if (margin_on && level <= limit + m) return LIMIT_MARGIN;
  return LIMIT_PASS;
}

limit_rst_t parm_meas::limit_check(const mtd_ll_t* pts, double f, float level, double dx, float dy, bool lower,
                                   bool margin_on, float margin, float* diff) {
  // limit_check_on takes a plain function with an owner pointer, so the lambda captures nothing
  // and gets the object back from owner.
  const limit_amp_fn amp = [](const void* o, const sa_pt_t* b, const sa_pt_t* a, double x, double ofs) {
    return static_cast<parm_meas*>(const_cast<void*>(o))->get_limit_ampt(b, a, x, ofs);
  };
  return limit_check_on(pts, f, level, dx, dy, lower, margin_on, margin, diff, amp, this);
}

limit_rst_t parm_meas::limit_check_on(const mtd_ll_t* pts, double f, float level, double dx, float dy, bool lower,
                                      bool margin_on, float margin, float* diff, limit_amp_fn amp, const void* owner) {
  const auto* first = static_cast<const sa_pt_t*>(mtd_ll_get_head(pts));
  // On this and the other early passes diff is not written, so a caller that wants it has to
  // preset it.
  if (!first) return LIMIT_PASS;
  const double x0 = first->freq + dx;
  if (f < x0) return LIMIT_PASS;  // left of the line nothing is tested
  float limit = first->amp + dy;
  // A frequency exactly on the first point has no left neighbour to interpolate from and takes
  // that point's amplitude directly.
  if (f != x0) {
    const sa_pt_t* prev = first;
    const sa_pt_t* at = nullptr;
    // The walk relies on points in rising frequency order. It stops at the first point at or right
    // of f, with prev strictly left of f, so the two never share a frequency. Where two points do
    // share one, a hit on it uses the first, and anything just right of it interpolates from the
    // last.
    for (void* n = mtd_ll_get_next(pts, first); n; n = mtd_ll_get_next(pts, n)) {
      const auto* p = static_cast<const sa_pt_t*>(n);
      if (p->freq + dx >= f) {
        at = p;
        break;
      }
      prev = p;
    }
    if (!at) return LIMIT_PASS;  // right of the line nothing is tested
    limit = at->freq + dx == f ? at->amp + dy : static_cast<float>(amp(owner, at, prev, f, dx) + dy);
  }
  return limit_compare(lower, level, limit, margin_on, margin, diff);
}

void parm_meas::limit_mtd_data(parm_meas* meas, const mtd_result_t* rst, const parm_trace_obj* traces) {
  // On a null argument the verdicts of the previous result stay in place.
  if (!meas || !rst || !traces) return;
  for (limit_rst_t& r : meas->limit_trace_rst) r = LIMIT_OFF;
  meas->limit_test_rst = LIMIT_OFF;

  // Lines on a trace the mode does not have (EMI has three) are not tested.
  const parm_trace* tobj = parm_trace::getInstance();
  const uint8_t trace_num = tobj && tobj->get_trace_num() < TRACE_MAX ? tobj->get_trace_num() : TRACE_MAX;
  // The point count is limited to the buffer size before it drives any loop.
  const uint32_t pts = rst->info.set.sweep.points < MTD_TRACE_PTS_MAX ? rst->info.set.sweep.points : MTD_TRACE_PTS_MAX;
  const double start = rst->info.set.freq.start;
  const double span = rst->info.set.freq.stop - start;
  // Point n lies at start + n * span / last, so the final point falls on the stop frequency: with
  // 1001 points over 1 GHz, point 500 is 500 MHz above start. A single point would divide by zero,
  // hence the 1.
  const double last = pts > 1 ? pts - 1.0 : 1.0;

  const parm_meas_t* rec = meas->meas_str;
  for (uint8_t i = 0; i < rec->limit_num && i < LIMIT_LINE_MAX; i++) {
    const parm_limit_t& l = rec->limits[i];
    if (!l.ena || l.trace >= trace_num || !traces[l.trace].display) continue;
    const float* buff = rst->trace[l.trace].buff;
    // No verdict on a trace before its first measured point.
    if (!measured(buff, pts)) continue;
    meas->limit_test_rst = worse(meas->limit_test_rst, LIMIT_PASS);
    limit_rst_t line = LIMIT_PASS;
    for (uint32_t n = 0; n < pts; n++) {
      const limit_rst_t r = meas->limit_check(&meas->limit_pt_ll[i], start + n * span / last, buff[n], l.x_ofs, l.y_ofs, l.type,
                                              l.margin_ena, l.margin_db, nullptr);
      // Nothing is worse than a fail, so the remaining points are skipped; a margin hit goes on,
      // because a fail may still follow.
      if (r == LIMIT_FAIL) {
        line = LIMIT_FAIL;
        break;
      }
      if (r == LIMIT_MARGIN) line = LIMIT_MARGIN;
    }
    // Several lines may test the same trace: an upper line in its margin and a lower line failing
    // give the trace a fail.
    meas->limit_trace_rst[l.trace] = worse(meas->limit_trace_rst[l.trace], line);
  }
  // Untested traces hold LIMIT_OFF, the lowest value, and so do not affect the overall verdict.
  for (limit_rst_t r : meas->limit_trace_rst) meas->limit_test_rst = worse(meas->limit_test_rst, r);
}
