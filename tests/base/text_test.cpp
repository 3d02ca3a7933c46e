#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(LossyUtf8, ReplacesInvalidBytesAndKeepsValidText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},           // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      // Long plain runs are read eight bytes at a time: what follows them,
      // or lies across one, is read all the same.
      {"abcdefgh\xFF", "abcdefgh\xEF\xBF\xBD"},
      {"abcdefg\xC3\xA9ijklmnop", "abcdefg\xC3\xA9ijklmnop"},
      {"abcdefghijklmno\xE2\x82", "abcdefghijklmno\xEF\xBF\xBD"},
      {"/Users/ann/Library/Caches/\xFF/x", "/Users/ann/Library/Caches/\xEF\xBF\xBD/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::lossy_utf8(c.in), c.out) << c.in;
}

TEST(SplitLines, DropsCarriageReturnAndKeepsLastLine) {
  auto v = base::split_lines("a\r\nb\n\nc");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], "a");
  EXPECT_EQ(v[1], "b");
  EXPECT_EQ(v[2], "");
  EXPECT_EQ(v[3], "c");
  EXPECT_TRUE(base::split_lines("").empty());
}

}  // namespace
