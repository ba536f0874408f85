// Key locks, panel lock, LEDs, touch and screen capture: see scpi_system.h.
#include <lzo/lzo1x.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "communication/scpi_adapter.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_sa_common.h"
#include "communication/scpi_server.h"
#include "communication/scpi_system.h"
#include "hardware/dev_input.h"
#include "hardware/dev_input_module.h"
#include "method/img_enc.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/window.h"

using sa_remote::object;

// Gives a remote client the front panel: it locks keys, reads lamps, injects touches and fetches
// the screen. The single-key handlers take the key code from the command's tag, so one function
// can serve many table rows. Lamp answers are worked out on request from the model and the device
// status. Both screen queries wait a limited time for a picture; one sends it compressed through
// the response buffer, the other encodes it as an image file in memory and sends that as a block.
const scpi_choice_def_t mouse_action[] = {{"DOWN", 0}, {"UP", 1}, {"MOVE", 2}, {nullptr, 0}};

namespace {
// Also the length of the answer of SCPI_GetAllLock, which holds one character per key.
constexpr int kKeyCount = sizeof key_word_list / sizeof key_word_list[0];
constexpr uint32_t kScreenWaitMs = 3000;  // a GUI pass, also on a loaded machine

// The input module stores the opposite sense: a true key state means the key is not locked.
bool key_locked(int code) { return !dev_input_module::get_key_state(code); }

// The result functions return the number of characters written, so zero counts as failure.
scpi_result_t answer(size_t written) { return written > 0 ? SCPI_RES_OK : SCPI_RES_ERR; }
}  // namespace

// ---- key locks ----

scpi_result_t SCPI_Lock(scpi_t* context) {
  bool lock = false;
  if (!SCPI_ParamBool(context, &lock, true)) {
    SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
    return SCPI_RES_ERR;
  }
  // Negated because the module stores the unlocked state: ON stores false for the key in the tag.
  dev_input_module::set_key_state(SCPI_CmdTag(context), !lock);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetLock(scpi_t* context) { return answer(SCPI_ResultBool(context, key_locked(SCPI_CmdTag(context)))); }

scpi_result_t SCPI_GetAllLock(scpi_t* context) {
  // One character per key in the order of key_word_list, without separators or a terminator, so
  // the length is passed along. If only the second of three keys were locked, the text would be
  // "010".
  char text[kKeyCount];
  for (int i = 0; i < kKeyCount; ++i) text[i] = key_locked(key_word_list[i]) ? '1' : '0';
  return answer(SCPI_ResultCharacters(context, text, sizeof text));
}

// ---- panel lock ----

scpi_result_t SCPI_SetInputLock(scpi_t* context) {
  const char* p = nullptr;
  size_t len = 0;
  // Stays -1 when nothing readable arrives, so the test below refuses that together with negative
  // numbers. "+3" gives 3 and locks, "off" gives 0, "-5" and "ABC" are refused.
  int value = -1;
  if (SCPI_ParamCharacters(context, &p, &len, true) && p && len > 0) {
    std::string text(p, len);
    // The cast to unsigned char is needed because toupper is undefined for negative char values
    // other than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '+' || text[0] == '-')
      value = std::atoi(text.c_str());
    else if (text == "ON")
      value = 1;
    else if (text == "OFF")
      value = 0;
  }
  if (value < 0) {
    SCPI_UNIT_KRA_AddErrInfo(context->buffer.data, "illegal parameter value.");
    SCPI_ErrorPush(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  // The server receives the number itself, the remote lock only whether it is nonzero: 2 passes on
  // 2 and true.
  if (auto* server = static_cast<scpi_server*>(context->parent)) server->set_sysLock_val(value);
  if (parm_system* s = parm_system::getInstance())
    s->set_remoteLock(value != 0);
  else
    parm_base::dev_status.remote_lock = value != 0;
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetInputLock(scpi_t* context) {
  bool any = false;
  // One locked key is enough for the answer 1, and after the first the || skips the remaining
  // look-ups.
  for (int code : key_word_list) any = any || key_locked(code);
  return answer(SCPI_ResultBool(context, any));
}

// ---- LEDs ----

namespace {
// The lock keeps the GUI thread from replacing the objects while the pointers are followed. A
// missing object reads as off.
bool tg_on() {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_tg* t = object(&parm_system::tg);
  return t && t->tg && t->tg->sw;
}

bool single_sweep() {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_sweep* s = object(&parm_system::sw);
  // On means that the sweep is not continuous; without a sweep object the answer is off.
  return s && !s->sweep_continue;
}
}  // namespace

scpi_result_t SCPI_SingelLed(scpi_t* context) {
  if (!parm_system::getInstance()) {
    SCPI_Error(context, SCPI_ERROR_MISSING_PARAMETER);
    return SCPI_RES_ERR;
  }
  bool on = false;
  switch (SCPI_CmdTag(context)) {
    case 138:
      on = tg_on();
      break;
    case 145:
      on = single_sweep();
      break;
    case 146:
      on = parm_base::dev_status.touch_lock.load();
      break;
    // An unlisted tag leaves the answer at 0.
    default:
      break;
  }
  return answer(SCPI_ResultBool(context, on));
}

scpi_result_t SCPI_Led(scpi_t* context) {
  if (!parm_system::getInstance()) return SCPI_RES_OK;
  // Exactly three characters without a terminator, so sizeof gives the length to send. "101" means
  // the first lamp is on, the sweep is continuous and the touch lock is on.
  const char text[3] = {tg_on() ? '1' : '0', single_sweep() ? '1' : '0',
                        parm_base::dev_status.touch_lock.load() ? '1' : '0'};
  return answer(SCPI_ResultCharacters(context, text, sizeof text));
}

// ---- touch ----

scpi_result_t SCPI_Touch(scpi_t* context) {
  int32_t action = 0, x = 0, y = 0;
  // The parameters must be read in the order sent. The && stops at the first unreadable one, and
  // then no touch is injected.
  if (SCPI_ParamChoice(context, mouse_action, &action, true) && SCPI_ParamInt(context, &x, true) &&
      SCPI_ParamInt(context, &y, true))
    dev_input_module::write_sim_point(x, y, action == 1 ? 0 : 1);
  return SCPI_RES_OK;
}

// ---- screen ----

long scpi_zbmp_frame(const uint8_t* bmp, size_t size, char* out, size_t room) {
  // The buffers are kept between calls to save allocations, so the mutex must be held until the
  // result has been copied out.
  static std::mutex scratch_mutex;
  static std::vector<unsigned char> scratch;
  static std::vector<unsigned char> wrkmem(LZO1X_1_MEM_COMPRESS);
  std::lock_guard<std::mutex> lock(scratch_mutex);
  // LZO's worst case for incompressible input.
  const size_t worst = size + size / 16 + 64 + 3;
  // The buffer only grows. An input of 1600 bytes needs 1600 + 100 + 67 = 1767.
  if (scratch.size() < worst) scratch.resize(worst);
  lzo_uint lzo_out_len = 0;
  if (lzo1x_1_compress(bmp, size, scratch.data(), &lzo_out_len, wrkmem.data()) != LZO_E_OK) {
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,internal error - compression failed\n\r\n", __func__, __LINE__);
    return -1;
  }
  // The 17 extra bytes are the 11 of the block header and the 6 of the trailer.
  const size_t total = lzo_out_len + 17;
  if (total > room) return -1;
  char head[12];
  // The announced length covers the data and the four marker bytes, but not the final CR and LF.
  // For 1000 compressed bytes the header is "#9000001004" and the whole frame has 1017 bytes.
  std::snprintf(head, sizeof head, "#9%09lu", static_cast<unsigned long>(lzo_out_len + 4));
  std::memcpy(out, head, 11);
  std::memcpy(out + 11, scratch.data(), lzo_out_len);
  static const unsigned char trailer[6] = {0x89, 0xAB, 0xCD, 0xEF, '\r', '\n'};
  std::memcpy(out + 11 + lzo_out_len, trailer, sizeof trailer);
  return static_cast<long>(total);
}

// Compressed into a scratch buffer of the worst-case size and copied only when the whole answer fits
// the response buffer; otherwise the answer stays empty.
scpi_result_t SCPI_GetVideo(scpi_t*) {
  bool ok = false;
  const int rc = window::sc_read(kScreenWaitMs, [&ok](const uint8_t* bmp, uint32_t size) {
    int pos = 0;
    char* out = scpi_msg_tx_write_start(&pos);
    const long room = out ? static_cast<long>(SCPI_TXBUF_SIZE) - 1 - pos : 0;
    const long n = out && room > 0 ? scpi_zbmp_frame(bmp, size, out, static_cast<size_t>(room)) : -1;
    // Called on failure too, with length 0, so that each write start has its matching end.
    scpi_msg_tx_write_end(n > 0 ? static_cast<int>(n) : 0);
    ok = n > 0;
  });
  // Both tests are needed: the screen may be read while the frame does not fit the response
  // buffer.
  return rc == 0 && ok ? SCPI_RES_OK : SCPI_RES_ERR;
}

scpi_result_t SCPI_GetDispData(scpi_t* context) {
  parm_system* s = parm_system::getInstance();
  if (!context->parent || !s || !s->app_parm) return SCPI_RES_OK;
  int fmt;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    // The format is copied so that the model lock is not held during the wait for the screen.
    fmt = s->app_parm->sys.pic_fmt;
  }
  std::vector<uint8_t> pixels;
  if (window::sc_read_pixels(kScreenWaitMs, pixels) != 0) return SCPI_RES_ERR;
  const uint32_t w = window::SCR_W, h = window::SCR_H;
  uint32_t size = 0;
  uint8_t* file = nullptr;
  switch (fmt) {
    case 0:
      file = img_encode_bmp(32, w, h, 0, pixels.data(), nullptr, &size);
      break;
    case 1:
      file = img_encode_png(32, w, h, 0, pixels.data(), nullptr, &size);
      break;
    case 2:
      file = img_encode_jpeg(32, w, h, 0, pixels.data(), nullptr, &size, 100);
      break;
    default:
      break;
  }
  // Still null when the format is not 0, 1 or 2, or when the encoder returned nothing.
  if (!file) return SCPI_RES_ERR;
  const size_t written = SCPI_ResultArbitraryBlock(context, file, size);
  // The encoded image is heap memory owned by this function, released only after the block has
  // been written.
  std::free(file);
  return answer(written);
}
