#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kestrow::editor {
class IgnoredSpellingWords;
}

namespace kestrow::settings::ui {

class IgnoredWordRow;

// The last row of "Syntax Features": how many words spell-check ignores in the open vault, and
// a "Manage (n)" button whose popover lists them (sorted by code point) with a button each that
// stops ignoring the word. It keeps no copy of the list: it follows the application's list,
// also while the popover is open and a word is ignored from the editor. When the last word goes
// the popover closes with the button. Main thread.
class IgnoredWordsSettingsRow : public Gtk::Box, public ThemedSettingsWidget {
 public:
  // Reads and edits `words`, which outlives the row.
  IgnoredWordsSettingsRow(editor::IgnoredSpellingWords& words, themes::Theme theme);
  ~IgnoredWordsSettingsRow() override;

  void setTheme(themes::Theme theme) override;

  // "None" while no word is ignored; the button otherwise.
  [[nodiscard]] Gtk::Label& noneLabel() { return none_; }
  [[nodiscard]] Gtk::Button& manageButton() { return manage_; }
  [[nodiscard]] Gtk::Popover& popover() { return popover_; }
  // The words the popover lists, top to bottom.
  [[nodiscard]] std::vector<std::string> listedWords() const;
  // The remove button of a listed word; null for another word.
  [[nodiscard]] Gtk::Button* removeButton(const std::string& word) const;

 private:
  void refresh();
  void scheduleRefresh();

  editor::IgnoredSpellingWords& words_;
  themes::Theme theme_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL, 1};
  Gtk::Label title_;
  Gtk::Label help_;
  Gtk::Box spacer_;
  Gtk::Label none_;
  Gtk::Button manage_;
  Gtk::Popover popover_;
  Gtk::Box popoverColumn_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Label popoverTitle_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Label empty_;
  std::vector<std::unique_ptr<IgnoredWordRow>> rows_;
  sigc::connection stateChanged_;
  sigc::connection pendingRefresh_;
};

}  // namespace kestrow::settings::ui
