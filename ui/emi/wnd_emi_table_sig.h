// The EMI signal table below the charts: one row per entry of the signal list (mark box, number, trace,
// frequency, and per final-measurement detector slot its level and its distance to the slot's limit),
// headed by the slots' detector kinds and limit lines.
//
// The rows are rebuilt whenever the signal list or the final-detector settings report a change; touch
// or the arrow keys select a row (the list's current signal), the boxes mark entries.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "parameter/emi/parm_emi_rec.h"
#include "ui/base/window.h"

class parm_emi_signal;
class parm_emi_ampt;
class parm_emi_freq;
class parm_emi_re_meas;

class wnd_emi_table_sig : public window {
 public:
  static constexpr uint8_t COLS = 10;  // mark box, then nine labels

  explicit wnd_emi_table_sig(lv_obj_t* obj);
  ~wnd_emi_table_sig() override;

  void build() override;
  void refresh() override;
  void refresh_header();
  void refresh_content();

  void setCurTabItem(lv_obj_t* row) { m_curItem = row; }
  lv_obj_t* getCurTabItem() const { return m_curItem; }
  lv_obj_t* content() const { return m_content; }
  lv_obj_t* head() const { return m_head; }
  uint32_t row_count() const;
  lv_obj_t* row(uint32_t i) const;
  // The text of label column col (1 .. 9) of row i, or of the header when i is -1.
  std::string cell_text(int32_t i, uint8_t col) const;

  // Header texts of a detector kind (0 .. 4) with limit line lim (0-based).
  static const char* amp_header(uint8_t det);
  static std::string delta_header(uint8_t det, uint8_t lim);
  // A level or delta cell's text in the amplitude unit of the record (W and V give ratios).
  static std::string level_text(float dbm);
  static std::string delta_text(float db, uint8_t unit);

  static void item_clicked_event_cb(lv_event_t* e);
  static void item_key_event_cb(lv_event_t* e);
  static void checkbox_clicked_event_cb(lv_event_t* e);

 private:
  void build_head(lv_obj_t* p);
  void build_content(lv_obj_t* p);
  lv_obj_t* build_content_row(lv_obj_t* p);
  lv_obj_t* initTabelItem(lv_obj_t* row, uint8_t col);
  void clear_content();
  lv_obj_t* insert_table_item();
  // kinds: the detector of each slot.
  void fill_row(lv_obj_t* r, uint32_t i, const struct signal_data_t& s, const uint8_t* kinds, uint8_t unit);
  // Marks row i as the current one (checked, in view) and unmarks the others.
  void select_row(uint32_t i, bool scroll);
  int32_t index_of(lv_obj_t* row) const;

  lv_obj_t* m_panel = nullptr;
  lv_obj_t* m_head = nullptr;
  lv_obj_t* m_content = nullptr;
  lv_obj_t* m_curItem = nullptr;
  std::vector<lv_obj_t*> m_sequence;
  parm_emi_signal* m_sig = nullptr;
  parm_emi_ampt* m_ampt = nullptr;
  parm_emi_freq* m_freq = nullptr;
  parm_emi_re_meas* m_re_meas = nullptr;
};
