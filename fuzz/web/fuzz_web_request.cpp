// The web request reader and the dispatch over arbitrary bytes, on a connection before and after login.
// The seeds hold one request of each kind the dispatch knows, with the fields its handler reads. The
// network is the simulated one and the SCPI server is not started, so no request waits on another
// thread: a command is refused at once and its empty reply sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "communication/web/web_json.h"
#include "communication/web/web_server.h"
#include "fuzz/fuzz_work.h"
#include "fuzz/misc/fuzz_input.h"  // quiet logs: the reader logs every text it cannot parse
#include "platform/platform.h"

namespace {

webServer& server() {
  static webServer* s = [] {
    plat::set_root(fuzz_work_root() + "/target");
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
  c.login = true;
  server().onMessage(c, text);
  return 0;
}
