// The disk writer: one thread that does the program's background disk work, so that no thread others wait
// for (the GUI thread, the SCPI dispatch thread, a thread holding the parameter model's or a mode window's
// lock) ever waits for a card.
//
// Work is handed over and never waited for: a posted file (its whole new content, or its removal) or a
// job of its own (a folder refreshed). The thread takes them in the order they came, one at a time, and
// tells each result to the poster's done callback on its own thread. A file posted again before its
// earlier post was begun is written once, with the newest content: a burst of changes makes one write,
// and every poster of the burst is told its result. A job queued between the two posts keeps them apart:
// what comes after a job is done after it. What a file will hold once its posts are written can
// be read at once (disk_posted), so a reader never finds the content it just posted missing.
//
// Any thread. The thread starts with the first post and lives as long as the process. A normal end of the
// program (exit, the end of main) first waits a while for what was handed over; a write the card holds
// longer may still tell its result while the end goes on, and nothing later is begun.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace fs {

// The result of a piece of work (0 or a negative errno-style code), told on the writer's thread. It must
// not wait for the writer (disk_drain).
using disk_done_fn = std::function<void(int rc)>;

// Replaces the file at path whole with bytes (replace_file): -22 when its folder is missing or
// read-only, -5 when the card failed the write, its sync or the rename.
void disk_post(const std::string& path, std::string bytes, disk_done_fn done = nullptr);
// Removes the file at path: 0 also when it was not there, else the negative errno of the removal.
void disk_post_remove(const std::string& path, disk_done_fn done = nullptr);

// A job of its own, run after everything handed over before it; name tells it apart for the test seam
// (a path, say).
void disk_queue(const std::string& name, std::function<int()> job, disk_done_fn done = nullptr);

// What the file at path holds once what was posted for it is written: true while a post of it waits or
// is being written, with its bytes in *bytes, or *removed set when the post removes it; false when none
// is (the file holds what it will). Either pointer may be null.
bool disk_posted(const std::string& path, std::string* bytes, bool* removed);

// Waits until everything handed over before the call has been done and told: true, or false when bound
// passed first. For the program's end and the tests; never on a thread others wait for.
bool disk_drain(std::chrono::milliseconds bound);

// Test seam: the bound of the drain at a normal end of the program (10 s); gives the one before.
std::chrono::milliseconds set_exit_drain_bound(std::chrono::milliseconds bound);

// Test seam: called with the path of each posted file (or a job's name) just before the writer works
// on it, on its thread; also by other writers that take part in the seam (disk_hook_call).
using disk_hook_fn = std::function<void(const std::string& name)>;
void set_disk_hook(disk_hook_fn hook);
void disk_hook_call(const std::string& name);

}  // namespace fs
