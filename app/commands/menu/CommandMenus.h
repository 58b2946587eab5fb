#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/commands/menu/MenuShortcuts.h"
#include "app/shortcuts/AppAction.h"

// The menu bar as a value: menus of sections of items, each with its title, its action, its key
// and whether it can run now. GTK-free; the toolkit's menu bar shows it.
namespace kestrow::commands {

struct CommandItem {
  std::string title;
  // A submenu's sections; the item then has no action of its own (`detailedAction` empty).
  std::vector<std::vector<CommandItem>> submenu;
  // The action the item runs: "app." and its name, with a "::" target for a parameter
  // ("app.present-window::12"), or an action of the window the bar is in ("win.go-back").
  std::string detailedAction;
  // The command whose binding gives the key; none for an item without one.
  std::optional<shortcuts::AppAction> command;
  std::optional<ItemShortcut> keyEquivalent;
  bool isEnabled = true;
  // Runs the item; empty when `detailedAction` names an action registered elsewhere
  // ("app.quit"), which then decides its own enabled state. An item with neither an action nor
  // a submenu is shown dimmed and does nothing ("No Pinned Notes").
  std::function<void()> activate;
};

using CommandSection = std::vector<CommandItem>;

struct CommandMenu {
  std::string title;
  // Drawn with separators between them.
  std::vector<CommandSection> sections;
};

// Calls `visit` with every item of `sections`, a submenu's items after the submenu's own.
template <typename Visit>
void forEachItem(const std::vector<CommandSection>& sections, Visit&& visit) {
  for (const CommandSection& section : sections) {
    for (const CommandItem& item : section) {
      visit(item);
      forEachItem(item.submenu, visit);
    }
  }
}

template <typename Visit>
void forEachItem(const std::vector<CommandMenu>& menus, Visit&& visit) {
  for (const CommandMenu& menu : menus) forEachItem(menu.sections, visit);
}

// What a build of the menus read that may change without the focus moving (a find bar's match
// count, a note list's pins): a change of any of them asks for the next build.
class BuildObservations {
 public:
  void observe(sigc::signal<void()>& signal) { signals_.push_back(&signal); }
  [[nodiscard]] const std::vector<sigc::signal<void()>*>& signals() const { return signals_; }

 private:
  std::vector<sigc::signal<void()>*> signals_;
};

// The items the desktop's own menus would offer, carried out on the focused widget or the
// active window by the toolkit side. Main thread.
class StandardCommands {
 public:
  enum class Edit { undo, redo, cut, copy, paste, selectAll };
  struct ListedWindow {
    uint64_t id = 0;
    std::string title;
    bool operator==(const ListedWindow&) const = default;
  };

  virtual ~StandardCommands() = default;
  // Undo and Redo go to the focused widget's own history or to the editor page; the others to
  // the focused widget's clipboard and selection. Nothing when nothing handles it.
  virtual void edit(Edit command) = 0;
  virtual void minimise() = 0;
  // Maximises the active window, or restores it.
  virtual void zoom() = 0;
  // The application's windows in the toolkit's order.
  [[nodiscard]] virtual std::vector<ListedWindow> windows() const = 0;
  virtual void present(uint64_t id) = 0;
};

}  // namespace kestrow::commands
