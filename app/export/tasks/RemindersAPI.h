#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/export/tasks/RemindersTaskRequest.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

// A reminder one client has written; it means something to that client only.
struct RemindersTaskHandle {
  kf::Uuid id;
  bool operator==(const RemindersTaskHandle&) const = default;
};

// The user's reminders as a task export writes them. One client serves one export run. Main
// thread; failures come back as a description the user can read.
class RemindersAPI {
 public:
  virtual ~RemindersAPI() = default;
  // Asks for full access once per run.
  virtual kf::Task<kf::Expected<void, kf::Text>> requestAccess() = 0;
  // The names of the reminder lists, as the store orders them.
  virtual kf::Task<std::vector<kf::Text>> reminderListNames() = 0;
  // Writes one reminder into the named list (the default list when absent or empty), under
  // `parent` when given. The request's section heading and sub-tasks are not read.
  virtual kf::Task<kf::Expected<RemindersTaskHandle, kf::Text>> createReminder(
      RemindersTaskRequest request, std::optional<kf::Text> listName,
      std::optional<RemindersTaskHandle> parent) = 0;
};

}  // namespace kestrow::exporting
