// Web login and the password files: see web_server.h.
#include "communication/web/web_server.h"

#include "method/diag.h"
#include "method/file_write.h"
#include "platform/platform.h"

#include <crypt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>

std::string webServer::default_passwd = "kop-e";

namespace {

std::string passwd_path() { return plat::path("/run/media/mmcblk0p1/app_data") + "/web_passwd.csv"; }

// Replaces the file whole with the text (a failed write keeps the old file); false on any failure.
bool write_file(const std::string& path, const std::string& text, mode_t mode) {
  return fs::replace_file(path, text.data(), text.size(), mode) == 0;
}

// The value of the first line "key,value" (up to the first white space); false when there is none.
bool find_key(const std::string& path, const char* key, std::string& value) {
  std::ifstream in(path);
  std::string line;
  const std::string head = std::string(key) + ",";
  for (int n = 0; n < 50000 && std::getline(in, line); ++n) {
    if (line.size() > 255) line.resize(255);
    if (line.compare(0, head.size(), head) != 0) continue;
    size_t end = head.size();
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    value = line.substr(head.size(), end - head.size());
    return true;
  }
  return false;
}

// crypt(3) of the phrase under the setting (a fresh salt or a stored hash); empty on failure.
std::string hash_with(const std::string& phrase, const char* setting) {
  auto data = std::make_unique<crypt_data>();
  const char* h = crypt_r(phrase.c_str(), setting, data.get());
  if (!h || h[0] == '*') return std::string();
  return h;
}

}  // namespace

int webServer::load_passwd(std::string& user, std::string& passwd) {
  const std::string path = passwd_path();
  if (::access(path.c_str(), R_OK) != 0) return -1;
  {
    std::ifstream in(path);
    if (!in) return -1;
  }
  if (!find_key(path, "user", user)) return -9;
  if (!find_key(path, "password", passwd)) return -9;
  return 0;
}

int webServer::save_passwd(const std::string& user, const std::string& passwd) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return -1;
  const std::string hash = hash_with(passwd, salt);
  if (hash.empty()) return -1;
  return write_file(passwd_path(), "user," + user + "\npassword," + hash + "\n", 0600) ? 0 : -1;
}

void webServer::save_remote_passwd(const std::string& user, const std::string& passwd) {
  (void)user;
  (void)passwd;  // the front end gets no copy of the password
  (void)write_file(web_path("/static/password.json"), "{\n    \"user_name\": \"admin\",\n    \"password\": \"\"\n}", 0644);
}

void webServer::save_remember_state(bool remember) {
  (void)write_file(web_path("/static/password_remember.json"),
                   remember ? "{\n    \"password_remember\":true\n}" : "{\n    \"password_remember\":false\n}", 0644);
}

bool webServer::check_login(const std::string& user, const std::string& passwd) {
  std::string u = "admin", stored;
  if (load_passwd(u, stored) != 0) return user == "admin" && passwd == default_passwd;
  if (user != u || stored.empty()) return false;
  const std::string h = hash_with(passwd, stored.c_str());
  return !h.empty() && h == stored;
}
