// The one seam between krax and the machine it runs on.
//
// Everything that differs between the board (aarch64, real devices) and the host build (a development
// PC with the simulated instrument) sits behind these functions: where the instrument's file system is,
// how external programs are started, and how the clock is set. The board forms act for real; the host
// forms keep the whole target file system under <start-up directory>/target and record commands instead
// of running them, so nothing here can touch the development machine.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// ---- target paths ----------------------------------------------------------------------------------

// Maps an absolute target path ("/run/media/mmcblk0p4", "/sys/class/pwm/pwmchip0", ...) to the path on
// this machine. Board: unchanged. Host: root() + path. A relative path is returned unchanged.
std::string path(const std::string& target_path);

// The folder that stands for "/" on this machine: "" on the board, "<start-up directory>/target" on the
// host (taken from the working directory at the first call unless set_root was called first). A copy,
// so a later set_root never changes a text another thread holds.
std::string root();

// Points the target root elsewhere (tests use a temporary folder). Paths mapped before keep the old root.
void set_root(const std::string& root);

// The folder of hot-plugged device nodes of one kind ("/dev/input", a target path) as a path of this
// machine, ready to be watched for nodes that come later. Board: mapped only (the kernel makes it). Host:
// made under the target root when missing, since stand-in devices may be added to it at any time.
std::string device_dir(const std::string& target_path);

// ---- external programs -----------------------------------------------------------------------------

struct run_opts_t {
  bool wait = true;           // wait for the program to end and return its exit status
  std::string* out = nullptr; // when set (and wait), receives the program's standard output
};

// The result of run(): the exit status when waited for (0..255, or 128 + signal), the child's PID when
// not waited for, or a negative errno-style code when the program could not be started.
using runner_t = std::function<int(const std::vector<std::string>& argv, const run_opts_t& opts)>;

// Starts argv[0] with the argument vector argv; never through a shell. Board: posix_spawn. Host: appends
// the argument vector to <root>/var/log/commands.log and runs nothing (0, and for a program that is not
// waited for a pretend PID above 1); "/sbin/poweroff" and "/sbin/reboot" then end the process with status
// 0, as the board would.
int run(const std::vector<std::string>& argv, const run_opts_t& opts = {});

// Replaces the runner (tests inject a recording fake); an empty function restores the built-in one.
void set_runner(runner_t runner);

// Signals a child that run() started without waiting and reaps it. 0, or -3 (no such child).
int stop_child(pid_t pid, int sig);

// The text one argument vector is recorded as: the arguments separated by blanks, each one that holds a
// blank, a quote or a backslash put in double quotes with those escaped.
std::string argv_text(const std::vector<std::string>& argv);

// ---- clock -----------------------------------------------------------------------------------------

// Sets the system clock to the given local time. Board: clock_settime. Host: records the setting as
// "date YYYY-MM-DD HH:MM:SS" in commands.log and leaves the host clock alone. 0 or -22.
int clock_set(const struct tm& local);

using clock_setter_t = std::function<int(const struct tm& local)>;
void set_clock_setter(clock_setter_t setter);

// ---- devices the host build never touches ----------------------------------------------------------

// Whether the EEPROM's sysfs file (a target path) exists. Host: always false without looking, since on
// a PC the EEPROM's I2C address often belongs to a memory module.
bool eeprom_fitted(const std::string& target_path);

// The ALSA PCM device that plays the audio: the sound card ("default") on the board, ALSA's "null"
// device on the host.
const char* pcm_device();

// Unmounts the folder at path (a path of this machine). Board: umount2, 0 or a negative errno. Host:
// recorded as the command "umount <path>" through run(), whose result it returns.
int umount(const std::string& path);

}  // namespace plat
