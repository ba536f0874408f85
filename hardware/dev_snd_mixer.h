// The mixer behind the audio volume and switches. The board form sets the sound card's simple mixer
// elements through ALSA; the host form is a stand-in that holds the elements' levels and switches in
// memory and never opens a mixer of the machine.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class dev_snd_mixer {
 public:
  virtual ~dev_snd_mixer() = default;
  // Sets every channel of the element's playback level from its dB range (see mixer_level). 0, -2 when
  // there is no such element, or a negative mixer error.
  virtual int elem_set_vol(const char* name, uint8_t pct, int limit, int per) = 0;
  // Sets every channel's playback switch. 0, -2 or a negative mixer error.
  virtual int elem_set_switch(const char* name, int value) = 0;
};

class dev_snd_alsa_mixer : public dev_snd_mixer {
 public:
  int elem_set_vol(const char* name, uint8_t pct, int limit, int per) override;
  int elem_set_switch(const char* name, int value) override;
};

// The host stand-in: the elements of the board's codec with a range of -73.50 .. +6.00 dB for the
// level elements.
class dev_snd_mixer_standin : public dev_snd_mixer {
 public:
  struct elem_t {
    long min = 0, max = 0;  // hundredths of a dB; both 0 for a switch-only element
    long level = 0;
    int sw = 0;
  };

  dev_snd_mixer_standin();
  int elem_set_vol(const char* name, uint8_t pct, int limit, int per) override;
  int elem_set_switch(const char* name, int value) override;
  elem_t get(const std::string& name) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, elem_t> elems_;
};

// The mixer in use; null restores the stand-in, which serves until the program installs the board's
// ALSA mixer at start-up.
void mixer_set_port(dev_snd_mixer* mixer);
// The stand-in.
dev_snd_mixer& mixer_builtin();
