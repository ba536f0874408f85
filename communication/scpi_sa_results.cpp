// The result queries of the swept analyzer's measurements: FETCh answers from the newest result the open
// SA window holds, the READ forms queue the same answer for after the engine's next complete measurement,
// and the peak table and external-reference queries.
//
// The window's result buffer is refilled by the GUI thread and the window itself may be deleted or be
// another mode's window while a query runs on the dispatch thread: every read takes the mode-window
// guard, checks that the window is an SA window with an SA-sized buffer, and copies the few values it
// answers before formatting them outside the guard.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "communication/scpi_handlers.h"
#include "communication/scpi_sa_handlers.h"
#include "communication/scpi_server.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_meas.h"
#include "ui/base/wnd_mode.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace {

constexpr int kMaxValues = 10;
constexpr int kHarmonics = 10;

struct values_t {
  double v[kMaxValues] = {};
  int n = 0;
  void add(double x) {
    if (n < kMaxValues) v[n++] = x;
  }
};

using pick_fn = void (*)(const amk_result_t& r, values_t& out);

// Copies what pick takes from the open window's SA result. False when no window is open, it has no result
// buffer, or it is another mode's window (whose record is not an SA record).
bool read_sa_result(pick_fn pick, values_t& out) {
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  const wnd_mode* w = wnd_desktop::get_mode_wnd();
  if (!w || w->wnd_mode_type != SA || !w->mtd_rst_data || w->mtd_rst_size < sizeof(mtd_spec_result_t)) return false;
  pick(reinterpret_cast<const mtd_spec_result_t*>(w->mtd_rst_data)->meas, out);
  return true;
}

// Where the query's failure is reported: OBW queries log the message text, the others a line on stderr.
enum class fail_t { object, obw };

void report_no_result(scpi_t* context, fail_t how, const char* func, int line) {
  if (how == fail_t::obw)
    SCPI_UNIT_KRA_AddErrInfo(context->buffer.data, "execution error.");
  else
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,Object is invalid.\n\r\n", func, line);
  SCPI_Error(context, SCPI_ERROR_EXECUTION_ERROR);
}

// The values joined by "," with the fill blanks of "%-13.6e" kept, written as one piece of text.
scpi_result_t write_list(scpi_t* context, const values_t& vals) {
  char text[1024];
  size_t len = 0;
  for (int i = 0; i < vals.n && len < sizeof text; i++)
    len += static_cast<size_t>(
        std::snprintf(text + len, sizeof text - len, i ? ",%-13.6e" : "%-13.6e", vals.v[i]));
  if (len >= sizeof text) len = sizeof text - 1;
  return SCPI_ResultCharacters(context, text, len) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

enum class form_t { list, single };

scpi_result_t answer(scpi_t* context, pick_fn pick, form_t form, fail_t how, const char* func, int line) {
  values_t vals;
  if (!read_sa_result(pick, vals)) {
    report_no_result(context, how, func, line);
    return SCPI_RES_ERR;
  }
  if (form == form_t::single) return SCPI_ResultScientific(context, vals.v[0]) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
  return write_list(context, vals);
}

#define SA_ANSWER(pick, form) answer(context, pick, form_t::form, fail_t::object, __func__, __LINE__)
#define OBW_ANSWER(pick, form) answer(context, pick, form_t::form, fail_t::obw, __func__, __LINE__)

// The harmonic a numbered header names, 1 (the fundamental) to 10; false when the suffix cannot be read.
bool harmonic_number(scpi_t* context, int32_t* n, const char* func, int line) {
  int32_t num[1] = {1};
  if (!SCPI_CommandNumbers(context, num, 1)) {
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,get channel number error \r\n", func, line);
    SCPI_Error(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
    return false;
  }
  *n = num[0] > kHarmonics ? kHarmonics : num[0] < 1 ? 1 : num[0];
  return true;
}

// The harmonics measurement's fundamental frequency from the open mode's measurement settings; 0 when
// the open mode has no SA measurement object.
double harmonic_fundamental() {
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  auto* obj = scpi_server::meas ? static_cast<parm_meas*>(*scpi_server::meas) : nullptr;
  auto* m = dynamic_cast<parm_sa_meas*>(obj);
  return m && m->meas_sa_str ? m->meas_sa_str->amk.harmo.fund : 0;
}

void pick_nothing(const amk_result_t&, values_t&) {}

// Harmonic n: the fundamental's level for 1, the level relative to it for 2 .. 10.
scpi_result_t harmonic_ampt(scpi_t* context, int32_t n) {
  values_t vals;
  if (!read_sa_result(
          [](const amk_result_t& r, values_t& o) {
            o.add(r.harmo.ampt);
            for (double d : r.harmo.ampt_dbc) o.add(d);
          },
          vals)) {
    SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
    return SCPI_RES_ERR;
  }
  return SCPI_ResultScientific(context, vals.v[n - 1]) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

// n times the fundamental; the result must exist although the frequency comes from the settings.
scpi_result_t harmonic_freq(scpi_t* context, int32_t n) {
  values_t none;
  if (!read_sa_result(pick_nothing, none)) {
    SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
    return SCPI_RES_ERR;
  }
  return SCPI_ResultScientific(context, harmonic_fundamental() * n) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

// The numbered READ forms read their suffix when they are queued: when the answer runs, the context
// holds the header of the message's last command, which may be another READ with another number.
// 0 stands for a suffix that could not be read.
void queue_numbered(scpi_t* context, scpi_result_t (*answer)(scpi_t*)) {
  int32_t n = 1;
  if (!SCPI_CommandNumbers(context, &n, 1))
    n = 0;
  else
    n = n > kHarmonics ? kHarmonics : n < 1 ? 1 : n;
  scpi_server::add_scpi_task(answer, context, n);
}

template <scpi_result_t (*Answer)(scpi_t*, int32_t)>
scpi_result_t numbered_after_next_result(scpi_t* context) {
  const int32_t n = scpi_server::running_task_number();
  if (n == 0) {
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,get channel number error \r\n", __func__, __LINE__);
    SCPI_Error(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
    return SCPI_RES_ERR;
  }
  return Answer(context, n);
}

// ---- the READ forms: the FETCh answer after the next complete measurement ----

template <scpi_result_t (*Fetch)(scpi_t*)>
scpi_result_t after_next_result(scpi_t* context) {
  scpi_server::add_scpi_task(Fetch, context);
  return SCPI_RES_OK;
}

const scpi_choice_def_t ext_ref[] = {{"INTernal", 0}, {"EXTernal", 1}, {nullptr, -1}};

}  // namespace

// ---- channel power, time-domain power ----

scpi_result_t SCPI_CHPWRRes(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.chpwr.pch); o.add(r.chpwr.psd); }), list);
}
scpi_result_t SCPI_CHPWRChpower(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.chpwr.pch); }), single);
}
scpi_result_t SCPI_CHPWRDensity(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.chpwr.psd); }), single);
}
scpi_result_t SCPI_TPWRRes(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.tpwr.pwr); }), single);
}

// ---- occupied bandwidth ----

scpi_result_t SCPI_OBWRes(scpi_t* context) {
  return OBW_ANSWER(([](const amk_result_t& r, values_t& o) {
                      o.add(r.obw.bandwidth); o.add(r.obw.freq_err); o.add(r.obw.xdb_bw); o.add(r.obw.total_pwr);
                    }),
                    list);
}
scpi_result_t SCPI_OBWObwidth(scpi_t* context) {
  return OBW_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.obw.bandwidth); }), single);
}
scpi_result_t SCPI_OBWFerror(scpi_t* context) {
  return OBW_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.obw.freq_err); }), single);
}
scpi_result_t SCPI_OBWXdBWidth(scpi_t* context) {
  return OBW_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.obw.xdb_bw); }), single);
}
scpi_result_t SCPI_OBWAllPower(scpi_t* context) {
  return OBW_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.obw.total_pwr); }), single);
}

// ---- third-order intercept ----

scpi_result_t SCPI_TOIIp3(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.toi.delta); o.add(r.toi.toi); }), list);
}
scpi_result_t SCPI_TOILowTone(scpi_t* context) {
  return SA_ANSWER(
      ([](const amk_result_t& r, values_t& o) { o.add(r.toi.lower_tone_freq); o.add(r.toi.lower_tone_ampt); }), list);
}
scpi_result_t SCPI_TOIUpTone(scpi_t* context) {
  return SA_ANSWER(
      ([](const amk_result_t& r, values_t& o) { o.add(r.toi.upper_tone_freq); o.add(r.toi.upper_tone_ampt); }), list);
}
scpi_result_t SCPI_TOILow3rd(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) {
                     o.add(r.toi.lower_3rd_freq); o.add(r.toi.lower_3rd_ampt); o.add(r.toi.lower_3rd_dbc);
                         o.add(r.toi.lower_3rd_toi);
                   }),
                   list);
}
scpi_result_t SCPI_TOIUp3rd(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) {
                     o.add(r.toi.upper_3rd_freq); o.add(r.toi.upper_3rd_ampt); o.add(r.toi.upper_3rd_dbc);
                         o.add(r.toi.upper_3rd_toi);
                   }),
                   list);
}

// ---- adjacent channel power ----

scpi_result_t SCPI_ACPResult(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) {
                     o.add(r.acp.main_pwr); o.add(r.acp.lower_pwr); o.add(r.acp.lower_dbc); o.add(r.acp.upper_pwr);
                         o.add(r.acp.upper_dbc);
                   }),
                   list);
}
scpi_result_t SCPI_ACPMain(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.acp.main_pwr); }), single);
}
scpi_result_t SCPI_ACPLower(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.acp.lower_pwr); o.add(r.acp.lower_dbc); }), list);
}
scpi_result_t SCPI_ACPUpper(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.acp.upper_pwr); o.add(r.acp.upper_dbc); }), list);
}

// ---- carrier to noise ----

scpi_result_t SCPI_CNRResult(scpi_t* context) {
  return SA_ANSWER(
      ([](const amk_result_t& r, values_t& o) { o.add(r.cnr.car_pwr); o.add(r.cnr.noise_pwr); o.add(r.cnr.ratio); }),
      list);
}
scpi_result_t SCPI_CNRCarrier(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.cnr.car_pwr); }), single);
}
scpi_result_t SCPI_CNRNoise(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.cnr.noise_pwr); }), single);
}
scpi_result_t SCPI_CNRCNRatio(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.cnr.ratio); }), single);
}

// ---- harmonics ----

scpi_result_t SCPI_HarmonDistort(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) { o.add(r.harmo.thd_per); o.add(r.harmo.thd_dbc); }),
                   list);
}

scpi_result_t SCPI_HarmonAmptAll(scpi_t* context) {
  return SA_ANSWER(([](const amk_result_t& r, values_t& o) {
                     o.add(r.harmo.ampt);
                     for (double d : r.harmo.ampt_dbc) o.add(d);
                   }),
                   list);
}

scpi_result_t SCPI_HarmonFreqAll(scpi_t* context) {
  values_t none;
  if (!read_sa_result(pick_nothing, none)) {
    report_no_result(context, fail_t::object, __func__, __LINE__);
    return SCPI_RES_ERR;
  }
  const double fund = harmonic_fundamental();
  values_t vals;
  for (int k = 1; k <= kHarmonics; k++) vals.add(fund * k);
  return write_list(context, vals);
}

scpi_result_t SCPI_HarmonAmpt(scpi_t* context) {
  int32_t n = 1;
  return harmonic_number(context, &n, __func__, __LINE__) ? harmonic_ampt(context, n) : SCPI_RES_ERR;
}

scpi_result_t SCPI_HarmonFreq(scpi_t* context) {
  int32_t n = 1;
  return harmonic_number(context, &n, __func__, __LINE__) ? harmonic_freq(context, n) : SCPI_RES_ERR;
}

// ---- peak table and external reference ----

scpi_result_t SCPI_GetPTable(scpi_t* context) {
  mtd_peak_t table;
  {
    // The GUI thread rewrites the table with each result under both locks, in this order.
    std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    auto* pk = scpi_server::peak ? static_cast<parm_peak*>(*scpi_server::peak) : nullptr;
    if (!pk) {
      std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,Object is invalid.\n\r\n", __func__, __LINE__);
      SCPI_Error(context, SCPI_ERROR_EXECUTION_ERROR);
      return SCPI_RES_ERR;
    }
    table = pk->peak_data_table;
  }
  // Each row "%-13.6e,%-13.6e,%-13.6e," of row number, frequency and level, numbered over the valid
  // entries only; then the last comma and every blank go.
  static_assert(MTD_PEAK_NUM * 3 * 16 < 1024, "the peak rows fit the text");
  char text[1024];
  size_t len = 0;
  int row = 0;
  for (const mtd_peak_point& p : table.table) {
    if (p.pt_id < 0) continue;
    char one[1024];
    int n = std::snprintf(one, sizeof one, "%-13.6e,%-13.6e,%-13.6e,", static_cast<double>(++row), p.frequency,
                          static_cast<double>(p.power));
    for (int i = 0; i < n && len < sizeof text; i++)
      if (one[i] != ' ') text[len++] = one[i];
  }
  while (len > 0 && text[len - 1] != ',') len--;
  if (len > 0) len--;
  SCPI_ResultArbitraryBlock(context, text, len);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetExtRef(scpi_t* context) {
  const char* name = ext_ref[parm_base::run_state.EXT_REF.load() ? 1 : 0].name;
  return SCPI_ResultCharacters(context, name, std::strlen(name)) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

// ---- READ forms ----

scpi_result_t SCPI_CHPWRRes_Reset(scpi_t* context) { return after_next_result<SCPI_CHPWRRes>(context); }
scpi_result_t SCPI_CHPWRChpower_Reset(scpi_t* context) { return after_next_result<SCPI_CHPWRChpower>(context); }
scpi_result_t SCPI_CHPWRDensity_Reset(scpi_t* context) { return after_next_result<SCPI_CHPWRDensity>(context); }
scpi_result_t SCPI_TPWRRes_Reset(scpi_t* context) { return after_next_result<SCPI_TPWRRes>(context); }
scpi_result_t SCPI_OBWRes_Reset(scpi_t* context) { return after_next_result<SCPI_OBWRes>(context); }
scpi_result_t SCPI_OBWObwidth_Reset(scpi_t* context) { return after_next_result<SCPI_OBWObwidth>(context); }
scpi_result_t SCPI_OBWFerror_Reset(scpi_t* context) { return after_next_result<SCPI_OBWFerror>(context); }
scpi_result_t SCPI_OBWXdBWidth_Reset(scpi_t* context) { return after_next_result<SCPI_OBWXdBWidth>(context); }
scpi_result_t SCPI_OBWAllPower_Reset(scpi_t* context) { return after_next_result<SCPI_OBWAllPower>(context); }
scpi_result_t SCPI_TOIIp3_Reset(scpi_t* context) { return after_next_result<SCPI_TOIIp3>(context); }
scpi_result_t SCPI_TOILowTone_Reset(scpi_t* context) { return after_next_result<SCPI_TOILowTone>(context); }
scpi_result_t SCPI_TOIUpTone_Reset(scpi_t* context) { return after_next_result<SCPI_TOIUpTone>(context); }
scpi_result_t SCPI_TOILow3rd_Reset(scpi_t* context) { return after_next_result<SCPI_TOILow3rd>(context); }
scpi_result_t SCPI_TOIUp3rd_Reset(scpi_t* context) { return after_next_result<SCPI_TOIUp3rd>(context); }
scpi_result_t SCPI_ACPResult_Reset(scpi_t* context) { return after_next_result<SCPI_ACPResult>(context); }
scpi_result_t SCPI_ACPMain_Reset(scpi_t* context) { return after_next_result<SCPI_ACPMain>(context); }
scpi_result_t SCPI_ACPLower_Reset(scpi_t* context) { return after_next_result<SCPI_ACPLower>(context); }
scpi_result_t SCPI_ACPUpper_Reset(scpi_t* context) { return after_next_result<SCPI_ACPUpper>(context); }
scpi_result_t SCPI_CNRResult_Reset(scpi_t* context) { return after_next_result<SCPI_CNRResult>(context); }
scpi_result_t SCPI_CNRCarrier_Reset(scpi_t* context) { return after_next_result<SCPI_CNRCarrier>(context); }
scpi_result_t SCPI_CNRNoise_Reset(scpi_t* context) { return after_next_result<SCPI_CNRNoise>(context); }
scpi_result_t SCPI_CNRCNRatio_Reset(scpi_t* context) { return after_next_result<SCPI_CNRCNRatio>(context); }
scpi_result_t SCPI_HarmonDistort_Reset(scpi_t* context) { return after_next_result<SCPI_HarmonDistort>(context); }
scpi_result_t SCPI_HarmonAmpt_Reset(scpi_t* context) {
  queue_numbered(context, numbered_after_next_result<harmonic_ampt>);
  return SCPI_RES_OK;
}
scpi_result_t SCPI_HarmonAmptAll_Reset(scpi_t* context) { return after_next_result<SCPI_HarmonAmptAll>(context); }
scpi_result_t SCPI_HarmonFreq_Reset(scpi_t* context) {
  queue_numbered(context, numbered_after_next_result<harmonic_freq>);
  return SCPI_RES_OK;
}
scpi_result_t SCPI_HarmonFreqAll_Reset(scpi_t* context) { return after_next_result<SCPI_HarmonFreqAll>(context); }
