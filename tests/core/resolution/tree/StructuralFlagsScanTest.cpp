/*
 * Tests the scan that reduces a document's entries to a set of flags about its directives, plus a
 * program built from its replacing finds. Most cases start from note text, which is parsed,
 * flattened into entries and scanned; the flags are then copied into a small comparable summary.
 * The program is checked in a test of its own by the lines of its directives. Entries are made by
 * hand where a test needs exact fields or line numbers.
 */
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/PrefixMapping.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/StructuralFlagsScan.h"
#include "tests/core/resolution/ResolutionFixture.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using markup::ItemType;
using markup::PrefixMapping;

// Runs the full path from text to tree to entries to flags, so a case depends on the parser as
// well as on the scan.
StructuralFlags flagsOf(kf::TextView text) {
  return structuralFlags(documentEntries(*document::testing::build(text)), false,
                         PrefixMapping::defaultMapping());
}

// The flags without the program, which is checked on its own.
struct Summary {
  // The defaults describe a note without directives, and eligible is the only one that starts as
  // true. A case therefore names just the flags that depart from this, and the unnamed ones are
  // still compared.
  bool ruleRemoval = false;
  bool writeTo = false;
  bool move = false;
  bool scoped = false;
  bool replacementFind = false;
  bool scopedReplacementFind = false;
  bool dualReadingFind = false;
  bool eligible = true;

  bool operator==(const Summary&) const = default;
};

// A flag is covered by the table only if it is a field of Summary and is copied here; PrintTo
// needs it too, for the failure message to show it.
Summary summaryOf(const StructuralFlags& f) {
  return {.ruleRemoval = f.hasRuleRemoval,
          .writeTo = f.hasWriteTo,
          .move = f.hasMove,
          .scoped = f.hasScopedDirective,
          .replacementFind = f.hasReplacementFind,
          .scopedReplacementFind = f.hasScopedReplacementFind,
          .dualReadingFind = f.hasDualReadingFind,
          .eligible = f.convergenceEligible};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Summary.
// Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Summary& s, std::ostream* out) {
  *out << "rule " << s.ruleRemoval << " writeTo " << s.writeTo << " move " << s.move << " scoped "
       << s.scoped << " replacement " << s.replacementFind << " scopedReplacement "
       << s.scopedReplacementFind << " dual " << s.dualReadingFind << " eligible " << s.eligible;
}

TEST(StructuralFlagsScan, summarisesTheDirectivesOfANote) {
  struct Case {
    const char* name;
    const char16_t* text;
    Summary expected;
  };
  // Several rows form pairs that differ in the directive's type: a task move stays eligible and a
  // heading move does not, and the same goes for a task write-to and an untyped one. A location
  // clause on a completion sets scoped, while on a replacing find it sets scopedReplacementFind
  // and leaves scoped false.
  const Case cases[] = {
      {.name = "empty", .text = u"", .expected = {}},
      {.name = "tasks and unscoped completions", .text = u"+ a\n+ b\n- a\n- zzz", .expected = {}},
      {.name = "rule removal keeps eligibility",
       .text = u"~ end\n_ ~ end",
       .expected = {.ruleRemoval = true}},
      {.name = "task removal rules it out", .text = u"+ a\n_ + a", .expected = {.eligible = false}},
      {.name = "task move", .text = u"# H\n+ a\n> + a @ H", .expected = {.move = true}},
      {.name = "heading move",
       .text = u"# H\n# J\n> # J @ H",
       .expected = {.move = true, .eligible = false}},
      {.name = "task write-to", .text = u"# H\n. + new @ H", .expected = {.writeTo = true}},
      {.name = "untyped write-to",
       .text = u"# H\n. new @ H",
       .expected = {.writeTo = true, .eligible = false}},
      {.name = "scoped completion",
       .text = u"# H\n+ a\n- a @ H",
       .expected = {.scoped = true, .eligible = false}},
      {.name = "block-form removal",
       .text = u"++ Run\n+ a\n++\n_ ++ Run",
       .expected = {.eligible = false}},
      {.name = "task in a named block",
       .text = u"++ Run\n+ a\n++",
       .expected = {.eligible = false}},
      {.name = "plain find", .text = u"+ a\n, a", .expected = {}},
      {.name = "replacing find", .text = u"+ a\n, a | b", .expected = {.replacementFind = true}},
      {.name = "scoped replacing find",
       .text = u"# Heading\n+ a\n, a | b @ Heading",
       .expected = {.replacementFind = true, .scopedReplacementFind = true}},
      {.name = "a find line alone has two readings",
       .text = u", x @ y",
       .expected = {.dualReadingFind = true, .eligible = false}},
      {.name = "dual reading find",
       .text = u"+ x @ y\n, x @ y",
       .expected = {.dualReadingFind = true, .eligible = false}},
      {.name = "removed replacing find is no replacement, its dual reading still counts",
       .text = u"+ x @ y\n, x @ y | z\n_ , x",
       .expected = {.dualReadingFind = true, .eligible = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summaryOf(flagsOf(c.text)), c.expected);
  }
}

TEST(StructuralFlagsScan, buildsTheProgramFromReplacingFindsInForce) {
  EXPECT_EQ(flagsOf(u"+ a\n, a").replacementFindProgram, std::nullopt);
  const StructuralFlags flags = flagsOf(u"+ a b\n, a | b\n, c\n, b | d\n, e | f\n_ , e");
  ASSERT_TRUE(flags.replacementFindProgram.has_value());
  std::vector<int64_t> lines;
  for (const auto& d : flags.replacementFindProgram->directives) lines.push_back(d.lineNumber);
  EXPECT_EQ(lines, (std::vector<int64_t>{1, 3}));
  // The program comes out of the scan already prepared, not just as a list of directives.
  EXPECT_TRUE(flags.replacementFindProgram->prepared.has_value());
}

// Entries the parser cannot give (an empty task in a named composite block) are made directly.
TEST(StructuralFlagsScan, anEmptyTaskInANamedCompositeBlockKeepsEligibility) {
  using testing::Entry;
  Entry inner = testing::task(1, u"");
  inner.setBlockName(u"Snippet");
  inner.compositeBlockInner = true;
  const PrefixMapping& mapping = PrefixMapping::defaultMapping();
  EXPECT_TRUE(structuralFlags(std::vector<Entry>{inner}, false, mapping).convergenceEligible);
  // Only the content changes between the two checks, so the loss of eligibility comes from the
  // task no longer being empty.
  inner.content = u"x";
  EXPECT_FALSE(structuralFlags(std::vector<Entry>{inner}, false, mapping).convergenceEligible);
}

TEST(StructuralFlagsScan, findsAMoveOnTheGivenLines) {
  using testing::Entry;
  // One entry of each kind on its own line: a task on 6, a move on 7 and a write-to on 8.
  std::vector<Entry> entries{testing::task(6, u"a"), testing::item(7, ItemType::move, u"a"),
                             testing::item(8, ItemType::writeTo, u"b")};
  EXPECT_TRUE(hasMoveDirective(entries, {7}));
  EXPECT_FALSE(hasMoveDirective(entries, {6, 8}));
  EXPECT_FALSE(hasMoveDirective(entries, {}));
  EXPECT_FALSE(hasMoveDirective(std::vector<Entry>{}, {7}));
}

}  // namespace
}  // namespace kestrow::resolution
