// What the engines copy the same way from their named view of a mode record into the working frame's
// settings snapshot: frequency range, bandwidths, sweep points and type, amplitude and trigger.
#pragma once

#include <algorithm>

#include "measure/mtd_result.h"

// V: an engine's record view with the members used below (sa_engine_view_t, rtsa_engine_view_t).
// swt: the sweep time in force, s. The engine sets what it keeps differently (sweep-time rules,
// generator, scale) itself.
template <class V>
void engine_view_to_info(const V& view, double swt, mtd_info_t& info) {
  param_set_t& s = info.set;
  s.freq.start = view.start;
  s.freq.stop = view.stop;
  s.freq.offset = view.foffset;
  s.BW.rbw = view.rbw;
  s.BW.vbw = view.vbw;
  s.BW.filter = view.filter;
  s.sweep.sw_time = swt;
  s.sweep.points = std::min(view.points, MTD_TRACE_PTS_MAX);
  s.sweep.sw_type = view.mode_type;
  s.ampt.ref = view.ref;
  s.ampt.ofs = view.ofs;
  s.ampt.att = view.att;
  s.ampt.amp = view.preAmp;
  s.ampt.load = view.load ? 75 : 50;
  info.trig.type = view.trigType;
  info.trig.fall_edge = view.FallEdge;
  info.trig.level = view.trigLevel;
  info.trig.delay = view.delay;
  info.YBar = false;
}
