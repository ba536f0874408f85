// System settings, network, clock, state files, identity and status commands: see scpi_system.h.
#include "communication/scpi_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "communication/scpi_handlers.h"
#include "communication/scpi_server.h"
#include "hardware/dev_disk.h"
#include "hardware/dev_input.h"
#include "hardware/dev_net.h"
#include "hardware/dev_platform.h"
#include "hardware/dev_snd.h"
#include "measure/mtd_meas.h"
#include "method/fs.h"
#include "method/sys_msg.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/emi/parm_emi_rec.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/filesystem/fs_hint.h"
#include "ui/filesystem/wnd_save.h"
#include "ui/wnd_desktop/wnd_desktop.h"

#ifndef SCPI_ERRO
#define SCPI_ERRO(fmt, ...) std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)
#endif

const scpi_choice_def_t ChoiceLanguage[] = {{"CHINese", 0}, {"ENGLish", 1}, {"GERMan", 2}, {nullptr, 0}};
const scpi_choice_def_t time_format[] = {{"HR12", 0}, {"HR24", 1}, {nullptr, 0}};
const scpi_choice_def_t poweron_sel[] = {{"MODE", 0}, {"LAST", 1}, {"USER", 2}, {nullptr, 0}};
const scpi_choice_def_t pic_format[] = {{"BMP", 0}, {"PNG", 1}, {nullptr, 0}};

namespace {

// The persistent system block of the active parameter record; null without the system object.
parm_sys_t* sys_block() {
  parm_system* s = parm_system::getInstance();
  return s && s->app_parm ? &s->app_parm->sys : nullptr;
}

// One byte of the persistent block: the GUI thread compares and stores the block under the model lock.
template <class T>
void store(T parm_sys_t::*field, T value) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  if (parm_sys_t* b = sys_block()) b->*field = value;
}

template <class T>
int load(T parm_sys_t::*field) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_sys_t* b = sys_block();
  return b ? static_cast<int>(b->*field) : 0;
}

scpi_result_t answer_text(scpi_t* context, const std::string& text) {
  return SCPI_ResultCharacters(context, text.data(), text.size()) > 0 || text.empty() ? SCPI_RES_OK
                                                                                      : SCPI_RES_ERR;
}

// The name of a stored choice; a value past the list answers its last name.
scpi_result_t answer_choice(scpi_t* context, const scpi_choice_def_t* list, int value) {
  int last = 0;
  while (list[last + 1].name) ++last;
  if (value < 0) value = 0;
  if (value > last) value = last;
  return answer_text(context, list[value].name);
}

// Reads a choice; when it cannot be read, -109 after the reader's own error.
bool read_choice(scpi_t* context, const scpi_choice_def_t* list, int32_t* tag) {
  if (SCPI_ParamChoice(context, list, tag, true)) return true;
  SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
  return false;
}

bool read_int(scpi_t* context, int32_t* value) {
  if (SCPI_ParamInt(context, value, true)) return true;
  SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
  return false;
}

bool read_bool(scpi_t* context, bool* value) {
  if (SCPI_ParamBool(context, value, true)) return true;
  SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
  return false;
}

// The raw text of the mandatory parameter; false when missing or empty.
bool read_text(scpi_t* context, std::string* text) {
  const char* p = nullptr;
  size_t len = 0;
  if (!SCPI_ParamCharacters(context, &p, &len, true) || !p || len == 0) return false;
  text->assign(p, len);
  return true;
}

// A decimal piece of a clock text as atoi reads it: blanks, one sign, digits up to the first other.
int piece(const std::string& text, size_t at, size_t n) { return std::atoi(text.substr(at, n).c_str()); }

std::tm local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

// ---- persistent settings ----

scpi_result_t SCPI_SetLANGuage(scpi_t* context) {
  int32_t tag = 0;
  if (!read_choice(context, ChoiceLanguage, &tag)) return SCPI_RES_ERR;
  store(&parm_sys_t::language, static_cast<uint8_t>(tag));
  parm_base::event_add(PARM_EVENT_LANGUAGE);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetLANGuage(scpi_t* context) {
  return answer_choice(context, ChoiceLanguage, load(&parm_sys_t::language));
}

scpi_result_t SCPI_SetTimeFormat(scpi_t* context) {
  int32_t tag = 0;
  if (!read_choice(context, time_format, &tag)) return SCPI_RES_ERR;
  store(&parm_sys_t::clock_fmt_24h, tag == 1);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetTimeFormat(scpi_t* context) {
  return answer_choice(context, time_format, load(&parm_sys_t::clock_fmt_24h));
}

scpi_result_t SCPI_SetBRIGhtness(scpi_t* context) {
  int32_t level = 0;
  if (!read_int(context, &level)) return SCPI_RES_ERR;
  dev::backlight_set(static_cast<uint8_t>(std::clamp<int32_t>(level, 0, 100)));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetBRIGhtness(scpi_t* context) {
  int level = 0;
  dev::backlight_get(level);
  return SCPI_ResultInt(context, level) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

// Clamped as the backlight is: the mixer front end takes a value above 100 modulo 100.
scpi_result_t SCPI_SetVolume(scpi_t* context) {
  int32_t volume = 0;
  if (!read_int(context, &volume)) return SCPI_RES_ERR;
  dev::snd::set_volume(std::clamp<int32_t>(volume, 0, 100));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetVolume(scpi_t* context) {
  int volume = 0;
  dev::snd::get_volume(volume);
  return SCPI_ResultInt(context, volume) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_SetPowerOn(scpi_t* context) {
  int32_t tag = 0;
  if (!read_choice(context, poweron_sel, &tag)) return SCPI_RES_ERR;
  store(&parm_sys_t::power_on, static_cast<uint8_t>(tag));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetPowerOn(scpi_t* context) {
  return answer_choice(context, poweron_sel, load(&parm_sys_t::power_on));
}

scpi_result_t SCPI_SetHDMISw(scpi_t* context) {
  bool on = false;
  if (!read_bool(context, &on)) return SCPI_RES_ERR;
  store(&parm_sys_t::hdmi, on);
  dev::hdmi_output_set(on);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetHDMISw(scpi_t* context) {
  return SCPI_ResultBool(context, load(&parm_sys_t::hdmi) != 0) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_SetPicFormat(scpi_t* context) {
  int32_t tag = 0;
  if (!read_choice(context, pic_format, &tag)) return SCPI_RES_ERR;
  store(&parm_sys_t::pic_fmt, static_cast<uint8_t>(tag));
  return SCPI_RES_OK;
}

// The JPEG setting of the settings window has no name here: it answers "PNG".
scpi_result_t SCPI_GetPicFormat(scpi_t* context) {
  return answer_choice(context, pic_format, load(&parm_sys_t::pic_fmt));
}

// ---- network (the default adapter) ----

scpi_result_t SCPI_SetAdapterSw(scpi_t* context) {
  bool on = false;
  if (!read_bool(context, &on)) return SCPI_RES_ERR;
  dev_net::adapter_set(on, "");
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetAdapterSw(scpi_t* context) {
  bool up = true;
  if (dev_net::adapter_state(up, "") != 0) up = true;
  return SCPI_ResultBool(context, up) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_SetDhcpSw(scpi_t* context) {
  bool on = false;
  if (!read_bool(context, &on)) return SCPI_RES_ERR;
  dev_net::dhcp_enable(on, "");
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetDhcpSw(scpi_t* context) {
  bool on = true;
  if (dev_net::dhcp_state(on, "") != 0) on = true;
  return SCPI_ResultBool(context, on) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

namespace {
// An address the network service refuses: the pop-up and the error; the address stays.
scpi_result_t set_address(scpi_t* context, int (*set)(const std::string&, const std::string&), const char* title,
                          int err) {
  std::string text;
  if (!read_text(context, &text)) return SCPI_RES_ERR;
  if (set(text, "") != 0) {
    sys_msg_add(title, "Invalid address");
    SCPI_Error(context, err);
  }
  return SCPI_RES_OK;
}
}  // namespace

scpi_result_t SCPI_SetIPAddr(scpi_t* context) {
  return set_address(context, dev_net::ifaddr_set, "IP", SCPI_ERROR_IP_FORMAT);
}

scpi_result_t SCPI_GetIPAddr(scpi_t* context) {
  std::string a = dev_net::ifaddr_get("");
  return answer_text(context, a.empty() ? std::string("0.0.0.0") : a);
}

scpi_result_t SCPI_SetIPMask(scpi_t* context) {
  return set_address(context, dev_net::netmask_set, "Netmask", SCPI_ERROR_MASK_FORMAT);
}

scpi_result_t SCPI_GetIPMask(scpi_t* context) { return answer_text(context, dev_net::netmask_get("")); }

scpi_result_t SCPI_SetIPGate(scpi_t* context) {
  return set_address(context, dev_net::gateway_set, "Gateway", SCPI_ERROR_IP_FORMAT);
}

scpi_result_t SCPI_GetIPGate(scpi_t* context) { return answer_text(context, dev_net::gateway_get("")); }

scpi_result_t SCPI_GetLANState(scpi_t* context) {
  return SCPI_ResultBool(context, dev_net::wired_state("")) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_GetMAC(scpi_t* context) {
  std::string mac = dev_net::hwaddr_get("");
  for (char& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return answer_text(context, mac);
}

// ---- peripherals, temperature ----

scpi_result_t SCPI_GetUSBState(scpi_t* context) {
  return SCPI_ResultBool(context, dev_disk::get_udisk_num() != 0) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_GetMouseState(scpi_t* context) {
  return SCPI_ResultBool(context, dev_input::get_mouse_num() > 0) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_GetKbdState(scpi_t* context) {
  return SCPI_ResultBool(context, dev_input::get_keybd_num() > 0) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_GetTemperature(scpi_t* context) {
  double celsius = 0;
  if (dev::temperature_get(nullptr, &celsius) != 0) celsius = 0;
  return SCPI_ResultScientific(context, celsius) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

// ---- clock ----

// A clock value the clock service refuses leaves the clock and records -224, as a text of another
// length does.
scpi_result_t SCPI_SetSysTime(scpi_t* context) {
  std::string text;
  if (!read_text(context, &text)) return SCPI_RES_OK;
  if (text.size() != 6) {
    SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  std::tm now = local_now();
  if (dev::date_set(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, piece(text, 0, 2), piece(text, 2, 2),
                    piece(text, 4, 2)) != 0)
    SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetSysTime(scpi_t* context) {
  std::tm now = local_now();
  char text[16];
  int n = std::snprintf(text, sizeof text, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
  return answer_text(context, std::string(text, static_cast<size_t>(n)));
}

scpi_result_t SCPI_SetSysDate(scpi_t* context) {
  std::string text;
  if (!read_text(context, &text)) return SCPI_RES_OK;
  if (text.size() != 8) {
    SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  std::tm now = local_now();
  if (dev::date_set(piece(text, 0, 4), piece(text, 4, 2), piece(text, 6, 2), now.tm_hour, now.tm_min,
                    now.tm_sec) != 0)
    SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetSysDate(scpi_t* context) {
  std::tm now = local_now();
  char text[24];
  int n = std::snprintf(text, sizeof text, "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  return answer_text(context, std::string(text, static_cast<size_t>(n)));
}

// ---- state files ----

namespace {
// A name the rule refuses: the invalid-name pop-up and -224.
bool refuse_name(scpi_t* context, const char* name) {
  if (scpi_files::remote_name_valid(name)) return false;
  if (auto& hint = scpi_files::hooks().hint_name_invalid) hint(name ? name : "");
  SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
  return true;
}
}  // namespace

scpi_result_t SCPI_SaveStateFile(scpi_t* context, const char* name) {
  if (refuse_name(context, name)) return SCPI_RES_ERR;
  const std::string dir = scpi_files::kind_folder("/state");
  if (dir.empty()) {
    SCPI_Error(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  return scpi_files::store(context, dir, name, scpi_files::SAVE_TYPE_STATE, 0);
}

scpi_result_t SCPI_LoadStateFile(scpi_t* context, const char* name) {
  if (refuse_name(context, name)) return SCPI_RES_ERR;
  const std::string dir = scpi_files::kind_folder("/state");
  if (dir.empty()) {
    SCPI_Error(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  if (auto& load = scpi_files::hooks().load_task) load(dir + "/" + name, scpi_files::SAVE_TYPE_STATE, 0, 0);
  return SCPI_RES_OK;
}

namespace {
scpi_result_t numbered_state(scpi_t* context, scpi_result_t (*op)(scpi_t*, const char*)) {
  int32_t n = 0;
  if (!SCPI_ParamInt(context, &n, true) || n < 1 || n > 16) {
    SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  char name[32];
  std::snprintf(name, sizeof name, "STATE_%d.state", n);
  return op(context, name);
}
}  // namespace

scpi_result_t SCPI_SAVState(scpi_t* context) { return numbered_state(context, SCPI_SaveStateFile); }
scpi_result_t SCPI_RCLState(scpi_t* context) { return numbered_state(context, SCPI_LoadStateFile); }

// ---- trigger, self-test ----

scpi_result_t SCPI_Trigger(scpi_t*) {
  parm_system* s = parm_system::getInstance();
  const MODE mode = s && s->app_parm ? __atomic_load_n(&s->app_parm->mode, __ATOMIC_ACQUIRE) : SA;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    if (mode == EMI) {
      auto* sw = s ? dynamic_cast<parm_emi_sweep*>(__atomic_load_n(&s->sw, __ATOMIC_ACQUIRE)) : nullptr;
      if (sw && sw->sw && sw->sw->mode_type == SW_EMI_METER) sw->meter_continue(0);
    } else {
      // The operation-complete query waits for this sweep as for any other single sweep.
      meas_ticket::send_single();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  parm_base::reset_mtd();
  return SCPI_RES_OK;
}

// The self-test passed: clients wait for an answer to this query.
scpi_result_t SCPI_TstQuery(scpi_t* context) { return SCPI_ResultInt(context, 0) > 0 ? SCPI_RES_OK : SCPI_RES_ERR; }

// ---- identity ----

scpi_result_t SCPI_PriviteIdnQ(scpi_t* context) {
  char text[100];
  int n = std::snprintf(text, sizeof text, "%s%%**#%s", context->idn[1] ? context->idn[1] : "",
                        context->idn[2] ? context->idn[2] : "");
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
  SCPI_ResultCharacters(context, text, static_cast<size_t>(n));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_ReadInfo(scpi_t* context) {
  const auto& st = parm_base::dev_status;
  char text[200];
  int n = std::snprintf(text, sizeof text, "1.0,%s,%s,SA,%s,%.1fGHz,,1,%s,1,%s,%s,*", parm_base::version().c_str(),
                        st.if_hw_ver.c_str(), "sa-7q", st.plat.RF_freq_max / 1e9, st.model.c_str(),
                        st.code_sn.c_str(), st.time.c_str());
  if (n < 0) return SCPI_RES_ERR;
  if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
  return SCPI_ResultCharacters(context, text, static_cast<size_t>(n)) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_GetConfig(scpi_t* context) {
  if (!parm_system::getInstance()) return SCPI_RES_ERR;
  const std::string& ver = parm_base::version();
  std::string text = "ORVELDYNE\n";
  text += "Product#: " + parm_base::model() + "\n";
  text += "Serial#: " + parm_base::SN() + "\n";
  text += "Firmware Revision: " + ver + "\n";
  text += "IP Addr: " + dev_net::ifaddr_get("") + "\n";
  text += "Host ID: " + parm_base::dev_status.uuid_str + "\n";
  for (const char* mode :
       {"Spectrum Analyzer", "Vector Signal Analyzer", "EMI", "Analog Demod", "Real Time Signal Analyzer"})
    text += std::string(mode) + ": " + ver + "\n";
  return SCPI_ResultArbitraryBlock(context, text.data(), text.size()) > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_SetConfig(scpi_t* context) {
  auto* server = static_cast<scpi_server*>(context->parent);
  if (!server) return SCPI_RES_OK;
  server->arm_content(WF_CONFIG, "sysConfigure");
  return SCPI_RES_OK;
}

// A throughput test: 10 MiB of one byte value behind a marker; the response buffer keeps what fits.
// The value's bytes are set straight in the response buffer, as many as it keeps: neither 10 MiB filled
// nor a copy made for the part that is cut anyway.
scpi_result_t SCPI_IOTEST(scpi_t* context) {
  static const char kMarker[] = "SCPI_IOTEST";  // sent with its NUL
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const int value = std::rand() % 255;
  SCPI_ResultCharacters(context, kMarker, sizeof kMarker);
  int pos = 0;
  char* out = scpi_msg_tx_write_start(&pos);
  const size_t room = static_cast<size_t>(std::max(0, SCPI_TXBUF_SIZE - 1 - pos));
  const size_t n = std::min(room, SCPI_IOTEST_SIZE - sizeof kMarker);
  std::memset(out, value, n);
  scpi_msg_tx_write_end(static_cast<int>(n));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_default(scpi_t* context) {
  auto* server = static_cast<scpi_server*>(context->parent);
  if (server && server->parm_sys)
    server->parm_sys->post_factory_default();
  else
    parm_base::event_add(PARM_EVENT_FACTORY);
  return SCPI_RES_OK;
}

// ---- save and recall seam ----

namespace scpi_files {

namespace {
// A load failed: no file of that name, or one that cannot be read or holds no usable content.
int16_t load_error(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return SCPI_ERROR_FILE_NAME_NOT_FOUND;
  return SCPI_ERROR_MASS_STORAGE_ERROR;
}

// A load or store starts once the task of its direction before it has ended, within the unit's hold
// bound: a disk that stopped answering holds nobody for ever. Past it nothing starts and -250 is queued.
// A task works with the mode window open when it starts: it also waits while the GUI thread replaces the
// window, as after a mode change, preset or state load whose objects the unit has already met.
template <bool (*idle)()>
bool ready_to_start() {
  return scpi_server::await_file_task_idle([] { return idle() && !wnd_desktop::mode_rebuilding(); });
}

// A task that starts (done) holds the next unit until it has ended.
void file_task_started(const std::atomic<int>* done) {
  if (!done) {
    SCPI_ErrorPost(SCPI_ERROR_MASS_STORAGE_ERROR);
    return;
  }
  scpi_server::file_task_started(done);
}

hooks_t default_hooks() {
  hooks_t d;
  d.save_idle = [] {
    if (ready_to_start<&wnd_save::save_task_idle>()) return true;
    SCPI_ErrorPost(SCPI_ERROR_MASS_STORAGE_ERROR);
    return false;
  };
  d.save_task = [](const std::string& path, uint8_t kind, uint8_t data, uint8_t index) {
    // As for a load: the next command waits until the file is written, and finds the error of a write
    // that failed already queued. A panel save started since the store looked at its name refuses it:
    // that save may be creating the same file.
    file_task_started(wnd_save::remote_save_task_create(path, kind, data, index, [](int result) {
      if (result != 0) SCPI_ErrorPost(SCPI_ERROR_MASS_STORAGE_ERROR);
    }));
  };
  d.load_task = [](const std::string& path, uint8_t kind, uint8_t data, uint8_t index) {
    // Commands take effect in order: the next one waits until what this loads is in place, and finds the
    // error of a load that failed (the loaders leave the settings as they were) already queued.
    if (!ready_to_start<&wnd_save::load_task_idle>()) {
      file_task_started(nullptr);
      return;
    }
    file_task_started(wnd_save::remote_load_task_create(path, kind, data, index, [path](int result) {
      if (result != 0) SCPI_ErrorPost(load_error(path));
    }));
  };
  d.hint_name_invalid = [](const char* name) { hint_file_name_inv(name); };
  d.hint_exists = [](const char* name) { hint_file_exist(name); };
  return d;
}
}  // namespace

hooks_t& hooks() {
  static hooks_t h = default_hooks();
  return h;
}

void bind_default_hooks() { hooks() = default_hooks(); }

std::string kind_folder(const char* sub) {
  auto disk = dev_disk::get_disk(0);
  if (!disk) return std::string();
  return disk->path + "/" + parm_base::dev_status.model + sub;
}

scpi_result_t store(scpi_t* context, const std::string& dir, const std::string& name, uint8_t kind, uint8_t index) {
  hooks_t& h = hooks();
  // A save still running may be creating this very file: its name is looked at once that save has ended.
  if (h.save_idle && !h.save_idle()) return SCPI_RES_OK;
  fs::create_dir_force(dir.c_str());
  const std::string path = dir + "/" + name;
  if (file_exist(path.c_str())) {
    if (h.hint_exists) h.hint_exists(name.c_str());
    SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  if (h.save_task) h.save_task(path, kind, 0, index);
  return SCPI_RES_OK;
}

bool remote_name_valid(const char* name) {
  return name && std::strlen(name) < 32 && fs::name_valid(name) == 0;
}

}  // namespace scpi_files

// The two enumerations name the same tasks.
static_assert(int(scpi_files::SAVE_TYPE_STATE) == int(wnd_save::KIND_STATE) &&
                  int(scpi_files::SAVE_TYPE_TRACE_STATE) == int(wnd_save::KIND_TRACE_STATE) &&
                  int(scpi_files::SAVE_TYPE_LIMIT) == int(wnd_save::KIND_LIMIT) &&
                  int(scpi_files::SAVE_TYPE_CORR) == int(wnd_save::KIND_CORR) &&
                  int(scpi_files::SAVE_TYPE_SCAN) == int(wnd_save::KIND_SCAN) &&
                  int(scpi_files::SAVE_TYPE_SIG) == int(wnd_save::KIND_SIG),
              "the memory commands start the tasks with the save window's kinds");
