#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/SettingsObserver.h"
#include "app/themes/Theme.h"
#include "platform/base/MainLoop.h"
#include "platform/base/PerfRecorder.h"

namespace kf {
class Defaults;
}

namespace kestrow::themes {
class SystemColors;
}

namespace kestrow::editor {

// A colour as CSS text, "rgb(R G B / A)": the sRGB components × 255 rounded (halves away from
// zero), the alpha with three decimals and no trailing zeros ("1", "0.5", "0.123", "0"). A named
// desktop colour is looked up in `systemColors` first.
[[nodiscard]] std::string cssColorText(const themes::PlatformColor& color,
                                       const themes::SystemColors& systemColors);
[[nodiscard]] std::string cssColorText(const kf::Rgba& color);

// "windowOpacity" when it holds a number, else 1.
[[nodiscard]] double windowOpacityFromDefaults(const kf::Defaults& settings);

// Turns the current theme into what the page draws with: CSS custom properties ("--kw-…"),
// rules for the editor's own elements and the dark flag. The host sends the first copy in the
// initial configuration; once started, the pusher sends "setTheme" on every theme change and
// whenever the window opacity setting changes (other settings are ignored). Main thread.
class EditorThemePusher {
 public:
  using ThemeProvider = std::function<themes::Theme()>;
  using OpacityProvider = std::function<double()>;

  // `themeChanged` is emitted when the provider's theme changed (the theme manager's
  // `currentThemeChanged`); it must outlive the pusher or be destroyed with it.
  EditorThemePusher(std::shared_ptr<EditorBridgeCommands> bridge, ThemeProvider themeProvider,
                    OpacityProvider opacityProvider, sigc::signal<void()>& themeChanged,
                    kf::Defaults& settings, const themes::SystemColors& systemColors);
  ~EditorThemePusher();
  EditorThemePusher(const EditorThemePusher&) = delete;
  EditorThemePusher& operator=(const EditorThemePusher&) = delete;

  // The custom properties; the editor background's alpha is multiplied by `opacity` clamped
  // to 0…1.
  [[nodiscard]] static ThemeTokens themeTokens(const themes::Theme& theme, double opacity,
                                               const themes::SystemColors& systemColors);
  [[nodiscard]] static ThemeOverrides themeOverrides(const themes::Theme& theme,
                                                     const themes::SystemColors& systemColors);

  void push(const themes::Theme& theme, double opacity);
  // Once: remembers the opacity and starts following theme and settings changes.
  void start();

  [[nodiscard]] int64_t pushCount() const { return pushCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  [[nodiscard]] std::optional<double> lastOpacity() const { return lastOpacity_; }
  [[nodiscard]] const kf::PerfTally& serializeTally() const { return serializeTally_; }
  [[nodiscard]] const kf::PerfTally& dispatchTally() const { return dispatchTally_; }

 private:
  void themeDidChange();
  void settingsDidChange();

  std::shared_ptr<EditorBridgeCommands> bridge_;
  ThemeProvider themeProvider_;
  OpacityProvider opacityProvider_;
  sigc::signal<void()>& themeChanged_;
  kf::Defaults& settings_;
  const themes::SystemColors& systemColors_;
  SettingsObserver defaultsObserver_;
  sigc::connection themeConnection_;
  // A theme change is pushed on a later turn of the main loop; changes before then share it.
  kf::MainTimer themeTask_;
  int64_t pushCount_ = 0;
  bool hasStarted_ = false;
  std::optional<double> lastOpacity_;
  kf::PerfTally serializeTally_;
  kf::PerfTally dispatchTally_;
};

}  // namespace kestrow::editor
