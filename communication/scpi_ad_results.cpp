// The result queries of the analog demodulation mode: the RF spectrum, the four waveform traces and the
// audio spectrum as blocks of 1001 x,y pairs, and the demodulation figures of the AM or FM demodulator as
// plain text. FETCh answers from the newest result the open AD window holds, READ after the engine's next
// measurement.
//
// The window's buffer is refilled by the GUI thread, and the open window may be deleted or belong to
// another mode while a query runs on the dispatch thread: the values are copied under the mode-window
// guard from an AD window only, and formatted outside it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "communication/scpi_ad_handlers.h"
#include "communication/scpi_sa_common.h"
#include "communication/scpi_server.h"
#include "measure/mtd_ad.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_meas.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace {

constexpr uint32_t kPoints = 1001;
constexpr int kFigures = 15;
constexpr double kNotANumber = 9.91e37;
constexpr float kHoldWithoutAverage = 10000.0f;
// The task number of a READ whose suffix cannot be answered (the FETCh form then records -108).
constexpr int32_t kBadSuffix = 100;

// Which of the six trace slots a suffix reads, and whether it is a hold trace (empty while averaging is off).
struct suffix_t {
  int slot;
  bool hold;
};

suffix_t slot_of(int n) {
  switch (n) {
    case 0: return {0, false};
    case 2: return {4, true};
    case 3: return {3, true};
    case 4: return {1, false};
    case 5: return {2, true};
    default: return {5, false};
  }
}

// What one answer needs of the settings, read under the model lock.
struct settings_t {
  double center = 0, span = 0, wfm_time = 0, af_start = 0, af_stop = 0;
  bool average = false;
};

settings_t read_settings() {
  settings_t s;
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  if (parm_freq* f = sa_remote::object(&parm_system::freq)) {
    s.center = f->center;
    s.span = f->span;
    if (auto* ad = dynamic_cast<parm_ad_freq*>(f); ad && ad->freq_ad) {
      s.af_start = ad->freq_ad->af.start;
      s.af_stop = ad->freq_ad->af.stop;
    }
  }
  // The waveform's time span is the AD sweep's waveform time.
  if (auto* sw = dynamic_cast<parm_ad_sw*>(sa_remote::object(&parm_system::sw)); sw && sw->sw_ad)
    s.wfm_time = sw->sw_ad->wfm_time;
  if (parm_meas* m = sa_remote::object(&parm_system::meas); m && m->meas_str) s.average = m->meas_str->avg.enable;
  return s;
}

// NaN and the infinities, which the text answers cannot carry, as the not-measured value (sign kept).
double answerable(double v) {
  return std::isfinite(v) ? v : std::isnan(v) ? kNotANumber : std::copysign(kNotANumber, v);
}

void strip_blanks(std::string* text) { text->erase(std::remove(text->begin(), text->end(), ' '), text->end()); }

}  // namespace

std::string generator_ad_trace(const float* values, double first, double step, uint32_t count) {
  std::string out;
  out.reserve(static_cast<size_t>(count) * 28);
  char pair[64];
  for (uint32_t i = 0; i < count; i++) {
    const double x = static_cast<double>(i) * step + first;
    // A point without a reading (-inf before the first capture) answers the not-measured value.
    const double y = values ? answerable(values[i]) : static_cast<double>(kHoldWithoutAverage);
    const int n = std::snprintf(pair, sizeof pair, i + 1 < count ? "%-13.6e,%-13.6e," : "%-13.6e,%-13.6e", x, y);
    if (n > 0) out.append(pair, static_cast<size_t>(std::min<int>(n, sizeof pair - 1)));
  }
  return out;
}

std::string get_ad_trace_data(int n, bool fm) {
  if (n < 0 || n > 6) return {};
  const settings_t s = read_settings();
  std::string text;
  if (n == 1) {
    double v[kFigures] = {};
    const bool open = sa_remote::with_result(AD, sizeof(mtd_ad_result_t), [&](wnd_mode*, mtd_result_t* r) {
      const dem_result_t& d = reinterpret_cast<const mtd_ad_result_t*>(r)->demod;
      v[0] = s.center;
      // The engine computes the figures of the demodulator it measures with only: the other one's are
      // not measured, not zero.
      if ((d.type != 0) != fm) {
        std::fill(v + 1, v + kFigures, kNotANumber);
        return;
      }
      const mode_metrics& mm = fm ? d.fm : d.am;
      const double head[] = {mm.carr_pwr, fm ? d.fm_carr_err : 0.0, mm.mod_freq, mm.SINAD, mm.DIS, mm.THD};
      std::copy(std::begin(head), std::end(head), v + 1);
      for (int c = 0; c < 4; c++) {
        v[7 + c] = mm.peak[0][c];
        // The hold figures exist only while averaging runs.
        v[11 + c] = s.average ? mm.peak[1][c] : kNotANumber;
      }
    });
    if (!open) return {};
    char buf[256];
    size_t len = 0;
    for (int i = 0; i < kFigures && len < sizeof buf; i++) {
      // A figure the engine could not measure (no carrier, no tone in the audio) is NaN, an unbounded
      // ratio infinite: the text answers carry the not-measured value instead, with the sign kept.
      const double x = answerable(v[i]);
      len += static_cast<size_t>(std::snprintf(buf + len, sizeof buf - len, i ? ",%-13.6e" : "%-13.6e", x));
    }
    text.assign(buf, std::min(len, sizeof buf - 1));
    strip_blanks(&text);
    return text;
  }

  const suffix_t sel = slot_of(n);
  double first = 0, step = 0;
  if (n == 0) {
    first = s.center - s.span / 2;
    step = s.span / (kPoints - 1);
  } else if (n == 6) {
    first = s.af_start;
    step = (s.af_stop - s.af_start) / (kPoints - 1);
  } else {
    step = s.wfm_time / (kPoints - 1);
  }
  const bool values = !(sel.hold && !s.average);
  static thread_local float copy[kPoints];
  const bool open = sa_remote::with_result(AD, sizeof(mtd_ad_result_t), [&](wnd_mode*, mtd_result_t* r) {
    if (values) std::memcpy(copy, r->trace[sel.slot].buff, sizeof copy);
  });
  if (!open) return {};
  text = generator_ad_trace(values ? copy : nullptr, first, step, kPoints);
  strip_blanks(&text);
  const std::string len = std::to_string(text.size());
  return "#" + std::to_string(len.size()) + len + text;
}

namespace {

// The suffix of the header: on the READ path the one read when the task was queued (the context holds
// a later header by now), else the running command's. -1 when it cannot be read.
int suffix(scpi_t* context) {
  const int32_t queued = scpi_server::running_task_number();
  if (queued != 0) return queued == kBadSuffix ? -1 : queued - 1;
  int32_t n = 1;
  if (!SCPI_CommandNumbers(context, &n, 1)) return -1;
  return n;
}

scpi_result_t ad_trace(scpi_t* context, bool fm) {
  const int n = suffix(context);
  const std::string text = n < 0 ? std::string() : get_ad_trace_data(n, fm);
  if (text.empty()) {
    SCPI_Error(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
    return SCPI_RES_ERR;
  }
  SCPI_ResultCharacters(context, text.data(), text.size());
  return SCPI_RES_OK;
}

// Queues the FETCh answer for after the next measurement with the suffix of this header.
scpi_result_t after_next_result(scpi_t* context, scpi_result_t (*answer)(scpi_t*)) {
  int32_t n = 1;
  const int32_t number = !SCPI_CommandNumbers(context, &n, 1) || n < 0 || n > 6 ? kBadSuffix : n + 1;
  scpi_server::add_scpi_task(answer, context, number);
  return SCPI_RES_OK;
}

}  // namespace

scpi_result_t SCPI_AMTrace(scpi_t* context) { return ad_trace(context, false); }
scpi_result_t SCPI_FMTrace(scpi_t* context) { return ad_trace(context, true); }
scpi_result_t SCPI_AMTraceRe(scpi_t* context) { return after_next_result(context, SCPI_AMTrace); }
scpi_result_t SCPI_FMTraceRe(scpi_t* context) { return after_next_result(context, SCPI_FMTrace); }
