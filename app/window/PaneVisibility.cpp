/*
 * Decides from stored settings which of the two panes show, and how they share the width. Toggles
 * and direct requests both go through setPaneHidden, which writes a setting only on a change and
 * does not hide the last pane shown. The focus and width functions keep no state and work from
 * their arguments alone.
 */
#include "app/window/PaneVisibility.h"

#include <algorithm>

#include "platform/base/Defaults.h"

namespace kestrow::window {

namespace {

const char* settingKey(PaneSide side) {
  return side == PaneSide::text ? "showTextPane" : "showRenderedPane";
}

PaneSide otherSide(PaneSide side) {
  return side == PaneSide::text ? PaneSide::rendered : PaneSide::text;
}

}  // namespace

bool PaneVisibilityRule::showTextPane() const { return isShown(PaneSide::text); }

bool PaneVisibilityRule::showRenderedPane() const { return isShown(PaneSide::rendered); }

bool PaneVisibilityRule::isShown(PaneSide side) const {
  // A pane with no stored setting counts as shown.
  return settings_->storedBool(settingKey(side)).value_or(true);
}

// The current visibility is passed as the new hidden flag, so a shown pane gets hidden and a
// hidden one shown.
void PaneVisibilityRule::toggleTextPane() { setPaneHidden(PaneSide::text, showTextPane()); }

void PaneVisibilityRule::toggleRenderedPane() {
  setPaneHidden(PaneSide::rendered, showRenderedPane());
}

void PaneVisibilityRule::setPaneHidden(PaneSide side, bool hidden) {
  if (hidden) {
    if (isShown(side) && isShown(otherSide(side))) settings_->set(settingKey(side), false);
  } else if (!isShown(side)) {
    settings_->set(settingKey(side), true);
  }
}

void PaneVisibilityRule::applyPaneVisibility(PaneSide side, bool visible) {
  if (isShown(side) != visible) setPaneHidden(side, !visible);
}

void PaneVisibilityBinder::install() const {
  if (!controller) return;
  controller->driver = [driver = driver](PaneSide side, bool visible, bool) {
    if (driver) driver(side, visible);
  };
}

bool textPaneTakesFocus(PaneShowing before, PaneShowing after, bool focusInRenderedPane) {
  if (!after.text) return false;
  if (!before.text) return true;
  // The text pane was already there, so it takes the focus only when the rendered pane that held
  // it has just gone.
  return before.rendered && !after.rendered && focusInRenderedPane;
}

SplitPaneWidths splitPaneWidths(double offered, bool showTextPane, bool showRenderedPane) {
  offered = std::max(0.0, offered);
  const double minimum = SplitPaneWidths::minimumFrame;
  SplitPaneWidths widths;
  widths.showsDivider = showRenderedPane;
  if (!showTextPane) {
    widths.textContent = 0;
  } else if (showRenderedPane) {
    widths.textContent = offered / 2;
  } else {
    widths.textContent = offered;
  }
  // The minimum widens the frame and not the content, so in a narrow window the two frames
  // together can exceed the offered width. A hidden text pane keeps a frame of 0.
  widths.textFrame = showTextPane ? std::max(minimum, widths.textContent) : widths.textContent;
  if (showRenderedPane) {
    widths.renderedContent =
        showTextPane ? offered / 2 : std::max(0.0, offered - SplitPaneWidths::dividerWidth);
    widths.renderedFrame = std::max(minimum, widths.renderedContent);
  }
  return widths;
}

}  // namespace kestrow::window
