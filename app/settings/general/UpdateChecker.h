#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"
#include "platform/base/Observable.h"

namespace kf {
class Defaults;
}

namespace kestrow::settings {

// Orders two version strings component by component at the dots: numeric components as
// numbers ("1.10" after "1.9"), others as text; a missing component counts as 0. Negative when
// `a` comes first, 0 when equal, positive when after.
[[nodiscard]] int compareVersions(std::string_view a, std::string_view b);

// Which kind of update check the updater is about to run.
enum class UpdateCheckKind { userInitiated, scheduledBackground, informationOnly };

// Why an update check was refused.
struct UpdateCheckVeto {
  enum class Kind { backgroundNetworkDisabled };
  Kind kind = Kind::backgroundNetworkDisabled;
  bool operator==(const UpdateCheckVeto&) const = default;
  [[nodiscard]] std::string description() const;
};

// What the updater found: whether a newer version is available (kept across restarts in the
// process's standard settings), which one, and whether the last check is missing or older than
// two weeks. It also decides whether a check may run: while background network activity is
// disabled only checks the user starts do. One per process; main thread.
class UpdateChecker {
 public:
  static constexpr std::string_view updateAvailableFlagKey = "updateAvailableFlag";
  static constexpr std::string_view availableVersionKey = "availableVersionString";
  static constexpr double staleAfterSeconds = 1209600;

  // `standardDefaults` holds the availability, `appDefaults` the background-network switch
  // (both borrowed, outliving the checker; they may be the same store). `runningVersion` is
  // this build's version ("0" when absent); `now` is the reference time of the stale rule.
  UpdateChecker(kf::Defaults& standardDefaults, kf::Defaults& appDefaults,
                std::optional<std::string> runningVersion, kf::Date now);
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // The process's checker, installed at launch; null before (and in tests that install none).
  [[nodiscard]] static UpdateChecker* shared();
  static void setShared(UpdateChecker* checker);

  kf::Property<bool> updateAvailable{false};
  kf::Property<std::optional<std::string>> availableVersion;
  kf::Property<bool> checkIsStale{false};
  [[nodiscard]] kf::Date now() const { return now_; }

  // The updater's answers; they may come from any thread and take effect on the main thread.
  void didFindValidUpdate(std::string displayVersion);
  void didNotFindUpdate();
  // Whether a check of `kind` may run: none, or the veto. Main thread.
  [[nodiscard]] std::optional<UpdateCheckVeto> mayPerformUpdateCheck(UpdateCheckKind kind) const;

  // The last check is absent or more than two weeks before `now`.
  void refreshStaleness(std::optional<kf::Date> lastCheck);
  void markUpdateAvailable(std::string version);
  void clearAvailability();

 private:
  kf::Defaults& standard_;
  kf::Defaults& app_;
  kf::Date now_;
};

}  // namespace kestrow::settings
