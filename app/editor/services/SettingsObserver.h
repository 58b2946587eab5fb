#pragma once

#include <functional>

#include <sigc++/connection.h>

#include "platform/base/Defaults.h"

namespace kestrow::editor {

// A subscription to every change of a settings store, whichever key changed. It ends when the
// observer is destroyed or re-armed, so a handler never runs for an owner that is gone.
class SettingsObserver {
 public:
  SettingsObserver() = default;
  ~SettingsObserver() { connection_.disconnect(); }
  SettingsObserver(const SettingsObserver&) = delete;
  SettingsObserver& operator=(const SettingsObserver&) = delete;

  // Replaces any earlier subscription.
  void observe(kf::Defaults& settings, std::function<void()> handler) {
    connection_.disconnect();
    connection_ =
        settings.changed.connect([handler = std::move(handler)](const std::string&) { handler(); });
  }
  [[nodiscard]] bool isObserving() const { return connection_.connected(); }

 private:
  sigc::connection connection_;
};

}  // namespace kestrow::editor
