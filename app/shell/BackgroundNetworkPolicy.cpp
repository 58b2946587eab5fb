/*
 * Switches several settings off together and later puts them back, then brings the crash-report
 * client into line. The media, preview and crash-report switches live in settings stores, while
 * the update flag is reached only through the two callbacks passed in. A JSON snapshot carries the
 * four values from the call that turns the master switch on to the one that turns it off. The
 * client is started or stopped last, after the switches are written.
 */
#include "app/shell/BackgroundNetworkPolicy.h"

#include "app/shell/DiagnosticsCoordinator.h"
#include "app/shell/LaunchConfig.h"
#include "platform/base/Defaults.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::shell {

std::optional<std::string> NetworkPrivacySnapshot::encode() const {
  const kf::Json json(kf::JsonObject{{"allowRemoteMedia", allowRemoteMedia},
                                     {"allowLinkPreviews", allowLinkPreviews},
                                     {"sendCrashReports", sendCrashReports},
                                     {"autoUpdateChecks", autoUpdateChecks}});
  auto text = kf::writeJson(json);
  if (!text) return std::nullopt;
  return *text;
}

std::optional<NetworkPrivacySnapshot> NetworkPrivacySnapshot::decode(std::string_view bytes) {
  auto json = kf::parseJson(bytes);
  if (!json) return std::nullopt;
  auto reader = kf::JsonReader::object(*json);
  if (!reader) return std::nullopt;
  auto media = reader->req<bool>("allowRemoteMedia");
  auto previews = reader->req<bool>("allowLinkPreviews");
  auto crashes = reader->req<bool>("sendCrashReports");
  auto updates = reader->req<bool>("autoUpdateChecks");
  // A partly readable snapshot counts as none, so restoring uses the defaults throughout and not a
  // mix of saved and default values.
  if (!media || !previews || !crashes || !updates) return std::nullopt;
  return NetworkPrivacySnapshot{.allowRemoteMedia = *media,
                                .allowLinkPreviews = *previews,
                                .sendCrashReports = *crashes,
                                .autoUpdateChecks = *updates};
}

BackgroundNetworkPolicy& BackgroundNetworkPolicy::shared() {
  static BackgroundNetworkPolicy policy(nullptr, DiagnosticsCoordinator::shared());
  return policy;
}

BackgroundNetworkPolicy::BackgroundNetworkPolicy(kf::Defaults* injectedDefaults,
                                                 DiagnosticsOptOut& diagnostics)
    : injectedDefaults_(injectedDefaults), diagnostics_(diagnostics) {}

kf::Defaults& BackgroundNetworkPolicy::defaults() const {
  return injectedDefaults_ ? *injectedDefaults_ : appUserDefaults();
}

void BackgroundNetworkPolicy::setBackgroundNetworkDisabled(
    bool disabled, const std::function<bool()>& readAutoChecks,
    const std::function<void(bool)>& writeAutoChecks) {
  kf::Defaults& store = defaults();
  // A repeated "on" would otherwise snapshot the switches already turned off and lose the user's
  // choices.
  if (store.boolForKey(masterSwitchKey) == disabled) return;

  if (disabled) {
    const NetworkPrivacySnapshot current{
        .allowRemoteMedia = store.storedBool(allowRemoteMediaKey).value_or(true),
        .allowLinkPreviews = store.storedBool(allowLinkPreviewsKey).value_or(true),
        .sendCrashReports = diagnostics_.defaults().boolForKey(sendCrashReportsKey),
        .autoUpdateChecks = readAutoChecks()};
    if (auto encoded = current.encode()) {
      store.set(std::string(snapshotKey), kf::Data{std::move(*encoded)});
    }
    store.set(std::string(allowRemoteMediaKey), false);
    store.set(std::string(allowLinkPreviewsKey), false);
    store.set(std::string(sendCrashReportsKey), false);
    writeAutoChecks(false);
  } else {
    std::optional<NetworkPrivacySnapshot> saved;
    if (auto data = store.dataForKey(snapshotKey))
      saved = NetworkPrivacySnapshot::decode(data->view());
    // The struct's initial values stand in for a missing or unreadable snapshot: media, previews
    // and update checks come back on, crash reports stay off.
    const NetworkPrivacySnapshot restored = saved.value_or(NetworkPrivacySnapshot{});
    store.set(std::string(allowRemoteMediaKey), restored.allowRemoteMedia);
    store.set(std::string(allowLinkPreviewsKey), restored.allowLinkPreviews);
    store.set(std::string(sendCrashReportsKey), restored.sendCrashReports);
    writeAutoChecks(restored.autoUpdateChecks);
    store.remove(std::string(snapshotKey));
  }
  store.set(std::string(masterSwitchKey), disabled);

  kf::Defaults& gateStore = diagnostics_.defaults();
  if (gateStore.boolForKey(sendCrashReportsKey)) {
    // Must go before startSDK, which in the coordinator asks for the identifier: finding none, it
    // makes and stores a new one, so reports after a new opt-in go out under a different
    // identifier than before.
    gateStore.remove(std::string(DiagnosticsCoordinator::installIDKey));
    diagnostics_.startSDK();
  } else {
    diagnostics_.stopSDK();
  }
}

}  // namespace kestrow::shell
