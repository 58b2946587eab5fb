#include <cstdint>
#include <optional>
#include <random>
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

}  // namespace
}  // namespace kestrow::search
