/*
 * Tests four free functions without opening a window: the minimum window size, the insertion of a
 * line into a note's text, the line written for a media file, and the key formed from a font
 * family and size.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/window/MainWindowController.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::window {
namespace {

// Open settings outrank the panes and ask for 480, even where both panes would need 600. Otherwise
// two panes need 600 and a single one, whichever it is, 300. The height stays at 400.
TEST(WindowLayout, theMinimumSizeFollowsTheSettingsAndTheShownPanes) {
  struct Case {
    bool settings;
    bool rendered;
    bool text;
    WindowMinimumSize expected;
  };
  const Case cases[] = {
      {.settings = true, .rendered = false, .text = true, .expected = {480, 400}},
      {.settings = true, .rendered = true, .text = true, .expected = {480, 400}},
      {.settings = false, .rendered = true, .text = true, .expected = {600, 400}},
      {.settings = false, .rendered = false, .text = true, .expected = {300, 400}},
      {.settings = false, .rendered = true, .text = false, .expected = {300, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.settings << c.rendered << c.text);
    EXPECT_EQ(minimumWindowSize(c.settings, c.rendered, c.text), c.expected);
  }
}

// The index counts from zero and the new line goes in front of the line it names; a negative index
// acts as 0. An index past the last line appends instead: non-empty text is first ended with a
// newline if it lacks one, then a blank line separates it from the new one, so "abc" and "abc\n"
// give the same result.
TEST(WindowLayout, mediaLinesGoBeforeTheRememberedLineOrAfterTheLastOne) {
  struct Case {
    const char16_t* text;
    int64_t line;
    const char16_t* expected;
  };
  const Case cases[] = {
      {.text = u"abc", .line = 5, .expected = u"abc\n\nM"},
      {.text = u"abc\n", .line = 5, .expected = u"abc\n\nM"},
      {.text = u"abc", .line = 1, .expected = u"abc\n\nM"},
      {.text = u"", .line = 0, .expected = u"M\n"},
      {.text = u"", .line = 3, .expected = u"\nM"},
      {.text = u"one\ntwo\nthree", .line = 1, .expected = u"one\nM\ntwo\nthree"},
      {.text = u"one\ntwo", .line = 0, .expected = u"M\none\ntwo"},
      {.text = u"one\ntwo", .line = -2, .expected = u"M\none\ntwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text) + " @" + std::to_string(c.line));
    EXPECT_EQ(textWithInsertedLine(c.text, u"M", c.line), kf::Text(c.expected));
  }
}

TEST(WindowLayout, aMediaLineStartsWithTheMappedPrefixOrWithTheSpaceAlone) {
  const auto& mapping = markup::PrefixMapping::defaultMapping();
  EXPECT_EQ(mediaLine(mapping, u"cat.png"),
            mapping.prefixForType(markup::ItemType::media) + u" cat.png");
  // A mapping with no media prefix is made by editing the default's raw text and parsing it again.
  auto raw = kf::toUtf8(mapping.rawValue());
  const std::string mediaKey =
      "\"media\":\"" + kf::toUtf8(mapping.prefixForType(markup::ItemType::media)) + "\"";
  // If the key is not found, replace() throws std::out_of_range, so a change in the raw format,
  // such as a space after the colon, stops the test here.
  raw.replace(raw.find(mediaKey), mediaKey.size(), "\"media\":\"\"");
  const auto unmapped = markup::PrefixMapping::fromRawValue(kf::toUtf16(raw));
  ASSERT_TRUE(unmapped.has_value());
  EXPECT_EQ(mediaLine(*unmapped, u"cat.png"), kf::Text(u" cat.png"));
}

// The size is rounded to a whole number, with 15.5 going up to 16 and 15.49 down to 15, so sizes
// 16 and 16.4 share a key. An empty family keeps the dot before the @.
TEST(WindowLayout, theCapTopKeyNamesTheFamilyAndTheRoundedSize) {
  struct Case {
    const char* family;
    double size;
    const char* expected;
  };
  const Case cases[] = {
      {.family = "", .size = 16, .expected = "editorTitleCapTop.@16"},
      {.family = "Iosevka", .size = 15.5, .expected = "editorTitleCapTop.Iosevka@16"},
      {.family = "", .size = 15.49, .expected = "editorTitleCapTop.@15"},
      {.family = "", .size = 16.4, .expected = "editorTitleCapTop.@16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(editorTitleCapTopKey(c.family, c.size), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::window
