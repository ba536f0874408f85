// The AD top bar's values.
#include "ui/ad/wnd_ad_top.h"

#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_bw.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_ad.h"
#include "ui/language/lg_pack.h"

namespace {
parm_system* sys() { return window::parm_sys.load(); }
}  // namespace

wnd_ad_top::wnd_ad_top(wnd_mode* mode) : wnd_mode_top(mode, 3, 0) {
  parm_system* s = sys();
  // The pointers are set here and build is called from this constructor, because a virtual call
  // made in the base constructor would not yet reach this class's param_table_set.
  if (s && s->app_parm) pad = &s->app_parm->parm_AD;
  mtd_rst = mode ? reinterpret_cast<mtd_ad_result_t*>(mode->mtd_rst_data) : nullptr;
  // Built only now: the first refresh of the table reads the record and the buffer.
  build();
  window::lv_obj_child_recursion(get_wnd(), &window::lv_obj_set_bg_transform);
  if (get_wnd()) lv_obj_set_style_bg_opa(get_wnd(), LV_OPA_COVER, 0);
  refresh();
}

wnd_ad_top::~wnd_ad_top() = default;

std::string wnd_ad_top::avg_text(bool active, uint32_t cnt, uint32_t num, bool cont) {
  if (!active) return "---";
  // With cnt 10 and num 10 this gives ">10/10" in continuous sweep and "10/10" otherwise; 3 of 10
  // gives "3/10" in both.
  return std::string(cont && cnt >= num ? ">" : "") + std::to_string(cnt) + "/" + std::to_string(num);
}

void wnd_ad_top::param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) {
  // Leaves the table untouched unless all three columns exist, since the code below writes up to
  // rows[2][2]. The first index is the column, the second the row within it.
  if (!pad || cols < 3 || !lg_top_unit) return;
  parm_system* s = sys();
  const ad_record_t& r = rec(*pad);
  // These casts are not checked at run time: the system's freq, bw and sw must be the AD mode's
  // objects whenever this runs.
  auto* f = s ? static_cast<parm_ad_freq*>(s->freq) : nullptr;
  auto* bw = s ? static_cast<parm_ad_bw*>(s->bw) : nullptr;
  auto* sw = s ? static_cast<parm_ad_sw*>(s->sw) : nullptr;
  rows[0][0] = f ? f->shortCenter : std::string();
  // The trigger is not selectable in this mode: the bar always reads its first choice.
  rows[0][1] = lg_sub_name_disp(&(*lg_top_unit)[1], 0);
  rows[0][2] = s && s->ampt ? s->ampt->get_att_str() : std::string();
  rows[1][0] = bw ? *bw->get_chbw_str_short() : std::string();
  rows[1][1] = sw ? *sw->get_dem_time_str() : std::string();
  const mtd_info_t* info = mtd_rst ? &mtd_rst->data.info : nullptr;
  const bool cont = s && s->sw && s->sw->sweep_continue;
  rows[1][2] = info ? avg_text(info->avg_hold_active, info->avg_hold_cnt, info->avg_hold_num, cont) : "---";
  // The record stores each filter as an index, which picks the name from that filter's own list of
  // choices.
  rows[2][0] = lg_sub_name_disp(lg_get_item(LG_MOD_AD, LG_AD_MEAS_SET, 3), r.meas.lp_fil);
  rows[2][1] = lg_sub_name_disp(lg_get_item(LG_MOD_AD, LG_AD_MEAS_SET, 4), r.meas.hp_fil);
  rows[2][2] = lg_sub_name_disp(lg_get_item(LG_MOD_AD, LG_AD_MEAS_SET, 5), r.meas.bp_fil);
}
