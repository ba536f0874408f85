// The accessor twins of the common parameter classes that the command rows bind: frequency, amplitude,
// bandwidth, markers, measurement (averaging, display line, limit lines), peak search, sweep, tracking
// generator, trace and trigger. See parm_twin_util.h for what every twin does around its operation.
#include "communication/parm_twin_util.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trace.h"
#include "parameter/base/parm_trigger.h"

namespace {

// A twin that forwards a quantity to the member setter, which reports its own clamp.
template <typename C>
int quantity(void* obj, double v, int (C::*member)(double, std::string*)) {
  // The member's int goes back unchanged as the twin's result, so a clamp the member reports
  // reaches the caller; nullptr is passed for the string because a twin has nowhere to put text.
  // The exact pointer type in the signature matters too: twins and members share names such as
  // set_center, and it picks the (double, std::string*) overload instead of the (void*, double)
  // twin.
  return twin::set<C>(obj, v, [v, member](C& o) { return (o.*member)(v, nullptr); });
}

// A twin that forwards a switch (value != 0) to a member that answers the state it set.
template <typename C, typename R>
int flag(void* obj, double v, R (C::*member)(bool)) {
  // R is deduced so that one helper serves members whatever they return, while the bool parameter
  // type picks the member out of overloads that share its name. The test is on the double itself,
  // so 1, -1 and 0.5 all mean on and only zero means off.
  return twin::set<C>(obj, v, [v, member](C& o) {
    (void)(o.*member)(v != 0);
    // The member's answer is a state, not a status. Passing it on would make a successful switch
    // to on come back as 1, which a caller could take for a result code, so the answer is dropped
    // and 0 returned.
    return 0;
  });
}

}  // namespace

// ---- frequency ----------------------------------------------------------------------------------------

int parm_freq::set_center(void* obj, double hz) { return quantity<parm_freq>(obj, hz, &parm_freq::set_center); }
// The value is handed over unchanged. The getters below add foffset themselves, but nothing is
// subtracted here, so any treatment of the offset on the way in belongs to the member; the same
// holds for the centre and the stop.
int parm_freq::set_start(void* obj, double hz) { return quantity<parm_freq>(obj, hz, &parm_freq::set_start); }
int parm_freq::set_stop(void* obj, double hz) { return quantity<parm_freq>(obj, hz, &parm_freq::set_stop); }
int parm_freq::set_span(void* obj, double hz) { return quantity<parm_freq>(obj, hz, &parm_freq::set_span); }
int parm_freq::set_offset(void* obj, double hz) { return quantity<parm_freq>(obj, hz, &parm_freq::set_offset); }
int parm_freq::set_step(void* obj, double hz) { return quantity<parm_freq>(obj, hz, &parm_freq::set_step); }
// The member behind this twin has a different name, but it is the switch whose state get_autoStep
// reads as AutofreqStep.
int parm_freq::set_autoStep(void* obj, double on) { return flag<parm_freq>(obj, on, &parm_freq::set_AutoStepSW); }

// The row's value is ignored, as the unnamed parameter shows, and so it is for the other span and
// zoom actions.
int parm_freq::set_fullSpan(void* obj, double) {
  // The inner call has one argument and so resolves to the static overload that takes only the
  // handle, not to this two-argument twin. Giving it a second argument would make the twin call
  // itself without end. The lambda ignores its reference because that overload wants the raw
  // handle, and its int becomes the result.
  return twin::act<parm_freq>(obj, [obj](parm_freq&) { return set_fullSpan(obj); });
}
int parm_freq::set_zeroSpan(void* obj, double) {
  return twin::act<parm_freq>(obj, [obj](parm_freq&) { return set_zeroSpan(obj); });
}
int parm_freq::set_lastSpan(void* obj, double) {
  return twin::act<parm_freq>(obj, [obj](parm_freq&) { return set_lastSpan(obj); });
}
int parm_freq::set_zoomIn(void* obj, double) {
  return twin::act<parm_freq>(obj, [obj](parm_freq&) { return set_zoomIn(obj); });
}
int parm_freq::set_zoomOut(void* obj, double) {
  return twin::act<parm_freq>(obj, [obj](parm_freq&) { return set_zoomOut(obj); });
}

// Centre, start and stop as the user sees them: the stored value plus the offset.
double parm_freq::get_center(void* obj) {
  // The centre is held in the object itself, while start, stop and offset sit in the block behind
  // freq. With a stored centre of 1000000000 and an offset of 100000000, the reading is
  // 1100000000.
  return twin::get<parm_freq>(obj, [](parm_freq& f) { return f.center + f.freq->foffset; });
}
double parm_freq::get_start(void* obj) {
  return twin::get<parm_freq>(obj, [](parm_freq& f) { return f.freq->start + f.freq->foffset; });
}
double parm_freq::get_stop(void* obj) {
  return twin::get<parm_freq>(obj, [](parm_freq& f) { return f.freq->stop + f.freq->foffset; });
}
// No offset is added here: it shifts start and stop equally, so their difference does not change.
// Adding it would make the span disagree with get_stop minus get_start.
double parm_freq::get_span(void* obj) { return twin::get<parm_freq>(obj, [](parm_freq& f) { return f.span; }); }
double parm_freq::get_offset(void* obj) {
  return twin::get<parm_freq>(obj, [](parm_freq& f) { return f.freq->foffset; });
}
double parm_freq::get_step(void* obj) { return twin::get<parm_freq>(obj, [](parm_freq& f) { return f.freq->freqStep; }); }
double parm_freq::get_autoStep(void* obj) {
  return twin::get<parm_freq>(obj, [](parm_freq& f) { return f.freq->AutofreqStep; });
}

// ---- amplitude ----------------------------------------------------------------------------------------

int parm_ampt::set_ampt_ref(void* obj, double dbm) { return quantity<parm_ampt>(obj, dbm, &parm_ampt::set_ref); }
// A manual attenuation, as on the keypad: automatic attenuation goes off.
int parm_ampt::set_ampt_att(void* obj, double db) {
  // This calls the static overload that takes the object's address, which the quantity helper
  // cannot bind because it accepts only non-static members. Replacing it with a plain member
  // setter could lose the switch to manual described above.
  return twin::set<parm_ampt>(obj, db, [db](parm_ampt& a) { return set_att(&a, db, nullptr); });
}
int parm_ampt::set_ampt_YScale(void* obj, double db) { return quantity<parm_ampt>(obj, db, &parm_ampt::set_YScale); }
int parm_ampt::set_ampt_refOffset(void* obj, double db) {
  return quantity<parm_ampt>(obj, db, &parm_ampt::set_offset);
}
int parm_ampt::set_autoAtt(void* obj, double on) {
  // The answer of set_attAuto is discarded and 0 returned, the same convention as in flag.
  return twin::set<parm_ampt>(obj, on, [on](parm_ampt& a) {
    (void)a.set_attAuto(on != 0);
    return 0;
  });
}
int parm_ampt::set_preAmp(void* obj, double on) { return flag<parm_ampt>(obj, on, &parm_ampt::set_preAmp); }
// A non-zero value asks for the linear scale. The choice also decides which of the two stored
// units get_Yunit reports.
int parm_ampt::set_YBar(void* obj, double linear) { return flag<parm_ampt>(obj, linear, &parm_ampt::set_YBar); }

int parm_ampt::set_Yunit(void* obj, double unit) {
  return twin::set<parm_ampt>(obj, unit, [unit](parm_ampt& a) {
    a.sel_unit(static_cast<uint8_t>(twin::to_int(unit)));
    return 0;
  });
}

int parm_ampt::set_calibrator(void* obj, double on) {
  return twin::set<parm_ampt>(obj, on, [on](parm_ampt& a) {
    a.set_inter_100M(on != 0);
    return 0;
  });
}

int parm_ampt::set_load(void* obj, double ohm) {
  return twin::set<parm_ampt>(obj, ohm, [ohm](parm_ampt& a) {
    // The impedance is reduced to one flag: 75 passes true and every other number passes false, so
    // 50 and 60 have the same effect and no error is returned for the latter.
    a.set_load(twin::to_int(ohm) == 75);
    return 0;
  });
}

int parm_ampt::set_corr(void* obj, double idx) {
  return twin::set<parm_ampt>(obj, idx, [idx](parm_ampt& a) {
    a.corr_select(twin::index8(idx));
    return 0;
  });
}

int parm_ampt::set_corrEn(void* obj, double on) {
  return twin::set<parm_ampt>(obj, on, [on](parm_ampt& a) {
    // An index at or above AMPT_CORR_MAX is replaced by -1, so corr_set_ena is never given a slot
    // number past the end of the table. The comparison comes before the narrowing to int8_t, so it
    // is made on the full stored value.
    const int8_t idx = a.corrIdx < AMPT_CORR_MAX ? static_cast<int8_t>(a.corrIdx) : -1;
    (void)a.corr_set_ena(on != 0, idx);
    return 0;
  });
}

int parm_ampt::set_corrDel(void* obj, double) {
  // The entry to delete is the one corrIdx holds when the operation runs, not one named by the
  // command, so the selection has to be made beforehand. The handle is captured because corr_del
  // takes the raw pointer and not the reference.
  return twin::act<parm_ampt>(obj, [obj](parm_ampt& a) { return corr_del(obj, a.corrIdx); });
}

// The value is not looked at: a row sending 1 and a row sending 0 both end in corr_close_all.
// Switching a single correction on or off goes through set_corrEn.
int parm_ampt::set_corrEnAll(void* obj, double) {
  return twin::act<parm_ampt>(obj, [](parm_ampt& a) {
    a.corr_close_all();
    return 0;
  });
}

int parm_ampt::set_corrDelAll(void* obj, double) {
  return twin::act<parm_ampt>(obj, [obj](parm_ampt&) { return corr_del_all(obj); });
}

double parm_ampt::get_ref(void* obj) { return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->y_attr.ref; }); }
double parm_ampt::get_att(void* obj) { return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->att; }); }
double parm_ampt::get_YScale(void* obj) {
  return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->y_attr.div; });
}
double parm_ampt::get_refOffset(void* obj) { return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->ofs; }); }
double parm_ampt::get_autoAtt(void* obj) { return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->AutoATT; }); }
double parm_ampt::get_preAmp(void* obj) { return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->preAmp; }); }
double parm_ampt::get_Yunit(void* obj) {
  // Two units are stored, slot 0 for scl_type zero and slot 1 for non-zero. If the slots hold 0
  // and 3, the reading is 0 on the first scale and 3 on the second, so it can change after
  // set_YBar without any call to set_Yunit.
  return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->unit[a.ampt->scl_type ? 1 : 0]; });
}
double parm_ampt::get_YBar(void* obj) { return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->scl_type; }); }
double parm_ampt::get_calibrator(void* obj) {
  return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->inter_100M; });
}
double parm_ampt::get_load(void* obj) {
  // The stored flag is turned back into ohms, so the reading is in the same terms as the value
  // set_load accepts: true reads as 75, false as 50.
  return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->load ? 75 : 50; });
}
// This reads corr_idx in the ampt block, a different field from the corrIdx of the object that the
// enable and delete twins act on.
double parm_ampt::get_corr(void* obj) { return twin::get<parm_ampt>(obj, [](parm_ampt& a) { return a.ampt->corr_idx; }); }

// ---- bandwidth ----------------------------------------------------------------------------------------

// A bandwidth set remotely is the user's value, as on the keypad: its automatic coupling goes off.
int parm_bw::set_rbw(void* obj, double hz) {
  // The static overload taking an address is used on purpose, since it is the one that ends the
  // automatic coupling; set_vbw does the same for its own value.
  return twin::set<parm_bw>(obj, hz, [hz](parm_bw& b) { return set_rbw(&b, hz, nullptr); });
}
int parm_bw::set_vbw(void* obj, double hz) {
  return twin::set<parm_bw>(obj, hz, [hz](parm_bw& b) { return set_vbw(&b, hz, nullptr); });
}
int parm_bw::set_RVratio(void* obj, double ratio) { return quantity<parm_bw>(obj, ratio, &parm_bw::set_RVratio); }
int parm_bw::set_autoRbw(void* obj, double on) {
  // The value is normalised to exactly 1 or 0 before it is passed, so 2 or -1 arrives as 1. The
  // answer is dropped and 0 returned, as in flag.
  return twin::set<parm_bw>(obj, on, [on](parm_bw& b) {
    (void)b.set_AutoRBW(on != 0 ? 1 : 0);
    return 0;
  });
}
int parm_bw::set_autoVbw(void* obj, double on) { return flag<parm_bw>(obj, on, &parm_bw::set_AutoVBW); }
int parm_bw::set_bwFilter(void* obj, double on) { return flag<parm_bw>(obj, on, &parm_bw::set_bwFilter); }

// The stored bandwidth is returned whether or not the coupling is automatic; a caller that needs
// to know which applies has to ask get_autoRbw as well.
double parm_bw::get_rbw(void* obj) { return twin::get<parm_bw>(obj, [](parm_bw& b) { return b.bw->rbw; }); }
double parm_bw::get_vbw(void* obj) { return twin::get<parm_bw>(obj, [](parm_bw& b) { return b.bw->vbw; }); }
double parm_bw::get_RVratio(void* obj) { return twin::get<parm_bw>(obj, [](parm_bw& b) { return b.bw->rvBWRatio; }); }
double parm_bw::get_autoRbw(void* obj) { return twin::get<parm_bw>(obj, [](parm_bw& b) { return b.bw->AutoRBW; }); }
double parm_bw::get_autoVbw(void* obj) { return twin::get<parm_bw>(obj, [](parm_bw& b) { return b.bw->AutoVBW; }); }
double parm_bw::get_bwFilter(void* obj) { return twin::get<parm_bw>(obj, [](parm_bw& b) { return b.bw->filter; }); }

// ---- markers ------------------------------------------------------------------------------------------

int parm_marker::set_mkr(void* obj, double idx) {
  // Select the marker before using the twins that carry no marker number: the type, trace,
  // reference and line readings below all come from mrk_cur, whichever marker that is at the time.
  return twin::set<parm_marker>(obj, idx, [idx](parm_marker& m) {
    m.set_cur(static_cast<uint8_t>(twin::to_int(idx)));
    return 0;
  });
}

int parm_marker::set_type(void* obj, double type) {
  return twin::set<parm_marker>(obj, type, [type](parm_marker& m) {
    // No marker number comes with the command, so -1 is passed in its place; get_type then reads
    // the type from the current marker.
    m.set_type(twin::index8(type), int8_t{-1});
    return 0;
  });
}

int parm_marker::set_mkr_ampt(void* obj, double y) {
  return quantity<parm_marker>(obj, y, &parm_marker::set_y_val);
}
int parm_marker::set_lineEn(void* obj, double on) { return flag<parm_marker>(obj, on, &parm_marker::set_lines_ena); }
int parm_marker::set_tableEn(void* obj, double on) { return flag<parm_marker>(obj, on, &parm_marker::set_mkTable); }
int parm_marker::set_closeAll(void* obj, double) {
  return twin::act<parm_marker>(obj, [](parm_marker& m) {
    m.set_close_all();
    return 0;
  });
}

double parm_marker::get_mkr(void* obj) {
  return twin::get<parm_marker>(obj, [](parm_marker& m) { return m.marker->curMarker; });
}
double parm_marker::get_type(void* obj) { return twin::get<parm_marker>(obj, [](parm_marker& m) { return m.mrk_cur->type; }); }
double parm_marker::get_trace(void* obj) {
  return twin::get<parm_marker>(obj, [](parm_marker& m) { return m.mrk_cur->ref_tr; });
}
double parm_marker::get_ref(void* obj) { return twin::get<parm_marker>(obj, [](parm_marker& m) { return m.mrk_cur->ref_mk; }); }
double parm_marker::get_lineEn(void* obj) {
  return twin::get<parm_marker>(obj, [](parm_marker& m) { return m.mrk_cur->lines_ena; });
}
// The table switch is one field for the whole marker block, whereas get_lineEn reads a field of
// the current marker and so can change with the selection.
double parm_marker::get_tableEn(void* obj) {
  return twin::get<parm_marker>(obj, [](parm_marker& m) { return m.marker->table; });
}

// ---- measurement: averaging, display line, limit lines ------------------------------------------------

namespace {

// The line remote commands address, as the member setters' index.
int8_t scpi_line(const parm_meas& m) {
  // An index at or above LIMIT_LINE_MAX becomes -1, so the setters never receive it as a line
  // number. The getters do not use this helper: line_get handles the same case with its own
  // fallback, and the two must keep the same range test.
  return m.limit_idx_scpi < LIMIT_LINE_MAX ? static_cast<int8_t>(m.limit_idx_scpi) : int8_t{-1};
}

// T is deduced from the pointer to member, so one body serves flags, integers and floating-point
// fields alike; the value is converted to double on return.
template <typename T>
double line_get(void* obj, T parm_limit_t::*field) {
  return twin::get<parm_meas>(obj, [field](parm_meas& m) {
    // The remotely addressed line comes first; if its index is out of range, the line selected in
    // limit_idx is read instead. With limit_idx_scpi out of range and limit_idx at 1, the reading
    // comes from limits[1].
    const uint8_t line = m.limit_idx_scpi < LIMIT_LINE_MAX ? m.limit_idx_scpi : m.meas_str->limit_idx;
    return m.meas_str->limits[line < LIMIT_LINE_MAX ? line : 0].*field;
  });
}

}  // namespace

int parm_meas::set_avg_num(void* obj, double count) {
  return quantity<parm_meas>(obj, count, &parm_meas::set_avg_num);
}
int parm_meas::set_avgType(void* obj, double type) {
  return twin::set<parm_meas>(obj, type, [type](parm_meas& m) {
    // The value passes through a signed 64-bit integer because converting a negative double
    // straight to uint32_t is undefined in C++. From an int64_t the conversion is defined: -1
    // becomes 4294967295, a large number that is not mistaken for a small valid choice.
    m.set_avgType(static_cast<uint32_t>(parm_clamp::to_int<int64_t>(type)));
    return 0;
  });
}
int parm_meas::ena_avg(void* obj, double on) { return flag<parm_meas>(obj, on, &parm_meas::set_avg_enable); }
int parm_meas::set_dispLineSw(void* obj, double on) { return flag<parm_meas>(obj, on, &parm_meas::set_DisplayLineSW); }
int parm_meas::set_DisplayLine(void* obj, double dbm) {
  return quantity<parm_meas>(obj, dbm, &parm_meas::set_DisplayLine);
}
int parm_meas::set_limit(void* obj, double idx) {
  return twin::set<parm_meas>(obj, idx, [idx](parm_meas& m) {
    // The selection uses the same route through int64_t as the averaging type. The per-line twins
    // below carry no line number of their own and rely on the selection held in the object.
    m.limit_select(static_cast<uint32_t>(parm_clamp::to_int<int64_t>(idx)));
    return 0;
  });
}
// The test switch is one flag for the whole measurement, so unlike the twins that follow it passes
// no line index.
int parm_meas::set_limitTest(void* obj, double on) { return flag<parm_meas>(obj, on, &parm_meas::limit_set_test); }

int parm_meas::set_limitEn(void* obj, double on) {
  // The line is worked out inside the lambda, from the object that twin::set supplies, so it
  // reflects the selection at the moment the operation runs. Computing it earlier would mean using
  // the handle before that step.
  return twin::set<parm_meas>(obj, on, [on](parm_meas& m) {
    (void)m.limit_set_ena(on != 0, scpi_line(m));
    return 0;
  });
}
int parm_meas::set_limitTrace(void* obj, double trace) {
  return twin::set<parm_meas>(obj, trace, [trace](parm_meas& m) {
    m.limit_trace_select(twin::index8(trace), scpi_line(m));
    return 0;
  });
}
int parm_meas::set_limitMarEn(void* obj, double on) {
  return twin::set<parm_meas>(obj, on, [on](parm_meas& m) {
    (void)m.limit_set_marena(on != 0, scpi_line(m));
    return 0;
  });
}
int parm_meas::set_limit_mar(void* obj, double db) {
  // The member's status is returned as it is, as quantity would do; quantity itself does not fit
  // because the setter needs the line as a third argument. Both offset twins follow the same
  // pattern.
  return twin::set<parm_meas>(obj, db, [db](parm_meas& m) { return m.limit_set_mar(db, nullptr, scpi_line(m)); });
}
// Non-zero passes true, which stands for a lower limit, and zero passes false for the other kind.
int parm_meas::set_limitType(void* obj, double lower) {
  return twin::set<parm_meas>(obj, lower, [lower](parm_meas& m) {
    (void)m.limit_set_type(lower != 0, scpi_line(m));
    return 0;
  });
}
int parm_meas::set_limitCopy(void* obj, double from) {
  return twin::set<parm_meas>(obj, from, [from](parm_meas& m) {
    const int src = twin::to_int(from);
    // The range is tested on the int before it is narrowed to int8_t, so a large number cannot
    // wrap round to a valid line. A source of -1 or LIMIT_LINE_MAX copies nothing, and the twin
    // still returns 0, so the result does not tell whether a copy was made.
    if (src >= 0 && src < LIMIT_LINE_MAX) m.limit_copy_from(static_cast<int8_t>(src), scpi_line(m));
    return 0;
  });
}
int parm_meas::set_limit_x_ofs(void* obj, double hz) {
  return twin::set<parm_meas>(obj, hz, [hz](parm_meas& m) { return m.limit_set_x_ofs(hz, nullptr, scpi_line(m)); });
}
int parm_meas::set_limit_y_ofs(void* obj, double db) {
  return twin::set<parm_meas>(obj, db, [db](parm_meas& m) { return m.limit_set_y_ofs(db, nullptr, scpi_line(m)); });
}
int parm_meas::set_limitDelAll(void* obj, double) {
  return twin::act<parm_meas>(obj, [](parm_meas& m) {
    m.limit_del_all();
    return 0;
  });
}

double parm_meas::get_avg_num(void* obj) { return twin::get<parm_meas>(obj, [](parm_meas& m) { return m.meas_str->avg.times; }); }
double parm_meas::get_avgType(void* obj) { return twin::get<parm_meas>(obj, [](parm_meas& m) { return m.meas_str->avg.type; }); }
double parm_meas::get_avg_state(void* obj) {
  return twin::get<parm_meas>(obj, [](parm_meas& m) { return m.meas_str->avg.enable; });
}
double parm_meas::get_dispLineSw(void* obj) {
  return twin::get<parm_meas>(obj, [](parm_meas& m) { return m.meas_str->displayLine; });
}
// The stored level is returned even while the display line is switched off; get_dispLineSw gives
// the switch.
double parm_meas::get_dispLine(void* obj) {
  return twin::get<parm_meas>(obj, [](parm_meas& m) { return m.meas_str->display_dbm; });
}
// This reports limit_idx, which line_get uses only as its fallback, and not limit_idx_scpi, which
// it tries first.
double parm_meas::get_limit(void* obj) { return twin::get<parm_meas>(obj, [](parm_meas& m) { return m.meas_str->limit_idx; }); }
double parm_meas::get_limitTest(void* obj) {
  return twin::get<parm_meas>(obj, [](parm_meas& m) { return m.meas_str->limit_test; });
}
// Each of these getters only names a field and leaves the choice of line to line_get, so all seven
// answer for the same line as long as the selection stays put.
double parm_meas::get_limitEn(void* obj) { return line_get(obj, &parm_limit_t::ena); }
double parm_meas::get_limitTrace(void* obj) { return line_get(obj, &parm_limit_t::trace); }
double parm_meas::get_limitMar(void* obj) { return line_get(obj, &parm_limit_t::margin_db); }
double parm_meas::get_limitMarEn(void* obj) { return line_get(obj, &parm_limit_t::margin_ena); }
double parm_meas::get_limitType(void* obj) { return line_get(obj, &parm_limit_t::type); }
double parm_meas::get_limitXOfs(void* obj) { return line_get(obj, &parm_limit_t::x_ofs); }
double parm_meas::get_limitYOfs(void* obj) { return line_get(obj, &parm_limit_t::y_ofs); }

// ---- peak search --------------------------------------------------------------------------------------

int parm_peak::set_pkConti(void* obj, double on) { return flag<parm_peak>(obj, on, &parm_peak::set_pkContinue); }
// The value is not inverted on its way to set_pkThresholdDis, and get_pkMargLine returns the field
// of that name just as directly.
int parm_peak::set_pkMargLine(void* obj, double on) { return flag<parm_peak>(obj, on, &parm_peak::set_pkThresholdDis); }
int parm_peak::set_autoPkThres(void* obj, double on) { return flag<parm_peak>(obj, on, &parm_peak::set_AutoThreashold); }
int parm_peak::set_autoPkExcur(void* obj, double on) { return flag<parm_peak>(obj, on, &parm_peak::set_AutoExcursion); }
// A threshold or excursion set remotely is manual, as on the keypad.
int parm_peak::set_pkThreshold(void* obj, double dbm) {
  // The static overload is called with the object's address because it is the one that makes the
  // value manual; the excursion twin below works the same way. Its status is returned, so a clamp
  // is not hidden.
  return twin::set<parm_peak>(obj, dbm, [dbm](parm_peak& p) { return set_pkSeachThreshold(&p, dbm, nullptr); });
}
int parm_peak::set_pkExcursion(void* obj, double db) {
  return twin::set<parm_peak>(obj, db, [db](parm_peak& p) { return set_pkSeachExcursion(&p, db, nullptr); });
}

double parm_peak::get_pkConti(void* obj) { return twin::get<parm_peak>(obj, [](parm_peak& p) { return p.peak->pkConti; }); }
double parm_peak::get_pkMargLine(void* obj) {
  return twin::get<parm_peak>(obj, [](parm_peak& p) { return p.peak->pkThresholdDis; });
}
double parm_peak::get_autoPkThres(void* obj) {
  return twin::get<parm_peak>(obj, [](parm_peak& p) { return p.peak->pkAutoThreashold; });
}
double parm_peak::get_autoPkExcur(void* obj) {
  return twin::get<parm_peak>(obj, [](parm_peak& p) { return p.peak->pkAutoExcursion; });
}
// The stored threshold is returned in both automatic and manual operation, so get_autoPkThres is
// needed to tell which one it came from. The excursion reading behaves the same way.
double parm_peak::get_pkThres(void* obj) { return twin::get<parm_peak>(obj, [](parm_peak& p) { return p.peak->pkThreshold; }); }
double parm_peak::get_pkExcur(void* obj) { return twin::get<parm_peak>(obj, [](parm_peak& p) { return p.peak->pkExcursion; }); }

// ---- sweep --------------------------------------------------------------------------------------------

int parm_sweep::set_continue(void* obj, double on) {
  // The member gets the converted integer and not a bool, so values other than 0 and 1 are not
  // folded together here as flag would do. Its answer is dropped and 0 returned.
  return twin::set<parm_sweep>(obj, on, [on](parm_sweep& s) {
    (void)s.set_continue(twin::to_int(on));
    return 0;
  });
}
// A manual sweep time, as on the keypad: the automatic time goes off.
int parm_sweep::set_swt(void* obj, double sec) {
  return twin::set<parm_sweep>(obj, sec, [sec](parm_sweep& s) { return set_swt(&s, sec, nullptr); });
}
int parm_sweep::set_autoSwt(void* obj, double on) { return flag<parm_sweep>(obj, on, &parm_sweep::set_AutoSWT); }
// The rule is a two-way choice sent through flag, so 1 and 2 select the same rule.
int parm_sweep::set_swtRule(void* obj, double rule) { return flag<parm_sweep>(obj, rule, &parm_sweep::set_swtRule); }
int parm_sweep::set_mode(void* obj, double type) {
  return twin::set<parm_sweep>(obj, type, [type](parm_sweep& s) {
    s.set_mode_type(twin::index8(type));
    return 0;
  });
}
int parm_sweep::set_autoMode(void* obj, double on) {
  return twin::set<parm_sweep>(obj, on, [on](parm_sweep& s) {
    // The test is made after conversion to an integer, whereas flag tests the double. A fraction
    // that to_int brings to 0 therefore counts as off here, though flag would take it as on.
    s.set_mode_auto(static_cast<uint8_t>(twin::to_int(on) != 0));
    return 0;
  });
}
int parm_sweep::set_sw_pts(void* obj, double pts) {
  return twin::set<parm_sweep>(obj, pts, [pts](parm_sweep& s) { return s.set_sw_pts(twin::to_int(pts), nullptr); });
}

double parm_sweep::get_continue(void* obj) { return twin::get<parm_sweep>(obj, [](parm_sweep& s) { return s.sweep_continue; }); }
// The time in use: the engine's time while automatic (the one the screen shows), else the manual time.
double parm_sweep::get_swt(void* obj) {
  return twin::get<parm_sweep>(obj, [](parm_sweep& s) {
    // The flag and the time it selects are read under a single hold of the model lock, so a change
    // made under that lock cannot fall between the two reads. With fact_swt at 0.02 and man_swt at
    // 0.5, the reading is 0.02 in automatic and 0.5 in manual.
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    return s.sw->AutoSWTTime ? s.fact_swt : s.sw->man_swt;
  });
}
double parm_sweep::get_autoSwt(void* obj) {
  return twin::get<parm_sweep>(obj, [](parm_sweep& s) { return s.sw->AutoSWTTime; });
}
double parm_sweep::get_swtRule(void* obj) { return twin::get<parm_sweep>(obj, [](parm_sweep& s) { return s.sw->swtRules; }); }
double parm_sweep::get_mode(void* obj) { return twin::get<parm_sweep>(obj, [](parm_sweep& s) { return s.sw->mode_type; }); }
double parm_sweep::get_autoMode(void* obj) { return twin::get<parm_sweep>(obj, [](parm_sweep& s) { return s.sw->mode_auto; }); }
double parm_sweep::get_swtPoints(void* obj) { return twin::get<parm_sweep>(obj, [](parm_sweep& s) { return s.sw->points; }); }

// ---- tracking generator -------------------------------------------------------------------------------

int parm_tg::set_tgEn(void* obj, double on) { return flag<parm_tg>(obj, on, &parm_tg::set_enable); }
int parm_tg::set_normalizeEn(void* obj, double on) { return flag<parm_tg>(obj, on, &parm_tg::set_normalize_enable); }
int parm_tg::set_ref_traceEn(void* obj, double on) { return flag<parm_tg>(obj, on, &parm_tg::set_ref_trace_enable); }
int parm_tg::set_power(void* obj, double dbm) { return quantity<parm_tg>(obj, dbm, &parm_tg::set_power); }
int parm_tg::set_offset(void* obj, double db) { return quantity<parm_tg>(obj, db, &parm_tg::set_offset); }
int parm_tg::set_ref_value(void* obj, double db) { return quantity<parm_tg>(obj, db, &parm_tg::set_ref_value); }

double parm_tg::get_tgEn(void* obj) { return twin::get<parm_tg>(obj, [](parm_tg& g) { return g.tg->sw; }); }
double parm_tg::get_normalizeEn(void* obj) { return twin::get<parm_tg>(obj, [](parm_tg& g) { return g.tg->sw_normalize; }); }
// This switch is held in the object itself, while the other tracking generator readings come from
// the block behind tg.
double parm_tg::get_ref_traceEn(void* obj) { return twin::get<parm_tg>(obj, [](parm_tg& g) { return g.sw_ref_trace; }); }
double parm_tg::get_power(void* obj) { return twin::get<parm_tg>(obj, [](parm_tg& g) { return g.tg->power; }); }
double parm_tg::get_offset(void* obj) { return twin::get<parm_tg>(obj, [](parm_tg& g) { return g.tg->offset; }); }
double parm_tg::get_ref_value(void* obj) { return twin::get<parm_tg>(obj, [](parm_tg& g) { return g.tg->ref_value; }); }

// ---- trace --------------------------------------------------------------------------------------------

int parm_trace::set_trace(void* obj, double idx) {
  return twin::set<parm_trace>(obj, idx, [idx](parm_trace& t) {
    t.trace_select(twin::index8(idx));
    return 0;
  });
}
double parm_trace::get_trace(void* obj) { return twin::get<parm_trace>(obj, [](parm_trace& t) { return t.trace->trace_idx; }); }
double parm_trace::get_detType(void* obj) {
  // This getter does not go through twin::get: scpi_obj resolves the handle straight to a trace
  // entry, so the detector belongs to that entry and not necessarily to the trace_idx that
  // get_trace reports.
  const parm_trace_obj* o = scpi_obj(obj);
  // A null entry reads as 0, which a caller cannot tell apart from a detector whose number is 0.
  return o ? o->det : 0;
}

// ---- trigger ------------------------------------------------------------------------------------------

int parm_trigger::set_trig_type(void* obj, double type) {
  return twin::set<parm_trigger>(obj, type, [type](parm_trigger& t) {
    // The route through int64_t keeps a negative value well defined, as in set_avgType.
    t.set_trig_type(static_cast<uint32_t>(parm_clamp::to_int<int64_t>(type)));
    return 0;
  });
}
// Non-zero selects the falling edge and zero the rising one, matching the FallEdge field that
// get_trig_edge returns.
int parm_trigger::set_trig_edge(void* obj, double fall) { return flag<parm_trigger>(obj, fall, &parm_trigger::set_trig_edge); }
int parm_trigger::set_trig_level(void* obj, double dbm) {
  return quantity<parm_trigger>(obj, dbm, &parm_trigger::set_trig_level);
}
int parm_trigger::set_trig_delay(void* obj, double sec) {
  return quantity<parm_trigger>(obj, sec, &parm_trigger::set_trig_delay);
}

double parm_trigger::get_trig_type(void* obj) {
  return twin::get<parm_trigger>(obj, [](parm_trigger& t) { return t.trigger->trigType; });
}
double parm_trigger::get_trig_edge(void* obj) {
  return twin::get<parm_trigger>(obj, [](parm_trigger& t) { return t.trigger->FallEdge; });
}
double parm_trigger::get_trig_level(void* obj) {
  return twin::get<parm_trigger>(obj, [](parm_trigger& t) { return t.trigger->trigLevel; });
}
double parm_trigger::get_trig_delay(void* obj) {
  return twin::get<parm_trigger>(obj, [](parm_trigger& t) { return t.trigger->delay; });
}
