#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shell/DismissStack.h"

namespace kestrow::palette {

// Keeps one overlay's entry on the dismiss stack in step with its presentation flag: pushed
// when the overlay becomes presented, removed when it is hidden by any route or goes away. The
// entry's identifier is this modifier's own token, so two windows' overlays of one label never
// remove each other's entries. Main thread only.
class DismissibleModifier {
 public:
  // `dismiss` sets the overlay's flag to false; `stack` (may be null) must outlive the modifier.
  DismissibleModifier(shell::DismissStack* stack, std::string label, std::function<void()> dismiss);
  ~DismissibleModifier();
  DismissibleModifier(const DismissibleModifier&) = delete;
  DismissibleModifier& operator=(const DismissibleModifier&) = delete;

  // Call on appearing and on every change of the flag.
  void sync(bool isPresented);
  // The overlay's view went away.
  void disappear();

  [[nodiscard]] const std::optional<std::string>& token() const { return token_; }

 private:
  shell::DismissStack* stack_;
  std::string label_;
  std::function<void()> dismiss_;
  std::optional<std::string> token_;
};

}  // namespace kestrow::palette
