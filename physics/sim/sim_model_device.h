// The simulated instrument as the host build's FPGA device: the hardware device class fpga_kra3x over the
// simulated register window and stream ring, with the signal model producing what the FPGA would write.
//
//   auto dev = sim_model_device::create();  // scene from plat::path("/sim/scene.json")
//
// The device posts every configuration it programs to the model (config_HW_exe); the model's producer
// thread waits for frame triggers on the ring and writes one frame per trigger at the ring's start, or,
// in the real-time format, keeps writing lines and density bitmaps and advancing the write index. The
// simulated FPGA reports -SIM_ADC_DB as its filter compensation, so the device's own conversion factors
// turn the model's converter counts back into input volts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "physics/fpga_kra3x.h"
#include "physics/sim/sim_dma_device.h"
#include "physics/sim/sim_model.h"
#include "physics/sim/sim_model_rt.h"
#include "physics/sim/sim_reg_window.h"
#include "physics/sim/sim_scene.h"

// The stream device as the device sees it: the simulated ring, with its mapping kept for the model,
// which writes real-time results at fixed places as the FPGA does.
class sim_model_dma final : public dma_device {
 public:
  explicit sim_model_dma(std::shared_ptr<sim_dma_device> ring) : ring_(std::move(ring)) {}

  int open() override { return ring_->open(); }
  void close() override;
  int init_buffer(uint32_t size, uint8_t** ring) override;
  int read_start(uint32_t t) override { return ring_->read_start(t); }
  int read_stop() override { return ring_->read_stop(); }
  int trig(uint32_t t) override;
  int get_read_info(read_info& info) override { return ring_->get_read_info(info); }
  int set_read_info(uint64_t consumed) override { return ring_->set_read_info(consumed); }
  int get_status(ioctl_dma_status& st) override { return ring_->get_status(st); }
  uint32_t phys_start() override { return ring_->phys_start(); }

  // Copies bytes to a fixed offset of the mapped ring; false without a ring or beyond its end.
  bool write_at(uint32_t offset, const void* data, size_t bytes);
  sim_dma_device& ring() { return *ring_; }
  // Called after every frame trigger (nullptr: none); once this returns, an earlier listener is no
  // longer running nor called.
  void set_trig_listener(std::function<void()> f);

 private:
  std::shared_ptr<sim_dma_device> ring_;
  std::mutex listen_lock_;
  std::function<void()> listener_;
  std::mutex lock_;
  uint8_t* map_ = nullptr;
  uint32_t size_ = 0;
};

// The producer: turns the programmed sweep and the scene into the FPGA's output.
class sim_model {
 public:
  // pacing: deliver a frame no sooner than its sweep time (at most pace_max(), SIM_PACE_MAX_S unless
  // changed) after the trigger, as the hardware would; tests turn it off. The wait ends early for a later
  // trigger (the frame is no longer wanted), a real-time set-up or the model's end, so neither a long
  // sweep nor a stop or mode change waits it out.
  sim_model(sim_reg_window* window, std::shared_ptr<sim_model_dma> dma, std::string scene_path, bool pacing);
  ~sim_model();  // stops and joins the producer
  sim_model(const sim_model&) = delete;
  sim_model& operator=(const sim_model&) = delete;

  // Posts what the hardware was just programmed for; frames triggered from now on follow it.
  void program(const sim_sweep_t& sw, const sim_rt_t& rt);
  // The scene the model uses now (the file is looked at again).
  std::shared_ptr<const sim_scene_t> scene() { return scene_.get(); }
  // The trigger (the ring's count) whose swept frame was made last: made, it holds the scene as it was
  // then, whenever it is handed over.
  uint64_t frame_made() const { return made_trig_.load(); }

  static constexpr double SIM_PACE_MAX_S = 0.2;
  // The longest a paced frame waits (s): frames of longer sweeps come after this. Tests may lower it
  // (or raise it, to hold a frame back for long); the program keeps SIM_PACE_MAX_S.
  void set_pace_max(double s);
  double pace_max();

 private:
  void run();
  void sweep_frame(uint64_t trig, const sim_sweep_t& sw);
  void rt_result(const sim_rt_t& rt);
  double now_s() const;
  bool sleep_s(double s);  // false when stopping
  // Waits until `until` while the frame of trigger `trig` is still wanted; false when it is not (a later
  // trigger, a real-time set-up) or the model stops.
  bool pace_until(std::chrono::steady_clock::time_point until, uint64_t trig);

  sim_reg_window* window_;
  std::shared_ptr<sim_model_dma> dma_;
  sim_scene_file scene_;
  bool pacing_;
  std::chrono::steady_clock::time_point t_origin_;

  std::mutex lock_;
  std::condition_variable cv_;
  bool stop_ = false;
  double pace_max_ = SIM_PACE_MAX_S;
  sim_sweep_t sw_;
  sim_rt_t rt_;
  uint64_t generation_ = 0;  // configurations posted

  // Producer-thread state.
  uint64_t seen_trig_ = 0;  // the last trigger served; taken before the thread starts
  std::atomic<uint64_t> made_trig_{0};
  uint64_t seed_ = 1;
  uint32_t rt_next_ = 0;  // real-time line written next
  uint64_t rt_generation_ = 0;
  std::vector<fpga_data_t> frame_;
  std::unique_ptr<density_fpga_t> density_;
  std::thread thread_;
};

class sim_model_device : public fpga_kra3x {
 public:
  // Builds the device over a new simulated window (3.6 GHz board unless told otherwise) and ring of
  // ring_len bytes, with the scene read from scene_path.
  static std::unique_ptr<sim_model_device> create(const std::string& scene_path, bool pacing = true,
                                                  uint32_t ring_len = SPM_RING_LEN,
                                                  uint16_t board = sim_reg_window::board_36);
  // The same with the scene at plat::path("/sim/scene.json"), for the whole run of a program: its window
  // keeps no write log.
  static std::unique_ptr<sim_model_device> create();
  ~sim_model_device() override;

  void config_HW_exe(fpga_cfg_t* cfg) override;
  double counter_meas(counter_meas_t* p, double gate_time) override;

  sim_reg_window& sim_window() { return *window_; }
  sim_dma_device& sim_ring() { return dma_->ring(); }
  sim_model& model() { return *model_; }

 private:
  // window: the simulated window that owner holds (the base class owns it from here on).
  sim_model_device(sim_reg_window* window, std::unique_ptr<reg_window> owner, std::shared_ptr<sim_model_dma> d,
                   uint32_t ring_len, const std::string& scene_path, bool pacing);
  sim_sweep_t programmed_sweep(const fpga_cfg_t& c);

  sim_reg_window* window_;  // owned by the base class
  std::shared_ptr<sim_model_dma> dma_;
  std::unique_ptr<sim_model> model_;
};

// Filter bandwidth (Hz) the RBW register code selects.
double sim_rbw_of_code(uint32_t code);
// The compensation word the simulated FPGA reports: -SIM_ADC_DB in the register's sign-and-magnitude form.
uint32_t sim_compensation_word();
