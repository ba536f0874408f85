/*
 * Drives the real instrument through a 32-bit register window and a DMA ring. Construction
 * identifies the boards, picks the matching RF front end and reads the compensation tables from
 * the FPGA, so the object is ready for planning once built. RF-board registers are read through a
 * latch sequence, FPGA registers directly. Sweep planning is handed to free functions that also
 * receive the front end, and the stream calls go to the stream object, with status and temperature
 * refreshed on each read. The frequency counter takes over the sweep registers for a single
 * zero-span measurement.
 */
#include "physics/fpga_kra3x.h"

#include <cmath>
#include <cstdlib>

#include "method/diag.h"
#include "method/ipc.h"
#include "physics/rf_36.h"
#include "physics/rf_84.h"

using namespace kra3x_reg;

namespace {

// Temperatures are read at most this often (ms): each read costs a latched register access.
constexpr uint64_t TEMP_PERIOD_MS = 10000;
// Polls of the counter's ready bit (each read takes 1 ms on the board).
constexpr int COUNTER_POLLS = 1000;

uint32_t version_of(uint32_t major, uint32_t minor, uint32_t patch) {
  misc::Version v;
  v.set(major, minor, patch);
  return v.ver_val;
}

}  // namespace

fpga_kra3x::fpga_kra3x(std::unique_ptr<reg_window> win, std::shared_ptr<dma_device> dma, uint32_t ring_len)
    : window_(std::move(win)) {
  axidma = std::make_unique<dev_axidma>(std::move(dma), ring_len);
  stream = std::make_unique<fpga_stream>(*axidma);
  // There is no working mode without a register window, so the process ends here, before the first
  // register access.
  if (!window_) std::exit(-1);
  devmPtr32 = window_.get();

  set_fpga_reg(RF_SEG_CTRL, 0);
  set_fpga_reg(RF_STEP, 0);
  uint32_t rf_hw = get_rf_reg(RF_HW);
  rf_mode = get_RF_mode();

  // rf_mode must be read before this choice; it also decides below how the logic version is
  // decoded and whether a tracking generator is reported.
  if (rf_mode == RF_BOARD_7484) {
    prf = new rf_84(100e6, devmPtr32, fpga_dev::WriteRF32Reg);
  } else {
    prf = new rf_36(100e6, devmPtr32, fpga_dev::WriteRF32Reg);
  }

  uint32_t if_lg = get_fpga_reg(IF_LG);
  uint32_t if_hw = get_fpga_reg(IF_HW) & 0xFFu;
  uint32_t rf_lg = get_rf_reg(RF_LG) & 0xFFu;
  uint32_t rf_hw_now = get_rf_reg(RF_HW);
  attribute.IF_HW.set(version_of(1, if_hw, 0));
  attribute.RF_HW.set(version_of(1, rf_hw_now & 7u, 0));
  attribute.IF_LG.set(if_lg);
  // The 8.4 GHz board packs its logic version as two decimal digits in nibbles.
  uint32_t n = rf_mode == RF_BOARD_7484 ? (rf_lg / 16) * 100 + (rf_lg % 16) * 10 : rf_lg;
  // A packed value of 0x23 gives n = 2 * 100 + 3 * 10 = 230, hence version 2.3.0. On other boards
  // the register is taken as plain decimal, so 123 gives 1.2.3.
  attribute.RF_LG.set(version_of(n / 100, (n % 100) / 10, n % 10));
  prf->hw_version = rf_hw_now & 7u;

  attribute.RF_freq_max = prf->rf_max_freq;
  attribute.TG_freq_max = prf->rf_max_TG_freq;
  attribute.TG_support = (rf_hw & 8u) != 0 || rf_mode == RF_BOARD_7436;
  attribute.RT_support = false;
  attribute.IFFS_max = 25.6e6;
  attribute.IFBW_max = 12.8e6;

  DDS_IF_freq = std::fabs(prf->get_IF_freq() - FPGA_CLK_HZ);

  uint8_t lock = get_PLL_lock_status();
  LOG_INF("hmc703 :%d hmc703 :%d hmc703 :%d \r\n", lock & 8, lock & 4, lock & 2);

  read_rbw_compensate();
  set_fpga_reg(TG_CAL_ADDR, prf->get_tg_cal_addr());
  ADF4001_Debug();
}

// Runs against the order of construction: the front end holds the window pointer and the stream
// refers to the DMA object, so each user goes before what it uses.
fpga_kra3x::~fpga_kra3x() {
  delete prf;
  prf = nullptr;
  devmPtr32 = nullptr;
  stream.reset();
  axidma.reset();
  window_.reset();
}

// Taking LATCH low and then high, with 10 us after each edge, precedes every RF-board read.
// Reading such a register with get_fpga_reg() alone would skip the latch. Each call therefore
// costs at least 20 us of waiting.
uint32_t fpga_kra3x::get_rf_reg(uint32_t offset) {
  set_fpga_reg(LATCH, 0);
  devmPtr32->pause_us(10);
  set_fpga_reg(LATCH, 1);
  devmPtr32->pause_us(10);
  return get_fpga_reg(offset);
}

bool fpga_kra3x::get_uuid(uint8_t* uuid) {
  if (uuid == nullptr) return false;
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t w = get_fpga_reg(UUID + 4 * i);
    // Bytes are stored least significant first, so a first word of 0x04030201 fills uuid[0] to
    // uuid[3] with 1, 2, 3, 4. The caller provides 12 bytes.
    for (uint32_t b = 0; b < 4; ++b) uuid[4 * i + b] = uint8_t(w >> (8 * b));
  }
  return true;
}

bool fpga_kra3x::get_adc_state() { return (get_fpga_reg(ADC_OVER) & 1u) != 0; }

bool fpga_kra3x::get_ext_state() { return get_fpga_reg(EXT_REF) != 0; }

uint8_t fpga_kra3x::get_PLL_lock_status() { return uint8_t(get_rf_reg(LO_LOCK) & 0xFFu); }

bool fpga_kra3x::get_LO_state(uint8_t lo) {
  uint8_t lock = get_PLL_lock_status();
  // The LO index doubles as the bit position in the lock byte. An index outside the LO3 to LO1
  // range reports the tracking generator's lock.
  uint32_t bit = (lo >= LO3_INDEX && lo <= LO1_INDEX) ? uint32_t(lo) : uint32_t(TG_INDEX);
  return ((lock >> bit) & 1u) != 0;
}

bool fpga_kra3x::get_RF_temp_state(float& t1, float& t2) {
  if (rf_mode != RF_BOARD_7484 || attribute.RF_HW.minor() <= 2) return true;
  uint64_t now = tick_get_ms();
  // temp_read_once lets the first call through even when the tick count is still below the period.
  // When no reading is due, t1 and t2 keep the caller's values and the result is still true.
  if (temp_read_once && now - update_time < TEMP_PERIOD_MS) return true;
  temp_read_once = true;
  update_time = now;
  uint32_t w = get_rf_reg(RF_TEMP);
  // Each half-word counts sixteenths of a degree: 0x0190 is 400, or 25.0.
  t1 = float(w & 0xFFFFu) / 16.0f;
  t2 = float(w >> 16) / 16.0f;
  return true;
}

uint16_t fpga_kra3x::get_RF_mode() {
  uint32_t hi = get_rf_reg(RF_CODE_H) & 0xFFu;
  uint32_t lo = get_rf_reg(RF_CODE_L) & 0xFFu;
  return uint16_t(hi * 256 + lo);
}

// The register is inverted, a 0 bit lighting its LED: bits = 1 writes 6. The mask keeps the write
// to the three LED bits.
void fpga_kra3x::set_led_state(uint32_t bits) { set_fpga_reg(LED, ~bits & 7u); }

namespace {

// fetch_or and fetch_and return the value before the change, so the mask is applied again to get
// the new one. With bits 1 set, switching on mask 4 returns 5.
uint32_t with_bit(std::atomic<uint32_t>& bits, uint32_t mask, bool on) {
  return on ? (bits.fetch_or(mask) | mask) : (bits.fetch_and(~mask) & ~mask);
}

}  // namespace

void fpga_kra3x::set_tg_led(bool on) { set_led_state(with_bit(led_reg_val, 1u, on)); }
void fpga_kra3x::set_single_led(bool on) { set_led_state(with_bit(led_reg_val, 2u, on)); }
void fpga_kra3x::set_touch_led(bool on) { set_led_state(with_bit(led_reg_val, 4u, on)); }

// Bit 31 is the sign, bits 16-30 the whole part and the low half-word the fraction in
// ten-thousandths. For example 0x80011388 has whole part 1 and fraction 5000, giving -1.5.
double fpga_kra3x::read_compensate() {
  uint32_t w = get_fpga_reg(COMPEN);
  double value = double((w >> 16) & 0x7FFFu) + double((w & 0xFFFFu) % 10000) / 10000.0;
  return (w & 0x80000000u) != 0 ? -value : value;
}

// Fills the comp fields of the shared bandwidth tables. The FPGA presents one value at a time,
// chosen by COMPEN_SEL together with the bandwidth or span register, so both must be written, and
// the pause must pass, before read_compensate(). It leaves those registers at the last row
// visited.
void fpga_kra3x::read_rbw_compensate() {
  for (int shape = 0; shape < 2; ++shape) {
    set_fpga_reg(COMPEN_SEL, FPGA_IF_COMPEN_GAUSS_DET + shape);
    for (sa_det_rbw_attr_t& row : sa_det_rbw_table) {
      set_fpga_reg(RBW, get_bw_reg_val(row.rbw));
      devmPtr32->pause_us(100);
      row.comp[shape] = float(read_compensate());
    }
    set_fpga_reg(COMPEN_SEL, FPGA_IF_COMPEN_GAUSS_FFT + shape);
    for (fft_rbw_attr_t& row : FFT_rbw_table) {
      set_fpga_reg(RBW, get_bw_reg_val(row.rbw));
      devmPtr32->pause_us(10);
      row.comp[shape] = float(read_compensate());
    }
  }
  // The loops are nested the other way here: each bandwidth is set once and the selector steps
  // through its three values.
  for (emi_cispr_rbw_attr_t& row : emi_cispr_rbw_table) {
    set_fpga_reg(RBW, get_bw_reg_val(row.rbw));
    for (uint32_t t = 0; t < 3; ++t) {
      set_fpga_reg(COMPEN_SEL, FPGA_IF_COMPEN_EMI_CISPR_GEN + t);
      devmPtr32->pause_us(10);
      row.comp[t] = float(read_compensate());
    }
  }
  set_fpga_reg(COMPEN_SEL, FPGA_IF_COMPEN_FFT_HB);
  for (fft_span_attr_t& row : SA_FFT_BW_table) {
    set_fpga_reg(FFT_SPAN, get_filter_span_reg_val(row.fftspan));
    devmPtr32->pause_us(10);
    row.comp = read_compensate();
  }
}

// The two lowest bits of each word name the latch: 3, 2, 1 and 0 in this order. The N value sits
// from bit 8 up (0xA01 >> 8 = 10).
void fpga_kra3x::ADF4001_Debug() {
  set_fpga_reg(ADF4001 + 0x0, 0x93);  // initialization latch
  devmPtr32->pause_us(1000);
  set_fpga_reg(ADF4001 + 0x4, 0x92);  // function latch
  devmPtr32->pause_us(1000);
  set_fpga_reg(ADF4001 + 0x8, 0xA01);  // N counter latch, N = 10
  devmPtr32->pause_us(1000);
  set_fpga_reg(ADF4001 + 0xC, 0x110004);  // reference counter latch, R = 1
}

int fpga_kra3x::fpga_test() {
  // During a calibration the test registers are left alone and the calibration mode is returned.
  // Otherwise the result is 0, and the outcome of the write test appears only in the log.
  if (fpga->cal.calflag != CAL_NONE) return fpga->cal.calflag;
  const uint32_t word = 0x12345678;
  set_fpga_reg(TEST_W, word);
  uint32_t back = get_fpga_reg(TEST_R);
  uint32_t state = get_fpga_reg(FPGA_STATE);
  if (Logger* log = fpga_dev::log.load(std::memory_order_acquire)) {
    log->add_fmt(Logger::lvl(0), "write test:%s FPGA_STATE = 0x%x", back == word ? "ok" : "false", state);
    uint8_t lock = get_PLL_lock_status();
    log->add_fmt(Logger::lvl(0), "LO1 :%d LO2 :%d LO3 :%d ", (lock >> 3) & 1, (lock >> 2) & 1,
                 (lock >> 1) & 1);
    uint32_t x = get_fpga_reg(XFER_CNT);
    log->add_fmt(Logger::lvl(0), "ps2pl:%d pl2ps:%d", int(x & 0xFFFFu), int(x >> 16));
  }
  return 0;
}

// Measures the signal near mk_freq by tuning the LOs to that fixed frequency and letting the FPGA
// count over the gate time; the result is mk_freq plus or minus the measured offset. A null
// argument, a timeout or an empty count returns -1. The sweep settings are overwritten and not put
// back, so reExe() or reset() has to program the next sweep.
double fpga_kra3x::counter_meas(counter_meas_t* p, double gate_time) {
  if (p == nullptr) return -1;
  uint8_t band = prf->get_freq_part(p->mk_freq);
  double rbw = std::max(fpga->set.BW.rbw, 1000.0);
  bool reversed = prf->is_freq_reverse(p->mk_freq);
  double extract = get_sa_det_rbw_attr(rf_math::to_u32(rbw)).ext;
  if (extract <= 0) extract = 1;

  setFPGA_BW(rbw, rbw, false);
  stream_stop();
  set_sw_type(SW_TYPE_DET);
  set_fpga_reg(CNT_RUN, 0);
  set_fpga_reg(IQ_POLAR, reversed ? IQ_POLAR_POS : IQ_POLAR_NEG);
  set_trig_type(TRIG_TYPE_FREE, false);
  set_fpga_reg(ZERO_SPAN, 1);
  set_fpga_reg(POINTS, 1);
  prf->set_RF_control(true, fpga->set.ampt.amp, band);
  set_fpga_reg(RF_SEG_CTRL, 0);
  set_fpga_reg(RF_STEP, 0);
  set_fpga_reg(RF_POINTS, 1);

  double lo1 = prf->set_LO1_FixPoint(p->mk_freq, true, -1);
  double lo2 = prf->set_LO2_FixPoint(0, true, band);
  double lo3 = prf->set_LO3_FixPoint(0, true, band);
  // The three setter results combine into the final IF. Where the front end reverses the spectrum
  // the sign is flipped, matching the IQ_POLAR choice above, so that the offset keeps its
  // direction.
  double d = lo1 - lo2 - lo3;
  setDDSFreqDetect(reversed ? -d : d, 1);

  set_counter_time_gate(gate_time);
  stream_start();
  // The low-high-low pulse restarts the acquisition once the gate and tuning are set; only then is
  // the counter released.
  set_fpga_reg(RESTART, 0);
  set_fpga_reg(RESTART, 1);
  set_fpga_reg(RESTART, 0);
  set_fpga_reg(CNT_RUN, 1);
  stream_trig();

  int polls = 0;
  bool ready = false;
  while (polls < COUNTER_POLLS && !ready) {
    ++polls;
    ready = (get_fpga_reg(CNT_STATUS) & 2u) != 0;
  }
  // Stops the counter on both paths, before the timeout return and before the result registers are
  // read.
  set_fpga_reg(CNT_RUN, 0);
  if (!ready) {
    LOG_ERR("read counter false !! c:%d\r\n", polls);
    return -1;
  }
  bool positive = get_fpga_reg(CNT_SIGN) != 0;
  // The sum is 56 bits wide: 24 from the high register above 32 from the low one.
  uint64_t sum = (uint64_t(get_fpga_reg(CNT_SUM_H) & 0xFFFFFFu) << 32) | get_fpga_reg(CNT_SUM_L);
  uint32_t count = get_fpga_reg(CNT_CYCLES);
  if (count == 0 || sum == 0) return -1;
  double offset = (FPGA_CLK_HZ / extract) * (double(sum) / count / 1685774664.0);
  return p->mk_freq + (positive ? offset : -offset);
}

// ---- stream ----------------------------------------------------------------------------------------

void fpga_kra3x::stream_start() { stream->start(); }
void fpga_kra3x::stream_stop() { stream->stop(); }
void fpga_kra3x::stream_trig() { stream->trig(); }
void fpga_kra3x::stream_clear() { stream->clear(); }

size_t fpga_kra3x::stream_read(fpga_frame_t* frame) {
  (void)state_update();
  // The reader takes plain float references, so the atomics pass through locals; when no reading
  // is due the old values are written back.
  float t1 = rf_temp[0], t2 = rf_temp[1];
  (void)get_RF_temp_state(t1, t2);
  rf_temp[0] = t1;
  rf_temp[1] = t2;
  size_t n = stream->read(frame, conv);
  if (frame != nullptr && frame->stream.completed) ++dbugCount;
  return n;
}

// ---- planning ----------------------------------------------------------------------------------------

double fpga_kra3x::FFTSetToExe(ExeParm_t* e, fpga_cfg_t* cfg) {
  if (cfg != nullptr && cfg->data_fmt == FPGA::RT) return FFTSetToExe_RT(e, cfg);
  // The leading :: reaches the free planner, whose name this member hides.
  return ::FFTSetToExe(e, cfg, prf);
}

double fpga_kra3x::DetectSetToExe(ExeParm_t* e, fpga_cfg_t* cfg) { return ::DetectSetToExe(e, cfg, prf); }

fpga_pre_t fpga_kra3x::IQ_config(ExeParm_t* e, fpga_cfg_t* cfg) {
  if (e == nullptr || cfg == nullptr) return fpga_pre_t();
  const fft_span_attr_t* row = nullptr;
  fpga_pre_t pre = plan_iq(*e, *cfg, attribute.IFFS_max, &row);
  // The length is programmed in ring records of four complex samples: 10000 samples become 2500.
  set_fpga_reg(IQ_LEN, uint32_t(pre.IQ.sample_len / 4));
  set_fpga_reg(IQ_PLACE, IQ_PLACE_HB);
  LOG_INF("Select RBW:%u, FS:%lu, comp:%lf\r\n", row->fftspan, (unsigned long)pre.IQ.sample_rate, row->comp);
  return pre;
}

fpga_pre_t fpga_kra3x::preview(const fpga_cfg_t* cfg) {
  if (cfg == nullptr) return fpga_pre_t();
  fpga_pre_t pre = plan_preview(*cfg);
  if (cfg->data_fmt == FPGA::RT) {
    // Required by the call but not used afterwards; the preview keeps only the bandwidth placed in
    // pre.RT.rt_rbw.
    uint32_t samples = 0;
    (void)get_RT_RBW(cfg->set.freq.stop - cfg->set.freq.start, cfg->rt_rbw_idx, cfg->rt_filter_type,
                     pre.RT.rt_rbw, samples);
  }
  return pre;
}
