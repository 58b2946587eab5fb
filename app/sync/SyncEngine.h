#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/sync/SyncResult.h"
#include "core/document/EditClassifier.h"
#include "core/document/EditEvent.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/ProcessedItem.h"
#include "core/resolution/incremental/IncrementalSegment.h"
#include "core/resolution/tree/ResolveHandoff.h"
#include "core/resolution/values/ResolverOutput.h"
#include "platform/base/SharedText.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class PerfRecorder;
}  // namespace kf

namespace kestrow::resolution {
class NoteLinkResolving;
struct IncrementalResolveState;
namespace NoteLinkResolutionPass {
struct Outcome;
}
}  // namespace kestrow::resolution

namespace kestrow::sync {

class ChunkedNoteFolds;
class ParsedNoteSource;
class SyncFootnoteCoordinator;
struct ParsedNote;

// Turns the text of a note into a SyncResult: the live document, its directive resolution and
// the projection that the editor services, the rendered note and the note model read. Beside
// the result it keeps, per note and bounded (64 notes, 256 for the result digests), what the next
// run needs: the live document edits are applied to in place, the text it was synced for, the
// edits since the last resolve and the last resolution and projection. A prefix mapping is
// fixed for an engine's life. Main thread only; nothing here is locked. The stored state and the
// types only the engine's own steps read are in SyncEngineState.h.
class SyncEngine {
 public:
  using ResolverOutput = resolution::ResolverOutput<document::NodeID>;
  using ItemList = std::vector<document::ItemPtr>;
  // Asked each time the engine wants the cache or the link resolver; null means none.
  using ParsedNoteSourceProvider = std::function<ParsedNoteSource*()>;
  using NoteLinkResolverProvider = std::function<resolution::NoteLinkResolving*()>;
  using NodeIDSet = std::unordered_set<document::NodeID>;
  using Segment = resolution::ResolutionCore::IncrementalSegment;

  static constexpr int64_t noteCapacity = 64;
  static constexpr int64_t hashCapacity = 256;

  // Off-main resolves go through `handoff` (borrowed: it must outlive the engine and every
  // resolve it was given).
  SyncEngine(markup::PrefixMapping prefixMapping, ParsedNoteSourceProvider parsedNoteCacheProvider,
             NoteLinkResolverProvider noteLinkResolverProvider,
             resolution::ResolveHandoff& handoff = resolution::ResolveHandoff::standard());
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;
  // Out of line: the stored state is dozens of bounded maps, whose destructors every source that
  // holds an engine would otherwise compile again.
  ~SyncEngine();

  // Applies one editor edit to the note's live document in place and returns everything touched
  // since the note's last resolve gate, this edit included. A note without a live document is
  // left alone and answers the empty categories.
  document::TouchedCategories noteEdit(const kf::Text& path, const document::EditEvent& event);

  // Brings `text` into the note's live document (by the editor's sequence, by the text, from the
  // parsed-note cache or by a full parse and build) and resolves and projects it.
  SyncResult syncSynchronous(const kf::Text& path, kf::TextView text,
                             const markup::ItemTypeSet& disabledPrefixes, markup::ParseFlags flags,
                             std::optional<uint64_t> sequence,
                             kf::PerfRecorder* recorder = nullptr);
  // The same, keeping `text` as the note's synced text by sharing its buffer instead of a copy.
  // A template so that a `kf::Text` or a literal still picks the overload above.
  template <std::same_as<kf::SharedText> Shared>
  SyncResult syncSynchronous(const kf::Text& path, const Shared& text,
                             const markup::ItemTypeSet& disabledPrefixes, markup::ParseFlags flags,
                             std::optional<uint64_t> sequence,
                             kf::PerfRecorder* recorder = nullptr) {
    return syncText(path, text.text(), &text, disabledPrefixes, flags, sequence, recorder);
  }

  // The run after a burst of typing: like syncSynchronous, but the resolve runs off the main
  // thread and is answered only while the note has not changed meanwhile (else the previous
  // result comes back with nodesChanged false); a resolution the parsed-note cache already holds
  // is adopted, and a note's first sync may wait for the cache's parse. `text` is kept as the
  // note's synced text by sharing its buffer. Main thread; the task must not outlive the engine.
  kf::Task<SyncResult> sync(kf::Text path, kf::SharedText text,
                            markup::ItemTypeSet disabledPrefixes, markup::ParseFlags flags,
                            std::optional<uint64_t> sequence, bool firstSync,
                            kf::PerfRecorder* recorder = nullptr);

  // The gate and an off-main resolve of `document`, projected on the main thread when still
  // current. The resolve is lent the stored state and gives back the state it made when its
  // result is not applied; a resolve of the same note still in flight is first recalled (its
  // result is then not applied) and waited for.
  // `processedItems`, when given, are the parse's rows of `document` (shared, not copied: a row
  // list the parsed-note cache holds is adopted as it is when it already reads as the tree).
  kf::Task<SyncResult> resolveAsync(std::shared_ptr<document::DocumentNode> document,
                                    kf::SharedList<markup::ProcessedItem> processedItems,
                                    bool inlineFormattingDisabled, bool completionDeletesTask,
                                    kf::Text path, kf::PerfRecorder* recorder = nullptr);

  // Drops the note's stored state when a run that was not applied gave it back: it is then
  // ahead of the stored output and of the tree, which only the asynchronous path deals with.
  void dropStateAheadOfTree(const kf::Text& path);

  // Puts the categories of a discarded run back, for the next gate.
  void requeueTouched(const document::TouchedCategories& touched, const kf::Text& path);

  // The generation of the vault's note list at which the editor last applied a result of the
  // note; the note-link pass is skipped while it stays the resolver's generation.
  void recordNoteLinkGeneration(const kf::Text& path, int64_t generation);

  // Resolves `document` (which becomes the note's resolved document) and projects it.
  // `processedItems` are the parser's items when the caller parsed the whole note, else empty.
  SyncResult resolve(const std::shared_ptr<document::DocumentNode>& document,
                     std::vector<markup::ProcessedItem> processedItems,
                     bool inlineFormattingDisabled, bool completionDeletesTask,
                     const kf::Text& path, kf::PerfRecorder* recorder = nullptr);

  // Consumes the note's touched record and pending edit, cancels its off-main resolve and
  // advances its epoch; tells whether the stored resolution may be reused unchanged (item by
  // item, over the inputs resolution reads) or resolved incrementally from the stored seed.
  ResolveGate computeResolveGate(const document::DocumentNode& document, const kf::Text& path,
                                 bool inlineFormattingDisabled, bool completionDeletesTask);

  // How a gate hands on the stored fingerprint with the touched items' subhashes patched in.
  enum class PatchedFingerprint {
    // A patched copy of the whole list (`ResolveGate::f1PatchedSubhashes`): for a caller that
    // may let other syncs store fingerprints before it records its own.
    copied,
    // Only the patches (`ResolveGate::f1SubhashPatches`), written into the stored list when the
    // projection records it, where no other fingerprint was stored since the gate (else the
    // projection hashes the note afresh).
    patchesOnly,
  };
  ResolveGate computeResolveGate(const document::DocumentNode& document, const kf::Text& path,
                                 bool inlineFormattingDisabled, bool completionDeletesTask,
                                 PatchedFingerprint form);

  // What the projection step is given besides the document and the path.
  // Defined in SyncEngineState.h, for the engine's own sources and its tests.
  struct ProjectInput;

  // Records the resolve, resolves note links, projects the items, pairs footnotes, computes the
  // digests and assembles the result.
  SyncResult project(const std::shared_ptr<document::DocumentNode>& document, const kf::Text& path,
                     ProjectInput input);

  // One projected item per flattened item: the item itself, or a copy carrying its section
  // override or matched write-to. A copy whose render subhash equals that of the pool's item of
  // the same id is replaced by the pool's item, so unchanged rows keep their objects.
  static ItemList projectNodes(const document::DocumentNode& document, const ResolverOutput& output,
                               const ItemList* pool);
  // The projected row of one item: the item, or its copy with the override (`pooled`, the row of
  // the same id a previous projection made, when that renders the same).
  static document::ItemPtr projectItem(const document::ItemPtr& item, const ResolverOutput& output,
                                       const document::ItemPtr& pooled);

  // `processedItems` with the removal and completion lines the document's items carry.
  static std::vector<markup::ProcessedItem> stampResolutionState(
      std::vector<markup::ProcessedItem> processedItems, const document::DocumentNode& document);
  // The parse's rows of `document` made the tree's: stamped with its items' resolution lines,
  // and a row holding the text of the item on its line sharing that item's. A loader that does
  // this before it hands out a parsed note lets the engine adopt the rows without a copy.
  static std::vector<markup::ProcessedItem> rowsOfTree(
      std::vector<markup::ProcessedItem> processedItems, const document::DocumentNode& document);
  // Whether `rowsOfTree` leaves `processedItems` as they are.
  static bool readAsTree(const std::vector<markup::ProcessedItem>& processedItems,
                         const document::DocumentNode& document);
  static markup::ProcessedItem processedItem(const document::ItemNode& item,
                                             const document::DocumentNode& document);
  // One processed item per flattened item, block fields from the enclosing block.
  static std::vector<markup::ProcessedItem> deriveProcessedItems(
      const document::DocumentNode& document);

  // A result from stored state only, writing nothing.
  SyncResult cachedSyncResult(const std::shared_ptr<document::DocumentNode>& document,
                              const kf::Text& path, document::TouchedCategories touched) const;

  // The lines a projected row's subhashes read (its own and its section heading's,
  // `noHeading` when it has none), one per row of the stored digests. A splice moves them with
  // the rows, so that it can place a moved row and find a row by its line without reading the
  // row's item, which a long note keeps all over the heap. Held in 32 bits, half the room of
  // a line's own type: places are kept only for notes whose lines all fit (see `placesFit`).
  struct RowPlace {
    static constexpr int32_t noHeading = std::numeric_limits<int32_t>::min();
    int32_t line = 0;
    int32_t headingLine = noHeading;

    bool operator==(const RowPlace&) const = default;
  };
  static RowPlace placeOf(const document::ItemNode& row);
  // Whether every line the rows `projected` (in line order) can name fits a place: their items'
  // lines and the heading lines they name, each an item's line, are at most the last row's.
  static bool placesFit(const ItemList& projected);
  // The window rules of the per-item digests: what of `prior` an edit may have changed.
  struct SubhashWindow {
    bool resolutionReused = false;
    bool incrementalResolve = false;
    std::optional<Segment> segment;
    const std::set<int64_t>* touchedLines = nullptr;
    const NodeIDSet* applyScope = nullptr;
    // After an incremental resolve whose changed rows are known: exactly those are re-hashed.
    const std::vector<std::size_t>* rows = nullptr;
    // The places the rows of `prior` were hashed in, when known. A row's place words are relative
    // to the row before it: the row after a re-hashed row is re-hashed too unless the re-hashed
    // row is still in its place.
    const std::vector<RowPlace>* places = nullptr;
  };
  // The items beginning strictly between the two lines, as a half-open index range.
  static std::pair<std::size_t, std::size_t> segmentNodeRange(int64_t lowerBarrier,
                                                              int64_t upperRule,
                                                              const ItemList& items);
  // Content and render subhashes of `items`: `prior` re-hashed where the window says (and the
  // rows after those whose place changed), else recomputed in full. `prior` itself is never
  // changed.
  static std::vector<uint64_t> updateNodeSubhashes(const std::vector<uint64_t>* prior,
                                                   const ItemList& items,
                                                   const SubhashWindow& window);
  static std::vector<uint64_t> updateRenderSubhashes(const std::vector<uint64_t>* prior,
                                                     const ItemList& items,
                                                     const SubhashWindow& window);

  // The items whose projection can differ between two outputs: their status, section override
  // or write-to resolution was added, dropped or changed. An output carries the statuses and
  // section overrides of the state it came with, so this is that state's change set too.
  static NodeIDSet changedResolutionIDs(const ResolverOutput& before, const ResolverOutput& after);
  // The same set when the statuses can only have changed for the items in `wrote` (what an
  // incremental resolve names as written): those statuses and the overrides are compared.
  static NodeIDSet changedResolutionIDs(const ResolverOutput& before, const ResolverOutput& after,
                                        const NodeIDSet& wrote);
  // The same set as the first, less the items whose status changed only in the directive lines
  // it names (its flags as they were): a projected row and its subhashes read no status line, so
  // those items go to `linesOnly` instead, for their processed items to take the new lines.
  static NodeIDSet changedResolutionIDs(const ResolverOutput& before, const ResolverOutput& after,
                                        std::vector<document::NodeID>& linesOnly);

  // How often each path ran, for tests and benchmarks that must see the fast paths fire.
  struct PathCounters {
    int64_t resolveReused = 0;
    int64_t resolveIncremental = 0;
    // Of those, the runs the gate sent on although the note was not eligible.
    int64_t resolveConstrained = 0;
    int64_t resolveFull = 0;
    int64_t offMainStarted = 0;
    int64_t offMainDiscarded = 0;
    // Of those, the runs that gave their state back for the next run to resolve from.
    int64_t stateGivenBack = 0;
    // Runs that found such a state with no edit since and took its result as it was.
    int64_t aheadAdopted = 0;
    // Runs that resolved the edits since such a state from it and re-hashed only the rows
    // those edits and the changed resolutions reach, instead of every row.
    int64_t aheadWindowed = 0;
    // Runs from such a state that wrote to the tree only the items the two runs wrote, instead
    // of every item.
    int64_t aheadTreeWrittenAcross = 0;
    int64_t coldAdopted = 0;
    // Of those, the adoptions that took over the state the cached note's resolve left.
    int64_t coldAdoptedWithState = 0;
    int64_t tailReused = 0;
    int64_t projectionSpliced = 0;
    // Incremental resolves whose projection, processed items, digests and footnote check
    // touched only the rows it could have changed.
    int64_t incrementalRowsSpliced = 0;
    int64_t noteLinkSkipped = 0;
    // Note-link passes that walked only the nodes above a windowed edit's tail.
    int64_t noteLinkHeadOnly = 0;
    int64_t processedSpliced = 0;
    // Of those, the splices after an incremental resolve that named the items it wrote.
    int64_t processedSplicedFromWrites = 0;
    int64_t digestsWindowed = 0;
    // Syncs after a line-count change whose projection, processed items, digests and footnote
    // pairs were spliced around the edited lines from the stored ones.
    int64_t lineSpliced = 0;
    // Of those, the ones whose resolution fingerprint, and the ones whose content and render
    // subhashes, were moved with the rows instead of hashed afresh below the edit.
    int64_t fingerprintMoved = 0;
    int64_t digestsMoved = 0;
    // Syncs that stored the fingerprint their gate patched for the touched lines (no line moved),
    // instead of hashing the note afresh.
    int64_t fingerprintPatched = 0;
    // Of those, the ones where a heading among the edited lines came, went or changed, and the
    // rows of its section below them were hashed afresh.
    int64_t sectionsRetitled = 0;
    // Of those, the ones that placed the moved rows from the stored rows' places, reading none
    // of their items.
    int64_t placesMoved = 0;
    // Rows whose item's status only named moved directive lines, so that a splice gave their
    // processed items the new lines instead of making the rows afresh (summed over syncs).
    int64_t rowsRestamped = 0;
    // Rows made afresh by a splice whose copy carrying an override only took a new place, so
    // that their subhashes were the stored ones with the place words exchanged (summed).
    int64_t copiesMoved = 0;
    // Copies carrying an override below a splice's edit that moved with their items, kept as
    // they are instead of made afresh (summed).
    int64_t copiesFollowed = 0;
    // Of the line splices, those whose walks over the document started at the node above the
    // edited lines rather than at the note's first node.
    int64_t walksFromEdit = 0;
    // Of the line splices, those that took the blocks below the edit from the ones the splice
    // before found, moved, instead of walking the nodes there.
    int64_t blocksCarried = 0;
    // Line-count changes resolved from the stored state moved with the lines, and of those the
    // ones that resolved only the segment around the edit.
    int64_t resolveLineCount = 0;
    int64_t lineCountSegment = 0;
    // Of those, the ones the segment around the edit could not answer, whose whole note was
    // resolved off the main thread instead.
    int64_t lineCountOffMain = 0;
    // Of the line-count resolves, those from a state a run that was not applied gave back (the
    // note took an edit while the run was off the main thread).
    int64_t lineCountFromAhead = 0;
    // Syncs whose text was kept as the editor's edits on the last one rather than copied.
    int64_t rawTextFollowed = 0;
    // Syncs after such edits whose text was the caller's shared buffer, kept without a copy and
    // without counting its lines.
    int64_t rawTextShared = 0;
  };
  [[nodiscard]] const PathCounters& pathCounters() const { return counters_; }
  [[nodiscard]] int64_t incrementalResolveFired() const { return incrementalResolveFired_; }
  [[nodiscard]] int64_t convergenceResolveFired() const { return convergenceResolveFired_; }

  // The items of `document` in document order as shared objects (inner items of blocks in place
  // of their block).
  static ItemList flattenedItems(const document::DocumentNode& document);

  // Read access to the per-note state, for the asynchronous path and for tests.
  [[nodiscard]] const markup::PrefixMapping& prefixMapping() const { return prefixMapping_; }
  [[nodiscard]] const std::shared_ptr<document::DocumentNode>* lastDoc(const kf::Text& path) const;
  [[nodiscard]] const kf::Text* lastDocRawText(const kf::Text& path) const;
  [[nodiscard]] const int64_t* lastSyncHash(const kf::Text& path) const;
  [[nodiscard]] std::optional<PendingEdit> pendingEdit(const kf::Text& path) const;
  [[nodiscard]] std::optional<document::TouchedCategories> touchedSinceLastTick(
      const kf::Text& path) const;
  [[nodiscard]] uint64_t resolveEpoch(const kf::Text& path) const;
  [[nodiscard]] const SyncFootnoteCoordinator& footnotes() const;
  [[nodiscard]] const std::vector<uint64_t>* perNodeSubhash(const kf::Text& path) const;
  [[nodiscard]] const std::vector<uint64_t>* perNodeRenderSubhash(const kf::Text& path) const;
  [[nodiscard]] const std::vector<uint64_t>* perNodeResolutionSubhash(const kf::Text& path) const;
  [[nodiscard]] const ItemList* lastProjectedNodes(const kf::Text& path) const;
  [[nodiscard]] bool hasInflightResolve(const kf::Text& path) const;

 private:
  struct LineSplice;
  // Takes `held` over when nothing else holds it, to free it after the rows this sync makes are
  // shown rather than before (see `State::retired_`).
  void retireAfterRows(std::shared_ptr<const void> held);
  // Takes the input's resolve state over.
  void recordResolve(const std::shared_ptr<document::DocumentNode>& document, const kf::Text& path,
                     ProjectInput& input);
  // The resolution fingerprint of the resolved document: the gate's patched one, the stored one
  // moved with `splice`, or a fresh one.
  void recordFingerprint(const document::DocumentNode& document, const kf::Text& path,
                         ProjectInput& input, const LineSplice* splice);
  struct LinkPhase;
  LinkPhase resolveNoteLinks(document::DocumentNode& document, const kf::Text& path,
                             const ProjectInput& input);
  // The note-link pass over the whole tree, or over the head of a windowed edit of the tree the
  // last pass left; `headOnly` tells which.
  resolution::NoteLinkResolutionPass::Outcome noteLinkPass(document::DocumentNode& document,
                                                           const kf::Text& path,
                                                           resolution::NoteLinkResolving& resolver,
                                                           bool& headOnly);
  struct ChangedRow;
  // The stored rows spliced around `edit`; none when a row of the edited lines (before or after
  // the edit) could reach other rows (a directive, heading, rule, footnote) or the rows do not
  // line up with the document.
  static std::optional<LineSplice> lineSplice(const document::DocumentNode& document,
                                              const ItemList& stored,
                                              const PendingEdit::LineEdit& edit);
  // Names the rows of `projected` below the new ones up to the next section (those of the
  // section a heading among the edited lines came, went or changed for) the splice's `retitled`
  // rows, each copy among them made afresh from its item; false when a row does not line up with
  // the document.
  static bool retitleMovedRows(const document::DocumentNode& document, ItemList& projected,
                               LineSplice& splice, const ResolverOutput& output);
  struct BlockRows;
  // Fills `movedAfresh` and `movedGroups` of `splice` for the spliced rows `projected`, and
  // makes `blocks` (the blocks of the tree the stored rows were made from, or none) those of
  // `document` from the splice's walk node on.
  static void placeMovedRows(const document::DocumentNode& document, const ItemList& projected,
                             LineSplice& splice, BlockRows& blocks);
  // The node from which on `blocks` stand for the nodes of `document`: the tree's record of its
  // last windowed edit, made from the tree `blocks` were taken from and moving lines by `delta`,
  // vouches for the nodes from it on, which `blocks` cover, and a walk from `walkFrom` reaches
  // it. The nodes' count where they stand for none.
  static std::size_t knownBlocksFrom(const document::DocumentNode& document, int64_t delta,
                                     const BlockRows& blocks, std::size_t walkFrom);
  // Makes `stored` (in place, or the recycled version or copy a result still holding it calls
  // for) the projection of `splice`, the rows whose resolution or overrides changed between the
  // outputs made afresh. Null when a changed row cannot be placed: the caller then projects in
  // full (and forgets the recycled version).
  std::shared_ptr<ItemList> spliceLines(const kf::Text& path,
                                        const document::DocumentNode& document,
                                        const std::shared_ptr<ItemList>& stored,
                                        bool storedExclusive, LineSplice& splice,
                                        const ResolverOutput& before, const ResolverOutput& after,
                                        const std::vector<RowPlace>* priorPlaces);
  struct Digests;
  Digests recordDigests(const kf::Text& path, const ItemList& projected, const ProjectInput& input,
                        const LinkPhase& links, const std::vector<ChangedRow>* changedRows,
                        const LineSplice* splice);
  struct RowDigests;
  // The rows whose subhashes it changes are told to `folds` when given (made for the stored
  // rows): the window as spliced, then each row outside it whose subhash it wrote another value.
  static RowDigests splicedDigests(const ItemList& projected, const LineSplice& splice,
                                   RowDigests stored, ChunkedNoteFolds* folds = nullptr);
  kf::SharedList<markup::ProcessedItem> processedItemsPhase(
      const kf::Text& path, const document::DocumentNode& document, const ItemList& projected,
      ProjectInput& input, const std::vector<ChangedRow>* changedRows, const LineSplice* splice);
  // For each of the splice's moved groups, whether the rows of `spliced` (the list the processed
  // items' recycler just handed out for `path`) already hold its block's group text: they are a
  // run of the version kept back, which they were brought level from, and the text the run's
  // rows still hold is the block's.
  [[nodiscard]] std::vector<bool> movedGroupsHeld(const kf::Text& path,
                                                  const std::vector<markup::ProcessedItem>& spliced,
                                                  const LineSplice& splice) const;
  // Notes the moved groups of `splice` as the runs of `spliced`, the new stored list made from
  // `stored`, less those holding a row in `rewritten` (rows written otherwise since, ascending).
  void recordWrittenGroups(const kf::Text& path, const void* spliced, const void* stored,
                           const LineSplice& splice, const std::vector<std::size_t>& rewritten);
  // After an incremental resolve of a single in-place edit, the rows it can have changed, by index
  // (ascending, once each): the touched lines, the items whose resolution changed and the items
  // the resolve wrote (or its segment's). None when that is not known, no longer lines up with
  // `stored`, or a touched line turned into a heading or out of one: then every row is made
  // afresh. A heading edited in place adds the rows of its section.
  static std::optional<std::vector<ChangedRow>> incrementalRows(
      const document::DocumentNode& document, const ItemList& stored, const ProjectInput& input);
  // The stored projection with the rows of the touched lines made afresh, for a reused
  // resolution with overrides; null when a touched line holds no item of the stored rows.
  // `stored` is patched in place only when `storedExclusive` (no result holds it), else its
  // next version comes from the projection's recycler.
  std::shared_ptr<ItemList> spliceProjection(const kf::Text& path,
                                             const document::DocumentNode& document,
                                             const ResolverOutput& output,
                                             const std::shared_ptr<ItemList>& stored,
                                             bool storedExclusive,
                                             const std::set<int64_t>& touchedLines);
  struct StateLoan;
  struct LoanEnd;
  struct AheadState;
  // Waits until no run of the note holds its stored state, recalling each that does.
  kf::Task<void> recallLentState(kf::Text path);
  void endLoan(const kf::Text& path, const std::shared_ptr<StateLoan>& loan);
  // The stored state when it is ahead of the tree, else null.
  [[nodiscard]] std::shared_ptr<resolution::IncrementalResolveState> stateAheadOfTree(
      const kf::Text& path) const;
  // The stored output when the stored rows were projected from it for `document` and line up
  // with its items across the edits `gate` saw, else null: the output a resolve from a state
  // ahead of the tree is compared with to find the rows it can have changed.
  [[nodiscard]] std::shared_ptr<const ResolverOutput> outputOfStoredRows(
      const document::DocumentNode& document, const kf::Text& path, const ResolveGate& gate) const;

  // Makes `document` the note's live document from a parsed note of the cache.
  std::shared_ptr<document::DocumentNode> adoptCachedDocument(const kf::Text& path,
                                                              const kf::SharedText& text,
                                                              const ParsedNote& note,
                                                              std::optional<uint64_t> sequence);
  // Projects `output`, the cached note's resolution of `document`, as the note's resolve, with
  // the state that resolve left when the note still had it to hand over (see
  // `ParsedNote::resolveState`): the note's next edit then resolves from it.
  kf::Task<SyncResult> coldAdopt(std::shared_ptr<document::DocumentNode> document,
                                 ResolverOutput output,
                                 std::shared_ptr<resolution::IncrementalResolveState> state,
                                 kf::SharedList<markup::ProcessedItem> processedItems,
                                 ResolveConfigKey config, kf::Text path,
                                 kf::PerfRecorder* recorder);

  class RawText;
  // syncSynchronous's work; the synced text is kept as `shared` when one is given (it reads
  // `text`), else as a copy of `text`.
  SyncResult syncText(const kf::Text& path, kf::TextView text, const kf::SharedText* shared,
                      const markup::ItemTypeSet& disabledPrefixes, markup::ParseFlags flags,
                      std::optional<uint64_t> sequence, kf::PerfRecorder* recorder);
  void rememberRawText(const kf::Text& path, kf::TextView text);
  void rememberRawText(const kf::Text& path, const kf::SharedText& text);
  // Assigns `text` (a view or a shared buffer) to the path's stored record, made when missing.
  template <class Text>
  void assignRawText(const kf::Text& path, const Text& text);
  // The text of a sync whose tree the editor's edits brought up to date: the followed edits are
  // committed (or `text`'s buffer taken in their place), or else `text` is copied (shared).
  void rememberEditedText(const kf::Text& path, kf::TextView text);
  void rememberEditedText(const kf::Text& path, const kf::SharedText& text);
  struct WrittenGroups;
  struct DirectiveCensus;
  // Brings the note's census up to `document` after the gate's touched lines (or takes a new one
  // from the whole document), and returns it.
  const DirectiveCensus& directiveCensus(const std::shared_ptr<const document::DocumentNode>& live,
                                         const kf::Text& path,
                                         const document::TouchedCategories& touched);
  struct InflightResolve;
  struct TreeEdits;
  // Follows the edits since the gate as one record of the tree: from the second of them on the
  // tree is told the record of them all (the tree itself records only the last windowed edit),
  // so that readers that kept something from before the first can still move it with the lines.
  // `touched` is what the tree reported of the edit, which it took as a window of lines
  // (`windowed`), in place on one item (`contentOnly`) or neither.
  void followTreeEdits(const kf::Text& path, document::DocumentNode& document,
                       uint64_t revisionBefore, const document::EditEvent& event, bool windowed,
                       bool contentOnly, const document::TouchedCategories& touched,
                       bool firstSinceGate);

  // The per-note stored state (SyncEngineState.h): behind a pointer so that a source holding an
  // engine compiles neither its bounded maps nor the resolver's state types.
  struct State;
  std::unique_ptr<State> state_;
  markup::PrefixMapping prefixMapping_;
  int64_t incrementalResolveFired_ = 0;
  int64_t convergenceResolveFired_ = 0;
  ParsedNoteSourceProvider parsedNoteCacheProvider_;
  NoteLinkResolverProvider noteLinkResolverProvider_;
  resolution::ResolveHandoff& handoff_;
  PathCounters counters_;
};

}  // namespace kestrow::sync
