#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/DeliveryScan.h"
#include "app/editor/services/FindLineStateProjector.h"
#include "app/sync/SyncEngine.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/PageCallRecorder.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor {
namespace {

using resolution::ActionLineState;
using State = ActionLineResolution::State;

std::shared_ptr<document::DocumentNode> build(const std::u16string& text) {
  return std::shared_ptr<document::DocumentNode>(document::testing::build(text).release());
}

document::ItemNode& itemOnLine(const document::DocumentNode& document, int64_t line) {
  for (document::ItemNode* item : document.flattenedItems()) {
    if (item->range().start.line == line) return *item;
  }
  throw std::out_of_range("no item on that line");
}

std::vector<int64_t> linesOf(const std::vector<document::ItemNode*>& items) {
  std::vector<int64_t> lines;
  for (auto* item : items) lines.push_back(item->range().start.line);
  return lines;
}

TEST(DeliveryScanTest, collectsMediaFindAndRemovedLinesInOnePass) {
  const auto document = build(
      u"@ top.png\n@@\n@ inner.png\n@@\n,\n\\,\n, term\nplain\nsee [[Plans]]\n++ Errands\n+ buy "
      u"[[In]]\n++");
  itemOnLine(*document, 0).setIsRemoved(true);
  itemOnLine(*document, 7).setIsRemoved(true);
  const DeliveryScan scan = DeliveryScan::scan(document->flattenedItems(), u",");
  EXPECT_EQ(linesOf(scan.mediaItems), (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(linesOf(scan.topLevelMediaItems), (std::vector<int64_t>{0}))
      << "a media item inside a block is not top level";
  EXPECT_TRUE(scan.containsFindItem);
  EXPECT_EQ(linesOf(scan.noteLinkItems), (std::vector<int64_t>{8, 10}))
      << "a link inside a block counts";
  EXPECT_EQ(scan.removedLines, (std::vector<int64_t>{0, 7}))
      << "a removed media item is in both lists";
  const auto& bare = itemOnLine(*document, 4);
  if (bare.type() == markup::ItemType::plainText) {
    EXPECT_EQ(scan.bareFindPrefixLines, (std::vector<int64_t>{4})) << "the escaped one is not";
  }

  const DeliveryScan empty = DeliveryScan::scan({}, u",");
  EXPECT_FALSE(empty.containsFindItem);
  EXPECT_TRUE(empty.mediaItems.empty() && empty.removedLines.empty() &&
              empty.bareFindPrefixLines.empty());
}

// Only references a settle may rewrite (absolute, home and file paths) are listed for it.
TEST(DeliveryScanTest, listsTheMediaItemsWhoseReferenceMayBeRewritten) {
  const auto document = build(
      u"@ top.png\n@ /home/me/a.png\n@ ~/b.png\n@ file:///tmp/c.png\n@ https://example.org/d.png\n"
      u"@ /odd://e.png\nplain /home/me/f.png\n@@\n/home/me/g.png\n@@");
  const DeliveryScan scan = DeliveryScan::scan(document->flattenedItems(), u",");
  EXPECT_EQ(linesOf(scan.rewritableMediaItems), (std::vector<int64_t>{1, 2, 3, 8}))
      << "a media block's lines count";
}

void expectSameScan(const DeliveryScan& kept, const DeliveryScan& fresh) {
  EXPECT_EQ(kept.mediaItems, fresh.mediaItems);
  EXPECT_EQ(kept.topLevelMediaItems, fresh.topLevelMediaItems);
  EXPECT_EQ(kept.rewritableMediaItems, fresh.rewritableMediaItems);
  EXPECT_EQ(kept.containsFindItem, fresh.containsFindItem);
  EXPECT_EQ(kept.bareFindPrefixLines, fresh.bareFindPrefixLines);
  EXPECT_EQ(kept.removedLines, fresh.removedLines);
  EXPECT_EQ(kept.noteLinkItems, fresh.noteLinkItems);
}

// Many lines changed at once, near and far apart, inside blocks, on a block's fences and past
// the note's end: the items on them are all found again, whatever the spacing between them.
TEST(DeliveryScanTest, keptScanFindsTheItemsOfManyChangedLinesAtOnce) {
  std::u16string text;
  // Every tenth line opens a three-line block holding a media item; the others alternate media
  // items and plain text.
  const int64_t lineCount = 400;
  for (int64_t line = 0; line < lineCount; ++line) {
    if (line > 0) text += u'\n';
    const int64_t inTen = line % 10;
    if (inTen == 0 || inTen == 2) {
      text += u"@@";
    } else if (inTen == 1) {
      text += u"@ inner.png";
    } else {
      text += line % 2 == 0 ? u"@ top.png" : u"plain words";
    }
  }
  const auto document = build(text);
  struct Case {
    const char* what;
    std::set<int64_t> lines;
  };
  std::vector<Case> cases{{"one line", {205}},
                          {"the first and the last lines", {0, lineCount - 1}},
                          {"neighbours", {}},
                          {"far apart", {}},
                          {"lines inside blocks and on their fences", {}},
                          {"past the end", {3, lineCount + 5}}};
  for (int64_t line = 100; line < 140; ++line) cases[2].lines.insert(line);
  for (int64_t line = 3; line < lineCount; line += 97) cases[3].lines.insert(line);
  for (int64_t line = 0; line < lineCount; line += 30) cases[4].lines.insert({line, line + 1});
  KeptDeliveryScan kept;
  kept.update(document, u",", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The removal of every item on the lines flips: the patch must have found each of them.
    for (document::ItemNode* item : document->flattenedItems()) {
      if (c.lines.contains(item->range().start.line)) item->setIsRemoved(!item->isRemoved());
    }
    expectSameScan(kept.update(document, u",", &c.lines),
                   DeliveryScan::scan(document->flattenedItems(), u","));
  }
}

// Each step edits one line in place (as typing does) and may change the removal of other items;
// the kept scan, told the lines, reads as a fresh scan of the whole document.
TEST(DeliveryScanTest, keptScanPatchedAtChangedLinesReadsAsAFreshScan) {
  const auto document = build(u"@ top.png\n@@\n@ inner.png\n@@\n,\n\\,\n, term\nplain");
  struct Step {
    const char* name;
    int64_t line;
    std::u16string text;
    std::vector<std::pair<int64_t, bool>> removals;
  };
  const std::vector<Step> steps{
      {"plain text becomes the bare prefix", 7, u",", {}},
      {"the bare prefix becomes plain text, a media item removed", 4, u"text", {{0, true}}},
      {"a media item in the block changes", 2, u"@ other.png", {}},
      {"the find changes, the removal moves", 6, u", other", {{0, false}, {7, true}}},
      {"a note link typed", 7, u"see [[Plans]]", {}},
      {"a second link typed beside it", 7, u"see [[Plans]] and [[Later]]", {}},
      {"the links taken out", 7, u"see Plans", {}},
      {"a media reference made absolute", 0, u"@ /home/me/top.png", {}},
      {"one in the block made a file address", 2, u"@ file:///tmp/inner.png", {}},
      {"the first left as written again", 0, u"@ top.png", {}},
  };
  KeptDeliveryScan kept;
  expectSameScan(kept.update(document, u",", nullptr),
                 DeliveryScan::scan(document->flattenedItems(), u","));
  EXPECT_EQ(kept.itemCount(), document->flattenedItems().size());
  int64_t sequence = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto applied = document::ASTMutator::apply(*document,
                                                     {.fromLine = step.line,
                                                      .toLine = step.line,
                                                      .newLines = {step.text},
                                                      .totalLinesAfter = 8,
                                                      .sequence = sequence++},
                                                     document::testing::defaultBuilder());
    ASSERT_TRUE(
        std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(applied.outcome.value));
    std::set<int64_t> changed{step.line};
    for (const auto& [line, removed] : step.removals) {
      itemOnLine(*document, line).setIsRemoved(removed);
      changed.insert(line);
    }
    expectSameScan(kept.update(document, u",", &changed),
                   DeliveryScan::scan(document->flattenedItems(), u","));
  }

  // Another document, or another find prefix, is scanned afresh whatever the lines say.
  const auto other = build(u"@ a.png\n, b");
  const std::set<int64_t> none;
  expectSameScan(kept.update(other, u",", &none),
                 DeliveryScan::scan(other->flattenedItems(), u","));
  EXPECT_EQ(kept.itemCount(), 2u);
  itemOnLine(*other, 1).setIsRemoved(true);
  expectSameScan(kept.update(other, u"@", &none),
                 DeliveryScan::scan(other->flattenedItems(), u"@"));
}

// The directive lines' marks of each sync handed to a page that moves the records it holds with
// each edit, as the view model hands them: told how a splice moved the lines, the projector sends
// runs, and the page must end up holding the whole list a fresh projection gives.
class PageMarks {
 public:
  explicit PageMarks(const sync::SyncResult& result) { deliver(result, std::nullopt); }

  // The old lines [from, to] became `inserted` lines; `move` tells the projector how, when known.
  void deliver(const sync::SyncResult& result, std::optional<LineMove> move, int64_t from = 0,
               int64_t to = -1, int64_t inserted = 0) {
    const int64_t shift = inserted - (to - from + 1);
    for (ActionLineResolution& record : held_) {
      const auto line = static_cast<int64_t>(record.lineNumber) - 1;
      if (line > to) {
        record.lineNumber += static_cast<double>(shift);
      } else if (line >= from) {
        record.lineNumber = static_cast<double>(from + 1);
      }
    }
    marks_.update(ActionLineMarks{.findStates = noFindStates_,
                                  .states = result.actionLineStates,
                                  .clauseAsPayloadLines = result.clauseAsPayloadLines,
                                  .moved = move});
    for (; runsTaken_ < page_->actionLineRuns.size(); ++runsTaken_) {
      const auto& run = page_->actionLineRuns[runsTaken_];
      std::erase_if(held_, [&](const ActionLineResolution& record) {
        return record.lineNumber >= run.fromLine && record.lineNumber <= run.toLine;
      });
      held_.insert(held_.end(), run.resolutions.begin(), run.resolutions.end());
    }
    // A whole list, sent where a run is not worth it or the move is not known, replaces them.
    if (page_->actionLines.size() > listsTaken_) held_ = page_->actionLines.back();
    listsTaken_ = page_->actionLines.size();
    std::stable_sort(held_.begin(), held_.end(),
                     [](const auto& a, const auto& b) { return a.lineNumber < b.lineNumber; });
  }
  void expectHeldAsFresh(const sync::SyncResult& result) const {
    EXPECT_EQ(held_, ActionLineStateProjector::resolutions(
                         ActionLineMarks{.findStates = noFindStates_,
                                         .states = result.actionLineStates,
                                         .clauseAsPayloadLines = result.clauseAsPayloadLines}));
  }
  [[nodiscard]] std::size_t runsSent() const { return page_->actionLineRuns.size(); }
  [[nodiscard]] std::size_t listsSent() const { return page_->actionLines.size(); }

 private:
  const std::shared_ptr<testing::PageCallRecorder> page_ =
      std::make_shared<testing::PageCallRecorder>();
  ActionLineStateProjector marks_{page_};
  const std::map<int64_t, FindLineState> noFindStates_;
  std::vector<ActionLineResolution> held_;
  std::size_t runsTaken_ = 0;
  std::size_t listsTaken_ = 0;
};

// Line-count edits synced by the engine, each told to the kept scan as the run's splice and the
// lines its resolution changed: the kept scan reads as a fresh scan of the whole document after
// each, typing between them included, and the edits the engine cannot splice scan afresh.
TEST(DeliveryScanTest, keptScanMovedWithTheEnginesSpliceReadsAsAFreshScan) {
  using Lines = std::vector<kf::Text>;
  Lines lines{u"# Plans",
              u"+ Book the dentist",
              u"@ top.png",
              u"Plain words about [[Plans]]",
              u", dentist",
              u",",
              u"++ Packing",
              u"+ Socks",
              u"@ inner.png",
              u"+ Charger for [[Travel]]",
              u"++",
              u"- Book the dentist",
              u"+ Water the tomatoes",
              u"@ bottom.png",
              u", tomatoes",
              u"Last words, see [[Later]]"};
  // The old lines [from, to] become `newLines`.
  struct Step {
    const char* name;
    int64_t from;
    int64_t to;
    Lines newLines;
  };
  const std::vector<Step> steps{
      {"a directive pasted at the end removes a task above",
       15,
       15,
       {u"Last words, see [[Later]]", u"- Water the tomatoes"}},
      {"Return after a paragraph", 3, 3, {u"Plain words", u""}},
      {"a letter typed on the new line", 4, 4, {u"x"}},
      {"the lines joined again", 3, 4, {u"Plain wordsx"}},
      {"a paste of media, a bare find prefix and a removed task",
       1,
       1,
       {u"+ Book the dentist", u"@ pasted.png", u",", u"+ Book the dentist"}},
      {"Return inside a block", 10, 10, {u"+ Socks", u""}},
      {"a paste inside a block", 11, 11, {u"", u"@ more.png", u"+ Book the dentist"}},
      {"a line inside a block deleted", 12, 13, {u"@ more.png"}},
      {"a whole block deleted", 8, 15, {u","}},
      {"a paste at the end", 13, 13, {u"Last words", u"@ end.png", u", end"}},
      {"the lines at the end deleted", 12, 15, {u", tomatoes"}},
      {"the removal directive deleted", 9, 10, {u"+ Water the tomatoes"}},
      {"a paste of links at the top", 0, 0, {u"# Plans", u"[[Plans]] again", u"+ [[Dentist]]"}},
      {"a link line split", 1, 1, {u"[[Plans]]", u" again"}},
  };
  const kf::Text path = u"note";
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  sync::SyncResult result = engine.syncSynchronous(path, kf::joinLines(lines), {}, {}, 0);
  KeptDeliveryScan kept;
  kept.update(result.document, u",", nullptr);
  PageMarks marks(result);
  ASSERT_EQ(marks.listsSent(), 1u);
  int64_t sequence = 0;
  int spliced = 0;
  // The splices that reported lines whose items' directive only moved.
  int restampedOnly = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_LT(step.to, std::ssize(lines));
    lines.erase(lines.begin() + step.from, lines.begin() + step.to + 1);
    lines.insert(lines.begin() + step.from, step.newLines.begin(), step.newLines.end());
    engine.noteEdit(path, {.fromLine = step.from,
                           .toLine = step.to,
                           .newLines = step.newLines,
                           .totalLinesAfter = std::ssize(lines),
                           .sequence = sequence++});
    result = engine.syncSynchronous(path, kf::joinLines(lines), {}, {},
                                    (*engine.lastDoc(path))->lastAppliedSequence());
    // As the view model tells it: the lines edited in place and those resolved anew, or the
    // splice and the lines of the rows it made afresh.
    std::optional<std::set<int64_t>> changed;
    const sync::SplicedLines* splice = nullptr;
    if (result.splicedLines) {
      splice = &*result.splicedLines;
      ++spliced;
      changed = KeptDeliveryScan::remadeLines(*result.document, result.nodes.get(), *splice);
      ASSERT_TRUE(result.resolutionChangedLines);
      EXPECT_TRUE(std::includes(result.resolutionChangedLines->begin(),
                                result.resolutionChangedLines->end(), changed->begin(),
                                changed->end()));
      if (changed->size() < result.resolutionChangedLines->size()) ++restampedOnly;
    } else if (result.resolutionChangedLines && !result.touched.lineStructureChanged) {
      changed = result.touched.touchedLines;
      changed->insert(result.resolutionChangedLines->begin(), result.resolutionChangedLines->end());
    }
    const DeliveryScan& scan =
        kept.update(result.document, u",", changed ? &*changed : nullptr, splice);
    expectSameScan(scan, DeliveryScan::scan(result.document->flattenedItems(), u","));
    EXPECT_EQ(kept.itemCount(), result.document->flattenedItems().size());
    std::optional<LineMove> move;
    if (splice != nullptr) {
      move = LineMove{.from = splice->from, .oldEnd = splice->oldEnd, .delta = splice->delta};
    } else if (changed) {
      move = LineMove{};
    }
    marks.deliver(result, move, step.from, step.to, std::ssize(step.newLines));
    marks.expectHeldAsFresh(result);
  }
  EXPECT_GE(spliced, 6) << "most line-count edits were spliced";
  EXPECT_GT(restampedOnly, 0) << "a splice moved a removed item's directive line";
  EXPECT_GT(marks.runsSent(), 0u) << "the page was sent runs, not only whole lists";
}

// Pastes and Returns that change a heading, synced by the engine, which splices its rows and
// retitles the section below: told the splice and the rows it made again (the retitled ones among
// them), the kept scan reads as a fresh scan, the removals a section's heading decides included,
// and the page told the splice holds the directive lines' marks a fresh projection gives.
TEST(DeliveryScanTest, keptScanMovedWithASpliceThatRetitlesASectionReadsAsAFreshScan) {
  using Lines = std::vector<kf::Text>;
  Lines lines{u"# Plans",
              u"+ Book the dentist",
              u"@ top.png",
              u"Plain words about [[Plans]]",
              u",",
              u"## Errands",
              u"+ Water the tomatoes",
              u"@ errand.png",
              u"++ Packing",
              u"+ Socks",
              u"++",
              u"# Later",
              u"+ Call the plumber",
              u"_ + Book the dentist @ Plans",
              u"_ + Water the tomatoes @ Chores",
              u"_ + Call the plumber @ Soon"};
  // Each edit replaces `count` lines from the line holding `anchor`.
  struct Step {
    const char* name;
    kf::Text anchor;
    int64_t count;
    Lines newLines;
  };
  const std::vector<Step> steps{
      {"a paste whose first line joins a heading's",
       u"# Plans",
       1,
       {u"# Plans today", u"@ pasted.png", u"+ Book the dentist"}},
      {"the paste taken back", u"# Plans today", 3, {u"# Plans"}},
      {"a heading retitled above a block", u"## Errands", 1, {u"## Chores", u"errands"}},
      {"a heading pasted inside a section",
       u"+ Call the plumber",
       1,
       {u"+ Call the plumber", u"# Soon", u"+ Call the plumber"}},
      {"a heading made a plain line by a paste", u"## Chores", 1, {u"Chores", u"@ pasted.png"}},
      {"Return inside the last heading", u"# Soon", 1, {u"# So", u"on,"}},
  };
  const kf::Text path = u"note";
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  sync::SyncResult result = engine.syncSynchronous(path, kf::joinLines(lines), {}, {}, 0);
  KeptDeliveryScan kept;
  std::vector<int64_t> removed = kept.update(result.document, u",", nullptr).removedLines;
  PageMarks marks(result);
  // The steps after which other items than before are removed.
  int removalsChanged = 0;
  int64_t sequence = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto at = std::find(lines.begin(), lines.end(), step.anchor);
    ASSERT_LE(at + step.count, lines.end());
    const int64_t from = at - lines.begin();
    lines.erase(at, at + step.count);
    lines.insert(lines.begin() + from, step.newLines.begin(), step.newLines.end());
    engine.noteEdit(path, {.fromLine = from,
                           .toLine = from + step.count - 1,
                           .newLines = step.newLines,
                           .totalLinesAfter = std::ssize(lines),
                           .sequence = sequence++});
    result = engine.syncSynchronous(path, kf::joinLines(lines), {}, {},
                                    (*engine.lastDoc(path))->lastAppliedSequence());
    ASSERT_TRUE(result.splicedLines && result.sectionsRetitled) << "the edit retitles a section";
    const std::set<int64_t> remade =
        KeptDeliveryScan::remadeLines(*result.document, result.nodes.get(), *result.splicedLines);
    const DeliveryScan& scan = kept.update(result.document, u",", &remade, &*result.splicedLines);
    EXPECT_TRUE(kept.followedLastEdit());
    const DeliveryScan fresh = DeliveryScan::scan(result.document->flattenedItems(), u",");
    expectSameScan(scan, fresh);
    EXPECT_EQ(kept.itemCount(), result.document->flattenedItems().size());
    if (fresh.removedLines.size() != removed.size()) ++removalsChanged;
    removed = fresh.removedLines;
    const sync::SplicedLines& splice = *result.splicedLines;
    marks.deliver(result,
                  LineMove{.from = splice.from, .oldEnd = splice.oldEnd, .delta = splice.delta},
                  from, from + step.count - 1, std::ssize(step.newLines));
    marks.expectHeldAsFresh(result);
  }
  EXPECT_GE(removalsChanged, 3) << "retitles removed items and gave others back";
}

}  // namespace
}  // namespace kestrow::editor
