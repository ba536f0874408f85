#include "hardware/upgrade.h"

#include "hardware/fs_task.h"
#include "method/diag.h"
#include "method/disk_writer.h"
#include "method/fs.h"
#include "method/logger.h"
#include "method/misc.h"
#include "method/poweroff_mutex.h"
#include "method/sys_msg.h"
#include "ui/language/lg_pack.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The manufacturer's package-signing public key (raw Ed25519, 32 bytes). Packages are signed with the
// matching private key, which is kept off the instrument and out of the sources; a new key pair means a
// new value here and packages signed with it.
constexpr std::array<uint8_t, 32> builtin_public_key = {
    0x51, 0xb8, 0x93, 0x45, 0xfb, 0xfb, 0x8e, 0xc3, 0x72, 0x5c, 0x98, 0xcf, 0x80, 0x4b, 0x86, 0x23,
    0xc1, 0x49, 0x64, 0x9a, 0xd6, 0x08, 0x64, 0x95, 0xf9, 0xf1, 0xa1, 0x0e, 0xb9, 0xce, 0x96, 0x88};

constexpr const char* work_folder = "/run/media/mmcblk0p1/app_data";
constexpr const char* copy_name = "upgrade.upg";  // fixed: nothing of the package's own name is used
constexpr size_t sig_size = 64;
constexpr size_t max_line = 511;

std::mutex key_lock;
std::array<uint8_t, 32> public_key = builtin_public_key;

struct _upgrade_attr_t {
  std::mutex lock;  // guards running against a second create
  bool running = false;
  std::atomic<int> cpl_pct{0};
  std::string file, model, if_ver, rf_ver, md5;
  uint32_t sw_ver = fs::upgrade_sw_ver;
  std::atomic<bool> upgrade_ret{false};
};

_upgrade_attr_t& upgrade_attr() {
  static auto* attr = new _upgrade_attr_t;  // outlives the detached worker
  return *attr;
}

std::string log_text(size_t item) { return lg_get_log_str(item); }

// ---- verification ----

bool read_small_file(const std::string& path, std::vector<uint8_t>& data, size_t max) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  data.resize(max + 1);
  ssize_t n = read(fd, data.data(), data.size());
  close(fd);
  if (n < 0) return false;
  data.resize(size_t(n));
  return true;
}

bool digest_matches(const uint8_t* data, size_t size, const std::string& expected) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data, size, md, &len, EVP_md5(), nullptr) != 1 || len != 16) return false;
  char hex[33];
  for (unsigned i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return expected.size() == 32 && strncasecmp(hex, expected.c_str(), 32) == 0;
}

bool signature_matches(const uint8_t* data, size_t size, const std::vector<uint8_t>& sig) {
  if (sig.size() != sig_size) return false;
  std::array<uint8_t, 32> key;
  {
    std::lock_guard<std::mutex> guard(key_lock);
    key = public_key;
  }
  EVP_PKEY* pk = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = pk && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pk) == 1 &&
            EVP_DigestVerify(ctx, sig.data(), sig.size(), data, size) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pk);
  return ok;
}

// Checks the copy (mapped, so the bytes checked are the bytes that will run) against the digest and the
// signature.
bool copy_verified(const std::string& copy, const std::string& md5, const std::vector<uint8_t>& sig) {
  int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      const auto* data = static_cast<const uint8_t*>(map);
      ok = digest_matches(data, size_t(st.st_size), md5) && signature_matches(data, size_t(st.st_size), sig);
      munmap(map, size_t(st.st_size));
    }
  }
  close(fd);
  return ok;
}

// ---- the package's answers ----

// The output as the package's lines of at most 511 bytes, line ends dropped.
std::vector<std::string> output_lines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (size_t i = 0; i < line.size() || i == 0; i += max_line) lines.push_back(line.substr(i, max_line));
    start = end + 1;
  }
  return lines;
}

// Runs the copy with the arguments; its output lines, or false when it could not be started.
bool run_package(const std::string& copy, const std::vector<std::string>& args, std::vector<std::string>& lines) {
  std::vector<std::string> argv{copy};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  plat::run_opts_t opts;
  opts.out = &out;
  if (plat::run(argv, opts) < 0) return false;
  lines = output_lines(out);
  return true;
}

// The list after the line's first ":" up to the next ";", split at every space; empty when nothing
// stands between them (or nothing stands before the ":").
std::vector<std::string> parse_list(const std::string& line) {
  std::vector<std::string> list;
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return list;
  const size_t semi = line.find(';', colon + 1);
  const std::string text = line.substr(colon + 1, semi == std::string::npos ? std::string::npos : semi - colon - 1);
  misc::string_split(text, list, " ");
  return list;
}

enum { LIST_MODEL, LIST_IF, LIST_RF, LIST_SW, LIST_NUM };

bool read_lists(const std::vector<std::string>& lines, std::vector<std::string> (&lists)[LIST_NUM]) {
  static const char* const keywords[LIST_NUM] = {"model list", "IF list", "RF list", "software ver"};
  for (const std::string& line : lines)
    for (int k = 0; k < LIST_NUM; ++k)
      if (line.find(keywords[k]) != std::string::npos) lists[k] = parse_list(line);
  for (const auto& list : lists)
    if (list.empty()) return false;
  return true;
}

bool accepts_any(const std::string& entry) {
  return misc::str_suffix(entry, "All", false) || misc::str_suffix(entry, "FORCED", false);
}

// Walks the list: an "All" or "FORCED" entry, or one ending with the value, accepts.
bool list_accepts(const std::vector<std::string>& list, const std::string& value, const char* what) {
  for (const std::string& entry : list) {
    if (accepts_any(entry)) {
      LOG_INF("ignore %s\r\n", what);
      return true;
    }
    if (misc::str_suffix(entry, value, false)) return true;
  }
  return false;
}

std::string refusal(size_t item, const std::string& own, const std::vector<std::string>& list) {
  return log_text(item) + "(" + own + "/" + misc::string_merge(list, ",") + ")";
}

// The fit of the package to this instrument: empty when it fits, else the refusal text.
std::string check_fit(const _upgrade_attr_t& a, const std::vector<std::string> (&lists)[LIST_NUM]) {
  if (!list_accepts(lists[LIST_MODEL], a.model, "device model"))
    return refusal(LOG_UPGRADE_MODEL_MISMATCH, a.model, lists[LIST_MODEL]);
  if (!list_accepts(lists[LIST_IF], a.if_ver, "IF version"))
    return refusal(LOG_UPGRADE_IF_MISMATCH, a.if_ver, lists[LIST_IF]);
  if (!list_accepts(lists[LIST_RF], a.rf_ver, "RF version"))
    return refusal(LOG_UPGRADE_RF_MISMATCH, a.rf_ver, lists[LIST_RF]);
  const std::string& first = lists[LIST_SW].front();
  if (accepts_any(first)) {
    LOG_INF("ignore SW version\r\n");
    return "";
  }
  if (misc::Version::get_unsigned(first) > a.sw_ver) return "";
  return refusal(LOG_UPGRADE_SW_MISMATCH, misc::Version::get_string(a.sw_ver), lists[LIST_SW]);
}

[[noreturn]] void wait_for_the_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::atomic<void (*)()> after_reboot{&wait_for_the_end};

// Returns only when after_reboot does (tests), still holding the power-off mutex.
void restart() {
  // The files handed to the disk writer go to the card before the reboot (a few seconds at most).
  (void)fs::disk_drain(std::chrono::seconds(5));
  fs_sync_shell();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // A power-off already under way holds the mutex for good and wins.
  while (pthread_mutex_trylock(&misc::poweroff_mutex) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  plat::run({"/sbin/reboot"});
  after_reboot.load()();
}

// The steps up to the install; the error text, or empty when the package may install. hint: set when
// the user was already shown a hint (the error text then goes to the process log only).
std::string verify_and_check(_upgrade_attr_t& a, const std::string& copy, bool& hint) {
  if (fs::exist(copy)) fs::delete_file(copy);
  if (fs_copy_file(a.file, copy, nullptr) != 0) return log_text(LOG_UPGRADE_FAILD_CHECK);
  const std::string sig_path = fs::upgrade_sig_path(a.file);
  std::vector<uint8_t> sig;
  if (!read_small_file(sig_path, sig, sig_size)) {
    const lg_item_t& msg = lg_get_msg_item(MSG_MD5_NOEXIST);
    sys_msg_add_fmt(msg.name[0].c_str(), "\"%s\"\n%s", fs::get_file_name(sig_path).c_str(), msg.sub_name[0].c_str());
    hint = true;
    return log_text(LOG_UPGRADE_FAILD_CHECK);
  }
  if (!copy_verified(copy, a.md5, sig)) return log_text(LOG_UPGRADE_FAILD_CHECK);
  std::vector<std::string> lines;
  std::vector<std::string> lists[LIST_NUM];
  if (!run_package(copy, {"-MIRS"}, lines) || !read_lists(lines, lists)) return log_text(LOG_UPGRADE_FILE_INVALID);
  return check_fit(a, lists);
}

void upgrade_task_thread(_upgrade_attr_t* a) {
  a->cpl_pct = 0;
  const std::string copy = plat::path(work_folder) + "/" + copy_name;
  bool hint = false;
  std::string error = verify_and_check(*a, copy, hint);
  if (error.empty()) {
    error = log_text(LOG_UPGRADE_FILE_INVALID);
    std::vector<std::string> lines;
    if (run_package(copy, {"-p", "mpsoc"}, lines))
      for (const std::string& line : lines)
        if (line.find("Upgrade Complete") != std::string::npos) {
          Logger::sys_add(Logger::Inf, log_text(LOG_UPGRADE_SUC).c_str());
          fs::delete_file(copy);
          restart();
          // Only when a test's runner merely recorded the reboot: the task ends at 0 %, then the mutex goes.
          {
            std::lock_guard<std::mutex> guard(a->lock);
            a->running = false;
          }
          pthread_mutex_unlock(&misc::poweroff_mutex);
          return;
        }
  }
  if (fs::exist(copy)) fs::delete_file(copy);
  if (!error.empty()) {
    if (!hint) sys_msg_add("Error", error.c_str());
    Logger::sys_add(Logger::Err, error.c_str());
  }
  std::lock_guard<std::mutex> guard(a->lock);
  a->running = false;
  a->upgrade_ret = true;
  a->cpl_pct = 100;
}

}  // namespace

namespace fs {

std::string upgrade_sig_path(const std::string& file) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
  return folder + "/" + get_file_name_prefix(file) + ".sig";
}

std::atomic<int>* upgrade_task_create(const std::string& file, const std::string& model, const std::string& ifver,
                                      const std::string& rfver, const std::string& md5) {
  if (access(file.c_str(), X_OK) != 0 || is_dir(file)) return nullptr;
  _upgrade_attr_t& a = upgrade_attr();
  {
    std::lock_guard<std::mutex> guard(a.lock);
    if (a.running) return nullptr;
    a.running = true;
  }
  a.upgrade_ret = false;
  a.file = file;
  a.model = model;
  a.if_ver = ifver;
  a.rf_ver = rfver;
  a.md5 = md5;
  a.sw_ver = upgrade_sw_ver;
  a.cpl_pct = 0;
  std::thread(upgrade_task_thread, &a).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return &a.cpl_pct;
}

void upgrade_set_after_reboot(void (*wait)()) { after_reboot = wait != nullptr ? wait : &wait_for_the_end; }

void upgrade_set_public_key(const uint8_t* key) {
  std::lock_guard<std::mutex> guard(key_lock);
  if (key)
    std::copy(key, key + public_key.size(), public_key.begin());
  else
    public_key = builtin_public_key;
}

}  // namespace fs
