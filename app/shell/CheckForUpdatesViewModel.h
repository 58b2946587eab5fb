#pragma once

#include <memory>
#include <optional>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "platform/base/Date.h"
#include "platform/base/Observable.h"

namespace kestrow::shell {

// A software updater: a check it can start and whether it can start one now. The program has
// none when the system's package manager updates it.
class Updater {
 public:
  virtual ~Updater() = default;
  [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
  // Emitted with the new value whenever `canCheckForUpdates` changes.
  [[nodiscard]] virtual sigc::signal<void(bool)>& canCheckForUpdatesChanged() = 0;
  // Starts a check; what it shows is the updater's.
  virtual void checkForUpdates() = 0;
  // Whether the updater checks on its own schedule.
  [[nodiscard]] virtual bool automaticallyChecksForUpdates() const { return true; }
  virtual void setAutomaticallyChecksForUpdates(bool /*checks*/) {}
  // When the last check ran; none before the first.
  [[nodiscard]] virtual std::optional<kf::Date> lastUpdateCheckDate() const {
    return std::nullopt;
  }
};

// The model of the "Check for Updates…" command: it mirrors the updater's can-check flag from
// the moment it is made (the current value at once, then every change) for as long as it lives.
class CheckForUpdatesViewModel {
 public:
  static constexpr const char* title = "Check for Updates…";

  explicit CheckForUpdatesViewModel(std::shared_ptr<Updater> updater);
  ~CheckForUpdatesViewModel();
  CheckForUpdatesViewModel(const CheckForUpdatesViewModel&) = delete;
  CheckForUpdatesViewModel& operator=(const CheckForUpdatesViewModel&) = delete;

  [[nodiscard]] const std::shared_ptr<Updater>& updater() const { return updater_; }
  // The command is enabled while this holds.
  kf::Property<bool> canCheckForUpdates{false};

  // Starts the updater's check (the command's action).
  void checkForUpdates();

 private:
  std::shared_ptr<Updater> updater_;
  sigc::connection subscription_;
};

}  // namespace kestrow::shell
