// The web service: two WebSocket servers of one class, control on 9001 and pictures on 9002, each
// answering every request of the browser front end on its own "thread_handle" thread.
//
// A connection must log in ("login" with the one user "admin") before anything but "login" and "ping"
// is served; "signout" ends that. The password is kept as a crypt(3) hash; until one is stored the
// setting `default_passwd` is in force.
#pragma once

#include <rapidjson/document.h>

#include "communication/scpi_adapter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class parm_system;

// One connection as the request handlers see it. send returns the library's error text, empty when the
// frame went out.
struct web_conn_t {
  bool login = false;
  bool binary = false;  // opcode of the request being served: replies use the same
  int fd = -1;          // the connection's socket, watched for a hang-up while a command waits; -1: none
  // The connection as a client of the SCPI server, for all its requests: file content one of them arms
  // is taken only from this connection's next request.
  uint64_t scpi_client = scpi_client_id_new();
  std::function<std::string(const std::string& data, bool binary)> send;
};

class webServer {
 public:
  static const uint16_t port_list[2];  // listening ports by server type: control, pictures

  // Settings of the service: the password in force while no complete password file exists, and the
  // reverse-proxy server used when neither a request nor frpc.ini names one.
  static std::string default_passwd;
  static std::string frp_default_addr;

  // serve false builds the request handlers without an endpoint or thread (in-process use).
  webServer(parm_system* sys, uint8_t type, bool serve = true);
  ~webServer();
  webServer(const webServer&) = delete;
  webServer& operator=(const webServer&) = delete;

  static void* thread_handle(void* arg);
  void run(uint8_t type);

  // Reads one request text and serves it on the connection.
  void onMessage(web_conn_t& c, const std::string& payload);
  // The connection ended: file content its requests armed is no longer awaited.
  void onClose(web_conn_t& c);

  void deal_pic(web_conn_t& c, const rapidjson::Value& req);
  void deal_info(web_conn_t& c, const rapidjson::Value& req);
  void deal_ping(web_conn_t& c, const rapidjson::Value& req);
  void deal_lan(web_conn_t& c, const rapidjson::Value& req);
  void deal_ip_config(web_conn_t& c, const rapidjson::Value& req);
  void deal_frp_config(web_conn_t& c, const rapidjson::Value& req);
  void deal_led(web_conn_t& c, const rapidjson::Value& req);
  void deal_passwd(web_conn_t& c, const rapidjson::Value& req);
  void deal_login(web_conn_t& c, const rapidjson::Value& req);
  void deal_remember(web_conn_t& c, const rapidjson::Value& req);
  void deal_signout(web_conn_t& c, const rapidjson::Value& req);
  void deal_screen_ctrl(web_conn_t& c, const rapidjson::Value& req);
  void deal_run_state(web_conn_t& c, const rapidjson::Value& req);
  void deal_scpi_cmd(web_conn_t& c, const rapidjson::Value& req);

  // Password file: 0, -1 when it cannot be opened (outputs unchanged), -9 when a key line is missing.
  // The password read is the stored hash.
  static int load_passwd(std::string& user, std::string& passwd);
  // Stores the user and a hash of the whole password (mode 0600). 0, or -1 when it cannot be written.
  static int save_passwd(const std::string& user, const std::string& passwd);
  // The front end's copy of the login (its password always empty) and the remember flag.
  static void save_remote_passwd(const std::string& user, const std::string& passwd);
  static void save_remember_state(bool remember);
  // Whether the user and password log in against the stored hash or, without a complete file, the
  // default setting.
  static bool check_login(const std::string& user, const std::string& passwd);

  static void kill_frpc();

 private:
  struct endpoint_t;
  std::unique_ptr<endpoint_t> webserver;
  parm_system* parm_sys;
  uint8_t port_type;
  std::string server_ip;
  std::mutex mtx_ip_config;
  std::mutex mtx_frp_config;
  std::mutex mtx_pic_deal;
  std::mutex mtx_passwd_deal;
};

class webService {
 public:
  explicit webService(parm_system* sys);
  ~webService();
  webServer* ctrl_server = nullptr;
  webServer* pic_server = nullptr;
};

// The character code of a remote key to the graphics library's key code (148 for none).
int ascii_to_keycode(int code);

// ---- reverse-proxy client and web configuration files --------------------------------------------

// A file of the web folder of the resource tree ("/static/config.json", "/frpc/frpc.ini", ...).
std::string web_path(const std::string& rel);

// Overwrites the ports the web configuration files give; the others keep the caller's values.
void get_web_port_info(int& rweb, int& rctrl, int& rpic, int& lweb, int& lctrl, int& lpic);
// Rewrites config.json compactly. 0, or -1 when it cannot be written.
int modify_web_config(int rweb, int rctrl, int rpic, int lctrl, int lpic);
// Rewrites frpc.ini ("common" kept with server_addr set, then one section per remote port) and starts
// (mode 1) or reloads (mode 2) the client. 1, or -1 when frpc.ini could not be written.
int run_frpc(const std::string& addr, int rweb, int rctrl, int rpic, int lweb, int lctrl, int lpic, int mode);
// addr: "" keeps the configured server; mode as run_frpc.
int start_frpc(const std::string& addr, int mode);
// Empty, or letters, digits, "." and "-" only: the only server addresses written into frpc.ini.
bool frp_addr_valid(const std::string& addr);
