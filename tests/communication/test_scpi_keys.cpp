// The key, lock and touch rows run by the SCPI engine on the input-device manager: simulated presses and
// taps as the GUI reads them, and key locks on a front-panel keyboard stand-in.
#include <string>
#include <vector>

#include "communication/SCPI/scpi.h"
#include "communication/scpi_cmd_list.h"
#include "communication/scpi_handlers.h"
#include "tests/hardware/test_dev_input_fixture.h"

namespace test_scpi_keys {
namespace {

using namespace input_test;
namespace dim = dev_input_module;

std::string g_out;

size_t capture(scpi_t*, const char* data, size_t len) {
  g_out.append(data, len);
  return len;
}

class KeyRows : public InputEnv {
 protected:
  void SetUp() override {
    InputEnv::SetUp();
    make_dev("event0", "tca8418", BITS_KEYBD);
    testing::internal::CaptureStderr();
    dim::init();
    testing::internal::GetCapturedStderr();
    // The key list and the touch row, as the selection copies them.
    for (const kra_cmd_t* r = key_cmd_list; r->pattern; ++r) rows_.push_back(*r);
    for (const kra_cmd_t* r = sense_comm_list; r->pattern; ++r) rows_.push_back(*r);
    rows_.push_back(kra_cmd_t{});
    rows_.back().parm_type = KRA_PARM_NONE;
    gSCPI_ErrIndex = 0;
    ops_ = scpi_interface;
    ops_.write = capture;
    ctx_.cmdlist = rows_.data();
    ctx_.buffer = scpi_buffer_t{sizeof input_, 0, input_};
    ctx_.ops = &ops_;
    ctx_.registers = regs_;
    ctx_.units = scpi_units_def;
    SCPI_Init(&ctx_);
  }

  std::string run(const std::string& text) {
    g_out.clear();
    SCPI_Input(&ctx_, text.data(), static_cast<int>(text.size()));
    return g_out;
  }

  // Everything the device has queued, as the GUI would read it.
  static std::vector<std::pair<uint32_t, int>> drain_keys() {
    std::vector<std::pair<uint32_t, int>> seen;
    for (int i = 0; i < 16; ++i) {
      lv_indev_data_t k{};
      dev_input* d = dim::sim_keybd.load();
      d->dev_drv.read_cb(&d->dev_drv, &k);
      seen.emplace_back(k.key, k.state);
      if (!k.continue_reading) break;
    }
    return seen;
  }

  std::vector<kra_cmd_t> rows_;
  scpi_t ctx_{};
  scpi_interface_t ops_{};
  char input_[SCPI_INPUT_BUFFER_LENGTH]{};
  scpi_reg_val_t regs_[SCPI_REG_COUNT]{};
};

TEST_F(KeyRows, PressRowsGiveOnePressAndRelease) {
  for (const char* header : {":KEY:FREQ", ":KEY:LEFT", ":KEY:FKNLeft"}) {
    EXPECT_EQ(run(std::string(header) + "\n"), "");
    const uint32_t code = std::string(header) == ":KEY:FREQ" ? 128u : 20u;
    EXPECT_EQ(drain_keys(), (std::vector<std::pair<uint32_t, int>>{{code, LV_INDEV_STATE_PRESSED},
                                                                     {code, LV_INDEV_STATE_RELEASED}}))
        << header;
  }
}

TEST_F(KeyRows, LocksShowInTheirQueriesAndTheWholeList) {
  EXPECT_EQ(run(":KEY:LOCK?\n"), std::string(38, '0') + "\r\n");
  run(":KEY:FREQ:LOCK 1;:KEY:LEFT:LOCK ON\n");
  EXPECT_EQ(run(":KEY:FREQ:LOCK?;:KEY:AMPT:LOCK?\n"), "1;0\r\n");
  std::string all(38, '0');
  all[3] = all[19] = all[21] = '1';  // FREQ, and LEFT with the knob's left turn
  EXPECT_EQ(run(":KEY:LOCK?\n"), all + "\r\n");
  run(":KEY:FREQ:LOCK 0;:KEY:LEFT:LOCK 0\n");
  EXPECT_EQ(run(":KEY:LOCK?\n"), std::string(38, '0') + "\r\n");
  run(":KEY:FREQ:LOCK\n");
  EXPECT_EQ(std::vector<int>(gSCPI_Err, gSCPI_Err + gSCPI_ErrIndex), (std::vector<int>{-109, -109}));
}

TEST_F(KeyRows, MouseDownThenUpIsOneTap) {
  run("MOUSE DOWN,640,400\n");
  run("MOUSE UP,640,400\n");
  run("MOUSE JUMP,1,1\n");  // not an action: nothing is simulated
  dev_input* t = dim::sim_touch.load();
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 8; ++i) {
    lv_indev_data_t p{};
    t->dev_drv.read_cb(&t->dev_drv, &p);
    seen.emplace_back(p.point.x * 10000 + p.point.y, p.state);
    if (!p.continue_reading) break;
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{6400400, LV_INDEV_STATE_PRESSED},
                                                    {6400400, LV_INDEV_STATE_RELEASED}}));
}

}  // namespace
}  // namespace test_scpi_keys
