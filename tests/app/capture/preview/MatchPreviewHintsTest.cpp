/*
 * Checks the wording and counting behind the match hint by calling the engine's functions
 * directly, with no engine object, task or note file. hintOf() resolves the note alone and then
 * the note joined with the capture, and hintFor() turns the difference into a hint; expectHints()
 * runs tables of such pairs. Other tests build the nodes, line states or moves themselves and
 * check one step at a time.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/PrefixDetector.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainThread.h"
#include "tests/support/DirectiveNotes.h"

namespace kestrow::capture {
namespace {

using markup::ItemType;
using resolution::PreviewSyncOutput;
using Engine = MatchPreviewEngine;

const markup::PrefixMapping& mapping() { return markup::PrefixMapping::defaultMapping(); }

PreviewSyncOutput resolved(kf::TextView text) {
  // The dereference relies on a fresh token that nothing cancels: a cancelled resolution would
  // give an empty optional.
  return *Engine::resolvePreviewText(text, mapping(), {}, {}, kf::CancellationToken());
}

// The find counting settings pinned: no smart typography, English marks.
FindCountingSettings pinnedFindSettings() {
  return {.smartTypography = false,
          .allowRemoteMedia = false,
          .locale = formatting::TypographyLocale::resolve("en_US")};
}

// What the engine publishes for `capture` typed under `note`, computed synchronously.
MatchPreview hintOf(kf::TextView note, kf::TextView capture) {
  // The detector sees the capture alone, not the note. With the note "+ buy milk" and the capture
  // "- milk", the combined text has two lines, and the hint says that buy milk is completed.
  const PrefixDetector::Result detected = PrefixDetector::detect(capture, mapping(), {});
  Engine::PreviewInputs inputs{.noteText = kf::Text(note),
                               .combinedText = Engine::combinedTextOf(note, capture),
                               .captureText = kf::Text(capture),
                               .detectedType = detected.type,
                               .isMixed = detected.isMixed,
                               .prefixMapping = mapping()};
  // The note alone comes first as the baseline, the combined text second. Swapped, the lines the
  // capture adds would no longer count as new.
  return Engine::hintFor(resolved(inputs.noteText), resolved(inputs.combinedText), inputs,
                         pinnedFindSettings());
}

// Never shortens, unlike Engine::quoted(), so an expected sentence with a long operand has to
// spell out the cut text.
kf::Text q(kf::TextView text) { return u"\u201C" + kf::Text(text) + u"\u201D"; }

class MatchPreviewHints : public ::testing::Test {
 protected:
  void SetUp() override { kf::markMainThread(); }
};

struct HintCase {
  const char* name;
  kf::Text note;
  kf::Text capture;
  MatchPreview expected;
};

void expectHints(const std::vector<HintCase>& cases) {
  // The checks are non-fatal, so a wrong hint does not hide the cases after it, and the trace
  // names the case that failed.
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MatchPreview hint = hintOf(c.note, c.capture);
    EXPECT_EQ(hint.kind(), c.expected.kind());
    EXPECT_EQ(kf::toUtf8(hint.sentence()), kf::toUtf8(c.expected.sentence()));
  }
}

TEST_F(MatchPreviewHints, quotesOperandsByCharacters) {
  const kf::Text fifty(50, u'a');
  EXPECT_EQ(Engine::quoted(fifty), q(fifty));
  // The limit is 50 characters with the ellipsis counted: 51 letters become 49 and the ellipsis.
  EXPECT_EQ(Engine::quoted(fifty + u"b"), q(kf::Text(49, u'a') + u"\u2026"));
  // Characters are grapheme clusters: 50 accented letters of two units each stay whole.
  kf::Text accented;
  for (int i = 0; i < 50; ++i) accented += u"e\u0301";
  EXPECT_EQ(Engine::quoted(accented), q(accented));
  EXPECT_EQ(Engine::quoted(u""), q(u""));
}

TEST_F(MatchPreviewHints, findLines) {
  const kf::Text longTerm(60, u'x');
  // The count is of items, not occurrences: a task with milk three times and one with milk once
  // give 2. Of two new find lines the last one is described. Text after @ limits the search to
  // that heading, but when an item holds the whole of "milk @ Shop", the term is read literally
  // and quoted in full. In the case with ignored items three lines hold milk and only 2 count.
  expectHints({
      {"one item matches", u"+ buy milk\n+ call bob", u", milk",
       MatchPreview::matched(u"Finds 1 match for " + q(u"milk"))},
      {"three matches in one item count once", u"+ milk milk milk\n+ milk", u", milk",
       MatchPreview::matched(u"Finds 2 matches for " + q(u"milk"))},
      {"only the last of two new find lines", u"+ buy milk\n+ call bob", u", milk\n, bob",
       MatchPreview::matched(u"Finds 1 match for " + q(u"bob"))},
      {"nothing found", u"+ buy milk", u", bread", MatchPreview::noMatch()},
      // Without a term the line is no find line: it adds the text as it is.
      {"empty term", u"+ buy milk", u", ", MatchPreview::matched(u"Adds plain text " + q(u","))},
      {"a replacement", u"+ buy milk\n+ milk cows\n+ call bob", u", milk | bread",
       MatchPreview::matched(u"Replaces " + q(u"milk") + u" \u2192 " + q(u"bread") +
                             u" in 2 items")},
      {"each operand has its own limit", u"+ " + longTerm, u", " + longTerm + u" | y",
       MatchPreview::matched(u"Replaces " + q(kf::Text(49, u'x') + u"\u2026") + u" \u2192 " +
                             q(u"y") + u" in 1 item")},
      {"ignored items never count", u"$ milk=1\n/ milk\n+ milk", u", milk",
       MatchPreview::matched(u"Finds 2 matches for " + q(u"milk"))},
      {"location reading: only items under the heading", u"# Shop\n+ milk\n# Farm\n+ milk",
       u", milk @ Shop", MatchPreview::matched(u"Finds 1 match for " + q(u"milk"))},
      {"literal reading when an item holds the whole text", u"# Shop\n+ milk\n+ milk @ Shop today",
       u", milk @ Shop", MatchPreview::matched(u"Finds 1 match for " + q(u"milk @ Shop"))},
  });
}

TEST_F(MatchPreviewHints, aFindLineAlreadyInTheNoteIsNotNew) {
  // The capture is a blank line after a note that ends in a find line: the note's find line is
  // the only one in the combined text.
  const PreviewSyncOutput baseline = resolved(u"+ milk\n, milk");
  // The find line is the second line of both texts, and only the task after it is new. The result
  // is noMatch() even though the old find line has a matching item.
  const PreviewSyncOutput combined = resolved(u"+ milk\n, milk\n+ more");
  EXPECT_EQ(Engine::findHint(baseline.nodes, combined.nodes, mapping(), false, {}, false,
                             pinnedFindSettings()),
            MatchPreview::noMatch());
}

// Takes the rendered content of each node as the reference for countFindMatches(), which must
// reach the same number for every pairing of note and find line.
TEST_F(MatchPreviewHints, countsFindMatchesAsTheRenderedPaneResolvesItems) {
  // Generated notes and a few with inline formatting, embeds, links and metadata.
  std::vector<kf::Text> notes{
      u"+ *milk* and **bob**\n+ total {2+2} milk\n+ see [[Milk Note]]\n+ buy `milk`\n"
      u"+ call {bob=1} later\n# Home\n+ 4 apples\n> milk\n``\nmilk code\n``",
  };
  // With the handwritten note this makes 31 notes, and with the 8 lines below 248 pairings; the
  // trace prints the pair that fails.
  for (uint32_t seed = 1; seed <= 30; ++seed)
    notes.push_back(resolution::testing::directiveNote(seed));
  const std::vector<kf::Text> lines{u"milk",     u"bob | rent", u"milk @ Home", u"4",
                                    u"buy milk", u"milk | *x*", u"call @ Work", u"Milk Note"};
  // Both sides get these same options; were they to differ, the two counts could differ for
  // reasons that have nothing to do with counting.
  const editor::assist::AppFindReplaceResolver::Options options{
      .smartTypography = true,
      .locale = formatting::TypographyLocale::resolve("en_US"),
      .prefixMapping = mapping(),
      .projection = editor::assist::AppFindReplaceResolver::Projection::compactPreview};
  for (const kf::Text& note : notes) {
    const PreviewSyncOutput output = resolved(note);
    for (const kf::Text& line : lines) {
      SCOPED_TRACE(kf::toUtf8(note) + " / " + kf::toUtf8(line));
      const auto directive = markup::FindDirective::fromLine(line, mapping(), 1000, false, false);
      int64_t expected = 0;
      for (const auto& node : output.nodes) {
        if (node.isIgnored) continue;
        // Only one directive is passed, and a node adds at most 1, however often the term stands
        // in it.
        if (rendered::resolvedSnapshotDisplayContent(node, {directive}, options)
                .matchedDirectiveLines.contains(directive.lineNumber)) {
          ++expected;
        }
      }
      EXPECT_EQ(Engine::countFindMatches(directive, output.nodes, options), expected);
    }
  }
}

TEST_F(MatchPreviewHints, completionsAndRemovals) {
  // A named task block: its lines are tasks without a prefix of their own.
  const kf::Text block = u"++ Run\nwarm up\njog\nstretch\n++\n";
  // A block counts as one unit: with its three tasks and two loose ones completed, the sentence
  // says 3 items, not 5. A task completed earlier does not stop the block from being named: after
  // "- jog" only two tasks are left to flip, yet the whole Run block is reported. When nothing is
  // left to flip, as with a second "- milk", the hint is noMatch().
  expectHints({
      {"one task", u"+ buy milk\n+ call bob", u"- milk",
       MatchPreview::matched(u"Completes " + q(u"buy milk"))},
      {"a long task text", u"+ " + kf::Text(60, u'm'), u"- " + kf::Text(60, u'm'),
       MatchPreview::matched(u"Completes " + q(kf::Text(49, u'm') + u"\u2026"))},
      {"a whole named block", block, u"-- Run",
       MatchPreview::matched(u"Completes the " + q(u"Run") + u" block")},
      {"a named block with one item already completed", block + u"- jog\n", u"-- Run",
       MatchPreview::matched(u"Completes the " + q(u"Run") + u" block")},
      {"a block and two loose tasks", block + u"+ buy milk\n+ call bob\n", u"-- Run\n- milk\n- bob",
       MatchPreview::matched(u"Completes 3 items")},
      {"nothing flips", u"+ buy milk\n- milk", u"- milk", MatchPreview::noMatch()},
      {"one removal", u"+ buy milk\n+ call bob", u"_ + milk",
       MatchPreview::matched(u"Removes " + q(u"buy milk"))},
      {"a removed block", block, u"_ ++ Run",
       MatchPreview::matched(u"Removes the " + q(u"Run") + u" block")},
      {"a removal counts a heading", u"# Home\n# Work\n+ b", u"_ # Home",
       MatchPreview::matched(u"Removes " + q(u"Home"))},
  });
}

TEST_F(MatchPreviewHints, flipUnitsNameABlockOnlyWhenAllItsLiveItemsFlip) {
  const PreviewSyncOutput note = resolved(u"++ Run\nwarm up\njog\n++\n+ alone\n``\n+ x\n``");
  std::vector<document::ItemSnapshot> items;
  // The "+ x" between the `` lines is no task, so three remain: warm up, jog and alone. The size
  // check is fatal because items[0] is used further down.
  for (const auto& node : note.nodes) {
    if (node.type == ItemType::task) items.push_back(node);
  }
  ASSERT_EQ(items.size(), 3u);
  using Unit = Engine::FlipUnit;
  // The loose unit comes before the block, although Run stands first in the note.
  EXPECT_EQ(Engine::flipUnits(items, note.nodes, Engine::LiveTest::completion),
            (std::vector<Unit>{{Unit::Kind::loose, u"alone"}, {Unit::Kind::block, u"Run"}}));
  // Here only warm up flips while jog stays live, so the task is reported under its own text and
  // not as the Run block.
  EXPECT_EQ(Engine::flipUnits({items[0]}, note.nodes, Engine::LiveTest::completion),
            (std::vector<Unit>{{Unit::Kind::loose, u"warm up"}}));
}

TEST_F(MatchPreviewHints, aCompletionThatEndsUpRemovingUsesTheRemovalSentences) {
  // The same task, flipped to removed rather than completed, with an untouched heading.
  const PreviewSyncOutput baseline = resolved(u"# Home\n+ buy milk");
  PreviewSyncOutput combined = baseline;
  // Marks the heading as removed too, yet the sentence names only the task. A removal directive
  // aimed at a heading, by contrast, does report the heading.
  for (auto& node : combined.nodes) node.isRemoved = true;
  EXPECT_EQ(Engine::completionHint(baseline.nodes, combined.nodes),
            MatchPreview::matched(u"Removes " + q(u"buy milk")));
}

TEST_F(MatchPreviewHints, directives) {
  // Ambiguity shows when "- milk" has two tasks to choose from or "@ A" two headings of that name.
  // A negation quotes the word of the directive, milk, not the item buy milk. Two moves are
  // counted, and the destination is named only if both share it.
  expectHints({
      {"nothing new matches", u"+ buy milk", u"- bread", MatchPreview::noMatch()},
      {"ambiguous with words", u"+ buy milk\n+ milk cows", u"- milk", MatchPreview::ambiguous()},
      {"a write-to with a destination, ambiguous", u"# A\n# A\n", u". + call @ A",
       MatchPreview::ambiguous()},
      {"a write-to without a destination", u"", u". + call", MatchPreview::none()},
      {"the removal of a fired completion", u"+ buy milk\n- milk", u"_ - milk",
       MatchPreview::matched(u"Negates the completion " + q(u"milk"))},
      {"an item moved under a heading", u"# Home\n+ a\n# Work\n+ buy milk", u"> + milk @ Home",
       MatchPreview::matched(u"Moves " + q(u"buy milk") + u" to " + q(u"Home"))},
      {"two relocations to one heading", u"# Home\n+ a\n# Work\n+ buy milk\n+ call bob",
       u"> + milk @ Home\n> + bob @ Home",
       MatchPreview::matched(u"Moves 2 items to " + q(u"Home"))},
      {"two relocations to two headings",
       u"# Home\n+ a\n# Work\n+ buy milk\n+ call bob\n# Later\n+ z",
       u"> + milk @ Home\n> + bob @ Later", MatchPreview::matched(u"Moves 2 items")},
      {"a write-to under a heading", u"# Inbox\n+ a", u". + call bob @ Inbox",
       MatchPreview::matched(u"Writes to " + q(u"Inbox"))},
  });
}

TEST_F(MatchPreviewHints, ambiguousDirectivesWithoutWordsShowNothing) {
  const PreviewSyncOutput baseline = resolved(u"+ a\n+ b");
  const PreviewSyncOutput combined = resolved(u"+ a\n+ b\n-");
  // Key 2 is the zero-based line of the bare "-". It is marked ambiguous, but the capture has no
  // words, so the hint is none() instead of ambiguous().
  Engine::ActionLineStates states{{2, resolution::ActionLineState::ambiguous}};
  EXPECT_EQ(Engine::directiveHint(baseline, combined.nodes, states, {}, ItemType::completion, u"-",
                                  mapping(), {}, false),
            MatchPreview::none());
  // A destination of nothing but blanks counts as missing, and a write-to without one is not
  // targeted; a completion needs no destination.
  EXPECT_FALSE(Engine::hasTargetedDirective(u". + call @  \t", mapping(), {}, false));
  EXPECT_TRUE(Engine::hasTargetedDirective(u". + call @ Inbox", mapping(), {}, false));
  EXPECT_TRUE(Engine::hasTargetedDirective(u"- milk", mapping(), {}, false));
}

TEST_F(MatchPreviewHints, moveHintsOfHeadings) {
  using Kind = resolution::ResolverMoveMatch::Kind;
  const auto move = [](Kind kind, int64_t line, std::optional<kf::Text> destination,
                       std::optional<int64_t> destinationLine) {
    return resolution::ResolverMoveMatch{.kind = kind,
                                         .matchedLine = line,
                                         .matchedContent = u"Home",
                                         .destinationHeading = std::move(destination),
                                         .destinationHeadingLine = destinationLine};
  };
  EXPECT_EQ(Engine::moveHint({{5, move(Kind::headingReorder, 0, u"Home", 0)}}, {{5, true}}),
            MatchPreview::matched(u"Reorders " + q(u"Home")));
  EXPECT_EQ(Engine::moveHint({{5, move(Kind::headingReorder, 0, u"Work", 3)}}, {{5, true}}),
            MatchPreview::matched(u"Reorders " + q(u"Home") + u" after " + q(u"Work")));
  EXPECT_EQ(Engine::moveHint({{5, move(Kind::headingMerge, 0, u"Work", 3)}}, {{5, true}}),
            MatchPreview::matched(u"Merges " + q(u"Home") + u" into " + q(u"Work")));
  // A relocation and a reorder: the last in line order is described.
  EXPECT_EQ(Engine::moveHint({{5, move(Kind::itemMove, 1, std::nullopt, std::nullopt)},
                              {6, move(Kind::headingReorder, 0, u"Home", 0)}},
                             {{5, true}, {6, true}}),
            MatchPreview::matched(u"Reorders " + q(u"Home")));
  EXPECT_EQ(
      Engine::moveHint({{5, move(Kind::itemMove, 1, std::nullopt, std::nullopt)}}, {{5, true}}),
      MatchPreview::matched(u"Moves " + q(u"Home") + u" to the top of the note"));
  // A flagged line with no recorded move gives none().
  EXPECT_EQ(Engine::moveHint({}, {{5, true}}), MatchPreview::none());
}

TEST_F(MatchPreviewHints, writeToHintsDescribeTheFirstFiredLine) {
  // The first node has no section heading, which the sentence calls the top of the note.
  const Engine::Nodes nodes{{.lineNumber = 3, .type = ItemType::writeTo},
                            {.lineNumber = 4, .type = ItemType::writeTo, .sectionHeading = u"B"}};
  EXPECT_EQ(Engine::writeToHint(nodes, {{3, true}, {4, true}}),
            MatchPreview::matched(u"Writes to the top of the note"));
  EXPECT_EQ(Engine::writeToHint(nodes, {{3, false}, {4, true}}),
            MatchPreview::matched(u"Writes to " + q(u"B")));
  // The first fired line without a node ends the walk.
  EXPECT_EQ(Engine::writeToHint(nodes, {{2, true}, {4, true}}), MatchPreview::none());
  EXPECT_EQ(Engine::writeToHint(nodes, {{3, false}}), MatchPreview::none());
}

TEST_F(MatchPreviewHints, negationSentencesByTarget) {
  // The result is bare text, not a MatchPreview, and its noun follows the type of the negated
  // directive.
  EXPECT_EQ(Engine::negationHint(ItemType::move, u"x"), u"Negates the move " + q(u"x"));
  EXPECT_EQ(Engine::negationHint(ItemType::removal, u"x"), u"Negates the removal " + q(u"x"));
  EXPECT_EQ(Engine::negationHint(ItemType::writeTo, u"x"), u"Negates the write-to " + q(u"x"));
}

// On its own, "- milk" would give a completion hint for buy milk; in the mixed case the added task
// is described instead. The metadata key due is worded as due date.
TEST_F(MatchPreviewHints, itemAndMixedCapturesGoToTheItemHints) {
  // A mixed capture is described by the items it adds, even after a directive line.
  expectHints({
      {"a task", u"+ buy milk", u"+ call bob",
       MatchPreview::matched(u"Adds a task " + q(u"call bob"))},
      {"mixed", u"+ buy milk", u"- milk\n+ call bob",
       MatchPreview::matched(u"Adds a task " + q(u"call bob"))},
      {"metadata", u"+ buy milk", u"$ due=today",
       MatchPreview::matched(u"Sets due date to " + q(u"today"))},
  });
}

TEST_F(MatchPreviewHints, newActionLinesAreTheOnesTheBaselineLacks) {
  using resolution::ActionLineState;
  EXPECT_EQ(Engine::newActionLines({{1, ActionLineState::matched}, {4, ActionLineState::noMatch}},
                                   {{1, ActionLineState::negated}}),
            (Engine::ActionLineStates{{4, ActionLineState::noMatch}}));
}

}  // namespace
}  // namespace kestrow::capture
