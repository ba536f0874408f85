/*
 * Keeps the state that parameter objects share across threads, plus the numeric rules for knob
 * steps and table lookups. Hardware changes are tracked by a flag, a time stamp and a sequence
 * number that move together under one mutex, while events and requested preset modes are atomic
 * bit masks that need no lock. Listener lists belong to the caller and get no locking here. The
 * step and lookup functions hold no state and work only on their arguments and constant tables.
 */
#include "parameter/base/parm_base.h"

#include <algorithm>
#include <cmath>

#include "method/ipc.h"

dev_state_t parm_base::dev_status;
run_state_t parm_base::run_state;
std::atomic<uint64_t> parm_base::param_event{0};
namespace {
std::atomic<uint32_t> preset_modes{0};
}  // namespace
// Not recursive: code that already holds it must not call the update-counter functions below,
// since each of them locks it again.
std::mutex parm_base::reset_mutex;
uint64_t parm_base::fpga_update_flag = 0;
uint64_t parm_base::fpga_update_time = 0;
uint64_t parm_base::fpga_update_seq = 0;
// -1 marks both ends as not open, because 0 would be a valid descriptor.
int parm_base::msg_fd[2] = {-1, -1};
void* parm_base::reset_mtd_param_addr = nullptr;
size_t parm_base::reset_mtd_param_size = 0;

void run_state_t::init() {
  MEAS_UNCAL = false;
  WAIT_TRIG = false;
  ADC_OVERLOAD = false;
  LO_UNLOCK = false;
  EXT_REF = false;
  ALIGNING = false;
}

// ---- hardware-update counter -----------------------------------------------------------------------

void parm_base::update_fpga() {
  std::lock_guard<std::mutex> lock(reset_mutex);
  fpga_update_time = tick_get_ms();
  fpga_update_flag++;
  fpga_update_seq++;
}

// With clear_time false the old stamp survives, and a nonzero stamp makes keep_update_pending
// leave the counter at 0.
void parm_base::clear_update(bool clear_time) {
  std::lock_guard<std::mutex> lock(reset_mutex);
  fpga_update_flag = 0;
  if (clear_time) fpga_update_time = 0;
}

bool parm_base::clear_update_upto(uint64_t seq) {
  std::lock_guard<std::mutex> lock(reset_mutex);
  // If the caller read 7 and update_fpga has since made it 8, nothing is cleared and the newer
  // change stays pending.
  if (fpga_update_seq != seq) return false;
  fpga_update_flag = 0;
  fpga_update_time = 0;
  return true;
}

void parm_base::keep_update_pending() {
  std::lock_guard<std::mutex> lock(reset_mutex);
  // Neither the sequence number nor the time moves, as this is no new change; a number read
  // earlier still matches in clear_update_upto.
  if (fpga_update_flag == 0 && fpga_update_time == 0) fpga_update_flag = 1;
}

uint64_t parm_base::get_update_seq() {
  std::lock_guard<std::mutex> lock(reset_mutex);
  return fpga_update_seq;
}

uint64_t parm_base::get_update_flag() {
  std::lock_guard<std::mutex> lock(reset_mutex);
  return fpga_update_flag;
}

uint64_t parm_base::get_update_time() {
  std::lock_guard<std::mutex> lock(reset_mutex);
  return fpga_update_time;
}

// ---- parameter events ------------------------------------------------------------------------------

void parm_base::event_add(uint64_t mask) { param_event.fetch_or(mask); }

// The atomic AND drops just the bits in mask, so a bit raised by another thread at the same moment
// is kept.
void parm_base::event_clear(uint64_t mask) { param_event.fetch_and(~mask); }

void parm_base::preset_request(unsigned mode) {
  // The modes before the event: the GUI thread that sees the event also sees its mode.
  if (mode < 32) preset_modes.fetch_or(1u << mode);
  // Raised even for a mode of 32 or more, which has no bit in the 32-bit mask and so is not
  // recorded.
  event_add(PARM_EVENT_MODE_PRESET);
}

// Reading and emptying are one atomic step: a mode added concurrently is either returned now or
// left for the next call.
uint32_t parm_base::preset_take() { return preset_modes.exchange(0); }

// Needs every bit of mask: with only 8 set, a mask of 10 fails here but passes event_has_any.
bool parm_base::event_has(uint64_t mask) { return (param_event.load() & mask) == mask; }

bool parm_base::event_has_any(uint64_t mask) { return (param_event.load() & mask) != 0; }

// ---- device status shortcuts -----------------------------------------------------------------------

std::string& parm_base::SN() { return dev_status.code_sn; }
std::string& parm_base::model() { return dev_status.model; }
std::string& parm_base::version() { return dev_status.if_sw_ver; }

// ---- listeners -------------------------------------------------------------------------------------

void parm_base::parm_sync_add(sync_vec_t& vec, parm_sync_func_t func, void* data) {
  // The function alone is the key, so adding it again with different data changes nothing and the
  // first data stays.
  for (const auto& s : vec)
    if (s.func == func) return;
  vec.push_back({func, data});
}

void parm_base::parm_sync_del(sync_vec_t& vec, parm_sync_func_t func) {
  vec.erase(std::remove_if(vec.begin(), vec.end(), [func](const parm_sync_t& s) { return s.func == func; }),
            vec.end());
}

void parm_base::parm_sync_clear(sync_vec_t& vec) { vec.clear(); }

// Since the pass runs over a copy, a listener removed during it is still called; its data must
// stay valid until the pass ends.
void parm_base::parm_sync_exec(sync_vec_t vec, double value) {
  for (const auto& s : vec)
    if (s.func) s.func(s.data, value);
}

// ---- knob steps ------------------------------------------------------------------------------------

namespace {

struct step_table_t {
  const int64_t* val;
  size_t num;
};

// Each table covers one decade, 100 to 1000, plus one entry on either side, so a step down from
// 100 or up from 1000 still finds a neighbour.
constexpr int64_t step_rule0[] = {30, 100, 300, 1000, 3000};
constexpr int64_t step_rule1[] = {50, 100, 200, 500, 1000, 2000};
constexpr int64_t step_rule2[] = {75, 100, 150, 200, 300, 500, 750, 1000, 1500};
constexpr step_table_t step_tables[] = {
    {step_rule0, sizeof(step_rule0) / sizeof(step_rule0[0])},
    {step_rule1, sizeof(step_rule1) / sizeof(step_rule1[0])},
    {step_rule2, sizeof(step_rule2) / sizeof(step_rule2[0])},
};

// val > 0 and finite
double step_positive(const step_table_t& tbl, bool add, double val) {
  // Scales val to three leading digits; 2500 gives div 10 and high 250. With rule 1 the search
  // stops at 500, so up returns 5000 and down returns 2000.
  double div = 1;
  if (val < 100) {
    while (val / div < 100) div /= 10;
  } else {
    while (val / div >= 1000) div *= 10;
  }
  const auto high = static_cast<int64_t>(std::round(val / div));  // 100 .. 1000

  size_t i = 1;
  while (i < tbl.num) {
    if (high < tbl.val[i]) break;
    if (high == tbl.val[i]) {
      // On an exact entry, up must move past it, while down relies on the decrement below: 200
      // goes to 500 or 100.
      if (add) i++;
      break;
    }
    i++;
  }
  if (!add) i--;
  return div * static_cast<double>(tbl.val[i]);
}

}  // namespace

double parm_base::var_step_rule(uint8_t rule, bool add, double val) {
  if (rule >= sizeof(step_tables) / sizeof(step_tables[0])) return val;
  // Infinity or NaN would reach the integer cast in step_positive as NaN, where the conversion is
  // undefined.
  if (!std::isfinite(val)) return val;
  if (val == 0) return add ? 1 : 0;
  // A negative value (a time reference before the trigger) steps by its magnitude, mirrored, so that
  // raising it moves it toward zero.
  if (val < 0) return -step_positive(step_tables[rule], !add, -val);
  return step_positive(step_tables[rule], add, val);
}

// ---- table lookups ---------------------------------------------------------------------------------

namespace {
constexpr double lookup_eps = 1e-7;
}

double parm_base::var_choice_closest(double val, const double* arr, size_t size) {
  if (!arr || size == 0) return val;
  // NaN fails every comparison, so without this it would fall through to the last element.
  if (std::isnan(val)) return arr[0];
  if (val < arr[0]) return arr[0];
  if (val > arr[size - 1]) return arr[size - 1];
  for (size_t i = 0; i < size; i++) {
    if (std::fabs(arr[i] - val) <= lookup_eps) return arr[i];
    if (i + 1 < size && arr[i] < val && val < arr[i + 1]) {
      // A tie goes to the upper neighbour: 1.5 between 1 and 2 gives 2.
      return (val - arr[i] < arr[i + 1] - val) ? arr[i] : arr[i + 1];
    }
  }
  return arr[size - 1];
}

double parm_base::var_find_pos(double val, const double* arr, size_t size) {
  if (!arr || size == 0) return -1;
  if (std::isnan(val)) return 0;
  if (std::fabs(val - arr[0]) <= lookup_eps) return 0;
  if (val - arr[0] < 0.1) return -1;
  if (val - arr[size - 1] > 0.1) return static_cast<double>(size);
  for (size_t i = 0; i < size; i++) {
    if (std::fabs(arr[i] - val) <= lookup_eps) return static_cast<double>(i);
    // Between two entries the position is interpolated: 25 in {10, 20, 40} gives 1 + 5/20 = 1.25.
    if (i + 1 < size && arr[i] < val && val < arr[i + 1])
      return static_cast<double>(i) + (val - arr[i]) / (arr[i + 1] - arr[i]);
  }
  // Just above the last element, closer than the table's tolerance: count it as the last.
  return static_cast<double>(size - 1);
}
