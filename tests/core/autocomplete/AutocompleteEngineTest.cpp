/*
 * Checks what AutocompleteEngine::detect finds for a text and a caret: the alternative held by the
 * TriggerContext, its query and the range to replace. Offsets count UTF-16 units from the start of
 * the whole text, not of the caret's line. Rows run through expectLines cover single lines, while
 * later tests put the line inside a block or pass a ready AutocompleteLineSnapshot. The engine is
 * built from a prefix mapping and a callback that returns the locked item types, and it asks that
 * callback again for each detection.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/autocomplete/AutocompleteEngine.h"
#include "core/autocomplete/AutocompleteLineSnapshot.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {
namespace {

using markup::DirectiveScope;
using markup::ItemType;
using markup::ItemTypeSet;
using T = TriggerContext;

// The callback holds its own copy of the set, so the engine does not depend on the argument's
// lifetime.
AutocompleteEngine engine(ItemTypeSet locked = {}) {
  return AutocompleteEngine(markup::PrefixMapping::defaultMapping(), [locked] { return locked; });
}

kf::Range r(int64_t location, int64_t length) { return {.location = location, .length = length}; }

// Text for a failed comparison. The variant index is included because different alternatives can
// share a kind, as WikiLink and WikiLinkHeading do.
std::string describe(const std::optional<TriggerContext>& trigger) {
  if (!trigger) return "none";
  return kf::toUtf8(rawValue(trigger->kind())) + " \"" + kf::toUtf8(trigger->query()) + "\" at " +
         std::to_string(trigger->replacementRange().location) + "+" +
         std::to_string(trigger->replacementRange().length) + " variant " +
         std::to_string(trigger->value.index());
}

struct LineCase {
  kf::Text line;
  std::optional<TriggerContext> expected;
  int64_t caret = -1;  // -1: end of the line
};

// Single lines outside any block, detected from the whole text (the line starts at 0).
void expectLines(const std::vector<LineCase>& cases, const AutocompleteEngine& e = engine()) {
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line) + " caret " + std::to_string(c.caret));
    // A negative caret means the end of the line here, so a caret that is really negative has to
    // be tested apart, in caretOutsideTheLineGivesNothing.
    const int64_t caret = c.caret < 0 ? static_cast<int64_t>(c.line.size()) : c.caret;
    const auto found = e.detect(c.line, caret);
    EXPECT_EQ(found, c.expected) << describe(found) << " vs " << describe(c.expected);
  }
}

// The query stops at the caret, but the range covers the whole name. With the caret at 8, "See
// [[Meet] x" gives the query "Me" and the range 6+4, so the rest of the name is replaced too. The
// flag after the range is true while nothing ends the name properly: "]]" or a pipe makes it false
// for a link, "}" for an embed, and a single "]" does not count.
TEST(AutocompleteEngine, noteLinksAndInlineEmbeds) {
  // A backslash that starts the line, even after an indent, turns detection off. An emoji takes
  // two units, which puts the x after "[[" at 5. A blank before the # gives a heading query
  // without a note name.
  expectLines({
      {.line = u"See [[Meet", .expected = T{T::WikiLink{u"Meet", r(6, 4), true}}},
      {.line = u"See [[Meet]] ok",
       .expected = T{T::WikiLink{u"Meet", r(6, 4), false}},
       .caret = 10},
      {.line = u"See [[Meet] x", .expected = T{T::WikiLink{u"Me", r(6, 4), true}}, .caret = 8},
      {.line = u"[[Meet|alias", .expected = T{T::WikiLink{u"Me", r(2, 4), false}}, .caret = 4},
      {.line = u"[[Plan#Go", .expected = T{T::WikiLinkHeading{u"Plan", u"Go", r(7, 2), true}}},
      {.line = u"[[ #Go", .expected = T{T::WikiLinkHeading{std::nullopt, u"Go", r(4, 2), true}}},
      {.line = u"[[Plan#Go]]",
       .expected = T{T::WikiLinkHeading{u"Plan", u"G", r(7, 2), false}},
       .caret = 8},
      {.line = u"[[Plan|Pl", .expected = std::nullopt},
      {.line = u"[Meet", .expected = std::nullopt},
      {.line = u"+ call [[Bo", .expected = T{T::WikiLink{u"Bo", r(9, 2), true}}},
      {.line = u"{@ ph", .expected = T{T::InlineMediaEmbed{u"ph", r(3, 2), true}}},
      {.line = u"x {@ photo} y",
       .expected = T{T::InlineMediaEmbed{u"ph", r(5, 5), false}},
       .caret = 7},
      {.line = u"{@ph", .expected = std::nullopt},
      {.line = u"\\ see [[Meet", .expected = std::nullopt},
      {.line = u"  \\[[Meet", .expected = std::nullopt},
      {.line = u"\U0001F600 hello", .expected = std::nullopt},
      {.line = u"\U0001F600 [[x", .expected = T{T::WikiLink{u"x", r(5, 1), true}}},
      {.line = u"[[Meet", .expected = std::nullopt, .caret = 0},
  });
}

// A target ends before " @ ", so the caret at 4 in "- buy milk @ Sho" gives the query "bu" and the
// range 2+8, and a caret behind the @ gives a heading query. In "-  @ rest" there is no target in
// front of the @, so it separates nothing and the whole remainder is the query.
TEST(AutocompleteEngine, directivesAndHeadingClauses) {
  const auto fuzzy = [](FuzzyDirective d, std::optional<ItemType> filter, DirectiveScope scope,
                        kf::Text query, kf::Range range) {
    return T{T::FuzzyTarget{d, filter, scope, std::move(query), range}};
  };
  const auto heading = [](DirectiveHeadingClause clause, kf::Text query, kf::Range range) {
    return T{T::DirectiveHeading{clause, std::move(query), range}};
  };
  using enum FuzzyDirective;
  using enum DirectiveHeadingClause;
  // A type prefix behind the directive becomes the filter and pushes the query back: "_ + milk"
  // looks for tasks, starting at 4 instead of 2. The rows for the dot and comma directives find
  // nothing in the target itself, but do find a heading query after the @.
  expectLines({
      {.line = u"- buy mi",
       .expected = fuzzy(completion, std::nullopt, DirectiveScope::item, u"buy mi", r(2, 6))},
      {.line = u"- buy milk @ Sho", .expected = heading(location, u"Sho", r(13, 3))},
      {.line = u"- buy milk @ Sho",
       .expected = fuzzy(completion, std::nullopt, DirectiveScope::item, u"bu", r(2, 8)),
       .caret = 4},
      {.line = u"-  @ rest",
       .expected = fuzzy(completion, std::nullopt, DirectiveScope::item, u" @ rest", r(2, 7))},
      {.line = u"_ + milk",
       .expected = fuzzy(removal, ItemType::task, DirectiveScope::item, u"milk", r(4, 4))},
      {.line = u"> + pack @ Tr", .expected = heading(destination, u"Tr", r(11, 2))},
      {.line = u"> + pack",
       .expected = fuzzy(move, ItemType::task, DirectiveScope::item, u"pack", r(4, 4))},
      {.line = u". # Plan @ Inb", .expected = heading(destination, u"Inb", r(11, 3))},
      {.line = u". # Plan", .expected = std::nullopt},
      {.line = u", term", .expected = std::nullopt},
      {.line = u", term @ Hea", .expected = heading(location, u"Hea", r(9, 3))},
      // A type prefix and a space in a location clause name a block, not a heading.
      {.line = u"- milk @ + Groc", .expected = std::nullopt},
      {.line = u"- milk @ + ", .expected = std::nullopt},
      {.line = u"- milk @ ", .expected = heading(location, u"", r(9, 0))},
  });
}

// A code language may follow one backtick or two, so its range starts at 1 or 2. Two backticks
// alone already give an empty query, one alone gives nothing. A timer mode may end in digits but
// not have them in the middle, and the word after "since" has to be a beginning of "now".
TEST(AutocompleteEngine, linePrefixes) {
  // Metadata keys are matched without regard to case and reported in lower case. The values of
  // priority and archived can be completed, those of status and mykey cannot. A semicolon starts a
  // new pair, so in "$ tags=a; sta" the caret is in a key again, at 10.
  expectLines({
      {.line = u"@ photos/ca", .expected = T{T::Media{u"photos/ca", r(2, 9)}}},
      {.line = u"`py", .expected = T{T::CodeLanguage{u"py", r(1, 2)}}},
      {.line = u"``", .expected = T{T::CodeLanguage{u"", r(2, 0)}}},
      {.line = u"``sw more", .expected = T{T::CodeLanguage{u"s", r(2, 2)}}, .caret = 3},
      {.line = u"` code", .expected = std::nullopt},
      {.line = u"`", .expected = std::nullopt},
      {.line = u":rep", .expected = T{T::TimerMode{u"rep", r(1, 3)}}},
      {.line = u":repeat3", .expected = T{T::TimerMode{u"repeat3", r(1, 7)}}},
      {.line = u":re3p", .expected = std::nullopt},
      {.line = u": 5m", .expected = std::nullopt},
      {.line = u":since n", .expected = T{T::TimerInstantNow{u"n", r(7, 1)}}},
      {.line = u":since later", .expected = std::nullopt},
      {.line = u"==su", .expected = T{T::MathAggregator{u"su", r(2, 2)}}},
      {.line = u"= 2 + pri", .expected = T{T::MathSymbol{u"pri", r(6, 3)}}},
      {.line = u"= 2 + 3", .expected = std::nullopt},
      {.line = u"=x", .expected = std::nullopt},
      {.line = u"$ priority=hi", .expected = T{T::MetadataValue{u"priority", u"hi", r(11, 2)}}},
      {.line = u"$ Priority=hi", .expected = T{T::MetadataValue{u"priority", u"hi", r(11, 2)}}},
      {.line = u"$ archived=y", .expected = T{T::MetadataValue{u"archived", u"y", r(11, 1)}}},
      {.line = u"$ status=do", .expected = std::nullopt},
      {.line = u"$ mykey=do", .expected = std::nullopt},
      {.line = u"$ tags=a; sta", .expected = T{T::MetadataKey{u"sta", r(10, 3)}}},
      {.line = u"$ sta=x", .expected = T{T::MetadataKey{u"sta", r(2, 3)}}, .caret = 5},
      {.line = u"$status", .expected = std::nullopt},
      {.line = u"   ", .expected = std::nullopt},
  });
}

// Locking media silences both the inline embed and the media line, and leaves note links working.
TEST(AutocompleteEngine, lockedTypesSilenceTheirRules) {
  expectLines(
      {
          {.line = u"{@ ph", .expected = std::nullopt},
          {.line = u"@ photos", .expected = std::nullopt},
          {.line = u"[[Meet", .expected = T{T::WikiLink{u"Meet", r(2, 4), true}}},
      },
      engine({ItemType::media}));
}

// The block around the caret's line decides which rules run. The code and timer rows find nothing,
// although the same lines would trigger outside a block. A media block reads its line as a path
// without needing a prefix, and a math block completes symbols without one.
TEST(AutocompleteEngine, blocksDecideWhatRuns) {
  struct BlockCase {
    kf::Text text;  // the caret at the end
    std::optional<TriggerContext> expected;
    // A formula in a && row also depends on math: locking that type silences it.
    ItemTypeSet locked = {};
  };
  // The last number of a TableFormula follows the line of the &&: 0 when it opens the text, 1 with
  // a line above it. An open quote belongs to the query, so that range starts on the quote, at 7.
  // After an operator an empty query is enough, but after a finished operand and a blank, as in
  // "{=x ", nothing is found.
  const std::vector<BlockCase> cases{
      {.text = u"``\n[[Meet", .expected = std::nullopt},
      {.text = u"``\n$ priority=hi", .expected = std::nullopt},
      {.text = u"@@\n   photos/ca", .expected = T{T::Media{u"photos/ca", r(6, 9)}}},
      {.text = u"@@\n   ", .expected = T{T::Media{u"", r(6, 0)}}},
      {.text = u"::\n+ call [[Bo", .expected = std::nullopt},
      {.text = u"&&\n| {=Total[Ja",
       .expected = T{T::TableFormula{TableFormulaCompletionTarget::rowKey, u"Ja", r(13, 2), 0}}},
      {.text = u"&&\n| {=Total[Ja", .expected = std::nullopt, .locked = {ItemType::math}},
      {.text = u"&&\n| {=Total[",
       .expected = T{T::TableFormula{TableFormulaCompletionTarget::rowKey, u"", r(13, 0), 0}}},
      {.text = u"x\n&&\n| {=Price + Q",
       .expected =
           T{T::TableFormula{TableFormulaCompletionTarget::columnOrFunction, u"Q", r(17, 1), 1}}},
      {.text = u"&&\n| {=x} y", .expected = std::nullopt},
      {.text = u"&&\n| {=\"Jan",
       .expected = T{T::TableFormula{TableFormulaCompletionTarget::columnOrFunction, u"\"Jan",
                                     r(7, 4), 0}}},
      {.text = u"&&\n| {=2 + ",
       .expected =
           T{T::TableFormula{TableFormulaCompletionTarget::columnOrFunction, u"", r(11, 0), 0}}},
      {.text = u"&&\n| {=x ", .expected = std::nullopt},
      {.text = u"==\nsum(pri", .expected = T{T::MathSymbol{u"pri", r(7, 3)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    const auto found = engine(c.locked).detect(c.text, static_cast<int64_t>(c.text.size()));
    EXPECT_EQ(found, c.expected) << describe(found) << " vs " << describe(c.expected);
  }
}

// The path starts at 6, after three units for the first line and its line feed and three for the
// indent. At 5 the caret is still in the indent; at 6 the query is empty, yet the range spans all
// six units of the path.
TEST(AutocompleteEngine, mediaBlockLinesNeedTheCaretPastTheIndent) {
  EXPECT_FALSE(engine().detect(u"@@\n   photos", 5));
  EXPECT_EQ(engine().detect(u"@@\n   photos", 6), (T{T::Media{u"", r(6, 6)}}));
}

TEST(AutocompleteEngine, caretOutsideTheLineGivesNothing) {
  const auto e = engine();
  // This line covers the offsets 10 to 16, its end included, so 9 and 17 fall outside. The
  // whole-text form keeps the same rule with 0 to 6.
  const AutocompleteLineSnapshot snapshot{.lineText = u"[[Meet", .lineStartOffset = 10};
  EXPECT_FALSE(e.detect(snapshot, 9));
  EXPECT_FALSE(e.detect(snapshot, 17));
  EXPECT_TRUE(e.detect(snapshot, 16));
  EXPECT_FALSE(e.detect(u"[[Meet", -1));
  EXPECT_FALSE(e.detect(u"[[Meet", 7));
}

// One detection has to work with one set of locked types, even when it must also find the block
// around the line, as in the first call. The second call asks again, so a changed lock takes
// effect at the next detection.
TEST(AutocompleteEngine, asksTheLockedTypesProviderOncePerDetection) {
  int calls = 0;
  const AutocompleteEngine e(markup::PrefixMapping::defaultMapping(), [&calls] {
    ++calls;
    return ItemTypeSet{};
  });
  (void)e.detect(u"``\n[[x", 6);
  EXPECT_EQ(calls, 1);
  (void)e.detect(AutocompleteLineSnapshot{.lineText = u"- a"}, 3);
  EXPECT_EQ(calls, 2);
}

TEST(AutocompleteEngine, followsTheUsersPrefixes) {
  auto mapping = markup::PrefixMapping::defaultMapping();
  // Stops the test if the mapping refuses the prefix, since the checks below would then say
  // nothing about the engine.
  ASSERT_TRUE(mapping.setPrefixForType(u"?", ItemType::metadata));
  const AutocompleteEngine e(mapping, [] { return ItemTypeSet{}; });
  EXPECT_EQ(e.detect(u"? priority=h", 12), (T{T::MetadataValue{u"priority", u"h", r(11, 1)}}));
  // The new prefix replaces the old one instead of being added to it.
  EXPECT_FALSE(e.detect(u"$ priority=h", 12));
}

// A line below a block that the lines above leave open, the tree not holding the block.
TEST(AutocompleteEngine, aBareDelimiterClosingTheOpenBlockAboveIsInsideIt) {
  using Block = AutocompleteLineSnapshot::EnclosingBlock;
  const Block math{.type = ItemType::math, .openerLine = 0};
  const Block code{.type = ItemType::code, .openerLine = 0};
  struct Case {
    kf::Text line;  // the caret at its end; the line starts at 40
    std::optional<Block> openAbove;
    std::optional<TriggerContext> expected;
  };
  // Were the closing line not recognised, typing it would bring up completions with an empty
  // query, as "==" does below an open code block.
  const std::vector<Case> cases{
      {.line = u"==", .openAbove = math, .expected = std::nullopt},
      {.line = u"  ==", .openAbove = math, .expected = std::nullopt},
      {.line = u"``", .openAbove = code, .expected = std::nullopt},
      // Not a closing line: a hint glued to the prefix, another block's delimiter, a named
      // opener, no block open above.
      {.line = u"==su", .openAbove = math, .expected = T{T::MathAggregator{u"su", r(42, 2)}}},
      {.line = u"``", .openAbove = math, .expected = T{T::CodeLanguage{u"", r(42, 0)}}},
      {.line = u"==", .openAbove = code, .expected = T{T::MathAggregator{u"", r(42, 0)}}},
      {.line = u"==", .openAbove = std::nullopt, .expected = T{T::MathAggregator{u"", r(42, 0)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line) + (c.openAbove ? " below an open block" : ""));
    // The block is given as openBlockAbove while enclosingBlock stays unset, so the engine has to
    // act on the former alone. With the line starting at 40, the hint in "==su" starts at 42.
    const AutocompleteLineSnapshot snapshot{
        .lineText = c.line, .lineStartOffset = 40, .lineNumber = 3, .openBlockAbove = c.openAbove};
    const auto found = engine().detect(snapshot, 40 + static_cast<int64_t>(c.line.size()));
    EXPECT_EQ(found, c.expected) << describe(found) << " vs " << describe(c.expected);
  }
}

}  // namespace
}  // namespace kestrow::autocomplete
