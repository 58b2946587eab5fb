#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/LargeProgramSubsets.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {
namespace {

using markup::FindDirective;
using markup::ItemType;
using Memo = ResolutionDisplayMemo;

struct Item {
  ItemType type{};
  int64_t line = 0;
  std::optional<kf::Text> heading;
  std::optional<kf::Text> block;
};

// The subset of `program` that applies to `item`, one directive at a time as the engine tests it.
std::vector<uint64_t> appliedWords(const Program& program, const Item& item) {
  const std::vector<PreparedDirective>& prepared = *program.prepared;
  std::vector<uint64_t> words((prepared.size() + 63) / 64, 0);
  const auto scope = itemScope(item.type, item.line, item.heading, item.block);
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (search::FindReplaceEngine::directiveApplies(prepared[i].directive, scope)) {
      words[i / 64] |= uint64_t{1} << (i % 64);
    }
  }
  return words;
}

struct Case {
  const char* name;
  uint32_t seed;
  int directiveCount;
  // Directive lines are drawn from [0, lineSpan): with more directives than lines, many share
  // a line.
  int64_t lineSpan;
  bool headingClauses = false;
  bool blockClauses = false;
  bool types = false;
  // The directives listed from the last line up, so that positions and lines run opposite ways.
  bool descendingLines = false;
  // Items keep their names and type for this many lines at a time, as the items of a section
  // do, across directive lines that concern them or not; 0 draws them item by item.
  int64_t runLength = 0;
};

struct Fixture {
  Program program;
  std::vector<Item> items;  // in line order, most lines several times
};

Fixture fixtureOf(const Case& c) {
  // Names that some clauses reach only through case folding, and some that no clause reaches.
  const std::vector<kf::Text> names = {u"Errands 13",       u"ERRANDS", u"Straße", u"strasse",
                                       u"Hiring — week 15", u"Monday",  u"x"};
  const std::vector<kf::Text> clauses = {u"errands", u"Errands 13", u"ß", u"— week", u"x", u""};
  const std::vector<ItemType> types = {ItemType::task, ItemType::bullet, ItemType::quotation,
                                       ItemType::code, ItemType::heading};
  std::mt19937 random(c.seed);
  const auto pick = [&random](const auto& list) -> const auto& {
    return list[random() % list.size()];
  };
  std::vector<FindDirective> directives;
  for (int k = 0; k < c.directiveCount; ++k) {
    FindDirective d{.searchTerm = u"t" + kf::toUtf16(std::to_string(k % 9)),
                    .replacement = u"r",
                    .lineNumber = static_cast<int64_t>(random() % c.lineSpan)};
    if (k % 37 == 5) d.searchTerm.clear();  // never applies, whatever the item
    if (c.headingClauses && random() % 2 == 0) d.locationHeading = pick(clauses);
    if (c.blockClauses && random() % 3 == 0) d.locationBlockName = pick(clauses);
    if (c.types && random() % 4 == 0) d.targetType = pick(types);
    if (c.types && random() % 6 == 0) d.locationType = pick(types);
    directives.push_back(std::move(d));
  }
  std::stable_sort(directives.begin(), directives.end(), [&](const auto& a, const auto& b) {
    return c.descendingLines ? a.lineNumber > b.lineNumber : a.lineNumber < b.lineNumber;
  });
  Fixture fixture{.program = Program::fromDirectives(std::move(directives))};
  // Lines before, between, on and past the directive lines.
  Item run;
  for (int64_t line = -1; line <= c.lineSpan + 1; ++line) {
    const int repeats = 1 + static_cast<int>(random() % 3);
    for (int r = 0; r < repeats; ++r) {
      // A run's other items on one line take another type in the same section and block.
      const bool runGoesOn = c.runLength > 0 && line >= 0 && (line % c.runLength != 0 || r > 0);
      if (!runGoesOn) {
        run = {.type = pick(types)};
        if (random() % 4 != 0) run.heading = pick(names);
        if (random() % 2 == 0) run.block = pick(names);
      }
      Item item = run;
      item.line = line;
      if (runGoesOn && r > 0) item.type = pick(types);
      fixture.items.push_back(std::move(item));
    }
  }
  return fixture;
}

// The orders a pass may ask in: a note from the top, from the bottom, from a middle line with a
// restart at the top, and no order at all.
std::vector<std::pair<const char*, std::vector<Item>>> ordersOf(const std::vector<Item>& items,
                                                                uint32_t seed) {
  std::vector<Item> reversed(items.rbegin(), items.rend());
  const auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
  std::vector<Item> restarted(middle, items.end());
  restarted.insert(restarted.end(), items.begin(), items.end());
  std::vector<Item> shuffled = items;
  std::mt19937 random(seed);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  return {{"line order", items},
          {"reversed", std::move(reversed)},
          {"restarted", std::move(restarted)},
          {"shuffled", std::move(shuffled)}};
}

// Whatever order the items come in, each gets the subset the engine's own test gives it, and the
// memo's token for exactly that subset.
TEST(LargeProgramSubsets, everyItemGetsTheSubsetItsDirectivesApplyTo) {
  const Case cases[] = {
      {.name = "lines only", .seed = 1, .directiveCount = 130, .lineSpan = 40},
      {.name = "many directives on few lines", .seed = 2, .directiveCount = 300, .lineSpan = 12},
      {.name = "heading clauses",
       .seed = 3,
       .directiveCount = 150,
       .lineSpan = 60,
       .headingClauses = true},
      {.name = "block clauses and types",
       .seed = 4,
       .directiveCount = 200,
       .lineSpan = 50,
       .blockClauses = true,
       .types = true},
      {.name = "everything, lines against positions",
       .seed = 5,
       .directiveCount = 260,
       .lineSpan = 70,
       .headingClauses = true,
       .blockClauses = true,
       .types = true,
       .descendingLines = true},
      {.name = "sections spanning directive lines",
       .seed = 6,
       .directiveCount = 400,
       .lineSpan = 90,
       .headingClauses = true,
       .blockClauses = true,
       .types = true,
       .runLength = 15},
      {.name = "sections over lines only",
       .seed = 7,
       .directiveCount = 180,
       .lineSpan = 200,
       .runLength = 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fixture fixture = fixtureOf(c);
    ASSERT_GT(fixture.program.prepared->size(), maxPreparedDirectives);
    Memo memo(64);
    const uint64_t programToken = memo.largeProgramToken(*fixture.program.prepared);
    bool someEmpty = false;
    bool someApplied = false;
    for (const auto& [order, items] : ordersOf(fixture.items, c.seed)) {
      SCOPED_TRACE(order);
      LargeProgramSubsets subsets(fixture.program, memo);
      for (const Item& item : items) {
        SCOPED_TRACE(testing::Message() << "line " << item.line);
        const LargeProgramSubsets::Subset subset =
            subsets.subsetOf(item.type, item.line, item.heading ? &*item.heading : nullptr,
                             item.block ? &*item.block : nullptr);
        const std::vector<uint64_t> expected = appliedWords(fixture.program, item);
        EXPECT_EQ(std::vector<uint64_t>(subset.words.begin(), subset.words.end()), expected);
        const bool any =
            std::any_of(expected.begin(), expected.end(), [](uint64_t word) { return word != 0; });
        someEmpty = someEmpty || !any;
        someApplied = someApplied || any;
        // The memo interns subsets by their words: the token of the expected words is the
        // pass's only if the pass named the same subset.
        EXPECT_EQ(subset.token, any ? std::optional(memo.largeSubsetToken(programToken, expected))
                                    : std::nullopt);
      }
    }
    EXPECT_TRUE(someEmpty);
    EXPECT_TRUE(someApplied);
  }
}

// An item's words stay as they were while the pass goes on to other lines and back.
TEST(LargeProgramSubsets, wordsOfAnEarlierItemOutliveLaterItems) {
  std::vector<FindDirective> directives;
  for (int64_t k = 0; k < 140; ++k) {
    directives.push_back({.searchTerm = u"t", .replacement = u"r", .lineNumber = k});
  }
  const Program program = Program::fromDirectives(directives);
  Memo memo(8);
  LargeProgramSubsets subsets(program, memo);
  const auto first = subsets.subsetOf(ItemType::task, 5, nullptr, nullptr);
  const std::vector<uint64_t> kept(first.words.begin(), first.words.end());
  for (const int64_t line : {100, 7, 139, 0, 5}) {
    (void)subsets.subsetOf(ItemType::task, line, nullptr, nullptr);
  }
  EXPECT_EQ(std::vector<uint64_t>(first.words.begin(), first.words.end()), kept);
  EXPECT_EQ(kept, appliedWords(program, {.type = ItemType::task, .line = 5}));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
