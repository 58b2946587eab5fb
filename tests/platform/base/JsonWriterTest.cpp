/*
 * Holds fixed the exact bytes that kf::writeJson produces for layout, key order, escapes and
 * numbers, and the errors it returns for values that JSON can't carry. Most tests go through the
 * write helper, which turns a result into plain text for comparison. Others parse the output again
 * to show that doubles survive, or check the JsonObject operations that decide member order and
 * equality.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace {

using kf::Json;
using kf::JsonArray;
using kf::JsonKeyOrder;
using kf::JsonObject;
using kf::JsonStyle;

// A failed write comes back as "<failed>", which is not JSON and so can't match an expected
// document by chance.
std::string write(const Json& value, JsonStyle style = JsonStyle::compact,
                  JsonKeyOrder order = JsonKeyOrder::insertion) {
  auto written = kf::writeJson(value, {.style = style, .keyOrder = order});
  return written ? *written : "<failed>";
}

// A small document with nesting, both empty containers and unsorted keys.
Json sampleDocument() {
  return Json(JsonObject{
      {"zeta", Json(1)},
      {"alpha", Json(JsonArray{Json(true), Json(nullptr), Json("x")})},
      {"empty", Json(JsonArray{})},
      {"nested", Json(JsonObject{{"b", Json(2.5)}, {"a", Json(JsonObject{})}})},
  });
}

TEST(JsonWriter, writesGoldenBytesInEachStyle) {
  struct Case {
    JsonStyle style;
    JsonKeyOrder order;
    std::string expected;
  };
  // Sorting reaches nested objects, so "a" moves before "b" inside "nested", while array elements
  // keep their order. The pretty style indents by two spaces, puts a space on both sides of the
  // colon and leaves an empty line between the brackets of an empty container.
  const Case cases[] = {
      {.style = JsonStyle::compact,
       .order = JsonKeyOrder::insertion,
       .expected = R"({"zeta":1,"alpha":[true,null,"x"],"empty":[],"nested":{"b":2.5,"a":{}}})"},
      {.style = JsonStyle::compact,
       .order = JsonKeyOrder::sorted,
       .expected = R"({"alpha":[true,null,"x"],"empty":[],"nested":{"a":{},"b":2.5},"zeta":1})"},
      {.style = JsonStyle::pretty,
       .order = JsonKeyOrder::sorted,
       .expected = "{\n"
                   "  \"alpha\" : [\n"
                   "    true,\n"
                   "    null,\n"
                   "    \"x\"\n"
                   "  ],\n"
                   "  \"empty\" : [\n"
                   "\n"
                   "  ],\n"
                   "  \"nested\" : {\n"
                   "    \"a\" : {\n"
                   "\n"
                   "    },\n"
                   "    \"b\" : 2.5\n"
                   "  },\n"
                   "  \"zeta\" : 1\n"
                   "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(write(sampleDocument(), c.style, c.order), c.expected);
  }
}

TEST(JsonWriter, writesEmptyContainersAtTopLevel) {
  // No line feed follows the closing bracket in either style.
  EXPECT_EQ(write(Json(JsonArray{}), JsonStyle::pretty), "[\n\n]");
  EXPECT_EQ(write(Json(JsonObject{}), JsonStyle::pretty), "{\n\n}");
  EXPECT_EQ(write(Json(JsonArray{}), JsonStyle::compact), "[]");
  EXPECT_EQ(write(Json(JsonObject{}), JsonStyle::compact), "{}");
}

TEST(JsonWriter, sortsKeysByCodePointNotByUtf16Unit) {
  // U+FF5E sorts after U+1F600 in UTF-16 units but before it by code point.
  Json object(JsonObject{{"\xF0\x9F\x98\x80", Json(1)},
                         {"\xEF\xBD\x9E", Json(2)},
                         {"a", Json(3)},
                         {"Z", Json(4)},
                         {"\xC3\xA9", Json(5)}});
  // By code point the order is 5A, 61, E9, FF5E, 1F600. In UTF-16 the last key starts with the
  // unit D83D, which is below FF5E, so comparing units would swap the last two.
  EXPECT_EQ(write(object, JsonStyle::compact, JsonKeyOrder::sorted),
            "{\"Z\":4,\"a\":3,\"\xC3\xA9\":5,\"\xEF\xBD\x9E\":2,\"\xF0\x9F\x98\x80\":1}");
}

TEST(JsonWriter, escapesStringsAsThePlatformEncoder) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {.text = "a/b", .expected = R"("a\/b")"},
      {.text = "\"q\" \\", .expected = R"("\"q\" \\")"},
      {.text = "\b\f\n\r\t", .expected = R"("\b\f\n\r\t")"},
      {.text = std::string("\x00\x01\x1f", 3), .expected = R"("\u0000\u0001\u001f")"},
      {.text = "\x7f", .expected = "\"\x7f\""},
      // Escapes between runs written as they stand, at both ends and side by side.
      {.text = "\nab\ncd\"e/f\x01g\\\\h\t", .expected = R"("\nab\ncd\"e\/f\u0001g\\\\h\t")"},
      {.text = "Cr\xC3\xA8me \xF0\x9F\x98\x80 \xE2\x80\xA8",
       .expected = "\"Cr\xC3\xA8me \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(write(Json(c.text)), c.expected);
  }
  // Keys follow the same rules.
  EXPECT_EQ(write(Json(JsonObject{{"a/b", Json(1)}})), R"({"a\/b":1})");
}

TEST(JsonWriter, writesNumbersInShortestForm) {
  struct Case {
    Json value;
    std::string expected;
  };
  // Plain notation holds from 0.0001 up to 1e15; 0.00001 and 1e16 switch to an exponent of at
  // least two digits. Whole doubles lose their fraction, so 3.0 is written as 3, and negative zero
  // keeps its sign. The literal 9007199254740993 is 2^53 + 1, which no double can hold, so it has
  // already become ...992 before the writer sees it.
  const Case cases[] = {
      {.value = Json(0), .expected = "0"},
      {.value = Json(-42), .expected = "-42"},
      {.value = Json(std::numeric_limits<int64_t>::min()), .expected = "-9223372036854775808"},
      {.value = Json(3.0), .expected = "3"},
      {.value = Json(-0.0), .expected = "-0"},
      {.value = Json(0.1), .expected = "0.1"},
      {.value = Json(2.5), .expected = "2.5"},
      {.value = Json(1.0 / 3.0), .expected = "0.3333333333333333"},
      {.value = Json(123456.789), .expected = "123456.789"},
      {.value = Json(0.0001), .expected = "0.0001"},
      {.value = Json(0.00001), .expected = "1e-05"},
      {.value = Json(1.5e-7), .expected = "1.5e-07"},
      {.value = Json(1e15), .expected = "1000000000000000"},
      {.value = Json(9007199254740993.0), .expected = "9007199254740992"},
      {.value = Json(1e16), .expected = "1e+16"},
      {.value = Json(1.25e20), .expected = "1.25e+20"},
      {.value = Json(-1.7976931348623157e308), .expected = "-1.7976931348623157e+308"},
      {.value = Json(5e-324), .expected = "5e-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(write(c.value), c.expected);
  }
}

TEST(JsonWriter, doublesReadBackExactly) {
  // These include fractions without an exact binary form and 2.2250738585072014e-308, the smallest
  // normal double. The comparison below is exact, so a single lost digit that changes the value
  // fails.
  for (double value : {0.1, 1.0 / 3.0, 6.02214076e23, 2.2250738585072014e-308, 1e-5, 4.35}) {
    SCOPED_TRACE(value);
    auto parsed = kf::parseJson(write(Json(value)));
    ASSERT_TRUE(parsed);
    auto number = kf::JsonDecode<double>::decode(*parsed, "");
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, value);
  }
}

TEST(JsonWriter, failsOnNonFiniteNumbersAndInvalidUtf8) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    Json value;
    kf::JsonWriteError expected;
  };
  // The bad value may sit behind a good array element, inside a nested object or in a key, and it
  // still fails the whole write. FF never occurs in UTF-8, and C3 alone is a lead byte without its
  // continuation.
  const Case cases[] = {
      {.value = Json(std::nan("")), .expected = kf::JsonWriteError::nonFiniteNumber},
      {.value = Json(JsonArray{Json(1), Json(infinity)}),
       .expected = kf::JsonWriteError::nonFiniteNumber},
      {.value = Json(JsonObject{{"deep", Json(JsonObject{{"x", Json(-infinity)}})}}),
       .expected = kf::JsonWriteError::nonFiniteNumber},
      {.value = Json("a\xFFz"), .expected = kf::JsonWriteError::invalidUtf8},
      {.value = Json(JsonObject{{"\xC3", Json(1)}}), .expected = kf::JsonWriteError::invalidUtf8},
  };
  for (const auto& c : cases) {
    // Both layouts must refuse the same values with the same error.
    for (JsonStyle style : {JsonStyle::compact, JsonStyle::pretty}) {
      auto written = kf::writeJson(c.value, {.style = style});
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error(), c.expected);
    }
  }
}

TEST(JsonWriter, leavesAbsentOptionalsOut) {
  // The pattern callers follow: an optional is set only when present, never as null.
  std::optional<std::string> title;
  std::optional<int64_t> count = 3;
  JsonObject object;
  if (title) object.set("title", Json(*title));
  if (count) object.set("count", Json(*count));
  // The unset title leaves no trace in the output, neither a key nor a null.
  EXPECT_EQ(write(Json(std::move(object))), R"({"count":3})");
}

TEST(JsonObject, setReplacesInPlaceAndEqualityIgnoresOrder) {
  JsonObject object{{"a", Json(1)}, {"b", Json(2)}};
  // Setting an existing key keeps its position, so "a" is still written before "b".
  object.set("a", Json(3));
  EXPECT_EQ(write(Json(object)), R"({"a":3,"b":2})");
  // The return value tells whether the key was there, hence true and then false.
  EXPECT_TRUE(object.erase("a"));
  EXPECT_FALSE(object.erase("a"));
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((JsonObject{{"x", Json(1)}, {"y", Json(2)}}),
            (JsonObject{{"y", Json(2)}, {"x", Json(1)}}));
  // Integer and double are distinct kinds even when numerically equal. Because Json(1.0) is
  // written as 1 and parsed as an integer, a round trip can change the kind while the number stays
  // the same.
  EXPECT_NE(Json(1), Json(1.0));
  // Text given as UTF-16 or as UTF-8 compares equal when the characters match.
  EXPECT_EQ(Json(u"é"), Json("\xC3\xA9"));
}

}  // namespace
