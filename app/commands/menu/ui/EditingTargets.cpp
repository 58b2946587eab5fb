/*
 * Routes an Edit command to the widget that should carry it out. A widget can have a function
 * attached as object data; performEdit looks for one from the focus upwards and otherwise
 * activates the matching GTK action.
 */
#include "app/commands/menu/ui/EditingTargets.h"

namespace kestrow::commands::ui {

namespace {

constexpr const char* targetKey = "kestrow-editing-target";

using Target = std::function<bool(StandardCommands::Edit)>;

const char* toolkitAction(StandardCommands::Edit command) {
  switch (command) {
    case StandardCommands::Edit::undo:
      return "text.undo";
    case StandardCommands::Edit::redo:
      return "text.redo";
    case StandardCommands::Edit::cut:
      return "clipboard.cut";
    case StandardCommands::Edit::copy:
      return "clipboard.copy";
    case StandardCommands::Edit::paste:
      return "clipboard.paste";
    case StandardCommands::Edit::selectAll:
      return "selection.select-all";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

}  // namespace

void attachEditingTarget(GtkWidget* widget, Target perform) {
  g_object_set_data_full(G_OBJECT(widget), targetKey, new Target(std::move(perform)),
                         [](gpointer data) { delete static_cast<Target*>(data); });
}

bool performEdit(GtkWidget* focus, StandardCommands::Edit command) {
  for (GtkWidget* node = focus; node != nullptr; node = gtk_widget_get_parent(node)) {
    if (auto* target = static_cast<Target*>(g_object_get_data(G_OBJECT(node), targetKey))) {
      // A copy: the target may replace itself while it runs.
      const Target perform = *target;
      if (perform(command)) return true;
      // Only the nearest target is asked. If it declines a paste, targets further up are passed
      // over and "clipboard.paste" is activated on the focus itself.
      break;
    }
  }
  return focus != nullptr && gtk_widget_activate_action(focus, toolkitAction(command), nullptr);
}

}  // namespace kestrow::commands::ui
