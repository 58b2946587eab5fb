/*
 * Checks how inline text becomes styled runs: the small link and query helpers first, then the
 * choice of font, the styling of given ranges, and whole calls of build. The helpers are called
 * directly, so a wrong cut or break mark shows there before it shows in a full result. The build
 * tests read back display text, runs and attributes, whose offsets count UTF-16 units of the
 * display text, with markers gone and links already shortened. The tests share constant colours
 * and two font catalogs, and take their options as a fresh copy to change.
 */
#include <optional>

#include <gtest/gtest.h>

#include "FakeFontCatalog.h"
#include "core/formatting/InlineAttributedBuilder.h"

namespace {

using namespace kestrow::formatting;
namespace builder = kestrow::formatting::InlineAttributedBuilder;

// The four colours differ from one another, so the colour found on a run tells which option put it
// there.
const kf::Rgba ink{.red = 0.1};
const kf::Rgba highlight{.red = 1, .green = 1};
const kf::Rgba codeBackground{.green = 0.5};
const kf::Rgba linkBlue{.blue = 1};

// Returned by value, so a test may change its copy without touching the others. No link colour is
// set here; the tests that look for one set it themselves.
builder::Options options() {
  return {.fontFamily = "",
          .fontSize = 14,
          .foregroundColor = ink,
          .highlightBackground = highlight,
          .inlineCodeBackground = codeBackground};
}

const FakeFontCatalog noFonts;
// "Serif" has every face; "Plain" only its regular one.
const FakeFontCatalog someFonts({{"Serif", false, false},
                                 {"Serif", true, false},
                                 {"Serif", false, true},
                                 {"Serif", true, true},
                                 {"Plain", false, false}});

std::u16string repeated(char16_t unit, size_t count) { return std::u16string(count, unit); }

// A display of nullopt means the link text is to stay as it was found, which differs from a
// display that happens to be equal to it. This holds for a text without a scheme and for schemes
// other than http and https.
TEST(InlineAttributedBuilder, shortensLinkTextForDisplay) {
  struct Case {
    std::u16string url;
    std::u16string linkText;
    std::optional<std::u16string> display;
  };
  // With 11 characters of host and 2 for "/…", 50 - 13 = 37 characters are left for the end of the
  // path. That is exactly the run of q's, so a count that is off by one shows up as a p or as a
  // missing q.
  const std::u16string host = u"abcdefg.com";                           // 11 characters
  const std::u16string path = repeated(u'p', 27) + repeated(u'q', 37);  // the remainder is 76
  // 44 + 4 characters of host and 2 for "/…" already fill the 50, so nothing of the path follows
  // the ellipsis. The host itself is not cut.
  const std::u16string longHost = repeated(u'h', 44) + u".com";  // with "/…": 50 characters
  // A query that loses its last parameter loses its "?" too, and a slash ending the path goes even
  // when a fragment follows: "/x/?gclid=1#f" becomes "/x#f". A "?" after the "#" belongs to the
  // fragment and is left alone. In the last case the underscore lies in the part cut away, so no
  // break mark appears.
  const Case cases[] = {
      {u"https://example.com/", u"https://example.com/", u"example.com"},
      {u"HTTPS://A.io/X", u"HTTPS://A.io/X", u"A.io/X"},
      {u"http://a.io", u"http://a.io", u"a.io"},
      {u"https://a.io/x?utm_source=n&id=3#top", u"https://a.io/x?utm_source=n&id=3#top",
       u"a.io/x?id=3#top"},
      {u"https://a.io/x?fbclid=1", u"https://a.io/x?fbclid=1", u"a.io/x"},
      {u"https://a.io/x/?gclid=1#f", u"https://a.io/x/?gclid=1#f", u"a.io/x#f"},
      {u"https://a.io/x?a&&b", u"https://a.io/x?a&&b", u"a.io/x?a&&b"},
      {u"https://a.io/#f?x", u"https://a.io/#f?x", u"a.io#f?x"},
      {u"https://a.io/my_page-name", u"https://a.io/my_page-name",
       u"a.io/my_\u200Bpage-\u200Bname"},
      // Already short: the detector's bare domain stays as it was found.
      {u"http://example.com", u"example.com", std::nullopt},
      {u"http://www.a.io/x", u"www.a.io/x", std::nullopt},
      {u"mailto:me@a.io", u"me@a.io", std::nullopt},
      {u"ftp://a.io/f", u"ftp://a.io/f", std::nullopt},
      // Too long: the host, "/", "…" and the end of the remainder, 50 characters in all.
      {u"https://" + host + u"/" + path, u"https://" + host + u"/" + path,
       host + u"/\u2026" + repeated(u'q', 37)},
      {u"https://" + longHost + u"/" + path, u"https://" + longHost + u"/" + path,
       longHost + u"/\u2026"},
      {u"https://" + host + u"/a_b" + path, u"https://" + host + u"/a_b" + path,
       host + u"/\u2026" + repeated(u'q', 37)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.linkText));
    EXPECT_EQ(builder::shortenedLinkDisplay(c.url, c.linkText), c.display);
  }
}

TEST(InlineAttributedBuilder, cutsLongDisplaysAtCharactersAndBreaksAfterTheCut) {
  // Every "é" is two code units (e + combining acute) but one character.
  std::u16string path;
  // 60 characters in 120 code units. A cut that counted units would keep about half as much, and
  // an odd count would part an accent from its letter.
  for (int i = 0; i < 60; ++i) path += u"e\u0301";
  // The host, "/x_" and the 60 characters make 70, which is over the limit. The underscore falls
  // before the kept tail, so the "-" in the host is the one place that gets a break mark.
  const std::u16string link = u"https://ab-c.io/x_" + path;
  const auto display = builder::shortenedLinkDisplay(link, link);
  // Stops the test here when there is no display, since reading an empty optional below is
  // undefined.
  ASSERT_TRUE(display.has_value());
  // "ab-c.io/…" is 9 characters, so 41 characters of the remainder follow; the break mark after
  // the host's "-" is added after counting.
  EXPECT_EQ(*display, u"ab-\u200Bc.io/\u2026" + path.substr(path.size() - 82));
}

// Names are compared without regard to case, and a parameter counts with a value, with an empty
// one or with no "=" at all.
TEST(InlineAttributedBuilder, stripsTrackingParametersOnly) {
  struct Case {
    std::u16string query;
    std::u16string stripped;
  };
  // Parameters are the pieces between "&" signs, and the pieces that stay are joined again, empty
  // ones included: "fbclid=1&&b" is "fbclid=1", "" and "b", which leaves "&b". A name must match
  // in full or start with "utm_", so "utm" and "_gaid" stay, and so does a tracking name that
  // stands as a value.
  const Case cases[] = {
      {u"", u""},
      {u"id=3", u"id=3"},
      {u"utm_source=n&id=3", u"id=3"},
      {u"UTM_Medium=x&FBCLID=1&gclid&dclid=&msclkid=1&mc_eid=1&mc_cid=1&igshid=1&_ga=1&_gl=1", u""},
      {u"a&&b", u"a&&b"},
      {u"fbclid=1&&b", u"&b"},
      {u"utm=1&_gaid=2&x=utm_source", u"utm=1&_gaid=2&x=utm_source"},
      {u"a=1=2&b", u"a=1=2&b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    EXPECT_EQ(builder::stripTrackingParameters(c.query), c.stripped);
  }
}

// The mark is a zero-width space, which adds a unit to the text for each underscore or hyphen. Two
// hyphens in a row get one each, even at the very end, while ".", "/" and "~" get none.
TEST(InlineAttributedBuilder, insertsBreakMarksAfterUnderscoresAndHyphensOnly) {
  EXPECT_EQ(builder::insertBreakOpportunities(u"a_b-c.d/e~f--"),
            u"a_\u200Bb-\u200Bc.d/e~f-\u200B-\u200B");
  EXPECT_EQ(builder::insertBreakOpportunities(u""), u"");
}

// The system font takes the weight as a number, so semibold stays 600. A named font turns bold at
// 700 but not at 600, and it does so through a face the catalog must have. A family the catalog
// lacks falls back to the system font with the weight kept.
TEST(InlineAttributedBuilder, choosesTheBaseFont) {
  struct Case {
    std::string family;
    double weight;
    bool isItalic;
    Font font;
  };
  const Case cases[] = {
      {"", fontWeightSemibold, false, {.kind = FontKind::system, .size = 14, .weight = 600}},
      {"", fontWeightRegular, true, {.kind = FontKind::system, .size = 14, .isItalic = true}},
      {"Missing", fontWeightBold, false, {.kind = FontKind::system, .size = 14, .weight = 700}},
      {"Serif",
       fontWeightSemibold,
       false,
       {.kind = FontKind::named, .family = "Serif", .size = 14}},
      {"Serif",
       fontWeightBold,
       true,
       {.kind = FontKind::named, .family = "Serif", .size = 14, .weight = 700, .isItalic = true}},
      // No bold or italic face: the font stays as it is.
      {"Plain", fontWeightBold, true, {.kind = FontKind::named, .family = "Plain", .size = 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family + " " + std::to_string(c.weight));
    builder::Options o = options();
    o.fontFamily = c.family;
    o.fontWeight = c.weight;
    o.isItalic = c.isItalic;
    // The font is checked twice because build reports the base font in its result, and the two
    // must agree.
    EXPECT_EQ(builder::baseFont(o, someFonts), c.font);
    EXPECT_EQ(builder::build(u"x", o, {}, someFonts).baseFont, c.font);
  }
}

// Each format picks its font from the base font and not from the run it lands on. Units 2 and 3
// are made bold first and code after that, and they end as plain monospaced text, without the bold
// weight.
TEST(InlineAttributedBuilder, appliesFormatsFromTheBaseFont) {
  const Font base{.kind = FontKind::named, .family = "Serif", .size = 14};
  const Font bold{.kind = FontKind::named, .family = "Serif", .size = 14, .weight = 700};
  const Font italic{.kind = FontKind::named, .family = "Serif", .size = 14, .isItalic = true};
  const Font boldItalic{
      .kind = FontKind::named, .family = "Serif", .size = 14, .weight = 700, .isItalic = true};
  const Font code{.kind = FontKind::monospacedSystem, .size = 14};
  AttributedText text(u"0123456789", {.font = base, .foregroundColor = ink});
  // The last three ranges do not fit the 10 units: one starts before 0, one ends at 11 and one is
  // empty. They are skipped whole and not clipped, so units 8 and 9 keep the base font and form
  // one run.
  builder::applyInlineStyling(text, base,
                              {{.range = {0, 6}, .style = InlineStyle::bold},
                               {.range = {2, 2}, .style = InlineStyle::code},
                               {.range = {6, 1}, .style = InlineStyle::italic},
                               {.range = {7, 1}, .style = InlineStyle::boldItalic},
                               {.range = {-1, 2}, .style = InlineStyle::code},
                               {.range = {9, 2}, .style = InlineStyle::code},
                               {.range = {8, 0}, .style = InlineStyle::code}},
                              {}, options(), someFonts);
  const std::vector<AttributeRun> expected = {
      {{0, 2}, {.font = bold, .foregroundColor = ink}},
      {{2, 2}, {.font = code, .foregroundColor = ink, .backgroundColor = codeBackground}},
      {{4, 2}, {.font = bold, .foregroundColor = ink}},
      {{6, 1}, {.font = italic, .foregroundColor = ink}},
      {{7, 1}, {.font = boldItalic, .foregroundColor = ink}},
      {{8, 2}, {.font = base, .foregroundColor = ink}},
  };
  EXPECT_EQ(text.runs(), expected);
}

TEST(InlineAttributedBuilder, highlightsFittingRangesOverCode) {
  // Highlight ranges count in the display text, which has 8 units once the backticks are gone. {4,
  // 4} covers "de b", half of it code. {0, 0} is empty, {7, 5} ends at 12, and {-1, 2} is dropped
  // whole, as clipping it to {0, 1} would split the first run.
  const builder::Result result =
      builder::build(u"a `code` b", options(), {{4, 4}, {0, 0}, {-1, 2}, {7, 5}}, noFonts);
  ASSERT_EQ(result.displayText, u"a code b");
  const std::vector<AttributeRun>& runs = result.attributedString.runs();
  ASSERT_EQ(runs.size(), 4U);
  EXPECT_EQ(runs[0].range, (kf::Range{0, 2}));
  EXPECT_EQ(runs[0].attributes.backgroundColor, std::nullopt);
  EXPECT_EQ(runs[1].range, (kf::Range{2, 2}));
  // The highlight replaces the code background where the two meet, but the monospaced font stays,
  // so "code" is split into two runs that differ in background alone.
  EXPECT_EQ(runs[1].attributes.backgroundColor, codeBackground);
  EXPECT_EQ(runs[2].range, (kf::Range{4, 2}));
  EXPECT_EQ(runs[2].attributes.backgroundColor, highlight);
  EXPECT_EQ(runs[2].attributes.font->kind, FontKind::monospacedSystem);
  EXPECT_EQ(runs[3].range, (kf::Range{6, 2}));
  EXPECT_EQ(runs[3].attributes.backgroundColor, highlight);
  EXPECT_EQ(runs[3].attributes.font->kind, FontKind::system);
}

// With formatting off the markers are ordinary text, so the whole line is a single run in the base
// font.
TEST(InlineAttributedBuilder, leavesMarkersLiteralWhenFormattingIsOff) {
  builder::Options o = options();
  o.inlineFormattingEnabled = false;
  const builder::Result result = builder::build(u"**a** `b`", o, {}, noFonts);
  EXPECT_EQ(result.displayText, u"**a** `b`");
  ASSERT_EQ(result.attributedString.runs().size(), 1U);
  EXPECT_EQ(result.attributedString.runs()[0].attributes.font, result.baseFont);
}

TEST(InlineAttributedBuilder, replacesEveryLinkByItsDisplay) {
  builder::Options o = options();
  o.linkColor = linkBlue;
  const builder::Result result = builder::build(
      u"**See** https://a.io/x?utm_source=n and https://b.org/, or c.com.", o, {}, noFonts);
  EXPECT_EQ(result.displayText, u"See a.io/x and b.org, or c.com.");
  EXPECT_EQ(result.attributedString.text(), result.displayText);
  struct Link {
    kf::Range range;
    std::u16string url;
  };
  const Link links[] = {{{4, 6}, u"https://a.io/x?utm_source=n"},
                        {{15, 5}, u"https://b.org/"},
                        {{25, 5}, u"http://c.com"}};
  for (const Link& link : links) {
    SCOPED_TRACE(kf::toUtf8(link.url));
    // Looks at each unit, so a link range that is too short fails here, and the two checks after
    // the loop catch one that is too long. The comma and the full stop after a link are outside
    // it.
    for (int64_t offset = link.range.location; offset < link.range.end(); ++offset) {
      const TextAttributes& attributes = result.attributedString.attributesAt(offset);
      EXPECT_EQ(attributes.link, link.url);
      EXPECT_EQ(attributes.foregroundColor, linkBlue);
    }
    EXPECT_EQ(result.attributedString.attributesAt(link.range.location - 1).link, std::nullopt);
    EXPECT_EQ(result.attributedString.attributesAt(link.range.end()).link, std::nullopt);
  }
  // The bold of "See" must end before the first link even though both the markers and the link
  // text changed length.
  EXPECT_EQ(result.attributedString.attributesAt(0).font->weight, fontWeightBold);
  EXPECT_EQ(result.attributedString.attributesAt(4).font->weight, fontWeightRegular);
}

// The display loses its scheme and closing slash, yet the link attribute is still the address as
// written. Without a link colour the text keeps the foreground colour.
TEST(InlineAttributedBuilder, linksKeepTheirColourWithoutALinkColour) {
  const builder::Result result = builder::build(u"https://a.io/", options(), {}, noFonts);
  ASSERT_EQ(result.attributedString.runs().size(), 1U);
  EXPECT_EQ(result.attributedString.runs()[0].attributes.foregroundColor, ink);
  EXPECT_EQ(result.attributedString.runs()[0].attributes.link, u"https://a.io/");
}

TEST(InlineAttributedBuilder, strikesThroughLinksAndCodeToo) {
  builder::Options o = options();
  o.isStrikethrough = true;
  o.linkColor = linkBlue;
  const builder::Result result =
      builder::build(u"`x` https://a.io/long_path and *y*", o, {}, noFonts);
  ASSERT_EQ(result.displayText, u"x a.io/long_\u200Bpath and y");
  // Strikethrough is laid over all the runs, whatever font or link they carry, and that includes
  // the break mark inserted into the link's display.
  for (const AttributeRun& run : result.attributedString.runs()) {
    EXPECT_TRUE(run.attributes.isStrikethrough);
  }
}

}  // namespace
