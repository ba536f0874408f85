// The window on a development PC's display (host build only): it shows the host framebuffer and turns the
// PC's keyboard, mouse and wheel into the front panel's keys, the touch panel's fingers and the knob.
//
// It opens only when the setting file below asks for it (scripts/run writes it when the PC has a display)
// and the build found SDL2; tests never write the file. It feeds the instrument through two stand-in event
// devices under the target's /dev/input, which the input devices read like any other, so the key locks, the
// touch lock and disabled input apply to it as to the real panels. Closing it ends the program as an
// interrupt (Ctrl-C) does.
#pragma once

#include <linux/input.h>

#include <string>
#include <vector>

namespace plat {

// The target path of the setting file. One line "open: yes" asks for the window; anything else, or no
// file, leaves it closed.
inline constexpr const char* HOST_WINDOW_SETTING = "/sim/window.conf";

// Whether a setting text asks for the window.
bool host_window_wanted(const std::string& text);

// Opens the window when the setting file asks for it and the build has SDL2; true when its thread started.
// Call once at start-up, after the process's end signals are blocked: the threads started here (the
// window's and SDL's own) inherit the block and leave those signals to the supervision loop.
bool host_window_start();

namespace hostwin {

// The stand-in nodes the window writes into (names under /dev/input).
inline constexpr const char* PANEL_NODE = "event-window-keys";
inline constexpr const char* TOUCH_NODE = "event-window-touch";

// One stand-in event device: its description beside it and a FIFO that carries the records. The records
// wait in the FIFO until the device reads them; what the FIFO cannot take yet waits here, in order, and
// goes out with the next send or flush.
class node_t {
 public:
  node_t() = default;
  node_t(const node_t&) = delete;
  node_t& operator=(const node_t&) = delete;
  ~node_t() { close(); }
  // Creates "/dev/input/<node>" (replacing a stale one) described as `name` with the event-type bitmap
  // `bits` (hexadecimal bytes). 0 or a negative errno.
  int open(const std::string& node, const std::string& name, const std::string& bits);
  void send(const std::vector<struct input_event>& events);
  void flush();
  // Bytes still waiting for room in the FIFO.
  size_t waiting() const { return pending_.size(); }
  // Closes the FIFO and removes the node and its description.
  void close();

 private:
  int fd_ = -1;
  std::string node_;
  std::string pending_;
};

// Starts the window: implemented by the SDL2 form, or by the form for builds without SDL2, which reports
// that and returns false.
bool window_start();

}  // namespace hostwin
}  // namespace plat
