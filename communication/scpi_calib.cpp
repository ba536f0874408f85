// Calibration commands: see scpi_system.h.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "communication/scpi_handlers.h"
#include "communication/scpi_sa_common.h"
#include "communication/scpi_server.h"
#include "communication/scpi_system.h"
#include "hardware/cal_file.h"
#include "method/await_until.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/wnd_desktop/wnd_desktop.h"

#define SCPI_INFO(fmt, ...) std::fprintf(stderr, "[scpi-INFO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)

using sa_remote::object;

const scpi_choice_def_t Cal_status[] = {{"idle", 0},    {"requesting", 1}, {"calibrating", 2},
                                        {"success", 3}, {"false", 4},      {nullptr, 0}};

namespace {

std::atomic<int> g_status_reads{500};
std::atomic<int> g_status_gap_ms{100};
std::atomic<int> g_swept_wait_ms{10000};

CCalFile* cal() {
  parm_system* s = parm_system::getInstance();
  return s ? s->pCal : nullptr;
}

// The swept mode is requested when another is open. The set-up waits until the GUI thread has built it (a
// bounded wait, then it goes on with the objects present): set on the old mode's objects it would be lost
// with them, and the commands a station sends next would reach the old mode's objects and window. The
// window is waited for as well: the level query that follows reads it, and it opens after the objects.
parm_system* swept_first() {
  parm_system* s = parm_system::getInstance();
  if (!s || !s->app_parm) return s;
  if (__atomic_load_n(&s->app_parm->mode, __ATOMIC_ACQUIRE) != SA) s->mode_switch(SA);
  const int bound = g_swept_wait_ms.load();
  const auto start = std::chrono::steady_clock::now();
  if (const uint64_t asked = s->modes_unbuilt(); asked != 0 && !s->await_modes_built(asked, bound)) return s;
  // The window within what is left of the same bound.
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  (void)misc::await_until([] { return !wnd_desktop::mode_rebuilding(); }, bound - int(spent.count()));
  return s;
}

enum class number_read { ok, missing, wrong_unit };

// A number with no unit or the given one, in the base unit.
number_read read_number(scpi_t* context, scpi_unit_t unit, double* value) {
  scpi_number_parameter_t n{};
  if (!SCPI_ParamNumber(context, nullptr, &n, true)) return number_read::missing;
  if (n.unit != SCPI_UNIT_NONE && n.unit != unit) return number_read::wrong_unit;
  *value = n.value;
  return number_read::ok;
}

// -109 for a missing number, -224 for another unit; true with the value.
bool take_number(scpi_t* context, scpi_unit_t unit, double* value) {
  switch (read_number(context, unit, value)) {
    case number_read::ok:
      return true;
    case number_read::missing:
      SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
      return false;
    case number_read::wrong_unit:
    default:
      SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
      return false;
  }
}

void single_sweep() {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  if (parm_sweep* sw = object(&parm_system::sw)) sw->set_single();
}

// The peak near freq of the open window, or none (false) without one. The guard stays held across the
// window's polls, so a mode change cannot delete the window while it is read.
bool max_power(int64_t freq, double* level) {
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  if (!w) return false;
  *level = w->get_max_power(freq);
  return true;
}

}  // namespace

void scpi_cal_status_bound(int reads, int gap_ms) {
  g_status_reads = reads;
  g_status_gap_ms = gap_ms;
}

void scpi_cal_swept_bound(int ms) { g_swept_wait_ms = ms; }

// ---- starting calibrations ----

scpi_result_t SCPI_calStart(scpi_t*) {
  SCPI_INFO("--------cal-------------- \r\n");
  if (parm_system* s = swept_first()) {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    s->calStart(CAL_RF_BOARD);
  }
  return SCPI_RES_OK;
}

scpi_result_t SCPI_verifStart(scpi_t*) {
  if (parm_system* s = swept_first()) {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    s->verifyStart(CAL_RF_BOARD);
  }
  return SCPI_RES_OK;
}

scpi_result_t SCPI_cal_IF_BAND_Start1(scpi_t*) {
  SCPI_INFO("--------cal-1------------- \r\n");
  if (parm_system* s = swept_first()) {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    s->calStart(CAL_IF_BAND1);
  }
  return SCPI_RES_OK;
}

scpi_result_t SCPI_cal_IF_BAND_Start2(scpi_t*) {
  SCPI_INFO("--------cal-2------------- \r\n");
  swept_first();
  if (CCalFile* c = cal()) c->calMode(CAL_IF_BAND2);
  parm_base::update_fpga();
  return SCPI_RES_OK;
}

scpi_result_t SCPI_cal_IF_BAND_verifStart(scpi_t*) {
  if (parm_system* s = swept_first()) {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    s->verifyStart(CAL_NONE);
  }
  return SCPI_RES_OK;
}

// ---- tuning ----

scpi_result_t SCPI_SetRBW(scpi_t* context) {
  double hz = 0;
  if (!take_number(context, SCPI_UNIT_HERTZ, &hz)) return SCPI_RES_ERR;
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  if (parm_bw* b = object(&parm_system::bw)) parm_bw::set_rbw(b, hz);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_Set_cal_Att(scpi_t* context) {
  double db = 0;
  if (!take_number(context, SCPI_UNIT_DB, &db)) return SCPI_RES_ERR;
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  if (parm_ampt* a = object(&parm_system::ampt)) {
    parm_ampt::set_att(a, db, nullptr);
    parm_ampt::set_ref(a, 30, nullptr);
  }
  return SCPI_RES_OK;
}

scpi_result_t SCPI_Set_cal_freq(scpi_t* context) {
  double hz = 0;
  switch (read_number(context, SCPI_UNIT_HERTZ, &hz)) {
    case number_read::ok:
      break;
    case number_read::missing:
      SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
      return SCPI_RES_ERR;
    case number_read::wrong_unit:
      return SCPI_RES_OK;  // ignored: production stations send the frequency with stray units
  }
  if (CCalFile* c = cal()) c->calFreq = hz;
  single_sweep();
  return SCPI_RES_OK;
}

scpi_result_t SCPI_Set_center_freq(scpi_t* context) {
  double f = 0;
  const bool ok = take_number(context, SCPI_UNIT_HERTZ, &f);
  if (ok) {
    CCalFile* c = cal();
    const double cal_span = c ? c->calSpan.load() : 0;
    const double s = 2 * f < cal_span ? 2 * f : cal_span;
    {
      std::lock_guard<parm_model_mutex> lock(parm_model_lock());
      if (parm_freq* fr = object(&parm_system::freq)) {
        const double span = parm_freq::get_stop(fr) - parm_freq::get_start(fr);
        if (std::llround(span) != std::llround(s)) parm_freq::set_span(fr, s);
        parm_freq::set_center(fr, f);
      }
    }
    parm_base::reset_mtd();
    if (c) c->calFreq = f;
    single_sweep();
  }
  std::fprintf(stderr, "---SetCenter:%lf\r\n", f);
  return ok ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_Set_cal_Span(scpi_t* context) {
  double hz = 0;
  if (!take_number(context, SCPI_UNIT_HERTZ, &hz)) return SCPI_RES_ERR;
  if (CCalFile* c = cal()) c->calSpan = hz;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    if (parm_freq* fr = object(&parm_system::freq)) {
      parm_freq::set_start(fr, 0);
      parm_freq::set_stop(fr, hz);
    }
  }
  SCPI_INFO("--------SetSpan value:%lf\n\r\n", hz);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_calGetMaxPower(scpi_t* context) {
  CCalFile* c = cal();
  const int64_t freq = static_cast<int64_t>(c ? c->calFreq.load() : 0);
  double p1 = 0;
  if (!max_power(freq, &p1)) return SCPI_ResultScientific(context, -1111111) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
  double answer = p1;
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    single_sweep();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double p2 = -1111111;
    if (!max_power(freq, &p2)) break;  // the window went away: the last level stands
    answer = p2;
    if (p1 > -1000 && p2 > -1000 && std::fabs(p1 - p2) < 0.1) {
      answer = (p1 + p2) / 2;
      break;
    }
    std::fprintf(stderr, "ppeakv1:%f ppeakv2:%f diff:%e,\r\n", p1, p2, std::fabs(p1 - p2));
    p1 = p2;
  }
  return SCPI_ResultScientific(context, static_cast<float>(answer)) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

// ---- engine calibrations ----

scpi_result_t SCPI_cal_RF_IF1_BAND(scpi_t* context) {
  double hz = 0;
  if (!take_number(context, SCPI_UNIT_HERTZ, &hz)) return SCPI_RES_ERR;
  SCPI_INFO("IF1 Band---------%e\r\n", hz);
  CCalFile* c = cal();
  parm_base::mtd_msg_cal_IF1_band(hz, c ? c->calFreq.load() : 0);
  if (c) c->set_cal_status(CAL_STATUS_REQ);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_cal_RF_IF_gain(scpi_t* context) {
  double hz = 0;
  if (!take_number(context, SCPI_UNIT_HERTZ, &hz)) return SCPI_RES_ERR;
  SCPI_INFO("IF gain---------%e\r\n", hz);
  parm_base::mtd_msg_cal_IF_gain(hz);
  if (CCalFile* c = cal()) c->set_cal_status(CAL_STATUS_REQ);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_cal_RF_TG_Start(scpi_t*) {
  SCPI_INFO("TG cal-- start\r\n");
  parm_base::mtd_msg_simple(7);
  if (CCalFile* c = cal()) c->set_cal_status(CAL_STATUS_REQ);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_cal_RF_Status(scpi_t* context) {
  CCalFile* c = cal();
  int status = c ? c->get_cal_status() : CAL_STATUS_IDLE;
  const int reads = g_status_reads.load();
  for (int i = 0; c && i < reads; ++i) {
    status = c->get_cal_status();
    if (status > CAL_STATUS_ING) {
      SCPI_INFO("IF1 cal-- result:%d\r\n", status == CAL_STATUS_OK ? 1 : 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(g_status_gap_ms.load()));
  }
  const char* name = Cal_status[((status % 5) + 5) % 5].name;
  return SCPI_ResultCharacters(context, name, std::strlen(name)) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_cal_RF_TG(scpi_t* context) {
  const bool tg = parm_base::dev_status.plat.TG_support;
  SCPI_INFO("TG cal-- check:%d\r\n", tg ? 1 : 0);
  return SCPI_ResultBool(context, tg) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

// ---- calibration files ----

scpi_result_t SCPI_calClear(scpi_t*) {
  if (CCalFile* c = cal()) {
    // The downloads post their files to the disk writer: the removals go the same way, after them, so a
    // download's file still waiting to be written does not come back after the clear.
    parm_store::post_remove(CCalFile::manufacturer_file("calfile.cal"));
    parm_store::post_remove(CCalFile::manufacturer_file("IF_BAND.coe"));
    (void)c->load_channel_cal_text("");  // no channel tables
  }
  parm_base::update_fpga();
  return SCPI_RES_OK;
}

namespace {
scpi_result_t arm(scpi_t* context, int flag, const char* name) {
  auto* server = static_cast<scpi_server*>(context->parent);
  if (!server) return SCPI_RES_OK;
  server->arm_content(flag, name);
  return SCPI_RES_OK;
}
}  // namespace

scpi_result_t SCPI_down_RF_calFile(scpi_t* context) { return arm(context, WF_Cal, "calfile.cal"); }
scpi_result_t SCPI_down_IF_BAND_filterFile(scpi_t* context) {
  return arm(context, WF_IF_BAND_FILTER, "IF_BAND.coe");
}
