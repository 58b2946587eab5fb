/*
 * Turns memory pressure and loss of active status into trims of the registered caches. Warnings
 * from GIO pass through the source's handler and are posted to the main loop, where each is mapped
 * to a trim level; the resign-active notification takes the same posted route to a light trim.
 * Both end in `trimAll`, which walks the live registrations. Nothing arrives by itself until
 * `startMonitoring` has run, but direct calls to `trimAll` work without it.
 */
#include "app/sync/MemoryCoordinator.h"

#include <algorithm>
#include <utility>

#include <gio/gio.h>

#include "platform/base/Exec.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::sync {

namespace {

const kf::Logger& coordinatorLog() {
  static const kf::Logger log("MemoryCoordinator");
  return log;
}

class GioMemoryPressureSource final : public MemoryPressureSource {
 public:
  // The signal carries a raw `this`, and the monitor may outlive this reference, so the handler is
  // disconnected before the reference is dropped.
  ~GioMemoryPressureSource() override {
    if (monitor_ != nullptr) {
      g_signal_handler_disconnect(monitor_, handlerId_);
      g_object_unref(monitor_);
    }
  }

  void start(std::function<void(MemoryPressure)> handler) override {
    // Set before connecting, because `onWarning` calls it without a check. With no monitor the
    // source stays silent.
    handler_ = std::move(handler);
    monitor_ = g_memory_monitor_dup_default();
    if (monitor_ == nullptr) return;
    handlerId_ = g_signal_connect(monitor_, "low-memory-warning", G_CALLBACK(&onWarning), this);
  }

 private:
  // GIO emits on the thread-default context of the caller of dup_default: the main thread.
  static void onWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer self) {
    // The levels are ordered numbers: medium (100) is below critical (255) and gives a warning.
    // Exactly one flag is set.
    const bool critical = level >= G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL;
    static_cast<GioMemoryPressureSource*>(self)->handler_(
        MemoryPressure{.warning = !critical, .critical = critical});
  }

  std::function<void(MemoryPressure)> handler_;
  GMemoryMonitor* monitor_ = nullptr;
  gulong handlerId_ = 0;
};

}  // namespace

std::string_view cacheTrimLevelName(CacheTrimLevel level) {
  switch (level) {
    case CacheTrimLevel::light:
      return "light";
    case CacheTrimLevel::heavy:
      return "heavy";
    case CacheTrimLevel::critical:
      return "critical";
  }
  return "light";
}

std::unique_ptr<MemoryPressureSource> makeSystemMemoryPressureSource() {
  return std::make_unique<GioMemoryPressureSource>();
}

std::shared_ptr<MemoryCoordinator> MemoryCoordinator::shared() {
  kf::assertMain();
  static const std::shared_ptr<MemoryCoordinator> instance = std::make_shared<MemoryCoordinator>();
  return instance;
}

void MemoryCoordinator::pruneDeadRegistrations() {
  std::erase_if(registrations_, [](const WeakCacheRef& ref) { return ref.cache.expired(); });
}

// `cache` must not be null. Pruning here keeps dead entries from piling up between trims.
void MemoryCoordinator::registerCache(const std::shared_ptr<TrimmableCache>& cache) {
  kf::assertMain();
  pruneDeadRegistrations();
  registrations_.push_back(WeakCacheRef{.cache = cache, .tag = cache->memoryCoordinatorTag()});
}

void MemoryCoordinator::trimAll(CacheTrimLevel level) {
  kf::assertMain();
  pruneDeadRegistrations();
  // The snapshot keeps each cache alive through the walk, and registrations made by a cache
  // while it trims do not disturb it.
  std::vector<std::shared_ptr<TrimmableCache>> caches;
  for (const WeakCacheRef& ref : registrations_) {
    if (auto cache = ref.cache.lock()) caches.push_back(std::move(cache));
  }
  coordinatorLog().debug("trimAll({}) → {} caches", kf::pub(cacheTrimLevelName(level)),
                         static_cast<int64_t>(caches.size()));
  for (const auto& cache : caches) cache->trim(level);
}

// A null source still leaves the resign-active trim working. The callbacks hold the coordinator
// weakly: it owns the source, which keeps the handler, so a strong capture would form a cycle.
// `weak_from_this` needs a `shared_ptr` owner; without one, every event would be ignored.
void MemoryCoordinator::startMonitoring(std::unique_ptr<MemoryPressureSource> source) {
  kf::assertMain();
  if (isMonitoring_) return;
  isMonitoring_ = true;
  pressureSource_ = std::move(source);
  if (pressureSource_) {
    // Each event is handled in a main-loop turn of its own, never inside another operation.
    pressureSource_->start([weak = weak_from_this()](MemoryPressure pressure) {
      kf::postToMain([weak, pressure] {
        if (auto self = weak.lock()) self->handleMemoryPressure(pressure);
      });
    });
  }
  resignActiveObserver_ = kf::NotificationCenter::shared().addObserver(
      std::string(resignActiveNotification), [weak = weak_from_this()](const kf::Notification&) {
        kf::postToMain([weak] {
          if (auto self = weak.lock()) self->handleResignActive();
        });
      });
}

void MemoryCoordinator::handleResignActive() {
  coordinatorLog().debug("app resigned active → light trim");
  trimAll(CacheTrimLevel::light);
}

void MemoryCoordinator::handleMemoryPressure(MemoryPressure pressure) {
  // Critical is tested first, so an event with both flags set causes one critical trim and no
  // heavy one; with neither, nothing is trimmed.
  if (pressure.critical) {
    coordinatorLog().notice("memory pressure: critical → critical trim");
    trimAll(CacheTrimLevel::critical);
  } else if (pressure.warning) {
    coordinatorLog().notice("memory pressure: warning → heavy trim");
    trimAll(CacheTrimLevel::heavy);
  }
}

}  // namespace kestrow::sync
