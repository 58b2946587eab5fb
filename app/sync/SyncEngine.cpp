/*
 * Keeps per-path sync state for notes and turns each new text or edit into a resolved, projected
 * result. Edits go straight into the live tree through noteEdit, which also records what they
 * touched. A later sync finds a tree for its text: the live one, a copy of a cached one, or a
 * newly parsed one. The resolve gate then consumes the recorded edits and picks the cheapest
 * resolve that still holds: reuse, incremental, line-count or full. The routes share the maps in
 * state_, keyed by path, so the order in which entries are read, removed and stored matters.
 */
#include "app/sync/SyncEngine.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <variant>

#include "app/sync/ItemSearch.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngineState.h"
#include "app/sync/SyncProjectionInternal.h"
#include "core/document/ASTMutator.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "core/resolution/tree/ResolverProbes.h"
#include "platform/base/Lines.h"
#include "platform/base/MainThread.h"
#include "platform/base/PerfRecorder.h"
#include "platform/base/VectorRoom.h"

namespace kestrow::sync {

namespace {

// Adds every id whose entry was added, dropped or changed between the two maps. Shards the maps
// share hold equal entries and are not read.
template <class Map>
void addChangedKeys(const Map& before, const Map& after, SyncEngine::NodeIDSet& changed) {
  projection::forEachChangedStatus(before, after,
                                   [&](document::NodeID id, auto, auto) { changed.insert(id); });
}

}  // namespace

// Compares the two outputs in full, without any hint of where they differ. An id that changed in
// its status and in an override is still reported once, because the result is a set.
SyncEngine::NodeIDSet SyncEngine::changedResolutionIDs(const ResolverOutput& before,
                                                       const ResolverOutput& after) {
  NodeIDSet changed;
  projection::forEachChangedStatus(before.statuses, after.statuses,
                                   [&](document::NodeID id, const resolution::NodeStatus*,
                                       const resolution::NodeStatus*) { changed.insert(id); });
  addChangedKeys(before.sectionOverrides, after.sectionOverrides, changed);
  addChangedKeys(before.writeToResolutions, after.writeToResolutions, changed);
  return changed;
}

// Splits the differences in two: ids with a real change or moved override lines are returned,
// while ids whose status differs in its lines alone are appended to linesOnly. That vector is not
// cleared here, so entries the caller left in it stay.
SyncEngine::NodeIDSet SyncEngine::changedResolutionIDs(const ResolverOutput& before,
                                                       const ResolverOutput& after,
                                                       std::vector<document::NodeID>& linesOnly) {
  NodeIDSet changed;
  projection::forEachResolutionChange(
      before, after,
      [&](document::NodeID id, projection::ResolutionChange change, const resolution::NodeStatus*) {
        if (change == projection::ResolutionChange::changed ||
            change == projection::ResolutionChange::overrideLines) {
          changed.insert(id);
        } else if (change == projection::ResolutionChange::statusLines) {
          linesOnly.push_back(id);
        }
      });
  return changed;
}

// Looks up statuses just for the ids in wrote, so the cost follows the size of the edit and not of
// the note. It relies on wrote holding each id whose status differs; one left out would go
// unreported. In builds with assertions, resolve checks this against the full comparison.
SyncEngine::NodeIDSet SyncEngine::changedResolutionIDs(const ResolverOutput& before,
                                                       const ResolverOutput& after,
                                                       const NodeIDSet& wrote) {
  NodeIDSet changed;
  // A status the resolve changed is one it wrote into the tree: only those can differ.
  for (const document::NodeID id : wrote) {
    const auto old = before.statuses.find(id);
    const auto now = after.statuses.find(id);
    const bool hadOld = old != before.statuses.end();
    const bool hasNow = now != after.statuses.end();
    // Counts as changed when the status exists on one side alone, or on both with different
    // values. The order of the tests matters: the iterators are dereferenced only once both are
    // known to be valid.
    if (hadOld != hasNow || (hadOld && !(old->second == now->second))) changed.insert(id);
  }
  // Overrides are few (one per moved or written item): compared in the shards the outputs do
  // not share.
  addChangedKeys(before.sectionOverrides, after.sectionOverrides, changed);
  addChangedKeys(before.writeToResolutions, after.writeToResolutions, changed);
  return changed;
}

// Members are initialised in declaration order, so state_ has to be declared ahead of
// prefixMapping_: State reads the parameter that the next initialiser moves from. The handoff is
// kept by reference and must outlive the engine if it is to be used throughout.
SyncEngine::SyncEngine(markup::PrefixMapping prefixMapping,
                       ParsedNoteSourceProvider parsedNoteCacheProvider,
                       NoteLinkResolverProvider noteLinkResolverProvider,
                       resolution::ResolveHandoff& handoff)
    : state_(std::make_unique<State>(prefixMapping)),
      prefixMapping_(std::move(prefixMapping)),
      parsedNoteCacheProvider_(std::move(parsedNoteCacheProvider)),
      noteLinkResolverProvider_(std::move(noteLinkResolverProvider)),
      handoff_(handoff) {}

// Defined here because the owning pointer needs State to be a complete type where it is destroyed.
SyncEngine::~SyncEngine() = default;

// Makes two parsers from the same mapping: one reads whole texts in syncText, the other belongs to
// the builder, which serves both full builds and the in-place edits of noteEdit.
SyncEngine::State::State(const markup::PrefixMapping& prefixMapping)
    : parser_(markup::MarkupParser::create(prefixMapping)),
      builder_(markup::MarkupParser::create(prefixMapping)) {}

const std::shared_ptr<document::DocumentNode>* SyncEngine::lastDoc(const kf::Text& path) const {
  return state_->lastDoc_.peek(path);
}

// Looks like a plain read but may do work: synced() replays edits that were committed without
// being written into the text. The pointer refers into the stored RawText, so the next assigned or
// adopted text for the path changes what it points at.
const kf::Text* SyncEngine::lastDocRawText(const kf::Text& path) const {
  const auto* text = state_->lastDocRawText_.peek(path);
  return text != nullptr ? &(*text)->synced() : nullptr;
}

const int64_t* SyncEngine::lastSyncHash(const kf::Text& path) const {
  return state_->lastSyncHashes_.peek(path);
}

const SyncFootnoteCoordinator& SyncEngine::footnotes() const { return state_->footnotes_; }

const std::vector<uint64_t>* SyncEngine::perNodeSubhash(const kf::Text& path) const {
  return state_->perNodeSubhash_.peek(path);
}

const std::vector<uint64_t>* SyncEngine::perNodeRenderSubhash(const kf::Text& path) const {
  return state_->perNodeRenderSubhash_.peek(path);
}

// The values are indexed by the rows of lastProjectedNodes, not by id or line. computeResolveGate
// compares the sizes before it trusts an index.
const std::vector<uint64_t>* SyncEngine::perNodeResolutionSubhash(const kf::Text& path) const {
  return state_->perNodeResolutionSubhash_.peek(path);
}

// Null both when the path has no entry and when its entry holds no list, so callers have one case
// to test.
const SyncEngine::ItemList* SyncEngine::lastProjectedNodes(const kf::Text& path) const {
  const auto* projected = state_->lastProjectedNodes_.peek(path);
  return projected != nullptr ? projected->get() : nullptr;
}

// An entry found here is cancelled and removed by the next computeResolveGate for the path, which
// takes over the edits it had consumed.
bool SyncEngine::hasInflightResolve(const kf::Text& path) const {
  return state_->inflightResolve_.contains(path);
}

// Applies one editor edit to the live tree and records it for the next gate. Returns everything
// touched since the last gate, not just by this edit, and an empty set when the path has no tree
// yet.
document::TouchedCategories SyncEngine::noteEdit(const kf::Text& path,
                                                 const document::EditEvent& event) {
  kf::assertMain();
  const auto* live = state_->lastDoc_.peek(path);
  if (live == nullptr) return document::TouchedCategories::empty();
  // Must be read before apply, which edits the tree: followTreeEdits uses it to tell this edit's
  // record from an older one and to check that no edit was missed in between.
  const uint64_t revisionBefore = (*live)->revision();
  const document::ASTMutator::ApplyResult applied =
      document::ASTMutator::apply(**live, event, state_->builder_);
  // At most one of the two flags holds, as they are alternatives of one variant. When neither
  // does, the edit leaves no line window, is not structure-stable and ends the chain of tree
  // edits.
  const bool contentOnly =
      std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(applied.outcome.value);
  const bool windowed =
      std::holds_alternative<document::ASTMutator::Outcome::Windowed>(applied.outcome.value);

  if (const auto* raw = state_->lastDocRawText_.peek(path)) (*raw)->follow(event);
  // The last argument asks whether this is the first edit since the gate, which removes the
  // pending edit. It has to be evaluated before the pending edit is stored further down, or no
  // edit would ever count as the first.
  followTreeEdits(path, **live, revisionBefore, event, windowed, contentOnly, applied.touched,
                  !state_->pendingEdit_.contains(path));

  document::TouchedCategories accumulated;
  if (const auto* stored = state_->touchedSinceLastTick_.peek(path)) accumulated = *stored;
  accumulated.formUnion(applied.touched);
  state_->touchedSinceLastTick_.insert(accumulated, path);

  // The lines the edit replaced in the tree, when it took the edit in place.
  std::optional<PendingEdit::LineEdit> window;
  if (windowed || contentOnly) {
    window = PendingEdit::LineEdit{.fromLine = event.fromLine,
                                   .toLine = event.toLine,
                                   .insertedLines = std::ssize(event.newLines)};
  }
  if (const auto* pending = state_->pendingEdit_.peek(path)) {
    PendingEdit next{.editLine = pending->editLine,
                     .structureStable = pending->structureStable &&
                                        pending->editLine == event.fromLine && contentOnly};
    // A Return and the letter typed on the line it opened, or a quick run of Returns, before
    // one resync: the edits stay one window, so that the resync still takes the line-count
    // route. Edits in place alone keep to their own routes.
    const std::optional<PendingEdit::LineEdit> before = pending->window();
    if (!next.structureStable && window && before && (windowed || pending->lineEdit)) {
      next.lineEdit = PendingEdit::composed(*before, *window);
    }
    state_->pendingEdit_.insert(next, path);
  } else {
    // An edit in place leaves lineEdit empty even though a window is known for it, so a single
    // typed letter goes to the content routes and not to the line-count route.
    state_->pendingEdit_.insert(PendingEdit{.editLine = event.fromLine,
                                            .structureStable = contentOnly,
                                            .lineEdit = windowed ? window : std::nullopt},
                                path);
  }
  return accumulated;
}

// Keeps one record per path of how many nodes at the head and tail of the tree all edits since the
// gate left alone, and writes the combined record onto the document. An edit that cannot be
// described drops the record, and it stays dropped until the first edit after the next gate starts
// a new one.
void SyncEngine::followTreeEdits(const kf::Text& path, document::DocumentNode& document,
                                 uint64_t revisionBefore, const document::EditEvent& event,
                                 bool windowed, bool contentOnly,
                                 const document::TouchedCategories& touched, bool firstSinceGate) {
  const std::vector<document::Node>& children = document.children();
  // What the tree vouches for after this edit: a windowed edit's own record; for words edited
  // in place, the nodes after the edited one, unmoved. A heading's words reach the sections
  // below it, and an item whose kind changed reaches other rows: neither is followed.
  std::optional<TreeEdits> step;
  // The revision test rejects a record left by an earlier edit. The bound on firstChildBelow keeps
  // the unsigned subtraction for tailNodes from wrapping.
  if (const document::WindowedEditRecord* record = document.lastWindowedEdit();
      windowed && record != nullptr && record->revisionBefore == revisionBefore &&
      record->firstChildBelow <= children.size()) {
    // The tail is stored as a count from the end. With 10 children, firstChildBelow 6 and
    // firstChildReplaced 3, the tail is 4 nodes and the head 3.
    step = TreeEdits{.revisionBefore = revisionBefore,
                     .revisionAfter = record->revisionAfter,
                     .lineShift = record->lineShift,
                     .tailNodes = children.size() - record->firstChildBelow,
                     .headNodes = record->firstChildReplaced};
  } else if (contentOnly && !touched.lineStructureChanged &&
             !touched.types.contains(markup::ItemType::heading)) {
    // Both binary searches below depend on the children being ordered by start line.
    const auto startsAfter = [](int64_t line, const document::Node& node) {
      return line < node.startLine();
    };
    const auto below =
        std::upper_bound(children.begin(), children.end(), event.toLine, startsAfter);
    // The node holding the edit's first line is the last one starting on it or before.
    const auto edited =
        std::upper_bound(children.begin(), children.end(), event.fromLine, startsAfter);
    step = TreeEdits{.revisionBefore = revisionBefore,
                     .revisionAfter = document.revision(),
                     .tailNodes = static_cast<std::size_t>(children.end() - below),
                     .headNodes = edited == children.begin()
                                      ? 0
                                      : static_cast<std::size_t>(edited - children.begin()) - 1};
  }
  const auto* chain = state_->treeEdits_.peek(path);
  // Replaces whatever chain is left from before the gate instead of extending it. The document
  // needs no combined record yet, since one edit has nothing to be combined with.
  if (step && firstSinceGate) {
    state_->treeEdits_.insert(*step, path);
    return;
  }
  // A chain is extended only when it ends at the revision this edit started from. A gap means the
  // tree changed without being followed, so the head and tail counts could no longer be relied on.
  if (!step || chain == nullptr || chain->revisionAfter != revisionBefore) {
    state_->treeEdits_.removeValue(path);
    return;
  }
  TreeEdits edits = *chain;
  edits.lineShift += step->lineShift;
  // The nodes every edit left as they were: the shortest of their tails, and of their heads.
  edits.tailNodes = std::min(edits.tailNodes, step->tailNodes);
  // Tails of 4 and 2 leave 2, heads of 3 and 5 leave 3. Counting from the two ends keeps the
  // numbers comparable even though the edits may have changed how many children there are.
  edits.headNodes = std::min(edits.headNodes, step->headNodes);
  // The tail is at most this step's tail, so the subtraction cannot go below zero. The head is
  // capped at the start of the tail, so the replaced range never begins after it ends.
  document.recordWindowedEdit(edits.revisionBefore, edits.lineShift,
                              children.size() - edits.tailNodes,
                              std::min(edits.headNodes, children.size() - edits.tailNodes));
  // Read once the combined record is on the document, because this is the revision the next edit
  // must start from for the chain to go on.
  edits.revisionAfter = document.revision();
  state_->treeEdits_.insert(edits, path);
}

SyncResult SyncEngine::syncSynchronous(const kf::Text& path, kf::TextView text,
                                       const markup::ItemTypeSet& disabledPrefixes,
                                       markup::ParseFlags flags, std::optional<uint64_t> sequence,
                                       kf::PerfRecorder* recorder) {
  return syncText(path, text, nullptr, disabledPrefixes, flags, sequence, recorder);
}

// Tries the sources of a tree from cheapest to dearest: the live tree at the same sequence, the
// live tree with an unchanged text, a copy of the cached note, and last a parse and build.
// Whichever is used, the text is remembered before resolve runs.
SyncResult SyncEngine::syncText(const kf::Text& path, kf::TextView text,
                                const kf::SharedText* shared,
                                const markup::ItemTypeSet& disabledPrefixes,
                                markup::ParseFlags flags, std::optional<uint64_t> sequence,
                                kf::PerfRecorder* recorder) {
  kf::assertMain();
  // The synced text: the caller's buffer when it shares one, a copy otherwise.
  const auto remember = [&] {
    if (shared != nullptr) {
      rememberRawText(path, *shared);
    } else {
      rememberRawText(path, text);
    }
  };
  // Passes no processed items, since these routes skip the parse that would produce them.
  const auto resolveLive = [&](const std::shared_ptr<document::DocumentNode>& document) {
    return resolve(document, {}, flags.inlineFormattingDisabled, flags.completionDeletesTask, path,
                   recorder);
  };

  // A tree read under other disabled types or another blocks switch is not this text's tree.
  const document::ParseOptions options{.lockedTypes = disabledPrefixes,
                                       .blocksDisabled = flags.blocksDisabled};
  // Without a sequence the live tree is not considered, because nothing then says which edits the
  // text includes. A dirty tree, or one parsed under other options, is passed over as well.
  if (sequence) {
    const auto* live = state_->lastDoc_.peek(path);
    if (live != nullptr && !(*live)->isDirty() && (*live)->parseOptions() == options) {
      const std::shared_ptr<document::DocumentNode> document = *live;
      // The editor's edits already reached this tree through noteEdit: nothing to parse.
      if (document->lastAppliedSequence() == *sequence) {
        if (shared != nullptr) {
          rememberEditedText(path, *shared);
        } else {
          rememberEditedText(path, text);
        }
        return resolveLive(document);
      }
      const kf::Text* rawText = lastDocRawText(path);
      if (rawText != nullptr && *rawText == text) {
        // The edits the tree took since are not in this text: none of them may be committed.
        (*state_->lastDocRawText_.peek(path))->stopFollowing();
        // Brings the tree up to the new sequence, so that another sync with this number matches at
        // the first test and needs no text comparison.
        document->setLastAppliedSequence(*sequence);
        return resolveLive(document);
      }
    }
  }

  // A cached note counts only if both its text and its parse options match; a hit on the path
  // alone could carry a tree for an older text. A missing provider and a provider that returns
  // null both fall through to the parse.
  if (ParsedNoteSource* cache = parsedNoteCacheProvider_ ? parsedNoteCacheProvider_() : nullptr) {
    const std::shared_ptr<const ParsedNote> cached = cache->cachedNote(path);
    if (cached != nullptr && cached->document != nullptr && cached->rawText == text &&
        cached->document->parseOptions() == options) {
      // The cached tree is shared with other readers; the engine edits its own copy.
      std::shared_ptr<document::DocumentNode> copy = cached->document->deepCopy();
      copy->setLastAppliedSequence(sequence.value_or(0));
      state_->lastDoc_.insert(copy, path);
      remember();
      return resolveLive(copy);
    }
  }

  // These are views into text, read by both the parse and the build, so the caller's buffer has to
  // stay alive until the build returns.
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  std::vector<markup::ParsedLine> parsed = kf::timePhase(recorder, "Parse", [&] {
    return state_->parser_->parse(std::span<const kf::TextView>(lines), disabledPrefixes,
                                  flags.blocksDisabled);
  });
  std::vector<markup::ProcessedItem> processed = kf::timePhase(recorder, "BlockProcess", [&] {
    return markup::BlockParser::processCached(parsed, disabledPrefixes, flags.blocksDisabled,
                                              state_->blockCache_);
  });
  // Holds its own reference to the old tree, as the builder is given just a raw pointer to it. On
  // the first sync of a path it is null.
  const auto* previousEntry = state_->lastDoc_.peek(path);
  const std::shared_ptr<document::DocumentNode> previous =
      previousEntry != nullptr ? *previousEntry : nullptr;
  std::shared_ptr<document::DocumentNode> document = kf::timePhase(recorder, "Build", [&] {
    return std::shared_ptr<document::DocumentNode>(
        state_->builder_.build(std::span<const kf::TextView>(lines), processed,
                               document::DocumentID{path}, options, previous.get()));
  });
  // Stored before resolve. A newly built tree is not the one last resolved, so the gate finds no
  // matching document, refuses the shortcuts, and the resolve runs in full.
  state_->lastDoc_.insert(document, path);
  remember();
  return resolve(document, std::move(processed), flags.inlineFormattingDisabled,
                 flags.completionDeletesTask, path, recorder);
}

// Runs the gate once, takes the first of four routes whose conditions hold, and hands the outcome
// to project. The gate must come first, as it consumes the recorded edits and cancels a resolve
// still under way.
SyncResult SyncEngine::resolve(const std::shared_ptr<document::DocumentNode>& document,
                               std::vector<markup::ProcessedItem> processedItems,
                               bool inlineFormattingDisabled, bool completionDeletesTask,
                               const kf::Text& path, kf::PerfRecorder* recorder) {
  kf::assertMain();
  // The projection below records the fingerprint before any other sync can store one: the gate
  // hands on its patches only, not a copy of the whole list.
  ResolveGate gate = computeResolveGate(*document, path, inlineFormattingDisabled,
                                        completionDeletesTask, PatchedFingerprint::patchesOnly);
  dropStateAheadOfTree(path);
  ProjectInput input{.parsedProcessedItems = std::move(processedItems),
                     .recorder = recorder,
                     .touched = gate.touched,
                     .resolveConfig = gate.currentResolveConfig,
                     .f1PatchedSubhashes = std::move(gate.f1PatchedSubhashes),
                     .f1SubhashPatches = std::move(gate.f1SubhashPatches),
                     .f1PatchedStore = gate.f1PatchedStore,
                     .windowTookEditsInPlace = gate.windowTookEditsInPlace};
  // Copied as a shared pointer, so the old output stays alive for the comparison below whatever is
  // stored for the path meanwhile.
  const auto* storedOutput = state_->lastResolverOutput_.peek(path);
  const std::shared_ptr<const ResolverOutput> prior =
      storedOutput != nullptr ? *storedOutput : nullptr;
  if (gate.reuseEligible && prior != nullptr) {
    ++counters_.resolveReused;
    input.resolverOutput = prior;
    input.resolutionReused = true;
    return project(document, path, std::move(input));
  }
  const resolution::ResolveSettings settings{.completionDeletesTask = completionDeletesTask,
                                             .inlineFormattingDisabled = inlineFormattingDisabled,
                                             .prefixMapping = prefixMapping_};
  const auto* priorState = state_->lastCoreResult_.peek(path);
  // The gate's flags already imply a pending edit, and the test here guards the dereference inside
  // the resolve call. The stored state may be absent or null, in which case the later routes are
  // tried.
  if ((gate.incrementalEligible || gate.constrainedIncremental) && priorState != nullptr &&
      *priorState != nullptr && gate.pending) {
    ++counters_.resolveIncremental;
    if (gate.constrainedIncremental) ++counters_.resolveConstrained;
    ++incrementalResolveFired_;
    // The stored state is handed over: the resolve moves what it reuses out of it, and the
    // state it returns takes its place when the run is recorded.
    const std::shared_ptr<resolution::IncrementalResolveState> handedOver = *priorState;
    // Removed before the resolve empties it by moving. If it stayed, a later gate would take the
    // emptied state for a usable seed.
    state_->lastCoreResult_.removeValue(path);
    resolution::IncrementalResolve incremental = kf::timePhase(recorder, "Resolve", [&] {
      return resolution::resolveIncremental(*document, gate.pending->editLine,
                                            std::move(*handedOver), settings);
    });
    if (incremental.convergenceFired) ++convergenceResolveFired_;
    // The stored output is the one the handed-over state was resolved with; without it the
    // windows fall back to re-hashing and re-deriving everything.
    if (prior != nullptr) {
      // With a list of written items only those statuses are compared; without one the two outputs
      // are compared whole. This has to happen before wrote and output are moved into input below.
      input.applyScope = incremental.wrote
                             ? changedResolutionIDs(*prior, incremental.output, *incremental.wrote)
                             : changedResolutionIDs(*prior, incremental.output);
      assert(input.applyScope == changedResolutionIDs(*prior, incremental.output) &&
             "every status the resolve changed is among the items it wrote");
    }
    // A resolve of the whole note reports the widest bounds rather than no segment.
    if (incremental.segmentLower >= 0 ||
        incremental.segmentUpper != std::numeric_limits<int64_t>::max()) {
      // One closed side is enough for a segment: a lower bound of 12 with the upper at the maximum
      // is still passed on. Just a negative lower together with the maximum upper reads as the
      // whole note.
      input.segment =
          Segment{.lowerBarrier = incremental.segmentLower, .upperRule = incremental.segmentUpper};
    }
    input.resolverWrote = std::move(incremental.wrote);
    input.resolverOutput = std::make_shared<const ResolverOutput>(std::move(incremental.output));
    input.resolveState = std::move(incremental.state);
    input.incrementalResolve = true;
    return project(document, path, std::move(input));
  }
  // Reached by the line-count and full routes alone, so the projection learns of the line window
  // even when the resolve itself runs in full.
  if (gate.pending) input.lineEdit = gate.pending->lineEdit;
  if (gate.lineCountIncremental && priorState != nullptr && *priorState != nullptr) {
    ++counters_.resolveLineCount;
    const PendingEdit::LineEdit& edit = *gate.pending->lineEdit;
    const resolution::LineCountEdit lineCount{.fromLine = edit.fromLine,
                                              .removedLines = edit.toLine - edit.fromLine + 1,
                                              .insertedLines = edit.insertedLines};
    const std::shared_ptr<resolution::IncrementalResolveState> handedOver = *priorState;
    state_->lastCoreResult_.removeValue(path);
    resolution::IncrementalResolve moved = kf::timePhase(recorder, "Resolve", [&] {
      return resolution::resolveIncremental(*document, lineCount, std::move(*handedOver), settings);
    });
    if (moved.wrote) ++counters_.lineCountSegment;
    // Projected as after a full resolve: the splice compares the two outputs itself.
    input.resolverOutput = std::make_shared<const ResolverOutput>(std::move(moved.output));
    input.resolveState = std::move(moved.state);
    return project(document, path, std::move(input));
  }
  // The fallback when nothing stored can be built on. It also yields a new state, which is passed
  // on as the seed for later incremental resolves.
  ++counters_.resolveFull;
  resolution::FinishedResolve finished =
      kf::timePhase(recorder, "Resolve", [&] { return resolution::resolve(*document, settings); });
  input.resolverOutput = std::make_shared<const ResolverOutput>(std::move(finished.output));
  input.resolveState = std::move(finished.state);
  return project(document, path, std::move(input));
}

// Returns the whole patched fingerprint list, not just the patches, so the caller can use it
// without the stored list it was derived from.
ResolveGate SyncEngine::computeResolveGate(const document::DocumentNode& document,
                                           const kf::Text& path, bool inlineFormattingDisabled,
                                           bool completionDeletesTask) {
  return computeResolveGate(document, path, inlineFormattingDisabled, completionDeletesTask,
                            PatchedFingerprint::copied);
}

// Despite its name this changes state: it empties the touched set, removes the pending edit,
// cancels and removes a resolve under way, and advances the epoch. Call it once per resolve, since
// a second call would no longer see the edits. A touched set that was consumed but not used can be
// put back with requeueTouched.
ResolveGate SyncEngine::computeResolveGate(const document::DocumentNode& document,
                                           const kf::Text& path, bool inlineFormattingDisabled,
                                           bool completionDeletesTask, PatchedFingerprint form) {
  ResolveGate gate;
  if (const auto* touched = state_->touchedSinceLastTick_.peek(path)) gate.touched = *touched;
  // Stores an empty set instead of removing the entry, so after a gate touchedSinceLastTick
  // returns an empty set and not nullopt.
  state_->touchedSinceLastTick_.insert(document::TouchedCategories::empty(), path);
  if (const auto* pending = state_->pendingEdit_.peek(path)) gate.pending = *pending;
  state_->pendingEdit_.removeValue(path);
  if (const auto* inflight = state_->inflightResolve_.peek(path)) {
    // What the cancelled resolve consumed has not reached the stored resolution: this gate
    // answers for it too (its first edit came first).
    gate.touched.formUnion(inflight->touched);
    if (inflight->pending && gate.pending) {
      gate.pending = PendingEdit{
          .editLine = inflight->pending->editLine,
          .structureStable = inflight->pending->structureStable && gate.pending->structureStable &&
                             inflight->pending->editLine == gate.pending->editLine};
    } else if (inflight->pending) {
      gate.pending = inflight->pending;
    }
    // The stored rows predate the cancelled resolve's edits too: no single line edit spans them.
    if (gate.pending) gate.pending->lineEdit.reset();
    inflight->resolver->cancel();
  }
  state_->inflightResolve_.removeValue(path);
  // A window holds every line the edits since the stored rows changed in place (their lines
  // are those of the edit that made them, which later edits moved); the rows of the window are
  // made afresh, and what changed reads as the window.
  if (gate.pending && gate.pending->lineEdit && gate.touched.lineStructureChanged) {
    // Must be computed before the clear on the next line, which removes the evidence that there
    // were edits in place.
    gate.windowTookEditsInPlace = !gate.touched.touchedLines.empty();
    gate.touched.touchedLines.clear();
  }
  gate.currentResolveConfig = ResolveConfigKey{.inlineFormattingDisabled = inlineFormattingDisabled,
                                               .completionDeletesTask = completionDeletesTask};
  gate.hasPriorResolverOutput = state_->lastResolverOutput_.contains(path);

  const auto* resolvedDoc = state_->lastResolvedDoc_.peek(path);
  // Identity only: a document that died and a new one at the same address must not compare
  // equal, hence the lock.
  const std::shared_ptr<const document::DocumentNode> resolvedLive =
      resolvedDoc != nullptr ? resolvedDoc->lock() : nullptr;
  // A null resolvedLive, from a missing entry or a tree that has died, never equals the address of
  // document, so it reads as a different document.
  const bool sameDocument = resolvedLive.get() == &document;
  if (sameDocument) kf::assertMain();
  const auto* storedConfig = state_->lastResolveConfig_.peek(path);
  const bool sameConfig = storedConfig != nullptr && *storedConfig == gate.currentResolveConfig;

  // Reuse holds when no touched item's resolution subhash differs from the stored one. With the
  // same document and no touched lines at all, the loop below has nothing to refute and reuse
  // stands.
  bool reuse = false;
  if (sameDocument && !gate.touched.fellBackToFullRebuild && !gate.touched.lineStructureChanged) {
    const auto* subhashes = state_->perNodeResolutionSubhash_.peek(path);
    const auto* contexts = state_->perNodeResolutionCtx_.peek(path);
    // The last projection has a row per item, in the document's order, and its arrays share its
    // indices. Only the touched lines changed since (in place, no line moved), so an item found
    // on each touched line with the identity of the row there keeps every index aligned.
    const auto* projectedEntry = state_->lastProjectedNodes_.peek(path);
    const ItemList* projected = projectedEntry != nullptr ? projectedEntry->get() : nullptr;
    if (subhashes != nullptr && contexts != nullptr && projected != nullptr &&
        subhashes->size() == projected->size() && contexts->size() == projected->size()) {
      reuse = true;
      // The patches in the order they were made; a row's current subhash is its last patch, or
      // the stored one.
      std::vector<std::pair<std::size_t, uint64_t>> patches;
      // Searches from the back, so that the newest patch of a row wins. A row reached twice with
      // the same hash therefore gets no second patch.
      const auto current = [&](std::size_t index) {
        for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
          if (patch->first == index) return patch->second;
        }
        return (*subhashes)[index];
      };
      bool placed = true;
      for (const int64_t line : gate.touched.touchedLines) {
        // Three things must agree before an index is used: a row starts on the line, the tree has
        // an item there, and both have the same id. Otherwise the alignment is in doubt and the
        // patches made so far are discarded.
        const auto index = itemIndexStartingAt(*projected, line);
        const document::ItemPtr item = locateItem(document, line).item;
        if (!index || item == nullptr || item->id() != (*projected)[*index]->id()) {
          placed = false;
          break;
        }
        // Hashes the item as it is now with the context kept from the last projection, so a
        // difference can come only from the item itself.
        const uint64_t hash = resolution::resolutionSubhash(*item, (*contexts)[*index]);
        if (hash != current(*index)) {
          patches.emplace_back(*index, hash);
          // The loop does not stop here. Reuse is already lost, but the patches have to cover the
          // remaining touched lines for the projection to have a complete fingerprint.
          reuse = false;
        }
      }
      gate.f1PatchedStore = state_->fingerprintsStored_;
      if (!placed) {
        reuse = false;
      } else if (form == PatchedFingerprint::patchesOnly) {
        gate.f1SubhashPatches = std::move(patches);
      } else {
        std::vector<uint64_t> patched = *subhashes;
        for (const auto& [index, hash] : patches) patched[index] = hash;
        gate.f1PatchedSubhashes = std::move(patched);
      }
    }
  }
  // A changed setting defeats reuse even if no text changed. The incremental and line-count routes
  // also ask for the same config, so such a sync resolves in full.
  gate.reuseEligible = reuse && sameDocument && gate.hasPriorResolverOutput && sameConfig;
  gate.hasCachedSeed = state_->lastCoreResult_.contains(path);
  // All edits since the stored resolve were on one line and left the structure alone, and there is
  // a state to start from. Only then is the directive census needed at once.
  const bool singleContentEdit = gate.hasCachedSeed && !gate.reuseEligible && sameDocument &&
                                 sameConfig && gate.pending && gate.pending->structureStable;
  if (singleContentEdit) {
    const DirectiveCensus& census = directiveCensus(resolvedLive, path, gate.touched);
    gate.incrementalEligible = census.segmentEligible() || census.onlyTaskAndRuleDirectives();
  } else if (sameDocument && state_->directiveCensus_.contains(path) &&
             !gate.touched.fellBackToFullRebuild && !gate.touched.lineStructureChanged) {
    // Kept in step while it is cheap, so that the next keystroke finds it current.
    directiveCensus(resolvedLive, path, gate.touched);
  } else {
    // Dropped when the edits cannot be followed line by line; the next directiveCensus call builds
    // it again from the tree.
    state_->directiveCensus_.removeValue(path);
  }
  // Both kinds take the same incremental call in resolve. This one marks notes whose directives
  // fit neither census test, and there it adds a separate counter.
  gate.constrainedIncremental = singleContentEdit && !gate.incrementalEligible;
  // Unlike the content routes, this one accepts a changed line structure, as long as all of it
  // fits the one recorded window. Having merged with a cancelled resolve rules it out, because the
  // window was reset above.
  gate.lineCountIncremental = gate.hasCachedSeed && sameDocument && sameConfig && gate.pending &&
                              gate.pending->lineEdit && !gate.touched.fellBackToFullRebuild;

  const auto* epoch = state_->resolveEpoch_.peek(path);
  // The first gate for a path gets 1, so the 0 returned by resolveEpoch means that no gate has run
  // for it.
  gate.epoch = (epoch != nullptr ? *epoch : 0) + 1;
  state_->resolveEpoch_.insert(gate.epoch, path);
  return gate;
}

// Records the directive that starts on a line, at most one kind per line. The old entry is removed
// first, so counting a line again after an edit does not count it twice, and a line that no longer
// holds a directive ends up with no entry.
void SyncEngine::DirectiveCensus::count(int64_t line, const document::ItemNode& item) {
  using markup::ItemType;
  uncount(line);
  std::optional<Kind> kind;
  // The order of hasOnlyTaskAndRuleDirectives: a block-scoped directive counts as that alone.
  if (item.directiveScope() == markup::DirectiveScope::block) {
    kind = Kind::blockScoped;
  } else if (item.type() == ItemType::removal) {
    kind = item.completionTarget() == ItemType::horizontalRule ? Kind::ruleRemoval
                                                               : Kind::otherRemoval;
  } else if (item.type() == ItemType::move || item.type() == ItemType::writeTo) {
    kind = item.completionTarget() == ItemType::task ? Kind::taskMove : Kind::otherMove;
  }
  if (!kind) return;
  byLine.insert_or_assign(line, *kind);
  ++counts[static_cast<std::size_t>(*kind)];
}

// Does nothing for a line without an entry. Changing the count and the map together keeps each
// count equal to the number of lines of that kind.
void SyncEngine::DirectiveCensus::uncount(int64_t line) {
  const auto found = byLine.find(line);
  if (found == byLine.end()) return;
  --counts[static_cast<std::size_t>(found->second)];
  byLine.erase(found);
}

// The one kind allowed here is otherRemoval. A note with no directives passes, as does one with
// three such removals; adding a single task move makes it fail.
bool SyncEngine::DirectiveCensus::segmentEligible() const {
  return of(Kind::blockScoped) == 0 && of(Kind::taskMove) == 0 && of(Kind::otherMove) == 0 &&
         of(Kind::ruleRemoval) == 0;
}

// Needs at least one rule removal or task move, so a note without directives fails here though it
// passes segmentEligible. Two rule removals and a task move pass; one other removal added to them
// fails both tests.
bool SyncEngine::DirectiveCensus::onlyTaskAndRuleDirectives() const {
  return of(Kind::blockScoped) == 0 && of(Kind::otherRemoval) == 0 && of(Kind::otherMove) == 0 &&
         of(Kind::ruleRemoval) + of(Kind::taskMove) > 0;
}

// Patches the kept census when it belongs to this same tree and the edits were in place, and walks
// the whole tree otherwise. The reference points into the stored census, so use it before the
// path's entry is replaced or dropped.
const SyncEngine::DirectiveCensus& SyncEngine::directiveCensus(
    const std::shared_ptr<const document::DocumentNode>& live, const kf::Text& path,
    const document::TouchedCategories& touched) {
  const auto* kept = state_->directiveCensus_.peek(path);
  // Only edits in place followed the census: no line moved, and each touched line holds the
  // item that starts there.
  if (kept != nullptr && (*kept)->document.lock() == live && !touched.fellBackToFullRebuild &&
      !touched.lineStructureChanged) {
    DirectiveCensus& census = **kept;
    bool patched = true;
    for (const int64_t line : touched.touchedLines) {
      const document::ItemPtr item = locateItem(*live, line).item;
      // An item that starts on another line would be counted under the wrong key, for example when
      // the touched line is a later line of a longer item. The half-patched census is then
      // abandoned and replaced by the rebuild below.
      if (item == nullptr || item->range().start.line != line) {
        patched = false;
        break;
      }
      census.count(line, *item);
    }
    if (patched) return census;
  }
  auto census = std::make_shared<DirectiveCensus>(DirectiveCensus{.document = live});
  live->forEachItem(
      [&](const document::ItemNode& item) { census->count(item.range().start.line, item); });
  state_->directiveCensus_.insert(census, path);
  return *census;
}

// Refills the RawText already stored for the path or makes the first one. Either way assign drops
// the followed edits and lets following start afresh.
template <class Text>
void SyncEngine::assignRawText(const kf::Text& path, const Text& text) {
  const auto* stored = state_->lastDocRawText_.peek(path);
  if (stored != nullptr) {
    (*stored)->assign(text);
    state_->lastDocRawText_.insert(*stored, path);
    return;
  }
  auto raw = std::make_shared<RawText>();
  raw->assign(text);
  state_->lastDocRawText_.insert(std::move(raw), path);
}

void SyncEngine::rememberRawText(const kf::Text& path, kf::TextView text) {
  assignRawText(path, text);
}

void SyncEngine::rememberRawText(const kf::Text& path, const kf::SharedText& text) {
  assignRawText(path, text);
}

// When the followed edits account for the text, they are merely marked as committed and nothing is
// copied; synced() writes them in if someone reads the text. Otherwise the text is taken over in
// full.
void SyncEngine::rememberEditedText(const kf::Text& path, kf::TextView text) {
  const auto* stored = state_->lastDocRawText_.peek(path);
  if (stored != nullptr && (*stored)->commitFollowed(text)) {
    ++counters_.rawTextFollowed;
    state_->lastDocRawText_.insert(*stored, path);
    return;
  }
  rememberRawText(path, text);
}

// Here the caller's buffer is shared, so on success it replaces the stored text directly and no
// replay is left to do.
void SyncEngine::rememberEditedText(const kf::Text& path, const kf::SharedText& text) {
  const auto* stored = state_->lastDocRawText_.peek(path);
  if (stored != nullptr && (*stored)->adoptFollowed(text)) {
    ++counters_.rawTextShared;
    state_->lastDocRawText_.insert(*stored, path);
    return;
  }
  rememberRawText(path, text);
}

// Brings text_ up to the last committed edit on demand and then keeps the result, so repeated
// reads cost nothing more. Edits followed since that commit are not part of the returned text.
const kf::Text& SyncEngine::RawText::synced() const {
  if (committed_ == 0) return text_.text();
  // Each committed edit replaced its lines [fromLine, toLine] with its new lines.
  std::vector<kf::TextView> lines = kf::splitLinesLf(text_.text());
  for (std::size_t i = 0; i < committed_; ++i) {
    const document::EditEvent& edit = edits_[i];
    const auto from = lines.begin() + static_cast<std::ptrdiff_t>(edit.fromLine);
    const auto at = lines.erase(from, lines.begin() + static_cast<std::ptrdiff_t>(edit.toLine + 1));
    lines.insert(at, edit.newLines.begin(), edit.newLines.end());
  }
  // The lines are views into text_ and into the kept edits, so they must be joined into a new text
  // before either of those is replaced or erased.
  kf::Text replayed = kf::joinLines(lines);
  text_ = kf::SharedText(std::move(replayed));
  edits_.erase(edits_.begin(), edits_.begin() + static_cast<std::ptrdiff_t>(committed_));
  committed_ = 0;
  return text_.text();
}

void SyncEngine::RawText::assign(kf::TextView text) { assign(kf::SharedText(kf::Text(text))); }

// Starts over from a full text: forgets the edits and measures each line. The text "ab\n\nc" gives
// lengths 2, 0 and 1 and a total of 5, which is their sum plus one line feed fewer than there are
// lines. An empty text counts as one line of length 0.
void SyncEngine::RawText::assign(kf::SharedText text) {
  text_ = std::move(text);
  edits_.clear();
  committed_ = 0;
  lineLengths_.clear();
  // Read by runs: an edited text is not made flat for its line lengths.
  const std::size_t length = text_.size();
  lineLengths_.reserve(text_.count(0, length, u'\n') + 1);
  for (std::size_t lineStart = 0;;) {
    const std::size_t newline = text_.find(u'\n', lineStart);
    const std::size_t lineEnd = newline == kf::Text::npos ? length : newline;
    lineLengths_.push_back(static_cast<int32_t>(lineEnd - lineStart));
    if (newline == kf::Text::npos) break;
    lineStart = newline + 1;
  }
  length_ = static_cast<int64_t>(length);
  replayable_ = true;
}

// Tracks an edit by its line lengths alone, without touching the text. Once an edit cannot be
// followed, later ones are ignored until the next assign. Committed edits that were not replayed
// yet count towards maxKeptEdits too.
void SyncEngine::RawText::follow(const document::EditEvent& edit) {
  if (!replayable_) return;
  const auto lineCount = std::ssize(lineLengths_);
  const int64_t removed = edit.toLine - edit.fromLine + 1;
  const bool fits = !edit.isExternalReplacement && edit.fromLine >= 0 && removed >= 0 &&
                    edit.toLine < lineCount &&
                    edit.totalLinesAfter == lineCount - removed + std::ssize(edit.newLines) &&
                    edit.totalLinesAfter > 0;
  if (!fits || edits_.size() >= maxKeptEdits) {
    replayable_ = false;
    return;
  }
  // Room is made before the iterators are taken, as growing the vector would invalidate them.
  kf::makeRoomFor(lineLengths_, static_cast<std::size_t>(edit.totalLinesAfter));
  // A line and the line feed after it, of which the text has one fewer than lines: that stays so.
  const auto from = lineLengths_.begin() + static_cast<std::ptrdiff_t>(edit.fromLine);
  const auto to = from + static_cast<std::ptrdiff_t>(removed);
  // With lengths 2, 0, 1 and a total of 5, replacing the empty line by "xy" and "z" takes off 1
  // and adds 3 and 2, giving 9.
  for (auto line = from; line != to; ++line) length_ -= *line + 1;
  std::vector<int32_t> added;
  added.reserve(edit.newLines.size());
  for (const kf::Text& line : edit.newLines) {
    added.push_back(static_cast<int32_t>(line.size()));
    length_ += std::ssize(line) + 1;
  }
  // With an equal number of lines the lengths are overwritten in place, which spares shifting all
  // that follow; typing within a line takes this branch.
  if (removed == std::ssize(added)) {
    std::copy(added.begin(), added.end(), from);
  } else {
    const auto at = lineLengths_.erase(from, to);
    lineLengths_.insert(at, added.begin(), added.end());
  }
  edits_.push_back(edit);
}

// Compares lengths, not contents, so it may be asked only when the edits are known to have led to
// this text; syncText calls it after the sequences match. The text itself is not kept, just the
// number of edits it covers.
bool SyncEngine::RawText::commitFollowed(kf::TextView text) {
  if (!replayable_ || std::ssize(text) != length_) return false;
  committed_ = edits_.size();
  return true;
}

// The same test as commitFollowed, but the given text is kept, so the edits are no longer needed.
// The line lengths stay as they are, since they already describe this text.
bool SyncEngine::RawText::adoptFollowed(const kf::SharedText& text) {
  if (!replayable_ || static_cast<int64_t>(text.size()) != length_) return false;
  text_ = text;
  edits_.clear();
  committed_ = 0;
  return true;
}

// Merges a consumed set back with whatever was touched in the meantime, so the next gate sees
// both. The pending edit is not restored here.
void SyncEngine::requeueTouched(const document::TouchedCategories& touched, const kf::Text& path) {
  document::TouchedCategories accumulated;
  if (const auto* stored = state_->touchedSinceLastTick_.peek(path)) accumulated = *stored;
  accumulated.formUnion(touched);
  state_->touchedSinceLastTick_.insert(std::move(accumulated), path);
}

void SyncEngine::recordNoteLinkGeneration(const kf::Text& path, int64_t generation) {
  state_->lastNoteLinkGeneration_.insert(generation, path);
}

// Returns a copy, which stays valid after the next gate removes the stored edit. It is nullopt
// when no edit has been noted since that gate.
std::optional<PendingEdit> SyncEngine::pendingEdit(const kf::Text& path) const {
  const auto* pending = state_->pendingEdit_.peek(path);
  return pending != nullptr ? std::optional(*pending) : std::nullopt;
}

std::optional<document::TouchedCategories> SyncEngine::touchedSinceLastTick(
    const kf::Text& path) const {
  const auto* touched = state_->touchedSinceLastTick_.peek(path);
  return touched != nullptr ? std::optional(*touched) : std::nullopt;
}

uint64_t SyncEngine::resolveEpoch(const kf::Text& path) const {
  const auto* epoch = state_->resolveEpoch_.peek(path);
  return epoch != nullptr ? *epoch : 0;
}

}  // namespace kestrow::sync
