#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "app/commands/menu/CommandMenus.h"

namespace kestrow::commands::ui {

// How a widget with an editing model of its own (the editor page's web view) takes the Edit
// menu's standard commands: `perform` answers whether it handled one. Kept as long as the
// widget lives; replaces an earlier one.
void attachEditingTarget(GtkWidget* widget,
                         std::function<bool(StandardCommands::Edit command)> perform);

// Carries `command` out on `focus`: through its editing target or that of an ancestor, else
// through the toolkit's own text actions ("text.undo", "clipboard.copy", "selection.select-all"
// …). Whether something handled it.
bool performEdit(GtkWidget* focus, StandardCommands::Edit command);

}  // namespace kestrow::commands::ui
