// The web request reader and the dispatch over arbitrary bytes, on a connection before and after login.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "communication/web/web_json.h"
#include "communication/web/web_server.h"
#include "platform/platform.h"

namespace {

webServer& server() {
  static webServer* s = [] {
    char tmpl[] = "/tmp/krax-fuzz-web-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    plat::set_root(std::string(dir ? dir : "/tmp") + "/target");
    return new webServer(nullptr, 0, false);
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)jsonParser(text.c_str());
  web_conn_t c;
  size_t sent = 0;
  c.send = [&sent](const std::string& d, bool) { return sent += d.size(), std::string(); };
  server().onMessage(c, text);
  // Logged in, minus the requests that wait on other threads (SCPI replies, the DHCP client).
  if (text.find("scpi_cmd") == std::string::npos && text.find("lan_config") == std::string::npos) {
    c.login = true;
    server().onMessage(c, text);
  }
  return 0;
}
