/*
 * Keeps the list of signals found in an EMI scan: it searches traces for peaks, adds, marks,
 * sorts, deletes and zooms to entries, fills in their final levels and limit deltas, and stores
 * the list as text. The search functions read only the record and result passed to them, level out
 * each peak they take, and hand one signal at a time to take_found() through a numbered message.
 * The list and selection are shared state: most operations lock the model first and then the list,
 * and those that alter the entries call changed(). Deletes, found signals and final measurements
 * also write the working file, which init() reads back. The remote and keypad functions at the end
 * turn one-based signal numbers into list indexes before they call the same operations.
 */
#include "parameter/emi/parm_emi_signal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "measure/mtd_result.h"
#include "method/diag.h"
#include "method/file_write.h"
#include "method/misc.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_twin.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "platform/platform.h"
#include "ui/language/lg_emi.h"
#include "ui/language/lg_pack.h"

parm_emi_signal* parm_emi_signal::pInstance = nullptr;

namespace {

// Stands for "no level" and "no delta" throughout: cell() writes it as "--", read_cell() turns
// "--" back into it, and an ascending level sort puts it first.
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

// Indexed by detector kind 0 to 4. The names are also the file format: read_detectors() compares
// against them and load_data() compares the whole header, so a changed spelling makes stored
// tables unreadable.
const char* const det_names[5] = {"Peak", "Qp", "EMI_average", "Average", "Negative"};
const char* const amp_names[5] = {"Peak_Amp", "Qp_Amp", "Eavg_Amp", "Avg_Amp", "Nega_Amp"};
const char* const delta_names[5] = {"Peak_LimitΔ", "Qp_LimitΔ", "Eavg_LimitΔ", "Avg_LimitΔ", "Nega_LimitΔ"};
// The names of 1 and 2 are crossed; the reader maps them back with this same table.
const char* const meas_type_names[3] = {"Cur_Signal", "Marked_Signal", "All_Signal"};

// The model's lock, then the list's: the order every list operation keeps.
struct list_guard {
  // Members are constructed in the order they are declared and destroyed in reverse, so declaring
  // the model's lock first is what fixes the lock order. List operations nest this guard
  // (sel_mark_type() calls markAllSig(), for example), so both locks have to be re-entrant on one
  // thread.
  std::lock_guard<parm_model_mutex> model;
  std::lock_guard<std::recursive_mutex> list;
  explicit list_guard(std::recursive_mutex& l) : model(parm_model_lock()), list(l) {}
};

// One table cell with its leading comma: 41.5 becomes ",41.500000". Minus infinity and NaN become
// ",--", while plus infinity passes the test and is printed as a number would be.
std::string cell(float v) {
  if (!std::isfinite(v) && !(v > 0)) return ",--";
  char b[64];
  std::snprintf(b, sizeof b, ",%f", static_cast<double>(v));
  return b;
}

// The inverse of cell() without the comma. The comparison is exact, so trailing blanks or line
// ends must already be gone, and text that is not a number reads as 0.
float read_cell(const std::string& s) { return s == "--" ? NEG_INF : static_cast<float>(std::atof(s.c_str())); }

// Cuts the line end and trailing blanks. Without it the last cell of a row would arrive as "--\n"
// and read_cell() would take it for the level 0.
std::string trimmed(const char* line) {
  std::string s(line);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\t' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Splits at every comma and keeps empty fields, so "a,,b" gives three fields and an empty line
// gives one. read_rows() relies on the exact count to recognise a row.
std::vector<std::string> fields(const std::string& s) {
  std::vector<std::string> v;
  size_t at = 0;
  for (;;) {
    const size_t c = s.find(',', at);
    v.push_back(s.substr(at, c == std::string::npos ? std::string::npos : c - at));
    if (c == std::string::npos) return v;
    at = c + 1;
  }
}

}  // namespace

// ---- life --------------------------------------------------------------------------------------------

parm_emi_signal::parm_emi_signal(emi_record_t* rec)
    : m_emiParm(rec), m_sig_t(&rec->meas.emi.signal), m_sig_data(new list_t), m_zoomFlag(EMI_SIG_MAX, 0) {
  // The record is brought into range before init() works with it. The instance pointer is set
  // last, once the list is complete.
  variable_check(m_sig_t);
  init();
  pInstance = this;
}

// The list is written once more here, which also keeps marks set since the last save, as the mark
// functions do not call save_data() themselves. The instance pointer is cleared only if it still
// names this object, so a newer list stays registered.
parm_emi_signal::~parm_emi_signal() {
  save_data();
  if (pInstance == this) pInstance = nullptr;
}

// Starts again from the stored file: selection 0, no zoom, the current span as zoom base, then the
// rows of the working file. A missing or unusable file is no error and leaves the list empty.
void parm_emi_signal::init() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_sig_t = &m_emiParm->meas.emi.signal;
  m_sig_t->curIndex = 0;
  set_update(0);
  // Clears the count and the attributes in one go. The level points have their own starting value,
  // so the loop further down runs init() on each of them afterwards.
  std::memset(m_sig_data.get(), 0, sizeof(list_t));
  zoom_base_start = m_emiParm->freq.base.start;
  zoom_base_stop = m_emiParm->freq.base.stop;
  std::fill(m_zoomFlag.begin(), m_zoomFlag.end(), 0);
  for (signal_data_t& e : m_sig_data->pts) clearPointData(e.data);
  (void)load_data();
  update_str();
}

void parm_emi_signal::update_str() {
  m_des_sig_str = std::to_string(m_sig_t->desSig);
  m_peakNum = std::to_string(m_sig_t->search.peakNum);
  m_subrangeNum = std::to_string(m_sig_t->search.rangeNum);
}

// ---- readers -----------------------------------------------------------------------------------------

uint32_t parm_emi_signal::count() const {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_sig_data->count;
}

// The selection is a field of the record, which a state load or a preset replaces whole under the model's
// lock alone: the readers of it take both.
uint32_t parm_emi_signal::cur_index() const {
  list_guard g(m_lock);
  return m_sig_t->curIndex;
}

int32_t parm_emi_signal::cur_zoom_level() const {
  list_guard g(m_lock);
  const uint32_t i = m_sig_t->curIndex;
  // The selection may be as high as 1000 in the record, so it is checked against the flag array
  // and not trusted as an index.
  return i < m_zoomFlag.size() ? m_zoomFlag[i] : 0;
}

// The frequency of the selected entry, or of entry 0 when the selection lies beyond the list. With
// an empty list it returns false and leaves hz as it was.
bool parm_emi_signal::selected_freq(double& hz) const {
  list_guard g(m_lock);
  if (m_sig_data->count == 0) return false;
  const uint32_t i = m_sig_t->curIndex < m_sig_data->count ? m_sig_t->curIndex : 0;
  hz = m_sig_data->pts[i].attr.freq;
  return true;
}

// Copies the entry out under the list's lock, so the caller holds no reference into an array that
// a sort or delete may shift.
bool parm_emi_signal::entry(uint32_t i, signal_data_t& out) const {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (i >= m_sig_data->count) return false;
  out = m_sig_data->pts[i];
  return true;
}

std::vector<signal_data_t> parm_emi_signal::snapshot() const {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return std::vector<signal_data_t>(m_sig_data->pts, m_sig_data->pts + m_sig_data->count);
}

// ---- update flag -------------------------------------------------------------------------------------

void parm_emi_signal::set_update(uint32_t v) {
  std::lock_guard<std::mutex> g(mutex_update);
  m_update = v;
}

uint32_t parm_emi_signal::get_update() const {
  std::lock_guard<std::mutex> g(const_cast<std::mutex&>(mutex_update));
  return m_update;
}

// ---- selection ---------------------------------------------------------------------------------------

void parm_emi_signal::select_locked(uint32_t v) {
  if (v > 1000) v = 0;
  // With no entries there is no frequency to send to the meter, so only the index is reset and the
  // number text stays.
  if (m_sig_data->count == 0) {
    m_sig_t->curIndex = 0;
    return;
  }
  m_sig_t->curIndex = v;
  parm_emi_meter* meter = parm_emi_meter::getInstance();
  parm_emi_freq* f = parm_emi_freq::getInstance();
  if (meter && meter->m_meter_t->isCoupleSig && f) (void)f->set_meter_freq(m_sig_data->pts[v].attr.freq);
  m_des_sig_str = std::to_string(v + 1);
}

int parm_emi_signal::sel_cur_signal(uint32_t v, std::string*) {
  list_guard g(m_lock);
  select_locked(v);
  return 0;
}

// Goes to the first signal. desSig counts from 1 and the index from 0, hence the two different
// values.
void parm_emi_signal::navigate() {
  list_guard g(m_lock);
  if (m_sig_data->count == 0) return;
  m_sig_t->desSig = 1;
  select_locked(0);
  changed();
}

// Selects signal number n, counted from 1, and returns CLAMPED when n had to be changed. With
// three entries, 7 becomes 3 and selects index 2; 0 becomes 1 and selects index 0.
int parm_emi_signal::move_to_sig(uint32_t n, std::string* out) {
  list_guard g(m_lock);
  int ret = 0;
  if (n == 0) {
    n = 1;
    ret = parm_clamp::CLAMPED;
  }
  // This runs after the correction of 0, so on an empty list n ends as 0 again. The test below
  // then avoids n - 1, which would wrap to the largest unsigned value.
  if (n > m_sig_data->count) {
    n = m_sig_data->count;
    ret = parm_clamp::CLAMPED;
  }
  m_sig_t->desSig = n;
  if (n > 0)
    select_locked(n - 1);
  else
    select_locked(0);
  changed();
  parm_clamp::report(ret, out, m_des_sig_str);
  return ret;
}

// Tunes the meter to entry idx, or to the selected entry when idx is negative or beyond the list.
// Unlike select_locked() it neither needs the coupling switch nor changes the selection.
void parm_emi_signal::sig_to_meter(int32_t idx) {
  list_guard g(m_lock);
  const uint32_t n = m_sig_data->count;
  uint32_t i = (idx >= 0 && static_cast<uint32_t>(idx) < n && static_cast<uint32_t>(idx) != m_sig_t->curIndex)
                   ? static_cast<uint32_t>(idx)
                   : m_sig_t->curIndex;
  if (i >= n) return;
  if (parm_emi_freq* f = parm_emi_freq::getInstance()) (void)f->set_meter_freq(m_sig_data->pts[i].attr.freq);
}

// ---- marks -------------------------------------------------------------------------------------------

void parm_emi_signal::sel_mark_type(uint8_t type) {
  list_guard g(m_lock);
  switch (type) {
    case MARK_SIG:
      markSingleSig(m_sig_t->curIndex, true);
      break;
    case MARK_ALL:
      markAllSig();
      break;
    case MARK_CLEAR:
      clearMarked();
      break;
    default:
      return;
  }
  m_sig_t->markType = type;
}

// An index beyond the list is ignored. The remote commands depend on that: as_index() gives them
// 0xffffffff for a number that cannot be an entry.
void parm_emi_signal::markSingleSig(uint32_t idx, bool on) {
  list_guard g(m_lock);
  if (idx >= m_sig_data->count) return;
  m_sig_data->pts[idx].attr.isMarked = on;
  changed();
}

void parm_emi_signal::markAllSig() {
  list_guard g(m_lock);
  if (m_sig_data->count == 0) return;
  for (uint32_t i = 0; i < m_sig_data->count; i++) m_sig_data->pts[i].attr.isMarked = true;
  changed();
}

void parm_emi_signal::clearMarked() {
  list_guard g(m_lock);
  if (m_sig_data->count == 0) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: there is not signal.\r\n", __func__, __LINE__);
    return;
  }
  for (uint32_t i = 0; i < m_sig_data->count; i++) m_sig_data->pts[i].attr.isMarked = false;
  changed();
}

// ---- deletes -----------------------------------------------------------------------------------------

void parm_emi_signal::clearPointData(emi_point_t* pts) {
  for (uint8_t k = 0; k < EMI_DET_NUM; k++) pts[k].init();
}

// Resets one slot without touching the count, so callers adjust the count themselves. ampt, isMeas
// and sort are not reset here; addSig() sets the first two right after its call and sortSigs()
// writes the third.
void parm_emi_signal::clearSignal(uint32_t i) {
  if (i >= EMI_SIG_MAX) return;
  emi_point_attr_t& a = m_sig_data->pts[i].attr;
  a.traceNum = 0;
  a.freq = 0;
  a.rbw = 0;
  a.att = 0;
  a.preamp = false;
  a.isMarked = false;
  clearPointData(m_sig_data->pts[i].data);
}

// Runs the delete action and then remembers it, as sel_mark_type() does for marks. A negative idx
// means the selected entry and matters only for DEL_SIG.
void parm_emi_signal::sel_del_type(uint8_t type, int8_t idx) {
  list_guard g(m_lock);
  switch (type) {
    case DEL_SIG:
      delSingleSig(idx < 0 ? m_sig_t->curIndex : static_cast<uint32_t>(idx));
      break;
    case DEL_ALL:
      delAllSig();
      break;
    case DEL_MARKED:
      delMarkedSig(true);
      break;
    case DEL_UNMARKED:
      delMarkedSig(false);
      break;
    default:
      return;
  }
  m_sig_t->delType = type;
}

// Removes one entry, keeps the order of the rest and writes the working file. An index beyond the
// list shows the operator a message and changes nothing.
void parm_emi_signal::delSingleSig(uint32_t idx) {
  list_guard g(m_lock);
  list_t& l = *m_sig_data;
  if (idx >= l.count) {
    // The language item may be absent or have no names, so title and text are each checked before
    // use and may be null.
    const lg_item_t* item = lg_get_item(LG_MOD_EMI, LG_EMI_MSG, EMI_MSG_SIG_DEL);
    const char* title = item && !item->name.empty() ? item->name[0].c_str() : nullptr;
    const char* text = item ? lg_sub_name_disp(item, 0) : nullptr;
    (void)sys_msg_add(title, text);
    return;
  }
  // Removing the last entry moves no data, but the selection may have pointed at it, so it goes
  // back to 0. The count drops first so that select_locked() sees an emptied list as empty.
  if (idx == l.count - 1) {
    l.count--;
    select_locked(0);
  } else {
    // Closes the gap: with five entries and idx 1, entries 2 to 4 move to 1 to 3. The ranges
    // overlap, so memmove is required. The selected index keeps its number and so may name the
    // following signal afterwards.
    std::memmove(&l.pts[idx], &l.pts[idx + 1], (l.count - idx - 1) * sizeof(signal_data_t));
    l.count--;
  }
  // In both branches the count is already reduced, so it is the index of the slot that has just
  // become free.
  clearSignal(l.count);
  save_data();
  changed();
}

void parm_emi_signal::delAllSig() {
  list_guard g(m_lock);
  if (m_sig_data->count == 0) return;
  for (uint32_t i = 0; i < m_sig_data->count; i++) clearSignal(i);
  // The count is zeroed before the selection is reset, so select_locked() takes its empty-list
  // path and does not send the cleared frequency 0 to the meter.
  m_sig_data->count = 0;
  select_locked(0);
  save_data();
  changed();
}

// Deletes the entries whose mark equals the argument: true removes the marked ones, false the
// unmarked ones. The survivors are packed to the front in their old order and the selection
// returns to entry 0.
void parm_emi_signal::delMarkedSig(bool marked) {
  list_guard g(m_lock);
  list_t& l = *m_sig_data;
  if (l.count == 0) return;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < l.count; i++) {
    if (l.pts[i].attr.isMarked == marked) continue;
    // kept never exceeds i, so a copy only overwrites entries already looked at. With marks
    // 1,0,1,0 and marked true, entries 1 and 3 move to 0 and 1, and slots 2 and 3 are cleared
    // below.
    if (kept != i) l.pts[kept] = l.pts[i];
    kept++;
  }
  for (uint32_t i = kept; i < l.count; i++) clearSignal(i);
  l.count = kept;
  select_locked(0);
  save_data();
  changed();
}

// ---- zoom --------------------------------------------------------------------------------------------

void parm_emi_signal::sig_zoom(int32_t idx) {
  list_guard g(m_lock);
  const uint32_t n = m_sig_data->count;
  if (idx >= 0 && static_cast<uint32_t>(idx) < n) select_locked(static_cast<uint32_t>(idx));
  const uint32_t t = m_sig_t->curIndex;
  bool any = false;
  // Only one signal holds a zoom level at a time. The others are reset, but any remembers that one
  // was zoomed, so the present narrow span is not mistaken for the base.
  for (uint32_t i = 0; i < EMI_SIG_MAX; i++) {
    if (m_zoomFlag[i] > 0) any = true;
    if (i != t && m_zoomFlag[i] > 0) m_zoomFlag[i] = 0;
  }
  const parm_freq_t& fr = m_emiParm->freq.base;
  // The base is taken only when nothing is zoomed. It is what zooming out returns to and what
  // limits the centre of every deeper level.
  if (!any) {
    zoom_base_start = fr.start;
    zoom_base_stop = fr.stop;
  }
  const bool zoomed = t < EMI_SIG_MAX && m_zoomFlag[t] > 0;
  // A signal that is already zoomed narrows the present span further; a newly chosen one starts
  // from the base, even if another signal was zoomed until now.
  const double lo = zoomed ? fr.start : zoom_base_start, hi = zoomed ? fr.stop : zoom_base_stop;
  // A span of 100 Hz or less is not divided again, and the level is then not raised either.
  if (hi - lo <= 100) return;
  parm_emi_freq* f = parm_emi_freq::getInstance();
  if (!f || t >= n) return;
  const double span = (hi - lo) / 10, half = span / 2;
  const double sf = m_sig_data->pts[t].attr.freq;
  double c = sf;
  if (sf - zoom_base_start < half)
    c = zoom_base_start + half;
  else if (zoom_base_stop - sf < half)
    c = zoom_base_stop - half;
  (void)f->set_center(c + fr.foffset);
  (void)f->set_span(span);
  // Counts the levels, so that sig_zoomout() knows how many steps lead back to the base span.
  m_zoomFlag[t]++;
}

// Goes back one level: the span grows tenfold around the present centre, shifted where needed to
// the edge of the base. From 25 to 35 MHz at level 2, with a base of 0 to 1000 MHz, it returns to
// 0 to 100 MHz. At level 0 the span stays as it is.
void parm_emi_signal::sig_zoomout(int32_t idx) {
  list_guard g(m_lock);
  const uint32_t n = m_sig_data->count;
  if (idx >= 0 && static_cast<uint32_t>(idx) < n) select_locked(static_cast<uint32_t>(idx));
  const uint32_t t = m_sig_t->curIndex;
  if (t >= EMI_SIG_MAX) return;
  parm_emi_freq* f = parm_emi_freq::getInstance();
  const parm_freq_t& fr = m_emiParm->freq.base;
  if (m_zoomFlag[t] > 1) {
    if (!f) return;
    const double span = (fr.stop - fr.start) * 10, half = span / 2;
    double c = (fr.start + fr.stop) / 2;
    if (fr.start - half < zoom_base_start)
      c = zoom_base_start + half;
    else if (fr.stop + half > zoom_base_stop)
      c = zoom_base_stop - half;
    (void)f->set_center(c + fr.foffset);
    (void)f->set_span(span);
    m_zoomFlag[t]--;
  } else if (m_zoomFlag[t] == 1) {
    if (!f) return;
    (void)f->set_center((zoom_base_start + zoom_base_stop) / 2 + fr.foffset);
    (void)f->set_span(zoom_base_stop - zoom_base_start);
    m_zoomFlag[t] = 0;
  } else {
    m_zoomFlag[t] = 0;
  }
}

// ---- sort --------------------------------------------------------------------------------------------

void parm_emi_signal::sel_sort_type(uint8_t type) {
  list_guard g(m_lock);
  if (type > SORT_DET3_DELTA) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: sort type is out of range.\r\n", __func__, __LINE__);
    type = SORT_DET3_DELTA;
  }
  m_sig_t->sortType = type;
  sortSigs();
  changed();
}

void parm_emi_signal::set_sort_order(uint8_t order) {
  list_guard g(m_lock);
  if (order > DESCENT) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: [ERROR]:sort order is out of range.\r\n", __func__, __LINE__);
    return;
  }
  m_sig_t->sortOrder = order;
  sortSigs();
  changed();
}

// Orders the entries by frequency, or by level or delta of one final detector. Only the entries
// move: the selection is an index and stays, and equal keys may change places. take_found()
// therefore looks its entry up again after the call.
void parm_emi_signal::sortSigs() {
  list_guard g(m_lock);
  list_t& l = *m_sig_data;
  const uint8_t type = m_sig_t->sortType;
  for (uint32_t i = 0; i < l.count; i++) l.pts[i].attr.sort = type;
  const bool up = m_sig_t->sortOrder == ASCENT;
  signal_data_t* b = l.pts;
  signal_data_t* e = l.pts + l.count;
  if (type == SORT_FREQ) {
    if (up)
      std::sort(b, e, [](const signal_data_t& x, const signal_data_t& y) { return x.attr.freq < y.attr.freq; });
    else
      std::sort(b, e, [](const signal_data_t& x, const signal_data_t& y) { return x.attr.freq > y.attr.freq; });
    return;
  }
  const bool delta = type >= SORT_DET1_DELTA;
  // Turns the sort type into a detector column: SORT_DET1 and SORT_DET1_DELTA both give column 0,
  // and delta decides whether the level or its distance to the limit is compared.
  const uint8_t col = static_cast<uint8_t>(delta ? type - SORT_DET1_DELTA : type - SORT_DET1);
  // A column stores its values by detector kind, so the kind now set for the column picks the
  // value to compare. With a kind out of range there is no such value and the order stays as it
  // is.
  const uint8_t kind = m_emiParm->meas.emi.measDet.det[col].detType;
  if (kind > TRACE_DET_EMI_NEGA) {
    if (!up || delta) std::fprintf(stderr, "[ERR][f: %s(),l:%d]: Sort type is out of range.\r\n", __func__, __LINE__);
    return;
  }
  // A level read back as "nan" sorts as unmeasured: NaN keys would break the ordering the sort needs.
  auto key = [col, kind, delta](const signal_data_t& s) {
    const float v = delta ? s.data[col].delta.at(kind) : s.data[col].base.at(kind);
    return std::isnan(v) ? NEG_INF : v;
  };
  if (up)
    std::sort(b, e, [&](const signal_data_t& x, const signal_data_t& y) { return key(x) < key(y); });
  else
    std::sort(b, e, [&](const signal_data_t& x, const signal_data_t& y) { return key(x) > key(y); });
}

void parm_emi_signal::sel_meas_type(uint8_t type) {
  list_guard g(m_lock);
  if (type > EMI_MARKED_SIG) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: sort type is out of range.\r\n", __func__, __LINE__);
    type = EMI_MARKED_SIG;
  }
  m_sig_t->measType = type;
}

// ---- search settings ---------------------------------------------------------------------------------

void parm_emi_signal::sel_search_type(uint8_t criteria) {
  list_guard g(m_lock);
  if (criteria > SEARCH_SUBRANGE_LIMIT) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: Search criteria is out of range.\r\n", __func__, __LINE__);
    criteria = SEARCH_SUBRANGE_LIMIT;
  }
  m_sig_t->search.criteria = criteria;
}

// Holds the number to 1 to 50 and reports the value stored. Clamping comes before the cast to
// eight bits: 300 is stored as 50, whereas a bare cast would make it 44.
int parm_emi_signal::set_pk_num(int n, std::string* out) {
  list_guard g(m_lock);
  int ret = 0;
  if (n < 1 || n > 50) ret = parm_clamp::CLAMPED;
  m_sig_t->search.peakNum = static_cast<uint8_t>(n < 1 ? 1 : (n > 50 ? 50 : n));
  m_peakNum = std::to_string(m_sig_t->search.peakNum);
  parm_clamp::report(ret, out, m_peakNum);
  return ret;
}

int parm_emi_signal::set_subrange_Num(int n, std::string* out) {
  list_guard g(m_lock);
  int ret = 0;
  if (n < 1 || n > 50) ret = parm_clamp::CLAMPED;
  m_sig_t->search.rangeNum = static_cast<uint8_t>(n < 1 ? 1 : (n > 50 ? 50 : n));
  m_subrangeNum = std::to_string(m_sig_t->search.rangeNum);
  parm_clamp::report(ret, out, m_subrangeNum);
  return ret;
}

// ---- entries -----------------------------------------------------------------------------------------

// The range of the scan information holding f; outside every range the nearest one. EMI_RANGE_NUM when
// there is no scan object or no enabled range.
uint32_t parm_emi_signal::range_of(double f) const {
  parm_emi_scan* scan = parm_emi_scan::getInstance();
  if (!scan) return EMI_RANGE_NUM;
  const emi_sw_info_t& info = scan->sw_info();
  uint32_t best = EMI_RANGE_NUM;
  double gap = 0;
  for (uint8_t r = 0; r < info.count; r++) {
    // Both edges belong to a range, so a frequency shared by two neighbours goes to the earlier
    // one.
    if (info.start[r] <= f && f <= info.stop[r]) return r;
    const double d = f < info.start[r] ? info.start[r] - f : f - info.stop[r];
    // The strict comparison keeps the earlier range on a tie. With ranges 1 to 10 MHz and 20 to 30
    // MHz, 14 MHz is 4 MHz from the first and 6 MHz from the second, so the first is used.
    if (best == EMI_RANGE_NUM || d < gap) {
      best = r;
      gap = d;
    }
  }
  return best;
}

// Records the RBW, attenuation and preamplifier of the scan range the frequency falls in. Without
// a scan object or an enabled range the three are zeroed, so nothing stale remains.
void parm_emi_signal::fill_range(signal_data_t& e, double f) const {
  const uint32_t r = range_of(f);
  parm_emi_scan* scan = parm_emi_scan::getInstance();
  if (!scan || r >= EMI_RANGE_NUM) {
    e.attr.rbw = 0;
    e.attr.att = 0;
    e.attr.preamp = false;
    return;
  }
  const emi_sw_info_t& info = scan->sw_info();
  e.attr.rbw = info.rbw[r];
  e.attr.att = info.att[r];
  e.attr.preamp = info.isPreampt[r];
}

// Appends a signal, selects it and returns its index, or -1 for null points or a full list. It
// neither sorts nor saves; take_found() does both afterwards.
int parm_emi_signal::addSig(double freq, float ampt, const emi_point_t* pts, uint32_t trace) {
  if (!pts) return -1;
  list_guard g(m_lock);
  list_t& l = *m_sig_data;
  if (l.count >= EMI_SIG_MAX) {
    (void)sys_msg_add("Signal count", "1001");
    return -1;
  }
  // The count is raised at once because select_locked() below would treat a first signal as an
  // empty list otherwise.
  const uint32_t i = l.count++;
  clearSignal(i);
  signal_data_t& e = l.pts[i];
  e.attr.traceNum = trace;
  e.attr.freq = freq;
  e.attr.ampt = ampt;
  fill_range(e, freq);
  e.attr.isMarked = false;
  e.attr.isMeas = false;
  for (uint8_t k = 0; k < EMI_DET_NUM; k++) e.data[k] = pts[k];
  select_locked(i);
  changed();
  return static_cast<int>(i);
}

// Moves an entry, or the selected one when idx does not name another, to a new frequency. Trace
// and mark are kept, while the levels and deltas are cleared because they were measured at the old
// frequency.
void parm_emi_signal::replaceSigFreq(double freq, int32_t idx) {
  // A NaN frequency would break the strict ordering std::sort needs as soon as the list is sorted.
  if (std::isnan(freq)) return;
  list_guard g(m_lock);
  list_t& l = *m_sig_data;
  const uint32_t i =
      (idx >= 0 && static_cast<uint32_t>(idx) < l.count && static_cast<uint32_t>(idx) != m_sig_t->curIndex)
          ? static_cast<uint32_t>(idx)
          : m_sig_t->curIndex;
  if (i >= l.count) return;
  signal_data_t& e = l.pts[i];
  const uint32_t trace = e.attr.traceNum;
  const bool marked = e.attr.isMarked;
  clearSignal(i);
  e.attr.traceNum = trace;
  e.attr.isMarked = marked;
  e.attr.freq = freq;
  fill_range(e, freq);
  sortSigs();
  save_data();
  changed();
}

// Drops the stored levels of one detector column and the deltas of another, in every entry. A
// column outside the range skips its half: (-1, 2) drops only the deltas of column 2.
void parm_emi_signal::discard_sig_data(int8_t base_col, int8_t delta_col) {
  list_guard g(m_lock);
  for (uint32_t i = 0; i < m_sig_data->count; i++) {
    if (base_col >= 0 && base_col < EMI_DET_NUM) m_sig_data->pts[i].data[base_col].base.init();
    if (delta_col >= 0 && delta_col < EMI_DET_NUM) m_sig_data->pts[i].data[delta_col].delta.init();
  }
}

// ---- final measurement -------------------------------------------------------------------------------

void parm_emi_signal::measSigCommon(const mtd_emi_result* rst, uint32_t s) {
  signal_data_t& e = m_sig_data->pts[s];
  parm_emi_measure* meas = parm_emi_measure::getInstance();
  const parm_emi_meas_det_t& dets = m_emiParm->meas.emi.measDet;
  for (uint8_t k = 0; k < EMI_DET_NUM; k++) {
    const uint8_t d = dets.det[k].detType;
    if (d > TRACE_DET_EMI_NEGA) continue;
    const float level = rst->mtd_sig.at(d);
    e.data[k].base.at(d) = level;
    // An out-of-range line number falls back to the last line, so the two arrays below are indexed
    // within bounds.
    const uint8_t li = dets.det[k].limit < LIMIT_LINE_MAX ? dets.det[k].limit : LIMIT_LINE_MAX - 1;
    const parm_limit_t& line = m_emiParm->meas.base.limits[li];
    if (line.ena && meas) {
      float diff = e.data[k].delta.at(d);
      (void)meas->limit_check(&meas->limit_pt_ll[li], e.attr.freq, level, line.x_ofs, line.y_ofs, line.type,
                              line.margin_ena, line.margin_db, &diff);
      e.data[k].delta.at(d) = diff;
    } else {
      // With the line switched off there is no distance to report. Writing minus infinity removes
      // a delta left from an earlier measurement and shows as "--" in the tables.
      e.data[k].delta.at(d) = NEG_INF;
    }
  }
  e.attr.isMeas = true;
}

void parm_emi_signal::measureSig(const mtd_emi_result* rst) {
  if (!rst) return;
  list_guard g(m_lock);
  const uint32_t s = rst->rst_info.sig_idx;
  // The list may have been sorted or shortened since the engine took the signal: its levels belong to
  // the entry that still has its frequency, and to no other.
  if (s >= m_sig_data->count || m_sig_data->pts[s].attr.freq != rst->rst_info.sig_freq) {
    LOG_WAR("final measurement of %.0f Hz dropped: signal %u moved\r\n", rst->rst_info.sig_freq, s);
    return;
  }
  const parm_emi_meas_set_t& e = m_emiParm->meas.emi;
  // When only marked signals are to be remeasured, an unmarked one is just flagged as measured.
  // Its levels, the selection and the file stay as they are.
  if (e.sequence == EMI_RE_MEAS && m_sig_t->measType == EMI_MARKED_SIG && !m_sig_data->pts[s].attr.isMarked) {
    m_sig_data->pts[s].attr.isMeas = true;
    return;
  }
  measSigCommon(rst, s);
  m_sig_t->desSig = s + 1;
  select_locked(s);
  save_data();
  changed();
}

// ---- search ------------------------------------------------------------------------------------------

namespace {

// The frequency of a point of the scan: the first range with index - o at most its points.
double point_freq(const emi_sw_info_t& info, int32_t idx) {
  int64_t o = 0;
  for (uint8_t r = 0; r < info.count && r < EMI_RANGE_NUM; r++) {
    const int64_t k = idx - o;
    if (k <= static_cast<int64_t>(info.points[r])) {
      // The formula below divides by points - 1, so a range with fewer than two points answers
      // with its start. For 1 to 2 MHz with 101 points, k = 50 gives 1.5 MHz.
      if (info.points[r] < 2) return info.start[r];
      return info.start[r] + k * (info.stop[r] - info.start[r]) / (info.points[r] - 1);
    }
    o += info.points[r];
  }
  return 0;
}

// Holds a point number to the trace buffer, 0 to MTD_TRACE_PTS_MAX - 1. It takes 64 bits so that
// the limit is applied before the value is narrowed.
int32_t held_index(int64_t v) {
  if (v < 0) return 0;
  return v > static_cast<int64_t>(MTD_TRACE_PTS_MAX) - 1 ? static_cast<int32_t>(MTD_TRACE_PTS_MAX) - 1
                                                         : static_cast<int32_t>(v);
}

// Tells whether two entries are the same signal. Levels are compared byte by byte, so NaN matches
// itself, which == would deny. attr.sort is left out because sortSigs() rewrites it between the
// copy and the comparison.
bool same_entry(const signal_data_t& a, const signal_data_t& b) {
  return a.attr.freq == b.attr.freq && a.attr.traceNum == b.attr.traceNum && a.attr.rbw == b.attr.rbw &&
         std::memcmp(&a.attr.ampt, &b.attr.ampt, sizeof(float)) == 0 && a.attr.isMarked == b.attr.isMarked &&
         std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

}  // namespace

namespace {

// The delta of a level against limit line li of the search's record, from start where the line gives no
// limit at f.
float line_delta(const emi_search_in& in, uint8_t li, double f, float level, float start) {
  float diff = start;
  (void)parm_emi_measure::limit_check_as(in.rec->meas.emi.limitFreqType, in.lines[li], f, level,
                                         in.rec->meas.base.limits[li], &diff);
  return diff;
}

}  // namespace

// Finds the highest point from S up to but not including E over all updated, displayed traces
// still valid in v, and fills m with each trace's reference level. The frequency is set only for a
// peak more than 5 above its reference; otherwise it stays 0, which searchSubrange() takes as
// nothing found.
sig_info_t parm_emi_signal::calSigInfo(const emi_search_in& in, mtd_emi_result* rst, int32_t S, int32_t E, double* m,
                                       bool* v, bool L) {
  sig_info_t info{0, NEG_INF, 0, 0};
  const emi_record_t& r = *in.rec;
  for (uint8_t t = 0; t < EMI_TRACE_NUM; t++) {
    const parm_trace_obj& tr = r.trace.trace[t];
    if (tr.update && tr.display && v[t]) {
      const float* T = rst->data.trace[t].buff;
      double sum = 0;
      for (int32_t i = S; i < E; i++) {
        sum += T[i];
        // The maximum carries over from trace to trace, so trace_idx and peak_idx end at the
        // highest point of all traces; on equal levels the first one met stays.
        if (T[i] > info.max) {
          info.max = T[i];
          info.peak_idx = i;
          info.trace_idx = t;
        }
      }
      m[t] = sum / (E - S + 1);
    }
    if (info.max > m[info.trace_idx] + 5) {
      info.freq = point_freq(rst->sw_info, info.peak_idx);
      if (L && in.lines[0]) {
        bool applied = false;
        float delta = 0;
        // Only enabled lines assigned to the peak's trace count. The first delta above 0 settles
        // the matter and ends the loop.
        for (uint8_t i = 0; i < LIMIT_LINE_MAX; i++) {
          const parm_limit_t& line = r.meas.base.limits[i];
          if (!line.ena || line.trace != info.trace_idx) continue;
          applied = true;
          delta = line_delta(in, i, info.freq, info.max, delta);
          if (delta > 0) break;
        }
        // At least one line applied and none was exceeded, so the peak is rejected by lowering the
        // maximum and clearing the trace's valid flag. When no line applies to the trace, the peak
        // is kept.
        if (applied && delta <= 0) {
          info.max = static_cast<float>(m[t]);
          v[t] = false;
        }
      }
    }
  }
  return info;
}

// Enters the peak's level in each final detector column whose kind equals the trace's own
// detector; other columns stay unmeasured. The delta needs an enabled line that belongs to this
// trace. Without limit data or with valid false nothing is written.
void parm_emi_signal::initSigPoint(const emi_search_in& in, emi_point_t* p, uint32_t t, double f, float a,
                                   bool valid) {
  if (!in.lines[0] || !valid || t >= EMI_TRACE_NUM) return;
  const emi_record_t& r = *in.rec;
  const parm_emi_meas_det_t& dets = r.meas.emi.measDet;
  const uint8_t d = r.trace.trace[t].det;
  if (d > TRACE_DET_EMI_NEGA) return;
  for (uint8_t k = 0; k < EMI_DET_NUM; k++) {
    if (dets.det[k].detType != d) continue;
    p[k].base.at(d) = a;
    const uint8_t li = dets.det[k].limit < LIMIT_LINE_MAX ? dets.det[k].limit : LIMIT_LINE_MAX - 1;
    const parm_limit_t& line = r.meas.base.limits[li];
    if (line.ena && line.trace == t) p[k].delta.at(d) = line_delta(in, li, f, a, NEG_INF);
  }
}

// Takes the highest peak of the displayed span and overwrites it in the result with the reference
// level, so that the next call on the same result finds the next one. L adds the limit test. It
// returns false when no peak stands more than 5 above the reference.
bool parm_emi_signal::searchPeak(const emi_search_in& in, mtd_emi_result* rst, bool L, emi_found_sig_t* out) {
  const parm_freq_t& fr = in.rec->freq.base;
  const sw_span_info_t w = parm_emi_freq::sw_span_of(fr.start, fr.stop, rst->sw_info);
  if (w.sw_stop - w.sw_start < 100 || w.stop_ofs - w.start_ofs < 1) return false;
  // Both ends are held inside the buffer, so the walk to the right may read T[i + 1] up to E.
  const int32_t S = held_index(w.start_ofs), E = held_index(w.stop_ofs);
  if (E <= S) return false;
  double m[EMI_TRACE_NUM] = {NEG_INF, NEG_INF, NEG_INF};
  bool v[EMI_TRACE_NUM] = {true, true, true};
  const sig_info_t info = calSigInfo(in, rst, S, E, m, v, L);
  if (!(info.max > m[info.trace_idx] + 5)) return false;
  float* T = rst->data.trace[info.trace_idx].buff;
  const int32_t P = info.peak_idx;
  // If no valley qualifies on one side, the peak is taken to reach the end of the window there.
  int32_t left = S, right = E;
  // A rise is followed to its top once; the points of the same rise share it.
  for (int32_t i = P, top = -1; i > S; i--) {
    if (!(T[i] < T[i - 1])) continue;
    if (!(top >= 0 && top < i)) {
      top = i;
      while (top > S && T[top] <= T[top - 1]) top--;
    }
    // A valley ends the peak when it lies more than 3 below the peak and more than 2 below the
    // next top, so small ripple does not. With a peak of 50, a dip to 40 before a top of 41 is
    // passed over; a dip to 38 before 45 is the edge.
    if (T[i] + 3 < T[P] && T[i] + 2 < T[top]) {
      left = i;
      break;
    }
  }
  for (int32_t i = P, top = -1; i < E; i++) {
    if (!(T[i] < T[i + 1])) continue;
    if (!(top >= 0 && top > i)) {
      top = i;
      while (top < E && T[top] <= T[top + 1]) top++;
    }
    if (T[i] + 3 < T[P] && T[i] + 2 < T[top]) {
      right = i;
      break;
    }
  }
  clearPointData(out->pts);
  initSigPoint(in, out->pts, info.trace_idx, info.freq, info.max, v[info.trace_idx]);
  out->freq = info.freq;
  out->ampt = info.max;
  out->trace = static_cast<uint32_t>(info.trace_idx);
  // Both valleys are included. This changes the caller's result buffer, so anything that needs the
  // original trace has to read it before the search.
  for (int32_t i = left; i <= right; i++) T[i] = static_cast<float>(m[info.trace_idx]);
  return true;
}

// Divides the displayed span into rangeNum parts, takes the highest peak of the whole span and
// then levels the part that holds it. Further calls on the same result therefore move on to other
// parts, which gives at most about one signal per part.
bool parm_emi_signal::searchSubrange(const emi_search_in& in, mtd_emi_result* rst, emi_found_sig_t* out) {
  const emi_record_t& r = *in.rec;
  const sw_span_info_t w = parm_emi_freq::sw_span_of(r.freq.base.start, r.freq.base.stop, rst->sw_info);
  const uint8_t want = r.meas.emi.signal.search.rangeNum;
  // The record is held to 1 to 50 again here because 50 is the size of the two edge arrays.
  const uint32_t n = want < 1 ? 1 : (want > 50 ? 50 : want);
  double lo[50], hi[50];
  const bool linear = r.freq.base.XBar;
  const double width = (w.sw_stop - w.sw_start) / n;
  const double lw = (std::log10(w.sw_stop) - std::log10(w.sw_start)) / n;
  for (uint32_t k = 0; k < n; k++) {
    // Parts have equal width on a linear axis and equal ratio on a logarithmic one: 1 to 100 MHz
    // in two parts gives 1 to 10 and 10 to 100 MHz.
    lo[k] = k == 0 ? w.sw_start : (linear ? lo[k - 1] + width : std::pow(10.0, std::log10(lo[k - 1]) + lw));
    hi[k] = linear ? lo[k] + width : std::pow(10.0, std::log10(lo[k]) + lw);
  }
  double m[EMI_TRACE_NUM] = {NEG_INF, NEG_INF, NEG_INF};
  bool v[EMI_TRACE_NUM] = {true, true, true};
  const int32_t S = held_index(w.start_ofs), E = held_index(w.stop_ofs);
  if (E <= S) return false;
  const sig_info_t info = calSigInfo(in, rst, S, E, m, v, true);
  // The frequency is 0 when no trace had a peak far enough above its reference.
  if (!(info.freq > 0)) return false;
  uint32_t k = n;
  for (uint32_t i = 0; i < n; i++)
    if (lo[i] <= info.freq && info.freq <= hi[i]) {
      k = i;
      break;
    }
  // Rounding in the edges, or a peak outside the window, can leave it in no part; then nothing is
  // levelled.
  if (k == n) return false;
  const emi_sw_info_t& sw = rst->sw_info;
  const uint32_t all = sw.all_pts;
  // Turns a frequency into a point number counted over all ranges. With ranges of 1 to 2 and 4 to
  // 5 MHz and 100 points each, 1.5 MHz gives 50 and 3 MHz, in the gap, gives 100, the first point
  // of the second range. end decides which range owns a shared edge.
  auto point_at = [&](double x, bool end) -> int64_t {
    int64_t o = 0;
    for (uint8_t q = 0; q < sw.count && q < EMI_RANGE_NUM; q++) {
      const double s = sw.start[q], e = sw.stop[q];
      if (end ? (s >= x && q != 0) : (s > x)) return o;
      // Both forms can hold only when e is greater than s, so the division below never meets a
      // range of zero width.
      if (end ? (s < x && x <= e) : (s <= x && x < e))
        return o + static_cast<int64_t>((x - s) * sw.points[q] / (e - s));
      o += sw.points[q];
    }
    return all;
  };
  int64_t a = point_at(lo[k], false), b = point_at(hi[k], true);
  if (a >= all) a = static_cast<int64_t>(all) - 1;
  if (b >= all) b = static_cast<int64_t>(all) - 1;
  // Also covers a scan without points, where both ends became -1 above.
  if (b - a <= 0) return false;
  const int32_t from = held_index(a), to = held_index(b);
  bool found = false;
  if (v[info.trace_idx] && info.max > m[info.trace_idx]) {
    clearPointData(out->pts);
    initSigPoint(in, out->pts, info.trace_idx, info.freq, info.max, true);
    out->freq = info.freq;
    out->ampt = info.max;
    out->trace = static_cast<uint32_t>(info.trace_idx);
    found = true;
  }
  float* T = rst->data.trace[info.trace_idx].buff;
  // The part is levelled even when its peak was rejected by the limit test, otherwise each later
  // call would meet the same peak again.
  for (int32_t i = from; i <= to; i++) T[i] = static_cast<float>(m[info.trace_idx]);
  return found;
}

// Makes one search step and returns at most one signal, so a caller wanting several repeats it
// with the same result, which the step has altered. It takes no lock and reads the settings from
// in.rec alone. Null arguments or a record still marked isDefault give false.
bool parm_emi_signal::find_sig(const emi_search_in& in, mtd_emi_result* rst, emi_found_sig_t* out) {
  if (!rst || !out || !in.rec || in.rec->meas.emi.isDefault) return false;
  switch (in.rec->meas.emi.signal.search.criteria) {
    case SEARCH_PEAK:
      return searchPeak(in, rst, false, out);
    case SEARCH_PEAK_LIMIT:
      return searchPeak(in, rst, true, out);
    default:
      return searchSubrange(in, rst, out);
  }
}

// Adds a found signal, sorts the list, selects the signal at its new place and saves. It returns
// that place, or -1 when the list did not accept the signal.
int parm_emi_signal::take_found(const emi_found_sig_t& f) {
  list_guard g(m_lock);
  const int idx = addSig(f.freq, f.ampt, f.pts, f.trace);
  if (idx < 0 || static_cast<uint32_t>(idx) >= m_sig_data->count) return -1;
  // A copy is needed because the sort moves the entry; idx may name another signal afterwards.
  const signal_data_t copy = m_sig_data->pts[idx];
  sortSigs();
  uint32_t found = 0;
  for (uint32_t i = 0; i < m_sig_data->count; i++)
    if (same_entry(m_sig_data->pts[i], copy)) {
      found = i;
      break;
    }
  select_locked(found);
  save_data();
  changed();
  return static_cast<int>(found);
}

namespace {

// A hand-over message: its number, then the signal.
constexpr size_t FOUND_SEQ_SIZE = sizeof(uint32_t);
static_assert(FOUND_SEQ_SIZE + sizeof(emi_found_sig_t) <= sync_msg_t::DATA_MAX, "one message");

// Numbers the hand-overs of every engine of the process: an answer is never taken for another's.
std::atomic<uint32_t> found_seq{0};
// The last hand-over taken, by whichever list took it: its number, then its index + 1.
std::atomic<uint64_t> found_answer{0};

}  // namespace

// Packs a signal for the thread that owns the list and gives the caller the number to ask
// found_index() with. Relaxed ordering is enough because the counter only has to yield distinct
// numbers.
sync_msg_t parm_emi_signal::found_msg(const emi_found_sig_t& f, uint32_t* seq) {
  uint32_t n = found_seq.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n == 0) n = found_seq.fetch_add(1, std::memory_order_relaxed) + 1;  // 0 is no hand-over
  sync_msg_t msg(SYNC_MSG_EMI_SIG_FOUND);
  std::memcpy(msg.data, &n, FOUND_SEQ_SIZE);
  std::memcpy(msg.data + FOUND_SEQ_SIZE, &f, sizeof f);
  msg.size = FOUND_SEQ_SIZE + sizeof f;
  if (seq) *seq = n;
  return msg;
}

// The receiving side of found_msg(). A message of another type or size is ignored, and then no
// answer is published.
void parm_emi_signal::take_found_msg(const sync_msg_t& msg) {
  if (msg.type != SYNC_MSG_EMI_SIG_FOUND || msg.size != FOUND_SEQ_SIZE + sizeof(emi_found_sig_t)) return;
  uint32_t n = 0;
  emi_found_sig_t f;
  std::memcpy(&n, msg.data, FOUND_SEQ_SIZE);
  std::memcpy(&f, msg.data + FOUND_SEQ_SIZE, sizeof f);
  const int idx = take_found(f);
  // Number and index share one 64-bit value so that a reader cannot pair one hand-over's number
  // with another's index. For number 7 and index 4 the halves are 7 and 5; a failed addition has
  // index -1 and stores 0.
  found_answer.store(static_cast<uint64_t>(n) << 32 | static_cast<uint32_t>(idx + 1), std::memory_order_release);
}

// Asks for the outcome of hand-over seq: the list index, -1 if the signal was not accepted, or -2
// if the latest answer belongs to another number. Only the latest answer is kept, so an older
// number gives -2 once a newer one has been handled.
int parm_emi_signal::found_index(uint32_t seq) {
  const uint64_t a = found_answer.load(std::memory_order_acquire);
  if (seq == 0 || static_cast<uint32_t>(a >> 32) != seq) return -2;
  return static_cast<int>(static_cast<uint32_t>(a)) - 1;
}

// ---- files -------------------------------------------------------------------------------------------

std::string parm_emi_signal::data_path() { return plat::path(PT_FILE_DIR) + "/sigtab.csv"; }

// The column header for the final detectors' kinds.
std::string parm_emi_signal::header_line() const {
  const parm_emi_meas_det_t& dets = m_emiParm->meas.emi.measDet;
  std::string head = "SIG,MARK,TRC,FREQ";
  for (uint8_t k = 0; k < EMI_DET_NUM; k++)
    head += std::string(",") + amp_names[dets.det[k].detType <= 4 ? dets.det[k].detType : 0];
  for (uint8_t k = 0; k < EMI_DET_NUM; k++)
    head += std::string(",") + delta_names[dets.det[k].detType <= 4 ? dets.det[k].detType : 0];
  return head;
}

// The detector line, the header and the rows of "sigtab.csv" (sigtab) or of a Signal Table.
std::string parm_emi_signal::table_text(bool sigtab) const {
  const parm_emi_meas_det_t& dets = m_emiParm->meas.emi.measDet;
  uint8_t kind[EMI_DET_NUM];
  for (uint8_t k = 0; k < EMI_DET_NUM; k++) kind[k] = dets.det[k].detType <= 4 ? dets.det[k].detType : 0;
  const std::string head = header_line();
  std::string det_line = "Measure Detector";
  for (uint8_t k = 0; k < EMI_DET_NUM; k++) det_line += std::string(",") + det_names[kind[k]];
  std::string text;
  if (sigtab) {
    text = det_line + "\n" + head + "\n";
  } else {
    char b[160];
    text = "Signal Table\nVector Signal Analyzer\n" + model() + "," + version() + "," + SN() + "\n";
    std::snprintf(b, sizeof b, "Selected Signal,%u\n", m_sig_t->curIndex);
    text += b;
    text += det_line + "\n";
    std::snprintf(b, sizeof b, "Measure Limit,%hhu,%hhu,%hhu\n", dets.det[0].limit, dets.det[1].limit,
                  dets.det[2].limit);
    text += b;
    std::snprintf(b, sizeof b, "Measure Dwell Time,%f,%f,%f\n", static_cast<double>(dets.det[0].dwell),
                  static_cast<double>(dets.det[1].dwell), static_cast<double>(dets.det[2].dwell));
    text += b;
    text += std::string("Measure Type,") + meas_type_names[m_sig_t->measType <= 2 ? m_sig_t->measType : 0] + "\n";
    text += head + "\n";
  }
  for (uint32_t i = 0; i < m_sig_data->count; i++) {
    const signal_data_t& e = m_sig_data->pts[i];
    std::string cells;
    for (uint8_t k = 0; k < EMI_DET_NUM; k++) cells += cell(e.data[k].base.at(kind[k]));
    for (uint8_t k = 0; k < EMI_DET_NUM; k++) cells += cell(e.data[k].delta.at(kind[k]));
    char b[256];
    if (sigtab)
      std::snprintf(b, sizeof b, "%u,%d,%u,%.0lf,%f,%.0lf", i + 1, e.attr.isMarked ? 1 : 0, e.attr.traceNum,
                    e.attr.freq, static_cast<double>(e.attr.ampt), e.attr.rbw);
    else
      std::snprintf(b, sizeof b, "%u,%d,%u,%.0lf", i + 1, e.attr.isMarked ? 1 : 0, e.attr.traceNum, e.attr.freq);
    // Frequencies are written as whole hertz, so a fraction is lost when the table is read back.
    // The level cells bring their own leading commas.
    text += b + cells + "\n";
  }
  return text;
}

void parm_emi_signal::save_data() {
  std::lock_guard<std::recursive_mutex> list(m_lock);
  // Copied under the list's lock; the later of two copies is what the file ends with. An empty list
  // leaves an empty file.
  parm_store::post(data_path(), m_sig_data->count == 0 ? std::string() : table_text(true));
}

// The "Measure Detector" line: -9 when missing, 1 when it does not name three detectors (nothing
// changes), else 0 with the final detectors' kinds set from the names.
int parm_emi_signal::read_detectors(FILE* fp) {
  std::string pair;
  if (save_ops::load_key_pair_str(fp, "Measure Detector", pair, true) != 0) return -9;
  std::vector<std::string> names;
  misc::string_split(pair, names, ",");
  if (names.size() != 3) return 1;
  for (uint8_t k = 0; k < EMI_DET_NUM; k++)
    for (uint8_t d = 0; d < 5; d++)
      if (names[k] == det_names[d]) m_emiParm->meas.emi.measDet.det[k].detType = d;
  return 0;
}

// The rows after the header, into the list from entry 0; stops at the first row without its fields.
int parm_emi_signal::read_rows(FILE* fp, bool sigtab) {
  const parm_emi_meas_det_t& dets = m_emiParm->meas.emi.measDet;
  // Twelve fields are number, mark, trace, frequency, amplitude, RBW, three levels and three
  // deltas; an exported row lacks amplitude and RBW and has ten.
  const size_t want = sigtab ? 12 : 10;
  const size_t first = sigtab ? 6 : 4;  // the first level field
  list_t& l = *m_sig_data;
  l.count = 0;
  char line[257];
  while (l.count < EMI_SIG_MAX && std::fgets(line, sizeof line, fp)) {
    const std::vector<std::string> f = fields(trimmed(line));
    if (f.size() != want) break;
    signal_data_t& e = l.pts[l.count];
    e.attr.isMarked = std::atoi(f[1].c_str()) != 0;
    e.attr.traceNum = static_cast<uint32_t>(std::atoi(f[2].c_str()));
    e.attr.freq = std::atof(f[3].c_str());
    if (sigtab) {
      e.attr.ampt = static_cast<float>(std::atof(f[4].c_str()));
      e.attr.rbw = std::atof(f[5].c_str());
      e.attr.isMeas = true;
    }
    for (uint8_t k = 0; k < EMI_DET_NUM; k++) {
      e.data[k].init();
      // The kind set by read_detectors() decides where the cell is stored, with the same fallback
      // to 0 as in table_text(), so a value returns to the place it was written from.
      const uint8_t d = dets.det[k].detType <= 4 ? dets.det[k].detType : 0;
      e.data[k].base.at(d) = read_cell(f[first + k]);
      // The deltas follow the three levels: for column 1 of a working file the level is field 7
      // and the delta field 10.
      e.data[k].delta.at(d) = read_cell(f[first + 3 + k]);
    }
    // The entry is counted only after all its fields are stored, so a row that ends the loop never
    // becomes part of the list.
    l.count++;
    changed();
  }
  changed();
  return 0;
}

// Reads the working file into the list: -22 when it cannot be opened, -9 when the detector line or
// the header does not fit. An empty file, which save_data() leaves for an empty list, ends with -9
// and no entries.
int parm_emi_signal::load_data() {
  std::lock_guard<std::recursive_mutex> list(m_lock);
  const std::string path = data_path();
  fs::file_ptr fp = parm_store::open_read(path);
  if (!fp) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: Failed To Open \"%s\"\n", __func__, __LINE__, path.c_str());
    return -22;
  }
  const int d = read_detectors(fp.get());
  if (d < 0) return d;
  if (d > 0) return 0;
  // header_line() is built from the detectors just read, so this confirms that the columns are in
  // the expected order before any row is accepted.
  if (save_ops::load_str(fp.get(), header_line(), true) != 0) return -9;
  return read_rows(fp.get(), true);
}

// Takes both locks because the text also uses the selection and the detector settings, which
// belong to the record.
std::string parm_emi_signal::sig_table_text() const {
  list_guard g(m_lock);
  return table_text(false);
}

// Appends to the file, so tables already in it stay in front. The closure owns its copy of the
// path and the text and needs neither the list nor its locks.
int parm_emi_signal::write_sig_table(const std::string& path, std::string text) {
  return parm_store::write(path, [path, text = std::move(text)] {
    fs::written_file out(path);
    FILE* fp = out.open("ab");
    if (!fp) return out.finish(-22);
    return out.finish(save_ops::save_str(fp, text, false) != 0 ? -22 : 0);
  });
}

// The text is complete before writing starts, so the locks are not held during the file access.
int parm_emi_signal::save_sig_table(const char* path, void* obj) {
  auto* s = static_cast<parm_emi_signal*>(obj);
  if (!s || !path) return -22;
  return write_sig_table(path, s->sig_table_text());
}

// Reads an exported table in the order table_text() writes it. Returns -22 without object or file,
// -9 for a missing key or header, and a short limit or dwell line gives the count of numbers read,
// or -1. Settings read before a failure stay applied, while the entries are replaced only once the
// header has matched.
int parm_emi_signal::load_sig_table(const char* path, void* obj) {
  auto* s = static_cast<parm_emi_signal*>(obj);
  if (!s) return -22;
  fs::file_ptr fp(path ? std::fopen(path, "rb") : nullptr);
  if (!fp) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: open file faild, \"%s\"\n", __func__, __LINE__, path ? path : "");
    return -22;
  }
  list_guard g(s->m_lock);
  FILE* f = fp.get();
  parm_emi_meas_det_t& dets = s->m_emiParm->meas.emi.measDet;
  uint32_t sel = 0;
  if (save_ops::load_key_var(f, "Selected Signal", sel, true) != 0) return -9;
  // Set directly and not through select_locked(), because the rows this index refers to are not
  // loaded yet.
  s->m_sig_t->curIndex = sel > 1000 ? 0 : sel;
  const int d = s->read_detectors(f);
  if (d < 0) return d;
  if (d > 0) return 0;
  std::string pair;
  if (save_ops::load_key_pair_str(f, "Measure Limit", pair, true) != 0) return -9;
  uint8_t lim[3] = {};
  int n = std::sscanf(pair.c_str(), "%hhu,%hhu,%hhu", &lim[0], &lim[1], &lim[2]);
  if (n != 3) return n > 0 ? n : -1;
  for (uint8_t k = 0; k < EMI_DET_NUM; k++) dets.det[k].limit = lim[k] > 5 ? 5 : lim[k];
  if (save_ops::load_key_pair_str(f, "Measure Dwell Time", pair, true) != 0) return -9;
  float dw[3] = {};
  n = std::sscanf(pair.c_str(), "%f,%f,%f", &dw[0], &dw[1], &dw[2]);
  if (n != 3) return n > 0 ? n : -1;
  for (uint8_t k = 0; k < EMI_DET_NUM; k++) dets.det[k].dwell = dw[k];
  // Dwell times come from the file unchecked, so they are passed through the detector check before
  // use.
  parm_emi_re_meas::check_variable(&dets);
  if (save_ops::load_key_pair_str(f, "Measure Type", pair, true) != 0) return -9;
  for (uint8_t t = 0; t < 3; t++)
    if (pair == meas_type_names[t]) s->m_sig_t->measType = t;
  if (save_ops::load_str(f, s->header_line(), true) != 0) return -9;
  (void)s->read_rows(f, false);
  // Brings the working file into line with the imported list, so the next init() finds these
  // entries.
  s->save_data();
  return 0;
}

// ---- remote and keypad accessors ---------------------------------------------------------------------

namespace {

// For the remote commands obj is the measure object that owns the list, whereas the keypad
// functions below receive the list itself.
parm_emi_signal* list_of(void* obj) {
  auto* m = static_cast<parm_emi_measure*>(obj);
  return m ? m->m_signal : nullptr;
}

// A signal number n of a command as a list index n - 1 (held to the 32-bit range).
int64_t index_of(double n) { return parm_clamp::to_int<int64_t>(n) - 1; }

template <typename F>
int list_set(void* obj, double v, F act) {
  return emi_twin::set(list_of(obj), v, [&](parm_emi_signal& s) {
    act(s);
    return 0;
  });
}

// Number 0 becomes index -1 and then 0xffffffff, which is beyond any entry count. A mark command
// then does nothing and a delete shows its message, instead of a wrapped index hitting a real
// entry.
uint32_t as_index(int64_t i) { return i < 0 || i > 0xffffffffLL ? 0xffffffffu : static_cast<uint32_t>(i); }

}  // namespace

int parm_emi_signal::del_sig(void* obj, double n) {
  return list_set(obj, n, [&](parm_emi_signal& s) { s.delSingleSig(as_index(index_of(n))); });
}
int parm_emi_signal::del_all(void* obj, double) {
  return list_set(obj, 0, [](parm_emi_signal& s) { s.delAllSig(); });
}
int parm_emi_signal::del_marked(void* obj, double) {
  return list_set(obj, 0, [](parm_emi_signal& s) { s.delMarkedSig(true); });
}
int parm_emi_signal::mark_all(void* obj, double) {
  return list_set(obj, 0, [](parm_emi_signal& s) { s.markAllSig(); });
}
int parm_emi_signal::mark_clear_all(void* obj, double) {
  return list_set(obj, 0, [](parm_emi_signal& s) { s.clearMarked(); });
}
int parm_emi_signal::mark_clear(void* obj, double n) {
  return list_set(obj, n, [&](parm_emi_signal& s) { s.markSingleSig(as_index(index_of(n)), false); });
}
int parm_emi_signal::mark_sig(void* obj, double n) {
  return list_set(obj, n, [&](parm_emi_signal& s) { s.markSingleSig(as_index(index_of(n)), true); });
}
int parm_emi_signal::set_sig_to_meter(void* obj, double n) {
  return list_set(obj, n, [&](parm_emi_signal& s) {
    const int64_t i = index_of(n);
    // Numbers that give no valid index become -1, which sig_to_meter() takes as the selected
    // entry. The two zoom commands below use the same rule.
    s.sig_to_meter(i < 0 || i > 0x7fffffff ? -1 : static_cast<int32_t>(i));
  });
}
int parm_emi_signal::set_sort_type(void* obj, double type) {
  return list_set(obj, type, [&](parm_emi_signal& s) { s.sel_sort_type(emi_twin::index8(type)); });
}
int parm_emi_signal::set_sort_order(void* obj, double order) {
  return list_set(obj, order, [&](parm_emi_signal& s) { s.set_sort_order(emi_twin::index8(order)); });
}
int parm_emi_signal::sig_zoom(void* obj, double n) {
  return list_set(obj, n, [&](parm_emi_signal& s) {
    const int64_t i = index_of(n);
    s.sig_zoom(i < 0 || i > 0x7fffffff ? -1 : static_cast<int32_t>(i));
  });
}
int parm_emi_signal::sig_zoomout(void* obj, double n) {
  return list_set(obj, n, [&](parm_emi_signal& s) {
    const int64_t i = index_of(n);
    s.sig_zoomout(i < 0 || i > 0x7fffffff ? -1 : static_cast<int32_t>(i));
  });
}
int parm_emi_signal::set_meas_type(void* obj, double type) {
  return list_set(obj, type, [&](parm_emi_signal& s) { s.sel_meas_type(emi_twin::index8(type)); });
}
int parm_emi_signal::sel_search_condi(void* obj, double criteria) {
  return list_set(obj, criteria, [&](parm_emi_signal& s) { s.sel_search_type(emi_twin::index8(criteria)); });
}
int parm_emi_signal::set_peak_num(void* obj, double n) {
  return emi_twin::set(list_of(obj), n, [&](parm_emi_signal& s) { return s.set_pk_num(parm_clamp::to_int<int>(n)); });
}
int parm_emi_signal::set_subrange_num(void* obj, double n) {
  return emi_twin::set(list_of(obj), n,
                       [&](parm_emi_signal& s) { return s.set_subrange_Num(parm_clamp::to_int<int>(n)); });
}
double parm_emi_signal::get_sort_type(void* obj) {
  return emi_twin::get(list_of(obj), [](parm_emi_signal& s) { return s.m_sig_t->sortType; });
}
double parm_emi_signal::get_sort_order(void* obj) {
  return emi_twin::get(list_of(obj), [](parm_emi_signal& s) { return s.m_sig_t->sortOrder; });
}
double parm_emi_signal::get_meas_type(void* obj) {
  return emi_twin::get(list_of(obj), [](parm_emi_signal& s) { return s.m_sig_t->measType; });
}
double parm_emi_signal::get_search_condi(void* obj) {
  return emi_twin::get(list_of(obj), [](parm_emi_signal& s) { return s.m_sig_t->search.criteria; });
}
double parm_emi_signal::get_peak_num(void* obj) {
  return emi_twin::get(list_of(obj), [](parm_emi_signal& s) { return s.m_sig_t->search.peakNum; });
}
double parm_emi_signal::get_subrange_num(void* obj) {
  return emi_twin::get(list_of(obj), [](parm_emi_signal& s) { return s.m_sig_t->search.rangeNum; });
}

int parm_emi_signal::moveToSignal(void* obj, double n, std::string* out) {
  auto* s = static_cast<parm_emi_signal*>(obj);
  if (!s) return -1;
  const int64_t v = parm_clamp::to_int<int64_t>(n);
  // Negative numbers become 0, which move_to_sig() raises to 1 and reports as clamped; very large
  // ones are held to 32 bits and then cut to the entry count.
  return s->move_to_sig(v < 0 ? 0 : (v > 0xffffffffLL ? 0xffffffffu : static_cast<uint32_t>(v)), out);
}
int parm_emi_signal::setPeakNum(void* obj, double n, std::string* out) {
  auto* s = static_cast<parm_emi_signal*>(obj);
  return s ? s->set_pk_num(parm_clamp::to_int<int>(n), out) : -1;
}
int parm_emi_signal::setSubrangeNum(void* obj, double n, std::string* out) {
  auto* s = static_cast<parm_emi_signal*>(obj);
  return s ? s->set_subrange_Num(parm_clamp::to_int<int>(n), out) : -1;
}
int parm_emi_signal::OnKey_peakNum(void* obj, uint32_t key) {
  auto* s = static_cast<parm_emi_signal*>(obj);
  if (!s) return -1;
  int n = parm_meas::avgnum_dirkey_rule(s->m_sig_t->search.peakNum, key);
  // A key step down to 0 is turned into 1 beforehand, so stopping at the lower end is not returned
  // as a clamped value.
  return s->set_pk_num(n == 0 ? 1 : n);
}
int parm_emi_signal::OnKey_subrangeNum(void* obj, uint32_t key) {
  auto* s = static_cast<parm_emi_signal*>(obj);
  if (!s) return -1;
  int n = parm_meas::avgnum_dirkey_rule(s->m_sig_t->search.rangeNum, key);
  return s->set_subrange_Num(n == 0 ? 1 : n);
}

// ---- settings record ---------------------------------------------------------------------------------

void parm_emi_signal::variable_default(parm_emi_signal_t* rec) {
  if (!rec) return;
  rec->curIndex = 0;
  rec->desSig = 0;
  rec->sortType = SORT_FREQ;
  rec->sortOrder = ASCENT;
  rec->search.criteria = SEARCH_PEAK;
  rec->search.peakNum = 25;
  rec->search.rangeNum = 25;
  rec->markType = MARK_SIG;
  rec->delType = DEL_SIG;
  rec->measType = EMI_CUR_SIG;
}

// Forces values from a file or preset into the ranges the setters allow. The fields are unsigned,
// so the lower end needs only a test for 0. The index is held to 1000 and not to the entry count,
// so readers still compare it with the list.
void parm_emi_signal::variable_check(parm_emi_signal_t* rec) {
  if (!rec) return;
  if (rec->curIndex > 1000) rec->curIndex = 0;
  if (rec->measType > 2) rec->measType = 2;
  if (rec->sortType > 6) rec->sortType = 6;
  if (rec->sortOrder > 1) rec->sortOrder = 1;
  if (rec->search.criteria > 2) rec->search.criteria = 2;
  if (rec->search.peakNum == 0) rec->search.peakNum = 1;
  if (rec->search.peakNum > 50) rec->search.peakNum = 50;
  if (rec->search.rangeNum == 0) rec->search.rangeNum = 1;
  if (rec->search.rangeNum > 50) rec->search.rangeNum = 50;
}

// Writes seven settings and stops at the first that fails. desSig, markType and delType are not
// among them, so load_state() leaves those three untouched.
int parm_emi_signal::save_state(FILE* fp, const parm_emi_signal_t* rec) {
  using save_ops::save_key_var;
  if (save_key_var(fp, "signal_idx:", rec->curIndex) || save_key_var(fp, "signal_meas_type:", rec->measType) ||
      save_key_var(fp, "signal_sort_type:", rec->sortType) || save_key_var(fp, "signal_sort_order:", rec->sortOrder) ||
      save_key_var(fp, "signal_search_type:", rec->search.criteria) ||
      save_key_var(fp, "signal_search_peak:", rec->search.peakNum) ||
      save_key_var(fp, "signal_search_range:", rec->search.rangeNum))
    return -5;
  return 0;
}

// Each value goes into rec as soon as its key is read, so with a missing key the ones before it
// are already replaced when -5 is returned.
int parm_emi_signal::load_state(const char* buff, size_t size, parm_emi_signal_t* rec) {
  using save_ops::load_key_varx;
  if (load_key_varx(buff, size, "signal_idx:", rec->curIndex) ||
      load_key_varx(buff, size, "signal_meas_type:", rec->measType) ||
      load_key_varx(buff, size, "signal_sort_type:", rec->sortType) ||
      load_key_varx(buff, size, "signal_sort_order:", rec->sortOrder) ||
      load_key_varx(buff, size, "signal_search_type:", rec->search.criteria) ||
      load_key_varx(buff, size, "signal_search_peak:", rec->search.peakNum) ||
      load_key_varx(buff, size, "signal_search_range:", rec->search.rangeNum))
    return -5;
  // The values come straight from the text, so they are forced into range before anyone uses them
  // as an index or a count.
  variable_check(rec);
  return 0;
}
