/*
 * Keeps the rendered notes of one host in step with the settings they are built from. A change to
 * a followed setting schedules a reload, which drops the host's inactive instances and reloads the
 * active one. The same inactive instances are dropped when a note closes and when a memory trim
 * goes beyond the light level. followSettings creates the follower and registers it as a cache.
 */
#include "app/rendered/host/HostSettingsFollower.h"

#include <algorithm>

#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/markup/CalloutStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

const std::vector<std::string>& displaySettingKeys() {
  static const std::vector<std::string> keys{"prefixMapping",
                                             std::string(markup::calloutDefinitionsKey),
                                             "disabledPrefixes", "multiLineBlocksDisabled"};
  return keys;
}

HostSettingsFollower::HostSettingsFollower(NoteRenderHost& host, RenderSettings& settings,
                                           LocaleSettings& locale, kf::Defaults& defaults)
    : host_(host) {
  const auto follow = [this](sigc::signal<void()>& signal) {
    connections_.push_back(signal.connect([this] { scheduleReload(); }));
  };
  // What the sections are built from; the views follow the other settings themselves.
  follow(settings.defaultTableFormatRaw.changed());
  follow(settings.inlineFormattingDisabled.changed());
  follow(settings.smartTypography.changed());
  follow(settings.allowRemoteMedia.changed());
  follow(settings.allowLinkPreviews.changed());
  follow(locale.decimalSeparatorRaw.changed());
  follow(locale.groupingSeparatorRaw.changed());
  follow(locale.quoteStyleRaw.changed());
  follow(locale.dateStyleRaw.changed());
  follow(locale.timeStyleRaw.changed());
  // This signal fires with a key name for defaults in general, so only the keys listed above lead
  // to a reload.
  connections_.push_back(defaults.changed.connect([this](const std::string& key) {
    const auto& keys = displaySettingKeys();
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) scheduleReload();
  }));
}

// The handlers hold a plain `this`, so they must be cut before the follower goes.
HostSettingsFollower::~HostSettingsFollower() {
  for (sigc::connection& connection : connections_) connection.disconnect();
}

// Gathers a burst of changes into one reload: if three settings change before the timer runs, the
// second and third find it pending and return. The timer is due at once but runs from the main
// loop, after the signal handlers have returned.
void HostSettingsFollower::scheduleReload() {
  if (pending_.isPending()) return;
  pending_ = kf::MainTimer(kf::mainLoopNow(), [this] { reload(); });
}

// Only the active instance is reloaded, so the work does not grow with the number of inactive
// ones. With no active instance, dropping them is all that happens.
void HostSettingsFollower::reload() {
  kf::assertMain();
  host_.dropInactiveInstances();
  if (const auto active = host_.activeRenderInstance()) active->reloadAfterSettingsChange();
}

void HostSettingsFollower::noteClosed() { host_.dropInactiveInstances(); }

std::string HostSettingsFollower::memoryCoordinatorTag() const {
  return "NoteRenderHost.inactiveInstances";
}

void HostSettingsFollower::trim(sync::CacheTrimLevel level) {
  // A light trim (the application went to the background, the hourly round) keeps the notes
  // switching back to them is instant for.
  if (level == sync::CacheTrimLevel::light) return;
  host_.dropInactiveInstances();
}

std::shared_ptr<HostSettingsFollower> followSettings(NoteRenderHost& host, RenderSettings& settings,
                                                     LocaleSettings& locale,
                                                     kf::Defaults& defaults) {
  auto follower = std::make_shared<HostSettingsFollower>(host, settings, locale, defaults);
  // Registered here rather than in the constructor, because the shared pointer exists only once
  // make_shared has returned.
  sync::MemoryCoordinator::shared()->registerCache(follower);
  return follower;
}

}  // namespace kestrow::rendered
