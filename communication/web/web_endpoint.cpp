// The WebSocket endpoints of the web service (the only file that includes websocketpp: it is slow to
// compile) and the service that owns the two servers.
#include "communication/web/web_server.h"

#include "method/diag.h"

#include <pthread.h>

#include <map>
#include <thread>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

using ws_server_t = websocketpp::server<websocketpp::config::asio>;

const uint16_t webServer::port_list[2] = {9001, 9002};

struct webServer::endpoint_t {
  ws_server_t ep;
  // Login state per connection; touched only on the server's own thread.
  std::map<websocketpp::connection_hdl, web_conn_t, std::owner_less<websocketpp::connection_hdl>> conns;
};

webServer::webServer(parm_system* sys, uint8_t type, bool serve) : parm_sys(sys), port_type(type) {
  if (!serve) return;
  // The library's 64-bit byte-order helper finds the machine's byte order on its first call and keeps it
  // in an unguarded static; the first call is made here, before either server's thread exists, so the two
  // threads' large frames only read it.
  (void)websocketpp::lib::net::_htonll(0);
  webserver = std::make_unique<endpoint_t>();
  std::thread(thread_handle, this).detach();
}

webServer::~webServer() = default;

namespace {

std::string send_frame(ws_server_t& ep, websocketpp::connection_hdl hdl, const std::string& data, bool binary) {
  try {
    ep.send(hdl, data, binary ? websocketpp::frame::opcode::binary : websocketpp::frame::opcode::text);
  } catch (const websocketpp::exception& e) {
    return e.what();
  }
  return std::string();
}

// The connection's socket; -1 when the connection is gone.
int socket_of(ws_server_t& ep, websocketpp::connection_hdl hdl) {
  websocketpp::lib::error_code ec;
  ws_server_t::connection_ptr con = ep.get_con_from_hdl(hdl, ec);
  return ec || !con ? -1 : con->get_raw_socket().native_handle();
}

void onOpen(ws_server_t& ep, websocketpp::connection_hdl hdl) {
  std::string err = send_frame(ep, hdl, "connected", false);
  if (!err.empty()) LOG_ERR("Echo failed because: (%s)\r\n", err.c_str());
}

}  // namespace

void* webServer::thread_handle(void* arg) {
  pthread_setname_np(pthread_self(), "thread_handle");
  auto* self = static_cast<webServer*>(arg);
  if (!self || !self->webserver) return nullptr;
  endpoint_t& w = *self->webserver;
  try {
    w.ep.clear_access_channels(websocketpp::log::alevel::all);
    w.ep.set_error_channels(websocketpp::log::elevel::all);
    w.ep.init_asio();
    w.ep.set_reuse_addr(true);
  } catch (const std::exception& e) {
    LOG_INF("%s\r\n", e.what());
    return nullptr;
  }
  w.ep.set_open_handler([&w](websocketpp::connection_hdl hdl) {
    onOpen(w.ep, hdl);
    w.conns[hdl] = web_conn_t();
  });
  w.ep.set_close_handler([self, &w](websocketpp::connection_hdl hdl) {
    auto it = w.conns.find(hdl);
    if (it == w.conns.end()) return;
    self->onClose(it->second);
    w.conns.erase(it);
  });
  w.ep.set_message_handler([self, &w](websocketpp::connection_hdl hdl, ws_server_t::message_ptr msg) {
    web_conn_t& c = w.conns[hdl];
    c.binary = msg->get_opcode() == websocketpp::frame::opcode::binary;
    c.fd = socket_of(w.ep, hdl);
    c.send = [&w, hdl](const std::string& data, bool binary) { return send_frame(w.ep, hdl, data, binary); };
    self->onMessage(c, msg->get_payload());
  });
  self->run(self->port_type);
  return nullptr;
}

void webServer::run(uint8_t type) {
  endpoint_t& w = *webserver;
  try {
    websocketpp::lib::error_code ec;
    w.ep.listen(port_list[type & 1], ec);
    if (ec) {
      // A machine without IPv6 (some containers): the IPv4 wildcard.
      ec.clear();
      w.ep.listen(websocketpp::lib::asio::ip::tcp::v4(), port_list[type & 1], ec);
    }
    if (ec) throw websocketpp::exception(ec.message());
    w.ep.start_accept();
    w.ep.run();
  } catch (const websocketpp::exception& e) {
    LOG_INF("%s\r\n", e.what());
  } catch (...) {
    LOG_INF("other exception\r\n");
  }
}

webService::webService(parm_system* sys) {
  ctrl_server = new webServer(sys, 0);
  pic_server = new webServer(sys, 1);
}

webService::~webService() {
  delete ctrl_server;
  delete pic_server;
}
