// A frequency, bandwidth and sweep object on their own records, with the span listeners registered the
// way the system parameter object registers them, and the hardware limits of a 3 GHz instrument.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "method/ipc.h"
#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/sync_msg.h"

namespace parm_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Records every value a listener is called with.
inline int record_value(void* data, double value) {
  static_cast<std::vector<double>*>(data)->push_back(value);
  return 0;
}

// The text a state writer produced.
template <typename F>
std::string saved(F write) {
  FILE* fp = std::tmpfile();
  EXPECT_EQ(write(fp), 0);
  std::string s(static_cast<size_t>(std::ftell(fp)), '\0');
  std::rewind(fp);
  EXPECT_EQ(std::fread(&s[0], 1, s.size(), fp), s.size());
  std::fclose(fp);
  return s;
}

// The bytes of a stored record, padding included.
template <typename T>
std::vector<uint8_t> bytes_of(const T& rec) {
  const auto* p = reinterpret_cast<const uint8_t*>(&rec);
  return std::vector<uint8_t>(p, p + sizeof(T));
}

inline void set_limits(double max_freq, uint32_t max_pts) {
  parm_base::dev_status.plat.RF_freq_max = max_freq;
  parm_base::dev_status.plat.TG_freq_max = max_freq;
  parm_base::dev_status.max_pts = max_pts;
}

class Axis : public ::testing::Test {
 protected:
  void SetUp() override {
    set_limits(3e9, 40001);
    parm_freq::span_limit_max = 0;
    freq_rec = parm_freq_t{true, false, 1.5e9, 2.5e9, 0, 0, 100e6};
    bw_rec = parm_bw_t{true, true, false, 1, 1e6, 1e6};
    sw_rec = parm_sw_t{true, false, true, SW_TYPE_DET, 1001, 0.01};
    build();
    parm_base::clear_update(true);
  }
  void TearDown() override { drop(); }

  void build() {
    sweep = std::make_unique<parm_sweep>(&sw_rec);
    bw = std::make_unique<parm_bw>(&bw_rec);
    freq = std::make_unique<parm_freq>(&freq_rec);
    parm_base::parm_sync_add(freq->span_sync_vec, parm_sweep::sync_sw_with_span, sweep.get());
    parm_base::parm_sync_add(freq->span_sync_vec, parm_bw::sync_bw_with_span, bw.get());
  }
  void drop() {
    freq.reset();
    bw.reset();
    sweep.reset();
  }
  // Records the values the span listeners get from now on.
  std::vector<double>& watch_span() {
    parm_base::parm_sync_add(freq->span_sync_vec, record_value, &span_calls);
    return span_calls;
  }

  parm_freq_t freq_rec{};
  parm_bw_t bw_rec{};
  parm_sw_t sw_rec{};
  std::unique_ptr<parm_sweep> sweep;
  std::unique_ptr<parm_bw> bw;
  std::unique_ptr<parm_freq> freq;
  std::vector<double> span_calls;
};

// Axis with the two message queues open, for setters that send to the measurement thread.
class QueueAxis : public Axis {
 protected:
  // The queues live in the kernel: remove the ones this suite made.
  static void TearDownTestSuite() {
    for (int& fd : parm_base::msg_fd) {
      if (fd >= 0) ipc_msg_del(fd);
      fd = -1;
    }
  }
  void SetUp() override {
    Axis::SetUp();
    parm_base::msg_queue_init();
    parm_base::msg_queue_clear();
  }
  void TearDown() override {
    parm_base::msg_queue_clear();
    Axis::TearDown();
  }
  // The first data byte of the next message of this type to the engine; -1 when none is queued.
  int next_byte(long type) {
    sync_msg_t m;
    if (ipc_msg_rcv(parm_base::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), static_cast<int>(type), 2) < 0)
      return -1;
    return m.data[0];
  }
};

}  // namespace parm_test
