// Background file tasks of the file manager: copying or moving files and folders, and ejecting a USB
// disk. A task runs on its own detached thread and reports a completion percentage (0..100; 100 means
// ended, whatever the outcome) that the GUI polls; one copy task and one unmount task at a time.
//
// Files are written under their final name + "+tmp" and renamed only when complete, so an interrupted
// or failed copy never leaves a partial file under the final name.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Progress of one copy task.
struct copy_process_t {
  int fd[2] = {-1, -1};  // source and temporary destination of the file being copied; -1 when closed
  uint64_t all = 0;      // bytes to copy in the whole task
  uint64_t done = 0;     // bytes copied so far
  std::string tmp_file;  // temporary destination of the file being copied
  std::atomic<int> percent{0};      // 0..100, polled by the GUI
  std::atomic<bool> cancel{false};  // set by the GUI; the copy stops at the next chunk
};

// Copies one file. 0; -17 destination exists; -14 source cannot be opened; -1 temporary file cannot be
// created; -9 read, write or close error; -125 cancelled. On any error the temporary file is removed.
[[nodiscard]] int fs_copy_file(const std::string& srcPath, const std::string& destPath, copy_process_t* process);
// Creates destPath and copies the folder's entries into it, recursively. Linked folders are not entered
// (the copy stays finite). -13 folder cannot be created; -17 source cannot be listed; otherwise the
// result of the last entry copied (0 for an empty folder).
[[nodiscard]] int fs_copy_folder(const std::string& srcPath, const std::string& destPath,
                                 copy_process_t* process);
// Copies a file or folder into the folder des under a free name: a.txt, then a(1).txt, a(2).txt ...
// (a.tar.gz gives a.tar(1).gz). -1 when src holds no "/"; -22 when the name is taken after all or a
// folder would be copied into itself; else the result of the copy.
[[nodiscard]] int fs_copy(const std::string& src, const std::string& des, copy_process_t* process);

namespace fs {

// Outcome of the last task beside its percentage: 0 success, a negative code on failure.
constexpr int copy_cancelled = -125;

// Starts copying (del false) or moving (del true) the sources into the folder des. Null, starting
// nothing, when src is empty, a source is missing, a copy task still runs, or des equals or lies below
// a source; a move is also refused into the folder that already holds a source. Otherwise the
// percentage to poll.
std::atomic<int>* copy_task_create(const std::vector<std::string>& src, const std::string& des, bool del);
// Asks the running copy task to stop; its clean-up then removes the partial file and sets 100. 0.
int copy_task_cancel();
// Outcome of the last copy task: 0, the failing code, or copy_cancelled. A failure also posts a pop-up
// titled "Copying" or "Moving" naming the source that failed.
int copy_task_result();

// Ejects the USB disk mounted at path: sync, unmount, and after 1 s removes the mount folder when it is
// no longer a mount point and is empty. The percentage to poll (0, then 100), or null while one runs.
std::atomic<int>* umount_task_create(const std::string& path);

}  // namespace fs
