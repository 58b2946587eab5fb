#include <cassert>
#include <memory>
#include <utility>

#include "app/sync/CompletionBridge.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngine.h"
#include "app/sync/SyncEngineState.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/resolution/tree/ResolutionApplication.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "core/resolution/tree/ResolverProbes.h"
#include "platform/base/MainThread.h"
#include "platform/base/PerfRecorder.h"

// The asynchronous run. Every step after a suspension reads the maps again: edits, other syncs
// and their gates of the same note may have run while this one waited.
namespace kestrow::sync {

std::shared_ptr<document::DocumentNode> SyncEngine::adoptCachedDocument(
    const kf::Text& path, const kf::SharedText& text, const ParsedNote& note,
    std::optional<uint64_t> sequence) {
  // The cached tree is shared with other readers; the engine edits its own copy.
  std::shared_ptr<document::DocumentNode> document = note.document->deepCopy();
  document->setLastAppliedSequence(sequence.value_or(0));
  state_->lastDoc_.insert(document, path);
  rememberRawText(path, text);
  return document;
}

namespace {

// The resolve state a cached note still holds, taken out of it for `copy`, the adopter's copy of
// the note's tree: the first adopter has it alone. A state that stands for the cached tree as
// it is stands for the copy as well, node for node, and is marked as the copy's, so that the
// first edit's resolve trusts the nodes the edit left in place as it does those of its own tree.
std::shared_ptr<resolution::IncrementalResolveState> takeResolveState(
    const ParsedNote& note, const document::DocumentNode& copy) {
  if (note.resolveState == nullptr) return nullptr;
  std::shared_ptr<resolution::IncrementalResolveState> state =
      std::exchange(note.resolveState->state, nullptr);
  if (state != nullptr && state->treeRevision) {
    if (*state->treeRevision == note.document->revision()) {
      state->treeRevision = copy.revision();
    } else {
      state->treeRevision.reset();
    }
  }
  return state;
}

}  // namespace

kf::Task<SyncResult> SyncEngine::sync(kf::Text path, kf::SharedText text,
                                      markup::ItemTypeSet disabledPrefixes,
                                      markup::ParseFlags flags, std::optional<uint64_t> sequence,
                                      bool firstSync, kf::PerfRecorder* recorder) {
  kf::assertMain();
  const ResolveConfigKey config{.inlineFormattingDisabled = flags.inlineFormattingDisabled,
                                .completionDeletesTask = flags.completionDeletesTask};
  // A tree read under other disabled types or another blocks switch is not this text's tree.
  const document::ParseOptions options{.lockedTypes = disabledPrefixes,
                                       .blocksDisabled = flags.blocksDisabled};
  if (sequence) {
    const auto* live = state_->lastDoc_.peek(path);
    if (live != nullptr && !(*live)->isDirty() && (*live)->parseOptions() == options) {
      const std::shared_ptr<document::DocumentNode> document = *live;
      if (document->lastAppliedSequence() == *sequence) {
        rememberEditedText(path, text);
        co_return co_await resolveAsync(document, {}, config.inlineFormattingDisabled,
                                        config.completionDeletesTask, path, recorder);
      }
      const kf::Text* rawText = lastDocRawText(path);
      if (rawText != nullptr && *rawText == text.text()) {
        document->setLastAppliedSequence(*sequence);
        co_return co_await resolveAsync(document, {}, config.inlineFormattingDisabled,
                                        config.completionDeletesTask, path, recorder);
      }
    }
  }

  if (ParsedNoteSource* cache = parsedNoteCacheProvider_ ? parsedNoteCacheProvider_() : nullptr) {
    const std::shared_ptr<const ParsedNote> cached = cache->cachedNote(path);
    if (cached != nullptr && cached->document != nullptr && cached->rawText == text.text() &&
        cached->document->parseOptions() == options) {
      std::shared_ptr<document::DocumentNode> document =
          adoptCachedDocument(path, text, *cached, sequence);
      if (cached->resolverOutput) {
        co_return co_await coldAdopt(document, *cached->resolverOutput,
                                     takeResolveState(*cached, *document), {}, config, path,
                                     recorder);
      }
      co_return co_await resolveAsync(document, {}, config.inlineFormattingDisabled,
                                      config.completionDeletesTask, path, recorder);
    }
  }

  ParsedNoteSource* firstCache =
      firstSync && parsedNoteCacheProvider_ ? parsedNoteCacheProvider_() : nullptr;
  if (firstCache != nullptr) {
    kf::Expected<std::shared_ptr<const ParsedNote>, kf::FileReadError> loaded =
        co_await firstCache->parsedNoteToAdopt(path);
    // A note that cannot be read or parsed counts as no note: the text is parsed here.
    const std::shared_ptr<const ParsedNote> note = loaded ? *loaded : nullptr;
    const bool adoptable = note != nullptr && note->document != nullptr &&
                           note->rawText == text.text() &&
                           note->document->parseOptions() == options;
    // The state kept for this sync goes with the note's resolution, or nowhere.
    if (note != nullptr && (!adoptable || !note->resolverOutput)) note->dropResolveState();
    if (adoptable) {
      std::shared_ptr<document::DocumentNode> document =
          adoptCachedDocument(path, text, *note, sequence);
      if (note->resolverOutput) {
        co_return co_await coldAdopt(document, *note->resolverOutput,
                                     takeResolveState(*note, *document), note->processedItems,
                                     config, path, recorder);
      }
      co_return co_await resolveAsync(document, note->processedItems,
                                      config.inlineFormattingDisabled, config.completionDeletesTask,
                                      path, recorder);
    }
  }
  co_return syncText(path, text.text(), &text, disabledPrefixes, flags, sequence, recorder);
}

kf::Task<SyncResult> SyncEngine::coldAdopt(
    std::shared_ptr<document::DocumentNode> document, ResolverOutput output,
    std::shared_ptr<resolution::IncrementalResolveState> state,
    kf::SharedList<markup::ProcessedItem> processedItems, ResolveConfigKey config, kf::Text path,
    kf::PerfRecorder* recorder) {
  const uint64_t seen = document->lastAppliedSequence();
  // Main-thread work already queued (edits from the editor page, another sync) goes first.
  co_await kf::nextTurn();
  const auto* live = state_->lastDoc_.peek(path);
  if (live != nullptr && *live == document && document->lastAppliedSequence() == seen) {
    // What the gate would have consumed; no gate, so no epoch and nothing in flight cancelled.
    state_->touchedSinceLastTick_.insert(document::TouchedCategories::empty(), path);
    state_->pendingEdit_.removeValue(path);
    ++counters_.coldAdopted;
    ProjectInput input{.sharedParsedItems = std::move(processedItems),
                       .recorder = recorder,
                       .resolveConfig = config,
                       .resolverOutput = std::make_shared<const ResolverOutput>(std::move(output))};
    if (state != nullptr) {
      ++counters_.coldAdoptedWithState;
      // Nothing changed the tree since the state was marked as its own, or it no longer is.
      if (state->treeRevision != document->revision()) state->treeRevision.reset();
      input.resolveState = std::move(*state);
    }
    co_return project(document, path, std::move(input));
  }
  const std::shared_ptr<document::DocumentNode> current = live != nullptr ? *live : document;
  co_return co_await resolveAsync(current, std::move(processedItems),
                                  config.inlineFormattingDisabled, config.completionDeletesTask,
                                  path, recorder);
}

kf::Task<void> SyncEngine::recallLentState(kf::Text path) {
  // Each run that still holds the state is told to give it back instead of applying its result;
  // a later sync may lend it again meanwhile, so the wait repeats.
  while (const auto* lent = state_->stateLoans_.peek(path)) {
    const std::shared_ptr<StateLoan> loan = *lent;
    loan->recalled = true;
    auto wait = [&loan](Resumer1<bool> resume) { loan->waiters.push_back(std::move(resume)); };
    // Ends when the run gave the state back, or with nothing when it was dropped.
    co_await awaitCallback<bool>(wait);
    const auto* still = state_->stateLoans_.peek(path);
    if (still != nullptr && *still == loan) state_->stateLoans_.removeValue(path);
  }
}

void SyncEngine::endLoan(const kf::Text& path, const std::shared_ptr<StateLoan>& loan) {
  const auto* lent = state_->stateLoans_.peek(path);
  if (lent != nullptr && *lent == loan) state_->stateLoans_.removeValue(path);
  std::vector<Resumer1<bool>> waiters = std::move(loan->waiters);
  loan->waiters.clear();
  for (const Resumer1<bool>& resume : waiters) resume(true);
}

std::shared_ptr<resolution::IncrementalResolveState> SyncEngine::stateAheadOfTree(
    const kf::Text& path) const {
  const auto* ahead = state_->stateAheadOfTree_.peek(path);
  const auto* stored = state_->lastCoreResult_.peek(path);
  if (ahead == nullptr || stored == nullptr || *stored == nullptr ||
      ahead->state.lock() != *stored) {
    return nullptr;
  }
  return *stored;
}

void SyncEngine::dropStateAheadOfTree(const kf::Text& path) {
  if (stateAheadOfTree(path) != nullptr) state_->lastCoreResult_.removeValue(path);
  state_->stateAheadOfTree_.removeValue(path);
}

namespace {

// The items two runs in a row wrote, when both name them.
std::optional<SyncEngine::NodeIDSet> writtenAcross(
    std::optional<SyncEngine::NodeIDSet> first, const std::optional<SyncEngine::NodeIDSet>& then) {
  if (!first || !then) return std::nullopt;
  first->insert(then->begin(), then->end());
  return first;
}

}  // namespace

std::shared_ptr<const SyncEngine::ResolverOutput> SyncEngine::outputOfStoredRows(
    const document::DocumentNode& document, const kf::Text& path, const ResolveGate& gate) const {
  // The stored rows line up with the tree's items only while no line moved since them; a run
  // given back requeued its touched lines, so the gate's are every edit since those rows.
  if (gate.touched.lineStructureChanged || gate.touched.fellBackToFullRebuild) return nullptr;
  const auto* stored = state_->lastResolverOutput_.peek(path);
  const auto* resolved = state_->lastResolvedDoc_.peek(path);
  if (stored == nullptr || resolved == nullptr || resolved->lock().get() != &document)
    return nullptr;
  return *stored;
}

kf::Task<SyncResult> SyncEngine::resolveAsync(std::shared_ptr<document::DocumentNode> document,
                                              kf::SharedList<markup::ProcessedItem> processedItems,
                                              bool inlineFormattingDisabled,
                                              bool completionDeletesTask, kf::Text path,
                                              kf::PerfRecorder* recorder) {
  kf::assertMain();
  // What the last projection let go of may still share parts with the stored state, which this
  // resolve then writes where they lie only once it is gone.
  state_->retired_->reset();
  // The gate must see the stored state, which a run still in flight may hold.
  co_await recallLentState(path);
  // Not const: the fingerprint's patches move on into the projection's input. Patches, not a
  // patched copy of a long note's whole list on every key: a sync that stores a fingerprint
  // while this one waits on its resolve leaves them unwritten, and the projection hashes the
  // note afresh.
  ResolveGate gate = computeResolveGate(*document, path, inlineFormattingDisabled,
                                        completionDeletesTask, PatchedFingerprint::patchesOnly);
  ProjectInput input{.sharedParsedItems = std::move(processedItems),
                     .recorder = recorder,
                     .touched = gate.touched,
                     .resolveConfig = gate.currentResolveConfig,
                     .f1SubhashPatches = std::move(gate.f1SubhashPatches),
                     .f1PatchedStore = gate.f1PatchedStore,
                     .windowTookEditsInPlace = gate.windowTookEditsInPlace};

  // A state given back by a run that was not applied: it has the note as that run saw it, while
  // the stored output, the projection and the tree's items are older. It serves only the same
  // document and settings.
  std::shared_ptr<resolution::IncrementalResolveState> ahead = stateAheadOfTree(path);
  if (ahead != nullptr) {
    const AheadState& record = *state_->stateAheadOfTree_.peek(path);
    if (record.document.lock() != document || !(record.config == gate.currentResolveConfig)) {
      dropStateAheadOfTree(path);
      ahead = nullptr;
    }
  }
  // A reuse answers for the edits since the stored output, not since the state ahead of it.
  if (const auto* prior = state_->lastResolverOutput_.peek(path);
      gate.reuseEligible && prior != nullptr && *prior != nullptr &&
      (ahead == nullptr || !gate.pending)) {
    ++counters_.resolveReused;
    input.resolverOutput = *prior;
    input.resolutionReused = true;
    co_return project(document, path, std::move(input));
  }
  if (ahead != nullptr && !gate.pending) {
    // Nothing changed since the state's run: its result is the note's. Written to every item and
    // projected in full, as the tree and the rows still hold the older output.
    ++counters_.aheadAdopted;
    resolution::applyToTree(ahead->seed, *document);
    input.resolverOutput = std::make_shared<const ResolverOutput>(ahead->seed.output());
    state_->lastCoreResult_.removeValue(path);
    input.resolveState = std::move(*ahead);
    co_return project(document, path, std::move(input));
  }

  const resolution::ResolveSettings settings{.completionDeletesTask = completionDeletesTask,
                                             .inlineFormattingDisabled = inlineFormattingDisabled,
                                             .prefixMapping = prefixMapping_};
  // A Return, a paste or joined lines, the one edit since the stored state: the resolver moves
  // that state with the lines and resolves around the edit, here at once, rather than the whole
  // note off the main thread; the projection then splices its rows around the edit. Lines that
  // change a section's heading have their segment, whose closure reads every clause of the
  // note, closed and resolved off the main thread from the moved state. An edit that reaches
  // past the segment around it has the whole note resolved off the main thread, and the rows
  // are still spliced around it when nothing changed meanwhile.
  // The edits from the stored rows to this document as one window, when they fit one: after a
  // state given back, the edits it was resolved for and then those since.
  std::optional<PendingEdit::LineEdit> rowsWindow;
  if (gate.pending) rowsWindow = gate.pending->window();
  if (ahead != nullptr) {
    const std::optional<PendingEdit::LineEdit> before =
        state_->stateAheadOfTree_.peek(path)->rowsWindow;
    rowsWindow = before && rowsWindow ? PendingEdit::composed(*before, *rowsWindow) : std::nullopt;
  }
  // An edit made while a run was off the main thread finds the state that run gave back: it is
  // moved with the edit's lines like the stored state, and the rows are spliced around the
  // window of every edit since them.
  std::optional<PendingEdit::LineEdit> lineEditResolvedOffMain;
  // The input the line-count route made from the stored state for a run off the main thread,
  // when it made one.
  std::optional<resolution::OffMainResolveInput> lineCountInput;
  // What is left of the state the line-count route was handed when it resolved nothing here: its
  // pools, indexes and seed are let go by the off-main run, not on the main thread.
  std::shared_ptr<const void> lineCountLeftover;
  // The line-count route moved a state given back ahead of the tree into that input: the tree's
  // items still hold the stored output, older than that state, so the run's result is written
  // to every item, not only to those it changed.
  bool lineCountInputFromAhead = false;
  if (const auto* stored = state_->lastCoreResult_.peek(path);
      gate.lineCountIncremental && !gate.incrementalEligible && !gate.constrainedIncremental &&
      (ahead == nullptr || rowsWindow) && stored != nullptr && *stored != nullptr) {
    const PendingEdit::LineEdit& edit = *gate.pending->lineEdit;
    const resolution::LineCountEdit lineCount{.fromLine = edit.fromLine,
                                              .removedLines = edit.removedLines(),
                                              .insertedLines = edit.insertedLines};
    const std::shared_ptr<resolution::IncrementalResolveState> handedOver = *stored;
    state_->lastCoreResult_.removeValue(path);
    // Taken over: whatever comes of it, no state is ahead of the tree any more.
    const bool fromAheadState = ahead != nullptr;
    state_->stateAheadOfTree_.removeValue(path);
    ahead = nullptr;
    resolution::LineCountResolve lineCountRun = kf::timePhase(recorder, "Resolve", [&] {
      return resolution::resolveAroundLineCountEdit(*document, lineCount, std::move(*handedOver),
                                                    settings);
    });
    std::optional<resolution::IncrementalResolve>& moved = lineCountRun.resolved;
    ++counters_.resolveLineCount;
    if (fromAheadState) ++counters_.lineCountFromAhead;
    if (moved) {
      if (moved->wrote) ++counters_.lineCountSegment;
      // The tree's items still hold the stored output, older than the state the resolve moved:
      // every item is written, not only those the resolve changed.
      if (fromAheadState) resolution::applyToTree(moved->state.seed, *document);
      input.lineEdit = rowsWindow;
      input.resolverOutput = std::make_shared<const ResolverOutput>(std::move(moved->output));
      input.resolveState = std::move(moved->state);
      co_return project(document, path, std::move(input));
    }
    ++counters_.lineCountOffMain;
    lineEditResolvedOffMain = rowsWindow;
    lineCountInput = std::move(lineCountRun.offMain);
    lineCountInputFromAhead = lineCountInput && fromAheadState;
    lineCountLeftover = handedOver;
  } else if (!gate.hasCachedSeed && ahead == nullptr && gate.pending && gate.pending->lineEdit) {
    // No state to move (a note adopted from a cache entry that kept none): the whole note is
    // resolved off the main thread, and its rows, their digests and the fingerprint are still
    // moved with the edit's lines where they stand, instead of all made afresh on the main
    // thread.
    lineEditResolvedOffMain = gate.pending->lineEdit;
  }

  // A reuse-eligible gate vouches for the document and the settings, as the eligible ones do.
  const bool singleEditAhead =
      ahead != nullptr && gate.reuseEligible && gate.pending && gate.pending->structureStable;
  const bool incremental =
      (gate.incrementalEligible || gate.constrainedIncremental || singleEditAhead) &&
      gate.hasCachedSeed && gate.pending;
  const uint64_t startSequence = document->lastAppliedSequence();
  const uint64_t epoch = gate.epoch;
  // The stored state is lent to the run, which takes over the parts it reuses instead of copying
  // them. A run that is not applied gives back the state it made; one that is applied stores it.
  std::shared_ptr<resolution::IncrementalResolveState> lent;
  if (const auto* stored = state_->lastCoreResult_.peek(path);
      stored != nullptr && *stored != nullptr) {
    lent = *stored;
  }
  state_->lastCoreResult_.removeValue(path);
  std::optional<NodeIDSet> aheadWritten;
  if (ahead != nullptr)
    aheadWritten = std::move(state_->stateAheadOfTree_.peek(path)->writtenSinceTree);
  state_->stateAheadOfTree_.removeValue(path);
  const bool fromAhead = ahead != nullptr;
  ahead = nullptr;
  std::optional<resolution::IncrementalPrior> prior;
  if (incremental && lent != nullptr) {
    prior = resolution::IncrementalPrior{
        .editLine = gate.pending->editLine, .state = lent.get(), .handedOver = lent.get()};
  }
  resolution::OffMainResolveInput offMainInput =
      lineCountInput ? std::move(*lineCountInput)
                     : resolution::prepareOffMainInput(*document, settings, prior);
  // The line-count try took the stored state away: no state was lent beside what it left, which
  // the job lets go.
  assert((lineCountLeftover == nullptr || lent == nullptr) && "one state is handed to the run");
  std::shared_ptr<const void> released = std::move(lineCountLeftover);
  // Only the finish of a convergence run reads the lent state again (its seed and verdict
  // references stay there); otherwise what the run did not take is released with the job.
  if (!offMainInput.convergence && lent != nullptr) released = std::move(lent);

  const auto loan = std::make_shared<StateLoan>();
  state_->stateLoans_.insert(loan, path);
  // Ends the loan when this run ends in any way, the frame's destruction included.
  LoanEnd loanEnd(this, path, loan);
  auto resolver = std::make_shared<resolution::BackgroundResolver>(handoff_);
  state_->inflightResolve_.insert(
      InflightResolve{.resolver = resolver, .touched = gate.touched, .pending = gate.pending},
      path);
  ++counters_.offMainStarted;
  // Named before the await: a temporary lambda with moved captures inside a co_await expression
  // trips GCC's coroutine frame handling.
  auto start = [&resolver, &offMainInput,
                &released](Resumer1<resolution::OffMainResolveResult> resume) {
    resolver->start(std::move(offMainInput), resume, std::move(released));
  };
  // A cancelled resolve drops its completion, which ends the wait with nothing.
  std::optional<resolution::OffMainResolveResult> run =
      co_await awaitCallback<resolution::OffMainResolveResult>(start);

  if (resolveEpoch(path) == epoch) state_->inflightResolve_.removeValue(path);
  const auto* live = state_->lastDoc_.peek(path);
  if (live != nullptr) kf::assertMain();
  if (!run || live == nullptr || *live != document ||
      document->lastAppliedSequence() != startSequence || resolveEpoch(path) != epoch ||
      loan->recalled) {
    ++counters_.offMainDiscarded;
    requeueTouched(gate.touched, path);
    SyncResult cached = cachedSyncResult(document, path, gate.touched);
    // Given back while no gate ran since this one and the document is the same: the edits since
    // this run's start are then the pending ones, and the state is the one to resolve them from.
    if (run && live != nullptr && *live == document && resolveEpoch(path) == epoch &&
        !state_->lastCoreResult_.contains(path)) {
      std::optional<NodeIDSet> written =
          fromAhead                 ? writtenAcross(std::move(aheadWritten), run->applyScope)
          : lineCountInputFromAhead ? std::nullopt
                                    : run->applyScope;
      auto given = std::make_shared<resolution::IncrementalResolveState>(
          resolution::finishedState(std::move(*run), lent.get()));
      state_->stateAheadOfTree_.insert(AheadState{.state = given,
                                                  .document = document,
                                                  .config = gate.currentResolveConfig,
                                                  .rowsWindow = rowsWindow,
                                                  .writtenSinceTree = std::move(written)},
                                       path);
      state_->lastCoreResult_.insert(std::move(given), path);
      ++counters_.stateGivenBack;
    }
    loanEnd.end();
    co_return cached;
  }
  loanEnd.end();

  const bool convergenceClearedKeys = resolution::hasConvergenceClearedKeys(*run);
  if (convergenceClearedKeys) {
    // The merge reads the state the run started from; the stored output goes with it, and then
    // every window is recomputed in full.
    if (lent == nullptr) {
      ++counters_.offMainDiscarded;
      requeueTouched(gate.touched, path);
      co_return cachedSyncResult(document, path, gate.touched);
    }
    state_->lastResolverOutput_.removeValue(path);
  }
  const std::optional<Segment> segment = resolution::segmentBounds(*run);
  const bool convergenceFired = run->convergenceFired;
  std::optional<NodeIDSet> applyScope = resolution::convergenceChangedIDs(*run);
  // The items the run wrote, when it names them: only their statuses can have changed.
  const std::optional<NodeIDSet> wrote = run->applyScope;
  // The items that can hold another status or other words than the tree's did before the run
  // was applied.
  std::optional<NodeIDSet> writtenSinceTree =
      fromAhead ? writtenAcross(std::move(aheadWritten), run->applyScope) : std::nullopt;
  // With a state given back, whether the tree takes only the items the two runs wrote.
  [[maybe_unused]] bool treeWrittenAcross = false;
  if (fromAhead || lineCountInputFromAhead) {
    // The tree's items and the stored rows still hold the output before the state's: every row
    // is projected (the rows around a line-count edit are spliced by comparing the stored output
    // with the new one), and every item is written, unless both runs named the items they wrote.
    // Those are then every item whose resolution can differ from what the tree holds: the items
    // whose words the result holds are written with them, as a walk of every item writes them.
    run->incrementalSegment.reset();
    run->applyScope.reset();
    if (writtenSinceTree && !convergenceClearedKeys) {
      NodeIDSet scope = *writtenSinceTree;
      for (const auto& [id, words] : run->result.wordsToCache) scope.insert(id);
      for (const auto& [id, words] : run->result.directiveWordsToCache) scope.insert(id);
      run->applyScope = std::move(scope);
      treeWrittenAcross = true;
      ++counters_.aheadTreeWrittenAcross;
    }
  } else {
    input.resolverWrote = run->applyScope;
  }
  resolution::FinishedResolve finished =
      resolution::applyOffMainResult(std::move(*run), *document, lent.get());
#ifndef NDEBUG
  if (treeWrittenAcross) {
    document->forEachItem([&](const document::ItemNode& item) {
      assert(resolution::holdsResolution(item, finished.state.seed) &&
             "the items both runs wrote are every item whose resolution the tree lacks");
    });
  }
#endif
  lent.reset();
  if (incremental) {
    ++incrementalResolveFired_;
    ++counters_.resolveIncremental;
    if (gate.constrainedIncremental) ++counters_.resolveConstrained;
  } else {
    ++counters_.resolveFull;
  }
  if (convergenceFired) ++convergenceResolveFired_;
  input.resolverOutput = std::make_shared<const ResolverOutput>(std::move(finished.output));
  input.resolveState = std::move(finished.state);
  if (fromAhead) {
    if (const std::shared_ptr<const ResolverOutput> stored =
            !convergenceClearedKeys && incremental ? outputOfStoredRows(*document, path, gate)
                                                   : nullptr) {
      // The rows on the touched lines and those whose resolution differs from the stored
      // output's are made and hashed afresh; with the items both runs wrote named, their
      // processed items too, else every processed item is derived afresh.
      ++counters_.aheadWindowed;
      input.incrementalResolve = true;
      input.applyScope = changedResolutionIDs(*stored, *input.resolverOutput);
      if (writtenSinceTree) {
        assert(*input.applyScope ==
                   changedResolutionIDs(*stored, *input.resolverOutput, *writtenSinceTree) &&
               "every status changed since the stored output is among the items written");
        input.resolverWrote = std::move(writtenSinceTree);
      }
    }
    co_return project(document, path, std::move(input));
  }
  if (incremental) {
    // The stored output pairs with the state the run started from (a run that cleared keys
    // dropped it, and then every window is recomputed in full).
    if (const auto* stored = state_->lastResolverOutput_.peek(path); stored != nullptr && *stored) {
      NodeIDSet changed = wrote ? changedResolutionIDs(**stored, *input.resolverOutput, *wrote)
                                : changedResolutionIDs(**stored, *input.resolverOutput);
      assert(changed == changedResolutionIDs(**stored, *input.resolverOutput) &&
             "every status the run changed is among the items it wrote");
      if (applyScope) {
        applyScope->merge(changed);
      } else {
        applyScope = std::move(changed);
      }
    }
  }
  input.incrementalResolve = incremental;
  input.segment = segment;
  input.applyScope = std::move(applyScope);
  // Applied only when the document took no edit since the run started: the line-count edit is
  // still the one edit since the stored rows.
  if (!incremental) input.lineEdit = lineEditResolvedOffMain;
  co_return project(document, path, std::move(input));
}

}  // namespace kestrow::sync
