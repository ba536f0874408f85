// What the desktop's own files share, and the seams its tests use.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <string>

#include "method/logger.h"

// The wall clock the status panel shows (tests set a fixed time).
extern std::function<time_t()> desk_clock_now;

// An address text in network byte order; 0 for a text that is not a dotted IPv4 address.
uint32_t inet_addr_or_zero(const std::string& text);

// Progress of the screenshot worker: 0 while a picture is being written, 100 when idle.
extern std::atomic<int> desk_snap_pct;

// Appends one log entry to the splash text area d: date, time, tag and text on a line of its own.
void desk_log_traverse(void* d, const Logger::log_t* log, uint32_t idx);

class wnd_mode;
// Runs f over the open mode window, which reads settings throughout (values, texts, tables, switches)
// while remote setters write them: under the windows' lock, then the model's, as the window is built.
// f waits for nothing; parts of it take the windows' lock for the results again.
void mode_window_settings_pass(wnd_mode* w, const std::function<void(wnd_mode*)>& f);
