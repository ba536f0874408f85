// IEEE 488.2 common commands.
#include <cstring>

#include "communication/SCPI/scpi.h"

namespace {

constexpr scpi_reg_val_t kEsrOperationComplete = 1;

// Shared by the ESE and SRE setters. When no integer can be read the register keeps its old value,
// and the handler still returns SCPI_RES_OK.
scpi_result_t read_register(scpi_t* context, scpi_reg_name_t reg) {
  int32_t value = 0;
  if (SCPI_ParamInt(context, &value, true)) SCPI_RegSet(context, reg, static_cast<scpi_reg_val_t>(value));
  return SCPI_RES_OK;
}

scpi_result_t answer_register(scpi_t* context, scpi_reg_name_t reg) {
  SCPI_ResultInt(context, SCPI_RegGet(context, reg));
  return SCPI_RES_OK;
}

}  // namespace

scpi_result_t SCPI_CoreCls(scpi_t* context) {
  SCPI_EventClear(context);
  SCPI_ErrorClear(context);
  SCPI_RegSet(context, SCPI_REG_OPER, 0);
  SCPI_RegSet(context, SCPI_REG_QUES, 0);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_CoreEse(scpi_t* context) { return read_register(context, SCPI_REG_ESE); }
scpi_result_t SCPI_CoreEseQ(scpi_t* context) { return answer_register(context, SCPI_REG_ESE); }

// Reading consumes the register: the answer has to be written before the zero is stored, or the
// client would see 0.
scpi_result_t SCPI_CoreEsrQ(scpi_t* context) {
  answer_register(context, SCPI_REG_ESR);
  SCPI_RegSet(context, SCPI_REG_ESR, 0);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_CoreIdnQ(scpi_t* context) {
  for (const char* field : context->idn) {
    // A null identity field is answered as "0", so the answer keeps its number of fields.
    const char* text = field ? field : "0";
    SCPI_ResultCharacters(context, text, std::strlen(text));
  }
  return SCPI_RES_OK;
}

scpi_result_t SCPI_CoreOpc(scpi_t* context) {
  SCPI_RegSetBits(context, SCPI_REG_ESR, kEsrOperationComplete);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_CoreOpcQ(scpi_t* context) {
  // Reports the current state of the bit as 1 or 0; it neither waits nor clears the bit.
  SCPI_ResultInt(context, (SCPI_RegGet(context, SCPI_REG_ESR) & kEsrOperationComplete) ? 1 : 0);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_CoreRst(scpi_t* context) {
  // The reset callback's result becomes the command's result; without a callback the command
  // succeeds and changes nothing.
  if (context->ops && context->ops->reset) return context->ops->reset(context);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_CoreSre(scpi_t* context) { return read_register(context, SCPI_REG_SRE); }
scpi_result_t SCPI_CoreSreQ(scpi_t* context) { return answer_register(context, SCPI_REG_SRE); }
scpi_result_t SCPI_CoreStbQ(scpi_t* context) { return answer_register(context, SCPI_REG_STB); }

scpi_result_t SCPI_CoreWai(scpi_t* context) {
  // Only raises the flag and returns at once; no waiting happens in this handler.
  context->isWait = true;
  return SCPI_RES_OK;
}
