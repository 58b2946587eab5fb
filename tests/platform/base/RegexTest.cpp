/*
 * Pins down how patterns compile, search, match whole texts and replace. Most patterns go through
 * compiled, which fails the test with the engine's message if one is refused, and matchRanges
 * reduces a search to a list of ranges that the tables can spell out with at. Locations and
 * lengths count UTF-16 code units, so a character beyond the basic plane takes two. Bad patterns
 * go straight to Regex::compile, since there the error is the expected result.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Regex.h"

namespace {

using kf::Range;
using kf::Regex;
using kf::RegexOptions;

Regex compiled(std::u16string_view pattern, RegexOptions options = {}) {
  auto regex = Regex::compile(pattern, options);
  EXPECT_TRUE(regex.has_value()) << (regex ? "" : regex.error().message);
  return *regex;
}

// Drops the groups and keeps the range of the whole match, in the order found.
std::vector<Range> matchRanges(const Regex& regex, std::u16string_view text) {
  std::vector<Range> ranges;
  for (const auto& match : regex.allMatches(text)) ranges.push_back(match.range);
  return ranges;
}

Range at(int64_t location, int64_t length) { return Range{.location = location, .length = length}; }

TEST(Regex, followsIcuSemantics) {
  struct Case {
    const char* name;
    std::u16string pattern;
    RegexOptions options;
    std::u16string text;
    std::vector<Range> matches;
  };
  // Rows that leave out options run with the defaults. Under case folding ß equals "ss", so the
  // six-unit pattern matches the seven units of "STRASSE". Two emoji and an x make a match of 2 +
  // 2 + 1 = 5 units. In "x\r\nx" the line ending counts as one terminator, and the second x sits
  // at 3. The pattern "x*" matches emptily at 0, 1 and 2, so the search has to step forward after
  // an empty match or it would never end.
  const Case cases[] = {
      {.name = "\\d is any Nd digit",
       .pattern = u"\\d+",
       .text = u"a\u0663\u0664 12",
       .matches = {at(1, 2), at(4, 2)}},
      {.name = "\\s includes U+2028, U+0085 and no-break space",
       .pattern = u"\\s",
       .text = u"a\u2028b\u0085c\u00A0d\uFEFF",
       .matches = {at(1, 1), at(3, 1), at(5, 1)}},
      {.name = "\\w is Unicode",
       .pattern = u"\\w+",
       .text = u"Crème brûlée",
       .matches = {at(0, 5), at(6, 6)}},
      {.name = "lone pipe by lookbehind and lookahead",
       .pattern = u"(?<!\\|)\\|(?!\\|)",
       .text = u"a|b||c|",
       .matches = {at(1, 1), at(6, 1)}},
      {.name = "$ matches before a final line terminator",
       .pattern = u"b$",
       .text = u"ab\n",
       .matches = {at(1, 1)}},
      {.name = "$ does not match before an inner terminator",
       .pattern = u"a$",
       .text = u"a\nb",
       .matches = {}},
      {.name = "dot skips line terminators",
       .pattern = u"a.b",
       .text = u"a\nb a\u2028b axb",
       .matches = {at(8, 3)}},
      {.name = "dotAll lets dot cross lines",
       .pattern = u"a.b",
       .options = {.dotAll = true},
       .text = u"a\nb",
       .matches = {at(0, 3)}},
      {.name = "^ anchors the whole text",
       .pattern = u"^x",
       .text = u"x\nx",
       .matches = {at(0, 1)}},
      {.name = "(?m) anchors every line",
       .pattern = u"(?m)^x",
       .text = u"x\nx",
       .matches = {at(0, 1), at(2, 1)}},
      {.name = "multiline option",
       .pattern = u"x$",
       .options = {.multiline = true},
       .text = u"x\r\nx",
       .matches = {at(0, 1), at(3, 1)}},
      {.name = "case-insensitive",
       .pattern = u"straße",
       .options = {.caseInsensitive = true},
       .text = u"STRASSE Straße",
       .matches = {at(0, 7), at(8, 6)}},
      {.name = "supplementary plane counts two units",
       .pattern = u"\\p{So}+x",
       .text = u"a\U0001F600\U0001F600x",
       .matches = {at(1, 5)}},
      {.name = "dot takes a whole surrogate pair",
       .pattern = u"a.b",
       .text = u"a\U0001D11Eb",
       .matches = {at(0, 4)}},
      {.name = "empty matches advance",
       .pattern = u"x*",
       .text = u"ab",
       .matches = {at(0, 0), at(1, 0), at(2, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matchRanges(compiled(c.pattern, c.options), c.text), c.matches);
  }
}

TEST(Regex, reportsGroupsWithAbsentOnesNotFound) {
  // The text takes the second alternative, so group 1 has no part in the match, and the optional
  // group 3 finds nothing after the emoji. Group 9 does not exist in the pattern, and asking for
  // it gives the same not-found range.
  const auto regex = compiled(u"(a)|(\U0001F600)(x)?");
  const auto match = regex.firstMatch(u"--\U0001F600");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(regex.groupCount(), 3u);
  EXPECT_EQ(match->range, at(2, 2));
  EXPECT_EQ(match->group(0), at(2, 2));
  EXPECT_FALSE(match->group(1).isFound());
  EXPECT_EQ(match->group(2), at(2, 2));
  EXPECT_FALSE(match->group(3).isFound());
  EXPECT_FALSE(match->group(9).isFound());
}

TEST(Regex, searchesWithinARangeWithAnchoringBounds) {
  struct Case {
    const char* name;
    std::u16string pattern;
    Range within;
    std::optional<Range> match;
  };
  const std::u16string text = u"abc abc";
  // The text has 7 units, with "abc" at 0 and 4. Found ranges are positions in the whole text, not
  // offsets into the searched part. The bounds act as the ends of the text, so ^ matches at 4; the
  // range of 2 units from 4 covers just "ab", so "abc" cannot match there. Location 8 lies past
  // the end and yields no match.
  const Case cases[] = {
      {.name = "starts at the range", .pattern = u"abc", .within = at(1, 6), .match = at(4, 3)},
      {.name = "^ at the range start", .pattern = u"^abc", .within = at(4, 3), .match = at(4, 3)},
      {.name = "match must end inside",
       .pattern = u"abc",
       .within = at(4, 2),
       .match = std::nullopt},
      {.name = "length past the end is clamped",
       .pattern = u"c$",
       .within = at(4, kf::notFound - 10),
       .match = at(6, 1)},
      {.name = "location past the end", .pattern = u"a", .within = at(8, 0), .match = std::nullopt},
      {.name = "not found range", .pattern = u"a", .within = Range{}, .match = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto match = compiled(c.pattern).firstMatch(text, c.within);
    // Stops the test on a mismatch, so that c.match surely holds a value when it is dereferenced
    // below.
    ASSERT_EQ(match.has_value(), c.match.has_value());
    if (match) {
      EXPECT_EQ(match->range, *c.match);
    }
  }
}

TEST(Regex, matchesWholeText) {
  const auto regex = compiled(u"\\d{4}-\\d{2}");
  EXPECT_TRUE(regex.matchesWhole(u"2024-05"));
  EXPECT_FALSE(regex.matchesWhole(u"2024-05x"));
  EXPECT_FALSE(regex.matchesWhole(u" 2024-05"));
}

TEST(Regex, replacesWithTemplates) {
  struct Case {
    std::u16string pattern;
    std::u16string text;
    std::u16string templ;
    std::u16string expected;
  };
  // In a template $1 inserts a group and a backslash makes the next character literal, so "\$"
  // puts a plain dollar sign in place of each o. A template that names a missing group, here $7,
  // leaves the text unchanged; it does not replace the matches with nothing, which would give "f".
  const Case cases[] = {
      {.pattern = u"(\\w+)@(\\w+)",
       .text = u"ann@host, bo@x",
       .templ = u"$2:$1",
       .expected = u"host:ann, x:bo"},
      {.pattern = u"o", .text = u"foo", .templ = u"\\$", .expected = u"f$$"},
      {.pattern = u"z", .text = u"foo", .templ = u"y", .expected = u"foo"},
      {.pattern = u"o", .text = u"foo", .templ = u"$7", .expected = u"foo"},
      {.pattern = u"\U0001F600",
       .text = u"a\U0001F600b",
       .templ = u"<$0>",
       .expected = u"a<\U0001F600>b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.templ));
    EXPECT_EQ(compiled(c.pattern).replaceAll(c.text, c.templ), c.expected);
  }
  // Escaped, the template is plain text: each o becomes a dollar sign, a 1 and a backslash, with
  // no group inserted.
  EXPECT_EQ(compiled(u"o").replaceAll(u"foo", Regex::escapeTemplate(u"$1\\")), u"f$1\\$1\\");
}

TEST(Regex, escapedLiteralsMatchThemselvesInEveryMode) {
  // The third literal contains \E, which would end a \Q quotation early. The fourth has blanks and
  // a #, which the (?x) mode below skips or reads as a comment unless they are escaped.
  const std::u16string literals[] = {u"a.b*c", u"(x|y)[z]{2}^$", u"\\Q\\E\\d",
                                     u"# x-y ~!@%&=:;'\"<>,`/", u"é\U0001F600"};
  for (const auto& literal : literals) {
    SCOPED_TRACE(kf::toUtf8(literal));
    const auto escaped = Regex::escape(literal);
    EXPECT_TRUE(compiled(escaped).matchesWhole(literal));
    EXPECT_TRUE(compiled(u"(?x)" + escaped).matchesWhole(literal));
  }
}

TEST(Regex, rejectsBadPatterns) {
  // In turn: an unclosed group, a minimum above the maximum, a reversed character range, and a
  // named back reference without a name.
  const std::u16string patterns[] = {u"(", u"a{2,1}", u"[z-a]", u"\\k"};
  for (const auto& pattern : patterns) {
    SCOPED_TRACE(kf::toUtf8(pattern));
    const auto regex = Regex::compile(pattern);
    ASSERT_FALSE(regex.has_value());
    EXPECT_FALSE(regex.error().message.empty());
  }
}

TEST(Regex, timeLimitStopsCatastrophicBacktracking) {
  // With no b in the text, the nested repeats can split the run of 64 letters in a number of ways
  // that doubles with each letter, so an unlimited search would practically not finish. Reaching
  // the limit looks like finding no match: the result is empty or false, and replaceAll returns
  // its input.
  const auto regex = compiled(u"(a+)+b", {.timeLimit = 1});
  const std::u16string paste(64, u'a');
  EXPECT_FALSE(regex.firstMatch(paste).has_value());
  EXPECT_TRUE(regex.allMatches(paste).empty());
  EXPECT_FALSE(regex.matchesWhole(paste));
  EXPECT_EQ(regex.replaceAll(paste, u"x"), paste);
  // The limit is per operation: quick matches still succeed.
  EXPECT_EQ(regex.firstMatch(u"aab")->range, at(0, 3));
}

TEST(Regex, isSharedAcrossCopies) {
  const auto regex = compiled(u"b+");
  const Regex copy = regex;
  // Both copies are used in turn on the same text, so a search through one must not disturb the
  // other.
  EXPECT_EQ(copy.firstMatch(u"abbc")->range, at(1, 2));
  EXPECT_EQ(regex.firstMatch(u"abbc")->range, at(1, 2));
}

}  // namespace
