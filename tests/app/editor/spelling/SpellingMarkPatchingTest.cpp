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

kf::Text joined(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) text += u'\n';
    text += lines[index];
  }
  return text;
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
  }
}

}  // namespace
}  // namespace kestrow::editor
