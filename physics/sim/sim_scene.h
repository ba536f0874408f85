// The input signals the simulated instrument sees: a scene of carriers over a noise floor.
//
// The scene lives in a JSON file (plat::path("/sim/scene.json"), documented in physics/sim/README.md)
// that is read again whenever it changes, so tests and users can change the input while the program
// runs. Without the file the scene is a -20 dBm CW tone at 100 MHz over -160 dBm/Hz of noise. A file
// that cannot be used is logged and the scene read before it stays.
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Kinds of carrier.
enum class sim_sig_kind : uint8_t { cw, am, fm, psk, qam, fsk, pulse };

// One carrier. Frequencies in Hz, levels in dBm (the carrier's mean power; for a pulse its power while
// on), times in seconds.
struct sim_signal_t {
  sim_sig_kind kind = sim_sig_kind::cw;
  double freq = 100e6;
  double level = -20;
  double mod_freq = 1e3;     // am, fm: modulating tone
  double depth = 0.5;        // am: modulation depth 0..1
  double deviation = 10e3;   // fm: peak deviation; fsk: deviation of the outermost symbol
  double symbol_rate = 1e5;  // psk, qam, fsk
  uint32_t order = 4;        // psk 2/4/8, qam 16/64, fsk 2/4/8
  double rolloff = 0.35;     // psk, qam, fsk: root-raised-cosine roll-off 0..1
  double period = 1e-3;      // pulse repetition period
  double width = 1e-4;       // pulse width, at most the period
  // psk, qam, fsk: capture-relative time of the first symbol instant, which also fixes the carrier's
  // phase to 0 at the capture start, so a demodulator with a known symbol grid sees a clean capture as
  // clean. NaN (absent): symbols on the absolute time line and a random carrier phase.
  double symbol_phase = std::numeric_limits<double>::quiet_NaN();
};

struct sim_scene_t {
  double noise_dbm_hz = -160;  // noise density at the input
  bool reference = true;       // the internal 100 MHz reference is delivered while switched in
  std::vector<sim_signal_t> signals;
};

// The scene without a file.
sim_scene_t sim_scene_default();

// Parses a scene from JSON text. 0 and *out filled, or -EINVAL with a reason in *why (out untouched).
[[nodiscard]] int sim_scene_parse(const std::string& text, sim_scene_t* out, std::string* why);

// The scene file, read again when it changes. Thread-safe.
class sim_scene_file {
 public:
  // path: the file on this machine (callers pass plat::path("/sim/scene.json")).
  explicit sim_scene_file(std::string path);

  // The current scene: the file is looked at again when its time stamp or size changed since the last
  // look. A missing file gives the default scene; a malformed one is logged and the previous scene kept.
  std::shared_ptr<const sim_scene_t> get();

 private:
  std::mutex lock_;
  std::string path_;
  bool seen_ = false;  // the file existed at the last look
  timespec mtime_{};
  int64_t size_ = -1;
  std::shared_ptr<const sim_scene_t> scene_;
};
