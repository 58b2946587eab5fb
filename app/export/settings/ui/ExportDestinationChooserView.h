#pragma once

#include <functional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "app/export/settings/ui/AdaptiveColumns.h"
#include "app/export/setup/ExportChooserCard.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Text.h"

namespace kestrow::exporting::ui {

// A link back to the screen named `title`: a chevron and the title in the link colour, read
// out as "Back to <title>".
class ExportDrillBackButton : public Gtk::Button {
 public:
  ExportDrillBackButton(const kf::Text& title, std::function<void()> action);

 private:
  std::function<void()> action_;
};

// The upper-case caption heading the chooser and the welcome screen put over a group.
[[nodiscard]] Gtk::Widget* makeExportSectionHeading(const kf::Text& title);

// Where the user picks the kind of destination to add: a back link, a header and the note-app
// and task-app cards in adaptive columns (at least 170 points wide, 8 apart). Choosing a card
// reports its preset; nothing is stored here. Main thread.
class ExportDestinationChooserView : public Gtk::Box {
 public:
  ExportDestinationChooserView(std::function<void()> onBack,
                               std::function<void(interchange::ExportPreset)> onChoose,
                               kf::TextView shortcut);

  [[nodiscard]] ExportDrillBackButton& backButton() { return back_; }
  // The cards' buttons in catalog order: the note apps, then the task apps.
  [[nodiscard]] const std::vector<Gtk::Button*>& cardButtons() const { return cards_; }
  [[nodiscard]] AdaptiveColumns& noteGrid() { return noteGrid_; }
  [[nodiscard]] AdaptiveColumns& taskGrid() { return taskGrid_; }

 private:
  void fillGrid(AdaptiveColumns& grid, ExportChooserCard::Group group);

  std::function<void()> onBack_;
  std::function<void(interchange::ExportPreset)> onChoose_;
  ExportDrillBackButton back_;
  std::vector<Gtk::Button*> cards_;
  AdaptiveColumns noteGrid_;
  AdaptiveColumns taskGrid_;
};

}  // namespace kestrow::exporting::ui
