// The files the EMI settings keep on the card, changed by a remote setter under the model's lock: each is
// written once the setter has let go of the lock, so another thread takes the lock while the write is held.
#include <functional>
#include <string>
#include <thread>

#include "parameter/parm_system/parm_model_lock.h"
#include "tests/held_write.h"
#include "tests/parameter/emi/emi_fixture.h"

namespace test_parm_emi_stores {
namespace {

using namespace emi_test;
using test_held_write::held_write;
using test_held_write::model_lock_free;

class Stores : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    set().isDefault = false;
    emi_point_t pts[EMI_DET_NUM];
    for (emi_point_t& p : pts) p.init();
    for (int i = 0; i < 3; i++) ASSERT_EQ(meas->m_signal->addSig((i + 1) * 1e6, -50, pts, 0), i);
  }
};

TEST_F(Stores, ARemoteSetterLetsGoOfTheModelLockBeforeItsFileIsWritten) {
  const sa_pt_t line[2] = {{1e6, -40}, {2e6, -30}};
  struct row_t {
    const char* name;
    std::string file;
    std::function<void()> set;  // run under the model's lock, as a remote setter
    std::function<bool(const std::string&)> written;
  };
  const row_t rows[] = {
      {"delete one signal", parm_emi_signal::data_path(),
       [&] { (void)parm_emi_signal::del_sig(meas.get(), 1); },
       [](const std::string& text) { return text.find("\n1,0,0,2000000,") != std::string::npos; }},
      {"start clearing the signal list", parm_emi_signal::data_path(),
       [&] { (void)parm_emi_sweep::clear_start(sw.get(), 0); },
       [](const std::string& text) { return text.empty(); }},
      {"limit line points", pt_file_path(meas->get_limit_save_name(), 0),
       [&] { parm_meas::set_limit_data(meas.get(), 0, line, 2); },
       [](const std::string& text) { return text == "1000000.000000,-40.000000\n2000000.000000,-30.000000\n"; }},
      {"correction points", pt_file_path(ampt->get_corr_save_name(), 0),
       [&] { (void)parm_ampt::corr_set_data(ampt.get(), 0, line, 2); },
       [](const std::string& text) { return text == "1000000.000000,-40.000000\n2000000.000000,-30.000000\n"; }},
      {"marker measurement", parm_emi_marker::mkr_meas_path(), [&] { (void)marker->set_meas_wnd(false); },
       [](const std::string& text) { return text.rfind("Marker Measure\n", 0) == 0; }},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    held_write hold(r.file);
    std::thread setter([&] {
      std::lock_guard<parm_model_mutex> model(parm_model_lock());
      r.set();
    });
    const bool begun = hold.begun();
    EXPECT_TRUE(begun);
    if (begun) {
      EXPECT_EQ(hold.writer(), setter.get_id()) << "the setter's thread writes its own file";
      EXPECT_TRUE(model_lock_free()) << "the file is written under the model's lock";
    }
    hold.release();
    setter.join();
    EXPECT_TRUE(r.written(file_text(r.file))) << file_text(r.file);
  }
}

}  // namespace
}  // namespace test_parm_emi_stores
