#pragma once

#include <memory>

#include <giomm/actionmap.h>
#include <giomm/simpleaction.h>
#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include "app/shell/CheckForUpdatesViewModel.h"

namespace kestrow::shell::ui {

// The "Check for Updates…" command as an action of `actions` (the application's, "app."
// prefix): enabled exactly while the model says a check may start, activating the updater's
// check. Lives as long as the commands it belongs to.
class CheckForUpdatesView {
 public:
  static constexpr const char* actionName = "check-for-updates";

  CheckForUpdatesView(Gio::ActionMap& actions,
                      std::shared_ptr<CheckForUpdatesViewModel> checkForUpdatesVM);
  ~CheckForUpdatesView();
  CheckForUpdatesView(const CheckForUpdatesView&) = delete;
  CheckForUpdatesView& operator=(const CheckForUpdatesView&) = delete;

  [[nodiscard]] const Glib::RefPtr<Gio::SimpleAction>& action() const { return action_; }

 private:
  std::shared_ptr<CheckForUpdatesViewModel> checkForUpdatesVM_;
  Glib::RefPtr<Gio::SimpleAction> action_;
  sigc::connection enabling_;
};

}  // namespace kestrow::shell::ui
