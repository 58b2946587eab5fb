#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FindReplaceFixtures.h"
#include "core/markup/ItemType.h"
#include "core/search/DisplayDerivationCache.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindTermIndex.h"
#include "core/search/RewriteTailCache.h"
#include "platform/base/Text.h"

namespace kestrow::search {
namespace {

using FindReplaceEngine::DisplayDerivationCache;
using FindReplaceEngine::RewriteTailCache;
using markup::FindDirective;
using markup::ItemType;
using testing::defaultSettings;
using testing::filledTemplate;
using testing::findDirective;
using testing::pickFrom;
using testing::reachingBits;
using testing::wordSwapDirectives;

// The items of one long note, one after another through one tail cache as a display pass reads
// them: lines repeat from a few templates over a few words, directives stand between the items
// and replace one word by another (a few with markup, which leaves the rewrite to the display
// alone), and some are confined to a type or a section, so that equal texts meet tails that
// differ in what reaches them. Every item must show exactly what the plain engine shows it
// alone, with a cache that keeps everything, with one that starts over within a chain, and with
// one made for another directive list (which must not be read).
TEST(RewriteTailCache, itemsResolvedThroughOneCacheEqualThePlainEngine) {
  const std::vector<kf::Text> words = {u"cache", u"table", u"Merge", u"cold load", u"ß"};
  const std::vector<kf::Text> templates = {
      u"Fix the {w} race",
      u"The {w} turned out to be {w}",
      u"The *{w}* part is fine, the **{w}** part is not",
      u"Fix the {w} key {$ due=2026-05-01}",
      u"See [[{w} Note]] about the {w}",
      u"plain {w}{w} and {w}",
      // Long enough that the states of a few hundred items fill more than one block of the
      // cache's text buffer.
      u"long {w} " + kf::Text(600, u'x') + u" {w}",
  };
  const std::vector<kf::Text> otherReplacements = {u"",          u"**merge**", u"*table",
                                                   u"[[cache]]", u"{= 1}",     u"ca che"};
  const std::vector<std::optional<ItemType>> types = {ItemType::task, ItemType::bullet,
                                                      ItemType::escape, std::nullopt};
  const std::vector<kf::Text> headings = {u"Errands 1", u"Errands 13", u"Garden"};
  enum class Cache { keepsAll, startsOver, madeForOtherDirectives };
  struct Case {
    unsigned seed;
    Cache cache;
  };
  const std::vector<Case> cases = {{.seed = 9101, .cache = Cache::keepsAll},
                                   {.seed = 9102, .cache = Cache::keepsAll},
                                   {.seed = 9103, .cache = Cache::startsOver},
                                   {.seed = 9104, .cache = Cache::madeForOtherDirectives}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    std::mt19937 random(c.seed);
    const auto pick = [&](const auto& list) { return pickFrom(random, list); };
    auto settings = defaultSettings();
    settings.inlineFormattingDisabled = c.seed % 2 == 0;
    // Directives on lines 1000 to 1099, items on lines 0 to 1199: an item reaches the
    // directives below it, and none reaches the last hundred items.
    const std::vector<FindDirective> directives =
        wordSwapDirectives(random, 100, words, otherReplacements, headings);
    const FindTermIndex index = FindTermIndex::ofDirectives(directives);
    const std::vector<FindDirective> otherDirectives = directives;
    DisplayDerivationCache derivations(settings);
    RewriteTailCache tails(c.cache == Cache::madeForOtherDirectives ? otherDirectives : directives,
                           settings, c.cache == Cache::startsOver ? 3 : 65536);
    for (int item = 0; item < 400; ++item) {
      const kf::Text source = filledTemplate(random, templates, words);
      const FindReplaceEngine::ItemScope scope{
          .itemType = pick(types),
          .lineNumber = std::uniform_int_distribution<int64_t>(0, 1199)(random),
          .sectionHeading = pick(headings)};
      const std::vector<uint64_t> reaching = reachingBits(directives, scope);
      const auto plain = FindReplaceEngine::resolveItem(source, scope, directives, settings);
      const std::optional<kf::Text> shown =
          plain.matchedDirectiveLines.empty() ? std::nullopt : std::optional(plain.displayText);
      ASSERT_EQ(FindReplaceEngine::resolveItemDisplay(source, scope, directives, settings, index,
                                                      reaching, &derivations, &tails),
                shown)
          << "item " << item << " on line " << scope.lineNumber << ": " << kf::toUtf8(source);
    }
    if (c.cache == Cache::keepsAll) {
      EXPECT_GT(tails.hits(), 0U) << "equal states met again are answered";
    }
    if (c.cache == Cache::madeForOtherDirectives) {
      EXPECT_EQ(tails.size(), 0U);
      EXPECT_EQ(tails.hits(), 0U);
    }
  }
}

// A text longer than a block of the cache's buffer is resolved as any other, without being kept,
// however often it is met.
TEST(RewriteTailCache, resolvesATextTooLongToKeep) {
  const auto settings = defaultSettings();
  const std::vector<FindDirective> directives = {findDirective(u"cache", 10, u"table"),
                                                 findDirective(u"TABLE", 11, u"merge")};
  const FindTermIndex index = FindTermIndex::ofDirectives(directives);
  const std::vector<uint64_t> reaching = {0b11};
  const FindReplaceEngine::ItemScope scope{.itemType = ItemType::task, .lineNumber = 0};
  const kf::Text longest = u"cache " + kf::Text(65600, u'y') + u" table";
  const kf::Text shown = u"merge " + kf::Text(65600, u'y') + u" merge";
  RewriteTailCache tails(directives, settings);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(::testing::Message() << "pass " << pass);
    EXPECT_EQ(FindReplaceEngine::resolveItemDisplay(longest, scope, directives, settings, index,
                                                    reaching, nullptr, &tails),
              shown);
  }
  EXPECT_EQ(tails.hits(), 0U);
}

// A tail is named by what the rest of the resolution reads: two items get one number at a
// position exactly when their types, their kinds of text and their reaching bits from the
// position on are equal, whatever the bits below it.
TEST(RewriteTailCache, namesATailByTheBitsFromItsPositionOn) {
  const auto settings = defaultSettings();
  const std::vector<FindDirective> directives;
  const std::vector<uint64_t> bits = {0x00F0'0000'0000'0F0F, 0x8000'0000'0000'1234, 0x1};
  const auto flipped = [&](std::size_t word, uint64_t mask) {
    std::vector<uint64_t> changed = bits;
    changed[word] ^= mask;
    return changed;
  };
  struct Item {
    std::optional<ItemType> type = ItemType::task;
    bool displayOnly = false;
    std::vector<uint64_t> reaching;
  };
  struct Case {
    const char* name;
    uint32_t position;
    Item other;
    bool shared;
  };
  const std::vector<Case> cases = {
      {"equal", 70, {.reaching = bits}, true},
      {"a bit below the position in its word", 70, {.reaching = flipped(1, 1ULL << 5)}, true},
      {"the words below the position's word", 70, {.reaching = flipped(0, ~0ULL)}, true},
      {"the position's own bit", 70, {.reaching = flipped(1, 1ULL << 6)}, false},
      {"a bit above the position in its word", 70, {.reaching = flipped(1, 1ULL << 40)}, false},
      {"a word above the position's word", 70, {.reaching = flipped(2, 1ULL << 3)}, false},
      {"the type", 70, {.type = ItemType::bullet, .reaching = bits}, false},
      {"no type", 70, {.type = std::nullopt, .reaching = bits}, false},
      {"the kind of text", 70, {.displayOnly = true, .reaching = bits}, false},
      {"the first bit", 0, {.reaching = flipped(0, 1)}, false},
      {"the last bit of a word", 63, {.reaching = flipped(0, 1ULL << 63)}, false},
      {"the bit below a word's last", 63, {.reaching = flipped(0, 1ULL << 62)}, true},
      {"the first bit of a word", 128, {.reaching = flipped(2, 1)}, false},
      {"the word below the last", 128, {.reaching = flipped(1, ~0ULL)}, true},
      {"every bit, past the last word", 192, {.reaching = {~0ULL, 0, ~0ULL}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteTailCache tails(directives, settings);
    tails.startItem(ItemType::task, bits);
    const uint32_t first = tails.tail(c.position, false);
    tails.startItem(c.other.type, c.other.reaching);
    EXPECT_EQ(tails.tail(c.position, c.other.displayOnly) == first, c.shared);
  }
}

// The words above a position are read once an item, from the last word down as the positions
// asked for need them: an item asking for a low position after a high one, or a later item
// asking in another order, names each tail as an item asking for it alone would.
TEST(RewriteTailCache, namesATailAloneOrAfterOthers) {
  const auto settings = defaultSettings();
  const std::vector<FindDirective> directives;
  const std::vector<uint64_t> bits = {0x0F0F, 0x1234, 0x8001, 0x77};
  // Equal to `bits` from word 2 on only.
  const std::vector<uint64_t> other = {0x0F0F, 0x4321, 0x8001, 0x77};
  const std::vector<std::vector<uint32_t>> orders = {{3, 200, 70, 130}, {200, 130, 70, 3}};
  for (const std::vector<uint32_t>& order : orders) {
    SCOPED_TRACE(::testing::Message() << "first asked " << order.front());
    RewriteTailCache tails(directives, settings);
    std::vector<uint32_t> alone;
    for (const uint32_t position : order) {
      tails.startItem(ItemType::task, bits);
      alone.push_back(tails.tail(position, false));
    }
    tails.startItem(ItemType::task, bits);
    for (std::size_t k = 0; k < order.size(); ++k) {
      EXPECT_EQ(tails.tail(order[k], false), alone[k]) << "position " << order[k];
    }
    tails.startItem(ItemType::task, other);
    for (std::size_t k = 0; k < order.size(); ++k) {
      EXPECT_EQ(tails.tail(order[k], false) == alone[k], order[k] >= 128)
          << "position " << order[k];
    }
  }
}

// Every state an item passed through is answered with the ending the item finished with, after
// the table grew many times over, and a state that differs in its text or its tail is not.
TEST(RewriteTailCache, answersTheStatesItFinishedAndNoOthers) {
  const auto settings = defaultSettings();
  const std::vector<FindDirective> directives;
  const std::vector<uint64_t> reaching = {~0ULL};
  RewriteTailCache tails(directives, settings);
  const auto textOf = [](int item, int step) {
    return kf::toUtf16("item " + std::to_string(item) + " step " + std::to_string(step));
  };
  constexpr int items = 300;
  constexpr int steps = 3;
  std::vector<uint32_t> endings;
  for (int item = 0; item < items; ++item) {
    tails.startItem(ItemType::task, reaching);
    for (int step = 0; step < steps; ++step) {
      const uint32_t tail = tails.tail(uint32_t(step), false);
      ASSERT_EQ(tails.findOrRemember(textOf(item, step), tail), std::nullopt);
    }
    const std::optional<uint32_t> ending = tails.addEnding(u"shown " + textOf(item, steps));
    ASSERT_TRUE(ending.has_value());
    tails.finish(*ending);
    endings.push_back(*ending);
  }
  EXPECT_EQ(tails.size(), std::size_t(items * steps));
  for (int item = 0; item < items; ++item) {
    SCOPED_TRACE(::testing::Message() << "item " << item);
    tails.startItem(ItemType::task, reaching);
    for (int step = 0; step < steps; ++step) {
      const uint32_t tail = tails.tail(uint32_t(step), false);
      const std::optional<uint32_t> ending = tails.findOrRemember(textOf(item, step), tail);
      ASSERT_EQ(ending, endings[std::size_t(item)]) << "step " << step;
      EXPECT_EQ(tails.ending(*ending), u"shown " + textOf(item, steps));
      EXPECT_EQ(tails.findOrRemember(textOf(item, step), tails.tail(uint32_t(step), true)),
                std::nullopt);
      EXPECT_EQ(tails.findOrRemember(textOf(item, step), tails.tail(uint32_t(step + 1), false)),
                std::nullopt);
      EXPECT_EQ(tails.findOrRemember(textOf(item, step) + u"!", tail), std::nullopt);
      EXPECT_EQ(tails.findOrRemember(textOf(item, step).substr(1), tail), std::nullopt);
    }
  }
  EXPECT_EQ(tails.hits(), std::size_t(items * steps));
}

// States whose records end at, or just short of, the end of a block of the cache's buffer, and
// states too long for a block, each remembered by one item: every state kept is answered with its
// own ending after the buffer moved on to later blocks, and the one too long is not kept at all.
TEST(RewriteTailCache, answersStatesKeptAroundTheEndsOfItsBlocks) {
  const auto settings = defaultSettings();
  const std::vector<FindDirective> directives;
  const std::vector<uint64_t> reaching = {~0ULL};
  struct State {
    std::size_t length;
    bool kept;
  };
  // 65,536 units a block: the first three records fill one to about its end, the next one
  // starts another, which the longest text a block holds then leaves for a block of its own.
  const std::vector<State> states = {
      {.length = 40000, .kept = true},  {.length = 25000, .kept = true},
      {.length = 500, .kept = true},    {.length = 600, .kept = true},
      {.length = 65530, .kept = true},  {.length = 1, .kept = true},
      {.length = 65536, .kept = false}, {.length = 0, .kept = true},
  };
  const auto textOf = [](std::size_t item, std::size_t length) {
    return kf::Text(length, char16_t(u'a' + item));
  };
  RewriteTailCache tails(directives, settings);
  std::vector<uint32_t> endings;
  for (std::size_t item = 0; item < states.size(); ++item) {
    tails.startItem(ItemType::task, reaching);
    ASSERT_EQ(tails.findOrRemember(textOf(item, states[item].length), tails.tail(0, false)),
              std::nullopt);
    const std::optional<uint32_t> ending = tails.addEnding(textOf(item, item + 1));
    ASSERT_TRUE(ending.has_value());
    tails.finish(*ending);
    endings.push_back(*ending);
  }
  for (std::size_t item = 0; item < states.size(); ++item) {
    SCOPED_TRACE(::testing::Message() << "a text of " << states[item].length << " units");
    tails.startItem(ItemType::task, reaching);
    const std::optional<uint32_t> ending =
        tails.findOrRemember(textOf(item, states[item].length), tails.tail(0, false));
    EXPECT_EQ(ending, states[item].kept ? std::optional(endings[item]) : std::nullopt);
    if (ending) {
      EXPECT_EQ(tails.ending(*ending), textOf(item, item + 1));
    }
  }
}

}  // namespace
}  // namespace kestrow::search
