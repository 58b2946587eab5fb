#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/incremental/ConvergenceClosure.h"
#include "core/resolution/incremental/PoolStructures.h"
#include "core/resolution/incremental/TaskIndexMaintenance.h"
#include "core/resolution/run/DisplayText.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/core/resolution/incremental/DifferentialSteps.h"
#include "tests/support/TreeTesting.h"

// Return, paste, joined and deleted lines in notes whose directives reach past the rules:
// moves, write-tos, removals, location clauses, block-form completions of a named list and
// find lines whose clause has two readings. Each resolve from the previous state (the lines
// below the edit moved) must equal a full resolve of a fresh build, and so must a keystroke
// typed after it. After a line-count resolve the structures the state carries on (moved with
// the lines, the new entries filed) must equal the structures built afresh from its entries.
namespace kestrow::resolution {
namespace {

using Lines = std::vector<kf::Text>;
using document::NodeID;

const std::vector<Lines> reachingPieces = {
    {u"# Plans"},
    {u"# Errands"},
    {u"+ Book the dentist"},
    {u"+ Email the landlord about the boiler"},
    {u"+ Water the tomatoes"},
    {u"+ Call the plumber"},
    {u"Plain words about the week ahead."},
    {u"- Book the dentist"},
    {u"- Water @ Plans"},
    {u"_ + Call the plumber"},
    {u"> + Email the landlord @ Errands"},
    {u". + Fetch the parcel @ Plans"},
    {u". Pay the rent @ Errands"},
    {u", dentist | doctor"},
    {u", boiler @ Plans"},
    {u", tomatoes | peppers @ Errands"},
    {u"~"},
    {u"```", u"let x = 1", u"let y = 2", u"```"},
    {u"++ Packing", u"+ Socks", u"+ Charger", u"++"},
    {u"-- Packing"},
    {u"\"\" Quoted", u"A quoted line.", u"Another quoted line.", u"\"\""},
    {u"\"\"", u"An unnamed quote.", u"Its second line.", u"\"\""},
    {u"* An idea about the dentist"},
    {u"_ * idea"},
    {u"==", u"base = 2", u"base * 3", u"=="},
    {u"% Draft the outline for the dentist", u"% Review the outline"},
    {u"_ % outline"},
    {u"** Ideas", u"An idea about the garden", u"Another idea", u"**"},
    {u"%%", u"Pack the socks", u"Pack the charger", u"%%"},
    {u"_ ** Ideas"},
};

// Mostly lines that stay local (running text, tasks the directives above may match), now and
// then one that reaches further and sends the edit down the full route.
const Lines reachingPastes = {
    u"Pasted words.",
    u"+ Book the vet",
    u"",
    u"+ Water the plants",
    u"+ Email the bank",
    u"+ Plans for the week",
    u"More pasted words",
    u"Errands and plans",
    u"# Moved",
    u"- Water",
    u"> + Book @ Plans",
    u"~",
    u"% A pasted step",
    u"* A pasted idea",
};

template <class Map>
Map sortedLists(Map map) {
  for (auto& [key, lines] : map) std::sort(lines.begin(), lines.end());
  return map;
}

// The structures `state` carries, against those built afresh from its entries. The directive
// indexes may list a key's lines in the order they were filed.
void expectStructuresAsBuilt(const IncrementalResolveState& state, bool inlineFormattingDisabled) {
  using namespace ResolutionCore;
  ASSERT_TRUE(state.taskIndex && state.directiveStructures && state.poolStructures);
  EXPECT_TRUE(*state.taskIndex == buildTaskIndex(state.entries, inlineFormattingDisabled))
      << "task index";

  DisplayTextMemo displayTextMemo;
  const auto built = buildDirectiveStructures(
      state.entries, makeDisplayText(inlineFormattingDisabled, displayTextMemo));
  const auto& kept = *state.directiveStructures;
  EXPECT_EQ(kept.dirIdByLine, built.dirIdByLine);
  EXPECT_EQ(kept.lineByDirId, built.lineByDirId);
  EXPECT_EQ(kept.dirWordsByLine, built.dirWordsByLine);
  EXPECT_EQ(sortedLists(kept.linkByQ0.lists()), sortedLists(built.linkByQ0.lists()));
  EXPECT_EQ(sortedLists(kept.exactLinesByWords.lists()),
            sortedLists(built.exactLinesByWords.lists()));

  WordsMemo memo;
  PoolWords<NodeID> poolWords;
  const auto pools = buildPoolStructures(state.entries, inlineFormattingDisabled, memo, poolWords);
  const auto& keptPools = *state.poolStructures;
  EXPECT_EQ(keptPools.candidatesByType, pools.candidatesByType);
  EXPECT_EQ(keptPools.blockCandidatesByType, pools.blockCandidatesByType);
  EXPECT_EQ(keptPools.ruleLines, pools.ruleLines);

  // The section headings the run found kept: their lines are those of the headings now.
  if (state.headingBox && state.headingBox->headings) {
    std::vector<std::pair<int64_t, kf::Text>> kept;
    for (const auto& heading : *state.headingBox->headings) {
      kept.emplace_back(heading.line, heading.text);
    }
    std::vector<std::pair<int64_t, kf::Text>> now;
    for (const auto& entry : state.entries) {
      if (entry.type == markup::ItemType::heading) now.emplace_back(entry.line, entry.content);
    }
    EXPECT_EQ(kept, now) << "section headings";
  }
}

// A line-count edit, as the editor hands it over: `removed` lines from `at` replaced by `added`.
struct LineEdit {
  std::size_t at;
  std::size_t removed;
  Lines added;
};

struct SegmentCase {
  const char* name;
  std::vector<LineEdit> edits;
};

// Each case's edits made one after the other on `note`, with the state kept and handed over: each
// must resolve the segment around it and equal a full resolve of a fresh build, the structures
// kept as built.
void expectEachEditResolvesItsSegment(const Lines& note, std::span<const SegmentCase> cases) {
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool handOver : {false, true}) {
      SCOPED_TRACE(handOver ? "handed over" : "kept");
      testing::LineEditSession session(
          note, {}, handOver,
          [](const IncrementalResolveState& state) { expectStructuresAsBuilt(state, false); });
      for (const LineEdit& edit : c.edits) {
        session.edit(edit.at, edit.removed, edit.added);
        if (::testing::Test::HasFatalFailure()) return;
      }
      EXPECT_EQ(session.lineCountEdits, std::ssize(c.edits));
      EXPECT_EQ(session.lineCountSegments, session.lineCountEdits);
    }
  }
}

// Line-count edits above a heading that a location clause below names: the section headings and
// the closure kept from the resolve before must have moved with the lines, or the clause reads a
// task under the wrong heading.
TEST(LineCountReachDifferential, aClauseReadsTheSectionsOfTheMovedLines) {
  struct Edit {
    std::size_t at;
    std::size_t removed;
    Lines added;
  };
  struct Case {
    const char* name;
    Lines note;
    std::vector<Edit> edits;
  };
  const Lines note = {
      u"# Plans", u"+ Water the tomatoes", u"# Errands", u"+ Water the plants", u"- Water @ Plans",
      u"~",       u"Plain words."};
  const Case cases[] = {
      {.name = "Return after the first heading, then taken back",
       .note = note,
       .edits = {{0, 1, {u"# Plans", u""}}, {0, 2, {u"# Plans"}}}},
      {.name = "a paste under the first heading",
       .note = note,
       .edits = {{1, 1, {u"+ Water the tomatoes", u"Pasted words.", u"+ Book the vet"}}}},
      {.name = "the task under the first heading taken out, then typed again",
       .note = note,
       .edits = {{1, 1, {}}, {0, 1, {u"# Plans", u"+ Water the tomatoes"}}}},
      {.name = "lines put in above the second heading, one after the other",
       .note = note,
       .edits = {{1, 1, {u"+ Water the tomatoes", u""}},
                 {2, 1, {u"", u"Plain words."}},
                 {3, 1, {u"Plain words.", u"+ Water the lawn"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool handOver : {false, true}) {
      testing::LineEditSession session(
          c.note, {}, handOver,
          [](const IncrementalResolveState& state) { expectStructuresAsBuilt(state, false); });
      for (const Edit& edit : c.edits) {
        session.edit(edit.at, edit.removed, edit.added);
        if (::testing::Test::HasFatalFailure()) return;
      }
      EXPECT_EQ(session.lineCountSegments, session.lineCountEdits);
      EXPECT_GT(session.lineCountHeadingsKept, 0);
    }
  }
}

// Each entry's line and the words it shows where a find line changes them.
std::vector<std::pair<int64_t, kf::Text>> shownWords(const std::vector<DocumentEntry>& entries) {
  std::vector<std::pair<int64_t, kf::Text>> shown;
  for (const DocumentEntry& entry : entries) {
    if (entry.displayContent() && *entry.displayContent() != entry.content.text()) {
      shown.emplace_back(entry.line, *entry.displayContent());
    }
  }
  return shown;
}

// Line-count edits that change a section's heading: a paste joining it, Return inside it, its
// level changed, a heading made a plain line or made of a task, headings pasted. A find line
// replaces words under a heading its clause names and a move sends a task to a heading, so the
// shown words and the moved task follow the heading's words. Each resolve, the edit and the
// edit taken back, must equal a full resolve of a fresh build, with the state kept or handed
// over.
TEST(LineCountReachDifferential, editsThatRetitleASectionEqualAFullResolve) {
  struct Edit {
    std::size_t at;
    std::size_t removed;
    Lines added;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
  };
  const Lines note = {u"# Plans",
                      u"+ Book the dentist",
                      u"Plain words about the dentist.",
                      u"# Errands",
                      u"+ Email the landlord",
                      u", dentist | doctor @ Plans",
                      u"> + Email the landlord @ Errands",
                      u"~",
                      u"# Later",
                      u"+ Call the dentist"};
  const Case cases[] = {
      {.name = "a paste whose first line joins the heading the find names",
       .edits = {{0, 1, {u"# Plans ahead", u"+ Book the vet", u"Pasted words."}},
                 {0, 3, {u"# Plans"}}}},
      {.name = "Return inside the heading the find names",
       .edits = {{0, 1, {u"# Pl", u"ans"}}, {0, 2, {u"# Plans"}}}},
      {.name = "the heading the find names renamed with a Return",
       .edits = {{0, 1, {u"# Trips", u""}}, {0, 2, {u"# Plans"}}}},
      {.name = "the heading's level changed with a Return",
       .edits = {{0, 1, {u"## Plans", u""}}, {0, 2, {u"# Plans"}}}},
      {.name = "the heading the move names renamed",
       .edits = {{3, 1, {u"# Chores", u""}}, {3, 2, {u"# Errands"}}}},
      {.name = "a heading made a plain line",
       .edits = {{3, 1, {u"Errands", u""}}, {3, 2, {u"# Errands"}}}},
      {.name = "a task made a heading the find names",
       .edits = {{1, 1, {u"# Plans", u""}}, {1, 2, {u"+ Book the dentist"}}}},
      {.name = "headings pasted under the first",
       .edits = {{1, 1, {u"+ Book the dentist", u"# Errands", u"+ Call the doctor", u"# Plans"}},
                 {1, 4, {u"+ Book the dentist"}}}},
      {.name = "the heading below the rule renamed",
       .edits = {{8, 1, {u"# Plans", u""}}, {8, 2, {u"# Later"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool handOver : {false, true}) {
      SCOPED_TRACE(handOver ? "handed over" : "kept");
      testing::LineEditSession session(note, {}, handOver);
      for (const Edit& edit : c.edits) {
        session.edit(edit.at, edit.removed, edit.added);
        if (::testing::Test::HasFatalFailure()) return;
        // The words each entry shows are those a fresh build shows under its section now.
        Lines now;
        for (std::size_t i = 0; i < session.lineCount(); ++i) now.push_back(session.line(i));
        const auto fresh = document::testing::build(kf::joinLines(now));
        EXPECT_EQ(shownWords(session.state().entries),
                  shownWords(resolve(*fresh, ResolveSettings{}).state.entries));
      }
      EXPECT_EQ(session.lineCountEdits, std::ssize(c.edits));
    }
  }
}

// Line-count edits at comment lines among tasks and the directives that match them: Return at a
// comment's end and inside it, comments pasted, a paste joining a comment, a comment joined away
// to a task, a comment whose words a completion names. A comment outside any block is no
// candidate and holds no directive, so each edit, and each taken back, resolves the segment
// around it and must equal a full resolve of a fresh build, the structures kept as built.
TEST(LineCountReachDifferential, editsAtCommentLinesResolveTheSegmentAroundThem) {
  const Lines note = {u"# Plans",
                      u"+ Book the dentist",
                      u"/ ask about the dentist",
                      u"+ Water the tomatoes",
                      u"- Book the dentist",
                      u"/ Water the tomatoes",
                      u"~",
                      u"+ Call the plumber",
                      u"/ last remark",
                      u"- Call"};
  const SegmentCase cases[] = {
      {.name = "Return at a comment's end",
       .edits = {{2, 1, {u"/ ask about the dentist", u""}}, {2, 2, {u"/ ask about the dentist"}}}},
      {.name = "Return inside a comment",
       .edits = {{2, 1, {u"/ ask about", u"the dentist"}}, {2, 2, {u"/ ask about the dentist"}}}},
      {.name = "a paste joining a comment",
       .edits = {{2, 1, {u"/ ask about the dentist pasted words", u"more pasted words", u"+ Book"}},
                 {2, 3, {u"/ ask about the dentist"}}}},
      {.name = "comments pasted between a task and its completion",
       .edits = {{3, 1, {u"+ Water the tomatoes", u"/ Book the dentist", u"/ another remark"}},
                 {3, 3, {u"+ Water the tomatoes"}}}},
      {.name = "a comment joined away to the task above it",
       .edits = {{1, 2, {u"+ Book the dentist/ ask about the dentist"}},
                 {1, 1, {u"+ Book the dentist", u"/ ask about the dentist"}}}},
      {.name = "a comment a completion's words name, joined to by a paste",
       .edits = {{5, 1, {u"/ Water the tomatoes again", u"+ Water the plants"}},
                 {5, 2, {u"/ Water the tomatoes"}}}},
      {.name = "Return at a comment below the rule",
       .edits = {{8, 1, {u"/ last remark", u""}}, {8, 2, {u"/ last remark"}}}},
  };
  expectEachEditResolvesItsSegment(note, cases);
}

// Line-count edits at metadata lines among the directives that name them: Return at a metadata
// line's end and inside it, metadata pasted, a paste joining a metadata line, a metadata line
// emptied by a Return (no longer a candidate) or given words by a join (a second one). A removal
// of metadata lines names one by its words, past a rule too. Each edit, and each taken back,
// resolves the segment around it and must equal a full resolve of a fresh build, the structures
// kept as built.
TEST(LineCountReachDifferential, editsAtMetadataLinesResolveTheSegmentAroundThem) {
  const Lines note = {u"$ tags=home, work",
                      u"# Plans",
                      u"+ Call the plumber",
                      u"$ status=blocked",
                      u"$ ",
                      u"plumber status unknown",
                      u"_ $ status",
                      u"- Call the plumber",
                      u"~",
                      u"$ priority=low",
                      u"_ $ priority"};
  const SegmentCase cases[] = {
      {.name = "Return at a metadata line's end",
       .edits = {{3, 1, {u"$ status=blocked", u""}}, {3, 2, {u"$ status=blocked"}}}},
      {.name = "Return inside a metadata line",
       .edits = {{3, 1, {u"$ status=bl", u"ocked"}}, {3, 2, {u"$ status=blocked"}}}},
      {.name = "metadata pasted at the note's first line",
       .edits = {{0, 1, {u"$ tags=home, work", u"$ owner=Ada", u"+ A pasted task"}},
                 {0, 3, {u"$ tags=home, work"}}}},
      {.name = "a paste joining a metadata line",
       .edits = {{3, 1, {u"$ status=blocked pasted words", u"more pasted words", u"+ Book"}},
                 {3, 3, {u"$ status=blocked"}}}},
      {.name = "a second metadata line the removal names pasted",
       .edits = {{3, 1, {u"$ status=blocked", u"$ status=open"}}, {3, 2, {u"$ status=blocked"}}}},
      {.name = "an empty metadata line joined to words, becoming a second candidate",
       .edits = {{4, 2, {u"$ plumber status unknown"}},
                 {4, 1, {u"$ ", u"plumber status unknown"}}}},
      {.name = "a metadata line emptied by a Return, no longer a candidate",
       .edits = {{3, 1, {u"$ ", u"status=blocked"}}, {3, 2, {u"$ status=blocked"}}}},
      {.name = "Return at a metadata line below the rule",
       .edits = {{9, 1, {u"$ priority=low", u""}}, {9, 2, {u"$ priority=low"}}}},
  };
  expectEachEditResolvesItsSegment(note, cases);
}

// A paste inside a named list, and the paste taken back, in notes where a directive names the
// list or none does. Where nothing past the rules names the list, the segment around the edit
// answers; a location clause naming it widens that segment, or leaves the edit to the full
// route. Every result and the structures kept for the next edit must equal a fresh build's
// either way.
TEST(LineCountReachDifferential, aPasteInsideANamedListEqualsAFullResolve) {
  const Lines list = {u"++ Packing", u"+ Socks", u"+ Charger", u"++"};
  const Lines pasted = {u"+ Socks", u"+ Passport", u"Pasted words.", u"+ Charger cable"};
  struct Case {
    const char* name;
    Lines directives;
    bool segmentAnswers;
  };
  const Case cases[] = {
      {.name = "no directive", .directives = {}, .segmentAnswers = true},
      {.name = "a completion of the list's tasks",
       .directives = {u"- Socks", u"- Passport"},
       .segmentAnswers = true},
      {.name = "a block-form completion of the list",
       .directives = {u"-- Packing"},
       .segmentAnswers = true},
      {.name = "a block-form completion past a rule",
       .directives = {u"~", u"-- Packing"},
       .segmentAnswers = true},
      {.name = "a move into the list",
       .directives = {u"> + Book @ Packing"},
       .segmentAnswers = false},
      {.name = "a clause naming the list",
       .directives = {u"~", u". + Socks @ Packing"},
       .segmentAnswers = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines note = {u"# Trip", u"+ Book the train"};
    note.insert(note.end(), list.begin(), list.end());
    note.push_back(u"Plain words.");
    note.insert(note.end(), c.directives.begin(), c.directives.end());
    for (const bool handOver : {false, true}) {
      testing::LineEditSession session(
          note, {}, handOver,
          [](const IncrementalResolveState& state) { expectStructuresAsBuilt(state, false); });
      // Pasted below the list's first task, below its opening line, then each taken back.
      session.edit(3, 1, pasted);
      session.edit(3, pasted.size(), {u"+ Socks"});
      session.edit(2, 1, {u"++ Packing", u"+ Umbrella", u"+ Hat"});
      session.edit(2, 3, {u"++ Packing"});
      // The list's first task itself: a paste joining it, the task taken out, a paste closing
      // the list early, each taken back.
      session.edit(3, 1, {u"+ Socks and gloves", u"+ Passport", u"Pasted words."});
      session.edit(3, 3, {u"+ Socks"});
      session.edit(3, 1, {});
      session.edit(3, 0, {u"+ Socks"});
      session.edit(3, 1, {u"+ Sock", u"++", u"+ Loose"});
      session.edit(3, 3, {u"+ Socks"});
      if (::testing::Test::HasFatalFailure()) return;
      EXPECT_GT(session.lineCountEdits, 0);
      if (c.segmentAnswers) {
        EXPECT_EQ(session.lineCountSegments, session.lineCountEdits);
      }
    }
  }
}

// A paste joining a named list's first task whose lines reach past the list: a completion, a
// find line, a move into the list, a rule. Each result, and the one after the paste is taken
// back, must equal a full resolve of a fresh build, whichever route the edit took.
TEST(LineCountReachDifferential, aReachingPasteAtANamedListsFirstTaskEqualsAFullResolve) {
  const Lines note = {u"# Trip", u"+ Book the train", u"++ Packing", u"+ Socks", u"+ Charger",
                      u"++",     u"Plain words.",     u"-- Packing"};
  const Lines reaching[] = {
      {u"- Charger"}, {u", socks | shoes"}, {u"> + Passport @ Packing"}, {u"~"}, {u"# Moved"}};
  for (const Lines& lines : reaching) {
    SCOPED_TRACE(kf::toUtf8(lines.front()));
    Lines pasted = {u"+ Socks and gloves"};
    pasted.insert(pasted.end(), lines.begin(), lines.end());
    pasted.push_back(u"+ Passport");
    for (const bool handOver : {false, true}) {
      testing::LineEditSession session(note, {}, handOver);
      session.edit(3, 1, pasted);
      session.edit(3, pasted.size(), {u"+ Socks"});
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Pastes at a quote's first inner line, joining it, taking it out, and one that closes the
// quote there so that the line stops being the quote's: for an unnamed quote and a named one
// that block-form directives, moves and clauses read. Each result must equal a full resolve of a
// fresh build, and the structures kept must equal a fresh build's.
TEST(LineCountReachDifferential, aPasteAtAQuotesFirstLineEqualsAFullResolve) {
  struct Case {
    const char* name;
    kf::Text opening;
    Lines directives;
    bool segmentAnswers;
  };
  const Case cases[] = {
      {.name = "an unnamed quote", .opening = u"\"\"", .directives = {}, .segmentAnswers = true},
      {.name = "an unnamed quote and a completion",
       .opening = u"\"\"",
       .directives = {u"- Book the train"},
       .segmentAnswers = true},
      {.name = "a named quote",
       .opening = u"\"\" Quoted",
       .directives = {u"-- Quoted"},
       .segmentAnswers = true},
      {.name = "a named quote past a rule",
       .opening = u"\"\" Quoted",
       .directives = {u"~", u"-- Quoted", u"- Book the train"},
       .segmentAnswers = true},
      {.name = "a named quote a move reaches",
       .opening = u"\"\" Quoted",
       .directives = {u"> + Book the train @ Quoted"},
       .segmentAnswers = false},
      {.name = "a named quote a clause names",
       .opening = u"\"\" Quoted",
       .directives = {u"~", u". + Book @ Quoted"},
       .segmentAnswers = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines note = {u"# Trip",         u"+ Book the train",     c.opening,
                  u"A quoted line.", u"Another quoted line.", u"\"\"",
                  u"Plain words."};
    note.insert(note.end(), c.directives.begin(), c.directives.end());
    for (const bool handOver : {false, true}) {
      testing::LineEditSession session(
          note, {}, handOver,
          [](const IncrementalResolveState& state) { expectStructuresAsBuilt(state, false); });
      // A paste joining the first inner line, then taken back.
      session.edit(3, 1, {u"A quoted line and pasted words.", u"More pasted words.", u"The last."});
      session.edit(3, 3, {u"A quoted line."});
      // The first inner line taken out and put back; a paste ahead of it, taken back.
      session.edit(3, 1, {});
      session.edit(3, 0, {u"A quoted line."});
      session.edit(3, 0, {u"Pasted words.", u"More pasted words."});
      session.edit(3, 2, {});
      // A paste closing the quote at its first line: the rest of it stops being quoted.
      session.edit(3, 1, {u"A quoted line.", u"\"\"", u"Loose words."});
      session.edit(3, 3, {u"A quoted line."});
      if (::testing::Test::HasFatalFailure()) return;
      EXPECT_GT(session.lineCountEdits, 0);
      if (c.segmentAnswers) {
        EXPECT_EQ(session.lineCountSegments, session.lineCountEdits);
      }
    }
  }
}

// Line-count edits at bullets outside any block, among directives that name them: Return at a
// bullet's end and inside it, a paste joining a bullet, bullets pasted, a bullet joined away to
// the line above it; past a rule too. A bullet is a candidate, as a task is, and holds no
// directive, so each edit, and each taken back, resolves the segment around it and must equal a
// full resolve of a fresh build, the structures kept as built.
TEST(LineCountReachDifferential, editsAtBulletsResolveTheSegmentAroundThem) {
  const Lines note = {u"# Plans",
                      u"* An idea about the garden",
                      u"+ Water the tomatoes",
                      u"* Re-read the notes before the review",
                      u"_ * idea",
                      u"- Water the tomatoes",
                      u"~",
                      u"* Another idea",
                      u"_ * Another"};
  const SegmentCase cases[] = {
      {.name = "Return at a bullet's end",
       .edits = {{1, 1, {u"* An idea about the garden", u""}},
                 {1, 2, {u"* An idea about the garden"}}}},
      {.name = "Return inside a bullet",
       .edits = {{1, 1, {u"* An idea", u"about the garden"}},
                 {1, 2, {u"* An idea about the garden"}}}},
      {.name = "a paste joining a bullet",
       .edits = {{3, 1, {u"* Re-read the notes pasted words", u"* more idea words", u"+ Book"}},
                 {3, 3, {u"* Re-read the notes before the review"}}}},
      {.name = "a bullet the removal names pasted below a task",
       .edits = {{2, 1, {u"+ Water the tomatoes", u"* A pasted idea"}},
                 {2, 2, {u"+ Water the tomatoes"}}}},
      {.name = "a bullet joined away to the task above it",
       .edits = {{2, 2, {u"+ Water the tomatoes* Re-read the notes before the review"}},
                 {2, 1, {u"+ Water the tomatoes", u"* Re-read the notes before the review"}}}},
      {.name = "Return at a bullet below the rule",
       .edits = {{7, 1, {u"* Another idea", u""}}, {7, 2, {u"* Another idea"}}}},
  };
  expectEachEditResolvesItsSegment(note, cases);
}

// Line-count edits at the line right above a block: Return at its end, lines pasted below it, a
// paste joining it, the blank line between it and the block taken out; for unnamed and named
// math blocks, a quote and a code block, with a completion and a removal below. The block's first
// inner line stays its first, so each edit, and each taken back, resolves the segment around it
// and must equal a full resolve of a fresh build, the structures kept as built.
TEST(LineCountReachDifferential, editsRightAboveABlockResolveTheSegmentAroundThem) {
  const Lines blocks[] = {
      {u"==", u"base = 627", u"base / 2", u"=="},
      {u"==avg This week", u"25.7 m", u"38.4 m", u"=="},
      {u"\"\"", u"A quoted line.", u"Another quoted line.", u"\"\""},
      {u"```", u"let x = 1", u"let y = 2", u"```"},
  };
  for (const Lines& block : blocks) {
    SCOPED_TRACE(kf::toUtf8(block.front()));
    Lines note = {u"# Plans", u"+ Water the tomatoes", u"* Spent the afternoon on the index"};
    note.insert(note.end(), block.begin(), block.end());
    note.insert(note.end(), {u"- Water the tomatoes", u"_ * afternoon"});
    Lines spaced = note;
    spaced.insert(spaced.begin() + 3, u"");
    const kf::Text bullet = note[2];
    const SegmentCase cases[] = {
        {.name = "Return at the line's end", .edits = {{2, 1, {bullet, u""}}, {2, 2, {bullet}}}},
        {.name = "lines pasted below the line",
         .edits = {{2, 1, {bullet, u"pasted words", u"* a pasted idea"}}, {2, 3, {bullet}}}},
        {.name = "a paste joining the line",
         .edits = {{2, 1, {bullet + u" pasted words", u"more pasted words", u"the last of them"}},
                   {2, 3, {bullet}}}},
        {.name = "the line taken out and put back",
         .edits = {{1, 2, {u"+ Water the tomatoes"}}, {1, 1, {u"+ Water the tomatoes", bullet}}}},
    };
    expectEachEditResolvesItsSegment(note, cases);
    const SegmentCase spacedCases[] = {
        {.name = "the blank line above the block taken out",
         .edits = {{2, 2, {bullet}}, {2, 1, {bullet, u""}}}},
    };
    expectEachEditResolvesItsSegment(spaced, spacedCases);
  }
}

// Line-count edits at numbered items outside any block, among directives that name them: Return
// inside one (the new line numbered too) and at its end with the next item begun, a paste joining
// one, an item the removal names pasted, an item joined away to the task below it; past a rule
// too. A numbered item is a candidate, as a task is, and holds no directive, so each edit, and
// each taken back, resolves the segment around it and must equal a full resolve of a fresh build,
// the structures kept as built.
TEST(LineCountReachDifferential, editsAtNumberedItemsResolveTheSegmentAroundThem) {
  const Lines note = {u"# Plans",
                      u"% Draft the outline",
                      u"% Write the middle part",
                      u"+ Water the tomatoes",
                      u"_ % outline",
                      u"% Review it all",
                      u"- Water the tomatoes",
                      u"~",
                      u"% Another step",
                      u"_ % Another"};
  const SegmentCase cases[] = {
      {.name = "Return inside a numbered item",
       .edits = {{2, 1, {u"% Write the", u"% middle part"}}, {2, 2, {u"% Write the middle part"}}}},
      {.name = "Return at a numbered item's end, the next item begun",
       .edits = {{2, 1, {u"% Write the middle part", u"% N"}},
                 {2, 2, {u"% Write the middle part"}}}},
      {.name = "a paste joining a numbered item",
       .edits = {{1, 1, {u"% Draft the outline pasted words", u"% more outline words", u"+ Book"}},
                 {1, 3, {u"% Draft the outline"}}}},
      {.name = "an item the removal names pasted below a task",
       .edits = {{3, 1, {u"+ Water the tomatoes", u"% A pasted outline"}},
                 {3, 2, {u"+ Water the tomatoes"}}}},
      {.name = "a numbered item joined away to the task below it",
       .edits = {{2, 2, {u"% Write the middle part+ Water the tomatoes"}},
                 {2, 1, {u"% Write the middle part", u"+ Water the tomatoes"}}}},
      {.name = "Return inside a numbered item below the rule",
       .edits = {{8, 1, {u"% Another", u"% step"}}, {8, 2, {u"% Another step"}}}},
  };
  expectEachEditResolvesItsSegment(note, cases);
}

// Line-count edits inside lists of bullets and of numbered items, named and unnamed: Return
// inside the first and the last line, a paste below the first line, a paste joining the middle
// line, the middle line joined to the first, a line added at the list's end; each then taken
// back. Among the directives: a removal naming a line of the list, and for a named list a
// block-form removal of it past a rule; where a move or a clause names the list, the segment may
// not answer. Each result, and the structures kept, must equal a fresh build's either way.
TEST(LineCountReachDifferential, editsInsideBulletAndNumberedListsEqualAFullResolve) {
  struct List {
    const char* name;
    Lines lines;
    Lines directives;
    bool segmentAnswers;
  };
  const Lines ideas = {u"A garden idea", u"A kitchen idea", u"A last idea"};
  const Lines steps = {u"Draft the outline", u"Write the middle part", u"Review it all"};
  const auto list = [](kf::Text opening, const Lines& inner, kf::Text closing) {
    Lines lines{std::move(opening)};
    lines.insert(lines.end(), inner.begin(), inner.end());
    lines.push_back(std::move(closing));
    return lines;
  };
  const List lists[] = {
      {.name = "a named list of bullets",
       .lines = list(u"** Ideas", ideas, u"**"),
       .directives = {u"_ * kitchen", u"~", u"_ ** Ideas"},
       .segmentAnswers = true},
      {.name = "an unnamed list of bullets",
       .lines = list(u"**", ideas, u"**"),
       .directives = {u"_ * kitchen"},
       .segmentAnswers = true},
      {.name = "a named list of numbered items",
       .lines = list(u"%% Steps", steps, u"%%"),
       .directives = {u"_ % middle", u"~", u"_ %% Steps"},
       .segmentAnswers = true},
      {.name = "an unnamed list of numbered items",
       .lines = list(u"%%", steps, u"%%"),
       .directives = {u"_ % middle"},
       .segmentAnswers = true},
      {.name = "a named list of bullets a block move reaches",
       .lines = list(u"** Ideas", ideas, u"**"),
       .directives = {u"> ** Ideas @ Plans"},
       .segmentAnswers = false},
      {.name = "a named list of numbered items a clause names",
       .lines = list(u"%% Steps", steps, u"%%"),
       .directives = {u"~", u"_ % outline @ Steps"},
       .segmentAnswers = false},
  };
  for (const List& l : lists) {
    SCOPED_TRACE(l.name);
    Lines note = {u"# Plans", u"+ Water the tomatoes"};
    note.insert(note.end(), l.lines.begin(), l.lines.end());
    note.push_back(u"Plain words.");
    note.insert(note.end(), l.directives.begin(), l.directives.end());
    const kf::Text first = note[3];
    const kf::Text middle = note[4];
    const kf::Text last = note[5];
    const SegmentCase cases[] = {
        {.name = "Return inside the first line",
         .edits = {{3, 1, {first.substr(0, 5), first.substr(5)}}, {3, 2, {first}}}},
        {.name = "Return inside the last line",
         .edits = {{5, 1, {last.substr(0, 5), last.substr(5)}}, {5, 2, {last}}}},
        {.name = "a paste below the first line",
         .edits = {{3, 1, {first, u"pasted words", u"more pasted words"}}, {3, 3, {first}}}},
        {.name = "a paste joining the middle line",
         .edits = {{4, 1, {middle + u" pasted words", u"more pasted words", u"the last of them"}},
                   {4, 3, {middle}}}},
        {.name = "the middle line joined to the first",
         .edits = {{3, 2, {first + middle}}, {3, 1, {first, middle}}}},
        {.name = "a line added at the list's end",
         .edits = {{5, 1, {last, u"Another kitchen outline"}}, {5, 2, {last}}}},
    };
    if (l.segmentAnswers) {
      expectEachEditResolvesItsSegment(note, cases);
      continue;
    }
    for (const SegmentCase& c : cases) {
      SCOPED_TRACE(c.name);
      for (const bool handOver : {false, true}) {
        testing::LineEditSession session(
            note, {}, handOver, [](const auto& state) { expectStructuresAsBuilt(state, false); });
        for (const LineEdit& edit : c.edits) {
          session.edit(edit.at, edit.removed, edit.added);
          if (::testing::Test::HasFatalFailure()) return;
        }
        EXPECT_EQ(session.lineCountEdits, std::ssize(c.edits));
      }
    }
  }
}

// `edits` made one after the other on `note`, with the state kept and handed over: each must
// resolve the segment around it, every one after the first from the closure kept since, and
// equal a full resolve of a fresh build, the structures kept as built.
void expectEachEditAnsweredFromTheKeptClosure(const Lines& note, std::span<const LineEdit> edits) {
  for (const bool handOver : {false, true}) {
    SCOPED_TRACE(handOver ? "handed over" : "kept");
    testing::LineEditSession session(
        note, {}, handOver, [](const auto& state) { expectStructuresAsBuilt(state, false); });
    for (const LineEdit& edit : edits) {
      session.edit(edit.at, edit.removed, edit.added);
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(session.lineCountSegments, std::ssize(edits));
    EXPECT_EQ(session.lineCountClosuresKept, std::ssize(edits) - 1);
  }
}

// Line-count edits at the first line of a named list, in a note whose move makes every segment a
// closure: Return inside the line, a paste joining it, each taken back. Every changed line is in
// the list, which keeps lines in its region, so what the closure read of the region stays and
// the closure worked out for the first edit answers the next ones; for lists of tasks, bullets
// and numbered items below a task, right below a rule, and right below another named list.
TEST(LineCountReachDifferential, editsAtANamedListsFirstLineKeepTheClosureAroundThem) {
  const std::pair<kf::Text, kf::Text> lists[] = {
      {u"++ Packing", u"++"}, {u"** Packing", u"**"}, {u"%% Packing", u"%%"}};
  const auto editsAt = [](std::size_t line) {
    return std::vector<LineEdit>{{line, 1, {u"So", u"cks"}},
                                 {line, 2, {u"Socks"}},
                                 {line, 1, {u"Socks and gloves", u"Passport"}},
                                 {line, 2, {u"Socks"}}};
  };
  for (const auto& [opening, closing] : lists) {
    SCOPED_TRACE(kf::toUtf8(opening));
    for (const kf::Text above : {u"+ Book the train", u"~"}) {
      SCOPED_TRACE(kf::toUtf8(above));
      expectEachEditAnsweredFromTheKeptClosure(
          {u"# Trip", above, opening, u"Socks", u"Charger", closing, u"Plain words.",
           u"> + Book the train @ Trip", u"~", u"# Later", u"+ Call the plumber"},
          editsAt(3));
    }
    SCOPED_TRACE("right below another named list");
    expectEachEditAnsweredFromTheKeptClosure(
        {u"# Trip", u"** Ideas", u"Another idea", u"**", opening, u"Socks", u"Charger", closing,
         u"+ Book the train", u"> + Book the train @ Trip", u"~", u"# Later"},
        editsAt(5));
  }
}

// Pastes that change sections' headings: one joining a heading, one adding a heading, one over a
// heading, a heading taken out, a heading's level changed, a heading pasted above a section's
// lines (which move under it), and pastes at the note's start and end; each then taken back. In
// notes with clauses past the rules that name the headings, with a move and a find line that
// replaces words under a heading, without any of them, and in notes with a heading removal,
// which re-parents a removed section's items under a heading anywhere above. Each resolve must
// equal a full resolve of a fresh build, the words each entry shows and the structures kept too;
// the segment answers where no heading removal stands, and the whole note is resolved where one
// does.
TEST(LineCountReachDifferential, pastesThatChangeHeadingsResolveTheirSegment) {
  // `retitles`: the edit changes a section's heading (a level is no part of a section's name).
  struct Edit {
    const char* name;
    std::size_t at;
    std::size_t removed;
    Lines added;
    bool retitles;
  };
  const Edit edits[] = {
      {"a paste joining a heading",
       3,
       1,
       {u"# Plans ahead", u"+ Book the vet", u"Pasted words."},
       true},
      {"a paste adding a heading the clauses name",
       7,
       1,
       {u"+ Email the landlord about the dentist", u"# Chores", u"+ Water the lawn"},
       true},
      {"a paste over a heading", 5, 2, {u"Pasted words."}, true},
      {"a heading taken out", 5, 2, {u"Plain words about the dentist."}, true},
      {"a heading's level changed", 6, 1, {u"## Errands", u"+ Water the dentist's plants"}, false},
      {"a heading pasted above a section's lines", 3, 1, {u"# Plans", u"# Chores"}, true},
      {"a paste at the note's start",
       0,
       1,
       {u"# Plans for later", u"Pasted words.", u"# Notes"},
       true},
      {"a paste at the note's end",
       18,
       1,
       {u"+ Book the train", u"# Chores", u"+ Water the lawn"},
       true},
      {"the last heading taken out", 16, 2, {u"~"}, true},
  };
  const Lines reaching = {u", dentist | doctor @ Plans", u"> + Email the landlord @ Errands"};
  const Lines clauses = {u"- Water @ Chores", u"- Book @ Plans"};
  const Lines local = {u", dentist | doctor", u"- Call the dentist"};
  struct Note {
    const char* name;
    Lines inFirstSections;
    Lines pastTheRule;
    Lines atTheEnd;
    bool segmentAnswers;
  };
  const Note notes[] = {
      {"clauses past the rules", reaching, clauses, {}, true},
      {"no clause", local, local, {}, true},
      {"clauses and a heading removal", reaching, clauses, {u"_ # Later"}, false},
      {"a heading removal and no clause", local, local, {u"_ # Later"}, false},
  };
  for (const Note& n : notes) {
    SCOPED_TRACE(n.name);
    Lines note = {u"# Notes",
                  u"+ Call the plumber",
                  u"~",
                  u"# Plans",
                  u"+ Book the dentist",
                  u"Plain words about the dentist.",
                  u"# Errands",
                  u"+ Email the landlord about the dentist",
                  u"+ Water the tomatoes"};
    note.insert(note.end(), n.inFirstSections.begin(), n.inFirstSections.end());
    note.insert(note.end(), {u"~", u"# Later", u"+ Call the dentist"});
    note.insert(note.end(), n.pastTheRule.begin(), n.pastTheRule.end());
    note.insert(note.end(), {u"~", u"# Last", u"+ Book the train"});
    note.insert(note.end(), n.atTheEnd.begin(), n.atTheEnd.end());
    ASSERT_EQ(note[17], u"# Last");
    for (const Edit& edit : edits) {
      SCOPED_TRACE(edit.name);
      for (const bool handOver : {false, true}) {
        SCOPED_TRACE(handOver ? "handed over" : "kept");
        testing::LineEditSession session(
            note, {}, handOver,
            [](const IncrementalResolveState& state) { expectStructuresAsBuilt(state, false); });
        const Lines removed(note.begin() + static_cast<std::ptrdiff_t>(edit.at),
                            note.begin() + static_cast<std::ptrdiff_t>(edit.at + edit.removed));
        session.edit(edit.at, edit.removed, edit.added);
        if (::testing::Test::HasFatalFailure()) return;
        Lines now;
        for (std::size_t i = 0; i < session.lineCount(); ++i) now.push_back(session.line(i));
        const auto fresh = document::testing::build(kf::joinLines(now));
        EXPECT_EQ(shownWords(session.state().entries),
                  shownWords(resolve(*fresh, ResolveSettings{}).state.entries));
        session.edit(edit.at, edit.added.size(), removed);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(session.lineCountEdits, 2);
        EXPECT_EQ(session.lineCountSegments, 2) << "a line-count edit took the full route";
        EXPECT_EQ(session.lineCountWholeNoteRuns, n.segmentAnswers || !edit.retitles ? 0 : 2);
      }
    }
  }
}

void checkRandomEditsInReachingNotes(bool handOver) {
  int edits = 0;
  int segments = 0;
  int emptySegments = 0;
  int closuresKept = 0;
  int headingsKept = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 2246822519U);
    Lines lines = testing::noteOfRandomPieces(random, reachingPieces, 14, 24);
    const ResolveSettings settings{.completionDeletesTask = random() % 3 == 0};
    testing::LineEditSession session(
        lines, settings, handOver, [&settings](const IncrementalResolveState& state) {
          expectStructuresAsBuilt(state, settings.inlineFormattingDisabled);
        });
    for (int step = 0; step < 30; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (!testing::randomLineCountEditThenKeystroke(session, random, reachingPastes)) return;
    }
    edits += session.lineCountEdits;
    segments += session.lineCountSegments;
    emptySegments += session.lineCountEmptySegments;
    closuresKept += session.lineCountClosuresKept;
    headingsKept += session.lineCountHeadingsKept;
  }
  // The route must have served many edits of these notes, and the fallback must have run too.
  EXPECT_GT(segments, 150) << "of " << edits;
  EXPECT_LT(segments, edits);
  // Blank lines put in or taken out: the run had nothing to resolve again.
  EXPECT_GT(emptySegments, 10) << "of " << segments;
  // Segments answered from closures, and clauses from section headings, that moved with the
  // lines from an earlier resolve.
  EXPECT_GT(closuresKept, 20) << "of " << segments;

  EXPECT_GT(headingsKept, 20) << "of " << segments;
}

// A note with more completions than one chunk of the line-keyed maps holds, in sections between
// rules: a line-count edit near its top must leave the maps' chunks below the edit shared with
// the state before it (moved by their offsets, not made again), and every structure and result
// must still equal a fresh build's.
TEST(LineCountReachDifferential, lineKeyedMapsMoveTheirChunksBelowTheEdit) {
  Lines note;
  for (int section = 0; section < 40; ++section) {
    for (int k = 0; k < 8; ++k) {
      const kf::Text task = u"Errand " + kf::toUtf16(std::to_string(section * 8 + k));
      note.push_back(u"+ " + task);
      note.push_back(u"- " + task);
    }
    note.push_back(u"~");
  }
  // Return or a paste: each edit keeps the line it starts on and puts lines in after it.
  struct Edit {
    std::size_t at;
    Lines added;
  };
  const std::vector<Edit> edits = {
      {.at = 3, .added = {u""}},      {.at = 6, .added = {u"Pasted words.", u"+ Errand 90"}},
      {.at = 12, .added = {u""}},     {.at = 20, .added = {u"+ Errand 10 and more"}},
      {.at = 9, .added = {u"", u""}},
  };
  testing::LineEditSession session(note, {}, false, [](const IncrementalResolveState& state) {
    expectStructuresAsBuilt(state, false);
  });
  std::size_t directivesShared = 0;
  std::size_t verdictsShared = 0;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.at);
    ASSERT_TRUE(session.state().directiveStructures);
    const auto directivesBefore = session.state().directiveStructures->dirIdByLine;
    const auto wordsBefore = session.state().directiveStructures->dirWordsByLine;
    const auto verdictsBefore = session.state().seed.actionLineStates;
    const int segmentsBefore = session.lineCountSegments;
    Lines added{session.line(edit.at)};
    added.insert(added.end(), edit.added.begin(), edit.added.end());
    session.edit(edit.at, 1, added);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(session.lineCountSegments, segmentsBefore + 1) << "a segment run of the edit";
    const auto& after = *session.state().directiveStructures;
    directivesShared += after.dirIdByLine.chunksSharedWith(directivesBefore);
    EXPECT_GT(after.dirWordsByLine.chunksSharedWith(wordsBefore), 0U);
    verdictsShared += session.state().seed.actionLineStates.chunksSharedWith(verdictsBefore);
  }
  // 320 completions fill two chunks at least; only the one an edit falls in is made again.
  EXPECT_GE(directivesShared, edits.size());
  EXPECT_GE(verdictsShared, edits.size());
}

TEST(LineCountReachDifferential, randomEditsInNotesWithReachingDirectivesEqualAFullResolve) {
  checkRandomEditsInReachingNotes(false);
}

TEST(LineCountReachDifferential, randomEditsWithTheStateHandedOverEqualAFullResolve) {
  checkRandomEditsInReachingNotes(true);
}

}  // namespace
}  // namespace kestrow::resolution
