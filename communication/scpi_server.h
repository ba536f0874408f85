// The SCPI server: the one parser context, the command lists of every root keyword, mode and measurement,
// the dispatch thread "msg_deal_func" that runs one queued command at a time, and the deferred answers
// that the GUI thread completes after the measurement engine's next result.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>

#include "communication/SCPI/scpi.h"
#include "communication/scpi_adapter.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/param_storager/parm_app.h"

class parm_system;

using measure_t = uint8_t;

enum WF_type : int {
  WF_None = 0,
  WF_Cal = 1,
  WF_IF_BAND_FILTER = 2,
  WF_CONFIG = 3,
  WF_CORR = 4,
  WF_LIMIT = 5,
  WF_TRACE = 6,
  WF_STATE = 7,
};

// A deferred answer: run writes it through arg on the GUI thread. seq: the command it answers; number:
// what the query read when it was queued (a header's numeric suffix), since the context holds a later
// command's header by the time the answer runs.
// answered: an earlier unit of its message answered (the answer is preceded by ";"). ends: the answer
// closes its message (the line end follows it); completes: it marks the reply complete when it is the
// last task of its command. A task the dispatch thread waits for in the middle of its input does neither.
// single: in the list of the operation-complete answers, the handle on the single measurement it waits
// for (meas_ticket::awaited() when it was queued). restart: in the list of the answers that wait for a
// restart, the restart asked for it (number 0 until it is asked, when the task comes first in the list).
// A task is withdrawn once stall_ms have passed since it was queued (since_ms, steady clock) or since the
// last measuring step (mtd_meas::progress) plus the longest step of the measurement in force, whichever
// is later: the measurement's own length never bounds it. One whose reader is known to have left is
// dropped unanswered.
struct scpi_task {
  scpi_result_t (*run)(scpi_t*);
  scpi_t* arg;
  scpi_task* next;
  uint64_t seq;
  int32_t number;
  bool answered = false;
  bool ends = true;
  bool completes = true;
  meas_ticket::wait_t single = 0;
  meas_ticket restart{};
  int64_t since_ms = 0;
  int stall_ms = 0;
};

constexpr int SCPI_LIST_ROWS = 128;  // 127 rows and the terminator
constexpr int SCPI_MODE_NUM = 5;
constexpr int SCPI_SA_MEAS_NUM = 9;
constexpr int SCPI_AD_MEAS_NUM = 4;

using scpi_list_t = kra_cmd_t* [SCPI_LIST_ROWS];

class scpi_server : public scpi_parent_t {
 public:
  // sys: the system-parameter object; without one the server runs as in SA mode with no parameter
  // objects (tests).
  explicit scpi_server(parm_system* sys);
  ~scpi_server();
  scpi_server(const scpi_server&) = delete;
  scpi_server& operator=(const scpi_server&) = delete;

  // Builds every command list (binding the rows to the parameter-object slots) and the parser context.
  void init();
  static void* msg_deal_func(void* d);
  [[noreturn]] void msg_deal();
  void scpiEventDeal(const scpi_msg_t& msg);
  // Selects the active table for the root of a message's first header.
  void construct_cmd_list(const char* cmd, long len);
  // Before each unit (the parser calls it): settings the units before it changed go to the engine, then
  // the active table is selected for the unit's completed header, rebuilt only when the root's family,
  // the mode or the measurement changed.
  void begin_unit(scpi_t* context, const char* header, size_t len) override;
  // Waits on the dispatch thread, with the context free, until the GUI thread has run the deferred answers
  // of the message being run, as long as the measurement makes progress; answers that stall are
  // withdrawn, each answered 9.91e37 with -200. Once nobody reads the reply the wait ends and its answers
  // are dropped (drop_tasks_of).
  void await_deferred(scpi_t* context, bool message_ends) override;
  void set_sysLock_val(int val) { sys_lock_v = val; }
  // "*WAI" of the client whose message is being run, while the single measurement wait (from
  // meas_ticket::awaited()) is still to be published: the rest of its message waits for it in place
  // (begin_unit), and its later messages are held on the dispatch thread while other clients' run. Its
  // wait is given up like a stalled deferred answer's, with an execution error; the held commands then run.
  void hold_client(meas_ticket::wait_t wait);

  // Deferred answers that wait for a restart of the measurement (the READ queries): added on the dispatch
  // thread, each answered on the GUI thread by the result of a restart asked for it. The first in line
  // asks the engine for its restart and keeps that request's number; measuring continuously, one queued
  // behind it asks for its own once the answers before it are gone (answered, withdrawn or dropped).
  // While a single measurement is held or still runs, each asks at once and begins the single anew from
  // its first point (an engine holding its single measures nothing for a restart alone), so every READ
  // waiting is answered from that single's whole result and the instrument stays in single mode. The
  // dispatch thread withdraws one that stalled (see scpi_task), answering 9.91e37 with -200, and drops
  // one whose reader left, which then costs no restart.
  static void add_scpi_task(scpi_result_t (*run)(scpi_t*), scpi_t* arg, int32_t number = 0);
  // The engine reported the measurement of a restart complete and its result published (message 21),
  // stamped with the number of the last request it had taken; the GUI thread has fetched the result. The
  // answers first in line run while their own restarts are that request or earlier ones: a late report
  // of a restart asked for an answer that went answers nothing.
  static void run_scpi_task(uint32_t stamp);
  // The operation-complete answer of arg's command, written once the single measurement it waits for
  // (wait, meas_ticket::awaited()) is over: nothing is asked of the engine, so a query that comes while
  // the single runs joins it.
  static void add_single_task(scpi_t* arg, meas_ticket::wait_t wait);
  // Writes the operation-complete answers whose single measurement is over; the GUI thread calls it after
  // each pass's fetch, and the dispatch thread between messages. Takes the context's lock.
  static void run_single_tasks();
  // Test seam: a fixed bound in ms of the time a deferred answer waits without a measuring step (0: ten
  // seconds and the longest step of the measurement in force again).
  static void set_stall_bound_ms(int ms);
  // How long a unit is held for what a mode request, preset, load or store puts in place: for the GUI
  // thread to build the objects, and for a load's or store's task to end, in ms (test seam; 0: the default
  // of a few seconds again).
  static void set_hold_bound_ms(int ms);
  // Test seam: how long in ms a deferred answer is held before the log says what it waits for (0: 30 s).
  static void set_held_log_ms(int ms);
  // A remote load or store was started by the unit being run (dispatch thread): the next unit waits,
  // with the context free, until done_pct reaches 100 (the task has ended: the file is written, or what it
  // loaded is in place or staged for the GUI thread, which it then asked for a rebuild; an error it
  // posted is taken into the queue before the unit runs) and, after a load, for that rebuild
  // (await_mode_objects). Past the bound the unit runs as things are, with an execution error. Null: no
  // task was started.
  static void file_task_started(const std::atomic<int>* done_pct);
  // On the dispatch thread, in a unit that starts a load or store: waits, with the context free, until
  // idle() holds (the task of its direction before it has ended), within what is left of the unit's hold
  // bound. The wait for the task the unit before started (await_file_task) counts against the same
  // bound, so a unit is held at most one bound for file tasks. Whether idle() holds.
  static bool await_file_task_idle(const std::function<bool()>& idle);
  // The engine queue was emptied and its engine replaced (a mode window opened): the answer first in line
  // asks the new engine for its restart again, under a new number, or its report would never come.
  static void restart_pending_tasks();
  // Nobody reads the reply of command seq any more (its client gave up or left): its deferred answers are
  // dropped, unanswered and without an error, and cost no measurement: when the restart outstanding was
  // asked for one of them, the answer next in line asks for its own at once (the report of the one
  // dropped, when it comes, answers nothing).
  static void drop_tasks_of(uint64_t seq);
  // The number the task being run was queued with (on the thread that runs it; 0 elsewhere).
  static int32_t running_task_number();
  static void destory_scpi_task();

  parm_system* parm_sys = nullptr;
  int msgid = -1;
  scpi_t kra_context{};
  // Set by the arming commands on the dispatch thread; the transports read it to keep content whole.
  std::atomic<int> wfile_flag{WF_None};
  std::string WriteName;
  // On the dispatch thread, by a command that makes the client's next message file content of kind flag,
  // named name. While another client's content is awaited the arming is refused: -200 is queued and the
  // content awaited stays so (false).
  bool arm_content(int flag, const char* name);
  // The client whose command armed the content awaited (scpi_msg_t::origin): only its content is taken.
  std::atomic<uint64_t> armed_origin{0};
  // Arming, taking and disarming change wfile_flag and armed_origin together under it; held only for that.
  std::mutex content_mutex_;
  // The client of the message the dispatch thread runs.
  uint64_t msg_origin_ = 0;
  pthread_t scpi_thread{};
  std::string head_str;
  std::string last_head;
  std::atomic<int> sys_lock_v{0};  // written by command callbacks, read by the dispatch thread's lock pass
  MODE kra_mode = NUM;
  measure_t kra_meas = 9;
  uint8_t kra_root = 0xff;  // family of roots the active table was built for (none yet)

  uint8_t pub_cnt = 0, sys_cnt = 0, calib_cnt = 0, key_cnt = 0, unit_cnt = 0, format_cnt = 0;
  uint8_t calcu_cnt[SCPI_MODE_NUM] = {}, sense_cnt[SCPI_MODE_NUM] = {}, trace_cnt[SCPI_MODE_NUM] = {},
          trig_cnt[SCPI_MODE_NUM] = {}, disp_cnt[SCPI_MODE_NUM] = {}, conf_cnt[SCPI_MODE_NUM] = {},
          init_cnt[SCPI_MODE_NUM] = {}, inst_cnt[SCPI_MODE_NUM] = {}, src_cnt[SCPI_MODE_NUM] = {},
          fetch_cnt[SCPI_MODE_NUM] = {}, read_cnt[SCPI_MODE_NUM] = {}, mem_cnt[SCPI_MODE_NUM] = {};
  uint8_t calcu_sa_cnt[SCPI_SA_MEAS_NUM] = {}, sense_sa_cnt[SCPI_SA_MEAS_NUM] = {},
          trace_sa_cnt[SCPI_SA_MEAS_NUM] = {}, trig_sa_cnt[SCPI_SA_MEAS_NUM] = {},
          disp_sa_cnt[SCPI_SA_MEAS_NUM] = {}, conf_sa_cnt[SCPI_SA_MEAS_NUM] = {},
          src_sa_cnt[SCPI_SA_MEAS_NUM] = {}, fetch_sa_cnt[SCPI_SA_MEAS_NUM] = {},
          read_sa_cnt[SCPI_SA_MEAS_NUM] = {};
  uint8_t calcu_ad_cnt[SCPI_AD_MEAS_NUM] = {}, sense_ad_cnt[SCPI_AD_MEAS_NUM] = {},
          disp_ad_cnt[SCPI_AD_MEAS_NUM] = {};

  // The active table: rows copied by value from the lists; the context's cmdlist.
  kra_cmd_t kra_scpi_commands[SCPI_LIST_ROWS] = {};

  scpi_list_t kra_pub_cmd_list = {}, kra_sys_cmd_list = {}, kra_calib_cmd_list = {}, kra_key_cmd_list = {},
              kra_unit_cmd_list = {}, kra_format_list = {};
  scpi_list_t kra_calcu_list[SCPI_MODE_NUM] = {}, kra_sense_list[SCPI_MODE_NUM] = {},
              kra_trace_list[SCPI_MODE_NUM] = {}, kra_trig_list[SCPI_MODE_NUM] = {},
              kra_disp_list[SCPI_MODE_NUM] = {}, kra_conf_list[SCPI_MODE_NUM] = {},
              kra_init_list[SCPI_MODE_NUM] = {}, kra_inst_list[SCPI_MODE_NUM] = {},
              kra_src_list[SCPI_MODE_NUM] = {}, kra_fetch_list[SCPI_MODE_NUM] = {},
              kra_read_list[SCPI_MODE_NUM] = {}, kra_mem_list[SCPI_MODE_NUM] = {};
  scpi_list_t kra_calcu_sa_list[SCPI_SA_MEAS_NUM] = {}, kra_sense_sa_list[SCPI_SA_MEAS_NUM] = {},
              kra_trace_sa_list[SCPI_SA_MEAS_NUM] = {}, kra_trig_sa_list[SCPI_SA_MEAS_NUM] = {},
              kra_disp_sa_list[SCPI_SA_MEAS_NUM] = {}, kra_conf_sa_list[SCPI_SA_MEAS_NUM] = {},
              kra_src_sa_list[SCPI_SA_MEAS_NUM] = {}, kra_fetch_sa_list[SCPI_SA_MEAS_NUM] = {},
              kra_read_sa_list[SCPI_SA_MEAS_NUM] = {};
  scpi_list_t kra_calcu_ad_list[SCPI_AD_MEAS_NUM] = {}, kra_sense_ad_list[SCPI_AD_MEAS_NUM] = {},
              kra_disp_ad_list[SCPI_AD_MEAS_NUM] = {};

  // Appends the rows of table (up to its null pattern) to list; false when the list is full.
  static bool list_append(scpi_list_t& list, uint8_t& cnt, kra_cmd_t* table, void** bind);

  static scpi_server* pthis;
  static scpi_server* pInstance;
  // Parameter-object slots that the rows' p point at: always the open mode's objects.
  static void** freq;
  static void** ampt;
  static void** bw;
  static void** marker;
  static void** sw;
  static void** trace;
  static void** tg;
  static void** trigger;
  static void** peak;
  static void** meas;

  // The deferred answers still to come, of both lists (tests).
  static int tasks_waiting();
  // The clients a "*WAI" holds now (tests).
  static int clients_held();

  // Never destroyed, as the threads that use them outlive the program's static objects.
  static std::mutex& task_mutex;
  // The two lists of deferred answers, each in the order queued (with task_mutex): those that wait for
  // a restart, and the operation-complete answers that wait for a single measurement.
  static scpi_task* restart_tasks;
  static scpi_task* single_tasks;
  // Notified (with the context lock) each time the GUI thread has run a deferred answer.
  static std::condition_variable& task_cv;

 private:
  void init_pub_cmd();
  void init_sys_cmd();
  void init_inst_cmd();
  // The builders of the trigger, tracking-source, unit and format lists and of the swept analyzer's
  // per-measurement lists (scpi_server_lists.cpp).
  void init_trig_cmd();
  void init_src_cmd();
  // The key, calibration and mass-memory lists (scpi_common_lists.cpp).
  void init_calib_cmd();
  void init_key_cmd();
  void init_mem_cmd();
  void init_unit_cmd();
  void init_format_cmd();
  void init_calcu_sa();
  void init_conf_sa();
  void init_disp_sa();
  void init_init_sa();
  void init_sense_sa();
  void init_trace_sa();
  void init_fetch_sa();
  void init_read_sa();
  // The EMI receiver's lists (index 1): its own tables with the shared swept-analyzer ones.
  void init_calcu_emi();
  void init_conf_emi();
  void init_disp_emi();
  void init_init_emi();
  void init_sense_emi();
  void init_trace_emi();
  void init_fetch_emi();
  void init_read_emi();
  // The analog demodulation lists: per measurement (AM 0, FM 1) for CALCulate, SENSe and DISPlay, per
  // mode for CONFigure, INITiate, FETCh and READ.
  void init_calcu_ad();
  void init_conf_ad();
  void init_disp_ad();
  void init_init_ad();
  void init_sense_ad();
  void init_fetch_ad();
  void init_read_ad();
  void clear_table();
  int copy_rows(int at, const scpi_list_t& list, uint8_t cnt);
  int copy_fixed(int at, const kra_cmd_t* table);
  void fill_table(uint8_t family);
  void select_root(const char* root, size_t len);
  MODE open_mode() const;
  // The mode the live parameter objects were built for (they follow open_mode() after a change, when the
  // GUI thread has rebuilt them). The table is that mode's, so no row meets another mode's objects; a unit
  // after a mode request waits for the rebuild first (await_mode_objects).
  MODE objects_mode() const;
  bool measure_index(measure_t* index) const;
  void file_content(const scpi_msg_t& msg);
  // sent: the message count read before the queue was looked at (ipc_msg_sent_count).
  void lock_pass(int& auto_unlock, uint64_t sent);
  static void answer_task(scpi_task* task, bool withdrawn);
  // Appends the task to list (restart_tasks or single_tasks).
  static void queue_task(scpi_task* task, scpi_task*& list);
  // The operation-complete answers whose single measurement is over; ctx_held: the caller holds the
  // context's lock.
  static void answer_single_tasks(bool ctx_held);
  // Before a unit: a mode requested and not built yet would leave the unit the old mode's table and
  // objects (its query undefined there or answered from the old mode, its setting lost). Waits, with the
  // context free, until the GUI thread has built the objects, within a bound; past it the unit runs as
  // things are and an execution error is queued, once per request.
  void await_mode_objects(scpi_t* context);
  // Before each unit, ahead of await_mode_objects: the load or store a unit before it started has ended.
  void await_file_task(scpi_t* context);
  // Waits with the context free until done() holds, for at most bound ms (see await_mode_objects);
  // whether it does by then.
  template <typename Done>
  bool await_with_context_free(scpi_t* context, int bound, Done done);
  // Between messages: the operation-complete answers that are due are written, the answers that stalled
  // withdrawn, and the synchronous posters kept waiting while the rest may still come.
  void expire_tasks();
  // Between messages: errors that file tasks posted since go into the queue and the status byte.
  void take_posted_errors();
  void set_remote_lock(bool locked);
  // Runs one message taken off the queue (the remote lock it takes, then scpiEventDeal).
  void run_message(const scpi_msg_t& msg);

  // A client's "*WAI" hold (hold_client) and the messages of that client that came while it lasted, in
  // their order. wait 0: the hold ended; the messages still to run follow.
  struct client_hold_t {
    uint64_t origin = 0;
    meas_ticket::wait_t wait = 0;
    int64_t since_ms = 0;
    int stall_ms = 0;
    std::deque<scpi_msg_t> held;
  };
  client_hold_t* hold_of(uint64_t origin);
  // Keeps msg for later when its client is held (or has messages held before it): whether it did.
  bool hold_message(const scpi_msg_t& msg);
  // Ends the holds whose single is published or whose wait stalled (an execution error queued), and runs
  // the messages they kept, in order, until one holds its client again.
  void release_holds();
  // Before a unit: a "*WAI" of an earlier unit of the message still holds it; waits with the context free.
  void await_client_hold(scpi_t* context);
  // Whether h's single is published (true) or its wait stalled (true, with the execution error queued and
  // *stalled set); the posters are kept waiting while it lasts. With the context's lock.
  bool hold_ended(client_hold_t& h, scpi_t* context, bool* stalled = nullptr);

  char scpi_input_buffer[SCPI_INPUT_BUFFER_LENGTH] = {};
  scpi_reg_val_t scpi_regs[SCPI_REG_COUNT] = {};
  // Keeps the dispatch thread and a deferred answer on the GUI thread off the context at the same time.
  std::mutex ctx_mutex_;
  // The dispatch thread's hold of ctx_mutex_ while it runs a message (null otherwise): a wait for a
  // deferred answer lets go of it.
  std::unique_lock<std::mutex>* dispatch_lock_ = nullptr;
  int tasks_pending_ = 0;  // deferred answers of the message being run still to come
  int table_rows_ = SCPI_LIST_ROWS;  // rows of the active table up to its terminator
  uint64_t mode_waited_ = 0;  // the last mode request a unit waited for (dispatch thread)
  // The completion of a load or store not waited for yet (dispatch thread).
  const std::atomic<int>* file_task_done_ = nullptr;
  // Until when the unit being run may be held for file tasks, steady ms (dispatch thread).
  int64_t file_hold_until_ms_ = 0;
  // The "*WAI" holds by client (dispatch thread).
  std::list<client_hold_t> holds_;
  std::atomic<int> holding_{0};  // of holds_, those whose wait goes on (clients_held)
};
