/*
 * Checks the JSON form of a sentinel token in both directions, including which inputs decoding
 * refuses.
 */
#include <gtest/gtest.h>

#include "core/formatting/SentinelToken.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::formatting {
namespace {

SentinelToken decoded(std::string_view json) {
  auto parsed = kf::parseJson(json);
  EXPECT_TRUE(parsed);
  auto token = kf::JsonDecode<SentinelToken>::decode(*parsed, "");
  EXPECT_TRUE(token) << (token ? "" : token.error().describe());
  // The fallback offset differs from the expected one, so a failed decode also fails the
  // comparison.
  return token.value_or(SentinelToken{.charOffset = -99});
}

TEST(SentinelToken, codesAsAnObjectWithTheOneKeyCharOffset) {
  EXPECT_EQ(kf::writeJson(toJson({.charOffset = 4})), R"({"charOffset":4})");
  EXPECT_EQ(decoded(R"({"charOffset":4,"other":true})"), SentinelToken{.charOffset = 4});
  // Unknown keys are ignored, but a missing key, a fraction, a string or a non-object is an error.
  for (const char* bad : {R"({})", R"({"charOffset":1.5})", R"({"charOffset":"4"})", "[4]"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(kf::JsonDecode<SentinelToken>::decode(*kf::parseJson(bad), ""));
  }
}

}  // namespace
}  // namespace kestrow::formatting
