#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/shortcuts/AppAction.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::palette {

// A command a view offers to the command palette while it is on screen.
struct PaletteEntry {
  std::function<void()> handler;
  // Asked when the palette lists the command and again just before its handler runs.
  std::function<bool()> isEnabled;
  // Replaces the action's own title when it returns a text.
  std::function<std::optional<kf::Text>()> titleOverride;
};

// The commands the window's views offer, one entry per action. Every registration, and every
// removal that found an entry, raises `generation`. Main thread only.
class PaletteActionRegistry {
 public:
  PaletteActionRegistry() = default;
  PaletteActionRegistry(const PaletteActionRegistry&) = delete;
  PaletteActionRegistry& operator=(const PaletteActionRegistry&) = delete;

  // Replaces any earlier entry of `action`.
  void registerAction(shortcuts::AppAction action, PaletteEntry entry);
  void unregisterAction(shortcuts::AppAction action);
  // Registers each action in order with its entry from `makeEntry` (generation + count).
  void registerActions(const std::vector<shortcuts::AppAction>& actions,
                       const std::function<PaletteEntry(shortcuts::AppAction)>& makeEntry);
  void unregisterActions(const std::vector<shortcuts::AppAction>& actions);

  [[nodiscard]] const std::map<shortcuts::AppAction, PaletteEntry>& entries() const {
    return entries_;
  }
  [[nodiscard]] kf::Property<int64_t>& generation() { return generation_; }

 private:
  std::map<shortcuts::AppAction, PaletteEntry> entries_;
  kf::Property<int64_t> generation_{0};
};

}  // namespace kestrow::palette
