// Input event sources: where an event device's name, event-type bits and event records come from.
//
// The input devices never open an event node themselves; they ask the current source. Two forms exist:
//
// - board: opens plat::path(path) read-write, non-blocking, and asks the kernel for the name
//   (EVIOCGNAME) and the event-type bitmap (EVIOCGBIT for type 0); the records are read from that node.
// - host: the target tree holds a stand-in for every device. For a node "<dir>/eventN" the hidden text
//   file "<dir>/.eventN.desc" beside it describes the device; "<dir>/eventN" itself is a FIFO or a regular
//   file carrying native `struct input_event` records (24 bytes each on x86_64 and aarch64). Description:
//
//       name: Generic USB Mouse
//       evbits: 07 00 00 00
//
//   "name:" gives the text EVIOCGNAME would give (at most 62 bytes are kept); "evbits:" the event-type
//   bitmap as hexadecimal bytes, first byte first (bit n of byte k is event type 8k+n; 07 = EV_SYN,
//   EV_KEY, EV_REL). Lines may come in any order; other lines are ignored. Write the description first,
//   then create the node, so that hot-plug finds it complete. The leading "." keeps the description out
//   of the device scan and the hot-plug watch.
//
// The host form serves until the program installs the board's form at start-up, so the host build,
// whose paths lie inside the target tree, never opens a real input device of the development machine.
// Tests may install their own source.
#pragma once

#include <linux/input.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

static_assert(sizeof(struct input_event) == 24, "event records are 24 bytes on the supported machines");

// What opening one event device gives.
struct edev_info_t {
  int fd = -1;                  // readable, non-blocking; the caller closes it
  std::string name;             // as the device reports it (not yet lower-cased)
  std::vector<uint8_t> ev_bits; // event-type bitmap; empty when the query gave nothing
};

class edev_source {
 public:
  virtual ~edev_source() = default;
  // Opens the device at the target path ("/dev/input/event3"). 0 with info filled, or -22 (nothing
  // left open) when it cannot be opened or its name or event types cannot be read or are empty.
  [[nodiscard]] virtual int open_dev(const std::string& path, edev_info_t& info) = 0;
};

// The board form (kernel queries) and the host form (description files), both on plat::path.
std::unique_ptr<edev_source> edev_source_board();
std::unique_ptr<edev_source> edev_source_host();

// The source used by the input devices: the host form unless another was installed.
edev_source& edev_source_get();
// Replaces the source (the program on the board, tests); null restores the host form. Call while no
// device is being opened.
void edev_source_set(std::unique_ptr<edev_source> src);

// Parses a host description text; 0, or -22 when the name or the bits are missing or malformed.
[[nodiscard]] int edev_desc_parse(const std::string& text, std::string& name, std::vector<uint8_t>& bits);

// Takes whole event records from a non-blocking descriptor. A pipe may deliver part of a record; the
// part is kept until the rest arrives, so a partial record is never taken as an event.
class edev_reader_t {
 public:
  // 1 with ev filled, 0 when no whole record is available now (or fd < 0).
  int next(int fd, struct input_event& ev);
  // Takes the next whole record from bytes already read (the fuzz target drives this directly).
  // n: bytes offered; *used: how many were taken. 1 with ev filled, else 0.
  int feed(const uint8_t* bytes, size_t n, size_t* used, struct input_event& ev);
  // Forgets a kept partial record.
  void clear() { held_ = 0; }
  size_t held() const { return held_; }

 private:
  uint8_t part_[sizeof(struct input_event)] = {};
  size_t held_ = 0;
};
