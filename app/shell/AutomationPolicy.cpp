/*
 * Gates requests from other applications by reading the settings store at each check, so a changed
 * setting counts from the next request. A request passes only when the master switch is off and
 * the permission for its kind is on. Turning the master switch on saves both permissions as JSON
 * and clears them; turning it off decodes that snapshot, writes the permissions back and removes
 * it.
 */
#include "app/shell/AutomationPolicy.h"

#include "app/shell/LaunchConfig.h"
#include "platform/base/Defaults.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/L10n.h"

namespace kestrow::shell {

std::optional<std::string> AutomationSnapshot::encode() const {
  auto text = kf::writeJson(
      kf::Json(kf::JsonObject{{"allowsReads", allowsReads}, {"allowsWrites", allowsWrites}}));
  if (!text) return std::nullopt;
  return *text;
}

std::optional<AutomationSnapshot> AutomationSnapshot::decode(std::string_view bytes) {
  auto json = kf::parseJson(bytes);
  if (!json) return std::nullopt;
  auto reader = kf::JsonReader::object(*json);
  if (!reader) return std::nullopt;
  auto reads = reader->req<bool>("allowsReads");
  auto writes = reader->req<bool>("allowsWrites");
  // One missing member rejects the whole snapshot, so the caller falls back to false for both and
  // never mixes a saved value with a default one.
  if (!reads || !writes) return std::nullopt;
  return AutomationSnapshot{.allowsReads = *reads, .allowsWrites = *writes};
}

std::string AutomationDisabledError::message() const {
  // The master switch is tested first because it refuses both kinds: a refused read then names the
  // general setting and not the read permission, which would not help on its own.
  if (masterSwitchOn) {
    return kf::toUtf8(kf::tr("Automation is currently disabled in Kestrow privacy settings.",
                             "Error for a request from another app while all automation is off"));
  }
  if (kind == Kind::reads) {
    return kf::toUtf8(
        kf::tr("Read actions from other apps are disabled in Kestrow privacy settings.",
               "Error for a read request from another app that is not allowed"));
  }
  return kf::toUtf8(
      kf::tr("Write actions from other apps are disabled in Kestrow privacy settings.",
             "Error for a write request from another app that is not allowed"));
}

AutomationPolicy& AutomationPolicy::shared() {
  static AutomationPolicy policy;
  return policy;
}

AutomationPolicy::AutomationPolicy(kf::Defaults* injectedDefaults)
    : injectedDefaults_(injectedDefaults) {}

kf::Defaults& AutomationPolicy::defaults() const {
  return injectedDefaults_ ? *injectedDefaults_ : appUserDefaults();
}

kf::Expected<void, AutomationDisabledError> AutomationPolicy::check(
    std::string_view permissionKey, AutomationDisabledError::Kind kind) const {
  const kf::Defaults& store = defaults();
  if (!store.boolForKey(masterSwitchKey) && store.boolForKey(permissionKey)) return {};
  return kf::unexpected(
      AutomationDisabledError{.kind = kind, .masterSwitchOn = store.boolForKey(masterSwitchKey)});
}

kf::Expected<void, AutomationDisabledError> AutomationPolicy::checkReadAllowed() const {
  return check(allowReadsKey, AutomationDisabledError::Kind::reads);
}

kf::Expected<void, AutomationDisabledError> AutomationPolicy::checkWriteAllowed() const {
  return check(allowWritesKey, AutomationDisabledError::Kind::writes);
}

void AutomationPolicy::setAllAutomationDisabled(bool disabled) {
  kf::Defaults& store = defaults();
  // Without this return a second "on" would take the snapshot from permissions already cleared,
  // and a saved pair of reads true and writes false would be overwritten with false and false.
  if (store.boolForKey(masterSwitchKey) == disabled) return;
  if (disabled) {
    const AutomationSnapshot current{.allowsReads = store.boolForKey(allowReadsKey),
                                     .allowsWrites = store.boolForKey(allowWritesKey)};
    if (auto encoded = current.encode()) {
      store.set(std::string(snapshotKey), kf::Data{std::move(*encoded)});
    }
    store.set(std::string(allowReadsKey), false);
    store.set(std::string(allowWritesKey), false);
  } else {
    std::optional<AutomationSnapshot> saved;
    if (auto data = store.dataForKey(snapshotKey)) saved = AutomationSnapshot::decode(data->view());
    const AutomationSnapshot restored = saved.value_or(AutomationSnapshot{});
    store.set(std::string(allowReadsKey), restored.allowsReads);
    store.set(std::string(allowWritesKey), restored.allowsWrites);
    store.remove(std::string(snapshotKey));
  }
  // Written last in both directions: while the permissions are being restored the switch still
  // reads on, so check refuses until both are in place.
  store.set(std::string(masterSwitchKey), disabled);
}

}  // namespace kestrow::shell
