#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrow::commands {

// A window of the application as the opener sees it.
struct OpenerWindow {
  uint64_t id = 0;
  // The window's identifier (its widget name); none for a window without one.
  std::optional<std::string> identifier;
  bool isVisible = false;
  bool isMinimised = false;
  bool operator==(const OpenerWindow&) const = default;
};

// The toolkit's side of bringing a main window forward. Main thread.
class OpenerWindows {
 public:
  virtual ~OpenerWindows() = default;
  // Every window of the application, in the toolkit's window order.
  [[nodiscard]] virtual std::vector<OpenerWindow> windows() const = 0;
  virtual void unminimise(uint64_t id) = 0;
  // Makes the window the key window and orders it to the front.
  virtual void present(uint64_t id) = 0;
  // Brings the application to the front, except in a background or test run.
  virtual void activateApplication() = 0;
  // The request made when no window can be opened here: the application's own activation.
  virtual void requestNewWindow() = 0;
};

// The process-wide holder of the action that opens a new main window (the menu bar hands it a
// fresh one at each build), and the way every caller brings a main window to the front.
// Main thread.
class MainWindowOpener {
 public:
  static constexpr const char* mainIdentifier = "main";

  [[nodiscard]] static MainWindowOpener& shared();

  // Replaces the opening action; the previous one is released.
  void setOpen(std::function<void()> open) { open_ = std::move(open); }
  [[nodiscard]] bool hasOpen() const { return static_cast<bool>(open_); }

  // Brings forward the first main window (an identifier containing "main") that is visible and
  // not minimised, else the first one, unminimising it when needed; with none, calls the
  // opening action. True when a window was brought forward or the action was called; false
  // when only the fallback request could be made (a caller may ask again later).
  bool showMainWindow(OpenerWindows& windows) const;

 private:
  std::function<void()> open_;
};

}  // namespace kestrow::commands
