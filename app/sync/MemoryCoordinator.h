#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/NotificationCenter.h"

namespace kestrow::sync {

enum class CacheTrimLevel { light, heavy, critical };

// "light", "heavy", "critical": the form in log lines.
[[nodiscard]] std::string_view cacheTrimLevelName(CacheTrimLevel level);

// A cache that gives memory back when asked; each cache decides what a level drops.
class TrimmableCache {
 public:
  virtual ~TrimmableCache() = default;
  // Names the cache in the coordinator's bookkeeping; read once, at registration.
  [[nodiscard]] virtual std::string memoryCoordinatorTag() const = 0;
  virtual void trim(CacheTrimLevel level) = 0;
};

// One memory-pressure event; both kinds may be set.
struct MemoryPressure {
  bool warning = false;
  bool critical = false;
  bool operator==(const MemoryPressure&) const = default;
};

// Where pressure events come from (GIO's memory monitor; a fake in tests).
class MemoryPressureSource {
 public:
  virtual ~MemoryPressureSource() = default;
  // Starts delivering events to `handler` on the main thread, for the source's lifetime.
  virtual void start(std::function<void(MemoryPressure)> handler) = 0;
};

// GIO's "low-memory-warning": the critical level is critical pressure, lower ones a warning.
[[nodiscard]] std::unique_ptr<MemoryPressureSource> makeSystemMemoryPressureSource();

// Tells every registered cache to shrink on memory pressure, when the application resigns
// active, and when asked (the hourly light trim). Holds caches weakly and trims them in
// registration order. Main thread only.
class MemoryCoordinator : public std::enable_shared_from_this<MemoryCoordinator> {
 public:
  // Posted on kf::NotificationCenter by the shell when the application loses active status.
  static constexpr std::string_view resignActiveNotification = "ApplicationDidResignActive";

  struct WeakCacheRef {
    std::weak_ptr<TrimmableCache> cache;
    std::string tag;
  };

  static std::shared_ptr<MemoryCoordinator> shared();
  MemoryCoordinator() = default;
  MemoryCoordinator(const MemoryCoordinator&) = delete;
  MemoryCoordinator& operator=(const MemoryCoordinator&) = delete;

  // Registering one cache twice trims it twice.
  void registerCache(const std::shared_ptr<TrimmableCache>& cache);
  void trimAll(CacheTrimLevel level);
  // Listens to `source` and to the resign-active notification; only the first call counts.
  void startMonitoring(std::unique_ptr<MemoryPressureSource> source);
  void handleResignActive();
  void handleMemoryPressure(MemoryPressure pressure);

  [[nodiscard]] const std::vector<WeakCacheRef>& registrations() const { return registrations_; }
  [[nodiscard]] bool isMonitoring() const { return isMonitoring_; }

 private:
  void pruneDeadRegistrations();

  std::vector<WeakCacheRef> registrations_;
  std::unique_ptr<MemoryPressureSource> pressureSource_;
  std::optional<kf::ObserverToken> resignActiveObserver_;
  bool isMonitoring_ = false;
};

}  // namespace kestrow::sync
