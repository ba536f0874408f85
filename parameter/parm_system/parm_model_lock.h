// The parameter model's lock, one per process.
//
// Parameter objects and the live block are written on the GUI thread and, for remote commands, on the
// SCPI dispatch thread; a remote setter holds this lock while it writes. Whoever copies the live block
// whole on another thread (state save and load, trace-file recall) holds it for the copy, so a copy never
// holds half of a setter's change. Recursive: a setter may call another setter or take a copy.
#pragma once

#include <mutex>

std::recursive_mutex& parm_model_lock();
