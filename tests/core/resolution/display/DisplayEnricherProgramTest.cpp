/*
 * Checks how a list of find directives becomes a prepared program, and how a program tells which
 * of its directives apply to an item. Each directive is reduced to two hash words; the directives
 * that reach an item are recorded as a bit mask over their positions, with a fingerprint made for
 * that subset. The tests pin the hashed byte layout, then the moving of directive lines in place,
 * then the mask and fingerprint, and last the exact comparison of a recorded subset with a mask.
 * Many tests share numbered lists in which a bullet is reached just by the directives left open to
 * every type.
 */
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/incremental/FingerprintMixer.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Fnv1a.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {
namespace {

using markup::FindDirective;
using markup::ItemType;
using search::FindReplaceEngine::ItemScope;

// Leaves the target type and location unset, so such a directive applies to items of any type and
// section above its line.
FindDirective replacing(kf::Text term, int64_t line) {
  return {.searchTerm = std::move(term), .replacement = u"x", .lineNumber = line};
}

// `count` directives on line 1000, each for tasks except those listed, which admit every type.
std::vector<FindDirective> numbered(std::size_t count, std::vector<std::size_t> open = {}) {
  std::vector<FindDirective> directives;
  for (std::size_t i = 0; i < count; ++i) {
    // The terms t0, t1 and so on make every directive distinct, so an equality check notices a
    // swapped position.
    FindDirective directive = replacing(u"t" + kf::toUtf16(std::to_string(i)), 1000);
    if (std::find(open.begin(), open.end(), i) == open.end()) directive.targetType = ItemType::task;
    directives.push_back(std::move(directive));
  }
  return directives;
}

// Returns the prepared list by value, so it outlives the temporary program. It dereferences
// without a check and so relies on preparation having succeeded.
std::vector<PreparedDirective> prepared(std::vector<FindDirective> directives) {
  return *Program::fromDirectives(std::move(directives)).prepared;
}

TEST(FingerprintMixer, firstLaneIsFnv1aOverTheSameBytes) {
  FingerprintMixer mixer(kf::fnv1a64OffsetBasis, 0);
  // Feeding single bytes must give the same value as hashing the text in one call, so the lane may
  // not mix in anything of its own between bytes.
  for (char c : std::string_view("find me")) mixer.mixByte(static_cast<uint8_t>(c));
  EXPECT_EQ(mixer.first(), kf::fnv1a64("find me"));
}

TEST(Program, preparesEveryDirective) {
  struct Case {
    std::size_t count;
    bool isPrepared;
  };
  // A mask holds 128 positions in two 64-bit words, so 128 and 129 stand on either side of that
  // limit. A program past it is still prepared; it is the applied fingerprint that is refused
  // there.
  for (const Case c : {Case{0, true}, Case{1, true}, Case{128, true}, Case{129, true}}) {
    SCOPED_TRACE(c.count);
    const std::vector<FindDirective> directives = numbered(c.count);
    const Program program = Program::fromDirectives(directives);
    EXPECT_EQ(program.directives, directives);
    ASSERT_EQ(program.prepared.has_value(), c.isPrepared);
    if (!program.prepared) continue;
    // Asserted rather than expected, because the loop below indexes the prepared list by the
    // requested count.
    ASSERT_EQ(program.prepared->size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i)
      EXPECT_EQ((*program.prepared)[i].directive, directives[i]);
  }
}

// Recomputes the first word of a directive from the byte layout with the plain FNV-1a helper.
TEST(Program, directiveWordFollowsTheFixedByteLayout) {
  // The accented letter is one UTF-16 unit but two UTF-8 bytes, so the length mixed for this term
  // is 5, not 4.
  const FindDirective directive{.searchTerm = u"caf\u00e9",
                                .replacement = std::nullopt,
                                .targetType = ItemType::footnoteDefinition,
                                .lineNumber = 258,
                                .locationHeading = u"Trip"};
  // The starting value and the multiplier at the end are written out here instead of being read
  // from the program, so a change to either makes this test fail.
  kf::Fnv1a64 lane(0xaf641e4c86025cb2ULL);
  const auto text = [&](std::string_view utf8) {
    // A present text is a byte 1, its length as eight bytes with the lowest first, then its UTF-8
    // bytes. Length 5 is mixed as 05 followed by seven zero bytes.
    lane.updateByte(1);
    const auto size = static_cast<uint64_t>(utf8.size());
    for (int i = 0; i < 8; ++i) lane.updateByte(static_cast<uint8_t>(size >> (8 * i)));
    lane.update(utf8);
  };
  text("caf\xc3\xa9");
  // An absent field is this single byte with no length after it, which keeps it distinct from an
  // empty text: that is a 1 and eight zero bytes.
  lane.updateByte(0);  // no replacement
  text("footnote-definition");
  text("Trip");        // the line (258) is not mixed
  lane.updateByte(0);  // no block name
  lane.updateByte(0);  // no location type
  // The lane value is finished by flipping its lowest bit and multiplying, with the product
  // wrapping at 64 bits.
  EXPECT_EQ(prepared({directive})[0].first, (lane.value() ^ 1U) * 0x1efac7090aef4a21ULL);
}

// The line decides which items a directive reaches, not what it makes of them, so it is left out
// like the clause flag: a directive moved by a paste keeps its words.
TEST(Program, directiveWordsChangeWithEveryFieldButTheClauseFlagAndTheLine) {
  const FindDirective base{.searchTerm = u"milk",
                           .replacement = u"oat milk",
                           .targetType = ItemType::task,
                           .lineNumber = 7,
                           .locationHeading = u"Shop"};
  struct Case {
    const char* name;
    FindDirective changed;
    bool sameWords;
  };
  // Each case edits its own copy of the base, so exactly the named change separates it from the
  // reference.
  const auto with = [&](auto edit) {
    FindDirective directive = base;
    edit(directive);
    return directive;
  };
  const Case cases[] = {
      {"clause flag", with([](auto& d) { d.hasLocationClause = !d.hasLocationClause; }), true},
      {"term", with([](auto& d) { d.searchTerm = u"mill"; }), false},
      {"no replacement", with([](auto& d) { d.replacement.reset(); }), false},
      {"empty replacement", with([](auto& d) { d.replacement = u""; }), false},
      {"no target type", with([](auto& d) { d.targetType.reset(); }), false},
      {"line", with([](auto& d) { d.lineNumber = 8; }), true},
      {"heading as block name", with([](auto& d) {
         // The text stays "Shop" and only moves to the neighbouring field, so the words must
         // depend on which field holds it.
         d.locationHeading.reset();
         d.locationBlockName = u"Shop";
       }),
       false},
      {"location type", with([](auto& d) { d.locationType = ItemType::task; }), false},
      // Lengths are mixed, so text cannot move between neighbouring fields.
      {"term and replacement split elsewhere", with([](auto& d) {
         // Both versions join to "milkoat milk". The lengths 4 and 8 become 5 and 7, and that
         // alone separates them.
         d.searchTerm = u"milko";
         d.replacement = u"at milk";
       }),
       false},
  };
  const PreparedDirective reference = prepared({base})[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedDirective other = prepared({c.changed})[0];
    // Both words are checked on their own, so a field mixed into one lane but forgotten in the
    // other is caught.
    EXPECT_EQ(other.first == reference.first, c.sameWords);
    EXPECT_EQ(other.second == reference.second, c.sameWords);
  }
}

// A program whose lines moved in place is the program made afresh from the moved directives:
// the same directives, words and large layout, its term index kept. Directives on lines 10,
// 20, ... with clauses on some, short and past the mask width (which has a layout).
TEST(Program, movedLinesMatchAProgramMadeFromTheMovedDirectives) {
  // Every third directive gets a heading clause and every fifth a block clause, so positions 0 and
  // 15 carry both. The remainder by 7 repeats names: positions 0 and 21 both say "Part 0", which
  // puts several members into one clause group in the long lists.
  const auto spaced = [](std::size_t count) {
    std::vector<FindDirective> directives = numbered(count, {1, 4});
    for (std::size_t i = 0; i < count; ++i) {
      directives[i].lineNumber = static_cast<int64_t>(10 * (i + 1));
      if (i % 3 == 0) directives[i].locationHeading = u"Part " + kf::toUtf16(std::to_string(i % 7));
      if (i % 5 == 0) directives[i].locationBlockName = u"box";
    }
    return directives;
  };
  struct Case {
    std::size_t count;
    int64_t firstMoved;
    int64_t delta;
  };
  // The cases cover moving some lines, all lines and none (31 lies past the last line, 30). With
  // 20 and -9 the boundary line itself moves, turning 10, 20, 30 into 10, 11, 21. In no case does
  // a moved directive reach or pass an unmoved one, so the order by line is kept.
  const Case cases[] = {
      {.count = 3, .firstMoved = 15, .delta = 1},     {.count = 3, .firstMoved = 15, .delta = -4},
      {.count = 3, .firstMoved = 0, .delta = 7},      {.count = 3, .firstMoved = 31, .delta = 2},
      {.count = 3, .firstMoved = 20, .delta = -9},    {.count = 140, .firstMoved = 705, .delta = 3},
      {.count = 140, .firstMoved = 705, .delta = -5}, {.count = 140, .firstMoved = 1, .delta = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.count << " directives, from " << c.firstMoved << " by " << c.delta);
    Program program = Program::fromDirectives(spaced(c.count));
    // Taken before the move, for comparison afterwards: terms do not change with lines, so there
    // is no reason for the index to change.
    const auto termIndex = program.termIndex;
    program.moveLines(c.firstMoved, c.delta);

    std::vector<FindDirective> moved = spaced(c.count);
    for (FindDirective& directive : moved) {
      // The first moved line is included, matching the boundary that the program has to use.
      if (directive.lineNumber >= c.firstMoved) directive.lineNumber += c.delta;
    }
    const Program fresh = Program::fromDirectives(moved);
    EXPECT_EQ(program, fresh);
    EXPECT_EQ(program.termIndex, termIndex);
    // Both programs must agree on having a layout before either pointer is followed. The short
    // lists have none and end their case here.
    ASSERT_EQ(program.largeLayout != nullptr, fresh.largeLayout != nullptr);
    if (!fresh.largeLayout) continue;
    const LargeProgramLayout& layout = *program.largeLayout;
    const LargeProgramLayout& freshLayout = *fresh.largeLayout;
    EXPECT_EQ(layout.sortedDirectiveLines, freshLayout.sortedDirectiveLines);
    EXPECT_EQ(layout.positionsByLine, freshLayout.positionsByLine);
    EXPECT_EQ(layout.readsSectionHeading, freshLayout.readsSectionHeading);
    EXPECT_EQ(layout.readsBlockName, freshLayout.readsBlockName);
    // Pointers let one loop check both kinds of clause groups without copying them.
    for (const auto& [mine, theirs] :
         {std::pair{&layout.headingClauses, &freshLayout.headingClauses},
          std::pair{&layout.blockClauses, &freshLayout.blockClauses}}) {
      EXPECT_EQ(mine->unclaused, theirs->unclaused);
      // The sizes must match before the groups are indexed side by side.
      ASSERT_EQ(mine->groups.size(), theirs->groups.size());
      for (std::size_t g = 0; g < mine->groups.size(); ++g) {
        EXPECT_EQ(mine->groups[g].clause, theirs->groups[g].clause);
        EXPECT_EQ(mine->groups[g].members, theirs->groups[g].members);
      }
    }
  }
}

// A copy made before the move keeps its lines: the layout is shared between copies.
TEST(Program, movingLinesLeavesAnEarlierCopyAlone) {
  // 130 directives are past the mask width, so a layout exists and can be read below. Giving
  // directive i line i makes each expected line equal to its position.
  std::vector<FindDirective> directives = numbered(130);
  for (std::size_t i = 0; i < directives.size(); ++i) {
    directives[i].lineNumber = static_cast<int64_t>(i);
  }
  Program program = Program::fromDirectives(directives);
  const Program before = program;
  program.moveLines(50, 2);
  EXPECT_EQ(before, Program::fromDirectives(directives));
  EXPECT_EQ(before.largeLayout->sortedDirectiveLines[60], 60);
  EXPECT_EQ(program.largeLayout->sortedDirectiveLines[60], 62);
}

TEST(Program, appliedFingerprintIsSharedByItemsUnderTheSameSubset) {
  const std::vector<PreparedDirective> program = prepared({
      {.searchTerm = u"a", .replacement = u"b", .lineNumber = 10},
      {.searchTerm = u"c", .replacement = u"d", .targetType = ItemType::task, .lineNumber = 20},
      {.searchTerm = u"e", .replacement = u"f", .lineNumber = 30, .locationHeading = u"shop"},
      {.searchTerm = u"", .replacement = u"g", .lineNumber = 40},  // an empty term applies nowhere
  });
  const auto selection = [&](ItemScope item) { return Program::appliedFingerprint(program, item); };
  const auto taskInShop =
      selection({.itemType = ItemType::task, .lineNumber = 1, .sectionHeading = u"Shopping"});
  const auto otherTaskInShop =
      selection({.itemType = ItemType::task, .lineNumber = 5, .sectionHeading = u"SHOP"});
  const auto bulletInShop =
      selection({.itemType = ItemType::bullet, .lineNumber = 1, .sectionHeading = u"Shopping"});
  const auto taskElsewhere = selection({.itemType = ItemType::task, .lineNumber = 1});
  const auto taskBetween = selection({.itemType = ItemType::task, .lineNumber = 15});

  // All five must hold a value before they are dereferenced below.
  ASSERT_TRUE(taskInShop && otherTaskInShop && bulletInShop && taskElsewhere && taskBetween);
  EXPECT_EQ(taskInShop->mask, (AppliedMask{.first = 0b111, .second = 0, .count = 3}));
  // Another line and "SHOP" as heading still select the same three directives, so mask and
  // fingerprint must both be equal: the item itself plays no part in them.
  EXPECT_EQ(*otherTaskInShop, *taskInShop);
  EXPECT_EQ(bulletInShop->mask, (AppliedMask{.first = 0b101, .second = 0, .count = 2}));
  EXPECT_EQ(taskElsewhere->mask, (AppliedMask{.first = 0b011, .second = 0, .count = 2}));
  EXPECT_EQ(taskBetween->mask, (AppliedMask{.first = 0b010, .second = 0, .count = 1}));
  // Different subsets, even of the same size, get different fingerprints.
  const AppliedSelection selections[] = {*taskInShop, *bulletInShop, *taskElsewhere, *taskBetween};
  // Goes through each pair once. The bullet and the task elsewhere both select two directives, so
  // their fingerprints have to differ by more than the count.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(selections[i].fingerprint.count, selections[i].mask.count);
    for (std::size_t j = i + 1; j < 4; ++j) {
      SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
      EXPECT_NE(selections[i].fingerprint.first, selections[j].fingerprint.first);
      EXPECT_NE(selections[i].fingerprint.second, selections[j].fingerprint.second);
    }
  }
  // Below no directive's line (or only under the empty term): no subset at all.
  EXPECT_EQ(selection({.itemType = ItemType::task, .lineNumber = 35}), std::nullopt);
  EXPECT_EQ(selection({.itemType = ItemType::task, .lineNumber = 50}), std::nullopt);
}

// Position p is bit p of the first word up to 63, and bit p - 64 of the second word from there on,
// so 127 lands on bit 63 of the second.
TEST(Program, maskSpreadsPositionsOverTwoWords) {
  struct Case {
    const char* name;
    std::vector<std::size_t> applying;
    AppliedMask mask;
  };
  const Case cases[] = {
      {"index 64 is bit 0 of the second word", {64}, {.first = 0, .second = 1, .count = 1}},
      {"index 63 is the top bit of the first word", {63}, {.first = 1ULL << 63, .count = 1}},
      {"both ends", {0, 127}, {.first = 1, .second = 1ULL << 63, .count = 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list has exactly 128 directives, the most a mask can hold, and the bullet used below is
    // reached just by the positions under test.
    const std::vector<PreparedDirective> program = prepared(numbered(128, c.applying));
    const auto selection =
        Program::appliedFingerprint(program, {.itemType = ItemType::bullet, .lineNumber = 1});
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->mask, c.mask);
    EXPECT_EQ(selection->fingerprint.count, c.mask.count);
  }
}

TEST(Program, noAppliedFingerprintPastTheMaskWidth) {
  // A caller that prepared a longer list by hand: its positions past 127 cannot be masked.
  std::vector<PreparedDirective> program = prepared(numbered(128, {0}));
  // The copied directive is open to every type and so reaches the bullet from position 128, for
  // which a mask has no bit. The whole selection is refused instead of leaving that directive out.
  program.push_back(program.front());
  EXPECT_EQ(Program::appliedFingerprint(program, {.itemType = ItemType::bullet, .lineNumber = 1}),
            std::nullopt);
}

// A fingerprint is a hash, so equality of two does not prove equal subsets. This comparison walks
// the actual directives against the mask, in program order, and the cases also feed it masks whose
// count and bits disagree.
TEST(Program, appliedDirectivesMatchVerifiesTheExactSubsetInOrder) {
  const std::vector<FindDirective> directives = numbered(70);
  const std::vector<PreparedDirective> program = prepared(directives);
  // Bit 1 of the second word stands for position 64 + 1 = 65.
  const AppliedMask zeroAndSixtyFive{.first = 1, .second = 2, .count = 2};
  struct Case {
    const char* name;
    std::vector<FindDirective> record;
    AppliedMask mask;
    // A span that refers to the program above without owning it, so the program must outlive the
    // cases.
    std::span<const PreparedDirective> prepared;
    bool matches;
  };
  // In the last case bit 20 of the second word means position 84, while the program has 70
  // directives. Two records and a count of 2 agree with the mask there, so the position itself has
  // to be checked.
  const Case cases[] = {
      {"the masked subset", {directives[0], directives[65]}, zeroAndSixtyFive, program, true},
      {"same subset, other order",
       {directives[65], directives[0]},
       zeroAndSixtyFive,
       program,
       false},
      {"another subset of the same size",
       {directives[0], directives[64]},
       zeroAndSixtyFive,
       program,
       false},
      {"the masked subset on other lines",
       [&] {
         // Lines are not part of a directive's words, so a record taken before a move must still
         // match afterwards.
         std::vector<FindDirective> moved = {directives[0], directives[65]};
         for (FindDirective& directive : moved) directive.lineNumber += 3;
         return moved;
       }(),
       zeroAndSixtyFive, program, true},
      {"a directive that differs only in its clause flag",
       {directives[0],
        [&] {
          // Unlike the line, the clause flag counts as a difference here, although the hash words
          // leave it out. A match therefore needs more than equal words.
          FindDirective other = directives[65];
          other.hasLocationClause = true;
          return other;
        }()},
       zeroAndSixtyFive,
       program,
       false},
      {"record shorter than the count", {directives[0]}, zeroAndSixtyFive, program, false},
      {"empty program and record", {}, {}, {}, true},
      {"empty record, mask with a position", {}, {.first = 1, .count = 0}, program, false},
      // Inconsistent masks must be refused without reading past either list.
      {"more positions than the count",
       {directives[0]},
       {.first = 0b11, .count = 1},
       program,
       false},
      {"fewer positions than the count",
       {directives[0], directives[1]},
       {.first = 1, .count = 2},
       program,
       false},
      {"a position past the program",
       {directives[0], directives[1]},
       {.first = 1, .second = 1ULL << 20, .count = 2},
       program,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(appliedDirectivesMatch(c.record, c.mask, c.prepared), c.matches);
  }
}

TEST(Program, appliedSelectionVerifiesAgainstItsOwnSubset) {
  // Positions 1 and 3 are open to every type, so the bullet selects those two and its mask is
  // 0b01010.
  const std::vector<FindDirective> directives = numbered(5, {1, 3});
  const std::vector<PreparedDirective> program = prepared(directives);
  const auto selection =
      Program::appliedFingerprint(program, {.itemType = ItemType::bullet, .lineNumber = 1});
  ASSERT_TRUE(selection);
  const std::vector<FindDirective> subset = {directives[1], directives[3]};
  EXPECT_TRUE(appliedDirectivesMatch(subset, selection->mask, program));
  // Has the right size and the right first directive, but position 2 is for tasks and is not in
  // the mask, so the match must fail on the second entry.
  const std::vector<FindDirective> task = {directives[1], directives[2]};
  EXPECT_FALSE(appliedDirectivesMatch(task, selection->mask, program));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
