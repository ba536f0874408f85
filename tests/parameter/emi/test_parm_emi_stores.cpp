// The files the EMI settings keep on the card, changed by a remote setter under the model's lock: each is
// handed to the disk writer, so the setter neither writes nor waits for the card, and a card that fails
// the write leaves the old file whole and says so in the process log.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "method/file_write.h"
#include "method/logger.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "tests/full_card.h"
#include "tests/held_write.h"
#include "tests/parameter/emi/emi_fixture.h"
#include "tests/wait_until.h"
#include "ui/language/lg_log.h"
#include "ui/language/lg_pack.h"

namespace test_parm_emi_stores {
namespace {

using namespace emi_test;
using test_held_write::held_write;
using test_held_write::model_lock_free;

class Stores : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    Logger::sys_init();
    set().isDefault = false;
    emi_point_t pts[EMI_DET_NUM];
    for (emi_point_t& p : pts) p.init();
    for (int i = 0; i < 3; i++) ASSERT_EQ(meas->m_signal->addSig((i + 1) * 1e6, -50, pts, 0), i);
  }

  struct row_t {
    const char* name;
    std::string file;
    std::function<void()> set;  // run under the model's lock, as a remote setter
    std::function<bool(const std::string&)> written;
  };
  std::vector<row_t> rows() {
    static const sa_pt_t line[2] = {{1e6, -40}, {2e6, -30}};
    return {
        {"delete one signal", parm_emi_signal::data_path(), [this] { (void)parm_emi_signal::del_sig(meas.get(), 1); },
         [](const std::string& text) { return text.find("\n1,0,0,2000000,") != std::string::npos; }},
        {"start clearing the signal list", parm_emi_signal::data_path(),
         [this] { (void)parm_emi_sweep::clear_start(sw.get(), 0); }, [](const std::string& text) { return text.empty(); }},
        {"limit line points", pt_file_path(meas->get_limit_save_name(), 0),
         [this] { parm_meas::set_limit_data(meas.get(), 0, line, 2); },
         [](const std::string& text) { return text == "1000000.000000,-40.000000\n2000000.000000,-30.000000\n"; }},
        {"correction points", pt_file_path(ampt->get_corr_save_name(), 0),
         [this] { (void)parm_ampt::corr_set_data(ampt.get(), 0, line, 2); },
         [](const std::string& text) { return text == "1000000.000000,-40.000000\n2000000.000000,-30.000000\n"; }},
        {"marker measurement", parm_emi_marker::mkr_meas_path(), [this] { (void)marker->set_meas_wnd(false); },
         [](const std::string& text) { return text.rfind("Marker Measure\n", 0) == 0; }},
    };
  }
};

// While the card holds the file's write, the setter has returned and the model's lock is free; the file
// is written afterwards by the disk writer.
TEST_F(Stores, ARemoteSetterNeverWaitsForItsFile) {
  for (const row_t& r : rows()) {
    SCOPED_TRACE(r.name);
    held_write hold(r.file);
    std::atomic<bool> returned{false};
    std::thread setter([&] {
      {
        std::lock_guard<parm_model_mutex> model(parm_model_lock());
        r.set();
      }
      returned = true;
    });
    const bool begun = hold.begun();
    EXPECT_TRUE(begun);
    if (begun) {
      EXPECT_NE(hold.writer(), setter.get_id()) << "the setter's thread wrote the file itself";
      EXPECT_TRUE(test_wait::until([&] { return returned.load(); }, 1000)) << "the setter waits for the card";
      EXPECT_TRUE(model_lock_free()) << "the file is written under the model's lock";
    }
    hold.release();
    setter.join();
    EXPECT_TRUE(r.written(file_text(r.file))) << file_text(r.file);
  }
}

// A card that fills up while each file is written: the old file stays byte for byte and the failure is in
// the process log.
TEST_F(Stores, AFullCardKeepsEachOldFileWholeAndSaysSo) {
  for (const row_t& r : rows()) {
    SCOPED_TRACE(r.name);
    const std::string before = "the old content, which is longer than what the card still takes\n";
    ASSERT_TRUE(parm_store::drain());
    std::ofstream(r.file, std::ios::binary | std::ios::trunc) << before;
    Logger::sys_clean();
    {
      test_full_card::full_card full(8);
      {
        std::lock_guard<parm_model_mutex> model(parm_model_lock());
        r.set();
      }
      ASSERT_TRUE(parm_store::drain());
    }
    // An empty list is a file of no bytes, which a full card still takes.
    if (r.written(""))
      EXPECT_EQ(file_text(r.file), "");
    else
      EXPECT_EQ(file_text(r.file), before);
    Logger::log_t* last = Logger::sys_get_latest();
    if (!r.written("")) {
      ASSERT_NE(last, nullptr);
      EXPECT_STREQ(last->cont, lg_get_log_str(LOG_SNP_FAILD));
    }
    EXPECT_FALSE(std::filesystem::exists(fs::replaced_file::temp_path(r.file)));
  }
}

}  // namespace
}  // namespace test_parm_emi_stores
