/*
 * Checks which stretches of note text count as links, and which URL each one opens. Matches are
 * reduced to pairs of matched text and URL, so tables can be read without counting offsets; one
 * test checks the raw ranges separately. The last test ties the detector to soleURL, so that both
 * agree on when a text is a single URL.
 */
#include <gtest/gtest.h>

#include "core/formatting/LinkDetector.h"
#include "core/formatting/TypographicTransforms.h"

namespace {

using namespace kestrow::formatting;

struct Found {
  std::u16string link;  // the text of the match
  std::u16string url;
  bool operator==(const Found&) const = default;
};

// Cuts the matched text out by its range, so a wrong location or length shows up as wrong link
// text. The pieces are copied and do not depend on the argument afterwards.
std::vector<Found> found(kf::TextView text) {
  std::vector<Found> result;
  for (const LinkMatch& match : detectLinks(text)) {
    result.push_back({kf::Text(text.substr(static_cast<size_t>(match.range.location),
                                           static_cast<size_t>(match.range.length))),
                      match.url});
  }
  return result;
}

TEST(LinkDetector, findsTheLinksOfNoteText) {
  struct Case {
    std::u16string text;
    std::vector<Found> links;
  };
  const Case cases[] = {
      {u"see https://example.com/a?b=1#c now",
       {{u"https://example.com/a?b=1#c", u"https://example.com/a?b=1#c"}}},
      {u"HTTP://A.io/X", {{u"HTTP://A.io/X", u"HTTP://A.io/X"}}},
      {u"ftp://files.example.org/pub",
       {{u"ftp://files.example.org/pub", u"ftp://files.example.org/pub"}}},
      {u"www.example.org/page", {{u"www.example.org/page", u"http://www.example.org/page"}}},
      {u"www.intranet", {{u"www.intranet", u"http://www.intranet"}}},
      {u"example.com", {{u"example.com", u"http://example.com"}}},
      {u"Example.COM:8080/x", {{u"Example.COM:8080/x", u"http://Example.COM:8080/x"}}},
      {u"mail me@example.org.", {{u"me@example.org", u"mailto:me@example.org"}}},
      {u"a.b+tag@mail.example.co",
       {{u"a.b+tag@mail.example.co", u"mailto:a.b+tag@mail.example.co"}}},
      // Sentence punctuation and brackets stay outside; balanced parentheses stay inside.
      {u"(https://a.io/x).", {{u"https://a.io/x", u"https://a.io/x"}}},
      {u"https://en.wiki.org/A_(b)",
       {{u"https://en.wiki.org/A_(b)", u"https://en.wiki.org/A_(b)"}}},
      {u"(example.com)", {{u"example.com", u"http://example.com"}}},
      {u"go:https://a.io", {{u"https://a.io", u"https://a.io"}}},
      {u"<https://a.io>", {{u"https://a.io", u"https://a.io"}}},
      {u"https://a.io https://b.io",
       {{u"https://a.io", u"https://a.io"}, {u"https://b.io", u"https://b.io"}}},
      // Not links: file names, unknown top-level domains, broken hosts, words running into a
      // scheme, schemes without a host, addresses with a path.
      {u"notes.md photo.jpg Makefile.in end.It", {}},
      {u"readme", {}},
      {u"https://", {}},
      {u"https://-bad.io", {}},
      {u"https://a..io", {}},
      {u"xhttps://a.io", {}},
      {u"me@localhost", {}},
      {u"me@example.org/x", {}},
      {u"mailto", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(found(c.text), c.links);
  }
}

// The emoji takes two UTF-16 units and the blank one, so the first link starts at 3. Its 14 units
// end at 17; blank, emoji and blank then put the second link at 21.
TEST(LinkDetector, rangesCountUtf16UnitsPastAstralCharacters) {
  const std::u16string text = u"😀 https://a.io/é 😀 b.com";
  const auto matches = detectLinks(text);
  ASSERT_EQ(matches.size(), 2U);
  EXPECT_EQ(matches[0].range, (kf::Range{3, 14}));
  EXPECT_EQ(matches[1].range, (kf::Range{21, 5}));
}

// A text the typographic transforms treat as one URL is found whole by the detector.
TEST(LinkDetector, agreesWithTheTypographicUrlTest) {
  // No row states its own answer: the test only demands that both functions give the same one, so
  // a rule changed in one of them must be changed in the other.
  const std::u16string texts[] = {u"https://a.io/x_(y)", u"http://user@[::1]:80/p",
                                  u"https://a.io/x.",    u"https://a_b.io",
                                  u"https://a.io:x",     u"HTTPS://EXAMPLE.COM."};
  for (const auto& text : texts) {
    SCOPED_TRACE(kf::toUtf8(text));
    const auto matches = detectLinks(text);
    // A match that leaves out even a final dot does not count as whole.
    const bool detectedWhole =
        matches.size() == 1 && matches[0].range == kf::Range{0, static_cast<int64_t>(text.size())};
    EXPECT_EQ(detectedWhole, soleURL(text).has_value());
  }
}

}  // namespace
