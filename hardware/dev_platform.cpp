#include "hardware/dev_platform.h"

#include "method/diag.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char* const k_pwm_chip = "/sys/class/pwm/pwmchip0";
const char* const k_temp_sensor = "/sys/class/hwmon/hwmon0/temp1_input";
constexpr unsigned k_pwm_period_ns = 50000;

// Read by the GUI and SCPI threads while either may set it.
std::atomic<int> g_backlight_level{100};

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// What "echo <text> > <file>" did, in process; like the shell command, the outcome is not examined.
void write_attr(const std::string& file, const std::string& text) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string line = text + "\n";
  ssize_t n = write(fd, line.data(), line.size());
  (void)n;
  close(fd);
}

// Level 0..255 -> duty cycle in ns: 10 % at level 10 and below, 100 % at level 100, on a log scale.
unsigned backlight_duty(uint8_t level) {
  int l = level % 101;
  if (l <= 9) l = 10;
  return static_cast<unsigned>(std::log10(l / 10.0) * 45000.0 + 5000.0);
}

// ---- date text -------------------------------------------------------------------------------------

// Reads one decimal field (blanks before it allowed, at most 9 digits) and moves `p` past it.
bool read_field(const char*& p, int* value) {
  while (*p == ' ') ++p;
  int digits = 0;
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 9) return false;
    v = v * 10 + (*p++ - '0');
  }
  *value = static_cast<int>(v);
  return digits > 0;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

// Parses "Y-M-D h:m:s" (blanks allowed before each field and at the end, nothing but digits, '-', ' '
// and ':') into a valid local time.
bool parse_date(const char* text, struct tm* out) {
  const char seps[] = {'-', '-', ' ', ':', ':', '\0'};
  int f[6];
  const char* p = text;
  for (int i = 0; i < 6; ++i) {
    if (!read_field(p, &f[i])) return false;
    if (seps[i] == ' ') {
      if (*p != ' ') return false;
    } else if (seps[i] != '\0') {
      if (*p++ != seps[i]) return false;
    }
  }
  while (*p == ' ') ++p;
  if (*p) return false;
  int year = f[0], mon = f[1], day = f[2], hour = f[3], min = f[4], sec = f[5];
  if (year < 1970 || year > 9999 || mon < 1 || mon > 12) return false;
  if (day < 1 || day > days_in_month(year, mon)) return false;
  if (hour > 23 || min > 59 || sec > 59) return false;
  std::memset(out, 0, sizeof *out);
  out->tm_year = year - 1900;
  out->tm_mon = mon - 1;
  out->tm_mday = day;
  out->tm_hour = hour;
  out->tm_min = min;
  out->tm_sec = sec;
  out->tm_isdst = -1;
  return true;
}

}  // namespace

namespace dev {

int backlight_set(uint8_t level) {
  const std::string chip = plat::path(k_pwm_chip);
  const std::string channel = chip + "/pwm0";
  if (!exists(chip)) return -19;
  if (!exists(channel)) {
    write_attr(chip + "/export", "0");
    write_attr(channel + "/period", std::to_string(k_pwm_period_ns));
    if (!exists(channel)) return -19;
  }
  write_attr(channel + "/duty_cycle", std::to_string(backlight_duty(level)));
  g_backlight_level = level;
  return level;
}

int backlight_get(int& level) {
  level = g_backlight_level;
  return 0;
}

int hdmi_output_set(bool on) {
  if (on) {
    plat::run({"/sbin/modprobe", "hdmitx"});
  } else {
    plat::run({"/sbin/rmmod", "hdmitx"});
  }
  return 0;
}

int temperature_get(char* text, double* value) {
  FILE* f = std::fopen(plat::path(k_temp_sensor).c_str(), "r");
  if (!f) return -19;
  char line[512];
  double celsius = 0;
  // The sensor gives whole millidegrees; reading an integer keeps the text short whatever the file
  // holds.
  if (std::fgets(line, sizeof line, f)) celsius = static_cast<double>(std::strtoll(line, nullptr, 10)) / 1000.0;
  std::fclose(f);
  if (text) std::snprintf(text, 32, "%.1lf", celsius);
  if (value) *value = celsius;
  return 0;
}

int date_set(const char* date) {
  if (!date) return -22;
  LOG_DBG("%s\r\n", date);
  struct tm local;
  if (!parse_date(date, &local)) {
    LOG_ERR("date formate invalid\r\n");
    return -22;
  }
  if (plat::clock_set(local) < 0) {
    LOG_ERR("popen cmd err\r\n");
    return -22;
  }
  // The battery-backed clock keeps the new time over power-off.
  plat::run({"/sbin/hwclock", "-w"});
  return 0;
}

int date_set(int year, int month, int day, int hour, int minute, int second) {
  char text[96];
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", year, month, day, hour, minute, second);
  return date_set(text);
}

int datatime_window() { return 0; }

int network_window() { return 0; }

}  // namespace dev
