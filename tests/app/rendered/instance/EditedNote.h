#pragma once

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/Lines.h"
#include "platform/base/Text.h"
#include "tests/app/rendered/instance/InstanceTestSupport.h"

// A note edited through a sync engine as the editor edits it, for the tests of the instance and
// of the panes that show it.
namespace kestrow::rendered::test {

using Instance = NoteRenderInstance;

// What a fresh full build shows, for comparing an incremental build with it.
struct Shape {
  std::vector<kf::Text> sectionIDs;
  std::vector<std::optional<int64_t>> sectionLines;
  // Per section: the words of its heading, as its heading row shows and a copy of it reads.
  std::vector<std::optional<kf::Text>> sectionHeadingTexts;
  // Per chunk: its id, and its preview line.
  std::vector<std::pair<kf::Text, int64_t>> chunkLines;
  // Per item of a group: its line and the text it shows.
  std::vector<std::pair<int64_t, std::optional<kf::Text>>> itemTexts;
  // Per item of a group: what each of its note links answered.
  std::vector<std::vector<formatting::NoteLinkResolution>> itemLinks;
  std::vector<std::vector<kf::Text>> groupIDs;
  std::vector<std::vector<std::pair<ChunkValue::Kind, std::vector<uint64_t>>>> chunks;
  std::vector<std::vector<int64_t>> numbering;
  std::vector<markup::FindDirective> directives;
  std::vector<LineIndex::Entry> lineOrder;
  std::set<int64_t> multiplyRendered;
  std::vector<LineIndex::Entry> scrollAnchors;
  std::vector<LineIndex::Entry> sectionHeadings;
  bool operator==(const Shape&) const = default;
};

inline Shape shapeOf(const Instance& instance) {
  Shape shape;
  for (const auto& section : instance.sections.get()) {
    shape.sectionIDs.push_back(section->id());
    shape.sectionLines.push_back(section->sectionLineNumber());
    shape.sectionHeadingTexts.push_back(section->heading());
    std::vector<kf::Text> groupIDs;
    for (const auto& group : section->categoryGroups()) {
      groupIDs.push_back(group->id());
      for (const auto& item : group->nodes()) {
        shape.itemTexts.emplace_back(item->lineNumber(), item->displayContent());
        std::vector<formatting::NoteLinkResolution> links;
        for (const auto& segment : item->content().segmentView()) {
          if (const auto* link = segment.getIf<formatting::NoteLinkSpan>())
            links.push_back(link->resolution);
        }
        shape.itemLinks.push_back(std::move(links));
      }
      for (const auto& chunk : group->chunkNodes()) {
        shape.chunkLines.emplace_back(chunk.id(), chunk.lineNumber);
      }
      std::vector<std::pair<ChunkValue::Kind, std::vector<uint64_t>>> chunks;
      for (const auto& chunk : group->chunkNodes()) {
        std::vector<uint64_t> ids;
        for (const auto& item : chunk.items) ids.push_back(item->id().raw);
        chunks.emplace_back(chunk.kind, ids);
      }
      shape.chunks.push_back(std::move(chunks));
      std::vector<int64_t> numbers;
      for (const auto& indexed : group->numbering().indexed) numbers.push_back(indexed.looseIndex);
      shape.numbering.push_back(std::move(numbers));
    }
    shape.groupIDs.push_back(std::move(groupIDs));
  }
  shape.directives = instance.findDirectives.get();
  shape.lineOrder = instance.renderedLineOrderIndex.entries();
  shape.multiplyRendered = instance.multiplyRenderedLines;
  const test::LookedUpLines looked = test::lookedUpLines(instance);
  shape.scrollAnchors = looked.anchors;
  shape.sectionHeadings = looked.headings;
  return shape;
}

enum class SplicedRows { told, untold };

inline const char* nameOf(SplicedRows rows) {
  return rows == SplicedRows::told ? "the rows told" : "the rows untold";
}

// A note edited through a sync engine, line by line as the editor hands its edits on, and the
// instance that shows it, rebuilt from each sync as the editor rebuilds it.
class EditedNote {
 public:
  // Built once from the lines unless `built` is false.
  explicit EditedNote(std::vector<kf::Text> lines, bool built = true) : lines_(std::move(lines)) {
    if (built) {
      EXPECT_TRUE(sync());
    }
  }
  // Built once, its note links answered by `links` at every sync.
  EditedNote(std::vector<kf::Text> lines, resolution::NoteLinkResolving& links)
      : lines_(std::move(lines)), links_(&links) {
    EXPECT_TRUE(sync());
  }
  // Hands the engine one edit that puts `newLines` in the place of lines `from` to `to`, without
  // syncing.
  void edit(int64_t from, int64_t to, std::vector<kf::Text> newLines) {
    const auto at = lines_.begin() + from;
    lines_.erase(at, at + (to - from + 1));
    lines_.insert(lines_.begin() + from, newLines.begin(), newLines.end());
    document::EditEvent event{.fromLine = from, .toLine = to, .newLines = std::move(newLines)};
    event.totalLinesAfter = std::ssize(kf::splitLinesLf(text()));
    // As the editor numbers them: each edit takes the next number, and a sync names how many
    // edits were taken, the number the tree records once the last of them reached it.
    event.sequence = static_cast<int64_t>(sequence_++);
    edited_ = true;
    fellBack_ = engine_.noteEdit(u"n", event).fellBackToFullRebuild || fellBack_;
  }
  // Syncs the lines and rebuilds the instance from the result; whether it rebuilt its sections.
  bool sync(Instance::RebuildWindow window = Instance::RebuildWindow::automatic()) {
    result_ = engine_.syncSynchronous(u"n", text(), {}, {}, sequence_);
    // Edits the tree took in place are synced from it, not parsed again.
    if (edited_ && !fellBack_) {
      EXPECT_EQ(result_.document->lastAppliedSequence(), sequence_)
          << "parsed anew: " << kf::toUtf8(text());
    }
    edited_ = false;
    fellBack_ = false;
    // As the editor hands it over: where no link answered anew off the lines told as changed,
    // and where no line moved or the run spliced its rows around the one edit since.
    const std::set<int64_t>* changedBesideTouched = nullptr;
    std::optional<sync::SplicedLines> splice;
    const document::TouchedCategories& touched = result_.touched;
    const bool splicedOnly = result_.splicedLines && touched.lineStructureChanged &&
                             !touched.fellBackToFullRebuild && touched.touchedLines.empty();
    if (result_.nodesChanged && result_.resolutionChangedLines &&
        !result_.noteLinksMayHaveChanged && (!result_.splicedLines || splicedOnly)) {
      changedBesideTouched = &*result_.resolutionChangedLines;
      if (splicedOnly) splice = result_.splicedLines;
    }
    // Without the rows, the instance tells the rows the sync made by their objects.
    if (splice && splicedRows_ == SplicedRows::untold) splice->rowsSplicedFrom = nullptr;
    return instance_->rebuild({.nodes = result_.nodes,
                               .document = result_.document,
                               .footnotePairs = result_.footnotePairs,
                               .itemsHash = result_.nodesHash,
                               .renderStructureFold = result_.renderStructureFold,
                               .touched = result_.touched,
                               .changedBesideTouched = changedBesideTouched,
                               .splice = splice,
                               .window = window});
  }
  // Whether a splice hands the instance the rows the sync made, as the editor does, or only its
  // lines.
  void handSplicedRows(SplicedRows rows) { splicedRows_ = rows; }
  // Sets `line` to `text` as one typing edit; returns whether the instance rebuilt its sections.
  bool type(int64_t line, kf::Text words) {
    edit(line, line, {std::move(words)});
    return sync();
  }
  // Replaces `line` by `lines` as one edit (Return, a paste, a join with the next line when
  // `joined`).
  void splice(int64_t line, std::vector<kf::Text> lines, bool joined = false) {
    edit(line, joined ? line + 1 : line, std::move(lines));
    (void)sync();
  }
  // A fresh instance built whole from the last sync.
  [[nodiscard]] std::shared_ptr<Instance> fullBuild() const {
    auto scratch = std::make_shared<Instance>();
    EXPECT_TRUE(scratch->rebuild({.nodes = result_.nodes,
                                  .document = result_.document,
                                  .footnotePairs = result_.footnotePairs,
                                  .window = Instance::RebuildWindow::complete()}));
    return scratch;
  }
  void expectSameAsFullBuild() const {
    const auto scratch = fullBuild();
    EXPECT_EQ(shapeOf(*instance_), shapeOf(*scratch)) << kf::toUtf8(text());
    EXPECT_EQ(instance_->findDirectives.get(), scratch->findDirectives.get()) << kf::toUtf8(text());
    EXPECT_EQ(instance_->userMetadata.get(), scratch->userMetadata.get());
  }
  [[nodiscard]] const std::vector<kf::Text>& lines() const { return lines_; }
  [[nodiscard]] kf::Text text() const {
    kf::Text joined;
    for (const auto& line : lines_) joined += line + u"\n";
    return joined;
  }
  [[nodiscard]] const sync::SyncResult& result() const { return result_; }
  [[nodiscard]] Instance& instance() { return *instance_; }
  [[nodiscard]] const std::shared_ptr<Instance>& sharedInstance() const { return instance_; }
  [[nodiscard]] const Instance& instance() const { return *instance_; }

 private:
  std::vector<kf::Text> lines_;
  resolution::NoteLinkResolving* links_ = nullptr;
  sync::SyncEngine engine_{markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
                           [this] { return links_; }};
  std::shared_ptr<Instance> instance_ = std::make_shared<Instance>();
  uint64_t sequence_ = 0;
  // Whether edits were handed on since the last sync, and whether one of them left the tree to
  // be parsed again.
  bool edited_ = false;
  bool fellBack_ = false;
  SplicedRows splicedRows_ = SplicedRows::told;
  sync::SyncResult result_;
};

}  // namespace kestrow::rendered::test
