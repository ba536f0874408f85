/*
 * Brings up the instrument's settings and keeps them in step with the store. Construction reads
 * the device identity, allocates the live block app_parm, fills it from the store or with factory
 * defaults, checks it, applies the power-on choice, sets up the peripherals and builds the objects
 * of the stored mode. The program changes app_parm, while parm_in_stored is the image of what the
 * store holds; the write-back compares the two to decide whether to write. Remote commands and the
 * screen share app_parm, so sys_copy, the write-back and the factory reset take the model's lock.
 */
#include "parameter/parm_system/parm_system.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "hardware/cal_file.h"
#include "hardware/dev_net.h"
#include "hardware/dev_platform.h"
#include "hardware/dev_snd.h"
#include "method/diag.h"
#include "method/fs.h"
#include "method/logger.h"
#include "method/misc.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/param_storager/param_storager.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/language/lg_pack.h"
#include "platform/platform.h"

std::atomic<parm_system*> parm_system::pInstance{nullptr};

namespace {

const char* const k_eeprom = "/sys/bus/i2c/devices/0-0050/eeprom";
const char* const k_manufacturer = "/run/media/mmcblk0p1/manufacturer";
const char* const k_app_data = "/run/media/mmcblk0p1/app_data";
const char* const k_user_disk = "/run/media/mmcblk0p4";
const char* const k_reduced_model = "KRA2615E";
constexpr uint32_t k_sw_version = 0x01030022;
constexpr double k_freq_headroom = 10000000.0;  // Hz above the configured bandwidth

std::mutex g_source_lock;
parm_fpga_source_t g_fpga_source;

std::string dotted(struct in_addr a) {
  char buf[INET_ADDRSTRLEN] = "0.0.0.0";
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

void set_dotted(struct in_addr& a, const char* text) { inet_pton(AF_INET, text, &a); }

// Copies text into a fixed field, cut to leave room for the terminator; the rest is zero.
template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
  // The block is compared byte by byte, so no remains of a longer old text may stay behind the new
  // one. A 20-character text in the 16-byte product field keeps its first 15 characters.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

// ---- mode table ------------------------------------------------------------------------------------

namespace Mode {

std::map<MODE, bool> state;

void init() {
  for (MODE m : {SA, EMI, AD, VSA, RTSA}) state[m] = true;
  // Reads dev_status, so identity_init calls this only after the device attributes have been
  // filled in.
  state[RTSA] = parm_system::is_RTSA_support();
}

bool support(MODE mode) {
  // Looks the mode up without inserting it; a mode not in the table, as before init, counts as
  // unsupported.
  auto it = state.find(mode);
  return it != state.end() && it->second;
}

std::string name(MODE mode) {
  // Stored state and EMI files carry these texts and are matched back by index, so the order stays.
  static const char* const names[] = {"Spectrum Analyzer", "Vector Signal Analyzer", "EMI", "Analog Demod",
                                      "Real Time Signal Analyzer", "Invalid"};
  if (mode > 4) {
    LOG_INF("Mode Argument invalid <%d>\r\n", static_cast<int>(mode));
    return names[5];
  }
  return names[mode];
}

}  // namespace Mode

// ---- construction ------------------------------------------------------------------------------------

parm_system::parm_system(int default_opt, param_storager* store) {
  // Published before construct runs, so code reached from there finds this object through
  // getInstance, although app_parm is allocated only later.
  pInstance = this;
  msg_queue_init();
  msg_queue_clear();
  storager = store ? store : new param_storager(k_eeprom);
  construct(default_opt);
}

parm_system::~parm_system() {
  if (class_type <= RTSA) parameter_deinit_mode();
  std::free(load_param.exchange(nullptr));
  // Clears pInstance only if it still points here; an object built later, which has put itself
  // there, stays published.
  parm_system* self = this;
  pInstance.compare_exchange_strong(self, nullptr);
}

void parm_system::construct(int default_opt) {
  // Must come before the calibration file is opened: it sets the serial number and board_ that
  // CCalFile is given.
  parameter_init(default_opt);
  std::string cal = plat::path(k_manufacturer) + "/calfile.cal";
  pCal = new CCalFile(dev_status.code_sn.c_str(), cal.c_str(), board_);
}

parm_system* parm_system::getInstance() { return pInstance; }

void parm_system::set_fpga_source(parm_fpga_source_t source) {
  std::lock_guard<std::mutex> g(g_source_lock);
  g_fpga_source = std::move(source);
}

bool parm_system::has_fpga_source() {
  std::lock_guard<std::mutex> g(g_source_lock);
  return static_cast<bool>(g_fpga_source);
}

const char* parm_system::build_stamp() {
  static const char stamp[] = __DATE__ " " __TIME__;
  return stamp;
}

// ---- identity ----------------------------------------------------------------------------------------

void parm_system::identity_init() {
  dev_state_t& st = dev_status;
  parm_fpga_source_t source;
  {
    std::lock_guard<std::mutex> g(g_source_lock);
    // The source is copied under the lock and called outside it, so a slow source does not block
    // set_fpga_source.
    source = g_fpga_source;
  }
  parm_fpga_ident_t ident;
  if (source && source(ident)) {
    st.plat = ident.attr;
    board_ = ident.board;
    std::memcpy(st.uuid, ident.uuid, sizeof st.uuid);
    std::string s;
    char hex[4];
    for (size_t i = 0; i < sizeof st.uuid; ++i) {
      std::snprintf(hex, sizeof hex, "%02X", st.uuid[i]);
      if (i) s += "-";
      s += hex;
    }
    st.uuid_str = s;
  }

  std::string cfg = plat::path(k_manufacturer) + "/config.ini";
  if (!file_exist(cfg.c_str())) LOG_WAR("system config file(\"%s\") not exist\r\n", cfg.c_str());
  st.time = misc::file_keyPait_read(cfg, "TIME", build_stamp());
  st.code_sn = misc::file_keyPait_read(cfg, "SN", "");
  st.model = misc::file_keyPait_read(cfg, "DEV_NAME", "KRAxxxx");
  st.remote_lock = false;
  st.touch_lock = false;
  st.cal_flage = false;
  st.max_pts = st.model == k_reduced_model ? 1001 : 40001;

  double limit = std::strtod(misc::file_keyPait_read(cfg, "BANDWIDTH", "-1").c_str(), nullptr);
  // Written as a negation so that NaN is caught along with zero and negative values. Without a
  // usable BANDWIDTH entry the device's own limit applies; with one, the lower of the two wins, so
  // the file can narrow the range but never widen it.
  if (!(limit > 0)) limit = st.plat.RF_freq_max;
  st.plat.RF_freq_max = std::min(limit, st.plat.RF_freq_max);
  if (!(st.plat.RF_freq_max > 0)) {
    LOG_ERR("Device Max Freq Err (%lf), Abort.\r\n", st.plat.RF_freq_max);
    std::exit(-22);
  }
  // The TG limit is cut before the headroom is added, so it gets none. With BANDWIDTH 1.5e9 on a
  // 3e9 device, RF ends at 1.51e9 and TG at 1.5e9 at most.
  st.plat.TG_freq_max = std::min(st.plat.TG_freq_max, st.plat.RF_freq_max);
  st.plat.RF_freq_max += k_freq_headroom;

  st.SW_ver.set(k_sw_version);
  st.if_sw_ver = st.SW_ver.get_string();
  st.if_hw_ver = st.plat.IF_HW.get_string();
  st.rf_hw_ver = st.plat.RF_HW.get_string();
  st.if_lgc_ver = st.plat.IF_LG.get_string();
  st.rf_lgc_ver = st.plat.RF_LG.get_string();

  // The flag is taken before the substitute is filled in; afterwards an empty configured number
  // could no longer be told from a real one.
  st.dft_sn = st.code_sn.empty();
  if (st.dft_sn) st.code_sn = get_default_SN();
  Mode::init();
}

std::string parm_system::get_default_SN() const {
  uint64_t v = 0;
  // Takes the first eight identifier bytes as a little-endian number: 01 02 followed by six zero
  // bytes gives 0x0201, hence "513".
  for (int i = 7; i >= 0; --i) v = (v << 8) | dev_status.uuid[i];
  return std::to_string(v);
}

// ---- start-up --------------------------------------------------------------------------------------------

int parm_system::parameter_init(int default_opt) {
  identity_init();

  app_parm = static_cast<parm_app_t*>(std::calloc(1, sizeof(parm_app_t)));
  if (!app_parm) {
    LOG_ERR("malloc memory for application paramter error\r\n");
    std::exit(-12);
  }
  // The reason for a refusal does not matter here: a short read, another model, another build or
  // an invalid mode all lead to a full factory reset.
  if (stored_param_read() != 0) {
    LOG_WAR("Get eeprom Param Faild, Reset all parameters\r\n");
    system_default_factory();
  }
  // Runs before anything uses the settings. The write that follows costs nothing when the block
  // was read intact and needed no correction, since it then equals the image.
  variable_check(app_parm);
  stored_param_write(true);

  if (dev_status.model == k_reduced_model) app_parm->sys.language = 0;
  (void)lg_select(app_parm->sys.language);

  power_on_apply();
  // Resets the measurement settings only; network, language and the other system settings stay as
  // loaded.
  if (default_opt == 1) {
    parameter_default_mode_all();
    LOG_INF("startup with default meas parameter, startup option\r\n");
  }
  peripheral_init();
  return parameter_init_mode(stored_mode());
}

// Leaves the mode and measurement settings as the power-on choice wants them: 0 resets them, 1
// keeps what was loaded, 2 loads the preset file and falls back to defaults if that fails.
// variable_check has already limited the choice to these values.
void parm_system::power_on_apply() {
  parm_sys_t& sys = app_parm->sys;
  if (sys.power_on == 0) {
    LOG_INF("startup with default parameter\r\n");
    parameter_default_mode_all();
    return;
  }
  if (sys.power_on != 2) {
    LOG_INF("startup with last meas parameter\r\n");
    return;
  }
  std::string name(sys.preset_file, strnlen(sys.preset_file, sizeof sys.preset_file));
  LOG_INF("startup with user preset file: %s\r\n", name.c_str());
  std::string path = plat::path(k_user_disk) + "/" + dev_status.model + "/state" + "/" + name;
  // Stays -17 when the name is empty or the file is absent; an invalid name gives -22, and
  // otherwise load_state decides.
  int ret = -17;
  // The name comes from a state file or a remote client: it must name a file of the state folder.
  if (name.empty())
    ret = -17;
  else if (fs::name_valid(name.c_str()) != 0)
    ret = -22;
  else if (file_exist(path.c_str()))
    ret = load_state(path, false);
  if (ret == 0) {
    load_reset();
    Logger::sys_add(Logger::Inf, lg_get_log_str(LOG_LOAD_SUC));
    LOG_INF("preset file load succeed\r\n");
    return;
  }
  Logger::sys_add_fmt(Logger::Err, "%s(%d)", lg_get_log_str(LOG_LOAD_FAILD), ret);
  LOG_WAR("preset file load faild(%d), clear file name, use default\r\n", ret);
  // Only the name is cleared, power_on is left alone. If it is still 2 at the next start, the
  // empty name leads straight to the defaults again.
  std::memset(sys.preset_file, 0, sizeof sys.preset_file);
  parameter_default_mode_all();
}

parm_sys_t parm_system::sys_copy() const {
  std::lock_guard model(parm_model_lock());
  return app_parm->sys;
}

void parm_system::peripheral_init() {
  // Remote commands write the settings under the model's lock; the network set-up waits for programs,
  // which nothing may do while holding it.
  parm_sys_t sys;
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    sys = app_parm->sys;
  }
  update_net_cfg(sys);
  (void)dev::backlight_set(sys.bl_lvl);
  (void)dev::hdmi_output_set(sys.hdmi);
  (void)dev::snd::set_volume(sys.snd_vol);
  // The level is read back so that the live block holds what the sound device reports, not merely
  // what was asked for.
  int vol = 0;
  (void)dev::snd::get_volume(vol);
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  app_parm->sys.snd_vol = static_cast<uint8_t>(vol);
}

// Works on the caller's copy, so no lock is held while the network tools run. The adapter is down
// while its hardware address changes and up while the addresses are set; net_adpt then decides its
// final state, and DHCP is touched only if it stays up.
void parm_system::update_net_cfg(const parm_sys_t& sys) {
  const uint8_t* id = dev_status.uuid;
  (void)dev_net::adapter_set(false, "");
  uint8_t b[6];
  // Folds twelve identifier bytes into six, so the address is the same at every start. Sums wrap
  // at 256: 0xF0 + 0x23 is 0x113 and is kept as 0x13, which as the first byte becomes 0x12 below.
  for (int i = 0; i < 6; ++i) b[i] = static_cast<uint8_t>(id[i] + id[i + 6]);
  b[0] &= 0xFE;  // a unicast address
  char mac[32];
  std::snprintf(mac, sizeof mac, "%x:%x:%x:%x:%x:%x", b[0], b[1], b[2], b[3], b[4], b[5]);
  (void)dev_net::hwaddr_set(mac, "");
  (void)dev_net::adapter_set(true, "");
  (void)dev_net::ifaddr_set(dotted(sys.net_ipv4), "");
  (void)dev_net::netmask_set(dotted(sys.net_mask), "");
  (void)dev_net::gateway_set(dotted(sys.net_gate), "");
  (void)dev_net::adapter_set(sys.net_adpt, "");
  if (sys.net_adpt) (void)dev_net::dhcp_enable(sys.net_dhcp, "");
}

// ---- limits ----------------------------------------------------------------------------------------------

double parm_system::get_max_freq() {
  parm_system* self = pInstance;
  const FPGA::Attribute& plat = dev_status.plat;
  // The lower TG limit applies only in SA mode with its switch byte set. The null tests matter
  // because this is static and may be called before the object or its block exists.
  bool tg_on = self && self->app_parm && self->stored_mode() == SA &&
               self->app_parm->parm_SA.bytes[k_sa_tg_sw_offset] != 0;
  return std::round(tg_on ? plat.TG_freq_max : plat.RF_freq_max);
}

double parm_system::get_TG_max_freq() { return std::round(dev_status.plat.TG_freq_max); }

unsigned parm_system::get_max_pts() { return dev_status.max_pts; }

double parm_system::get_swt_interval() const {
  // For a sweep time of 0.5 the result is 1.5; in SA mode with the count switch on and a gate of
  // 0.1 it is 1.8.
  double t = parm_sweep::get_swt() + 1.0;
  // The switches are read as bytes: a stored flag may hold any value until the SA objects check it.
  if (!app_parm || stored_mode() != SA || !app_parm->parm_SA.bytes[k_sa_count_sw_offset]) return t;
  return t + rec(app_parm->parm_SA).marker.count_gate + 0.2;
}

bool parm_system::is_TG_support() { return dev_status.plat.TG_support; }

bool parm_system::is_RTSA_support() { return dev_status.plat.RT_support; }

void parm_system::update_str() {
  for (parm_base* obj : parm_class_vec) {
    if (!obj) continue;
    obj->variables_init();
    obj->update_str();
    update_fpga();
  }
  // Also covers an empty object list, for which the loop never reaches update_fpga.
  update_fpga();
}

// ---- the persistent block ----------------------------------------------------------------------------

int parm_system::stored_param_read() {
  auto* block = reinterpret_cast<uint8_t*>(app_parm);
  int count = storager->load(block, sizeof(parm_app_t));
  // Taken before the checks and before any default or correction touches app_parm, so that later
  // differences show up against what was read. After a failed read, the bytes not filled are the
  // zeros from calloc.
  std::memcpy(&parm_in_stored, block, sizeof(parm_app_t));
  if (count != static_cast<int>(sizeof(parm_app_t))) {
    LOG_ERR("Param Size Not Matching, %d != %d\r\n", count, static_cast<int>(sizeof(parm_app_t)));
    return -14;
  }
  const parm_info_t& info = app_parm->info;
  const std::string& model = dev_status.model;
  // At most 15 characters are compared, because put_text keeps the 16th byte of the field for the
  // terminator.
  size_t n = std::min<size_t>(model.size(), 15);
  if (std::strncmp(info.product, model.c_str(), n) != 0) {
    LOG_ERR("Product Mode Not Matching, %.16s != %s\r\n", info.product, model.c_str());
    return -14;
  }
  // The layout may differ between builds, so a block written under another stamp is refused and
  // the program starts from factory defaults.
  if (std::strncmp(info.buildtime, build_stamp(), sizeof info.buildtime) != 0) {
    LOG_ERR("Program Build Time Not Matching, %.32s != %s\r\n", info.buildtime, build_stamp());
    return -14;
  }
  if (app_parm->mode > 4) {
    LOG_ERR("Current Mode Invalid, %d\r\n", static_cast<int>(app_parm->mode));
    return -22;
  }
  return 0;
}

void parm_system::stored_param_write(bool force) {
  auto* image = reinterpret_cast<uint8_t*>(&parm_in_stored);
  std::vector<uint8_t> copy;
  {
    // Remote setters and the screen write the block under the model's lock: it is compared and copied
    // under it, and the copy is written to the store without it.
    std::lock_guard model(parm_model_lock());
    // Unless power_on is 1, measurement settings need not survive, so a change in them alone
    // causes no write. Once one of the first 156 bytes differs, however, the whole 5120-byte block
    // is copied and saved.
    const size_t len = app_parm->sys.power_on == 1 ? sizeof(parm_app_t) : k_parm_sys_cmp_size;
    const auto* live = reinterpret_cast<const uint8_t*>(app_parm);
    // Applies to forced writes too: force chooses how the block is written, not whether.
    if (std::memcmp(image, live, len) == 0) return;
    copy.assign(live, live + sizeof(parm_app_t));
  }
  (void)storager->save(image, copy.data(), sizeof(parm_app_t), force);
}

// Checks the mode and system settings only, not the measurement records. A value out of range is
// replaced by a default, not clamped: a backlight level of 250 becomes 90, not 100.
void parm_system::variable_check(parm_app_t* parm) {
  parm_sys_t& s = parm->sys;
  if (parm->mode > 4) parm->mode = SA;
  if (s.bl_lvl > 100) s.bl_lvl = 90;
  if (s.snd_vol > 100) s.snd_vol = 50;
  if (s.power_on > 2) s.power_on = 0;
  if (s.language > 2) s.language = 0;
  if (s.pic_fmt > 2) s.pic_fmt = 0;
  // A stored flag byte may hold any value; reading it as bool would be undefined.
  for (size_t off : {offsetof(parm_sys_t, net_adpt), offsetof(parm_sys_t, net_dhcp), offsetof(parm_sys_t, hdmi),
                     offsetof(parm_sys_t, clock_fmt_24h), offsetof(parm_sys_t, pic_invert),
                     offsetof(parm_sys_t, power_off_confirm)}) {
    uint8_t* b = reinterpret_cast<uint8_t*>(&s) + off;
    if (*b) *b = 1;
  }
  // Guarantees an end for readers that treat the name as a C string, even if all 64 stored bytes
  // were non-zero.
  s.preset_file[sizeof s.preset_file - 1] = 0;
  // Each address is judged on its own, so a bad gateway does not reset a good IP address or mask.
  if (dev_net::addr_check(dotted(s.net_ipv4)) != 0) set_dotted(s.net_ipv4, "192.168.20.117");
  if (dev_net::addr_check(dotted(s.net_mask)) != 0) set_dotted(s.net_mask, "255.255.255.0");
  if (dev_net::addr_check(dotted(s.net_gate)) != 0) set_dotted(s.net_gate, "192.168.20.1");
}

// ---- defaults ----------------------------------------------------------------------------------------------

void parm_system::system_default_factory() {
  // Every setting is cleared, under the lock remote commands write them under (as a preset's defaults).
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  // All but the mode, which the dispatch thread reads without that lock: it keeps its value until
  // parameter_default_mode_all stores the new one whole.
  auto* block = reinterpret_cast<uint8_t*>(app_parm);
  // The mode is the single byte at offset 160, so bytes 0 to 159 and 161 to 5119 are cleared,
  // padding included.
  constexpr size_t mode_at = offsetof(parm_app_t, mode), mode_end = mode_at + sizeof(parm_app_t::mode);
  std::memset(block, 0, mode_at);
  std::memset(block + mode_end, 0, sizeof(parm_app_t) - mode_end);
  put_text(app_parm->info.product, dev_status.model);
  put_text(app_parm->info.buildtime, build_stamp());
  parameter_default_setup(&app_parm->sys);
  parameter_default_mode_all();
}

// A null argument means the live block. The lock is not taken here; system_default_factory already
// holds it when calling.
void parm_system::parameter_default_setup(parm_sys_t* sys) {
  parm_sys_t& s = sys ? *sys : app_parm->sys;
  s.net_adpt = true;
  s.net_dhcp = false;
  set_dotted(s.net_ipv4, "192.168.20.117");
  set_dotted(s.net_mask, "255.255.255.0");
  set_dotted(s.net_gate, "192.168.20.1");
  s.language = 0;
  s.snd_vol = 50;
  s.bl_lvl = 90;
  s.hdmi = true;
  s.clock_fmt_24h = true;
  s.pic_invert = false;
  s.power_on = 0;
  s.power_off_confirm = 0;
  s.pic_fmt = 0;
  std::memset(s.preset_file, 0, sizeof s.preset_file);
  // A factory default also resets the web login.
  (void)fs::delete_file(plat::path(k_app_data) + "/web_passwd.csv");
}

void parm_system::parameter_default_mode() { parameter_default_mode(stored_mode()); }

// Resets one mode's record without switching to that mode.
void parm_system::parameter_default_mode(MODE mode) {
  switch (mode) {
    case SA: parameter_default_sa(&app_parm->parm_SA); break;
    case EMI: parameter_default_emi(&app_parm->parm_EMI); break;
    case AD: parameter_default_ad(&app_parm->parm_AD); break;
    case VSA: parameter_default_vsa(&app_parm->VSA); break;
    case RTSA: parameter_default_rtsa(&app_parm->parm_RTSA); break;
    default: LOG_ERR("Invalid Mode Argument <%d>\r\n", static_cast<int>(mode)); break;
  }
}

// Selects SA and resets all five records, but leaves the header and system settings alone, so it
// can also serve a start with valid stored settings.
void parm_system::parameter_default_mode_all() {
  // The SCPI dispatch thread reads the mode meanwhile (":INSTrument?", its command table).
  __atomic_store_n(&app_parm->mode, SA, __ATOMIC_RELEASE);
  parameter_default_sa(&app_parm->parm_SA);
  parameter_default_vsa(&app_parm->VSA);
  parameter_default_ad(&app_parm->parm_AD);
  parameter_default_emi(&app_parm->parm_EMI);
  parameter_default_rtsa(&app_parm->parm_RTSA);
}
