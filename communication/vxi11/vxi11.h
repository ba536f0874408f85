// The VXI-11 transport and the LAN carrier watcher.
//
// "Thread_vxi11" registers the three RPC programs of the instrument protocol with the port mapper once
// the wired carrier is up and then serves every call on that one thread: text written to link 3000 of
// device "inst0" goes to the SCPI server as a LAN command, one END-terminated write one message, reads
// take the reply of the link's last command. Each connection's link is a client of its own, from its first
// call to destroy_link or the connection's end: file content it arms is its next write, and its arming
// goes with it. "Thread_scpi_Hotplug" follows the carrier every 2 s and records it as the LAN device's
// presence. adpt_net_init (scpi_adapter.h) starts both.
#pragma once

#include <cstdint>

void* vxi11_srv_run_thread(void* arg);
// Registers the programs and runs the service loop: -1 when the set-up failed, else 0 once the loop
// ended (it does not while the service runs).
int vxi11_svc_init();
void* scpi_hot_plug_thread(void* arg);

namespace vxi11 {
constexpr long kLink = 3000;
constexpr unsigned short kAbortPort = 666;
// The largest piece of data one call carries either way (DEVICE_MAX_RECV of vxi11.x).
constexpr unsigned long kMaxRecvSize = 1048576;
// Send and receive buffers of the UDP service: its datagrams.
constexpr unsigned kRpcBuf = 4000;
// Send and receive buffers of each TCP connection: a reply goes out in record fragments of this size, one
// write each, so that a piece of kMaxRecvSize takes 17 writes (263 in fragments of the datagram size).
// The size of a loopback or LAN socket's send buffer once it has grown: a write the kernel mostly takes
// at once. Larger fragments save few writes and cost clients that assemble records in Python (pyvisa-py)
// an allocation outside the heap, with fresh pages, for every fragment.
constexpr unsigned kRpcTcpBuf = 64 * 1024;
constexpr long kFlagEnd = 0x08;
constexpr long kReasonReqCnt = 1;
constexpr long kReasonEnd = 4;
enum : long { ERR_NONE = 0, ERR_NO_DEVICE = 3, ERR_BAD_LINK = 4, ERR_IO_TIMEOUT = 15, ERR_NO_RESOURCES = 23 };
}  // namespace vxi11
