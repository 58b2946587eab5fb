#pragma once

#include <functional>

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::window {

// One pane of the split: the text pane (editor or browser) or the rendered pane.
enum class PaneSide { text, rendered };

// Lets code outside the split pane show or hide one of its panes. The split pane installs the
// driver; without one a request changes nothing.
struct PaneVisibilityController {
  std::function<void(PaneSide side, bool visible, bool animated)> driver;
  // Asks the split for the visibility; dropped before the split has installed its driver.
  void request(PaneSide side, bool visible) const {
    if (driver) driver(side, visible, true);
  }
};

// The split's rule over the settings "showTextPane" and "showRenderedPane" (true when absent):
// a pane is never hidden while the other one is hidden, and a visible pane is not written again
// when asked to show. Borrows `settings`.
class PaneVisibilityRule {
 public:
  explicit PaneVisibilityRule(kf::Defaults& settings) : settings_(&settings) {}

  [[nodiscard]] bool showTextPane() const;
  [[nodiscard]] bool showRenderedPane() const;
  [[nodiscard]] bool isShown(PaneSide side) const;

  // Hides the pane only while the other one shows; shows it whenever it is hidden.
  void toggleTextPane();
  void toggleRenderedPane();
  // Hiding writes false only while both panes show; showing writes true only when hidden.
  void setPaneHidden(PaneSide side, bool hidden);
  // The driver of the window's controller: `setPaneHidden` when the wanted visibility differs.
  void applyPaneVisibility(PaneSide side, bool visible);

 private:
  kf::Defaults* settings_;
};

// Installs the split's driver in the window's controller when the split comes on screen,
// replacing any driver there; with no controller it does nothing. It never clears the driver.
struct PaneVisibilityBinder {
  PaneVisibilityController* controller = nullptr;
  std::function<void(PaneSide side, bool visible)> driver;
  void install() const;
};

// Which panes of the split show.
struct PaneShowing {
  bool text = true;
  bool rendered = true;
};

// Whether the text pane's view (the editor, or the browser standing in its place) takes the
// keyboard focus after the split went from `before` to `after`: when the text pane comes back,
// and when the rendered pane hides while it held the focus (the toolkit would pass the focus on
// to whatever widget comes next, such as a button above the editor). Hiding the text pane
// leaves the focus to the rendered pane.
[[nodiscard]] bool textPaneTakesFocus(PaneShowing before, PaneShowing after,
                                      bool focusInRenderedPane);

// Where the split puts its panes for an offered width, in points. The text pane is always part
// of the row (at width 0 when hidden, so the editor it holds lives on); the divider and the
// rendered pane only while the rendered pane shows. Each visible pane's frame is at least 200
// wide with its content centred in it, so with both panes shown the row is one point wider than
// the offer, and wider still below 400.
struct SplitPaneWidths {
  double textContent = 0;
  double textFrame = 0;
  bool showsDivider = false;
  double renderedContent = 0;
  double renderedFrame = 0;
  [[nodiscard]] double rowWidth() const {
    return textFrame + (showsDivider ? dividerWidth + renderedFrame : 0);
  }
  static constexpr double dividerWidth = 1;
  static constexpr double minimumFrame = 200;
  bool operator==(const SplitPaneWidths&) const = default;
};
[[nodiscard]] SplitPaneWidths splitPaneWidths(double offered, bool showTextPane,
                                              bool showRenderedPane);

}  // namespace kestrow::window
