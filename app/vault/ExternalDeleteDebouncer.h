#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/base/Task.h"

namespace kestrow::vault {

// Holds each deletion made outside the application for a grace window before it is committed,
// so that a rename seen later (its other half arriving in another batch) can cancel it and the
// note never leaves the lists. Main thread.
class ExternalDeleteDebouncer {
 public:
  static constexpr double defaultGraceWindowSeconds = 30;

  using Commit = std::function<void(const std::string& path)>;

  explicit ExternalDeleteDebouncer(Commit commit,
                                   double graceWindowSeconds = defaultGraceWindowSeconds);
  // Commits nothing still pending.
  ~ExternalDeleteDebouncer();
  ExternalDeleteDebouncer(const ExternalDeleteDebouncer&) = delete;
  ExternalDeleteDebouncer& operator=(const ExternalDeleteDebouncer&) = delete;

  // Starts, or restarts, the path's grace window (continuous time: the window runs on while the
  // machine sleeps).
  void schedule(const std::string& path);
  // Forgets the path's pending deletion, if any.
  void cancel(const std::string& path);
  // Forgets every pending deletion; none is committed.
  void cancelAll();

  [[nodiscard]] bool isPending(const std::string& path) const;
  [[nodiscard]] double graceWindow() const { return graceWindow_; }

 private:
  struct State {
    std::map<std::string, kf::TaskHandle> pending;
    Commit commit;
  };

  double graceWindow_;
  // Tasks hold it weakly: a released debouncer's waiting tasks find it gone.
  std::shared_ptr<State> state_;
};

}  // namespace kestrow::vault
