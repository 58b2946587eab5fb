#pragma once

#include <string>
#include <vector>

#include <sigc++/connection.h>

namespace kestrow::shell {
class DismissStack;
}  // namespace kestrow::shell

namespace kestrow::notelist::browser {

class NoteBrowserModel;

// Puts the browser's passing states on the window's dismiss stack, so that Escape closes them
// one at a time before it leaves the browser: "Browse:search" while a search runs (dismissing
// ends it and gives the list the focus back) and "Browse:rename" while a note is renamed in
// place (dismissing leaves the rename without renaming). Entries follow the states while the
// handlers live and leave the stack with them. `owner` tells apart the entries of two windows.
class BrowserKeyHandlers {
 public:
  static constexpr const char* searchLabel = "Browse:search";
  static constexpr const char* renameLabel = "Browse:rename";

  BrowserKeyHandlers(NoteBrowserModel& model, shell::DismissStack& stack, std::string owner);
  ~BrowserKeyHandlers();
  BrowserKeyHandlers(const BrowserKeyHandlers&) = delete;
  BrowserKeyHandlers& operator=(const BrowserKeyHandlers&) = delete;

  // Return while the browser has the focus: opens the highlighted note unless a rename is under
  // way or nothing is highlighted; whether the key was handled.
  bool handleReturn();

 private:
  void sync(const std::string& label, bool presented);
  [[nodiscard]] std::string identifier(const std::string& label) const;

  NoteBrowserModel* model_;
  shell::DismissStack* stack_;
  std::string owner_;
  std::vector<std::string> presented_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::notelist::browser
