#include <utility>

#include "app/editor/EditorViewModel.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/vault/NoteLinkIndex.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowController.h"
#include "core/document/DocumentNode.h"
#include "core/document/NoteHeading.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"

namespace kestrow::window {

namespace {

// The headings of the note a link target names, in document order; none when the target names
// no single note or the note cannot be read. A fresh cached parse answers without a read.
kf::Task<std::optional<std::vector<kf::Text>>> headingsOfTarget(
    std::weak_ptr<vault::NoteLinkIndex> weakIndex, std::weak_ptr<vault::ParsedNoteCache> weakCache,
    kf::Text target) {
  std::optional<kf::Text> path;
  if (const auto index = weakIndex.lock()) {
    const auto resolution = index->resolve(target);
    if (const auto* resolved =
            std::get_if<formatting::NoteLinkResolution::Resolved>(&resolution.value)) {
      path = resolved->vaultPath;
    }
  }
  if (!path) co_return std::nullopt;
  auto cache = weakCache.lock();
  if (!cache) co_return std::nullopt;
  vault::ParsedNoteCache::NotePointer note = cache->freshNote(*path);
  if (!note) {
    // The load holds the cache weakly across the read: a vault change may drop it meanwhile.
    auto load = cache->parsedNote(*path);
    cache.reset();
    auto loaded = co_await std::move(load);
    if (!loaded) co_return std::nullopt;
    note = *loaded;
  }
  if (!note || !note->document) co_return std::nullopt;
  std::vector<kf::Text> titles;
  for (auto& listing : document::NoteHeading::headings(*note->document)) {
    titles.push_back(std::move(listing.text));
  }
  co_return titles;
}

// Stores a cap-top offset the page reported for the editor's title: on the view model unless
// it already holds that value, and in the settings under the current font's key.
void recordTitleMetrics(editor::EditorViewModel* editor, kf::Defaults& settings, double capTopPx) {
  if (editor != nullptr) {
    if (editor->editorTitleCapTopPx.get() == capTopPx) return;
    editor->setEditorTitleCapTopPx(capTopPx);
  }
  const std::string family = settings.stringForKey("editorFontFamily").value_or("");
  const double size = settings.storedDouble("editorFontSize").value_or(16);
  settings.set(editorTitleCapTopKey(family, size), capTopPx);
}

}  // namespace

EditorHostProviders MainWindowController::makeEditorHostProviders() {
  const std::weak_ptr<editor::EditorViewModel> weakEditor = editorVM_;
  const std::weak_ptr<WindowRenderHost> weakRenderHost = renderHost_;
  std::shared_ptr<shell::AppEnvironment> container =
      vaultLifecycle_ ? vaultLifecycle_->environment() : nullptr;
  const std::weak_ptr<shell::AppEnvironment> weakContainer = container;
  const std::weak_ptr<vault::NoteLinkIndex> weakIndex =
      container ? container->noteLinkIndex() : nullptr;
  const std::weak_ptr<vault::ParsedNoteCache> weakCache =
      container ? container->parsedNoteCache() : nullptr;
  rendered::RenderSettings* renderSettings = environment_.renderSettings;
  rendered::LocaleSettings* localeSettings = environment_.localeSettings;
  kf::Defaults* store = &settings();

  auto inlineFormattingDisabled = [weakContainer] {
    const auto container = weakContainer.lock();
    return container && container->parseSettings().inlineFormattingDisabled();
  };
  EditorHostProviders providers;
  // The page host outlives vault switches: its media storage, validity check and media
  // suggestions ask for the vault bound at each call, never the one bound when it was built.
  if (vaultLifecycle_) providers.vaultURL = vaultLifecycle_->boundVaultFolder();
  providers.fuzzyTargetSnapshot = [weakEditor, inlineFormattingDisabled] {
    const auto editor = weakEditor.lock();
    if (!editor) return editor::assist::FuzzyTargetSnapshot::empty();
    return editor::assist::FuzzyTargetSnapshot{
        .items = editor->lastProcessedItems.get(),
        .displayContentByLine = editor->fuzzyTargetDisplayContentByLine.get(),
        .inlineFormattingDisabled = inlineFormattingDisabled()};
  };
  providers.enabledKinds = [weakEditor] {
    if (const auto editor = weakEditor.lock()) return editor->autocompleteEnabledKinds.get();
    const auto& all = autocomplete::allTriggerKinds();
    return std::set<autocomplete::TriggerKind>(all.begin(), all.end());
  };
  providers.noteTitles = [weakContainer] {
    std::vector<editor::assist::NoteTitleSource::Candidate> titles;
    if (const auto container = weakContainer.lock()) {
      for (const auto& note : container->vaultStore().notes().get()) {
        titles.push_back({.title = note.title, .vaultPath = note.vaultPath});
      }
    }
    return titles;
  };
  providers.headingsForTarget = [weakIndex, weakCache](kf::Text target) {
    return headingsOfTarget(weakIndex, weakCache, std::move(target));
  };
  providers.inlineFormattingDisabled = inlineFormattingDisabled;
  providers.smartTypography = [renderSettings] {
    const auto& settings = renderSettings ? *renderSettings : rendered::RenderSettings::shared();
    return settings.smartTypography.get();
  };
  providers.typographyLocale = [localeSettings] {
    const auto& settings = localeSettings ? *localeSettings : rendered::LocaleSettings::shared();
    return settings.makeTypographyLocale();
  };
  // The main editor is always editable.
  providers.isEditable = [] { return true; };
  providers.onNoteTitleChanged = [weakEditor](const kf::Text& title) {
    if (const auto editor = weakEditor.lock()) editor->setNoteTitle(title);
  };
  providers.onNoteTitleEditAction = [weakEditor](editor::NoteTitleEditActionPayload::Action action,
                                                 const kf::Text& title) {
    const auto editor = weakEditor.lock();
    if (!editor) return;
    using Action = editor::NoteTitleEditActionPayload::Action;
    switch (action) {
      case Action::commit:
        editor->commitTitleEdit(title);
        break;
      case Action::cancel:
        // Puts the loaded title back; the text the page sent is not used.
        editor->cancelTitleEdit();
        break;
      case Action::blur:
        editor->endTitleEdit(title);
        break;
    }
  };
  providers.onScrollRendered = [weakRenderHost](double delta) {
    const auto host = weakRenderHost.lock();
    if (host && host->activeRenderInstance()) host->hotkeyScroll(delta);
  };
  providers.onScrollRenderedHold = [weakRenderHost](int64_t direction, const std::string& phase) {
    const auto host = weakRenderHost.lock();
    if (!host || !host->activeRenderInstance()) return;
    if (phase == "start") {
      host->beginHoldScroll(direction);
    } else {
      host->endHoldScroll();
    }
  };
  providers.onTitleMetricsChanged = [weakEditor, store](double capTopPx) {
    recordTitleMetrics(weakEditor.lock().get(), *store, capTopPx);
  };
  providers.openNotePath = [weakEditor]() -> std::optional<kf::Text> {
    if (const auto editor = weakEditor.lock()) return editor->noteVaultPath.get();
    return std::nullopt;
  };
  return providers;
}

void MainWindowController::titleMetricsChanged(double capTopPx) {
  recordTitleMetrics(editorVM_.get(), settings(), capTopPx);
}

void MainWindowController::setEnvironmentInputs(markup::PrefixMapping mapping,
                                                std::set<autocomplete::TriggerKind> kinds) {
  environment_.prefixMapping = mapping;
  environment_.autocompleteEnabledKinds = kinds;
  environmentSnapshot_.set(
      ContentEnvSnapshot{.prefixMapping = std::move(mapping), .kinds = std::move(kinds)});
}

void MainWindowController::storedPrefixMappingChanged() {
  setEnvironmentInputs(markup::storedPrefixMapping(settings()),
                       environment_.autocompleteEnabledKinds);
}

void MainWindowController::environmentSnapshotChanged(const ContentEnvSnapshot& snapshot) {
  // The view model ignores a mapping whose JSON text is unchanged, and tells its observers of
  // the kinds only when the set differs.
  editorVM_->setPrefixMapping(snapshot.prefixMapping);
  editorVM_->setAutocompleteEnabledKinds(snapshot.kinds);
  if (collaborators_.quickCapture) {
    collaborators_.quickCapture->setPrefixMapping(snapshot.prefixMapping);
  }
  if (bridgeEditorHost_) bridgeEditorHost_->replacePrefixMapping(snapshot.prefixMapping);
}

}  // namespace kestrow::window
