#include <utility>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "core/document/DocumentNode.h"
#include "platform/base/MainThread.h"
#include "platform/base/TurnAfterEvents.h"

namespace kestrow::rendered {

namespace {

// How many turns of the main loop a note's first parse waits for the editor's sync of it. They
// are turns after the web views' messages: the editor's first sync of the program's first note
// hands its result on in such a turn, which turns of postToMain's would hold up until they
// ended. A parse built here before the sync comes keeps its tree in the rows the sync then
// reuses, beside the engine's own copy.
constexpr int editorSyncTurns = 4;

}  // namespace

void NoteRenderInstance::load(const kf::Text& path, RenderDependencies dependencies,
                              std::optional<ScrollRestore> restore) {
  kf::assertMain();
  const bool pathChanged = vaultPath.get() != path;
  deps = std::move(dependencies);
  vaultPath.set(path);
  if (const auto state = sessionState.lock()) state->touchRecency(kf::toUtf8(path));

  if (pathChanged) {
    seedScrollRestore(restore ? *restore : ScrollRestore{ScrollTop{}});
    // The next rebuild is a first build of this note (and may be windowed).
    lastNodes.reset();
    lastDocument.reset();
    lastFootnotePairs.clear();
    lastItemsHash = 0;
    lastPrefHash = 0;
    lastRenderDigest.reset();
    keptFindReadings = {};
    activeParsedAt.reset();
    shownCacheEntry.reset();
    // A window of the previous note still converging must not be completed under this one.
    dropWindowedDeferral();
  } else if (restore) {
    seedScrollRestore(*restore);
  }

  std::optional<DisplayPreference> stored;
  if (deps->displayPreferenceStore) stored = deps->displayPreferenceStore->prefs(path);
  cachedDisplayPreference = stored ? *stored : basePreference();

  // Shown again while the cache still holds the entry its rows were made with, under the same
  // display preference: the rows stand as they are (an editor syncing the note brings them up to
  // date should its text have changed).
  if (!pathChanged && lastNodes && shownCacheEntry && deps->freshGeneration &&
      preferenceHashOf(cachedDisplayPreference) == lastPrefHash &&
      deps->freshGeneration(path) == shownCacheEntry) {
    // The hit is counted without building the entry: when the editor's sync stored it, that
    // would copy the engine's whole tree out for a note nobody reads.
    if (deps->parsedNoteCache) deps->parsedNoteCache->countRead(path);
    return;
  }

  if (deps->freshNote) {
    if (const std::shared_ptr<const sync::ParsedNote> note = deps->freshNote(path)) {
      // Asking the cache for a note it holds counts the hit.
      if (deps->parsedNoteCache) deps->parsedNoteCache->countRead(path);
      rebuildLoadedNote(*note);
      return;
    }
  }
  if (!deps->parsedNoteCache) return;
  sync::ParsedNoteSource* cache = deps->parsedNoteCache;
  // Until the parse arrives the instance shows what it showed before. The result is dropped when
  // the instance is gone or bound to another note by then; a failure ends quietly.
  // An editor opening the same note waits for the same parse, and its first sync of it rebuilds
  // this instance a turn or two later, with rows it has hashed already: an instance that showed
  // nothing of the note lets that sync build it, so that the note's sections are built once
  // before its first frame, not twice. When no sync comes, the parse is shown as it is.
  const bool firstBuild = !lastNodes.has_value();
  kf::spawnMain(weak_from_this(), [this, cache, path, firstBuild]() -> kf::Task<void> {
    auto loaded = co_await cache->parsedNote(path);
    if (!loaded || vaultPath.get() != path) co_return;
    if (firstBuild) {
      for (int turn = 0; !lastNodes && turn < editorSyncTurns; ++turn) {
        co_await kf::nextTurnAfterEvents();
        if (vaultPath.get() != path) co_return;
      }
      // The rows a sync of the note built meanwhile stand.
      if (lastNodes) co_return;
    }
    rebuildLoadedNote(**loaded);
  });
}

std::vector<ItemNodePtr> NoteRenderInstance::rowsOfParsedNote(const sync::ParsedNote& note) {
  // Moves and write-tos live in the resolution, not in the tree: the tree's items alone would
  // show every moved task where it is written.
  if (!note.resolverOutput) return sync::SyncEngine::flattenedItems(*note.document);
  return sync::SyncEngine::projectNodes(*note.document, *note.resolverOutput, nullptr);
}

void NoteRenderInstance::rebuildLoadedNote(const sync::ParsedNote& note) {
  activeParsedAt = note.parsedAt;
  shownCacheEntry.reset();
  if (rebuild({.nodes = rowsOfParsedNote(note),
               .document = note.document,
               .footnotePairs = note.footnotePairs})) {
    bumpRebuildGeneration();
  }
}

void NoteRenderInstance::applyDisplayPreference(const DisplayPreference& preference,
                                                const std::vector<ItemNodePtr>& nodes) {
  kf::assertMain();
  if (displayPreference.get() != preference) displayPreference.set(preference);
  cachedDisplayPreference = preference;
  std::set<kf::Text> keys(preference.collapsedSections.begin(), preference.collapsedSections.end());
  if (collapsedSections.get() != keys) collapsedSections.set(std::move(keys));
  if (rebuild({.nodes = nodes})) bumpRebuildGeneration();
}

void NoteRenderInstance::unload() {
  kf::assertMain();
  sections.set({});
  builtSections.reset();
  invalidateTimerCaches();
  if (displayPreference.get()) displayPreference.set(std::nullopt);
  cachedDisplayPreference.reset();
  if (!collapsedSections.get().empty()) collapsedSections.set({});
  if (userMetadata.get() != markup::MetadataValues{}) userMetadata.set({});

  lastNodes.reset();
  lastDocument.reset();
  lastFootnotePairs.clear();
  lastItemsHash = 0;
  lastPrefHash = 0;
  lastRenderDigest.reset();
  keptFindReadings = {};

  dropWindowedDeferral();

  activeParsedAt.reset();
  shownCacheEntry.reset();
  renderedLineOrderIndex.clear();
  multiplyRenderedLines.clear();
  sectionPlacements.clear();
  placementStarts.reset();
  if (vaultPath.get()) vaultPath.set(std::nullopt);
}

void NoteRenderInstance::dropWindowedDeferral() {
  windowedDeferredNodes.reset();
  windowedDeferredDocument.reset();
  windowedDeferredFootnotePairs.clear();
  windowedStubDescriptors.reset();
  windowedDeferredItemsHash = 0;
  windowedDeepBand.reset();
  convergenceKind = ConvergenceKind::none;
}

void NoteRenderInstance::captureScrollAnchor() {
  kf::assertMain();
  const auto hooks = pane.lock();
  const auto state = sessionState.lock();
  if (!hooks || !state || !vaultPath.get()) return;
  const std::optional<double> top = hooks->visibleTop();
  if (!top) return;
  // A position not restored yet must not be replaced by an intermediate one.
  if (pendingScrollRestore) return;

  // The lowest anchor at or above the visible top; among equal heights the first line wins.
  std::optional<std::pair<int64_t, double>> best;
  for (const auto& [line, y] : anchorFrames) {
    if (y > *top) continue;
    if (!best || y > best->second) best = std::make_pair(line, y);
  }
  const editor::NoteSessionState::RenderedScrollPosition position =
      best ? editor::NoteSessionState::RenderedScrollPosition{.lineNumber = best->first,
                                                              .offsetWithinAnchor =
                                                                  *top - best->second}
           : editor::NoteSessionState::RenderedScrollPosition{.lineNumber = -1,
                                                              .offsetWithinAnchor = *top};
  state->setRenderedScrollPosition(position, kf::toUtf8(*vaultPath.get()));
}

void NoteRenderInstance::scheduleScrollAnchorCapture() {
  kf::assertMain();
  captureDebouncer.schedule([weak = weak_from_this()]() -> kf::Task<void> {
    kf::spawnMain(weak, [weak]() -> kf::Task<void> {
      if (const auto self = weak.lock()) self->captureScrollAnchor();
      co_return;
    });
    co_return;
  });
}

}  // namespace kestrow::rendered
