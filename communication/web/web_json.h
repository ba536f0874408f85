// Reading web requests and the web configuration files, and writing the compact JSON replies.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

// The object of a request or configuration text: the last "{" before the first "}" through that "}".
// A null document when the text yields no object (logged), including an object text longer than 1023
// bytes, which is never copied.
rapidjson::Document jsonParser(const char* text);

// A compact object of string members in the given order ("reply_type" first by the caller's choice).
std::string json_object(const std::vector<std::pair<const char*, std::string>>& members);

// Member readers: false when the member is missing or of another type.
bool json_get(const rapidjson::Value& obj, const char* name, std::string& out);
bool json_get(const rapidjson::Value& obj, const char* name, int& out);
bool json_get(const rapidjson::Value& obj, const char* name, bool& out);
