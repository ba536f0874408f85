// One message sent as a transport sends it, and the reply it gets (empty when none).
#pragma once

#include <cstdlib>
#include <string>

#include "communication/scpi_adapter.h"

namespace scpi_test {

inline std::string ask(const std::string& text) {
  long out_len = 0;
  char* reply = scpi_cmd_deal(text.c_str(), nullptr, static_cast<long>(text.size()), out_len);
  std::string r = reply ? std::string(reply, static_cast<size_t>(out_len)) : std::string();
  std::free(reply);
  return r;
}

}  // namespace scpi_test
