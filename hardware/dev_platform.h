// Board facilities that need no driver of our own: the LCD backlight (a PWM channel in sysfs), the HDMI
// output (the hdmitx module), the board temperature (a hwmon sensor) and the system clock.
#pragma once

#include <cstdint>

namespace dev {

// Sets the backlight: the level is taken modulo 101 and raised to 10 when below it, and mapped onto a
// duty cycle of 5000..50000 ns of a 50000 ns period (log10(level / 10) * 45000 + 5000). Exports PWM
// channel 0 first when it is missing. Returns `level`, or -19 when the PWM chip or channel is missing
// (the current level is then unchanged).
int backlight_set(uint8_t level);

// The level last given to backlight_set (100 before any); nothing is read back. Returns 0.
int backlight_get(int& level);

// Loads (true) or removes (false) the HDMI transmitter module. The outcome is not examined; returns 0.
int hdmi_output_set(bool on);

// The board temperature in degrees Celsius, into `text` as "%.1lf" (room for 32 characters) and into
// `value`, each when given. 0, or -19 when the sensor cannot be read (outputs untouched).
int temperature_get(char* text, double* value);

// Sets the system clock from a local time "Y-M-D h:m:s" (decimal fields, "2024-2-29 13:5:0") and stores
// it in the battery-backed clock. Every field is checked (the day against its month, leap years
// included) before anything is touched. 0, or -22 for a null or refused text or a clock that could not
// be set.
int date_set(const char* date);
// Formats the fields as "%d-%d-%d %d:%d:%d" and calls the text form.
int date_set(int year, int month, int day, int hour, int minute, int second);

// Do nothing; nothing calls them. Return 0.
int datatime_window();
int network_window();

}  // namespace dev
