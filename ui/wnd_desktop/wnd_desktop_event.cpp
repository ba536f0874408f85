// Parameter events, the engine-to-GUI queue and the language change, on the GUI thread.
#include <cstring>
#include <mutex>

#include "communication/scpi_handlers.h"
#include "communication/scpi_server.h"
#include "measure/mtd_result.h"
#include "method/ipc.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/base/sync_msg.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/emi/wnd_emi.h"
#include "ui/spectrum/wnd_spectrum.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"
#include "ui/wnd_desktop/wnd_desktop_priv.h"

namespace {

// The structural events rebuild the mode; each one drops the other structural requests and a text
// refresh (the rebuilt objects have fresh texts), but a language or screenshot request raised in the
// same moment still runs in this call: its sender was already told it succeeded.
constexpr uint64_t STRUCTURAL = PARM_EVENT_FACTORY | PARM_EVENT_MODE_PRESET | PARM_EVENT_LOAD_STATE |
                                PARM_EVENT_MODE_CHANGE | PARM_EVENT_REFRESH_STR;

// The mode of the objects this thread built last (their only writer): the window opened after a rebuild is
// theirs. The stored mode may be another by then: a remote command that waited for these objects may
// already have switched the mode, whose rebuild follows in the same pass; a window of that mode would
// take these objects for its own kind.
MODE built_mode(parm_system* sys) { return sys->class_type <= RTSA ? sys->class_type : sys->stored_mode(); }

// Drops the structural requests for one that replaces them; a preset dropped takes its modes along, so a
// later preset does not preset them too.
void drop_structural() {
  if (parm_base::event_has(PARM_EVENT_MODE_PRESET)) parm_base::preset_take();
  parm_base::event_clear(STRUCTURAL);
}

}  // namespace

void wnd_desktop::sys_event_deal() {
  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  if (!sys) return;
  // From here on the mode requests are built in this pass or a later one: remote commands wait for them.
  sys->modes_built_by_gui.store(true, std::memory_order_release);
  // Remote readers of the window stop waiting for it while it is rebuilt (see lock_mode_unless_rebuilding).
  struct rebuild_scope {
    bool on = parm_base::event_has_any(STRUCTURAL & ~PARM_EVENT_REFRESH_STR);
    rebuild_scope() {
      if (on) rebuilding.store(true, std::memory_order_release);
    }
    ~rebuild_scope() {
      if (on) rebuilding.store(false, std::memory_order_release);
    }
  } scope;
  while (parm_base::param_event.load(std::memory_order_acquire) != 0) {
    if (parm_base::event_has(PARM_EVENT_FACTORY)) {
      drop_structural();
      wnd_misc_close();
      wnd_meas_close();
      sys->system_default_factory();
      sys->peripheral_init();
      sys->parameter_init_mode();
      window::set_lg(static_cast<lg_type_t>(sys->sys_copy().language));
      wnd_meas_open(built_mode(sys));
      parm_base::reset_mtd();
    }
    if (parm_base::event_has(PARM_EVENT_MODE_PRESET)) {
      parm_base::event_clear(STRUCTURAL);
      wnd_misc_close();
      wnd_meas_close();
      {
        // Remote commands of other clients use the record through the mode's objects under the model's
        // lock until the objects are rebuilt.
        parm_model_dispatch model;
        // A remote preset names the mode open when it was asked for; a switch asked for after it has
        // already stored the next mode, whose record stays as it is (the switch itself opens that mode here).
        const uint32_t asked = parm_base::preset_take();
        if (asked == 0) sys->parameter_default_mode();
        for (unsigned m = 0; m < NUM; ++m) {
          if (asked & (1u << m)) sys->parameter_default_mode(static_cast<MODE>(m));
        }
        sys->parameter_init_mode();
      }
      wnd_meas_open(built_mode(sys));
      parm_base::reset_mtd();
    }
    if (parm_base::event_has(PARM_EVENT_LOAD_STATE)) {
      drop_structural();
      wnd_misc_close();
      wnd_meas_close();
      sys->load_reset();
      sys->parameter_init_mode();
      wnd_meas_open(built_mode(sys));
      parm_base::reset_mtd();
      mtd_trace_t* trace = wnd_mode::load_trace.load();
      if (trace && wnd_mode::load_idx.load() >= 0) {
        parm_base::load_trace(static_cast<uint8_t>(wnd_mode::load_idx.load()), &trace);
        wnd_mode::load_trace.store(nullptr);
      }
    }
    if (parm_base::event_has(PARM_EVENT_MODE_CHANGE)) {
      drop_structural();
      wnd_misc_close();
      wnd_meas_close();
      sys->parameter_init_mode();
      wnd_meas_open(built_mode(sys));
      parm_base::reset_mtd();
    }
    if (parm_base::event_has(PARM_EVENT_REFRESH_STR)) {
      parm_base::event_clear(PARM_EVENT_REFRESH_STR);
      // The texts are rewritten from values that remote setters change, and remote queries read the
      // texts, both under the model lock.
      parm_model_dispatch model;
      if (sys->trigger) sys->trigger->update_str();
      if (sys->tg) sys->tg->update_str();
      if (sys->marker) sys->marker->update_str();
      if (sys->meas) sys->meas->update_str();
    }
    if (parm_base::event_has(PARM_EVENT_LANGUAGE)) {
      parm_base::event_clear(PARM_EVENT_LANGUAGE);
      set_language(sys->sys_copy().language);
    }
    if (parm_base::event_has(PARM_EVENT_SCREENSHOT)) {
      parm_base::event_clear(PARM_EVENT_SCREENSHOT);
      const parm_sys_t s = sys->sys_copy();
      if (snapshot_file.empty()) {
        snapshot_save(s.pic_fmt, s.pic_invert, nullptr);
      } else {
        std::string name = snapshot_file;
        snapshot_file.clear();
        snapshot_save(s.pic_fmt, s.pic_invert, name.c_str());
      }
    }
  }
  sys->modes_settled(STRUCTURAL & ~PARM_EVENT_REFRESH_STR);
  sys->stored_param_write(false);
}

int wnd_desktop::mtd_msg_deal(void* buff, size_t size) {
  (void)buff, (void)size;
  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  if (!sys || parm_base::msg_fd[1] < 0) return 0;
  static sync_msg_t msg_buff;
  msg_buff = sync_msg_t();
  while (ipc_msg_rcv(parm_base::msg_fd[1], &msg_buff, sync_msg_t::TEXT_MAX, 0, 2) >= 0) {
    switch (msg_buff.type) {
      case SYNC_MSG_SWEEP_TIME: {
        double sec = 0;
        std::memcpy(&sec, msg_buff.data, sizeof(sec));
        // The remote sweep-time query reads it on the dispatch thread.
        parm_model_dispatch model;
        if (sys->sw) sys->sw->set_fact_sw_time(sec);
        break;
      }
      case SYNC_MSG_AUTO_TUNE_RST: {
        if (sys->stored_mode() != SA) break;
        // The running engine reads the mode's objects (the amplitude object's load impedance, among
        // others): it stops with its window before they are rebuilt, as at a mode change.
        wnd_meas_close();
        // The found signal goes into the record before the window opens: its load thread builds the
        // engine from the record. Remote commands use the record and the objects under the model's lock.
        {
          parm_model_dispatch model;
          sys->parameter_default_mode();
          sys->parameter_init_mode();
          if (msg_buff.size >= sizeof(mtd_info_t)) {
            mtd_info_t info;
            std::memcpy(&info, msg_buff.data, sizeof(info));
            double start = info.set.freq.start, stop = info.set.freq.stop;
            if (sys->freq) {
              sys->freq->set_center((start + stop) / 2);
              sys->freq->set_span(stop - start);
            }
            if (sys->ampt) {
              sys->ampt->set_preAmp(info.set.ampt.amp);
              sys->ampt->set_ref(info.set.ampt.ref);
            }
            if (sys->marker) {
              sys->marker->set_cur(0);
              sys->marker->set_type(1, -1);
              sys->marker->set_x_val((start + stop) / 2);
            }
          } else {
            window::add_lg_msg(MSG_AUTO_FAILD, 0);
          }
        }
        // The window's lock comes before the model's.
        wnd_meas_open(SA);
        if (dynamic_cast<wnd_spectrum*>(get_mode_wnd())) wnd_spectrum::auto_complete();
        parm_base::reset_mtd();
        break;
      }
      case SYNC_MSG_UNCAL:
        parm_base::run_state.MEAS_UNCAL = msg_buff.data[0] != 0;
        break;
      case SYNC_MSG_RESTART_DONE: {
        // The result that completed the restart may have come after this pass took the window's last
        // one: take it first, so that the deferred answer reads it.
        if (wnd_mode* w = get_mode_wnd()) w->get_mtd_data();
        // A report without the number of its result answers nothing: nobody could tell whose it is.
        if (msg_buff.size < SYNC_DONE_SEQ_OFS + SYNC_DONE_SIZE) break;
        uint32_t stamp = 0;
        std::memcpy(&stamp, msg_buff.data + SYNC_DONE_SEQ_OFS, sizeof(stamp));
        scpi_server::run_scpi_task(stamp);
        break;
      }
      case SYNC_MSG_EMI_RESUMED:
        // Outside EMI the message has no window to go to and is dropped.
        if (auto* w = dynamic_cast<wnd_emi*>(get_mode_wnd())) w->set_state_completed(true);
        break;
      case SYNC_MSG_EMI_SCAN_DROPPED:
        if (auto* w = dynamic_cast<wnd_emi*>(get_mode_wnd())) w->scan_dropped();
        break;
      case SYNC_MSG_EMI_SIG_FOUND:
        if (auto* w = dynamic_cast<wnd_emi*>(get_mode_wnd())) w->signal_found(msg_buff);
        break;
      default:
        break;
    }
  }
  // The single measurement the operation-complete query waits for may have been published by this pass's
  // fetch (or given up by a rebuild of the objects).
  scpi_server::run_single_tasks();
  return 0;
}

int wnd_desktop::set_language(uint8_t lg) {
  if (lg > 2) return -22;
  if (lg == window::get_lg()) return 0;
  if (parm_system* sys = window::parm_sys.load(std::memory_order_acquire)) {
    // Remote commands and the state save write and copy the system block under the model's lock.
    parm_model_dispatch model;
    sys->app_parm->sys.language = lg;
  }
  window::set_lg(static_cast<lg_type_t>(lg));
  if (wnd_desktop* d = instance) {
    if (wnd_base* m = d->window_misc.load()) m->language_transform();
    if (wnd_mode* w = get_mode_wnd()) mode_window_settings_pass(w, [](wnd_mode* m) { m->language_transform(); });
  }
  return 0;
}
