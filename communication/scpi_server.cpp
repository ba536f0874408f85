// The SCPI server and its dispatch thread: see scpi_server.h.
#include "communication/scpi_server.h"

#include "communication/scpi_cmd_list.h"
#include "communication/scpi_handlers.h"
#include "hardware/cal_file.h"
#include "measure/mtd_meas.h"
#include "method/await_until.h"
#include "method/diag.h"
#include "method/ipc.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/base/wnd_mode.h"
#include "ui/wnd_desktop/wnd_desktop.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#define SCPI_ERRO(fmt, ...) std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)

scpi_server* scpi_server::pthis = nullptr;
scpi_server* scpi_server::pInstance = nullptr;
std::mutex& scpi_server::task_mutex = *new std::mutex;
std::condition_variable& scpi_server::task_cv = *new std::condition_variable;

namespace {
// Slot of every parameter object while no system-parameter object exists: rows then see no object.
void* g_no_object = nullptr;
constexpr int kScpiQueueKey = 11;
// How long one message may keep the dispatch thread before its synchronous poster stops waiting (its
// deferred answers have bounds of their own).
constexpr int kMessageBusyMs = 5000;
}  // namespace

void** scpi_server::freq = &g_no_object;
void** scpi_server::ampt = &g_no_object;
void** scpi_server::bw = &g_no_object;
void** scpi_server::marker = &g_no_object;
void** scpi_server::sw = &g_no_object;
void** scpi_server::trace = &g_no_object;
void** scpi_server::tg = &g_no_object;
void** scpi_server::trigger = &g_no_object;
void** scpi_server::peak = &g_no_object;
void** scpi_server::meas = &g_no_object;

// ---- start-up ----

scpi_server::scpi_server(parm_system* sys) : parm_sys(sys) {
  pthis = this;
  scpi_msg_on_reply_closed(&scpi_server::drop_tasks_of);
  if (sys) {
    freq = reinterpret_cast<void**>(&sys->freq);
    ampt = reinterpret_cast<void**>(&sys->ampt);
    bw = reinterpret_cast<void**>(&sys->bw);
    marker = reinterpret_cast<void**>(&sys->marker);
    sw = reinterpret_cast<void**>(&sys->sw);
    trace = reinterpret_cast<void**>(&sys->trace);
    tg = reinterpret_cast<void**>(&sys->tg);
    trigger = reinterpret_cast<void**>(&sys->trigger);
    peak = reinterpret_cast<void**>(&sys->peak);
    meas = reinterpret_cast<void**>(&sys->meas);
  }
  msgid = ipc_msg_get(kScpiQueueKey);
  if (msgid < 0) {
    SCPI_ERRO("Create Message Queue Faild\r\n");
    std::perror("failed to create sem!");
    return;
  }
  scpi_msg_t stale;
  while (ipc_msg_rcv(msgid, &stale, SCPI_MSG_BODY, 0, 2) >= 0) {
  }
  init();
  scpi_adpt_init(parm_base::dev_status.model.c_str(), parm_base::dev_status.code_sn.c_str(), msgid);
  pInstance = this;
  if (pthread_create(&scpi_thread, nullptr, &scpi_server::msg_deal_func, this) != 0)
    SCPI_ERRO("create dispatch thread failed\r\n");
}

scpi_server::~scpi_server() {
  if (msgid >= 0 && ipc_msg_del(msgid) != 0) SCPI_ERRO("del msg error\r\n");
  destory_scpi_task();
}

void scpi_server::init() {
  // Run again (tests do, after a new system object), it must not meet a message being run; the next
  // message builds its table from the lists built here.
  std::lock_guard<std::mutex> lock(ctx_mutex_);
  kra_mode = NUM;
  sys_lock_v = 0;
  init_pub_cmd();
  init_sys_cmd();
  init_trig_cmd();
  init_calib_cmd();
  init_inst_cmd();
  init_key_cmd();
  init_src_cmd();
  init_unit_cmd();
  init_mem_cmd();
  init_format_cmd();
  init_calcu_sa();
  init_conf_sa();
  init_disp_sa();
  init_init_sa();
  init_sense_sa();
  init_trace_sa();
  init_fetch_sa();
  init_read_sa();
  init_calcu_emi();
  init_conf_emi();
  init_disp_emi();
  init_init_emi();
  init_sense_emi();
  init_trace_emi();
  init_fetch_emi();
  init_read_emi();
  init_calcu_ad();
  init_conf_ad();
  init_disp_ad();
  init_init_ad();
  init_sense_ad();
  init_fetch_ad();
  init_read_ad();

  scpi_t& c = kra_context;
  c.cmdlist = kra_scpi_commands;
  c.buffer = scpi_buffer_t{sizeof scpi_input_buffer, 0, scpi_input_buffer};
  c.ops = &scpi_interface;
  c.output_count = 0;
  c.input_count = 0;
  c.cmd_error = false;
  c.registers = scpi_regs;
  c.units = scpi_units_def;
  c.user_context = nullptr;
  c.parser_state = scpi_parser_state_t{};
  c.idn[0] = "ORVELDYNE";
  c.idn[1] = parm_base::model().c_str();
  c.idn[2] = parm_base::SN().c_str();
  c.idn[3] = parm_base::version().c_str();
  c.isWait = false;
  c.parent = this;
  SCPI_Init(&c);
}

bool scpi_server::list_append(scpi_list_t& list, uint8_t& cnt, kra_cmd_t* table, void** bind) {
  for (kra_cmd_t* r = table; r && r->pattern; ++r) {
    if (cnt >= SCPI_LIST_ROWS - 1) return false;
    if (bind) r->p = bind;
    list[cnt++] = r;
  }
  return true;
}

void scpi_server::init_pub_cmd() {
  pub_cnt = 0;
  std::memset(kra_pub_cmd_list, 0, sizeof kra_pub_cmd_list);
  list_append(kra_pub_cmd_list, pub_cnt, pub_cmd_list, nullptr);
}

void scpi_server::init_sys_cmd() {
  sys_cnt = 0;
  std::memset(kra_sys_cmd_list, 0, sizeof kra_sys_cmd_list);
  list_append(kra_sys_cmd_list, sys_cnt, sys_cmd_list, nullptr);
}

void scpi_server::init_inst_cmd() {
  std::memset(inst_cnt, 0, sizeof inst_cnt);
  std::memset(kra_inst_list, 0, sizeof kra_inst_list);
}

// ---- dispatch ----

void* scpi_server::msg_deal_func(void* d) {
  pthread_setname_np(pthread_self(), "msg_deal_func");
  pthread_detach(pthread_self());
  static_cast<scpi_server*>(d)->msg_deal();
}

namespace {
// What the operation-complete query waits for: a single measurement asked for and still to be published
// by the open mode's engine, one that runs or the one its window is still building (which takes the
// request from its queue when it starts); 0 when there is none.
meas_ticket::wait_t single_awaited() {
  const meas_ticket::wait_t wait = meas_ticket::awaited();
  if (wait == 0) return 0;
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  const wnd_mode* w = wnd_desktop::get_mode_wnd();
  return w && w->engine_expected() ? wait : 0;
}

// The operation-complete answer once the single sweep is published.
scpi_result_t opc_after_sweep(scpi_t* context) {
  SCPI_ResultInt(context, 1);
  return SCPI_RES_OK;
}

// The root keyword of a header or message: up to four characters after one optional colon, ending
// early at the end of the text, a NUL, a line feed or a carriage return, in upper case.
size_t root_keyword(const char* text, size_t len, char root[4]) {
  if (len > 0 && *text == ':') {
    ++text;
    --len;
  }
  size_t n = 0;
  for (; n < 4 && n < len && text[n] && text[n] != '\n' && text[n] != '\r'; ++n)
    root[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[n])));
  return n;
}

bool takes_remote_lock(const char* text) {
  if (!text) return true;
  std::string up(text);
  for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return up.find("*IDN") == std::string::npos && up.find("SYSTEM:LOCK") == std::string::npos &&
         up.find("SYST:LOCK") == std::string::npos;
}
}  // namespace

scpi_result_t SCPI_Wai(scpi_t* context) {
  context->isWait = true;
  if (const meas_ticket::wait_t wait = single_awaited())
    if (auto* server = dynamic_cast<scpi_server*>(context->parent)) server->hold_client(wait);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_OpcQuery(scpi_t* context) {
  if (const meas_ticket::wait_t wait = single_awaited()) {
    // Answered once the GUI thread has fetched the result that ends the single measurement, however long
    // it runs. Nothing is asked of the engine: asked again, it would begin the measurement anew.
    scpi_server::add_single_task(context, wait);
    return SCPI_RES_OK;
  }
  SCPI_ResultInt(context, 1);
  return SCPI_RES_OK;
}

// The instrument's remote lock: keys and touch go off with it (Esc and power still pass).
void scpi_server::set_remote_lock(bool locked) {
  if (parm_sys)
    parm_sys->set_remoteLock(locked);
  else
    parm_base::dev_status.remote_lock = locked;
}

void scpi_server::msg_deal() {
  int auto_unlock = 0;
  for (;;) {
    scpi_msg_t msg{};
    const uint64_t sent = ipc_msg_sent_count();
    if (ipc_msg_rcv(msgid, &msg, SCPI_MSG_BODY, SCPI_MSG_TYPE, 2) == SCPI_MSG_BODY) {
      scpi_msg_received();
      auto_unlock = 0;
      if (!hold_message(msg)) run_message(msg);
    } else {
      lock_pass(auto_unlock, sent);
    }
    release_holds();
    expire_tasks();
    take_posted_errors();
  }
}

void scpi_server::run_message(const scpi_msg_t& msg) {
  if (!parm_base::dev_status.remote_lock.load() && takes_remote_lock(msg.mtext)) {
    set_remote_lock(true);
    set_sysLock_val(1);
  }
  scpiEventDeal(msg);
  usleep(5000);
}


// A lock taken over USB ends when the link goes down, or, when taken with the value 2, after the 26th
// quiet pass. A LAN lock stays until "SYSTem:LOCK OFF" or the Esc key.
void scpi_server::lock_pass(int& auto_unlock, uint64_t sent) {
  if (!parm_base::dev_status.remote_lock.load() || g_scpi_device_type.load() != 1) {
    // Nothing to count: wait for the next message instead of looking every 10 ms.
    constexpr int k_idle_wait_ms = 50;
    ipc_msg_sent_wait(sent, k_idle_wait_ms);
    return;
  }
  auto release = [&] {
    set_remote_lock(false);
    set_sysLock_val(0);
  };
  if (sys_lock_v == 2) {
    if (scpi_tmc_wire_state() != 1) {
      release();
      auto_unlock = 0;
    }
    if (auto_unlock > 24)
      release();
    else
      ++auto_unlock;
  } else if (sys_lock_v == 1 && scpi_tmc_wire_state() != 1) {
    release();
  }
  usleep(5000);
}

void scpi_server::scpiEventDeal(const scpi_msg_t& msg) {
  scpi_writer_scope writer(msg.seq);
  // A file a command changed is written later, by the disk writer: its failure reaches the error queue
  // between messages.
  parm_store::report_scope store_failed([](int) { SCPI_ErrorPost(SCPI_ERROR_MASS_STORAGE_ERROR); });
  // Its poster (and whoever posted after it) keeps waiting while it runs.
  scpi_busy_extend(kMessageBusyMs);
  std::unique_lock<std::mutex> lock(ctx_mutex_);
  // Whatever way the message ends, its status byte is published last and the lock is no longer lent.
  struct message_scope {
    scpi_server* server;
    ~message_scope() {
      server->dispatch_lock_ = nullptr;
      scpi_status_publish(static_cast<uint8_t>(SCPI_RegGet(&server->kra_context, SCPI_REG_STB)));
    }
  } scope{this};
  dispatch_lock_ = &lock;
  msg_origin_ = msg.origin;
  // Content comes from the client that armed it, and is no command: another client's message meanwhile is
  // one; content its transport gathered (or refused) never runs as one.
  if (msg.kind != SCPI_MSG_COMMAND || scpi_msg_content_armed(msg.origin)) {
    file_content(msg);
    return;
  }
  char root[4];
  size_t root_len = msg.mtext ? root_keyword(msg.mtext, std::strlen(msg.mtext), root) : 0;
  bool opc = root_len == 4 && std::memcmp(root, "*OPC", 4) == 0;
  if (!opc) SCPI_RegClearBits(&kra_context, SCPI_REG_ESR, 1);
  if (!msg.mtext) {
    SCPI_ERRO("null scpi cmd\r\n");
    scpi_muti_write_flg_clr();
    return;
  }
  if (std::strcmp(msg.mtext, "WFILE") == 0) SCPI_ERRO("error!wfile no \\ n\r\n");
  tasks_pending_ = 0;
  int len = msg.dlen < 0 || msg.dlen > 0x7fffffff ? -1 : static_cast<int>(msg.dlen);
  int result = SCPI_Input(&kra_context, msg.mtext, len);
  // Every reply completes here unless a deferred answer of this message will complete it.
  if (tasks_pending_ == 0) scpi_muti_write_flg_clr();
  if (!opc) SCPI_RegSetBits(&kra_context, SCPI_REG_ESR, 1);
  if (result == 0) SCPI_ERRO("unkown scpi cmd:%s\r\n", msg.mtext);
  std::free(msg.mtext);
}

namespace {

// The calibration downloads change the tables at once and post their files to the disk writer, so that
// neither the dispatch thread nor the context lock it holds (which the GUI thread takes whenever a
// deferred answer comes due) waits for the card. A card that refuses a file reaches the error queue as
// -250 through the store report of the message, and the old file stays whole.

// The channel tables: the stored file (as the posts made so far leave it), the downloaded text added to
// it, the whole written back, then the tables completed and calibration mode ended.
void download_channel_cal(parm_system* sys, CCalFile* cal, const std::string& text) {
  const std::string path = CCalFile::manufacturer_file("calfile.cal");
  std::string stored;
  if (fs::file_ptr fp = parm_store::open_read(path)) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp.get())) > 0;) stored.append(buf, n);
    // A file that cannot be read whole gives no tables, as a failed load does.
    if (std::ferror(fp.get())) stored.clear();
  } else {
    LOG_WAR("Calibration data file(\"%s\") not exist\r\n", path.c_str());
  }
  cal->load_channel_cal_text(stored);
  cal->analysis_channel_cal_data(text);
  parm_store::post(path, cal->channel_cal_text());
  cal->complete_cal_data();
  cal->init_parts_offset();
  sys->calStop();
}

// The IF band filter coefficients: taken, written, calibration mode ended.
void download_IF_band_coe(parm_system* sys, CCalFile* cal, const std::string& text) {
  cal->analysis_IF_band_coe_data(text);
  parm_store::post(CCalFile::manufacturer_file("IF_BAND.coe"), cal->IF_BAND_coe_text());
  sys->calStop();
}

}  // namespace

void scpi_server::file_content(const scpi_msg_t& msg) {
  int flag;
  {
    std::lock_guard<std::mutex> lock(content_mutex_);
    flag = armed_origin.load() == msg.origin ? wfile_flag.load() : WF_None;
  }
  CCalFile* cal = parm_sys ? parm_sys->pCal : nullptr;
  if (flag == WF_None) {
    // Gathered by a transport for a client whose arming went meanwhile: nothing of it runs.
    SCPI_ERRO("file content of a client that awaits none is dropped:%lld bytes\r\n", static_cast<long long>(msg.dlen));
  } else if (msg.kind == SCPI_MSG_CONTENT_REFUSED) {
    SCPI_ErrorPush(&kra_context, SCPI_ERROR_EXECUTION_ERROR);
    SCPI_ERRO("file content larger than its transport takes is refused:%d\r\n", flag);
  } else {
    std::string text = msg.mtext ? std::string(msg.mtext) : std::string();
    switch (flag) {
      case WF_Cal:
        if (cal) download_channel_cal(parm_sys, cal, text);
        break;
      case WF_IF_BAND_FILTER:
        if (cal && msg.dlen > 0 && WriteName == "IF_BAND.coe") download_IF_band_coe(parm_sys, cal, text);
        break;
      case WF_CONFIG:
        if (WriteName == "sysConfigure") SetConfig(&kra_context, text.c_str(), static_cast<int>(msg.dlen));
        break;
      case WF_CORR:
      case WF_LIMIT:
      case WF_TRACE:
      case WF_STATE:
        break;
      default:
        SCPI_ERRO("unkown wfile_flag:%d\r\n", flag);
        break;
    }
  }
  if (flag != WF_None) {
    std::lock_guard<std::mutex> lock(content_mutex_);
    wfile_flag = WF_None;
  }
  std::free(msg.mtext);
  scpi_muti_write_flg_clr();
}

bool scpi_msg_content_armed(uint64_t origin) {
  scpi_server* s = scpi_server::pInstance;
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->content_mutex_);
  return s->wfile_flag.load() != WF_None && s->armed_origin.load() == origin;
}

bool scpi_server::arm_content(int flag, const char* name) {
  {
    std::lock_guard<std::mutex> lock(content_mutex_);
    // One upload at a time: the content awaited stays that of the client that armed it, and no part of
    // it runs as commands because a second client armed meanwhile.
    const int armed = wfile_flag.load();
    if (armed == WF_None || armed_origin.load() == msg_origin_) {
      WriteName = name;
      armed_origin = msg_origin_;
      wfile_flag = flag;
      return true;
    }
  }
  SCPI_ErrorPush(&kra_context, SCPI_ERROR_EXECUTION_ERROR);
  SCPI_ERRO("file content of another client is awaited: arming refused:%d\r\n", flag);
  return false;
}

void scpi_msg_content_disarm(uint64_t origin) {
  scpi_server* s = scpi_server::pInstance;
  if (!s || origin == 0) return;
  int armed;
  {
    std::lock_guard<std::mutex> lock(s->content_mutex_);
    armed = s->wfile_flag.load();
    if (armed == WF_None || s->armed_origin.load() != origin) return;
    s->wfile_flag = WF_None;
  }
  SCPI_ERRO("file content armed by a connection that ended is no longer awaited:%d\r\n", armed);
}

// ---- table selection ----

MODE scpi_server::open_mode() const {
  if (!parm_sys || !parm_sys->app_parm) return SA;
  return __atomic_load_n(&parm_sys->app_parm->mode, __ATOMIC_ACQUIRE);
}

// The measurement of the object the rows reach through their slot (the system object's, or the one a
// program without a system object bound).
bool scpi_server::measure_index(measure_t* index) const {
  auto* m = static_cast<parm_meas*>(__atomic_load_n(meas, __ATOMIC_ACQUIRE));
  if (!m || !m->meas_str) return false;
  *index = m->meas_str->meas_opt;
  return true;
}

void scpi_server::construct_cmd_list(const char* cmd, long len) {
  if (!cmd) return;
  if (len > 0 && *cmd == ':') {
    ++cmd;
    --len;
  }
  if (len < 4) return;
  char root[4];
  select_root(root, root_keyword(cmd, static_cast<size_t>(len), root));
}

namespace {

// Under the remote lock the GUI thread's next pass sends changed settings to the engine; sent here
// instead, before the next unit, they reach the engine ahead of any sweep, restart or run state a later
// unit asks for, so a single sweep started after a setting is a sweep of that setting. A paused engine
// (a local change still settling) is left to the GUI thread, which resumes it.
void send_pending_settings() {
  if (!parm_base::dev_status.remote_lock.load() || parm_base::get_update_flag() == 0) return;
  // A mode being rebuilt has no engine to send to yet; its new window's engine starts from the record.
  // Waiting for the rebuild would hold this command past the transport's reply time on a slow machine.
  if (!wnd_desktop::lock_mode_unless_rebuilding()) return;
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock(), std::adopt_lock);
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  mtd_meas* e = w ? w->mtd_meas_p.load(std::memory_order_acquire) : nullptr;
  if (!e || e->get_run_state() == MEAS::PAUSE || parm_base::get_update_flag() == 0) return;
  parm_base::reset_mtd();
}

}  // namespace

MODE scpi_server::objects_mode() const {
  if (!parm_sys || !parm_sys->app_parm) return SA;
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  return parm_sys->class_type;
}

void scpi_server::begin_unit(scpi_t* context, const char* header, size_t len) {
  await_client_hold(context);
  await_file_task(context);
  // What a file task found after its command ended (a failed load or store above) comes before this unit
  // runs.
  SCPI_ErrorTakePosted(context);
  await_mode_objects(context);
  send_pending_settings();
  char root[4];
  select_root(root, root_keyword(header, len, root));
}

namespace {

// Roots that select the same rows share a family; the active table is rebuilt only when it changes.
enum root_family : uint8_t {
  ROOT_COMMON, ROOT_SYST, ROOT_CALC, ROOT_SENS, ROOT_TRAC, ROOT_TRIG, ROOT_DISP, ROOT_CALI, ROOT_CONF,
  ROOT_FETC, ROOT_INIT, ROOT_INST, ROOT_MMEM, ROOT_OUTP, ROOT_READ, ROOT_SOUR, ROOT_STAT, ROOT_UNIT,
  ROOT_KEY, ROOT_FORM,
};

root_family family_of(const char* root, size_t n) {
  if (n > 0 && root[0] == '*') return ROOT_COMMON;
  if (n < 4) return ROOT_SENS;
  static const struct {
    char name[5];
    root_family family;
  } kRoots[] = {
      {"SYST", ROOT_SYST}, {"CALC", ROOT_CALC}, {"SENS", ROOT_SENS}, {"TRAC", ROOT_TRAC}, {"TRIG", ROOT_TRIG},
      {"DISP", ROOT_DISP}, {"CALI", ROOT_CALI}, {"CAL:", ROOT_CALI}, {"CONF", ROOT_CONF}, {"FETC", ROOT_FETC},
      {"INIT", ROOT_INIT}, {"INST", ROOT_INST}, {"MMEM", ROOT_MMEM}, {"OUTP", ROOT_OUTP}, {"READ", ROOT_READ},
      {"SOUR", ROOT_SOUR}, {"STAT", ROOT_STAT}, {"UNIT", ROOT_UNIT}, {"KEY:", ROOT_KEY},  {"FORM", ROOT_FORM},
  };
  for (const auto& r : kRoots) {
    if (std::memcmp(root, r.name, 4) == 0) return r.family;
  }
  return ROOT_SENS;  // headers that leave out the optional SENSe root
}

}  // namespace

void scpi_server::select_root(const char* root, size_t len) {
  head_str.assign(root, len);
  const uint8_t family = family_of(root, len);
  // The GUI thread replaces the mode's parameter objects under the model's lock.
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  // The table of the mode the objects belong to: until they are rebuilt, a new mode's rows would meet
  // the old mode's objects.
  MODE mode = objects_mode();
  if (mode > RTSA) mode = open_mode();
  measure_t index = 0;
  bool has_meas = measure_index(&index);
  if (mode != kra_mode || (has_meas && index != kra_meas) || family != kra_root) {
    kra_mode = mode;
    kra_meas = has_meas ? index : 0;
    kra_root = family;
    clear_table();
    fill_table(family);
  }
  parm_ampt* a = parm_sys ? __atomic_load_n(&parm_sys->ampt, __ATOMIC_ACQUIRE) : nullptr;
  load_impedance = a && a->ampt && a->ampt->load;
  last_head = head_str;
}

// Rows past the terminator are never read: only the rows of the previous table are cleared.
void scpi_server::clear_table() {
  std::memset(static_cast<void*>(kra_scpi_commands), 0, static_cast<size_t>(table_rows_) * sizeof(kra_cmd_t));
}

int scpi_server::copy_rows(int at, const scpi_list_t& list, uint8_t cnt) {
  for (int i = 0; i < cnt && at < SCPI_LIST_ROWS - 1; ++i) {
    if (list[i]) kra_scpi_commands[at++] = *list[i];
  }
  return at;
}

int scpi_server::copy_fixed(int at, const kra_cmd_t* table) {
  for (; table && table->pattern && at < SCPI_LIST_ROWS - 1; ++table) kra_scpi_commands[at++] = *table;
  return at;
}

void scpi_server::fill_table(uint8_t family) {
  const int mode = kra_mode < SCPI_MODE_NUM ? kra_mode : -1;
  const int m = kra_meas;
  const bool sa = kra_mode == SA;
  const bool ad = kra_mode == AD;
  int at = 0;
  // The list of the measurement in SA (or AD) mode, else the mode's own list.
  auto pick = [&](scpi_list_t* sa_lists, uint8_t* sa_cnt, scpi_list_t* ad_lists, uint8_t* ad_cnt,
                  scpi_list_t* mode_lists, uint8_t* mode_cnt) {
    if (sa && sa_lists) {
      if (m < SCPI_SA_MEAS_NUM) at = copy_rows(at, sa_lists[m], sa_cnt[m]);
    } else if (ad && ad_lists) {
      if (m < SCPI_AD_MEAS_NUM) at = copy_rows(at, ad_lists[m], ad_cnt[m]);
    } else if (mode >= 0) {
      at = copy_rows(at, mode_lists[mode], mode_cnt[mode]);
    }
  };
  auto sense = [&] {
    at = copy_fixed(at, sense_comm_list);
    pick(kra_sense_sa_list, sense_sa_cnt, kra_sense_ad_list, sense_ad_cnt, kra_sense_list, sense_cnt);
  };

  switch (static_cast<root_family>(family)) {
    case ROOT_COMMON:
      at = copy_rows(at, kra_pub_cmd_list, pub_cnt);
      break;
    case ROOT_SYST:
      at = copy_rows(at, kra_sys_cmd_list, sys_cnt);
      break;
    case ROOT_CALC:
      pick(kra_calcu_sa_list, calcu_sa_cnt, kra_calcu_ad_list, calcu_ad_cnt, kra_calcu_list, calcu_cnt);
      break;
    case ROOT_TRAC:
      pick(kra_trace_sa_list, trace_sa_cnt, nullptr, nullptr, kra_trace_list, trace_cnt);
      break;
    case ROOT_TRIG:
      pick(kra_trig_sa_list, trig_sa_cnt, nullptr, nullptr, kra_trig_list, trig_cnt);
      break;
    case ROOT_DISP:
      at = copy_fixed(at, disp_get_bmp_cmd);
      at = copy_fixed(at, disp_get_data_cmd);
      pick(kra_disp_sa_list, disp_sa_cnt, kra_disp_ad_list, disp_ad_cnt, kra_disp_list, disp_cnt);
      break;
    case ROOT_CALI:
      at = copy_rows(at, kra_calib_cmd_list, calib_cnt);
      break;
    case ROOT_CONF:
      pick(kra_conf_sa_list, conf_sa_cnt, nullptr, nullptr, kra_conf_list, conf_cnt);
      break;
    case ROOT_FETC:
      pick(kra_fetch_sa_list, fetch_sa_cnt, nullptr, nullptr, kra_fetch_list, fetch_cnt);
      break;
    case ROOT_INIT:
      pick(nullptr, nullptr, nullptr, nullptr, kra_init_list, init_cnt);
      break;
    case ROOT_INST:
      at = copy_fixed(at, inst_comm_list);
      pick(nullptr, nullptr, nullptr, nullptr, kra_inst_list, inst_cnt);
      break;
    case ROOT_MMEM:
      pick(nullptr, nullptr, nullptr, nullptr, kra_mem_list, mem_cnt);
      break;
    case ROOT_OUTP:
      sense_tg_cmd[0].p = tg;
      at = copy_fixed(at, sense_tg_cmd);
      break;
    case ROOT_READ:
      pick(kra_read_sa_list, read_sa_cnt, nullptr, nullptr, kra_read_list, read_cnt);
      break;
    case ROOT_SOUR:
      pick(kra_src_sa_list, src_sa_cnt, nullptr, nullptr, kra_src_list, src_cnt);
      break;
    case ROOT_STAT:
      break;  // no status-subsystem rows: every STATus header is undefined
    case ROOT_UNIT:
      at = copy_rows(at, kra_unit_cmd_list, unit_cnt);
      break;
    case ROOT_KEY:
      at = copy_rows(at, kra_key_cmd_list, key_cnt);
      break;
    case ROOT_FORM:
      if (kra_mode == SA || kra_mode == EMI) at = copy_rows(at, kra_format_list, format_cnt);
      break;
    case ROOT_SENS:
    default:
      sense();
      break;
  }
  kra_scpi_commands[at] = kra_cmd_t{};
  kra_scpi_commands[at].parm_type = KRA_PARM_NONE;
  table_rows_ = at + 1;
}

// ---- deferred answers ----

namespace {
thread_local int32_t g_running_task_number = 0;
std::atomic<int> g_stall_bound_ms{0};  // 0: from the measurement in force
std::atomic<int> g_hold_bound_ms{0};  // 0: kHoldBoundMs
// How long a unit is held for what a mode change, preset, load or store puts in place: a load's task reads
// its file, a store's writes and syncs it, and the GUI thread closes the old mode's window (its engine
// joined) before it builds the new objects: well under a second on the instrument, a few under a sanitizer
// on a loaded machine.
constexpr int kHoldBoundMs = 8000;

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How long a deferred answer waits beyond the longest step of the measurement in force (a sweep segment,
// a capture, a dwell) without the next one before it is given up: the engine is then taken to publish
// nothing any more (a trigger that never comes, a paused scan, an engine that stopped). A measurement of
// many steps is waited for however long it runs. A test's fixed bound replaces every bound.
constexpr int kStallMs = 10000;
constexpr double kStepMaxS = 1e6;  // keeps the deadline within range
// The longest a mode window's build (its engine's start-up calibrations included, each within its own
// time-outs) counts as on its way to measuring: a build that never ends holds no answer for ever.
constexpr int64_t kBuildMs = 60000;

int stall_bound_ms() {
  if (int fixed = g_stall_bound_ms.load(); fixed > 0) return fixed;
  return kStallMs;
}

// When the measuring last took a step, as the dispatch thread saw it (with task_mutex).
uint64_t g_progress_seen = 0;
int64_t g_progress_ms = 0;
uint64_t g_build_seen = 0;     // the window build last seen going on (load_gate_t::load_in_progress)
int64_t g_build_seen_ms = 0;  // and when it was first seen

// The time from which a deferred answer's bound runs (with task_mutex): the last step, as the dispatch
// thread saw it, plus the longest the measurement in force may take to the next one, read as it is now
// (the engine may take new settings while the answer waits). A mode window being built (over ten seconds
// under a sanitizer on a loaded machine) is on its way to measuring, for kBuildMs at most.
int64_t progress_moved_ms(int64_t now) {
  const int fixed = g_stall_bound_ms.load();
  const uint64_t p = mtd_meas::progress();
  if (p != g_progress_seen || g_progress_ms == 0) {
    g_progress_seen = p;
    g_progress_ms = now;
  }
  if (const uint64_t build = wnd_mode::load_mutex.load_in_progress(); build != 0) {
    if (build != g_build_seen) {
      g_build_seen = build;
      g_build_seen_ms = now;
    }
    if (now - g_build_seen_ms < (fixed > 0 ? fixed : kBuildMs)) g_progress_ms = now;
  }
  if (fixed > 0) return g_progress_ms;
  const double step_s = std::min(mtd_meas::longest_step_s(), kStepMaxS);
  return g_progress_ms + static_cast<int64_t>(1000 * (step_s > 0 ? step_s : 0));
}

// The answer in place of one that did not come within its bound: not a number.
scpi_result_t no_answer(scpi_t* context) {
  SCPI_ResultCharacters(context, "9.91e37", 7);
  return SCPI_RES_OK;
}
}  // namespace

int32_t scpi_server::running_task_number() { return g_running_task_number; }

void scpi_server::set_stall_bound_ms(int ms) { g_stall_bound_ms = ms; }

void scpi_server::set_hold_bound_ms(int ms) { g_hold_bound_ms = ms; }

namespace {
int hold_bound_ms() { return g_hold_bound_ms.load() > 0 ? g_hold_bound_ms.load() : kHoldBoundMs; }
}  // namespace

template <typename Done>
bool scpi_server::await_with_context_free(scpi_t* context, int bound, Done done) {
  // The poster (and whoever posted after it) keeps waiting meanwhile.
  scpi_busy_extend(bound + 1000);
  // The context is let go: a deferred answer of an earlier message may be written meanwhile (the GUI
  // thread may have to, before it gets to the rebuild). What it changes of this message's answer state
  // is put back.
  const auto output_count = context->output_count;
  const auto answered = context->answered;
  std::unique_lock<std::mutex>* held = dispatch_lock_ && dispatch_lock_->owns_lock() ? dispatch_lock_ : nullptr;
  if (held) held->unlock();
  bool ok = misc::await_until(done, bound);
  if (held) held->lock();
  context->output_count = output_count;
  context->answered = answered;
  return ok || done();
}

void scpi_server::await_mode_objects(scpi_t* context) {
  const uint64_t asked = parm_sys ? parm_sys->modes_unbuilt() : 0;
  if (asked == 0 || asked <= mode_waited_) return;
  mode_waited_ = asked;
  if (!await_with_context_free(context, hold_bound_ms(), [&] { return parm_sys->modes_built(asked); }))
    SCPI_ErrorPush(context, SCPI_ERROR_EXECUTION_ERROR);
}

void scpi_server::file_task_started(const std::atomic<int>* done_pct) {
  if (pthis) pthis->file_task_done_ = done_pct;
}

void scpi_server::await_file_task(scpi_t* context) {
  file_hold_until_ms_ = steady_ms() + hold_bound_ms();
  const std::atomic<int>* pct = file_task_done_;
  file_task_done_ = nullptr;
  auto ended = [pct] { return pct->load(std::memory_order_acquire) >= 100; };
  if (!pct || ended()) return;
  if (!await_with_context_free(context, hold_bound_ms(), ended)) SCPI_ErrorPush(context, SCPI_ERROR_EXECUTION_ERROR);
}

bool scpi_server::await_file_task_idle(const std::function<bool()>& idle) {
  if (idle()) return true;
  if (!pthis) return false;
  const int64_t left = pthis->file_hold_until_ms_ - steady_ms();
  return left > 0 && pthis->await_with_context_free(&pthis->kra_context, static_cast<int>(left), idle);
}

namespace {
// With task_mutex: the steady-clock time past which a wait begun at since_ms with the bound stall_ms
// counts as stalled.
int64_t stall_deadline(int64_t since_ms, int stall_ms) {
  return std::max(since_ms, progress_moved_ms(steady_ms())) + stall_ms;
}
int64_t stall_deadline(const scpi_task* task) { return stall_deadline(task->since_ms, task->stall_ms); }

// How long a deferred answer is held before the log says what it waits for (0: kHeldLogMs). Past it every
// other client's command has waited that long too: the line tells a client's time-out apart from a
// measurement that is slow but advancing, one that stopped, or a build that holds it.
constexpr int kHeldLogMs = 30000;
std::atomic<int> g_held_log_ms{0};
// The deferred answers seen so far (with task_mutex), for the steps taken since each was asked and so that
// each is logged once. Never destroyed: the dispatch thread outlives the program's static objects.
struct held_answer_t {
  const scpi_task* task;
  uint64_t seq;
  int64_t since_ms;
  uint64_t steps_at;  // mtd_meas::progress() when first seen
  bool logged;
};
std::vector<held_answer_t>& g_held_answers = *new std::vector<held_answer_t>;
// The lines of this thread's last look, written once task_mutex is let go: a slow log never holds the
// threads that wait for that lock.
thread_local std::vector<std::string> t_held_lines;

void write_held_log() {
  for (const std::string& line : t_held_lines) LOG_WAR("%s\r\n", line.c_str());
  t_held_lines.clear();
}

// With task_mutex, on the dispatch thread: notes for the log (write_held_log) each deferred answer once it
// has been held longer than the log bound, once, with what it waits for, the measuring steps taken since it
// was asked and its bound; and notes when one of those is gone (answered, withdrawn or dropped).
void log_held_answers(int64_t now) {
  char line[512];
  const int after_ms = g_held_log_ms.load() > 0 ? g_held_log_ms.load() : kHeldLogMs;
  const uint64_t steps = mtd_meas::progress();
  std::vector<held_answer_t> seen;
  int restarts_before = 0;
  for (scpi_task* list : {scpi_server::restart_tasks, scpi_server::single_tasks}) {
    const bool single = list == scpi_server::single_tasks;
    for (const scpi_task* t = list; t; t = t->next) {
      auto it = std::find_if(g_held_answers.begin(), g_held_answers.end(), [t](const held_answer_t& h) {
        return h.task == t && h.seq == t->seq && h.since_ms == t->since_ms;
      });
      held_answer_t h = it != g_held_answers.end() ? *it : held_answer_t{t, t->seq, t->since_ms, steps, false};
      if (!h.logged && now - t->since_ms > after_ms) {
        h.logged = true;
        const scpi_server* s = scpi_server::pthis;
        const parm_app_t* app = s && s->parm_sys ? s->parm_sys->app_parm : nullptr;
        const int mode = app ? __atomic_load_n(&app->mode, __ATOMIC_ACQUIRE) : -1;
        static const char* const kModes[] = {"SA", "EMI", "AD", "VSA", "RTSA"};
        char what[96];
        if (single)
          std::snprintf(what, sizeof what, "\"*OPC?\" waits for single measurement %u to end%s", t->single,
                        meas_ticket::over(t->single) ? " (over, not yet answered)" : "");
        else if (restarts_before == 0)
          std::snprintf(what, sizeof what, "a READ (number %d) waits for its restart's result", t->number);
        else
          std::snprintf(what, sizeof what, "a READ (number %d) waits behind %d other READs", t->number,
                        restarts_before);
        std::snprintf(line, sizeof line,
                "deferred answer held %.1f s (asked at %.3f s steady clock, command %llu): %s; mode %s, "
                "measurement %d%s; %llu measuring steps since, longest step %.3f s; given up %.1f s from "
                "now unless a step comes (%d ms past a step)",
                (now - t->since_ms) / 1000.0, t->since_ms / 1000.0, static_cast<unsigned long long>(t->seq),
                what, mode >= 0 && mode < 5 ? kModes[mode] : "?", s ? static_cast<int>(s->kra_meas) : -1,
                wnd_mode::load_mutex.load_in_progress() != 0 ? ", a mode window being built" : "",
                static_cast<unsigned long long>(steps - h.steps_at), mtd_meas::longest_step_s(),
                (stall_deadline(t) - now) / 1000.0, t->stall_ms);
        t_held_lines.emplace_back(line);
      }
      if (!single) ++restarts_before;
      seen.push_back(h);
    }
  }
  for (const held_answer_t& h : g_held_answers) {
    const bool gone = std::none_of(seen.begin(), seen.end(), [&h](const held_answer_t& n) {
      return n.task == h.task && n.seq == h.seq && n.since_ms == h.since_ms;
    });
    if (!gone || !h.logged) continue;
    std::snprintf(line, sizeof line,
                  "deferred answer asked at %.3f s steady clock (command %llu) ended after %.1f s, %llu "
                  "measuring steps",
                  h.since_ms / 1000.0, static_cast<unsigned long long>(h.seq), (now - h.since_ms) / 1000.0,
                  static_cast<unsigned long long>(steps - h.steps_at));
    t_held_lines.emplace_back(line);
  }
  g_held_answers.swap(seen);
}

// With task_mutex: whether a task of list matches.
template <typename Match>
bool any_task(const scpi_task* list, Match match) {
  for (const scpi_task* t = list; t; t = t->next)
    if (match(t)) return true;
  return false;
}

// With task_mutex: whether a task of either list matches.
template <typename Match>
bool any_queued(Match match) {
  return any_task(scpi_server::restart_tasks, match) || any_task(scpi_server::single_tasks, match);
}

// With task_mutex: calls fn with every task of both lists.
template <typename Fn>
void each_task(Fn fn) {
  for (scpi_task* list : {scpi_server::restart_tasks, scpi_server::single_tasks})
    for (scpi_task* t = list; t; t = t->next) fn(t);
}

// With task_mutex: of the tasks of both lists that match, whether there are any, whether one stalled by
// now, and the synchronous posters kept waiting while one may still be answered.
struct task_watch_t {
  bool any = false;
  bool stalled = false;
};
template <typename Match>
task_watch_t watch_tasks(Match match, int64_t now) {
  log_held_answers(now);
  task_watch_t w;
  int64_t last = now;
  each_task([&](const scpi_task* t) {
    if (!match(t)) return;
    const int64_t deadline = stall_deadline(t);
    w.any = true;
    w.stalled = w.stalled || deadline <= now;
    last = std::max(last, deadline);
  });
  if (w.any) scpi_busy_extend(static_cast<int>(std::min<int64_t>(last - now, INT32_MAX - 1000)) + 1000);
  return w;
}

// With task_mutex: takes the first task of list that matches off it; null when none does.
template <typename Match>
scpi_task* take_first(scpi_task*& list, Match match) {
  for (scpi_task** link = &list; *link; link = &(*link)->next) {
    if (!match(*link)) continue;
    scpi_task* task = *link;
    *link = task->next;
    return task;
  }
  return nullptr;
}

// With task_mutex: deletes every task of list that matches; whether there was one.
template <typename Match>
bool delete_tasks(scpi_task*& list, Match match) {
  bool any = false;
  while (scpi_task* t = take_first(list, match)) {
    delete t;
    any = true;
  }
  return any;
}

// The open mode (SA without a system object).
MODE mode_in_force() {
  const parm_system* s = parm_system::getInstance();
  return s && s->app_parm ? __atomic_load_n(&s->app_parm->mode, __ATOMIC_ACQUIRE) : SA;
}

// With task_mutex: a READ (t) that has asked no restart asks for one; behind: answers wait before it. Each
// is answered by a measurement begun after it came. Measuring continuously, the engine begins its sweep or
// capture anew, and only the first in line asks: none is asked for an answer that went (taken off the list
// under this same lock). While a single measurement is held or still runs, the single begins anew from its
// first point and first average, since an engine that holds its single measures nothing for a restart
// alone, and stays the one held; then every READ asks at once, and those waiting are all answered from the
// single begun last. The EMI receiver's marker measurement restarts its own way, never a scan.
void ask_restart(scpi_task* t, bool behind) {
  if (t->restart.number() != 0) return;
  const bool anew = mode_in_force() != EMI && meas_ticket::send_single_anew();
  if (behind && !anew) return;
  t->restart = meas_ticket(parm_base::read_restart_mtd());
}

// With task_mutex: the answer first in line for a restart asks for its own, unless it has.
void ask_restart_due() {
  if (scpi_task* first = scpi_server::restart_tasks) ask_restart(first, false);
}

// Every task that matches, of the restart list and then of the operation-complete list, taken off them in
// that order under one lock: the answer left first in line asks for its restart only once all of them are
// gone, so none is asked for an answer withdrawn right after.
template <typename Match>
std::vector<scpi_task*> unlink_all(Match match) {
  std::vector<scpi_task*> taken;
  std::lock_guard<std::mutex> lock(scpi_server::task_mutex);
  while (scpi_task* t = take_first(scpi_server::restart_tasks, match)) taken.push_back(t);
  ask_restart_due();
  while (scpi_task* t = take_first(scpi_server::single_tasks, match)) taken.push_back(t);
  return taken;
}

// With task_mutex: whether the report of a restart's result, stamped stamp, answers the first restart
// task: its own restart had been taken by then.
bool restart_answered(uint32_t stamp) {
  const scpi_task* first = scpi_server::restart_tasks;
  return first && first->restart.number() != 0 && first->restart.taken(stamp);
}

// Whether the single measurement an operation-complete answer waits for is over.
bool single_over(const scpi_task* t) { return meas_ticket::over(t->single); }

}  // namespace

void scpi_server::set_held_log_ms(int ms) { g_held_log_ms = ms; }

scpi_task* scpi_server::restart_tasks = nullptr;
scpi_task* scpi_server::single_tasks = nullptr;

void scpi_server::queue_task(scpi_task* task, scpi_task*& list) {
  task->since_ms = steady_ms();
  task->stall_ms = stall_bound_ms();
  // A synchronous poster keeps waiting for this answer (and the commands behind it for theirs); the
  // dispatch thread extends the wait while the measurement makes progress.
  scpi_busy_extend(task->stall_ms + 1000);
  if (task->arg) {
    task->answered = task->arg->answered || task->arg->output_count > 0;
    task->arg->answer_deferred = true;
  }
  std::lock_guard<std::mutex> lock(task_mutex);
  // Its reader left while the command waited its turn (looked at under task_mutex, so a reader leaving
  // later finds the task listed): nothing is asked of the engine for nobody.
  if (!scpi_writer_owns()) {
    delete task;
    return;
  }
  if (pthis) ++pthis->tasks_pending_;
  // Answers whose reader left are gone from the list (drop_tasks_of), so a READ asked again after its
  // client gave up asks for a restart of its own rather than waiting for the one asked for nobody.
  scpi_task** link = &list;
  while (*link) link = &(*link)->next;
  *link = task;
  if (&list == &restart_tasks) ask_restart(task, task != restart_tasks);
}

void scpi_server::add_scpi_task(scpi_result_t (*run)(scpi_t*), scpi_t* arg, int32_t number) {
  auto* task = new (std::nothrow) scpi_task{run, arg, nullptr, scpi_writer_seq(), number};
  if (task) queue_task(task, restart_tasks);
}

void scpi_server::add_single_task(scpi_t* arg, meas_ticket::wait_t wait) {
  auto* task = new (std::nothrow) scpi_task{opc_after_sweep, arg, nullptr, scpi_writer_seq(), 0};
  if (!task) return;
  task->single = wait;
  queue_task(task, single_tasks);
}

void scpi_server::restart_pending_tasks() {
  std::lock_guard<std::mutex> lock(task_mutex);
  if (restart_tasks) restart_tasks->restart = meas_ticket(parm_base::read_restart_mtd());
}

int scpi_server::tasks_waiting() {
  std::lock_guard<std::mutex> lock(task_mutex);
  int n = 0;
  each_task([&n](const scpi_task*) { ++n; });
  return n;
}

// With the context free of the other thread: writes the task's answer (run, or not a number and an
// execution error when withdrawn) and completes its reply when it was its command's last answer. The
// task is taken off its list already; it is deleted here.
void scpi_server::answer_task(scpi_task* task, bool withdrawn) {
  bool same_command = false;
  scpi_writer_scope writer(task->seq);
  if (task->arg) {
    task->arg->output_count = 0;
    task->arg->answered = task->answered;
    if (withdrawn) {
      no_answer(task->arg);
    } else if (task->run) {
      g_running_task_number = task->number;
      task->run(task->arg);
      g_running_task_number = 0;
    }
    if (task->ends) SCPI_ResultEnd(task->arg);
    // A reader that gave up learns nothing of it, and the error would wait for its next query.
    if (withdrawn && scpi_writer_owns()) SCPI_ErrorPush(task->arg, SCPI_ERROR_EXECUTION_ERROR);
  }
  {
    std::lock_guard<std::mutex> lock(task_mutex);
    same_command = any_queued([task](const scpi_task* t) { return t->seq == task->seq; });
  }
  if (!same_command && task->completes) scpi_muti_write_flg_clr();
  delete task;
}

void scpi_server::run_scpi_task(uint32_t stamp) {
  run_single_tasks();
  {
    std::lock_guard<std::mutex> lock(task_mutex);
    if (!restart_answered(stamp)) return;  // nothing it answers: the context is not touched
  }
  // The context before the task: a task is never taken while the dispatch thread runs its message, so
  // what that thread decides about the task (where its answer ends) is settled before it runs.
  std::unique_lock<std::mutex> ctx;
  if (pthis) ctx = std::unique_lock<std::mutex>(pthis->ctx_mutex_);
  for (;;) {
    scpi_task* task = nullptr;
    {
      std::lock_guard<std::mutex> lock(task_mutex);
      if (restart_answered(stamp)) {
        task = restart_tasks;
        restart_tasks = task->next;
      }
    }
    if (!task) break;
    answer_task(task, false);
  }
  {
    // The next answer asks for its restart only now, and only if its reader is still there: one that
    // left meanwhile was taken off the list under this lock.
    std::lock_guard<std::mutex> lock(task_mutex);
    ask_restart_due();
  }
  if (ctx.owns_lock()) ctx.unlock();
  task_cv.notify_all();
}

void scpi_server::run_single_tasks() { answer_single_tasks(false); }

void scpi_server::answer_single_tasks(bool ctx_held) {
  {
    std::lock_guard<std::mutex> lock(task_mutex);
    if (!any_task(single_tasks, single_over)) return;
  }
  std::unique_lock<std::mutex> ctx;
  if (pthis && !ctx_held) ctx = std::unique_lock<std::mutex>(pthis->ctx_mutex_);
  for (;;) {
    scpi_task* task;
    {
      std::lock_guard<std::mutex> lock(task_mutex);
      task = take_first(single_tasks, single_over);
    }
    if (!task) break;
    answer_task(task, false);
  }
  if (ctx.owns_lock()) ctx.unlock();
  task_cv.notify_all();
}

void scpi_server::drop_tasks_of(uint64_t seq) {
  bool dropped;
  {
    std::lock_guard<std::mutex> lock(task_mutex);
    const auto of_command = [seq](const scpi_task* t) { return t->seq == seq; };
    dropped = delete_tasks(restart_tasks, of_command);
    dropped = delete_tasks(single_tasks, of_command) || dropped;
    // When the restart outstanding was the first task's, the task now first asks for its own: that
    // restart's measurement began before it came.
    ask_restart_due();
  }
  if (dropped) task_cv.notify_all();  // a dispatch thread waiting for them goes on
}

void scpi_server::expire_tasks() {
  run_single_tasks();
  const int64_t now = steady_ms();
  bool stalled;
  {
    std::lock_guard<std::mutex> lock(task_mutex);
    stalled = watch_tasks([](const scpi_task*) { return true; }, now).stalled;
  }
  write_held_log();
  if (!stalled) return;
  std::lock_guard<std::mutex> ctx(ctx_mutex_);
  for (scpi_task* task : unlink_all([now](const scpi_task* t) { return stall_deadline(t) <= now; }))
    answer_task(task, true);
  task_cv.notify_all();
}

void scpi_server::take_posted_errors() {
  if (!SCPI_ErrorAnyPosted()) return;
  std::lock_guard<std::mutex> ctx(ctx_mutex_);
  if (SCPI_ErrorTakePosted(&kra_context) > 0)
    scpi_status_publish(static_cast<uint8_t>(SCPI_RegGet(&kra_context, SCPI_REG_STB)));
}

void scpi_server::await_deferred(scpi_t* context, bool message_ends) {
  context->answer_deferred = false;
  const uint64_t seq = scpi_writer_seq();
  {
    std::lock_guard<std::mutex> lock(task_mutex);
    each_task([&](scpi_task* t) {
      if (t->seq != seq) return;
      t->ends = message_ends;
      t->completes = false;  // more of this input follows: the dispatch thread completes the reply
    });
  }
  auto of_command = [seq](const scpi_task* t) { return t->seq == seq; };
  if (dispatch_lock_ && dispatch_lock_->owns_lock()) {
    for (;;) {
      answer_single_tasks(true);
      task_watch_t w;
      {
        std::lock_guard<std::mutex> lock(task_mutex);
        w = watch_tasks(of_command, steady_ms());
      }
      write_held_log();
      if (!w.any || w.stalled) break;
      // The wait also ends once nobody reads the reply any more (the client gave up, went or posted
      // again): its answers are dropped, asking nothing more of the engine, and the units after it still
      // run.
      if (!scpi_writer_owns()) {
        drop_tasks_of(seq);
        break;
      }
      task_cv.wait_for(*dispatch_lock_, std::chrono::milliseconds(20));
    }
  }
  tasks_pending_ = 0;
  // They stalled (or nobody could run them, without a dispatch thread): each is withdrawn, in its place
  // among the answers. Only this command's: the others keep waiting.
  for (scpi_task* task : unlink_all(of_command)) answer_task(task, true);
}

void scpi_server::destory_scpi_task() {
  {
    std::lock_guard<std::mutex> lock(task_mutex);
    const auto every = [](const scpi_task*) { return true; };
    (void)delete_tasks(restart_tasks, every);
    (void)delete_tasks(single_tasks, every);
  }
  task_cv.notify_all();  // a dispatch thread waiting for one of them goes on
}

// ---- "*WAI" ----

scpi_server::client_hold_t* scpi_server::hold_of(uint64_t origin) {
  for (client_hold_t& h : holds_)
    if (h.origin == origin) return &h;
  return nullptr;
}

void scpi_server::hold_client(meas_ticket::wait_t wait) {
  client_hold_t* h = hold_of(msg_origin_);
  if (!h) {
    holds_.emplace_back();
    h = &holds_.back();
    h->origin = msg_origin_;
  }
  if (h->wait == 0) ++holding_;
  h->wait = wait;
  h->since_ms = steady_ms();
  h->stall_ms = stall_bound_ms();
  // Its poster (a client reading this message's reply) and whoever posts after it keep waiting.
  scpi_busy_extend(h->stall_ms + 1000);
}

bool scpi_server::hold_message(const scpi_msg_t& msg) {
  client_hold_t* h = holds_.empty() ? nullptr : hold_of(msg.origin);
  if (!h) return false;
  h->held.push_back(msg);
  return true;
}

bool scpi_server::hold_ended(client_hold_t& h, scpi_t* context, bool* stalled) {
  if (h.wait == 0) return true;
  if (!meas_ticket::over(h.wait)) {
    const int64_t now = steady_ms();
    int64_t deadline;
    {
      std::lock_guard<std::mutex> lock(task_mutex);
      deadline = stall_deadline(h.since_ms, h.stall_ms);
    }
    if (deadline > now) {
      scpi_busy_extend(static_cast<int>(std::min<int64_t>(deadline - now, INT32_MAX - 1000)) + 1000);
      return false;
    }
    // The single no longer advances: what the client sent after "*WAI" runs, as after a stalled "*OPC?".
    SCPI_ErrorPush(context, SCPI_ERROR_EXECUTION_ERROR);
    if (stalled) *stalled = true;
  }
  h.wait = 0;
  --holding_;
  return true;
}

int scpi_server::clients_held() { return pthis ? pthis->holding_.load() : 0; }

void scpi_server::await_client_hold(scpi_t* context) {
  client_hold_t* h = holds_.empty() ? nullptr : hold_of(msg_origin_);
  if (!h || h->wait == 0) return;
  // The context is let go while the rest of the message waits, so the GUI thread may write the deferred
  // answers that come due meanwhile; what they change of this message's answer state is put back.
  const auto output_count = context->output_count;
  const auto answered = context->answered;
  std::unique_lock<std::mutex>* held = dispatch_lock_ && dispatch_lock_->owns_lock() ? dispatch_lock_ : nullptr;
  while (!hold_ended(*h, context)) {
    if (held)
      task_cv.wait_for(*held, std::chrono::milliseconds(20));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  context->output_count = output_count;
  context->answered = answered;
}

void scpi_server::release_holds() {
  for (auto it = holds_.begin(); it != holds_.end();) {
    client_hold_t& h = *it;
    if (h.wait != 0) {
      bool ended;
      {
        std::lock_guard<std::mutex> ctx(ctx_mutex_);
        bool stalled = false;
        ended = hold_ended(h, &kra_context, &stalled);
        if (stalled) scpi_status_publish(static_cast<uint8_t>(SCPI_RegGet(&kra_context, SCPI_REG_STB)));
      }
      if (!ended) {
        ++it;
        continue;
      }
    }
    // A "*WAI" among them holds the client again, and the rest stay behind it.
    while (h.wait == 0 && !h.held.empty()) {
      const scpi_msg_t msg = h.held.front();
      h.held.pop_front();
      run_message(msg);
    }
    it = h.wait == 0 && h.held.empty() ? holds_.erase(it) : std::next(it);
  }
}
