// The parameter objects of each mode as the system parameter object builds them.
//
// Until a mode's own classes are written, each of its objects is the common class over the common head
// of its member record, under the mode's class name, so the mode can be switched, its objects wired and
// torn down and its state saved. The mode classes replace these one by one; their listener functions
// here do only what the common objects can already do.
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

class parm_emi_freq : public parm_freq {
 public:
  using parm_freq::parm_freq;
  sync_vec_t meter_freq_sync_vec;  // called with the new meter frequency
};

class parm_emi_ampt : public parm_ampt {
 public:
  using parm_ampt::parm_ampt;
};

class parm_emi_bw : public parm_bw {
 public:
  using parm_bw::parm_bw;
  static int sync_rbw_with_meter(void* obj, double hz);
  static int sync_with_standard(void* obj, double standard);
  sync_vec_t meter_rbw_sync_vec;  // called with the new meter RBW
};

class parm_emi_sweep : public parm_sweep {
 public:
  using parm_sweep::parm_sweep;
};

class parm_emi_trace : public parm_trace {
 public:
  using parm_trace::parm_trace;
  static int sync_with_standard(void* obj, double standard);
};

class parm_emi_marker : public parm_marker {
 public:
  using parm_marker::parm_marker;
};

class parm_emi_peak : public parm_peak {
 public:
  using parm_peak::parm_peak;
};

class parm_emi_measure : public parm_meas {
 public:
  explicit parm_emi_measure(parm_meas_t* rec);
  sync_vec_t sync_std_vec;  // called with the new measurement standard
};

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
