// The EMI mode window's lifecycle, panels, view switching, point-table editors and the limit standards.
#include "ui/emi/wnd_emi.h"

#include <cstdlib>
#include <cstring>

#include "hardware/dev_disk.h"
#include "measure/mtd_emi.h"
#include "measure/mtd_meas.h"
#include "method/diag.h"
#include "method/disk_writer.h"
#include "method/fs.h"
#include "parameter/base/parm_base.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/emi/wnd_emi_chart_meter.h"
#include "ui/emi/wnd_emi_chart_sa.h"
#include "ui/emi/wnd_emi_marker_meas.h"
#include "ui/emi/wnd_emi_top.h"
#include "ui/language/lg_pack.h"

// Allocator and engine factory are replaceable pointers, read at each use, so a replacement must
// be in place before the window is constructed.
void* (*wnd_emi::rst_alloc)(size_t) = &std::malloc;
mtd_meas* (*wnd_emi::engine_make)(parm_system*) = [](parm_system* s) -> mtd_meas* { return new mtd_emi(s); };
std::string wnd_emi::limit_resource_dir = "/home/root/resource/limit_standard";
std::atomic<uint32_t> wnd_emi::sig_handovers{0};
// Static, so the chosen sub-view outlives a window; wnd_refresh compares it with
// MEAS_SET_SCAN_TABLE.
uint8_t wnd_emi::meas_set_type = 0;
uint8_t wnd_emi::meas_det_type = 0;
uint8_t wnd_emi::meas_det_lim = 0;
lv_obj_t* wnd_emi::limit_box = nullptr;
mtd_trace_t* wnd_emi::emi_trace = nullptr;

namespace {

parm_system* sys() { return window::parm_sys.load(); }

// Marker page items the marker measurement disables while it runs: "Marker Window" and "Meas Marker".
constexpr uint8_t MKR_ITEM_WINDOW = 9;
constexpr uint8_t MKR_ITEM_MEAS = 10;
// Measure-setup page item "Scan Sequence".
constexpr uint8_t MEASSET_ITEM_SEQ = 6;
// The measure-setup sub-view of the scan table editor.
constexpr uint8_t MEAS_SET_SCAN_TABLE = 5;

// A position beyond the page or an empty slot is ignored, so callers need not know whether the
// page has been built.
void item_enable(mune_page_t& page, uint8_t pos, bool on) {
  if (pos < page.items.size() && page.items[pos]) page.items[pos]->set_enable(on);
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_emi::wnd_emi(wnd_base* parent) : wnd_mode(parent) {
  parm_system* s = sys();
  if (s && s->app_parm) m_pEmiParm = &s->app_parm->parm_EMI;
  if (s) {
    // Each cast yields null when the system holds another mode's object or none, which is why
    // later code tests these members before use.
    m_ampt = dynamic_cast<parm_emi_ampt*>(s->ampt);
    m_bw = dynamic_cast<parm_emi_bw*>(s->bw);
    m_freq = dynamic_cast<parm_emi_freq*>(s->freq);
    m_trace = dynamic_cast<parm_emi_trace*>(s->trace);
    m_sweep = dynamic_cast<parm_emi_sweep*>(s->sw);
    m_marker = dynamic_cast<parm_emi_marker*>(s->marker);
    m_peak = dynamic_cast<parm_emi_peak*>(s->peak);
    m_meas = dynamic_cast<parm_emi_measure*>(s->meas);
  }
  if (m_meas) {
    m_meter = m_meas->m_meter;
    m_scan = m_meas->m_scan;
    m_sig = m_meas->m_signal;
    m_re_meas = m_meas->m_meas;
  }
  // The window cannot work without its result block, so a failed allocation ends the process
  // instead of leaving a null emi_rst.
  void* buf = rst_alloc(sizeof(mtd_emi_result));
  if (!buf) {
    LOG_ERR("malloc EMI result buff error\r\n");
    std::exit(-12);
  }
  // Zeroing comes first, because mark_unmeasured writes its marks into the block and a later
  // memset would erase them.
  std::memset(buf, 0, sizeof(mtd_emi_result));
  emi_rst = static_cast<mtd_emi_result*>(buf);
  // Until the engine's first result it holds nothing measured, and remote queries answer so.
  mark_unmeasured(emi_rst);
  // The generic mode code gets the same block under its common type, together with the real size;
  // both must change if the result type does.
  mtd_rst_data = reinterpret_cast<mtd_result_t*>(emi_rst);
  mtd_rst_size = sizeof(mtd_emi_result);
  wnd_mode_type = EMI;
  last_sig = 0;
  last_sig_data.init();
  if (m_pEmiParm) {
    parm_trace_emi_t& t = rec(*m_pEmiParm).trace;
    trace_att_init(t.base.trace_num, t.trace);
  }
  // Called from a constructor, these virtual functions run the wnd_emi versions, never those of a
  // further derived class. The texts are fetched before build() so that the menu has its labels
  // when it is made.
  language_init();
  menu_pages[MENU_PAGE_TG].invalid = 1;
  build();
  load_mode();
}

wnd_emi::~wnd_emi() {
  // The load thread runs this window's load_func: it must be done before this part of the window goes.
  load_mutex.wait();
  // Copied here, written by the disk writer: the window goes under the mode windows' lock, and nobody
  // waiting for that lock waits for the card.
  store_traces();
  delete m_top_panel;
  m_top_panel = nullptr;
  if (wnd_chart) {
    delete wnd_chart;
    wnd_chart = nullptr;
  }
  delete wnd_meter;
  wnd_meter = nullptr;
  tables_delete();
  delete wnd_mrk;
  wnd_mrk = nullptr;
  // The editor may have been closed elsewhere, which leaves pts_table dangling. Its destructor
  // clears the open instance, so a match shows that the pointer is still alive and prevents a
  // second delete.
  if (pts_table && pts_table == wnd_pts_table::get_instance()) delete pts_table;
  pts_table = nullptr;
  // A restored block belongs to the engine once handed over.
  emi_trace = nullptr;
}

void wnd_emi::load_func() {
  // Handed to the disk writer: the window's deletion waits for this thread, under the mode windows' lock.
  copy_limit_standard_data();
  // The engine is made before the traces are recovered, so recovery can already find it in
  // mtd_meas_p.
  mtd_meas_p = engine_make(sys());
  recover_traces();
}

// The unchecked cast holds because main_panel_build stores a wnd_emi_chart_sa in wnd_chart; a null
// pointer stays null.
wnd_emi_chart_sa* wnd_emi::get_chart() const { return static_cast<wnd_emi_chart_sa*>(wnd_chart); }

// ---- texts -------------------------------------------------------------------------------------------

void wnd_emi::language_init() {
  wnd_mode::language_init();
  // The EMI text units are numbered like the menu pages, so page u takes unit u, up to and
  // including the measure-setup page. This follows the base call so that its labels do not replace
  // these.
  for (uint8_t u = 0; u <= MENU_PAGE_MEASSETUP; u++) menu_pages[u].items_name = lg_get_unit(LG_MOD_EMI, u);
}

void wnd_emi::language_transform() {
  wnd_mode::language_transform();
  if (m_top_panel) m_top_panel->language_transform();
}

// ---- panels ------------------------------------------------------------------------------------------

void wnd_emi::main_panel_build() {
  if (!main_panel) return;
  m_top_panel = new wnd_emi_top_parameter(this, &trace_s);
  middle_panel = chart_panel_build(main_panel);
  // A row flow places children in creation order, so the chart comes first and the meter beside
  // it.
  lv_obj_set_flex_flow(middle_panel, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(middle_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER);
  wnd_chart = new wnd_emi_chart_sa(this, middle_panel);
  wnd_meter = new wnd_emi_chart_meter(this, middle_panel);
  tables_build();
  // Needs the tables built above: it leaves the window in its normal view, with the scan table
  // hidden.
  outWndScan();
}

// Exact counterpart of outWndScan: the scan table takes the place of the charts, signal table and
// marker window. An object toggled in one must be toggled in the other.
void wnd_emi::intoWndScan() {
  if (middle_panel) lv_obj_add_flag(middle_panel, LV_OBJ_FLAG_HIDDEN);
  table_sig_hide(true);
  table_scan_hide(false);
  if (wnd_mrk) wnd_mrk->set_hidden(true);
}

void wnd_emi::outWndScan() {
  if (middle_panel) lv_obj_clear_flag(middle_panel, LV_OBJ_FLAG_HIDDEN);
  table_sig_hide(false);
  table_scan_hide(true);
  if (wnd_mrk) wnd_mrk->set_hidden(false);
}

void wnd_emi::mkr_meas_enable(bool val) {
  item_enable(menu_pages[MENU_PAGE_MARKER], MKR_ITEM_WINDOW, val);
  item_enable(menu_pages[MENU_PAGE_MARKER], MKR_ITEM_MEAS, val);
}

// ---- refresh -----------------------------------------------------------------------------------------

void wnd_emi::refresh() {
  wnd_mode::refresh();
  if (m_pEmiParm) {
    const uint8_t run = rec(*m_pEmiParm).sweep.mode_type;
    if (run == SW_EMI_METER) item_enable(menu_pages[MENU_PAGE_MEASSETUP], MEASSET_ITEM_SEQ, true);
    // The flag limits the disabling to the first refresh that sees the marker measurement, so
    // later refreshes do not repeat it.
    if (run == SW_EMI_MARKER && !is_marker_measuring) {
      mkr_meas_enable(false);
      is_marker_measuring = true;
    }
  }
  if (m_top_panel) m_top_panel->refresh();
  if (wnd_chart) wnd_chart->refresh();
  if (wnd_meter) wnd_meter->refresh();
  tables_refresh();
  if (wnd_mrk) wnd_mrk->refresh();
}

// Compares addresses only and never reads through pts_table, which may point to an editor already
// deleted.
bool wnd_emi::pts_table_open() const { return pts_table && pts_table == wnd_pts_table::get_instance(); }

void wnd_emi::wnd_refresh() {
  if (!main_panel) return;
  if (!wnd_pts_table::get_instance() && table_scan_hidden()) {
    if (wnd_meter) wnd_meter->set_hidden(false);
    table_sig_hide(false);
  }
  const bool mk_window = m_pEmiParm && rec(*m_pEmiParm).marker.isMkWindow;
  // The marker window follows the record's flag: it is deleted when the flag goes off and created
  // when it comes on. One created while the scan table is showing starts hidden, as intoWndScan
  // would have left it.
  if (!mk_window && wnd_mrk) {
    delete wnd_mrk;
    wnd_mrk = nullptr;
  } else if (mk_window && !wnd_mrk) {
    wnd_mrk = new wnd_emi_marker_meas(main_panel);
    if (!table_scan_hidden()) wnd_mrk->set_hidden(true);
  }
  // The scan table may stay only while the measure-setup page is on its scan-table sub-view; any
  // other page or sub-view brings the charts back.
  if (!table_scan_hidden() && !(menu_page_last == MENU_PAGE_MEASSETUP && meas_set_type == MEAS_SET_SCAN_TABLE))
    outWndScan();
  // Decided last, so it overrides the meter shown above: a running scan or an open editor hides
  // the meter and child 1 of the top panel. The other branch also drops a pointer to an editor
  // that was closed elsewhere.
  if ((m_sweep && m_sweep->isScan.load()) || pts_table_open()) {
    if (wnd_meter) wnd_meter->set_hidden(true);
    if (m_top_panel) m_top_panel->set_child_hide(1, true);
  } else {
    pts_table = nullptr;
    if (wnd_meter) wnd_meter->set_hidden(false);
    if (m_top_panel) m_top_panel->set_child_hide(1, false);
  }
}

void wnd_emi::menu_page_changed_cb(uint8_t new_page, uint8_t) {
  parm_system* s = sys();
  if (!s) return;
  // Entering the peak page starts a peak search at once. Entering the marker page turns a closed
  // current marker into a normal one and leaves other types as they are.
  if (new_page == MENU_PAGE_PEAK) {
    if (s->peak) s->peak->set_pkSeach(PEAK_SEARCH);
  } else if (new_page == MENU_PAGE_MARKER) {
    if (s->marker && s->marker->mrk_cur && s->marker->mrk_cur->type == MARKER_TYPE_CLOSE)
      s->marker->set_type(MARKER_TYPE_NORMAL, -1);
  }
}

// ---- point-table editors -------------------------------------------------------------------------------

void wnd_emi::open_pts_edit(pts_table_t type) {
  // The scan view must be left first: it hides middle_panel, in which the editor is built. The
  // call also shows the signal table again, so hiding that table has to come after it.
  outWndScan();
  if (wnd_meter) wnd_meter->set_hidden(true);
  table_sig_hide(true);
  // Makes the call a toggle. With the limit editor open, a limit request only closes it, while a
  // correction request closes it and opens the other. The type is read before the delete, as the
  // object is gone afterwards.
  pts_table_t last = PTS_TAB_UNKNOW;
  if (wnd_pts_table* open = wnd_pts_table::get_instance()) {
    last = open->get_type();
    delete open;
  }
  pts_table = nullptr;
  if (last != PTS_TAB_UNKNOW && last == type) return;
  parm_system* s = sys();
  if (!s || !middle_panel) return;
  if (type == PTS_TAB_LIMIT && s->meas) pts_table = new wnd_pts_table(middle_panel, s->meas);
  else if (type == PTS_TAB_CORR && s->ampt) pts_table = new wnd_pts_table(middle_panel, s->ampt);
  // An editor still of unknown type has no list to show, so it is removed at once and the pointer
  // cleared.
  if (pts_table && pts_table->get_type() == PTS_TAB_UNKNOW) {
    delete pts_table;
    pts_table = nullptr;
  }
}

// ---- limit standards -----------------------------------------------------------------------------------

void wnd_emi::copy_limit_standard_data() {
  auto disk = dev_disk::get_disk(0);
  if (!disk) return;
  // The model text only names a folder: every call below takes it as one path component.
  const std::string limit_dir = disk->path + "/" + parm_base::model() + "/limit";
  const std::string src = plat::path(limit_resource_dir);
  const std::string dst = limit_dir + "/standard_data";
  // The job runs later and perhaps after this window is gone, so it captures its paths by value
  // and nothing of the window.
  fs::disk_queue(dst, [limit_dir, src, dst] {
    (void)fs::create_dir_force(limit_dir.c_str());
    // Tested before the delete below: without a source folder the job ends here and an existing
    // copy on the disk is kept.
    if (!is_dir(src)) return 0;
    (void)fs::del_shell(dst);
    // A copy cut short is made again on the next entry into the mode.
    return fs::copy_shell(src, dst);
  });
}
