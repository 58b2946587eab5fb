#include "app/commands/ui/FocusedValuePublishing.h"

namespace kestrow::commands::ui {

namespace {

constexpr const char* scopeKey = "kestrow-focused-values";

std::shared_ptr<FocusedValueScope>* attachedScope(GtkWidget* widget) {
  return static_cast<std::shared_ptr<FocusedValueScope>*>(
      g_object_get_data(G_OBJECT(widget), scopeKey));
}

}  // namespace

sigc::signal<void()>& focusedValueScopeCreated() {
  static sigc::signal<void()> created;
  return created;
}

std::shared_ptr<FocusedValueScope> focusedValueScope(GtkWidget* widget) {
  if (auto* existing = attachedScope(widget)) return *existing;
  auto* scope = new std::shared_ptr<FocusedValueScope>(std::make_shared<FocusedValueScope>());
  g_object_set_data_full(G_OBJECT(widget), scopeKey, scope, [](gpointer data) {
    delete static_cast<std::shared_ptr<FocusedValueScope>*>(data);
  });
  focusedValueScopeCreated().emit();
  return *scope;
}

FocusedValues focusedValuesAt(GtkWidget* widget) {
  // A view that is not on screen publishes nothing, even when it kept the focus as it went (the
  // editor behind the note browser or the settings): its nearest shown ancestor counts instead.
  GtkWidget* start = widget;
  while (start != nullptr && !gtk_widget_get_mapped(start)) start = gtk_widget_get_parent(start);
  if (start == nullptr) start = widget;
  FocusedValues::Chain chain;
  for (GtkWidget* node = start; node != nullptr; node = gtk_widget_get_parent(node)) {
    if (auto* scope = attachedScope(node)) chain.push_back(*scope);
  }
  return FocusedValues(std::move(chain));
}

bool isInOpenPopover(GtkWidget* widget) {
  // The walk up from a popover's child reaches the popover before the widget it is attached to.
  for (GtkWidget* node = widget; node != nullptr; node = gtk_widget_get_parent(node)) {
    if (GTK_IS_POPOVER(node) && gtk_widget_get_visible(node)) return true;
  }
  return false;
}

bool isInsideMenu(GtkWidget* widget) {
  for (GtkWidget* node = widget; node != nullptr; node = gtk_widget_get_parent(node)) {
    if (GTK_IS_POPOVER_MENU(node) || GTK_IS_POPOVER_MENU_BAR(node)) return true;
  }
  return false;
}

}  // namespace kestrow::commands::ui
