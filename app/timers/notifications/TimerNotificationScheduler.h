#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <sigc++/connection.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/RenderInstancePorts.h"
#include "app/timers/notifications/TimerNotificationCenter.h"
#include "core/markup/TimerInstantSpec.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/Observable.h"
#include "platform/base/Task.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::timers {

// One timer of a note as the scheduler mirrors it.
struct TimerDescriptor {
  struct Duration {
    // The sum of the phases of one cycle.
    double totalSeconds = 0;
    // The last phase's name.
    std::optional<std::string> label;
    bool repeats = false;
    // The written cycle count; none for an endless repeat.
    std::optional<int64_t> repeatCycles;
    bool operator==(const Duration&) const = default;
  };
  struct Alarm {
    markup::TimerInstantSpec instant;
    bool operator==(const Alarm&) const = default;
  };
  using Kind = std::variant<Duration, Alarm>;

  editor::NoteSessionState::TimerKey key;
  Kind kind;
  bool operator==(const TimerDescriptor&) const = default;
};

// The latest timers reported for one note.
struct VaultTimers {
  std::string noteTitle;
  std::vector<TimerDescriptor> descriptors;
  bool operator==(const VaultTimers&) const = default;
};

// A window's session state, held without keeping it alive.
struct WeakSessionState {
  std::weak_ptr<editor::NoteSessionState> value;
};

// Mirrors the running timers of the notes into pending notifications of a
// `TimerNotificationCenter`, so that a finished timer or a due alarm notifies the user even when
// its note is not on screen. Fed by the rendered notes (their timers after each rebuild), by the
// windows' session states (starts, pauses, restarts) and by the setting "timerNotifications".
// One per process; main thread only.
class TimerNotificationScheduler final
    : public rendered::TimerNotificationSink,
      public std::enable_shared_from_this<TimerNotificationScheduler> {
 public:
  static constexpr std::string_view settingKey = "timerNotifications";

  using CenterFactory = std::function<std::shared_ptr<TimerNotificationCenter>()>;
  using NowFunction = std::function<kf::Date()>;
  using CalendarFunction = std::function<kf::Calendar()>;

  // `defaults` must outlive the scheduler. The centre is made on first need only.
  [[nodiscard]] static std::shared_ptr<TimerNotificationScheduler> create(
      kf::Defaults& defaults, NowFunction now, CenterFactory centerFactory,
      CalendarFunction calendar = &kf::Calendar::current);
  ~TimerNotificationScheduler() override;
  TimerNotificationScheduler(const TimerNotificationScheduler&) = delete;
  TimerNotificationScheduler& operator=(const TimerNotificationScheduler&) = delete;

  // Follows the setting from now on and applies its current value. Once per process.
  void start();
  // Reads the setting; unless `force`, a value equal to the last one read does nothing.
  void observeTimerNotificationSetting(bool force);

  // A window's session state: its timer changes reach the scheduler from now on.
  void registerSessionState(const std::shared_ptr<editor::NoteSessionState>& state);
  // A note's timers after a rebuild; equal reports are dropped at once.
  void updateVaultTimers(const std::string& vaultPath, const std::string& noteTitle,
                         std::vector<TimerDescriptor> descriptors);
  // The render instances' report, converted.
  void updateNote(const kf::Text& vaultPath, const kf::Text& title,
                  const std::vector<rendered::TimerNotificationDescriptor>& descriptors) override;

  // Which vault paths the open vault lists. A note no longer listed (deleted, renamed) loses its
  // requests at `noteListChanged`, and mirroring's start removes requests of unlisted notes.
  void setListedNotes(std::function<bool(const std::string& vaultPath)> isListed);
  void noteListChanged();

  [[nodiscard]] kf::Property<TimerNotificationAuthorization>& authorizationStatus() {
    return authorizationStatus_;
  }
  [[nodiscard]] bool isMirroring() const { return isMirroring_; }
  // True while no work is waiting or running.
  [[nodiscard]] bool isIdle() const { return !worker_.has_value(); }
  [[nodiscard]] const std::map<std::string, VaultTimers>& vaultTimers() const {
    return vaultTimers_;
  }
  [[nodiscard]] const std::shared_ptr<TimerNotificationCenter>& center() const { return center_; }

 private:
  TimerNotificationScheduler(kf::Defaults& defaults, NowFunction now, CenterFactory centerFactory,
                             CalendarFunction calendar);

  // The list held for `vaultPath` changed: the note is reconciled.
  void vaultTimersChanged(const std::string& vaultPath);
  // Where `descriptors` are the timers held for `vaultPath` under `title` but for their lines,
  // moves the held ones to those lines (scheduling the note where one moved) and answers true;
  // else changes nothing and answers false.
  [[nodiscard]] bool moveHeldLines(
      const std::string& vaultPath, const kf::Text& title,
      const std::vector<rendered::TimerNotificationDescriptor>& descriptors);
  void handleTimerStateChange(const std::string& vaultPath,
                              const std::shared_ptr<editor::NoteSessionState>& state);
  [[nodiscard]] std::shared_ptr<editor::NoteSessionState> sessionStateForVault(
      const std::string& vaultPath);
  void scheduleWorker();
  kf::Task<void> drainPendingWork();
  kf::Task<void> applyNotificationSetting(bool enabled);
  kf::Task<void> reconcileVault(std::string vaultPath);
  kf::Task<void> removeUnlistedRequests();
  [[nodiscard]] TimerNotificationCenter& ensureCenter();
  [[nodiscard]] bool isListed(const std::string& vaultPath) const;
  [[nodiscard]] std::map<std::string, TimerNotificationRequest> wantedRequests(
      const std::string& vaultPath, const VaultTimers& timers);

  kf::Defaults& defaults_;
  NowFunction now_;
  CenterFactory centerFactory_;
  CalendarFunction calendar_;
  kf::Property<TimerNotificationAuthorization> authorizationStatus_{
      TimerNotificationAuthorization::notDetermined};
  std::shared_ptr<TimerNotificationCenter> center_;
  sigc::connection defaultsObserver_;
  std::vector<WeakSessionState> sessionStates_;
  std::optional<WeakSessionState> activeSessionState_;
  std::map<std::string, WeakSessionState> stateByVaultPath_;
  std::map<std::string, VaultTimers> vaultTimers_;
  std::set<std::string> pendingVaults_;
  std::optional<bool> pendingSettingEnabled_;
  std::optional<kf::TaskHandle> worker_;
  bool didRegisterCategories_ = false;
  bool isMirroring_ = false;
  std::optional<bool> lastObservedSettingEnabled_;
  bool didStart_ = false;
  std::function<bool(const std::string&)> isListed_;
  kf::Logger logger_{"TimerNotifications"};
};

}  // namespace kestrow::timers
