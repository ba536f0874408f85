// The result queries of the EMI receiver: the levels of the three meters (now and held), the signal list
// of the final measurement as a block, and the marker measurement answered after the engine ran it.
//
// The meter levels come from the open EMI window's result buffer, copied under the mode-window guard from
// an EMI window only; the signal list from a copy taken under the list's own lock. Every value that is
// absent, not a number or infinite is answered as 9.91e37, and the texts hold no blank.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "communication/scpi_emi_handlers.h"
#include "communication/scpi_sa_common.h"
#include "communication/scpi_server.h"
#include "measure/mtd_result.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace {

// Turns measured EMI levels into comma-separated text for remote queries. The queries copy the
// model data they need under the model lock and build the text after releasing it. Meter and
// marker levels are sent as plain characters, the signal list as an arbitrary block. A marker
// measurement takes two steps: the command switches the sweep and queues a task, and that task
// later reads and sends the result. Detector types index the level arrays, so each answer needs
// the detector settings as well as the levels.
constexpr double kNotANumber = 9.91e37;
// Detector types 0 to 4 can index the levels; meter_answer skips a meter with a higher type before
// it looks up its level.
constexpr uint8_t kDetectorKinds = 5;

// std::isfinite is false for NaN and for both infinities, so one test catches all three.
double answerable(double v) { return std::isfinite(v) ? v : kNotANumber; }

void strip_blanks(std::string* text) { text->erase(std::remove(text->begin(), text->end(), ' '), text->end()); }

void append(std::string* text, double v) {
  char field[32];
  const int n = std::snprintf(field, sizeof field, "%-13.6e,", v);
  // snprintf returns the length it wanted to write, which can exceed the buffer, so the count is
  // capped at 31. A negative return adds nothing.
  if (n > 0) text->append(field, static_cast<size_t>(std::min<int>(n, sizeof field - 1)));
}

// The text up to its last "," (none: unchanged), without blanks.
void finish(std::string* text) {
  // append ends each field with a comma, so the last one is surplus: "1.000000e+00 ,2.000000e+00
  // ," becomes "1.000000e+00,2.000000e+00".
  const size_t comma = text->rfind(',');
  if (comma != std::string::npos) text->resize(comma);
  strip_blanks(text);
}

// Null when there is no measure object or the open one is not of the EMI class, so callers must
// test it. Call it with the model lock held and use the pointer only while holding it.
parm_emi_measure* emi_measure() {
  return dynamic_cast<parm_emi_measure*>(sa_remote::object(&parm_system::meas));
}

// Fields follow the order of the meters, not of the detectors. With types 2, 0, 1 and the second
// meter off, the answer is level 2, 9.91e37, level 1. A meter that is off keeps its place, but one
// with a type out of range gets no field.
scpi_result_t meter_answer(scpi_t* context, bool held) {
  emi_point_data_t levels{};
  // The callback reads the buffer as an EMI result, so the mode and size requested here must match
  // that type.
  const bool open = sa_remote::with_result(EMI, sizeof(mtd_emi_result), [&](wnd_mode*, mtd_result_t* r) {
    const auto* e = reinterpret_cast<const mtd_emi_result*>(r);
    levels = held ? e->max_meter : e->cur_meter;
  });
  meter_data_t meters[EMI_METER_NUM]{};
  bool has_meter = false;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_emi_measure* m = emi_measure();
    if (m && m->m_meter && m->m_meter->m_meter_t) {
      std::copy(std::begin(m->m_meter->m_meter_t->data), std::end(m->m_meter->m_meter_t->data), meters);
      has_meter = true;
    }
  }
  if (!open || !has_meter) {
    SCPI_Error(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  std::string text;
  for (const meter_data_t& d : meters) {
    if (d.detType >= kDetectorKinds) continue;
    append(&text, d.meterState ? answerable(levels.at(d.detType)) : kNotANumber);
  }
  finish(&text);
  SCPI_ResultCharacters(context, text.data(), text.size());
  return SCPI_RES_OK;
}

}  // namespace

scpi_result_t SCPI_GetCurMeter(scpi_t* context) { return meter_answer(context, false); }
scpi_result_t SCPI_GetMaxMeter(scpi_t* context) { return meter_answer(context, true); }

// The count comes first, then nine fields per signal: its number from 1, its trace number plus
// one, the frequency, three levels and three deltas. Two signals give 1 + 2 * 9 = 19 fields; an
// empty list gives only the count, "0.000000e+00".
std::string fscan_text(const std::vector<signal_data_t>& signals, const emi_det_t (&dets)[EMI_DET_NUM]) {
  std::string text;
  // Room for 9 fields of 14 characters per signal and 16 for the count: two signals reserve 268.
  text.reserve(16 + signals.size() * 9 * 14);
  append(&text, static_cast<double>(signals.size()));
  for (size_t i = 0; i < signals.size(); i++) {
    const signal_data_t& s = signals[i];
    append(&text, static_cast<double>(i + 1));
    append(&text, static_cast<double>(s.attr.traceNum) + 1);
    append(&text, s.attr.freq);
    for (int r = 0; r < EMI_DET_NUM; r++) append(&text, answerable(s.data[r].base.at(dets[r].detType)));
    for (int r = 0; r < EMI_DET_NUM; r++) append(&text, answerable(s.data[r].delta.at(dets[r].detType)));
  }
  finish(&text);
  return text;
}

scpi_result_t SCPI_FScan(scpi_t* context) {
  std::vector<signal_data_t> signals;
  emi_det_t dets[EMI_DET_NUM]{};
  {
    // The model lock first, then the list's own (the order the signal list keeps).
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_emi_measure* m = emi_measure();
    if (!m || !m->m_signal) return SCPI_RES_ERR;
    // Without detector settings dets keeps its zeros, and each slot is then read at detector type
    // 0.
    if (m->m_meas && m->m_meas->dets()) std::copy(std::begin(m->m_meas->dets()->det), std::end(m->m_meas->dets()->det), dets);
    signals = m->m_signal->snapshot();
  }
  int32_t n = 1;
  if (!SCPI_CommandNumbers(context, &n, 1)) {
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,get channel number error \r\n", __func__, __LINE__);
    SCPI_Error(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
    return SCPI_RES_ERR;
  }
  const std::string text = fscan_text(signals, dets);
  SCPI_ResultArbitraryBlock(context, text.data(), text.size());
  return SCPI_RES_OK;
}

// ---- marker measurement ----

scpi_result_t SCPI_MarkerMeas(scpi_t* context) {
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    auto* mk = dynamic_cast<parm_emi_marker*>(sa_remote::object(&parm_system::marker));
    auto* sw = dynamic_cast<parm_emi_sweep*>(sa_remote::object(&parm_system::sw));
    // Without both objects and the isMkWindow flag, nothing is switched and no task is queued.
    if (!mk || !mk->m_mkr_t || !mk->m_mkr_t->isMkWindow || !sw) return SCPI_RES_ERR;
    // The sweep is switched before the task is queued, because the task answers with what that
    // sweep measured.
    sw->set_mode_type(SW_EMI_MARKER);
  }
  scpi_server::add_scpi_task(SCPI_GetMarkerMeasResult, context);
  return SCPI_RES_OK;
}

// With three detectors, v[0] is the frequency, v[1] to v[3] the levels and v[4] to v[6] the
// deltas. The format spells out these seven fields, so it must change together with EMI_DET_NUM.
std::string marker_meas_text(const emi_mkr_meas_t& data, const emi_det_t (&dets)[EMI_DET_NUM]) {
  double v[1 + 2 * EMI_DET_NUM];
  v[0] = data.freq;
  for (int i = 0; i < EMI_DET_NUM; i++) {
    v[1 + i] = answerable(data.data[i].base.at(dets[i].detType));
    v[1 + EMI_DET_NUM + i] = answerable(data.data[i].delta.at(dets[i].detType));
  }
  char text[160];
  const int n = std::snprintf(text, sizeof text, "%-13.6e,%-13.6e,%-13.6e,%-13.6e,%-13.6e,%-13.6e,%-13.6e", v[0], v[1],
                              v[2], v[3], v[4], v[5], v[6]);
  // A negative return from snprintf gives an empty text, and a length beyond the buffer is cut to
  // 159.
  return std::string(text, static_cast<size_t>(std::clamp<int>(n, 0, sizeof text - 1)));
}

// Runs later as a queued task, when the mode may have changed, so it looks up the objects again
// instead of relying on the checks in SCPI_MarkerMeas.
scpi_result_t SCPI_GetMarkerMeasResult(scpi_t* context) {
  emi_mkr_meas_t data{};
  emi_det_t dets[EMI_DET_NUM]{};
  bool valid = false;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    auto* mk = dynamic_cast<parm_emi_marker*>(sa_remote::object(&parm_system::marker));
    parm_emi_measure* m = emi_measure();
    if (mk && m && m->m_meas && m->m_meas->dets()) {
      // Levels and detector types are copied under one lock, so the types used as indexes belong
      // to the same moment as the levels.
      data = mk->meas_data();
      std::copy(std::begin(m->m_meas->dets()->det), std::end(m->m_meas->dets()->det), dets);
      valid = true;
    }
  }
  if (!valid) {
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,Object is invalid.\n\r\n", __func__, __LINE__);
    SCPI_Error(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  const std::string text = marker_meas_text(data, dets);
  SCPI_ResultCharacters(context, text.data(), text.size());
  return SCPI_RES_OK;
}
