#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kf {
class Defaults;
}

namespace kestrow::shell {

class DiagnosticsOptOut;

// The four switches the network master switch saves while it is on.
struct NetworkPrivacySnapshot {
  bool allowRemoteMedia = true;
  bool allowLinkPreviews = true;
  bool sendCrashReports = false;
  bool autoUpdateChecks = true;

  bool operator==(const NetworkPrivacySnapshot&) const = default;

  // A JSON object with the four Boolean members; nullopt when encoding fails.
  [[nodiscard]] std::optional<std::string> encode() const;
  // Requires all four members as Booleans (others are ignored); anything else is nullopt.
  [[nodiscard]] static std::optional<NetworkPrivacySnapshot> decode(std::string_view bytes);
};

// The user's switches for network activity the application starts by itself, and the master
// switch "disableBackgroundNetwork" that turns them all off and later puts them back as they
// were. Readers of the individual switches read them where the work happens; the master switch
// works by rewriting them. Main thread.
class BackgroundNetworkPolicy {
 public:
  static constexpr std::string_view allowRemoteMediaKey = "allowRemoteMedia";
  static constexpr std::string_view allowLinkPreviewsKey = "allowLinkPreviews";
  static constexpr std::string_view sendCrashReportsKey = "sendCrashReports";
  static constexpr std::string_view masterSwitchKey = "disableBackgroundNetwork";
  static constexpr std::string_view snapshotKey = "networkPrivacySnapshot";

  // No injected store, the shared crash-report gate; made on first use.
  [[nodiscard]] static BackgroundNetworkPolicy& shared();

  // `injectedDefaults` (borrowed, may be null) replaces the application's settings store.
  BackgroundNetworkPolicy(kf::Defaults* injectedDefaults, DiagnosticsOptOut& diagnostics);

  // The injected store, else the application's settings store.
  [[nodiscard]] kf::Defaults& defaults() const;

  // Turns the master switch on (saving the four switches and turning them off) or off
  // (restoring them from the saved snapshot, or from their defaults without one); the update
  // checker's flag is read and written through the two operations. Then starts or stops the
  // crash-report client to match "sendCrashReports", with a fresh installation identifier when
  // it runs. Setting the switch to its current value does nothing at all.
  void setBackgroundNetworkDisabled(bool disabled, const std::function<bool()>& readAutoChecks,
                                    const std::function<void(bool)>& writeAutoChecks);

 private:
  kf::Defaults* injectedDefaults_;
  DiagnosticsOptOut& diagnostics_;
};

}  // namespace kestrow::shell
