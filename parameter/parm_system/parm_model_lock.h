// The parameter model's lock, one per process.
//
// Parameter objects and the live block are written on the GUI thread and, for remote commands, on the
// SCPI dispatch thread; a remote setter holds this lock while it writes. Whoever copies the live block
// whole on another thread (state save and load, trace-file recall) holds it for the copy, so a copy never
// holds half of a setter's change. Recursive: a setter may call another setter or take a copy.
//
// The screen holds it only with parm_model_dispatch: where an action is handed to its callbacks (a menu
// item's click, check, selection and sync, a dialog's confirmation, a keypad's entry, the knob and arrows, a
// touch or drag on a chart or a table), with the callbacks taking no lock of their own, and wherever else
// the GUI thread reads or writes settings (refresh, drawing, hand-overs, page hooks). A window's lock
// (wnd_mode::mode_lock) comes before this one, and nothing waits while holding it: a callback that needs
// either lets go of it for that part with parm_model_unlocked.
#pragma once

#include "method/held_mutex.h"

struct parm_model_tag;
using parm_model_mutex = misc::held_mutex<parm_model_tag>;

parm_model_mutex& parm_model_lock();

// How many holds of the model's lock, of every kind, the calling thread has.
int parm_model_held();

// Holds the model's lock while the screen works on the settings: the callbacks of one action, or a read.
// Nests (a callback that sends an event to another item).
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
// It lets go of the dispatches' holds only: a plain hold of the model (a remote setter's) stays, and a
// window's lock taken under it is refused (wnd_mode::mode_lock).
class parm_model_unlocked {
 public:
  parm_model_unlocked();
  ~parm_model_unlocked();
  parm_model_unlocked(const parm_model_unlocked&) = delete;
  parm_model_unlocked& operator=(const parm_model_unlocked&) = delete;

 private:
  int released_;
};
