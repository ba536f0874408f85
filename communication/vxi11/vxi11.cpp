// The VXI-11 transport and the LAN carrier watcher: see vxi11.h.
#include "communication/vxi11/vxi11.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <type_traits>
#include <vector>

#include "communication/scpi_adapter.h"
#include "communication/vxi11/vxi11_rpc.h"
#include "hardware/dev_net.h"
#include "method/ipc.h"

#define VXI_ERRO(fmt, ...) std::fprintf(stderr, "[vxi-ERRO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)
#define VXI_INFO(fmt, ...) std::fprintf(stderr, "[vxi-INFO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)

// The dispatchers rpcgen made from vxi11.x.
extern "C" {
void device_async_1(struct svc_req* rqstp, SVCXPRT* transp);
void device_core_1(struct svc_req* rqstp, SVCXPRT* transp);
void device_intr_1(struct svc_req* rqstp, SVCXPRT* transp);
}

namespace {

using namespace vxi11;

// The link announces the bound the XDR routines hold every data field to.
static_assert(kMaxRecvSize == DEVICE_MAX_RECV, "maxRecvSize is the bound of the data fields");

// Everything below is touched only by the service thread, which runs every call in turn.
bool g_reply_made = false;   // a read has returned data since the service started

// The connection of the client that made a call, watched for a hang-up while its read waits; -1 over UDP,
// where no connection ends.
int client_socket(const svc_req* rq) {
  const int fd = rq->rq_xprt->xp_fd;
  int type = 0;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM ? fd : -1;
}

// One client: a connection (over UDP, where no connection ends, every caller shares the one transport),
// from its first call or its link's creation to the link's destruction or the connection's end.
struct link_t {
  uint64_t id = scpi_client_id_new();  // its name to the server: content it arms is taken only from it
  std::vector<char> msg;               // the message being gathered; kept from message to message
  size_t gathered = 0;
  uint64_t piece_ms = 0;  // tick of the first piece, or of the last piece without END
};
std::map<const SVCXPRT*, link_t> g_links;

// The library's operations of a connection, and the same with its destruction told to us first.
using xprt_ops_t = std::remove_const_t<std::remove_pointer_t<decltype(SVCXPRT::xp_ops)>>;
const xprt_ops_t* g_conn_ops = nullptr;
xprt_ops_t g_watched_ops{};

// The link is gone: content it armed is no longer awaited, and the reply it left unread goes.
void link_ended(const SVCXPRT* x) {
  auto it = g_links.find(x);
  if (it != g_links.end()) {
    scpi_msg_content_disarm(it->second.id);
    g_links.erase(it);
  }
  scpi_reader_scope client(x);
  scpi_msg_reply_discard();
}

// The library destroys a connection's transport once its client closed or reset it (or it failed).
void connection_destroyed(SVCXPRT* x) {
  link_ended(x);
  g_conn_ops->xp_destroy(x);
}

// The client that made the call. A connection's end is watched from its first call on.
link_t& link_of(svc_req* rq) {
  SVCXPRT* x = rq->rq_xprt;
  auto it = g_links.find(x);
  if (it != g_links.end()) return it->second;
  if (client_socket(rq) >= 0 && x->xp_ops != &g_watched_ops) {
    if (!g_conn_ops) {
      g_conn_ops = x->xp_ops;
      g_watched_ops = *x->xp_ops;
      g_watched_ops.xp_destroy = connection_destroyed;
    }
    if (x->xp_ops == g_conn_ops) x->xp_ops = &g_watched_ops;
  }
  return g_links[x];
}

// The reply of one read: waits up to the call's I/O time-out (looking at least once) for the response to
// be complete, no longer: the client's call gives up soon after, and a late reply would carry a transaction
// it no longer waits for and break its link. A client that hangs up ends the wait at once.
bool reply_complete(unsigned long io_timeout_ms, int client_fd) {
  const auto wait_ms = static_cast<int>(std::min<unsigned long>(io_timeout_ms, INT_MAX));
  return scpi_msg_reply_wait_client(wait_ms, client_fd) == scpi_reply_wait_t::complete;
}

void sleep_s(unsigned s) { sleep(s); }

}  // namespace

extern "C" {

Create_LinkResp* create_link_1_svc(Create_LinkParms* p, struct svc_req* rq) {
  static Create_LinkResp r;
  r = {};
  bool ours = p->device && std::strcmp(p->device, "inst0") == 0;
  if (ours) (void)link_of(rq);
  r.error = ours ? ERR_NONE : ERR_NO_DEVICE;
  r.lid = ours ? kLink : 0;
  r.abortPort = kAbortPort;
  r.maxRecvSize = kMaxRecvSize;
  return &r;
}

Device_WriteResp* device_write_1_svc(Device_WriteParms* p, struct svc_req* rq) {
  scpi_reader_scope client(rq->rq_xprt);
  static Device_WriteResp r;
  r = {};
  if (p->lid != kLink) {
    r.error = ERR_BAD_LINK;
    return &r;
  }
  // Each link gathers its own pieces: another client's write never joins them.
  link_t& link = link_of(rq);
  std::vector<char>& msg = link.msg;
  size_t& gathered = link.gathered;
  size_t len = p->data.data_len;
  r.size = static_cast<unsigned long>(len);
  uint64_t now = tick_get_ms();
  if (gathered > 0 && now - link.piece_ms > p->io_timeout) gathered = 0;  // too late: a new message
  if (gathered == 0) link.piece_ms = now;
  // The adapter takes an int count; a message that cannot be posted is out of resources too.
  bool fits = gathered + len + 1 <= static_cast<size_t>(INT_MAX);
  try {
    if (!fits) throw std::bad_alloc();
    if (msg.size() < gathered + len + 1) msg.resize(std::max(gathered + len + 1, msg.size() * 2));
  } catch (const std::bad_alloc&) {
    std::vector<char>().swap(msg);
    gathered = 0;
    r.error = ERR_NO_RESOURCES;
    return &r;
  }
  if (len > 0) std::memcpy(msg.data() + gathered, p->data.data_val, len);
  bool alone = gathered == 0;
  gathered += len;
  if (!(p->flags & kFlagEnd)) {
    link.piece_ms = now;
    return &r;
  }
  // One piece is a command line; a message of several pieces is file content and stays as sent.
  if (alone && len > 0 && msg[len - 1] != '\n' && msg[len - 1] != '\r') msg[gathered++] = '\n';
  if (scpi_msg_cmd_write(msg.data(), static_cast<int>(gathered), 0, link.id) != 0) r.error = ERR_NO_RESOURCES;
  gathered = 0;
  return &r;
}

Device_ReadResp* device_read_1_svc(Device_ReadParms* p, struct svc_req* rq) {
  scpi_reader_scope client(rq->rq_xprt);
  static Device_ReadResp r;
  r = {};
  if (p->lid != kLink) {
    r.error = ERR_BAD_LINK;
    r.reason = kReasonEnd;
    return &r;
  }
  if (!reply_complete(p->io_timeout, client_socket(rq))) {
    if (!g_reply_made) VXI_ERRO("pbuf error!\r\n");
    // The client stops waiting (or has gone): what its command still answers is for nobody, and no later
    // read of this link gets it in place of the answer to its next query.
    scpi_msg_reply_discard();
    r.error = ERR_IO_TIMEOUT;
    return &r;
  }
  VXI_INFO("ok,requestSize=%lu\r\n", p->requestSize);
  // A piece never exceeds the bound the reply's encoder holds to; a longer reply goes in several. The
  // piece is encoded straight from the reply's own bytes once this call returns (this thread sends it
  // before it takes the next call, which alone may release them).
  scpi_reply_piece_t piece;
  if (scpi_msg_reply_piece(std::min<size_t>(p->requestSize, kMaxRecvSize), &piece) != 0) {
    VXI_ERRO("alloc mem error!\r\n");
    r.error = ERR_NO_RESOURCES;  // the reply stays for a later read
    return &r;
  }
  if (piece.len == 0) {
    // Nothing to return: say so at once rather than leaving the client's call to time out.
    r.error = ERR_IO_TIMEOUT;
    return &r;
  }
  g_reply_made = true;
  r.error = ERR_NONE;
  r.reason = piece.more ? kReasonReqCnt : kReasonEnd;
  r.data.data_len = static_cast<u_int>(piece.len);
  r.data.data_val = const_cast<char*>(piece.data);
  return &r;
}

Device_ReadStbResp* device_readstb_1_svc(Device_GenericParms*, struct svc_req*) {
  static Device_ReadStbResp r;
  r = {};
  return &r;
}

Device_Error* device_clear_1_svc(Device_GenericParms*, struct svc_req* rq) {
  scpi_reader_scope client(rq->rq_xprt);
  static Device_Error r;
  scpi_msg_reponse_buf_clear();
  r.error = ERR_NONE;
  return &r;
}

Device_DocmdResp* device_docmd_1_svc(Device_DocmdParms*, struct svc_req*) {
  static Device_DocmdResp r;
  r = {};
  return &r;
}

void* device_intr_srq_1_svc(Device_SrqParms*, struct svc_req*) {
  static char empty;
  return &empty;
}

}  // extern "C"

// The procedures that only acknowledge.
namespace {
Device_Error* no_error() {
  static Device_Error r;
  r.error = ERR_NONE;
  return &r;
}
}  // namespace

extern "C" {
Device_Error* device_abort_1_svc(Device_Link*, struct svc_req*) { return no_error(); }
Device_Error* device_trigger_1_svc(Device_GenericParms*, struct svc_req*) { return no_error(); }
Device_Error* device_remote_1_svc(Device_GenericParms*, struct svc_req*) { return no_error(); }
Device_Error* device_local_1_svc(Device_GenericParms*, struct svc_req*) { return no_error(); }
Device_Error* device_lock_1_svc(Device_LockParms*, struct svc_req*) { return no_error(); }
Device_Error* device_unlock_1_svc(Device_Link*, struct svc_req*) { return no_error(); }
Device_Error* device_enable_srq_1_svc(Device_EnableSrqParms*, struct svc_req*) { return no_error(); }
Device_Error* create_intr_chan_1_svc(Device_RemoteFunc*, struct svc_req*) { return no_error(); }
Device_Error* destroy_intr_chan_1_svc(void*, struct svc_req*) { return no_error(); }
}  // extern "C"

// A link that goes away leaves nothing for the next one to read, and no content awaited from it. Each
// client (connection) has a reply of its own.
extern "C" Device_Error* destroy_link_1_svc(Device_Link*, struct svc_req* rq) {
  link_ended(rq->rq_xprt);
  return no_error();
}

int vxi11_svc_init() {
  struct prog_t {
    rpcprog_t prog;
    void (*dispatch)(struct svc_req*, SVCXPRT*);
    const char* name;
  };
  static const prog_t progs[] = {
      {DEVICE_ASYNC, device_async_1, "DEVICE_ASYNC, DEVICE_ASYNC_VERSION"},
      {DEVICE_CORE, device_core_1, "DEVICE_CORE, DEVICE_CORE_VERSION"},
      {DEVICE_INTR, device_intr_1, "DEVICE_INTR, DEVICE_INTR_VERSION"},
  };
  for (const prog_t& p : progs) pmap_unset(p.prog, 1);

  SVCXPRT* made[2] = {nullptr, nullptr};
  auto fail = [&](const char* text) {
    VXI_ERRO("%s\r\n", text);
    for (SVCXPRT* x : made)
      if (x) svc_destroy(x);
    return -1;
  };
  static const struct {
    int proto;
    const char* name;
  } kinds[] = {{IPPROTO_UDP, "udp"}, {IPPROTO_TCP, "tcp"}};
  for (int k = 0; k < 2; ++k) {
    SVCXPRT* x = kinds[k].proto == IPPROTO_UDP ? svcudp_bufcreate(RPC_ANYSOCK, kRpcBuf, kRpcBuf)
                                                : svctcp_create(RPC_ANYSOCK, kRpcTcpBuf, kRpcTcpBuf);
    if (!x) return fail(k == 0 ? "cannot create udp service." : "cannot create tcp service.");
    made[k] = x;
    if (kinds[k].proto == IPPROTO_TCP) {
      // A reply's last fragment is mostly short and follows large ones still unacknowledged: without this
      // (which each connection takes over from the listening socket) it would wait for the client's
      // delayed acknowledgement, 40 ms on Linux, once per read.
      int one = 1;
      if (setsockopt(x->xp_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        VXI_ERRO("TCP_NODELAY: %s\r\n", std::strerror(errno));
    }
    for (const prog_t& p : progs) {
      if (!svc_register(x, p.prog, 1, p.dispatch, kinds[k].proto)) {
        char text[96];
        std::snprintf(text, sizeof text, "unable to register (%s, %s).", p.name, kinds[k].name);
        return fail(text);
      }
    }
  }
  VXI_ERRO("~ svc_run\r\n");
  svc_run();
  return 0;
}

void* vxi11_srv_run_thread(void*) {
  pthread_setname_np(pthread_self(), "Thread_vxi11");
  VXI_INFO("###vxi11_srv_run_thread\r\n");
  for (;;) {
    bool up = dev_net::wired_state("");
    sleep_s(1);
    if (!up) continue;
    if (vxi11_svc_init() >= 0) break;
    VXI_ERRO("vxi11 server init error,%s\r\n", std::strerror(errno));
  }
  return nullptr;
}

void* scpi_hot_plug_thread(void*) {
  pthread_setname_np(pthread_self(), "Thread_scpi_Hot");
  for (;;) {
    bool carrier = dev_net::wired_state("");
    bool present = scpi_device_status(SCPI_LXI_ID) == 0;
    if (present && !carrier) {
      scpi_device_clr(SCPI_LXI_ID);
      VXI_INFO("~connect->disconnect\r\n");
    } else if (!present && carrier) {
      scpi_device_set(SCPI_LXI_ID);
      VXI_INFO("~disconnect->connect\r\n");
    }
    sleep_s(2);
  }
  return nullptr;
}

int adpt_net_init() {
  pthread_t th;
  int ret = pthread_create(&th, nullptr, vxi11_srv_run_thread, nullptr);
  if (ret != 0)
    VXI_ERRO("scpi_thread create error,retValue=%d\r\n", ret);
  else
    pthread_detach(th);
  ret = pthread_create(&th, nullptr, scpi_hot_plug_thread, nullptr);
  if (ret != 0)
    VXI_ERRO("scpi_hot_plug_thread create error,retValue=%d\r\n", ret);
  else
    pthread_detach(th);
  return 0;
}
