// An engine on the simulated instrument: the engine thread programs the device, reads the stream, turns
// it into a clear-write and an averaged trace, and publishes; a tone of the scene shows at its level and
// frequency, follows a settings change sent through the queue, and the peak search finds it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/model_root.h"

namespace test_mtd_on_model {
namespace {

float get_pos(const sample_data_t& s) { return s.sa.pos; }

// A swept engine reduced to what the test needs: its settings record is the sweep's param_set_t.
class model_engine : public mtd_meas {
 public:
  model_engine(fpga_dev* dev, CCalFile* cal, const param_set_t& set) : mtd_meas(nullptr) {
    fpga = dev;  // the instrument with the signal model, in place of the process's plain device
    cal_class = cal;
    param = set;
    result_buff_p = &result;
    result_buff_size = sizeof(result);
    fpga_parm_update();
    save_result();
    thread_create();
  }
  ~model_engine() override { thread_cancel(); }

  void fpga_parm_update() override {
    fpga_cfg.set = param;
    fpga_pre_t pre = fpga->reset(cal_class, &fpga_cfg, &fpga_frame, pcalData, MTD_CAL_PTS);
    trace_frame->info.set = fpga_cfg.set;
    trace_frame->info.avg_hold_num = 4;
    trace_frame_reset(trace_frame, true);
    sync_sw_time(pre.SW.act_time);
  }

  bool save_result() override { return publish_frame(); }

  void thread_handler() override {
    bool reset_flag = false;
    for (;;) {
      if (sync_msg_deal(&param, sizeof(param)) > 0) reset_flag = true;
      MEAS::STATE st = state_run;
      if (st == MEAS::CONTINUE || st == MEAS::SINGLE) {
        if (reset_flag) {
          reset_flag = false;
          fpga_parm_update();
        }
        read_stream();
      } else {
        usleep(1000);
      }
      thread_cancel_tst();
      usleep(1000);
      if (result_save && save_result()) result_save = false;
    }
  }

 private:
  void read_stream() {
    auto n = uint32_t(fpga->stream_read(&fpga_frame));
    if (n == 0) return;
    trace_frame_t* w = trace_frame;
    if (w->info.status.pt_idx == 0) ++w->info.uuid;
    int32_t m = trace_direct_update_from_fpga(0, 0, w, &fpga_frame, n, get_pos, CMP_NONE);
    int32_t a = trace_avg_update_from_fpga(1, 1, w, &fpga_frame, n, get_pos);
    if (m > 0 && a == m) {
      for (uint32_t t : {0u, 1u})
        trace_amplitude_conver(w->info, w->amp_watt[t], w->trace[t].buff, int32_t(w->info.status.pt_idx), m);
      w->info.status.pt_idx += uint32_t(m);
    }
    if (!fpga_frame.stream.completed) return;
    uint32_t done = w->info.status.pt_idx;
    trace_frame_count(&fpga_frame, w);
    mtd_trigger_valid();
    // Publish the whole sweep, then start the next one at its first point.
    w->info.status.pt_idx = done;
    result_save = save_result() ? false : true;
    w->info.status.pt_idx = 0;
    fpga_frame.pt_dit_insert = fpga_frame.pt_avg_insert = 0;
    fpga->stream_trig();
  }

 public:
  param_set_t param;
  mtd_result_t result;
};

class EngineOnModel : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = model_root::open("mtd_model");
    dev_ = model_root::device((dir_ / "scene.json").string(),
                              R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 100e6, "level": -30}]})");
    cal_ = model_root::calibration(dev_.get());
  }
  void TearDown() override {
    cal_.reset();
    dev_.reset();
    model_root::close(dir_);
  }

  static param_set_t swept(double centre) {
    param_set_t s;
    s.freq.start = centre - 1e6;
    s.freq.stop = centre + 1e6;
    s.BW.rbw = s.BW.vbw = 10e3;
    s.sweep.points = 1001;
    s.det.state.POS = 1;
    return s;
  }

  // Waits (up to 20 s) for a published result of a whole sweep centred on `centre`.
  bool next_sweep(model_engine& e, mtd_result_t& r, double centre) {
    const auto until = test_wait::deadline(std::chrono::seconds(20));
    while (std::chrono::steady_clock::now() < until) {
      if (e.get_result_buff(&r, sizeof(r)) == 0 && r.info.status.pt_idx == r.info.set.sweep.points &&
          r.info.set.freq.start == centre - 1e6)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Where the peak search puts the strongest signal of trace t.
  static mtd_peak_point strongest(const mtd_result_t& r, uint32_t t) {
    mtd_peak_t pk;
    parm_peak_t s{};
    s.pkThreshold = -80;
    s.pkExcursion = 6;
    mtd_meas::peak_calculate(r.trace[t].buff, r.info.set.sweep.points, &pk, r.info, s, -1);
    return pk.table[0];
  }

  std::filesystem::path dir_;
  std::unique_ptr<sim_model_device> dev_;
  std::unique_ptr<CCalFile> cal_;
};

TEST_F(EngineOnModel, ToneShowsAndFollowsTheSettings) {
  auto e = std::make_unique<model_engine>(dev_.get(), cal_.get(), swept(100e6));
  auto r = std::make_unique<mtd_result_t>();

  sync_msg_t m;
  ASSERT_GE(ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2), 0);
  EXPECT_EQ(m.type, SYNC_MSG_SWEEP_TIME);

  ASSERT_TRUE(next_sweep(*e, *r, 100e6));
  EXPECT_TRUE(r->info.status.triggered);
  EXPECT_NEAR(r->trace[0].buff[500], -30, 1.0);  // the tone on the middle point
  EXPECT_LT(r->trace[0].buff[0], -60);
  mtd_peak_point p = strongest(*r, 0);
  EXPECT_NEAR(p.frequency, 100e6, 2e3);
  EXPECT_NEAR(p.power, -30, 1.0);

  // New settings through the queue: the tone now sits a quarter span to the left.
  param_set_t moved = swept(100.5e6);
  sync_msg_t rec(SYNC_MSG_PARAM);
  rec.size = sizeof(moved);
  std::memcpy(rec.data, &moved, sizeof(moved));
  ASSERT_EQ(ipc_msg_snd(parm_base::msg_fd[0], &rec, int(rec.text_len()), 4), 0);
  ASSERT_TRUE(next_sweep(*e, *r, 100.5e6));
  ASSERT_TRUE(next_sweep(*e, *r, 100.5e6));
  EXPECT_NEAR(r->trace[0].buff[250], -30, 1.0);
  EXPECT_NEAR(r->trace[1].buff[250], -30, 1.0);  // the average of a steady tone
  EXPECT_NEAR(strongest(*r, 1).frequency, 100e6, 2e3);
  e.reset();
  while (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
  }
}

}  // namespace
}  // namespace test_mtd_on_model
