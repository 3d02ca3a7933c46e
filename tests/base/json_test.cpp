#include "base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Outside input nested absurdly deep, with a key after it (the parser would
// copy the deep value while growing the object), is refused, not a crash.
TEST(ParseJson, DeepInputIsRefused) {
  const int levels = 300000;
  std::string deep = "{\"a\":" + std::string(levels, '[') + std::string(levels, ']') + ",\"b\":1}";
  EXPECT_TRUE(base::parse_json(deep).is_discarded());

  std::string fine = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + ",\"b\":1}";
  base::Json j = base::parse_json(fine);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["b"], 1);
  EXPECT_TRUE(base::parse_json("{\"x\":").is_discarded());
}

}  // namespace
