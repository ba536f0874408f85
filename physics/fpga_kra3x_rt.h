// The real-time results of the FPGA: the records the RTSA engine's frame holds, and where the FPGA
// keeps its results in the DMA ring while the real-time format runs.
//
// The FPGA computes overlapping FFTs continuously and writes three kinds of results at fixed places of
// the ring: density bitmaps (hit counts), spectrum lines and power-versus-time records. Each result is
// stored as whole 32-byte packets. The register FPGA_RT_WRITE_IDX holds the index of the newest spectrum
// line plus one (0: nothing written yet); the newest density bitmap is in slot (index mod 10).
// The hardware device (fpga_kra3x::get_RTSA_data) and the simulated instrument share this layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_trace.h"

// ---- geometry -----------------------------------------------------------------------------------------

constexpr uint32_t RT_POINTS = 900;           // values of a spectrum line, columns of a density image
constexpr uint32_t RT_DENSITY_HEIGHT = 100;   // rows of a density image
constexpr uint32_t RT_DENSITY_CELLS = RT_POINTS * RT_DENSITY_HEIGHT;
constexpr uint32_t RT_TMP_DENSITY_NUM = 500;  // histogram slots of the engine's frame
constexpr uint32_t RT_SPECTROGRAM_LINES = 8192;

// ---- records ------------------------------------------------------------------------------------------

// One density bitmap as the FPGA writes it.
struct density_fpga_t {
  uint32_t fft_num;     // spectra accumulated into the bitmap
  uint32_t revsere[7];  // reserved
  uint16_t density_buf[RT_DENSITY_CELLS];  // hit counts, row by row (row * RT_POINTS + column)
};
static_assert(sizeof(density_fpga_t) == 180032 && offsetof(density_fpga_t, density_buf) == 32,
              "density bitmap as the FPGA writes it");

// The density image the engine builds from the bitmaps.
struct density_t {
  uint32_t height;                    // rows, RT_DENSITY_HEIGHT
  uint32_t points;                    // columns, RT_POINTS
  float data[RT_DENSITY_CELLS];       // fraction of a bitmap's spectra that hit the cell
  uint32_t aftercount[RT_DENSITY_CELLS];  // remaining persistence count per cell
  uint32_t aftercountmax;
  bool data_pre_deal;  // the window's "pre-processed" mark; clear in every published result
};

struct spemon_trace_t {
  uint64_t record_ms;  // tick of the line
  float data[RT_POINTS];  // dBm
};

// The spectrogram: a ring of spectrum lines.
struct spemon_buff_t {
  uint32_t maxlen;     // ring capacity, RT_SPECTROGRAM_LINES
  uint32_t points;     // values per line, RT_POINTS
  uint32_t total;      // lines recorded, at most RT_SPECTROGRAM_LINES
  uint32_t curidx;     // lines back from the newest to the line shown as the spectrum trace
  uint32_t updateidx;  // index of the newest line
  uint64_t start_ms;
  float max_power;  // extremes seen, dB
  float min_power;
  spemon_trace_t trace[RT_SPECTROGRAM_LINES];
};

// The RTSA engine's real-time frame. The engine owns it (it is large: allocate it on the heap) and adds
// its frame information when it is built; the device writes the histograms, the spectrogram, the
// power-versus-time buffer and its ring positions.
struct fpga_rtsa_frame_t {
  density_fpga_t tmp_density[RT_TMP_DENSITY_NUM];
  uint32_t density_index;  // histogram slot written next
  uint32_t density_persist_count;
  bool persist_inf;
  density_t density;
  spemon_buff_t spectrogram;
  float pvt_buf[RT_POINTS];
  parm_trace_obj pvt_trace_info;  // `update`: the power-versus-time trace is active
  uint32_t last_num;    // ring write index last handled
  uint32_t frame_indx;  // spectrum line last copied
};

// ---- the ring layout of the real-time format ------------------------------------------------------

constexpr uint32_t RT_PACKET_BYTES = 32;
constexpr uint32_t rt_packets(uint32_t bytes) { return (bytes + RT_PACKET_BYTES - 1) / RT_PACKET_BYTES * RT_PACKET_BYTES; }

constexpr uint32_t RT_DPX_BYTES = 180032;  // one density bitmap
constexpr uint32_t RT_DET_BYTES = 1800;    // one spectrum line: RT_POINTS int16 in 1/128 dB
constexpr uint32_t RT_PVT_BYTES = 1800;    // one power-versus-time record
constexpr uint32_t RT_DPX_SLOT = rt_packets(RT_DPX_BYTES);  // 180032
constexpr uint32_t RT_DET_SLOT = rt_packets(RT_DET_BYTES);  // 1824
constexpr uint32_t RT_PVT_SLOT = rt_packets(RT_PVT_BYTES);  // 1824
constexpr uint32_t RT_DPX_NUM = 10;
constexpr uint32_t RT_GAP_BYTES = 32;

// Byte offsets from the ring's start; each region's end is its start plus its size.
constexpr uint32_t RT_DPX_OFFSET = 0;
constexpr uint32_t RT_DPX_END = RT_DPX_OFFSET + RT_DPX_NUM * RT_DPX_SLOT;
constexpr uint32_t RT_DET_OFFSET = RT_DPX_END + RT_GAP_BYTES;
constexpr uint32_t RT_DET_END = RT_DET_OFFSET + RT_SPECTROGRAM_LINES * RT_DET_SLOT;
constexpr uint32_t RT_PVT_OFFSET = RT_DET_END + RT_GAP_BYTES;
constexpr uint32_t RT_PVT_END = RT_PVT_OFFSET + RT_SPECTROGRAM_LINES * RT_PVT_SLOT;
// The ring must hold at least this much for the real-time format.
constexpr uint32_t RT_RING_BYTES = RT_PVT_END;

static_assert(RT_DPX_SLOT == 180032 && RT_DET_SLOT == 1824 && RT_PVT_SLOT == 1824, "packet rounding");
static_assert(RT_DET_OFFSET == 1800352, "spectrum lines follow the bitmaps and a gap");

// ---- registers of the real-time format --------------------------------------------------------------

namespace rt_reg {
constexpr uint32_t WND_LEN = 0x138, WND_DATA = 0x13C, WND_LOAD = 0x140, ACQ_TIME = 0x144, CFG_148 = 0x148,
                   CFG_14C = 0x14C, DPX_START = 0x150, DET_START = 0x154, PVT_START = 0x158,
                   DPX_END = 0x15C, DET_END = 0x160, PVT_END = 0x164, DET_TYPE = 0x168, DPX_SIZE = 0x16C,
                   DET_SIZE = 0x170, PVT_SIZE = 0x174, DATA_LEN = 0x178, AMP_OFS = 0x17C, REF_OFS = 0x180,
                   Y_SCALE = 0x184;
// Index of the newest spectrum line plus one; 0 while nothing is written.
constexpr uint32_t WRITE_IDX = 0x1884;
}  // namespace rt_reg
