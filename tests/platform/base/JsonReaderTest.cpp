/*
 * Checks the JSON parser and the typed field reader built on its values. Text becomes a Json
 * value, JsonReader::object accepts it if it is an object, and the reads by name then return
 * either a converted value or a JsonError. The failure table compares both the error code and the
 * full description, so the path and the wording are held fixed along with the kind of error.
 */
#include <gtest/gtest.h>

#include "platform/base/JsonReader.h"

namespace {

using kf::Json;
using kf::JsonError;
using kf::JsonReader;

// Records a failure with the parser's message and goes on with a default Json. It uses EXPECT
// because the fatal ASSERT macros work only in functions that return void.
Json parse(std::string_view text) {
  auto parsed = kf::parseJson(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().describe());
  return parsed ? *parsed : Json();
}

TEST(JsonParse, readsAnyWhiteSpaceAndKeepsNumberKinds) {
  Json value = parse(
      " {\n\t\"a\" : [ 1 , -2 , 1.5 , 1e2 , 18446744073709551615 ] ,\r\n \"b\":\"x\\/y\\u00e9\" "
      "} ");
  const kf::JsonArray& array = *value.ifObject()->find("a")->ifArray();
  EXPECT_EQ(array[0], Json(1));
  EXPECT_EQ(array[1], Json(-2));
  EXPECT_EQ(array[2], Json(1.5));
  // The exponent alone makes 1e2 a double, although its value is whole; integer and double values
  // don't compare equal, so the expected value must be 100.0.
  EXPECT_EQ(array[3], Json(100.0));
  EXPECT_TRUE(array[4].isDouble());  // above INT64_MAX: kept as a magnitude, never wrapped
  EXPECT_EQ(*value.ifObject()->find("b"), Json("x/y\xC3\xA9"));
  EXPECT_EQ(parse("\xEF\xBB\xBF[]"),
            Json(kf::JsonArray{}));  // a leading byte-order mark is skipped
}

TEST(JsonParse, lastDuplicateKeyWinsAtTheFirstPosition) {
  Json value = parse(R"({"a":1,"b":2,"a":3})");
  const kf::JsonObject& object = *value.ifObject();
  ASSERT_EQ(object.size(), 2u);
  // The later "a":3 overwrites the value in the first slot instead of adding a third member or
  // moving the key behind "b".
  EXPECT_EQ(object.members()[0].key, "a");
  EXPECT_EQ(object.members()[0].value, Json(3));
}

TEST(JsonParse, refusesWhatIsNotJson) {
  // Deep nesting must end in an ordinary syntax error like the short cases.
  const std::string deep(600, '[');
  // Among the less obvious cases, 1e400 is well formed but exceeds the largest double, about
  // 1.8e308, and the byte FF can't occur in UTF-8. "[1] x" is refused for what follows a complete
  // value.
  const std::string_view cases[] = {
      "", "{", "[1,]", "{'a':1}", "01", "1e400", "[1] x", "\"a\xFFz\"", "NaN", "// c\n{}", deep,
  };
  for (std::string_view text : cases) {
    // Keeps the trace short for the 600-bracket case; a start of 0 is valid for the empty text
    // too.
    SCOPED_TRACE(text.substr(0, 20));
    auto parsed = kf::parseJson(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().code, JsonError::Code::syntax);
    EXPECT_FALSE(parsed.error().message.empty());
  }
}

TEST(JsonReader, readsRequiredOptionalAndDefaultedFields) {
  Json value = parse(R"({
    "flag": true, "count": 42, "whole": 3.0, "ratio": 0.25, "name": "Crème",
    "bytes": "aGVsbG8=", "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "nothing": null,
    "list": [1, 2, 3], "child": {"depth": 2}
  })");
  auto reader = JsonReader::object(value);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->req<bool>("flag"), true);
  EXPECT_EQ(reader->req<int64_t>("count"), 42);
  // A double without a fraction converts to an integer type, so 3.0 reads as 3; the failure table
  // shows 1.5 being refused.
  EXPECT_EQ(reader->req<int>("whole"), 3);
  EXPECT_EQ(reader->req<double>("ratio"), 0.25);
  // The other direction works as well: an integer in the text can be read as a double.
  EXPECT_EQ(reader->req<double>("count"), 42.0);
  EXPECT_EQ(reader->req<std::string>("name"), "Cr\xC3\xA8me");
  EXPECT_EQ(reader->req<kf::Text>("name"), u"Crème");
  EXPECT_EQ(reader->req<kf::Data>("bytes"), kf::Data{"hello"});
  // The field is in lower case, but the parsed identifier prints in upper case.
  EXPECT_EQ(reader->req<kf::Uuid>("id")->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(reader->req<std::vector<int64_t>>("list"), (std::vector<int64_t>{1, 2, 3}));
  // A nested object is read as another JsonReader, which then serves the same kind of reads.
  auto child = reader->req<JsonReader>("child");
  ASSERT_TRUE(child);
  EXPECT_EQ(child->req<int64_t>("depth"), 2);

  // The result has two layers: the outer one tells whether the read failed, the inner optional
  // whether the field was there. An explicit null counts as absent, just like a missing key.
  EXPECT_EQ(reader->opt<int64_t>("missing").value(), std::nullopt);
  EXPECT_EQ(reader->opt<int64_t>("nothing").value(), std::nullopt);
  EXPECT_EQ(reader->opt<int64_t>("count").value(), std::optional<int64_t>(42));
  EXPECT_EQ(reader->optOr<std::string>("missing", "fallback"), "fallback");
  EXPECT_EQ(reader->optOr<bool>("nothing", true), true);
  // The fallback is the opposite of the stored value, so this shows that a present field wins.
  EXPECT_EQ(reader->optOr<bool>("flag", false), true);
}

// Keeps only the error side, so reads of different types fit one table.
template <class T>
kf::JsonResult<int> ignore(const kf::JsonResult<T>& result) {
  // Each success becomes the same 0, which the ASSERT_FALSE in the table loop then reports as a
  // case that should have failed.
  if (!result) return kf::unexpected(result.error());
  return 0;
}

TEST(JsonReader, failsWithPathAndExpectation) {
  Json value = parse(R"({
    "half": 1.5, "huge": 1e19, "word": "true", "one": 1, "small": 300, "negative": -1,
    "bytes": "aGVsbG8", "spaced": "aGVs bG8=", "id": "not-a-uuid", "nothing": null,
    "entries": [{"n": 1}, {"n": "2"}], "text": 5
  })");
  auto reader = JsonReader::object(value);
  ASSERT_TRUE(reader);
  struct Case {
    std::string name;
    // A plain function pointer, so the lambdas in the table can't capture and take the reader as
    // their parameter.
    kf::JsonResult<int> (*read)(const JsonReader&);
    JsonError::Code code;
    std::string description;
  };
  // outOfRange covers fractions as well as values beyond the target type, and the message gives
  // that type's limits: 300 read as uint8_t reports 0 to 255. Numbers are quoted by value, strings
  // only by kind.
  const Case cases[] = {
      {"fraction as integer", [](const JsonReader& r) { return ignore(r.req<int64_t>("half")); },
       JsonError::Code::outOfRange, "half: expected an integer, found 1.5"},
      {"beyond int64", [](const JsonReader& r) { return ignore(r.req<int64_t>("huge")); },
       JsonError::Code::outOfRange,
       "huge: expected an integer from -9223372036854775808 to 9223372036854775807, found 1e+19"},
      {"beyond uint8", [](const JsonReader& r) { return ignore(r.req<uint8_t>("small")); },
       JsonError::Code::outOfRange, "small: expected an integer from 0 to 255, found 300"},
      {"negative unsigned", [](const JsonReader& r) { return ignore(r.req<uint32_t>("negative")); },
       JsonError::Code::outOfRange, "negative: expected an integer from 0 to 4294967295, found -1"},
      {"string as Boolean", [](const JsonReader& r) { return ignore(r.req<bool>("word")); },
       JsonError::Code::wrongType, "word: expected true or false, found a string"},
      {"number as Boolean", [](const JsonReader& r) { return ignore(r.req<bool>("one")); },
       JsonError::Code::wrongType, "one: expected true or false, found 1"},
      {"number as string", [](const JsonReader& r) { return ignore(r.req<std::string>("text")); },
       JsonError::Code::wrongType, "text: expected a string, found 5"},
      {"unpadded Base64", [](const JsonReader& r) { return ignore(r.req<kf::Data>("bytes")); },
       JsonError::Code::invalidValue, "bytes: not Base64"},
      {"Base64 with a space", [](const JsonReader& r) { return ignore(r.opt<kf::Data>("spaced")); },
       JsonError::Code::invalidValue, "spaced: not Base64"},
      {"bad UUID", [](const JsonReader& r) { return ignore(r.req<kf::Uuid>("id")); },
       JsonError::Code::invalidValue, "id: not a UUID"},
      {"missing", [](const JsonReader& r) { return ignore(r.req<int64_t>("absent")); },
       JsonError::Code::missing, "absent: required field is missing"},
      {"null required", [](const JsonReader& r) { return ignore(r.req<int64_t>("nothing")); },
       JsonError::Code::missing, "nothing: required field is missing"},
      {"wrong type is not absent",
       [](const JsonReader& r) { return ignore(r.optOr<bool>("word", false)); },
       JsonError::Code::wrongType, "word: expected true or false, found a string"},
      {"bad array element",
       [](const JsonReader& r) {
         // Each element becomes its own reader and remembers its place. Entry 0 holds the number 1
         // and passes; entry 1 holds the string "2", which isn't converted, so the error names
         // entries[1].n.
         auto entries = r.req<std::vector<JsonReader>>("entries");
         // Passing the error through ignore also changes its type to the JsonResult<int> that the
         // table expects.
         if (!entries) return ignore(entries);
         for (const JsonReader& entry : *entries) {
           if (auto n = entry.req<int64_t>("n"); !n) return ignore(n);
         }
         return kf::JsonResult<int>(0);
       },
       JsonError::Code::wrongType, "entries[1].n: expected an integer, found a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.read(*reader);
    // Fatal, since error() is read next and needs a failed result.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().describe(), c.description);
  }
  auto notObject = JsonReader::object(Json(kf::JsonArray{}));
  ASSERT_FALSE(notObject);
  // At the top level there is no path, so the description starts without a field name and colon.
  EXPECT_EQ(notObject.error().describe(), "expected an object, found an array");
}

}  // namespace
