// The EMI signal list shared by a thread entering what a search found, a GUI-like thread sorting and
// deleting, an SCPI-like thread marking and an engine-like reader of the measured entry's settings. Run under
// ThreadSanitizer as well; here it shows that the list stays consistent and that "sigtab.csv" ends equal
// to the final list.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "measure/mtd_result.h"
#include "tests/parameter/emi/emi_fixture.h"

namespace test_parm_emi_threads {
namespace {

using namespace emi_test;

class SignalThreads : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    set().isDefault = false;
    (void)scan().ena_scan_range(false, 4);
    ASSERT_EQ(scan().set_start_freq(1e6, 6), 0);
    ASSERT_EQ(scan().set_stop_freq(3e6, 6), 0);
    ASSERT_EQ(scan().set_points(400, 6), 0);
    ASSERT_TRUE(scan().ena_scan_range(true, 6));
    meas->m_signal->delAllSig();
  }
};

// The frequency column of "sigtab.csv", in file order.
std::vector<double> file_freqs() {
  EXPECT_TRUE(parm_store::drain());
  std::ifstream in(parm_emi_signal::data_path());
  std::vector<double> f;
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (n++ >= 2) {
      std::stringstream ss(line);
      std::string cell;
      for (int i = 0; i < 4 && std::getline(ss, cell, ','); i++) {
      }
      f.push_back(std::atof(cell.c_str()));
    }
  return f;
}

TEST_F(SignalThreads, SearchSortDeleteMarkAndReadsTogether) {
  parm_emi_signal& sig = *meas->m_signal;
  auto rst = std::make_unique<mtd_emi_result>();
  rst->sw_info = scan().sw_info();
  std::atomic<bool> searching{true};

  // The engine searches its own copy of the record; what it finds is entered into the list.
  auto copy = std::make_unique<emi_record_t>(*rec_);
  emi_search_in in;
  in.rec = copy.get();
  std::thread search([&] {
    for (int round = 0; round < 20; round++) {
      float* t = rst->data.trace[0].buff;
      for (int i = 0; i < 400; i++) t[i] = -100;
      for (int p = 0; p < 8; p++) t[20 + p * 45 + round % 7] = -70.f - p;  // valleys between the peaks
      emi_found_sig_t f;
      for (int step = 0; step < 8; step++)
        if (parm_emi_signal::find_sig(in, rst.get(), &f)) (void)sig.take_found(f);
    }
    searching = false;
  });
  std::thread gui([&] {
    for (int i = 0; searching || i < 50; i++) {
      sig.sel_sort_type(i % 2 ? SORT_FREQ : SORT_DET1);
      sig.set_sort_order(static_cast<uint8_t>(i % 2));
      sig.delSingleSig(static_cast<uint32_t>(i % 5));
    }
  });
  std::thread scpi([&] {
    for (int i = 0; searching || i < 50; i++) {
      (void)parm_emi_signal::mark_sig(meas.get(), 1 + i % 7);
      (void)parm_emi_signal::mark_clear(meas.get(), 1 + (i + 3) % 7);
    }
  });
  std::atomic<int> reads{0};
  std::thread engine([&] {
    while (searching) {
      signal_data_t e{};
      if (sig.entry(sig.cur_index(), e)) {
        // The settings the engine measures with: a whole entry, never half of one.
        EXPECT_TRUE(e.attr.rbw == 0 || e.attr.rbw >= 200);
        reads++;
      }
      (void)sig.snapshot();
    }
  });
  search.join();
  gui.join();
  scpi.join();
  engine.join();

  const std::vector<signal_data_t> list = sig.snapshot();
  EXPECT_LE(list.size(), EMI_SIG_MAX);
  std::vector<double> want;
  for (const signal_data_t& e : list) want.push_back(std::round(e.attr.freq));  // written as whole hertz
  EXPECT_EQ(file_freqs(), want) << "the last writer wrote the final list";
}

}  // namespace
}  // namespace test_parm_emi_threads
