/*
 * Checks the completion of reserved metadata keys by ReservedKeySource and of their values by
 * EnumValueSource. The first tests fix the key table and the hint for each value kind, and the
 * later ones build on both: suggestions take their names, alias targets and hints from there. With
 * an empty query everything scores 0 and keeps table order. Otherwise an exact match gives 1000, a
 * prefix 500 less the missing characters, a match inside the name 100, and an alias loses 25.
 */
#include <gtest/gtest.h>

#include "core/autocomplete/ReservedKeySource.h"
#include "tests/core/autocomplete/SuggestionTesting.h"

namespace kestrow::autocomplete {
namespace {

using testing::labels;
using testing::labelsAndScores;

// Shared by the table entry for "start" and the row for the date kind, so both tests expect the
// same text.
constexpr const char16_t* dateHint = u"date \u2014 today / tomorrow / 2026-05-15";

TEST(ReservedKeySource, entriesFollowTheReservedKeyTable) {
  const auto& entries = ReservedKeySource::entries();
  // Must stop the test on a mismatch, because fixed positions are indexed below. The 20 entries
  // are 17 keys and 3 aliases: start, alarm and cover.
  ASSERT_EQ(entries.size(), 20u);
  EXPECT_EQ(entries[4],
            (ReservedKeySource::Entry{.name = u"priority",
                                      .canonical = u"priority",
                                      .isAlias = false,
                                      .valueKindHint = u"p1 / p2 / p3 / high / medium / low"}));
  // An alias is a full entry beside its key. `canonical` names the key it stands for, and the hint
  // is the one for that key's values.
  EXPECT_EQ(
      entries[8],
      (ReservedKeySource::Entry{
          .name = u"start", .canonical = u"when", .isAlias = true, .valueKindHint = dateHint}));
  EXPECT_EQ(entries[12].name, u"alarm");
  EXPECT_EQ(entries[12].valueKindHint, u"date or offset \u2014 -1h / 2026-05-20T09:00");
  EXPECT_EQ(entries[17].name, u"cover");
  EXPECT_EQ(entries.back().name, u"description");
}

TEST(ReservedKeySource, everyValueKindHasItsHint) {
  using Kind = markup::ReservedMetadataKey::ValueKind;
  using Case = Kind::Case;
  struct Row {
    Kind kind;
    const char16_t* hint;
  };
  // The hint of an enum kind is built from its own words joined by " / ", as the made-up words a
  // and b show; the other kinds have a fixed text.
  const Row rows[] = {
      {Kind::enumOf({u"a", u"b"}), u"a / b"},
      {Kind::of(Case::commaList), u"comma-separated list"},
      {Kind::of(Case::scalar), u"text"},
      {Kind::of(Case::integer), u"number"},
      {Kind::of(Case::boolean), u"true / false"},
      {Kind::of(Case::date), dateHint},
      {Kind::of(Case::duration), u"duration \u2014 30m / 1h 30min / 2d"},
      {Kind::of(Case::alarm), u"date or offset \u2014 -1h / 2026-05-20T09:00"},
      {Kind::of(Case::recurrence), u"daily / weekly / monthly / yearly"},
      {Kind::of(Case::url), u"URL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(kf::toUtf8(row.hint));
    EXPECT_EQ(ReservedKeySource::valueKindHint(row.kind), row.hint);
  }
}

// Aliases are skipped while nothing is typed, so even a limit of 100 yields 17 of the 20 entries.
// A limit of 12 ends at "repeat".
TEST(ReservedKeySource, emptyQueryOffersTheKeysWithoutAliases) {
  const auto result = ReservedKeySource{}.suggestions(u"", 12);
  EXPECT_EQ(labelsAndScores(result),
            "tags 0, aliases 0, source 0, status 0, priority 0, due 0, archived 0, when 0, "
            "deadline 0, duration 0, remind 0, repeat 0");
  ASSERT_EQ(result.size(), 12u);
  // The inserted text ends in "=", ready for the value, while the label shows the bare key.
  EXPECT_EQ(result[0], (Suggestion{.insertText = u"tags=",
                                   .displayLabel = u"tags",
                                   .secondaryText = u"comma-separated list",
                                   .kind = SuggestionKind{SuggestionKind::MetadataKey{}},
                                   .score = 0}));
  EXPECT_EQ(labels(ReservedKeySource{}.suggestions(u"", 100)),
            "tags, aliases, source, status, priority, due, archived, when, deadline, duration, "
            "remind, repeat, location, url, image, icon, description");
  EXPECT_TRUE(ReservedKeySource{}.suggestions(u"", 0).empty());
}

TEST(ReservedKeySource, queriesRankKeysAndAliasesOncePerKey) {
  struct Case {
    const char16_t* query;
    std::string expected;
  };
  // For "a", alarm scores 500 - 4 - 25 = 471 and start 100 - 25 = 75. They stand in for remind and
  // when, which contain no "a" and so are found only through their aliases. The query "DUÉ" loses
  // case and accent first and is then an exact match for due.
  const Case cases[] = {
      {.query = u"start", .expected = "start 975"},
      {.query = u"a",
       .expected = "aliases 494, archived 493, alarm 471, deadline 100, duration 100, image 100, "
                   "location 100, repeat 100, status 100, tags 100, start 75"},
      {.query = u"re", .expected = "remind 496, repeat 496"},
      {.query = u"co", .expected = "cover 472, icon 100"},
      {.query = u"DU\u00C9", .expected = "due 1000"},
      // An alias and its key both match: the key's own, higher score stays.
      {.query = u"remind", .expected = "remind 1000"},
      {.query = u"al", .expected = "aliases 495, alarm 472"},
      {.query = u"zzz", .expected = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    EXPECT_EQ(labelsAndScores(ReservedKeySource{}.suggestions(c.query, 12)), c.expected);
  }
}

// The label keeps the spelling that matched, but the inserted text is the real key: "start" writes
// "when=". The secondary text names that key and then gives its value hint. The last case shows a
// key found by its own name, which has no alias prefix.
TEST(ReservedKeySource, anAliasInsertsItsKeyAndExplainsItself) {
  struct Case {
    const char16_t* query;
    Suggestion expected;
  };
  const SuggestionKind kind{SuggestionKind::MetadataKey{}};
  const Case cases[] = {
      {.query = u"start",
       .expected = {.insertText = u"when=",
                    .displayLabel = u"start",
                    .secondaryText =
                        u"alias for when \u00B7 date \u2014 today / tomorrow / 2026-05-15",
                    .kind = kind,
                    .score = 975}},
      {.query = u"co",
       .expected = {.insertText = u"image=",
                    .displayLabel = u"cover",
                    .secondaryText = u"alias for image \u00B7 URL",
                    .kind = kind,
                    .score = 472}},
      {.query = u"ala",
       .expected = {.insertText = u"remind=",
                    .displayLabel = u"alarm",
                    .secondaryText =
                        u"alias for remind \u00B7 date or offset \u2014 -1h / 2026-05-20T09:00",
                    .kind = kind,
                    .score = 473}},
      {.query = u"re",
       .expected = {.insertText = u"remind=",
                    .displayLabel = u"remind",
                    .secondaryText = u"date or offset \u2014 -1h / 2026-05-20T09:00",
                    .kind = kind,
                    .score = 496}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.query));
    const auto result = ReservedKeySource{}.suggestions(c.query, 12);
    // Only the top suggestion is compared, and this assertion makes sure there is one.
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result.front(), c.expected);
  }
}

// Two kinds of key have values to offer: those with a fixed word list, such as priority, and
// true/false keys, such as archived. Text and date keys, the alias start, the unlisted key project
// and an empty key give nothing.
TEST(EnumValueSource, offersTheWordsOfListAndTrueFalseKeysOnly) {
  struct Case {
    const char16_t* key;
    const char16_t* query;
    int64_t limit;
    std::string expected;
  };
  // An empty query keeps the declared order, so archived lists true before false. With "e" both
  // score 100 for containing it and the tie goes by label, which puts false first. Keys and
  // queries ignore case: "Priority" with "ME" finds medium at 500 - 4 = 496.
  const Case cases[] = {
      {.key = u"priority",
       .query = u"",
       .limit = 12,
       .expected = "p1 0, p2 0, p3 0, high 0, medium 0, low 0"},
      {.key = u"priority", .query = u"", .limit = 2, .expected = "p1 0, p2 0"},
      {.key = u"priority", .query = u"p", .limit = 12, .expected = "p1 499, p2 499, p3 499"},
      {.key = u"Priority", .query = u"ME", .limit = 12, .expected = "medium 496"},
      {.key = u"priority", .query = u"i", .limit = 12, .expected = "high 100, medium 100"},
      {.key = u"archived", .query = u"", .limit = 12, .expected = "true 0, false 0"},
      {.key = u"archived", .query = u"e", .limit = 12, .expected = "false 100, true 100"},
      {.key = u"ARCHIVED", .query = u"t", .limit = 12, .expected = "true 497"},
      {.key = u"priority", .query = u"p", .limit = 0, .expected = ""},
      {.key = u"status", .query = u"", .limit = 12, .expected = ""},
      {.key = u"remind", .query = u"d", .limit = 12, .expected = ""},
      {.key = u"start", .query = u"", .limit = 12, .expected = ""},
      {.key = u"project", .query = u"p", .limit = 12, .expected = ""},
      {.key = u"", .query = u"", .limit = 12, .expected = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.key) + " / " + kf::toUtf8(c.query));
    const auto result = EnumValueSource{}.suggestions(c.key, c.query, c.limit);
    EXPECT_EQ(labelsAndScores(result), c.expected);
    for (const Suggestion& suggestion : result) {
      // A value is inserted exactly as shown, with nothing appended, unlike a key and its "=".
      EXPECT_EQ(suggestion.insertText, suggestion.displayLabel);
      EXPECT_EQ(suggestion.secondaryText, std::nullopt);
      EXPECT_EQ(suggestion.kind, SuggestionKind{SuggestionKind::MetadataValue{}});
    }
  }
}

}  // namespace
}  // namespace kestrow::autocomplete
