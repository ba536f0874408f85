// The calibration level query on the open SA window while a mode change deletes that window.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "communication/scpi_handlers.h"
#include "communication/scpi_system.h"
#include "spectrum_fixture.h"
#include "tests/wait_until.h"

namespace test_scpi_cal_window {
namespace {

std::string g_out;

size_t capture(scpi_t*, const char* data, size_t len) {
  g_out.append(data, len);
  return len;
}

const kra_cmd_t g_rows[] = {
    kra_cmd_t{":CALibration:MAXPower", nullptr, nullptr, nullptr, nullptr, SCPI_calGetMaxPower, KRA_PARM_NONE,
              SCPI_UNIT_NONE, nullptr, nullptr, 0, false},
    kra_cmd_t{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, nullptr,
              0, false},
};

class CalWindow : public spect::spec_t {
 protected:
  void SetUp() override {
    spec_t::SetUp();
    ops = scpi_interface;
    ops.write = capture;
    ctx.cmdlist = g_rows;
    ctx.buffer = scpi_buffer_t{sizeof input, 0, input};
    ctx.ops = &ops;
    ctx.registers = regs;
    ctx.units = scpi_units_def;
    SCPI_Init(&ctx);
  }
  void TearDown() override {
    wnd_desktop::set_mode_wnd(nullptr);
    spec_t::TearDown();
  }

  scpi_t ctx{};
  scpi_interface_t ops{};
  char input[SCPI_INPUT_BUFFER_LENGTH]{};
  scpi_reg_val_t regs[SCPI_REG_COUNT]{};
};

// The window's polls for a fresh sweep run under the guard the deletion takes, so the deletion waits for
// them and the query's next read finds no window (AddressSanitizer would see a read of the deleted one).
TEST_F(CalWindow, LevelQueryTouchesNoDeletedWindow) {
  open();
  wnd_desktop::set_mode_wnd(win.get());
  std::thread query([this] { SCPI_Input(&ctx, ":CAL:MAXP?\n", 11); });
  wnd_mode_mutex& guard = wnd_mode::mode_lock();
  // The query holds the guard while the window waits for a sweep that never comes.
  const auto until = test_wait::deadline(std::chrono::seconds(20));
  bool held = false;
  while (!held && std::chrono::steady_clock::now() < until) {
    if (guard.try_lock())
      guard.unlock();
    else
      held = true;
    std::this_thread::yield();
  }
  EXPECT_TRUE(held);
  {
    std::lock_guard<wnd_mode_mutex> lock(guard);
    wnd_desktop::set_mode_wnd(nullptr);
    win.reset();
  }
  query.join();
  EXPECT_FALSE(g_out.empty());
  EXPECT_EQ(g_out.substr(g_out.size() - 2), "\r\n");
}

}  // namespace
}  // namespace test_scpi_cal_window
