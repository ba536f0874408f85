/*
 * Checks a table of filter numbers against the window each converts to, with 6, 9 and 255 showing
 * that numbers past the named kinds give FLATTOP.
 */
#include <gtest/gtest.h>

#include "parameter/rtsa/parm_rtsa_bw.h"

namespace test_parm_rtsa_bw {
using namespace mat::window;

TEST(parm_rtsa_bw, filter_kinds_map_to_their_windows) {
  const struct {
    uint8_t kind;
    type_t wnd;
  } cases[] = {{0, GAUSSION}, {1, FLATTOP}, {2, BLACKMAN_HARRIS}, {3, RECT},
               {4, HANN},     {5, KAISER},  {6, FLATTOP},         {9, FLATTOP}, {255, FLATTOP}};
  for (const auto& c : cases) EXPECT_EQ(parm_rtsa_bw::wnd_type_conver(c.kind), c.wnd) << int(c.kind);
}

}  // namespace test_parm_rtsa_bw
