/*
 * Tests the functions that write and read state files: lines of the form key, comma, value, plain
 * lines, and named blocks of binary data. One set of readers works on an open file, which can be
 * searched on from the current position or from the start; the other works on a buffer of given
 * size and must not look beyond it. The error codes differ between the two: a missing key is -9 in
 * a file but -22 in memory. The fixture supplies a scratch file, while the in-memory tests build
 * their own text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "parameter/base/save_format.h"

namespace test_save_format {
namespace {

namespace so = save_ops;

// An open scratch file and what has been written to it.
class SaveFormat : public ::testing::Test {
 protected:
  void SetUp() override { fp_ = std::tmpfile(); ASSERT_NE(fp_, nullptr); }
  void TearDown() override { std::fclose(fp_); }
  // Returns the whole file. The flush and rewind are required, since a stream can't switch from
  // writing to reading without repositioning. The file is left at its end, so later writes append.
  std::string text() {
    std::fflush(fp_);
    std::rewind(fp_);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp_)) > 0) s.append(buf, n);
    return s;
  }
  FILE* fp_ = nullptr;
};

TEST_F(SaveFormat, KeyLinesByType) {
  // The format follows the type of the value: a double gets six decimals, a float three, and a
  // bool is written as 0 or 1.
  EXPECT_EQ(so::save_key_var(fp_, "freq_center:", 1000000.0), 0);
  EXPECT_EQ(so::save_key_var(fp_, "ofs:", 2.5f), 0);
  EXPECT_EQ(so::save_key_var(fp_, "on:", true), 0);
  EXPECT_EQ(so::save_key_var(fp_, "n:", -3), 0);
  // Must be printed as a number; sent through a character format, 200 would come out as one raw
  // byte.
  EXPECT_EQ(so::save_key_var(fp_, "u8:", static_cast<uint8_t>(200)), 0);
  EXPECT_EQ(so::save_key_var(fp_, "u16:", static_cast<uint16_t>(65535)), 0);
  EXPECT_EQ(so::save_key_var(fp_, "u32:", 4000000000u), 0);
  EXPECT_EQ(so::save_key_var(fp_, "s8:", static_cast<int8_t>(-128)), 0);
  EXPECT_EQ(so::save_key_var(fp_, "name:", "abc"), 0);
  // Pairs use six decimals for floats too, so -20.5f gives -20.500000 here, where a keyed float
  // would have three.
  EXPECT_EQ(so::save_var_var(fp_, 100000000.0, -20.5f), 0);
  EXPECT_EQ(so::save_key_str(fp_, "Mode:", "SA"), 0);
  EXPECT_EQ(so::save_str(fp_, "", true), 0);  // a lone line feed
  EXPECT_EQ(so::save_str(fp_, "bare", false), 0);
  EXPECT_EQ(text(),
            "freq_center:,1000000.000000\n"
            "ofs:,2.500\n"
            "on:,1\n"
            "n:,-3\n"
            "u8:,200\n"
            "u16:,65535\n"
            "u32:,4000000000\n"
            "s8:,-128\n"
            "name:,abc\n"
            "100000000.000000,-20.500000\n"
            "Mode:,SA\n"
            "\n"
            "bare");
}

TEST_F(SaveFormat, WriterRefusals) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(so::save_key_var(fp_, "c:", 'x'), -22);  // plain char differs between targets
  EXPECT_EQ(so::save_key_var(fp_, "s:", std::string("x")), -22);
  // Exactly two messages, one for each type that is not supported. The refusals below, apart from
  // these, are about empty keys and values or a pair with a string.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unkonw variable type\r\nUnkonw variable type\r\n");
  EXPECT_EQ(so::save_key_var(fp_, "", 1.0), -22);
  EXPECT_EQ(so::save_key_str(fp_, "", "x"), -22);
  EXPECT_EQ(so::save_key_str(fp_, "k:", ""), -22);
  EXPECT_EQ(so::save_str(fp_, "", false), -22);
  EXPECT_EQ(so::save_var_var(fp_, 1.0, std::string("x")), -22);
  // A refused call must leave nothing behind, not even its key.
  EXPECT_EQ(text(), "");

  // A stream opened only for reading makes the write itself fail, which gives -5, unlike the -22
  // for a bad argument.
  FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(so::save_key_var(ro, "k:", 1.0), -5);
  std::fclose(ro);
}

TEST_F(SaveFormat, HugeDoubleLineIsWrittenWhole) {
  // 1e200 has 201 digits before the point; with the key, six decimals and the line feed the line
  // is 214 bytes, more than a 128-byte buffer could hold.
  EXPECT_EQ(so::save_key_var(fp_, "big:", 1e200), 0);
  const std::string t = text();
  ASSERT_GT(t.size(), 128u);
  double back = 0;
  EXPECT_EQ(so::load_key_var(fp_, "big:", back, true), 0);
  EXPECT_DOUBLE_EQ(back, 1e200);
}

TEST_F(SaveFormat, FileReaders) {
  // The key a: stands under both section lines with different values, so the value read tells
  // where the search began.
  ASSERT_EQ(so::save_str(fp_, "[SA]", true), 0);
  ASSERT_EQ(so::save_key_var(fp_, "a:", 1.5), 0);
  ASSERT_EQ(so::save_str(fp_, "[AD]", true), 0);
  ASSERT_EQ(so::save_key_var(fp_, "a:", 7.0), 0);
  ASSERT_EQ(so::save_key_str(fp_, "Model:", "KX 100"), 0);
  ASSERT_EQ(so::save_str(fp_, "dos\r", true), 0);
  std::fflush(fp_);

  double v = 0;
  // true starts the search at the top of the file, false goes on from the current position. A
  // section is read by finding its line first and then its keys with false.
  EXPECT_EQ(so::load_str(fp_, "[AD]", true), 0);
  EXPECT_EQ(so::load_key_var(fp_, "a:", v, false), 0);  // continues from the section
  EXPECT_EQ(v, 7.0);
  EXPECT_EQ(so::load_str(fp_, "[SA]", false), -9);  // lines above are not seen again
  EXPECT_EQ(so::load_key_var(fp_, "a:", v, true), 0);
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(so::load_str(fp_, "dos", true), -9);  // "\r\n" does not end a matching line

  std::string pair;
  EXPECT_EQ(so::load_key_pair_str(fp_, "Model:", pair, true), 0);
  // The value stops at the first space, so 100 is left out.
  EXPECT_EQ(pair, "KX");  // one word
  EXPECT_EQ(so::load_key_pair_str(fp_, "Serial:", pair, true), -9);

  unsigned char u8 = 0;
  bool b = false;
  float f = 0;
  unsigned int u = 0;
  EXPECT_EQ(so::load_key_var(fp_, "a:", u8, true), 0);
  // 1.5 is read as a number and cut to 1 for an integer; for the bool below any nonzero value is
  // true.
  EXPECT_EQ(u8, 1);
  EXPECT_EQ(so::load_key_var(fp_, "a:", b, true), 0);
  EXPECT_TRUE(b);
  EXPECT_EQ(so::load_key_var(fp_, "a:", f, true), 0);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(so::load_key_var(fp_, "missing:", u, true), -9);
}

TEST_F(SaveFormat, FileReaderLineLimit) {
  for (int i = 0; i < 50000; i++) ASSERT_EQ(so::save_str(fp_, "x", true), 0);
  ASSERT_EQ(so::save_key_var(fp_, "late:", 1.0), 0);
  std::fflush(fp_);
  double v = 0;
  EXPECT_EQ(so::load_key_var(fp_, "late:", v, true), -9);  // beyond the 50000th line
}

TEST(SaveFormatMem, InMemoryReaderRules) {
  // Holds the awkward cases for the reader: a key that ends like another, fractions for integer
  // targets, a value above 255, a word instead of a number, and a last line without its line feed.
  const std::string state =
      "freq_start:,100.000000\n"
      "start:,5.000000\n"
      "u8:,10.9\n"
      "flag:,0.4\n"
      "neg:,-2.7\n"
      "big:,300\n"
      "word:,abc\n"
      "last:,3";
  const char* b = state.c_str();
  const size_t n = state.size() + 1;

  double d = 0;
  EXPECT_EQ(so::load_key_varx(b, n, "start:", d), 0);
  EXPECT_EQ(d, 100.0);  // the tail of an earlier key finds that key
  unsigned char u8 = 0;
  EXPECT_EQ(so::load_key_varx(b, n, "u8:", u8), 0);
  EXPECT_EQ(u8, 10);
  bool flag = false;
  EXPECT_EQ(so::load_key_varx(b, n, "flag:", flag), 0);
  // 0.4 counts as true because the number is compared with zero before it loses its fraction; cut
  // to an integer first it would be false.
  EXPECT_TRUE(flag);
  int neg = 0;
  EXPECT_EQ(so::load_key_varx(b, n, "neg:", neg), 0);
  // Cut toward zero: -2.7 gives -2, where rounding down would give -3.
  EXPECT_EQ(neg, -2);
  EXPECT_EQ(so::load_key_varx(b, n, "big:", u8), 0);
  EXPECT_EQ(u8, 255);  // held to the type's range
  unsigned short us = 0;
  // A negative value can't be held by an unsigned target and becomes 0 instead of wrapping.
  EXPECT_EQ(so::load_key_varx(b, n, "neg:", us), 0);
  EXPECT_EQ(us, 0);

  // -22 means that no usable line was found, -9 that the line is there but its value is not a
  // number.
  EXPECT_EQ(so::load_key_varx(b, n, "missing:", d), -22);
  EXPECT_EQ(so::load_key_varx(b, n, "word:", d), -9);
  EXPECT_EQ(so::load_key_varx(b, n, "last:", d), -22);  // no line feed after it
  // The first 10 bytes are only freq_start, so the key lies outside the given size even though the
  // text continues in memory.
  EXPECT_EQ(so::load_key_varx(b, 10, "u8:", d), -22);   // beyond the given size
  EXPECT_EQ(so::load_key_varx(b, n, "", d), -22);
}

TEST(SaveFormatMem, LineOf255BytesIsTheLongest) {
  auto line_of = [](size_t total) {
    // "k:," + digits + "\n", total bytes including the line feed
    std::string s = "k:,";
    // Fills the line with ones up to the wanted length: for 255 bytes that is 3 for the key and
    // comma, 251 digits and the line feed. A number of that size still fits a double.
    s += std::string(total - s.size() - 1, '1');
    return s + "\n";
  };
  // The lengths around the limit: 254 and 255 load, 256 gives -22.
  for (size_t total : {254u, 255u, 256u}) {
    const std::string text = line_of(total) + "end";
    double d = 0;
    const int r = so::load_key_varx(text.c_str(), text.size() + 1, "k:", d);
    EXPECT_EQ(r, total <= 255 ? 0 : -22) << total;
  }
}

TEST(SaveFormatMem, PercentInKeyIsLiteral) {
  // The key must not become part of a format string, where %s would be taken as a conversion and
  // the line would not match.
  const std::string text = "rate%s:,5\n";
  double d = 0;
  EXPECT_EQ(so::load_key_varx(text.c_str(), text.size() + 1, "rate%s:", d), 0);
  EXPECT_EQ(d, 5);
}

TEST(SaveFormatMem, BlocksRoundTrip) {
  std::vector<float> trace(1001);
  // Steps of 0.25 are exact in a float, so the vectors can be compared for equality after the
  // round trip.
  for (size_t i = 0; i < trace.size(); i++) trace[i] = -100.0f + static_cast<float>(i) * 0.25f;

  FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  // This key begins with the name of the block saved next, so a search for trace has to pass over
  // trace_num: to reach the block.
  ASSERT_EQ(so::save_key_var(fp, "trace_num:", 1), 0);
  ASSERT_EQ(so::save_mem(fp, "trace", trace.data(), sizeof(float), trace.size()), 0);
  std::fflush(fp);
  // Sized from the file position, not by a terminating zero, because the block holds raw bytes
  // that may be zero.
  std::vector<char> all(static_cast<size_t>(std::ftell(fp)));
  std::rewind(fp);
  ASSERT_EQ(std::fread(all.data(), 1, all.size(), fp), all.size());
  std::fclose(fp);

  std::vector<float> back(1001, 0);
  EXPECT_EQ(so::load_mem(all.data(), all.size(), "trace", back.data(), sizeof(float), 1001), 0);
  EXPECT_EQ(back, trace);
  // The count in the block's header has to equal the one asked for; asking for fewer elements is
  // refused, not served in part.
  EXPECT_EQ(so::load_mem(all.data(), all.size(), "trace", back.data(), sizeof(float), 1000), -22);  // count differs

  // Fewer bytes after the header than asked for: nothing copied.
  std::vector<float> untouched(1001, 7.0f);
  // One byte short is enough for a refusal, and the filled vector shows that no partial copy was
  // made.
  const size_t cut = all.size() - 1;
  EXPECT_EQ(so::load_mem(all.data(), cut, "trace", untouched.data(), sizeof(float), 1001), -22);
  EXPECT_EQ(untouched, std::vector<float>(1001, 7.0f));
  EXPECT_EQ(so::load_mem(all.data(), all.size(), "", back.data(), 4, 1), -22);
}

TEST_F(SaveFormat, BlockRefusals) {
  const float v[1] = {1};
  // The name goes into a header of limited length; 300 characters are refused before anything
  // reaches the file.
  EXPECT_EQ(so::save_mem(fp_, std::string(300, 'n'), v, 4, 1), -22);  // header does not fit
  EXPECT_EQ(text(), "");
  // A block of zero elements counts as a failed write, -5, not as a bad argument.
  EXPECT_EQ(so::save_mem(fp_, "empty", v, sizeof(float), 0), -5);
}

TEST(SaveFormatMem, MatchString) {
  // There is no terminating zero, so the search has to rely on the given length alone.
  const char buf[] = {'a', 'b', 'c', 'd'};
  // The result points just behind the match: bc ends at index 2, so it is the address of d.
  EXPECT_EQ(so::load_match_str(buf, 4, "bc"), reinterpret_cast<const uint8_t*>(buf + 3));
  testing::internal::CaptureStderr();
  // A match at the very end is refused, since the pointer behind it would lie outside the buffer.
  // A text as long as the buffer is turned down as an invalid argument, with a message of its own.
  EXPECT_EQ(so::load_match_str(buf, 4, "cd"), nullptr);  // ends exactly at the buffer's end
  EXPECT_EQ(so::load_match_str(buf, 4, "abcd"), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("No matched std::string cd\r\n"), std::string::npos);
  EXPECT_NE(err.find("invalid std::string arg\r\n"), std::string::npos);
  EXPECT_EQ(so::load_match_str(buf, 4, ""), nullptr);
}

TEST(SaveFormatMem, DebugDump) {
  // Only two bytes are given; the other 48 are zero, which makes the end of the dump predictable.
  const uint8_t b[50] = {0xab, 0x01};
  testing::internal::CaptureStderr();
  so::debug("blk", b, sizeof(b));
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.rfind("blk                 : <50>\n\tab,01,00,", 0), 0u) << out;
  // The last two of the 50 bytes stand on a line of their own, and the dump ends with a carriage
  // return and line feed although its inner breaks are plain line feeds.
  EXPECT_NE(out.find(",\n\t00,00,\r\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace test_save_format
