// The stream reader over the DMA ring and the assembly of acquisition frames from its spans.
#include "physics/fpga_stream.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "method/diag.h"

namespace {

constexpr size_t RECORD = FPGA_RECORD_BYTES;

// A partial record at the end is dropped: with 32-byte records, 100 bytes become 96.
size_t round_down_record(size_t n) { return n - n % RECORD; }

void sleep_us(long us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

}  // namespace

// ---- dev_axidma -----------------------------------------------------------------------------------------

dev_axidma::dev_axidma(std::shared_ptr<dma_device> dev, uint32_t ring_len) : dev_(std::move(dev)) {
  _spm_stream& s = _spm_stream_[STREAM_FFT];
  s.devname = "/dev/dma_fft";
  s.id = -1;
  s.ptr = nullptr;
  s.len = ring_len;
  s.name = "FFT Stream";
  (void)spm_create();
}

dev_axidma::~dev_axidma() {
  for (int i = 0; i < STREAM_NUM; ++i) {
    _spm_stream& s = _spm_stream_[i];
    if (s.id < 0) continue;
    (void)spm_stream_stop(stream_type(i));
    // The ring must stay mapped while a transfer may still write to it, so this wait has no time
    // limit. A channel that never turns idle holds the destructor here, with one log line a
    // second.
    for (;;) {
      ioctl_dma_status st{DMA_S2MM, DMA_STATUS_IDLE};
      (void)dev_->get_status(st);
      if (st.status == DMA_STATUS_IDLE) break;
      LOG_ERR("DMA status error: [%d], exit!!\r\n", int(st.status));
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    dev_->close();
    s.ptr = nullptr;
    s.id = -1;
  }
}

int dev_axidma::spm_create() {
  for (int i = 0; i < STREAM_NUM; ++i) {
    _spm_stream& s = _spm_stream_[i];
    const int fd = dev_->open();
    if (fd < 0) {
      LOG_ERR("[%d]open: %s, %d, %s\r\n", i, s.devname.c_str(), -1, std::strerror(-fd));
      std::exit(-1);
    }
    // The descriptor has to be stored before the stop: open_stream treats a negative id as closed,
    // and spm_stream_stop would then do nothing.
    s.id = fd;
    (void)spm_stream_stop(stream_type(i));
    const int rc = dev_->init_buffer(s.len, &s.ptr);
    if (rc < 0) {
      LOG_ERR("mmap: %s\r\n", std::strerror(-rc));
      std::exit(-1);
    }
    ioctl_dma_status st{DMA_S2MM, DMA_STATUS_IDLE};
    (void)dev_->get_status(st);
    if (st.status != DMA_STATUS_IDLE) {
      LOG_ERR("DMA status error: [%d], exit!!\r\n", int(st.status));
      std::exit(-1);
    }
  }
  return 0;
}

// Gives null for a type outside the table and for a closed stream. Start, stop and trigger then
// skip the device call and still return 0.
const dev_axidma::_spm_stream* dev_axidma::open_stream(stream_type type) const {
  if (type < 0 || type >= STREAM_NUM) return nullptr;
  const _spm_stream& s = _spm_stream_[type];
  return s.id < 0 ? nullptr : &s;
}

int dev_axidma::spm_stream_start(uint32_t trans_time, stream_type type) {
  if (open_stream(type) != nullptr) (void)dev_->read_start(trans_time);
  return 0;
}

int dev_axidma::spm_stream_stop(stream_type type) {
  if (open_stream(type) != nullptr) (void)dev_->read_stop();
  return 0;
}

int dev_axidma::spm_stream_trig(uint32_t trans_time, stream_type type) {
  if (open_stream(type) != nullptr) (void)dev_->trig(trans_time);
  return 0;
}

size_t dev_axidma::spm_stream_read(stream_type type, uint8_t** data, size_t len, size_t frame_len,
                                   uint32_t /*wait*/) {
  *data = nullptr;
  const _spm_stream* s = open_stream(type);
  if (s == nullptr) {
    LOG_ERR("stream node:%s not found\r\n", _spm_stream_[STREAM_FFT].name.c_str());
    return 0;
  }

  read_info info{};
  (void)dev_->get_read_info(info);
  if (info.status == READ_BUFFER_STATUS_FAIL) {
    LOG_ERR("read data error\r\n");
    std::exit(-1);
  }
  if (info.status == READ_BUFFER_STATUS_PENDING) {
    ioctl_dma_status st{DMA_S2MM, DMA_STATUS_IDLE};
    (void)dev_->get_status(st);
    return 0;
  }

  // A span reported outside the mapping is cut to it, so no reader ever leaves the ring.
  const block_info span = info.blocks[0];
  if (span.offset >= s->len) return 0;
  // Only whole records are handed out. A partial one at the end is left out of the length passed
  // to set_read_info, so it is not released here.
  size_t n = round_down_record(std::min<size_t>(span.length, s->len - span.offset));

  if (len < n) {
    // A frame of zero records asks with len and frame_len both 0; leaving here avoids the division
    // by zero in the next step.
    if (len == 0) return 0;
    // With len and frame_len both 320, a span of 992 bytes gives 3 x 320 = 960. With 96 bytes left
    // of a 320-byte frame, it gives 96, so the frame cannot run into the next one.
    n = len >= frame_len ? (n / len) * len : len;
  }
  if (n == 0) return 0;

  *data = s->ptr + span.offset;
  (void)dev_->set_read_info(n);
  return n;
}

uint32_t dev_axidma::spm_get_phys_start() { return dev_->phys_start(); }

uint8_t* dev_axidma::spm_get_virt_start() { return _spm_stream_[STREAM_FFT].ptr; }

// ---- fpga_stream ----------------------------------------------------------------------------------------

void fpga_stream::clear() {
  uint8_t* data = nullptr;
  size_t n;
  // The pause gives a transfer that is still running time to deliver more; the loop ends at the
  // first read that finds nothing.
  while ((n = axidma_.spm_stream_read(STREAM_FFT, &data, SPM_RING_LEN, SPM_RING_LEN, 0)) > 0) {
    sleep_us(10000);
    LOG_ERR("clear_len** =%zu\r\n", n);
  }
}

// A frame starts at the record that lies at the ring's start; the records before it are dropped. False
// (the whole span dropped) when the ring's start is not in this span.
bool fpga_stream::take_frame_start(fpga_frame_t* frame, uint8_t*& data, size_t& n) {
  // Set for every span tried, so the time that remains is that of the span accepted as the frame's
  // start.
  gettimeofday(&frame->status.time, nullptr);
  const uintptr_t start = reinterpret_cast<uintptr_t>(axidma_.spm_get_virt_start());
  const uintptr_t at = reinterpret_cast<uintptr_t>(data);
  // The order comparison comes first so that the unsigned subtraction cannot wrap. spm_stream_read
  // returns addresses at or after the ring's start, so the span that passes is the one at offset
  // 0, with nothing to skip.
  if (start < at || start - at >= n || (start - at) % RECORD != 0) return false;
  const size_t skip = start - at;
  data += skip;
  n -= skip;
  frame->stream.next = false;
  return true;
}

// Empties the ring without converting anything. It runs after a completed frame, so leftovers are
// not taken for part of the next one.
void fpga_stream::drain_lost(size_t frame_bytes) {
  uint8_t* data = nullptr;
  size_t n;
  while ((n = axidma_.spm_stream_read(STREAM_FFT, &data, frame_bytes, frame_bytes, 1000)) > 0) {
    sleep_us(1);
    LOG_ERR("lost frame------%zu byte\n\r\n", n);
  }
}

size_t fpga_stream::read(fpga_frame_t* frame, const fpga_conv_t& conv) {
  if (frame == nullptr || frame->stream.data == nullptr) return 0;
  auto& st = frame->stream;

  const uint32_t ratio = conv.iq_pairs ? FPGA_IQ_SAMPLES_PER_RECORD : 1;
  // A frame is cut to the records the engine's sample array holds: cap_num, which the I/Q engines raise
  // for captures longer than a sweep (FPGA_FRAME_MAX_RECORDS for a frame that does not say).
  const size_t room = st.cap_num != 0 ? st.cap_num : FPGA_FRAME_MAX_RECORDS;
  // For I/Q, vaild_pts counts samples, four to a record: 1002 samples give 250 records, and the
  // last two samples are not captured.
  const size_t records = std::min<size_t>(frame->vaild_pts / ratio, room);
  const size_t frame_bytes = records * RECORD;
  size_t got = 0;

  // A frame that is already full, or has pt_num 0, is restarted rather than continued.
  if (st.pt_idx >= st.pt_num) st.next = true;
  if (st.next) {
    done_ = 0;
    st.pt_idx = 0;
    st.completed = false;
  }

  for (;;) {
    uint8_t* data = nullptr;
    size_t n = axidma_.spm_stream_read(STREAM_FFT, &data, frame_bytes - done_, frame_bytes, 1000);
    // done_, pt_idx and next keep their values here, so the next call resumes the frame where it
    // stopped, or goes on looking for its start.
    if (n == 0) return got;
    // At the start of a frame the request is a whole frame, so the span may hold several. They are
    // already released; the first is kept and the others are dropped.
    n = std::min(n, frame_bytes);
    if (st.next && !take_frame_start(frame, data, n)) continue;
    if (n == 0) continue;

    const size_t remaining = frame_bytes - done_;
    const size_t take = std::min(n, remaining);
    if (n > remaining) LOG_ERR("data alig error %lu , %lu\r\n", (unsigned long)remaining, (unsigned long)n);

    conv.conver(st.data + done_ / RECORD, reinterpret_cast<const fpga_data_t*>(data), take / RECORD,
                conv.farctor, conv.avg_type);
    done_ += take;
    got += take / RECORD * ratio;
    // Counted in samples and capped at pt_num, because the last record can hold more samples than
    // the frame has points.
    st.pt_idx = uint32_t(std::min<size_t>(done_ / RECORD * ratio, st.pt_num));
    st.completed = done_ >= frame_bytes;
    if (st.completed) break;
  }

  drain_lost(frame_bytes);
  // completed stays true for the caller to see; the next call clears it because next is set.
  done_ = 0;
  st.next = true;
  return got;
}
