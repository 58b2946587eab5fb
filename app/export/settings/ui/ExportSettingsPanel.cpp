#include "app/export/settings/ui/ExportSettingsPanel.h"

#include <utility>

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/settings/ui/ExportDestinationChooserView.h"
#include "app/export/settings/ui/ExportDestinationListView.h"
#include "app/export/settings/ui/ExportDestinationSetupView.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/settings/ui/ExportSettingsCss.h"
#include "app/palette/DismissibleModifier.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

namespace {

constexpr unsigned slideMilliseconds = 150;

}  // namespace

ExportSettingsPanel::ExportSettingsPanel(Inputs inputs)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      inputs_(std::move(inputs)),
      model_(*inputs_.defaults, *inputs_.feedback) {
  set_name("export-settings");
  add_css_class("kestrow-export-settings");
  useExportSettingsCss(inputs_.theme);
  stack_.set_margin_start(24);
  stack_.set_margin_end(24);
  stack_.set_vhomogeneous(false);
  stack_.set_hhomogeneous(true);
  stack_.set_transition_duration(slideMilliseconds);
  stack_.set_hexpand(true);
  append(stack_);

  list_ = std::make_unique<ExportDestinationListView>(ExportDestinationListView::Inputs{
      .store = model_.binding(),
      .ports = inputs_.listPorts,
      .cardPorts = inputs_.cardPorts,
      .onAdd = [this] { model_.showChooser(); },
      .onEdit = [this](const kf::Uuid& destination,
                       std::optional<SetupFocus> focus) { model_.showSetup(destination, focus); },
      .theme = inputs_.theme,
      .shortcut = inputs_.shortcut,
  });
  stack_.add(*list_, "list");
  stack_.set_visible_child("list");

  dismissible_ = std::make_unique<palette::DismissibleModifier>(
      inputs_.dismissStack, "ExportDrillIn", [this] { model_.showList(); });
  connections_.push_back(model_.navChanged.connect(
      [this](ExportSettingsPanelModel::Motion motion) { showScreen(motion); }));
  connections_.push_back(model_.storeChanged.connect([this] {
    list_->refresh();
    if (setup_) setup_->refresh();
  }));
  connections_.push_back(inputs_.feedback->exportErrorsChanged.connect([this] {
    list_->refreshCards();
    if (setup_) setup_->refresh();
  }));
  connections_.push_back(
      inputs_.feedback->lastExportSummaryChanged.connect([this] { list_->refreshCards(); }));
  dismissible_->sync(model_.isDrilledIn());
}

void ExportSettingsPanel::setTheme(themes::Theme theme) {
  inputs_.theme = std::move(theme);
  useExportSettingsCss(inputs_.theme);
}

ExportSettingsPanel::~ExportSettingsPanel() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  retireIdle_.disconnect();
  setupCredentials_.disconnect();
  dismissible_.reset();
  // The screens are ours, not the stack's: take them out before they go.
  for (Gtk::Widget* screen :
       {static_cast<Gtk::Widget*>(list_.get()), static_cast<Gtk::Widget*>(chooser_.get()),
        static_cast<Gtk::Widget*>(setup_.get())}) {
    if (screen && screen->get_parent()) stack_.remove(*screen);
  }
  for (const auto& screen : retired_) stack_.remove(*screen);
}

void ExportSettingsPanel::showScreen(ExportSettingsPanelModel::Motion motion) {
  const ExportNav& nav = model_.nav();
  // Every screen but the list is made for one showing; the one leaving goes once the slide is
  // over (a later turn at the earliest: its own button may be the one being handled).
  if (chooser_) retired_.push_back(std::move(chooser_));
  if (setup_) retired_.push_back(std::move(setup_));
  Gtk::Widget* shown = list_.get();
  if (std::holds_alternative<ExportNav::Chooser>(nav.screen)) {
    chooser_ = std::make_unique<ExportDestinationChooserView>(
        [this] { model_.showList(); },
        [this](interchange::ExportPreset preset) { (void)model_.choose(preset); },
        inputs_.shortcut);
    stack_.add(*chooser_);
    shown = chooser_.get();
  } else if (const auto* setup = std::get_if<ExportNav::Setup>(&nav.screen)) {
    ExportSetupPorts ports =
        inputs_.setupPorts
            ? inputs_.setupPorts(model_.binding())
            : ExportSetupPorts::live(model_.binding(), *inputs_.feedback, inputs_.shortcut);
    std::shared_ptr<ExportDestinationSetupModel> setupModel =
        ExportDestinationSetupModel::create(setup->destination, setup->focus, std::move(ports));
    // The cards stay behind the setup; what it writes to the keyring changes their readiness.
    setupCredentials_.disconnect();
    setupCredentials_ = setupModel->credentialsChanged.connect([this] { list_->refreshCards(); });
    ExportSetupOptionsPorts optionsPorts =
        inputs_.setupOptionsPorts
            ? inputs_.setupOptionsPorts()
            : ExportSetupOptionsPorts::live(*inputs_.defaults, inputs_.cardPorts.sendTestNote);
    setup_ = std::make_unique<ExportDestinationSetupView>(
        setupModel, [this] { model_.showList(); },
        ExportSetupOptionsModel::create(setupModel, std::move(optionsPorts)));
    stack_.add(*setup_);
    shown = setup_.get();
  }
  const bool forward = shown != list_.get();
  // Back on the list: readiness is read again, whatever changed while it was hidden.
  if (!forward) list_->refreshCards();
  stack_.set_transition_type(motion == ExportSettingsPanelModel::Motion::immediate
                                 ? Gtk::StackTransitionType::NONE
                             : forward ? Gtk::StackTransitionType::SLIDE_LEFT
                                       : Gtk::StackTransitionType::SLIDE_RIGHT);
  stack_.set_visible_child(*shown);
  // A screen drilled into opens at its top, whatever the list was scrolled to when its button
  // was pressed; a setup with a step to show scrolls there a moment later by itself.
  if (forward) scrollToTop();
  dismissible_->sync(model_.isDrilledIn());
  if (retired_.empty() || retireIdle_.connected()) return;
  retireIdle_ = Glib::signal_timeout().connect(
      [this] {
        if (stack_.get_transition_running()) return true;
        for (const auto& screen : retired_) stack_.remove(*screen);
        retired_.clear();
        return false;
      },
      slideMilliseconds + 50);
}

void ExportSettingsPanel::scrollToTop() {
  GtkWidget* ancestor = gtk_widget_get_ancestor(GTK_WIDGET(gobj()), GTK_TYPE_SCROLLED_WINDOW);
  if (!ancestor) return;
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(ancestor);
  // A wheel turn a moment ago may still be gliding and would carry the view back down: turning
  // kinetic scrolling off and on again ends the glide.
  if (gtk_scrolled_window_get_kinetic_scrolling(scroller)) {
    gtk_scrolled_window_set_kinetic_scrolling(scroller, FALSE);
    gtk_scrolled_window_set_kinetic_scrolling(scroller, TRUE);
  }
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
  gtk_adjustment_set_value(adjustment, gtk_adjustment_get_lower(adjustment));
}

}  // namespace kestrow::exporting::ui
