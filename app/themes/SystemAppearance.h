#pragma once

#include <cstdint>

#include <sigc++/signal.h>

namespace kestrow::themes {

// The desktop's own light or dark choice, read and followed. Implemented on the settings
// portal in app/themes/linux; tests use a fake. Main thread only.
class SystemAppearance {
 public:
  virtual ~SystemAppearance() = default;

  // The desktop's current choice; light when the desktop states none.
  [[nodiscard]] virtual bool isDark() const = 0;
  // Emitted after the desktop switched between light and dark (`isDark` already answers
  // the new value).
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 protected:
  sigc::signal<void()> changed_;
};

// What the application asks of every window and system control it draws.
enum class AppearanceOverride : uint8_t {
  cleared,  // follow the desktop
  light,
  dark,
};

// The application-wide appearance: one setting that every window, dialog and stock control of
// the process follows. Implemented on GTK's settings in app/themes/linux; tests use a fake.
// Main thread only.
class AppAppearance {
 public:
  virtual ~AppAppearance() = default;

  virtual void setAppearance(AppearanceOverride appearance) = 0;
};

// A desktop that states no choice, and an application appearance that goes nowhere: what the
// shared manager uses when the shell installed no adapters (and what runs headless).
class LightSystemAppearance final : public SystemAppearance {
 public:
  [[nodiscard]] bool isDark() const override { return false; }
};

class IgnoredAppAppearance final : public AppAppearance {
 public:
  void setAppearance(AppearanceOverride) override {}
};

}  // namespace kestrow::themes
