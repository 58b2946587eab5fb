#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Expected.h"

namespace kf {
class Defaults;
}

namespace kestrow::shell {

// The two permissions the automation master switch saves while it is on.
struct AutomationSnapshot {
  bool allowsReads = false;
  bool allowsWrites = false;

  bool operator==(const AutomationSnapshot&) const = default;

  [[nodiscard]] std::optional<std::string> encode() const;
  // Requires both members as Booleans; anything else is nullopt.
  [[nodiscard]] static std::optional<AutomationSnapshot> decode(std::string_view bytes);
};

// A request from another application that the automation settings refuse.
struct AutomationDisabledError {
  enum class Kind { writes, reads };

  Kind kind = Kind::reads;
  // Whether the master switch "disableAllAutomation" was on.
  bool masterSwitchOn = false;

  bool operator==(const AutomationDisabledError&) const = default;

  // The user-readable text (localized).
  [[nodiscard]] std::string message() const;
};

// Whether other applications may read or change the user's notes. Reads and writes are allowed
// separately and both start refused; the master switch refuses both and later restores them.
// Holds no state of its own: everything is in the settings store. Main thread.
class AutomationPolicy {
 public:
  static constexpr std::string_view allowReadsKey = "allowInboundAutomationReads";
  static constexpr std::string_view allowWritesKey = "allowInboundAutomationWrites";
  static constexpr std::string_view masterSwitchKey = "disableAllAutomation";
  static constexpr std::string_view snapshotKey = "automationSnapshot";

  // The instance with no injected store, shared by the automation actions and the settings.
  [[nodiscard]] static AutomationPolicy& shared();

  // `injectedDefaults` (borrowed, may be null) replaces the application's settings store.
  explicit AutomationPolicy(kf::Defaults* injectedDefaults = nullptr);

  [[nodiscard]] kf::Defaults& defaults() const;

  [[nodiscard]] kf::Expected<void, AutomationDisabledError> checkReadAllowed() const;
  [[nodiscard]] kf::Expected<void, AutomationDisabledError> checkWriteAllowed() const;

  // Turns the master switch on (saving both permissions and refusing both) or off (restoring
  // them, false without a snapshot). Setting the current value does nothing.
  void setAllAutomationDisabled(bool disabled);

 private:
  [[nodiscard]] kf::Expected<void, AutomationDisabledError> check(
      std::string_view permissionKey, AutomationDisabledError::Kind kind) const;

  kf::Defaults* injectedDefaults_;
};

}  // namespace kestrow::shell
