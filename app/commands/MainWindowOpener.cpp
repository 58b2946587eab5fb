/*
 * Brings a main window forward, or asks for one when none is listed. The window list is filtered
 * by identifier, and an unminimised visible window wins over the others. Each path ends by
 * activating the application, after the window has been presented or requested.
 */
#include "app/commands/MainWindowOpener.h"

#include <algorithm>

namespace kestrow::commands {

MainWindowOpener& MainWindowOpener::shared() {
  static MainWindowOpener opener;
  return opener;
}

bool MainWindowOpener::showMainWindow(OpenerWindows& windows) const {
  std::vector<OpenerWindow> candidates;
  for (OpenerWindow& window : windows.windows()) {
    if (window.identifier && window.identifier->find(mainIdentifier) != std::string::npos) {
      // Moving is fine here, as the temporary list is not read again.
      candidates.push_back(std::move(window));
    }
  }
  if (candidates.empty()) {
    if (open_) {
      // A copy: the action may build the menus again, which replaces it.
      const std::function<void()> open = open_;
      open();
      windows.activateApplication();
      return true;
    }
    windows.requestNewWindow();
    windows.activateApplication();
    return false;
  }
  const auto shown = std::find_if(candidates.begin(), candidates.end(), [](const auto& window) {
    return window.isVisible && !window.isMinimised;
  });
  // The list is not empty at this point, so front() is valid.
  const OpenerWindow& chosen = shown != candidates.end() ? *shown : candidates.front();
  if (chosen.isMinimised) windows.unminimise(chosen.id);
  windows.present(chosen.id);
  windows.activateApplication();
  return true;
}

}  // namespace kestrow::commands
