/*
 * Gives the command code a view of the application's GTK windows, through one class for opening
 * the main window and one for the standard menu commands. Both refer to a window by a number
 * rather than a pointer, so a caller can keep it after the window has closed. The standard
 * commands act on the window the focus tracker reports.
 */
#include "app/commands/menu/ui/GtkApplicationWindows.h"

#include <cstring>

#include "app/commands/menu/ui/EditingTargets.h"
#include "app/commands/ui/FocusedValuePublishing.h"
#include "app/commands/ui/FocusedValueTracker.h"

namespace kestrow::commands::ui {

namespace {

constexpr const char* numberKey = "kestrow-window-number";

// Numbers are not handed out twice, so the number of a closed window finds nothing and the callers
// do nothing. Windows met on the way that have no number yet receive one.
GtkWindow* windowNumbered(GtkApplication* application, uint64_t id) {
  for (GList* node = gtk_application_get_windows(application); node != nullptr; node = node->next) {
    auto* window = GTK_WINDOW(node->data);
    if (windowNumber(window) == id) return window;
  }
  return nullptr;
}

// A window that has not been realized has no surface yet and counts as not minimised.
bool isMinimised(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
  return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

// The widget name when one was set: an unnamed widget answers with its type's name.
std::optional<std::string> identifierOf(GtkWindow* window) {
  const char* name = gtk_widget_get_name(GTK_WIDGET(window));
  if (name == nullptr || std::strcmp(name, G_OBJECT_TYPE_NAME(window)) == 0) return std::nullopt;
  return std::string(name);
}

}  // namespace

uint64_t windowNumber(GtkWindow* window) {
  static uint64_t last = 0;
  auto number = reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(window), numberKey));
  // Missing object data reads as 0, so counting starts at 1: the first window asked about gets 1,
  // the next 2, and each keeps its number for life. The number is stored in the pointer itself and
  // needs no freeing.
  if (number == 0) {
    number = static_cast<uintptr_t>(++last);
    g_object_set_data(G_OBJECT(window), numberKey, reinterpret_cast<gpointer>(number));
  }
  return number;
}

GtkOpenerWindows::GtkOpenerWindows(GtkApplication* application, std::function<void()> activate)
    : application_(application), activate_(std::move(activate)) {}

std::vector<OpenerWindow> GtkOpenerWindows::windows() const {
  std::vector<OpenerWindow> windows;
  for (GList* node = gtk_application_get_windows(application_); node != nullptr;
       node = node->next) {
    auto* window = GTK_WINDOW(node->data);
    windows.push_back({.id = windowNumber(window),
                       .identifier = identifierOf(window),
                       .isVisible = gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE,
                       .isMinimised = isMinimised(window)});
  }
  return windows;
}

void GtkOpenerWindows::unminimise(uint64_t id) {
  // Presenting a minimised window brings it back; nothing else is needed.
  (void)id;
}

void GtkOpenerWindows::present(uint64_t id) {
  if (GtkWindow* window = windowNumbered(application_, id)) gtk_window_present(window);
}

void GtkOpenerWindows::activateApplication() {
  if (activate_) activate_();
}

// Activating the application can run code that asks for a window again. The flag makes such a
// nested request return at once instead of recursing; being static, it holds across instances.
void GtkOpenerWindows::requestNewWindow() {
  static bool requesting = false;
  if (requesting) return;
  requesting = true;
  g_application_activate(G_APPLICATION(application_));
  requesting = false;
}

GtkStandardCommands::GtkStandardCommands(GtkApplication* application, FocusedValueTracker& tracker)
    : application_(application), tracker_(tracker) {}

void GtkStandardCommands::edit(Edit command) {
  GtkWindow* window = tracker_.focusedWindow();
  if (window == nullptr) return;
  GtkWidget* focus = gtk_window_get_focus(window);
  // A menu holds the focus while the user picks from it: the widget focused before takes it.
  if (focus == nullptr || isInsideMenu(focus)) focus = tracker_.focusedWidget();
  (void)performEdit(focus, command);
}

void GtkStandardCommands::minimise() {
  if (GtkWindow* window = tracker_.focusedWindow()) gtk_window_minimize(window);
}

void GtkStandardCommands::zoom() {
  GtkWindow* window = tracker_.focusedWindow();
  if (window == nullptr) return;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

// Hidden windows are left out here, whereas GtkOpenerWindows::windows lists them with a flag.
std::vector<StandardCommands::ListedWindow> GtkStandardCommands::windows() const {
  std::vector<ListedWindow> windows;
  for (GList* node = gtk_application_get_windows(application_); node != nullptr;
       node = node->next) {
    auto* window = GTK_WINDOW(node->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    // GTK answers null for a window without a title, and a std::string must not be made from null.
    const char* title = gtk_window_get_title(window);
    windows.push_back({.id = windowNumber(window), .title = title != nullptr ? title : ""});
  }
  return windows;
}

void GtkStandardCommands::present(uint64_t id) {
  if (GtkWindow* window = windowNumbered(application_, id)) gtk_window_present(window);
}

}  // namespace kestrow::commands::ui
