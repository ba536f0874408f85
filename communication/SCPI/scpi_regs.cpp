// IEEE 488.2 status registers with their summary bits and service requests.
#include "communication/SCPI/scpi.h"

namespace {

constexpr scpi_reg_val_t kStbQuestionable = 8;
constexpr scpi_reg_val_t kStbEvent = 32;
constexpr scpi_reg_val_t kStbRequestService = 64;
constexpr scpi_reg_val_t kStbOperation = 128;

// SCPI_RegGet and SCPI_RegSet both pass through here, so a context without a register array reads
// as 0 and ignores writes.
bool valid(scpi_t* context, scpi_reg_name_t name) {
  return context && context->registers && name >= 0 && name < SCPI_REG_COUNT;
}

scpi_reg_val_t with_bit(scpi_reg_val_t v, scpi_reg_val_t bit, bool on) {
  return static_cast<scpi_reg_val_t>(on ? (v | bit) : (v & ~bit));
}

// Bit 64 of val is ignored and worked out afresh from the other bits. With SRE 32 and STB 0, val
// 32 stores 96 and raises a request with 96; writing 32 again gives 96 once more, equal to old, so
// no second request goes out.
void set_status_byte(scpi_t* context, scpi_reg_val_t val) {
  scpi_reg_val_t* regs = context->registers;
  scpi_reg_val_t old = regs[SCPI_REG_STB];
  // Bit 64 is masked out so that the request bit cannot count as a reason for itself and stay set.
  bool request = (val & regs[SCPI_REG_SRE] & ~kStbRequestService) != 0;
  regs[SCPI_REG_STB] = with_bit(val, kStbRequestService, request);
  // The register is stored before the callback runs, so a handler that reads STB sees the value it
  // was passed.
  if (request && regs[SCPI_REG_STB] != old && context->ops && context->ops->control)
    context->ops->control(context, SCPI_CTRL_SRQ, regs[SCPI_REG_STB]);
}

// Event registers whose enabled bits are summarised in one status-byte bit.
struct summary_t {
  scpi_reg_name_t event;
  scpi_reg_name_t enable;
  scpi_reg_val_t bit;
};

const summary_t kSummaries[] = {
    {SCPI_REG_ESR, SCPI_REG_ESE, kStbEvent},
    {SCPI_REG_OPER, SCPI_REG_OPERE, kStbOperation},
    {SCPI_REG_QUES, SCPI_REG_QUESE, kStbQuestionable},
};

}  // namespace

scpi_reg_val_t SCPI_RegGet(scpi_t* context, scpi_reg_name_t name) {
  return valid(context, name) ? context->registers[name] : 0;
}

void SCPI_RegSet(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t val) {
  if (!valid(context, name)) return;
  scpi_reg_val_t* regs = context->registers;
  if (name == SCPI_REG_STB) {
    set_status_byte(context, val);
    return;
  }
  // Stored before the loop, which reads the event and enable registers back and would otherwise
  // summarise the old value.
  regs[name] = val;
  scpi_reg_val_t stb = regs[SCPI_REG_STB];
  // Changing an event register or its enable re-evaluates its summary bit.
  for (const summary_t& s : kSummaries) {
    if (name == s.event || name == s.enable) stb = with_bit(stb, s.bit, (regs[s.event] & regs[s.enable]) != 0);
  }
  // Every change also re-evaluates the service request against the enable.
  set_status_byte(context, stb);
}

void SCPI_RegSetBits(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t bits) {
  SCPI_RegSet(context, name, static_cast<scpi_reg_val_t>(SCPI_RegGet(context, name) | bits));
}

void SCPI_RegClearBits(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t bits) {
  SCPI_RegSet(context, name, static_cast<scpi_reg_val_t>(SCPI_RegGet(context, name) & ~bits));
}

// Writing through SCPI_RegSet also drops summary bit 32; the enable register keeps its value.
void SCPI_EventClear(scpi_t* context) { SCPI_RegSet(context, SCPI_REG_ESR, 0); }
