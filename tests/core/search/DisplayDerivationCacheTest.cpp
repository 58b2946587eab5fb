#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "FindReplaceFixtures.h"
#include "core/markup/ItemType.h"
#include "core/search/DisplayDerivation.h"
#include "core/search/DisplayDerivationCache.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindTermIndex.h"
#include "platform/base/Text.h"

namespace kestrow::search {
namespace {

using FindReplaceEngine::DisplayDerivationCache;
using markup::FindDirective;
using markup::ItemType;
using testing::defaultSettings;
using testing::filledTemplate;
using testing::pickFrom;
using testing::reachingBits;
using testing::wordSwapDirectives;

// Each source asked twice in turn, so that the second answer comes from the cache; the same
// source under two types must not share a derivation (an escape item shows its markers, a code
// line shows links as written).
TEST(DisplayDerivationCache, answersAsDerivingAnewForEveryTypeOfTheSameSource) {
  struct Case {
    const char* name;
    kf::Text source;
    std::optional<ItemType> type;
  };
  const std::vector<Case> cases = {
      {"formatting runs", u"the **milk** and *tea*", ItemType::task},
      {"the same text escaped", u"the **milk** and *tea*", ItemType::escape},
      {"a link and metadata", u"see [[Milk Note]] {$ remind=-1h}", ItemType::task},
      {"the same text as code", u"see [[Milk Note]] {$ remind=-1h}", ItemType::code},
      {"a table with math", u"{= 2+3} | *x*", ItemType::table},
      {"untyped", u"see [[Milk Note]] {$ remind=-1h}", std::nullopt},
      {"empty", u"", ItemType::bullet},
  };
  const auto settings = defaultSettings();
  DisplayDerivationCache cache(settings);
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", pass " << pass);
      const auto derived = cache.derive(c.source, c.type);
      ASSERT_NE(derived, nullptr);
      EXPECT_EQ(*derived, FindReplaceEngine::deriveDisplay(c.source, c.type, settings));
    }
  }
  EXPECT_EQ(cache.size(), cases.size());
}

TEST(DisplayDerivationCache, startsOverPastItsCapacityAndKeepsGivenDerivations) {
  const auto settings = defaultSettings();
  DisplayDerivationCache cache(settings, 2);
  const auto first = cache.derive(u"*a*", ItemType::task);
  const auto second = cache.derive(u"*b*", ItemType::task);
  EXPECT_EQ(cache.size(), 2U);
  EXPECT_EQ(cache.derive(u"*a*", ItemType::task), first) << "a kept derivation is shared";
  // Full: the source met again stays, the other one makes room.
  const auto third = cache.derive(u"*c*", ItemType::task);
  EXPECT_EQ(cache.size(), 2U);
  EXPECT_EQ(cache.derive(u"*a*", ItemType::task), first) << "met again, so kept";
  EXPECT_EQ(cache.derive(u"*c*", ItemType::task), third);
  // Full of sources met again since room was made: it starts over.
  const auto fourth = cache.derive(u"*d*", ItemType::task);
  EXPECT_EQ(cache.size(), 1U);
  EXPECT_EQ(cache.derive(u"*d*", ItemType::task), fourth);
  // What was handed out before the cache dropped it stays whole.
  EXPECT_EQ(*first, FindReplaceEngine::deriveDisplay(u"*a*", ItemType::task, settings));
  EXPECT_EQ(*second, FindReplaceEngine::deriveDisplay(u"*b*", ItemType::task, settings));
  EXPECT_EQ(*third, FindReplaceEngine::deriveDisplay(u"*c*", ItemType::task, settings));
  EXPECT_EQ(*fourth, FindReplaceEngine::deriveDisplay(u"*d*", ItemType::task, settings));

  DisplayDerivationCache keepsNothing(settings, 0);
  EXPECT_EQ(*keepsNothing.derive(u"*a*", ItemType::task), *first);
  EXPECT_EQ(keepsNothing.size(), 0U);
}

// Many items of one note resolved through one cache, as a display pass does: formatted items
// (runs, metadata, links, math) from a few templates over a small set of words, each rewritten
// by a long chain of directives that replace one word by another, so that items pass through
// each other's sources and the cache answers most derivations. Every item must resolve exactly
// as the plain engine resolves it alone, with a cache large enough to keep everything and with
// one so small that it starts over within an item's chain, and read whole or for its display.
TEST(DisplayDerivationCache, itemsResolvedThroughOneCacheEqualThePlainEngine) {
  const std::vector<kf::Text> words = {u"cache", u"table", u"merge", u"Timer", u"cold load"};
  const std::vector<kf::Text> templates = {
      u"The *{w}* part is fine, the **{w}** part is not",
      u"Fix the {w} race {$ repeat=every 2 weeks}",
      u"Use `{w}` for the quick check",
      u"See [[{w} Note]] about the {w}",
      u"{= 2+3} the {w} | ***{w}***",
      u"plain {w} and {w}",
  };
  const std::vector<kf::Text> otherReplacements = {u"",          u"**merge**", u"*table",
                                                   u"[[cache]]", u"{= 1}",     u"ca che"};
  const std::vector<std::optional<ItemType>> types = {ItemType::task,   ItemType::bullet,
                                                      ItemType::escape, ItemType::code,
                                                      ItemType::table,  std::nullopt};
  struct Case {
    unsigned seed;
    std::size_t capacity;
  };
  const std::vector<Case> cases = {{.seed = 8101, .capacity = 8192},
                                   {.seed = 8102, .capacity = 8192},
                                   {.seed = 8103, .capacity = 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed << ", capacity " << c.capacity);
    std::mt19937 random(c.seed);
    const auto pick = [&](const auto& list) { return pickFrom(random, list); };
    auto settings = defaultSettings();
    settings.inlineFormattingDisabled = c.seed % 2 == 0;
    const std::vector<FindDirective> directives =
        wordSwapDirectives(random, 120, words, otherReplacements);
    const FindTermIndex index = FindTermIndex::ofDirectives(directives);
    FindReplaceEngine::DisplayDerivationCache cache(settings, c.capacity);
    for (int item = 0; item < 150; ++item) {
      const kf::Text source = filledTemplate(random, templates, words);
      const FindReplaceEngine::ItemScope scope{.itemType = pick(types), .lineNumber = item};
      const std::vector<uint64_t> reaching = reachingBits(directives, scope);
      const auto plain = FindReplaceEngine::resolveItem(source, scope, directives, settings);
      ASSERT_EQ(FindReplaceEngine::resolveItem(source, scope, directives, settings, index, reaching,
                                               &cache),
                plain)
          << "item " << item << ": " << kf::toUtf8(source);
      // Read for its display alone, as a display pass reads it.
      const std::optional<kf::Text> shown =
          plain.matchedDirectiveLines.empty() ? std::nullopt : std::optional(plain.displayText);
      ASSERT_EQ(FindReplaceEngine::resolveItemDisplay(source, scope, directives, settings, index,
                                                      reaching, &cache),
                shown)
          << "item " << item << ": " << kf::toUtf8(source);
    }
    if (c.capacity > 150) {
      EXPECT_GT(cache.size(), 0U);
    }
  }
}

}  // namespace
}  // namespace kestrow::search
