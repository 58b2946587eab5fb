#pragma once

#include <sigc++/connection.h>

#include "platform/base/Defaults.h"
#include "platform/base/Expected.h"
#include "platform/base/MainLoop.h"

namespace kf {

// Saves a settings store soon after it changes, as the platform's own store does, so that a
// crash or a kill loses at most the last moment's changes. The first change that leaves the
// store unsaved starts a wait of `delay` seconds (main-loop time); changes during the wait join
// it, so a stream of changes (a slider being dragged) is still saved every `delay` seconds.
// Each save is `Defaults::synchronize`: a temporary file renamed over the old one.
//
// A failed save is logged and leaves the store unsaved and its old file as it was; the next
// change, or `flush`, tries again. Keeps a reference to `store`, which must outlive it. Main
// thread only.
class DefaultsAutosave {
 public:
  static constexpr double defaultDelay = 1.0;

  explicit DefaultsAutosave(Defaults& store, double delay = defaultDelay);
  ~DefaultsAutosave();
  DefaultsAutosave(const DefaultsAutosave&) = delete;
  DefaultsAutosave& operator=(const DefaultsAutosave&) = delete;

  // Saves what is unsaved now (at quit) and drops the wait.
  [[nodiscard]] Expected<void, DefaultsError> flush();
  // Whether a save waits for its time.
  [[nodiscard]] bool hasPendingSave() const { return timer_.isPending(); }

 private:
  void storeChanged();
  void saveNow();

  Defaults& store_;
  double delay_;
  MainTimer timer_;
  sigc::connection changed_;
};

}  // namespace kf
