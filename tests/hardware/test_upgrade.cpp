// Firmware upgrade with test packages signed by a key pair made here: what is verified before anything
// of a package runs, what its answers must say, and the restart. The host never runs a package: its
// output is scripted through the runner stand-in, which also records what would have run.
#include "hardware/upgrade.h"

#include "method/logger.h"
#include "method/poweroff_mutex.h"
#include "method/sys_msg.h"
#include "platform/platform.h"
#include "tests/method/fs_test_dir.h"
#include "tests/wait_until.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace test_upgrade {
namespace {

namespace stdfs = std::filesystem;
using argv_t = std::vector<std::string>;

// An Ed25519 key pair of the test.
class test_key {
 public:
  // Generates the pair into key_ and copies the raw public half to pub_, the form that
  // upgrade_set_public_key is given. len goes in as the buffer's size, the 32 bytes of an Ed25519
  // public key.
  test_key() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
    size_t len = pub_.size();
    EVP_PKEY_get_raw_public_key(key_, pub_.data(), &len);
  }
  ~test_key() { EVP_PKEY_free(key_); }
  const uint8_t* public_key() const { return pub_.data(); }
  // Ed25519 does its own hashing and signs the whole message in one call, hence the null digest
  // argument and the lack of an update step. A signature is 64 bytes, so the string is sized
  // before the call.
  std::string sign(const std::string& data) const {
    std::string sig(64, '\0');
    size_t len = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(&sig[0]), &len,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }

 private:
  EVP_PKEY* key_ = nullptr;
  std::array<uint8_t, 32> pub_{};
};

std::string md5_hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
  // Room for 32 digits and the terminator. Each snprintf writes two digits and a NUL that the next
  // one overwrites; the last starts at offset 30 and leaves its NUL in hex[32].
  char hex[33];
  for (unsigned i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return hex;
}

// Suits the instrument that run_to_end describes: KRA3036, IF-1.0 and RF-A are each in their list,
// and V1.03.0035 is above the V1.03.0034 that the refusal texts give as the current version.
const char* const good_mirs =
    "model list:KRA3036 KRA3084;\n"
    "IF list:IF-1.0 IF-2.0;\n"
    "RF list:RF-A RF-B;\n"
    "software ver:V1.03.0035;\n";

class Upgrade : public testing::Test {
 protected:
  void SetUp() override {
    Logger::sys_init();
    Logger::sys_clean();
    sys_msg_init();
    sys_msg_clean();
    // The root has to be set before plat::path is used on the next line, or the directory would
    // not be created under the temporary one.
    plat::set_root(tmp_.root());
    stdfs::create_directories(plat::path("/run/media/mmcblk0p1/app_data"));
    fs::upgrade_set_public_key(key_.public_key());
    plat::set_runner([this](const argv_t& argv, const plat::run_opts_t& opts) {
      // The upgrade's worker gets here while the test thread may be reading runs_, so both sides
      // take lock_.
      std::lock_guard<std::mutex> g(lock_);
      runs_.push_back(argv);
      // The reboot command has no argument and therefore gets no output. "-MIRS" is answered with
      // the compatibility lists, any other argument with the install text. The status is 0 in each
      // case, so a refusal in these tests comes from the text and not from the exit code.
      if (opts.out && argv.size() > 1) *opts.out = argv[1] == "-MIRS" ? mirs_ : install_;
      return 0;
    });
  }
  void TearDown() override {
    // The runner holds a pointer to this fixture, so it is replaced before the fixture is
    // destroyed.
    plat::set_runner({});
    fs::upgrade_set_public_key(nullptr);
    sys_msg_clean();
  }

  // A package on a USB stick, signed by `signer` (none: unsigned), with its digest file.
  std::string package(const std::string& name = "krax.v2.upg", const test_key* signer = nullptr,
                      const std::string& body = "#!/bin/sh\n# firmware image\n") {
    const std::string path = tmp_.file("usb/" + name, body);
    chmod(path.c_str(), 0755);
    // The signature is named after the part before the first dot: krax.v2.upg goes with krax.sig,
    // not krax.v2.sig.
    const std::string prefix = name.substr(0, name.find('.'));
    if (signer) tmp_.file("usb/" + prefix + ".sig", signer->sign(body));
    // Set for unsigned packages too, so that a missing signature is the only thing wrong with
    // them.
    digest_ = md5_hex(body);
    return path;
  }
  void script(const std::string& mirs, const std::string& install) {
    std::lock_guard<std::mutex> g(lock_);
    mirs_ = mirs;
    install_ = install;
  }
  // Runs the task to its end; the "Error" pop-up's text ("" when none).
  std::string run_to_end(const std::string& pkg, const std::string& md5) {
    std::atomic<int>* pct = fs::upgrade_task_create(pkg, "KRA3036", "IF-1.0", "RF-A", md5);
    if (!pct) return "not started";
    // 100 marks a task that ended without a restart. A successful upgrade leaves the value at 0,
    // so this helper is only for packages that are refused or whose install fails.
    if (!test_wait::until([pct] { return pct->load() == 100; }, 20000)) return "not ended";
    msg_t* m = sys_msg_get_latest();
    if (!m) return "";
    std::string text = std::string(m->title) + ": " + m->cont;
    // Removed so that the next run in the same test does not pick up this pop-up.
    sys_msg_del(m);
    return text;
  }
  std::vector<argv_t> package_runs() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<argv_t> out;
    for (const argv_t& a : runs_)
      if (a[0] == copy_path()) out.push_back(a);
    return out;
  }
  static std::string copy_path() { return plat::path("/run/media/mmcblk0p1/app_data") + "/upgrade.upg"; }

  fs_test_dir tmp_;
  test_key key_;
  std::mutex lock_;
  std::vector<argv_t> runs_;
  std::string mirs_ = good_mirs;
  std::string install_ = "Installing\nUpgrade Complete\n";
  std::string digest_;
};

TEST_F(Upgrade, MissingOrNotExecutablePackageStartsNothing) {
  EXPECT_EQ(fs::upgrade_task_create(tmp_.at("usb/none.upg"), "KRA3036", "IF-1.0", "RF-A", ""), nullptr);
  const std::string pkg = package("plain.upg", &key_);
  // package() makes its file executable, so the bit is taken away again; the signature and digest
  // remain good.
  chmod(pkg.c_str(), 0644);
  EXPECT_EQ(fs::upgrade_task_create(pkg, "KRA3036", "IF-1.0", "RF-A", digest_), nullptr);
}

// Nothing of a package that fails verification ever runs, and its copy is gone.
TEST_F(Upgrade, UnverifiedPackagesNeverRun) {
  test_key other;
  struct {
    const char* what;
    std::function<std::string()> make;  // the package path; digest_ is set
    std::string popup;
  } rows[] = {
      {"unsigned", [&] { return package("u.upg"); },
       "Invalid Operation: \"u.sig\"\nThe verification file does not exist"},
      {"wrong key", [&] { return package("w.upg", &other); }, "Error: Upgrade file verification error"},
      {"changed after signing",
       [&] {
         std::string p = package("c.upg", &key_);
         tmp_.file("usb/c.upg", "#!/bin/sh\n# firmware image, patched\n");
         // The digest is made to match the changed content, which leaves the signature as the only
         // check that can refuse the package.
         digest_ = md5_hex("#!/bin/sh\n# firmware image, patched\n");
         return p;
       },
       "Error: Upgrade file verification error"},
      {"wrong digest", [&] { std::string p = package("OK.upg", &key_); digest_ = std::string(32, 'a'); return p; },
       "Error: Upgrade file verification error"},
      {"truncated signature",
       [&] {
         // 40 of the 64 signature bytes, while the package and its digest stay intact.
         std::string p = package("t.upg", &key_);
         tmp_.file("usb/t.sig", key_.sign("#!/bin/sh\n# firmware image\n").substr(0, 40));
         return p;
       },
       "Error: Upgrade file verification error"},
      {"truncated package",
       [&] {
         std::string p = package("p.upg", &key_);
         tmp_.file("usb/p.upg", "#!/bin/sh\n# firm");
         // As above, the digest fits the shortened file, so the refusal has to come from the
         // signature.
         digest_ = md5_hex("#!/bin/sh\n# firm");
         return p;
       },
       "Error: Upgrade file verification error"},
  };
  for (auto& row : rows) {
    Logger::sys_clean();
    const std::string pkg = row.make();
    EXPECT_EQ(run_to_end(pkg, digest_), row.popup) << row.what;
    Logger::log_t* e = Logger::sys_get_latest();
    ASSERT_NE(e, nullptr) << row.what;
    // The log text is the same for each row, even for the unsigned package, whose pop-up names the
    // absent file instead.
    EXPECT_STREQ(e->cont, "Upgrade file verification error") << row.what;
    EXPECT_TRUE(package_runs().empty()) << row.what;
    EXPECT_FALSE(stdfs::exists(copy_path())) << row.what;
  }
  // The built-in key accepts none of the test's packages.
  fs::upgrade_set_public_key(nullptr);
  // digest_ is set by package() within this same call. That works because run_to_end takes md5 by
  // reference and reads it only after its arguments are evaluated; a by-value parameter could be
  // copied too early.
  EXPECT_EQ(run_to_end(package("b.upg", &key_), digest_), "Error: Upgrade file verification error");
  EXPECT_TRUE(package_runs().empty());
}

// The package's answer to "-MIRS" decides; refusals name the instrument's value and the package's list.
TEST_F(Upgrade, CompatibilityTable) {
  const std::string rest_if = "IF list:IF-1.0;\nRF list:RF-A;\n";
  struct {
    // List entries are separated by single blanks, so the blank right after "software ver:" makes
    // an empty first entry, shown as "/,V1.03.0035", and the package is refused. V1.03.0034 in
    // first place is refused too, although V1.04.0000 follows. Case does not matter: kra3036 and
    // v1.03.0035 are accepted.
    std::string mirs;
    std::string install;
    std::string popup;
    // Whether the install command is expected to run, not whether it succeeds: both rows with true
    // still end in an error, as their output lacks the completion line.
    bool installed;
  } rows[] = {
      {"model list:M1 M2;\n" + rest_if + "software ver:V1.03.0035;\n", "",
       "Error: The upgrade file does not support the current device model(KRA3036/M1,M2)", false},
      {"model list:KRA3036;\nIF list:IF-9;\nRF list:RF-A;\nsoftware ver:V1.03.0035;\n", "",
       "Error: The upgrade file does not support the current IF version(IF-1.0/IF-9)", false},
      {"model list:KRA3036;\nIF list:IF-1.0;\nRF list:RF-Z RF-Y;\nsoftware ver:V1.03.0035;\n", "",
       "Error: The update file does not support the current RF version(RF-A/RF-Z,RF-Y)", false},
      {"model list:KRA3036;\n" + rest_if + "software ver:V1.03.0034 V1.04.0000;\n", "",
       "Error: The upgrade file does not support the current software version(V1.03.0034/V1.03.0034,V1.04.0000)",
       false},
      {"model list:KRA3036;\n" + rest_if + "software ver:V1.03.0033;\n", "",
       "Error: The upgrade file does not support the current software version(V1.03.0034/V1.03.0033)", false},
      {"model list:KRA3036;\n" + rest_if + "software ver: V1.03.0035;\n", "",
       "Error: The upgrade file does not support the current software version(V1.03.0034/,V1.03.0035)", false},
      {"model list:KRA3036;\n" + rest_if + "software ver:;\n", "", "Error: The upgrade file is invalid", false},
      {"model list:KRA3036;\n" + rest_if, "", "Error: The upgrade file is invalid", false},
      // Accepted, but the install does not report completion: no restart.
      {"model list:FORCED;\nIF list:xAll;\nRF list:forced;\nsoftware ver:FORCED;\n", "Installing\nfailed\n",
       "Error: The upgrade file is invalid", true},
      {"model list:M1 kra3036;\n" + rest_if + "software ver:v1.03.0035;\n", "",
       "Error: The upgrade file is invalid", true},
  };
  for (const auto& row : rows) {
    {
      std::lock_guard<std::mutex> g(lock_);
      runs_.clear();
    }
    script(row.mirs, row.install);
    EXPECT_EQ(run_to_end(package("k.v2.upg", &key_), digest_), row.popup) << row.mirs;
    // The question comes first, and the install may follow only if the answer suits the
    // instrument.
    std::vector<argv_t> expected{{copy_path(), "-MIRS"}};
    if (row.installed) expected.push_back({copy_path(), "-p", "mpsoc"});
    EXPECT_EQ(package_runs(), expected) << row.mirs;
    Logger::log_t* e = Logger::sys_get_latest();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->level, Logger::Err);
    EXPECT_EQ(row.popup, std::string("Error: ") + e->cont);
    EXPECT_FALSE(stdfs::exists(copy_path()));
  }
}

// The runner here only records the reboot, so the worker is told to end afterwards instead of waiting
// for the end; it lets go of the power-off mutex last.
TEST_F(Upgrade, GoodPackageInstallsAndRestarts) {
  // An empty hook lets the worker return once the reboot is recorded.
  fs::upgrade_set_after_reboot([] {});
  // The name holds shell syntax. If it ever became part of a command line given to a shell, the
  // files pwned and pwned2 would appear in the working directory, which the last two checks look
  // for.
  const std::string pkg = package("krax;touch pwned $(touch pwned2).v2.upg", &key_);
  std::atomic<int>* pct = fs::upgrade_task_create(pkg, "KRA3036", "IF-1.0", "RF-A", digest_);
  ASSERT_NE(pct, nullptr);
  const bool ended = test_wait::until([&] {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (std::find(runs_.begin(), runs_.end(), argv_t{"/sbin/reboot"}) == runs_.end()) return false;
    }
    // Tried only after the reboot was seen, because the mutex is also free before the worker has
    // taken it. A busy mutex just means another poll, and it is given back at once.
    if (pthread_mutex_trylock(&misc::poweroff_mutex) != 0) return false;
    pthread_mutex_unlock(&misc::poweroff_mutex);
    return true;
  }, 10000);
  // Put back before the assertion, which would leave the test early and keep the hook for later
  // tests.
  fs::upgrade_set_after_reboot(nullptr);
  ASSERT_TRUE(ended);
  // Success ends at 0, not at the 100 that run_to_end waits for.
  EXPECT_EQ(pct->load(), 0);
  EXPECT_EQ(package_runs(), (std::vector<argv_t>{{copy_path(), "-MIRS"}, {copy_path(), "-p", "mpsoc"}}));
  Logger::log_t* e = Logger::sys_get_latest();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->cont, "The upgrade is successful and restarting");
  EXPECT_FALSE(stdfs::exists(copy_path()));
  EXPECT_EQ(sys_msg_get_latest(), nullptr);
  EXPECT_FALSE(stdfs::exists("pwned"));
  EXPECT_FALSE(stdfs::exists("pwned2"));
}

}  // namespace
}  // namespace test_upgrade
