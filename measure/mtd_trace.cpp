// Trace processing: stream points to powers, powers to dBm traces, with sweep counting, interpolation of
// short streams, max/min hold, averaging over the last N sweeps and trace math.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "measure/mtd_meas.h"
#include "method/math/db.h"

const char* const trace_math_keyword[TRACE_MATH_NUM] = {"OFF", "PDIFference", "PSUM", "LDIFference", "LOFFset"};

namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr size_t POOL_ROWS_PER_TRACE = MTD_AVG_NUM_MAX;
constexpr size_t POOL_ROW_BYTES = sizeof(amp_t) * MTD_TRACE_PTS_MAX;
// Each trace's rows start on a boundary of 64 KiB, so that a trace's pages can be handed back alone.
constexpr size_t POOL_ALIGN = 64 * 1024;
constexpr size_t POOL_TRACE_BYTES = (POOL_ROW_BYTES * POOL_ROWS_PER_TRACE + POOL_ALIGN - 1) / POOL_ALIGN * POOL_ALIGN;

// Trace points from `first` that a write of n points may touch.
uint32_t room(uint32_t first, uint32_t n) {
  if (first >= MTD_TRACE_PTS_MAX) return 0;
  return std::min(n, MTD_TRACE_PTS_MAX - first);
}

constexpr uint32_t RECORD_FLOATS = sizeof(sample_data_t) / sizeof(float);

// The float of the point record that a detector reader returns as it is, or -1 for a reader that
// computes its value. Two probe records tell which slot it reads: every slot holds a different value,
// the slots rise in one probe and fall in the other, and each slot's sign differs between the two, so
// that a reader taking the greater or smaller of two slots, a magnitude or a scaled value matches no
// slot in both. The stream loop then reads that slot itself instead of calling the reader per point.
int32_t reader_slot(sample_getter_t get) {
  static constexpr float A[RECORD_FLOATS] = {-8, -6, -4, -2, 1, 3, 5, 7};
  static constexpr float B[RECORD_FLOATS] = {8.5f, 6.25f, 4.75f, 2.5f, -1.25f, -3.5f, -5.75f, -7.25f};
  sample_data_t a, b;
  std::memcpy(&a, A, sizeof a);
  std::memcpy(&b, B, sizeof b);
  const float va = get(a), vb = get(b);
  for (uint32_t k = 0; k < RECORD_FLOATS; ++k)
    if (va == A[k] && vb == B[k]) return int32_t(k);
  return -1;
}

// One detector value of each of n point records into out.
void read_values(const sample_data_t* src, uint32_t n, sample_getter_t get, float* out) {
  const int32_t slot = reader_slot(get);
  if (slot < 0) {
    for (uint32_t i = 0; i < n; ++i) out[i] = get(src[i]);
    return;
  }
  const char* p = reinterpret_cast<const char*>(src) + sizeof(float) * uint32_t(slot);
  for (uint32_t i = 0; i < n; ++i) std::memcpy(&out[i], p + sizeof(sample_data_t) * i, sizeof(float));
}

// The values a read delivered (the n records just before the stream's write position), interpolated
// onto the trace's grid when the stream is shorter than the trace. `first` tells whether this trace
// moves the shared interpolation position; ins and pt_ins are that position (direct or averaged
// traces). The number of values in buf, or -22.
int32_t stream_values(std::vector<float>& buf, bool first, fpga_frame_t* f, uint32_t n, sample_getter_t get,
                      uint32_t& ins, uint32_t& pt_ins) {
  if (f->stream.data == nullptr || n > f->stream.pt_idx || n > f->stream.cap_num) return -22;
  size_t cap = std::max<size_t>(n, f->status.insert ? f->stream.pt_num : 0) + 1;
  if (buf.size() < cap) buf.resize(cap);
  const sample_data_t* src = f->stream.data + (f->stream.pt_idx - n);
  read_values(src, n, get, buf.data());
  if (!f->status.insert) {
    f->pt_update_idx = f->stream.pt_idx;
    return int32_t(n);
  }
  if (first) ins = pt_ins;
  int32_t m = mtd_meas::trace_insert_update(buf.data(), ins, f->vaild_pts, f->stream.pt_num, n);
  if (m < 0) return -22;
  m = std::min<int32_t>(m, int32_t(f->stream.pt_num));
  if (first) {
    pt_ins += uint32_t(m);
    f->pt_update_idx = pt_ins;
  }
  return m;
}

// Enters one sweep's start into trace t's averaging count; the entries the average spans (k), or 0.
uint32_t avg_enter(uint32_t t, trace_frame_t* w) {
  uint32_t N = std::min(w->info.avg_hold_num, MTD_AVG_NUM_MAX);
  if (w->info.status.pt_idx == 0) {
    if (w->avg_cnt[t] <= N) w->avg_cnt[t] += 1;
    if (w->avg_cnt[t] == 1) w->avg_pool.restart(t);
    // The window is full: the oldest sweep drops out for the points this sweep writes.
    if (w->avg_cnt[t] > N && N > 0) w->avg_pool.rotate(t, N);
  }
  return std::min(w->avg_cnt[t], N);
}

// Stores n new values (from trace point p0) as the newest of the k entries of trace t's pool.
void avg_put(uint32_t t, trace_frame_t* w, uint32_t k, uint32_t p0, const float* v, uint32_t n) {
  uint32_t N = std::min(w->info.avg_hold_num, MTD_AVG_NUM_MAX);
  std::memcpy(w->avg_pool.row(t, k - 1, N) + p0, v, sizeof(float) * n);
}

// Leaves the mean of the k entries of trace t's pool in avg_sum, for n points from p0. Row by row over the
// whole range, so that each row is one long stream for the prefetcher.
void avg_mean(uint32_t t, trace_frame_t* w, uint32_t k, uint32_t p0, uint32_t n) {
  uint32_t N = std::min(w->info.avg_hold_num, MTD_AVG_NUM_MAX);
  double* s = &w->avg_sum[t][p0];
  const amp_t* r0 = w->avg_pool.row(t, 0, N) + p0;
  for (uint32_t i = 0; i < n; ++i) s[i] = r0[i];
  for (uint32_t j = 1; j < k; ++j) {
    const amp_t* r = w->avg_pool.row(t, j, N) + p0;
    for (uint32_t i = 0; i < n; ++i) s[i] += r[i];
  }
  if (k > 1)
    for (uint32_t i = 0; i < n; ++i) s[i] /= k;
}

// Stores n new values as the newest entry of trace t's pool and leaves the mean of the k entries in avg_sum.
void avg_store(uint32_t t, trace_frame_t* w, uint32_t k, uint32_t p0, const float* v, uint32_t n) {
  avg_put(t, w, k, p0, v, n);
  avg_mean(t, w, k, p0, n);
}

// The power in watts of an RMS voltage, with per_ohm the input impedance's inverse.
inline amp_t watts(float v, double per_ohm) { return amp_t(double(v) * v * per_ohm); }

// The powers in watts of n RMS voltages at the input impedance of the frame's settings, in place.
void volts_to_watts(const trace_frame_t* w, float* v, uint32_t n) {
  const double per_ohm = 1.0 / w->info.set.load_ohm();
  for (uint32_t i = 0; i < n; ++i) v[i] = watts(v[i], per_ohm);
}

// Levels in dBm with the calibration offsets taken off and the corrections added (either may be null),
// of the n powers from index first.
void to_dbm(const amp_t* p, amp_t* d, const float* cal, const amp_t* corr, size_t first, size_t n) {
  mat::db::from_watt(p + first, d + first, n);
  if (cal != nullptr)
    for (size_t i = first; i < first + n; ++i) d[i] -= cal[i];
  if (corr != nullptr)
    for (size_t i = first; i < first + n; ++i) d[i] += corr[i];
}

// Keeps in dst those of the n new values v that the hold takes: every one, the greater or the smaller.
// Written as selects so that the loops vectorise.
void hold(cmp_type_t cmp, const float* v, float* dst, uint32_t n) {
  switch (cmp) {
    case CMP_GREATER:
      for (uint32_t i = 0; i < n; ++i) dst[i] = v[i] > dst[i] ? v[i] : dst[i];
      break;
    case CMP_SMALLER:
      for (uint32_t i = 0; i < n; ++i) dst[i] = v[i] < dst[i] ? v[i] : dst[i];
      break;
    default:
      std::memcpy(dst, v, sizeof(float) * n);
      break;
  }
}

// The trace math function of n point pairs a, b (levels in dBm, offset in dB) into out.
void math_values(trace_math_t fn, const float* a, const float* b, double offset, float* out, uint32_t n) {
  switch (fn) {
    case TRACE_MATH_PDIFF:
      mat::db::power_diff(a, b, out, n);
      break;
    case TRACE_MATH_PSUM:
      mat::db::power_sum(a, b, out, n);
      break;
    case TRACE_MATH_LDIFF:
      for (uint32_t i = 0; i < n; ++i) out[i] = float((a[i] + offset) - b[i]);
      break;
    case TRACE_MATH_LOFS:
      for (uint32_t i = 0; i < n; ++i) out[i] = float(a[i] + offset);
      break;
    default:
      std::memcpy(out, a, sizeof(float) * n);
      break;
  }
}

thread_local std::vector<float> value_buf;

}  // namespace

// ---- the averaging pool ----------------------------------------------------------------------------

avg_pool_t::avg_pool_t() {
  bytes = POOL_TRACE_BYTES * MTD_TRACE_NUM;
  // Reserved, not committed: the system hands out pages as averaging first writes them.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  base = p == MAP_FAILED ? nullptr : static_cast<amp_t*>(p);
}

avg_pool_t::~avg_pool_t() {
  if (base != nullptr) munmap(base, bytes);
}

amp_t* avg_pool_t::row(uint32_t t, uint32_t j, uint32_t n) const {
  uint32_t phys = n ? (head[t] + j) % n : 0;
  return reinterpret_cast<amp_t*>(reinterpret_cast<char*>(base) + POOL_TRACE_BYTES * t) +
         size_t(phys) * MTD_TRACE_PTS_MAX;
}

void avg_pool_t::release(uint32_t t) {
  head[t] = 0;
  if (base == nullptr || t >= MTD_TRACE_NUM) return;
  // Private anonymous pages read as zero again after this, and no longer count as resident.
  madvise(reinterpret_cast<char*>(base) + POOL_TRACE_BYTES * t, POOL_TRACE_BYTES, MADV_DONTNEED);
}

size_t avg_pool_t::resident() const {
  if (base == nullptr) return 0;
  long page = sysconf(_SC_PAGESIZE);
  size_t pages = (bytes + size_t(page) - 1) / size_t(page);
  std::vector<unsigned char> vec(pages);
  if (mincore(base, bytes, vec.data()) != 0) return 0;
  size_t n = 0;
  for (unsigned char c : vec) n += c & 1;
  return n * size_t(page);
}

// ---- frame counting and reset ----------------------------------------------------------------------

void mtd_meas::trace_frame_reset(trace_frame_t* w, bool clear) {
  if (w == nullptr) return;
  w->info.status.pt_idx = 0;
  w->info.status.firstFrame = true;
  w->info.status.normalized = false;
  w->info.avg_hold_cnt = 0;
  w->fpga_frame_idx = 0;
  std::memset(w->amp_watt, 0, sizeof(w->amp_watt));
  if (clear) {
    std::fill(std::begin(w->trace[0].buff), std::end(w->trace[0].buff), NEG_INF);
    for (uint32_t t = 1; t < MTD_TRACE_NUM; ++t)
      std::memcpy(w->trace[t].buff, w->trace[0].buff, sizeof(w->trace[t].buff));
  }
  // The pools keep their stale rows: with the count at 0 they are never read.
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) {
    w->avg_cnt[t] = 0;
    w->avg_pool.restart(t);
  }
}

void mtd_meas::trace_frame_avg_reset(uint32_t t, trace_frame_t* w) {
  if (w == nullptr || t >= MTD_TRACE_NUM) return;
  w->avg_pool.release(t);
  std::memset(w->avg_sum[t], 0, sizeof(w->avg_sum[t]));
  w->avg_cnt[t] = 0;
}

bool mtd_meas::trace_frame_count(fpga_frame_t* f, trace_frame_t* w) {
  if (f == nullptr || w == nullptr || !f->stream.completed) return false;
  bool complete = false;
  uint32_t cnt = w->info.avg_hold_cnt;
  w->fpga_frame_idx += 1;
  if (w->fpga_frame_idx >= w->fpga_frame_num) {
    w->frameComplete = true;
    w->fpga_frame_idx = 0;
    w->info.status.pt_idx = 0;
    complete = true;
    if (w->info.avg_hold_active) {
      cnt = std::min(cnt + 1, w->info.avg_hold_num);
      complete = cnt >= w->info.avg_hold_num;
      if (complete && w->info.avg_hold_mode == 1) {
        trace_frame_reset(w, false);
        cnt = 0;
      }
    }
    w->info.status.time = f->status.time;
  }
  w->info.avg_hold_cnt = cnt;
  w->info.status.firstFrame = false;
  w->signalComplete = complete;
  return complete;
}

// ---- interpolation ---------------------------------------------------------------------------------

int32_t mtd_meas::trace_insert_update(float* b, uint32_t q, uint32_t valid, uint32_t real, uint32_t n) {
  if (b == nullptr) return -22;
  if (valid == 1) {
    float v = b[0];
    std::fill(b, b + real, v);
    return int32_t(real);
  }
  if (n == 0) return -22;

  // The inputs, behind the first one standing in for the previous read's last sample.
  thread_local std::vector<float> in;
  in.clear();
  size_t cur = 0;
  if (q > 0) {
    in.push_back(b[0]);
    cur = 1;
  }
  in.insert(in.end(), b, b + n);

  uint64_t v = valid ? valid - 1 : 0;
  uint64_t r = real ? real - 1 : 0;
  if (!(v > 0 && r > 0 && v < r && q < real)) return int32_t(n);

  // Output k takes a new sample where the sample index floor(v * k / r) moves on.
  auto takes = [&](uint64_t k) { return k == 0 || (v * k / r) - (v * (k - 1) / r) == 1; };
  uint64_t k = q;
  uint64_t count = n;
  bool linked = true;  // the first point between samples looks up its neighbours
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  float val = in[0];
  size_t out = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (takes(k)) {
      val = cur < in.size() ? in[cur] : val;
      ++cur;
      linked = true;
    } else {
      x0 = double(k) - 1;
      if (linked) {
        uint64_t j = k;
        while (j < real && !takes(j)) ++j;
        x1 = double(j);
        y0 = cur > 0 && cur - 1 < in.size() ? in[cur - 1] : val;
        y1 = cur < in.size() ? in[cur] : y0;
        linked = false;
      } else {
        y0 = val;
      }
      if (x0 - x1 < -1e-6) val = float(y0 * (double(k) - x1) / (x0 - x1) + y1 * (double(k) - x0) / (x1 - x0));
      ++count;
    }
    ++k;
    if (double(k) > double(real) + 1e-6) return int32_t(real);
    b[out++] = val;
  }
  return int32_t(count);
}

// ---- trace updates ---------------------------------------------------------------------------------

int32_t mtd_meas::trace_direct_update_from_fpga(uint32_t t, uint32_t first, trace_frame_t* w, fpga_frame_t* f,
                                                uint32_t n, sample_getter_t get, cmp_type_t cmp) {
  if (n == 0 || get == nullptr || w == nullptr || f == nullptr || t >= MTD_TRACE_NUM) return -22;
  int32_t m = stream_values(value_buf, t == first, f, n, get, f->dit_insert, f->pt_dit_insert);
  if (m < 0) return m;
  uint32_t p0 = w->info.status.pt_idx;
  uint32_t cnt = room(p0, uint32_t(m));
  volts_to_watts(w, value_buf.data(), cnt);
  hold(cmp, value_buf.data(), w->amp_watt[t] + p0, cnt);
  return m;
}

int32_t mtd_meas::trace_avg_update_from_fpga(uint32_t t, uint32_t first, trace_frame_t* w, fpga_frame_t* f,
                                             uint32_t n, sample_getter_t get) {
  if (n == 0 || w == nullptr || f == nullptr || t >= MTD_TRACE_NUM) return -22;
  uint32_t k = avg_enter(t, w);
  if (k == 0 || get == nullptr) return -22;
  int32_t m = stream_values(value_buf, t == first, f, n, get, f->avg_insert, f->pt_avg_insert);
  if (m < 0) return m;
  uint32_t p0 = w->info.status.pt_idx;
  uint32_t cnt = room(p0, uint32_t(m));
  volts_to_watts(w, value_buf.data(), cnt);
  avg_store(t, w, k, p0, value_buf.data(), cnt);
  for (uint32_t i = 0; i < cnt; ++i) w->amp_watt[t][p0 + i] = amp_t(w->avg_sum[t][p0 + i]);
  return m;
}

int32_t mtd_meas::trace_math_update(uint32_t t, trace_frame_t* w, uint32_t a, uint32_t b, double offset,
                                    uint32_t n, trace_math_t fn, cmp_type_t cmp) {
  if (n == 0 || w == nullptr || t >= MTD_TRACE_NUM || a >= MTD_TRACE_NUM || b >= MTD_TRACE_NUM) return -22;
  if (fn == TRACE_MATH_OFF || fn >= TRACE_MATH_NUM) return 0;
  uint32_t p0 = w->info.status.pt_idx;
  uint32_t cnt = room(p0, n);
  if (cnt == 0) return 0;
  if (value_buf.size() < cnt) value_buf.resize(cnt);
  math_values(fn, w->trace[a].buff + p0, w->trace[b].buff + p0, offset, value_buf.data(), cnt);
  hold(cmp, value_buf.data(), w->trace[t].buff + p0, cnt);
  return 0;
}

int32_t mtd_meas::trace_math_avg_update(uint32_t t, trace_frame_t* w, uint32_t a, uint32_t b, double offset,
                                        uint32_t n, trace_math_t fn) {
  if (n == 0 || w == nullptr || t >= MTD_TRACE_NUM || a >= MTD_TRACE_NUM || b >= MTD_TRACE_NUM) return -22;
  uint32_t k = avg_enter(t, w);
  if (k == 0) return -22;
  if (fn == TRACE_MATH_OFF || fn >= TRACE_MATH_NUM) return 0;
  uint32_t p0 = w->info.status.pt_idx;
  uint32_t cnt = room(p0, n);
  if (cnt == 0) return 0;
  if (value_buf.size() < cnt) value_buf.resize(cnt);
  math_values(fn, w->trace[a].buff + p0, w->trace[b].buff + p0, offset, value_buf.data(), cnt);
  avg_store(t, w, k, p0, value_buf.data(), cnt);
  for (uint32_t i = 0; i < cnt; ++i) w->trace[t].buff[p0 + i] = float(w->avg_sum[t][p0 + i]);
  return 0;
}

void mtd_meas::trace_amplitude_conver(mtd_info_t info, const amp_t* p, amp_t* d, int32_t first, int32_t n) {
  if (p == nullptr || d == nullptr || first < 0 || n < 0) return;
  uint32_t pts = std::min(info.set.sweep.points, MTD_TRACE_PTS_MAX);
  if (uint64_t(first) + uint64_t(n) > pts) return;
  to_dbm(p, d, get_calData(), get_corrData(), size_t(first), size_t(n));
}

// Points per stretch of the single read: the stretch of the stream records (16 KiB) and the powers of
// every detector read stay in the first-level cache through all the steps.
constexpr uint32_t STRETCH = 512;

void mtd_meas::traces_update_from_fpga(trace_frame_t* w, fpga_frame_t* f, uint32_t n, const trace_update_t* jobs,
                                       uint32_t count, int32_t* res) {
  if (jobs == nullptr || res == nullptr) return;
  if (f != nullptr && f->status.insert) {
    // Interpolated streams keep their shared insertion positions in the per-trace calls.
    int32_t first_dir = -1, first_avg = -1;
    for (uint32_t j = 0; j < count; ++j) {
      const trace_update_t& u = jobs[j];
      int32_t& first = u.avg ? first_avg : first_dir;
      if (first < 0) first = int32_t(u.t);
      res[j] = u.avg ? trace_avg_update_from_fpga(u.t, uint32_t(first), w, f, n, u.get)
                     : trace_direct_update_from_fpga(u.t, uint32_t(first), w, f, n, u.get, u.cmp);
      if (res[j] > 0)
        trace_amplitude_conver(w->info, w->amp_watt[u.t], w->trace[u.t].buff, int32_t(w->info.status.pt_idx),
                               std::min<int32_t>(res[j], int32_t(w->info.set.sweep.points) -
                                                             int32_t(w->info.status.pt_idx)));
    }
    return;
  }

  // The checks and the averaging counts of the per-trace calls, in the same order.
  uint32_t k[MTD_TRACE_NUM] = {};  // entries each averaged job's mean spans
  bool ok[MTD_TRACE_NUM] = {};
  const bool stream_ok = f != nullptr && f->stream.data != nullptr && n <= f->stream.pt_idx && n <= f->stream.cap_num;
  bool any = false;
  count = std::min<uint32_t>(count, MTD_TRACE_NUM);
  for (uint32_t j = 0; j < count; ++j) {
    const trace_update_t& u = jobs[j];
    res[j] = -22;
    if (n == 0 || w == nullptr || f == nullptr || u.t >= MTD_TRACE_NUM) continue;
    if (u.avg) {
      k[j] = avg_enter(u.t, w);
      if (k[j] == 0) continue;
    }
    if (u.get == nullptr || !stream_ok) continue;
    ok[j] = any = true;
    res[j] = int32_t(n);
  }
  if (!any) return;
  f->pt_update_idx = f->stream.pt_idx;

  // The distinct detectors, each read once per record, and the slot of the record each one returns.
  sample_getter_t gets[MTD_TRACE_NUM];
  int32_t slots[MTD_TRACE_NUM];
  uint32_t src_of[MTD_TRACE_NUM] = {};
  uint32_t ngets = 0;
  for (uint32_t j = 0; j < count; ++j) {
    if (!ok[j]) continue;
    uint32_t g = 0;
    while (g < ngets && gets[g] != jobs[j].get) ++g;
    if (g == ngets) {
      gets[g] = jobs[j].get;
      slots[g] = reader_slot(jobs[j].get);
      ++ngets;
    }
    src_of[j] = g;
  }

  const uint32_t p0 = w->info.status.pt_idx;
  const uint32_t cnt = room(p0, n);
  // The points the conversion covers, as the per-trace form converts them.
  const uint32_t pts = std::min(w->info.set.sweep.points, MTD_TRACE_PTS_MAX);
  const int64_t conv_n = std::min<int64_t>(n, int64_t(w->info.set.sweep.points) - int64_t(p0));
  const uint32_t conv_end = conv_n >= 0 && int64_t(p0) + conv_n <= int64_t(pts) ? p0 + uint32_t(conv_n) : p0;
  const float* cal = get_calData();
  const amp_t* corr = get_corrData();
  const double per_ohm = 1.0 / w->info.set.load_ohm();
  const sample_data_t* src = f->stream.data + (f->stream.pt_idx - n);

  alignas(64) float pw[MTD_TRACE_NUM][STRETCH];
  for (uint32_t b = 0; b < cnt; b += STRETCH) {
    const uint32_t len = std::min(STRETCH, cnt - b);
    const sample_data_t* rec = src + b;
    // The stream was written by the device and is met for the first time here: ask for the next stretch
    // while this one is worked through.
    if (b + STRETCH < cnt) {
      const char* next = reinterpret_cast<const char*>(rec + STRETCH);
      const size_t bytes = sizeof(sample_data_t) * std::min(STRETCH, cnt - b - STRETCH);
      for (size_t o = 0; o < bytes; o += 64) __builtin_prefetch(next + o);
    }
    for (uint32_t g = 0; g < ngets; ++g) {
      float* out = pw[g];
      if (slots[g] < 0) {
        for (uint32_t i = 0; i < len; ++i) out[i] = gets[g](rec[i]);
      } else {
        const char* at = reinterpret_cast<const char*>(rec) + sizeof(float) * uint32_t(slots[g]);
        for (uint32_t i = 0; i < len; ++i) std::memcpy(&out[i], at + sizeof(sample_data_t) * i, sizeof(float));
      }
      // Apart from the reads, so that both loops vectorise.
      for (uint32_t i = 0; i < len; ++i) out[i] = watts(out[i], per_ohm);
    }
    const uint32_t at = p0 + b;
    for (uint32_t j = 0; j < count; ++j) {
      if (!ok[j]) continue;
      const uint32_t t = jobs[j].t;
      if (jobs[j].avg) {
        avg_put(t, w, k[j], at, pw[src_of[j]], len);  // averaged below, over the whole range
        continue;
      }
      hold(jobs[j].cmp, pw[src_of[j]], w->amp_watt[t] + at, len);
      if (at < conv_end) to_dbm(w->amp_watt[t], w->trace[t].buff, cal, corr, at, std::min(len, conv_end - at));
    }
  }
  for (uint32_t j = 0; j < count; ++j) {
    if (!ok[j] || !jobs[j].avg) continue;
    const uint32_t t = jobs[j].t;
    avg_mean(t, w, k[j], p0, cnt);
    const double* s = &w->avg_sum[t][p0];
    amp_t* pw_t = w->amp_watt[t] + p0;
    for (uint32_t i = 0; i < cnt; ++i) pw_t[i] = amp_t(s[i]);
    if (conv_end > p0) to_dbm(w->amp_watt[t], w->trace[t].buff, cal, corr, p0, conv_end - p0);
  }
}
