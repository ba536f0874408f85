/*
 * Turns the JSON text of a scene into a sim_scene_t and keeps the current scene of one path up to
 * date. sim_scene_file::get() compares the file's time and size with those it last saw, and on a
 * change hands the text to sim_scene_parse, which parses it through located_t and checks it with
 * read_num and parse_signal. A refusal carries the line of the offending value and leaves the
 * scene in use as it was. Scenes are handed out as shared pointers to const, so a caller keeps a
 * consistent scene while a later call replaces it.
 */
#include "physics/sim/sim_scene.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "method/diag.h"

namespace {

// The file is read whole; a scene larger than this is refused rather than loaded.
constexpr size_t SCENE_MAX_BYTES = 1 << 20;
// The refusal text in sim_scene_parse spells this number out, so change both together.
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

// Where each value of a parsed scene sits in its text, so that a refusal names the line. The parser's
// events are recorded in the order it meets the values, which is the document's own pre-order.
class located_t {
 public:
  // Keeps a reference only: the text must outlive this object.
  explicit located_t(const std::string& text) : text_(text) {}

  // Parses the text into d; false with the reason (and its line) in *why.
  bool parse(rapidjson::Document& d, std::string* why) {
    rapidjson::StringStream in(text_.c_str());
    rapidjson::ParseResult r;
    auto gen = [&](rapidjson::Document& doc) {
      recorder_t rec{doc, in, ends_};
      rapidjson::Reader reader;
      r = reader.Parse(in, rec);
      return !r.IsError();
    };
    d.Populate(gen);
    if (r.IsError()) {
      *why = at(r.Offset()) + rapidjson::GetParseError_En(r.Code());
      return false;
    }
    // Indexing waits until Populate has finished, because the values reach their final addresses
    // only then and where_ is keyed by address. Moving or changing the document afterwards would
    // make line_of miss.
    size_t k = 0;
    index(d, k);
    return true;
  }

  // "line N: " of a value of the parsed document.
  std::string line_of(const rapidjson::Value& v) const {
    auto it = where_.find(&v);
    return it != where_.end() ? at(it->second) : std::string();
  }

 private:
  // Forwards the parser's events to the document and notes where each value ends.
  struct recorder_t {
    rapidjson::Document& d;
    rapidjson::StringStream& in;
    std::vector<size_t>& ends;
    bool note() {
      // For an object or array this is the position just after its opening bracket, so a refusal
      // of the whole value names the line it opens on.
      ends.push_back(in.Tell());
      return true;
    }
    bool Null() { return note() && d.Null(); }
    bool Bool(bool b) { return note() && d.Bool(b); }
    bool Int(int i) { return note() && d.Int(i); }
    bool Uint(unsigned u) { return note() && d.Uint(u); }
    bool Int64(int64_t i) { return note() && d.Int64(i); }
    bool Uint64(uint64_t u) { return note() && d.Uint64(u); }
    bool Double(double x) { return note() && d.Double(x); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return note() && d.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return note() && d.String(s, n, copy); }
    bool StartObject() { return note() && d.StartObject(); }
    // Keys and closing brackets are not noted, since index() counts values only; one extra entry
    // would shift every later position. For {"a":1,"b":[2]} the entries are the object, 1, the
    // array and 2.
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return d.EndObject(n); }
    bool StartArray() { return note() && d.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return d.EndArray(n); }
  };

  // Walks the tree in the order the events came. k is shared by the whole recursion, so the n-th
  // value visited takes the n-th noted position.
  void index(const rapidjson::Value& v, size_t& k) {
    if (k < ends_.size()) where_[&v] = ends_[k];
    ++k;
    if (v.IsObject()) {
      for (const auto& m : v.GetObject()) index(m.value, k);
    } else if (v.IsArray()) {
      for (const auto& e : v.GetArray()) index(e, k);
    }
  }

  std::string at(size_t offset) const {
    const size_t end = std::min(offset, text_.size());
    return "line " + std::to_string(1 + std::count(text_.begin(), text_.begin() + long(end), '\n')) + ": ";
  }

  const std::string& text_;
  std::vector<size_t> ends_;
  std::map<const rapidjson::Value*, size_t> where_;
};

// Reads an optional number member within [lo, hi]; false with a reason when present and unusable.
bool read_num(const located_t& loc, const rapidjson::Value& o, const char* key, double lo, double hi, double* v,
              std::string* why) {
  // An absent member leaves *v alone, so the caller's default stands. Both bounds are themselves
  // accepted.
  auto m = o.FindMember(key);
  if (m == o.MemberEnd()) return true;
  if (!m->value.IsNumber() || !std::isfinite(m->value.GetDouble()) || m->value.GetDouble() < lo ||
      m->value.GetDouble() > hi) {
    *why = loc.line_of(m->value) + "\"" + key + "\" must be a number in range";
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

// Fills *s as it goes, so after a failure it is partly written and the caller must drop it.
bool parse_signal(const located_t& loc, const rapidjson::Value& o, sim_signal_t* s, std::string* why) {
  const std::string line = loc.line_of(o);
  if (!o.IsObject()) {
    *why = line + "a signal must be an object";
    return false;
  }
  auto t = o.FindMember("type");
  if (t == o.MemberEnd() || !t->value.IsString()) {
    *why = line + "a signal needs a \"type\"";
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
    *why = loc.line_of(t->value) + "unknown signal type \"" + t->value.GetString() + "\"";
    return false;
  }
  // The default depends on the kind because order_fits also judges an order the scene did not
  // give: 2 would refuse every qam signal without one.
  double order = s->kind == sim_sig_kind::qam ? 16 : s->kind == sim_sig_kind::psk ? 4 : 2;
  auto num = [&](const char* key, double lo, double hi, double* v) { return read_num(loc, o, key, lo, hi, v, why); };
  // Every key is range-checked whatever the signal type, and the first failure ends the chain, so
  // *why describes that one.
  if (!num("freq", 0, 100e9, &s->freq) || !num("level", -200, 50, &s->level) ||
      !num("mod_freq", 0, 1e9, &s->mod_freq) || !num("depth", 0, 1, &s->depth) ||
      !num("deviation", 0, 1e9, &s->deviation) || !num("symbol_rate", 1, 1e9, &s->symbol_rate) ||
      !num("order", 2, 64, &order) || !num("rolloff", 0.01, 1, &s->rolloff) ||
      !num("period", 1e-9, 1e3, &s->period) || !num("width", 0, 1e3, &s->width) ||
      !num("symbol_phase", 0, 1e3, &s->symbol_phase))
    return false;
  s->order = uint32_t(order);
  // Refuses fractions: 4.5 becomes 4 and no longer compares equal. The range check above keeps the
  // conversion within uint32_t.
  if (double(s->order) != order || !order_fits(s->kind, s->order)) {
    *why = line + "\"order\" does not fit the signal type";
    return false;
  }
  // Runs after both are read, so a value given alone is checked against the other's default. Equal
  // values pass.
  if (s->width > s->period) {
    *why = line + "\"width\" exceeds \"period\"";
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

// Returns 0 or -EINVAL. *out is written only on success, and a null out merely checks the text.
// Unknown members are ignored.
int sim_scene_parse(const std::string& text, sim_scene_t* out, std::string* why) {
  std::string reason;
  if (why == nullptr) why = &reason;
  rapidjson::Document d;
  located_t loc(text);
  if (!loc.parse(d, why)) return -EINVAL;
  if (!d.IsObject()) {
    *why = loc.line_of(d) + "the scene must be an object";
    return -EINVAL;
  }
  sim_scene_t s;
  if (!read_num(loc, d, "noise_dbm_hz", -250, 0, &s.noise_dbm_hz, why)) return -EINVAL;
  auto r = d.FindMember("reference");
  if (r != d.MemberEnd()) {
    if (!r->value.IsBool()) {
      *why = loc.line_of(r->value) + "\"reference\" must be true or false";
      return -EINVAL;
    }
    s.reference = r->value.GetBool();
  }
  auto sigs = d.FindMember("signals");
  if (sigs != d.MemberEnd()) {
    // The type test comes first because Size() may be called on arrays only.
    if (!sigs->value.IsArray() || sigs->value.Size() > SIGNALS_MAX) {
      *why = loc.line_of(sigs->value) + "\"signals\" must be an array of at most 64 signals";
      return -EINVAL;
    }
    for (const auto& o : sigs->value.GetArray()) {
      sim_signal_t sig;
      if (!parse_signal(loc, o, &sig, why)) return -EINVAL;
      s.signals.push_back(sig);
    }
  }
  if (out) *out = std::move(s);
  return 0;
}

// Starts with the default scene; the file is first looked at by get().
sim_scene_file::sim_scene_file(std::string path) : path_(std::move(path)), scene_(default_ptr()) {}

std::shared_ptr<const sim_scene_t> sim_scene_file::get() {
  // Held through reading and parsing, so concurrent callers wait and then share the result.
  std::lock_guard<std::mutex> g(lock_);
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // Falls back to the default once, not at each call. Clearing seen_ makes a file that returns
    // with the same time and size be read again.
    if (seen_) scene_ = default_ptr();
    seen_ = false;
    return scene_;
  }
  if (seen_ && st.st_mtim.tv_sec == mtime_.tv_sec && st.st_mtim.tv_nsec == mtime_.tv_nsec &&
      int64_t(st.st_size) == size_)
    return scene_;
  // Remembered before the file is read and whether or not it is accepted: a bad file is logged
  // once rather than at each call, and one rewritten during the read shows a new stamp next time.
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
    // An empty file sets the fail bit of text, not of in, so it goes on to the parser, which
    // refuses it.
    if (!in) why = "cannot be read";
    else if (sim_scene_parse(text.str(), &s, &why) == 0) {
      scene_ = std::make_shared<const sim_scene_t>(std::move(s));
      return scene_;
    }
  }
  LOG_ERR("scene file %s not used: %s\r\n", path_.c_str(), why.c_str());
  // Still the last accepted scene, or the default if there was none.
  return scene_;
}
