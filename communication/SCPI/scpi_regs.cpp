// IEEE 488.2 status registers with their summary bits and service requests.
#include "communication/SCPI/scpi.h"

namespace {

constexpr scpi_reg_val_t kStbQuestionable = 8;
constexpr scpi_reg_val_t kStbEvent = 32;
constexpr scpi_reg_val_t kStbRequestService = 64;
constexpr scpi_reg_val_t kStbOperation = 128;

bool valid(scpi_t* context, scpi_reg_name_t name) {
  return context && context->registers && name >= 0 && name < SCPI_REG_COUNT;
}

scpi_reg_val_t with_bit(scpi_reg_val_t v, scpi_reg_val_t bit, bool on) {
  return static_cast<scpi_reg_val_t>(on ? (v | bit) : (v & ~bit));
}

void set_status_byte(scpi_t* context, scpi_reg_val_t val) {
  scpi_reg_val_t* regs = context->registers;
  scpi_reg_val_t old = regs[SCPI_REG_STB];
  bool request = (val & regs[SCPI_REG_SRE] & ~kStbRequestService) != 0;
  regs[SCPI_REG_STB] = with_bit(val, kStbRequestService, request);
  if (request && regs[SCPI_REG_STB] != old && context->ops && context->ops->control)
    context->ops->control(context, SCPI_CTRL_SRQ, regs[SCPI_REG_STB]);
}

// Stores an event register and carries its summary into the status byte.
void set_summarised(scpi_t* context, scpi_reg_name_t reg, scpi_reg_name_t enable, scpi_reg_val_t summary,
                    scpi_reg_val_t val) {
  scpi_reg_val_t* regs = context->registers;
  regs[reg] = val;
  set_status_byte(context, with_bit(regs[SCPI_REG_STB], summary, (val & regs[enable]) != 0));
}

}  // namespace

scpi_reg_val_t SCPI_RegGet(scpi_t* context, scpi_reg_name_t name) {
  return valid(context, name) ? context->registers[name] : 0;
}

void SCPI_RegSet(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t val) {
  if (!valid(context, name)) return;
  scpi_reg_val_t* regs = context->registers;
  switch (name) {
    case SCPI_REG_STB:
      set_status_byte(context, val);
      break;
    case SCPI_REG_SRE:
      regs[SCPI_REG_SRE] = val;
      set_status_byte(context, regs[SCPI_REG_STB]);
      break;
    case SCPI_REG_ESR:
      set_summarised(context, SCPI_REG_ESR, SCPI_REG_ESE, kStbEvent, val);
      break;
    case SCPI_REG_ESE:
      regs[SCPI_REG_ESE] = val;
      SCPI_RegSet(context, SCPI_REG_ESR, regs[SCPI_REG_ESR]);
      break;
    case SCPI_REG_OPER:
      set_summarised(context, SCPI_REG_OPER, SCPI_REG_OPERE, kStbOperation, val);
      break;
    case SCPI_REG_OPERE:
      regs[SCPI_REG_OPERE] = val;
      SCPI_RegSet(context, SCPI_REG_OPER, regs[SCPI_REG_OPER]);
      break;
    case SCPI_REG_QUES:
      set_summarised(context, SCPI_REG_QUES, SCPI_REG_QUESE, kStbQuestionable, val);
      break;
    case SCPI_REG_QUESE:
      regs[SCPI_REG_QUESE] = val;
      SCPI_RegSet(context, SCPI_REG_QUES, regs[SCPI_REG_QUES]);
      break;
    default:
      break;
  }
}

void SCPI_RegSetBits(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t bits) {
  SCPI_RegSet(context, name, static_cast<scpi_reg_val_t>(SCPI_RegGet(context, name) | bits));
}

void SCPI_RegClearBits(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t bits) {
  SCPI_RegSet(context, name, static_cast<scpi_reg_val_t>(SCPI_RegGet(context, name) & ~bits));
}

void SCPI_EventClear(scpi_t* context) { SCPI_RegSet(context, SCPI_REG_ESR, 0); }
