/*
 * These tests check how an edit of one line is prepared for an incremental resolve: which route it
 * takes, how far it must look, and what it carries over from the resolve before. EditedNote
 * supplies the usual setup: it builds a note, resolves it in full, then edits the same tree, so
 * the tree holds the new text while the saved state still describes the old. The preparation is
 * checked field by field from that pair. The last test runs the whole incremental resolve and
 * compares it with a full one on a second tree.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/incremental/IncrementalPreparation.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "core/resolution/tree/StructuralFlagsScan.h"
#include "platform/base/Lines.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using markup::ItemType;

// The upper bound of a segment with no rule below it. Its counterpart above is -1, one less than
// the first line number.
constexpr int64_t noUpperRule = std::numeric_limits<int64_t>::max();

// A note resolved once, then edited on one line in place, as the editor does.
struct EditedNote {
  // Must stay declared before state: members are initialized in declaration order, and the
  // initializer of state resolves this tree.
  std::unique_ptr<document::DocumentNode> document;
  // What the resolve of the unedited note left behind. It is filled in the initializer list,
  // before the constructor body applies the edit, so it is one edit behind the tree.
  IncrementalResolveState state;
  int64_t editLine = 0;

  EditedNote(const char* note, int64_t line, const char* newText,
             const ResolveSettings& settings = {})
      : document(document::testing::build(kf::toUtf16(note))),
        state(resolve(*document, settings).state),
        editLine(line) {
    // The lines are split only to be counted. One line replaces one line, so the count of the old
    // text is also the count after the edit.
    const kf::Text text = kf::toUtf16(note);
    const auto lines = kf::splitLinesLf(text);
    const auto applied = document::ASTMutator::apply(*document,
                                                     {.fromLine = line,
                                                      .toLine = line,
                                                      .newLines = {kf::toUtf16(newText)},
                                                      .totalLinesAfter = std::ssize(lines)},
                                                     document::testing::defaultBuilder());
    // An incremental resolve follows only a content-only edit, so a case whose edit changes the
    // tree's structure does not fit this helper. The check cannot be an ASSERT, because gtest's
    // fatal assertions return from the function and do not compile in a constructor.
    EXPECT_TRUE(
        std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(applied.outcome.value));
  }

  // The settings default to the same empty value as in the constructor, so a call without
  // arguments prepares under the settings the note was first resolved with.
  [[nodiscard]] OffMainResolveInput prepare(const ResolveSettings& settings = {}) const {
    return prepareIncrementalInput(*document, settings,
                                   IncrementalPrior{.editLine = editLine, .state = &state});
  }
};

// Builds bare entries without a tree: ids count up from 1 and content stays at its default, since
// the lookups tested with them go by line and type. The callers list the lines in ascending order,
// as a note would yield them.
std::vector<DocumentEntry> entriesOnLines(
    std::initializer_list<std::pair<int64_t, ItemType>> lines) {
  std::vector<DocumentEntry> entries;
  uint64_t id = 1;
  for (const auto& [line, type] : lines) {
    entries.push_back({.id = document::NodeID{id++}, .line = entryLine(line), .type = type});
  }
  return entries;
}

TEST(IncrementalPreparation, findsEntriesAndSegmentsByLine) {
  const auto entries = entriesOnLines({{2, ItemType::task},
                                       {5, ItemType::horizontalRule},
                                       {7, ItemType::task},
                                       {9, ItemType::horizontalRule},
                                       {12, ItemType::bullet}});
  EXPECT_EQ(entryIndex(7, entries), 2u);
  EXPECT_EQ(entryIndex(12, entries), 4u);
  EXPECT_EQ(entryIndex(2, entries), 0u);
  EXPECT_EQ(entryIndex(8, entries), std::nullopt);
  EXPECT_EQ(entryIndex(0, {}), std::nullopt);

  struct Case {
    int64_t line;
    ResolutionCore::IncrementalSegment segment;
  };
  const Case cases[] = {
      {.line = 7, .segment = {.lowerBarrier = 5, .upperRule = 9}},
      {.line = 2, .segment = {.lowerBarrier = -1, .upperRule = 5}},
      {.line = 12, .segment = {.lowerBarrier = 9, .upperRule = noUpperRule}},
      // A rule on the edited line bounds nothing.
      {.line = 5, .segment = {.lowerBarrier = -1, .upperRule = 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(incrementalSegment(c.line, entries), c.segment);
  }
}

TEST(IncrementalPreparation, withoutAUsablePriorPreparesAFullResolve) {
  const char* note = "+ buy milk\n\n- buy milk\n";
  const auto document = document::testing::build(kf::toUtf16(note));
  const OffMainResolveInput full = prepareIncrementalInput(*document, {}, std::nullopt);
  EXPECT_EQ(full.extractRoute, ExtractRoute::full);
  EXPECT_EQ(full.entries.size(), 2u);
  EXPECT_FALSE(full.maintainedChangedIDs);
  EXPECT_TRUE(full.changedEntries.empty());
  // These are the parts an incremental route can fill in, so a full preparation has to leave them
  // unset.
  EXPECT_FALSE(full.priorSeed || full.convergence || full.spineEdit || full.priorTaskIndex);

  // The tree is not edited after this resolve, so in the cases that use this state only the edit
  // line can make the prior unusable.
  const IncrementalResolveState state = resolve(*document, {}).state;
  const IncrementalResolveState empty;
  struct Case {
    const char* name;
    IncrementalPrior prior;
  };
  const Case cases[] = {
      {.name = "empty prior entries", .prior = {.editLine = 0, .state = &empty}},
      {.name = "a blank line", .prior = {.editLine = 1, .state = &state}},
      {.name = "past the end", .prior = {.editLine = 9, .state = &state}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OffMainResolveInput input = prepareIncrementalInput(*document, {}, c.prior);
    EXPECT_EQ(input.extractRoute, ExtractRoute::full);
    // Fatal on a mismatch, because the loop below indexes both lists with the same k.
    ASSERT_EQ(input.entries.size(), full.entries.size());
    for (std::size_t k = 0; k < full.entries.size(); ++k) {
      EXPECT_EQ(input.entries[k].id, full.entries[k].id);
      EXPECT_EQ(input.entries[k].content, full.entries[k].content);
    }
  }
}

TEST(IncrementalPreparation, choosesTheRouteTheNoteAndTheEditAllow) {
  struct Case {
    const char* name;
    const char* note;
    int64_t line;
    const char* newText;
    ExtractRoute route;
    // The defaults stand for a case that expects no convergence run and no segment, so a case
    // names these fields only when it expects them.
    bool convergence = false;
    std::optional<ResolutionCore::IncrementalSegment> segment;
  };
  const Case cases[] = {
      {.name = "a task among tasks and completions: overlay convergence",
       .note = "+ buy milk\n+ call bob\n- buy milk\n",
       .line = 1,
       .newText = "+ call bobby",
       .route = ExtractRoute::incrementalOverlay,
       .convergence = true},
      {.name = "a bullet between rules in a note whose only directive removes tasks: its segment",
       .note = "+ a\n+ b\n+ c\n_ + rent\n+ d\n+ e\n+ f\n+ g\n+ h\n+ i\n~\n+ j\n+ k\n+ l\n+ m\n* "
               "bullet\n"
               "+ n\n+ o\n+ p\n+ q\n~\n+ r\n",
       .line = 15,
       .newText = "* bullet point",
       .route = ExtractRoute::incrementalMaterialized,
       .segment = ResolutionCore::IncrementalSegment{.lowerBarrier = 10, .upperRule = 20}},
      {.name = "a task in a note that moves a heading: the whole note",
       .note = "# Later\n+ buy milk\n> # Later @ Now\n# Now\n",
       .line = 1,
       .newText = "+ buy milk now",
       .route = ExtractRoute::incrementalMaterialized},
      {.name = "a rule in a note that removes rules: the whole note",
       .note = "+ a\n~ one\n+ b\n_ ~ one\n",
       .line = 1,
       .newText = "~ two",
       .route = ExtractRoute::incrementalMaterialized},
      {.name = "a find line",
       .note = "+ buy milk\n, milk | tea\n",
       .line = 1,
       .newText = ", milk | coffee",
       .route = ExtractRoute::full},
      {.name = "a removal of find lines",
       .note = "+ buy milk\n, milk | tea\n_ , milk\n",
       .line = 2,
       .newText = "_ , tea",
       .route = ExtractRoute::full},
      {.name = "a heading that stops holding a replacing find's heading clause",
       .note = "# Home\n+ buy milk\n, milk | tea @ Home\n",
       .line = 0,
       .newText = "# Hme",
       .route = ExtractRoute::full},
      {.name = "a heading that comes to hold a replacing find's heading clause",
       .note = "# Hme\n+ buy milk\n, milk | tea @ Home\n",
       .line = 0,
       .newText = "# Home",
       .route = ExtractRoute::full},
      {.name = "a heading that keeps holding a replacing find's heading clause",
       .note = "# Home\n+ buy milk\n, milk | tea @ Home\n",
       .line = 0,
       .newText = "# Homes",
       .route = ExtractRoute::incrementalOverlay,
       .convergence = true},
      {.name = "a heading under a removal of find lines with a heading clause",
       .note = "# Home\n+ buy milk\n, milk | tea\n_ , milk @ Home\n",
       .line = 0,
       .newText = "# Homes",
       .route = ExtractRoute::full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EditedNote edited(c.note, c.line, c.newText);
    const OffMainResolveInput input = edited.prepare();
    EXPECT_EQ(input.extractRoute, c.route);
    EXPECT_EQ(input.convergence.has_value(), c.convergence);
    EXPECT_EQ(input.incrementalSegment, c.segment);
    // Among these cases the seed of the prior resolve goes along exactly when a segment is
    // resolved.
    EXPECT_EQ(input.priorSeed.has_value(), c.segment.has_value());
    // The checks below describe the single changed entry, which a full preparation does not
    // report.
    if (c.route == ExtractRoute::full) continue;
    ASSERT_EQ(input.changedEntries.size(), 1u);
    const DocumentEntry& changed = input.changedEntries.front();
    EXPECT_EQ(changed.line, c.line);
    // Drops the marker and the space after it, so "+ call bobby" leaves "call bobby". Every case
    // that gets here therefore needs new text with a marker of one character.
    EXPECT_EQ(changed.content, kf::toUtf16(c.newText).substr(2));
    EXPECT_EQ(input.maintainedChangedIDs, std::unordered_set{changed.id});
    EXPECT_TRUE(input.findClauseAsPayloadLines.empty());
    if (c.route == ExtractRoute::incrementalOverlay) {
      // The prior list as it was, with the edit beside it.
      EXPECT_EQ(input.entries, edited.state.entries);
      ASSERT_TRUE(input.spineEdit);
      EXPECT_EQ(input.spineEdit->entry, changed);
      // The position points into the prior list, where the old entry still stands. The matching id
      // shows that the edit kept the item's identity.
      EXPECT_EQ(input.entries[static_cast<std::size_t>(input.spineEdit->position)].id, changed.id);
      // The edited line is listed even though it holds a task or a heading in the overlay cases.
      EXPECT_EQ(input.convergence->changedDirectiveLines, std::set<int64_t>{c.line});
    } else {
      EXPECT_FALSE(input.spineEdit);
      // Here the list already contains the edited entry, so there is no separate edit to lay over
      // it.
      EXPECT_EQ(input.entries[*entryIndex(c.line, input.entries)], changed);
    }
  }
}

TEST(IncrementalPreparation, recomputesTheFlagsWhenTheEditCanChangeThem) {
  struct Case {
    const char* name;
    const char* note;
    int64_t line;
    const char* newText;
  };
  const Case cases[] = {
      {.name = "a task in a named task block",
       .note = "++ Run\n+ buy milk\n+ call bob\n++\n- buy milk\n",
       .line = 2,
       .newText = "+ call bobby"},
      {.name = "a removal of tasks turned into a removal of rules",
       .note = "+ a\n~\n+ b\n_ + b\n~\n+ c\n",
       .line = 3,
       .newText = "_ ~ x"},
      {.name = "a completion that gains a location clause",
       .note = "# Home\n+ buy milk\n- buy milk\n",
       .line = 2,
       .newText = "- buy milk @ Home"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EditedNote edited(c.note, c.line, c.newText);
    const OffMainResolveInput input = edited.prepare();
    ASSERT_NE(input.extractRoute, ExtractRoute::full);
    // The flags must describe the note after the edit. On the overlay route the entries are still
    // the old ones, so the edited entry is put in its place first; otherwise a completion that
    // gained "@ Home" would be scanned without its clause.
    std::vector<DocumentEntry> current = input.entries;
    if (input.spineEdit) {
      current[static_cast<std::size_t>(input.spineEdit->position)] = input.spineEdit->entry;
    }
    // The expected value comes from a scan of the whole patched list, so flags merely carried over
    // from the prior resolve would show up as a difference.
    EXPECT_EQ(input.structuralFlags,
              structuralFlags(current, false, markup::PrefixMapping::defaultMapping()));
  }
}

// The edits above, resolved through the entry point, end where a full resolve of the edited
// text ends.
TEST(IncrementalPreparation, everyRouteEndsWhereAFullResolveEnds) {
  struct Case {
    const char* note;
    int64_t line;
    const char* newText;
  };
  const Case cases[] = {
      {.note = "+ buy milk\n+ call bob\n- buy milk\n- call\n",
       .line = 1,
       .newText = "+ call bobby"},
      {.note = "+ buy milk\n+ call bob\n- buy milk\n- call\n", .line = 0, .newText = "+ buy"},
      {.note = "+ a\n~\n+ b\n_ + b\n~\n+ c\n- c\n", .line = 3, .newText = "_ ~ x"},
      // Removing the rule lets the completion below it reach the task above it.
      {.note = "+ a\n+ b\n_ + b\n~ y\n+ c\n- a\n", .line = 2, .newText = "_ ~ y"},
      {.note = "+ buy milk\n~\n+ buy tea\n_ + buy\n~\n- buy\n", .line = 2, .newText = "+ buy"},
      {.note = "# Home\n+ buy milk\n- buy milk\n# Work\n+ buy milk\n",
       .line = 2,
       .newText = "- buy milk @ Work"},
      {.note = "# Home\n+ buy milk\n> + milk @ Work\n# Work\n", .line = 1, .newText = "+ buy"},
      {.note = "+ buy milk\n- buy milk\n_ - buy\n~\n+ rent\n- rent\n",
       .line = 4,
       .newText = "+ rent!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.note) + " | " + c.newText);
    for (const bool deletes : {false, true}) {
      const ResolveSettings settings{.completionDeletesTask = deletes};
      // The same settings go to the first resolve, the incremental one and the full one, so a
      // difference can only come from the route taken.
      EditedNote edited(c.note, c.line, c.newText, settings);
      const IncrementalResolve incremental =
          resolveIncremental(*edited.document, c.line, edited.state, settings);
      // Built over the edited tree, so that its items keep their identities.
      const auto fresh = document::testing::build(
          edited.document->noteText(markup::PrefixMapping::defaultMapping()),
          edited.document.get());
      // A resolve writes its marks into the tree it is given, so the full one runs on a tree of
      // its own.
      FinishedResolve full = resolve(*fresh, settings);
      EXPECT_EQ(incremental.output, full.output);
      // The state is what the next edit starts from, so it is compared as well: a seed left stale
      // could go unnoticed while this output is still right.
      EXPECT_EQ(incremental.state.seed.statuses, full.state.seed.statuses);
      EXPECT_EQ(incremental.state.seed.primaryRefs, full.state.seed.primaryRefs);
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution
