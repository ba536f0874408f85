// The progress of work done on another thread: the worker publishes a completion percentage, the dialog
// polls it every 50 ms, shows it and, once it is above 99, runs the completion function (on the GUI thread)
// and closes itself.
//
// Without a cancel function the dialog shows a spinner and holds the keys of the front-panel keypads (only
// Esc and the power key pass; their enable state, which the locks set, is left alone) and disables the
// simulated keyboard and touch devices of remote control from its construction until a progress dialog is
// destroyed. With one it shows a bar, the percentage and a cancel button that asks the worker to stop.
//
// One progress dialog exists at a time: a new one deletes the open one (whose completion function then
// does not run). The dialog owns itself; the constructor deletes it at once when the percentage already
// reads more than 99, so callers keep no pointer (dialog_progress_bar::instance is the open one). The
// percentage variable must outlive the dialog.
#pragma once

#include <atomic>
#include <string>

#include "lvgl.h"
#include "ui/base/window.h"

class dialog_progress_bar final : public window {
  friend struct dialog_progress_probe;

 public:
  // Asks the worker to stop; the result is not looked at.
  typedef int (*cancel_cb_t)(void);
  typedef void (*complete_cb_t)(void* data);

  // Bar forms (with a cancel function), with and without an explanatory line.
  dialog_progress_bar(std::string title, std::string content, std::atomic<int>* pct, cancel_cb_t cancel,
                      complete_cb_t complete, void* data);
  dialog_progress_bar(std::string title, std::atomic<int>* pct, cancel_cb_t cancel, complete_cb_t complete,
                      void* data);
  // Spinner forms.
  dialog_progress_bar(std::string title, std::string content, std::atomic<int>* pct, complete_cb_t complete,
                      void* data);
  dialog_progress_bar(std::string title, std::atomic<int>* pct, complete_cb_t complete, void* data);
  // Releases the keypads' hold, so they are as the locks left them (off under a remote lock that switched
  // input off), and enables the simulated devices.
  ~dialog_progress_bar() override;

  void build() override;

  static void timer_loop_event(lv_timer_t* t);
  // GUI thread: the open dialog takes the percentage now, as its next poll would (and may close).
  static void poll_now();
  static void cancel_btn_clicked_event(lv_event_t* e);

  static dialog_progress_bar* instance;

 private:
  void constructor();
  // The percentage, or 100 without a variable.
  int pct_read() const;
  // Runs the completion function and deletes the dialog.
  void complete();

  std::string box_title;
  std::string box_content;
  std::atomic<int>* pct_p = nullptr;
  cancel_cb_t cancel_func = nullptr;
  complete_cb_t complete_func = nullptr;
  void* complete_data = nullptr;
  bool is_spinner = false;
  lv_obj_t* pct_bar = nullptr;
  lv_obj_t* pct_label = nullptr;
  lv_timer_t* pct_timer = nullptr;
};
