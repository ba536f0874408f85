// The EMI parameter objects over one EMI record, built, wired and dropped in the system object's order,
// on a temporary target root with the measurement queues open: the record as the mode defaults set it,
// a 3.6 GHz board with 40001 trace points, and a minimum-scan-time stand-in of 5 s.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "method/ipc.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/base/sync_msg.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"
#include "platform/platform.h"

namespace emi_test {

// A file's whole content as the card holds it once everything posted is written; empty for a missing file.
inline std::string file_text(const std::string& path) {
  EXPECT_TRUE(parm_store::drain());
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An EMI record as the mode defaults set it.
inline void default_record(emi_record_t& r) {
  std::memset(&r, 0, sizeof r);
  r.freq.base.start = 30e6;
  r.freq.base.stop = 1e9;
  r.freq.isAutoStart = r.freq.isAutoStop = true;
  r.freq.meterFreq = 515e6;
  r.freq.base.AutofreqStep = true;
  parm_emi_ampt::default_variable(&r.ampt);
  parm_emi_trace::variable_default(&r.trace);
  parm_marker::default_variable(&r.marker.base, r.marker.mrk, EMI_MARKER_NUM);
  parm_peak::default_variable(&r.peak);
  r.bw.rbw = 120e3;
  r.bw.AutoRBW = true;
  r.sweep.man_swt = 0.001;
  r.sweep.mode_type = SW_EMI_METER;
  parm_emi_measure::variable_default(&r.meas);
  r.meas.emi.isDefault = true;
}

// The objects over one record, in the system object's order, with its listener lists.
struct objects_t {
  void build(emi_record_t& r) {
    ampt = std::make_unique<parm_emi_ampt>(&r.ampt);
    meas = std::make_unique<parm_emi_measure>(&r);
    freq = std::make_unique<parm_emi_freq>(&r, meas->m_scan);
    bw = std::make_unique<parm_emi_bw>(&r);
    marker = std::make_unique<parm_emi_marker>(&r);
    sw = std::make_unique<parm_emi_sweep>(&r, meas.get());
    trace = std::make_unique<parm_emi_trace>(&r, meas->m_scan);
    peak = std::make_unique<parm_emi_peak>(&r.peak);
    trig = std::make_unique<parm_trigger>(&r.trigger);
    parm_base::parm_sync_add(freq->meter_freq_sync_vec, parm_emi_bw::sync_rbw_with_meter, bw.get());
    parm_base::parm_sync_add(bw->meter_rbw_sync_vec, parm_emi_meter::sync_dwell_with_rbw, meas->m_meter);
    sync_vec_t& v = meas->sync_std_vec;
    parm_base::parm_sync_clear(v);
    parm_base::parm_sync_add(v, parm_emi_bw::sync_with_standard, bw.get());
    parm_base::parm_sync_add(v, parm_emi_trace::sync_with_standard, trace.get());
    parm_base::parm_sync_add(v, parm_emi_meter::sync_with_standard, meas->m_meter);
    parm_base::parm_sync_add(v, parm_emi_scan::sync_with_standard, meas->m_scan);
    parm_base::parm_sync_add(v, parm_emi_re_meas::sync_with_standard, meas->m_meas);
  }
  void drop() {
    trig.reset();
    peak.reset();
    trace.reset();
    sw.reset();
    marker.reset();
    bw.reset();
    freq.reset();
    meas.reset();
    ampt.reset();
  }
  parm_emi_scan& scan() { return *meas->m_scan; }
  parm_emi_meter& meter() { return *meas->m_meter; }
  parm_emi_re_meas& dets() { return *meas->m_meas; }

  std::unique_ptr<parm_emi_ampt> ampt;
  std::unique_ptr<parm_emi_measure> meas;
  std::unique_ptr<parm_emi_freq> freq;
  std::unique_ptr<parm_emi_bw> bw;
  std::unique_ptr<parm_emi_marker> marker;
  std::unique_ptr<parm_emi_sweep> sw;
  std::unique_ptr<parm_emi_trace> trace;
  std::unique_ptr<parm_emi_peak> peak;
  std::unique_ptr<parm_trigger> trig;
};

class Objects : public ::testing::Test, protected objects_t {
 protected:
  static void TearDownTestSuite() {
    for (int& fd : parm_base::msg_fd) {
      if (fd >= 0) ipc_msg_del(fd);
      fd = -1;
    }
  }
  void SetUp() override {
    char tmpl[] = "/tmp/krax-emi-XXXXXX";
    dir_ = mkdtemp(tmpl);
    plat::set_root(dir_ + "/target");
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    parm_base::msg_queue_init();
    parm_base::msg_queue_clear();
    sys_msg_init();
    sys_msg_clean();
    saved_plat_ = parm_base::dev_status.plat;
    saved_pts_ = parm_base::dev_status.max_pts;
    parm_base::dev_status.plat.RF_freq_max = 3.6e9;
    parm_base::dev_status.max_pts = 40001;
    min_swt_ = 5;
    parm_emi_scan::set_min_swt_source([this](const emi_swt_query_t&) { return min_swt_; });
    rec_ = std::make_unique<emi_record_t>();
    default_record(*rec_);
    build(*rec_);
  }
  void TearDown() override {
    drop();
    // The objects post their files as they go: written before their folder goes.
    EXPECT_TRUE(parm_store::drain());
    parm_emi_scan::set_min_swt_source(nullptr);
    parm_base::dev_status.plat = saved_plat_;
    parm_base::dev_status.max_pts = saved_pts_;
    parm_base::run_state.MEAS_UNCAL = false;
    parm_base::msg_queue_clear();
    sys_msg_clean();
    std::filesystem::remove_all(dir_);
  }
  void rebuild() {
    drop();
    build(*rec_);
  }

  // The payload of the next message of a type sent to the engine; empty when there is none.
  static std::vector<uint8_t> next_msg(long type) {
    sync_msg_t m;
    if (ipc_msg_rcv(parm_base::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), static_cast<int>(type), 2) < 0)
      return {};
    return std::vector<uint8_t>(m.data, m.data + m.size);
  }
  // The types of the messages queued to the engine, in order; the queue is emptied.
  static std::vector<long> drain() {
    std::vector<long> types;
    sync_msg_t m;
    while (ipc_msg_rcv(parm_base::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), 0, 2) >= 0)
      types.push_back(m.type);
    return types;
  }

  std::vector<uint8_t> bytes() const {
    const auto* p = reinterpret_cast<const uint8_t*>(rec_.get());
    return std::vector<uint8_t>(p, p + sizeof(emi_record_t));
  }
  scan_range_data_t& range(uint8_t i) { return rec_->meas.emi.scan.range[i]; }
  parm_emi_meas_set_t& set() { return rec_->meas.emi; }

  std::string dir_;
  std::unique_ptr<emi_record_t> rec_;
  double min_swt_ = 5;
  FPGA::Attribute saved_plat_;
  uint32_t saved_pts_ = 0;
};

}  // namespace emi_test
