// Ten markers over a 1 GHz .. 2 GHz sweep of 1001 points, with the frequency, sweep, amplitude and trace
// objects a mode builds around them, and result records to read the markers from.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_trace.h"
#include "platform/platform.h"
#include "tests/parameter/base/test_parm_freq_fixture.h"
#include "tests/parameter/base/test_parm_marker_result.h"

namespace parm_test {

struct marker_rec10_t {
  parm_marker_t head;
  MkSetData_t list[10];
};

struct trace_rec6_t {
  parm_trace_t head;
  parm_trace_obj list[6];
};

class Markers : public Axis {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax_marker_XXXXXX";
    root_ = mkdtemp(tmpl);
    plat::set_root(root_ + "/target");
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    Axis::SetUp();
    drop();
    freq_rec.start = 1e9;
    freq_rec.stop = 2e9;
    build();
    parm_ampt::default_variable(&ampt_rec);
    ampt = std::make_unique<parm_ampt>(&ampt_rec);
    parm_trace::variable_default(&trace_rec.head, trace_rec.list, 6);
    trace = std::make_unique<parm_trace>(&trace_rec.head, trace_rec.list, 6);
    parm_marker::default_variable(&mk_rec.head, mk_rec.list, 10);
    mk = std::make_unique<parm_marker>(&mk_rec.head, mk_rec.list, 10);
    parm_base::clear_update(true);
  }
  void TearDown() override {
    mk.reset();
    trace.reset();
    ampt.reset();
    Axis::TearDown();
    EXPECT_TRUE(parm_store::drain());  // posted files are written before their folder goes
    std::filesystem::remove_all(root_);
  }
  MkSetData_t& m(int i) { return mk_rec.list[i]; }

  std::string root_;
  parm_ampt_t ampt_rec{};
  trace_rec6_t trace_rec{};
  marker_rec10_t mk_rec{};
  std::unique_ptr<parm_ampt> ampt;
  std::unique_ptr<parm_trace> trace;
  std::unique_ptr<parm_marker> mk;
};

}  // namespace parm_test
