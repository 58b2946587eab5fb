#pragma once

#include <array>
#include <string_view>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

namespace kestrow::commands::ui {

// The three window buttons of a window without a title bar, in their order.
enum class TrafficLightSymbol { close, minimize, zoom };

inline constexpr std::array<TrafficLightSymbol, 3> allTrafficLightSymbols{
    TrafficLightSymbol::close, TrafficLightSymbol::minimize, TrafficLightSymbol::zoom};

// What a button shows: its dot's style class (its colour), its glyph's symbolic icon and its
// accessible label.
struct TrafficLightLook {
  std::string_view dotClass;
  std::string_view iconName;
  std::string_view accessibleLabel;
};
[[nodiscard]] TrafficLightLook trafficLightLook(TrafficLightSymbol symbol);

// The capsule's and the buttons' style sheet, installed once per display.
[[nodiscard]] const char* titleBarOverlayStylesheet();

// Carries out a button's action on `window`: close it (as its close button would), minimise
// it, or maximise it (restore it when maximised). Nothing without a window.
void performTrafficLight(TrafficLightSymbol symbol, GtkWindow* window);

// One button: a dot 12 pixels wide in its colour, its glyph (8 pixels, black at half
// opacity) on top while the pointer is over the group. It acts on the window it is in.
class TrafficLightButton : public Gtk::Button {
 public:
  explicit TrafficLightButton(TrafficLightSymbol symbol);

  [[nodiscard]] TrafficLightSymbol symbol() const { return symbol_; }
  [[nodiscard]] bool showsGlyph() const { return glyph_.get_opacity() > 0; }
  void setGroupHovered(bool hovered);

 private:
  TrafficLightSymbol symbol_;
  Gtk::Image glyph_;
};

// The row of the three buttons, 8 pixels apart; the pointer anywhere over the row shows the
// glyphs of all three, and leaving it hides them.
class TrafficLightsGroup : public Gtk::Box {
 public:
  TrafficLightsGroup();

  [[nodiscard]] bool isHovering() const { return isHovering_; }
  [[nodiscard]] TrafficLightButton& button(TrafficLightSymbol symbol);
  void setHovering(bool hovering);

 private:
  TrafficLightButton close_{TrafficLightSymbol::close};
  TrafficLightButton minimize_{TrafficLightSymbol::minimize};
  TrafficLightButton zoom_{TrafficLightSymbol::zoom};
  bool isHovering_ = false;
};

// The window buttons of a window without a title bar, for its host to lay over its content at
// the top-left corner: a translucent capsule around the buttons that fades in over 0.15 seconds
// (ease-in-out; at once when the desktop turns animations off) when the host shows it, and
// fades out when it hides it. Hidden, it takes no click: the content under it gets them. The
// host decides when it shows (the pointer resting in its corner). Main thread only.
class TitleBarOverlay : public Gtk::Box {
 public:
  static constexpr double fadeSeconds = 0.15;

  TitleBarOverlay();
  ~TitleBarOverlay() override;
  TitleBarOverlay(const TitleBarOverlay&) = delete;
  TitleBarOverlay& operator=(const TitleBarOverlay&) = delete;

  [[nodiscard]] bool isShown() const { return shown_; }
  void setShown(bool shown);
  [[nodiscard]] TrafficLightsGroup& group() { return group_; }
  // Whether a fade is under way.
  [[nodiscard]] bool isFading() const { return tick_ != 0; }

 private:
  void stopFade();

  TrafficLightsGroup group_;
  bool shown_ = false;
  guint tick_ = 0;
  double fadeFrom_ = 0;
  gint64 fadeStart_ = -1;
};

}  // namespace kestrow::commands::ui
