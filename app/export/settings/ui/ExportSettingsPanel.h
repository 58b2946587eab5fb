#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/stack.h>
#include <sigc++/connection.h>

#include "app/export/settings/ExportDestinationCardModel.h"
#include "app/export/settings/ExportDestinationListModel.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "app/export/settings/ExportSetupOptions.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kf {
class Defaults;
}

namespace kestrow::shell {
class DismissStack;
}

namespace kestrow::palette {
class DismissibleModifier;
}

namespace kestrow::exporting::ui {

class ExportDestinationChooserView;
class ExportDestinationListView;
class ExportDestinationSetupView;

// The settings' Export tab: the destination list (or its welcome screen), the preset chooser
// and a destination's setup, sliding between them. Choosing a preset stores a new destination
// and opens its setup. While the chooser or a setup shows, Escape (through the window's dismiss
// stack) returns to the list. Main thread.
class ExportSettingsPanel : public Gtk::Box, public settings::ui::ThemedSettingsWidget {
 public:
  struct Inputs {
    // Borrowed; outlive the panel.
    kf::Defaults* defaults = nullptr;
    ActionFeedback* feedback = nullptr;
    // Borrowed; may be null.
    shell::DismissStack* dismissStack = nullptr;
    themes::Theme theme = themes::Theme::fallback();
    ExportDestinationListPorts listPorts;
    DestinationCardPorts cardPorts;
    // The export command's keys, for the screens' texts ("Ctrl+E").
    kf::Text shortcut;
    // What a setup screen reads and writes, given the panel's binding; unset: the installed
    // keyring, settings and folder chooser.
    std::function<ExportSetupPorts(ExportDestinationStoreBinding)> setupPorts;
    // What a setup screen's options and footer reach; unset: the installed services, the
    // desktop clipboard and the cards' test send.
    std::function<ExportSetupOptionsPorts()> setupOptionsPorts;
  };

  explicit ExportSettingsPanel(Inputs inputs);
  ~ExportSettingsPanel() override;

  // The screens' shared style; a screen shown later is built in `theme`.
  void setTheme(themes::Theme theme) override;

  [[nodiscard]] ExportSettingsPanelModel& model() { return model_; }
  [[nodiscard]] ExportDestinationListView& listView() { return *list_; }
  // Null unless the chooser is shown.
  [[nodiscard]] ExportDestinationChooserView* chooser() const { return chooser_.get(); }
  // Null unless a destination's setup is shown.
  [[nodiscard]] ExportDestinationSetupView* setup() const { return setup_.get(); }
  [[nodiscard]] Gtk::Stack& screens() { return stack_; }

 private:
  void showScreen(ExportSettingsPanelModel::Motion motion);
  // Puts the scrolling view the panel sits in back at its top.
  void scrollToTop();

  Inputs inputs_;
  ExportSettingsPanelModel model_;
  Gtk::Stack stack_;
  std::unique_ptr<ExportDestinationListView> list_;
  std::unique_ptr<ExportDestinationChooserView> chooser_;
  std::unique_ptr<ExportDestinationSetupView> setup_;
  // Screens that left while one of their buttons was being handled, until the next idle.
  std::vector<std::unique_ptr<Gtk::Widget>> retired_;
  std::unique_ptr<palette::DismissibleModifier> dismissible_;
  std::vector<sigc::connection> connections_;
  sigc::connection retireIdle_;
  // The shown setup's credential writes, which redraw the cards behind it.
  sigc::connection setupCredentials_;
};

}  // namespace kestrow::exporting::ui
