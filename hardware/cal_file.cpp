// The calibration data object: construction, table upkeep and the lookups the acquisition code makes.
#include "hardware/cal_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hardware/cal_num.h"
#include "method/diag.h"
#include "method/fs.h"
#include "platform/platform.h"

using cal_num::hz;

// Set by the constructor and cleared by the destructor, so static code such as SaveTGCalToFlie can
// reach the live tables; it must be tested for null first.
CCalFile* CCalFile::cal_class = nullptr;

namespace {

constexpr uint16_t kBoard8G4 = 7484;
// Tables of a higher attenuation keep the points they were loaded with.
constexpr uint8_t kCompleteMaxAtt = 51;

// The entry of `items` with the given preamplifier state nearest to `att` (first on ties, search ends
// at an exact match), among those `usable` accepts; -1 when none qualifies.
template <class T, class Usable>
int nearest_att(const std::vector<T>& items, uint8_t att, bool preAmp, Usable usable) {
  int best = -1;
  int best_dist = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const T& it = items[i];
    if (it.preAmp != preAmp || !usable(it)) continue;
    int dist = std::abs(static_cast<int>(it.att) - static_cast<int>(att));
    if (best < 0 || dist < best_dist) {
      best = static_cast<int>(i);
      best_dist = dist;
    }
    // best_dist starts at 0, but entries that do not qualify have already left through continue,
    // so this test runs only once best is set.
    if (best_dist == 0) break;
  }
  return best;
}

}  // namespace

// The order matters: the channel tables are loaded first, then brought to the fine grid, then
// searched for band steps. rf_parts is still empty here, so every point carries band 0 and each
// parts_offset entry is just {0}. Real band steps need set_rf_parts, update_cal_rfpart and
// init_parts_offset, in that order. The loaders take the lock again, which works because it is
// recursive.
CCalFile::CCalFile(const char* sn, const char* pPath, const cal_rf_board* board) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (sn) pSN = sn;
  cal_class = this;

  load_channel_cal_from_file(pPath);
  complete_cal_data();
  init_parts_offset();

  load_TG_cal_from_file(manufacturer_file("TGcalfile.cal").c_str());

  const bool big = board && board->rf_board_code() == kBoard8G4;
  const std::string dir = plat::path(temp_comp_dir);
  const std::string low = dir + (big ? "/temp_7484L.cal" : "/temp_7436L.cal");
  const std::string high = dir + (big ? "/temp_7484H.cal" : "/temp_7436H.cal");
  load_temp_comp_form_file(low.c_str(), high.c_str());

  load_IF_BAND_coe_form_file(manufacturer_file("IF_BAND.coe").c_str());
}

CCalFile::~CCalFile() {
  // A later object may have replaced this one in cal_class; its pointer must survive.
  if (cal_class == this) cal_class = nullptr;
}

// The lock is recursive, so a thread holding it can still call the other members.
std::unique_lock<std::recursive_mutex> CCalFile::hold() const {
  return std::unique_lock<std::recursive_mutex>(lock_);
}

std::string CCalFile::manufacturer_file(const char* name) {
  return plat::path(manufacturer_dir) + "/" + name;
}

// ---- copies ----------------------------------------------------------------------------------------

CCalFile::calHead_t CCalFile::get_calHead() const {
  // The return value is copied before the guard is destroyed, so the caller gets a consistent
  // snapshot; the other getters of this group rely on the same order.
  std::lock_guard<std::recursive_mutex> g(lock_);
  return calHead;
}

CCalFile::calDataT_t CCalFile::get_calData() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return calData;
}

CCalFile::calDataT_t CCalFile::get_temp_comp(bool high) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return high ? higtTComp : lowTComp;
}

std::vector<CCalFile::freqCal_t> CCalFile::get_TG_cal() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return TGcalData;
}

std::vector<CCalFile::IF_gain_table_t> CCalFile::get_IF_gain_table() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return IF_GainData;
}

std::vector<CCalFile::freqCal_parts_offset_t> CCalFile::get_parts_offset() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return parts_offset;
}

CCalFile::IF_BAND_cal_t CCalFile::get_IF_BAND_coe() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return IF_BAND_coe;
}

// ---- RF front end ----------------------------------------------------------------------------------

void CCalFile::set_rf_parts(const std::vector<double>& parts) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Only stores the band edges. Points keep their old band numbers until update_cal_rfpart runs,
  // and parts_offset stays as it was until init_parts_offset runs.
  rf_parts = parts;
}

// Only the pointer is kept, so the vector must outlive its use here or be disconnected with null
// first.
void CCalFile::set_IF_band_table(std::vector<IF_band_table_t>* table) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  pIF_band_table = table;
}

CCalFile::IF_BAND_cal_t* CCalFile::get_IF_BAND_filter_coe() { return &IF_BAND_coe; }

// ---- tables ----------------------------------------------------------------------------------------

void CCalFile::SetCalPoint(std::vector<freqCal_t>& points, double freq, float value) {
  // Searching from the back places ascending input at the first comparison. With points at 100 and
  // 200 Hz, adding 150 passes 200, stops at 100 and inserts at index 1. An existing point keeps
  // its frequency and band and only changes its value; a new one gets band 0. An empty list, or a
  // frequency below all points, falls through to the insert at the front.
  const double key = hz(freq);
  for (size_t i = points.size(); i-- > 0;) {
    const double at = hz(points[i].freq);
    if (at == key) {
      points[i].diff = value;
      return;
    }
    if (at < key) {
      points.insert(points.begin() + static_cast<std::ptrdiff_t>(i) + 1, freqCal_t{freq, value, 0});
      return;
    }
  }
  points.insert(points.begin(), freqCal_t{freq, value, 0});
}

// The returned reference points into set.data, so a later call that appends a table can invalidate
// it; fetch it again for each setting. Any nonzero pre selects the preamplifier table.
std::vector<CCalFile::freqCal_t>& CCalFile::GetCalAtt(calDataT_t& set, uint8_t att, uint8_t pre) {
  const bool preAmp = pre != 0;
  for (size_t i = set.data.size(); i-- > 0;) {
    if (set.data[i].preAmp == preAmp && set.data[i].att == att) return set.data[i].freCal;
  }
  set.data.push_back(calData_t{preAmp, att, {}});
  return set.data.back().freCal;
}

// Attenuation is the only key for tables, so the two preamplifier states of one attenuation keep
// their relative order through the stable sort. The points must be ascending for the forward-only
// band search in update_caldata_rfpart.
void CCalFile::SortData(calDataT_t& set) {
  for (auto& t : set.data) std::stable_sort(t.freCal.begin(), t.freCal.end(), freqCmp);
  std::stable_sort(set.data.begin(), set.data.end(), AttCmp);
}

int CCalFile::find_cal_data_index(const std::vector<calData_t>& tables, uint8_t att, bool preAmp) {
  return nearest_att(tables, att, preAmp, [](const calData_t& t) { return !t.freCal.empty(); });
}

// For each attenuation and preamplifier state, the first matching table is the coarse one and the
// last attenuation-0 table the fine one. A table with at least as many points as the fine one is
// left alone. The pointers into tables stay valid because only the inner point lists grow.
void CCalFile::complete_cal_data() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto& tables = calData.data;
  for (int a = 1; a <= kCompleteMaxAtt; ++a) {
    for (bool p : {false, true}) {
      calData_t* coarse = nullptr;
      calData_t* fine = nullptr;
      for (auto& t : tables) {
        if (t.preAmp != p) continue;
        if (!coarse && t.att == a) coarse = &t;
        if (t.att == 0) fine = &t;
      }
      if (coarse && fine && coarse->freCal.size() < fine->freCal.size())
        complete_data_with_fine(fine->freCal, coarse->freCal);
    }
  }
}

namespace {

using point_t = CCalFile::freqCal_t;

// The walk over fine and coarse points for a coarse table whose first point lies at the first fine
// frequency; inserted points take their index from the fine table.
void complete_walk(const std::vector<point_t>& F, std::vector<point_t>& C) {
  // Example: fine values 1, 2, 3, 4 dB at 0, 10, 20, 30 Hz and coarse values 0.5 and 1.5 dB at 0
  // and 20 Hz. The fine-minus-coarse offsets are 0.5 and 1.5, so at 10 Hz the interpolated offset
  // is 1.0 and 2 - 1.0 = 1.0 dB is inserted. Behind the last coarse point the offset there is
  // held: 30 Hz gets 4 - 1.5 = 2.5 dB.
  size_t cA = 0, cB = 0, fA = 0, fB = 0;
  while (fB < F.size()) {
    if (cB >= C.size()) {
      const float o = C[cA].diff - F[fA].diff;
      for (size_t j = fB; j < F.size(); ++j) C.push_back(point_t{F[j].freq, F[j].diff + o, F[j].parti});
      return;
    }
    if (hz(F[fB].freq) == hz(C[cB].freq)) {
      cA = cB;
      fA = fB;
    } else {
      while (fB < F.size() && hz(F[fB].freq) < C[cB].freq) ++fB;
      // A coarse point above the last fine frequency runs fB off the end; pulling it back keeps
      // the reads below inside F, and the increment at the bottom then ends the walk.
      if (fB == F.size()) fB = F.size() - 1;
      const double oA = static_cast<double>(F[fA].diff) - C[cA].diff;
      const double oB = static_cast<double>(F[fB].diff) - C[cB].diff;
      const double df = F[fB].freq - F[fA].freq;
      const double s = df != 0.0 ? (oB - oA) / df : 0.0;
      const double b = oA - F[fA].freq * s;
      for (;;) {
        ++cA;
        ++fA;
        if (fA >= fB || fA > C.size()) break;
        const point_t& p = F[fA];
        // fA serves as the index in both tables because they are aligned up to this point. Each
        // insert shifts the current coarse point by one, hence the step of cB.
        C.insert(C.begin() + static_cast<std::ptrdiff_t>(fA),
                 point_t{p.freq, static_cast<float>(p.diff - (p.freq * s + b)), p.parti});
        ++cB;
      }
    }
    ++fB;
    ++cB;
  }
}

}  // namespace

void CCalFile::complete_data_with_fine(const std::vector<freqCal_t>& fine, std::vector<freqCal_t>& coarse) {
  if (coarse.empty()) {
    coarse = fine;
    return;
  }
  // A single point cannot give a slope, so the whole fine curve is shifted to pass through it.
  // Fine values 1.0 and 2.0 with a coarse 2.5 at the second frequency give 1.5 and 2.5. Without a
  // matching frequency the shift is 0.
  if (coarse.size() == 1) {
    float d = 0.0f;
    const freqCal_t c = coarse[0];
    for (const auto& p : fine) {
      if (hz(p.freq) == hz(c.freq)) {
        d = c.diff - p.diff;
        break;
      }
    }
    coarse = fine;
    for (auto& p : coarse) p.diff += d;
    return;
  }
  // The walk needs the coarse table to start on the fine grid. When it starts above the first fine
  // frequency, the part of the fine grid from that point on is used; a coarse table starting off the
  // grid is left as it is, so the result always stays sorted.
  size_t first = 0;
  while (first < fine.size() && hz(fine[first].freq) != hz(coarse[0].freq)) ++first;
  if (first == fine.size()) return;
  if (first == 0) {
    complete_walk(fine, coarse);
  } else {
    const std::vector<freqCal_t> tail(fine.begin() + static_cast<std::ptrdiff_t>(first), fine.end());
    complete_walk(tail, coarse);
  }
}

void CCalFile::update_caldata_rfpart(calDataT_t& set) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (rf_parts.empty()) return;
  const size_t n = rf_parts.size();
  for (auto& t : set.data) {
    // The band only moves forward within a table, so it restarts here for each one. With edges at
    // 1 and 3 GHz, a point at exactly 1 GHz gets band 0, 2 GHz gets band 1, and 4 GHz, above the
    // last edge, also gets the last band, 1.
    size_t band = 0;
    for (auto& p : t.freCal) {
      while (band < n && hz(p.freq) > hz(rf_parts[band])) ++band;
      p.parti = static_cast<int32_t>(band < n ? band : n - 1);
    }
  }
}

void CCalFile::update_cal_rfpart() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  update_caldata_rfpart(calData);
  update_caldata_rfpart(lowTComp);
  update_caldata_rfpart(higtTComp);
}

void CCalFile::init_parts_offset() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  parts_offset.clear();
  for (const auto& t : calData.data) {
    // Entry 0 is a fixed 0 because the first band has no step before it. Each further entry is the
    // previous value minus the value at the first point of the band: 1.0 dB followed by 1.4 dB
    // gives -0.4.
    freqCal_parts_offset_t o{t.preAmp, t.att, {0.0f}};
    int32_t k = 1;
    for (size_t j = 1; j < t.freCal.size(); ++j) {
      if (t.freCal[j].parti == k) {
        o.diff_offset.push_back(t.freCal[j - 1].diff - t.freCal[j].diff);
        ++k;
      }
    }
    parts_offset.push_back(std::move(o));
  }
}

std::vector<float> CCalFile::get_all_parts_offset(uint8_t att, bool preAmp) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const int i = nearest_att(parts_offset, att, preAmp,
                            [](const freqCal_parts_offset_t& o) { return !o.diff_offset.empty(); });
  if (i < 0) return {};
  return parts_offset[static_cast<size_t>(i)].diff_offset;
}

// ---- IF gain and IF bands --------------------------------------------------------------------------

void CCalFile::set_IF_gain_Table(const float* values, int start, int step, int count) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  IF_GainData.clear();
  if (!values) return;
  for (int i = 0; i < count; ++i) {
    const int set = start + i * step;
    float real = values[i];
    // Written as a negated comparison so that a NaN is replaced too. For a setting of 10 dB, 10.3
    // is kept and 11 becomes 10.
    if (!(std::fabs(static_cast<float>(set) - real) <= 0.5f)) {
      LOG_ERR("error IF gain cal data %d -> %f\r\n", set, real);
      real = static_cast<float>(set);
    }
    IF_GainData.push_back(IF_gain_table_t{set, real});
  }
}

float CCalFile::get_IF_gain_cal_data(int set_gain) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (const auto& e : IF_GainData) {
    if (e.set_gain == set_gain) return e.real_gain;
  }
  // A setting without a measured entry counts as exact.
  return static_cast<float>(set_gain);
}

float CCalFile::IF_offset_compensate(int64_t lo_offset, int64_t IF_freq, int32_t IF_index) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!pIF_band_table) return 0.0f;
  const IF_band_table_t* rec = nullptr;
  for (const auto& r : *pIF_band_table) {
    if (!r.table.empty() && cal_num::to_i64(r.IF_freq) == IF_freq &&
        static_cast<int64_t>(r.IF_index) == IF_index) {
      rec = &r;
      break;
    }
  }
  if (!rec) return 0.0f;
  const int64_t n = static_cast<int64_t>(rec->table.size());
  int64_t z = 0;
  // z is the entry for zero LO offset and j the one for lo_offset. With start_offset -1000, step
  // 100 and lo_offset 200, z is 10 - 1 = 9 and j is 12 - 1 = 11, so the result is table[11] -
  // table[9]. Both are clamped to the table, so offsets beyond its ends use the end entries.
  if (rec->start_offset + rec->IF_freq < static_cast<double>(IF_freq))
    z = cal_num::to_i64(std::round((0.0 - rec->start_offset) / rec->step)) - 1;
  z = std::min(std::max<int64_t>(z, 0), n - 1);
  int64_t j = cal_num::to_i64(std::round(static_cast<double>(lo_offset) - rec->start_offset) / rec->step) - 1;
  j = std::max<int64_t>(std::min(j, n - 1), 0);
  return rec->table[static_cast<size_t>(j)] - rec->table[static_cast<size_t>(z)];
}

// ---- tracking generator ----------------------------------------------------------------------------

namespace {

// The TG value at frequency f (whole hertz) between points P and Q.
float tg_between(const point_t& P, const point_t& Q, double f) {
  // The first pass of the caller gives the same point twice, which holds the first value below the
  // table; equal frequencies would divide by zero.
  if (&P == &Q || Q.freq == P.freq) return P.diff;
  return static_cast<float>(P.diff + (Q.diff - P.diff) * (f - P.freq) / (Q.freq - P.freq));
}

}  // namespace

uint32_t CCalFile::refresh_TG_cal_data(int64_t start, double step, uint32_t base_count, uint32_t& max_points,
                                       float* out) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const double span = step * (static_cast<double>(base_count) - 1.0);
  const size_t n = TGcalData.size();
  if (max_points == 0 || !out) {
    max_points = 0;
    return 1;
  }
  if (n <= 1) {
    out[0] = n == 0 ? 0.0f : TGcalData[0].diff;
    max_points = 1;
    return base_count + 1;
  }
  if (span < 1.0) {
    double best = 1e10;
    const point_t* near = &TGcalData[0];
    for (const auto& p : TGcalData) {
      const double d = std::fabs(std::trunc(p.freq) - static_cast<double>(start));
      // The points are expected in ascending order, so once the distance grows no later point can
      // be nearer.
      if (d > best) break;
      best = d;
      near = &p;
    }
    out[0] = near->diff;
    max_points = 1;
    return 1;
  }
  const uint32_t cap = max_points;
  const uint32_t c = std::min(base_count, cap);
  const double per = c > 1 ? span / (c - 1) / step : span / step;
  uint32_t r = static_cast<uint32_t>(std::max(1.0, std::min(std::round(per), 4294967294.0)));
  // Rounding down can leave the span uncovered. With span 1000, step 1 and room for 300 values,
  // per is 3.34 and r is 3, but 3 * 300 is below 1000, so r becomes 4 and M 250.
  if (static_cast<double>(r) * step * c < span) ++r;
  const double m_new = std::round(span / (step * r));
  uint32_t M = static_cast<uint32_t>(std::min<double>(std::max(m_new, 0.0), cap));

  double f = static_cast<double>(start);
  const point_t* P = &TGcalData[0];
  uint32_t i = 0;
  for (const auto& Q : TGcalData) {
    while (std::trunc(f) <= std::trunc(Q.freq)) {
      // Reached only when M is 0, since the check after the increment leaves the loop otherwise.
      if (i >= M) {
        LOG_ERR("cal index err, %d[%d]\r\n", static_cast<int>(i), static_cast<int>(M));
        break;
      }
      out[i] = tg_between(*P, Q, std::trunc(f));
      f += step * r;
      ++i;
      if (i >= M) break;
    }
    if (i >= M) break;
    P = &Q;
  }
  // A sweep running past the last TG point ends early, so the count can be below M.
  max_points = std::min(M, i);
  return r;
}

void CCalFile::EmptyCalData() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  (void)fs::delete_file(manufacturer_file("calfile.cal"));
  (void)fs::delete_file(manufacturer_file("IF_BAND.coe"));
  // Only the channel tables are emptied; the head and the coefficients already in memory stay.
  calData.data.clear();
}
