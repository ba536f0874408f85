// The index validators of the swept-analyzer rows and the correction-table and limit-line data commands.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "communication/scpi_sa_common.h"
#include "communication/scpi_sa_data.h"
#include "communication/scpi_sa_handlers.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/base/wnd_pts_table.h"

namespace sa_remote {

bool take_list_text(scpi_t* context, const char* func, int line, std::string* text) {
  scpi_token_t first;
  if (!SCPI_Parameter(context, &first, true)) {
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,illegel parameters.\r\n", func, line);
    record(context, SCPI_ERROR_MISSING_PARAMETER);
    return false;
  }
  lex_state_t* lex = &context->param_list.lex_state;
  char* end = lex->buffer + lex->len;
  // A quoted first parameter starts at its quote; the list is taken as sent.
  char* start = first.ptr;
  if (first.type == SCPI_TOKEN_DOUBLE_QUOTE_PROGRAM_DATA || first.type == SCPI_TOKEN_SINGLE_QUOTE_PROGRAM_DATA)
    --start;
  if (start < lex->buffer || start > end) start = end;
  text->assign(start, static_cast<size_t>(end - start));
  skip_params(context);  // the whole list is this command's: nothing is left over
  std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,parms:%s\n\r\r\n", func, line, text->c_str());
  return true;
}

}  // namespace sa_remote

using sa_remote::object;
using sa_remote::record;

// ---- index validators ----

namespace {

// Reads the header's number into *index as a 0-based index below the object's count; on success hands it
// to select when an object exists, then lets the GUI thread see the change. fetch() gives the object (null:
// none, and `without` items are accepted); it, count() and select() run under the model lock, which the
// GUI thread holds while it replaces the mode objects on a mode change, so the object is never used after.
// A refusal marks the running command as failed with its error, so neither the engine nor a handler that
// calls the validator itself adds another one: -108 stays the only effect.
template <class Fetch, class Count, class Select>
scpi_result_t validate_index(scpi_t* context, int32_t* index, int without, const char* func, int line, Fetch fetch,
                             Count count, Select select) {
  if (!SCPI_CommandNumbers(context, index, 1)) {
    record(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
    context->cmd_error = true;
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,get channel number error \r\n", func, line);
    return SCPI_RES_ERR;
  }
  *index -= 1;
  bool changed = false;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    auto* obj = fetch();
    const int n = obj ? count(*obj) : without;
    if (*index < 0 || *index >= n) {
      record(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
      context->cmd_error = true;
      return SCPI_RES_ERR;
    }
    if (obj) changed = select(*obj, static_cast<uint8_t>(*index));
  }
  if (changed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return SCPI_RES_OK;
}

constexpr int kCorrWithout = 10;
constexpr int kMarkerWithout = 10;
constexpr int kTraceWithout = 6;
constexpr int kLimitWithout = 6;

parm_emi_measure* emi_measure() { return dynamic_cast<parm_emi_measure*>(object(&parm_system::meas)); }

}  // namespace

scpi_result_t getCorr(scpi_t* context, int32_t* index) {
  return validate_index(
      context, index, kCorrWithout, __func__, __LINE__,
      [] {
        parm_ampt* a = object(&parm_system::ampt);
        return a && a->ampt ? a : nullptr;
      },
      [](parm_ampt& a) { return int(a.ampt->corr_num); },
      [](parm_ampt& a, uint8_t i) {
        a.set_scpi_corridx(i);
        return true;
      });
}

scpi_result_t getMarker(scpi_t* context, int32_t* index) {
  return validate_index(
      context, index, kMarkerWithout, __func__, __LINE__, [] { return object(&parm_system::marker); },
      [](parm_marker& m) { return int(m.get_mrk_num()); },
      [](parm_marker& m, uint8_t i) {
        if (m.get_cur_mrk() == i) return false;
        m.set_cur(i);
        return true;
      });
}

scpi_result_t getTrace(scpi_t* context, int32_t* index) {
  // Reading the same trace again changes nothing the GUI thread would have to see: no pause then.
  return validate_index(
      context, index, kTraceWithout, __func__, __LINE__, [] { return object(&parm_system::trace); },
      [](parm_trace& t) { return int(t.get_trace_num()); },
      [](parm_trace& t, uint8_t i) {
        if (t.scpi_trace_index() == i) return false;
        t.set_scpi_trace_index(i);
        return true;
      });
}

scpi_result_t getLimit(scpi_t* context, int32_t* index) {
  return validate_index(
      context, index, kLimitWithout, __func__, __LINE__,
      [] {
        parm_meas* m = object(&parm_system::meas);
        return m && m->meas_str ? m : nullptr;
      },
      [](parm_meas& m) { return int(m.get_limit_num()); },
      [](parm_meas& m, uint8_t i) {
        m.set_scpi_limit_index(i);
        return true;
      });
}

const getCmdNum_t corr_header_cb[] = {getCorr, nullptr};
// ---- EMI validators: the meter (1 .. 3), scan range (1 .. 10) and final-measurement detector (1 .. 3) ----

scpi_result_t getMeter(scpi_t* context, int32_t* index) {
  return validate_index(
      context, index, EMI_METER_NUM, __func__, __LINE__,
      [] {
        parm_emi_measure* m = emi_measure();
        return m ? m->m_meter : nullptr;
      },
      [](parm_emi_meter&) { return int(EMI_METER_NUM); },
      [](parm_emi_meter& meter, uint8_t i) {
        (void)meter.set_scpi_meter_index(i);
        return true;
      });
}

scpi_result_t getScanRange(scpi_t* context, int32_t* index) {
  return validate_index(
      context, index, EMI_RANGE_NUM, __func__, __LINE__,
      [] {
        parm_emi_measure* m = emi_measure();
        return m ? m->m_scan : nullptr;
      },
      [](parm_emi_scan&) { return int(EMI_RANGE_NUM); },
      [](parm_emi_scan& scan, uint8_t i) {
        (void)scan.set_scpi_range_index(i);
        return true;
      });
}

// The detector the remote rows act on is always set: the one the screen shows (curIndex) may equal the
// number while an earlier command left another one addressed.
scpi_result_t getMeasDet(scpi_t* context, int32_t* index) {
  return validate_index(
      context, index, EMI_DET_NUM, __func__, __LINE__,
      [] {
        parm_emi_measure* m = emi_measure();
        return m ? m->m_meas : nullptr;
      },
      [](parm_emi_re_meas&) { return int(EMI_DET_NUM); },
      [](parm_emi_re_meas& dets, uint8_t i) {
        (void)dets.set_scpi_det_index(i);
        return true;
      });
}

const getCmdNum_t meter_header_cb[] = {getMeter, nullptr};
const getCmdNum_t scan_header_cb[] = {getScanRange, nullptr};
const getCmdNum_t remeas_header_cb[] = {getMeasDet, nullptr};
const getCmdNum_t mkr_header_cb[] = {getMarker, nullptr};
const getCmdNum_t trace_header_cb[] = {getTrace, nullptr};
const getCmdNum_t limit_header_cb[] = {getLimit, nullptr};

// ---- the list parsers ----

namespace {

// The leading decimal number of a field; 0 when it holds none.
double field_value(const char* text) { return std::strtod(text, nullptr); }

}  // namespace

uint32_t corr_parser(std::string text, sa_pt_t* pts) {
  string_trim(text);
  uint32_t count = 0;
  size_t field = 0;
  size_t pos = 0;
  double freq = 0;
  while (count < PT_LL_MAX) {
    size_t comma = text.find(',', pos);
    std::string f = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    double v = field_value(f.c_str());
    if (field % 2 == 0) {
      freq = v;
    } else {
      pts[count++] = sa_pt_t{freq, static_cast<float>(v)};
    }
    ++field;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return count;
}

uint32_t limit_parser(char* text, sa_pt_t* pts) {
  uint32_t count = 0;
  double v[3] = {0, 0, 0};
  int have = 0;
  char* save = nullptr;
  for (char* tok = strtok_r(text, ",", &save); tok && count < PT_LL_MAX; tok = strtok_r(nullptr, ",", &save)) {
    scpi_trim(tok);
    v[have++] = std::strtod(tok, nullptr);
    if (have < 3) continue;
    have = 0;
    const sa_pt_t pt{v[0], static_cast<float>(v[1])};
    if (v[2] != 0 || count == 0) {
      pts[count++] = pt;
      continue;
    }
    // A break: the line drops to the gap level at the previous point and comes back at this one.
    const double prev = pts[count - 1].freq;
    const sa_pt_t gap[3] = {{prev, LIMIT_GAP_AMPT}, {pt.freq, LIMIT_GAP_AMPT}, pt};
    for (const sa_pt_t& g : gap) {
      if (count >= PT_LL_MAX) break;
      pts[count++] = g;
    }
  }
  return count;
}

bool points_sane(sa_pt_t* pts, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (std::isnan(pts[i].freq) || std::isnan(pts[i].amp)) return false;
    if (std::isinf(pts[i].freq)) pts[i].freq = pts[i].freq > 0 ? PT_OFS_X_MAX : -PT_OFS_X_MAX;
    if (std::isinf(pts[i].amp)) pts[i].amp = static_cast<float>(pts[i].amp > 0 ? PT_OFS_Y_MAX : -PT_OFS_Y_MAX);
  }
  return true;
}

// ---- the stored lists ----

mtd_ll_t* parm_ampt::get_corr_data(void* obj, uint8_t idx) {
  auto* a = static_cast<parm_ampt*>(obj);
  return a && idx < AMPT_CORR_MAX ? &a->corr_pt_ll[idx] : nullptr;
}

namespace {

// The answer of a point list: "%-13.6e" fields, the connection flag after each point for limit lines.
std::string points_text(const mtd_ll_t* ll, bool with_flag) {
  std::string out;
  if (!ll) return out;
  char item[80];
  uint32_t n = 0;
  for (void* node = mtd_ll_get_head(ll); node && n < PT_LL_MAX; node = mtd_ll_get_next(ll, node), ++n) {
    const auto* pt = static_cast<const sa_pt_t*>(node);
    int len = std::snprintf(item, sizeof item, with_flag ? "%-13.6e,%-13.6e,1," : "%-13.6e,%-13.6e,", pt->freq,
                            static_cast<double>(pt->amp));
    if (len > 0) out.append(item, static_cast<size_t>(len) < sizeof item ? static_cast<size_t>(len) : sizeof item - 1);
  }
  if (!out.empty()) out.pop_back();
  return out;
}

scpi_result_t answer_points(scpi_t* context, const std::string& text) {
  if (text.empty()) return SCPI_RES_ERR;
  SCPI_ResultCharacters(context, text.data(), text.size());
  return SCPI_RES_OK;
}

}  // namespace

// ---- correction data ----

namespace {

// The set form of a point list: the header's number through the validator, the list parsed from this
// command's parameters, then stored (under the model lock) into an object of the active mode.
template <class Parse, class Store>
scpi_result_t set_point_list(scpi_t* context, getCmdNum_t validate, const char* func, int line, Parse parse,
                             Store store) {
  int32_t index = 0;
  if (validate(context, &index) != SCPI_RES_OK) {
    sa_remote::skip_params(context);
    return SCPI_RES_ERR;
  }
  std::string text;
  if (!sa_remote::take_list_text(context, func, line, &text)) return SCPI_RES_ERR;
  sa_pt_t pts[PT_LL_MAX];
  const uint32_t count = parse(text, pts);
  int err = count == 0 ? SCPI_ERROR_EXECUTION_ERROR : 0;
  if (!err && !points_sane(pts, count)) err = SCPI_ERROR_ILLEGAL_PARAMETER_VALUE;
  if (!err) {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    if (!store(static_cast<uint8_t>(index), pts, count)) err = SCPI_ERROR_EXECUTION_ERROR;
  }
  if (err) {
    record(context, err);
    return SCPI_RES_ERR;
  }
  return SCPI_RES_OK;
}

}  // namespace

scpi_result_t SCPI_SetCorrData(scpi_t* context) {
  return set_point_list(
      context, getCorr, __func__, __LINE__, [](const std::string& text, sa_pt_t* pts) { return corr_parser(text, pts); },
      [](uint8_t index, const sa_pt_t* pts, uint32_t count) {
        parm_ampt* a = object(&parm_system::ampt);
        if (a) parm_ampt::corr_set_data(a, index, pts, count);
        return a != nullptr;
      });
}

scpi_result_t SCPI_GetCorrData(scpi_t* context) {
  if (sa_remote::refuse_stray_parameter(context)) return SCPI_RES_ERR;
  int32_t index = 0;
  if (getCorr(context, &index) != SCPI_RES_OK) return SCPI_RES_ERR;
  std::string text;
  {
    // The measurement engine reads the tables under the table lock; remote writers hold the model lock,
    // which the GUI thread also replaces the mode objects under.
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    if (parm_ampt* a = object(&parm_system::ampt)) {
      std::lock_guard<std::mutex> lock(a->corr_mutex);
      text = points_text(parm_ampt::get_corr_data(a, static_cast<uint8_t>(index)), false);
    }
  }
  return answer_points(context, text);
}

// ---- limit data ----

scpi_result_t SCPI_SetLimitData(scpi_t* context) {
  return set_point_list(
      context, getLimit, __func__, __LINE__,
      [](const std::string& text, sa_pt_t* pts) {
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        return limit_parser(buf.data(), pts);
      },
      [](uint8_t index, const sa_pt_t* pts, uint32_t count) {
        parm_meas* m = object(&parm_system::meas);
        if (m) parm_meas::set_limit_data(m, index, pts, static_cast<uint8_t>(count));
        return m != nullptr;
      });
}

scpi_result_t SCPI_GetLimitData(scpi_t* context) {
  if (sa_remote::refuse_stray_parameter(context)) return SCPI_RES_ERR;
  int32_t index = 0;
  if (getLimit(context, &index) != SCPI_RES_OK) return SCPI_RES_ERR;
  std::string text;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    if (parm_meas* m = object(&parm_system::meas))
      text = points_text(parm_meas::get_limit_data(m, static_cast<uint8_t>(index)), true);
  }
  return answer_points(context, text);
}

scpi_result_t SCPI_buildFromTrace(scpi_t* context) {
  static const scpi_choice_def_t trace_choice[] = {{"TRACE1", 0}, {"TRACE2", 1}, {"TRACE3", 2}, {"TRACE4", 3},
                                                   {"TRACE5", 4}, {"TRACE6", 5}, {nullptr, 0}};
  int32_t index = 0;
  if (getLimit(context, &index) != SCPI_RES_OK) {
    sa_remote::skip_params(context);
    return SCPI_RES_ERR;
  }
  int32_t trace = 0;
  if (!SCPI_ParamChoice(context, trace_choice, &trace, true)) {
    record(context, SCPI_ERROR_MISSING_PARAMETER);
    return SCPI_RES_ERR;
  }
  // The window's guard first, then the model lock: the order every thread keeps.
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  if (!w) {
    record(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  wnd_mode::build_limit(w, static_cast<uint8_t>(trace), static_cast<uint8_t>(index));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_updateLimitOfs(scpi_t* context) {
  int32_t index = 0;
  if (getLimit(context, &index) != SCPI_RES_OK) {
    sa_remote::skip_params(context);
    return SCPI_RES_ERR;
  }
  if (wnd_pts_table::get_instance()) {
    wnd_pts_table::item_apply_ofs_clicked_cb(nullptr, nullptr);
    return SCPI_RES_OK;
  }
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  if (parm_meas* m = object(&parm_system::meas)) m->limit_apply_ofs(static_cast<int8_t>(index));
  return SCPI_RES_OK;
}
