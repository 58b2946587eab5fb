#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/palette/PaletteActionRegistry.h"
#include "app/shortcuts/AppAction.h"

namespace kestrow::palette {

// Offers one action to the window's palette while the view that owns the modifier is on
// screen: `appear` registers the entry, `disappear` removes the action. The entry stored on
// appearing stays until the view leaves the screen, so it reads the current state when called.
// Main thread only.
class PaletteActionModifier {
 public:
  PaletteActionModifier(std::weak_ptr<PaletteActionRegistry> registry,
                        shortcuts::AppAction action, PaletteEntry entry);

  void appear();
  void disappear();

 private:
  std::weak_ptr<PaletteActionRegistry> registry_;
  shortcuts::AppAction action_;
  PaletteEntry entry_;
};

// Several actions from one factory, registered and removed in list order: a list of k actions
// raises the registry's generation by k on appearing.
class PaletteBulkActionsModifier {
 public:
  PaletteBulkActionsModifier(std::weak_ptr<PaletteActionRegistry> registry,
                             std::vector<shortcuts::AppAction> actions,
                             std::function<PaletteEntry(shortcuts::AppAction)> makeEntry);

  void appear();
  void disappear();

 private:
  std::weak_ptr<PaletteActionRegistry> registry_;
  std::vector<shortcuts::AppAction> actions_;
  std::function<PaletteEntry(shortcuts::AppAction)> makeEntry_;
};

}  // namespace kestrow::palette
