// State files: a binary header (identifier, instrument line, mode line, a zero byte) followed by the key
// lines of the active mode's classes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "method/diag.h"
#include "method/file_write.h"
#include "method/fs.h"
#include "parameter/base/save_format.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_modes.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_bw.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"

namespace {

// load_basic_state compares these bytes exactly, so changing one makes files saved earlier fail to
// load with -1.
const uint8_t k_state_id[11] = {0x00, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0xE0, 0x02, 0x0A};
const char k_instrument[] = "Spectrum Analyzer";
constexpr size_t k_instrument_len = sizeof k_instrument - 1;
// 11 identifier bytes plus 17 letters. In a saved file this offset holds the comma before the
// model, so the text searched for the mode starts with the model.
constexpr size_t k_mode_text_at = sizeof k_state_id + k_instrument_len;  // 28
constexpr long k_state_size_max = 10L * 1024 * 1024;

// Releases blocks that come from malloc. The settings copy in load_state has to be one, because
// load_param's previous block is given to std::free.
struct mem_free {
  void operator()(void* p) const { std::free(p); }
};

// A block copied whole while no remote setter is halfway through a change.
void block_copy(parm_app_t* dst, const parm_app_t* src) {
  // The lock covers the memcpy alone. Callers then write or parse their private copy without
  // holding up the setters.
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  std::memcpy(dst, src, sizeof(parm_app_t));
}

// Counts a record's lists may claim beyond their room are held to it before the lists are written.
template <typename T>
void cap(T& count, unsigned room) {
  // A count equal to the room stays as it is; with a room of 6, a count of 9 becomes 6.
  if (count > room) count = static_cast<T>(room);
}

}  // namespace

// Only the part after the last slash is checked: "/data/a.sta" is judged by "a.sta". The
// directories are left to the open call, and a path ending in a slash is judged by an empty name.
bool parm_system::file_name_ok(const std::string& path) {
  if (path.empty()) return false;
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return fs::name_valid(name.c_str()) == 0;
}

// ---- writing -----------------------------------------------------------------------------------------

int parm_system::save_basic_state(FILE* fp, const parm_app_t* block) {
  if (!fp || !block) return -9;
  if (std::fwrite(k_state_id, 1, sizeof k_state_id, fp) != sizeof k_state_id) return -5;
  // The model is written for information: the loader compares the instrument name and stops before
  // the comma, so a file from another model is not refused here.
  std::string line = std::string(k_instrument) + "," + dev_status.model + "\n";
  if (std::fwrite(line.data(), 1, line.size(), fp) != line.size()) return -5;
  char mode_line[100] = {};
  // snprintf cuts the line at 99 characters and still terminates it, so the length taken next
  // stays within the buffer.
  std::snprintf(mode_line, sizeof mode_line, "%s\n", Mode::name(block->mode).c_str());
  size_t len = std::strlen(mode_line) + 1;  // with the zero byte that ends the header
  if (std::fwrite(mode_line, 1, len, fp) != len) return -5;
  return 0;
}

// The chain stops at the first class that reports nonzero, and its own code is replaced by -5. The
// call order is the order of the key lines in the file.
int parm_system::save_sa_state(FILE* fp, const param_SA_t* record) {
  const sa_record_t* sa = &rec(*record);
  if (parm_sa_freq::save_state(fp, &sa->freq) || parm_sa_ampt::save_state(fp, &sa->ampt) ||
      parm_sa_bw::save_state(fp, &sa->bw) || parm_sa_sw::save_state(fp, &sa->sw) ||
      parm_trigger::save_state(fp, &sa->trig) || parm_sa_trace::save_state(fp, &sa->trace) ||
      parm_sa_marker::save_state(fp, &sa->marker) || parm_sa_peak::save_state(fp, &sa->peak) ||
      parm_sa_meas::save_state(fp, &sa->meas) || parm_tg::save_state(fp, &sa->tg))
    return -5;
  return 0;
}

int parm_system::save_emi_state(FILE* fp, const param_EMI_t* record) {
  const emi_record_t* emi = &rec(*record);
  if (parm_emi_freq::save_state(fp, &emi->freq) || parm_emi_ampt::save_state(fp, &emi->ampt) ||
      parm_emi_bw::save_state(fp, &emi->bw) || parm_trigger::save_state(fp, &emi->trigger) ||
      parm_emi_trace::save_state(fp, &emi->trace) ||
      parm_emi_marker::save_state(fp, &emi->marker) || parm_peak::save_state(fp, &emi->peak) ||
      parm_emi_measure::save_state(fp, &emi->meas))
    return -5;
  return 0;
}

int parm_system::save_ad_state(FILE* fp, const param_AD_t* record) {
  const ad_record_t* ad = &rec(*record);
  if (parm_ad_freq::save_state(fp, &ad->freq) || parm_ad_ampt::save_state(fp, &ad->ampt) ||
      parm_ad_bw::save_state(fp, &ad->bw) || parm_ad_sw::save_state(fp, &ad->sw) ||
      parm_ad_marker::save_state(fp, &ad->marker) || parm_ad_meas::save_state(fp, &ad->meas))
    return -5;
  return 0;
}

// Both the failed open and the write result go through out.finish, and what it returns is the
// caller's result. A bad name or missing settings return before the output object exists.
int parm_system::save_state(const std::string& path) {
  parm_system* self = pInstance;
  if (!self || !self->app_parm || !file_name_ok(path)) return -22;
  fs::replaced_file out(path);
  FILE* fp = out.open();
  if (!fp) return out.finish(-22);
  return out.finish(write_state(fp));
}

int parm_system::write_state(FILE* fp) {
  parm_system* self = pInstance;
  if (!fp || !self || !self->app_parm) return -22;
  // Header and records are taken from one snapshot, so a mode change during the write cannot pair
  // one mode's header with another's keys. It lives on the heap and is freed on each return path.
  auto snap = std::make_unique<parm_app_t>();
  block_copy(snap.get(), self->app_parm);
  if (save_basic_state(fp, snap.get()) != 0) return -5;

  switch (snap->mode) {
    case SA:
      // The caps change the snapshot only; the running settings keep their counts. They must come
      // before the save call, which receives those same records.
      cap(rec(snap->parm_SA).trace.base.trace_num, TRACE_MAX);
      cap(rec(snap->parm_SA).marker.base.mrk_num, MARKER_MAX);
      cap(rec(snap->parm_SA).meas.base.limit_num, LIMIT_LINE_MAX);
      return save_sa_state(fp, &snap->parm_SA);
    case EMI:
      cap(rec(snap->parm_EMI).trace.base.trace_num, 3);
      cap(rec(snap->parm_EMI).marker.base.mrk_num, 6);
      cap(rec(snap->parm_EMI).meas.base.limit_num, LIMIT_LINE_MAX);
      return save_emi_state(fp, &snap->parm_EMI);
    case AD:
      cap(rec(snap->parm_AD).marker.base.mrk_num, 6);
      cap(rec(snap->parm_AD).meas.base.limit_num, LIMIT_LINE_MAX);
      return save_ad_state(fp, &snap->parm_AD);
    default:
      LOG_ERR("Save is not supported in this mode<%d>\r\n", static_cast<int>(snap->mode));
      return 0;
  }
}

// ---- reading -----------------------------------------------------------------------------------------

int parm_system::load_basic_state(const char* buff, size_t size, MODE& mode) {
  // The size test comes first, so memcmp does not read past the end of a short file.
  if (!buff || size < sizeof k_state_id || std::memcmp(buff, k_state_id, sizeof k_state_id) != 0) return -1;
  const char* inst = buff + sizeof k_state_id;
  if (size < k_mode_text_at || std::memcmp(inst, k_instrument, k_instrument_len) != 0) {
    // The logged text is held to the bytes that are there: a 15-byte file leaves 15 - 11 = 4 of
    // them, not 16.
    std::string got(inst, std::min<size_t>(16, size - sizeof k_state_id));
    LOG_ERR("Model Not Matching, <%.16s> <%s>\r\n", k_instrument, got.c_str());
    return -2;
  }
  const char* text = buff + k_mode_text_at;
  // The search is bounded by the bytes after the offset. A 28-byte file leaves none, so a missing
  // terminator and an empty text both end as length 0 and return -3.
  const void* end = std::memchr(text, 0, size - k_mode_text_at);
  size_t len = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : 0;
  if (len == 0) {
    LOG_ERR("Find mode str faild\r\n");
    return -3;
  }
  std::string found(text, len);
  // A substring test is needed because the text still holds the model and the line breaks around
  // the mode name. The first name found in this list order wins, and the caller's mode is
  // untouched when none matches.
  for (MODE m : {SA, EMI, AD, VSA, RTSA}) {
    if (found.find(Mode::name(m)) != std::string::npos) {
      mode = m;
      // The result is the offset of the first key line, past the zero byte: a text of 10
      // characters gives 28 + 10 + 1 = 39.
      return static_cast<int>(k_mode_text_at + len + 1);
    }
  }
  return -4;
}

// Each class receives the same buffer from its start and picks out its own keys, so this order
// need not match the order of saving. A failure leaves the earlier classes already changed, which
// is why the caller passes a private copy.
int parm_system::load_sa_state(const char* buff, size_t size, param_SA_t* record) {
  sa_record_t* sa = &rec(*record);
  if (parm_sa_freq::load_state(buff, size, &sa->freq) || parm_sa_ampt::load_state(buff, size, &sa->ampt) ||
      parm_sa_bw::load_state(buff, size, &sa->bw) || parm_sa_sw::load_state(buff, size, &sa->sw) ||
      parm_sa_trace::load_state(buff, size, &sa->trace) ||
      parm_sa_marker::load_state(buff, size, &sa->marker) || parm_sa_meas::load_state(buff, size, &sa->meas) || parm_sa_peak::load_state(buff, size, &sa->peak) ||
      parm_tg::load_state(buff, size, &sa->tg) || parm_trigger::load_state(buff, size, &sa->trig))
    return -5;
  return 0;
}

int parm_system::load_emi_state(const char* buff, size_t size, param_EMI_t* record) {
  emi_record_t* emi = &rec(*record);
  // The standard passed to the bandwidth loader is still the one copied from the running settings,
  // because the measurement loader that may change it runs later.
  if (parm_emi_freq::load_state(buff, size, &emi->freq) || parm_emi_ampt::load_state(buff, size, &emi->ampt) ||
      parm_emi_bw::load_state(buff, size, &emi->bw, emi->meas.emi.isCISPR) ||
      parm_emi_trace::load_state(buff, size, &emi->trace) ||
      parm_emi_marker::load_state(buff, size, &emi->marker) ||
      parm_emi_measure::load_state(buff, size, &emi->meas) || parm_peak::load_state(buff, size, &emi->peak) ||
      parm_trigger::load_state(buff, size, &emi->trigger))
    return -5;
  // The RBW's allowed set follows the standard, which is read after it.
  parm_emi_bw::check_variable(&emi->bw, emi->meas.emi.isCISPR);
  return 0;
}

int parm_system::load_ad_state(const char* buff, size_t size, param_AD_t* record) {
  ad_record_t* ad = &rec(*record);
  if (parm_ad_freq::load_state(buff, size, &ad->freq) || parm_ad_ampt::load_state(buff, size, &ad->ampt) ||
      parm_ad_bw::load_state(buff, size, &ad->bw) || parm_ad_sw::load_state(buff, size, &ad->sw) ||
      parm_ad_marker::load_state(buff, size, &ad->marker) || parm_ad_meas::load_state(buff, size, &ad->meas))
    return -5;
  return 0;
}

// The file is read whole, parsed into a copy of the settings and published only when the parse
// succeeds, so a failure leaves the running settings alone. Returns -22 for a path or file
// problem, -12 when memory runs out, otherwise the code of the header or key parser.
int parm_system::load_state(const std::string& path, bool event) {
  parm_system* self = pInstance;
  if (!self || !self->app_parm || !file_name_ok(path)) return -22;
  fs::file_ptr fp(std::fopen(path.c_str(), "rb"));
  if (!fp) return -22;
  struct stat st;
  // Asking the open handle, not the path, ties the type and size to the file that is actually
  // read. Directories and pipes are refused, and so is anything above the limit, before memory is
  // allocated.
  if (fstat(fileno(fp.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > k_state_size_max) return -22;
  const size_t size = static_cast<size_t>(st.st_size);

  std::unique_ptr<char, mem_free> buff(static_cast<char*>(std::malloc(size + 1)));
  if (!buff) return -12;
  if (std::fread(buff.get(), 1, size, fp.get()) != size) return -22;
  buff.get()[size] = 0;  // the key searches stop inside the buffer

  std::unique_ptr<parm_app_t, mem_free> copy(static_cast<parm_app_t*>(std::malloc(sizeof(parm_app_t))));
  if (!copy) return -12;
  // Starting from the current settings means that whatever the loaders do not set, including the
  // other modes' records, keeps its present value.
  block_copy(copy.get(), self->app_parm);

  MODE mode = copy->mode;
  int pos = load_basic_state(buff.get(), size, mode);
  if (pos < 0) return pos;
  copy->mode = mode;
  const char* keys = buff.get() + pos;
  const size_t len = size - static_cast<size_t>(pos);

  int ret;
  switch (copy->mode) {
    case SA: ret = load_sa_state(keys, len, &copy->parm_SA); break;
    case EMI: ret = load_emi_state(keys, len, &copy->parm_EMI); break;
    case AD: ret = load_ad_state(keys, len, &copy->parm_AD); break;
    default:
      LOG_ERR("Load is not supported in this mode<%d>\r\n", static_cast<int>(copy->mode));
      // pos is at least 30 here (28, one character, the zero byte), so the nonzero test below
      // returns it and the copy is dropped unpublished.
      ret = pos;
      break;
  }
  if (ret != 0) return ret;

  // Ownership of the copy passes to load_param. The exchange returns the block left there by an
  // earlier load, if any, which is freed here; freeing null does nothing.
  std::free(self->load_param.exchange(copy.release()));
  // The event must follow the exchange, so that whoever handles it finds the new block in place.
  if (event) post_load_state();
  return 0;
}

void parm_system::post_load_state() {
  event_add(PARM_EVENT_LOAD_STATE);
  // Counted after the event is posted, as a mode request is (see mode_switch).
  if (parm_system* self = pInstance) self->rebuild_asked();
}
