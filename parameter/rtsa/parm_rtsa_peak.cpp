/*
 * Runs peak searches on two marker sets: the spectrum markers through the inherited search, and
 * the PvT markers through the code here. A PvT search takes two steps: preparation puts the marker
 * into a fitting type and leaves the kind in peakSearch, and execution takes that kind and moves
 * the marker to an entry of the peak table. Both steps reach the PvT markers through the marker
 * singleton, while mrk_idx keeps the table entry from which next, left and right go on.
 */
#include "parameter/rtsa/parm_rtsa_peak.h"

#include <cstdio>

#include "parameter/rtsa/parm_rtsa_marker.h"

parm_rtsa_peak::parm_rtsa_peak(parm_peak_t* rec) : parm_peak(rec) {}

parm_rtsa_peak::~parm_rtsa_peak() = default;

void parm_rtsa_peak::set_pvt_pkSeach(uint8_t kind) {
  parm_rtsa_marker* m = parm_rtsa_marker::getInstance();
  if (m) {
    if (kind == PEAK_PEAK_SEARCH) {
      const uint8_t cur = m->get_pvt_cur();
      // The modulo keeps a stored reference number inside the marker list: with 6 markers, 7
      // becomes 1.
      m->set_pvt_type(MARKER_TYPE_CLOSE, static_cast<int8_t>(m->ppvt_mrk_list[cur].ref_mk % m->get_pvt_num()));
      m->set_pvt_type(MARKER_TYPE_DELTA, -1);
    } else if (m->ppvt_mrk_cur->type == MARKER_TYPE_CLOSE) {
      m->set_pvt_type(MARKER_TYPE_NORMAL, -1);
    }
  }
  peakSearch = kind;
}

int parm_rtsa_peak::set_rtsa_pkMarker(uint32_t points, mtd_peak_t* res, bool pvt) {
  return pvt ? set_pvt_pkMarker(points, res) : set_pkMarker(points, res);
}

int parm_rtsa_peak::set_pvt_pkMarker(uint32_t points, const mtd_peak_t* res) {
  parm_rtsa_marker* m = parm_rtsa_marker::getInstance();
  uint8_t kind = PEAK_NONE;
  const bool requested = peakSearch != PEAK_NONE;
  const int taken = take_search(m ? m->ppvt_mrk_cur : nullptr, kind);
  if (taken != -1) return taken;
  if (!res) return -22;
  // When the table lacks the extreme, a search that was pending fails with -22, while a call with
  // none pending gives 1.
  if (lacks_extreme(kind, *res)) return requested ? -22 : 1;

  const mtd_peak_point* t = res->table;
  switch (kind) {
    case PEAK_NEXT:
    case PEAK_LEFT:
    case PEAK_RIGHT: {
      const int a = find_entry(kind, mrk_idx, points, res);
      if (a < 0) return -22;
      mrk_idx = a;
      (void)m->set_pvt_x_real(t[a].time, -1);
      m->set_pvt_y_inv(-1);
      return 0;
    }
    case PEAK_MIN_SEARCH:
      m->set_pvt_y_inv(-1);
      (void)m->set_pvt_x_real(res->min.time, -1);
      return 0;
    case PEAK_PEAK_SEARCH: {
      const uint8_t cur = m->get_pvt_cur();
      const uint8_t ref = static_cast<uint8_t>(m->ppvt_mrk_list[cur].ref_mk % m->get_pvt_num());
      if (m->ppvt_mrk_list[ref].type != MARKER_TYPE_FIX) {
        std::printf("[INF][f: %s(),l:%d]: Set RefMarker<%hhu> To Fix\r\n", __func__, __LINE__, ref);
        m->set_pvt_type(MARKER_TYPE_FIX, static_cast<int8_t>(ref));
      }
      (void)m->set_pvt_x_real(res->max.time, static_cast<int8_t>(ref));
      m->set_pvt_y_inv(static_cast<int8_t>(ref));
      (void)m->set_pvt_y_real(res->min.power, -1);
      (void)m->set_pvt_x_real(res->min.time, -1);
      return 0;
    }
    default:
      (void)m->set_pvt_x_real(res->max.time, -1);
      m->set_pvt_y_inv(-1);
      mrk_idx = 0;
      return 0;
  }
}
