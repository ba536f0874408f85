/*
 * Writes a result as text, block by block, and reads the points of a trace file back. Each save
 * function wraps the caller's open file in its own writer_t, which remembers a failed write until
 * the function returns it, so the caller has to check each block and also opens and closes the
 * file. For reading, load_trace_head finds the point count and stops just after the "DATA" line,
 * and load_trace_values must continue from that position. The key texts link the two sides: a key
 * the reader looks for has to change in both places.
 */
#include "ui/spectrum/spec_result_file.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "method/diag.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/base/save_format.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_spectrum.h"

namespace spec_file {

namespace {

// The key writers skip an empty key or value (-22): only a failed write (-5) ends a file.
struct writer_t {
  // Borrowed from the caller: the writer neither flushes nor closes it, so an error that appears
  // at fclose is not in rc.
  FILE* fp;
  int rc = 0;
  // The failure sticks: a later successful write does not clear it, so a save function can write
  // all its lines and return rc at the end.
  void take(int r) {
    if (r == -5 && rc == 0) rc = -5;
  }
  void key(const char* k, const std::string& v) { take(save_ops::save_key_str(fp, k, v)); }
  template <typename T>
  void num(const char* k, T v) {
    take(save_ops::save_key_var(fp, k, v));
  }
  void text(const std::string& t) {
    // A short count from fwrite is a failure. The write is tried even when an earlier one failed;
    // a long loop has to test rc itself if it wants to stop.
    if (!t.empty() && std::fwrite(t.data(), 1, t.size(), fp) != t.size() && rc == 0) rc = -5;
  }
};

// Sub-text k of an item of the English SA module; a stored value beyond the list is written in decimal.
std::string en_sub(uint8_t unit, uint8_t item, int64_t k) {
  return lg_sub_name_file(lg_get_item(LG_MOD_SA, unit, item, lg_pach_en()), k);
}

// The attribute lets GCC and Clang check the arguments against the format text.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass measures, the second writes. "%d,%s" with 7 and "ab" measures 4,
// so the string gets 5 bytes for the closing zero and is then cut back to 4. An empty or failed
// result gives an empty string.
std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The first vsnprintf uses up its argument list, so the second pass needs a copy made
  // beforehand.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), fmt, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

uint32_t whole_hz(double hz) { return save_ops::detail::num_cast<uint32_t>(hz); }

bool zero_span(const mtd_info_t* info) {
  // Fractions of a hertz are dropped before comparing: 1000.2 and 1000.9 count as zero span, 999.9
  // and 1000.1 do not.
  return std::trunc(info->set.freq.start) == std::trunc(info->set.freq.stop);
}

}  // namespace

int save_header(FILE* fp, const char* title, uint8_t meas) {
  // The header is built in one piece and limited to 2047 characters; snprintf cuts anything beyond
  // that.
  char buf[2048] = {};
  const std::string mode = Mode::name(SA);
  const std::string name = en_sub(LG_SA_MEAS, 0, meas);
  std::snprintf(buf, sizeof buf, "%s\n%s,%s,%s\n%s\n%s\n", title, parm_base::model().c_str(),
                parm_base::version().c_str(), parm_base::SN().c_str(), mode.c_str(), name.c_str());
  writer_t w{fp};
  w.text(buf);
  return w.rc;
}

int save_mtd_info(FILE* fp, const mtd_info_t* info) {
  writer_t w{fp};
  const param_set_t& s = info->set;
  w.num("Start Frequency", s.freq.start);
  w.num("Stop Frequency", s.freq.stop);
  w.num("Ref Level", s.ampt.ref);
  w.key("PreAmp State", s.ampt.amp ? "On" : "Off");
  w.num("Attenuation", s.ampt.att);
  w.key("Sweep Time", parm_base::time_to_str(s.sweep.sw_time, 3));
  // Just the value 1 is named FFT; all other stored values are written as swept.
  w.key("Sweep Type", s.sweep.sw_type == 1 ? "FFT" : "Swept");
  // The name table wraps a value beyond it; such a value is written as it is stored.
  const uint8_t trig = info->trig.type;
  if (trig < TRIG_TYPE_NUM) {
    w.key("Trigger Source", parm_trigger::get_trig_type_str(trig));
  } else {
    LOG_WAR("trigger type %u has no name, the value is written\r\n", static_cast<unsigned>(trig));
    w.key("Trigger Source", std::to_string(trig));
  }
  w.num("Trigger Level", info->trig.level);
  w.key("Trigger Source", info->trig.fall_edge ? "Negtive" : "Positive");
  // load_mtd_info searches for exactly this key, so renaming it would make trace files unreadable.
  w.num("Number of Points", s.sweep.points);
  // Dashes stand for averaging or hold being inactive. While counting, 3 of 10 is written "3/10";
  // once the count reaches the target it becomes ">10".
  std::string avg = "---";
  if (info->avg_hold_active)
    avg = info->avg_hold_cnt < info->avg_hold_num
              ? std::to_string(info->avg_hold_cnt) + "/" + std::to_string(info->avg_hold_num)
              : ">" + std::to_string(info->avg_hold_num);
  w.key("Average times", avg);
  w.key("Average Type", en_sub(LG_SA_MEAS_SET, 1, s.det.avg_type));
  w.num("RBW", whole_hz(s.BW.rbw));
  w.num("VBW", whole_hz(s.BW.vbw));
  w.key("RBW Filter", s.BW.filter ? "FlatTop" : "Gaussian");
  return w.rc;
}

int save_trace_info(FILE* fp, const parm_trace_obj* trace, const trace_attr_sa_t* math) {
  writer_t w{fp};
  w.key("Trace Type", en_sub(LG_SA_TRACE, 1, trace->type));
  w.key("Trace Detector", en_sub(LG_SA_TRACE, 2, trace->det));
  if (math) {
    w.key("Trace Math", en_sub(LG_SA_TRACE, 5, math->func));
    // Operands are stored from 0 but written from 1, so a stored 0 becomes "Trace 1".
    w.key("Trace Operand 1", "Trace " + std::to_string(unsigned(math->operand1) + 1));
    w.key("Trace Operand 2", "Trace " + std::to_string(unsigned(math->operand2) + 1));
    w.num("Trace Operand Offset", math->offset);
  }
  return w.rc;
}

int save_trace_body(FILE* fp, const mtd_info_t* info, const float* vals) {
  writer_t w{fp};
  const bool zero = zero_span(info);
  w.key("X Axis Units", zero ? "s" : "Hz");
  w.key("Y Axis Units", "dBm");
  w.text("DATA\n");
  // The cap keeps the loop within the trace capacity; vals must hold at least this many values.
  const uint32_t points = std::min(info->set.sweep.points, MTD_TRACE_PTS_MAX);
  // Points span one interval fewer than their number: 1 MHz to 2 MHz in 1001 points gives steps of
  // 1000 Hz and ends exactly on 2 MHz. With one point or none, 1.0 avoids a division by zero.
  const double n = points > 1 ? double(points - 1) : 1.0;
  const double step = zero ? info->set.sweep.sw_time / n : (info->set.freq.stop - info->set.freq.start) / n;
  // The frequency offset moves the whole axis and so enters the start alone; the step is
  // unaffected. Time always begins at 0.
  const double x0 = zero ? 0.0 : info->set.freq.start + info->set.freq.offset;
  char line[128];
  // Each x is computed from the index instead of by adding steps, so rounding errors do not build
  // up. The loop ends at the first failed write.
  for (uint32_t i = 0; i < points && w.rc == 0; i++) {
    const int len = std::snprintf(line, sizeof line, "%lf, %lf\n", x0 + i * step, double(vals[i]));
    // A value too large for the line is written whole.
    w.text(len > 0 && size_t(len) < sizeof line ? std::string(line, size_t(len))
                                                 : format("%lf, %lf\n", x0 + i * step, double(vals[i])));
  }
  return w.rc;
}

int save_marker_body(FILE* fp, const marker_row_t* rows, int count) {
  writer_t w{fp};
  w.text("Result Type,Marker Table\n\n");
  w.text("DATA\n");
  w.text("MKR,MODE,TRACE,SCL,X,Y,FUNCTION,FUNCTION WIDTH,FUNCTION VALUE\n");
  // Rows are written whole, however long their texts.
  for (int i = 0; i < count; i++) {
    const marker_row_t& r = rows[i];
    w.text(format("%d,%s,%d,%s,%s,%s,%s,%s,%s\n", r.number, r.mode.c_str(), r.trace, r.scale.c_str(), r.x.c_str(),
                  r.y.c_str(), r.func.c_str(), r.width.c_str(), r.value.c_str()));
  }
  return w.rc;
}

int save_peak_body(FILE* fp, const mtd_peak_t* peaks) {
  writer_t w{fp};
  w.text("Result Type,Peak Table\n");
  w.text("DATA\n");
  w.text("Peak,Frequency,Amplitude\n");
  // The whole table is written, MTD_PEAK_NUM rows, numbered from 1.
  for (uint32_t i = 0; i < MTD_PEAK_NUM; i++)
    w.text(format("%d,%e,%f\n", int(i + 1), peaks->table[i].frequency, double(peaks->table[i].power)));
  return w.rc;
}

// ---- reader ------------------------------------------------------------------------------------------

int load_mtd_info(FILE* fp, mtd_info_t* info) {
  uint32_t points = 0;
  // The count goes through a local variable, so info is left untouched when the line is missing;
  // its other fields are never filled here.
  if (save_ops::load_key_var(fp, "Number of Points", points, true) != 0) return -22;
  info->set.sweep.points = points;
  return 0;
}

int load_trace_head(FILE* fp, uint32_t* points) {
  // Serves just to carry the point count; *points is set after all three steps succeed.
  mtd_info_t info;
  if (load_mtd_info(fp, &info) != 0) return -22;
  // A file without its unit line loads nothing: an error, not a success.
  std::string unit;
  if (save_ops::load_key_pair_str(fp, "X Axis Units", unit, true) != 0) return -22;
  if (save_ops::load_str(fp, "DATA", true) != 0) return -13;
  *points = info.set.sweep.points;
  return 0;
}

int load_trace_values(FILE* fp, uint32_t points, uint32_t live_points, float* vals, uint32_t* count) {
  uint32_t n = 0;
  // Starting at minus infinity lets any finite first x pass, negative ones included.
  double last = -std::numeric_limits<double>::infinity();
  // Up to ten extra lines are read so that a file longer than it claims ends with a wrong count
  // and is refused. The sum is 64 bits wide because a count near the 32-bit limit would wrap to a
  // small number.
  const uint64_t stop = uint64_t(points) + 10;
  char line[256];
  while (n < stop && n < MTD_TRACE_PTS_MAX && std::fgets(line, sizeof line, fp)) {
    double x = 0;
    float y = 0;
    if (std::sscanf(line, "%lf,%f", &x, &y) != 2) break;
    vals[n++] = y;
    // The value is already stored, so x values of 1, 2, 2 give a count of 3. Written this way
    // round, the test also stops at an x that is not a number.
    if (!(x > last)) break;
    last = x;
  }
  // Reported on failure too, so the caller can tell how much of vals was overwritten.
  if (count) *count = n;
  return n == points && n == live_points ? 0 : -34;
}

}  // namespace spec_file
