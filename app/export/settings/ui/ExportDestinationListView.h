#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "app/export/settings/ExportDestinationCardModel.h"
#include "app/export/settings/ExportDestinationListModel.h"
#include "app/themes/Theme.h"
#include "platform/base/Uuid.h"

namespace kestrow::settings::ui {
class SettingsSection;
}

namespace kestrow::exporting::ui {

class ExportDestinationCard;
class ExportWelcomeView;

// The export tab's list screen: "Export Destinations" with one card per stored destination, in
// stored order, and "Add Destination…"; the welcome screen while there is none. A card keeps
// its state (test result, resolved folder) as long as its destination's uuid stays listed.
// Main thread.
class ExportDestinationListView : public Gtk::Box {
 public:
  struct Inputs {
    ExportDestinationStoreBinding store;
    ExportDestinationListPorts ports;
    DestinationCardPorts cardPorts;
    std::function<void()> onAdd;
    // Unset while there is no setup screen: the cards' setup buttons rest.
    std::function<void(const kf::Uuid&, std::optional<SetupFocus>)> onEdit;
    themes::Theme theme = themes::Theme::fallback();
    // The export command's keys, for the explanation ("Ctrl+E").
    kf::Text shortcut;
  };

  explicit ExportDestinationListView(Inputs inputs);
  ~ExportDestinationListView() override;

  // Shows the stored list again (after it changed).
  void refresh();
  // Draws every card again (the recorded export errors or the last summary changed).
  void refreshCards();

  [[nodiscard]] ExportDestinationListModel& model() { return model_; }
  // Null while the list has destinations.
  [[nodiscard]] ExportWelcomeView* welcome() const { return welcome_.get(); }
  // The cards in shown order.
  [[nodiscard]] std::vector<ExportDestinationCard*> cards() const;
  [[nodiscard]] Gtk::Button& addButton() { return add_; }

 private:
  [[nodiscard]] std::unique_ptr<ExportDestinationCard> makeCard(
      const ExportDestination& destination);
  void showQuestion();

  Inputs inputs_;
  ExportDestinationListModel model_;
  settings::ui::SettingsSection* section_ = nullptr;
  std::unique_ptr<ExportWelcomeView> welcome_;
  Gtk::Box listBox_{Gtk::Orientation::VERTICAL, 10};
  Gtk::Label explanation_;
  Gtk::Box cardsBox_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Button add_;
  std::map<kf::Uuid, std::unique_ptr<ExportDestinationCard>> cards_;
  std::vector<kf::Uuid> order_;
  // Cards of destinations no longer listed, until the next idle.
  std::vector<std::unique_ptr<ExportDestinationCard>> retired_;
  sigc::connection retireIdle_;
  sigc::connection questionConnection_;
};

}  // namespace kestrow::exporting::ui
