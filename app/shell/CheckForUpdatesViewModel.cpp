/*
 * Forwards the update command to an updater that may be null; without one the flag stays false and
 * the command does nothing.
 */
#include "app/shell/CheckForUpdatesViewModel.h"

#include <utility>

namespace kestrow::shell {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(std::shared_ptr<Updater> updater)
    : updater_(std::move(updater)) {
  if (!updater_) return;
  subscription_ = updater_->canCheckForUpdatesChanged().connect(
      [this](bool canCheck) { canCheckForUpdates.set(canCheck); });
  canCheckForUpdates.set(updater_->canCheckForUpdates());
}

// The updater is shared and may outlive this model, whose raw pointer the connected slot holds.
CheckForUpdatesViewModel::~CheckForUpdatesViewModel() { subscription_.disconnect(); }

void CheckForUpdatesViewModel::checkForUpdates() {
  if (updater_) updater_->checkForUpdates();
}

}  // namespace kestrow::shell
