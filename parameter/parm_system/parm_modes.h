// The parameter objects of each mode as the system parameter object builds them.
#pragma once

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trace.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_bw.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"

// ---- EMI ---------------------------------------------------------------------------------------------

#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"

// ---- AD ----------------------------------------------------------------------------------------------
// The mode's own classes.

#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_bw.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_marker.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_peak.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/ad/parm_ad_trace.h"

// ---- VSA ---------------------------------------------------------------------------------------------

#include "parameter/vsa/param_vsa_freq.h"
#include "parameter/vsa/param_vsa_marker.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_peak.h"
#include "parameter/vsa/param_vsa_sw.h"
#include "parameter/vsa/param_vsa_trace.h"

// ---- RTSA ----------------------------------------------------------------------------------------------

#include "parameter/rtsa/parm_rtsa_ampt.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "parameter/rtsa/parm_rtsa_freq.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "parameter/rtsa/parm_rtsa_sw.h"
#include "parameter/rtsa/parm_rtsa_trace.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
