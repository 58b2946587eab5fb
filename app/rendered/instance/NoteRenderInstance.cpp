/*
 * Keeps the rendered form of one note in step with its parsed source, its display preference and
 * the pane that shows it. A reload waits for the cache's parse, turns it into rows and gives them
 * to the rebuild, and a counter is then raised so that observers notice the result. Refreshing
 * note links ends in the same rebuild but starts from the rows already held. The state carries no
 * lock here: the work runs on the main thread, and what resumes after a wait may find the instance
 * changed. Callbacks given to the pane and the gates hold weak pointers, so neither side keeps the
 * other alive.
 */
#include "app/rendered/instance/NoteRenderInstance.h"

#include <algorithm>

#include "app/editor/NoteSessionState.h"
#include "app/media/MediaFiles.h"
#include "app/rendered/SectionBuilder.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "platform/base/Date.h"
#include "platform/base/Hasher.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/Whitespace.h"

namespace kestrow::rendered {

namespace {

const kf::Logger& logger() {
  // Built at the first call and kept from then on, so it does not depend on the order in which
  // statics of different files are set up.
  static const kf::Logger log("NoteRenderInstance");
  return log;
}

// The media name as the vault's media folder lists it: trimmed, without the folder prefix.
std::string normalizedMediaName(kf::TextView name) {
  std::string text = kf::toUtf8(kf::trimmedView(name));
  // The prefix is looked for after trimming, since a leading space would hide it, and is taken off
  // once: " kestrow-media/a.png" gives "a.png", and "kestrow-media/b/a.png" gives "b/a.png".
  constexpr std::string_view prefix = "kestrow-media/";
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

}  // namespace

// Folds one content subhash per node into a single number. The fold below does the same with
// render subhashes, so a result of one must not be compared with a result of the other.
int64_t itemsHashOf(const std::vector<ItemNodePtr>& nodes) {
  return sync::foldContentSubhashes(sync::contentSubhashesOf(nodes));
}

int64_t renderStructureFoldOf(const std::vector<ItemNodePtr>& nodes) {
  return sync::foldRenderSubhashes(sync::renderSubhashesOf(nodes));
}

int64_t preferenceHashOf(const std::optional<DisplayPreference>& preference) {
  if (!preference) return 0;
  kf::Hasher hasher{kf::SipKey{}};
  preference->hash(hasher);
  // The bits are kept and only read as signed, so a hash in the upper half of the range comes out
  // negative: all 64 bits set gives -1.
  return std::bit_cast<int64_t>(hasher.finish());
}

NoteRenderInstance::NoteRenderInstance() {
  // Connected first, so that it runs before any observer reads the list. The signal is the
  // instance's own and goes with it.
  sections.changed().connect([this] { sectionListChanged(); });
}
// Its gates and debouncers belong to the main loop: every owner, and every task that holds the
// instance while it runs, lets go of it on the main thread.
NoteRenderInstance::~NoteRenderInstance() { kf::assertMain(); }

markup::PrefixMapping NoteRenderInstance::currentPrefixMapping() const {
  return prefixMappingSource ? prefixMappingSource() : markup::PrefixMapping::defaultMapping();
}

bool NoteRenderInstance::inlineFormattingDisabled() const {
  return deps && deps->inlineFormattingDisabled && deps->inlineFormattingDisabled();
}

// The first source that answers is taken whole, with no merging: the vault's settings, then the
// user's default, then the built-in one. Vault settings carry no collapsed sections, so a note
// that starts from them opens with its sections expanded.
DisplayPreference NoteRenderInstance::basePreference() const {
  if (const auto& settings = vaultSettings.get()) {
    return DisplayPreference{.collapsedSections = {},
                             .hiddenCategories = settings->defaultHiddenCategories,
                             .categoryOrder = settings->defaultCategoryOrder,
                             .upliftedCategories = settings->defaultUpliftedCategories,
                             .downcastedCategories = settings->defaultDowncastCategories};
  }
  if (userDefaultPreference) return userDefaultPreference();
  return DisplayPreference::builtIn();
}

void NoteRenderInstance::bumpRebuildGeneration() {
  // Adding one gives a value that differs from the last, so two rebuilds in a row can be told
  // apart.
  rebuildGeneration.set(rebuildGeneration.get() + 1);
}

void NoteRenderInstance::setAllSectionsCollapsed(bool collapsed) {
  kf::assertMain();
  if (!vaultPath.get() || !deps) return;
  // Taken before displayPreference is replaced below, as keepBuildPastCollapseChange needs the
  // hash of the former preference.
  const int64_t formerPrefHash = preferenceHashOf(displayPreference.get());
  DisplayPreference preference = displayPreference.get() ? *displayPreference.get()
                                 : userDefaultPreference ? userDefaultPreference()
                                                         : basePreference();
  // When expanding, this set stays empty, which also clears the keys stored before. When
  // collapsing, the former keys are replaced by those of the sections now in the list. Headings
  // that share a key leave one entry.
  std::set<kf::Text> keys;
  if (collapsed) {
    std::vector<std::pair<kf::Text, std::optional<kf::Text>>> headings;
    for (const RenderedSectionPtr& section : sections.get()) {
      headings.emplace_back(section->id(), section->heading());
    }
    const CollapsedSections all = collapsedSectionIDs(headings, {});
    for (const auto& [id, key] : all.keyByID) keys.insert(key);
  }
  preference.collapsedSections.assign(keys.begin(), keys.end());
  displayPreference.set(preference);
  cachedDisplayPreference = preference;
  if (deps->displayPreferenceStore) {
    deps->displayPreferenceStore->update(preference, *vaultPath.get());
  }
  keepBuildPastCollapseChange(formerPrefHash);
  // Comes last because it moves the set away, after the preference has copied its keys. By now the
  // preference and its cached copy already agree with what observers of this set will read.
  collapsedSections.set(std::move(keys));
}

void NoteRenderInstance::handleAnchorPublished(int64_t line, std::optional<int64_t> generation,
                                               kf::TextView reason) {
  kf::assertMain();
  if (!followAwaitingAnchor || activeFollowLine != line) return;
  if (generation && *generation != activeFollowGeneration) return;
  // Cleared before the task is started, so a second publication of the same line cannot continue
  // the follow twice.
  followAwaitingAnchor = false;
  // The reason is copied into the task because the view is only sure to be valid during this call.
  kf::spawnMain(weak_from_this(), [this, why = kf::Text(reason)]() -> kf::Task<void> {
    if (continueFollow) continueFollow(why);
    co_return;
  });
}

void NoteRenderInstance::reloadFromVault(bool force) {
  reload(force ? Reload::forced : Reload::ifChanged);
}

void NoteRenderInstance::reloadAfterSettingsChange() { reload(Reload::forcedForDisplaySettings); }

void NoteRenderInstance::reload(Reload kind) {
  kf::assertMain();
  if (!vaultPath.get() || !deps || !deps->parsedNoteCache) return;
  sync::ParsedNoteSource* cache = deps->parsedNoteCache;
  const bool force = kind != Reload::ifChanged;
  kf::spawnMain(
      weak_from_this(), [this, cache, path = *vaultPath.get(), force, kind]() -> kf::Task<void> {
        auto loaded = co_await cache->parsedNote(path);
        // A failed parse ends here with the rows and hashes as they were.
        if (!loaded) co_return;
        // The host may have bound this instance to another note meanwhile.
        if (vaultPath.get() != path) co_return;
        const auto& note = **loaded;
        // The rows come from the cached tree now, not from the sync the entry was stored from.
        shownCacheEntry.reset();
        const bool changed = rebuild({.nodes = rowsOfParsedNote(note),
                                      .document = note.document,
                                      .footnotePairs = note.footnotePairs,
                                      .force = force});
        // Raised before the rebuild counter, so an observer of that one already reads the new
        // display settings number.
        if (kind == Reload::forcedForDisplaySettings) {
          displaySettingsGeneration.set(displaySettingsGeneration.get() + 1);
        }
        // A forced reload counts as a rebuild even when the rows came out the same; an unforced
        // one counts only if something changed.
        if (changed || force) bumpRebuildGeneration();
      });
}

// The caller can await this one: it finishes once the rows are rebuilt or the failure is logged,
// whereas reload starts a task and returns at once.
kf::Task<void> NoteRenderInstance::reloadFromVaultNow() {
  kf::assertMain();
  if (!vaultPath.get() || !deps || !deps->parsedNoteCache) co_return;
  const kf::Text path = *vaultPath.get();
  auto self = shared_from_this();  // kept alive across the wait
  auto loaded = co_await deps->parsedNoteCache->parsedNote(path);
  if (!loaded) {
    logger().error("Reload from vault failed for '%s': %s", kf::toUtf8(path),
                   loaded.error().message);
    co_return;
  }
  const auto& note = **loaded;
  shownCacheEntry.reset();
  if (rebuild({.nodes = rowsOfParsedNote(note),
               .document = note.document,
               .footnotePairs = note.footnotePairs})) {
    bumpRebuildGeneration();
  }
}

void NoteRenderInstance::refreshNoteLinks() {
  kf::assertMain();
  if (!vaultPath.get() || !deps || !lastDocument || !lastNodes) return;
  const auto hasLink = [](const ItemNodePtr& node) { return sync::containsNoteLinkSegment(*node); };
  // A note without links skips both the resolving and the rebuild.
  if (std::none_of(lastNodes->begin(), lastNodes->end(), hasLink)) return;
  if (deps->noteLinkIndex) {
    for (const ItemNodePtr& node : *lastNodes) {
      if (!hasLink(node)) continue;
      auto outcome = resolution::NoteLinkResolutionPass::resolveContent(
          node->content(), *vaultPath.get(), *deps->noteLinkIndex);
      if (outcome.changed) node->setContent(std::move(outcome.content));
    }
  }
  // The contents may have been replaced inside the very nodes lastNodes points to, so the hash
  // taken from them earlier can no longer vouch for them.
  lastItemsHash = 0;
  if (rebuild(
          {.nodes = *lastNodes, .document = lastDocument, .footnotePairs = lastFootnotePairs})) {
    bumpRebuildGeneration();
  }
}

void NoteRenderInstance::restartTimers(editor::NoteSessionState& state) {
  kf::assertMain();
  if (!vaultPath.get()) return;
  const std::string path = kf::toUtf8(*vaultPath.get());
  state.restartTimers(path, std::nullopt, kf::Date::now());
  // Looked up first, so that a note without a dismissal does not go through modify.
  if (state.fullPaneTimerDismissalSignatures.get().contains(path)) {
    state.fullPaneTimerDismissalSignatures.modify([&](auto& map) { map.erase(path); });
  }
  state.touchRecency(path);
  state.scheduleWrite();
}

bool NoteRenderInstance::referencesMedia(kf::TextView name) const {
  kf::assertMain();
  const std::string wanted = normalizedMediaName(name);
  for (const RenderedSectionPtr& section : sections.get()) {
    for (const CategoryGroupPtr& group : section->categoryGroups()) {
      for (const ItemNodePtr& node : group->nodes()) {
        const auto names = media::referencedMediaFileNames(*node);
        if (std::find(names.begin(), names.end(), wanted) != names.end()) return true;
      }
      for (const ChunkValue& chunk : group->chunkNodes()) {
        // Without a table resolver the cells cannot be read, so a file named only inside a table
        // is not found then.
        if (chunk.kind != ChunkValue::Kind::tableBlock || tableCells == nullptr) continue;
        const ResolvedTableCells table = resolveTable(chunk, chunk.items, chunk.columns());
        for (const kf::Text& reference : table.mediaReferences) {
          // Table references come as written in the cells and are brought to the same form as the
          // wanted name before comparing.
          if (normalizedMediaName(reference) == wanted) return true;
        }
      }
    }
  }
  return false;
}

ResolvedTableCells NoteRenderInstance::resolveTable(const ChunkValue& chunk,
                                                    const std::vector<ItemNodePtr>& items,
                                                    const std::vector<kf::Text>& columns) const {
  if (tableCells == nullptr) return {};
  // Counts only calls that reach the resolver. The prefix mapping and find directives are read
  // anew each time, so a result holds only for the values of that moment.
  ++tableResolutions_;
  return tableCells->resolve(items, columns, chunk.format, currentPrefixMapping(),
                             findDirectives.get());
}

// Can be called again when the pane changes: each call drops the former gates, and new ones are
// made only if the pane has a scroll view and offers both kinds of events.
void NoteRenderInstance::installScrollGates() {
  kf::assertMain();
  const std::shared_ptr<RenderedPaneHooks> hooks = pane.lock();
  if (!hooks || !hooks->hasScrollView()) {
    scrollViewGate.reset();
    resizeGate.reset();
    return;
  }
  LiveScrollEvents* scrollEvents = hooks->liveScrollEvents();
  LiveResizeEvents* resizeEvents = hooks->liveResizeEvents();
  if (scrollEvents == nullptr || resizeEvents == nullptr) {
    scrollViewGate.reset();
    resizeGate.reset();
    return;
  }
  // The old gates are released first, so they stop observing the old scroll view.
  scrollViewGate.reset();
  resizeGate.reset();
  scrollViewGate = std::make_unique<LiveScrollGate>(*scrollEvents);
  resizeGate = std::make_unique<LiveResizeGate>(
      *resizeEvents, [weakPane = std::weak_ptr<RenderedPaneHooks>(hooks)] {
        const auto pane = weakPane.lock();
        return pane ? pane->windowOfScrollView() : std::nullopt;
      });
  if (!hooks->hasListLayout()) return;

  const std::weak_ptr<NoteRenderInstance> weak = weak_from_this();
  const std::weak_ptr<RenderedPaneHooks> weakPane = hooks;
  // Each provider looks up the gate when asked, so it follows a gate replaced later and answers
  // false once the instance or the gate is gone.
  hooks->setLayoutProviders({
      .liveScrolling =
          [weak] {
            const auto self = weak.lock();
            return self && self->scrollViewGate && self->scrollViewGate->isLiveScrolling();
          },
      .wheelScrolling =
          [weak] {
            const auto self = weak.lock();
            return self && self->scrollViewGate && self->scrollViewGate->isWheelScrolling();
          },
      .liveResizing =
          [weak] {
            const auto self = weak.lock();
            return self && self->resizeGate && self->resizeGate->isLiveResizing();
          },
  });
  // Shared by the end of a live scroll and by the wheel falling idle, so fits held back during
  // either are applied before prewarming resumes.
  const auto scrollEnded = [weak, weakPane] {
    const auto self = weak.lock();
    const auto hooks = weakPane.lock();
    if (!self || !hooks) return;
    hooks->applyHeldBackFits();
    hooks->resumePrewarm();
  };
  scrollViewGate->onDidEnd = scrollEnded;
  scrollViewGate->onWheelIdle = scrollEnded;
  hooks->setOnLegacyWheel([weak] {
    const auto self = weak.lock();
    if (!self || !self->scrollViewGate) return;
    self->scrollViewGate->noteWheelEvent();
  });
  // The width frozen here stays so until onDidEnd, which refreshes the environment, ends the
  // resize and only then lets prewarming go on.
  resizeGate->onWillStart = [weak, weakPane] {
    const auto hooks = weakPane.lock();
    if (weak.lock() && hooks) hooks->freezeLayoutWidth();
  };
  resizeGate->onDidEnd = [weak, weakPane] {
    const auto hooks = weakPane.lock();
    if (!weak.lock() || !hooks) return;
    hooks->refreshEnvironment();
    hooks->endLiveResize();
    hooks->resumePrewarm();
  };
}

}  // namespace kestrow::rendered
