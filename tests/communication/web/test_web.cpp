// The web service's request handling in one process: the request reader, login per connection, the
// password files, pictures, simulated keys and touches, LAN settings and the reverse-proxy files.
#include "communication/web/web_json.h"
#include "communication/web/web_server.h"
#include "hardware/dev_net.h"
#include "platform/platform.h"
#include "tests/hardware/test_dev_input_fixture.h"
#include "ui/base/window.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>
#include <vector>

namespace test_web {
namespace {

namespace stdfs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
// keeps the bytes exactly as they are on disk.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A connection that records what it was sent.
struct fake_conn {
  web_conn_t c;
  std::vector<std::pair<std::string, bool>> frames;
  // The callback captures this, so a copied or moved fake_conn would still append to the frames of
  // the original. The login state lives in c, which makes two fake_conn objects two separate
  // clients.
  fake_conn() {
    c.send = [this](const std::string& data, bool binary) {
      frames.emplace_back(data, binary);
      return std::string();
    };
  }
};

// Builds the target tree the service uses on a temporary root, with the network simulation.
class WebEnv : public input_test::InputEnv {
 protected:
  // The order matters: gui_stop_ is cleared before the thread that polls it exists, and the
  // folders are made before a request is handled, because the service's files are written into
  // them.
  void SetUp() override {
    InputEnv::SetUp();
    // The GUI thread's part of a picture: its passes take the screen copy a reader asked for.
    window::sc_data_init();
    window::sc_fb = nullptr;
    gui_stop_ = false;
    gui_ = std::thread([this] {
      while (!gui_stop_.load()) {
        window::sc_data_save();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    stdfs::create_directories(plat::path("/home/root/resource/web/static"));
    stdfs::create_directories(plat::path("/home/root/resource/web/frpc"));
    stdfs::create_directories(plat::path("/run/media/mmcblk0p1/app_data"));
    dev_net::set_port(nullptr);
    dev_net::init();
  }
  // The thread is joined before sc_fb changes, so no pass of its loop runs during the rest of the
  // teardown. A std::thread still joinable in its destructor would end the whole program.
  void TearDown() override {
    gui_stop_ = true;
    gui_.join();
    window::sc_fb = nullptr;
    InputEnv::TearDown();
  }

  // Sends one request text; returns the frames it produced.
  std::vector<std::pair<std::string, bool>> req(fake_conn& f, const std::string& text) {
    // Old frames are dropped first, so the result holds just what this request caused. This relies
    // on onMessage sending its answers before it returns.
    f.frames.clear();
    srv_.onMessage(f.c, text);
    return f.frames;
  }
  // Turns the one-answer case into a plain string compare. With no frame or several, the result is
  // a text such as "<0 frames>", which matches no expected JSON and shows the count in the
  // failure.
  std::string reply(fake_conn& f, const std::string& text) {
    auto fr = req(f, text);
    return fr.size() == 1 ? fr[0].first : std::string("<" + std::to_string(fr.size()) + " frames>");
  }
  // Uses the default account, so it works while no other password is stored. A failing ASSERT_EQ
  // leaves just this helper; the calling test goes on.
  void login(fake_conn& f) {
    ASSERT_EQ(reply(f, R"({"req_type":"login","user_name":"admin","password":"kop-e"})"),
              R"({"reply_type":"login_res","status":"success"})");
  }
  static std::string web(const std::string& rel) { return plat::path("/home/root/resource/web") + rel; }
  static std::string passwd_file() { return plat::path("/run/media/mmcblk0p1/app_data/web_passwd.csv"); }

  webServer srv_{nullptr, 0, false};
  std::atomic<bool> gui_stop_{false};
  std::thread gui_;
};

TEST(WebJson, RequestReaderTakesTheFirstInnermostObject) {
  struct row {
    const char* text;
    bool object;
    const char* member;  // "req_type" value when an object is expected
  };
  // Text around the object is ignored. The first closing brace ends the object and the nearest
  // opening brace before it starts it, hence "inner" and not "outer". Quotes do not protect a
  // brace: "a}b" cuts the text in the middle of the string, and what is left does not parse.
  const row rows[] = {
      {R"({"req_type":"ping"})", true, "ping"},
      {R"(xx {"req_type":"ping"} yy)", true, "ping"},
      {R"({"a":{"req_type":"inner"},"req_type":"outer"})", true, "inner"},
      {R"({"req_type":"login","password":"a}b"})", false, nullptr},
      {R"({"req_type":"ping")", false, nullptr},
      {"5", false, nullptr},
      {"", false, nullptr},
  };
  for (const row& r : rows) {
    rapidjson::Document d = jsonParser(r.text);
    EXPECT_EQ(d.IsObject(), r.object) << r.text;
    // Indexing by name needs an object, as rapidjson asserts on other types, so rejected rows stop
    // after the type check.
    if (r.object) {
      EXPECT_STREQ(d["req_type"].GetString(), r.member) << r.text;
    }
  }
  testing::internal::CaptureStderr();
  (void)jsonParser("5");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("5 : is not a correct json format."));
}

TEST(WebJson, LongObjectTextIsDroppedNotCopied) {
  std::string big = R"({"req_type":"ping","pad":")" + std::string(5000, 'x') + "\"}";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(jsonParser(big.c_str()).IsObject());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("too long"));
  std::string edge = R"({"req_type":"ping","pad":")";
  // The opening part has 26 characters and the closing quote and brace take 2, so 995 x's bring
  // the total to exactly 1023, the longest text that is still parsed.
  edge += std::string(1023 - edge.size() - 2, 'x') + "\"}";
  ASSERT_EQ(edge.size(), 1023u);
  EXPECT_TRUE(jsonParser(edge.c_str()).IsObject());
  std::string over = edge;
  // Placed before the closing quote and brace, the extra x leaves the JSON valid, so the length of
  // 1024 is the one reason left for the refusal.
  over.insert(over.size() - 2, "x");
  EXPECT_FALSE(jsonParser(over.c_str()).IsObject());
}

TEST_F(WebEnv, PingAndLoginAreServedBeforeLoginNothingElse) {
  fake_conn f;
  EXPECT_EQ(reply(f, R"(..{"req_type":"ping"}..)"), R"({"reply_type":"pong"})");
  // With a screen present, an unanswered picture request can be put down to the missing login and
  // not to a missing picture.
  const std::string fb(1280 * 800 * 4, '\x40');
  window::sc_fb = reinterpret_cast<const uint8_t*>(fb.data());
  // Later checks pick entries by index (0 info, 1 picture, 7 status), so the order of this list
  // must stay.
  const std::vector<std::string> guarded = {
      R"({"req_type":"info"})",
      R"({"req_type":"pic","mobile":true})",
      R"({"req_type":"scpi_cmd","cmd":"*RST"})",
      R"({"req_type":"lcd_area_control","event_type":1,"x":5,"y":6,"wheel_direction":0,"key_code":0})",
      R"({"req_type":"lan_config","type":"DHCP"})",
      R"({"req_type":"frp_config","frp_server_ip":"h","web_port":"1","pic_port":"2","ctrl_port":"3"})",
      R"({"req_type":"web_control_password_config","password":"other"})",
      R"({"req_type":"osc_status"})",
      R"({"req_type":"signout"})",
  };
  dev_input_module::init();
  for (const auto& r : guarded) EXPECT_TRUE(req(f, r).empty()) << r;
  // Silence is not enough: a refused request must leave no trace either. No password, port or
  // proxy file appears, the address mode stays and no touch is queued.
  EXPECT_FALSE(stdfs::exists(passwd_file()));
  EXPECT_FALSE(stdfs::exists(web("/static/config.json")));
  EXPECT_FALSE(stdfs::exists(web("/frpc/frpc.ini")));
  // Starts as true, so the false expected below has to come from dhcp_state and not from an
  // untouched variable.
  bool dhcp = true;
  (void)dev_net::dhcp_state(dhcp, "");
  EXPECT_FALSE(dhcp);
  EXPECT_EQ(read(*dev_input_module::sim_touch.load()).state, LV_INDEV_STATE_RELEASED);

  login(f);
  EXPECT_EQ(req(f, guarded[0]).size(), 1u);
  EXPECT_EQ(req(f, guarded[1]).size(), 1u);
  EXPECT_EQ(reply(f, guarded[7]), R"({"reply_type":"osc_status","run_status":"run"})");
  EXPECT_EQ(reply(f, R"({"req_type":"signout"})"), R"({"reply_type":"signout_res","status":"success"})");
  EXPECT_TRUE(req(f, guarded[0]).empty());
  // A second connection has its own state.
  fake_conn g;
  EXPECT_TRUE(req(g, guarded[0]).empty());
  EXPECT_TRUE(req(f, R"({"req_type":"no_such"})").empty());
  EXPECT_TRUE(req(f, R"({})").empty());
}

TEST_F(WebEnv, LoginAgainstDefaultAndStoredPassword) {
  fake_conn f;
  // The user name is compared with case, and a password that is a number or absent counts as
  // wrong. These get a "failed" answer, unlike the guarded requests before login, which get none.
  const char* bad[] = {R"({"req_type":"login","user_name":"Admin","password":"kop-e"})",
                       R"({"req_type":"login","user_name":"admin","password":"kop-f"})",
                       R"({"req_type":"login","user_name":"admin","password":5})",
                       R"({"req_type":"login","user_name":"admin"})"};
  for (const char* b : bad) EXPECT_EQ(reply(f, b), R"({"reply_type":"login_res","status":"failed"})") << b;
  login(f);

  EXPECT_EQ(reply(f, R"({"req_type":"web_control_password_config","password":"new secret"})"),
            R"({"reply_type":"passwd_config","status":"success"})");
  const std::string stored = slurp(passwd_file());
  // MatchesRegex has to match the whole text, so the file holds these two lines and nothing else.
  // The prefix $y$ marks a yescrypt hash in the form crypt(3) writes.
  EXPECT_THAT(stored, testing::MatchesRegex("user,admin\npassword,\\$y\\$[^ \n]+\n"));
  EXPECT_THAT(stored, Not(HasSubstr("secret")));
  struct stat st {};
  ASSERT_EQ(::stat(passwd_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(slurp(web("/static/password.json")), "{\n    \"user_name\": \"admin\",\n    \"password\": \"\"\n}");
  EXPECT_EQ(slurp(web("/static/password_remember.json")), "{\n    \"password_remember\":false\n}");
  std::string user, pw;
  EXPECT_EQ(webServer::load_passwd(user, pw), 0);
  EXPECT_EQ(user, "admin");

  // The new password must match in full, so its first word alone fails, and the default stops
  // working once a password is stored.
  EXPECT_TRUE(webServer::check_login("admin", "new secret"));
  EXPECT_FALSE(webServer::check_login("admin", "new"));
  EXPECT_FALSE(webServer::check_login("admin", "kop-e"));
  EXPECT_FALSE(webServer::check_login("Admin", "new secret"));

  EXPECT_EQ(reply(f, R"({"req_type":"web_control_password_config","password":""})"),
            R"({"reply_type":"passwd_config","status":"failed"})");
  EXPECT_TRUE(webServer::check_login("admin", "new secret"));

  // A folder where the file goes: the change fails and the old password stays.
  stdfs::remove(passwd_file());
  ASSERT_TRUE(webServer::save_passwd("admin", "old one") == 0);
  const std::string before = slurp(passwd_file());
  stdfs::rename(passwd_file(), passwd_file() + ".keep");
  // A folder under that name can be neither opened for writing nor replaced by a plain file, so
  // the save fails even for root, whom permission bits would not stop.
  stdfs::create_directory(passwd_file());
  EXPECT_EQ(reply(f, R"({"req_type":"web_control_password_config","password":"x"})"),
            R"({"reply_type":"passwd_config","status":"failed"})");
  // remove() takes a folder away just when it is empty, so anything the failed save had left
  // inside would make it throw here.
  stdfs::remove(passwd_file());
  stdfs::rename(passwd_file() + ".keep", passwd_file());
  EXPECT_EQ(slurp(passwd_file()), before);
  EXPECT_TRUE(webServer::check_login("admin", "old one"));

  // Removed, as a factory default does: the default setting again; a file without its password line too.
  stdfs::remove(passwd_file());
  EXPECT_TRUE(webServer::check_login("admin", "kop-e"));
  std::ofstream(passwd_file()) << "user,admin\n";
  EXPECT_TRUE(webServer::check_login("admin", "kop-e"));

  EXPECT_TRUE(req(f, R"({"req_type":"passwd_remember","is_remember":true})").empty());
  EXPECT_EQ(slurp(web("/static/password_remember.json")), "{\n    \"password_remember\":true\n}");
}

// Width and height from the first start-of-frame segment of a JPEG file.
std::pair<int, int> jpeg_size(const std::string& j) {
  // Starts behind the two-byte start-of-image marker. The bound keeps the furthest byte read, i +
  // 8, inside the data; a truncated file ends the loop and gives {0, 0}.
  for (size_t i = 2; i + 9 < j.size();) {
    if ((uint8_t)j[i] != 0xFF) return {0, 0};
    const uint8_t m = (uint8_t)j[i + 1];
    // The length is big-endian. The casts matter where char is signed: a byte of 0x84 would
    // otherwise turn negative and spoil the value.
    const size_t len = ((uint8_t)j[i + 2] << 8) | (uint8_t)j[i + 3];
    // C0 to C2 are start-of-frame markers. After the length come one precision byte, the height
    // and the width: 03 20 gives 3 * 256 + 32 = 800 rows, 05 00 gives 1280 columns. The width is
    // returned first.
    if (m >= 0xC0 && m <= 0xC2)
      return {((uint8_t)j[i + 7] << 8) | (uint8_t)j[i + 8], ((uint8_t)j[i + 5] << 8) | (uint8_t)j[i + 6]};
    // The length counts its own two bytes but not the marker, so after a segment of length 16 the
    // next one starts 18 bytes on.
    i += 2 + len;
  }
  return {0, 0};
}

TEST_F(WebEnv, PicturesOnlyWithScreenBufferAndBooleanMobile) {
  fake_conn f;
  login(f);
  EXPECT_TRUE(req(f, R"({"req_type":"pic","mobile":true})").empty());  // no screen yet
  std::vector<uint8_t> fb(1280 * 800 * 4);
  // The value rises by one about every 585 bytes and the cast wraps it at 256, which gives a
  // slowly changing pattern instead of one flat colour.
  for (size_t i = 0; i < fb.size(); ++i) fb[i] = (uint8_t)(i * 7 / 4096);
  window::sc_fb = fb.data();
  for (const char* r : {R"({"req_type":"pic"})", R"({"req_type":"pic","mobile":"true"})",
                        R"({"req_type":"pic","mobile":1})"})
    EXPECT_TRUE(req(f, r).empty()) << r;
  auto small = req(f, R"({"req_type":"pic","mobile":true})");
  auto large = req(f, R"({"req_type":"pic","mobile":false})");
  ASSERT_EQ(small.size(), 1u);
  ASSERT_EQ(large.size(), 1u);
  EXPECT_TRUE(small[0].second);
  EXPECT_EQ(small[0].first.substr(0, 2), "\xFF\xD8");
  // The mobile picture keeps the full 1280 x 800, so having fewer bytes than the other one is not
  // the result of scaling down.
  EXPECT_EQ(jpeg_size(small[0].first), std::make_pair(1280, 800));
  EXPECT_LT(small[0].first.size(), large[0].first.size());
}

TEST_F(WebEnv, KeysAndTouchesReachTheSimulatedDevices) {
  dev_input_module::init();
  fake_conn f;
  login(f);
  auto ctrl = [&](int ev, int x, int y, int key) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  R"({"req_type":"lcd_area_control","event_type":%d,"x":%d,"y":%d,"wheel_direction":0,"key_code":%d})",
                  ev, x, y, key);
    EXPECT_TRUE(req(f, buf).empty());
  };
  auto& kb = *dev_input_module::sim_keybd.load();
  auto& tp = *dev_input_module::sim_touch.load();
  struct row {
    int code;
    int key;  // -1: nothing queued
  };
  // A row holds the code sent and the key LVGL reads. One request queues a press and a release,
  // hence two reads per row. ascii_to_keycode turns 200 into 148, yet nothing arrives for 200, so
  // that code is stopped outside the table.
  for (row r : {row{13, 10}, row{65, 148}, row{48, 48}, row{27, 27}, row{200, -1}, row{-1, -1}}) {
    ctrl(0, 0, 0, r.code);
    lv_indev_data_t d = read(kb);
    if (r.key < 0) {
      EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED) << r.code;
      EXPECT_FALSE(d.continue_reading) << r.code;
      continue;
    }
    EXPECT_EQ(d.key, (uint32_t)r.key) << r.code;
    EXPECT_EQ(d.state, LV_INDEV_STATE_PRESSED) << r.code;
    d = read(kb);
    EXPECT_EQ(d.key, (uint32_t)r.key) << r.code;
    EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED) << r.code;
  }
  // Type 1 comes out as a press, 3 as a move with the finger still down and 2 as a release. They
  // are queued and leave in the same order, one per read.
  ctrl(1, 10, 20, 0);
  ctrl(3, 30, 40, 0);
  ctrl(2, 30, 40, 0);
  ctrl(4, 50, 60, 0);
  const int want[][3] = {{10, 20, LV_INDEV_STATE_PRESSED}, {30, 40, LV_INDEV_STATE_PRESSED}, {30, 40, LV_INDEV_STATE_RELEASED}};
  for (const auto& w : want) {
    lv_indev_data_t d = read(tp);
    EXPECT_EQ(d.point.x, w[0]);
    EXPECT_EQ(d.point.y, w[1]);
    EXPECT_EQ((int)d.state, w[2]);
  }
  // On an empty queue a read repeats the last point, so 30 instead of 50 shows that nothing was
  // added.
  lv_indev_data_t d = read(tp);
  EXPECT_EQ(d.point.x, 30);  // event 4 queued nothing
  EXPECT_FALSE(d.continue_reading);
  // A missing member drops the request.
  EXPECT_TRUE(req(f, R"({"req_type":"lcd_area_control","event_type":1,"x":1,"y":2,"key_code":0})").empty());
  EXPECT_EQ(read(tp).point.x, 30);
}

TEST_F(WebEnv, LanInfoAndLanConfig) {
  fake_conn f;
  login(f);
  // Parse copies the strings into the document, so the reply text may go away. rapidjson documents
  // cannot be copied; returning d moves it out.
  auto lan = [&]() {
    rapidjson::Document d;
    d.Parse(reply(f, R"({"req_type":"lan_info"})").c_str());
    return d;
  };
  {
    rapidjson::Document d = lan();
    ASSERT_TRUE(d.IsObject());
    std::vector<std::string> names;
    for (auto& m : d.GetObject()) names.emplace_back(m.name.GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"reply_type", "status", "type", "ip", "mask", "gateway", "mac",
                                               "frp_server_ip", "web_port", "pic_port", "ctrl_port"}));
    EXPECT_STREQ(d["frp_server_ip"].GetString(), webServer::frp_default_addr.c_str());
    EXPECT_STREQ(d["web_port"].GetString(), "9000");
    EXPECT_STREQ(d["pic_port"].GetString(), "9002");
    EXPECT_STREQ(d["ctrl_port"].GetString(), "9001");
    EXPECT_STREQ(d["type"].GetString(), "STATIC");
  }
  std::ofstream(web("/frpc/frpc.ini")) << "[common]\ntoken = s3cr3t\n server_addr = 192.0.2.7 \n";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The temporary document lives until the comparison is over; a char pointer kept longer than
  // that would dangle.
  EXPECT_STREQ(lan()["frp_server_ip"].GetString(), "192.0.2.7");
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, Not(HasSubstr("s3cr3t")));
  std::ofstream(web("/frpc/frpc.ini")) << "[common]\n# server_addr = 192.0.2.7\n";
  EXPECT_STREQ(lan()["frp_server_ip"].GetString(), webServer::frp_default_addr.c_str());
  // The file has both a proxy_pic_port and a pic_port. The answer reports the proxy one, 7002,
  // under the name pic_port, and not the local 9002.
  std::ofstream(web("/static/config.json"))
      << R"({"proxy_web_port":7000,"proxy_ctrl_port":7001,"proxy_pic_port":7002,"ctrl_port":9001,"pic_port":9002})";
  EXPECT_STREQ(lan()["pic_port"].GetString(), "7002");

  // The settings are applied one by one: the bad address is refused and stays as it was, while
  // mask and gateway of the same request take effect. So "failed" does not mean that nothing
  // changed.
  const std::string ip0 = dev_net::ifaddr_get("");
  EXPECT_EQ(reply(f, R"({"req_type":"lan_config","type":"STATIC","ip":"1.2.3.4; reboot","mask":"255.255.0.0","gateway":"10.1.0.1"})"),
            R"({"reply_type":"lan_config","status":"failed"})");
  EXPECT_EQ(dev_net::ifaddr_get(""), ip0);
  EXPECT_EQ(dev_net::netmask_get(""), "255.255.0.0");
  EXPECT_EQ(dev_net::gateway_get(""), "10.1.0.1");
  EXPECT_EQ(reply(f, R"({"req_type":"lan_config","type":"STATIC","ip":"10.1.0.9","mask":"255.255.0.0","gateway":"1.2.3"})"),
            R"({"reply_type":"lan_config","status":"failed"})");
  EXPECT_EQ(dev_net::gateway_get(""), "10.1.0.1");
  EXPECT_EQ(reply(f, R"({"req_type":"lan_config","type":"STATIC","ip":"10.1.0.9","mask":"255.255.0.0","gateway":"10.1.0.2"})"),
            R"({"reply_type":"lan_config","status":"success"})");
  EXPECT_EQ(dev_net::ifaddr_get(""), "10.1.0.9");
  EXPECT_EQ(reply(f, R"({"req_type":"lan_config","type":"dhcp"})"), R"({"reply_type":"lan_config","status":"failed"})");
  EXPECT_STREQ(lan()["type"].GetString(), "STATIC");
  EXPECT_EQ(reply(f, R"({"req_type":"lan_config","type":"DHCP"})"), R"({"reply_type":"lan_config","status":"success"})");
  EXPECT_STREQ(lan()["type"].GetString(), "DHCP");
  (void)dev_net::dhcp_enable(false, "");
}

TEST_F(WebEnv, FrpConfigRewritesBothFilesAndRefusesUnsafeAddresses) {
  fake_conn f;
  login(f);
  std::ofstream(web("/frpc/frpc.ini")) << "# comment\n[common]\nserver_addr = old.example\nserver_port = 7000\n"
                                       << "token = abc\n[ssh]\ntype = tcp\n";
  const char* ok_req = R"({"req_type":"frp_config","frp_server_ip":"%s","web_port":"7000","pic_port":"7002","ctrl_port":"7001"})";
  char buf[300];
  std::snprintf(buf, sizeof buf, ok_req, "192.0.2.9");
  EXPECT_EQ(reply(f, buf), R"({"reply_type":"frp_config","status":"success"})");
  // The remote ports arrive as strings and are stored as numbers. ctrl_port and pic_port are the
  // local ports and do not come from the request.
  EXPECT_EQ(slurp(web("/static/config.json")),
            R"({"proxy_web_port":7000,"proxy_ctrl_port":7001,"proxy_pic_port":7002,"ctrl_port":9001,"pic_port":9002})");
  boost::property_tree::ptree t;
  boost::property_tree::read_ini(web("/frpc/frpc.ini"), t);
  std::vector<std::string> sections;
  for (auto& s : t) sections.push_back(s.first);
  // Sections are named after the remote ports, in the order web, control, picture. The old [ssh]
  // section is gone, while the token and server_port of [common] are carried over.
  EXPECT_EQ(sections, (std::vector<std::string>{"common", "7000", "7001", "7002"}));
  std::vector<std::string> common;
  for (auto& k : t.get_child("common")) common.push_back(k.first + "=" + k.second.data());
  EXPECT_EQ(common, (std::vector<std::string>{"server_addr=192.0.2.9", "server_port=7000", "token=abc"}));
  EXPECT_EQ(t.get<std::string>("7001.type"), "tcp");
  EXPECT_EQ(t.get<std::string>("7001.local_ip"), "127.0.0.1");
  EXPECT_EQ(t.get<std::string>("7001.local_port"), "9001");
  EXPECT_EQ(t.get<std::string>("7002.local_port"), "9002");
  EXPECT_EQ(t.get<std::string>("7000.remote_port"), "7000");
  EXPECT_THAT(slurp(web("/frpc/frpc.ini")), Not(HasSubstr("comment")));

  const std::string ini = slurp(web("/frpc/frpc.ini"));
  const std::string cfg = slurp(web("/static/config.json"));
  // JSON turns the backslash and n of the first entry into a line feed, which would begin a new
  // line in the ini file. The others carry ini syntax, a shell separator or a blank.
  for (const char* bad : {"a\\nb", "x=y", "[z]", "1.2.3.4; reboot", "a b"}) {
    std::snprintf(buf, sizeof buf, ok_req, bad);
    EXPECT_EQ(reply(f, buf), R"({"reply_type":"frp_config","status":"failed"})") << bad;
  }
  EXPECT_EQ(slurp(web("/frpc/frpc.ini")), ini);
  EXPECT_EQ(slurp(web("/static/config.json")), cfg);

  // Empty keeps the address; equal remote ports share one section holding the later pair.
  EXPECT_EQ(reply(f, R"({"req_type":"frp_config","frp_server_ip":"","web_port":"8000","pic_port":"8001","ctrl_port":"8001"})"),
            R"({"reply_type":"frp_config","status":"success"})");
  boost::property_tree::read_ini(web("/frpc/frpc.ini"), t = {});
  EXPECT_EQ(t.get<std::string>("common.server_addr"), "192.0.2.9");
  // Control and picture both ask for 8001. The picture pair is the later one, so the local port is
  // 9002, and common, 8000 and 8001 make the three sections counted below.
  EXPECT_EQ(t.get<std::string>("8001.local_port"), "9002");
  EXPECT_EQ(t.size(), 3u);

  // A malformed file: the defaults stand, the request still works.
  std::ofstream(web("/frpc/frpc.ini")) << "[common\nthis is not ini\n";
  EXPECT_EQ(reply(f, R"({"req_type":"frp_config","frp_server_ip":"","web_port":"7000","pic_port":"7002","ctrl_port":"7001"})"),
            R"({"reply_type":"frp_config","status":"success"})");
  boost::property_tree::read_ini(web("/frpc/frpc.ini"), t = {});
  EXPECT_EQ(t.get<std::string>("common.server_addr"), webServer::frp_default_addr);

  // A file that cannot be written answers "failed".
  stdfs::remove(web("/static/config.json"));
  stdfs::create_directory(web("/static/config.json"));
  EXPECT_EQ(reply(f, R"({"req_type":"frp_config","frp_server_ip":"","web_port":"1","pic_port":"2","ctrl_port":"3"})"),
            R"({"reply_type":"frp_config","status":"failed"})");
}

// Two servers feed the same simulated devices from their own threads, while this thread plays the
// GUI that reads them and the fixture's thread serves the screen copies.
TEST_F(WebEnv, TwoServersBusyWhileTheGuiDrainsTheInput) {
  dev_input_module::init();
  std::vector<uint8_t> fb(1280 * 800 * 4, 0x55);
  window::sc_fb = fb.data();
  webServer other{nullptr, 1, false};
  std::atomic<int> running{2};
  std::atomic<int> pictures{0};
  // The threads run copies of this lambda, but it captures by reference: running and pictures are
  // shared, hence atomic, and have to outlive the joins below.
  auto serve = [&](webServer& s) {
    web_conn_t c;
    c.login = true;
    c.send = [&](const std::string& d, bool bin) {
      if (bin) pictures++;
      return std::string();
    };
    for (int i = 0; i < 40; ++i) {
      s.onMessage(c, R"({"req_type":"lcd_area_control","event_type":0,"x":0,"y":0,"wheel_direction":0,"key_code":49})");
      s.onMessage(c, R"({"req_type":"lcd_area_control","event_type":3,"x":9,"y":9,"wheel_direction":0,"key_code":0})");
      // True for i = 0, 10, 20 and 30, so four pictures per server and eight in all.
      if (i % 10 == 0) s.onMessage(c, R"({"req_type":"pic","mobile":true})");
      s.onMessage(c, R"({"req_type":"info"})");
    }
    running--;
  };
  std::thread a(serve, std::ref(srv_)), b(serve, std::ref(other));
  int keys = 0;
  bool down = false;
  for (;;) {
    // This is read before the drain, so strokes queued before the count reached zero are still
    // picked up in this round. Read afterwards, a stroke arriving between drain and check would be
    // left behind.
    const bool done = running.load() == 0;  // one more full drain after both servers ended
    for (lv_indev_data_t d = read(*dev_input_module::sim_keybd.load());; d = read(*dev_input_module::sim_keybd.load())) {
      // An idle read repeats the last state, and the two servers' strokes may overlap: count the
      // presses seen after a release.
      if (d.key == 49 && d.state == LV_INDEV_STATE_PRESSED && !down) keys++;
      down = d.state == LV_INDEV_STATE_PRESSED;
      if (!d.continue_reading) break;
    }
    (void)read(*dev_input_module::sim_touch.load());
    if (done) break;
    std::this_thread::yield();
  }
  a.join();
  b.join();
  EXPECT_GE(keys, 40);  // at worst each stroke of one server overlaps one of the other
  // Each stroke ends with a release, so after the last full drain the key has to be up.
  EXPECT_FALSE(down);
  EXPECT_EQ(pictures.load(), 8);
}

TEST(WebKeys, AsciiToKeycodeTable) {
  // Code 13 becomes 10 and the listed codes pass unchanged, such as 57. The rest give 148, such as
  // 58 or 65.
  for (int c = 0; c < 256; ++c) {
    const bool same = c == 8 || c == 9 || c == 10 || c == 11 || (c >= 17 && c <= 20) || c == 27 || c == 45 ||
                      c == 46 || (c >= 48 && c <= 57);
    EXPECT_EQ(ascii_to_keycode(c), c == 13 ? 10 : same ? c : 148) << c;
  }
}

}  // namespace
}  // namespace test_web
