// Files written from settings, out of the process-wide locks.
//
// What a file is to hold is copied under the lock that guards it (the parameter model's, a list's); the
// disk is written once the calling thread holds neither the model's lock nor a mode window's, at once
// when it holds none. A slow card then keeps only the writing thread waiting, never the screen, the
// remote commands or an engine waiting for one of those locks.
#pragma once

#include <functional>
#include <string>

namespace parm_store {

// Writes the file and gives 0 or a negative error.
using write_fn = std::function<int()>;

// A file written once (a file the user stores): write runs after the locks as above. Its result when it
// ran at once, else 0 (a write that was put off logs its own failure).
int write(const std::string& path, write_fn write);

// A file rewritten whole whenever what it holds changes (an app-data copy of a list): a post replaces what
// an earlier post of the same path has not written yet, and the content of the later of two posts is what
// the file ends with, whichever thread writes last.
void post(const std::string& path, write_fn write);

// Test seam: called on the writing thread before each write, with the file's path.
using hook_fn = std::function<void(const std::string& path)>;
void set_write_hook(hook_fn hook);

}  // namespace parm_store
