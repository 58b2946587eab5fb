/*
 * Checks how metadata text turns into key/value pairs, free words and typed values. Most tests
 * pass lines through one helper and compare flattened strings, so an expectation covers the order
 * and the spelling of the pairs as well as their contents. Further tests take a parsed object
 * through scope resolution, merging and key removal. The last test runs the line and block parsers
 * first, so its metadata arrives as processed items.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Iso8601.h"

namespace {

using namespace kestrow::markup;

MetadataValues lines(std::vector<kf::Text> texts) { return MetadataValues::parseLines(texts); }

// «key=value; key=value» for comparing pair lists at a glance.
std::string written(const std::vector<MetadataPair>& pairs) {
  std::string result;
  for (const MetadataPair& pair : pairs) {
    if (!result.empty()) result += "; ";
    result += kf::toUtf8(pair.key) + "=" + kf::toUtf8(pair.value);
  }
  return result;
}

std::string joined(const std::vector<kf::Text>& texts) {
  std::string result;
  // The bar marks the border between entries, so a semicolon inside one freeform entry cannot pass
  // for two entries.
  for (const kf::Text& text : texts) result += (result.empty() ? "" : "|") + kf::toUtf8(text);
  return result;
}

TEST(MetadataValues, splitsLinesIntoPairsAndFreeform) {
  struct Case {
    const char16_t* line;
    const char* pairs;
    const char* freeform;
  };
  // A segment that is no pair stays in the value before it: "a=1; free text" is one pair with the
  // value "1; free text", and "a=1;" keeps its semicolon. Without a leading pair the whole line is
  // one freeform entry, hence "note; more" and not "note|more". A repeated key keeps the first
  // position but takes the later spelling and value, so "Due=1; tags=x; due=2" gives "due=2;
  // tags=x".
  const Case cases[] = {
      {u"due=2025-03-01; tags=work, home", "due=2025-03-01; tags=work, home", ""},
      {u"a=1; free text", "a=1; free text", ""},
      {u"a=1;", "a=1;", ""},
      {u"note; more", "", "note; more"},
      {u"a=1;;b=2", "a=1; b=2", ""},
      {u"a=1; =2", "a=1; =2", ""},
      {u"=x", "", "=x"},
      {u"just words", "", "just words"},
      {u"   ", "", ""},
      {u"Key = Value ", "Key=Value", ""},
      {u"Due=1; tags=x; due=2", "due=2; tags=x", ""},
      {u"x=a=b", "x=a=b", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.line));
    const MetadataValues values = lines({test.line});
    EXPECT_EQ(written(values.pairs), test.pairs);
    EXPECT_EQ(joined(values.freeform), test.freeform);
  }
}

TEST(MetadataValues, keysCompareThroughAliasesAndCase) {
  // "start" and "when" are one key, so the later date replaces the earlier one in first place. The
  // two spellings of "café" differ in case and in how the accent is encoded, and still meet in one
  // pair.
  const MetadataValues values = lines({u"start=2025-01-01", u"Project=x", u"when=2025-02-01",
                                       u"remind=-1h", u"Cafe\u0301=1", u"café=2"});
  EXPECT_EQ(written(values.pairs), "when=2025-02-01; Project=x; remind=-1h; café=2");
  EXPECT_EQ(values.value(u"KEY"), std::nullopt);
  EXPECT_EQ(values.value(u"PROJECT"), u"x");
  EXPECT_EQ(values.value(u"alarm"), u"-1h");
  // The lookup goes through the alias too: asking for "Start" finds the pair written as "when".
  EXPECT_EQ(values.value(u"Start"), u"2025-02-01");
  EXPECT_EQ(values.valueForSemantic(ReservedMetadataKey::Semantic::remind), u"-1h");
  const auto when = values.whenDate();
  ASSERT_TRUE(when.has_value());
  EXPECT_EQ(when->rawValue, u"2025-02-01");
  EXPECT_TRUE(when->date.has_value());
}

TEST(MetadataValues, typedReadersTreatEmptyValuesAsAbsent) {
  // The clock stands on a Wednesday, which makes relative dates repeatable: "friday" has to
  // resolve to 15 May, at noon UTC.
  kf::FakeClock clock{*kf::parseIso8601("2026-05-13T10:00:00Z")};
  const MetadataDateContext context{.clock = &clock,
                                    .calendar = kf::Calendar::gregorian(kf::TimeZone::utc())};
  const MetadataValues values =
      lines({u"due=; tags= work,, home ,", u"archived=Yes; priority=med",
             u"duration=2d; cover=img.png; repeat=every 2 weeks", u"source=; deadline=friday"});
  // A pair with an empty value still counts as content, although the typed readers below treat it
  // as absent.
  EXPECT_FALSE(values.isEmpty());
  EXPECT_EQ(values.dueDate(context), std::nullopt);
  EXPECT_EQ(joined(values.tags()), "work|home");
  EXPECT_TRUE(values.aliases().empty());
  EXPECT_TRUE(values.archived());
  EXPECT_EQ(values.priority(), MetadataPriority::p2);
  // Two days are 2 × 86400 = 172800 seconds.
  EXPECT_EQ(values.duration()->seconds, 172800);
  EXPECT_EQ(values.image(), u"img.png");
  EXPECT_EQ(values.recurrence()->interval, 2);
  EXPECT_EQ(values.source(), std::nullopt);
  EXPECT_EQ(values.deadlineDate(context)->date, *kf::parseIso8601("2026-05-15T12:00:00Z"));
  EXPECT_EQ(values.location(), std::nullopt);
  // A word that is not understood as yes reads as false.
  EXPECT_FALSE(lines({u"archived=maybe"}).archived());
}

TEST(MetadataValues, scopesAreLowerCasedAndResolvedOverUnscopedValues) {
  const MetadataValues values = MetadataValues::parse({
      {.scope = std::nullopt, .text = u"status=open; due=1"},
      {.scope = u"Todoist", .text = u"due=2"},
      {.scope = u"Todoist", .text = u"sync me"},
      {.scope = u"notion", .text = u"icon=x"},
  });
  EXPECT_EQ(written(values.scopedPairs.at(u"todoist")), "due=2");
  EXPECT_EQ(values.value(u"due"), u"1");

  const MetadataValues todoist = values.resolvedForScope(u"TODOIST");
  // The scoped "due" replaces the unscoped one in its place, and "status" shows through because
  // the scope does not set it.
  EXPECT_EQ(written(todoist.pairs), "status=open; due=2");
  EXPECT_EQ(joined(todoist.freeform), "sync me");
  EXPECT_TRUE(todoist.scopedPairs.empty());

  // Resolving an unknown scope falls back to the unscoped values, whereas asking for that scope's
  // own values gives none.
  const MetadataValues unknown = values.resolvedForScope(u"things");
  EXPECT_EQ(written(unknown.pairs), "status=open; due=1");
  EXPECT_TRUE(unknown.scopedPairs.empty() && unknown.scopedFreeform.empty());

  EXPECT_EQ(written(values.valuesForScope(u"notion")->pairs), "icon=x");
  EXPECT_EQ(values.valuesForScope(u"things"), std::nullopt);
}

TEST(MetadataValues, mergingAndRemovingKeepPositions) {
  // The right-hand side wins: "A=3" takes over the position of "a=1" along with its own spelling,
  // and the new key goes to the end.
  const MetadataValues merged = lines({u"a=1; b=2"}).merging(lines({u"A=3; c=4"}));
  EXPECT_EQ(written(merged.pairs), "A=3; b=2; c=4");
  const MetadataValues base = lines({u"x=1"});
  EXPECT_EQ(base.merging(MetadataValues::empty()), base);
  EXPECT_EQ(MetadataValues::empty().merging(base), base);

  MetadataValues withScope = MetadataValues::parse(
      {{.scope = std::nullopt, .text = u"when=1; tags=t"}, {.scope = u"x", .text = u"when=2"}});
  // Removal follows aliases, so "START" takes out "when", but it reaches the unscoped pairs and
  // leaves those under scope "x".
  const MetadataValues removed = withScope.removingKey(u"START");
  EXPECT_EQ(written(removed.pairs), "tags=t");
  EXPECT_EQ(written(removed.scopedPairs.at(u"x")), "when=2");
  EXPECT_EQ(withScope.removingKey(u"missing"), withScope);
}

TEST(MetadataValues, emptinessIgnoresEmptyScopeLists) {
  MetadataValues values;
  values.scopedPairs[u"x"] = {};
  values.scopedFreeform[u"y"] = {};
  EXPECT_TRUE(values.isEmpty());
  EXPECT_FALSE(lines({u"due="}).isEmpty());
}

TEST(MetadataValues, customPairsLeaveOutReservedNamesAndAliases) {
  const MetadataValues values = lines({u"tags=a; Start=b; cover=c; project=d; Status=e; Mood=f"});
  // "Start" and "cover" are left out as aliases of reserved names; "project" is not reserved and
  // stays, in its original order.
  EXPECT_EQ(written(values.customPairs()), "project=d; Mood=f");
}

}  // namespace

TEST(MetadataValues, fromItemsReadsOnlyMetadataItemsWithTheirScopes) {
  const auto parser =
      kestrow::markup::MarkupParser::create(kestrow::markup::PrefixMapping::defaultMapping());
  // The "due" texts in the task and in the plain line must not leak into the result; the word
  // glued to "$" names the scope.
  const std::vector<kf::Text> lines = {u"$ status=open; due=1", u"+ due=3 is a task",
                                       u"$notion icon=x", u"plain due=4", u"$ free words"};
  const auto items =
      kestrow::markup::BlockParser::process(parser->parse(lines, {}, false), {}, false);
  const MetadataValues values = MetadataValues::fromItems(items);
  EXPECT_EQ(written(values.pairs), "status=open; due=1");
  EXPECT_EQ(joined(values.freeform), "free words");
  EXPECT_EQ(written(values.scopedPairs.at(u"notion")), "icon=x");
}
