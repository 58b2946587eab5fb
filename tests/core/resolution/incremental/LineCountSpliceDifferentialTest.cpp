#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentNode.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "tests/core/resolution/incremental/DifferentialSteps.h"
#include "tests/support/TreeTesting.h"

// Line-count edits that move the resolver's entries below them: more, fewer or as many entries
// put in as taken out, at the note's first and last entry, and inside and around the blocks
// whose group follows their opening line. Each edit is resolved from a state handed over and
// from one kept by the caller; each result must equal a full resolve (the session checks that),
// and the entries the state keeps for the next edit must be those of a fresh build.
namespace kestrow::resolution {
namespace {

using testing::rowsOf;
using NoteLines = std::vector<kf::Text>;

// Two code blocks and a named quoted block, with tasks, text and directives around them.
const NoteLines spliceNote = {
    u"+ Book the dentist",           // 0
    u"Plain words about the week.",  // 1
    u"",                             // 2
    u"```",                          // 3
    u"let x = 1",                    // 4
    u"let y = 2",                    // 5
    u"```",                          // 6
    u"* Book",                       // 7
    u"\"\" Quoted",                  // 8
    u"A quoted line.",               // 9
    u"Another quoted line.",         // 10
    u"\"\"",                         // 11
    u"+ Water the tomatoes",         // 12
    u"```",                          // 13
    u"let z = 3",                    // 14
    u"```",                          // 15
    u"- Water",                      // 16
    u"+ Email the landlord",         // 17
    u"Closing words.",               // 18
};

// A session over `lines` whose every segment run checks the entries it left against a fresh
// build of the text.
struct CheckedSession {
  CheckedSession(const NoteLines& lines, bool handOver)
      : session(lines, {}, handOver, [this](const IncrementalResolveState& state) {
          NoteLines now;
          for (std::size_t i = 0; i < session.lineCount(); ++i) now.push_back(session.line(i));
          const auto fresh = document::testing::build(kf::joinLines(now));
          EXPECT_EQ(rowsOf(state.entries), rowsOf(resolve(*fresh, {}).state.entries));
        }) {}

  testing::LineEditSession session;
};

struct SpliceCase {
  const char* name;
  std::size_t from;
  std::size_t removed;
  NoteLines added;
};

const std::vector<SpliceCase> spliceCases = {
    {.name = "Return inside a code block: one more entry in the block",
     .from = 4,
     .removed = 1,
     .added = {u"let x = 1", u""}},
    {.name = "a paste inside the named block: three more entries in it",
     .from = 9,
     .removed = 1,
     .added = {u"A quoted line.", u"Pasted words.", u"+ Book the vet", u"More pasted words"}},
    {.name = "two code lines joined: one entry fewer",
     .from = 4,
     .removed = 2,
     .added = {u"let x = 1let y = 2"}},
    {.name = "two entries above the blocks joined: one entry fewer",
     .from = 0,
     .removed = 2,
     .added = {u"+ Book the dentistPlain words about the week."}},
    {.name = "a line and the blank line below joined: as many entries, one line fewer",
     .from = 1,
     .removed = 2,
     .added = {u"Plain words about the week."}},
    {.name = "two lines replaced by two others: as many entries on as many lines",
     .from = 0,
     .removed = 2,
     .added = {u"+ Book the vet", u"Other words."}},
    {.name = "a paste over the first entry",
     .from = 0,
     .removed = 1,
     .added = {u"Pasted words.", u"+ Book the dentist", u"+ Email the bank"}},
    {.name = "Return at the end of the last entry",
     .from = 18,
     .removed = 1,
     .added = {u"Closing words.", u""}},
    {.name = "a paste after the last entry",
     .from = 18,
     .removed = 1,
     .added = {u"Closing words.", u"+ Email the bank", u"Pasted words."}},
    {.name = "the last entry joined to the one above",
     .from = 17,
     .removed = 2,
     .added = {u"+ Email the landlordClosing words."}},
    {.name = "Return just above a block: every block below moves",
     .from = 12,
     .removed = 1,
     .added = {u"+ Water the tomatoes", u""}},
    {.name = "a paste between two blocks",
     .from = 12,
     .removed = 1,
     .added = {u"+ Water the tomatoes", u"Pasted words.", u"+ Book the vet"}},
};

TEST(LineCountSplice, entriesMovedByEachEditAreAFreshBuilds) {
  for (const SpliceCase& splice : spliceCases) {
    for (const bool handOver : {false, true}) {
      SCOPED_TRACE(std::string(splice.name) + (handOver ? ", handed over" : ", kept"));
      CheckedSession checked(spliceNote, handOver);
      checked.session.edit(splice.from, splice.removed, splice.added);
      EXPECT_EQ(checked.session.lineCountSegments, 1) << "the edit took another route";
      // The next edit starts from the state this one left.
      checked.session.edit(0, 1, {checked.session.line(0) + u"x"});
    }
  }
}

// The same edits on a handed-over list that has room for them: a paste that outgrew the list and
// was taken out again leaves it larger than its entries, so each edit below is spliced where the
// list lies, its entries moved into the slots the list grew by or the entries taken out left.
TEST(LineCountSplice, editsSplicedWhereTheListLiesAreAFreshBuilds) {
  const NoteLines paste = {u"let x = 1", u"let v = 1", u"let w = 2", u"let u = 3"};
  for (const SpliceCase& splice : spliceCases) {
    SCOPED_TRACE(splice.name);
    CheckedSession checked(spliceNote, true);
    checked.session.edit(4, 1, paste);
    checked.session.edit(4, paste.size(), {u"let x = 1"});
    checked.session.edit(splice.from, splice.removed, splice.added);
    EXPECT_EQ(checked.session.lineCountSegments, 3) << "an edit took another route";
    checked.session.edit(0, 1, {checked.session.line(0) + u"x"});
  }
}

// Pastes one after another into one block grow the list of entries past the room it was made
// with: a handed-over list is then moved into a larger one, and later pastes splice it in place.
TEST(LineCountSplice, pastesThatOutgrowTheEntryListEqualAFullResolve) {
  for (const bool handOver : {false, true}) {
    SCOPED_TRACE(handOver ? "handed over" : "kept");
    CheckedSession checked(spliceNote, handOver);
    const std::size_t pastes = 24;
    for (std::size_t k = 0; k < pastes; ++k) {
      SCOPED_TRACE("paste " + std::to_string(k));
      checked.session.edit(
          4, 1, {u"let x = 1", u"let v = " + kf::toUtf16(std::to_string(k)), u"", u"let w = 0"});
      if (HasFailure()) return;
    }
    EXPECT_EQ(checked.session.lineCountSegments, static_cast<int>(pastes));
  }
}

// Pieces most of which hold a block, named or not: a note of many of them has far more block
// runs below an edit than the splice reads ahead of its pass.
const std::vector<NoteLines> blockPieces = {
    {u"```", u"let x = 1", u"let y = 2", u"```"},
    {u"\"\" Quoted", u"A quoted line.", u"Another quoted line.", u"\"\""},
    {u"```", u"let z = 3", u"```"},
    {u"+ Water the tomatoes"},
    {u"Plain words about the week."},
    {u"- Water"},
    {u"* Book"},
};

const NoteLines pastedLines = {
    u"Pasted words.", u"+ Book the vet", u"", u"let v = 4", u"A quoted line.",
};

// Returns, pastes, joins and lines taken out at random places of a long note of blocks, one
// after another: after each the entries kept for the next edit are a fresh build's, whether the
// list was handed over (and spliced where it lies) or kept by the caller (and copied).
TEST(LineCountSplice, randomEditsAmongManyBlocksLeaveAFreshBuildsEntries) {
  int segments = 0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const bool handOver = seed % 2 == 0;
    SCOPED_TRACE("seed " + std::to_string(seed) + (handOver ? ", handed over" : ", kept"));
    std::mt19937 random(seed * 7919U);
    CheckedSession checked(testing::noteOfRandomPieces(random, blockPieces, 60, 40), handOver);
    for (int step = 0; step < 20; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (!testing::randomLineCountEditThenKeystroke(checked.session, random, pastedLines)) return;
    }
    segments += checked.session.lineCountSegments;
  }
  EXPECT_GT(segments, 40) << "the edits took another route";
}

}  // namespace
}  // namespace kestrow::resolution
