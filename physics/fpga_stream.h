// The FPGA's stream of measured points: the stream reader over the DMA ring (dev_axidma), the frame
// assembly (fpga_stream) and the converters from ring records to samples.
//
// The FPGA device owns one dev_axidma and one fpga_stream and calls, per sweep:
//   stream stop, program the FPGA, start, trig (its reset); then read() until the frame is completed;
//   the engine triggers the next frame after it has used a completed one.
// Only the engine thread reads the stream: nothing here is locked. The device behind dev_axidma may be
// fed from another thread (the simulated instrument); its own protocol keeps that safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "physics/dma_device.h"
#include "physics/fpga_data.h"

enum stream_type : int {
  STREAM_FFT = 0,
  STREAM_NUM = 1,
};

// Ring size the program asks the driver for: 210 MiB.
constexpr uint32_t SPM_RING_LEN = 0xD200000;

// The stream reader: opens, sizes and maps the ring, starts, stops and triggers transfers and takes
// readable spans. Fatal device faults end the program, as at start-up nothing can run without it.
class dev_axidma {
 public:
  struct _spm_stream {
    std::string devname;
    int id = -1;             // open descriptor, -1 when closed
    uint8_t* ptr = nullptr;  // mapped ring
    uint32_t len = 0;        // ring size, bytes
    std::string name;
  };

  // Opens "/dev/dma_fft" on dev, sizes and maps a ring of ring_len bytes and checks that the channel is
  // idle (spm_create); ends the program when any of this fails.
  explicit dev_axidma(std::shared_ptr<dma_device> dev, uint32_t ring_len = SPM_RING_LEN);
  // Stops the stream, waits until the channel is idle, unmaps and closes.
  ~dev_axidma();
  dev_axidma(const dev_axidma&) = delete;
  dev_axidma& operator=(const dev_axidma&) = delete;

  int spm_create();
  int spm_stream_start(uint32_t trans_time, stream_type type);
  int spm_stream_stop(stream_type type);
  int spm_stream_trig(uint32_t trans_time, stream_type type);

  // Takes one readable span and releases it to the driver before the caller uses it. *data receives its
  // start in the ring. len: bytes wanted; frame_len: bytes of a whole frame. A span longer than len is
  // cut to whole multiples of len when len is at least a frame, else to len. Returns the span's length in
  // bytes (a multiple of 32), 0 when nothing is readable. wait is not used.
  size_t spm_stream_read(stream_type type, uint8_t** data, size_t len, size_t frame_len, uint32_t wait);

  uint32_t spm_get_phys_start();
  uint8_t* spm_get_virt_start();

 private:
  const _spm_stream* open_stream(stream_type type) const;

  std::shared_ptr<dma_device> dev_;
  _spm_stream _spm_stream_[STREAM_NUM];
};

// ---- converters ---------------------------------------------------------------------------------------

constexpr int FPGA_FACTOR_NUM = 7;

// Converts count ring records into count samples with the seven conversion factors (FPGA units to volts
// RMS) and the averaging type (fpga_avg). One call per span.
using data_conver_t = void (*)(sample_data_t* dst, const fpga_data_t* src, size_t count,
                               const float (&farctor)[FPGA_FACTOR_NUM], uint8_t avg_type);

// Swept spectrum: sam, pos, neg, nor, avg (emi_avg and emi_qp are left alone).
void data_conver_for_SA(sample_data_t* dst, const fpga_data_t* src, size_t count,
                        const float (&farctor)[FPGA_FACTOR_NUM], uint8_t avg_type);
// EMI: pos, neg, avg, emi_avg (factor 6), emi_qp (factor 5) (sam and nor are left alone).
void data_conver_for_EMI(sample_data_t* dst, const fpga_data_t* src, size_t count,
                         const float (&farctor)[FPGA_FACTOR_NUM], uint8_t avg_type);
// I/Q: four complex samples per record.
void data_conver_for_IQ(sample_data_t* dst, const fpga_data_t* src, size_t count,
                        const float (&farctor)[FPGA_FACTOR_NUM], uint8_t avg_type);

// ---- frame assembly -----------------------------------------------------------------------------------

// How the current sweep's records are converted; the FPGA device sets it when it programs a sweep.
struct fpga_conv_t {
  data_conver_t conver = data_conver_for_SA;               // data_conver_from_fpga
  float farctor[FPGA_FACTOR_NUM] = {1, 1, 1, 1, 1, 1, 1};  // adc2vrms_factor
  uint8_t avg_type = fpga_avg::AVG_VOLTAFE;
  bool iq_pairs = false;  // I/Q capture: four samples per record
};

class fpga_stream {
 public:
  // Transfer-time parameter passed with every start and trigger.
  static constexpr uint32_t TRANS_TIME = 4000;

  explicit fpga_stream(dev_axidma& axidma) : axidma_(axidma) {}

  void start() { (void)axidma_.spm_stream_start(TRANS_TIME, STREAM_FFT); }
  void stop() { (void)axidma_.spm_stream_stop(STREAM_FFT); }
  void trig() { (void)axidma_.spm_stream_trig(TRANS_TIME, STREAM_FFT); }
  // Discards everything readable.
  void clear();

  // Adds the readable records to the frame and returns the number of samples added in this call. A frame
  // begins only at the ring's start; earlier spans are dropped. When the frame completes, data still
  // readable is drained as a lost frame and the next call starts a new frame. Without data the partial
  // frame is kept for the next call.
  size_t read(fpga_frame_t* frame, const fpga_conv_t& conv);

 private:
  bool take_frame_start(fpga_frame_t* frame, uint8_t*& data, size_t& n);
  void drain_lost(size_t frame_bytes);

  dev_axidma& axidma_;
  size_t done_ = 0;  // bytes of the current frame already converted
};
