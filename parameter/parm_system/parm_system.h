// The system parameter object: one per process, built on the "HardInit" thread once the FPGA device
// exists, never destroyed.
//
// Its construction is the start-up of the parameter model: the two measurement queues, the store of the
// persistent block, the instrument's identity (model, serial number, frequency range, trace length,
// versions, hardware address) from the FPGA device and the manufacturer's config.ini, the block loaded
// or defaulted and written back, the peripheral and network settings applied, the power-on behaviour,
// the active mode's parameter objects and the calibration data. Afterwards it is the hub reached through
// getInstance(): the live block, the mode's objects and the device limits.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "parameter/base/parm_base.h"
#include "parameter/param_storager/parm_app.h"

enum cal_t : int;
class CCalFile;
class cal_rf_board;
class param_storager;
class parm_freq;
class parm_ampt;
class parm_bw;
class parm_marker;
class parm_sweep;
class parm_trace;
class parm_tg;
class parm_trigger;
class parm_peak;
class parm_meas;

namespace Mode {
extern std::map<MODE, bool> state;
void init();
bool support(MODE mode);  // mode: one of the five modes
std::string name(MODE mode);
}  // namespace Mode

// What the identity steps take from the FPGA device: its attributes, its 12-byte identifier and the RF
// board the calibration data asks for its code.
struct parm_fpga_ident_t {
  FPGA::Attribute attr;
  uint8_t uuid[12] = {};
  const cal_rf_board* board = nullptr;
};
// Fills the record from the device; false when there is no device.
using parm_fpga_source_t = std::function<bool(parm_fpga_ident_t& ident)>;

class parm_system : public parm_base {
 public:
  // default_opt: 1 when started with "-e" (every mode's measurement defaults after loading). The
  // identity comes from the process's FPGA device unless another source was set.
  explicit parm_system(int default_opt);
  // On a store chosen by the caller (tests), which the object then owns; the identity comes only from
  // the source set, if any.
  parm_system(int default_opt, param_storager* store);
  // Only tests end the object: its mode objects and a staged state go with it; the block, the store and
  // the calibration data stay with the caller.
  virtual ~parm_system();

  static parm_system* getInstance();

  // Replaces the FPGA device the identity is read from; an empty function restores the process's one.
  static void set_fpga_source(parm_fpga_source_t source);
  static bool has_fpga_source();

  // The build stamp of this program ("Oct 23 2023 06:26:06" form): block header, "TIME" default and the
  // block check all use it.
  static const char* build_stamp();

  int parameter_init(int default_opt);
  // Sets up the network, backlight, display output and volume from the system settings (a copy taken
  // under the model's lock: the programs and devices are set up without it) and stores the volume found.
  void peripheral_init();
  void update_net_cfg(const parm_sys_t& sys);
  // A copy of the system settings, taken under the model's lock, under which remote commands, the screen
  // and the state save write and copy them.
  parm_sys_t sys_copy() const;

  static double get_max_freq();     // Hz, whole
  static double get_TG_max_freq();  // Hz, whole
  static unsigned get_max_pts();
  // How long one sweep is expected to take, in seconds: the sweep time, 1 s, and in SA mode with the
  // marker frequency counter on its gate time and 0.2 s more.
  double get_swt_interval() const;
  static bool is_TG_support();
  static bool is_RTSA_support();
  std::string get_default_SN() const;

  void update_str() override;

  // ---- the persistent block ------------------------------------------------------------------------
  // 0 when the stored block is usable; -14 (size, product, build) or -22 (mode) when not.
  [[nodiscard]] int stored_param_read();
  // Writes the bytes of the block that differ from the store's image, when the compared part differs.
  void stored_param_write(bool force);
  static void variable_check(parm_app_t* parm);

  // ---- defaults ------------------------------------------------------------------------------------
  void system_default_factory();
  void parameter_default_setup(parm_sys_t* sys);  // null: the block's
  void parameter_default_mode();  // of the stored mode
  void parameter_default_mode(MODE mode);
  void parameter_default_mode_all();
  void parameter_default_sa(param_SA_t* rec);
  void parameter_default_emi(param_EMI_t* rec);
  void parameter_default_ad(param_AD_t* rec);
  void parameter_default_vsa(param_VSA_t* rec);
  void parameter_default_rtsa(param_RTSA_t* rec);

  // ---- modes ---------------------------------------------------------------------------------------
  // Stores the mode and asks the GUI thread to rebuild the objects (event 4); the request takes the next
  // number of mode_asked.
  void mode_switch(MODE mode);
  // Asks the GUI thread to preset the record of mode and rebuild the objects; counted like mode_switch.
  void preset_mode(MODE mode);
  // Asks the GUI thread to restore the factory settings (event 128), which rebuilds the objects of SA;
  // counted like mode_switch. Any thread.
  void post_factory_default();
  // Counts a rebuild request whose state and event are posted (mode_asked).
  void rebuild_asked();
  // The start-up build: the GUI thread builds the stored mode's objects and window in its first event pass
  // (it posts that request itself). Counted like a mode request, and with a GUI thread that builds, so
  // that remote commands arriving before that pass wait for the build as after a mode change. Called once,
  // after the GUI thread started and before the remote services do.
  void startup_build_asked();
  // Called by the building thread at the end of its event pass: when none of rebuild_events is pending,
  // every request counted so far is built (covers a request counted after the builder read the count).
  void modes_settled(uint64_t rebuild_events);
  // Tears the current objects down and builds those of the mode; 0. Runs on the GUI thread.
  int parameter_init_mode(MODE mode);
  // The objects of the stored mode; they serve every mode request numbered up to the count read before the
  // mode, which mode_built then holds.
  int parameter_init_mode();
  void parameter_init_sa(param_SA_t* rec);
  void parameter_init_emi(param_EMI_t* rec);
  void parameter_init_ad(param_AD_t* rec);
  void parameter_init_vsa(param_VSA_t* rec);
  void parameter_init_rtsa(param_RTSA_t* rec);
  void parameter_deinit_mode();
  // Applies a staged state (load_param) to the live block; nothing without one.
  void load_reset();

  void set_remoteLock(bool locked);
  void set_touchLock(int new_state);  // negative: the opposite of the current lock
  void calStart(cal_t type);
  void verifyStart(cal_t type);
  void calStop();
  void Set_SpectrumAnalyzer_AutoTune();
  void Set_SpectrumAnalyzer_TG_Cal();

  // ---- state files ---------------------------------------------------------------------------------
  // A state file of the active mode (SA, EMI, AD; other modes write the header only), replacing a file of
  // the name whole: 0, -22 when the file cannot be created or its name is not a valid file name, -5 when
  // writing failed (a file of the name stays as it was).
  [[nodiscard]] static int save_state(const std::string& path);
  // What save_state writes, into an open stream: 0, -22 without a parameter block, -5 when a write failed.
  [[nodiscard]] static int write_state(FILE* fp);
  // The last part of path passes fs::name_valid, so the file stays in the folder the caller chose.
  static bool file_name_ok(const std::string& path);
  // Reads a state file into a staged copy of the block (load_param) and, with event, asks the GUI thread
  // to apply it (event 16). 0; -22, -12, -1 .. -4 (header), -5 (a key); positive for a file of a mode
  // without state keys. Nothing changes unless 0.
  [[nodiscard]] static int load_state(const std::string& path, bool event);
  // Asks the GUI thread to apply the staged state (event 16) and counts the rebuild that brings, as a mode
  // request is counted: remote commands after it wait for the objects it builds. Any thread.
  static void post_load_state();
  [[nodiscard]] static int save_basic_state(FILE* fp, const parm_app_t* block);
  // The position of the first key line, or -1 .. -4.
  [[nodiscard]] static int load_basic_state(const char* buff, size_t size, MODE& mode);
  [[nodiscard]] static int save_sa_state(FILE* fp, const param_SA_t* sa);
  [[nodiscard]] static int save_emi_state(FILE* fp, const param_EMI_t* emi);
  [[nodiscard]] static int save_ad_state(FILE* fp, const param_AD_t* ad);
  [[nodiscard]] static int load_sa_state(const char* buff, size_t size, param_SA_t* sa);
  [[nodiscard]] static int load_emi_state(const char* buff, size_t size, param_EMI_t* emi);
  [[nodiscard]] static int load_ad_state(const char* buff, size_t size, param_AD_t* ad);

  // ---- limit and correction files ------------------------------------------------------------------
  // Limit line idx of the active measurement object: 0 (or the last point's write result), -22.
  [[nodiscard]] static int save_limit(const std::string& path, uint8_t idx);
  // 0, -22 (slot, name or file), -9 (a key row or "DATA" missing; nothing changes).
  [[nodiscard]] static int load_limit(const std::string& path, uint8_t idx);
  [[nodiscard]] static int check_limit_file(const char* path);
  [[nodiscard]] static int save_corr(const std::string& path, uint8_t idx);
  [[nodiscard]] static int load_corr(const std::string& path, uint8_t idx);
  [[nodiscard]] static int check_corr_file(const char* path);

  parm_app_t* app_parm = nullptr;
  // The stored mode (app_parm's), which a remote mode switch writes from the dispatch thread at any time.
  MODE stored_mode() const { return __atomic_load_n(&app_parm->mode, __ATOMIC_ACQUIRE); }
  std::vector<parm_base*> parm_class_vec;
  std::atomic<parm_app_t*> load_param{nullptr};  // written by a loading thread, taken by the GUI thread
  CCalFile* pCal = nullptr;
  parm_freq* freq = nullptr;
  parm_ampt* ampt = nullptr;
  parm_bw* bw = nullptr;
  parm_marker* marker = nullptr;
  parm_sweep* sw = nullptr;
  parm_trace* trace = nullptr;
  parm_tg* tg = nullptr;
  parm_trigger* trigger = nullptr;
  parm_peak* peak = nullptr;
  parm_meas* meas = nullptr;
  MODE class_type = NUM;
  // Mode requests made and served (see mode_switch and parameter_init_mode()): remote commands after a
  // request wait until the objects it asked for are built. modes_built_by_gui: a GUI thread builds the
  // objects for the requests (set on its first event pass); without one nobody would, and nobody waits.
  std::atomic<uint64_t> mode_asked{0};
  std::atomic<uint64_t> mode_built{0};
  std::atomic<bool> modes_built_by_gui{false};
  // The number of the newest mode request whose objects are not built yet; 0 when every request so far
  // is served or no GUI thread builds them (nobody would, so there is nothing to wait for).
  [[nodiscard]] uint64_t modes_unbuilt() const;
  // Whether the objects of every mode request numbered up to asked are built.
  [[nodiscard]] bool modes_built(uint64_t asked) const;
  // Waits up to ms (0: looks once) until they are; whether they are.
  [[nodiscard]] bool await_modes_built(uint64_t asked, int ms) const;
  parm_app_t parm_in_stored{};
  param_storager* storager = nullptr;

 private:
  void construct(int default_opt);
  // Registers the listeners shared by the modes with frequency, amplitude, bandwidth, sweep and marker
  // objects; mrk_span, when given, joins the span list after the sweep and bandwidth listeners.
  void wire_common(parm_sync_func_t mrk_span);
  void identity_init();
  void power_on_apply();

  const cal_rf_board* board_ = nullptr;

  static std::atomic<parm_system*> pInstance;
};
