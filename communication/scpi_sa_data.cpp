// STUB: definitions that let the command tables link; replaced by the real handlers.
#include "communication/scpi_sa_handlers.h"

// Gives every validator and handler here a fixed answer, so the command tables that point at them
// resolve without touching the parser context or a parameter object. A validator reports success
// with index 0 whatever number the header carries, so no refusal comes from it. The other handlers
// return SCPI_RES_ERR at once, reading no parameter and recording no error themselves.
scpi_result_t getCorr(scpi_t*, int32_t* index) { *index = 0; return SCPI_RES_OK; }
scpi_result_t getMarker(scpi_t*, int32_t* index) { *index = 0; return SCPI_RES_OK; }
scpi_result_t getTrace(scpi_t*, int32_t* index) { *index = 0; return SCPI_RES_OK; }
scpi_result_t getLimit(scpi_t*, int32_t* index) { *index = 0; return SCPI_RES_OK; }
// A const array is file-local in C++ unless an extern declaration came first; the ones in
// scpi_sa_handlers.h give these four external linkage, so the include must stay.
const getCmdNum_t corr_header_cb[] = {getCorr, nullptr};
const getCmdNum_t mkr_header_cb[] = {getMarker, nullptr};
const getCmdNum_t trace_header_cb[] = {getTrace, nullptr};
const getCmdNum_t limit_header_cb[] = {getLimit, nullptr};

// Failing matters for the query forms: SCPI_RES_OK here would claim success without an answer
// having been written.
scpi_result_t SCPI_SetCorrData(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetCorrData(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetLimitData(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetLimitData(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_buildFromTrace(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_updateLimitOfs(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetMkrXValue(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetMkrXValue(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetSAMkrYValue(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetMkrRef(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetMkrTrace(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetMkrFuncSpan(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetMkrFuncSpan(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetMkrFuncL(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetMkrFuncL(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetMkrFuncR(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetMkrFuncR(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetMkrNDBRes(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetMkrCntRes(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetTraceData(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetTraceData(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_SetDataFormat(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_GetDataFormat(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_TraceMathOpt(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t SCPI_Key(scpi_t*) { return SCPI_RES_ERR; }
