/*
 * Keeps the GTK application in step with the menus that AppCommands builds. rebuild() is the
 * centre: it builds the menus from the focused values, watches the signals that build observed,
 * then brings the actions, the menu model and the accelerators into line, in that order. Each of
 * these steps compares with what it installed before and touches mainly the differences. Signals
 * from settings, bindings and windows come back as a scheduled rebuild. A chosen item or a pressed
 * key goes the other way, through a BarHandle into activate(), which builds again before it runs
 * the item.
 */
#include "app/commands/menu/ui/AppMenuBar.h"

#include <algorithm>
#include <utility>

#include "app/commands/MainWindowOpener.h"
#include "app/commands/SettingsOpenRouter.h"
#include "app/commands/menu/ui/GtkApplicationWindows.h"
#include "app/commands/ui/FocusedValueTracker.h"
#include "app/editor/pane/EditorFocusCoordinator.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"

namespace kestrow::commands::ui {

namespace {

constexpr std::string_view applicationPrefix = "app.";
// An application action that stays disabled: named by the items that cannot run.
constexpr const char* unavailableAction = "menu-item-unavailable";
// Must stay applicationPrefix followed by unavailableAction: menu items refer to the action by
// this full name, while the application's action map knows it without the prefix.
constexpr const char* unavailableDetailedAction = "app.menu-item-unavailable";

// What a callback of the toolkit needs to reach the bar once it may be gone.
struct BarHandle {
  // Expires together with the bar's alive_, the one strong reference. The toolkit may keep a
  // handle longer than the bar lives, so `bar` is read only after liveHandle has checked this.
  std::weak_ptr<bool> alive;
  AppMenuBar* bar = nullptr;
  std::string detailedAction;
};

// The desktop's default browser; a failure is only logged.
void openWebAddress(const std::string& address) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    static const kf::Logger logger{"AppMenuBar"};
    logger.error("Could not open {}: {}", address,
                 std::string(error != nullptr ? error->message : ""));
    g_clear_error(&error);
  }
}

BarHandle* liveHandle(gpointer data) {
  auto* handle = static_cast<BarHandle*>(data);
  return handle->alive.lock() ? handle : nullptr;
}

// The second parameter gives it the shape of a GClosureNotify, so GObject frees the handle when
// the signal connection it belongs to goes away.
void deleteHandle(gpointer data, GClosure* = nullptr) { delete static_cast<BarHandle*>(data); }

// The action name and the string target of "app.name::target".
std::pair<std::string, std::optional<std::string>> splitDetailed(std::string_view detailed) {
  // The caller must have checked the prefix, since remove_prefix may not cut more than there is.
  // "app.note::5" becomes "note::5", the separator is found at 4, and the result is "note" with
  // target "5"; "app.note" gives "note" and no target.
  detailed.remove_prefix(applicationPrefix.size());
  const size_t separator = detailed.find("::");
  if (separator == std::string_view::npos) return {std::string(detailed), std::nullopt};
  return {std::string(detailed.substr(0, separator)), std::string(detailed.substr(separator + 2))};
}

}  // namespace

// Created on first use and never released, so windows may hold the model before a bar exists and
// after it is gone.
GMenu* applicationMenuModel() {
  static GMenu* const model = g_menu_new();
  return model;
}

namespace {

constexpr const char* coordinatorKey = "kestrow-focus-coordinator";
constexpr const char* ownMenuBarKey = "kestrow-own-menu-bar";
using WeakCoordinator = std::weak_ptr<editor::EditorFocusCoordinator>;

}  // namespace

// watchWindow reads the mark once, when it first sees the window. Set it before the window joins
// the application; a later mark does not take the toolkit's menu bar away again.
void markOwnMenuBar(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), ownMenuBarKey, GINT_TO_POINTER(1));
}

// The window's object data owns the heap copy of the weak pointer: it is deleted when the window
// is finalized or when another coordinator is attached under the same key.
void attachFocusCoordinator(GtkWindow* window, WeakCoordinator coordinator) {
  g_object_set_data_full(G_OBJECT(window), coordinatorKey,
                         new WeakCoordinator(std::move(coordinator)),
                         [](gpointer data) { delete static_cast<WeakCoordinator*>(data); });
}

// The members are initialised in the order the header declares them, and that order matters: the
// standard commands hold a reference to the tracker, and the commands get a raw pointer to the
// standard commands. `inputs` has been moved from by then, so the later initialisers read inputs_.
// A null store, settings or application just leaves out the connections that need it; the menus
// and the model are still built.
AppMenuBar::AppMenuBar(Inputs inputs)
    : inputs_(std::move(inputs)),
      tracker_(std::make_unique<FocusedValueTracker>(inputs_.application)),
      standard_(std::make_unique<GtkStandardCommands>(inputs_.application, *tracker_)),
      commands_(std::make_unique<AppCommands>(
          AppCommands::Services{.store = inputs_.store,
                                .settings = inputs_.settings,
                                .router = &SettingsOpenRouter::shared(),
                                .opener = &MainWindowOpener::shared(),
                                .openMainWindow = inputs_.openMainWindow,
                                .showMainWindow = inputs_.showMainWindow,
                                .standard = standard_.get(),
                                .syncFocusMarker =
                                    [this](const std::optional<CoordinatedFocusMarker>& marker) {
                                      syncFocusMarker(marker);
                                    },
                                .updateCommand = inputs_.updateCommand,
                                .websiteAddress = KESTROW_WEBSITE_ADDRESS,
                                .openWebAddress = openWebAddress})),
      afterFocusShortcuts_(g_list_store_new(GTK_TYPE_SHORTCUT)) {
  // A change of the focused values rebuilds at once, whereas the other sources below wait for the
  // idle turn.
  connections_.push_back(tracker_->changed().connect([this] { rebuild(); }));
  if (inputs_.store != nullptr) {
    connections_.push_back(
        inputs_.store->customBindings().changed().connect([this] { scheduleRebuild(); }));
  }
  if (inputs_.settings != nullptr) {
    connections_.push_back(inputs_.settings->changed.connect([this](const std::string& key) {
      // The generation of the bindings, and the settings that title items.
      if (key == shortcuts::ShortcutStore::generationKey || key == "showRenderedPane" ||
          key == "showTextPane" || key == "windowPinnedOnTop") {
        scheduleRebuild();
      }
    }));
  }
  if (inputs_.application != nullptr) {
    // Each connection gets a BarHandle of its own, freed by deleteHandle. The handler ids are kept
    // because the application can outlive the bar and the destructor has to disconnect them.
    const auto connect = [this](const char* signal, GCallback callback) {
      applicationHandlers_.push_back(
          g_signal_connect_data(inputs_.application, signal, callback,
                                new BarHandle{.alive = alive_, .bar = this, .detailedAction = {}},
                                deleteHandle, GConnectFlags{}));
    };
    connect("window-added", G_CALLBACK(+[](GtkApplication*, GtkWindow* window, gpointer data) {
              if (auto* handle = liveHandle(data)) handle->bar->watchWindow(window);
            }));
    connect("window-removed", G_CALLBACK(+[](GtkApplication*, GtkWindow*, gpointer data) {
              if (auto* handle = liveHandle(data)) handle->bar->scheduleRebuild();
            }));
    // "window-added" reports later windows only, so those the application already has are taken up
    // here.
    for (GList* node = gtk_application_get_windows(inputs_.application); node != nullptr;
         node = node->next) {
      watchWindow(GTK_WINDOW(node->data));
    }
    // The application's windows show the same menus as their menu bar.
    gtk_application_set_menubar(inputs_.application, G_MENU_MODEL(applicationMenuModel()));
  }
  rebuild();
}

AppMenuBar::~AppMenuBar() {
  *alive_ = false;
  // The idle callback carries a bare `this` rather than a BarHandle, so a waiting one must be
  // removed before the bar goes. The sigc slots below capture `this` as well and are disconnected
  // for the same reason.
  if (idle_ != 0) g_source_remove(idle_);
  for (auto& connection : observed_) connection.disconnect();
  for (auto& connection : connections_) connection.disconnect();
  if (inputs_.application != nullptr) {
    for (const gulong handler : applicationHandlers_) {
      g_signal_handler_disconnect(inputs_.application, handler);
    }
    // Takes the bar's actions out of the application before its own references are dropped further
    // down. The shared unavailable action is not in actions_ and stays registered; a later bar
    // finds it by lookup and does not add it twice.
    for (const auto& [name, action] : actions_) {
      g_action_map_remove_action(G_ACTION_MAP(inputs_.application), name.c_str());
    }
  }
  for (const auto& [name, action] : actions_) g_object_unref(action);
  for (const auto& menu : sections_) {
    for (GMenu* section : menu) g_object_unref(section);
  }
  g_object_unref(afterFocusShortcuts_);
}

// Merges a burst of changes into one build: while idle_ holds a source id, further calls return at
// once. Three title changes in one turn of the main loop cause a single rebuild.
void AppMenuBar::scheduleRebuild() {
  if (idle_ != 0) return;
  idle_ = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer self) -> gboolean {
        auto* bar = static_cast<AppMenuBar*>(self);
        // Cleared before the build, because rebuild() removes the source idle_ names. That would
        // be the source running now, which ends itself through G_SOURCE_REMOVE. A change reported
        // during the build can then also schedule the next one.
        bar->idle_ = 0;
        bar->rebuild();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// Called by AppCommands through the service passed in the constructor. It does nothing without a
// focused window, for a window that has no coordinator attached, and when the coordinator has
// already been destroyed.
void AppMenuBar::syncFocusMarker(const std::optional<CoordinatedFocusMarker>& marker) {
  GtkWindow* window = tracker_->focusedWindow();
  if (window == nullptr) return;
  auto* attached =
      static_cast<WeakCoordinator*>(g_object_get_data(G_OBJECT(window), coordinatorKey));
  if (attached == nullptr) return;
  if (const auto coordinator = attached->lock()) coordinator->syncFocusedMarker(marker);
}

void AppMenuBar::watchWindow(GtkWindow* window) {
  // GNOME shows no global menu bar: each application window shows the menus at its top.
  if (GTK_IS_APPLICATION_WINDOW(window) &&
      g_object_get_data(G_OBJECT(window), ownMenuBarKey) == nullptr) {
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  }
  addAfterFocusShortcuts(window);
  // This connection is not recorded for the destructor. The window owns the handle and may outlive
  // the bar, in which case liveHandle turns the callback into a no-op.
  g_signal_connect_data(window, "notify::title",
                        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                          if (auto* handle = liveHandle(data)) handle->bar->scheduleRebuild();
                        }),
                        new BarHandle{.alive = alive_, .bar = this, .detailedAction = {}},
                        deleteHandle, GConnectFlags{});
  scheduleRebuild();
}

// The controllers of the windows share one list store, so when syncAccelerators refills it the new
// keys apply in each watched window without touching the controllers. The window takes ownership
// of the controller.
void AppMenuBar::addAfterFocusShortcuts(GtkWindow* window) {
  GtkEventController* controller =
      gtk_shortcut_controller_new_for_model(G_LIST_MODEL(afterFocusShortcuts_));
  // After the focused widget: a text field that types the key keeps it.
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_BUBBLE);
  gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

void AppMenuBar::rebuild() {
  // This build covers whatever the waiting idle turn was meant to pick up, so that turn is
  // cancelled.
  if (idle_ != 0) {
    g_source_remove(idle_);
    idle_ = 0;
  }
  BuildObservations observed;
  menus_ = commands_->build(tracker_->values(), observed);
  // What a build reads can differ from the last one, for example after the focus moved to another
  // window, so the old observations are replaced as a whole. Keeping them would pile up
  // connections and rebuild for values the menus no longer show.
  for (auto& connection : observed_) connection.disconnect();
  observed_.clear();
  for (sigc::signal<void()>* signal : observed.signals()) {
    observed_.push_back(signal->connect([this] { scheduleRebuild(); }));
  }
  syncActions();
  syncModel();
  syncAccelerators();
}

bool AppMenuBar::activate(const std::string& detailedAction) {
  // The focus is resolved first because the build reads the tracker's values; in the other order
  // the item could act on the place that had the focus earlier.
  tracker_->resolveNow();
  rebuild();
  std::function<void()> run;
  bool disabled = false;
  // Several items may carry the same detailed action. One disabled match is enough to refuse, and
  // among enabled matches the last one is run. An action no item carries leaves `run` empty, which
  // also answers false.
  forEachItem(menus_, [&](const CommandItem& item) {
    if (item.detailedAction != detailedAction) return;
    if (!item.isEnabled || !item.activate) {
      disabled = true;
      return;
    }
    // A copy, since running the command can cause a rebuild that replaces menus_ and with it the
    // item's own function.
    run = item.activate;
  });
  if (disabled || !run) return false;
  run();
  return true;
}

// Actions are created once per name and then kept, switched on and off as the builds require.
// Items without a function or outside the "app." scope get none.
void AppMenuBar::syncActions() {
  if (inputs_.application == nullptr) return;
  if (g_action_map_lookup_action(G_ACTION_MAP(inputs_.application), unavailableAction) == nullptr) {
    GSimpleAction* unavailable = g_simple_action_new(unavailableAction, nullptr);
    g_simple_action_set_enabled(unavailable, FALSE);
    g_action_map_add_action(G_ACTION_MAP(inputs_.application), G_ACTION(unavailable));
    g_object_unref(unavailable);
  }
  std::map<std::string, bool> enabled;
  std::map<std::string, bool> takesTarget;
  forEachItem(menus_, [&](const CommandItem& item) {
    if (!item.activate || !item.detailedAction.starts_with(applicationPrefix)) return;
    const auto [name, target] = splitDetailed(item.detailedAction);
    // Items that differ only in their target share one action, so it is enabled as soon as one of
    // them is. With "app.note::1" enabled and "app.note::2" disabled the action "note" is enabled,
    // and activate() still refuses the second.
    enabled[name] = enabled[name] || item.isEnabled;
    takesTarget[name] = target.has_value();
  });
  for (const auto& [name, isEnabled] : enabled) {
    auto found = actions_.find(name);
    if (found == actions_.end()) {
      // The parameter type is fixed when the action is created. A name must therefore keep to one
      // form, with a target or without, for as long as the bar lives.
      GSimpleAction* action =
          g_simple_action_new(name.c_str(), takesTarget[name] ? G_VARIANT_TYPE_STRING : nullptr);
      g_signal_connect_data(
          action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
            auto* handle = liveHandle(data);
            if (handle == nullptr) return;
            std::string detailed = handle->detailedAction;
            if (parameter != nullptr && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) {
              // Puts the target back, so that the string equals the item's detailedAction, which
              // activate() compares as a whole: "app.note" with the parameter "5" becomes
              // "app.note::5".
              detailed += "::" + std::string(g_variant_get_string(parameter, nullptr));
            }
            (void)handle->bar->activate(detailed);
          }),
          new BarHandle{.alive = alive_,
                        .bar = this,
                        .detailedAction = std::string(applicationPrefix) + name},
          deleteHandle, GConnectFlags{});
      g_action_map_add_action(G_ACTION_MAP(inputs_.application), G_ACTION(action));
      found = actions_.emplace(name, action).first;
    }
    g_simple_action_set_enabled(found->second, isEnabled);
  }
  // An item that is gone (a closed window's entry) leaves its action disabled.
  for (const auto& [name, action] : actions_) {
    if (!enabled.contains(name)) g_simple_action_set_enabled(action, FALSE);
  }
}

// Copies just what is drawn of each item, so that comparing two builds tells whether the toolkit
// must be told anything. It calls itself for submenus; an item without one gets an empty list,
// which ends the recursion.
std::vector<std::vector<AppMenuBar::ShownItem>> AppMenuBar::shownSections(
    const std::vector<CommandSection>& sections) {
  std::vector<std::vector<ShownItem>> shown;
  for (const CommandSection& section : sections) {
    auto& items = shown.emplace_back();
    for (const CommandItem& item : section) {
      // The key is taken over whatever its matching is, so an item also shows a key that is
      // matched after the focus or is shown only.
      items.push_back({.label = escapedMenuLabel(item.title),
                       .detailedAction = item.detailedAction,
                       .accelerator = item.keyEquivalent
                                          ? std::optional(item.keyEquivalent->accelerator)
                                          : std::nullopt,
                       .submenu = shownSections(item.submenu),
                       .enabled = item.isEnabled});
    }
  }
  return shown;
}

std::vector<std::vector<std::vector<AppMenuBar::ShownItem>>> AppMenuBar::shownItems(
    const std::vector<CommandMenu>& menus) {
  std::vector<std::vector<std::vector<ShownItem>>> shown;
  for (const CommandMenu& menu : menus) shown.push_back(shownSections(menu.sections));
  return shown;
}

// An item with at least one section below it becomes a submenu, built recursively, and its own
// action and key are not used. Appending copies an item's attributes and takes references to its
// links, which is why each entry, section and submenu is released right after it is added.
GMenuItem* AppMenuBar::menuItem(const ShownItem& shown) {
  if (!shown.submenu.empty()) {
    GMenu* submenu = g_menu_new();
    for (const auto& items : shown.submenu) {
      GMenu* section = g_menu_new();
      for (const ShownItem& item : items) {
        GMenuItem* entry = menuItem(item);
        g_menu_append_item(section, entry);
        g_object_unref(entry);
      }
      g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
    }
    GMenuItem* item = g_menu_item_new_submenu(shown.label.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
    // The toolkit draws a submenu's item sensitive unless it names a disabled action.
    if (!shown.enabled) {
      g_menu_item_set_attribute(item, G_MENU_ATTRIBUTE_ACTION, "s", unavailableDetailedAction);
    }
    return item;
  }
  // An item without an action of its own ("No Pinned Notes") names the disabled one, which
  // draws it dimmed and tells assistive technologies it cannot be used.
  GMenuItem* item = g_menu_item_new(shown.label.c_str(), shown.detailedAction.empty()
                                                             ? unavailableDetailedAction
                                                             : shown.detailedAction.c_str());
  // An item always names its key, an empty one when its command has none: without the
  // attribute the toolkit shows the key it last knew for the action, which a binding taken
  // away leaves behind.
  if (!shown.detailedAction.empty()) {
    g_menu_item_set_attribute(item, "accel", "s",
                              shown.accelerator ? shown.accelerator->c_str() : "");
  }
  return item;
}

void AppMenuBar::appendItem(GMenu* section, const ShownItem& shown) {
  GMenuItem* item = menuItem(shown);
  g_menu_append_item(section, item);
  g_object_unref(item);
}

// Works at three levels: a new shape refills the whole model, a section whose item count changed
// is refilled alone, and otherwise single items are exchanged. The smaller the change, the less of
// an open menu is disturbed.
void AppMenuBar::syncModel() {
  auto shown = shownItems(menus_);
  std::vector<std::string> titles;
  for (const CommandMenu& menu : menus_) titles.push_back(menu.title);
  // The shape is the number of sections in each menu. Two menus with 3 and 2 sections give {3, 2};
  // an item added to a section leaves that as it is and is dealt with section by section.
  const auto shapeOf = [](const auto& items) {
    std::vector<size_t> shape;
    for (const auto& menu : items) shape.push_back(menu.size());
    return shape;
  };
  GMenu* model = applicationMenuModel();
  if (titles != shownTitles_ || shapeOf(shown) != shapeOf(shown_)) {
    // A new shape: the model is filled anew (a menu open now closes).
    g_menu_remove_all(model);
    for (const auto& menu : sections_) {
      for (GMenu* section : menu) g_object_unref(section);
    }
    sections_.clear();
    for (size_t m = 0; m < shown.size(); ++m) {
      GMenu* submenu = g_menu_new();
      auto& sections = sections_.emplace_back();
      for (const auto& items : shown[m]) {
        GMenu* section = g_menu_new();
        for (const ShownItem& item : items) appendItem(section, item);
        g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
        // sections_ keeps the reference from g_menu_new, so later builds can edit the section in
        // place. It is released at the next change of shape or in the destructor.
        sections.push_back(section);
      }
      g_menu_append_submenu(model, escapedMenuLabel(titles[m]).c_str(), G_MENU_MODEL(submenu));
      g_object_unref(submenu);
    }
  } else {
    // Equal shapes make the indices m and s valid in shown, shown_ and sections_ alike.
    for (size_t m = 0; m < shown.size(); ++m) {
      for (size_t s = 0; s < shown[m].size(); ++s) {
        const auto& items = shown[m][s];
        const auto& before = shown_[m][s];
        if (items == before) continue;
        GMenu* section = sections_[m][s];
        if (items.size() != before.size()) {
          g_menu_remove_all(section);
          for (const ShownItem& item : items) appendItem(section, item);
          continue;
        }
        // Only the items that changed, where they stand.
        for (size_t i = 0; i < items.size(); ++i) {
          if (items[i] == before[i]) continue;
          // A GMenu copies its items, so a changed one cannot be edited and is replaced. Removing
          // and inserting at the same position leaves the items after it where they were.
          g_menu_remove(section, static_cast<int>(i));
          GMenuItem* item = menuItem(items[i]);
          g_menu_insert_item(section, static_cast<int>(i), item);
          g_object_unref(item);
        }
      }
    }
  }
  // Stored last, since the comparisons above need the previous build.
  shown_ = std::move(shown);
  shownTitles_ = std::move(titles);
}

// With both records emptied, the comparisons in syncAccelerators find no earlier entry, so a
// wanted key is set again even if its binding has not changed. Call it once the hold has ended:
// during it syncAccelerators returns early.
void AppMenuBar::reapplyAccelerators() {
  accelerators_.clear();
  afterFocusKeys_.clear();
  syncAccelerators();
}

void AppMenuBar::syncAccelerators() {
  if (inputs_.application == nullptr) return;
  if (acceleratorsHeld_ && acceleratorsHeld_()) return;
  std::map<std::string, std::vector<std::string>> wanted;
  std::vector<std::pair<std::string, std::string>> afterFocus;
  forEachItem(menus_, [&](const CommandItem& item) {
    if (!item.keyEquivalent) {
      // A command without a key has none installed either (a binding the user removed).
      if (item.command) wanted[item.detailedAction] = {};
      return;
    }
    switch (item.keyEquivalent->matching) {
      case ShortcutMatching::beforeFocus:
        wanted[item.detailedAction] = {item.keyEquivalent->accelerator};
        break;
      case ShortcutMatching::afterFocus:
        // The empty list takes away an application accelerator from an earlier binding. If a
        // command moves from Ctrl+K to plain K, Ctrl+K would otherwise go on firing.
        wanted[item.detailedAction] = {};
        afterFocus.emplace_back(item.keyEquivalent->accelerator, item.detailedAction);
        break;
      case ShortcutMatching::shownOnly:
        break;
    }
  });
  for (const auto& [detailed, accelerators] : wanted) {
    const auto applied = accelerators_.find(detailed);
    if (applied != accelerators_.end() && applied->second == accelerators) continue;
    std::vector<const char*> list;
    for (const auto& accelerator : accelerators) list.push_back(accelerator.c_str());
    // GTK reads the array up to a null pointer; a list holding nothing else removes the action's
    // accelerators.
    list.push_back(nullptr);
    gtk_application_set_accels_for_action(inputs_.application, detailed.c_str(), list.data());
    accelerators_[detailed] = accelerators;
  }
  // The store is refilled as a whole, so an unchanged list, order included, is left alone.
  if (afterFocus == afterFocusKeys_) return;
  afterFocusKeys_ = afterFocus;
  g_list_store_remove_all(afterFocusShortcuts_);
  for (const auto& [accelerator, detailed] : afterFocus) {
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accelerator.c_str());
    // An accelerator GTK cannot parse is skipped, and the other keys still work.
    if (trigger == nullptr) continue;
    GtkShortcutAction* action = gtk_callback_action_new(
        [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
          auto* handle = liveHandle(data);
          return handle != nullptr && handle->bar->activate(handle->detailedAction);
        },
        new BarHandle{.alive = alive_, .bar = this, .detailedAction = detailed},
        [](gpointer data) { delete static_cast<BarHandle*>(data); });
    // The shortcut takes over the trigger and the action, and the store adds a reference of its
    // own, so only the shortcut is released below.
    GtkShortcut* shortcut = gtk_shortcut_new(trigger, action);
    g_list_store_append(afterFocusShortcuts_, shortcut);
    g_object_unref(shortcut);
  }
}

}  // namespace kestrow::commands::ui
