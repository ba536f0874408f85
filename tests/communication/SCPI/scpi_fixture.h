// A small stand-in for the SCPI server: owns the context, a test table and a few parameter objects,
// collects the response, the error callbacks and the service requests, and sets what the server sets
// around each message (the operation-complete bit, the load impedance).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "communication/SCPI/scpi.h"

namespace scpi_test {

struct sa_params_t {
  double center = 1e9;
  double span = 1e8;
  double ref_level = 0;
  double sweep_time = 0.01;
  double points = 801;
  int full_span_calls = 0;
  double detector[3] = {0, 0, 0};
  double marker_x[4] = {0, 0, 0, 0};
  double marker_line[4] = {0, 0, 0, 0};
  int selected = 0;  // index written by the validators
};

struct fake_server : scpi_parent_t {
  scpi_t ctx{};
  char input[SCPI_INPUT_BUFFER_LENGTH]{};
  scpi_reg_val_t regs[SCPI_REG_COUNT]{};
  scpi_interface_t ops{};
  std::string out;
  std::vector<int> errors;  // numbers given to the error callback
  int srq = 0;
  int flushes = 0;
  int resets = 0;
  std::vector<std::string> texts;  // what the text and integer test rows read
  sa_params_t params;
  void* sa = &params;   // the system-parameter member the rows point to
  void* none = nullptr;  // a member that was never set

  explicit fake_server(const kra_cmd_t* table);
  // Runs one message as the server does and returns its response.
  std::string run(const std::string& text);
  // Numbers held by the engine's error queue, oldest first.
  std::vector<int> queued() const;
};

const kra_cmd_t* test_table(fake_server* server);

}  // namespace scpi_test
