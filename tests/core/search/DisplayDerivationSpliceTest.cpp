#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/ItemType.h"
#include "core/search/DisplayDerivation.h"
#include "tests/core/search/FindReplaceFixtures.h"
#include "tests/support/CorpusNotes.h"

namespace kestrow::search {
namespace {

using namespace testing;
using FindReplaceEngine::deriveDisplay;
using FindReplaceEngine::DisplayDerivation;
using FindReplaceEngine::EngineSettings;
using FindReplaceEngine::splicedDerivation;
using markup::ItemType;

kf::Text edited(kf::TextView source, kf::Range range, kf::TextView insertion) {
  kf::Text next(source);
  next.replace(size_t(range.location), size_t(range.length), insertion);
  return next;
}

// Field by field, so that a failure names what the splice got wrong.
void expectSameDerivation(const DisplayDerivation& spliced, const DisplayDerivation& derived) {
  EXPECT_EQ(kf::toUtf8(spliced.text), kf::toUtf8(derived.text));
  EXPECT_EQ(spliced.map.sourceLength, derived.map.sourceLength);
  EXPECT_EQ(spliced.map.displayLength, derived.map.displayLength);
  EXPECT_EQ(spliced.map.segments, derived.map.segments);
  EXPECT_EQ(spliced.formattingSpans, derived.formattingSpans);
  EXPECT_EQ(spliced.protectedSourceRanges, derived.protectedSourceRanges);
}

// Math embeds show as "42", other embeds as their source in angle brackets, and metadata as
// its source: every kind of opaque span shows as something other than itself.
EngineSettings renderingSettings() {
  auto settings = defaultSettings();
  settings.inlineEmbedRenderer = [](const formatting::InlineEmbedSpan& embed, kf::TextView raw) {
    return embed.type == formatting::InlineEmbedType::math ? kf::Text(u"42")
                                                           : u"<" + kf::Text(raw) + u">";
  };
  settings.inlineMetadataRenderer = [](const formatting::InlineMetadataSpan&, kf::TextView raw) {
    return kf::Text(raw);
  };
  return settings;
}

TEST(DisplayDerivationSplice, localEditsMoveEverythingPastThemAndEqualADerivation) {
  struct Case {
    kf::Text source;
    std::optional<ItemType> type;
    kf::Range range;
    kf::Text insertion;
  };
  const Case cases[] = {
      {u"plain *bold* words here", ItemType::bullet, range(13, 5), u"terms"},
      {u"words *bold* here", ItemType::bullet, range(0, 5), u"w"},
      {u"see [[Note|label]] and more", ItemType::heading, range(23, 4), u"less"},
      {u"a b {= 2+3} c", ItemType::task, range(0, 1), u"xyz"},
      {u"a b {= 2+3} c", ItemType::table, range(2, 1), u""},
      {u"`x` mid `y`", ItemType::bullet, range(5, 1), u"iddl"},
      {u"\\* star here", std::nullopt, range(8, 4), u"there"},
      {u"{$ due=1} then done", ItemType::task, range(15, 4), u"later"},
      {u"**a** and ***b*** or `c` and [[d]] {: 5m}", std::nullopt, range(6, 3), u"plus"},
      {u"tea \U0001F44D and milk", ItemType::bullet, range(7, 3), u"or"},
      {u"caf\u00e9 au lait", ItemType::code, range(5, 2), u"\u00e0 la"},
      {u"milk *tea*", ItemType::escape, range(0, 4), u"juice"},
      {u"{ unclosed } then the rest", ItemType::task, range(13, 4), u"and"},
      // Runs of plain content taken whole, markers and all.
      {u"The *rename* step is fine", ItemType::bullet, range(4, 8), u"merge"},
      {u"a **bold** b `code` c", ItemType::task, range(13, 6), u"x"},
      {u"**b** rest", std::nullopt, range(0, 5), u"x"},
      {u"rest `c`", ItemType::code, range(5, 3), u""},
      {u"a *b* *c* d", ItemType::task, range(2, 3), u"longer"},
      {u"x*a*y", ItemType::task, range(1, 3), u"q"},
      {u"{$ due=1} x *y* [[z]]", ItemType::task, range(12, 3), u"w"},
  };
  const auto settings = renderingSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.source));
    const auto spliced = splicedDerivation(deriveDisplay(c.source, c.type, settings), c.source,
                                           c.range, c.insertion, settings);
    ASSERT_TRUE(spliced);
    expectSameDerivation(*spliced,
                         deriveDisplay(edited(c.source, c.range, c.insertion), c.type, settings));
  }
}

TEST(DisplayDerivationSplice, refusesEditsTheDerivationReadsAcross) {
  struct Case {
    kf::Text source;
    kf::Range range;
    kf::Text insertion;
  };
  const Case cases[] = {
      // Removing the space lets the star open an emphasis run; writing a letter before the
      // second star lets it close one.
      {u"a * b*", range(3, 1), u""},
      {u"*x *y", range(2, 1), u"q"},
      // "] c]" becomes "]]", closing a link.
      {u"a [[b] c] d", range(6, 2), u""},
      // The brace text becomes a metadata pair.
      {u"see {$ due 1} now", range(10, 1), u"="},
      // Inside a link label, and inside a run of emphasis.
      {u"x [[ab cd]] y", range(5, 1), u"B"},
      {u"x *ab cd* y", range(4, 1), u"B"},
      // A run taken whole inside another, one whose content is not plain, and one with a marker
      // next to it.
      {u"**a *b* c**", range(4, 3), u"x"},
      {u"a *b\\*c* d", range(2, 6), u"x"},
      {u"a `b`*c* d", range(2, 3), u""},
      {u"\\^*a* b", range(2, 3), u"x"},
      {u"a *b**c* d", range(2, 3), u"x"},
      // Markers, braces and escapes written or removed.
      {u"one two", range(4, 3), u"*t*"},
      {u"one two", range(4, 3), u"\\"},
      {u"one {two", range(5, 3), u"x}"},
      {u"one *two* three", range(3, 2), u" "},
      // Next to an escape, and next to half of a surrogate pair.
      {u"one \\two", range(5, 3), u"^x"},
      {u"tea \U0001F44D milk", range(4, 1), u"x"},
      // The whole source.
      {u"milk", range(0, 4), u"tea"},
  };
  const auto settings = renderingSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.source));
    const auto spliced = splicedDerivation(deriveDisplay(c.source, ItemType::task, settings),
                                           c.source, c.range, c.insertion, settings);
    EXPECT_FALSE(spliced);
    if (spliced) {
      expectSameDerivation(*spliced, deriveDisplay(edited(c.source, c.range, c.insertion),
                                                   ItemType::task, settings));
    }
  }
}

TEST(DisplayDerivationSplice, refusesUnderTypographyAndFootnotes) {
  const kf::Text source = u"plain words here";
  auto typographic = defaultSettings();
  typographic.smartTypography = true;
  auto footnoted = defaultSettings();
  footnoted.footnoteOrdinals = {1};
  for (const EngineSettings& settings : {typographic, footnoted}) {
    EXPECT_FALSE(splicedDerivation(deriveDisplay(source, ItemType::task, settings), source,
                                   range(6, 5), u"terms", settings));
  }
}

std::vector<kf::Text> corpusLines() {
  std::vector<kf::Text> lines;
  for (const kf::Text& note : corpus::corpusNoteTexts()) {
    for (size_t start = 0; start < note.size();) {
      const size_t end = std::min(note.find(u'\n', start), note.size());
      if (end > start) lines.push_back(note.substr(start, end - start));
      start = end + 1;
    }
  }
  return lines;
}

// Random edits over the lines of the corpus notes, read as items of several types with several
// configurations: wherever the splice is made, it is the derivation of the edited line.
TEST(DisplayDerivationSplice, splicedEqualsDerivedForRandomEditsOverTheCorpus) {
  const std::vector<kf::Text> lines = corpusLines();
  ASSERT_FALSE(lines.empty());
  const std::vector<kf::Text> insertions = {
      u"",  u"x", u"milk tea", u" ",       u"  ",     u"^",  u"=",  u"$ k=v",
      u":", u"|", u"#",        u"*",       u"`",      u"\\", u"[",  u"]",
      u"{", u"}", u"\t",       u"e\u0301", u"\u00df", u"a",  u"42", u"\U0001F600"};
  const std::vector<std::optional<ItemType>> types = {
      std::nullopt,   ItemType::task,  ItemType::bullet, ItemType::heading,
      ItemType::code, ItemType::table, ItemType::escape, ItemType::quotation};
  auto literal = renderingSettings();
  literal.inlineFormattingDisabled = true;
  auto typographic = renderingSettings();
  typographic.smartTypography = true;
  auto footnoted = renderingSettings();
  footnoted.footnoteOrdinals = {1, 2, 3};
  const std::vector<EngineSettings> configurations = {defaultSettings(), renderingSettings(),
                                                      literal, typographic, footnoted};
  std::mt19937 random(8601);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  int splices = 0;
  for (const kf::Text& line : lines) {
    for (const EngineSettings& settings : configurations) {
      const auto type = pick(types);
      const DisplayDerivation derived = deriveDisplay(line, type, settings);
      for (int k = 0; k < 6; ++k) {
        const int64_t location =
            std::uniform_int_distribution<int64_t>(0, std::ssize(line) - 1)(random);
        const int64_t length = std::uniform_int_distribution<int64_t>(
            1, std::min<int64_t>(6, std::ssize(line) - location))(random);
        // Now and then a formatting run taken whole, as a replacement of all its text takes it.
        const kf::Range range = !derived.formattingSpans.empty() && random() % 4 == 0
                                    ? pick(derived.formattingSpans).sourceRange
                                    : kf::Range{.location = location, .length = length};
        const kf::Text insertion = pick(insertions);
        const auto spliced = splicedDerivation(derived, line, range, insertion, settings);
        if (!spliced) continue;
        ++splices;
        const kf::Text next = edited(line, range, insertion);
        SCOPED_TRACE(kf::toUtf8(line) + " -> " + kf::toUtf8(next));
        expectSameDerivation(*spliced, deriveDisplay(next, type, settings));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  // The corpus is mostly plain text: many edits are local.
  EXPECT_GT(splices, 1000);
}

// Short texts dense with everything the derivation reads, edited at random: the edits that
// would change how the text around them is read (a marker's flanking, a "[[" or "]]" joined, a
// brace text reclassified, an escape, a surrogate pair) are the common case here, and wherever
// the splice is still made it must be the derivation of the edited text.
TEST(DisplayDerivationSplice, splicedEqualsDerivedForRandomEditsOfDenseMarkup) {
  const std::vector<kf::Text> units = {
      u"a",    u"b", u" ", u"*",     u"**",      u"`",      u"[",         u"]",  u"[[",
      u"]]",   u"{", u"}", u"{= 1}", u"{$ k=v}", u"{: 5m}", u"\\",        u"=a", u"$ k=v",
      u": 5m", u"^", u"|", u"\t",    u"\n",      u"\u00a0", u"\U0001F44D"};
  const std::vector<kf::Text> insertions = {u"",      u"a", u" ",  u"ab", u"b a", u"=",
                                            u"$ k=v", u":", u"*",  u"`",  u"[",   u"]",
                                            u"{",     u"}", u"[[", u"]]", u"{=",  u"\\"};
  const std::vector<std::optional<ItemType>> types = {std::nullopt, ItemType::task, ItemType::code,
                                                      ItemType::table};
  const auto settings = renderingSettings();
  std::mt19937 random(8603);
  const auto pick = [&](const auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  int splices = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    kf::Text source;
    const int count = std::uniform_int_distribution<int>(2, 12)(random);
    for (int k = 0; k < count; ++k) source += pick(units);
    const auto type = pick(types);
    const int64_t location =
        std::uniform_int_distribution<int64_t>(0, std::ssize(source) - 1)(random);
    const int64_t length = std::uniform_int_distribution<int64_t>(
        1, std::min<int64_t>(3, std::ssize(source) - location))(random);
    const DisplayDerivation derived = deriveDisplay(source, type, settings);
    const kf::Range range = !derived.formattingSpans.empty() && random() % 4 == 0
                                ? pick(derived.formattingSpans).sourceRange
                                : kf::Range{.location = location, .length = length};
    const kf::Text insertion = pick(insertions);
    const auto spliced = splicedDerivation(derived, source, range, insertion, settings);
    if (!spliced) continue;
    ++splices;
    const kf::Text next = edited(source, range, insertion);
    SCOPED_TRACE(kf::toUtf8(source) + " -> " + kf::toUtf8(next));
    expectSameDerivation(*spliced, deriveDisplay(next, type, settings));
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(splices, 1000);
}

}  // namespace
}  // namespace kestrow::search
