// The numeric keypad through taps and keys: unit conversions into the setter, the clamp message, the entry
// line's limits, dragging and closing.
#include <cmath>
#include <limits>

#include "method/sys_msg.h"
#include "parameter/base/parm_ampt.h"
#include "probes.h"
#include "ui/base/wnd_base.h"
#include "ui/language/lg_pack.h"
#include "wnd_fixture.h"

namespace test_keypad {
namespace {

using K = dialog_keypad;

// Holds what the setter received and what it is to answer: ret is its result, clamped_text the
// value it claims to have set.
struct rec_t {
  int calls = 0;
  double value = 0;
  int ret = 0;
  std::string clamped_text;
};

// The result -169 means that the value was clamped, and only then is the output text filled.
int record(void* d, double v, std::string* out) {
  auto* r = static_cast<rec_t*>(d);
  r->calls++;
  r->value = v;
  if (r->ret == -169) *out = r->clamped_text;
  return r->ret;
}

// A click handler with no effect, as these tests open the keypad themselves.
void no_click(menu_item*, void*) {}

class keypad_t : public uit::wnd_t {
 protected:
  void SetUp() override {
    wnd_t::SetUp();
    column = lv_obj_create(scr);
    lv_obj_set_size(column, 250, 400);
    lv_obj_set_pos(column, 1020, 300);
    lv_obj_set_flex_flow(column, LV_FLEX_FLOW_COLUMN);
  }
  void TearDown() override {
    // The keypad goes before the item, because closing it can give the focus back to the item's
    // button.
    K::keypad_close(false);
    delete item;
    wnd_t::TearDown();
  }
  // A value item showing value, and its keypad of that unit kind open on the recording setter.
  void open(const std::string& value, K::kp_unt_tp_t unit) {
    K::keypad_close(false);
    // Deleting null is fine on the first call. Later calls come after the keypad on this item has
    // been closed.
    delete item;
    text = value;
    // The item is given the addresses of title and text, so both are members and live as long as
    // it does.
    item = new menu_item(column, &title, no_click, nullptr, &text);
    sync();
    wnd_base::item_call_keypad(item, record, &rec, unit);
    ASSERT_NE(K::instance, nullptr);
    sync();
  }
  lv_obj_t* frame() { return K::instance ? K::instance->get_wnd() : nullptr; }
  // The keypad's key labelled label.
  lv_obj_t* key(const std::string& label) {
    // Returns null for a label that is not there; tests use this to show that a keypad lacks a
    // key.
    lv_obj_t* l = find_label(frame(), label);
    return l ? lv_obj_get_parent(l) : nullptr;
  }
  // Taps each key of the text in turn ("-" is the sign key), then the finishing key.
  void type(const std::string& digits, const std::string& finish) {
    for (char c : digits) {
      // Only the first failure to find a key ends the typing, so the keypad has to stay open until
      // the finishing key.
      lv_obj_t* k = key(c == '-' ? "+/-" : std::string(1, c));
      ASSERT_NE(k, nullptr) << c;
      tap_obj(k);
    }
    lv_obj_t* k = key(finish);
    ASSERT_NE(k, nullptr) << finish;
    tap_obj(k);
  }
  std::string entry() { return lv_textarea_get_text(dialog_keypad_probe::text_line(K::instance)); }

  lv_obj_t* column = nullptr;
  const lg_item_t title = {{"Center Freq"}, {}};
  std::string text;
  menu_item* item = nullptr;
  rec_t rec;
};

TEST_F(keypad_t, units_convert_the_typed_number_into_the_setters_unit) {
  parm_ampt_t amp{};
  // The test never calls this object, but the conversions take the load from amp through it, so it
  // must exist while keypads are used.
  auto* ampt = new parm_ampt(&amp);  // 50 ohm
  const double inf = std::numeric_limits<double>::infinity();
  // The setter's unit follows the unit kind. For power it is dBm: 100 mV across 50 ohm is 0.2 mW,
  // or -6.99 dBm, and 1 mW is 0. The logarithmic kinds give 20 log10, so 10 kHz becomes 80. Plain
  // frequencies are rounded to whole Hz, so 1.5 becomes 2.
  struct {
    const char* value;
    K::kp_unt_tp_t unit;
    const char* typed;
    const char* finish;
    double expect;
  } cases[] = {
      {"1 GHz", K::KEYPAD_UNIT_FREQ, "2.5", "ENTER", 2.5e9},
      {"1 GHz", K::KEYPAD_UNIT_FREQ, "1.5", "Hz", 2},
      {"-10.00 dBm", K::KEYPAD_UNIT_dBm, "30", "-dBm", -30},
      {"-10.00 dBm", K::KEYPAD_UNIT_dBm, "100", "mV", -6.9897000433601875},
      {"10.00 dBmV", K::KEYPAD_UNIT_dBmV, "50", "ENTER", 50 - 46.98970004336019},
      {"10.00 dB\xCE\xBCV", K::KEYPAD_UNIT_dBuV, "60", "ENTER", -46.98970004336019},
      {"1 W", K::KEYPAD_UNIT_W, "1", "mW", 0},
      {"1 W", K::KEYPAD_UNIT_W, "0", "W", -inf},
      {"1 V", K::KEYPAD_UNIT_VOL, "100", "mV", 0.1},
      {"", K::KEYPAD_UNIT_PCT, "50", "%", 0.5},
      {"", K::KEYPAD_UNIT_PCT_LOG, "50", "%", 33.979400086720375},
      {"", K::KEYPAD_UNIT_FREQ_LOG, "10", "kHz", 80},
      {"", K::KEYPAD_UNIT_TIME, "20", "\xCE\xBCs", 20e-6},
      {"", K::KEYPAD_UNIT_NUM, "3", "k", 3000},
      {"5", K::KEYPAD_UNIT_NONE, "7.25", "ENTER", 7.25},
      {"", K::KEYPAD_UNIT_dBm, "-12", "ENTER", -12},  // no unit at all: the number as typed
      {"-10 dBm", K::KEYPAD_UNIT_V, "5", "ENTER", 5},  // the V keypad on a dBm value
  };
  for (const auto& c : cases) {
    open(c.value, c.unit);
    // Starts the count afresh, so exactly one call is expected per row.
    rec = rec_t{};
    type(c.typed, c.finish);
    EXPECT_EQ(rec.calls, 1) << c.value << " " << c.typed << " " << c.finish;
    // Infinity minus infinity is not a number, so a tolerance check would fail; equality is used
    // instead.
    if (std::isinf(c.expect)) EXPECT_EQ(rec.value, c.expect);
    else EXPECT_NEAR(rec.value, c.expect, std::fabs(c.expect) * 1e-12 + 1e-9) << c.typed << " " << c.finish;
    EXPECT_EQ(K::instance, nullptr) << "closes after a value";
  }
  // Changing the load takes effect without making a new parm_ampt: the offset from dBmV to dBm
  // grows from 46.99 to 48.75.
  amp.load = true;  // 75 ohm
  open("10.00 dBmV", K::KEYPAD_UNIT_dBmV);
  type("50", "ENTER");
  EXPECT_NEAR(rec.value, 50 - 48.750612633917, 1e-9);
  delete ampt;
}

TEST_F(keypad_t, the_default_unit_comes_from_the_value_and_shows_under_enter) {
  open("1 GHz", K::KEYPAD_UNIT_FREQ);
  EXPECT_EQ(dialog_keypad_probe::default_unit(K::instance), "GHz");
  EXPECT_NE(find_label(key("ENTER"), "(GHz)"), nullptr);
  for (const char* u : {"GHz", "MHz", "kHz", "Hz"}) EXPECT_NE(key(u), nullptr) << u;

  // A V keypad on a dBm value: dBm is its default unit although it has no dBm key.
  open("-10 dBm", K::KEYPAD_UNIT_V);
  EXPECT_EQ(dialog_keypad_probe::default_unit(K::instance), "dBm");
  EXPECT_EQ(key("dBm"), nullptr);
  for (const char* u : {"V", "mV", "\xCE\xBCV", "nV"}) EXPECT_NE(key(u), nullptr) << u;
  EXPECT_NE(find_label(key("ENTER"), "(dBm)"), nullptr);

  // An unknown unit in the value is ignored, so ENTER has no default unit and shows no name.
  open("12 apples", K::KEYPAD_UNIT_FREQ);
  EXPECT_EQ(dialog_keypad_probe::default_unit(K::instance), "");
  EXPECT_EQ(find_label(key("ENTER"), "(apples)"), nullptr);
  // Without units the keypad has three columns and no unit keys.
  open("5", K::KEYPAD_UNIT_NONE);
  EXPECT_EQ(key("Hz"), nullptr);
  EXPECT_LT(lv_obj_get_width(frame()), 400);
}

TEST_F(keypad_t, a_log_of_a_negative_number_calls_no_setter_and_an_empty_entry_stays_open) {
  open("", K::KEYPAD_UNIT_FREQ_LOG);
  // With an empty entry neither ENTER nor a unit key does anything, so the keypad waits for a
  // number.
  tap_obj(key("ENTER"));
  EXPECT_NE(K::instance, nullptr) << "empty entry";
  tap_obj(key("Hz"));
  EXPECT_NE(K::instance, nullptr);
  EXPECT_EQ(rec.calls, 0);
  testing::internal::CaptureStderr();
  // The sign key works after the digit too and makes the entry -5, which has no logarithm. The
  // keypad closes all the same.
  type("5-", "Hz");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Input value is NAN"), std::string::npos);
  EXPECT_EQ(rec.calls, 0);
  EXPECT_EQ(K::instance, nullptr);
}

TEST_F(keypad_t, a_clamping_setter_posts_what_was_set) {
  window::set_lg(LG_ENGLISH);
  open("1 GHz", K::KEYPAD_UNIT_FREQ);
  rec.ret = -169;
  rec.clamped_text = "3.6 GHz";
  // Removes older messages, so the one read below must come from this entry.
  sys_msg_clean();
  type("9", "GHz");
  msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "Invalid Parameter");
  EXPECT_STREQ(m->cont, "Center Freq was clipped to 3.6 GHz");
  sys_msg_del(m);
  // Other results are not reported.
  open("1 GHz", K::KEYPAD_UNIT_FREQ);
  // The earlier message has been deleted, so null here means that this result posted nothing.
  rec.ret = -22;
  type("9", "GHz");
  EXPECT_EQ(sys_msg_get_latest(), nullptr);
}

TEST_F(keypad_t, the_entry_takes_only_numeric_characters_up_to_twenty) {
  open("1 GHz", K::KEYPAD_UNIT_FREQ);
  press_key('a');
  press_key('1');
  // The letter and the second point are dropped without changing the entry.
  press_key('.');
  press_key('.');
  press_key('-');  // the sign moves to the front
  EXPECT_EQ(entry(), "-1.");
  tap_obj(key("CLEAR"));
  // A point in an empty entry gets a leading zero.
  tap_obj(key("."));
  EXPECT_EQ(entry(), "0.");
  tap_obj(key(LV_SYMBOL_BACKSPACE));
  EXPECT_EQ(entry(), "0");
  // One zero and 25 sevens would make 26 characters; the entry stops at 20.
  for (int i = 0; i < 25; i++) press_key('7');
  EXPECT_EQ(entry().size(), 20u);
  EXPECT_NE(K::instance, nullptr) << "keys typed into the entry never close it";
  // ENTER on the front panel sets the value and closes.
  press_key(LV_KEY_ENTER);
  EXPECT_EQ(rec.calls, 1);
  EXPECT_EQ(K::instance, nullptr);
}

TEST_F(keypad_t, a_drag_keeps_fifty_pixels_on_screen_and_the_next_keypad_opens_where_it_was_left) {
  open("1 GHz", K::KEYPAD_UNIT_FREQ);
  lv_area_t a = frame()->coords;
  EXPECT_EQ(a.x1, 530);
  EXPECT_EQ(a.y1, 100);
  // Grab the frame beside the title and move it by (-100, +40) in small steps.
  lv_point_t p = {a.x1 + 3, a.y1 + 40};
  touch({p});
  run(20);
  for (int i = 1; i <= 10; i++) {
    touch({{p.x - 10 * i, p.y + 4 * i}});
    run(10);
  }
  lv_obj_update_layout(frame());
  EXPECT_EQ(frame()->coords.x1, 430);
  EXPECT_EQ(frame()->coords.y1, 140);
  EXPECT_EQ(K::pad_pos.x, 430);
  EXPECT_EQ(K::pad_pos.y, 140);
  // One step that would leave less than 50 pixels on the screen is refused.
  touch({{p.x - 100 + (1231 - 430), p.y + 40}});
  run(10);
  lv_obj_update_layout(frame());
  EXPECT_EQ(frame()->coords.x1, 430);
  EXPECT_EQ(K::pad_pos.x, 430);
  lift();
  run(30);
  EXPECT_NE(K::instance, nullptr) << "a release on the frame keeps it";
  K::keypad_close(false);
  // The position is kept in the static pad_pos and so outlives the closed keypad.
  open("1 GHz", K::KEYPAD_UNIT_FREQ);
  EXPECT_EQ(frame()->coords.x1, 430);
  EXPECT_EQ(frame()->coords.y1, 140);
}

TEST_F(keypad_t, the_close_key_returns_the_focus_and_a_release_outside_does_not) {
  open("1 GHz", K::KEYPAD_UNIT_FREQ);
  lv_obj_t* opener = menu_item_probe::btn(item);
  tap_obj(key("ENTER"));  // empty: stays
  ASSERT_NE(K::instance, nullptr);
  lv_obj_t* close = lv_obj_get_child(frame(), 1);
  tap_obj(close);
  EXPECT_EQ(K::instance, nullptr);
  EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), opener);
  // The focus comes back as key focus, so the front panel can go on from the item.
  EXPECT_TRUE(lv_obj_has_state(opener, LV_STATE_FOCUS_KEY));

  wnd_base::item_call_keypad(item, record, &rec, K::KEYPAD_UNIT_FREQ);
  // Cleared by hand, so that the check after the outside tap shows whether closing set it again.
  lv_obj_clear_state(opener, LV_STATE_FOCUS_KEY);
  lv_obj_t* elsewhere = lv_btn_create(scr);
  lv_obj_set_pos(elsewhere, 20, 700);
  sync();
  tap_obj(elsewhere);
  EXPECT_EQ(K::instance, nullptr);
  EXPECT_FALSE(lv_obj_has_state(opener, LV_STATE_FOCUS_KEY));
  EXPECT_EQ(rec.calls, 0);

  wnd_base::item_call_keypad(item, record, &rec, K::KEYPAD_UNIT_FREQ);
  press_key(LV_KEY_UP);  // up and down hand the keys back to the item
  EXPECT_EQ(K::instance, nullptr);
  EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), opener);
}

TEST_F(keypad_t, a_text_keypad_hands_over_the_text_and_a_new_keypad_replaces_the_open_one) {
  // Static because a lambda without captures is needed for the function pointer, and such a lambda
  // can reach only static data.
  static std::string got;
  got.clear();
  auto* k = new K(nullptr, "IP", "192.168.1.1", [](void*, std::string t) { got = t; return 0; }, nullptr,
                  nullptr, LV_ALIGN_DEFAULT);
  EXPECT_EQ(K::instance, k);
  EXPECT_EQ(dialog_keypad_probe::unit(k), K::KEYPAD_UNIT_NONE);
  K::set_text("10.0.0.7");
  // With the text setter ENTER passes the characters on as they are, without turning them into a
  // number.
  press_key(LV_KEY_ENTER);
  EXPECT_EQ(got, "10.0.0.7");
  EXPECT_EQ(K::instance, nullptr);

  open("1 GHz", K::KEYPAD_UNIT_FREQ);
  // Kept for comparison only; the object is gone once the next keypad opens.
  K* first = K::instance;
  wnd_base::item_call_keypad_freq(item, record, &rec);
  EXPECT_NE(K::instance, nullptr);
  EXPECT_NE(K::instance, first);
  // Opened at an alignment, the keypad stays on the screen.
  K::keypad_close(false);
  // The item's column starts at x = 1020, so there is too little room to its right on a 1280 px
  // screen and the keypad has to be moved back in.
  new K(menu_item_probe::btn(item), "x", "1 GHz", K::KEYPAD_UNIT_FREQ, record, &rec, wnd_base::item_str_set_rule,
        LV_ALIGN_OUT_RIGHT_TOP);
  lv_obj_update_layout(frame());
  EXPECT_LE(frame()->coords.x2, 1280);
  EXPECT_GE(frame()->coords.x1, 0);
  // The corrected place is stored as well, not the one first asked for.
  EXPECT_EQ(K::pad_pos.x, frame()->coords.x1);
}

}  // namespace
}  // namespace test_keypad
