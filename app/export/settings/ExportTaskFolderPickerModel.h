#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sigc++/signal.h>

#include "app/export/settings/ExportServiceSetupModel.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

// One entry of the project (or list) menu.
struct TaskFolderMenuEntry {
  enum class Symbol { tray, folder, warning };
  kf::Text title;
  Symbol symbol = Symbol::folder;
  // What choosing it stores; "" is the default project or list.
  kf::Text value;
  // A separator line goes above it.
  bool separatorAbove = false;
  bool operator==(const TaskFolderMenuEntry&) const = default;
};

// The line under the menu.
struct TaskFolderFooter {
  enum class Kind { missing, failed, hint };
  Kind kind = Kind::hint;
  kf::Text text;
  bool operator==(const TaskFolderFooter&) const = default;
};

// The state of the project or list picker of a task destination: the names loaded from Todoist
// or the desktop's task lists, the stored choice (kept visible when it is not among them), why
// the menu is empty, and the loads. A load started for a refresh id is cancelled by the next
// id; a cancelled load changes nothing. Main thread.
class ExportTaskFolderPickerModel
    : public std::enable_shared_from_this<ExportTaskFolderPickerModel> {
 public:
  struct Folder {
    std::function<kf::Text()> get;
    std::function<void(const kf::Text&)> set;
  };
  struct Ports {
    std::function<kf::Task<ExportServiceProbes::ListResult>(kf::Uuid destination)>
        todoistProjects;
    std::function<kf::Task<ExportServiceProbes::ListResult>()> reminderLists;

    // The probes the program installed.
    [[nodiscard]] static Ports live();
  };

  [[nodiscard]] static std::shared_ptr<ExportTaskFolderPickerModel> create(
      interchange::ExportPreset preset, kf::Uuid destination, Folder folder, Ports ports);

  [[nodiscard]] interchange::ExportPreset preset() const { return preset_; }
  [[nodiscard]] const std::optional<std::vector<kf::Text>>& availableFolders() const {
    return availableFolders_;
  }
  [[nodiscard]] bool loadingFolders() const { return loadingFolders_; }
  [[nodiscard]] bool loadFailed() const { return loadFailed_; }
  [[nodiscard]] const std::optional<kf::Uuid>& loadedRefreshId() const {
    return loadedRefreshId_;
  }

  // The automatic load: once per refresh id; a new id cancels the running one.
  void refreshFor(const kf::Uuid& connectionRefreshId);
  // The refresh and retry buttons: a load of its own, not cancelled by the automatic ones.
  void reload();
  [[nodiscard]] kf::Task<void> loadFolders();

  [[nodiscard]] kf::Text trimmedFolder() const;
  [[nodiscard]] bool isMissing() const;
  [[nodiscard]] bool isMissingWithFallback() const;
  [[nodiscard]] std::vector<TaskFolderMenuEntry> menuEntries() const;
  // The value the menu shows selected.
  [[nodiscard]] kf::Text selectedValue() const;
  // The count beside the label ("12 loaded"); nothing while loading or with no names.
  [[nodiscard]] std::optional<kf::Text> loadedCount() const;
  [[nodiscard]] std::optional<TaskFolderFooter> footer() const;
  void select(const kf::Text& value);

  sigc::signal<void()> changed;

 private:
  ExportTaskFolderPickerModel(interchange::ExportPreset preset, kf::Uuid destination,
                              Folder folder, Ports ports);
  void setAvailable(std::vector<kf::Text> names);

  interchange::ExportPreset preset_;
  kf::Uuid destination_;
  Folder folder_;
  Ports ports_;
  std::optional<std::vector<kf::Text>> availableFolders_;
  bool loadingFolders_ = false;
  std::optional<kf::Uuid> loadedRefreshId_;
  bool loadFailed_ = false;
  kf::TaskHandle automaticLoad_;
};

// Ascending by localized case-insensitive order; equal names keep their order.
void sortFolderNames(std::vector<kf::Text>& names);

}  // namespace kestrow::exporting
