/*
 * Checks the text helpers under the URL builders: removing invisible characters, percent-encoding
 * for different uses, and reading a URL's scheme. The parameter encoders also strip control
 * characters, so the first rule shows up again in their results.
 */
#include <gtest/gtest.h>

#include "app/export/urls/URLEncoding.h"

namespace kestrow::exporting {
namespace {

TEST(URLEncoding, stripsControlAndFormatCharactersButKeepsLineBreaksAndTabs) {
  struct Case {
    kf::Text text;
    kf::Text expected;
  };
  // The bell U+0007 and the zero-width space U+200B go, while tabs and line breaks stay as part of
  // the text. The second case passes a length because its text starts with a null character, which
  // would otherwise end it at once.
  const Case cases[] = {
      {.text = u"a\tb\u0007\n\u200B", .expected = u"a\tb\n"},
      {.text = kf::Text(u"\u0000\u001F", 2), .expected = u""},
      {.text = u"one\r\ntwo", .expected = u"one\r\ntwo"},
      {.text = u"\uFEFFr\u200Etl \u00E9", .expected = u"rtl \u00E9"},
      {.text = u"", .expected = u""},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(kf::toUtf8(item.text));
    EXPECT_EQ(stripControlCharacters(item.text), item.expected);
  }
}

TEST(URLEncoding, encodesEverythingThatCouldSplitOrChangeAParameter) {
  struct Case {
    kf::Text text;
    std::string parameter;
    std::string craft;
  };
  const Case cases[] = {
      {.text = u"A&B=C+D", .parameter = "A%26B%3DC%2BD", .craft = "A%26B%3DC%2BD"},
      {.text = u"# 50%", .parameter = "%23%2050%25", .craft = "%23%2050%25"},
      {.text = u"a\tb\u0007", .parameter = "a%09b", .craft = "a%09b"},
      {.text = u"x|`y", .parameter = "x%7C%60y", .craft = "x|`y"},
      {.text = u"Caf\u00E9/a:b?c@d",
       .parameter = "Caf%C3%A9/a:b?c@d",
       .craft = "Caf%C3%A9/a:b?c@d"},
      {.text = u"{title}\n", .parameter = "%7Btitle%7D%0A", .craft = "%7Btitle%7D%0A"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(kf::toUtf8(item.text));
    EXPECT_EQ(encodeURLParameter(item.text), item.parameter);
    EXPECT_EQ(encodeCraftURLParameter(item.text), item.craft);
  }
  // The query set is for a query already put together, so & = + keep their meaning and just the
  // space is encoded.
  EXPECT_EQ(percentEncoded(u"a&b=c+d e", URLCharacterSet::query), "a&b=c+d%20e");
}

TEST(URLEncoding, readsTheSchemeOfAURLText) {
  EXPECT_EQ(urlScheme("obsidian://new?x=1"), "obsidian");
  EXPECT_EQ(urlScheme("ia-writer://new"), "ia-writer");
  EXPECT_EQ(urlScheme("things:///json"), "things");
  EXPECT_EQ(urlScheme("no scheme"), std::nullopt);
  EXPECT_EQ(urlScheme("://x"), std::nullopt);
  // A scheme has to start with a letter and may not contain a space, so a colon alone does not
  // make one.
  EXPECT_EQ(urlScheme("1x:y"), std::nullopt);
  EXPECT_EQ(urlScheme("a b:c"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::exporting
