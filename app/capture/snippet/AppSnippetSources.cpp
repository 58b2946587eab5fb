/*
 * Implements SnippetSources on top of the running app's environment. Each method looks the
 * environment up anew through container() instead of storing it, so an object made early starts to
 * answer once the environment exists. Without an environment the methods return nothing, an error
 * or defaults. Callers therefore have to expect the answer to change between two calls.
 */
#include <memory>
#include <utility>

#include "app/capture/QuickCaptureService.h"
#include "app/capture/snippet/SnippetSources.h"
#include "app/rendered/SectionBuilder.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/LaunchConfig.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/NoteLinkIndex.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/TextCompare.h"

namespace kestrow::capture {

namespace {

std::shared_ptr<shell::AppEnvironment> container() {
  // Null both when there is no delegate and when the delegate has no environment.
  const auto delegate = shell::AppDelegate::shared();
  return delegate ? delegate->environment() : nullptr;
}

class AppSnippetSources final : public SnippetSources {
 public:
  [[nodiscard]] bool isAvailable() const override { return container() != nullptr; }

  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const override {
    const auto environment = container();
    if (!environment || !environment->quickCaptureService()) return std::nullopt;
    return environment->quickCaptureService()->resolvedTargetVaultPath();
  }

  [[nodiscard]] std::optional<NoteRecord> noteRecord(const kf::Text& vaultPath) const override {
    const auto environment = container();
    if (!environment) return std::nullopt;
    const auto& byPath = environment->vaultStore().byPath();
    // The path is normalized before the lookup, so an "é" written as one code point and one
    // written as e with a combining accent look up the same key.
    const auto found = byPath.find(kf::nfc(vaultPath));
    if (found == byPath.end()) return std::nullopt;
    return NoteRecord{.title = found->second.title, .updatedAt = found->second.updatedAt};
  }

  kf::Task<kf::Expected<kf::Text, std::string>> noteText(kf::Text vaultPath) override {
    const auto environment = container();
    if (!environment || !environment->parsedNoteCache()) {
      co_return kf::unexpected(std::string("no vault"));
    }
    // This shared_ptr lives in the coroutine frame and keeps the cache alive across the wait, even
    // if the environment lets go of it.
    const std::shared_ptr<vault::ParsedNoteCache> cache = environment->parsedNoteCache();
    const vault::ParsedNoteCache::LoadResult loaded = co_await cache->parsedNote(vaultPath);
    if (!loaded) co_return kf::unexpected(loaded.error().message);
    co_return (*loaded)->rawText;
  }

  [[nodiscard]] SnippetLayoutInputs layoutInputs(const kf::Text& vaultPath) const override {
    SnippetLayoutInputs layout;
    // Set before the environment is looked up, as it needs only the user defaults; without an
    // environment it is the one field filled in.
    layout.tableFormat = rendered::defaultTableFormat(shell::appUserDefaults());
    const auto environment = container();
    if (!environment) return layout;
    // Preferences stored for the note replace the vault's defaults as a whole; the two are not
    // merged field by field.
    if (const auto prefs = environment->displayPreferenceStore().prefs(vaultPath)) {
      layout.categories = {.hidden = prefs->hiddenCategories,
                           .order = prefs->categoryOrder,
                           .uplifted = prefs->upliftedCategories,
                           .downcast = prefs->downcastedCategories};
      return layout;
    }
    // Without a vault manager the default-constructed settings are used.
    vault::VaultSettings settings;
    if (const auto& manager = environment->vaultManager()) settings = manager->loadSettings();
    layout.categories = {.hidden = settings.defaultHiddenCategories,
                         .order = settings.defaultCategoryOrder,
                         .uplifted = settings.defaultUpliftedCategories,
                         .downcast = settings.defaultDowncastCategories};
    return layout;
  }

  [[nodiscard]] std::optional<Observation> observation() override {
    auto environment = container();
    if (!environment) return std::nullopt;
    Observation observation;
    observation.signals = {&environment->vaultStore().generation().changed(),
                           &environment->displayPreferenceStore().changed()};
    // The signals are raw pointers into the environment's stores, so the observation has to own
    // the environment while they are in use. It is moved last because the lines above still read
    // from it.
    observation.keepAlive = std::move(environment);
    return observation;
  }

  [[nodiscard]] resolution::NoteLinkResolving* noteLinkResolver() override {
    const auto environment = container();
    // The pointer is not owning and the local environment reference ends here. Ask again after a
    // wait instead of keeping it.
    return environment ? environment->noteLinkIndex().get() : nullptr;
  }
};

}  // namespace

std::shared_ptr<SnippetSources> makeAppSnippetSources() {
  return std::make_shared<AppSnippetSources>();
}

}  // namespace kestrow::capture
