// The mode window's lifecycle: construction, the load thread and its gate, texts, the placeholder main
// panel and the trace copies.
#include "ui/base/wnd_mode.h"

#include <pthread.h>
#include <unistd.h>

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "measure/mtd_meas.h"
#include "method/await_until.h"
#include "method/diag.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/language/lg_pack.h"

load_gate_t wnd_mode::load_mutex;
std::atomic<int> wnd_mode::load_pct{0};
std::atomic<mtd_trace_t*> wnd_mode::load_trace{nullptr};
std::atomic<int8_t> wnd_mode::load_idx{-1};
std::atomic<int> wnd_mode::align_process{0};

void load_gate_t::close() {
  std::lock_guard<std::mutex> l(m);
  if (!closed) ++closes;
  closed = true;
}

void load_gate_t::open() {
  // Notified under the lock: a waiter that returns may end the gate's owner, and the notification
  // must not touch the gate after that.
  std::lock_guard<std::mutex> l(m);
  closed = false;
  cv.notify_all();
}

void load_gate_t::wait() {
  std::unique_lock<std::mutex> l(m);
  cv.wait(l, [this] { return !closed; });
}

bool load_gate_t::is_closed() {
  std::lock_guard<std::mutex> l(m);
  return closed;
}

uint64_t load_gate_t::load_in_progress() {
  std::lock_guard<std::mutex> l(m);
  return closed ? closes : 0;
}

namespace {
// The window's lock comes before the model's: a screen callback lets go of the model's lock of its
// dispatch first (parm_model_unlocked). Taking it again over a model hold is harmless, and so is a try,
// which never waits and so cannot deadlock: only a blocking lock is checked.
void mode_lock_order_check() {
  if (parm_model_held() == 0 || wnd_mode_mutex::held() > 0) return;
  LOG_ERR("mode window lock taken while holding the parameter model lock\r\n");
  std::abort();
}
}  // namespace

void wnd_mode_mutex::lock() {
  mode_lock_order_check();
  m_.lock();
}

bool wnd_mode_mutex::try_lock() { return m_.try_lock(); }

bool wnd_mode_mutex::lock_unless(bool (*give_up)()) {
  mode_lock_order_check();
  bool locked = false;
  // No bound: short work lets go of the lock soon, and give_up ends the wait at once.
  (void)misc::await_until([&] { return (locked = m_.try_lock()) || give_up(); }, std::numeric_limits<int>::max());
  return locked;
}

wnd_mode_mutex& wnd_mode::mode_lock() {
  // Never destroyed: other threads may still hold or wait for it while the program ends.
  static auto* lock = new wnd_mode_mutex;
  return *lock;
}

namespace {

constexpr lv_palette_t trace_palette[10] = {
    LV_PALETTE_YELLOW, LV_PALETTE_BLUE, LV_PALETTE_PURPLE, LV_PALETTE_GREEN,  LV_PALETTE_RED,
    LV_PALETTE_CYAN,   LV_PALETTE_AMBER, LV_PALETTE_ORANGE, LV_PALETTE_YELLOW, LV_PALETTE_YELLOW,
};

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_mode::wnd_mode(wnd_base* parent) : wnd_base(parent) { construct(); }

wnd_mode::wnd_mode(wnd_base* parent, MODE mode) : wnd_base(parent) {
  construct();
  wnd_mode_type = mode;
  language_init();
  build();
  // The placeholder's title names the mode as the Mode page lists it.
  lv_obj_t* title = main_panel ? lv_obj_get_child(main_panel, 0) : nullptr;
  if (title && lv_obj_check_type(title, &lv_label_class) && !mode_lg.empty()) {
    const auto& names = mode_lg[0].sub_name;
    for (size_t i = 0; i < mode_opt.size() && i < names.size(); i++)
      if (mode_opt[i] == mode) lv_label_set_text(title, names[i].c_str());
  }
  load_mode();
}

void wnd_mode::construct() {
  if (menu_panel) {
    lv_obj_set_style_pad_all(menu_panel, 0, 0);
    lv_obj_set_style_pad_gap(menu_panel, 0, 0);
  }
  // The stored mode, which a remote mode switch may change at any time; each mode's window names its own.
  if (parm_system* sys = window::parm_sys.load()) {
    if (sys->app_parm) wnd_mode_type = sys->stored_mode();
  }
}

wnd_mode::~wnd_mode() {
  // An engine still being built must be complete before it can be deleted.
  load_mutex.wait();
  close_pts_edit();
  delete mtd_meas_p.exchange(nullptr);
  std::free(mtd_rst_data);
  mtd_rst_data = nullptr;
  for (mune_page_t& p : menu_pages) {
    for (menu_item* it : p.items) delete it;
    p.items.clear();
  }
  chart_delete();
}

// ---- loading -----------------------------------------------------------------------------------------

void wnd_mode::load_mode() {
  load_pct = 0;
  load_mutex.close();
  pthread_t t;
  if (pthread_create(&t, nullptr, &wnd_mode::load_thread, this) != 0) {
    // Without a load thread there is no engine; the window stays usable and its deletion must not wait.
    LOG_ERR("load thread not started\r\n");
    load_mutex.open();
    load_pct = 100;
  }
  const lg_item_t& title = lg_get_msg_item(MSG_STATE_LOADING);
  new dialog_progress_bar(title.name.empty() ? std::string() : title.name[0], &load_pct, nullptr, nullptr);
}

bool wnd_mode::engine_expected() const {
  // The gate first: the load thread stores the engine before it opens the gate, so an open gate and no
  // engine mean that none comes. One window at a time: the gate is this window's load.
  if (load_mutex.is_closed()) return true;
  return mtd_meas_p.load(std::memory_order_acquire) != nullptr;
}

void* wnd_mode::load_thread(void* wnd) {
  pthread_setname_np(pthread_self(), "Mode Load prepare");
  pthread_detach(pthread_self());
  auto* w = static_cast<wnd_mode*>(wnd);
  w->load_func();
  load_pct = 100;
  load_mutex.open();
  return nullptr;
}

void wnd_mode::load_func() {
  mtd_meas_p = new mtd_meas(window::parm_sys.load());
  sleep(2);
}

// ---- texts -------------------------------------------------------------------------------------------

void wnd_mode::language_init() {
  menu_page_str = lg_get_unit(LG_MOD_GEN, LG_GEN_MENU_DROP);
  const lg_unit_t* modes = lg_get_unit(LG_MOD_GEN, LG_GEN_MODE);
  mode_lg = modes ? *modes : lg_unit_t{};
  mode_opt.clear();
  if (!mode_lg.empty()) {
    assert(static_cast<size_t>(MODE::NUM) == mode_lg.at(0).sub_name.size());
    std::vector<std::string> all = mode_lg[0].sub_name;
    mode_lg[0].sub_name.clear();
    for (uint8_t m = 0; m < MODE::NUM && m < all.size(); m++) {
      if (!Mode::support(static_cast<MODE>(m))) continue;
      mode_lg[0].sub_name.push_back(all[m]);
      mode_opt.push_back(m);
    }
  }
  menu_pages[MENU_PAGE_MODE].items_name = &mode_lg;
}

void wnd_mode::language_transform() {
  language_init();
  if (menu_page_drop) {
    lv_dropdown_clear_options(menu_page_drop);
    if (menu_page_str && !menu_page_str->empty()) {
      const auto& names = (*menu_page_str)[0].sub_name;
      uint32_t pos = 0;
      for (size_t p = 0; p < names.size() && p < MENU_PAGE_NUM; p++) {
        if (menu_pages[p].invalid) continue;
        lv_dropdown_add_option(menu_page_drop, names[p].c_str(), pos++);
      }
    }
  }
  page_texts_apply();
  if (wnd_pts_table* e = wnd_pts_table::get_instance()) e->language_transform();
}

void wnd_mode::page_texts_apply() {
  for (mune_page_t& p : menu_pages) {
    if (!p.items_name) continue;
    for (size_t k = 0; k < p.items.size() && k < p.items_name->size(); k++)
      if (p.items[k]) p.items[k]->set_string(&(*p.items_name)[k]);
  }
}

void wnd_mode::refresh() {
  for (mune_page_t& p : menu_pages)
    for (menu_item* it : p.items)
      if (it) it->refresh();
  if (wnd_pts_table* e = wnd_pts_table::get_instance()) e->refresh();
  wnd_refresh();
}

// ---- panels ------------------------------------------------------------------------------------------

void wnd_mode::build() {
  main_panel_build();
  menu_panel_build();
  menu_page_set(0);
}

void wnd_mode::main_panel_build() {
  if (!main_panel) return;
  lv_obj_t* title = lv_label_create(main_panel);
  lv_obj_set_size(title, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(title, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_text_font(title, window::font_primary, 0);
  lv_obj_set_style_text_color(title, window::color_lv_blue, 0);
  lv_label_set_text(title, "Title");
  window::lv_line_obj_create(main_panel, lv_pct(100), 1);
  middle_panel = chart_panel_build(main_panel);
  lv_obj_t* l = lv_label_create(middle_panel);
  lv_obj_set_size(l, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_center(l);
  lv_label_set_text_fmt(l, "%s - %s ()", "ui/base/wnd_mode", "main_panel_build");
}

lv_obj_t* wnd_mode::chart_panel_build(lv_obj_t* parent) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_set_style_pad_all(o, 2, 0);
  lv_obj_set_style_pad_gap(o, 4, 0);
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_width(o, lv_pct(100));
  lv_obj_set_flex_grow(o, 1);
  return o;
}

void wnd_mode::trace_att_init(uint8_t num, parm_trace_obj* list) {
  trace_s.resize(num);
  for (uint8_t i = 0; i < num; i++) {
    trace_info_t& t = trace_s[i];
    t.color = lv_palette_main(trace_palette[i % 10]);
    t.set = list ? &list[i] : nullptr;
    for (float& v : t.data.buff) v = -std::numeric_limits<float>::infinity();
  }
}

// ---- files a mode may offer --------------------------------------------------------------------------

int wnd_mode::save_measure_trace(std::string, uint8_t) { return -5; }
int wnd_mode::save_measure_peak_table(std::string, uint8_t) { return -5; }
int wnd_mode::save_measure_marker_table(std::string, uint8_t) { return -5; }
int wnd_mode::save_measure_spectrogram(std::string, uint8_t) { return -5; }
int wnd_mode::load_measure_trace(std::string, uint8_t) { return -5; }
int wnd_mode::load_measure_peak_table(std::string, uint8_t) { return -5; }
int wnd_mode::load_measure_marker_table(std::string, uint8_t) { return -5; }
int wnd_mode::load_measure_spectrogram(std::string, uint8_t) { return -5; }
