// The editor view model's resync and the application of its results: the page's services, the
// published state, the note model, the rendered note, the parsed-note cache, the note list and
// the debounced body write.

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/editor/DeferredParsedNote.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteModel.h"
#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/DeliveryScan.h"
#include "app/sync/ItemSearch.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultStore.h"
#include "core/document/DocumentNode.h"
#include "platform/base/MainThread.h"
#include "platform/base/TurnAfterEvents.h"

namespace kestrow::editor {

namespace {

// The edit events of the directives on the lines the sync's edits changed: a directive typed or
// changed has the pane show the line it acts on. The events of the other directives stand as
// the sync before left them, on lines only moved since: an edit elsewhere (a heading typed above
// them) leaves the pane by the caret. Every event counts where the sync does not tell which lines
// its edits changed (the tree was parsed anew).
std::vector<sync::NoteRenderEditEvent> editEventsOfEditedLines(const sync::SyncResult& result) {
  const document::TouchedCategories& touched = result.touched;
  const sync::SplicedLines* splice =
      touched.fellBackToFullRebuild || !result.splicedLines ? nullptr : &*result.splicedLines;
  if (touched.fellBackToFullRebuild || (splice == nullptr && touched.touchedLines.empty())) {
    return result.editEvents;
  }
  std::vector<sync::NoteRenderEditEvent> events;
  for (const sync::NoteRenderEditEvent& event : result.editEvents) {
    const int64_t line = event.triggerLine;
    if (touched.touchedLines.contains(line) ||
        (splice != nullptr && splice->from <= line && line < splice->newEnd())) {
      events.push_back(event);
    }
  }
  return events;
}

constexpr int maxStalledYields = 64;
constexpr int maxCatchUpYields = 8192;

using ItemList = kf::SharedList<markup::ProcessedItem>;

// True only when the lists surely differ, found by comparing the items at the places of the
// lines an edit touched (any one index that differs settles it); false says nothing. A
// keystroke far down a long note then skips comparing every item above it just to learn that
// the list changed. Lines that came or went move every item below them, and their line
// numbers with them: such a list is taken as changed.
bool differAtTouchedLines(const ItemList& stored, const ItemList& next,
                          const document::TouchedCategories& touched) {
  if (stored.shared() == next.shared()) return false;
  if (stored.size() != next.size()) return true;
  if (touched.lineStructureChanged || touched.fellBackToFullRebuild) return true;
  for (const int64_t line : touched.touchedLines) {
    const auto at = std::lower_bound(
        next.begin(), next.end(), line,
        [](const markup::ProcessedItem& item, int64_t wanted) { return item.lineNumber < wanted; });
    const auto index = static_cast<std::size_t>(at - next.begin());
    if (index < next.size() && !(stored[index] == next[index])) return true;
  }
  return false;
}

// What the media lines' validity is checked again for after a delivery of `touched`.
document::TouchedCategories mediaTouched(const document::TouchedCategories& touched,
                                         const std::optional<sync::SplicedLines>& splice,
                                         const std::vector<document::ItemNode*>& mediaItems) {
  // Where the run only spliced new lines in, every media line outside them is an item it had,
  // moved with its reference: only the media lines among the new ones are touched.
  if (!splice || !touched.lineStructureChanged || touched.fellBackToFullRebuild ||
      !touched.touchedLines.empty()) {
    return touched;
  }
  document::TouchedCategories moved = touched;
  moved.lineStructureChanged = false;
  for (const document::ItemNode* item : mediaItems) {
    const int64_t line = item->range().start.line;
    if (line >= splice->from && line < splice->newEnd()) moved.touchedLines.insert(line);
  }
  return moved;
}

// Finds the document's own items by their first lines (as `sync::locateItem` does): asked for
// lines in ascending order, each search gallops on from the node the last one ended at, so a
// pass over the judged lines of a long note reads few nodes between two close lines. A line
// below the last one asked starts the search afresh.
class AscendingItemLocator {
 public:
  explicit AscendingItemLocator(const document::DocumentNode& document)
      : children_(document.children()), from_(children_.begin()) {}

  // The item starting at `line`; null when none starts there.
  document::ItemPtr at(int64_t line) {
    if (line < lastLine_) from_ = children_.begin();
    lastLine_ = line;
    const auto startsAfter = [](int64_t wanted, const document::Node& node) {
      return wanted < node.startLine();
    };
    auto low = from_;
    auto high = from_;
    for (std::ptrdiff_t step = 1; high != children_.end() && high->startLine() <= line; step *= 2) {
      low = high;
      high = children_.end() - high > step ? high + step : children_.end();
    }
    auto found = std::upper_bound(low, high, line, startsAfter);
    if (found == children_.begin()) return nullptr;
    from_ = --found;
    if (const document::ItemNode* item = found->item()) {
      return item->range().start.line == line ? found->sharedItem() : nullptr;
    }
    if (const document::BlockNode* block = found->block()) {
      if (const auto index = sync::itemIndexStartingAt(block->innerItems(), line))
        return block->innerItems()[*index];
    }
    return nullptr;
  }

 private:
  const std::vector<document::Node>& children_;
  std::vector<document::Node>::const_iterator from_;
  int64_t lastLine_ = std::numeric_limits<int64_t>::min();
};

// Where a delivery that followed the last one put the items last placed on lines before it. Off
// the lines its splice replaced and the lines it changed besides, every item is the object last
// placed there, on its line or moved with the lines below; the others must be looked for in the
// tree. Asked for lines in ascending order, it walks the changed lines once.
class FollowedLines {
 public:
  // Without `splice`, every item must be looked for.
  FollowedLines(const sync::SplicedLines* splice, const std::set<int64_t>* changedLines)
      : splice_(splice),
        changedLines_(changedLines != nullptr ? *changedLines : noLines()),
        changed_(changedLines_.begin()) {}

  // The line the item placed on `line` stands on now; none when it must be looked for.
  std::optional<int64_t> movedLine(int64_t line) {
    if (splice_ == nullptr || (line >= splice_->from && line < splice_->oldEnd)) return {};
    const int64_t moved = line >= splice_->oldEnd ? line + splice_->delta : line;
    if (moved < lastMoved_) changed_ = changedLines_.begin();
    lastMoved_ = moved;
    while (changed_ != changedLines_.end() && *changed_ < moved) ++changed_;
    if (changed_ != changedLines_.end() && *changed_ == moved) return {};
    return moved;
  }

 private:
  static const std::set<int64_t>& noLines() {
    static const std::set<int64_t> none;
    return none;
  }

  const sync::SplicedLines* splice_;
  const std::set<int64_t>& changedLines_;
  std::set<int64_t>::const_iterator changed_;
  int64_t lastMoved_ = std::numeric_limits<int64_t>::min();
};

// Walks the lines off `changes`, as asked for in ascending order. Off the lines gathered as
// changed since a tree, the tree holds the items it held then: an edit makes items anew only on
// the lines its delivery reads again (the kept delivery scan keeps its items on the other lines
// on the same ground).
class UnchangedLines {
 public:
  explicit UnchangedLines(const FindLineChanges& changes)
      : changes_(changes), next_(changes.changedRanges().begin()) {}

  [[nodiscard]] bool holds(int64_t line) {
    if (changes_.changesAll()) return false;
    const std::vector<FindLineChanges::Range>& ranges = changes_.changedRanges();
    if (line < last_) next_ = ranges.begin();
    last_ = line;
    while (next_ != ranges.end() && next_->to <= line) ++next_;
    return next_ == ranges.end() || line < next_->from;
  }

 private:
  const FindLineChanges& changes_;
  std::vector<FindLineChanges::Range>::const_iterator next_;
  int64_t last_ = std::numeric_limits<int64_t>::min();
};

// The line an item stands on now, when the tree still holds it there (a lookup by line, so that
// no index of the whole tree is built after its nodes moved). The items were judged in line
// order, and an edit keeps the order of those it moves.
std::optional<int64_t> lookedUpLine(AscendingItemLocator& locator,
                                    const document::ConstItemPtr& item) {
  if (!item) return std::nullopt;
  const int64_t line = item->range().start.line;
  if (locator.at(line) != item) return std::nullopt;
  return line;
}

// Where the item last placed on `line` (none when it was not found) stands now. An item placed on
// a line the delivery vouches for moved with it, unless it left the tree (which only one on a
// line changed since the last placing may have done: the placing stood each on its item's line);
// any other is looked for. Inlined in the walks of a long note's thousands of entries, where it is
// mostly a few compares.
// Whether no holder but the caller's handles keeps the item: none for a weak handle, only this
// one for a held item.
bool isGone(const document::WeakConstItemPtr& item) { return item.expired(); }
bool isGone(const document::ConstItemPtr& item) { return item.use_count() <= 1; }
document::ConstItemPtr lockedItem(const document::WeakConstItemPtr& item) { return item.lock(); }
const document::ConstItemPtr& lockedItem(const document::ConstItemPtr& item) { return item; }

template <class Handle>
[[gnu::always_inline]] inline std::optional<int64_t> placedLine(FollowedLines& followed,
                                                                UnchangedLines& unplaced,
                                                                AscendingItemLocator& locator,
                                                                const Handle& item,
                                                                std::optional<int64_t> line) {
  if (const auto moved = line ? followed.movedLine(*line) : std::nullopt) {
    if (!unplaced.holds(*line) && isGone(item)) return std::nullopt;
    return moved;
  }
  return lookedUpLine(locator, lockedItem(item));
}

// Builds a placing's runs from texts added in ascending positions and lines, a stretch or one at
// a time, joining the stretches one run holds.
class PlacedRuns {
 public:
  void add(uint32_t first, uint32_t end, int64_t delta) {
    if (first == end) return;
    if (!runs_.empty() && runs_.back().end == first && runs_.back().delta == delta) {
      runs_.back().end = end;
      return;
    }
    runs_.push_back({.first = first, .end = end, .delta = delta});
  }
  [[nodiscard]] std::vector<PlacedDisplayContent::Run> take() { return std::move(runs_); }

 private:
  std::vector<PlacedDisplayContent::Run> runs_;
};

// The lines of the last placing (ascending disjoint ranges, an empty one among them where the
// splice replaced no line) whose displays are placed one by one after a delivery that followed
// the last along `splice`: those it replaced, those it made afresh (`changedLines`, numbered as
// the note now stands) and those changed since the last placing. The others moved with their
// lines, a stretch at a time.
std::vector<FindLineChanges::Range> linesPlacedOneByOne(
    const sync::SplicedLines& splice, const std::set<int64_t>* changedLines,
    const FindLineChanges& changedSincePlacing) {
  std::vector<FindLineChanges::Range> ranges = changedSincePlacing.changedRanges();
  ranges.push_back({.from = splice.from, .to = splice.oldEnd});
  if (changedLines != nullptr) {
    const int64_t newEnd = splice.newEnd();
    for (const int64_t line : *changedLines) {
      if (line < splice.from) {
        ranges.push_back({.from = line, .to = line + 1});
      } else if (line >= newEnd && newEnd != std::numeric_limits<int64_t>::max()) {
        ranges.push_back({.from = line - splice.delta, .to = line - splice.delta + 1});
      }
    }
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const auto& a, const auto& b) { return a.from < b.from; });
  std::vector<FindLineChanges::Range> merged;
  for (const FindLineChanges::Range& range : ranges) {
    if (!merged.empty() && range.from <= merged.back().to) {
      merged.back().to = std::max(merged.back().to, range.to);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

// Where the item of `id` stands in a tree parsed anew, which carried the identifiers of the
// items it matched to the new objects (those it could not match got fresh ones): a state or
// display follows its item's identifier, and `held` holds the new object from then on.
template <class Handle>
std::optional<int64_t> carriedLine(const document::DocumentNode& document,
                                   AscendingItemLocator& locator, document::NodeID id,
                                   Handle& held) {
  const document::ItemNode* carried = document.item(id);
  if (carried == nullptr) return std::nullopt;
  const int64_t line = carried->range().start.line;
  document::ItemPtr item = locator.at(line);
  if (item.get() != carried) return std::nullopt;
  held = std::move(item);
  return line;
}

// The placing of the displays `judged` last placed, moved to their items' lines in `document` (see
// `EditorViewModel::placeFindLines`); the last placing itself when none moved or left.
template <class JudgedLines>
SharedDisplayContent placedDisplays(const document::DocumentNode& document, JudgedLines& judged,
                                    const sync::SplicedLines* splice,
                                    const std::set<int64_t>* changedLines,
                                    EditorViewModel::FindLineTree tree,
                                    const FindLineChanges& changedSincePlacing) {
  // The display texts move with their items. The placing is shared with the page's services,
  // so a new one is made, and only when a text moved or left; it shares the texts of the last.
  // Off the lines placed one by one, a stretch of texts moves with its lines as one run. Texts
  // whose items were not found when judged are left out too.
  const SharedDisplayContent& last = judged.placed.displayContentByLine;
  const PlacedDisplayContent& displays = *last;
  auto& entries = judged.replacedDisplays;
  const bool stretches = splice != nullptr && tree == EditorViewModel::FindLineTree::edited &&
                         !changedSincePlacing.changesAll() && !judged.displaysUnheld;
  const std::vector<FindLineChanges::Range> oneByOne =
      stretches ? linesPlacedOneByOne(*splice, changedLines, changedSincePlacing)
                : std::vector<FindLineChanges::Range>{{.from = std::numeric_limits<int64_t>::min(),
                                                       .to = std::numeric_limits<int64_t>::max()}};
  FollowedLines followed(splice, changedLines);
  UnchangedLines unplaced(changedSincePlacing);
  AscendingItemLocator displayItems(document);
  // Where the text at `position`, last placed on `line`, stands now.
  const auto placedOne = [&](uint32_t position, int64_t line) -> std::optional<int64_t> {
    auto& entry = entries[position];
    if (entry.item == nullptr) return std::nullopt;
    if (tree == EditorViewModel::FindLineTree::rebuilt)
      return carriedLine(document, displayItems, entry.id, entry.item);
    return placedLine(followed, unplaced, displayItems, entry.item, line);
  };
  PlacedRuns runs;
  auto range = oneByOne.begin();
  for (const PlacedDisplayContent::Run& run : displays.runs()) {
    for (uint32_t position = run.first; position < run.end;) {
      const int64_t line = displays.judgedLine(position) + run.delta;
      while (range != oneByOne.end() && range->to <= line) ++range;
      if (range != oneByOne.end() && line >= range->from) {
        if (const auto placed = placedOne(position, line)) {
          runs.add(position, position + 1, *placed - displays.judgedLine(position));
        } else {
          entries[position] = {};
        }
        ++position;
        continue;
      }
      // The stretch up to the next line placed one by one lies wholly above the splice or wholly
      // below it.
      const uint32_t end =
          range != oneByOne.end() ? displays.firstPlacedFrom(run, position, range->from) : run.end;
      const int64_t moved = line >= splice->oldEnd ? splice->delta : 0;
      runs.add(position, end, run.delta + moved);
      position = end;
    }
  }
  std::vector<PlacedDisplayContent::Run> placedRuns = runs.take();
  if (placedRuns == displays.runs()) return last;
  return shareDisplayContent(displays.placedAt(std::move(placedRuns)));
}

#ifndef NDEBUG
// Each state and display placed on a line stands there on its own item, as a lookup of every
// item in the tree would find it: the lines a delivery vouches for are those it moved.
template <class JudgedLines>
void assertPlacedOnTheirItems(const document::DocumentNode& document, const JudgedLines& judged) {
  AscendingItemLocator stateItems(document);
  for (const auto& judgedState : judged.states) {
    if (!judgedState.line) continue;
    const document::ConstItemPtr item = judgedState.item.lock();
    assert(item != nullptr && stateItems.at(*judgedState.line) == item &&
           "a placed find state stands on its item's line");
  }
  AscendingItemLocator displayItems(document);
  judged.placed.displayContentByLine->forEach([&](int64_t line, uint32_t position) {
    const document::ConstItemPtr& item = judged.replacedDisplays[position].item;
    assert(item != nullptr && displayItems.at(line) == item &&
           "a placed display stands on its item's line");
  });
}
#endif

}  // namespace

kf::Task<void> EditorViewModel::resync() {
  kf::assertMain();
  if (!noteVaultPath.get()) co_return;
  // Suspends below; the caller may hold the model only weakly.
  const auto self = shared_from_this();
  const kf::Text path = *noteVaultPath.get();
  const bool firstSync = pendingFirstSync.get();
  setPendingFirstSync(false);
  const kf::Date startedAt = clock_->now();
  markup::ItemTypeSet disabled = currentDisabledPrefixes();
  markup::ParseFlags flags = currentParseFlags();
  // A mapping change replaces the engine meanwhile; this run finishes on the one it started.
  const ParseSettingsKey settings{.disabledPrefixes = disabled, .flags = flags};
  const std::shared_ptr<sync::SyncEngine> engine = syncEngineParsingUnder(settings);
  if (const auto host = renderHost.lock()) {
    if (const auto instance = host->activeRenderInstance()) {
      instance->setLastSyncCursorLine(cursorLine.get());
    }
  }
  co_await awaitEditStreamCatchUp(path, *engine);
  const uint64_t textVersion = text.version();
  kf::SharedText textAtStart = text.shared();
  std::optional<uint64_t> sequence;
  if (const auto publisher = cachedPublisher.get().lock()) sequence = publisher->currentSequence();
  liveTreeWillChange(path);
  sync::SyncResult result =
      co_await engine->sync(path, textAtStart, disabled, flags, sequence, firstSync);
  // While the page has shown nothing yet (it loads beside the program's first note), the first
  // sync hands its result on (the rendered pane's build among it) after the page's messages: a
  // page that got ready meanwhile gets the note's text now and lays it out while the rendered
  // pane is built. Once the page is up, a note opened is handed on at once.
  if (firstSync && !pageHasPainted_) co_await kf::nextTurnAfterEvents();
  co_await applySyncResult(std::move(result), path, std::move(textAtStart), startedAt, textVersion,
                           settings, engine->prefixMapping());
}

kf::Task<void> EditorViewModel::awaitEditStreamCatchUp(kf::Text path, sync::SyncEngine& engine) {
  const auto publisher = cachedPublisher.get().lock();
  if (!publisher) co_return;
  const uint64_t target = publisher->currentSequence();
  // Whether the wait is over; `applied` gets the document's progress otherwise.
  auto caughtUp = [&](uint64_t& applied) {
    const auto* document = engine.lastDoc(path);
    if (document == nullptr || !*document) return true;
    if ((*document)->isDirty() || (*document)->lastAppliedSequence() >= target) return true;
    applied = (*document)->lastAppliedSequence();
    return false;
  };
  uint64_t lastSeen = 0;
  if (caughtUp(lastSeen)) co_return;
  int stalls = 0;
  for (int yields = 0; yields < maxCatchUpYields;) {
    co_await kf::nextTurn();
    uint64_t applied = 0;
    if (caughtUp(applied)) co_return;
    if (applied == lastSeen) {
      if (++stalls >= maxStalledYields) co_return;
    } else {
      stalls = 0;
      lastSeen = applied;
    }
    ++yields;
  }
}

kf::Task<void> EditorViewModel::applySyncResult(sync::SyncResult result, kf::Text path,
                                                kf::SharedText textAtStart, kf::Date startedAt,
                                                std::optional<uint64_t> textVersion,
                                                std::optional<ParseSettingsKey> parsedUnder,
                                                std::optional<markup::PrefixMapping> parsedWith) {
  kf::assertMain();
  const auto self = shared_from_this();
  // The work an earlier result left comes first: its pushes reach the page before this one's.
  runWorkAfterRows();
  const CanonicallyEqual same;
  const bool samePath = noteVaultPath.get() && same(*noteVaultPath.get(), path);
  // `textAtStart` is still the value of `text`.
  const bool textKept = textVersion && *textVersion == text.version();
  if ((!textKept && !same(text.shared(), textAtStart)) || !samePath) {
    // Typed over (or another note opened): the next delivery must still cover what this run
    // touched.
    if (samePath) {
      carriedTouched_.formUnion(result.touched);
      requiresNoteLinkWalkOnNextDelivery_ = true;
      // What this run's resolution changed goes undelivered: the next scan reads every item.
      keptScan_.forget();
    }
    co_return;
  }

  // Read now: a body write settled before the rest runs must not change what it schedules.
  const bool differsFromLoaded = !CanonicallyEqual::equivalentBeyond(
      textAtStart, loadedText.shared(),
      textKept && loadedTextEnds_ != nullptr ? *loadedTextEnds_ : CommonEnds{});
  // A sync that ran under parse settings or a prefix mapping changed since leaves the rendered
  // note (it shows a parse under the new ones) and the cache alone: the sync under the new
  // settings follows.
  const bool settingsCurrent = (!parsedUnder || *parsedUnder == currentParseSettings()) &&
                               (!parsedWith || SameRawValue{}(*parsedWith, prefixMapping.get()));
  if (!settingsCurrent) submitResync();
  // The rows first: nothing below is needed for the rendered pane to show them, and it runs once
  // the pane has taken them in (before the frame that draws them). Until then `text`, the note
  // and the page's host stay as they are now, as whatever would change them runs it first.
  // A sync that changed nothing still brings up to date rows built from something else since
  // (the parsed note the rendered note showed when it was shown again).
  std::shared_ptr<NoteRenderInstance> instance =
      settingsCurrent ? applyToRenderInstance(result, path) : nullptr;
  afterRows_.push([this, applied = std::make_shared<AppliedSync>(
                             AppliedSync{.result = std::move(result),
                                         .path = std::move(path),
                                         .textAtStart = std::move(textAtStart),
                                         .startedAt = startedAt,
                                         .textVersion = textVersion,
                                         .parsedWith = std::move(parsedWith),
                                         .instance = std::move(instance),
                                         .settingsCurrent = settingsCurrent,
                                         .differsFromLoaded = differsFromLoaded})] {
    finishSyncResult(std::move(*applied));
  });
}

void EditorViewModel::runWorkAfterRows() { afterRows_.runAll(); }

void EditorViewModel::finishSyncResult(AppliedSync applied) {
  kf::assertMain();
  const auto self = shared_from_this();
  const sync::SyncResult& result = applied.result;
  const kf::Text& path = applied.path;
  const CanonicallyEqual same;
  // `textAtStart` is still the value of `text` (which nothing changed since the result was
  // applied: a change runs this first).
  const auto isCurrent = [&] {
    return applied.textVersion && *applied.textVersion == text.version();
  };
  std::optional<SharedDisplayContent> displayContent = deliverToBridge(result, text.shared());
  completionResults.set(result.completionResults);
  actionLineStates.set(result.actionLineStates);
  // Whether the engine made another version of its rows, which a keystroke that leaves the nodes
  // as they were (a space at a line's end, a character spelled another way) does too.
  const bool rowsChanged = !lastProcessedItems.get().shares(result.processedItems);
  if (differAtTouchedLines(lastProcessedItems.get(), result.processedItems, result.touched)) {
    lastProcessedItems.replace(result.processedItems);
  } else {
    lastProcessedItems.set(result.processedItems);
  }
  if (displayContent) fuzzyTargetDisplayContentByLine.set(std::move(*displayContent));

  // Every holder of the rows takes each version of them: the engine writes its next version into
  // the one before the last, once nobody holds that one any more. A holder left on an older
  // version would have the engine copy every row of a long note at the next keystroke.
  const auto followRows = [&](kf::Property<ItemList>& rows) {
    if (differAtTouchedLines(rows.get(), result.processedItems, result.touched)) {
      rows.modify([&](ItemList& stored) { stored = result.processedItems; });
    } else {
      rows.set(result.processedItems);
    }
  };
  const auto model = noteModel.lock();
  if (model && (!same(model->vaultPath.get(), path) || result.nodesChanged)) {
    model->vaultPath.set(path);
    // While the model holds an earlier value of `text` and this one is the value now, only
    // what lies between the places edited from one to the other is compared.
    const bool current = isCurrent();
    const bool modelFollowed =
        current && modelTextEnds_ != nullptr && model->rawText.shared().sharesWith(modelText_);
    model->rawText.set(applied.textAtStart, modelFollowed ? *modelTextEnds_ : CommonEnds{});
    modelText_ = applied.textAtStart;
    modelTextEnds_ = current ? text.follow() : nullptr;
    model->completionResults.set(result.completionResults);
    model->moveMatches.set(result.moveMatches);
    followRows(model->processedItems);
    model->editEvents.set(result.editEvents);
    model->footnotePairs.set(result.footnotePairs);
    model->document = result.document;
    modelDocumentMapping_ = applied.parsedWith ? *applied.parsedWith : prefixMapping.get();
    model->lastSyncHash = result.nodesHash;
  } else if (model && rowsChanged) {
    // The model's text and nodes stay as they were; only its rows follow the engine's.
    followRows(model->processedItems);
  }

  // Each sync that changed the nodes or the rows stores its entry (the entry holds its rows), and
  // so does one that finds the entry built (a copy of the tree, made when the note was left or
  // for a reader): the engine's tree then stands for the entry again, so that the open note's
  // tree is held once.
  const bool entryBuilt =
      deps.get() && deps.get()->parsedNoteCache && !deps.get()->parsedNoteCache->isDeferred(path);
  if ((result.nodesChanged || rowsChanged || entryBuilt) && applied.settingsCurrent) {
    // A text still the file's keeps the file's date: the entry then stays fresh for the next
    // reader of the note (the rendered pane when the note is shown again) instead of being parsed
    // anew from the file.
    const kf::Date mtime =
        applied.differsFromLoaded ? applied.startedAt : loadedFileDate(path, applied.startedAt);
    const std::optional<uint64_t> entry =
        storeCacheEntry(result, path, std::move(applied.textAtStart), mtime);
    // The rows and the entry come from this sync: while the entry stands, showing the note
    // again needs no rebuild.
    if (applied.instance) applied.instance->setShownCacheEntry(entry);
  }

  if (applied.differsFromLoaded) {
    if (deps.get() && deps.get()->vaultStore) {
      listTypedText(path, applied.startedAt);
      syncEngine().recordNoteLinkGeneration(path, deps.get()->vaultStore->namesGeneration().get());
    }
    scheduleBodyWrite();
  }

  startRemoteImagePass();
}

markup::ItemTypeSet EditorViewModel::currentDisabledPrefixes() const {
  return disabledPrefixes ? disabledPrefixes() : markup::ItemTypeSet{};
}

markup::ParseFlags EditorViewModel::currentParseFlags() const {
  if (deps.get() && deps.get()->parseSettings) return deps.get()->parseSettings->flags();
  return markup::ParseFlags{};
}

std::shared_ptr<sync::SyncEngine> EditorViewModel::syncEngineParsingUnder(
    const ParseSettingsKey& settings) {
  if (syncEngine_ && engineParseSettings_ && *engineParseSettings_ != settings) {
    // Its trees, edits waiting and digests belong to the old settings; a sync running on it
    // finishes there.
    syncEngine_ = makeSyncEngine();
  }
  engineParseSettings_ = settings;
  return sharedSyncEngine();
}

EditorViewModel::ParseSettingsKey EditorViewModel::currentParseSettings() const {
  return {.disabledPrefixes = currentDisabledPrefixes(), .flags = currentParseFlags()};
}

kf::Date EditorViewModel::loadedFileDate(const kf::Text& path, kf::Date fallback) const {
  if (!loadedListedAt_ || externallyModified.get() || !deps.get() || !deps.get()->vaultStore) {
    return fallback;
  }
  const auto& byPath = deps.get()->vaultStore->byPath();
  const auto found = byPath.find(kf::nfc(path));
  if (found == byPath.end() || found->second.updatedAt != *loadedListedAt_) return fallback;
  return *loadedListedAt_;
}

std::optional<uint64_t> EditorViewModel::storeCacheEntry(const sync::SyncResult& result,
                                                         const kf::Text& path,
                                                         kf::SharedText rawText, kf::Date mtime) {
  if (!deps.get() || !deps.get()->parsedNoteCache || !result.document) return std::nullopt;
  auto entry = std::make_shared<DeferredParsedNote>(
      DeferredParsedNote::Source{.path = path,
                                 .rawText = std::move(rawText),
                                 .liveDocument = result.document,
                                 .processedItems = result.processedItems,
                                 .footnotePairs = result.footnotePairs,
                                 .mtime = mtime,
                                 .parsedAt = clock_->now(),
                                 .prefixMapping = prefixMapping.get(),
                                 .disabledPrefixes = currentDisabledPrefixes(),
                                 .flags = currentParseFlags()});
  const uint64_t generation = deps.get()->parsedNoteCache->storeDeferred(
      [entry] { return entry->build(); }, result.processedItems, mtime, path);
  pendingCacheEntry_ = std::move(entry);
  return generation;
}

void EditorViewModel::liveTreeWillChange(const kf::Text& path) {
  // The work left by the last result reads the tree as that result left it.
  runWorkAfterRows();
  if (pendingCacheEntry_ && pendingCacheEntry_->path() == path) {
    pendingCacheEntry_->liveTreeWillChange();
    pendingCacheEntry_.reset();
  }
}

void EditorViewModel::releaseCacheEntry() {
  // The last result's entry is stored first.
  runWorkAfterRows();
  const std::shared_ptr<DeferredParsedNote> entry = std::move(pendingCacheEntry_);
  pendingCacheEntry_.reset();
  if (!entry || !entry->isLiveTreeCurrent() || !deps.get() || !deps.get()->parsedNoteCache) return;
  deps.get()->parsedNoteCache->buildDeferred(entry->path());
}

std::shared_ptr<NoteRenderInstance> EditorViewModel::applyToRenderInstance(
    const sync::SyncResult& result, const kf::Text& path) {
  const auto host = renderHost.lock();
  if (!host) return nullptr;
  std::shared_ptr<NoteRenderInstance> instance;
  for (const auto& candidate : host->aliveInstances()) {
    if (candidate && CanonicallyEqual{}(candidate->vaultPath(), std::optional<kf::Text>(path))) {
      instance = candidate;
      break;
    }
  }
  if (!instance) return nullptr;
  const bool unchanged = result.nodesHash == instance->lastItemsHash() &&
                         instance->currentPrefHash() == instance->lastPrefHash();
  if (!result.nodesChanged) {
    // The rows already show these nodes; those built from something else are rebuilt, with no
    // line moves: the note's items are what the last sync made them.
    if (unchanged) return instance;
    instance->setShownCacheEntry(std::nullopt);
  } else if (!result.editEvents.empty()) {
    if (const std::vector<sync::NoteRenderEditEvent> events = editEventsOfEditedLines(result);
        !events.empty()) {
      instance->appendPendingExternalEvents(events);
    }
  }
  if (unchanged) return instance;
  // Known only where no note link answered anew off the lines the run tells as changed, and
  // where no line moved or the run spliced its rows around the one edit since; rows built from
  // something else than the last sync are rebuilt whole.
  const bool resolutionKnown =
      result.nodesChanged && result.resolutionChangedLines && !result.noteLinksMayHaveChanged;
  const bool splicedOnly = result.splicedLines && result.touched.lineStructureChanged &&
                           !result.touched.fellBackToFullRebuild &&
                           result.touched.touchedLines.empty();
  const std::set<int64_t>* changedBesideTouched =
      resolutionKnown && (!result.splicedLines || splicedOnly) ? &*result.resolutionChangedLines
                                                               : nullptr;
  const sync::SplicedLines* splicedLines =
      resolutionKnown && splicedOnly ? &*result.splicedLines : nullptr;
  const bool rebuilt =
      instance->rebuild(NoteRenderRebuild{.nodes = result.nodes,
                                          .document = result.document,
                                          .footnotePairs = &result.footnotePairs,
                                          .nodesHash = result.nodesHash,
                                          .renderStructureFold = result.renderStructureFold,
                                          .touched = &result.touched,
                                          .changedBesideTouched = changedBesideTouched,
                                          .splicedLines = splicedLines});
  if (rebuilt) instance->bumpRebuildGeneration();
  const document::TouchedCategories& touched = result.touched;
  if (!touched.lineStructureChanged && !touched.fellBackToFullRebuild &&
      !touched.touchedLines.empty()) {
    instance->applyEditEvents({touched.touchedLines.begin(), touched.touchedLines.end()});
  }
  return instance;
}

void EditorViewModel::refreshNoteListEntry(const kf::Text& path, kf::Date now) {
  if (!deps.get() || !deps.get()->vaultStore) return;
  vault::VaultStore& store = *deps.get()->vaultStore;
  vault::NoteMetadataStore& metadata = store.metadataStore();
  const kf::Text key = kf::nfc(path);
  std::optional<vault::NoteRef> current;
  if (const auto found = store.byPath().find(key); found != store.byPath().end()) {
    current = found->second;
  }
  const kf::Date createdAt = current ? current->createdAt : now;
  vault::NoteMetadataStore::Entry entry = metadata.upsert(path, createdAt);
  if (current && current->contentHash4kb && entry.contentHash4kb != current->contentHash4kb) {
    metadata.updateContentHash(current->contentHash4kb, path, createdAt);
  }
  const vault::SplitPath split = Note::splitRelativePath(path);
  vault::NoteRef ref{.vaultPath = path,
                     .title = split.name,
                     .relativePath = split.folder,
                     .createdAt = createdAt,
                     .updatedAt = now,
                     .firstSeenAt = entry.firstSeenAt,
                     .contentHash4kb = current && current->contentHash4kb ? current->contentHash4kb
                                                                          : entry.contentHash4kb};
  store.upsert(ref);
}

void EditorViewModel::listTypedText(const kf::Text& path, kf::Date startedAt) {
  if (!listedSinceSave_) {
    listedSinceSave_ = true;
    pendingListEntry_.reset();
    refreshNoteListEntry(path, startedAt);
    return;
  }
  pendingListEntry_ = PendingListEntry{.path = path, .startedAt = startedAt};
}

void EditorViewModel::listPendingEntry() {
  std::optional<PendingListEntry> pending = std::exchange(pendingListEntry_, std::nullopt);
  const CanonicallyEqual same;
  if (!pending || !noteVaultPath.get() || !same(*noteVaultPath.get(), pending->path)) return;
  refreshNoteListEntry(pending->path, pending->startedAt);
}

void EditorViewModel::forgetListedTyping() {
  listedSinceSave_ = false;
  pendingListEntry_.reset();
}

std::optional<SharedDisplayContent> EditorViewModel::deliverToBridge(
    const sync::SyncResult& result, const kf::SharedText& editorText) {
  kf::assertMain();
  const auto host = bridgeHost.get().lock();
  if (!host) {
    carriedTouched_.formUnion(result.touched);
    requiresNoteLinkWalkOnNextDelivery_ = true;
    keptScan_.forget();
    return noDisplayContent();
  }
  const bool carriesNothing = carriedTouched_ == document::TouchedCategories{};
  document::TouchedCategories touched = result.touched;
  touched.formUnion(carriedTouched_);
  const bool skipNoteLinkWalk =
      result.noteLinkStateUnchanged && !requiresNoteLinkWalkOnNextDelivery_;
  EditorPageServices& services = host->services();
  const kf::Text findPrefix = services.currentPrefixMapping().prefixForType(markup::ItemType::find);

  bool displayChanged = false;
  if (result.document) {
    const document::DocumentNode& document = *result.document;
    // Where no line moved and the run tells which items its resolution may have changed, only
    // the lines edited or resolved anew can read differently from the last delivery's scan; where
    // the run spliced its rows around a line-count edit, those and the lines of the splice (the
    // rows of a section it retitled are among those made again; the find-line pass checks the
    // sections its items fall in itself). The run's own set is read where it lies when nothing is
    // added to it.
    std::set<int64_t> editedLines;
    const std::set<int64_t>* changedLines = nullptr;
    const sync::SplicedLines* splice = nullptr;
    if (result.resolutionChangedLines && !touched.fellBackToFullRebuild) {
      if (!touched.lineStructureChanged) {
        editedLines = touched.touchedLines;
        editedLines.insert(result.resolutionChangedLines->begin(),
                           result.resolutionChangedLines->end());
        changedLines = &editedLines;
      } else if (result.splicedLines && touched.touchedLines.empty()) {
        changedLines = &*result.resolutionChangedLines;
        splice = &*result.splicedLines;
      }
    }
    // Beside a splice, the scan and the media pass read again only the rows the run made afresh:
    // after a Return near the top of a long note the run reports some hundreds of lines whose
    // removed or completed items only had their directive's line moved.
    std::set<int64_t> remadeLines;
    const std::set<int64_t>* readAgain = changedLines;
    if (splice != nullptr) {
      remadeLines = KeptDeliveryScan::remadeLines(document, result.nodes.get(), *splice);
      readAgain = &remadeLines;
    }
    const DeliveryScan& scan = keptScan_.update(result.document, findPrefix, readAgain, splice);
    const std::size_t itemCount = keptScan_.itemCount();
    // The page moved its marks with its lines as the scan's lines moved.
    std::optional<LineMove> pageMove;
    if (carriesNothing && splice != nullptr) {
      pageMove = LineMove{.from = splice->from, .oldEnd = splice->oldEnd, .delta = splice->delta};
    } else if (carriesNothing && changedLines != nullptr) {
      pageMove = LineMove{};
    }
    // Code is read as written: only the lines whose text changed, those of the splice or the
    // ones edited in place, can hold code that reads differently.
    const std::set<int64_t> noLines;
    const EditedLines edited{.move = pageMove.value_or(LineMove{}),
                             .changedLines = splice != nullptr ? noLines : touched.touchedLines};
    services.updateCodeBlocks(result.document, pageMove ? &edited : nullptr);
    // A long note's find lines keep what they were last judged while typing goes on; once it
    // pauses they are judged again, and the page gets what a pass now would have given. A long
    // note just opened is handed over with none judged yet, and judged once it has been drawn.
    const bool longWithFindLines = itemCount >= findLineDeferralItems && scan.containsFindItem;
    const bool opening = std::exchange(findLinesAwaitOpening_, false) && longWithFindLines;
    if (opening)
      judgedFindLines_ = JudgedFindLines{.document = document.id().raw, .host = host.get()};
    const bool carried = longWithFindLines && judgedFindLines_ &&
                         judgedFindLines_->document == document.id().raw &&
                         judgedFindLines_->host == host.get();
    if (carried) {
      gatherFindLineChanges(opening ? nullptr : readAgain, opening ? nullptr : splice);
      // Where no line moved, the kept projection still names the right lines, though the
      // delivery may have made items anew on the lines it reads again.
      if (!opening && !touched.lineStructureChanged && !touched.fellBackToFullRebuild) {
        if (readAgain != nullptr && keptScan_.followedLastEdit()) {
          changedSincePlacing_.changeLines(*readAgain);
        } else {
          changedSincePlacing_.changeAll();
        }
      } else {
        // Beside a splice only the rows the run made afresh hold other objects than before: the
        // lines whose resolution alone changed (some hundreds after a Return near the top) keep
        // their items, which moved with their lines.
        const bool followed = !opening && splice != nullptr && keptScan_.followedLastEdit();
        placeFindLines(
            document, followed ? splice : nullptr, followed ? readAgain : nullptr,
            touched.fellBackToFullRebuild ? FindLineTree::rebuilt : FindLineTree::edited);
        displayChanged = true;
      }
      unsettledFindLines_ = UnsettledFindLines{.path = noteVaultPath.get().value_or(kf::Text()),
                                               .document = result.document,
                                               .appliedSequence = document.lastAppliedSequence(),
                                               .footnotePairs = result.footnotePairs,
                                               .clauseAsPayloadLines = result.clauseAsPayloadLines,
                                               .bareFindPrefixLines = scan.bareFindPrefixLines,
                                               .actionLineStates = result.actionLineStates};
      findLinesAwaitPaint_ = opening && !pagePaintedSinceLoad_;
      scheduleFindLinePass(findLinesAwaitPaint_ ? findLineOpenDelay : findLineSettleDelay);
    } else {
      findLineTimer_.cancel();
      findLinesAwaitPaint_ = false;
      unsettledFindLines_.reset();
      // Judged on every delivery: the changes since the last were not gathered.
      findLineChanges_.changeAll();
      rememberFindLines(
          document,
          services.projectFindLines(document, result.footnotePairs, result.clauseAsPayloadLines,
                                    scan.containsFindItem, scan.bareFindPrefixLines),
          host.get());
      displayChanged = true;
    }
    const JudgedFindLines::Placed& find = judgedFindLines_->placed;
    deliverActionLines(host, find.lineStates, find.statesGeneration, result.actionLineStates,
                       result.clauseAsPayloadLines, pageMove);
    services.updateMediaValidity(
        document, scan.topLevelMediaItems,
        carriesNothing ? mediaTouched(touched, result.splicedLines, scan.topLevelMediaItems)
                       : touched,
        pageMove, pageMove ? readAgain : nullptr);
    services.updateNoteLinks(result.document, scan.noteLinkItems, skipNoteLinkWalk);
    services.updateRemovedLines(document, scan.removedLines, pageMove);
    services.updateSpelling(result.document, editorText, touched);
    services.updateAutocomplete(result.document, find.displayContentByLine,
                                result.clauseAsPayloadLines);
    // Only a reference not left as written may be rewritten: the coordinator passes over the
    // other media items, whose texts a long note would have it read at every keystroke.
    services.updateMediaReferences(result.document, scan.rewritableMediaItems);
  }
  carriedTouched_ = document::TouchedCategories{};
  requiresNoteLinkWalkOnNextDelivery_ = false;
  if (!result.document) return noDisplayContent();
  if (!displayChanged) return std::nullopt;
  return judgedFindLines_->placed.displayContentByLine;
}

void EditorViewModel::deliverActionLines(
    const std::shared_ptr<EditorPageHost>& host, const std::map<int64_t, FindLineState>& findStates,
    uint64_t findStatesGeneration,
    const resolution::LineChunkedMap<resolution::ActionLineState>& states,
    const std::set<int64_t>& clauseAsPayloadLines, std::optional<LineMove> moved) {
  // A keystroke that moved no line and resolved nothing anew leaves the states' chunks shared
  // with the last ones: comparing them costs little, merging them into a map of the whole note
  // would not. Where lines moved, the projector moves what it last sent as the page did.
  const bool linesMoved = moved && *moved != LineMove{};
  if (!linesMoved && deliveredActionLines_ && deliveredActionLines_->host.lock() == host &&
      deliveredActionLines_->states == states &&
      deliveredActionLines_->findStatesGeneration == findStatesGeneration &&
      deliveredActionLines_->clauseAsPayloadLines == clauseAsPayloadLines) {
    return;
  }
  host->services().updateActionLines(ActionLineMarks{.findStates = findStates,
                                                     .states = states,
                                                     .clauseAsPayloadLines = clauseAsPayloadLines,
                                                     .moved = moved});
  deliveredActionLines_ = DeliveredActionLines{.host = host,
                                               .findStatesGeneration = findStatesGeneration,
                                               .states = states,
                                               .clauseAsPayloadLines = clauseAsPayloadLines};
}

void EditorViewModel::scheduleFindLinePass(double delay) {
  const std::weak_ptr<EditorViewModel> weak = weak_from_this();
  findLineTimer_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(delay), [weak] {
    if (const auto self = weak.lock()) self->projectSettledFindLines();
  });
}

void EditorViewModel::placeFindLines(const document::DocumentNode& document,
                                     const sync::SplicedLines* splice,
                                     const std::set<int64_t>* changedLines, FindLineTree tree) {
  if (!judgedFindLines_) return;
  JudgedFindLines& judged = *judgedFindLines_;
  JudgedFindLines::Placed placed;
  {
    // An item not found when last placed is looked for again, as the tree may hold it once more;
    // of several states on one line the last is kept.
    FollowedLines followed(splice, changedLines);
    UnchangedLines unplaced(changedSincePlacing_);
    AscendingItemLocator stateItems(document);
    for (JudgedFindLines::JudgedState& judgedState : judged.states) {
      if (tree == FindLineTree::rebuilt) {
        judgedState.line = carriedLine(document, stateItems, judgedState.id, judgedState.item);
      } else {
        judgedState.line =
            placedLine(followed, unplaced, stateItems, judgedState.item, judgedState.line);
      }
      if (judgedState.line) {
        placed.lineStates.insert_or_assign(placed.lineStates.end(), *judgedState.line,
                                           judgedState.state);
      }
    }
  }
  placed.displayContentByLine =
      placedDisplays(document, judged, splice, changedLines, tree, changedSincePlacing_);
  placed.statesGeneration = placed.lineStates == judged.placed.lineStates
                                ? judged.placed.statesGeneration
                                : ++findStatesGenerations_;
  judged.placed = std::move(placed);
  judged.displaysUnheld = false;
  judged.placedAtRevision = document.revision();
#ifndef NDEBUG
  assertPlacedOnTheirItems(document, judged);
#endif
  changedSincePlacing_ = FindLineChanges(document.revision());
}

void EditorViewModel::gatherFindLineChanges(const std::set<int64_t>* changedLines,
                                            const sync::SplicedLines* splice) {
  // The kept scan vouches for the items off the lines it was patched on; a scan afresh (another
  // tree, a fallback, a delivery that did not follow the last) tells nothing of what changed.
  if (changedLines == nullptr || !keptScan_.followedLastEdit()) {
    findLineChanges_.changeAll();
    return;
  }
  if (splice != nullptr) findLineChanges_.splice(splice->from, splice->oldEnd, splice->delta);
  findLineChanges_.changeLines(*changedLines);
}

void EditorViewModel::rememberFindLines(const document::DocumentNode& document,
                                        FindLineStateProjector::Projection find, const void* host) {
  JudgedFindLines judged{.document = document.id().raw, .host = host};
  // Neutral lines change nothing the page shows; the scan of each delivery finds them anew.
  AscendingItemLocator stateItems(document);
  for (const auto& [line, state] : find.lineStates) {
    if (state == FindLineState::neutral) continue;
    if (auto item = stateItems.at(line)) {
      const document::NodeID id = item->id();
      judged.states.push_back({.item = std::move(item), .id = id, .line = line, .state = state});
    }
  }
  // Where the last placing was made on the tree as it stands, the item it placed on a line is
  // the one there: a display on such a line is not looked for again. So it is off the lines
  // changed since the last pass, where the changes are known: every delivery that moved lines
  // since placed the displays on the lines as they now stand.
  const bool sameJudged = judgedFindLines_ && judgedFindLines_->document == judged.document &&
                          judgedFindLines_->host == host;
  const bool placedOnThisTree =
      sameJudged && judgedFindLines_->placedAtRevision == document.revision();
  // Its entries are taken, not copied: the judged lines are replaced below.
  JudgedFindLines* last = placedOnThisTree || (sameJudged && !findLineChanges_.changesAll())
                              ? &*judgedFindLines_
                              : nullptr;
  const DisplayContentByLine& texts = find.displayContentByLine;
  // Kept until the next pass: a long note's thousands of displays, not a doubled list's room.
  judged.replacedDisplays.resize(texts.size());
  const auto judgedLine = [&texts](std::size_t at) { return texts.begin()[at].first; };
  if (last) {
    std::size_t at = 0;
    last->placed.displayContentByLine->forEach([&](int64_t line, uint32_t position) {
      while (at < texts.size() && judgedLine(at) < line) ++at;
      if (at == texts.size() || judgedLine(at) != line) return;
      JudgedFindLines::ReplacedDisplay& placed = last->replacedDisplays[position];
      if (placed.item != nullptr && !isGone(placed.item) &&
          (placedOnThisTree || !findLineChanges_.isChanged(line))) {
        judged.replacedDisplays[at] = std::move(placed);
      }
    });
  }
  AscendingItemLocator displayItems(document);
  for (std::size_t at = 0; at < texts.size(); ++at) {
    JudgedFindLines::ReplacedDisplay& entry = judged.replacedDisplays[at];
    if (entry.item != nullptr) continue;
    if (auto item = displayItems.at(judgedLine(at))) {
      const document::NodeID id = item->id();
      entry = {.item = std::move(item), .id = id};
    } else {
      judged.displaysUnheld = true;
    }
  }
  judged.placedAtRevision = document.revision();
  const uint64_t statesGeneration =
      judgedFindLines_ && judgedFindLines_->placed.lineStates == find.lineStates
          ? judgedFindLines_->placed.statesGeneration
          : ++findStatesGenerations_;
  judged.placed = {
      .lineStates = std::move(find.lineStates),
      .statesGeneration = statesGeneration,
      .displayContentByLine = shareDisplayContent(std::move(find.displayContentByLine))};
  judgedFindLines_ = std::move(judged);
  findLineChanges_ = FindLineChanges(document.revision());
  changedSincePlacing_ = FindLineChanges(document.revision());
}

void EditorViewModel::projectSettledFindLines() {
  kf::assertMain();
  const auto host = bridgeHost.get().lock();
  if (!unsettledFindLines_ || !host || !judgedFindLines_ || judgedFindLines_->host != host.get()) {
    unsettledFindLines_.reset();
    return;
  }
  UnsettledFindLines& unsettled = *unsettledFindLines_;
  // Judged on the tree the engine goes on editing, and only while it holds no edit the last
  // delivery did not see: an edit since is resynced and delivered, which waits again (and a
  // pass under way on the tree is begun afresh).
  const auto* live = syncEngine().lastDoc(unsettled.path);
  if (live == nullptr || *live != unsettled.document ||
      unsettled.document->lastAppliedSequence() != unsettled.appliedSequence) {
    unsettledFindLines_.reset();
    return;
  }
  findLinesAwaitPaint_ = false;
  const document::DocumentNode& document = *unsettled.document;
  EditorPageServices& services = host->services();
  std::optional<FindLineStateProjector::Projection> projection = std::move(unsettled.judged);
  if (!projection) {
    const FindLinePassPart part = std::exchange(unsettled.passUnderWay, true)
                                      ? FindLinePassPart::rest
                                      : FindLinePassPart::start;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(findLinePartBudget));
    projection = services.projectFindLinesPart(
        document, unsettled.footnotePairs, unsettled.clauseAsPayloadLines,
        unsettled.bareFindPrefixLines, part, deadline, &findLineChanges_);
    // The last of several parts has used its turn: the page is handed the pass on the next.
    if (projection && part == FindLinePassPart::rest) {
      unsettled.judged = std::move(projection);
      projection.reset();
    }
    if (!projection) {
      scheduleFindLinePass(findLinePartGap);
      return;
    }
  }
  const UnsettledFindLines settled = std::move(unsettled);
  unsettledFindLines_.reset();
  rememberFindLines(document, std::move(*projection), host.get());
  const JudgedFindLines::Placed& find = judgedFindLines_->placed;
  deliverActionLines(host, find.lineStates, find.statesGeneration, settled.actionLineStates,
                     settled.clauseAsPayloadLines);
  services.updateAutocomplete(settled.document, find.displayContentByLine,
                              settled.clauseAsPayloadLines);
  fuzzyTargetDisplayContentByLine.set(find.displayContentByLine);
}

}  // namespace kestrow::editor
