// Return, paste and joined lines, at top level and inside blocks, in notes full of directives,
// headings and footnotes: after each such edit the engine splices its stored projection,
// processed items, digests and footnote pairs around the edited lines instead of making them
// afresh, and a keystroke follows each. Each result must equal a fresh engine's full recompute
// of the same text, the kept subhashes a full re-hash, and a result the caller still holds must
// keep its lists.

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/SyncEngine.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/WindowedEditRecord.h"
#include "core/resolution/tree/ResolverProbes.h"
#include "platform/base/Text.h"
#include "tests/app/sync/support/SyncRecomputeCompare.h"
#include "tests/core/resolution/tree/FakeNoteLinkIndex.h"

namespace kestrow::sync {
namespace {

using namespace synctest;

// Pieces of a note, each kept whole: directives that act on tasks far from them (completions,
// moves, write-tos, removals, finds), headings, footnotes and closed blocks to edit inside.
const std::vector<Lines> notePieces = {
    {u"# Plans"},
    {u"## Errands"},
    {u"+ Book the dentist"},
    {u"+ Email the landlord about the boiler"},
    {u"+ Water the tomatoes"},
    {u"Plain words about the week ahead."},
    {u"Measured twic^e", u"^ Source: the manual"},
    {u"- Book the dentist"},
    {u"_ + Water the tomatoes"},
    {u"> + Email the landlord @ Plans"},
    {u". + Book the dentist @ Errands"},
    {u", dentist | doctor"},
    {u"~"},
    {u"```", u"let x = 1", u"let y = 2", u"```"},
    {u"++ Packing", u"+ Socks", u"+ Charger", u"++"},
    {u"\"\" Quoted", u"A quoted line.", u"Another quoted line.", u"\"\""},
    {u"&& Costs 3", u"Item | Qty | Price | Total", u"Tea | 2 | 3.50 | {=Qty * Price}",
     u"Total | {=sum(Qty)} | | {=sum(Total)}", u"&&"},
};

// A note of at least `size` lines, of whole pieces drawn by `pick(random)`: any piece alike
// unless told otherwise.
template <class Pick>
Lines noteOfPieces(std::mt19937& random, std::ptrdiff_t size, Pick&& pick) {
  Lines lines;
  while (std::ssize(lines) < size) {
    const Lines& piece = pick(random);
    lines.insert(lines.end(), piece.begin(), piece.end());
  }
  return lines;
}

Lines noteOfPieces(std::mt19937& random, std::ptrdiff_t size) {
  return noteOfPieces(random, size, [](std::mt19937& draw) -> const Lines& {
    return notePieces[draw() % notePieces.size()];
  });
}

// What a paste brings: mostly running text and tasks, now and then a line that reaches the rest
// of the note (a heading, a directive, a sentinel), which the splice must leave to the full pass.
const std::vector<kf::Text> pastableLines = {
    u"Pasted words.",
    u"+ A pasted task",
    u"",
    u"Words with *emphasis*",
    u"+ Water the plants",
    u"# Pasted heading",
    u"- Water",
    u"See this^",
    u"~",
    u"Milk | 1 | 1.20 | {=Qty * Price}",
    u"> Plain words @ Plans",
};

// Return below the edited line (an empty line), or with `paste` one to three pasted lines, added
// to `edit` and to `lines`.
void insertBelow(document::EditEvent& edit, Lines& lines, std::mt19937& random, bool paste) {
  Lines inserted;
  const int pasted = paste ? 1 + static_cast<int>(random() % 3) : 0;
  for (int k = 0; k < pasted; ++k)
    inserted.push_back(pastableLines[random() % pastableLines.size()]);
  if (inserted.empty()) inserted.push_back(kf::Text());
  edit.newLines.insert(edit.newLines.end(), inserted.begin(), inserted.end());
  lines.insert(lines.begin() + edit.fromLine + 1, inserted.begin(), inserted.end());
}

// A random edit of line `line`, made to `lines` too: a Return or paste below it, the next line
// joined away, or (with `typing`) a letter typed on it.
document::EditEvent randomEdit(Lines& lines, int64_t line, std::mt19937& random, bool typing) {
  const kf::Text original = lines[static_cast<std::size_t>(line)];
  document::EditEvent edit{.fromLine = line, .toLine = line, .newLines = {original}};
  const int kind = static_cast<int>(random() % (typing ? 4 : 3));
  if (kind == 3) {
    edit.newLines = {original + u"e"};
    lines[static_cast<std::size_t>(line)] = edit.newLines[0];
  } else if (kind == 2 && line + 1 < std::ssize(lines)) {
    edit.toLine = line + 1;
    lines.erase(lines.begin() + line + 1);
  } else {
    insertBelow(edit, lines, random, kind != 0);
  }
  return edit;
}

// Step `sequence` of putting `inserted` below line `after` and taking it back in turn: an even
// step inserts, an odd one removes what the step before put in; made to `lines` too.
document::EditEvent insertOrTakeBack(Lines& lines, int64_t after, const Lines& inserted,
                                     int64_t sequence) {
  document::EditEvent edit{
      .fromLine = after, .toLine = after, .newLines = {lines[static_cast<std::size_t>(after)]}};
  const auto at = lines.begin() + after + 1;
  if (sequence % 2 == 0) {
    edit.newLines.insert(edit.newLines.end(), inserted.begin(), inserted.end());
    lines.insert(at, inserted.begin(), inserted.end());
  } else {
    edit.toLine = after + std::ssize(inserted);
    lines.erase(at, at + std::ssize(inserted));
  }
  return edit;
}

// A line-count edit taken in place and synced, beside a fresh engine's sync of the same text.
struct SyncedEdit {
  kf::Text text;
  // Whether the tree could not take the edit in place and is built again from the parsed text.
  bool rebuilt = false;
  SyncResult result;
  SyncResult recomputed;
};

SyncedEdit syncEdit(SyncEngine& engine, const kf::Text& path, document::EditEvent edit,
                    const Lines& lines, int64_t sequence) {
  edit.totalLinesAfter = std::ssize(lines);
  edit.sequence = sequence;
  engine.noteEdit(path, edit);
  SyncedEdit synced{.text = joined(lines), .rebuilt = (*engine.lastDoc(path))->isDirty()};
  synced.result = engine.syncSynchronous(path, synced.text, {}, {},
                                         (*engine.lastDoc(path))->lastAppliedSequence());
  synced.recomputed =
      synctest::plainEngine().syncSynchronous(path, synced.text, {}, {}, std::nullopt);
  return synced;
}

TEST(SyncLineSplice, lineCountChangesMatchAFullRecomputeAndLeaveHeldResultsAlone) {
  std::mt19937 random(4711);
  SyncEngine engine = synctest::plainEngine();
  for (int note = 0; note < 10; ++note) {
    SCOPED_TRACE(note);
    const kf::Text path = u"note" + kf::toUtf16(std::to_string(note));
    Lines lines;
    while (std::ssize(lines) < 25 + note * 6) {
      const Lines& piece = notePieces[random() % notePieces.size()];
      // Every other note has no moves or write-tos, so that a pasted or joined move changes how
      // the gate sends the next keystroke.
      if (note % 2 == 1 && (piece[0].starts_with(u">") || piece[0].starts_with(u"."))) continue;
      lines.insert(lines.end(), piece.begin(), piece.end());
    }
    HeldResult held(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    int64_t sequence = 0;
    for (int step = 0; step < 30; ++step) {
      const auto line = static_cast<int64_t>(random() % lines.size());
      document::EditEvent edit = randomEdit(lines, line, random, false);
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path, std::move(edit), lines, sequence++);
      SCOPED_TRACE(::testing::Message() << "step " << step << " line " << line << " text:\n"
                                        << kf::toUtf8(text));
      // A tree that could not take the edit in place is built again from the parsed text.
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      held.expectUnchanged();
      if (HasFailure()) return;

      // A letter typed next, on any line: the stored state the splice left serves the keystroke's
      // gate and its reused or incremental resolve.
      const auto typedLine = static_cast<int64_t>(random() % lines.size());
      kf::Text& typed = lines[static_cast<std::size_t>(typedLine)];
      typed.push_back(u'e');
      const document::DocumentNode* before = engine.lastDoc(path)->get();
      engine.noteEdit(path, document::EditEvent{.fromLine = typedLine,
                                                .toLine = typedLine,
                                                .newLines = {typed},
                                                .totalLinesAfter = std::ssize(lines),
                                                .sequence = sequence++});
      const kf::Text typedText = joined(lines);
      const document::DocumentNode& live = **engine.lastDoc(path);
      const bool typedRebuilt = live.isDirty();
      const bool expectEligible =
          &live == before &&
          (resolution::isSegmentEligible(live) || resolution::hasOnlyTaskAndRuleDirectives(live));
      const SyncEngine::PathCounters countersBefore = engine.pathCounters();
      result = engine.syncSynchronous(path, typedText, {}, {}, live.lastAppliedSequence());
      const SyncResult typedRecomputed =
          synctest::plainEngine().syncSynchronous(path, typedText, {}, {}, std::nullopt);
      SCOPED_TRACE(::testing::Message() << "then typed on line " << typedLine);
      const SyncEngine::PathCounters& countersAfter = engine.pathCounters();
      // The gate's kept census answers as a walk over the live tree does.
      if (countersAfter.resolveIncremental > countersBefore.resolveIncremental) {
        EXPECT_EQ(countersAfter.resolveConstrained - countersBefore.resolveConstrained,
                  expectEligible ? 0 : 1);
      }
      expectSameResult(result, typedRecomputed, typedRebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      if (HasFailure()) return;
      // Every third step the caller lets go of what it held and holds the new result.
      if (step % 3 == 0) {
        held = HeldResult(std::move(result));
      }
    }
  }
  // The splice carried most edits; the ones that reach the rest of the note went the full way.
  // The resolver moved its stored state with the lines for many of them (resolving only the
  // segment around the edit), and gave others a full resolve.
  const SyncEngine::PathCounters& counters = engine.pathCounters();
  EXPECT_GT(counters.lineSpliced, 100);
  // Each splice moved the stored fingerprint and subhashes with the rows (the checks above
  // compared them with a full re-hash).
  EXPECT_EQ(counters.fingerprintMoved, counters.lineSpliced);
  EXPECT_EQ(counters.digestsMoved, counters.lineSpliced);
  // Each found the stored rows' places kept through the keystrokes between, and placed the
  // moved rows from them.
  EXPECT_EQ(counters.placesMoved, counters.lineSpliced);
  // The copies carrying a move's or a write-to's override below an edit kept their subhashes,
  // moved with their place.
  EXPECT_GT(counters.copiesMoved, 20);
  // Most edits had rows above them: those walks over the document started at the edit.
  EXPECT_GT(counters.walksFromEdit, counters.lineSpliced / 2);
  EXPECT_LE(counters.walksFromEdit, counters.lineSpliced);
  EXPECT_GT(counters.resolveIncremental + counters.resolveReused, 200);
  EXPECT_LT(counters.lineSpliced, counters.resolveFull + counters.resolveLineCount);
  EXPECT_GT(counters.lineCountSegment, 30);
  EXPECT_LT(counters.lineCountSegment, counters.resolveLineCount);
}

// A note long enough for the tree to move its later runs of nodes by their anchors: the copies
// carrying an override below an edit near the top move with their items and stand as they are,
// naming their override's heading line whether that heading lies above the edit or below it.
TEST(SyncLineSplice, copiesFarBelowAnEditMoveWithTheirItemsAndMatchAFullRecompute) {
  SyncEngine engine = synctest::plainEngine();
  for (const unsigned seed : {905u, 17u, 3301u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const kf::Text path = u"long" + kf::toUtf16(std::to_string(seed));
    Lines lines = noteOfPieces(random, 700);
    HeldResult held(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    int64_t sequence = 0;
    for (int step = 0; step < 12; ++step) {
      // A Return, now and then a paste, below a line near the top.
      const auto line = static_cast<int64_t>(random() % 60);
      document::EditEvent edit{
          .fromLine = line, .toLine = line, .newLines = {lines[static_cast<std::size_t>(line)]}};
      insertBelow(edit, lines, random, step % 4 == 3);
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path, std::move(edit), lines, sequence++);
      SCOPED_TRACE(::testing::Message() << "step " << step << " line " << line);
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      held.expectUnchanged();
      if (HasFailure()) return;
      if (step % 3 == 0) held = HeldResult(std::move(result));
    }
  }
  EXPECT_GT(engine.pathCounters().copiesFollowed, 60);
}

// A long note full of blocks, edited near its top with no result held, as by a caller that
// drops each: the stored processed items are spliced where they lie, and the blocks far below,
// whose rows move across many runs of rows, take their new group texts as their rows move. Each
// edit is a Return, a paste or joined lines, and is taken back next now and then.
TEST(SyncLineSplice, lineCountEditsAboveManyBlocksWithNoResultHeldMatchAFullRecompute) {
  for (const unsigned seed : {29u, 5150u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    SyncEngine engine = synctest::plainEngine();
    const kf::Text path = u"blocks";
    // Blocks three pieces in four.
    Lines lines = noteOfPieces(random, 1200, [](std::mt19937& draw) -> const Lines& {
      return draw() % 4 != 0 ? notePieces[13 + draw() % 4] : notePieces[draw() % notePieces.size()];
    });
    static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    const int64_t splicedBefore = engine.pathCounters().processedSpliced;
    int64_t sequence = 0;
    const auto syncAndCompare = [&](document::EditEvent edit, const char* what) {
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path, std::move(edit), lines, sequence++);
      SCOPED_TRACE(what);
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
    };
    const Lines inserts[] = {{u""}, {u"Pasted words.", u"+ A pasted task", u""}};
    for (int step = 0; step < 6; ++step) {
      const auto line = static_cast<int64_t>(random() % 40);
      SCOPED_TRACE(::testing::Message() << "step " << step << " line " << line);
      const Lines& inserted = inserts[step % 2];
      syncAndCompare(insertOrTakeBack(lines, line, inserted, 0), "inserted");
      syncAndCompare(insertOrTakeBack(lines, line, inserted, 1), "taken back");
      syncAndCompare(randomEdit(lines, line, random, false), "then edited");
      if (HasFailure()) return;
    }
    EXPECT_GT(engine.pathCounters().processedSpliced - splicedBefore, 6);
  }
}

// Return, paste and joined lines one after another as the editor lives them: each applied
// result replaces the one held before, so the version of the projection and of the processed
// items before the stored one is free to be spliced into the next. Now and then a letter is typed
// between, and a caller keeps an older result as well: neither may see its lists change.
TEST(SyncLineSplice, lineCountChangesInARowWithTheNewestResultHeldMatchAFullRecompute) {
  std::mt19937 random(2917);
  SyncEngine engine = synctest::plainEngine();
  int recycledRows = 0;
  int recycledProcessed = 0;
  for (int note = 0; note < 6; ++note) {
    SCOPED_TRACE(note);
    const kf::Text path = u"note" + kf::toUtf16(std::to_string(note));
    Lines lines = noteOfPieces(random, 30 + note * 8);
    std::optional<HeldResult> newest(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    std::optional<HeldResult> older;
    std::vector<std::weak_ptr<const SyncEngine::ItemList>> releasedRows;
    std::vector<std::weak_ptr<const std::vector<markup::ProcessedItem>>> releasedProcessed;
    int64_t sequence = 0;
    for (int step = 0; step < 40; ++step) {
      const auto line = static_cast<int64_t>(random() % lines.size());
      document::EditEvent edit = randomEdit(lines, line, random, true);
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path, std::move(edit), lines, sequence++);
      SCOPED_TRACE(::testing::Message() << "step " << step << " line " << line << " text:\n"
                                        << kf::toUtf8(text));
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      if (newest) newest->expectUnchanged();
      if (older) older->expectUnchanged();
      if (HasFailure()) return;
      for (const auto& gone : releasedRows)
        recycledRows += static_cast<int>(gone.lock() == result.nodes.shared());
      for (const auto& gone : releasedProcessed)
        recycledProcessed += static_cast<int>(gone.lock() == result.processedItems.shared());
      const auto release = [&](const HeldResult& held) {
        releasedRows.emplace_back(held.result.nodes.shared());
        releasedProcessed.emplace_back(held.result.processedItems.shared());
      };
      if (older) release(*older);
      older.reset();
      // Mostly the editor's pattern; every sixth step the one before is kept as well.
      if (step % 6 == 5) {
        older = std::move(newest);
      } else if (newest) {
        release(*newest);
      }
      newest.emplace(std::move(result));
    }
  }
  // The versions let go of came back as later ones, spliced level with the stored ones.
  EXPECT_GT(recycledRows, 20);
  EXPECT_GT(recycledProcessed, 20);
}

// Line-count edits one after another with no keystroke between, in notes full of blocks, now
// above a block, now inside one, now at the note's end: each splice after the first takes the
// blocks below its edit from those the splice before found, and must give what a walk over the
// nodes gives (checked in debug builds) and a result equal to a full recompute.
TEST(SyncLineSplice, lineCountChangesInARowTakeTheBlocksBelowFromTheSpliceBefore) {
  for (const unsigned seed : {61u, 808u, 4242u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    SyncEngine engine = synctest::plainEngine();
    const kf::Text path = u"blocks";
    Lines lines = noteOfPieces(random, 120);
    static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    int64_t sequence = 0;
    // The splices right after a splice: only those can take the blocks from the one before.
    int splicesInARow = 0;
    bool splicedLast = false;
    for (int step = 0; step < 25; ++step) {
      // Mostly near the last edit, as a user goes on; now and then anywhere, the last line too.
      const auto line = step % 5 == 4 ? static_cast<int64_t>(random() % lines.size())
                                      : std::min<int64_t>(std::ssize(lines) - 1, 10 + step * 3);
      document::EditEvent edit = randomEdit(lines, line, random, false);
      const int64_t splicedBefore = engine.pathCounters().lineSpliced;
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path, std::move(edit), lines, sequence++);
      SCOPED_TRACE(::testing::Message() << "step " << step << " line " << line << " text:\n"
                                        << kf::toUtf8(text));
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      if (HasFailure()) return;
      const bool spliced = engine.pathCounters().lineSpliced > splicedBefore;
      if (spliced && splicedLast) ++splicesInARow;
      splicedLast = spliced;
    }
    // Those at a line far above the edit before walk the nodes below them.
    const int64_t carried = engine.pathCounters().blocksCarried;
    EXPECT_LE(carried, splicesInARow);
    EXPECT_GE(2 * carried, splicesInARow);
    EXPECT_GT(carried, 2);
  }
}

// One edit made and taken back in turn with the newest result held, as a Return or paste the
// user undoes: each splice takes back the last, so the version two splices back is brought level
// and spliced in one pass, its rows below put back where they were. Blocks below the edit move
// their groups, and a completion below it restamps its task's row. In the second note the blocks
// below hold rows of their own among those sharing the block's extras (a line with a sentinel, a
// task a directive below removes), so each block's rows take their new group in several
// stretches, each kept apart from the version held.
TEST(SyncLineSplice, anEditTakenBackInTurnWithTheNewestResultHeldMatchesAFullRecompute) {
  const Lines note = {
      u"+ Socks",    u"Plain words.", u"```",         u"let x = 1",      u"let y = 2",
      u"```",        u"More words.",  u"\"\" Quoted", u"A quoted line.", u"Another quoted line.",
      u"\"\"",       u"- Socks",      u"++ Packing",  u"+ Charger",      u"++",
      u"Last words."};
  const Lines ownRows = {u"+ Socks",
                         u"Plain words.",
                         u"\"\" Quoted",
                         u"A quoted line.",
                         u"See this^",
                         u"Another quoted line.",
                         u"And one more^",
                         u"\"\"",
                         u"++ Packing",
                         u"+ Charger",
                         u"+ Cable",
                         u"+ Adapter",
                         u"++",
                         u"- Cable",
                         u"See this: a note",
                         u"Last words."};
  const struct Case {
    const char* name;
    int64_t after;
    Lines inserted;
    // `note` when null.
    const Lines* note = nullptr;
  } cases[] = {
      {.name = "Return at top level above the blocks", .after = 1, .inserted = {u""}},
      {.name = "paste at top level above the blocks",
       .after = 1,
       .inserted = {u"Pasted words.", u"+ A pasted task", u""}},
      {.name = "Return inside a block above the others", .after = 3, .inserted = {u""}},
      {.name = "paste inside a quote above a completion",
       .after = 8,
       .inserted = {u"A pasted sentence.", u"And another."}},
      {.name = "Return above blocks holding rows of their own",
       .after = 1,
       .inserted = {u""},
       .note = &ownRows},
      {.name = "paste above blocks holding rows of their own",
       .after = 0,
       .inserted = {u"Pasted words.", u"+ A pasted task", u""},
       .note = &ownRows},
      {.name = "paste inside a quote holding rows of its own",
       .after = 3,
       .inserted = {u"A pasted sentence.", u"And another."},
       .note = &ownRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Text path = u"note";
    SyncEngine engine = synctest::plainEngine();
    Lines lines = c.note != nullptr ? *c.note : note;
    std::optional<HeldResult> newest(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    std::vector<std::weak_ptr<const std::vector<markup::ProcessedItem>>> released;
    int recycled = 0;
    // Rows of a block holding extras of their own, in every step's result.
    bool ownRowsEachStep = true;
    for (int64_t sequence = 0; sequence < 8; ++sequence) {
      SCOPED_TRACE(::testing::Message() << "step " << sequence);
      document::EditEvent edit = insertOrTakeBack(lines, c.after, c.inserted, sequence);
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path, std::move(edit), lines, sequence);
      EXPECT_FALSE(rebuilt);
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      newest->expectUnchanged();
      if (HasFailure()) return;
      const auto withSentinels = [](const markup::ProcessedItem& row) {
        return row.isBlock && !row.inlineSentinels().empty();
      };
      const auto withLines = [](const markup::ProcessedItem& row) {
        return row.isBlock && (row.removedByLine() || row.completedByLine());
      };
      ownRowsEachStep = ownRowsEachStep &&
                        std::ranges::any_of(result.processedItems, withSentinels) &&
                        std::ranges::any_of(result.processedItems, withLines);
      for (const auto& gone : released)
        recycled += static_cast<int>(gone.lock() == result.processedItems.shared());
      released.emplace_back(newest->result.processedItems.shared());
      newest.emplace(std::move(result));
    }
    EXPECT_GT(recycled, 0) << "the version let go of came back spliced level";
    if (c.note != nullptr) {
      EXPECT_TRUE(ownRowsEachStep) << "a block's rows carry sentinels and directive lines";
    }
  }
}

// Return and paste on comment lines, comments pasted or joined away, each taken back next: a
// comment reaches no row but its own, so each edit splices the stored rows around it, under a
// removed heading too (whose removal leaves its comments), and equals a full recompute.
TEST(SyncLineSplice, editsAtCommentLinesAreSplicedAndMatchAFullRecompute) {
  const Lines note = {u"Plain words.",
                      u"/ check the boiler",
                      u"# Plans",
                      u"+ Socks",
                      u"/ ask about socks",
                      u"//",
                      u"A commented line.",
                      u"//",
                      u"_ # Plans",
                      u"Measured twic^e",
                      u"^ Source: the manual",
                      u"/ last remark",
                      u"- Socks",
                      u"Last words."};
  const struct Case {
    const char* name;
    int64_t after;
    Lines inserted;
  } cases[] = {
      {.name = "Return at a comment's end", .after = 1, .inserted = {u""}},
      {.name = "comments pasted at a comment's end",
       .after = 1,
       .inserted = {u"/ a pasted remark", u"+ A pasted task", u"/ another"}},
      {.name = "Return at a comment under a removed heading", .after = 4, .inserted = {u""}},
      {.name = "a comment pasted below a task", .after = 3, .inserted = {u"/ a remark"}},
      {.name = "Return inside a comment block", .after = 6, .inserted = {u""}},
      {.name = "Return at a comment between a footnote and a completion",
       .after = 11,
       .inserted = {u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Text path = u"note";
    SyncEngine engine = synctest::plainEngine();
    Lines lines = note;
    std::optional<HeldResult> newest(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    // The removal names the heading above the comments.
    ASSERT_TRUE(std::ranges::any_of(newest->result.nodes.get(), [](const auto& row) {
      return row->type() == markup::ItemType::heading && row->isRemoved();
    }));
    const int64_t splicedBefore = engine.pathCounters().lineSpliced;
    constexpr int64_t steps = 4;
    for (int64_t sequence = 0; sequence < steps; ++sequence) {
      SCOPED_TRACE(::testing::Message() << "step " << sequence);
      document::EditEvent edit = insertOrTakeBack(lines, c.after, c.inserted, sequence);
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path, std::move(edit), lines, sequence);
      EXPECT_FALSE(rebuilt);
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      newest->expectUnchanged();
      if (HasFailure()) return;
      newest.emplace(std::move(result));
    }
    EXPECT_EQ(engine.pathCounters().lineSpliced - splicedBefore, steps);
  }

  // A comment joined away with the line above it, and put back.
  const kf::Text path = u"joined";
  SyncEngine engine = synctest::plainEngine();
  Lines lines = note;
  HeldResult held(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
  const int64_t splicedBefore = engine.pathCounters().lineSpliced;
  lines[0] += lines[1];
  lines.erase(lines.begin() + 1);
  auto [text, rebuilt, result, recomputed] =
      syncEdit(engine, path, {.fromLine = 0, .toLine = 1, .newLines = {lines[0]}}, lines, 1);
  expectSameResult(result, recomputed, rebuilt);
  expectKeptSubhashesFresh(engine, path, result);
  held.expectUnchanged();
  lines[0] = note[0];
  lines.insert(lines.begin() + 1, note[1]);
  auto [backText, backRebuilt, back, backRecomputed] = syncEdit(
      engine, path, {.fromLine = 0, .toLine = 0, .newLines = {note[0], note[1]}}, lines, 2);
  expectSameResult(back, backRecomputed, backRebuilt);
  expectKeptSubhashesFresh(engine, path, back);
  EXPECT_EQ(engine.pathCounters().lineSpliced - splicedBefore, 2);
}

// The lines of the metadata lines a sync's rows hold that a removal removes.
std::vector<int64_t> removedMetadataLines(const SyncResult& result) {
  std::vector<int64_t> lines;
  for (const auto& row : result.nodes.get()) {
    if (row->type() == markup::ItemType::metadata && row->isRemoved())
      lines.push_back(row->range().start.line);
  }
  return lines;
}

// Return and paste on metadata lines, lines with and without metadata pasted there, a paste
// joined to one, a metadata line emptied by a Return or given words by a join, each taken back
// next: a metadata line is ignored by the note's resolve and opens no section, and one with
// words is a candidate for the directives, as a task is. A removal naming a metadata line's
// words comes to remove the one an edit brings or lets go the one an edit empties, which the
// outputs tell: each edit splices the stored rows around it and equals a full recompute.
TEST(SyncLineSplice, editsAtMetadataLinesAreSplicedAndMatchAFullRecompute) {
  const Lines note = {u"$ tags=home, work", u"# Plans",    u"+ Call the plumber",
                      u"$ status=blocked",  u"$ ",         u"plumber status unknown",
                      u"$ due=2026-05-01",  u"_ $ status", u"- Call the plumber",
                      u"$ priority=low",    u"Last words."};
  const struct Case {
    const char* name;
    int64_t line;
    Lines lines;          // what takes the line's place
    bool joined = false;  // the next line is taken too
    // The line of the metadata line the removal removes after the edit.
    int64_t removedNow = 3;
  } cases[] = {
      {.name = "Return at a metadata line's end", .line = 3, .lines = {u"$ status=blocked", u""}},
      {.name = "Return inside a metadata line", .line = 3, .lines = {u"$ status=bl", u"ocked"}},
      {.name = "metadata lines pasted at a metadata line's end",
       .line = 0,
       .lines = {u"$ tags=home, work", u"$ owner=Ada", u"+ A pasted task"},
       .removedNow = 5},
      {.name = "lines without metadata pasted at a metadata line's end",
       .line = 6,
       .lines = {u"$ due=2026-05-01", u"pasted words", u"more pasted words"}},
      {.name = "a paste joined to a metadata line",
       .line = 6,
       .lines = {u"$ due=2026-05-01 pasted words", u"more pasted words", u"the last of them"}},
      {.name = "a second metadata line the removal names pasted, which leaves it ambiguous",
       .line = 6,
       .lines = {u"$ due=2026-05-01", u"$ status=open"},
       .removedNow = -1},
      {.name = "an empty metadata line joined to words, becoming a second candidate",
       .line = 4,
       .lines = {u"$ plumber status unknown"},
       .joined = true,
       .removedNow = -1},
      {.name = "a metadata line emptied by a Return, no longer a candidate",
       .line = 3,
       .lines = {u"$ ", u"status=blocked"},
       .removedNow = -1},
      {.name = "Return at the end of the metadata line below the directives",
       .line = 9,
       .lines = {u"$ priority=low", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Text path = u"note";
    SyncEngine engine = synctest::plainEngine();
    Lines lines = note;
    std::optional<HeldResult> newest(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    // The removal names the metadata line of its words above it.
    ASSERT_EQ(removedMetadataLines(newest->result), std::vector<int64_t>{3});
    const int64_t splicedBefore = engine.pathCounters().lineSpliced;
    const auto at = static_cast<std::size_t>(c.line);
    Lines original = {note[at]};
    if (c.joined) original.push_back(note[at + 1]);
    for (int64_t sequence = 1; sequence <= 2; ++sequence) {
      SCOPED_TRACE(sequence == 1 ? "edited" : "taken back");
      const Lines& from = sequence == 1 ? original : c.lines;
      const Lines& to = sequence == 1 ? c.lines : original;
      const auto first = lines.begin() + c.line;
      lines.erase(first, first + std::ssize(from));
      lines.insert(lines.begin() + c.line, to.begin(), to.end());
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path,
                   {.fromLine = c.line, .toLine = c.line + std::ssize(from) - 1, .newLines = to},
                   lines, sequence);
      EXPECT_FALSE(rebuilt);
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      newest->expectUnchanged();
      if (sequence == 1) {
        EXPECT_EQ(removedMetadataLines(result),
                  c.removedNow < 0 ? std::vector<int64_t>{} : std::vector<int64_t>{c.removedNow});
      }
      if (HasFailure()) return;
      newest.emplace(std::move(result));
    }
    EXPECT_EQ(engine.pathCounters().lineSpliced - splicedBefore, 2);
  }
}

// Random Returns, pastes and joins at the comment and metadata lines of notes whose removals and
// completions name metadata lines and tasks by their words, each followed by a letter typed on
// the edited line: every result must equal a full recompute of the same text.
TEST(SyncLineSplice, randomEditsAtCommentAndMetadataLinesMatchAFullRecompute) {
  std::vector<Lines> pieces = notePieces;
  pieces.insert(pieces.end(), {{u"$ status=blocked"},
                               {u"$ owner=Ada"},
                               {u"$ "},
                               {u"$todoist priority=p2"},
                               {u"_ $ status"},
                               {u"- $ owner"},
                               {u"/ ask about the boiler"},
                               {u"/ Book the dentist"}});
  const Lines pastes = {u"$ status=open", u"$ owner=Bo",      u"$ ",          u"/ a remark",
                        u"Pasted words.", u"+ A pasted task", u"status words"};
  std::mt19937 random(1921);
  int64_t spliced = 0;
  for (int note = 0; note < 6; ++note) {
    SCOPED_TRACE(note);
    const kf::Text path = u"note";
    SyncEngine engine = synctest::plainEngine();
    Lines lines = noteOfPieces(random, 30, [&](std::mt19937& draw) -> const Lines& {
      return pieces[draw() % pieces.size()];
    });
    HeldResult held(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    int64_t sequence = 1;
    for (int step = 0; step < 20; ++step) {
      // A comment or metadata line, else any line.
      std::vector<int64_t> wanted;
      for (int64_t i = 0; i < std::ssize(lines); ++i) {
        const kf::Text& text = lines[static_cast<std::size_t>(i)];
        if (text.starts_with(u"$") || text.starts_with(u"/ ")) wanted.push_back(i);
      }
      const int64_t line = wanted.empty() ? static_cast<int64_t>(random() % lines.size())
                                          : wanted[random() % wanted.size()];
      const auto at = static_cast<std::size_t>(line);
      document::EditEvent edit{.fromLine = line, .toLine = line};
      const int kind = static_cast<int>(random() % 4);
      if (kind == 0) {
        // Return inside the line, or at its end.
        const std::size_t split = random() % (lines[at].size() + 1);
        edit.newLines = {lines[at].substr(0, split), lines[at].substr(split)};
      } else if (kind == 1 || at + 1 == lines.size()) {
        edit.newLines = {lines[at], pastes[random() % pastes.size()],
                         pastes[random() % pastes.size()]};
      } else if (kind == 2) {
        // A paste joining the line.
        edit.newLines = {lines[at] + u" " + pastes[random() % pastes.size()],
                         pastes[random() % pastes.size()]};
      } else {
        edit.toLine = line + 1;
        edit.newLines = {lines[at] + lines[at + 1]};
      }
      const auto first = lines.begin() + line;
      lines.erase(first, first + (edit.toLine - edit.fromLine + 1));
      lines.insert(lines.begin() + line, edit.newLines.begin(), edit.newLines.end());
      auto [text, rebuilt, result, recomputed] =
          syncEdit(engine, path, std::move(edit), lines, sequence++);
      SCOPED_TRACE(::testing::Message() << "step " << step << " line " << line << " text:\n"
                                        << kf::toUtf8(text));
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      held.expectUnchanged();
      if (HasFailure()) return;
      // A letter typed on the edited line next.
      lines[at].push_back(u'e');
      auto [typedText, typedRebuilt, typed, typedRecomputed] =
          syncEdit(engine, path, {.fromLine = line, .toLine = line, .newLines = {lines[at]}}, lines,
                   sequence++);
      expectSameResult(typed, typedRecomputed, typedRebuilt);
      expectKeptSubhashesFresh(engine, path, typed);
      if (HasFailure()) return;
      held = HeldResult(std::move(typed));
    }
    spliced += engine.pathCounters().lineSpliced;
  }
  // The edits that reach no row but their own were spliced.
  EXPECT_GT(spliced, 0);
}

// A completion or removal below the edited lines moves with them, so the status of the task it
// acts on names a new directive line and nothing else changes: the splice keeps the task's row
// and gives its processed item the new line. Each edit is taken back next, which moves the
// directive back up.
TEST(SyncLineSplice, statusesNamingMovedDirectivesKeepTheirRows) {
  struct Case {
    const char* name;
    Lines lines;
    int64_t after;
    Lines inserted;
  };
  const Case cases[] = {
      {.name = "Return between a task and its completion",
       .lines = {u"+ Book the dentist", u"Plain words.", u"- Book the dentist"},
       .after = 1,
       .inserted = {u""}},
      {.name = "Return above a task and its completion",
       .lines = {u"Plain words.", u"+ Book the dentist", u"- Book the dentist", u"More words."},
       .after = 0,
       .inserted = {u""}},
      {.name = "paste between a task and its removal",
       .lines = {u"+ Water the tomatoes", u"Plain words.", u"_ + Water the tomatoes"},
       .after = 1,
       .inserted = {u"Pasted words.", u"+ A pasted task"}},
      {.name = "Return inside a block above a completion",
       .lines = {u"+ Socks", u"```", u"let x = 1", u"let y = 2", u"```", u"- Socks"},
       .after = 2,
       .inserted = {u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Text path = u"note";
    SyncEngine engine = synctest::plainEngine();
    Lines lines = c.lines;
    static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    for (int64_t sequence = 0; sequence < 4; ++sequence) {
      SCOPED_TRACE(sequence % 2 == 0 ? "inserted" : "taken back");
      document::EditEvent edit = insertOrTakeBack(lines, c.after, c.inserted, sequence);
      edit.totalLinesAfter = std::ssize(lines);
      edit.sequence = sequence;
      engine.noteEdit(path, edit);
      const SyncEngine::PathCounters before = engine.pathCounters();
      const kf::Text text = joined(lines);
      const SyncResult result = engine.syncSynchronous(
          path, text, {}, {}, (*engine.lastDoc(path))->lastAppliedSequence());
      const SyncResult recomputed =
          synctest::plainEngine().syncSynchronous(path, text, {}, {}, std::nullopt);
      expectSameResult(result, recomputed, false);
      expectKeptSubhashesFresh(engine, path, result);
      EXPECT_EQ(engine.pathCounters().lineSpliced, before.lineSpliced + 1);
      EXPECT_EQ(engine.pathCounters().rowsRestamped, before.rowsRestamped + 1);
    }
  }
}

// One edit each, at the places where a row's words relative to the row before it change: the
// spliced digests must equal a fresh hash of the rows, and the last `keptBelow` rows keep their
// stored subhashes bit for bit. Below the edit every row that moved with the rows around it
// keeps them; a heading that moved after rows whose heading stayed takes new words, and so do
// the copy the move makes (its override names a heading that stayed) and the row after it.
TEST(SyncLineSplice, splicedDigestsEqualAFreshHashAndMovedRowsKeepTheirs) {
  const Lines note = {
      u"Intro words.",                    // 0
      u"+ Book the dentist",              // 1
      u"# Plans",                         // 2
      u"+ Water the tomatoes",            // 3
      u"```",                             // 4
      u"let x = 1",                       // 5
      u"let y = 2",                       // 6
      u"```",                             // 7
      u"More words.",                     // 8
      u"## Errands",                      // 9
      u"+ Email the landlord",            // 10
      u"> + Email the landlord @ Plans",  // 11
      u"\"\" Quoted",                     // 12
      u"A quoted line.",                  // 13
      u"Another quoted line.",            // 14
      u"\"\"",                            // 15
      u"Last words.",                     // 16
  };
  struct Case {
    const char* name;
    int64_t fromLine;
    int64_t toLine;
    Lines newLines;
    std::size_t keptBelow;
  };
  const std::vector<Case> cases = {
      {.name = "Return on the first row",
       .fromLine = 0,
       .toLine = 0,
       .newLines = {u"Intro words.", u""},
       .keptBelow = 13},
      {.name = "deleting the second row",
       .fromLine = 0,
       .toLine = 1,
       .newLines = {u"Intro words."},
       .keptBelow = 13},
      {.name = "paste above a heading",
       .fromLine = 1,
       .toLine = 1,
       .newLines = {u"+ Book the dentist", u"Pasted words.", u"+ A pasted task"},
       .keptBelow = 13},
      {.name = "Return below a heading",
       .fromLine = 3,
       .toLine = 3,
       .newLines = {u"+ Water the tomatoes", u""},
       .keptBelow = 3},
      {.name = "Return inside a code block",
       .fromLine = 5,
       .toLine = 5,
       .newLines = {u"let x = 1", u""},
       .keptBelow = 3},
      {.name = "deleting inside a code block",
       .fromLine = 5,
       .toLine = 6,
       .newLines = {u"let x = 1"},
       .keptBelow = 3},
      {.name = "Return at the end of a section",
       .fromLine = 8,
       .toLine = 8,
       .newLines = {u"More words.", u""},
       .keptBelow = 3},
      {.name = "paste at the end of a section",
       .fromLine = 8,
       .toLine = 8,
       .newLines = {u"More words.", u"+ A pasted task", u"Pasted words."},
       .keptBelow = 3},
      {.name = "paste inside a quote block",
       .fromLine = 13,
       .toLine = 13,
       .newLines = {u"A quoted line.", u"Pasted words."},
       .keptBelow = 1},
      {.name = "Return on the last row",
       .fromLine = 16,
       .toLine = 16,
       .newLines = {u"Last words.", u""},
       .keptBelow = 15},
  };
  const kf::Text path = u"note";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine engine = synctest::plainEngine();
    static_cast<void>(engine.syncSynchronous(path, joined(note), {}, {}, 0));
    const std::vector<uint64_t> content = *engine.perNodeSubhash(path);
    const std::vector<uint64_t> render = *engine.perNodeRenderSubhash(path);
    Lines lines = note;
    lines.erase(lines.begin() + c.fromLine, lines.begin() + c.toLine + 1);
    lines.insert(lines.begin() + c.fromLine, c.newLines.begin(), c.newLines.end());
    const SyncEngine::PathCounters before = engine.pathCounters();
    const SyncedEdit synced = syncEdit(
        engine, path,
        document::EditEvent{.fromLine = c.fromLine, .toLine = c.toLine, .newLines = c.newLines},
        lines, 1);
    ASSERT_EQ(engine.pathCounters().lineSpliced, before.lineSpliced + 1);
    expectSameResult(synced.result, synced.recomputed, synced.rebuilt);
    expectKeptSubhashesFresh(engine, path, synced.result);
    const std::vector<uint64_t>& contentAfter = *engine.perNodeSubhash(path);
    const std::vector<uint64_t>& renderAfter = *engine.perNodeRenderSubhash(path);
    std::size_t kept = 0;
    while (kept < std::min(content.size(), contentAfter.size()) &&
           content[content.size() - 1 - kept] == contentAfter[contentAfter.size() - 1 - kept] &&
           render[render.size() - 1 - kept] == renderAfter[renderAfter.size() - 1 - kept]) {
      ++kept;
    }
    EXPECT_EQ(kept, c.keptBelow);
  }
}

// An edit right below a row that is a copy carrying an override (a task moved under another
// heading, a write-to shown as the type it writes) splices the rows: the copy shares its item's
// content, so it still stands for an item the edit left in place, and the walk over the
// document starts at the edit. This is the first Return after a note is opened, whose rows
// above the edit are all as the open projected them.
TEST(SyncLineSplice, editsRightBelowACopyCarryingAnOverrideSpliceTheRows) {
  const Lines note = {
      u"# Plans",                         // 0
      u"+ Book the dentist",              // 1
      u"## Errands",                      // 2
      u"+ Email the landlord",            // 3, moved under Plans
      u"Plain words.",                    // 4
      u"More words.",                     // 5
      u"> + Email the landlord @ Plans",  // 6
      u". + Water the tomatoes @ Plans",  // 7, written to Plans
      u"Words after.",                    // 8
      u"Last words.",                     // 9
  };
  struct Case {
    const char* name;
    int64_t fromLine;
    int64_t toLine;
    Lines newLines;
  };
  const std::vector<Case> cases = {
      {.name = "Return below a moved task",
       .fromLine = 4,
       .toLine = 4,
       .newLines = {u"Plain words.", u""}},
      {.name = "paste below a moved task",
       .fromLine = 4,
       .toLine = 4,
       .newLines = {u"Plain words.", u"+ A pasted task", u"Pasted words."}},
      {.name = "lines joined below a moved task",
       .fromLine = 4,
       .toLine = 5,
       .newLines = {u"Plain words.More words."}},
      {.name = "Return below a write-to",
       .fromLine = 8,
       .toLine = 8,
       .newLines = {u"Words after.", u""}},
  };
  const kf::Text path = u"note";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine engine = synctest::plainEngine();
    {
      // The row just above the edited lines is a copy, not the document's item.
      const SyncResult opened = engine.syncSynchronous(path, joined(note), {}, {}, 0);
      const auto above =
          std::find_if(opened.nodes.begin(), opened.nodes.end(),
                       [&](const auto& row) { return row->range().start.line == c.fromLine - 1; });
      ASSERT_NE(above, opened.nodes.end());
      ASSERT_NE(opened.document->item((*above)->id()), above->get());
    }
    Lines lines = note;
    lines.erase(lines.begin() + c.fromLine, lines.begin() + c.toLine + 1);
    lines.insert(lines.begin() + c.fromLine, c.newLines.begin(), c.newLines.end());
    const SyncEngine::PathCounters before = engine.pathCounters();
    const SyncedEdit synced = syncEdit(
        engine, path,
        document::EditEvent{.fromLine = c.fromLine, .toLine = c.toLine, .newLines = c.newLines},
        lines, 1);
    ASSERT_FALSE(synced.rebuilt);
    const SyncEngine::PathCounters& after = engine.pathCounters();
    EXPECT_EQ(after.lineSpliced, before.lineSpliced + 1);
    EXPECT_EQ(after.walksFromEdit, before.walksFromEdit + 1);
    EXPECT_EQ(after.fingerprintMoved, before.fingerprintMoved + 1);
    expectSameResult(synced.result, synced.recomputed, synced.rebuilt);
    expectKeptSubhashesFresh(engine, path, synced.result);
  }
}

// A Return far from a note's links, spliced, after the vault's note list changed or not: a link
// the pass answers anew has its item's content rewritten below the edit, where no row is made
// afresh, and only that row's digests change; a pass that answers every link as before leaves
// every digest as it was. The kept digests must equal a fresh hash of the rows either way.
TEST(SyncLineSplice, linkRowsAnsweredAnewBesideASpliceTakeFreshDigests) {
  const Lines note = {u"# Plans",     u"See [[Garden Journal]] first.",  u"Plain words.",
                      u"More words.", u"Closing with [[Reading List]].", u"Last words."};
  const std::vector<resolution::testing::FakeNoteLinkIndex::Note> before = {
      {.path = u"Garden Journal.kestrow", .title = u"Garden Journal"}};
  const struct Case {
    const char* name;
    bool listChanged;
  } cases[] = {{.name = "the note list as it was", .listChanged = false},
               {.name = "a note named by a link added", .listChanged = true}};
  const kf::Text path = u"note";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resolution::testing::FakeNoteLinkIndex index(before);
    const auto resolver = [&index]() -> resolution::NoteLinkResolving* { return &index; };
    SyncEngine engine(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, resolver);
    static_cast<void>(engine.syncSynchronous(path, joined(note), {}, {}, 0));
    engine.recordNoteLinkGeneration(path, index.generation());
    if (c.listChanged) {
      std::vector<resolution::testing::FakeNoteLinkIndex::Note> after = before;
      after.push_back({.path = u"Reading List.kestrow", .title = u"Reading List"});
      index.setNotes(std::move(after));
    }
    Lines lines = note;
    lines.insert(lines.begin() + 3, kf::Text());
    document::EditEvent edit{.fromLine = 2,
                             .toLine = 2,
                             .newLines = {note[2], kf::Text()},
                             .totalLinesAfter = std::ssize(lines),
                             .sequence = 1};
    const SyncEngine::PathCounters countersBefore = engine.pathCounters();
    engine.noteEdit(path, edit);
    const kf::Text text = joined(lines);
    const SyncResult result =
        engine.syncSynchronous(path, text, {}, {}, (*engine.lastDoc(path))->lastAppliedSequence());
    EXPECT_EQ(engine.pathCounters().lineSpliced, countersBefore.lineSpliced + 1);
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, resolver);
    expectSameResult(result, fresh.syncSynchronous(path, text, {}, {}, std::nullopt), false);
    expectKeptSubhashesFresh(engine, path, result);
  }
}

// Return or a paste at the end of a heading, and the lines taken back in turn, leave the heading
// on its line as it read: the splice carries them, in notes whose moves, write-tos, scoped finds,
// removals and completions name the heading's section, or with timers in it. A heading whose words
// or level an edit changed, one that came or went, or several pasted from a heading's line on
// retitle the rows below the edit up to the next section: the splice hashes those again. A
// directive among the new lines goes the full way. Every result must equal a full recompute.
TEST(SyncLineSplice, lineCountEditsAtHeadingsMatchAFullRecompute) {
  const Lines plain = {u"# Plans",
                       u"+ Book the dentist",
                       u"## Errands",
                       u"+ Call the plumber",
                       u"+ Fix the dentist chair",
                       u"~",
                       u"## Later",
                       u"+ Water the tomatoes",
                       u"- Book the dentist"};
  const auto with = [&](std::initializer_list<kf::Text> extra) {
    Lines lines = plain;
    lines.insert(lines.end(), extra);
    return lines;
  };
  const struct Note {
    const char* name;
    Lines lines;
  } notes[] = {
      {"no section names", plain},
      {"moves", with({u". + Call the plumber @ Errands", u"> + Water the tomatoes @ Plans"})},
      {"scoped find", with({u", dentist | zebra @ Errands", u", plumber | fixer", u"- zebra"})},
      {"scoped find and move",
       with({u", dentist | doctor @ Errands", u". + Book the dentist @ Errands"})},
      {"scoped find removal", with({u", dentist | doctor", u"_ , dentist @ Errands"})},
      // A completion reaches the tasks of its own section, by the text the find shows them with.
      {"scoped find read by completions",
       {u"# Plans", u"+ Book the dentist", u"## Errands", u"+ Fix the dentist chair",
        u"- Fix the zebra chair", u"~", u"## Later", u"+ Call the dentist", u"- Call the zebra",
        u", dentist | zebra @ Errands"}},
      // Timers above and in a block under the headings edited, the block's rows retitled too.
      {"timers and a write-to",
       {u"# Plans", u": 5 tea", u"## Errands", u"\"\" Quoted", u": 25 Focus", u"\"\"", u"## Later",
        u"+ Water the tomatoes", u"+ Call the plumber", u": 10 Stretch",
        u"> + Call the plumber @ Errands", u". + Water the tomatoes @ Plans"}},
  };
  enum class Route { keptHeadings, retitled, full };
  const struct Edit {
    const char* name;
    int64_t line;
    Lines newLines;
    Route route;
  } edits[] = {
      {"Return at the end of a heading", 2, {u"## Errands", u""}, Route::keptHeadings},
      {"paste at the end of a heading",
       2,
       {u"## Errands", u"Pasted words.", u"+ A pasted task"},
       Route::keptHeadings},
      {"Return at the end of the first heading", 0, {u"# Plans", u""}, Route::keptHeadings},
      {"Return at the end of the last heading", 6, {u"## Later", u""}, Route::keptHeadings},
      {"Return inside a heading", 2, {u"## Err", u"ands"}, Route::retitled},
      {"a paste whose first line joins a heading's",
       2,
       {u"## Errands today", u"+ A pasted task", u"Pasted words."},
       Route::retitled},
      {"a paste joining the last heading", 6, {u"## Later on", u""}, Route::retitled},
      {"a heading's level changed with a Return", 2, {u"### Errands", u""}, Route::retitled},
      {"a heading made a plain line", 2, {u"Errands", u""}, Route::retitled},
      {"a task made a heading", 1, {u"# Book the dentist", u""}, Route::retitled},
      {"a heading pasted after a heading", 2, {u"## Errands", u"## Pasted"}, Route::retitled},
      {"lines pasted from a heading's line on",
       2,
       {u"## Errands and more", u"# Pasted", u"+ A pasted task", u"## Pasted again"},
       Route::retitled},
      {"a directive pasted after a heading",
       2,
       {u"## Errands", u"- Call the plumber"},
       Route::full},
  };
  int noteIndex = 0;
  for (const Note& note : notes) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(::testing::Message() << note.name << ", " << edit.name);
      const kf::Text path = u"headings" + kf::toUtf16(std::to_string(noteIndex++));
      SyncEngine engine = synctest::plainEngine();
      Lines lines = note.lines;
      static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
      const Lines before = lines;
      // The edit, then its undoing: the lines it added joined back onto the heading's.
      for (int64_t sequence = 0; sequence < 2; ++sequence) {
        SCOPED_TRACE(sequence == 0 ? "made" : "taken back");
        document::EditEvent event{.fromLine = edit.line, .toLine = edit.line};
        const auto at = lines.begin() + edit.line;
        if (sequence == 0) {
          event.newLines = edit.newLines;
          lines.erase(at);
          lines.insert(lines.begin() + edit.line, edit.newLines.begin(), edit.newLines.end());
        } else {
          event.toLine = edit.line + std::ssize(edit.newLines) - 1;
          event.newLines = {before[static_cast<std::size_t>(edit.line)]};
          lines = before;
        }
        const SyncEngine::PathCounters counters = engine.pathCounters();
        const SyncedEdit synced = syncEdit(engine, path, std::move(event), lines, sequence);
        expectSameResult(synced.result, synced.recomputed, synced.rebuilt);
        expectKeptSubhashesFresh(engine, path, synced.result);
        const SyncEngine::PathCounters& now = engine.pathCounters();
        if (edit.route != Route::full) {
          EXPECT_EQ(now.lineSpliced, counters.lineSpliced + 1);
          EXPECT_EQ(now.fingerprintMoved, counters.fingerprintMoved + 1);
          EXPECT_EQ(now.sectionsRetitled,
                    counters.sectionsRetitled + (edit.route == Route::retitled ? 1 : 0));
          // The splice is told to the readers either way, a retitled section's rows among those
          // made again.
          EXPECT_TRUE(synced.result.splicedLines.has_value());
          EXPECT_TRUE(synced.result.resolutionChangedLines.has_value());
          EXPECT_EQ(synced.result.sectionsRetitled, edit.route == Route::retitled);
        } else if (sequence == 0) {
          EXPECT_EQ(now.lineSpliced, counters.lineSpliced);
        }
        if (HasFailure()) return;
      }
    }
  }
}

// Pastes at the first line of a block that opens above them: a quote's first inner line (an
// unnamed quote's stands for nothing beyond itself) and a named list's first task. Each paste
// and its undoing resolve the segment around them, and a paste closing the quote at its first
// line goes whichever way it must. Every result must equal a full recompute.
TEST(SyncLineSplice, pastesAtABlocksFirstLineMatchAFullRecompute) {
  const Lines plain = {
      u"# Trip",      u"+ Book the train", u"\"\"",    u"A quoted line.", u"Another quoted line.",
      u"\"\"",        u"++ Packing",       u"+ Socks", u"+ Charger",      u"++",
      u"Plain words."};
  const struct Note {
    const char* name;
    Lines lines;
  } notes[] = {
      {"no directive", plain},
      {"completions",
       [&] {
         Lines lines = plain;
         lines.insert(lines.end(), {u"- Book the train", u"-- Packing", u"- Socks"});
         return lines;
       }()},
      {"a named quote",
       [&] {
         Lines lines = plain;
         lines[2] = u"\"\" Quoted";
         lines.insert(lines.end(), {u"-- Quoted", u"- Book the train"});
         return lines;
       }()},
  };
  const struct Edit {
    const char* name;
    int64_t line;
    Lines newLines;
    bool segment;
  } edits[] = {
      {"a paste joining a quote's first line",
       3,
       {u"A quoted line and pasted words.", u"More pasted words.", u"The last."},
       true},
      {"a paste joining a named list's first task",
       7,
       {u"+ Socks and gloves", u"+ Passport", u"Pasted words."},
       true},
      {"a paste closing the quote at its first line",
       3,
       {u"A quoted line.", u"\"\"", u"Loose words."},
       false},
  };
  int noteIndex = 0;
  for (const Note& note : notes) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(::testing::Message() << note.name << ", " << edit.name);
      const kf::Text path = u"blocks" + kf::toUtf16(std::to_string(noteIndex++));
      SyncEngine engine = synctest::plainEngine();
      Lines lines = note.lines;
      static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
      const Lines before = lines;
      for (int64_t sequence = 0; sequence < 2; ++sequence) {
        SCOPED_TRACE(sequence == 0 ? "made" : "taken back");
        document::EditEvent event{.fromLine = edit.line, .toLine = edit.line};
        if (sequence == 0) {
          event.newLines = edit.newLines;
          lines.erase(lines.begin() + edit.line);
          lines.insert(lines.begin() + edit.line, edit.newLines.begin(), edit.newLines.end());
        } else {
          event.toLine = edit.line + std::ssize(edit.newLines) - 1;
          event.newLines = {before[static_cast<std::size_t>(edit.line)]};
          lines = before;
        }
        const SyncEngine::PathCounters counters = engine.pathCounters();
        const SyncedEdit synced = syncEdit(engine, path, std::move(event), lines, sequence);
        expectSameResult(synced.result, synced.recomputed, synced.rebuilt);
        expectKeptSubhashesFresh(engine, path, synced.result);
        if (edit.segment) {
          EXPECT_EQ(engine.pathCounters().lineCountSegment, counters.lineCountSegment + 1);
          EXPECT_EQ(engine.pathCounters().resolveFull, counters.resolveFull);
        }
        if (HasFailure()) return;
      }
    }
  }
}

// The lines `edit` replaces made `edit.newLines` in `lines`, and the edit told the line count
// it leaves.
document::EditEvent applied(Lines& lines, document::EditEvent edit) {
  const auto from = lines.begin() + edit.fromLine;
  lines.erase(from, lines.begin() + edit.toLine + 1);
  lines.insert(lines.begin() + edit.fromLine, edit.newLines.begin(), edit.newLines.end());
  edit.totalLinesAfter = std::ssize(lines);
  return edit;
}

// Returns and pastes at bullets in a section's body, one with a note link that resolves, one
// right before a math block (unnamed, and named below): a bullet and the line above a block
// stay local, so each edit, and each taken back, resolves the segment around it and splices the
// rows, and every result must equal a full recompute.
TEST(SyncLineSplice, editsAtBulletsAboveAMathBlockAreSplicedAndMatchAFullRecompute) {
  const Lines note = {u"# Finances",
                      u"+ Back up the vault",
                      u"* Re-read [[Dev Journal]] before the review",
                      u"* Spent the afternoon on the heading index",
                      u"==",
                      u"base = 627",
                      u"rate = base / 2",
                      u"==",
                      u"* Numbers from the week",
                      u"==avg This week",
                      u"25.7 m",
                      u"38.4 m",
                      u"==",
                      u"Last words."};
  const struct Edit {
    const char* name;
    int64_t line;
    Lines newLines;
  } edits[] = {
      {"Return at the bullet before the math block",
       3,
       {u"* Spent the afternoon on the heading index", u""}},
      {"a paste below the bullet before the math block",
       3,
       {u"* Spent the afternoon on the heading index", u"pasted words", u"the last of them"}},
      {"a paste joining the bullet before the math block",
       3,
       {u"* Spent the afternoon on the heading index pasted words", u"more pasted words",
        u"the last of them"}},
      {"a paste joining the bullet with the link",
       2,
       {u"* Re-read [[Dev Journal]] before the review pasted words", u"more pasted words",
        u"the last of them"}},
      {"Return at the bullet with the link",
       2,
       {u"* Re-read [[Dev Journal]] before the review", u""}},
      {"Return at the bullet before the named math block", 8, {u"* Numbers from the week", u""}},
  };
  const std::vector<resolution::testing::FakeNoteLinkIndex::Note> notes = {
      {.path = u"Dev Journal.kestrow", .title = u"Dev Journal"}};
  const kf::Text path = u"note";
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    resolution::testing::FakeNoteLinkIndex index(notes);
    const auto resolver = [&index]() -> resolution::NoteLinkResolving* { return &index; };
    const auto engineOf = [&] {
      return SyncEngine(
          markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, resolver);
    };
    SyncEngine engine = engineOf();
    Lines lines = note;
    static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    engine.recordNoteLinkGeneration(path, index.generation());
    const auto at = static_cast<std::size_t>(edit.line);
    for (int64_t sequence = 1; sequence <= 2; ++sequence) {
      SCOPED_TRACE(sequence == 1 ? "made" : "taken back");
      document::EditEvent event{.fromLine = edit.line, .toLine = edit.line};
      if (sequence == 1) {
        event.newLines = edit.newLines;
        lines.erase(lines.begin() + edit.line);
        lines.insert(lines.begin() + edit.line, edit.newLines.begin(), edit.newLines.end());
      } else {
        event.toLine = edit.line + std::ssize(edit.newLines) - 1;
        event.newLines = {note[at]};
        lines = note;
      }
      const SyncEngine::PathCounters counters = engine.pathCounters();
      event.totalLinesAfter = std::ssize(lines);
      event.sequence = sequence;
      engine.noteEdit(path, event);
      ASSERT_FALSE((*engine.lastDoc(path))->isDirty());
      const kf::Text text = joined(lines);
      const SyncResult result = engine.syncSynchronous(
          path, text, {}, {}, (*engine.lastDoc(path))->lastAppliedSequence());
      expectSameResult(result, engineOf().syncSynchronous(path, text, {}, {}, std::nullopt), false);
      expectKeptSubhashesFresh(engine, path, result);
      EXPECT_EQ(engine.pathCounters().lineCountSegment, counters.lineCountSegment + 1);
      EXPECT_EQ(engine.pathCounters().lineSpliced, counters.lineSpliced + 1);
      EXPECT_EQ(engine.pathCounters().resolveFull, counters.resolveFull);
      if (HasFailure()) return;
    }
  }
}

// Returns and pastes at numbered items and inside lists of bullets and numbered items, named and
// unnamed, among a removal of one and a block-form removal of a list past a rule: each item is a
// candidate that holds no directive, so each edit, and each taken back, resolves the segment
// around it and splices the rows, and every result must equal a full recompute.
TEST(SyncLineSplice, editsAtNumberedItemsAndInsideListsAreSplicedAndMatchAFullRecompute) {
  const Lines note = {u"# Steps",                  // 0
                      u"% Draft the outline",      // 1
                      u"% Write the middle part",  // 2
                      u"Plain words between.",     // 3
                      u"%% Checklist",             // 4
                      u"Pack the socks",           // 5
                      u"Pack the charger",         // 6
                      u"%%",                       // 7
                      u"**",                       // 8
                      u"A garden idea",            // 9
                      u"Another idea",             // 10
                      u"**",                       // 11
                      u"_ % outline",              // 12
                      u"~",                        // 13
                      u"_ %% Checklist",           // 14
                      u"Last words."};
  const struct Edit {
    const char* name;
    int64_t line;
    Lines newLines;
  } edits[] = {
      {"Return inside a numbered item", 2, {u"% Write the", u"% middle part"}},
      {"a paste joining a numbered item",
       1,
       {u"% Draft the outline pasted words", u"% more outline words", u"the last of them"}},
      {"Return inside a line of a named numbered list", 5, {u"Pack the", u"socks"}},
      {"a paste below a line of a named numbered list",
       6,
       {u"Pack the charger", u"pasted words", u"the last of them"}},
      {"Return inside a line of an unnamed list of bullets", 9, {u"A garden", u"idea"}},
  };
  const kf::Text path = u"note";
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    SyncEngine engine = plainEngine();
    Lines lines = note;
    static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    for (int64_t sequence = 1; sequence <= 2; ++sequence) {
      SCOPED_TRACE(sequence == 1 ? "made" : "taken back");
      document::EditEvent event{.fromLine = edit.line, .toLine = edit.line};
      if (sequence == 1) {
        event.newLines = edit.newLines;
        lines.erase(lines.begin() + edit.line);
        lines.insert(lines.begin() + edit.line, edit.newLines.begin(), edit.newLines.end());
      } else {
        event.toLine = edit.line + std::ssize(edit.newLines) - 1;
        event.newLines = {note[static_cast<std::size_t>(edit.line)]};
        lines = note;
      }
      const SyncEngine::PathCounters counters = engine.pathCounters();
      event.totalLinesAfter = std::ssize(lines);
      event.sequence = sequence;
      engine.noteEdit(path, event);
      ASSERT_FALSE((*engine.lastDoc(path))->isDirty());
      const kf::Text text = joined(lines);
      const SyncResult result = engine.syncSynchronous(
          path, text, {}, {}, (*engine.lastDoc(path))->lastAppliedSequence());
      expectSameResult(result, plainEngine().syncSynchronous(path, text, {}, {}, std::nullopt),
                       false);
      expectKeptSubhashesFresh(engine, path, result);
      EXPECT_EQ(engine.pathCounters().lineCountSegment, counters.lineCountSegment + 1);
      EXPECT_EQ(engine.pathCounters().lineSpliced, counters.lineSpliced + 1);
      EXPECT_EQ(engine.pathCounters().resolveFull, counters.resolveFull);
      if (HasFailure()) return;
    }
  }
}

// The first letter on the line a Return opened, synced on its own: the line's kind changes (a
// marker without words reads as a plain line, a blank line holds no item), so the tree takes it
// as a window of one line, and the sync splices the rows around it as for any window. Every
// result must equal a full recompute, and the readers are told the window's row as made anew.
TEST(SyncLineSplice, theFirstLetterOnALineAReturnOpenedMatchesAFullRecompute) {
  const Lines note = {
      u"# Plans",                      // 0
      u"+ Book the dentist",           // 1
      u"* Pears",                      // 2
      u"Plain words about the week.",  // 3
      u"## Errands",                   // 4
      u"+ Call the plumber",           // 5
      u"\"\"",                         // 6
      u"Quoted words",                 // 7
      u"\"\"",                         // 8
      u"1. First step",                // 9
      u"- Call the plumber",           // 10
      u", dentist | doctor",           // 11
      u"+ Water the tomatoes",         // 12
  };
  // `inPlace`: the line the Return opened already held an item of the new line's kind, so the
  // letter is an edit of its words and takes no window.
  enum class Route { spliced, retitled, full, inPlace };
  const struct Case {
    const char* name;
    int64_t line;
    kf::Text opened;  // what the Return left on the new line
    kf::Text typed;   // that line once the letter is typed
    Route route;
  } cases[] = {
      {"at a task", 1, u"+ ", u"+ b", Route::spliced},
      {"at a bullet", 2, u"* ", u"* b", Route::spliced},
      {"at a paragraph", 3, u"", u"b", Route::spliced},
      {"inside a quote", 7, u"", u"b", Route::inPlace},
      {"at the last line", 12, u"+ ", u"+ b", Route::spliced},
      {"at a heading, the new line made a heading", 4, u"## ", u"## b", Route::retitled},
      {"a line made a directive", 3, u"", u"-", Route::full},
      {"a find pasted on the new line", 5, u"", u", plumber", Route::full},
  };
  int caseIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Text path = u"letter" + kf::toUtf16(std::to_string(caseIndex++));
    SyncEngine engine = synctest::plainEngine();
    Lines lines = note;
    static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    const kf::Text atReturn = lines[static_cast<std::size_t>(c.line)];
    const SyncedEdit returned = syncEdit(
        engine, path,
        applied(lines, {.fromLine = c.line, .toLine = c.line, .newLines = {atReturn, c.opened}}),
        lines, 0);
    expectSameResult(returned.result, returned.recomputed, returned.rebuilt);
    const int64_t typedLine = c.line + 1;
    const SyncEngine::PathCounters counters = engine.pathCounters();
    const SyncedEdit synced = syncEdit(
        engine, path,
        applied(lines, {.fromLine = typedLine, .toLine = typedLine, .newLines = {c.typed}}), lines,
        1);
    ASSERT_FALSE(synced.rebuilt);
    expectSameResult(synced.result, synced.recomputed, false);
    expectKeptSubhashesFresh(engine, path, synced.result);
    const SyncEngine::PathCounters& now = engine.pathCounters();
    EXPECT_EQ(now.resolveLineCount,
              counters.resolveLineCount + (c.route == Route::inPlace ? 0 : 1));
    if (c.route == Route::full || c.route == Route::inPlace) {
      EXPECT_EQ(now.lineSpliced, counters.lineSpliced);
      EXPECT_FALSE(synced.result.splicedLines.has_value());
      continue;
    }
    EXPECT_EQ(now.lineSpliced, counters.lineSpliced + 1);
    EXPECT_EQ(now.sectionsRetitled,
              counters.sectionsRetitled + (c.route == Route::retitled ? 1 : 0));
    ASSERT_TRUE(synced.result.splicedLines.has_value());
    EXPECT_EQ(synced.result.splicedLines->delta, 0);
    EXPECT_EQ(synced.result.splicedLines->itemDelta, c.opened.empty() ? 1 : 0);
    EXPECT_TRUE(synced.result.resolutionChangedLines.has_value());
    EXPECT_LE(synced.result.splicedLines->from, typedLine);
    EXPECT_GT(synced.result.splicedLines->newEnd(), typedLine);
    EXPECT_EQ(synced.result.splicedLines->rowsMade, 1u);
  }
}

// A window replaces the lines two edits in a row replaced: the old lines `fromLine`…`toLine` made
// the window's lines of the text after both, and every line around them is as it was. Far apart,
// the edits stay two.
TEST(PendingEditWindow, twoEditsComposeIntoTheWindowBetweenTheirLines) {
  std::mt19937 random(77);
  Lines note;
  for (int line = 0; line < 12; ++line)
    note.push_back(u"line " + kf::toUtf16(std::to_string(line)));
  int composedCount = 0;
  for (int step = 0; step < 400; ++step) {
    Lines lines = note;
    std::vector<PendingEdit::LineEdit> windows;
    for (int k = 0; k < 2; ++k) {
      // Zero to three lines replaced by zero to three new ones (never a note of no lines).
      const auto size = static_cast<int64_t>(lines.size());
      const auto from = static_cast<int64_t>(random() % lines.size());
      const int64_t to = std::min<int64_t>(size - 1, from + static_cast<int64_t>(random() % 3));
      Lines added;
      const int count = static_cast<int>(random() % 4);
      for (int n = 0; n < count; ++n)
        added.push_back(u"new " + kf::toUtf16(std::to_string(step * 10 + k * 4 + n)));
      if (added.empty() && to - from + 1 == size) added.push_back(u"kept");
      lines.erase(lines.begin() + from, lines.begin() + to + 1);
      lines.insert(lines.begin() + from, added.begin(), added.end());
      windows.push_back({.fromLine = from, .toLine = to, .insertedLines = std::ssize(added)});
    }
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const std::optional<PendingEdit::LineEdit> window =
        PendingEdit::composed(windows[0], windows[1]);
    ASSERT_TRUE(window.has_value()) << "edits of a short note are never far apart";
    ++composedCount;
    ASSERT_GE(window->fromLine, 0);
    ASSERT_LT(window->toLine, std::ssize(note));
    ASSERT_GE(window->insertedLines, 0);
    ASSERT_EQ(window->delta(), windows[0].delta() + windows[1].delta());
    Lines replayed = note;
    replayed.erase(replayed.begin() + window->fromLine, replayed.begin() + window->toLine + 1);
    replayed.insert(replayed.begin() + window->fromLine, lines.begin() + window->fromLine,
                    lines.begin() + window->fromLine + window->insertedLines);
    EXPECT_EQ(replayed, lines);
  }
  EXPECT_EQ(composedCount, 400);
  const PendingEdit::LineEdit returnAt{.fromLine = 10, .toLine = 10, .insertedLines = 2};
  const auto returnBelow = [](int64_t line) {
    return PendingEdit::LineEdit{.fromLine = line, .toLine = line, .insertedLines = 2};
  };
  // The lines from 12 to the second Return's are those neither changed.
  EXPECT_TRUE(PendingEdit::composed(returnAt, returnBelow(12 + PendingEdit::composedGapLines)));
  EXPECT_FALSE(PendingEdit::composed(returnAt, returnBelow(13 + PendingEdit::composedGapLines)));
  EXPECT_FALSE(PendingEdit::composed(returnBelow(13 + PendingEdit::composedGapLines), returnAt));
}

// Edits a user makes faster than the resync, in a note of directives, headings and blocks: each
// run of them is taken in place and then synced once. Where they fit one window the sync takes
// the line-count route and splices the stored rows around it, as for one edit of that window;
// edits far apart go the full way. Every result must equal a full recompute.
TEST(SyncLineSplice, editsInARowBeforeOneSyncMatchAFullRecompute) {
  Lines note = {
      u"# Plans",                         // 0
      u"+ Book the dentist",              // 1
      u"Plain words about the week.",     // 2
      u"+ Water the tomatoes",            // 3
      u"More words.",                     // 4
      u"```",                             // 5
      u"let x = 1",                       // 6
      u"```",                             // 7
      u"- Book the dentist",              // 8
      u"> + Water the tomatoes @ Plans",  // 9
  };
  for (int line = 0; line < 300; ++line)
    note.push_back(u"Filler words " + kf::toUtf16(std::to_string(line)) + u".");
  note.push_back(u"Last words.");
  const auto line = [&](int64_t at) { return note[static_cast<std::size_t>(at)]; };
  using Edit = document::EditEvent;
  struct Case {
    const char* name;
    // In the lines each edit finds, the edits before it made.
    std::vector<Edit> edits;
    bool lineCount = true;
    bool spliced = true;
    // A letter typed in place before the edit that moved the lines changed a row the splice
    // replaced (a row the tree made in the batch counts as well).
    bool changedInPlace = false;
  };
  const Case cases[] = {
      {.name = "two Returns",
       .edits = {{.fromLine = 2, .toLine = 2, .newLines = {line(2), u""}},
                 {.fromLine = 3, .toLine = 3, .newLines = {u"", u""}}}},
      {.name = "Return, then a letter on the new line",
       .edits = {{.fromLine = 2, .toLine = 2, .newLines = {line(2), u""}},
                 {.fromLine = 3, .toLine = 3, .newLines = {u"x"}}}},
      {.name = "a letter, then Return",
       .edits = {{.fromLine = 2, .toLine = 2, .newLines = {line(2) + u"x"}},
                 {.fromLine = 2, .toLine = 2, .newLines = {line(2) + u"x", u""}}},
       .changedInPlace = true},
      {.name = "a new task typed: Return and its words",
       .edits = {{.fromLine = 3, .toLine = 3, .newLines = {line(3), u""}},
                 {.fromLine = 4, .toLine = 4, .newLines = {u"+"}},
                 {.fromLine = 4, .toLine = 4, .newLines = {u"+ Call"}},
                 {.fromLine = 4, .toLine = 4, .newLines = {u"+ Call", u""}}}},
      {.name = "a paste, then a letter in it",
       .edits = {{.fromLine = 20,
                  .toLine = 20,
                  .newLines = {line(20), u"Pasted words.", u"+ A task"}},
                 {.fromLine = 22, .toLine = 22, .newLines = {u"+ A taskx"}}},
       .changedInPlace = true},
      {.name = "Return inside a block, then a letter",
       .edits = {{.fromLine = 6, .toLine = 6, .newLines = {line(6), u""}},
                 {.fromLine = 7, .toLine = 7, .newLines = {u"y"}}}},
      {.name = "Returns in two places near each other",
       .edits = {{.fromLine = 2, .toLine = 2, .newLines = {line(2), u""}},
                 {.fromLine = 5, .toLine = 5, .newLines = {line(4), u""}}}},
      {.name = "the second edit above the first",
       .edits = {{.fromLine = 4, .toLine = 4, .newLines = {line(4), u""}},
                 {.fromLine = 2, .toLine = 2, .newLines = {line(2), u""}}}},
      {.name = "a letter, then Return further down",
       .edits = {{.fromLine = 20, .toLine = 20, .newLines = {line(20) + u"x"}},
                 {.fromLine = 30, .toLine = 30, .newLines = {line(30), u""}}},
       .changedInPlace = true},
      {.name = "Returns far apart",
       .edits = {{.fromLine = 2, .toLine = 2, .newLines = {line(2), u""}},
                 {.fromLine = 305, .toLine = 305, .newLines = {line(304), u""}}},
       .lineCount = false,
       .spliced = false},
      // The window's lines come to as many as it replaced: spliced all the same.
      {.name = "Return and a letter, undone at once",
       .edits = {{.fromLine = 2, .toLine = 2, .newLines = {line(2), u""}},
                 {.fromLine = 3, .toLine = 3, .newLines = {u"x"}},
                 {.fromLine = 2, .toLine = 3, .newLines = {line(2)}}}},
      {.name = "a line joined away, then Return",
       .edits = {{.fromLine = 1, .toLine = 2, .newLines = {line(1) + line(2)}},
                 {.fromLine = 1, .toLine = 1, .newLines = {line(1) + line(2), u""}}}},
      {.name = "Return after a heading, then a letter on the new line",
       .edits = {{.fromLine = 0, .toLine = 0, .newLines = {line(0), u""}},
                 {.fromLine = 1, .toLine = 1, .newLines = {u"w"}}}},
  };
  const kf::Text path = u"note";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncEngine engine = synctest::plainEngine();
    static_cast<void>(engine.syncSynchronous(path, joined(note), {}, {}, 0));
    Lines lines = note;
    int64_t sequence = 0;
    for (const Edit& edit : c.edits) {
      Edit event = applied(lines, edit);
      event.sequence = sequence++;
      engine.noteEdit(path, event);
    }
    const document::DocumentNode& live = **engine.lastDoc(path);
    ASSERT_FALSE(live.isDirty());
    const SyncEngine::PathCounters before = engine.pathCounters();
    const kf::Text text = joined(lines);
    const SyncResult result =
        engine.syncSynchronous(path, text, {}, {}, live.lastAppliedSequence());
    const SyncResult recomputed =
        synctest::plainEngine().syncSynchronous(path, text, {}, {}, std::nullopt);
    expectSameResult(result, recomputed, false);
    expectKeptSubhashesFresh(engine, path, result);
    const SyncEngine::PathCounters& after = engine.pathCounters();
    EXPECT_EQ(after.resolveLineCount - before.resolveLineCount, c.lineCount ? 1 : 0);
    EXPECT_EQ(after.lineSpliced - before.lineSpliced, c.spliced ? 1 : 0);
    if (c.spliced) {
      EXPECT_TRUE(result.splicedLines.has_value());
      EXPECT_TRUE(result.touched.touchedLines.empty()) << "the lines typed on lie in the window";
      EXPECT_EQ(result.splicedLines->replacedChangedInPlace, c.changedInPlace);
    }
  }
}

// Runs of two or three random edits (Return, paste, joined lines, a letter), near each other,
// before each sync, in notes full of directives and blocks, with the newest result held: each
// result must equal a full recompute and leave what the caller holds as it was.
TEST(SyncLineSplice, randomRunsOfEditsBeforeEachSyncMatchAFullRecompute) {
  std::mt19937 random(3511);
  SyncEngine engine = synctest::plainEngine();
  for (int note = 0; note < 6; ++note) {
    SCOPED_TRACE(note);
    const kf::Text path = u"note" + kf::toUtf16(std::to_string(note));
    Lines lines = noteOfPieces(random, 40 + note * 10);
    std::optional<HeldResult> held(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    int64_t sequence = 0;
    for (int step = 0; step < 25; ++step) {
      const auto first = static_cast<int64_t>(random() % lines.size());
      const int count = 2 + static_cast<int>(random() % 2);
      for (int k = 0; k < count; ++k) {
        const int64_t size = std::ssize(lines);
        const int64_t at =
            std::clamp<int64_t>(first + static_cast<int64_t>(random() % 5) - 1, 0, size - 1);
        document::EditEvent edit = randomEdit(lines, at, random, true);
        edit.totalLinesAfter = std::ssize(lines);
        edit.sequence = sequence++;
        engine.noteEdit(path, edit);
      }
      const kf::Text text = joined(lines);
      const bool rebuilt = (*engine.lastDoc(path))->isDirty();
      SyncResult result = engine.syncSynchronous(path, text, {}, {},
                                                 (*engine.lastDoc(path))->lastAppliedSequence());
      const SyncResult recomputed =
          synctest::plainEngine().syncSynchronous(path, text, {}, {}, std::nullopt);
      SCOPED_TRACE(::testing::Message() << "step " << step << " text:\n" << kf::toUtf8(text));
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      held->expectUnchanged();
      if (HasFailure()) return;
      held.emplace(std::move(result));
    }
  }
  const SyncEngine::PathCounters& counters = engine.pathCounters();
  EXPECT_GT(counters.resolveLineCount, 40);
  EXPECT_GT(counters.lineSpliced, 20);
  // The tree's record of each run of edits let the splices after a splice take the blocks
  // below from the one before.
  EXPECT_GT(counters.blocksCarried, 0);
}

// What a line of an edit of any shape may become: the line with a letter typed on it, a line
// of its own (running text, a task, an empty line, now and then one that reaches the rest of
// the note), or a block's fence.
kf::Text anyNewLine(const Lines& lines, int64_t line, std::mt19937& random) {
  switch (random() % 6) {
    case 0:
    case 1:
      return line < std::ssize(lines) ? lines[static_cast<std::size_t>(line)] + u"e" : u"e";
    case 2:
      return kf::Text();
    case 3:
      return random() % 2 == 0 ? kf::Text(u"```") : kf::Text(u"++");
    default:
      return pastableLines[random() % pastableLines.size()];
  }
}

// An edit of any shape from line `from`, made to `lines` too: a letter typed, a Return, or
// zero to three lines replaced by zero to three others (a deletion, a paste, a line joined
// away), never leaving a note of no lines.
document::EditEvent anyEdit(Lines& lines, int64_t from, std::mt19937& random) {
  const int64_t size = std::ssize(lines);
  document::EditEvent edit{.fromLine = from, .toLine = from};
  const kf::Text original = lines[static_cast<std::size_t>(from)];
  switch (random() % 4) {
    case 0:
      edit.newLines = {original + u"e"};
      break;
    case 1:
      edit.newLines = {original, kf::Text()};
      break;
    default: {
      edit.toLine = std::min(size - 1, from + static_cast<int64_t>(random() % 3));
      const int count = static_cast<int>(random() % 4);
      for (int k = 0; k < count; ++k) edit.newLines.push_back(anyNewLine(lines, from + k, random));
      if (edit.newLines.empty() && edit.toLine - from + 1 == size) edit.newLines.push_back(u"kept");
    }
  }
  lines.erase(lines.begin() + from, lines.begin() + edit.toLine + 1);
  lines.insert(lines.begin() + from, edit.newLines.begin(), edit.newLines.end());
  edit.totalLinesAfter = std::ssize(lines);
  return edit;
}

// Where the next edit of a run starts: on the lines of the one before or around them
// (overlapping windows), at the note's first or last line, or anywhere (disjoint windows, far
// apart or near).
int64_t anyEditLine(const Lines& lines, int64_t before, std::mt19937& random) {
  const int64_t last = std::ssize(lines) - 1;
  switch (random() % 5) {
    case 0:
      return 0;
    case 1:
      return last;
    case 2:
      return static_cast<int64_t>(random() % lines.size());
    default:
      return std::clamp<int64_t>(before + static_cast<int64_t>(random() % 7) - 3, 0, last);
  }
}

// Runs of one to four edits of any shape before each sync, in notes full of directives,
// headings and blocks, with the newest result held. Where the engine keeps the run as one
// window, replacing the window's old lines by its new ones must make the text of the whole
// run, and the sync must take the line-count route; every result must equal a full recompute
// and leave what the caller holds as it was.
TEST(SyncLineSplice, randomRunsOfEditsOfAnyShapeBeforeEachSyncMatchAFullRecompute) {
  std::mt19937 random(9127);
  SyncEngine engine = synctest::plainEngine();
  int windowRuns = 0;
  int runs = 0;
  for (int note = 0; note < 8; ++note) {
    SCOPED_TRACE(note);
    const kf::Text path = u"note" + kf::toUtf16(std::to_string(note));
    Lines lines = noteOfPieces(random, 30 + note * 40);
    std::optional<HeldResult> held(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    int64_t sequence = 0;
    for (int step = 0; step < 30; ++step) {
      const Lines synced = lines;
      const int count = 1 + static_cast<int>(random() % 4);
      int64_t at = static_cast<int64_t>(random() % lines.size());
      for (int k = 0; k < count; ++k) {
        at = anyEditLine(lines, at, random);
        document::EditEvent edit = anyEdit(lines, at, random);
        edit.sequence = sequence++;
        engine.noteEdit(path, edit);
      }
      const kf::Text text = joined(lines);
      SCOPED_TRACE(::testing::Message() << "step " << step << " text:\n" << kf::toUtf8(text));
      const bool rebuilt = (*engine.lastDoc(path))->isDirty();
      const std::optional<PendingEdit> pending = engine.pendingEdit(path);
      ASSERT_TRUE(pending.has_value());
      const bool window = pending->lineEdit.has_value() && !rebuilt;
      if (window) {
        const PendingEdit::LineEdit& edit = *pending->lineEdit;
        ASSERT_GE(edit.fromLine, 0);
        ASSERT_LE(edit.toLine, std::ssize(synced) - 1);
        ASSERT_LE(edit.fromLine + edit.insertedLines, std::ssize(lines));
        Lines replayed = synced;
        replayed.erase(replayed.begin() + edit.fromLine, replayed.begin() + edit.toLine + 1);
        replayed.insert(replayed.begin() + edit.fromLine, lines.begin() + edit.fromLine,
                        lines.begin() + edit.fromLine + edit.insertedLines);
        EXPECT_EQ(replayed, lines) << "the window holds every line the run changed";
      }
      const int64_t lineCountBefore = engine.pathCounters().resolveLineCount;
      SyncResult result = engine.syncSynchronous(path, text, {}, {},
                                                 (*engine.lastDoc(path))->lastAppliedSequence());
      const SyncResult recomputed =
          synctest::plainEngine().syncSynchronous(path, text, {}, {}, std::nullopt);
      expectSameResult(result, recomputed, rebuilt);
      expectKeptSubhashesFresh(engine, path, result);
      held->expectUnchanged();
      if (window) {
        EXPECT_EQ(engine.pathCounters().resolveLineCount - lineCountBefore, 1);
        ++windowRuns;
      }
      ++runs;
      if (HasFailure()) return;
      held.emplace(std::move(result));
    }
  }
  // Most runs are taken in place and near each other: the route above is what the test is for.
  EXPECT_GT(windowRuns, runs / 4);
}

// Runs of one to four edits of any shape near each other: where the tree hands out a record of
// its edits since the run began, the nodes from the record's first one below on are those that
// ended the list before the run (the same identifiers, as many of them), each moved by the
// record's line shift, which is the run's change in the note's line count; and the nodes before
// its first replaced one are those that began the list, on the same lines.
TEST(SyncLineSplice, theTreesRecordOfARunNamesTheNodesEveryEditLeftMovedByItsLines) {
  std::mt19937 random(4421);
  SyncEngine engine = synctest::plainEngine();
  const kf::Text path = u"note";
  Lines lines = noteOfPieces(random, 200);
  static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
  struct Placed {
    document::NodeID id;
    int64_t startLine = 0;
    std::size_t innerItems = 0;
  };
  const auto placed = [](const document::DocumentNode& tree) {
    std::vector<Placed> nodes;
    for (const document::Node& node : tree.children()) {
      const document::BlockNode* block = node.block();
      nodes.push_back({.id = node.id(),
                       .startLine = node.startLine(),
                       .innerItems = block != nullptr ? block->innerItems().size() : 1});
    }
    return nodes;
  };
  int64_t sequence = 0;
  int recordedRuns = 0;
  int runsOfSeveral = 0;
  int runsKeepingHeads = 0;
  for (int step = 0; step < 150; ++step) {
    const document::DocumentNode& tree = **engine.lastDoc(path);
    const std::vector<Placed> before = placed(tree);
    const uint64_t revisionBefore = tree.revision();
    const int64_t linesBefore = std::ssize(lines);
    const int count = 1 + static_cast<int>(random() % 4);
    int64_t at = static_cast<int64_t>(random() % lines.size());
    for (int k = 0; k < count; ++k) {
      at = std::clamp<int64_t>(at + static_cast<int64_t>(random() % 7) - 3, 0,
                               std::ssize(lines) - 1);
      document::EditEvent edit = anyEdit(lines, at, random);
      edit.sequence = sequence++;
      engine.noteEdit(path, edit);
    }
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const document::DocumentNode& edited = **engine.lastDoc(path);
    const document::WindowedEditRecord* record = edited.lastWindowedEdit();
    if (!edited.isDirty() && record != nullptr && record->revisionBefore == revisionBefore) {
      ++recordedRuns;
      if (count > 1) ++runsOfSeveral;
      const std::vector<Placed> after = placed(edited);
      EXPECT_EQ(record->lineShift, std::ssize(lines) - linesBefore);
      ASSERT_LE(record->firstChildBelow, after.size());
      const std::size_t kept = after.size() - record->firstChildBelow;
      ASSERT_LE(kept, before.size());
      for (std::size_t k = 0; k < kept; ++k) {
        const Placed& now = after[record->firstChildBelow + k];
        const Placed& then = before[before.size() - kept + k];
        ASSERT_EQ(now.id, then.id) << "node " << record->firstChildBelow + k;
        EXPECT_EQ(now.startLine, then.startLine + record->lineShift);
        EXPECT_EQ(now.innerItems, then.innerItems);
      }
      ASSERT_LE(record->firstChildReplaced, record->firstChildBelow);
      ASSERT_LE(record->firstChildReplaced, before.size());
      if (record->firstChildReplaced > 0) ++runsKeepingHeads;
      for (std::size_t k = 0; k < record->firstChildReplaced; ++k) {
        ASSERT_EQ(after[k].id, before[k].id) << "node " << k;
        EXPECT_EQ(after[k].startLine, before[k].startLine);
        EXPECT_EQ(after[k].innerItems, before[k].innerItems);
      }
    }
    static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {},
                                             (*engine.lastDoc(path))->lastAppliedSequence()));
    if (HasFailure()) return;
  }
  EXPECT_GT(recordedRuns, 30);
  EXPECT_GT(runsOfSeveral, 15) << "runs of several edits are recorded as one";
  EXPECT_GT(runsKeepingHeads, recordedRuns / 2) << "edits keep the nodes above them";
}

}  // namespace
}  // namespace kestrow::sync
