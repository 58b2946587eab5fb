#pragma once

#include "platform/base/Observable.h"

namespace kestrow::commands {

// The process-wide request that a main window show its settings as soon as it can, made by
// the Settings command when no focused window could be asked. Setting the flag to its current
// value notifies nobody. A main window consumes it: it sets it back to false and shows its
// settings. Main thread.
class SettingsOpenRouter {
 public:
  [[nodiscard]] static SettingsOpenRouter& shared();

  kf::Property<bool> pendingShowSettings;
};

}  // namespace kestrow::commands
