/*
 * Keeps a GIO action's enabled state in step with the model and starts the check on activation.
 */
#include "app/shell/ui/CheckForUpdatesView.h"

#include <utility>

namespace kestrow::shell::ui {

CheckForUpdatesView::CheckForUpdatesView(
    Gio::ActionMap& actions, std::shared_ptr<CheckForUpdatesViewModel> checkForUpdatesVM)
    : checkForUpdatesVM_(std::move(checkForUpdatesVM)),
      action_(Gio::SimpleAction::create(actionName)) {
  action_->signal_activate().connect([this](const Glib::VariantBase&) {
    // Asked again here, so the enabled flag alone never starts a check.
    if (checkForUpdatesVM_->canCheckForUpdates.get()) checkForUpdatesVM_->checkForUpdates();
  });
  action_->set_enabled(checkForUpdatesVM_->canCheckForUpdates.get());
  enabling_ = checkForUpdatesVM_->canCheckForUpdates.changed().connect(
      [this] { action_->set_enabled(checkForUpdatesVM_->canCheckForUpdates.get()); });
  actions.add_action(action_);
}

// The handler captures this, and the shared model may outlive the view.
CheckForUpdatesView::~CheckForUpdatesView() { enabling_.disconnect(); }

}  // namespace kestrow::shell::ui
