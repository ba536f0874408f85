// Dispatch of one request and the request handlers (every transport-independent part of the service).
#include "communication/web/web_server.h"

#include "communication/scpi_adapter.h"
#include "communication/web/web_json.h"
#include "hardware/dev_input_module.h"
#include "hardware/dev_net.h"
#include "method/diag.h"
#include "method/img_enc.h"
#include "parameter/base/parm_base.h"
#include "ui/base/window.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

// Sends one reply on the request's connection; a failed send is logged under the calling handler's name.
#define WEB_SEND(c, data, bin)                                          \
  do {                                                                  \
    std::string err_ = (c).send ? (c).send((data), (bin)) : std::string(); \
    if (!err_.empty()) LOG_ERR("Echo failed because: (%s)\r\n", err_.c_str()); \
  } while (0)

namespace {

using handler_t = void (webServer::*)(web_conn_t&, const rapidjson::Value&);
// Turns one request text into one handler call and sends the answer back on the same connection.
// onMessage parses the text, looks up its req_type in kRoutes and checks the login before calling,
// so an entry with before_login false is served only once deal_login has set c.login. Handlers
// read members with json_get, and replies leave through WEB_SEND. deal_pic, deal_ip_config,
// deal_passwd and deal_frp_config only try for their mutex: a request that finds it taken is
// dropped without a reply instead of waiting.
struct route_t {
  const char* name;
  handler_t handler;
  bool before_login;  // served to a connection that has not logged in
};
// The first matching name wins, so each name belongs here once, and a handler is reachable only
// through its entry. The login entry must have before_login true, or no connection could ever log
// in.
const route_t kRoutes[] = {
    {"pic", &webServer::deal_pic, false},
    {"info", &webServer::deal_info, false},
    {"ping", &webServer::deal_ping, true},
    {"lan_info", &webServer::deal_lan, false},
    {"lan_config", &webServer::deal_ip_config, false},
    {"frp_config", &webServer::deal_frp_config, false},
    {"led_status", &webServer::deal_led, false},
    {"web_control_password_config", &webServer::deal_passwd, false},
    {"login", &webServer::deal_login, true},
    {"passwd_remember", &webServer::deal_remember, false},
    {"signout", &webServer::deal_signout, false},
    {"lcd_area_control", &webServer::deal_screen_ctrl, false},
    {"osc_status", &webServer::deal_run_state, false},
    {"scpi_cmd", &webServer::deal_scpi_cmd, false},
};

std::string status_text(bool ok) { return ok ? "success" : "failed"; }

// Decimal text as the standard conversion reads it (leading blanks and sign, then digits; none gives 0),
// held to the range of int.
int port_number(const std::string& text) {
  // Text after the digits is ignored, so "9000x" gives 9000. strtol itself stops at the limits of
  // long, so "99999999999" ends as 2147483647 whether long has 32 or 64 bits.
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int>(v);
}

}  // namespace

// Serves at most one request per payload. Text without a usable object, an empty object, a
// req_type that is missing or not a string, and an unknown type all end here without a reply.
void webServer::onMessage(web_conn_t& c, const std::string& payload) {
  rapidjson::Document doc = jsonParser(payload.c_str());
  // IsObject has to come first, because MemberCount may only be called on an object.
  if (!doc.IsObject() || doc.MemberCount() == 0) return;
  std::string type;
  if (!json_get(doc, "req_type", type)) return;
  for (const route_t& r : kRoutes) {
    if (type != r.name) continue;
    // The flag is read anew for each request, so a sign-out or a failed login counts from the
    // connection's next request on. The refused request gets no reply.
    if (!c.login && !r.before_login) return;
    (this->*r.handler)(c, doc);
    return;
  }
}

// Passes the same id that deal_scpi_cmd gives to each command as client.id, which ties the
// disarming to this connection's own commands.
void webServer::onClose(web_conn_t& c) { scpi_msg_content_disarm(c.scpi_client); }

// ---- pictures, touch and keys ----------------------------------------------------------------------

void webServer::deal_pic(web_conn_t& c, const rapidjson::Value& req) {
  // Held until the picture is sent, so this server object grabs, encodes and sends one picture at
  // a time, and requests do not pile up behind a slow client.
  std::unique_lock<std::mutex> lock(mtx_pic_deal, std::try_to_lock);
  if (!lock.owns_lock()) return;
  bool mobile = false;
  if (!json_get(req, "mobile", mobile)) return;
  // A whole frame taken after the request by the GUI thread's next pass; none without a screen or when the
  // GUI thread is held up for a second. Each server thread keeps its 4 MB frame and its 6 MB JPEG buffer
  // between pictures: blocks that size, allocated anew for every picture, are each a fresh mapping.
  thread_local std::vector<uint8_t> frame, jpeg;
  if (window::sc_read_pixels(1000, frame) != 0) return;
  // The returned size, not jpeg.size(), bounds the reply, because the buffer lives on between
  // pictures. Size 0 sends nothing. The picture goes out as a binary frame whatever opcode the
  // request had.
  const uint32_t size = img_encode_jpeg_into(jpeg, window::SCR_W, window::SCR_H, frame.data(), mobile ? 25 : 50);
  if (size) WEB_SEND(c, std::string(reinterpret_cast<const char*>(jpeg.data()), size), true);
}

// The listed codes and the digits 48 to 57 pass unchanged, carriage return 13 becomes line feed 10
// and the rest falls to 148: 53 ("5") stays 53, while 65 ("A") gives 148.
int ascii_to_keycode(int code) {
  switch (code) {
    case 8: case 9: case 10: case 11: case 17: case 18: case 19: case 20: case 27: case 45: case 46:
      return code;
    case 13:
      return 10;
    default:
      return code >= 48 && code <= 57 ? code : 148;
  }
}

void webServer::deal_screen_ctrl(web_conn_t&, const rapidjson::Value& req) {
  int event = 0, x = 0, y = 0, key = 0;
  // Every member is required for every event: a touch without key_code or a key without x and y is
  // ignored. For wheel_direction only its presence counts.
  if (!json_get(req, "event_type", event) || !json_get(req, "x", x) || !json_get(req, "y", y) ||
      !req.HasMember("wheel_direction") || !json_get(req, "key_code", key))
    return;
  switch (event) {
    case 0:
      // Checked before the first write, so a code out of range causes neither a press nor a
      // release. Both writes map the same key, so the release matches the press.
      if (key < 0 || key > 127) return;
      (void)dev_input_module::write_sim_keybd(ascii_to_keycode(key), 1);
      ::usleep(100);
      (void)dev_input_module::write_sim_keybd(ascii_to_keycode(key), 0);
      break;
    // Events 1 and 3 write the point with state 1 and event 2 writes it with state 0; other event
    // numbers do nothing.
    case 1:
    case 3:
      (void)dev_input_module::write_sim_point(x, y, 1);
      break;
    case 2:
      (void)dev_input_module::write_sim_point(x, y, 0);
      break;
    default:
      break;
  }
}

// ---- information, LAN settings and SCPI ------------------------------------------------------------

void webServer::deal_info(web_conn_t& c, const rapidjson::Value&) {
  WEB_SEND(c,
           json_object({{"reply_type", "info"},
                        {"status", "success"},
                        {"manufacturers", "ORVELDYNE"},
                        {"model", parm_base::model()},
                        {"sn", parm_base::SN()},
                        {"firmware_version", parm_base::version()},
                        {"ip", dev_net::ifaddr_get("")},
                        {"mask", dev_net::netmask_get("")},
                        {"gateway", dev_net::gateway_get("")},
                        {"mac", dev_net::hwaddr_get("")}}),
           c.binary);
}

void webServer::deal_ping(web_conn_t& c, const rapidjson::Value&) {
  WEB_SEND(c, json_object({{"reply_type", "pong"}}), c.binary);
}

namespace {

// The first server_addr of frpc.ini, white space removed, comment lines skipped; empty when none.
std::string ini_server_addr() {
  std::ifstream in(web_path("/frpc/frpc.ini"));
  std::string line;
  while (std::getline(in, line)) {
    std::string s;
    for (char ch : line)
      if (!std::isspace(static_cast<unsigned char>(ch))) s += ch;
    if (s.empty() || s[0] == '#') continue;
    const size_t eq = s.find('=');
    // Comparing the first eq characters with the whole literal demands the exact key. "server_addr
    // = host-a" has become "server_addr=host-a", so eq is 11 and the value starts at 12;
    // "server_address=x" has eq 14 and is skipped. Sections are not tracked.
    if (eq == std::string::npos || s.compare(0, eq, "server_addr") != 0) continue;
    return s.substr(eq + 1);
  }
  return std::string();
}

}  // namespace

void webServer::deal_lan(web_conn_t& c, const rapidjson::Value&) {
  // Starts as true, so the reply says DHCP unless dhcp_state sets it to false.
  bool dhcp = true;
  (void)dev_net::dhcp_state(dhcp, "");
  std::string addr = ini_server_addr();
  LOG_INF("frp server address:%s\r\n", addr.c_str());
  // Covers a missing frpc.ini, a file without the key and a key with nothing after its "=".
  if (addr.empty()) addr = frp_default_addr;
  std::string web = "9000", pic = "9002", ctrl = "9001";
  {
    // One byte more than is read, so the last one stays zero and ends the text for jsonParser.
    char buf[1025] = {};
    std::ifstream in(web_path("/static/config.json"), std::ios::binary);
    // A file shorter than 1024 bytes puts the stream in its failed state, so the byte count
    // decides instead: 300 bytes read are parsed, while a missing file gives 0 and keeps the
    // default ports.
    if (in.read(buf, 1024), in.gcount() > 0) {
      rapidjson::Document doc = jsonParser(buf);
      int v = 0;
      if (doc.IsObject()) {
        // Each port falls back by itself: when its member is missing or no integer, its text keeps
        // the default.
        if (json_get(doc, "proxy_web_port", v)) web = std::to_string(v);
        if (json_get(doc, "proxy_ctrl_port", v)) ctrl = std::to_string(v);
        if (json_get(doc, "proxy_pic_port", v)) pic = std::to_string(v);
      }
    }
  }
  WEB_SEND(c,
           json_object({{"reply_type", "lan_info"},
                        {"status", "success"},
                        {"type", dhcp ? "DHCP" : "STATIC"},
                        {"ip", dev_net::ifaddr_get("")},
                        {"mask", dev_net::netmask_get("")},
                        {"gateway", dev_net::gateway_get("")},
                        {"mac", dev_net::hwaddr_get("")},
                        {"frp_server_ip", addr},
                        {"web_port", web},
                        {"pic_port", pic},
                        {"ctrl_port", ctrl}}),
           c.binary);
}

void webServer::deal_ip_config(web_conn_t& c, const rapidjson::Value& req) {
  std::unique_lock<std::mutex> lock(mtx_ip_config, std::try_to_lock);
  if (!lock.owns_lock()) return;
  bool ip_ok = false, mask_ok = false, gw_ok = false, dhcp = false;
  std::string type;
  if (!json_get(req, "type", type)) return;
  if (type == "STATIC") {
    std::string ip, mask, gw;
    // All three texts must be there before the first is applied; otherwise the request ends
    // without a reply. A type other than STATIC or DHCP, by contrast, is answered with "failed".
    if (!json_get(req, "ip", ip) || !json_get(req, "mask", mask) || !json_get(req, "gateway", gw)) return;
    LOG_INF("ip:%s\n\r\n", ip.c_str());
    // Each setter runs whatever the one before returned, and nothing is undone on failure. Success
    // needs all three to return 0.
    ip_ok = dev_net::ifaddr_set(ip, "") == 0;
    LOG_INF("mask:%s\n\r\n", mask.c_str());
    mask_ok = dev_net::netmask_set(mask, "") == 0;
    LOG_INF("gateway:%s\n\r\n", gw.c_str());
    gw_ok = dev_net::gateway_set(gw, "") == 0;
  } else if (type == "DHCP") {
    // A DHCP client that did not start is reported, not hidden behind "success".
    dhcp = dev_net::dhcp_enable(true, "") == 0;
  }
  const bool ok = (ip_ok && mask_ok && gw_ok) || dhcp;
  WEB_SEND(c, json_object({{"reply_type", "lan_config"}, {"status", status_text(ok)}}), c.binary);
}

void webServer::deal_led(web_conn_t&, const rapidjson::Value&) {}

void webServer::deal_run_state(web_conn_t& c, const rapidjson::Value&) {
  WEB_SEND(c, json_object({{"reply_type", "osc_status"}, {"run_status", "run"}}), c.binary);
}

void webServer::deal_scpi_cmd(web_conn_t& c, const rapidjson::Value& req) {
  std::string cmd;
  if (!json_get(req, "cmd", cmd)) return;
  long out_len = 0;
  // A client that leaves while its command waits frees this thread (and its other clients) at once. A
  // websocket client's connection ends whole: one that ends its sending side has left.
  scpi_client_t client;
  client.fd = c.fd;
  client.gone_when = scpi_gone_t::closed;
  client.id = c.scpi_client;
  // The returned block belongs to this method, which must release it with free. Null means that no
  // scpi_ret message is sent.
  char* ret = scpi_cmd_deal_client(client, cmd.c_str(), static_cast<long>(cmd.size()), out_len);
  if (!ret) return;
  // Copied by length before the block is freed, so zero bytes inside the result survive. A length
  // of zero or less still sends a reply, with an empty ret_str.
  std::string text(ret, out_len > 0 ? static_cast<size_t>(out_len) : 0);
  std::free(ret);
  WEB_SEND(c, json_object({{"reply_type", "scpi_ret"}, {"ret_str", text}}), c.binary);
}

// ---- login and passwords ---------------------------------------------------------------------------

void webServer::deal_login(web_conn_t& c, const rapidjson::Value& req) {
  std::string user, pw;
  // check_login runs only after both strings were read; a missing one counts as a failed login and
  // is answered as such.
  bool ok = json_get(req, "user_name", user) && json_get(req, "password", pw) && check_login(user, pw);
  // Assigned in both cases, so a failed attempt also ends an earlier login of this connection.
  c.login = ok;
  WEB_SEND(c, json_object({{"reply_type", "login_res"}, {"status", status_text(ok)}}), c.binary);
}

void webServer::deal_passwd(web_conn_t& c, const rapidjson::Value& req) {
  std::unique_lock<std::mutex> lock(mtx_passwd_deal, std::try_to_lock);
  if (!lock.owns_lock()) return;
  std::string pw;
  // An empty password is refused here, before anything is written, and the reply says "failed".
  bool ok = json_get(req, "password", pw) && !pw.empty();
  // The front-end copies change only once the password itself is stored.
  if (ok) ok = save_passwd("admin", pw) == 0;
  // The results of these two writes do not reach the reply: its status tells only whether the
  // password hash was stored.
  if (ok) {
    save_remember_state(false);
    save_remote_passwd("admin", pw);
  }
  const std::string reply = json_object({{"reply_type", "passwd_config"}, {"status", status_text(ok)}});
  LOG_INF("reply string: (%s)\r\n", reply.c_str());
  WEB_SEND(c, reply, c.binary);
}

void webServer::deal_remember(web_conn_t&, const rapidjson::Value& req) {
  bool on = false;
  // Without a boolean is_remember the stored flag stays as it is. No reply is sent in either case.
  if (json_get(req, "is_remember", on)) save_remember_state(on);
}

void webServer::deal_signout(web_conn_t& c, const rapidjson::Value&) {
  // The connection stays open and can log in again.
  c.login = false;
  WEB_SEND(c, json_object({{"reply_type", "signout_res"}, {"status", "success"}}), c.binary);
}

// ---- reverse proxy ---------------------------------------------------------------------------------

void webServer::deal_frp_config(web_conn_t& c, const rapidjson::Value& req) {
  std::unique_lock<std::mutex> lock(mtx_frp_config, std::try_to_lock);
  if (!lock.owns_lock()) return;
  int rweb = 9000, rctrl = 9001, rpic = 9002, lweb = 9000, lctrl = 9001, lpic = 9002;
  // The local ports read here go on to the proxy client unchanged, while the remote ones are
  // replaced by those of the request.
  get_web_port_info(rweb, rctrl, rpic, lweb, lctrl, lpic);
  std::string addr, web, pic, ctrl;
  // The ports must come as strings, the form deal_lan sends them in. If a member is missing or the
  // address is not valid, no file is touched and the reply says "failed".
  bool ok = json_get(req, "frp_server_ip", addr) && json_get(req, "web_port", web) &&
            json_get(req, "pic_port", pic) && json_get(req, "ctrl_port", ctrl) && frp_addr_valid(addr);
  if (ok) {
    rweb = port_number(web);
    rpic = port_number(pic);
    rctrl = port_number(ctrl);
    ok = modify_web_config(rweb, rctrl, rpic, lctrl, lpic) == 0;
    // The call stands left of "&& ok" so that the client is reloaded even when config.json could
    // not be written. Success is 1 here but 0 for modify_web_config, and the reply needs both.
    ok = run_frpc(addr, rweb, rctrl, rpic, lweb, lctrl, lpic, 2) == 1 && ok;
  }
  WEB_SEND(c, json_object({{"reply_type", "frp_config"}, {"status", status_text(ok)}}), c.binary);
}
