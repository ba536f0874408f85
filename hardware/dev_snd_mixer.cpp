#include "hardware/dev_snd_mixer.h"

#include <alsa/asoundlib.h>

#include "hardware/dev_snd.h"
#include "method/diag.h"

namespace {

std::mutex g_port_lock;
dev_snd_mixer* g_port = nullptr;

// One mixer handle per call, on the card "default", closed when the call ends.
class mixer_handle {
 public:
  // Stops at the first step that fails and keeps its code in err_. After a failed open h_ is null
  // and the destructor skips it; after a later failure h_ stays set, so the handle is still
  // closed.
  mixer_handle() {
    int err = snd_mixer_open(&h_, 0);
    if (err < 0) {
      LOG_ERR("snd mixer_open Err\r\n");
      h_ = nullptr;
      err_ = err;
      return;
    }
    if ((err_ = snd_mixer_attach(h_, "default")) < 0) return;
    if ((err_ = snd_mixer_selem_register(h_, nullptr, nullptr)) < 0) return;
    err_ = snd_mixer_load(h_);
  }
  ~mixer_handle() {
    if (h_) snd_mixer_close(h_);
  }
  mixer_handle(const mixer_handle&) = delete;
  mixer_handle& operator=(const mixer_handle&) = delete;

  int error() const { return err_ < 0 ? err_ : 0; }

  // The simple element of that name, or null (logged).
  snd_mixer_elem_t* find(const char* name) {
    snd_mixer_selem_id_t* sid;
    // The id lives on this function's stack and needs no free. The element found belongs to the
    // handle, so it must not be used after the mixer_handle is gone.
    snd_mixer_selem_id_alloca(&sid);
    snd_mixer_selem_id_set_index(sid, 0);
    snd_mixer_selem_id_set_name(sid, name);
    snd_mixer_elem_t* elem = snd_mixer_find_selem(h_, sid);
    if (!elem) LOG_ERR("snd mixer find selem Err: %s\r\n", name);
    return elem;
  }

 private:
  snd_mixer_t* h_ = nullptr;
  int err_ = 0;
};

}  // namespace

int dev_snd_alsa_mixer::elem_set_vol(const char* name, uint8_t pct, int limit, int per) {
  mixer_handle mixer;
  if (mixer.error()) return mixer.error();
  snd_mixer_elem_t* elem = mixer.find(name);
  if (!elem) return -2;
  long min = 0, max = 0;
  int err = snd_mixer_selem_get_playback_dB_range(elem, &min, &max);
  if (err < 0) return err;
  return snd_mixer_selem_set_playback_dB_all(elem, mixer_level(min, max, pct, limit, per), 0);
}

int dev_snd_alsa_mixer::elem_set_switch(const char* name, int value) {
  mixer_handle mixer;
  if (mixer.error()) return mixer.error();
  snd_mixer_elem_t* elem = mixer.find(name);
  if (!elem) return -2;
  return snd_mixer_selem_set_playback_switch_all(elem, value);
}

dev_snd_mixer_standin::dev_snd_mixer_standin() {
  for (const char* n : {"Playback", "Headphone", "Speaker"}) {
    elem_t e;
    e.min = -7350;
    e.max = 600;
    e.level = e.min;
    elems_[n] = e;
  }
  // These keep min and max at 0, which marks them as switch-only: elem_set_vol answers -2 for
  // them.
  for (const char* n : {"Headphone Playback ZC", "Speaker Playback ZC", "Right Output Mixer PCM", "Left Output Mixer PCM"})
    elems_[n] = elem_t();
}

int dev_snd_mixer_standin::elem_set_vol(const char* name, uint8_t pct, int limit, int per) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = elems_.find(name);
  if (it == elems_.end() || it->second.max == it->second.min) {
    LOG_ERR("snd mixer find selem Err: %s\r\n", name);
    return -2;
  }
  elem_t& e = it->second;
  long level = mixer_level(e.min, e.max, pct, limit, per);
  // A level outside the range lands on its nearest end, as on the card.
  e.level = level < e.min ? e.min : (level > e.max ? e.max : level);
  return 0;
}

int dev_snd_mixer_standin::elem_set_switch(const char* name, int value) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = elems_.find(name);
  if (it == elems_.end()) {
    LOG_ERR("snd mixer find selem Err: %s\r\n", name);
    return -2;
  }
  it->second.sw = value;
  return 0;
}

// Returns a copy taken under the lock; an unknown name gives a default element with all values 0.
dev_snd_mixer_standin::elem_t dev_snd_mixer_standin::get(const std::string& name) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = elems_.find(name);
  return it == elems_.end() ? elem_t() : it->second;
}

// Never destroyed: the power-off thread may set the volume while the process ends.
dev_snd_mixer& mixer_builtin() {
  static dev_snd_mixer* mixer = new dev_snd_mixer_standin;
  return *mixer;
}

void mixer_set_port(dev_snd_mixer* mixer) {
  std::lock_guard<std::mutex> g(g_port_lock);
  g_port = mixer;
}

static dev_snd_mixer& mixer_port() {
  std::lock_guard<std::mutex> g(g_port_lock);
  return g_port ? *g_port : mixer_builtin();
}

// Example with max 600, limit -12, per 4: 100 % gives 100 * (6 - 12 - 0) = -600, and 50 % gives
// 100 * (6 - 12 - 12) = -1800. The whole-number division makes 97 to 100 % the same level.
long mixer_level(long min, long max, uint8_t pct, int limit, int per) {
  if (pct == 0) return min;
  if (per == 0) per = 1;
  return 100 * (max / 100 + limit - (100 - pct) / per);
}

int mixer_elem_set_vol(const char* name, uint8_t pct, int limit, int per) {
  if (!name) return -22;
  return mixer_port().elem_set_vol(name, pct, limit, per);
}

int mixer_elem_set_switch(const char* name, int value) {
  if (!name) return -22;
  return mixer_port().elem_set_switch(name, value);
}

// Playback stays at its maximum while pct moves the two outputs. The results are dropped, so a
// missing element does not keep the others from being set.
int mixer_set_vol(uint8_t pct) {
  (void)mixer_elem_set_vol("Playback", 100, 0, 4);
  (void)mixer_elem_set_vol("Headphone", pct, -12, 4);
  (void)mixer_elem_set_vol("Speaker", pct, -12, 4);
  return 0;
}

int mixer_set_switch(uint8_t on) {
  for (const char* n : {"Headphone Playback ZC", "Speaker Playback ZC", "Right Output Mixer PCM", "Left Output Mixer PCM"})
    (void)mixer_elem_set_switch(n, on);
  return 0;
}
