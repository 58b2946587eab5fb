/*
 * Connects the display settings to the note on screen and to the vault's settings. The host and
 * the vault manager are fetched from `sources_` for each operation, and either may be missing; the
 * operation then does nothing or returns an empty result or an error. Category changes go to the
 * active render instance, while vault defaults go through the manager and are then handed to the
 * host. Observers share the one signal `changed_`, which `follow` feeds from the active path and
 * the active note's display preference.
 */
#include "app/settings/markup/host/RenderedNotesDisplayHost.h"

#include <utility>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/vault/VaultManager.h"

namespace kestrow::settings {

RenderedNotesDisplayHost::RenderedNotesDisplayHost(Sources sources)
    : sources_(std::move(sources)) {}

// Both handlers capture `this`, and a `sigc::connection` does not disconnect when it is destroyed.
// Without these calls, a host or note that outlives this object would call into freed memory.
RenderedNotesDisplayHost::~RenderedNotesDisplayHost() {
  activePath_.disconnect();
  preference_.disconnect();
}

// Yields an instance only when it has both a vault path and its dependencies. The preference
// getter and the category changes go through here, so without such a note they have no effect.
std::shared_ptr<rendered::NoteRenderInstance> RenderedNotesDisplayHost::active() const {
  rendered::NoteRenderHost* host = sources_.host ? sources_.host() : nullptr;
  if (host == nullptr) return nullptr;
  auto instance = host->activeRenderInstance();
  // A note the host has not loaded takes no operations.
  if (!instance || !instance->vaultPath.get() || !instance->deps) return nullptr;
  return instance;
}

bool RenderedNotesDisplayHost::hasActiveNote() const { return active() != nullptr; }

std::optional<rendered::DisplayPreference> RenderedNotesDisplayHost::activePreference() const {
  const auto instance = active();
  if (!instance) return std::nullopt;
  return instance->displayPreference.get();
}

void RenderedNotesDisplayHost::toggleHidden(const kf::Text& key) {
  if (const auto instance = active()) instance->toggleHiddenCategory(key);
}

void RenderedNotesDisplayHost::toggleUplifted(const kf::Text& key) {
  if (const auto instance = active()) instance->toggleUpliftedCategory(key);
}

void RenderedNotesDisplayHost::toggleDowncast(const kf::Text& key) {
  if (const auto instance = active()) instance->toggleDowncastCategory(key);
}

void RenderedNotesDisplayHost::setCategoryOrder(std::vector<kf::Text> order) {
  if (const auto instance = active()) instance->setCategoryOrder(std::move(order));
}

void RenderedNotesDisplayHost::writeVaultDefaults(const rendered::DisplayPreference& lists) {
  rendered::NoteRenderHost* host = sources_.host ? sources_.host() : nullptr;
  vault::VaultManager* manager = sources_.vaultManager ? sources_.vaultManager() : nullptr;
  // Without vault settings in the host nothing is written, even if the manager could load some.
  if (host == nullptr || manager == nullptr || !host->vaultSettings()) return;
  // Loaded afresh so that only the four category lists are replaced and the other settings keep
  // their stored values.
  vault::VaultSettings settings = manager->loadSettings();
  // Skips the work only when the stored settings already hold the lists and the host's copy equals
  // the stored settings. If the file matches but the host's copy is out of date, the code goes on,
  // so that the host is brought up to date.
  if (settings.defaultHiddenCategories == lists.hiddenCategories &&
      settings.defaultUpliftedCategories == lists.upliftedCategories &&
      settings.defaultDowncastCategories == lists.downcastedCategories &&
      settings.defaultCategoryOrder == lists.categoryOrder && host->vaultSettings() == settings) {
    return;
  }
  settings.defaultHiddenCategories = lists.hiddenCategories;
  settings.defaultUpliftedCategories = lists.upliftedCategories;
  settings.defaultDowncastCategories = lists.downcastedCategories;
  settings.defaultCategoryOrder = lists.categoryOrder;
  // A failed save leaves the vault's file as it was; the open notes follow the new lists.
  if (auto saved = manager->saveSettings(settings); !saved) {
    logger_.error("Failed to save the vault settings: {}", saved.error().message);
  }
  host->setVaultSettings(settings);
}

std::optional<vault::VaultSettings> RenderedNotesDisplayHost::loadVaultSettings() const {
  vault::VaultManager* manager = sources_.vaultManager ? sources_.vaultManager() : nullptr;
  if (manager == nullptr) return std::nullopt;
  return manager->loadSettings();
}

// A missing manager is reported as an error, unlike in `writeVaultDefaults`, which returns
// silently. The host is not told of the new settings here; `updateVaultSettings` does that
// separately.
kf::Expected<void, std::string> RenderedNotesDisplayHost::saveVaultSettings(
    const vault::VaultSettings& settings) {
  vault::VaultManager* manager = sources_.vaultManager ? sources_.vaultManager() : nullptr;
  if (manager == nullptr) return kf::unexpected(std::string("no vault is bound"));
  return manager->saveSettings(settings).map_error(
      [](const vault::StateFileError& error) { return error.message; });
}

void RenderedNotesDisplayHost::updateVaultSettings(const vault::VaultSettings& settings) {
  if (rendered::NoteRenderHost* host = sources_.host ? sources_.host() : nullptr) {
    host->setVaultSettings(settings);
  }
}

void RenderedNotesDisplayHost::reloadActiveNote() {
  rendered::NoteRenderHost* host = sources_.host ? sources_.host() : nullptr;
  if (host == nullptr) return;
  // Asks the host directly instead of using `active()`, so an instance still without a vault path
  // or dependencies is asked to reload too.
  if (const auto instance = host->activeRenderInstance()) instance->reloadAfterSettingsChange();
}

void RenderedNotesDisplayHost::setCurrentMathInputConvention(
    vault::MathInputConvention convention) {
  // Translates between two separate enums; any value other than `commaDecimal` becomes
  // `canonical`.
  editor::assist::setSharedMathInputConvention(convention ==
                                                       vault::MathInputConvention::commaDecimal
                                                   ? math::MathInputConvention::commaDecimal
                                                   : math::MathInputConvention::canonical);
}

void RenderedNotesDisplayHost::refreshOpenNotes(bool emptyParseCache) {
  if (sources_.refreshOpenNotes) sources_.refreshOpenNotes(emptyParseCache);
}

sigc::connection RenderedNotesDisplayHost::observeActiveNote(std::function<void()> changed) {
  // Connects the sources before the observer is added. `follow` itself emits nothing, so the
  // observer hears of later changes only and must read the present state itself. The returned
  // connection ends this one observer, not the tracking of the host.
  follow();
  return changed_.connect(std::move(changed));
}

void RenderedNotesDisplayHost::follow() {
  rendered::NoteRenderHost* host = sources_.host ? sources_.host() : nullptr;
  // The path handler is connected once per host. When that handler calls `follow` again for the
  // same host, its own connection stays in place and only the preference connection below is
  // renewed.
  if (host != followedHost_) {
    activePath_.disconnect();
    followedHost_ = host;
    if (host != nullptr) {
      activePath_ = host->activeVaultPath.changed().connect([this] {
        // Runs before the signal, so that observers are told once the new note's preference is
        // already being followed.
        follow();
        changed_.emit();
      });
    }
  }
  // Dropped on each call, because the active instance can change while the host stays the same;
  // otherwise the previous note's changes would still be reported.
  preference_.disconnect();
  if (host == nullptr) return;
  if (const auto instance = host->activeRenderInstance()) {
    preference_ = instance->displayPreference.changed().connect([this] { changed_.emit(); });
  }
}

}  // namespace kestrow::settings
