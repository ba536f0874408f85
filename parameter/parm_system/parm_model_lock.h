// The parameter model's lock, one per process.
//
// Parameter objects and the live block are written on the GUI thread and, for remote commands, on the
// SCPI dispatch thread; a remote setter holds this lock while it writes. Whoever copies the live block
// whole on another thread (state save and load, trace-file recall) holds it for the copy, so a copy never
// holds half of a setter's change. Recursive: a setter may call another setter or take a copy.
//
// The screen takes it in one place per kind of event: where an action is handed to its callbacks (a menu
// item's click, check, selection and sync, a dialog's confirmation, a keypad's entry, a touch on a chart or
// a table), with parm_model_dispatch; the callbacks take no lock of their own. A window's lock
// (wnd_mode::mode_lock) comes before this one, and nothing waits while holding it: a callback that needs
// either lets go of it for that part with parm_model_unlocked.
#pragma once

#include <mutex>

std::recursive_mutex& parm_model_lock();

// Holds the model's lock while the screen's callbacks for one action run. Nests (a callback that sends an
// event to another item).
class parm_model_dispatch {
 public:
  parm_model_dispatch();
  ~parm_model_dispatch();
  parm_model_dispatch(const parm_model_dispatch&) = delete;
  parm_model_dispatch& operator=(const parm_model_dispatch&) = delete;
};

// How many dispatches the calling thread is inside.
int parm_model_dispatch_depth();

// Inside a dispatch: lets go of the model's lock for work that must not hold it (taking a window's lock,
// waiting for a thread or a program), and takes it back when the scope ends. Outside one it does nothing.
// The caller must hold no lock_guard of its own on the model meanwhile.
class parm_model_unlocked {
 public:
  parm_model_unlocked();
  ~parm_model_unlocked();
  parm_model_unlocked(const parm_model_unlocked&) = delete;
  parm_model_unlocked& operator=(const parm_model_unlocked&) = delete;

 private:
  int released_;
};
