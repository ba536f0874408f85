// The command handlers of the swept-analyzer command tables: index validators, correction and limit data,
// markers, trace data and format, the key row, and the measurement results (FETCh and the READ twins
// that answer after the next sweep).
#pragma once

#include <cstdint>

#include "communication/SCPI/scpi.h"

// ---- index validators: the header's numeric suffix selects a correction table, marker, trace or limit ----
scpi_result_t getCorr(scpi_t* context, int32_t* index);
scpi_result_t getMarker(scpi_t* context, int32_t* index);
scpi_result_t getTrace(scpi_t* context, int32_t* index);
scpi_result_t getLimit(scpi_t* context, int32_t* index);
extern const getCmdNum_t corr_header_cb[];
extern const getCmdNum_t mkr_header_cb[];
extern const getCmdNum_t trace_header_cb[];
extern const getCmdNum_t limit_header_cb[];
// The EMI lists' validators: meter 1 .. 3, scan range 1 .. 10, final-measurement detector 1 .. 3.
scpi_result_t getMeter(scpi_t* context, int32_t* index);
scpi_result_t getScanRange(scpi_t* context, int32_t* index);
scpi_result_t getMeasDet(scpi_t* context, int32_t* index);
extern const getCmdNum_t meter_header_cb[];
extern const getCmdNum_t scan_header_cb[];
extern const getCmdNum_t remeas_header_cb[];

// ---- correction and limit data ----
scpi_result_t SCPI_SetCorrData(scpi_t* context);
scpi_result_t SCPI_GetCorrData(scpi_t* context);
scpi_result_t SCPI_SetLimitData(scpi_t* context);
scpi_result_t SCPI_GetLimitData(scpi_t* context);
scpi_result_t SCPI_buildFromTrace(scpi_t* context);
scpi_result_t SCPI_updateLimitOfs(scpi_t* context);

// ---- markers ----
scpi_result_t SCPI_SetMkrXValue(scpi_t* context);
scpi_result_t SCPI_GetMkrXValue(scpi_t* context);
scpi_result_t SCPI_GetSAMkrYValue(scpi_t* context);
scpi_result_t SCPI_SetMkrRef(scpi_t* context);
scpi_result_t SCPI_SetMkrTrace(scpi_t* context);
// The AD forms: the trace by its view ("RFSPectrum" .. "AFSPectrum"), the level by its unit and the
// marker's level kind; the level query of the AD and EMI lists.
scpi_result_t SCPI_SetADMkrTrace(scpi_t* context);
scpi_result_t SCPI_SetADMkrYValue(scpi_t* context);
scpi_result_t SCPI_GetMkrYValue(scpi_t* context);
scpi_result_t SCPI_SetMkrFuncSpan(scpi_t* context);
scpi_result_t SCPI_GetMkrFuncSpan(scpi_t* context);
scpi_result_t SCPI_SetMkrFuncL(scpi_t* context);
scpi_result_t SCPI_GetMkrFuncL(scpi_t* context);
scpi_result_t SCPI_SetMkrFuncR(scpi_t* context);
scpi_result_t SCPI_GetMkrFuncR(scpi_t* context);
scpi_result_t SCPI_GetMkrNDBRes(scpi_t* context);
scpi_result_t SCPI_GetMkrCntRes(scpi_t* context);

// ---- marker moves completed before the next command ----
// Runs a pending peak search and the marker read-out on the open SA window's last result, so that a query
// that follows answers the marker's new place and level (nothing before the first result: the window's
// first pass runs the search then).
void sa_markers_settle();
// The row twin of a request that moves the current marker (a search, a mode change), settled at once.
template <int (*Twin)(void*, double)>
int settled(void* obj, double v) {
  const int ret = Twin(obj, v);
  sa_markers_settle();
  return ret;
}
// Continuous peak search: switching it on moves the marker to the peak at once as well.
int sa_pk_conti_settled(void* obj, double on);

// ---- trace data and format ----
scpi_result_t SCPI_SetTraceData(scpi_t* context);
scpi_result_t SCPI_GetTraceData(scpi_t* context);
scpi_result_t SCPI_SetDataFormat(scpi_t* context);
scpi_result_t SCPI_GetDataFormat(scpi_t* context);
scpi_result_t SCPI_TraceMathOpt(scpi_t* context);

// ---- front-panel keys ----
scpi_result_t SCPI_Key(scpi_t* context);

// ---- measurement results: FETCh answers from the current result, the _Reset forms (READ) after the next
// sweep ----
scpi_result_t SCPI_GetPTable(scpi_t* context);
scpi_result_t SCPI_GetExtRef(scpi_t* context);
scpi_result_t SCPI_CHPWRRes(scpi_t* context);
scpi_result_t SCPI_CHPWRChpower(scpi_t* context);
scpi_result_t SCPI_CHPWRDensity(scpi_t* context);
scpi_result_t SCPI_TPWRRes(scpi_t* context);
scpi_result_t SCPI_OBWRes(scpi_t* context);
scpi_result_t SCPI_OBWObwidth(scpi_t* context);
scpi_result_t SCPI_OBWFerror(scpi_t* context);
scpi_result_t SCPI_OBWXdBWidth(scpi_t* context);
scpi_result_t SCPI_OBWAllPower(scpi_t* context);
scpi_result_t SCPI_TOIIp3(scpi_t* context);
scpi_result_t SCPI_TOILowTone(scpi_t* context);
scpi_result_t SCPI_TOIUpTone(scpi_t* context);
scpi_result_t SCPI_TOILow3rd(scpi_t* context);
scpi_result_t SCPI_TOIUp3rd(scpi_t* context);
scpi_result_t SCPI_ACPResult(scpi_t* context);
scpi_result_t SCPI_ACPMain(scpi_t* context);
scpi_result_t SCPI_ACPLower(scpi_t* context);
scpi_result_t SCPI_ACPUpper(scpi_t* context);
scpi_result_t SCPI_CNRResult(scpi_t* context);
scpi_result_t SCPI_CNRCarrier(scpi_t* context);
scpi_result_t SCPI_CNRNoise(scpi_t* context);
scpi_result_t SCPI_CNRCNRatio(scpi_t* context);
scpi_result_t SCPI_HarmonDistort(scpi_t* context);
scpi_result_t SCPI_HarmonAmpt(scpi_t* context);
scpi_result_t SCPI_HarmonAmptAll(scpi_t* context);
scpi_result_t SCPI_HarmonFreq(scpi_t* context);
scpi_result_t SCPI_HarmonFreqAll(scpi_t* context);

scpi_result_t SCPI_CHPWRRes_Reset(scpi_t* context);
scpi_result_t SCPI_CHPWRChpower_Reset(scpi_t* context);
scpi_result_t SCPI_CHPWRDensity_Reset(scpi_t* context);
scpi_result_t SCPI_TPWRRes_Reset(scpi_t* context);
scpi_result_t SCPI_OBWRes_Reset(scpi_t* context);
scpi_result_t SCPI_OBWObwidth_Reset(scpi_t* context);
scpi_result_t SCPI_OBWFerror_Reset(scpi_t* context);
scpi_result_t SCPI_OBWXdBWidth_Reset(scpi_t* context);
scpi_result_t SCPI_OBWAllPower_Reset(scpi_t* context);
scpi_result_t SCPI_TOIIp3_Reset(scpi_t* context);
scpi_result_t SCPI_TOILowTone_Reset(scpi_t* context);
scpi_result_t SCPI_TOIUpTone_Reset(scpi_t* context);
scpi_result_t SCPI_TOILow3rd_Reset(scpi_t* context);
scpi_result_t SCPI_TOIUp3rd_Reset(scpi_t* context);
scpi_result_t SCPI_ACPResult_Reset(scpi_t* context);
scpi_result_t SCPI_ACPMain_Reset(scpi_t* context);
scpi_result_t SCPI_ACPLower_Reset(scpi_t* context);
scpi_result_t SCPI_ACPUpper_Reset(scpi_t* context);
scpi_result_t SCPI_CNRResult_Reset(scpi_t* context);
scpi_result_t SCPI_CNRCarrier_Reset(scpi_t* context);
scpi_result_t SCPI_CNRNoise_Reset(scpi_t* context);
scpi_result_t SCPI_CNRCNRatio_Reset(scpi_t* context);
scpi_result_t SCPI_HarmonDistort_Reset(scpi_t* context);
scpi_result_t SCPI_HarmonAmpt_Reset(scpi_t* context);
scpi_result_t SCPI_HarmonAmptAll_Reset(scpi_t* context);
scpi_result_t SCPI_HarmonFreq_Reset(scpi_t* context);
scpi_result_t SCPI_HarmonFreqAll_Reset(scpi_t* context);
