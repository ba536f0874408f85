// The engines' readings of the RTSA, AD and VSA mode records: a value stored at a member's place in the
// stored record must come out of the engine's view as that member. The places are the stored format's
// byte offsets, written independently of the typed views, so a reader that takes a neighbouring member
// fails here even though the layout's own checks pass.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "parameter/mode_records/mode_records.h"
#include "parameter/mode_records/param_ad.h"
#include "parameter/mode_records/param_emi.h"
#include "parameter/mode_records/param_rtsa.h"
#include "parameter/mode_records/param_vsa.h"

namespace test_mode_layout {
namespace {

// The widths a test value can be stored in. Every case keeps its value as a double, and this tag
// tells put() which conversion and byte count to use: one byte for u8, four for u32 and f32, eight
// for f64.
enum class stored_t { u8, u32, f32, f64 };

// One row of a table: where a value goes in the record, and how to fetch it back from the view.
// The getter is a plain function pointer, so the lambdas in the tables must not capture anything.
// It widens each member to double, which lets one comparison serve all member types.
template <typename View>
struct field_case {
  const char* name;
  size_t offset;  // bytes from the start of the mode record
  stored_t type;
  // Must be nonzero, because an untouched record also reads 0, and must survive conversion to the
  // stored type exactly. 2.5 and -40 do so as f32, while 0.1 would come back as about 0.1000000015
  // and fail. Flags use 1, which reads back as 1 from a bool or a byte.
  double value;
  double (*get)(const View&);
};

// Writes one value into the raw bytes, bypassing the typed views so that their own layout cannot
// hide a mistake. ASSERT_LE needs a void function and leaves only this one: after a bad offset,
// check() carries on with the record still zero and the comparison fails as well.
template <typename Rec>
void put(Rec* r, size_t off, stored_t type, double v) {
  const size_t width = type == stored_t::u8 ? 1 : type == stored_t::f64 ? 8 : 4;
  // Equality is allowed, since a field may end on the record's last byte.
  ASSERT_LE(off + width, sizeof r->bytes);
  uint8_t* p = r->bytes + off;
  switch (type) {
    case stored_t::u8: *p = static_cast<uint8_t>(v); break;
    // Copied with memcpy because the byte position carries no promise of alignment for the wider
    // type.
    case stored_t::u32: { uint32_t x = static_cast<uint32_t>(v); std::memcpy(p, &x, sizeof x); break; }
    case stored_t::f32: { float x = static_cast<float>(v); std::memcpy(p, &x, sizeof x); break; }
    case stored_t::f64: std::memcpy(p, &v, sizeof v); break;
  }
}

// Each case on a record of its own, so a reader that takes the wrong place sees 0 there.
template <typename Rec, typename View, typename Reader>
void check(const char* mode, const std::vector<field_case<View>>& cases, Reader read) {
  for (const auto& c : cases) {
    Rec r{};
    put(&r, c.offset, c.type, c.value);
    // Starts from an initialised view, so a member the reader never fills cannot pass by chance on
    // leftover stack contents.
    View v{};
    read(r, &v);
    // EXPECT rather than ASSERT, so one wrong member does not hide the rows after it.
    EXPECT_DOUBLE_EQ(c.get(v), c.value) << mode << ": " << c.name;
  }
}

}  // namespace

// The record and view types are spelled out in each call because the view cannot be deduced from a
// braced table; only the reader's type is.
TEST(ModeLayout, EngineViewsReadEachMemberFromItsStoredPlace) {
  using rv = rtsa_engine_view_t;
  // 8191 needs two bytes, so a reader taking just the low one gets 255. Persistence fills bytes
  // 160 to 163, directly before its flag at 164.
  check<param_RTSA_t, rv>(
      "RTSA",
      {
          {"density persistence", 160, stored_t::f32, 2.5, [](const rv& v) { return double(v.persist); }},
          {"infinite persistence", 164, stored_t::u8, 1, [](const rv& v) { return double(v.persist_inf); }},
          {"spectrogram line", 180, stored_t::u32, 8191, [](const rv& v) { return double(v.sg_trace_idx); }},
          {"FFT window", 392, stored_t::u8, 4, [](const rv& v) { return double(v.rt_filter); }},
          {"RBW choice", 393, stored_t::u8, 5, [](const rv& v) { return double(v.rbw_idx); }},
          {"acquisition time", 408, stored_t::f64, 0.032, [](const rv& v) { return v.man_swt; }},
          {"trace 2 math", 462, stored_t::u8, 3, [](const rv& v) { return double(v.math_func[2]); }},
          {"PvT detector", 495, stored_t::u8, 2, [](const rv& v) { return double(v.pvt_trace.det); }},
          {"trigger type", 1024, stored_t::u8, 3, [](const rv& v) { return double(v.trigType); }},
          {"trigger delay", 1032, stored_t::f32, 0.25, [](const rv& v) { return double(v.delay); }},
      },
      [](const param_RTSA_t& r, rv* v) { rtsa_engine_view(r, v); });

  using av = ad_engine_view_t;
  // The last four rows are consecutive bytes, 672 to 675; a reader one byte off finds 0 there.
  check<param_AD_t, av>(
      "AD",
      {
          {"audio stop", 56, stored_t::f64, 15e3, [](const av& v) { return v.af_stop; }},
          {"channel bandwidth", 288, stored_t::f64, 25e3, [](const av& v) { return v.ch_bw; }},
          {"audio RBW", 296, stored_t::f64, 300, [](const av& v) { return v.af_rbw; }},
          {"waveform time", 328, stored_t::f64, 0.004, [](const av& v) { return v.wfm_time; }},
          {"demodulation time", 336, stored_t::f64, 0.144, [](const av& v) { return v.dem_time; }},
          {"measurement type", 512, stored_t::u8, 1, [](const av& v) { return double(v.meas_opt); }},
          {"audio", 672, stored_t::u8, 1, [](const av& v) { return double(v.audio); }},
          {"low-pass", 673, stored_t::u8, 7, [](const av& v) { return double(v.lp_fil); }},
          {"high-pass", 674, stored_t::u8, 4, [](const av& v) { return double(v.hp_fil); }},
          {"weighting", 675, stored_t::u8, 5, [](const av& v) { return double(v.bp_fil); }},
      },
      [](const param_AD_t& r, av* v) { ad_engine_view(r, v); });

  using ev = emi_engine_view_t;
  // Array members are tested at index 1 or 2, since index 0 would not show a wrong element stride.
  // The negative levels check that the sign survives. Row order is free, as no two rows share a
  // record.
  check<param_EMI_t, ev>(
      "EMI",
      {
          {"meter frequency", 48, stored_t::f64, 300e6, [](const ev& v) { return v.meterFreq; }},
          {"reference level", 80, stored_t::f64, -12, [](const ev& v) { return v.ref; }},
          {"meter attenuation", 66, stored_t::u8, 24, [](const ev& v) { return double(v.att); }},
          {"75 ohm", 71, stored_t::u8, 1, [](const ev& v) { return double(v.load); }},
          {"reference offset", 100, stored_t::f32, 2.5, [](const ev& v) { return double(v.ofs); }},
          {"meter RBW", 136, stored_t::f64, 9e3, [](const ev& v) { return v.rbw; }},
          {"run mode", 155, stored_t::u8, 2, [](const ev& v) { return double(v.mode_type); }},
          {"trace 1 detector", 177, stored_t::u8, 3, [](const ev& v) { return double(v.trace[1].det); }},
          {"marker count", 193, stored_t::u8, 4, [](const ev& v) { return double(v.mrk_num); }},
          {"marker 0 frequency", 208, stored_t::f64, 150e6, [](const ev& v) { return v.mk_x_arg; }},
          {"trigger level", 324, stored_t::f32, -40, [](const ev& v) { return double(v.trigLevel); }},
          {"averaging count", 338, stored_t::u8, 7, [](const ev& v) { return double(v.avg.times); }},
          {"averaging type", 341, stored_t::u8, 2, [](const ev& v) { return double(v.avg.type); }},
          {"CISPR", 497, stored_t::u8, 1, [](const ev& v) { return double(v.isCISPR); }},
          {"meter dwell", 540, stored_t::f32, 0.25, [](const ev& v) { return double(v.meter.dwell); }},
          {"peak-hold type", 548, stored_t::u8, 1, [](const ev& v) { return double(v.meter.phTimeType); }},
          {"search count", 563, stored_t::u8, 25, [](const ev& v) { return double(v.peak_num); }},
          {"re-measure type", 567, stored_t::u8, 2, [](const ev& v) { return double(v.sig_meas_type); }},
          {"final detector 1 dwell", 1064, stored_t::f32, 0.5, [](const ev& v) { return double(v.measDet.det[1].dwell); }},
          {"final detector 2 kind", 1076, stored_t::u8, 4, [](const ev& v) { return double(v.measDet.det[2].detType); }},
          {"sequence", 1084, stored_t::u8, 5, [](const ev& v) { return double(v.sequence); }},
      },
      [](const param_EMI_t& r, ev* v) { emi_engine_view(r, v); });

  // Here the view is the modulation struct itself: the reader copies it whole out of the record,
  // and the getters work on that copy. The symbol count fills bytes 964 to 967, right before the
  // symbol rate at 968.
  check<param_VSA_t, mod_fmt>(
      "VSA",
      {
          {"window", 960, stored_t::u8, 1, [](const mod_fmt& m) { return double(m.window); }},
          {"order", 962, stored_t::u8, 16, [](const mod_fmt& m) { return double(m.order); }},
          {"symbols", 964, stored_t::u32, 2048, [](const mod_fmt& m) { return double(m.nsym); }},
          {"symbol rate", 968, stored_t::f64, 64e3, [](const mod_fmt& m) { return m.rb; }},
          {"reference filter", 977, stored_t::u8, 2, [](const mod_fmt& m) { return double(m.fil_ref); }},
          {"alpha or BT", 984, stored_t::f64, 0.22, [](const mod_fmt& m) { return m.alpha_bt; }},
      },
      [](const param_VSA_t& r, mod_fmt* m) { *m = *vsa_mod(rec(r)); });
}

}  // namespace test_mode_layout
