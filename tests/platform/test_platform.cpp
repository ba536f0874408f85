#include "platform/platform.h"

#include <gtest/gtest.h>

TEST(PlatformArgvText, QuotesWhatAShellWouldSplit) {
  EXPECT_EQ(plat::argv_text({"/sbin/modprobe", "hdmitx"}), "/sbin/modprobe hdmitx");
  EXPECT_EQ(plat::argv_text({"x", "a b", "q\""}), "x \"a b\" \"q\\\"\"");
  EXPECT_EQ(plat::argv_text({"x", ""}), "x \"\"");
}
