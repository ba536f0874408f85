// Front-panel keys that reach items of the SA window's pages.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "probes.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace test_desk_sa_keys {
namespace {

using P = menu_item_probe;

// Each test starts with the mode window already open, because SetUp opens it after the base
// fixture is ready; the tests then cast that window to wnd_spectrum and stop if the cast fails.
class SaKeys : public deskt::desk_t {
 protected:
  void SetUp() override {
    deskt::desk_t::SetUp();
    open_mode();
  }
};

TEST_F(SaKeys, TheTriggerKeyOpensTheTriggerTypeListOfTheSweepPage) {
  auto* w = dynamic_cast<wnd_spectrum*>(wnd_desktop::get_mode_wnd());
  ASSERT_NE(w, nullptr);
  press_key(139);
  passes(2);
  EXPECT_EQ(w->menu_page_get(), MENU_PAGE_SWEEP);
  menu_item* t = w->page_item(MENU_PAGE_SWEEP, SA_SW_TRITYPE);
  ASSERT_NE(t, nullptr);
  const char* title = ((lv_dropdown_t*)P::list(t))->title;
  ASSERT_NE(title, nullptr);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: any
  // text may follow "Trigger Type".
  EXPECT_EQ(std::string(title).rfind("Trigger Type", 0), 0u) << title;
  EXPECT_TRUE(lv_dropdown_is_open(P::list(t)));
}

TEST_F(SaKeys, WithoutAGeneratorItsKeyChangesNothing) {
  auto* w = dynamic_cast<wnd_spectrum*>(wnd_desktop::get_mode_wnd());
  ASSERT_NE(w, nullptr);
  const int page = w->menu_page_get();
  press_key(138);
  press_key(138);
  passes(2);
  EXPECT_EQ(w->menu_page_get(), page);
  // An unchanged page would not reveal a changed setting, so the record's switch is checked too.
  EXPECT_FALSE(rec(sys->app_parm->parm_SA).tg.sw);
}

}  // namespace
}  // namespace test_desk_sa_keys
