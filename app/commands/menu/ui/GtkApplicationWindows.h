#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "app/commands/MainWindowOpener.h"
#include "app/commands/menu/CommandMenus.h"

namespace kestrow::commands::ui {

class FocusedValueTracker;

// A window's number for the menus, given on first use and never reused in the process.
[[nodiscard]] uint64_t windowNumber(GtkWindow* window);

// The application's windows as the main-window opener sees them: identified by their widget
// name when one was set, minimised as the desktop reports it (never on Wayland, where a
// minimised window reads as visible and is brought back by presenting it). Main thread.
class GtkOpenerWindows final : public OpenerWindows {
 public:
  // `activate` brings the application forward (except in a background run).
  GtkOpenerWindows(GtkApplication* application, std::function<void()> activate);

  [[nodiscard]] std::vector<OpenerWindow> windows() const override;
  void unminimise(uint64_t id) override;
  void present(uint64_t id) override;
  void activateApplication() override;
  // The application's own activation; a request made while one runs is dropped.
  void requestNewWindow() override;

 private:
  GtkApplication* application_;
  std::function<void()> activate_;
};

// The Edit and Window menus' standard items over the focused widget and window. Main thread.
class GtkStandardCommands final : public StandardCommands {
 public:
  // Both borrowed; they outlive it.
  GtkStandardCommands(GtkApplication* application, FocusedValueTracker& tracker);

  void edit(Edit command) override;
  void minimise() override;
  void zoom() override;
  [[nodiscard]] std::vector<ListedWindow> windows() const override;
  void present(uint64_t id) override;

 private:
  GtkApplication* application_;
  FocusedValueTracker& tracker_;
};

}  // namespace kestrow::commands::ui
