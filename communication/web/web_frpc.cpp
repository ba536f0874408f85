// Reverse-proxy client control and the web configuration files: see web_server.h.
#include "communication/web/web_json.h"
#include "communication/web/web_server.h"

#include "method/diag.h"
#include "method/file_write.h"
#include "method/fs.h"
#include "method/misc.h"
#include "platform/platform.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

// Builds the reverse-proxy client's ini file from the web port settings and starts or reloads the
// client on it. start_frpc sets default ports, lets get_web_port_info overwrite them from two JSON
// files, and passes them to run_frpc, which merges the previous ini's common section with three
// fresh port sections, writes the result and then acts on mode. modify_web_config writes the port
// file that the next start_frpc reads.
std::string webServer::frp_default_addr = "127.0.0.1";

namespace {

namespace pt = boost::property_tree;

std::string ini_path() { return web_path("/frpc/frpc.ini"); }

// Up to 4096 bytes of the file as a request reader object; null when missing or empty.
rapidjson::Document read_json_file(const std::string& path) {
  // One byte more than is ever read, all zero, so the text stays terminated even at 4096 bytes; a
  // longer file is cut there.
  char buf[4097] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return rapidjson::Document();
  in.read(buf, 4096);
  // A file shorter than 4096 bytes sets the stream's fail state, so the byte count decides here,
  // not the stream.
  if (in.gcount() <= 0) return rapidjson::Document();
  return jsonParser(buf);
}

// The remote port names the section, so two services with the same remote port share one name and
// the later call replaces the earlier section.
void config_ini_port(pt::ptree& tree, int local, int remote) {
  pt::ptree sec;
  sec.put("type", "tcp");
  sec.put("local_ip", "127.0.0.1");
  sec.put("local_port", std::to_string(local));
  sec.put("remote_port", std::to_string(remote));
  // Path separator that cannot occur in a number: the section name is taken whole.
  tree.put_child(pt::ptree::path_type(std::to_string(remote), '\0'), sec);
}

}  // namespace

// No separator is inserted: rel must begin with its own slash.
std::string web_path(const std::string& rel) { return plat::path("/home/root/resource") + "/web" + rel; }

// An empty address passes, so callers test for that separately. A colon fails, which rules out
// "host:7000" and IPv6 literals.
bool frp_addr_valid(const std::string& addr) {
  for (char ch : addr)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-') return false;
  return true;
}

// The arguments are in-out: a missing or non-object file leaves the caller's values standing, so
// set them first.
void get_web_port_info(int& rweb, int& rctrl, int& rpic, int& lweb, int& lctrl, int& lpic) {
  rapidjson::Document cfg = read_json_file(web_path("/static/config.json"));
  if (cfg.IsObject()) {
    (void)json_get(cfg, "proxy_web_port", rweb);
    (void)json_get(cfg, "proxy_ctrl_port", rctrl);
    (void)json_get(cfg, "proxy_pic_port", rpic);
    (void)json_get(cfg, "ctrl_port", lctrl);
    (void)json_get(cfg, "pic_port", lpic);
  }
  rapidjson::Document srv = read_json_file(web_path("/webserver_config.json"));
  if (srv.IsObject()) (void)json_get(srv, "local_web_port", lweb);
}

// Replaces the whole file, so any other key in it is lost. The local web port is not among the
// arguments because it is read from webserver_config.json.
int modify_web_config(int rweb, int rctrl, int rpic, int lctrl, int lpic) {
  char text[256];
  const int n = std::snprintf(text, sizeof text,
                              "{\"proxy_web_port\":%d,\"proxy_ctrl_port\":%d,\"proxy_pic_port\":%d,"
                              "\"ctrl_port\":%d,\"pic_port\":%d}",
                              rweb, rctrl, rpic, lctrl, lpic);
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return -1;
  return fs::replace_file(web_path("/static/config.json"), text, static_cast<size_t>(n), 0644) == 0 ? 0 : -1;
}

void webServer::kill_frpc() {
  misc::process_kill("frpc");
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  misc::process_kill("frpc");
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int run_frpc(const std::string& addr, int rweb, int rctrl, int rpic, int lweb, int lctrl, int lpic, int mode) {
  const std::string ini = ini_path();
  pt::ptree old;
  try {
    if (fs::exist(ini)) pt::read_ini(ini, old);
  } catch (const pt::ptree_error& e) {
    // A malformed file is rewritten from scratch; the defaults stand.
    LOG_WAR("frpc ini unreadable: %s\r\n", e.what());
    old.clear();
  }
  std::string server = addr;
  pt::ptree common;
  if (auto c = old.get_child_optional("common")) common = *c;
  const pt::ptree::path_type key("server_addr", '\0');
  if (server.empty()) server = common.get<std::string>(key, "");
  // A given but invalid address goes straight to the default; the stored one is consulted only
  // when addr is empty. "a_b" therefore yields 127.0.0.1.
  if (server.empty() || !frp_addr_valid(server)) server = webServer::frp_default_addr;
  common.put(key, server);
  pt::ptree tree;
  // Only common survives from the old file; sections for earlier remote ports are dropped.
  tree.put_child("common", common);
  config_ini_port(tree, lweb, rweb);
  config_ini_port(tree, lctrl, rctrl);
  config_ini_port(tree, lpic, rpic);
  // A file that could not be written is reported to the caller; the client still gets its start or
  // reload on whatever file is there.
  int ret = 1;
  try {
    std::ostringstream text;
    // Formatted in memory first, so a formatting error leaves the existing file untouched.
    pt::write_ini(text, tree);
    const std::string bytes = text.str();
    if (fs::replace_file(ini, bytes.data(), bytes.size(), 0644) != 0) {
      LOG_ERR("frpc ini not written: \"%s\"\r\n", ini.c_str());
      ret = -1;
    }
  } catch (const pt::ptree_error& e) {
    LOG_ERR("frpc ini not written: %s\r\n", e.what());
    ret = -1;
  }
  const std::string client = fs::exe_path("/frpc");
  if (!fs::exist(client)) {
    LOG_WAR("frpc execable not exist, \"%s\"\r\n", client.c_str());
    return ret;
  }
  if (!fs::exist(ini)) {
    LOG_WAR("frpc ini file not exist, \"%s\"\r\n", ini.c_str());
    return ret;
  }
  // Mode 1 ends the running client before starting another; mode 2 runs the client's reload
  // command; other values just update the file.
  if (mode == 1) {
    webServer::kill_frpc();
    (void)misc::process_load(client, {"-c", ini});
  } else if (mode == 2) {
    (void)misc::process_load(client, {"reload", "-c", ini});
  }
  return ret;
}

int start_frpc(const std::string& addr, int mode) {
  int rweb = 9000, rctrl = 9001, rpic = 9002, lweb = 9000, lctrl = 9001, lpic = 9002;
  get_web_port_info(rweb, rctrl, rpic, lweb, lctrl, lpic);
  return run_frpc(addr, rweb, rctrl, rpic, lweb, lctrl, lpic, mode);
}
