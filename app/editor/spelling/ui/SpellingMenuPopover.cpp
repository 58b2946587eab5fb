/*
 * Presents a spelling menu over a GTK widget and carries the picked item back to the caller. Each
 * presentation stores the items and the callback, turns the items into a menu model and points a
 * popover at the given position. Menu entries carry their index in the stored list, which `chosen`
 * uses to find the item when the action fires. The popover is built once and reused until the view
 * is unrealized, after which the next presentation builds another. A weak reference and a signal
 * handler on the view tell this object when its pointers stop being usable.
 */
#include "app/editor/spelling/ui/SpellingMenuPopover.h"

#include <string>
#include <utility>

#include <webkit/webkit.h>

#include "platform/base/Text.h"

namespace kestrow::editor::ui {

namespace {

// The prefix in the action names that `menuModel` writes out, "spelling.choose" and
// "spelling.disabled"; a change here must be made there too, or the entries find no action.
constexpr const char* actionGroupName = "spelling";

const char* webKitCommand(EditingCommand command) {
  switch (command) {
    case EditingCommand::cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case EditingCommand::copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case EditingCommand::paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
  }
  // Reached just for a value outside the enumerators, since each of them returns above.
  return WEBKIT_EDITING_COMMAND_COPY;
}

// The menu as sections: each separator starts a new one, which GTK draws as a separator line.
GMenu* menuModel(const std::vector<SpellingMenuItem>& items) {
  GMenu* model = g_menu_new();
  GMenu* section = g_menu_new();
  for (std::size_t index = 0; index < items.size(); ++index) {
    const SpellingMenuItem& item = items[index];
    if (item.kind == SpellingMenuItem::Kind::separator) {
      // The model takes its own reference to the section, so the one from `g_menu_new` is given up
      // before the pointer is reused.
      g_menu_append_section(model, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
      continue;
    }
    const std::string title = kf::toUtf8(item.title);
    GMenuItem* entry = g_menu_item_new(title.c_str(), nullptr);
    // A disabled item names an action that is never enabled.
    if (item.isEnabled) {
      // The index counts separators too, so it fits the item list directly: for an item, a
      // separator and an item, the targets are 0 and 2. The new variant is floating and the entry
      // takes it over, so it is not released here.
      g_menu_item_set_action_and_target_value(entry, "spelling.choose",
                                              g_variant_new_uint32(static_cast<guint32>(index)));
    } else {
      g_menu_item_set_detailed_action(entry, "spelling.disabled");
    }
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  // The last section has no separator after it and is added here; a list without separators gives
  // one section.
  g_menu_append_section(model, nullptr, G_MENU_MODEL(section));
  g_object_unref(section);
  return model;
}

}  // namespace

SpellingMenuPopover::SpellingMenuPopover(GtkWidget* view) : view_(view) {
  // Both registrations pass `this` as a raw pointer, so the destructor has to undo them while the
  // view lives.
  g_object_weak_ref(G_OBJECT(view_), &viewFinalized, this);
  unrealizeHandler_ = g_signal_connect(view_, "unrealize", G_CALLBACK(&viewUnrealized), this);
}

SpellingMenuPopover::~SpellingMenuPopover() {
  // A null view has already gone, and its handler and popover with it, so nothing is left to undo.
  // Otherwise the callbacks are removed first, and no signal can reach this object while it is
  // taken down.
  if (view_ != nullptr) {
    g_signal_handler_disconnect(view_, unrealizeHandler_);
    g_object_weak_unref(G_OBJECT(view_), &viewFinalized, this);
    detach();
  }
}

void SpellingMenuPopover::viewFinalized(gpointer self, GObject* /*view*/) {
  auto* popover = static_cast<SpellingMenuPopover*>(self);
  popover->view_ = nullptr;
  popover->popover_ = nullptr;  // went with the view
}

void SpellingMenuPopover::viewUnrealized(GtkWidget* /*view*/, gpointer self) {
  // A popover must not outlive its parent's place in a window: GTK cannot lay it out there.
  static_cast<SpellingMenuPopover*>(self)->detach();
}

void SpellingMenuPopover::detach() {
  if (popover_ != nullptr) {
    // Unparenting drops the reference the view held on the popover, which usually ends it;
    // clearing the pointer makes a second call harmless and lets `present` build a new one.
    gtk_widget_unparent(popover_);
    popover_ = nullptr;
  }
}

bool SpellingMenuPopover::supports(EditingCommand /*command*/) const {
  // The command makes no difference: a web view supports all of them, another widget none.
  return view_ != nullptr && WEBKIT_IS_WEB_VIEW(view_);
}

void SpellingMenuPopover::perform(EditingCommand command) {
  if (!supports(command)) return;
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view_), webKitCommand(command));
}

void SpellingMenuPopover::chosen(GSimpleAction* /*action*/, GVariant* parameter, gpointer self) {
  auto* popover = static_cast<SpellingMenuPopover*>(self);
  const guint32 index = g_variant_get_uint32(parameter);
  // An index past the current items or an empty callback ends the choice quietly.
  if (index >= popover->items_.size() || !popover->choose_) return;
  // The callback may present another menu, which replaces the items: hand it copies.
  SpellingMenuItem item = popover->items_[index];
  auto choose = popover->choose_;
  choose(item);
}

void SpellingMenuPopover::present(const SpellingMenu& menu, double x, double y,
                                  std::function<void(const SpellingMenuItem&)> choose) {
  // Returns before anything is stored, so the items and callback of an earlier presentation stay
  // as they were.
  if (view_ == nullptr || !gtk_widget_get_realized(view_)) return;
  items_ = menu.items;
  choose_ = std::move(choose);
  // The popover and its actions are set up once. The "choose" action reads the members when it
  // fires, so later presentations need to replace just the model.
  if (popover_ == nullptr) {
    popover_ = gtk_popover_menu_new_from_model(nullptr);
    gtk_widget_set_parent(popover_, view_);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover_), FALSE);
    gtk_widget_set_halign(popover_, GTK_ALIGN_START);
    GSimpleActionGroup* group = g_simple_action_group_new();
    GSimpleAction* chooseAction = g_simple_action_new("choose", G_VARIANT_TYPE_UINT32);
    g_signal_connect(chooseAction, "activate", G_CALLBACK(&chosen), this);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(chooseAction));
    g_object_unref(chooseAction);
    GSimpleAction* disabled = g_simple_action_new("disabled", nullptr);
    // An entry bound to a disabled action is shown greyed out and cannot be activated.
    g_simple_action_set_enabled(disabled, FALSE);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(disabled));
    g_object_unref(disabled);
    gtk_widget_insert_action_group(popover_, actionGroupName, G_ACTION_GROUP(group));
    g_object_unref(group);
  }
  GMenu* model = menuModel(items_);
  gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(popover_), G_MENU_MODEL(model));
  g_object_unref(model);

  // The page reports CSS pixels; the view shows them scaled by its zoom level.
  const double zoom =
      WEBKIT_IS_WEB_VIEW(view_) ? webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view_)) : 1.0;
  // Fractions are cut off: x = 100.5 at zoom 1.5 is 150.75 and becomes 150. The rectangle is in
  // the view's coordinates, the view being the popover's parent.
  const GdkRectangle point{
      .x = static_cast<int>(x * zoom), .y = static_cast<int>(y * zoom), .width = 1, .height = 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &point);
  gtk_popover_popup(GTK_POPOVER(popover_));
}

}  // namespace kestrow::editor::ui
