// The list builders of the trigger, tracking-source, unit and format tables and of the swept analyzer's
// per-measurement lists. Each builder empties its lists, binds every row of a table to the parameter-object
// slot the table works on and appends the rows in table order.
#include <cstring>
#include <initializer_list>

#include "communication/scpi_ad_lists.h"
#include "communication/scpi_cmd_list.h"
#include "communication/scpi_emi_lists.h"
#include "communication/scpi_sa_lists.h"
#include "communication/scpi_server.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/sa/parm_sa_meas_rec.h"

namespace {

// One table of a list and the slot its rows are bound to (null: rows of handlers only).
struct bound_table {
  // First row of a table that ends at its null pattern; no length is kept here, so a table without
  // that end row would be read past its last row.
  kra_cmd_t* rows;
  // Address of the slot and not of the object in it: the slot follows the open mode's objects, so
  // a rebuild of those objects needs no new binding of the rows.
  void** slot;
};

// Count and rows are reset together, since appending goes on from the count. This lets a builder
// run again without doubling its rows.
void clear_list(scpi_list_t& list, uint8_t& cnt) {
  cnt = 0;
  // The list comes in as a reference to the array, so sizeof covers all 128 pointers; as a plain
  // pointer parameter it would cover just one. The zeroed entries are null row pointers.
  std::memset(list, 0, sizeof list);
}

// N is deduced from both arrays, so a set of lists paired with counters of another length does not
// compile. The per-mode sets have 5 entries, the swept analyzer's 9 and the analog demodulation's
// 4.
template <size_t N>
void clear_lists(scpi_list_t (&lists)[N], uint8_t (&cnt)[N]) {
  for (size_t i = 0; i < N; ++i) clear_list(lists[i], cnt[i]);
}

// Adds behind the rows already in the list, so a builder may call it several times for one list. A
// list holds pointers to the shared rows, and the binding is kept in the row itself: a table used
// in several lists must be given the same slot in each, as limit_cmd_list is given meas for both
// SA and EMI. The tables of one list must together fit in its 127 usable rows, because the result
// of list_append is not passed on.
void append(scpi_list_t& list, uint8_t& cnt, std::initializer_list<bound_table> tables) {
  for (const bound_table& t : tables) (void)scpi_server::list_append(list, cnt, t.rows, t.slot);
}

}  // namespace

// Of the per-mode lists only EMI gets rows; the swept analyzer's are kept per measurement, and the
// remaining modes stay empty. The loop relies on MEASURE_HARMONICS being the highest measurement
// index.
void scpi_server::init_trig_cmd() {
  clear_lists(kra_trig_list, trig_cnt);
  clear_lists(kra_trig_sa_list, trig_sa_cnt);
  append(kra_trig_list[EMI], trig_cnt[EMI], {{trig_common_list, trigger}, {trig_ext_list, trigger}});
  // Harmonics has no trigger rows.
  for (int m = MEASURE_SWEPT_SA; m < MEASURE_HARMONICS; ++m)
    append(kra_trig_sa_list[m], trig_sa_cnt[m], {{trig_common_list, trigger}, {trig_ext_list, trigger}});
}

// The per-mode lists are only emptied. Tracking-source rows exist for two swept-analyzer
// measurements, so the other seven lists keep a count of 0.
void scpi_server::init_src_cmd() {
  clear_lists(kra_src_list, src_cnt);
  clear_lists(kra_src_sa_list, src_sa_cnt);
  for (int m : {MEASURE_SWEPT_SA, MEASURE_SPEC_MNT}) append(kra_src_sa_list[m], src_sa_cnt[m], {{tg_cmd_list, tg}});
}

// One list serves all modes, so its rows reach whichever amplitude object the ampt slot holds at
// the time.
void scpi_server::init_unit_cmd() {
  clear_list(kra_unit_cmd_list, unit_cnt);
  append(kra_unit_cmd_list, unit_cnt, {{yscale_unit_cmd, ampt}});
}

void scpi_server::init_format_cmd() {
  clear_list(kra_format_list, format_cnt);
  append(kra_format_list, format_cnt, {{data_format_cmd, nullptr}});
}

// The shared marker and peak tables go in first, then the swept measurement's extra ones behind
// them. The loop stops before MEASURE_HARMONICS, whose list therefore stays empty.
void scpi_server::init_calcu_sa() {
  clear_lists(kra_calcu_sa_list, calcu_sa_cnt);
  for (int m = MEASURE_SWEPT_SA; m < MEASURE_HARMONICS; ++m)
    append(kra_calcu_sa_list[m], calcu_sa_cnt[m],
           {{mkr_cmd_list, marker},
            {mkr_trace_cmd, marker},
            {mkr_readout_cmd_list, marker},
            {peak_sa_cmd_list, peak},
            {mkr_line_cmd, marker}});
  append(kra_calcu_sa_list[MEASURE_SWEPT_SA], calcu_sa_cnt[MEASURE_SWEPT_SA],
         {{mkr_sa_cmd_list, marker},
          {mkr_counter_list, marker},
          {mkr_to_list, marker},
          {ndb_sw_list, marker},
          {limit_cmd_list, meas},
          {calcu_trace_math_cmd, nullptr},
          {tg_nomalize_cmd, tg}});
}

// conf_preset_rows is indexed by measurement, so a new measurement within the loop's range needs
// an entry there too. Unlike the CALCulate lists, these include MEASURE_HARMONICS.
void scpi_server::init_conf_sa() {
  clear_lists(kra_conf_sa_list, conf_sa_cnt);
  for (int m = MEASURE_SWEPT_SA; m <= MEASURE_HARMONICS; ++m)
    append(kra_conf_sa_list[m], conf_sa_cnt[m],
           {{conf_default_list, meas}, {conf_nodefault_list, meas}, {conf_preset_rows[m], meas}});
}

void scpi_server::init_disp_sa() {
  clear_lists(kra_disp_sa_list, disp_sa_cnt);
  for (int m = MEASURE_SWEPT_SA; m <= MEASURE_HARMONICS; ++m)
    append(kra_disp_sa_list[m], disp_sa_cnt[m], {{disp_ampt_sa_list, ampt}, {disp_y_type_cmd, ampt}});
  // Added after the loop, so these rows stand behind the shared ones, and in the swept
  // measurement's list alone.
  append(kra_disp_sa_list[MEASURE_SWEPT_SA], disp_sa_cnt[MEASURE_SWEPT_SA],
         {{disp_dline_sa_list, meas}, {tg_ref_cmd, tg}});
}

// Only the swept analyzer's continuous-sweep list; the other modes' lists have builders of their own.
void scpi_server::init_init_sa() {
  // Clears just this mode's entry: kra_init_list also holds the EMI and AD lists, and emptying the
  // whole array would lose them if their builders had run before.
  clear_list(kra_init_list[SA], init_cnt[SA]);
  append(kra_init_list[SA], init_cnt[SA], {{sweep_cont_cmd, sw}});
}

// Each list is put together from the head tables, the common settings unless left out, and the
// measurement's own tables. MEASURE_TPWR, for example, gets 3 head and 7 settings tables, no span,
// then the detector and its own table: 12 in all. MEASURE_CHPWR has the span as well and gets 13.
void scpi_server::init_sense_sa() {
  clear_lists(kra_sense_sa_list, sense_sa_cnt);
  const bound_table head[] = {{ampt_comm_list, ampt}, {bw_comm_list, bw}, {calibrator_sw_cmd, ampt}};
  const bound_table settings[] = {{sweep_sa_comm_list, sw}, {freq_comm_list, freq}, {freq_center_cmd, freq},
                                  {freq_ofs_cmd, freq},     {freq_step_list, freq}, {bw_sa_comm_list, bw},
                                  {sweep_sa_list, sw}};
  // Kept apart from the settings because MEASURE_TPWR takes those without the span.
  const bound_table span{freq_span_cmd, freq};
  // The detector table of the measurements in the loop below; the swept measurement uses
  // trace_det_cmd instead.
  const bound_table meas_det{trace_det_meas_cmd, trace};
  auto common = [&](int m, bool with_settings) {
    // One table per call, since an initializer_list cannot be made from an array whose elements
    // are walked at run time.
    for (const bound_table& t : head) append(kra_sense_sa_list[m], sense_sa_cnt[m], {t});
    if (with_settings)
      for (const bound_table& t : settings) append(kra_sense_sa_list[m], sense_sa_cnt[m], {t});
  };

  common(MEASURE_SWEPT_SA, true);
  append(kra_sense_sa_list[MEASURE_SWEPT_SA], sense_sa_cnt[MEASURE_SWEPT_SA],
         {span, {freq_sa_list, freq}, {corr_cmd_list, ampt}, {trace_det_cmd, trace}, {sweep_demod_cmd, sw},
          {meas_set_list, meas}});

  const struct {
    int m;
    bool span;
    kra_cmd_t* own;
  } measurements[] = {
      {MEASURE_CHPWR, true, meas_set_chpwr_list}, {MEASURE_TPWR, false, meas_set_tpwr_list},
      {MEASURE_OBW, true, meas_set_obw_list},     {MEASURE_TOI, true, meas_set_toi_list},
      {MEASURE_ACP, true, meas_set_acp_list},     {MEASURE_SPEC_MNT, true, meas_set_spec_list},
      {MEASURE_CNR, true, meas_set_cnr_list},
  };
  for (const auto& e : measurements) {
    common(e.m, true);
    if (e.span) append(kra_sense_sa_list[e.m], sense_sa_cnt[e.m], {span});
    // Besides the swept measurement, only this one takes the freq_sa_list and corr_cmd_list
    // tables.
    if (e.m == MEASURE_SPEC_MNT)
      append(kra_sense_sa_list[e.m], sense_sa_cnt[e.m], {{freq_sa_list, freq}, {corr_cmd_list, ampt}});
    append(kra_sense_sa_list[e.m], sense_sa_cnt[e.m], {meas_det, {e.own, meas}});
  }

  // Without the settings, this list has just the three head tables and its own: no frequency or
  // sweep table is in it.
  common(MEASURE_HARMONICS, false);
  append(kra_sense_sa_list[MEASURE_HARMONICS], sense_sa_cnt[MEASURE_HARMONICS], {{meas_set_harmon_list, meas}});
}

void scpi_server::init_trace_sa() {
  clear_lists(kra_trace_sa_list, trace_sa_cnt);
  // The peak table's switch sits among the trace rows but works on the peak object, hence its
  // different slot.
  append(kra_trace_sa_list[MEASURE_SWEPT_SA], trace_sa_cnt[MEASURE_SWEPT_SA],
         {{trace_sel_cmd, trace},
          {trace_type_cmd, trace},
          {trace_update_list, trace},
          {trace_data_cmd, trace},
          {peak_tab_en_cmd, peak}});
  // Starts at the measurement after the swept one, which has the full trace tables instead; this
  // depends on MEASURE_CHPWR directly following MEASURE_SWEPT_SA.
  for (int m = MEASURE_CHPWR; m <= MEASURE_HARMONICS; ++m)
    append(kra_trace_sa_list[m], trace_sa_cnt[m], {{amk_meas_trace_type_cmd, trace}});
}

void scpi_server::init_fetch_sa() {
  clear_lists(kra_fetch_sa_list, fetch_sa_cnt);
  // MEASURE_SPEC_MNT has no entry, so its list stays empty after the clearing above.
  const struct {
    int m;
    kra_cmd_t* rows;
  } tables[] = {
      {MEASURE_SWEPT_SA, ptable_fetch_cmd}, {MEASURE_CHPWR, chpwr_fetch_list}, {MEASURE_TPWR, tpwr_fetch_cmd},
      {MEASURE_OBW, obw_fetch_list},        {MEASURE_TOI, toi_fetch_list},     {MEASURE_ACP, acp_fetch_list},
      {MEASURE_CNR, cnr_fetch_list},        {MEASURE_HARMONICS, harmon_fetch_list},
  };
  for (const auto& t : tables) append(kra_fetch_sa_list[t.m], fetch_sa_cnt[t.m], {{t.rows, nullptr}});
}

// Neither MEASURE_SWEPT_SA nor MEASURE_SPEC_MNT has READ rows; the swept measurement can be
// fetched from but not read.
void scpi_server::init_read_sa() {
  clear_lists(kra_read_sa_list, read_sa_cnt);
  const struct {
    int m;
    kra_cmd_t* rows;
  } tables[] = {
      {MEASURE_CHPWR, chpwr_read_list}, {MEASURE_TPWR, tpwr_read_cmd}, {MEASURE_OBW, obw_read_list},
      {MEASURE_TOI, toi_read_list},     {MEASURE_ACP, acp_read_list},  {MEASURE_CNR, cnr_read_list},
      {MEASURE_HARMONICS, harmon_read_list},
  };
  for (const auto& t : tables) append(kra_read_sa_list[t.m], read_sa_cnt[t.m], {{t.rows, nullptr}});
}

// ---- EMI receiver ----

void scpi_server::init_calcu_emi() {
  clear_list(kra_calcu_list[EMI], calcu_cnt[EMI]);
  append(kra_calcu_list[EMI], calcu_cnt[EMI],
         {{cal_mkr_emi_list, marker},
          {mkr_line_cmd, marker},
          {cal_peak_emi_list, peak},
          {cal_sig_cmd_list, meas},
          {cal_meter_cmd_list, meas},
          {limit_cmd_list, meas}});
}

void scpi_server::init_conf_emi() {
  clear_list(kra_conf_list[EMI], conf_cnt[EMI]);
  append(kra_conf_list[EMI], conf_cnt[EMI], {{conf_emi_cmd_list, meas}});
}

void scpi_server::init_disp_emi() {
  clear_list(kra_disp_list[EMI], disp_cnt[EMI]);
  append(kra_disp_list[EMI], disp_cnt[EMI],
         {{disp_ampt_emi_list, ampt}, {emi_x_type_cmd, freq}, {mkr_meas_win_cmd, marker}, {meter_state_cmd, meas}});
}

void scpi_server::init_init_emi() {
  clear_list(kra_init_list[EMI], init_cnt[EMI]);
  append(kra_init_list[EMI], init_cnt[EMI], {{sweep_emi_list, sw}});
}

void scpi_server::init_sense_emi() {
  clear_list(kra_sense_list[EMI], sense_cnt[EMI]);
  // Several tables are shared with the swept analyzer, among them freq_span_cmd, corr_cmd_list and
  // meas_set_list, and keep the slots they have there. measdet_emi_list goes to meas, although the
  // swept analyzer's detector tables go to trace.
  append(kra_sense_list[EMI], sense_cnt[EMI],
         {{freq_span_cmd, freq},
          {freq_comm_list, freq},
          {sense_freq_emi_list, freq},
          {ampt_comm_list, ampt},
          {corr_cmd_list, ampt},
          {bw_comm_list, bw},
          {sense_trace_emi_list, trace},
          {meas_set_list, meas},
          {emi_standard_cmd, meas},
          {scan_type_cmd, meas},
          {meas_type_cmd, meas},
          {sense_meter_cmd_list, meas},
          {sense_sig_cmd_list, meas},
          {senes_scan_cmd_list, meas},
          {measdet_emi_list, meas}});
}

void scpi_server::init_trace_emi() {
  clear_list(kra_trace_list[EMI], trace_cnt[EMI]);
  append(kra_trace_list[EMI], trace_cnt[EMI], {{trace_emi_list, trace}});
}

void scpi_server::init_fetch_emi() {
  clear_list(kra_fetch_list[EMI], fetch_cnt[EMI]);
  append(kra_fetch_list[EMI], fetch_cnt[EMI], {{fetch_emi_list, nullptr}});
}

// The EMI receiver has no READ rows.
void scpi_server::init_read_emi() { clear_list(kra_read_list[EMI], read_cnt[EMI]); }

// ---- analog demodulation ----

void scpi_server::init_calcu_ad() {
  // All four lists are emptied but only AM and FM are filled, so the other two indexes select no
  // rows.
  clear_lists(kra_calcu_ad_list, calcu_ad_cnt);
  append(kra_calcu_ad_list[AD_MEAS_AM], calcu_ad_cnt[AD_MEAS_AM], {{marker_am_list, marker}, {peak_am_list, peak}});
  append(kra_calcu_ad_list[AD_MEAS_FM], calcu_ad_cnt[AD_MEAS_FM], {{marker_fm_list, marker}, {peak_fm_list, peak}});
}

void scpi_server::init_conf_ad() {
  clear_list(kra_conf_list[AD], conf_cnt[AD]);
  append(kra_conf_list[AD], conf_cnt[AD], {{conf_ad_cmd_list, meas}});
}

void scpi_server::init_disp_ad() {
  clear_lists(kra_disp_ad_list, disp_ad_cnt);
  append(kra_disp_ad_list[AD_MEAS_AM], disp_ad_cnt[AD_MEAS_AM], {{ampt_am_list, ampt}});
  append(kra_disp_ad_list[AD_MEAS_FM], disp_ad_cnt[AD_MEAS_FM], {{ampt_fm_list, ampt}});
}

void scpi_server::init_init_ad() {
  clear_list(kra_init_list[AD], init_cnt[AD]);
  // Shares sweep_cont_cmd with the swept analyzer's list, on the same sw slot; the restart rows
  // need the measurement object instead.
  append(kra_init_list[AD], init_cnt[AD], {{sweep_cont_cmd, sw}, {meas_restart_list, meas}});
}

void scpi_server::init_sense_ad() {
  clear_lists(kra_sense_ad_list, sense_ad_cnt);
  // The tables that differ between AM and FM. The loop places them among the shared ones, so both
  // lists have the same order of tables.
  const struct {
    int m;
    kra_cmd_t *freq_rows, *bw_rows, *sweep_rows, *meas_rows;
  } measurements[] = {
      {AD_MEAS_AM, freq_am_list, bw_am_list, sweep_am_list, measset_am_list},
      {AD_MEAS_FM, freq_fm_list, bw_fm_list, sweep_fm_list, measset_fm_list},
  };
  for (const auto& e : measurements)
    append(kra_sense_ad_list[e.m], sense_ad_cnt[e.m],
           {{ampt_comm_list, ampt},
            {freq_center_cmd, freq},
            {e.freq_rows, freq},
            {freq_step_list, freq},
            {e.bw_rows, bw},
            {e.sweep_rows, sw},
            {ena_audio_cmd, meas},
            {e.meas_rows, meas}});
}

void scpi_server::init_fetch_ad() {
  clear_list(kra_fetch_list[AD], fetch_cnt[AD]);
  // FETCh is kept per mode here, so the rows of both measurements are in the list whichever of the
  // two is selected.
  append(kra_fetch_list[AD], fetch_cnt[AD], {{fetch_am_cmd, nullptr}, {fetch_fm_cmd, nullptr}});
}

void scpi_server::init_read_ad() {
  clear_list(kra_read_list[AD], read_cnt[AD]);
  // As for FETCh, AM and FM rows share the mode's one list and carry no parameter object.
  append(kra_read_list[AD], read_cnt[AD], {{read_am_cmd, nullptr}, {read_fm_cmd, nullptr}});
}
