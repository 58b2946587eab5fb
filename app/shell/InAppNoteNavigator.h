#pragma once

#include <optional>

#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::shell {

// Requests to open or create a note that the main window carries out: in-app note links and
// timer notification answers set them, the window observes them. Main thread.
class InAppNoteNavigator {
 public:
  struct OpenRequest {
    kf::Text vaultPath;
    std::optional<kf::Text> fragment;
    bool operator==(const OpenRequest&) const = default;
  };
  struct CreateRequest {
    kf::Text target;
    bool operator==(const CreateRequest&) const = default;
  };

  InAppNoteNavigator() = default;
  InAppNoteNavigator(const InAppNoteNavigator&) = delete;
  InAppNoteNavigator& operator=(const InAppNoteNavigator&) = delete;

  // Setting a request equal to the pending one notifies nobody.
  kf::Property<std::optional<OpenRequest>> pendingOpen;
  kf::Property<std::optional<CreateRequest>> pendingCreate;
};

}  // namespace kestrow::shell
