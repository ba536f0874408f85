// The USB TMC transport: runs the gadget script at start-up, then serves the USB TMC device on the
// thread "usbtmcThread". Host command messages become SCPI commands of device type USB, one transfer one
// message; a host's reply request is answered from the reply of its last command, as much as the host
// asked for at a time, once that reply is complete; a request the host withdraws while it waits (its read
// timed out) and a response the host aborts drop the rest of that reply. The host's connection is a client
// of its own: file content it arms is its next transfer, and the arming ends when the host goes (it resets
// or leaves the interface) or a transfer of it breaks off.
//
// adpt_tmc_init and adpt_tmc_wire_state (scpi_adapter.h) are this transport's entry points.
#pragma once

#include <cstddef>
#include <string>

namespace plat {
class tmc_device;
}

void* usbtmcThread(void* arg);

namespace usbtmc {

constexpr size_t kRxBufSize = 20971520;  // one host transfer of file content fits
// How often a request waiting for its reply looks whether the host still asks for it, in ms.
constexpr int kRequestLookMs = 20;
constexpr short kPollMask = 0x14D;  // POLLIN, POLLOUT, POLLERR, POLLRDNORM, POLLWRNORM

// Timing and device of the I/O thread. The defaults are the instrument's; tests shorten the pauses and
// hand in their own device before the server starts the transport.
struct options {
  plat::tmc_device* device = nullptr;  // null: plat::tmc_default()
  int start_ms = 2000;                 // the gadget script composes the device meanwhile
  int retry_ms = 2000;                 // while the device is absent or busy
  int no_host_ms = 500;                // while no host has configured the interface
  int poll_ms = 1000;
  int status_wait_ms = 2000;           // for the status byte of a posted command
};
void set_options(const options& opts);

// Runs "/usr/sbin/cfg_tmc.sh" -r -p <model> -s <serial> through the runner, each text one argument.
// A missing script is logged (once per run) and nothing is run. The runner's result, or -2.
int configure_gadget(const std::string& model, const std::string& serial);

}  // namespace usbtmc
