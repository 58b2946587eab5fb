#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/sync/ItemSearch.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "app/sync/SyncEngineState.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/markup/SharedWordList.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/MainThread.h"

namespace kestrow::sync {

namespace {

using BoxedText = kf::BoxedOptional<kf::Text>;

using BoxedExtras = kf::BoxedOptional<markup::ProcessedItem::Extras>;

// The texts the items of a block take from it (its group id among them), boxed once for the items
// of the last block asked for: the rows of one block share them.
class BlockTexts {
 public:
  // The extras of an item of `block` (which must outlive this) whose own extras are
  // `destination`, `scopeLocation`, `calloutId` and `sentinels`.
  const BoxedExtras& of(const document::BlockNode& block,
                        const std::optional<kf::Text>& destination,
                        const std::optional<kf::Text>& scopeLocation,
                        const std::optional<kf::Text>& calloutId,
                        const std::vector<formatting::SentinelToken>& sentinels) {
    if (block_ != &block) {
      block_ = &block;
      groupId_ = block.groupId();
      extras_.reset();
    }
    // The items of a block mostly carry the same extras (its callout and nothing else): the
    // box made for the one before serves them.
    const markup::ProcessedItem::Extras* held = extras_ ? &*extras_ : nullptr;
    if (held == nullptr || held->moveDestination != destination ||
        held->scopeLocation != scopeLocation || held->calloutId != calloutId ||
        held->inlineSentinels != sentinels) {
      extras_ = markup::ProcessedItem::boxedExtras({.blockGroupId = groupId_,
                                                    .blockName = block.name(),
                                                    .languageHint = block.languageHint(),
                                                    .moveDestination = destination,
                                                    .scopeLocation = scopeLocation,
                                                    .calloutId = calloutId,
                                                    .inlineSentinels = sentinels});
    }
    return extras_;
  }

 private:
  const document::BlockNode* block_ = nullptr;
  // Shared by the extras made for the block's items.
  BoxedText groupId_;
  BoxedExtras extras_;
};

// The item's cached words, shared with the row rather than copied.
kf::BoxedOptional<markup::SharedWordList> boxedWords(
    const std::optional<markup::SharedWordList>& words) {
  if (!words) return std::nullopt;
  return kf::BoxedOptional<markup::SharedWordList>(*words);
}

// The processed item of `item`, with the block fields of `block` when it lies in one; those are
// taken from `blockTexts`, shared with the rows made before through it.
markup::ProcessedItem processedItemIn(const document::ItemNode& item,
                                      const document::BlockNode* block, BlockTexts& blockTexts) {
  markup::ProcessedItem processed{
      .type = item.type(),
      .completionTarget = item.completionTarget(),
      .directiveScope = item.directiveScope(),
      .isEscaped = item.isEscaped(),
      .isBlock = block != nullptr,
      .indentLevel = static_cast<int32_t>(item.indentLevel()),
      .content = item.sharedRawText(),
      .lineNumber = item.range().start.line,
      .foldedWords = boxedWords(item.cachedFuzzyWords()),
  };
  if (block != nullptr) {
    processed.extras = blockTexts.of(*block, item.destinationText(), item.scopeLocationText(),
                                     item.calloutId(), item.contentSentinels());
    processed.setResolution(item.removedByLine(), item.completedByLine());
  } else {
    processed.extras =
        markup::ProcessedItem::boxedExtras({.moveDestination = item.destinationText(),
                                            .scopeLocation = item.scopeLocationText(),
                                            .calloutId = item.calloutId(),
                                            .inlineSentinels = item.contentSentinels(),
                                            .removedByLine = item.removedByLine(),
                                            .completedByLine = item.completedByLine()});
  }
  return processed;
}

markup::ProcessedItem processedItemIn(const document::ItemNode& item,
                                      const document::BlockNode* block) {
  BlockTexts blockTexts;
  return processedItemIn(item, block, blockTexts);
}

// Whether two texts are equal, compared as bytes: the character comparison of char16_t texts
// goes one unit at a time.
bool sameText(kf::TextView a, kf::TextView b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Moves `row` on to the row of the item that starts on `line`; false when no row is that item's.
// The items come in line order, and so do the rows but for a block's two delimiters, which stand
// ahead of its lines and are no item's.
bool reachItemRow(const std::vector<markup::ProcessedItem>& rows, std::size_t& row, int64_t line) {
  while (row < rows.size() && (rows[row].lineNumber < line || rows[row].isBlockDelimiter)) ++row;
  return row < rows.size() && rows[row].lineNumber == line;
}

// Makes the rows' texts the tree's own: a row on the line of an item with the same text shares
// the item's, so that a note's lines are held once. The rows and the tree's items run in line
// order; a row left without an item (a block's delimiter) keeps its own text.
void shareTextsWithTree(std::vector<markup::ProcessedItem>& rows,
                        const document::DocumentNode& document) {
  std::size_t row = 0;
  const auto share = [&](const document::ItemNode& item) {
    if (!reachItemRow(rows, row, item.range().start.line)) return;
    const kf::Text& text = item.contentRawText();
    if (rows[row].content == text) {
      rows[row].content = item.sharedRawText();
    }
  };
  for (const document::Node& node : document.children()) {
    if (const document::ItemNode* item = node.item()) {
      share(*item);
    } else if (const document::BlockNode* block = node.block()) {
      for (const auto& inner : block->innerItems()) share(*inner);
    }
  }
}

}  // namespace

kf::SharedList<markup::ProcessedItem> SyncEngine::processedItemsPhase(
    const kf::Text& path, const document::DocumentNode& document, const ItemList& projected,
    ProjectInput& input, const std::vector<ChangedRow>* changedRows, const LineSplice* splice) {
  using ProcessedList = std::vector<markup::ProcessedItem>;
  // Only a splice keeps track of the group texts its rows hold; any other route forgets them.
  if (splice == nullptr) {
    state_->groupsInStored_ = {};
    state_->groupsInPrior_ = {};
  }
  if (!input.parsedProcessedItems.empty() || !input.sharedParsedItems.empty()) {
    state_->processedRecycler_.forget();
    state_->lastDerivedProcessedItems_.removeValue(path);
    if (input.parsedProcessedItems.empty()) {
      // Rows the loader already made the tree's are held once, by the cache and the results.
      if (readAsTree(input.sharedParsedItems, document)) return input.sharedParsedItems;
      input.parsedProcessedItems = input.sharedParsedItems;
    }
    return kf::SharedList<markup::ProcessedItem>(
        rowsOfTree(std::move(input.parsedProcessedItems), document));
  }
  const auto share = [](const std::shared_ptr<ProcessedList>& list) {
    return kf::SharedList<markup::ProcessedItem>(std::shared_ptr<const ProcessedList>(list));
  };
  const auto deriveInFull = [&] {
    state_->groupsInStored_ = {};
    state_->groupsInPrior_ = {};
    state_->processedRecycler_.forget();
    auto derived = std::make_shared<ProcessedList>(deriveProcessedItems(document));
    state_->lastDerivedProcessedItems_.insert(derived, path);
    return share(derived);
  };
  if (splice != nullptr) {
    const auto* storedEntry = state_->lastDerivedProcessedItems_.peek(path);
    if (storedEntry == nullptr || (*storedEntry)->size() + splice->inserted.size() !=
                                      projected.size() + (splice->last - splice->first)) {
      return deriveInFull();
    }
    // A result still holding the stored list keeps it as it was: the version before it, brought
    // level by the last splice and spliced by this one in one pass, takes its place (or else a
    // copy does). A moved row records its move in its line, and is rewritten in part: its group
    // and its status's directive lines. The moved groups' rows take their group below.
    ProcessedList inserted;
    inserted.reserve(splice->inserted.size());
    BlockTexts insertedTexts;
    for (const LocatedItem& located : splice->inserted)
      inserted.push_back(processedItemIn(*located.item, located.block, insertedTexts));
    RecycledList<markup::ProcessedItem>::RowRanges groupsWritten;
    groupsWritten.reserve(splice->movedGroups.size());
    for (const LineSplice::MovedGroup& group : splice->movedGroups)
      groupsWritten.emplace_back(group.begin, group.end);
    const auto moveLine = [](markup::ProcessedItem& row, int64_t delta) {
      row.lineNumber += delta;
    };
    // The part is the row's group and directive lines, both in its extras, whose other fields
    // are `now`'s: the row takes `now`'s box, or keeps its own while its group is written later.
    const auto copyPart = [](markup::ProcessedItem& row, const markup::ProcessedItem& now,
                             bool groupWrittenLater) {
      if (groupWrittenLater) {
        row.setResolution(now.removedByLine(), now.completedByLine());
        return;
      }
#ifndef NDEBUG
      markup::ProcessedItem written = row;
      written.setBlockGroupId(now.blockGroupId());
      written.setResolution(now.removedByLine(), now.completedByLine());
      assert(written.extras == now.extras && "a row rewritten in part differs in that part alone");
#endif
      row.extras = now.extras;
    };
    const ProcessedList* const storedList = storedEntry->get();
    // The block opens on another line than before: the rows of `group` in `list` take its new
    // group text, which lies in their extras. The group's rows come in stretches sharing one
    // extras box (a block's rows share one, a row with sentinels or directive lines holds its
    // own); a stretch that alone holds its box (boxed for this version of the list) has it
    // written where it lies, any other takes a copy of its own. The extras that alone hold their
    // former text have it overwritten where it lies; otherwise one new box serves them all. So a
    // block that moves again costs no allocation. False when a row of the group lies outside a
    // block.
    std::vector<markup::ProcessedItem::Extras*> stretchExtras;
    const auto writeGroup = [&stretchExtras](ProcessedList& list,
                                             const LineSplice::MovedGroup& group) {
      const std::span<markup::ProcessedItem> rows(list.data() + group.begin,
                                                  group.end - group.begin);
      bool allInBlock = true;
      stretchExtras.clear();
      for (std::size_t begin = 0; begin < rows.size();) {
        if (!rows[begin].isBlock) {
          allInBlock = false;
          ++begin;
          continue;
        }
        std::size_t end = begin + 1;
        while (end < rows.size() && rows[end].isBlock &&
               rows[end].extras.sharesWith(rows[begin].extras)) {
          ++end;
        }
        const auto stretch = static_cast<uint32_t>(end - begin);
        if (rows[begin].extras.writableWhenHeldBy(stretch) == nullptr) {
          const BoxedExtras own = markup::ProcessedItem::Extras(
              rows[begin].extras ? *rows[begin].extras : markup::ProcessedItem::Extras{});
          for (std::size_t k = begin; k < end; ++k) rows[k].extras = own;
        }
        stretchExtras.push_back(rows[begin].extras.writableWhenHeldBy(stretch));
        assert(stretchExtras.back() != nullptr && "a stretch holds its extras alone");
        begin = end;
      }
      BoxedText::assignToEach(
          stretchExtras,
          [](markup::ProcessedItem::Extras* extras) { return &extras->blockGroupId; },
          group.block->groupId());
      return allInBlock;
    };
    // The moved groups [groupsFrom, groupsTo) are still to be written. A list spliced where it
    // lies has the groups the rows in place (the run [inPlaceBegin, inPlaceEnd), grown as the
    // recycler tells of more) cover written as the rows move, while they are at hand: only the
    // groups at either end of those still to be written can be covered first, as the run grows
    // from one end.
    const std::vector<LineSplice::MovedGroup>& groups = splice->movedGroups;
    std::size_t groupsFrom = 0;
    std::size_t groupsTo = groups.size();
    std::size_t inPlaceBegin = 0;
    std::size_t inPlaceEnd = 0;
    bool groupsInBlocks = true;
    const auto writeCovered = [&](std::size_t begin, std::size_t end) {
      if (begin == inPlaceEnd) {
        inPlaceEnd = end;
      } else if (end == inPlaceBegin) {
        inPlaceBegin = begin;
      } else {
        inPlaceBegin = begin;
        inPlaceEnd = end;
      }
      const auto covered = [&](const LineSplice::MovedGroup& group) {
        return group.begin >= inPlaceBegin && group.end <= inPlaceEnd;
      };
      ProcessedList& list = **storedEntry;
      while (groupsFrom < groupsTo && covered(groups[groupsTo - 1])) {
        groupsInBlocks = writeGroup(list, groups[--groupsTo]) && groupsInBlocks;
      }
      while (groupsFrom < groupsTo && covered(groups[groupsFrom])) {
        groupsInBlocks = writeGroup(list, groups[groupsFrom++]) && groupsInBlocks;
      }
    };
    const std::shared_ptr<ProcessedList> spliced = state_->processedRecycler_.splicedWritable(
        path, *storedEntry, storedEntry->use_count() == 1,
        {.first = splice->first,
         .last = splice->last,
         .inserted = splice->inserted.size(),
         .delta = splice->delta},
        std::move(inserted), moveLine, copyPart, groupsWritten, writeCovered);
    assert(((groupsFrom == 0 && groupsTo == groups.size()) || spliced.get() == storedList) &&
           "only a list spliced where it lies is told of");
    if (!groupsInBlocks) return deriveInFull();
    // The rows written below besides the new ones and the moved rows' lines: whole, or only in
    // the part `copyPart` copies. Noted only for a version kept back.
    const bool noteRewrites = state_->processedRecycler_.keepsBackFor(spliced);
    std::vector<std::size_t> rewritten;
    std::vector<std::size_t> rewrittenInPart;
    // The moved rows keep everything but their line and, inside a block that moved, the block's
    // group id, which names its opening line: those blocks are the splice's moved groups, and
    // the rows it placed afresh are checked one by one. Their resolution lines did not change
    // unless the resolution did: those rows are derived afresh below. A row of the spliced
    // projection carries its item's current group (a copy among them was made after the move).
    const std::vector<bool> held = movedGroupsHeld(path, *spliced, *splice);
    for (std::size_t g = groupsFrom; g < groupsTo; ++g) {
      // A group whose rows already hold its text (the version they come from named the block's
      // opening line where it is now) is left as it is.
      if (held[g]) continue;
      if (!writeGroup(*spliced, groups[g])) return deriveInFull();
    }
    // Rows of the moved groups whose group text was written otherwise afterwards.
    std::vector<std::size_t> regrouped;
    // The rows placed afresh come in the order of their rows, a block's rows together.
    BoxedText lastGroup;
    for (const std::size_t i : splice->movedAfresh) {
      markup::ProcessedItem& moved = (*spliced)[i];
      if (!moved.isBlock) continue;
      const document::ItemNode* item = projected[i].get();
      assert(document.item(item->id()) != nullptr &&
             document.item(item->id())->parentBlockGroupId() == item->parentBlockGroupId() &&
             "a spliced row carries its item's group");
      if (!item->parentBlockGroupId()) return deriveInFull();
      if (moved.blockGroupId() != *item->parentBlockGroupId()) {
        if (lastGroup != *item->parentBlockGroupId()) lastGroup = *item->parentBlockGroupId();
        moved.setBlockGroupId(lastGroup);
        regrouped.push_back(i);
        if (noteRewrites) rewrittenInPart.push_back(i);
      }
    }
#ifndef NDEBUG
    for (std::size_t i = splice->first + splice->inserted.size(); i < spliced->size(); ++i) {
      assert((*spliced)[i].blockGroupId() == projected[i]->parentBlockGroupId() &&
             "a moved row's group is its item's");
    }
#endif
    // A restamped row takes its status's lines, which the resolve wrote into its item: the
    // item itself is not read.
    assert(splice->restampedLines.size() == splice->restamped.size() &&
           "each restamped row names its lines");
    for (std::size_t k = 0; k < splice->restamped.size(); ++k) {
      const std::size_t index = splice->restamped[k];
      const LineSplice::StatusLines& lines = splice->restampedLines[k];
      assert(lines.removedByLine == projected[index]->removedByLine() &&
             lines.completedByLine == projected[index]->completedByLine() &&
             "a restamped row's status names its item's directive lines");
      markup::ProcessedItem& restamped = (*spliced)[index];
      restamped.setResolution(lines.removedByLine, lines.completedByLine);
      if (noteRewrites) rewrittenInPart.push_back(index);
    }
    BlockTexts rederivedTexts;
    for (const std::size_t index : splice->rederived) {
      const LocatedItem located = locateItem(document, projected[index]->range().start.line);
      if (located.item == nullptr) return deriveInFull();
      (*spliced)[index] = processedItemIn(*located.item, located.block, rederivedTexts);
      if (noteRewrites) rewritten.push_back(index);
    }
    // The moved groups' rows were rewritten only in their group, which the next splice rewrites
    // again wherever they are moved groups of its own.
    state_->processedRecycler_.alsoChanged(spliced, rewritten, rewrittenInPart, groupsWritten);
#ifndef NDEBUG
    for (const std::size_t index : splice->changed) {
      const LocatedItem located = locateItem(document, projected[index]->range().start.line);
      assert(located.item != nullptr &&
             (*spliced)[index] == processedItemIn(*located.item, located.block) &&
             "a row made afresh for its overrides keeps its processed item");
    }
#endif
#ifndef NDEBUG
    for (std::size_t i = 0; i < spliced->size(); ++i) {
      const document::ItemNode& row = *projected[i];
      if (document.item(row.id()) != &row) continue;
      assert((*spliced)[i].removedByLine() == row.removedByLine() &&
             (*spliced)[i].completedByLine() == row.completedByLine() &&
             "a spliced processed item names its item's directive lines");
    }
#endif
    regrouped.insert(regrouped.end(), splice->rederived.begin(), splice->rederived.end());
    std::sort(regrouped.begin(), regrouped.end());
    recordWrittenGroups(path, spliced.get(), storedList, *splice, regrouped);
    ++counters_.processedSpliced;
    state_->lastDerivedProcessedItems_.insert(spliced, path);
    return share(spliced);
  }
  if (!input.resolutionReused && !input.incrementalResolve) return deriveInFull();
  const auto* storedEntry = state_->lastDerivedProcessedItems_.peek(path);
  if (storedEntry == nullptr || (*storedEntry)->size() != projected.size() || projected.empty())
    return deriveInFull();
  if (input.incrementalResolve && (!input.applyScope || (!input.segment && !input.resolverWrote)))
    return deriveInFull();
  // The stored list is patched in place while no result holds it; else its next version (the
  // recycled one before it, or a copy) becomes the stored list.
  const auto patchStored =
      [&](std::vector<std::pair<std::size_t, markup::ProcessedItem>> replaced) {
        std::vector<std::size_t> rows;
        rows.reserve(replaced.size());
        for (const auto& [index, item] : replaced) rows.push_back(index);
        const std::shared_ptr<ProcessedList> spliced = state_->processedRecycler_.writable(
            path, *storedEntry, storedEntry->use_count() == 1, rows);
        for (auto& [index, item] : replaced) (*spliced)[index] = std::move(item);
        ++counters_.processedSpliced;
        if (input.incrementalResolve && input.resolverWrote) ++counters_.processedSplicedFromWrites;
        state_->lastDerivedProcessedItems_.insert(spliced, path);
        return share(spliced);
      };
  if (changedRows != nullptr) {
    std::vector<std::pair<std::size_t, markup::ProcessedItem>> replaced;
    replaced.reserve(changedRows->size());
    BlockTexts blockTexts;
    for (const ChangedRow& row : *changedRows) {
      replaced.emplace_back(row.index,
                            processedItemIn(*row.located.item, row.located.block, blockTexts));
    }
    return patchStored(std::move(replaced));
  }

  // The projection has one row per item of the document, in its order and on its lines, so its
  // indices are the processed items' too; the items themselves are read from the document (a
  // row may be a copy carrying an override).
  std::vector<std::size_t> indices;
  for (const int64_t line : input.touched.touchedLines) {
    const auto index = itemIndexStartingAt(projected, line);
    if (!index) return deriveInFull();
    indices.push_back(*index);
  }
  if (input.incrementalResolve) {
    // Besides the items whose resolution changed, the resolve refreshed the cached words of every
    // item it wrote, and those reach the processed items too. Each named item's row is found
    // through its line; an id no longer in the tree has no row.
    const auto addRowsOf = [&](const NodeIDSet& ids) {
      for (const document::NodeID id : ids) {
        const document::ItemNode* item = document.item(id);
        if (item == nullptr) continue;
        const auto index = itemIndexStartingAt(projected, item->range().start.line);
        if (!index || projected[*index]->id() != id) return false;
        indices.push_back(*index);
      }
      return true;
    };
    if (!addRowsOf(*input.applyScope) || (input.resolverWrote && !addRowsOf(*input.resolverWrote)))
      return deriveInFull();
    if (input.segment && !input.resolverWrote) {
      const auto [begin, end] =
          segmentNodeRange(input.segment->lowerBarrier, input.segment->upperRule, projected);
      for (std::size_t i = begin; i < end; ++i) indices.push_back(i);
    }
  }
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  std::vector<std::pair<std::size_t, markup::ProcessedItem>> replaced;
  replaced.reserve(indices.size());
  BlockTexts blockTexts;
  for (const std::size_t index : indices) {
    const LocatedItem located = locateItem(document, projected[index]->range().start.line);
    if (located.item == nullptr) return deriveInFull();
    replaced.emplace_back(index, processedItemIn(*located.item, located.block, blockTexts));
  }
  return patchStored(std::move(replaced));
}

std::vector<bool> SyncEngine::movedGroupsHeld(const kf::Text& path,
                                              const std::vector<markup::ProcessedItem>& spliced,
                                              const LineSplice& splice) const {
  std::vector<bool> held(splice.movedGroups.size(), false);
  using Splice = RecycledList<markup::ProcessedItem>::Splice;
  const RecycledList<markup::ProcessedItem>::Source& source =
      state_->processedRecycler_.lastSource();
  // The version the rows come from, two splices behind: the one kept back. Rows spliced from the
  // stored list are one splice behind, where a moved group's block opened on another line.
  if (!source.recycled) return held;
  const WrittenGroups& from = state_->groupsInPrior_;
  if (from.list != &spliced || from.path != path || from.runs.empty()) return held;
  const Splice now{.first = splice.first,
                   .last = splice.last,
                   .inserted = splice.inserted.size(),
                   .delta = splice.delta};
  // Where a run lands once `by` is made: a run the splice replaced in part lands nowhere.
  const auto through = [](const Splice& by, std::pair<std::size_t, std::size_t> run)
      -> std::optional<std::pair<std::size_t, std::size_t>> {
    if (run.second <= by.first) return run;
    if (run.first < by.last) return std::nullopt;
    const std::size_t moved = by.first + by.inserted;
    return std::pair(run.first - by.last + moved, run.second - by.last + moved);
  };
  std::vector<std::size_t> copied = source.copiedWhole;
  std::sort(copied.begin(), copied.end());
  auto run = from.runs.begin();
  for (std::size_t g = 0; g < splice.movedGroups.size(); ++g) {
    const LineSplice::MovedGroup& group = splice.movedGroups[g];
    // Runs and groups both come in the order of their rows, which the splices keep.
    std::optional<std::pair<std::size_t, std::size_t>> landed;
    for (; run != from.runs.end(); ++run) {
      landed = std::pair(run->begin, run->end);
      if (landed) landed = through(source.lag, *landed);
      if (landed) landed = through(now, *landed);
      if (landed && landed->first >= group.begin) break;
    }
    if (run == from.runs.end()) break;
    if (landed->first != group.begin || landed->second != group.end) continue;
    // A row copied whole from the stored list holds that list's group, not the run's.
    const auto copiedAt = std::lower_bound(copied.begin(), copied.end(), group.begin);
    if (copiedAt != copied.end() && *copiedAt < group.end) continue;
    // The run's rows, brought level from the kept-back version, were left their group text
    // (the ranges rewritten later keep it). A text the same block spelled from the line it
    // opens on now is the one it spells now; else the run's first row tells it for all of them.
    // The group carries what the check reads of its block.
    assert(group.id == group.block->id() && group.type == group.block->type() &&
           group.groupFollowsOpening == group.block->groupFollowsOpening() &&
           group.openLine == group.block->openDelimiter().line &&
           "a moved group carries its block's facts");
    if (run->spelledLine != WrittenGroups::Run::notSpelled) {
      held[g] = group.id == run->block && group.groupFollowsOpening && group.type == run->type &&
                group.openLine == run->spelledLine;
      assert(
          (!held[g] || (spliced[group.begin].blockGroupId().has_value() &&
                        sameText(*spliced[group.begin].blockGroupId(), group.block->groupId()))) &&
          "a run's rows hold the text their block spelled");
      continue;
    }
    const BoxedText& text = spliced[group.begin].blockGroupId();
    held[g] = text.has_value() && sameText(*text, group.block->groupId());
  }
  return held;
}

void SyncEngine::recordWrittenGroups(const kf::Text& path, const void* spliced, const void* stored,
                                     const LineSplice& splice,
                                     const std::vector<std::size_t>& rewritten) {
  // The room of the runs of the version let go of now, for the new ones.
  std::vector<WrittenGroups::Run> runs = std::move(state_->groupsInPrior_.runs);
  runs.clear();
  // The stored list, when it was not spliced in place, is the version kept back from now on.
  if (spliced != stored && state_->groupsInStored_.list == stored &&
      state_->groupsInStored_.path == path) {
    state_->groupsInPrior_ = std::move(state_->groupsInStored_);
  } else {
    state_->groupsInPrior_ = {};
  }
  state_->groupsInStored_ = {.path = path, .list = spliced, .runs = std::move(runs)};
  state_->groupsInStored_.runs.reserve(splice.movedGroups.size());
  for (const LineSplice::MovedGroup& group : splice.movedGroups) {
    const auto at = std::lower_bound(rewritten.begin(), rewritten.end(), group.begin);
    if (at != rewritten.end() && *at < group.end) continue;
    WrittenGroups::Run run{.begin = group.begin, .end = group.end};
    if (group.groupFollowsOpening) {
      run.block = group.id;
      run.spelledLine = group.openLine;
      run.type = group.type;
    }
    state_->groupsInStored_.runs.push_back(run);
  }
}

SyncEngine::ItemList SyncEngine::projectNodes(const document::DocumentNode& document,
                                              const ResolverOutput& output, const ItemList* pool) {
  const ItemList items = flattenedItems(document);
  std::unordered_map<document::NodeID, document::ItemPtr> poolByID;
  if (pool != nullptr) {
    for (const auto& item : *pool) poolByID.insert_or_assign(item->id(), item);
  }
  ItemList projected;
  projected.reserve(items.size());
  static const document::ItemPtr none;
  for (const auto& item : items) {
    const auto pooled = poolByID.find(item->id());
    projected.push_back(
        projectItem(item, output, pooled != poolByID.end() ? pooled->second : none));
  }
  return projected;
}

document::ItemPtr SyncEngine::projectItem(const document::ItemPtr& item,
                                          const ResolverOutput& output,
                                          const document::ItemPtr& pooled) {
  const auto writeTo = output.writeToResolutions.find(item->id());
  const auto section = output.sectionOverrides.find(item->id());
  const bool hasWriteTo = writeTo != output.writeToResolutions.end();
  const bool hasSection = section != output.sectionOverrides.end();
  if (!hasWriteTo && !hasSection) return item;
  document::ItemNode::CloneOverrides overrides;
  const std::optional<kf::Text>& heading =
      hasSection ? section->second.heading : writeTo->second.destinationHeading;
  // The row made before for the item (most often a copy carrying the same override) holds the
  // heading's text already: the copy shares it instead of a text of its own.
  const bool headingShared = pooled != nullptr && pooled->cachedSectionHeading() == heading;
  if (!headingShared) overrides.cachedSectionHeading = heading;
  overrides.cachedSectionHeadingLine =
      hasSection ? section->second.line : writeTo->second.destinationHeadingLine;
  if (hasWriteTo && writeTo->second.matched) {
    overrides.type = writeTo->second.resolvedType;
    overrides.isIgnored = false;
    overrides.parentBlockLanguageHint = std::optional<kf::Text>(u"writeTo");
  }
  document::ItemPtr copy = item->clone(overrides);
  if (headingShared) copy->shareCachedSectionHeading(pooled->sharedCachedSectionHeading());
  // A row on other lines renders otherwise (its place is in the hash): only one on the same lines
  // is worth hashing. The render hash leaves out words that do not change what is drawn, so the
  // pooled row must also hold the item's very content (a copy shares it), or it shows old words.
  if (pooled != nullptr && pooled != copy && &pooled->content() == &copy->content() &&
      rowLinesOf(*pooled) == rowLinesOf(*copy) &&
      nodeRenderSubhash(*pooled) == nodeRenderSubhash(*copy))
    return pooled;
  return copy;
}

namespace {

// The removal and completion lines of the items that have either, by the item's first line.
using ResolutionLinesByLine =
    std::unordered_map<int64_t, std::pair<std::optional<int64_t>, std::optional<int64_t>>>;

ResolutionLinesByLine resolutionLinesByLine(const document::DocumentNode& document) {
  ResolutionLinesByLine byLine;
  document.forEachItem([&](document::ItemNode& item) {
    if (item.removedByLine() || item.completedByLine()) {
      byLine.insert_or_assign(item.range().start.line,
                              std::pair(item.removedByLine(), item.completedByLine()));
    }
  });
  return byLine;
}

}  // namespace

std::vector<markup::ProcessedItem> SyncEngine::stampResolutionState(
    std::vector<markup::ProcessedItem> processedItems, const document::DocumentNode& document) {
  kf::assertMain();
  const ResolutionLinesByLine byLine = resolutionLinesByLine(document);
  if (byLine.empty()) return processedItems;
  for (markup::ProcessedItem& processed : processedItems) {
    const auto found = byLine.find(processed.lineNumber);
    if (found == byLine.end()) continue;
    processed = processed.withResolution(found->second.first, found->second.second);
  }
  return processedItems;
}

std::vector<markup::ProcessedItem> SyncEngine::rowsOfTree(
    std::vector<markup::ProcessedItem> processedItems, const document::DocumentNode& document) {
  shareTextsWithTree(processedItems, document);
  return stampResolutionState(std::move(processedItems), document);
}

bool SyncEngine::readAsTree(const std::vector<markup::ProcessedItem>& processedItems,
                            const document::DocumentNode& document) {
  // The rows `shareTextsWithTree` would give an item's text to already share it, or hold
  // another text.
  std::size_t row = 0;
  bool shared = true;
  const auto holdsOwn = [&](const document::ItemNode& item) {
    if (!reachItemRow(processedItems, row, item.range().start.line)) return true;
    const kf::SharedText& content = processedItems[row].content;
    return content.sharesWith(item.sharedRawText()) || content != item.contentRawText();
  };
  for (const document::Node& node : document.children()) {
    if (const document::ItemNode* item = node.item()) {
      shared = shared && holdsOwn(*item);
    } else if (const document::BlockNode* block = node.block()) {
      for (const auto& inner : block->innerItems()) shared = shared && holdsOwn(*inner);
    }
    if (!shared) return false;
  }
  // Every row on the line of an item with resolution lines names them, as a stamp would.
  const ResolutionLinesByLine byLine = resolutionLinesByLine(document);
  if (byLine.empty()) return true;
  return std::all_of(
      processedItems.begin(), processedItems.end(), [&](const markup::ProcessedItem& processed) {
        const auto found = byLine.find(processed.lineNumber);
        return found == byLine.end() || (processed.removedByLine() == found->second.first &&
                                         processed.completedByLine() == found->second.second);
      });
}

markup::ProcessedItem SyncEngine::processedItem(const document::ItemNode& item,
                                                const document::DocumentNode& document) {
  const document::BlockNode* enclosing = nullptr;
  if (const auto& groupID = item.parentBlockGroupId()) {
    for (const document::Node& node : document.children()) {
      const document::BlockNode* block = node.block();
      if (block != nullptr && block->groupId() == *groupID) {
        enclosing = block;
        break;
      }
    }
  }
  return processedItemIn(item, enclosing);
}

std::vector<markup::ProcessedItem> SyncEngine::deriveProcessedItems(
    const document::DocumentNode& document) {
  // Made at its size: the list is kept, and a list grown by doubling keeps its spare room.
  std::vector<markup::ProcessedItem> derived;
  derived.reserve(itemCount(document));
  BlockTexts blockTexts;
  for (const document::Node& node : document.children()) {
    if (const document::ItemNode* item = node.item()) {
      derived.push_back(processedItemIn(*item, nullptr));
    } else if (const document::BlockNode* block = node.block()) {
      for (const auto& inner : block->innerItems())
        derived.push_back(processedItemIn(*inner, block, blockTexts));
    }
  }
  return derived;
}

}  // namespace kestrow::sync
