// Request reader and reply writer: see web_json.h.
#include "communication/web/web_json.h"

#include "method/diag.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

// Converts between JSON text and the strings, integers and flags that callers work with.
// jsonParser cuts out one flat object, so {"a":{"b":1}} yields only {"b":1}; json_get then reads
// single members, and json_object writes replies. Test the document with IsObject before json_get,
// because FindMember needs an object.
rapidjson::Document jsonParser(const char* text) {
  rapidjson::Document doc;
  if (!text) return doc;
  size_t start = 0, end = 0;
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] == '{') start = i;
    if (text[i] == '}') {
      end = i;
      break;
    }
  }
  // Happens when a "{" stands after the first character and no "}" follows: "ab{" gives start 2
  // and end 0.
  if (end < start) return doc;
  char buf[1024] = {};
  const size_t len = end - start + 1;
  if (len > sizeof buf - 1) {
    LOG_INF("object of %zu bytes : too long.\n\r\n", len);
    return doc;
  }
  std::memcpy(buf, text + start, len);
  doc.Parse(buf);
  if (doc.HasParseError()) {
    LOG_INF("%s : parse error.\n\r\n", buf);
    return rapidjson::Document();
  }
  if (!doc.IsObject()) {
    LOG_INF("%s : is not a correct json format.\n\r\n", buf);
    return rapidjson::Document();
  }
  return doc;
}

std::string json_object(const std::vector<std::pair<const char*, std::string>>& members) {
  rapidjson::StringBuffer sb;
  rapidjson::Writer<rapidjson::StringBuffer> w(sb);
  w.StartObject();
  for (const auto& m : members) {
    w.Key(m.first);
    // The explicit length keeps zero bytes inside a value; the writer escapes quotes and control
    // characters.
    w.String(m.second.data(), static_cast<rapidjson::SizeType>(m.second.size()));
  }
  w.EndObject();
  return std::string(sb.GetString(), sb.GetSize());
}

// Writes out only on success, so a caller's default survives a failed read.
bool json_get(const rapidjson::Value& obj, const char* name, std::string& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd() || !it->value.IsString()) return false;
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

bool json_get(const rapidjson::Value& obj, const char* name, int& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd() || !it->value.IsInt()) return false;
  out = it->value.GetInt();
  return true;
}

bool json_get(const rapidjson::Value& obj, const char* name, bool& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd() || !it->value.IsBool()) return false;
  out = it->value.GetBool();
  return true;
}
