#include <utility>

#include "app/sync/CompletionBridge.h"
#include "app/sync/ParsedNoteCache.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "core/resolution/tree/ResolverProbes.h"
#include "platform/base/MainThread.h"

// The asynchronous run. Every step after a suspension reads the maps again: edits, other syncs
// and their gates of the same note may have run while this one waited.
namespace kestrow::sync {

std::shared_ptr<document::DocumentNode> SyncEngine::adoptCachedDocument(
    const kf::Text& path, const kf::Text& text, const ParsedNote& note,
    std::optional<uint64_t> sequence) {
  // The cached tree is shared with other readers; the engine edits its own copy.
  std::shared_ptr<document::DocumentNode> document = note.document->deepCopy();
  document->setLastAppliedSequence(sequence.value_or(0));
  lastDoc_.insert(document, path);
  rememberRawText(path, text);
  return document;
}

kf::Task<SyncResult> SyncEngine::sync(kf::Text path, kf::Text text,
                                      markup::ItemTypeSet disabledPrefixes,
                                      markup::ParseFlags flags, std::optional<uint64_t> sequence,
                                      bool firstSync, kf::PerfRecorder* recorder) {
  kf::assertMain();
  const ResolveConfigKey config{.inlineFormattingDisabled = flags.inlineFormattingDisabled,
                                .completionDeletesTask = flags.completionDeletesTask};
  if (sequence) {
    const auto* live = lastDoc_.peek(path);
    if (live != nullptr && !(*live)->isDirty()) {
      const std::shared_ptr<document::DocumentNode> document = *live;
      if (document->lastAppliedSequence() == *sequence) {
        rememberRawText(path, text);
        co_return co_await resolveAsync(document, {}, config.inlineFormattingDisabled,
                                        config.completionDeletesTask, path, recorder);
      }
      const kf::Text* rawText = lastDocRawText(path);
      if (rawText != nullptr && *rawText == text) {
        document->setLastAppliedSequence(*sequence);
        co_return co_await resolveAsync(document, {}, config.inlineFormattingDisabled,
                                        config.completionDeletesTask, path, recorder);
      }
    }
  }

  if (ParsedNoteCache* cache = parsedNoteCacheProvider_ ? parsedNoteCacheProvider_() : nullptr) {
    const std::shared_ptr<const ParsedNote> cached = cache->cachedNote(path);
    if (cached != nullptr && cached->document != nullptr && cached->rawText == text) {
      std::shared_ptr<document::DocumentNode> document =
          adoptCachedDocument(path, text, *cached, sequence);
      if (cached->resolverOutput) {
        co_return co_await coldAdopt(document, *cached->resolverOutput, {}, config, path, recorder);
      }
      co_return co_await resolveAsync(document, {}, config.inlineFormattingDisabled,
                                      config.completionDeletesTask, path, recorder);
    }
  }

  ParsedNoteCache* firstCache =
      firstSync && parsedNoteCacheProvider_ ? parsedNoteCacheProvider_() : nullptr;
  if (firstCache != nullptr) {
    kf::Expected<std::shared_ptr<const ParsedNote>, kf::FileReadError> loaded =
        co_await firstCache->parsedNote(path);
    // A note that cannot be read or parsed counts as no note: the text is parsed here.
    const std::shared_ptr<const ParsedNote> note = loaded ? *loaded : nullptr;
    if (note != nullptr && note->document != nullptr && note->rawText == text) {
      std::shared_ptr<document::DocumentNode> document =
          adoptCachedDocument(path, text, *note, sequence);
      if (note->resolverOutput) {
        co_return co_await coldAdopt(document, *note->resolverOutput, note->processedItems, config,
                                     path, recorder);
      }
      co_return co_await resolveAsync(document, note->processedItems,
                                      config.inlineFormattingDisabled, config.completionDeletesTask,
                                      path, recorder);
    }
  }
  co_return syncSynchronous(path, text, disabledPrefixes, flags, sequence, recorder);
}

kf::Task<SyncResult> SyncEngine::coldAdopt(std::shared_ptr<document::DocumentNode> document,
                                           ResolverOutput output,
                                           std::vector<markup::ProcessedItem> processedItems,
                                           ResolveConfigKey config, kf::Text path,
                                           kf::PerfRecorder* recorder) {
  const uint64_t seen = document->lastAppliedSequence();
  // Main-thread work already queued (edits from the editor page, another sync) goes first.
  co_await kf::nextTurn();
  const auto* live = lastDoc_.peek(path);
  if (live != nullptr && *live == document && document->lastAppliedSequence() == seen) {
    // What the gate would have consumed; no gate, so no epoch and nothing in flight cancelled.
    touchedSinceLastTick_.insert(document::TouchedCategories::empty(), path);
    pendingEdit_.removeValue(path);
    ++counters_.coldAdopted;
    co_return project(
        document, path,
        ProjectInput{.parsedProcessedItems = std::move(processedItems),
                     .recorder = recorder,
                     .resolveConfig = config,
                     .resolverOutput = std::make_shared<const ResolverOutput>(std::move(output))});
  }
  const std::shared_ptr<document::DocumentNode> current = live != nullptr ? *live : document;
  co_return co_await resolveAsync(current, std::move(processedItems),
                                  config.inlineFormattingDisabled, config.completionDeletesTask,
                                  path, recorder);
}

kf::Task<SyncResult> SyncEngine::resolveAsync(std::shared_ptr<document::DocumentNode> document,
                                              std::vector<markup::ProcessedItem> processedItems,
                                              bool inlineFormattingDisabled,
                                              bool completionDeletesTask, kf::Text path,
                                              kf::PerfRecorder* recorder) {
  kf::assertMain();
  const ResolveGate gate =
      computeResolveGate(*document, path, inlineFormattingDisabled, completionDeletesTask);
  ProjectInput input{.parsedProcessedItems = std::move(processedItems),
                     .recorder = recorder,
                     .touched = gate.touched,
                     .resolveConfig = gate.currentResolveConfig,
                     .f1PatchedSubhashes = gate.f1PatchedSubhashes};
  if (const auto* prior = lastResolverOutput_.peek(path);
      gate.reuseEligible && prior != nullptr && *prior != nullptr) {
    ++counters_.resolveReused;
    input.resolverOutput = *prior;
    input.resolutionReused = true;
    co_return project(document, path, std::move(input));
  }

  const bool incremental = (gate.incrementalEligible || gate.constrainedIncremental) &&
                           gate.hasCachedSeed && gate.pending;
  const uint64_t startSequence = document->lastAppliedSequence();
  const uint64_t epoch = gate.epoch;
  const resolution::ResolveSettings settings{.completionDeletesTask = completionDeletesTask,
                                             .inlineFormattingDisabled = inlineFormattingDisabled,
                                             .prefixMapping = prefixMapping_};
  std::optional<resolution::IncrementalPrior> prior;
  // Borrowed, not handed over: until the run is applied it may be cancelled, and the stored
  // state must then still serve the next resolve.
  if (const auto* state = lastCoreResult_.peek(path);
      incremental && state != nullptr && *state != nullptr) {
    prior = resolution::IncrementalPrior{.editLine = gate.pending->editLine, .state = state->get()};
  }
  resolution::OffMainResolveInput offMainInput =
      resolution::prepareOffMainInput(*document, settings, prior);

  auto resolver = std::make_shared<resolution::BackgroundResolver>(handoff_);
  inflightResolve_.insert(
      InflightResolve{.resolver = resolver, .touched = gate.touched, .pending = gate.pending},
      path);
  ++counters_.offMainStarted;
  // Named before the await: a temporary lambda with moved captures inside a co_await expression
  // trips GCC's coroutine frame handling.
  auto start = [&resolver, &offMainInput](Resumer1<resolution::OffMainResolveResult> resume) {
    resolver->start(std::move(offMainInput), resume);
  };
  // A cancelled resolve drops its completion, which ends the wait with nothing.
  std::optional<resolution::OffMainResolveResult> run =
      co_await awaitCallback<resolution::OffMainResolveResult>(start);

  if (resolveEpoch(path) == epoch) inflightResolve_.removeValue(path);
  const auto discard = [&] {
    ++counters_.offMainDiscarded;
    requeueTouched(gate.touched, path);
    return cachedSyncResult(document, path, gate.touched);
  };
  const auto* live = lastDoc_.peek(path);
  if (live != nullptr) kf::assertMain();
  if (!run || live == nullptr || *live != document ||
      document->lastAppliedSequence() != startSequence || resolveEpoch(path) != epoch) {
    co_return discard();
  }

  std::optional<resolution::IncrementalResolveState> priorState;
  if (resolution::hasConvergenceClearedKeys(*run)) {
    const auto* stored = lastCoreResult_.peek(path);
    if (stored == nullptr || *stored == nullptr) co_return discard();
    priorState = std::move(**stored);
    lastCoreResult_.removeValue(path);
    lastResolverOutput_.removeValue(path);
  }
  const std::optional<Segment> segment = resolution::segmentBounds(*run);
  const bool convergenceFired = run->convergenceFired;
  std::optional<NodeIDSet> applyScope = resolution::convergenceChangedIDs(*run);
  input.resolverWrote = run->applyScope;
  resolution::FinishedResolve finished = resolution::applyOffMainResult(
      std::move(*run), *document, priorState ? &*priorState : nullptr);
  if (incremental) {
    ++incrementalResolveFired_;
    ++counters_.resolveIncremental;
    if (gate.constrainedIncremental) ++counters_.resolveConstrained;
  } else {
    ++counters_.resolveFull;
  }
  if (convergenceFired) ++convergenceResolveFired_;
  if (incremental) {
    // The stored output pairs with the state the run started from (a run that cleared keys
    // dropped both, and then every window is recomputed in full).
    if (const auto* stored = lastResolverOutput_.peek(path); stored != nullptr && *stored) {
      NodeIDSet changed = changedResolutionIDs(**stored, finished.output);
      if (applyScope) {
        applyScope->merge(changed);
      } else {
        applyScope = std::move(changed);
      }
    }
  }
  input.resolverOutput = std::make_shared<const ResolverOutput>(std::move(finished.output));
  input.resolveState = std::move(finished.state);
  input.incrementalResolve = incremental;
  input.segment = segment;
  input.applyScope = std::move(applyScope);
  co_return project(document, path, std::move(input));
}

}  // namespace kestrow::sync
