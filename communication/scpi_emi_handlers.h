// The command handlers of the EMI receiver's tables: the meter levels, the signal list of the final
// measurement, the marker measurement (its answer is a deferred task after the engine measured), and the
// texts they answer.
#pragma once

#include <string>
#include <vector>

#include "communication/SCPI/scpi.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_rec.h"
#include "parameter/emi/parm_emi_signal.h"

scpi_result_t SCPI_GetCurMeter(scpi_t* context);
scpi_result_t SCPI_GetMaxMeter(scpi_t* context);
scpi_result_t SCPI_FScan(scpi_t* context);
scpi_result_t SCPI_MarkerMeas(scpi_t* context);
scpi_result_t SCPI_GetMarkerMeasResult(scpi_t* context);

// The signal list: its count, then per signal its number, trace (both from 1), frequency, the three
// detectors' levels and their limit margins, each read in the field of that detector's kind; joined by
// ",", no blank.
std::string fscan_text(const std::vector<signal_data_t>& signals, const emi_det_t (&dets)[EMI_DET_NUM]);
// The marker measurement: frequency, three levels, three margins, each "%-13.6e".
std::string marker_meas_text(const emi_mkr_meas_t& data, const emi_det_t (&dets)[EMI_DET_NUM]);
