// Mass-memory commands: see scpi_system.h.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "communication/scpi_handlers.h"
#include "communication/scpi_sa_common.h"
#include "communication/scpi_system.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"

using sa_remote::object;

namespace {

// Reads the parameters of remote load and save commands and passes the request on to the file
// layer. One kind_def row per file kind gives the folder, the save type and the form of the first
// parameter, so a single load and a single save routine serve all these kinds. Both rely on
// read_target, which checks the name and limits the index before a path is built. States go by
// name alone to their own functions, and a screenshot is only requested through an event.
const scpi_choice_def_t limit_idx[] = {{"LLINE1", 0}, {"LLINE2", 1}, {"LLINE3", 2}, {"LLINE4", 3},
                                       {"LLINE5", 4}, {"LLINE6", 5}, {nullptr, 0}};
// The tags count from 0, so TRACE3 gives index 2.
const scpi_choice_def_t trace_idx[] = {{"TRACE1", 0}, {"TRACE2", 1}, {"TRACE3", 2}, {"TRACE4", 3},
                                       {"TRACE5", 4}, {"TRACE6", 5}, {nullptr, 0}};

// Stands in for the count when the object that knows it is absent; the index is then still limited
// to 0 to 9.
constexpr int kNoCount = 10;

// The lock ends with the return, so the result is a snapshot and the real count may change before
// it is used.
int corr_count() {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_ampt* a = object(&parm_system::ampt);
  return a && a->ampt ? a->ampt->corr_num : kNoCount;
}

int limit_count() {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_meas* m = object(&parm_system::meas);
  return m && m->meas_str ? m->meas_str->limit_num : kNoCount;
}

int trace_count() {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_trace* t = object(&parm_system::trace);
  return t ? t->get_trace_num() : kNoCount;
}

// The form of the parameter before the name: none, a plain number counted from 1, or one of the
// LLINE or TRACE names.
enum first_t { NO_FIRST, CORR_NUMBER, LIMIT_CHOICE, TRACE_CHOICE };

// The folder is no full path: scpi_files::kind_folder turns it into the directory. The kind value
// goes unchanged to the load task or to store.
struct kind_def {
  const char* folder;
  uint8_t kind;
  first_t first;
};

const kind_def kCorr{"/correction", scpi_files::SAVE_TYPE_CORR, CORR_NUMBER};
const kind_def kLimit{"/limit", scpi_files::SAVE_TYPE_LIMIT, LIMIT_CHOICE};
const kind_def kTrace{"/trace", scpi_files::SAVE_TYPE_TRACE_STATE, TRACE_CHOICE};
const kind_def kScan{"/scantable", scpi_files::SAVE_TYPE_SCAN, NO_FIRST};
const kind_def kSig{"/signaltable", scpi_files::SAVE_TYPE_SIG, NO_FIRST};

// Returns false so that a caller can report the error and leave in one statement.
bool fail(scpi_t* context) {
  SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
  return false;
}

// The name parameter; false (-224) when missing or unreadable.
bool read_name(scpi_t* context, std::string* name) {
  const char* p = nullptr;
  size_t len = 0;
  if (!SCPI_ParamCharacters(context, &p, &len, true) || !p) return fail(context);
  // The parameter is a pointer and a length, so exactly len characters are copied, without relying
  // on a terminator.
  name->assign(p, len);
  return true;
}

// The index parameter (when the kind has one) and the name, checked; the index clamped to the count.
bool read_target(scpi_t* context, const kind_def& k, int* index, std::string* name) {
  // A kind without a first parameter keeps these starting values and ends up with index 0.
  int32_t v = 0;
  int count = kNoCount;
  switch (k.first) {
    case CORR_NUMBER:
      if (!SCPI_ParamInt(context, &v, true)) return fail(context);
      // Clients count corrections from 1, the index counts from 0. With four corrections, 6
      // becomes 5 and is limited to 3, while 0 becomes -1 and is raised to 0.
      v -= 1;
      count = corr_count();
      break;
    case LIMIT_CHOICE:
      if (!SCPI_ParamChoice(context, limit_idx, &v, true)) return fail(context);
      count = limit_count();
      break;
    case TRACE_CHOICE:
      if (!SCPI_ParamChoice(context, trace_idx, &v, true)) return fail(context);
      count = trace_count();
      break;
    case NO_FIRST:
      break;
  }
  // Must follow the switch, because parameters are consumed in the order sent and the name comes
  // after the index.
  if (!read_name(context, name)) return false;
  // Names of 32 characters or more would not fit the instrument's name field and could name another file.
  if (!scpi_files::remote_name_valid(name->c_str())) {
    // The hook is optional, so it is called only when one is set; the client receives the error
    // either way.
    if (auto& hint = scpi_files::hooks().hint_name_invalid) hint(name->c_str());
    return fail(context);
  }
  // std::clamp needs an upper bound not below the lower one, so a count of 0 is treated as 1 and
  // gives index 0.
  if (count < 1) count = 1;
  *index = std::clamp<int>(v, 0, count - 1);
  return true;
}

scpi_result_t load(scpi_t* context, const kind_def& k) {
  int index = 0;
  std::string name;
  if (!read_target(context, k, &index, &name)) return SCPI_RES_ERR;
  const std::string dir = scpi_files::kind_folder(k.folder);
  // An empty directory is an execution error, and no path is built from it: the name alone would
  // otherwise land directly under "/".
  if (dir.empty()) {
    SCPI_Error(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  if (auto& task = scpi_files::hooks().load_task) task(dir + "/" + name, k.kind, 0, static_cast<uint8_t>(index));
  return SCPI_RES_OK;
}

scpi_result_t save(scpi_t* context, const kind_def& k) {
  int index = 0;
  std::string name;
  if (!read_target(context, k, &index, &name)) return SCPI_RES_ERR;
  const std::string dir = scpi_files::kind_folder(k.folder);
  if (dir.empty()) {
    SCPI_Error(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  // The result of store becomes the command's result, so a failure it reports is passed on; load
  // has no such result to return.
  return scpi_files::store(context, dir, name, k.kind, static_cast<uint8_t>(index));
}

}  // namespace

scpi_result_t SCPI_LoadState(scpi_t* context) {
  std::string name;
  if (!read_name(context, &name)) return SCPI_RES_ERR;
  // The name is lent as a pointer into the local string, which lives until the call returns.
  return SCPI_LoadStateFile(context, name.c_str());
}

scpi_result_t SCPI_SaveState(scpi_t* context) {
  std::string name;
  if (!read_name(context, &name)) return SCPI_RES_ERR;
  return SCPI_SaveStateFile(context, name.c_str());
}

scpi_result_t SCPI_LoadCorr(scpi_t* context) { return load(context, kCorr); }
scpi_result_t SCPI_SaveCorr(scpi_t* context) { return save(context, kCorr); }
scpi_result_t SCPI_LoadLimit(scpi_t* context) { return load(context, kLimit); }
scpi_result_t SCPI_SaveLimit(scpi_t* context) { return save(context, kLimit); }
scpi_result_t SCPI_LoadTrace(scpi_t* context) { return load(context, kTrace); }
scpi_result_t SCPI_SaveTrace(scpi_t* context) { return save(context, kTrace); }
// kScan and kSig have no first parameter, so the name is the first thing read and the index stays
// 0.
scpi_result_t SCPI_LoadScan(scpi_t* context) { return load(context, kScan); }
scpi_result_t SCPI_SaveScan(scpi_t* context) { return save(context, kScan); }
scpi_result_t SCPI_LoadSList(scpi_t* context) { return load(context, kSig); }
scpi_result_t SCPI_SaveSList(scpi_t* context) { return save(context, kSig); }

// Without a readable name the screenshot still runs, under a name from the date and time.
scpi_result_t SCPI_SaveScreen(scpi_t* context) {
  // Cleared first, so that a name left from an earlier command is not used when this one brings
  // none.
  snapshot_file.clear();
  const char* p = nullptr;
  size_t len = 0;
  if (SCPI_ParamCharacters(context, &p, &len, true) && p) {
    std::string name(p, len);
    if (!scpi_files::remote_name_valid(name.c_str())) {
      if (auto& hint = scpi_files::hooks().hint_name_invalid) hint(name.c_str());
      SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
      // Leaves before the event is raised, so a refused name takes no screenshot.
      return SCPI_RES_ERR;
    }
    snapshot_file = name;
  }
  // Raised last, because the GUI thread reads snapshot_file when it handles this event.
  parm_base::event_add(PARM_EVENT_SCREENSHOT);
  return SCPI_RES_OK;
}
