/*
 * Checks that theme JSON is decoded into a document, written back without loss of what was kept,
 * and refused with a precise error when its shape is wrong. Decoding checks structure, member
 * names and the two enumerated values, but leaves colour text and slot names unexamined. Absent,
 * null and empty members are told apart where it matters, and equality and hashing must agree with
 * that. Most inputs come from documentWith, which adds members to a minimal accepted document.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/themes/ThemeDocument.h"

namespace kestrow::themes {
namespace {

using Code = kf::JsonError::Code;

// The three required members, then whatever the case adds.
std::string documentWith(const std::string& extra) {
  // The closing brace is left off so that more members can follow. The extra text is a member list
  // without a leading comma, and it may repeat a member given here to override it.
  std::string text = R"({"id": "x", "displayName": "X", "appearance": "light")";
  if (!extra.empty()) text += ", " + extra;
  return text + "}";
}

TEST(ThemeDocument, decodesTheExampleAndWritesItBack) {
  // The number under gutterBackground is deliberate: this old editor key is skipped whatever its
  // value, so it must neither fail the decode nor reappear in the output.
  const std::string text = R"({
    "id": "example-night", "displayName": "Example Night", "extends": "example-day",
    "appearance": "dark", "colorSpace": "displayP3",
    "tokens": {"ink": "#E6E9EF", "deep": "#1A1F2B"},
    "palette": {"accent.primary": "#5AA9FF"},
    "editor": {"background": "{deep}", "text": "#E6E9EF", "cursor": "#5AA9FF",
               "gutterBackground": 12},
    "rendered": {"codeBlockBackground": "#161B26"},
    "chrome": {"link": "#5AA9FF"},
    "code": {"keyword": "#C792EA", "comment": "#6B73A5"}
  })";
  const auto document = ThemeDocument::decode(text);
  // The streamed text is evaluated just when the assertion fails, so error() is not called on a
  // document that decoded.
  ASSERT_TRUE(document) << document.error().describe();
  EXPECT_EQ(document->id, u"example-night");
  EXPECT_EQ(document->extends, u"example-day");
  EXPECT_EQ(document->appearance, ThemeDocument::Appearance::dark);
  EXPECT_EQ(document->colorSpace, ThemeDocument::ColorSpace::displayP3);
  // The expected entries are listed in another order than in the JSON, which makes no difference
  // to the map.
  EXPECT_EQ(document->tokens, (ThemeMap{{u"deep", u"#1A1F2B"}, {u"ink", u"#E6E9EF"}}));
  EXPECT_EQ(document->editor,
            (EditorBlock{.background = u"{deep}", .text = u"#E6E9EF", .cursor = u"#5AA9FF"}));
  EXPECT_EQ(document->rendered, RenderedBlock{.codeBlockBackground = u"#161B26"});
  EXPECT_EQ(document->chrome, ChromeBlock{.link = u"#5AA9FF"});
  EXPECT_FALSE(document->mapping);

  const auto encoded = document->encode();
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->find("gutterBackground"), std::string::npos);
  // Absent members are omitted when writing, not written as null.
  EXPECT_EQ(encoded->find("mapping"), std::string::npos);
  const auto again = ThemeDocument::decode(*encoded);
  ASSERT_TRUE(again) << again.error().describe();
  // The whole document is compared after a second decode, so a member lost or altered in either
  // direction shows up here.
  EXPECT_EQ(*again, *document);
  EXPECT_EQ(std::hash<ThemeDocument>{}(*again), std::hash<ThemeDocument>{}(*document));
}

TEST(ThemeDocument, keepsAbsentMembersAbsent) {
  // For optional members null means the same as leaving them out.
  const auto minimal = ThemeDocument::decode(documentWith(R"("colorSpace": null, "editor": null)"));
  ASSERT_TRUE(minimal) << minimal.error().describe();
  // The expected value sets neither appearance nor colour space, so this also relies on the
  // defaults being light and sRGB.
  EXPECT_EQ(*minimal, (ThemeDocument{.id = u"x", .displayName = u"X"}));
  EXPECT_EQ(minimal->colorSpace, ThemeDocument::ColorSpace::sRGB);

  // An empty block or map is present, and differs from an absent one.
  const auto empty = ThemeDocument::decode(documentWith(R"("editor": {}, "tokens": {})"));
  ASSERT_TRUE(empty) << empty.error().describe();
  EXPECT_EQ(empty->editor, EditorBlock{});
  EXPECT_EQ(empty->tokens, ThemeMap{});
  EXPECT_NE(*empty, *minimal);
  // The hash must take in whether a block is present, not just its contents, for an empty block
  // and an absent one to differ here.
  EXPECT_NE(std::hash<ThemeDocument>{}(*empty), std::hash<ThemeDocument>{}(*minimal));

  // Without `colorSpace` the document is written back with "sRGB".
  const auto encoded = minimal->encode();
  ASSERT_TRUE(encoded);
  // The search text includes the space before the colon, so it depends on the writer's layout as
  // well as on the value.
  EXPECT_NE(encoded->find(R"("colorSpace" : "sRGB")"), std::string::npos) << *encoded;
}

TEST(ThemeDocument, acceptsAnyKeyOrTextInsideMapsAndBlocks) {
  // Map keys and values can be any text, even empty or malformed as a colour. The old gutter keys
  // accept null and an array because their values are ignored.
  const auto document = ThemeDocument::decode(documentWith(
      R"("id": "", "tokens": {"": "", "not a token": "oklch(nonsense"},
         "mapping": {"whatever": "no.such.slot"},
         "editor": {"text": "", "gutterBackground": null, "gutterActiveBackground": [1]})"));
  // Duplicate "id": the later one wins.
  ASSERT_TRUE(document) << document.error().describe();
  EXPECT_EQ(document->id, u"");
  EXPECT_EQ(document->tokens->at(u"not a token"), u"oklch(nonsense");
  EXPECT_EQ(document->editor, EditorBlock{.text = u""});
}

TEST(ThemeDocument, keyOrderLeavesNoTrace) {
  const auto a = ThemeDocument::decode(documentWith(R"("code": {"a": "#000000", "b": "#ffffff"})"));
  const auto b = ThemeDocument::decode(
      R"({"code": {"b": "#ffffff", "a": "#000000"}, "appearance": "light", "displayName": "X", "id": "x"})");
  // Both results are tested before they are dereferenced below.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // The two texts differ in the order of the top-level members and of the entries in the map, and
  // neither order may reach the hash.
  EXPECT_EQ(std::hash<ThemeDocument>{}(*a), std::hash<ThemeDocument>{}(*b));
}

TEST(ThemeDocument, reportsTheFirstFailureWithItsPath) {
  struct Case {
    const char* name;
    std::string text;
    Code code;
    std::string path;
    std::string message;  // checked when not empty
  };
  // Unknown keys at the top level are reported first, even before a missing id, and sorted, so the
  // message does not depend on their order in the text. Required members come before blocks, so a
  // bad displayName hides an unknown chrome key. Null makes a required member missing but does not
  // excuse an unknown one. Nested paths are joined with dots, as in tokens.a, and gutterText is
  // tolerated in the editor block alone.
  const Case cases[] = {
      {.name = "not JSON", .text = "{", .code = Code::syntax},
      {.name = "top level not an object", .text = "[]", .code = Code::wrongType},
      {.name = "empty object", .text = "{}", .code = Code::missing, .path = "id"},
      {.name = "null id",
       .text = R"({"id": null, "displayName": "X", "appearance": "dark"})",
       .code = Code::missing,
       .path = "id"},
      {.name = "missing appearance",
       .text = R"({"id": "x", "displayName": "X"})",
       .code = Code::missing,
       .path = "appearance"},
      {.name = "number as displayName",
       .text = R"({"id": "x", "displayName": 3, "appearance": "dark"})",
       .code = Code::wrongType,
       .path = "displayName"},
      {.name = "appearance in other case",
       .text = R"({"id": "x", "displayName": "X", "appearance": "Dark"})",
       .code = Code::invalidValue,
       .path = "appearance"},
      {.name = "colorSpace lower case",
       .text = documentWith(R"("colorSpace": "srgb")"),
       .code = Code::invalidValue,
       .path = "colorSpace"},
      {.name = "colorSpace capital D",
       .text = documentWith(R"("colorSpace": "DisplayP3")"),
       .code = Code::invalidValue,
       .path = "colorSpace"},
      {.name = "one unknown key",
       .text = documentWith(R"("name": "n")"),
       .code = Code::invalidValue,
       .message = "Unknown keys: name"},
      {.name = "unknown keys sorted",
       .text = documentWith(R"("name": "n", "alpha": 1)"),
       .code = Code::invalidValue,
       .message = "Unknown keys: alpha, name"},
      {.name = "unknown key with null value",
       .text = documentWith(R"("name": null)"),
       .code = Code::invalidValue,
       .message = "Unknown keys: name"},
      {.name = "unknown key before missing id",
       .text = R"({"name": "n"})",
       .code = Code::invalidValue,
       .message = "Unknown keys: name"},
      {.name = "unknown editor keys",
       .text = documentWith(R"("editor": {"foo": "#000000", "bar": "#000000"})"),
       .code = Code::invalidValue,
       .path = "editor",
       .message = "Unknown keys at editor: bar, foo"},
      {.name = "legacy key outside the editor",
       .text = documentWith(R"("rendered": {"gutterText": "#000000"})"),
       .code = Code::invalidValue,
       .path = "rendered",
       .message = "Unknown keys at rendered: gutterText"},
      {.name = "bad displayName before unknown chrome key",
       .text = R"({"id": "x", "displayName": [], "appearance": "dark", "chrome": {"x": ""}})",
       .code = Code::wrongType,
       .path = "displayName"},
      {.name = "number inside tokens",
       .text = documentWith(R"("tokens": {"a": 1})"),
       .code = Code::wrongType,
       .path = "tokens.a"},
      {.name = "array as palette",
       .text = documentWith(R"("palette": ["#000000"])"),
       .code = Code::wrongType,
       .path = "palette"},
      {.name = "block not an object",
       .text = documentWith(R"("chrome": "#000000")"),
       .code = Code::wrongType,
       .path = "chrome"},
      {.name = "number as block member",
       .text = documentWith(R"("editor": {"text": 0})"),
       .code = Code::wrongType,
       .path = "editor.text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = ThemeDocument::decode(c.text);
    // A document that decodes has no error to inspect, so this ends the whole test and the
    // remaining cases do not run.
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().code, c.code) << document.error().describe();
    // For the other codes an empty path is itself an expectation: unknown top-level keys must be
    // reported without one.
    if (c.code != Code::syntax) {
      EXPECT_EQ(document.error().path, c.path);
    }
    if (!c.message.empty()) {
      EXPECT_EQ(document.error().message, c.message);
    }
  }
}

}  // namespace
}  // namespace kestrow::themes
