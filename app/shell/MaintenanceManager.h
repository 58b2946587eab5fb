#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/base/Task.h"

namespace kestrow::vault {
class VaultManager;
}

namespace kestrow::shell {

// The low-frequency housekeeping of one bound vault. Once started it counts a tick every
// `interval` seconds on the main loop's continuous clock (ticks numbered from 1, the first at
// once) and on every `ticksPerHousekeeping`-th tick runs one pass: link previews pruned, the
// media staging folder emptied, the snapshot housekeeping, then every registered cache trimmed
// lightly. With the defaults the first pass comes 59 minutes after `start()`, then hourly.
// Main thread only; owned by a std::shared_ptr (the loop holds it weakly).
class MaintenanceManager : public std::enable_shared_from_this<MaintenanceManager> {
 public:
  // What a pass does besides the cache trim; each handles and logs its own failures.
  struct Actions {
    std::function<void()> purgeLinkPreviews;
    std::function<void(const std::optional<std::filesystem::path>& vaultURL)> sweepStaging;
    std::function<void(const std::optional<std::filesystem::path>& vaultURL)> maintainSnapshots;
  };

  static constexpr double defaultInterval = 60;
  static constexpr int64_t defaultTicksPerHousekeeping = 60;

  // Nothing runs until `start()`.
  [[nodiscard]] static std::shared_ptr<MaintenanceManager> make(
      std::shared_ptr<const vault::VaultManager> vaultManager, Actions actions,
      double interval = defaultInterval,
      int64_t ticksPerHousekeeping = defaultTicksPerHousekeeping);

  MaintenanceManager(std::shared_ptr<const vault::VaultManager> vaultManager, Actions actions,
                     double interval, int64_t ticksPerHousekeeping);
  MaintenanceManager(const MaintenanceManager&) = delete;
  MaintenanceManager& operator=(const MaintenanceManager&) = delete;
  // Cancels the loop: it ends at its current sleep and runs no further pass.
  ~MaintenanceManager();

  // Starts the loop, cancelling a running one first, so at most one loop runs.
  void start();

  // Passes completed since construction.
  [[nodiscard]] int64_t housekeepingPasses() const { return housekeepingPasses_; }
  [[nodiscard]] const std::shared_ptr<const vault::VaultManager>& vaultManager() const {
    return vaultManager_;
  }

 private:
  void runHousekeepingPass();

  std::shared_ptr<const vault::VaultManager> vaultManager_;
  double interval_;
  int64_t ticksPerHousekeeping_;
  Actions actions_;
  kf::TaskHandle task_;
  int64_t housekeepingPasses_ = 0;
};

}  // namespace kestrow::shell
