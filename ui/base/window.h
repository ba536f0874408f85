// The root of every on-screen class, the UI state all windows share, and the graphics start-up.
//
// A window owns graphics objects (the first one registered is its root) and child windows, and deletes
// both when it is destroyed. The class-wide state (system-parameter pointer, language, the four UI fonts,
// palette, shared icons, key-focus style) is read by every window. The screen copy `sc_bmp` is what
// remote screen capture reads (through sc_read); the title strip goes above each screenshot.
//
// Threads: everything here runs on the GUI thread, except add_lg_msg, sc_read, sc_read_pixels and
// sc_waiting (any thread) and the reads of parm_sys and lg by other threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "lvgl.h"
#include "method/img_enc.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/language/lg_def.h"

class parm_system;

// The character rule of a text area: the current text, the text being inserted, and a cleared 64-byte
// replacement buffer. Returns 0 to let the insertion in, 1 to refuse it, 2 to append the replacement to the
// current text, 3 to replace the whole text by it (any other non-zero code empties the text).
typedef int (*ta_insert_cb_t)(const char* txt, const char* insert, char* replace);

// Codes of a character rule.
enum : int { TA_RULE_ACCEPT = 0, TA_RULE_REFUSE = 1, TA_RULE_APPEND = 2, TA_RULE_REPLACE = 3 };

// A screen event handler that writes parameters (a touch, drag or click on a chart, table or bar),
// registered as &parm_event<F>: F runs under the model's lock of its dispatch (parm_model_lock.h).
template <lv_event_cb_t F>
void parm_event(lv_event_t* e) {
  parm_model_dispatch model;
  F(e);
}

class window {
 public:
  // With a parent, a plain object is made under it and becomes the window's root object.
  explicit window(lv_obj_t* parent = nullptr);
  // Deletes the child windows in list order, then the objects (close).
  virtual ~window();
  window(const window&) = delete;
  window& operator=(const window&) = delete;

  // Hides or shows the window's own objects; child windows are left alone.
  virtual void set_hidden(bool hidden);
  virtual void build() {}
  virtual void refresh() {}
  virtual void language_transform() {}
  virtual void language_init() {}

  // The window deletes obj on close.
  void add_wnd(lv_obj_t* obj);
  // The window deletes w when it is destroyed.
  void add_child_wnd(window* w);
  // The first registered object, or null.
  lv_obj_t* get_wnd() const;
  // The object at position idx, or null when idx is not below the number registered.
  lv_obj_t* get_wnd(uint32_t idx) const;
  bool is_hidden() const { return hidden_flag; }
  // Deletes the registered objects in registration order (one that went with an earlier one, or was
  // deleted elsewhere, is skipped) and empties the list.
  void close();

  // ---- start-up (GUI thread, once, before any window) ---------------------------------------------
  // The library and its extras, the display, fonts, icons, screen copy, title strip, language 0 and the
  // key-focus style.
  static void init();
  // init's steps once the display exists: fonts, icons, screen copy, title strip, language 0 and the
  // key-focus style. (Tests run it on a display of their own.)
  static void init_ui();
  // Replaces each UI font whose argument is not null.
  static void set_font(const lv_font_t* primary, const lv_font_t* second, const lv_font_t* third,
                       const lv_font_t* large);
  // Selects the language pack and posts the web front end's language file (web_language_file) to the
  // disk writer, which replaces it whole. The persistent setting is left alone.
  static void set_lg(lg_type_t language);
  static std::string web_language_file();
  static lg_type_t get_lg() { return lg.load(std::memory_order_acquire); }

  // ---- screen copy and title strip -----------------------------------------------------------------
  // Header and buffer of the copy (1280 x 800, 32 bits, 4,096,054 bytes), and the display driver's buffers
  // it is taken from (the one on show at the copy).
  static void sc_data_init();
  // Once per GUI pass: when a reader asked for a copy since the last one, calls bring_up_to_date (when set),
  // draws what is due on the display and copies the frame on show into sc_bmp (rows bottom-up); otherwise,
  // or until sc_fb is set, nothing. A copy that a reader is still reading is left to the next pass.
  static void sc_data_save(const std::function<void()>& bring_up_to_date = nullptr);
  // Any thread: asks for a copy of the screen taken after this call and waits for the GUI pass that makes
  // it, at most timeout_ms; then calls read with the copy (the whole BMP file, sc_bmp_header.file.bfSize
  // bytes) while the GUI thread leaves it alone. 0; -ENODEV before the screen copy exists; -ETIMEDOUT when
  // no pass made a copy in time (read is not called).
  static int sc_read(uint32_t timeout_ms, const std::function<void(const uint8_t* bmp, uint32_t size)>& read);
  // The same, as SCR_W x SCR_H pixels of 32 bits with the rows top to bottom (what the encoders take).
  static int sc_read_pixels(uint32_t timeout_ms, std::vector<uint8_t>& pixels);
  // Any thread: the requests counted so far that no copy has served yet.
  static uint32_t sc_waiting();
  // Renders the 1280 x 48 title strip once: logo (or the red text "ORVEL") and "Spectrum Analyzer".
  static void top_rgb_init();
  // A heap copy of the title buffer (TOP_RGB_SIZE bytes, released with free) with the date and the
  // instrument model drawn on it.
  static uint8_t* top_rgb_get(const char* date);

  // Posts the pop-up message msg of the current language with its sub-text sub as content. Any thread.
  static void add_lg_msg(uint32_t msg, uint32_t sub);

  // ---- widget utilities (GUI thread) ---------------------------------------------------------------
  // On LV_EVENT_READY of a drop-down: styles its opened list (font, line space, pads, separators).
  static void dropdown_redraw_event_cb(lv_event_t* e);
  // LV_EVENT_INSERT handler of a text area whose event user data is its ta_insert_cb_t rule.
  static void textarea_insert_event(lv_event_t* e);
  // A w x h separator or marker line in the theme's border colour.
  static lv_obj_t* lv_line_obj_create(lv_obj_t* p, lv_coord_t w, lv_coord_t h);
  // func on every descendant of obj, each child's subtree before the next child, then on obj itself.
  static void lv_obj_child_recursion(lv_obj_t* obj, void (*func)(lv_obj_t*));
  static void lv_obj_clear_clickable(lv_obj_t* obj);
  static void lv_obj_set_bg_transform(lv_obj_t* obj);
  static void lv_obj_dropdown_close(lv_obj_t* obj);
  // Adds state to obj with on, clears it without; nothing for no object.
  static void lv_obj_state_set(lv_obj_t* obj, lv_state_t state, bool on);
  // The root's border and padding on its left and on its right (0 without a root): how far in from its
  // outer edges its content lies.
  lv_coord_t inset_left() const;
  lv_coord_t inset_right() const;
  // Pads the root on the right so that its content ends right pixels in from its outer right edge (never
  // less than the border).
  void set_inset_right(lv_coord_t right);
  // The colour a text of o is drawn on as its objects rest (the pressed and disabled looks' colour filters
  // aside): the background of o or of its nearest parent that fills opaquely (black when none does).
  static lv_color_t fill_behind(lv_obj_t* o);
  // The look of a selected row or cell while it is checked: the accent blue, deepened until white text
  // reads on it, and white text.
  static void selected_look(lv_obj_t* o);
  // Every word of text fits into width in font (the parts between blanks and line ends, each also ending
  // after a mark a line may break at: - , . / |): a text wrapped there breaks only between words.
  static bool words_fit(const char* text, const lv_font_t* font, lv_coord_t width);
  // The first of fonts (largest first) in which every word of text fits into width; the last when none does.
  static const lv_font_t* font_fitting(const char* text, lv_coord_t width,
                                       std::initializer_list<const lv_font_t*> fonts);

  // ---- shared UI state -------------------------------------------------------------------------------
  // Published once by the hardware-initialisation thread; read by every thread.
  static std::atomic<parm_system*> parm_sys;
  // 0 Chinese, 1 English, 2 German.
  static std::atomic<lg_type_t> lg;
  static const lv_font_t* font_primary;
  static const lv_font_t* font_second;
  static const lv_font_t* font_third;
  static const lv_font_t* font_large;
  static lv_color_t color_red, color_green, color_blue, color_white, color_black, color_yellow,
      color_orange, color_magenta;
  static lv_color_t color_border;
  static lv_color_t color_menu_bg;
  static lv_color_t color_item_bg;
  static lv_color_t color_lv_blue;
  static lv_color_t color_lv_grey;
  // Each a picture or, when its file did not load, a symbol text.
  static const void* img_dsc_arrow;
  static const void* img_dsc_single[2];  // single, continuous run state
  static const void* img_dsc_log_lvl[3];  // information, warning, error
  static lv_style_t style_focus_key;
  static int wnd_cnt;
  // The screen copy: a whole BMP file; its size is sc_bmp_header.file.bfSize. Never reallocated after
  // sc_data_init; other threads read it through sc_read only, as the GUI thread rewrites it.
  static uint8_t* sc_bmp;
  // The frame buffer the screen copy is taken from; set by the GUI thread at start-up. The display driver's
  // first back buffer stands for the buffer on show.
  static std::atomic<const uint8_t*> sc_fb;
  static bmp_header_t sc_bmp_header;

  static constexpr uint32_t SCR_W = 1280;
  static constexpr uint32_t SCR_H = 800;
  static constexpr uint32_t TOP_RGB_H = 48;
  static constexpr uint32_t TOP_RGB_SIZE = 983040;

 protected:
  bool hidden_flag = false;
  std::vector<lv_obj_t*> wnd;
  std::vector<window*> child_list;
};

// The display and its input group: one full-screen draw buffer, the framebuffer driver, the program's
// theme, and a new default group (no input device is registered here).
void lv_hal_init(void);
