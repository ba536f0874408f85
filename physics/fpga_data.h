// Point records of the FPGA stream and the frame an engine assembles from them.
//
// fpga_data_t is the 32-byte record the FPGA writes into the DMA ring, in one of three layouts chosen by
// the sweep's data format; sample_data_t is the converted point every engine reads. Both are byte layouts
// shared with the hardware (and with the simulated instrument that stands in for it), so their sizes and
// offsets are pinned below.
//
// The ring is mapped uncached on the board, where an access that is not naturally aligned faults. The
// record layouts are therefore declared as aligned 32-bit words only; the fields that straddle words
// (the 64-bit accumulator at byte 12, the 24- and 48-bit fields) are assembled by the accessors.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the FPGA records are little-endian");

// Averaging type of the sweep settings (how the FPGA's average accumulator is to be read).
namespace fpga_avg {
constexpr uint8_t AVG_VOLTAFE = 0;  // mean of voltages
constexpr uint8_t AVG_POWER = 1;    // mean of powers: the converter takes the square root
constexpr uint8_t AVG_LOG_PWR = 2;  // the accumulator holds a float sum of natural logarithms
}  // namespace fpga_avg

// Swept spectrum layout.
struct fpga_sa_data_t {
  uint32_t sample;   // bytes 0-3: sample detector
  uint32_t pos;      // bytes 4-7: positive peak
  uint32_t neg;      // bytes 8-11: negative peak
  uint32_t avl_lo;   // bytes 12-15: average accumulator bits 0-31 (or the float log sum)
  uint32_t avl_hi;   // bytes 16-19: average accumulator bits 32-63
  uint32_t avh_num;  // byte 20: accumulator bits 64-71; bytes 21-23: number of accumulated values
  uint32_t normal;   // bytes 24-27: normal detector
  uint32_t revers;   // bytes 28-31: reserved

  uint64_t avl() const { return (uint64_t(avl_hi) << 32) | avl_lo; }
  uint8_t avh() const { return uint8_t(avh_num & 0xFF); }
  uint32_t num() const { return avh_num >> 8; }
};

// EMI receiver layout.
struct fpga_emi_data_t {
  uint32_t pos;      // bytes 0-3: positive peak
  uint32_t neg;      // bytes 4-7: negative peak
  uint32_t avl_lo;   // bytes 8-11: average accumulator bits 0-31
  uint32_t avl_hi;   // bytes 12-15: average accumulator bits 32-63
  uint32_t avh_num;  // byte 16: accumulator bits 64-71; bytes 17-19: accumulated count
  uint32_t w5;       // bytes 20-23: CISPR-average accumulator bits 0-31
  uint32_t w6;       // bytes 24-25: CISPR-average bits 32-47; bytes 26-27: CISPR-average count bits 0-15
  uint32_t w7;       // byte 28: CISPR-average count bits 16-23; bytes 29-31: quasi-peak value

  uint64_t avl() const { return (uint64_t(avl_hi) << 32) | avl_lo; }
  uint8_t avh() const { return uint8_t(avh_num & 0xFF); }
  uint32_t num() const { return avh_num >> 8; }
  uint64_t emi_av_data() const { return (uint64_t(w6 & 0xFFFF) << 32) | w5; }
  uint32_t emi_av_num() const { return (w6 >> 16) | ((w7 & 0xFF) << 16); }
  uint32_t emi_qp_data() const { return w7 >> 8; }
};

// I/Q layout: four complex samples, quadrature first. Each word carries a 30-bit two's-complement value
// in its low 30 bits.
struct fpga_iq_data_t {
  int32_t q_0, i_0, q_1, i_1, q_2, i_2, q_3, i_3;
};

union fpga_data_t {
  fpga_sa_data_t sa;
  fpga_emi_data_t emi;
  fpga_iq_data_t iq;
  uint32_t word[8];
};

static_assert(sizeof(fpga_data_t) == 32 && alignof(fpga_data_t) == 4, "fpga_data_t is one 32-byte record");
static_assert(offsetof(fpga_sa_data_t, sample) == 0 && offsetof(fpga_sa_data_t, pos) == 4 &&
                  offsetof(fpga_sa_data_t, neg) == 8 && offsetof(fpga_sa_data_t, avl_lo) == 12 &&
                  offsetof(fpga_sa_data_t, avh_num) == 20 && offsetof(fpga_sa_data_t, normal) == 24 &&
                  offsetof(fpga_sa_data_t, revers) == 28,
              "swept spectrum record layout");
static_assert(offsetof(fpga_emi_data_t, pos) == 0 && offsetof(fpga_emi_data_t, neg) == 4 &&
                  offsetof(fpga_emi_data_t, avl_lo) == 8 && offsetof(fpga_emi_data_t, avh_num) == 16 &&
                  offsetof(fpga_emi_data_t, w5) == 20 && offsetof(fpga_emi_data_t, w7) == 28,
              "EMI record layout");
static_assert(offsetof(fpga_iq_data_t, q_0) == 0 && offsetof(fpga_iq_data_t, i_0) == 4 &&
                  offsetof(fpga_iq_data_t, q_3) == 24 && offsetof(fpga_iq_data_t, i_3) == 28,
              "I/Q record layout");

// Bytes of one record in the ring.
constexpr uint32_t FPGA_RECORD_BYTES = sizeof(fpga_data_t);
// Complex samples carried by one I/Q record.
constexpr uint32_t FPGA_IQ_SAMPLES_PER_RECORD = 4;

// One converted point: volts RMS, scaled by the device's conversion factors.
union sample_data_t {
  struct {
    float sam, pos, neg, avg, nor, emi_avg, emi_qp;
  } sa;
  struct {
    float real[4];
    float imag[4];
  } iq;
};

static_assert(sizeof(sample_data_t) == 32, "sample_data_t is one 32-byte record");
static_assert(offsetof(sample_data_t, sa.avg) == 12 && offsetof(sample_data_t, sa.emi_qp) == 24 &&
                  offsetof(sample_data_t, iq.imag) == 16,
              "sample_data_t layout");

// One acquisition frame, owned by the engine. The engine allocates `data` with room for
// FPGA_FRAME_MAX_RECORDS records (one sample_data_t per ring record).
constexpr uint32_t FPGA_FRAME_MAX_RECORDS = 40001;

struct fpga_frame_t {
  struct {
    timeval time{};       // when the current frame's first data arrived
    bool insert = false;  // the hardware delivers fewer points than requested
  } status;
  struct {
    uint32_t pt_num = 0;  // points requested
    uint32_t pt_idx = 0;  // points filled so far (samples: 4 per record for I/Q)
    uint32_t cap_num = 0;
    sample_data_t* data = nullptr;
    bool completed = false;  // the frame is complete
    bool next = true;        // the next data starts a new frame
  } stream;
  uint32_t pt_update_idx = 0;
  uint32_t dit_insert = 0;
  uint32_t pt_dit_insert = 0;
  uint32_t avg_insert = 0;
  uint32_t pt_avg_insert = 0;
  uint32_t vaild_pts = 0;  // points the hardware delivers per frame
};
