#pragma once

#include <functional>
#include <memory>

#include <gdk/gdk.h>

#include "app/rendered/rows/RowServices.h"
#include "app/shell/InAppNoteNavigator.h"

namespace kestrow::platform {
class GioExternalURLOpener;
}  // namespace kestrow::platform

namespace kestrow::shell::ui {

// The application's handler of in-app requests: an open request becomes the navigator's
// `pendingOpen` (note path and heading), a create request its `pendingCreate`; the main window
// observes both. `navigator` is asked on every request, so the handler follows the container
// the windows bind; while it gives none, requests are dropped. Main thread.
[[nodiscard]] rendered::InAppNavigationHandler inAppLinkHandler(
    std::function<InAppNoteNavigator*()> navigator);

// Where clicked links go for as long as it lives: web and mail addresses and local files to the
// desktop's opener (which shows what could run instead of running it), the application's own
// addresses and note links to the in-app handler over `navigator`. Installs both when made and
// removes them when destroyed. One per process; main thread.
class LinkRouting {
 public:
  LinkRouting(GdkDisplay* display, std::function<InAppNoteNavigator*()> navigator);
  ~LinkRouting();
  LinkRouting(const LinkRouting&) = delete;
  LinkRouting& operator=(const LinkRouting&) = delete;

 private:
  std::unique_ptr<platform::GioExternalURLOpener> opener_;
};

}  // namespace kestrow::shell::ui
