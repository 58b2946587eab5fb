/*
 * Loads the project or list names of a task destination and combines them with the stored choice
 * to work out the menu, the selected value, the count and the footer line. Both refreshFor and
 * reload run loadFolders, which awaits the port that fits the preset and passes the names to
 * setAvailable. The menu, selection and footer are computed on request from the loaded names, the
 * two load flags and the stored name, so a view must read them again after the changed signal. The
 * name list stays unset until a load has ended, and is empty after one that failed or found
 * nothing.
 */
#include "app/export/settings/ExportTaskFolderPickerModel.h"

#include <algorithm>
#include <utility>

#include "platform/base/CaseFold.h"
#include "platform/base/L10n.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

using interchange::ExportPreset;

void sortFolderNames(std::vector<kf::Text>& names) {
  std::stable_sort(names.begin(), names.end(), [](const kf::Text& a, const kf::Text& b) {
    return kf::localizedCiCompare(a, b) < 0;
  });
}

ExportTaskFolderPickerModel::Ports ExportTaskFolderPickerModel::Ports::live() {
  // Before the probes are installed the picker keeps an empty menu.
  Ports ports;
  // Only the presence of a probe is checked here; the lambda asks for the installed probes again
  // when it runs. A port left empty makes loadFolders end as a failed load.
  if (installedExportServiceProbes().todoistProjects) {
    ports.todoistProjects = [](kf::Uuid destination) {
      return installedExportServiceProbes().todoistProjects(destination);
    };
  }
  if (installedExportServiceProbes().reminderLists) {
    ports.reminderLists = [] { return installedExportServiceProbes().reminderLists(); };
  }
  return ports;
}

std::shared_ptr<ExportTaskFolderPickerModel> ExportTaskFolderPickerModel::create(
    ExportPreset preset, kf::Uuid destination, Folder folder, Ports ports) {
  return std::shared_ptr<ExportTaskFolderPickerModel>(
      new ExportTaskFolderPickerModel(preset, destination, std::move(folder), std::move(ports)));
}

ExportTaskFolderPickerModel::ExportTaskFolderPickerModel(ExportPreset preset, kf::Uuid destination,
                                                         Folder folder, Ports ports)
    : preset_(preset),
      destination_(destination),
      folder_(std::move(folder)),
      ports_(std::move(ports)) {}

void ExportTaskFolderPickerModel::refreshFor(const kf::Uuid& connectionRefreshId) {
  if (loadedRefreshId_ == connectionRefreshId) return;
  // Recorded before the load starts, so a repeated call with the same id neither starts a second
  // load nor retries a failed one; reload does that.
  loadedRefreshId_ = connectionRefreshId;
  automaticLoad_.cancel();
  automaticLoad_ = kf::spawnMain(weak_from_this(), loadFolders());
}

void ExportTaskFolderPickerModel::reload() {
  (void)kf::spawnMain(weak_from_this(), loadFolders());
}

kf::Task<void> ExportTaskFolderPickerModel::loadFolders() {
  loadingFolders_ = true;
  changed.emit();
  const bool todoist = preset_ != ExportPreset::reminders;
  // Starts as a failure, so a preset whose port is empty ends in the failed state instead of
  // looking like an empty account.
  ExportServiceProbes::ListResult names =
      kf::unexpected(ExportServiceProbes::ListFailure::failed);
  if (todoist && ports_.todoistProjects) {
    names = co_await ports_.todoistProjects(destination_);
  } else if (!todoist && ports_.reminderLists) {
    names = co_await ports_.reminderLists();
  }
  // A cancelled load leaves everything to the load that replaced it.
  if (kf::isCurrentTaskCancelled()) co_return;
  if (names) {
    sortFolderNames(*names);
    setAvailable(std::move(*names));
    loadFailed_ = false;
  } else {
    setAvailable({});
    // Any other error leaves the flag false, and footer then shows the hint rather than the
    // failure text.
    loadFailed_ = names.error() == ExportServiceProbes::ListFailure::failed;
  }
  loadingFolders_ = false;
  changed.emit();
}

void ExportTaskFolderPickerModel::setAvailable(std::vector<kf::Text> names) {
  availableFolders_ = std::move(names);
  // A stored name in another letter case takes the loaded form.
  const kf::Text stored = folder_.get ? folder_.get() : kf::Text();
  if (stored.empty() || availableFolders_->empty() || !folder_.set) return;
  for (const kf::Text& name : *availableFolders_) {
    // With "work" stored and "Work" loaded, "Work" is written back. An exact match writes nothing,
    // so loading alone does not touch the destination.
    if (kf::localizedCiCompare(name, stored) != 0) continue;
    if (name != stored) folder_.set(name);
    return;
  }
}

kf::Text ExportTaskFolderPickerModel::trimmedFolder() const {
  return kf::trimmedWhitespaceAndNewlines(folder_.get ? folder_.get() : kf::Text());
}

bool ExportTaskFolderPickerModel::isMissing() const {
  const kf::Text trimmed = trimmedFolder();
  // An empty choice means the default project or list, which cannot be missing.
  if (trimmed.empty()) return false;
  // Before a load has ended nothing is known about the name, yet it counts as missing so that
  // menuEntries still lists it. An empty list has the same effect through none_of.
  if (!availableFolders_) return true;
  return std::none_of(availableFolders_->begin(), availableFolders_->end(),
                      [&](const kf::Text& name) { return kf::localizedCiCompare(name, trimmed) == 0; });
}

bool ExportTaskFolderPickerModel::isMissingWithFallback() const {
  // Only a list with names in it can show that the stored one is gone; after a failed or empty
  // load the name stays without a warning.
  return isMissing() && availableFolders_ && !availableFolders_->empty();
}

// With "Home" and "Work" loaded and "Errands" stored, the menu reads Inbox / Default, Home, Work,
// "Errands (not found)", with separators above Home and Errands. With nothing loaded, the last
// entry is plain "Errands" with a folder symbol.
std::vector<TaskFolderMenuEntry> ExportTaskFolderPickerModel::menuEntries() const {
  using Symbol = TaskFolderMenuEntry::Symbol;
  std::vector<TaskFolderMenuEntry> entries{
      {.title = kf::tr("Inbox / Default", "Task list picker entry"), .symbol = Symbol::tray}};
  bool first = true;
  if (availableFolders_) {
    for (const kf::Text& name : *availableFolders_) {
      entries.push_back(
          {.title = name, .symbol = Symbol::folder, .value = name, .separatorAbove = first});
      first = false;
    }
  }
  if (isMissing()) {
    const kf::Text trimmed = trimmedFolder();
    const bool fallback = isMissingWithFallback();
    entries.push_back(
        {.title = fallback ? kf::trf("%@ (not found)", "Task list picker entry", trimmed) : trimmed,
         .symbol = fallback ? Symbol::warning : Symbol::folder,
         .value = trimmed,
         .separatorAbove = true});
  }
  return entries;
}

kf::Text ExportTaskFolderPickerModel::selectedValue() const {
  const kf::Text trimmed = trimmedFolder();
  if (trimmed.empty()) return {};
  if (availableFolders_) {
    for (const kf::Text& name : *availableFolders_) {
      // Returns the loaded spelling, because that is the value menuEntries gave the entry. A name
      // without a match returns trimmed, the value of the extra entry at the end of the menu.
      if (kf::localizedCiCompare(name, trimmed) == 0) return name;
    }
  }
  return trimmed;
}

std::optional<kf::Text> ExportTaskFolderPickerModel::loadedCount() const {
  if (loadingFolders_ || !availableFolders_ || availableFolders_->empty()) return std::nullopt;
  return kf::appStrings.trp("%lld loaded", "%lld loaded", "Count of loaded projects or lists",
                            static_cast<int64_t>(availableFolders_->size()));
}

std::optional<TaskFolderFooter> ExportTaskFolderPickerModel::footer() const {
  const bool reminders = preset_ == ExportPreset::reminders;
  // The order of the checks decides which line wins: a missing name comes first, even during a
  // reload, then silence while loading or when names exist, then the failure, then the hint.
  if (isMissingWithFallback()) {
    const kf::Text fallback = reminders ? kf::tr("default list", "Task list picker fallback")
                                        : kf::tr("Inbox", "Task list picker fallback");
    return TaskFolderFooter{
        .kind = TaskFolderFooter::Kind::missing,
        .text = kf::trf("\"%@\" not found. Falling back to %@.", "Task list picker warning",
                        trimmedFolder(), fallback)};
  }
  const bool empty = !availableFolders_ || availableFolders_->empty();
  if (!empty || loadingFolders_) return std::nullopt;
  if (loadFailed_) {
    return TaskFolderFooter{.kind = TaskFolderFooter::Kind::failed,
                            .text = reminders
                                        ? kf::tr("Couldn't load your lists.", "Task list picker")
                                        : kf::tr("Couldn't load your projects.", "Task list picker")};
  }
  return TaskFolderFooter{
      .kind = TaskFolderFooter::Kind::hint,
      .text = reminders ? kf::tr("No task lists found. Add one in your calendar app to choose a "
                                 "list.",
                                 "Task list picker hint")
                        : kf::tr("Sign in to Todoist above to choose a project.",
                                 "Task list picker hint")};
}

void ExportTaskFolderPickerModel::select(const kf::Text& value) {
  // The value is stored as given, without a check against the loaded names; the signal goes out
  // even when there is no setter.
  if (folder_.set) folder_.set(value);
  changed.emit();
}

}  // namespace kestrow::exporting
