// The SA measurement section of a state file.
#include <cstring>

#include "parameter/base/save_format.h"
#include "parameter/sa/parm_sa_meas.h"

namespace {

// The averaging blocks by their id texts, in the order the section holds them.
parm_meas_avg_t* avg_block(parm_meas_sa_amk_t& a, int i) {
  parm_meas_avg_t* blocks[] = {&a.chpwr.avg, &a.tpwr.avg, &a.obw.avg, &a.toi.avg,
                               &a.acp.avg,   &a.spemon.avg, &a.cnr.avg, &a.harmo.avg};
  return blocks[i];
}

const char k_mon_key[] = "meas_mornitor_trace:";
const char* const k_avg_id[] = {"CHPWR", "TPWR", "OBW", "TOI", "ACP", "MON", "CNR", "HAR"};

// Writes or reads the section: `io` is called with each key and a reference to its field, in the order
// written, with the averaging blocks in place; it returns false to stop.
template <typename Amk, typename Io, typename Avg>
bool walk(Amk& a, Io io, Avg avg) {
  return io("meas_chpwr_bw:", a.chpwr.integ_bw) && avg(0) && io("meas_tpwr_start:", a.tpwr.start) &&
         io("meas_tpwr_stop:", a.tpwr.stop) && avg(1) && io("meas_obw_spct:", a.obw.pct) &&
         io("meas_obw_xdb:", a.obw.xdb) && avg(2) && avg(3) && io("meas_acp_noise_bw:", a.acp.noise_bw) &&
         io("meas_acp_integ_bw:", a.acp.integ_bw) && io("meas_acp_ofs_freq:", a.acp.ofs_freq) &&
         io("meas_acp_ofs_side:", a.acp.ofs_side) && avg(4) && io(k_mon_key, a.spemon.dis_trace) &&
         avg(5) && io("meas_cnr_car_bw:", a.cnr.car_bw) && io("meas_cnr_noise_bw:", a.cnr.noise_bw) &&
         io("meas_cnr_ofs_freq:", a.cnr.ofs_freq) && avg(6) && io("meas_har_fund:", a.harmo.fund) &&
         io("meas_har_dwell:", a.harmo.dwell_time) && io("meas_har_times:", a.harmo.times) && avg(7);
}

}  // namespace

int parm_sa_meas::save_state(FILE* fp, const parm_sa_meas_t* rec) {
  if (!rec) return -22;
  if (parm_meas::save_state(fp, &rec->base) != 0) return -5;
  parm_meas_sa_amk_t a = rec->amk;
  const bool ok = walk(
      a, [fp](const char* key, auto v) { return save_ops::save_key_var(fp, key, v) == 0; },
      [fp, &a](int i) { return parm_meas::save_state_avg(fp, avg_block(a, i), k_avg_id[i]) == 0; });
  return ok ? 0 : -5;
}

int parm_sa_meas::load_state(const char* buff, size_t size, parm_sa_meas_t* rec) {
  if (!buff || !rec) return -22;
  if (parm_meas::load_state(buff, size, &rec->base) != 0) return -5;
  parm_meas_sa_amk_t& a = rec->amk;
  const bool ok = walk(
      a,
      [buff, size](const char* key, auto& v) {
        if (save_ops::load_key_varx(buff, size, key, v) == 0) return true;
        // A file without the monitor line loads all the same: the check shows trace 1 anyway.
        if (std::strcmp(key, k_mon_key) != 0) return false;
        v = 0;
        return true;
      },
      [buff, size, &a](int i) { return parm_meas::load_state_avg(buff, size, avg_block(a, i), k_avg_id[i]) == 0; });
  if (!ok) return -5;
  variable_check(rec);
  return 0;
}
