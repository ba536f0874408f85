#include "physics/sim/sim_scene.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>

#include "method/diag.h"

namespace {

// The file is read whole; a scene larger than this is refused rather than loaded.
constexpr size_t SCENE_MAX_BYTES = 1 << 20;
constexpr size_t SIGNALS_MAX = 64;

struct kind_name_t {
  const char* name;
  sim_sig_kind kind;
};
constexpr kind_name_t kind_names[] = {
    {"cw", sim_sig_kind::cw},   {"am", sim_sig_kind::am},   {"fm", sim_sig_kind::fm},
    {"psk", sim_sig_kind::psk}, {"qam", sim_sig_kind::qam}, {"fsk", sim_sig_kind::fsk},
    {"pulse", sim_sig_kind::pulse},
};

// Reads an optional number member within [lo, hi]; false with a reason when present and unusable.
bool read_num(const rapidjson::Value& o, const char* key, double lo, double hi, double* v, std::string* why) {
  auto m = o.FindMember(key);
  if (m == o.MemberEnd()) return true;
  if (!m->value.IsNumber() || !std::isfinite(m->value.GetDouble()) || m->value.GetDouble() < lo ||
      m->value.GetDouble() > hi) {
    *why = std::string("\"") + key + "\" must be a number in range";
    return false;
  }
  *v = m->value.GetDouble();
  return true;
}

bool order_fits(sim_sig_kind k, uint32_t m) {
  switch (k) {
    case sim_sig_kind::psk:
    case sim_sig_kind::fsk:
      return m == 2 || m == 4 || m == 8;
    case sim_sig_kind::qam:
      return m == 16 || m == 64;
    default:
      return true;
  }
}

bool parse_signal(const rapidjson::Value& o, sim_signal_t* s, std::string* why) {
  if (!o.IsObject()) {
    *why = "a signal must be an object";
    return false;
  }
  auto t = o.FindMember("type");
  if (t == o.MemberEnd() || !t->value.IsString()) {
    *why = "a signal needs a \"type\"";
    return false;
  }
  bool known = false;
  for (const auto& k : kind_names) {
    if (std::string(k.name) == t->value.GetString()) {
      s->kind = k.kind;
      known = true;
    }
  }
  if (!known) {
    *why = std::string("unknown signal type \"") + t->value.GetString() + "\"";
    return false;
  }
  double order = s->kind == sim_sig_kind::qam ? 16 : s->kind == sim_sig_kind::psk ? 4 : 2;
  if (!read_num(o, "freq", 0, 100e9, &s->freq, why) || !read_num(o, "level", -200, 50, &s->level, why) ||
      !read_num(o, "mod_freq", 0, 1e9, &s->mod_freq, why) || !read_num(o, "depth", 0, 1, &s->depth, why) ||
      !read_num(o, "deviation", 0, 1e9, &s->deviation, why) ||
      !read_num(o, "symbol_rate", 1, 1e9, &s->symbol_rate, why) || !read_num(o, "order", 2, 64, &order, why) ||
      !read_num(o, "rolloff", 0.01, 1, &s->rolloff, why) || !read_num(o, "period", 1e-9, 1e3, &s->period, why) ||
      !read_num(o, "width", 0, 1e3, &s->width, why) ||
      !read_num(o, "symbol_phase", 0, 1e3, &s->symbol_phase, why))
    return false;
  s->order = uint32_t(order);
  if (double(s->order) != order || !order_fits(s->kind, s->order)) {
    *why = "\"order\" does not fit the signal type";
    return false;
  }
  if (s->width > s->period) {
    *why = "\"width\" exceeds \"period\"";
    return false;
  }
  return true;
}

std::shared_ptr<const sim_scene_t> default_ptr() { return std::make_shared<const sim_scene_t>(sim_scene_default()); }

}  // namespace

sim_scene_t sim_scene_default() {
  sim_scene_t s;
  s.signals.push_back(sim_signal_t{});
  return s;
}

int sim_scene_parse(const std::string& text, sim_scene_t* out, std::string* why) {
  std::string reason;
  if (why == nullptr) why = &reason;
  rapidjson::Document d;
  d.Parse(text.c_str(), text.size());
  if (d.HasParseError()) {
    *why = std::string(rapidjson::GetParseError_En(d.GetParseError())) + " at offset " +
           std::to_string(d.GetErrorOffset());
    return -EINVAL;
  }
  if (!d.IsObject()) {
    *why = "the scene must be an object";
    return -EINVAL;
  }
  sim_scene_t s;
  if (!read_num(d, "noise_dbm_hz", -250, 0, &s.noise_dbm_hz, why)) return -EINVAL;
  auto r = d.FindMember("reference");
  if (r != d.MemberEnd()) {
    if (!r->value.IsBool()) {
      *why = "\"reference\" must be true or false";
      return -EINVAL;
    }
    s.reference = r->value.GetBool();
  }
  auto sigs = d.FindMember("signals");
  if (sigs != d.MemberEnd()) {
    if (!sigs->value.IsArray() || sigs->value.Size() > SIGNALS_MAX) {
      *why = "\"signals\" must be an array of at most 64 signals";
      return -EINVAL;
    }
    for (const auto& o : sigs->value.GetArray()) {
      sim_signal_t sig;
      if (!parse_signal(o, &sig, why)) return -EINVAL;
      s.signals.push_back(sig);
    }
  }
  if (out) *out = std::move(s);
  return 0;
}

sim_scene_file::sim_scene_file(std::string path) : path_(std::move(path)), scene_(default_ptr()) {}

std::shared_ptr<const sim_scene_t> sim_scene_file::get() {
  std::lock_guard<std::mutex> g(lock_);
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (seen_) scene_ = default_ptr();
    seen_ = false;
    return scene_;
  }
  if (seen_ && st.st_mtim.tv_sec == mtime_.tv_sec && st.st_mtim.tv_nsec == mtime_.tv_nsec &&
      int64_t(st.st_size) == size_)
    return scene_;
  seen_ = true;
  mtime_ = st.st_mtim;
  size_ = int64_t(st.st_size);

  std::string why;
  sim_scene_t s;
  if (size_t(st.st_size) > SCENE_MAX_BYTES) {
    why = "file too large";
  } else {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) why = "cannot be read";
    else if (sim_scene_parse(text.str(), &s, &why) == 0) {
      scene_ = std::make_shared<const sim_scene_t>(std::move(s));
      return scene_;
    }
  }
  LOG_ERR("scene file %s not used: %s\r\n", path_.c_str(), why.c_str());
  return scene_;
}
