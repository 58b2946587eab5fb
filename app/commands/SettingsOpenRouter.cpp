/*
 * Supplies the one shared settings request, constructed on first use.
 */
#include "app/commands/SettingsOpenRouter.h"

namespace kestrow::commands {

SettingsOpenRouter& SettingsOpenRouter::shared() {
  static SettingsOpenRouter router;
  return router;
}

}  // namespace kestrow::commands
