#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/spelling/SpellingMarkDispatcher.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/RecordingBridge.h"
#include "tests/app/editor/spelling/FakeSpellCheckEngine.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

using document::DocumentNode;
using testing::FakeSpellCheckEngine;
using testing::RecordingBridge;

// What the page shows: the marks of each line, as the ops replaced them.
using PageMarks = std::map<double, std::vector<SpellingMarkSpan>>;

void applyOps(PageMarks& page, const std::vector<std::vector<SpellingMarkOp>>& calls) {
  for (const auto& call : calls) {
    for (const SpellingMarkOp& op : call) {
      page.erase(page.lower_bound(op.fromLine), page.upper_bound(op.toLine));
      for (const SpellingMarkSpan& span : op.spans) page[span.line].push_back(span);
    }
  }
}

// Where the page put the text of the lines an edit replaced: at the first of the new lines
// (text typed or lines added below) or at the last (lines added above).
enum class KeptAt { top, bottom };

// The page maps its marks through an edit of lines [fromLine, toLine] into `newLines` lines: the
// lines after it move with their marks; an edited line's marks go where its text went, stale
// until an op replaces them, and lines taken out lose theirs.
void mapThroughEdit(PageMarks& page, const document::EditEvent& edit, KeptAt keptAt = KeptAt::top) {
  const auto newCount = static_cast<int64_t>(edit.newLines.size());
  const int64_t delta = newCount - (edit.toLine - edit.fromLine + 1);
  PageMarks mapped;
  for (auto& [line, spans] : page) {
    const auto index = static_cast<int64_t>(line) - 1;
    int64_t to = index;
    if (index > edit.toLine || (index >= edit.fromLine && keptAt == KeptAt::bottom)) {
      to = index + delta;
      if (to < edit.fromLine) continue;
    } else if (index >= edit.fromLine && index - edit.fromLine >= newCount) {
      continue;
    }
    for (SpellingMarkSpan& span : spans) span.line = static_cast<double>(to + 1);
    mapped[static_cast<double>(to + 1)] = std::move(spans);
  }
  page = std::move(mapped);
}

kf::Text joined(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) text += u'\n';
    text += lines[index];
  }
  return text;
}

// A Return above misspelt words in a long note: the page has moved their marks with their lines
// already, so only the chunk that holds the new line is sent, and the page still shows one mark
// on each misspelt word, where a full check puts it. The same holds when the line is taken out
// again and when a moved word is corrected.
TEST(SpellingMarkPatching, aReturnAboveMisspeltWordsSendsOnlyTheChunkOfTheNewLine) {
  kf::FakeMainLoopClock loop;
  auto engine = std::make_shared<FakeSpellCheckEngine>();
  engine->misspelled = {u"wrng"};
  RecordingBridge bridge;
  auto dispatcher =
      SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
  std::vector<kf::Text> lines;
  for (int line = 0; line < 1000; ++line) {
    lines.push_back((line % 3 == 0 ? u"wrng " : u"fine ") + kf::toUtf16(std::to_string(line)));
  }
  std::shared_ptr<DocumentNode> document = document::testing::build(joined(lines));
  dispatcher->update(document, joined(lines), std::nullopt);
  loop.advance(1.0);
  PageMarks page;
  applyOps(page, bridge.spellingMarks);
  bridge.spellingMarks.clear();

  struct Step {
    const char* name;
    int64_t fromLine;
    int64_t toLine;
    std::vector<kf::Text> newLines;  // in place of the lines
    KeptAt keptAt;
    double lastLineSent;  // the last line any op sent covers; 0 when none may be sent
  };
  const Step steps[] = {
      {"Return at the end of line 4", 3, 3, {u"wrng 3", u""}, KeptAt::top, 128},
      {"Backspace at the start of line 5", 3, 4, {u"wrng 3"}, KeptAt::top, 128},
      {"Return at the end of line 200", 199, 199, {u"fine 199", u""}, KeptAt::top, 256},
      {"a moved word corrected", 601, 601, {u"fine 600"}, KeptAt::top, 640},
      // Its chunk is checked again and gives the marks the page moved there: nothing is sent.
      {"a moved line typed on, its mark the same", 700, 700, {u"wrng 699 fine"}, KeptAt::top, 0},
      // The page put the copy above the last line of a chunk, where the texts alone say it
      // went below: the chunk above the copy is sent too.
      {"the last line of a chunk typed over", 127, 127, {u"wrng 127"}, KeptAt::top, 128},
      {"that line copied above itself", 127, 127, {u"wrng 127", u"wrng 127"}, KeptAt::bottom, 256},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    document::EditEvent edit{
        .fromLine = step.fromLine, .toLine = step.toLine, .newLines = step.newLines};
    std::vector<kf::Text> after(lines.begin(), lines.begin() + step.fromLine);
    after.insert(after.end(), step.newLines.begin(), step.newLines.end());
    after.insert(after.end(), lines.begin() + step.toLine + 1, lines.end());
    edit.totalLinesAfter = static_cast<int64_t>(after.size());
    edit.sequence = static_cast<int64_t>(document->lastAppliedSequence());
    auto applied =
        document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
    ASSERT_FALSE(document->isDirty());
    mapThroughEdit(page, edit, step.keptAt);
    lines = std::move(after);
    dispatcher->update(document, joined(lines), applied.touched);
    loop.advance(1.0);
    for (const auto& call : bridge.spellingMarks) {
      for (const SpellingMarkOp& op : call) EXPECT_LE(op.toLine, step.lastLineSent);
    }
    applyOps(page, bridge.spellingMarks);
    bridge.spellingMarks.clear();

    RecordingBridge freshBridge;
    auto fresh = SpellingMarkDispatcher::create(freshBridge, engine,
                                                {.isEnabledProvider = [] { return true; }});
    fresh->update(document, joined(lines), std::nullopt);
    loop.advance(1.0);
    PageMarks expected;
    applyOps(expected, freshBridge.spellingMarks);
    EXPECT_EQ(page, expected);
  }
}

// A Return at `column` of line `at`, as the page maps its marks: a mark takes in no text typed at
// its ends, so one that ends by the column stays and one that starts from it moves down with its
// text. A word split in two loses its mark until an op replaces it.
void mapThroughReturn(PageMarks& page, int64_t at, double column) {
  PageMarks mapped;
  for (const auto& [line, spans] : page) {
    for (SpellingMarkSpan span : spans) {
      if (line > static_cast<double>(at + 1)) {
        span.line += 1;
      } else if (line == static_cast<double>(at + 1) && span.to > column) {
        if (span.from < column) continue;
        span = {.line = line + 1, .from = span.from - column, .to = span.to - column};
      }
      mapped[span.line].push_back(span);
    }
  }
  page = std::move(mapped);
}

// A Return typed in a line whose marks all end before it leaves them where the page keeps them:
// the chunk is checked again and nothing is sent. Where a mark moves or splits, its chunk is
// sent. Either way the page shows what a full check shows.
TEST(SpellingMarkPatching, aReturnSendsMarksOnlyWhenAMarkOfItsLineMoved) {
  struct Case {
    const char* name;
    int64_t at;
    kf::Text line;
    std::size_t column;
    bool sends;
  };
  const Case cases[] = {
      {"at the end of a line ending in a misspelt word", 40, u"fine wrng", 9, false},
      {"right after a misspelt word", 40, u"wrng fine", 4, false},
      {"at the end of a chunk's last line", 127, u"wrng 127", 8, false},
      // The texts alone put the break after the line below's start, whose mark then moves.
      {"at the end of a line the next line repeats", 39, u"wrng", 4, true},
      {"right before a misspelt word", 40, u"fine wrng", 5, true},
      {"inside a misspelt word", 40, u"fine wrng", 7, true},
      {"at the start of a misspelt line", 40, u"wrng 40", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::FakeMainLoopClock loop;
    auto engine = std::make_shared<FakeSpellCheckEngine>();
    engine->misspelled = {u"wrng"};
    RecordingBridge bridge;
    auto dispatcher =
        SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
    std::vector<kf::Text> lines;
    for (int line = 0; line < 300; ++line) {
      lines.push_back((line % 3 == 0 ? u"wrng " : u"fine ") + kf::toUtf16(std::to_string(line)));
    }
    lines[c.at] = c.line;
    if (c.at == 39) lines[40] = c.line;
    std::shared_ptr<DocumentNode> document = document::testing::build(joined(lines));
    dispatcher->update(document, joined(lines), std::nullopt);
    loop.advance(1.0);
    PageMarks page;
    applyOps(page, bridge.spellingMarks);
    bridge.spellingMarks.clear();

    document::EditEvent edit{.fromLine = c.at,
                             .toLine = c.at,
                             .newLines = {c.line.substr(0, c.column), c.line.substr(c.column)}};
    lines.erase(lines.begin() + c.at);
    lines.insert(lines.begin() + c.at, edit.newLines.begin(), edit.newLines.end());
    edit.totalLinesAfter = static_cast<int64_t>(lines.size());
    edit.sequence = static_cast<int64_t>(document->lastAppliedSequence());
    auto applied =
        document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
    ASSERT_FALSE(document->isDirty());
    mapThroughReturn(page, c.at, static_cast<double>(c.column));
    dispatcher->update(document, joined(lines), applied.touched);
    loop.advance(1.0);
    EXPECT_EQ(dispatcher->perfStats().shiftedFlushes, 1);
    EXPECT_EQ(!bridge.spellingMarks.empty(), c.sends);
    applyOps(page, bridge.spellingMarks);

    RecordingBridge freshBridge;
    auto fresh = SpellingMarkDispatcher::create(freshBridge, engine,
                                                {.isEnabledProvider = [] { return true; }});
    fresh->update(document, joined(lines), std::nullopt);
    loop.advance(1.0);
    PageMarks expected;
    applyOps(expected, freshBridge.spellingMarks);
    EXPECT_EQ(page, expected);
  }
}

// Drives one dispatcher through random edits applied to the live tree, as the editor does, and
// after each flush compares the page's marks with those of a fresh dispatcher that classifies
// the same text in full. Patching, chunk offsets and "unchanged" ops must never drift.
TEST(SpellingMarkPatching, editedNotesShowTheMarksOfAFullCheck) {
  std::vector<kf::Text> pieces = document::testing::notePieces();
  pieces.insert(pieces.end(), {u"wrng words here", u"# teh heading", u"+ fix teh wrng",
                               u"`wrng` wrng", u"\"\"", u"teh"});
  const std::vector<kf::Text> typed = {u"wrng", u" ", u"teh ", u"x", u"`"};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    kf::FakeMainLoopClock loop;
    auto engine = std::make_shared<FakeSpellCheckEngine>();
    engine->misspelled = {u"wrng", u"teh", u"task", u"bullet"};
    RecordingBridge bridge;
    auto dispatcher =
        SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
    dispatcher->setViewportFromLine(100);
    dispatcher->setViewportToLine(140);

    std::vector<kf::Text> lines;
    const int lineCount = 200 + static_cast<int>(random() % 200);
    for (int index = 0; index < lineCount; ++index)
      lines.push_back(pieces[random() % pieces.size()]);
    std::shared_ptr<DocumentNode> document = document::testing::build(joined(lines));
    dispatcher->update(document, joined(lines), std::nullopt);
    loop.advance(1.0);

    PageMarks page;
    applyOps(page, bridge.spellingMarks);
    bridge.spellingMarks.clear();
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(step);
      const auto at = static_cast<int64_t>(random() % lines.size());
      document::EditEvent edit{.fromLine = at, .toLine = at};
      switch (random() % 4) {
        case 0:
        case 1: {  // typing inside the line
          kf::Text line = lines[at];
          line.insert(random() % (line.size() + 1), typed[random() % typed.size()]);
          edit.newLines = {line};
          break;
        }
        case 2:  // a line inserted below
          edit.newLines = {lines[at], pieces[random() % pieces.size()]};
          break;
        default:  // the line removed (the note keeps one)
          if (lines.size() > 1)
            edit.newLines = {};
          else
            edit.newLines = {u""};
          break;
      }
      std::vector<kf::Text> after(lines.begin(), lines.begin() + at);
      after.insert(after.end(), edit.newLines.begin(), edit.newLines.end());
      after.insert(after.end(), lines.begin() + at + 1, lines.end());
      edit.totalLinesAfter = static_cast<int64_t>(after.size());
      edit.sequence = static_cast<int64_t>(document->lastAppliedSequence());
      auto applied =
          document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
      mapThroughEdit(page, edit);
      lines = std::move(after);
      const kf::Text text = joined(lines);
      if (document->isDirty()) {
        // The editor rebuilds a tree it could not edit in place.
        document = document::testing::build(text);
        applied.touched = document::TouchedCategories::fullRebuild();
      }
      dispatcher->update(document, text, applied.touched);
      loop.advance(1.0);
      applyOps(page, bridge.spellingMarks);
      bridge.spellingMarks.clear();

      RecordingBridge freshBridge;
      auto fresh = SpellingMarkDispatcher::create(freshBridge, engine,
                                                  {.isEnabledProvider = [] { return true; }});
      fresh->update(document, text, std::nullopt);
      loop.advance(1.0);
      PageMarks expected;
      applyOps(expected, freshBridge.spellingMarks);
      ASSERT_EQ(page, expected);
    }
    // Most typing edits are patched: the comparison covered the patch path, not only full checks.
    EXPECT_GT(dispatcher->perfStats().inertFlushes, 10);
    // and lines added or removed moved the others' marks.
    EXPECT_GT(dispatcher->perfStats().shiftedFlushes, 5);
  }
}

// Bursts of edits that add, remove and replace runs of lines, several before one flush, some
// while a scan of the last flush is still under way (a slow check, the viewport far down): the
// lines that only moved keep their marks, renumbered, and the page must still show what a full
// check of the final text shows.
TEST(SpellingMarkPatching, burstsOfLineEditsShowTheMarksOfAFullCheck) {
  std::vector<kf::Text> pieces = document::testing::notePieces();
  pieces.insert(pieces.end(), {u"wrng words here", u"# teh heading", u"+ fix teh wrng", u"teh",
                               u"plain wrng", u""});
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    kf::FakeMainLoopClock loop;
    auto engine = std::make_shared<FakeSpellCheckEngine>();
    engine->misspelled = {u"wrng", u"teh", u"task", u"quote"};
    RecordingBridge bridge;
    // Every reading of the clock spends 1 ms of budget: a pass goes on in the background for
    // many slices, where the next flush finds chunks not yet checked again.
    int64_t clock = 0;
    auto dispatcher =
        SpellingMarkDispatcher::create(bridge, engine,
                                       {.isEnabledProvider = [] { return true; },
                                        .budgetClock = [&clock] { return clock += 1'000'000; }});
    dispatcher->setViewportFromLine(300);
    dispatcher->setViewportToLine(340);

    std::vector<kf::Text> lines;
    const int lineCount = 300 + static_cast<int>(random() % 300);
    for (int index = 0; index < lineCount; ++index)
      lines.push_back(pieces[random() % pieces.size()]);
    std::shared_ptr<DocumentNode> document = document::testing::build(joined(lines));
    dispatcher->update(document, joined(lines), std::nullopt);
    loop.advance(1.0);

    PageMarks page;
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE(step);
      const int edits = 1 + static_cast<int>(random() % 4);
      kf::Text text;
      for (int index = 0; index < edits; ++index) {
        const auto at = static_cast<int64_t>(random() % lines.size());
        const auto through = std::min<int64_t>(static_cast<int64_t>(lines.size()) - 1,
                                               at + static_cast<int64_t>(random() % 3));
        document::EditEvent edit{.fromLine = at, .toLine = through};
        const int kind = static_cast<int>(random() % 4);
        if (kind == 0) {  // a paste of a few lines into the line
          for (int line = 0; line < 1 + static_cast<int>(random() % 4); ++line)
            edit.newLines.push_back(pieces[random() % pieces.size()]);
        } else if (kind == 1) {  // Return at the end of the line
          edit.toLine = at;
          edit.newLines = {lines[at], u""};
        } else if (kind == 2 && through < static_cast<int64_t>(lines.size()) - 1) {
          edit.newLines = {};  // the lines removed
        } else {               // the lines typed over in place
          for (int64_t line = at; line <= through; ++line)
            edit.newLines.push_back(lines[line] + u" wrng");
        }
        std::vector<kf::Text> after(lines.begin(), lines.begin() + edit.fromLine);
        after.insert(after.end(), edit.newLines.begin(), edit.newLines.end());
        after.insert(after.end(), lines.begin() + edit.toLine + 1, lines.end());
        edit.totalLinesAfter = static_cast<int64_t>(after.size());
        edit.sequence = static_cast<int64_t>(document->lastAppliedSequence());
        auto applied =
            document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
        // What a background scan sent before the edit, the page mapped through it.
        applyOps(page, bridge.spellingMarks);
        bridge.spellingMarks.clear();
        mapThroughEdit(page, edit);
        lines = std::move(after);
        text = joined(lines);
        if (document->isDirty()) {
          document = document::testing::build(text);
          applied.touched = document::TouchedCategories::fullRebuild();
        }
        dispatcher->update(document, text, applied.touched);
        loop.advance(0.01);
      }
      // Now and then the next burst comes before the background scan is done.
      loop.advance(random() % 2 == 0 ? 0.06 : 1.0);
      applyOps(page, bridge.spellingMarks);
      bridge.spellingMarks.clear();
      // The page has no marks on lines the note no longer has.
      page.erase(page.upper_bound(static_cast<double>(lines.size())), page.end());
      if (!dispatcher->isScanning()) {
        RecordingBridge freshBridge;
        auto fresh = SpellingMarkDispatcher::create(freshBridge, engine,
                                                    {.isEnabledProvider = [] { return true; }});
        fresh->update(document, text, std::nullopt);
        loop.advance(1.0);
        PageMarks expected;
        applyOps(expected, freshBridge.spellingMarks);
        ASSERT_EQ(page, expected);
      }
    }
    loop.advance(5.0);
    applyOps(page, bridge.spellingMarks);
    page.erase(page.upper_bound(static_cast<double>(lines.size())), page.end());
    RecordingBridge freshBridge;
    auto fresh = SpellingMarkDispatcher::create(freshBridge, engine,
                                                {.isEnabledProvider = [] { return true; }});
    fresh->update(document, joined(lines), std::nullopt);
    loop.advance(1.0);
    PageMarks expected;
    applyOps(expected, freshBridge.spellingMarks);
    EXPECT_EQ(page, expected);
    EXPECT_GT(dispatcher->perfStats().shiftedFlushes, 5);
    EXPECT_GT(dispatcher->perfStats().chunksCarried, 0);
  }
}

}  // namespace
}  // namespace kestrow::editor
