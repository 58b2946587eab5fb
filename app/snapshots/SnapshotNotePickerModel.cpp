/*
 * Reads an archive's notes on a worker and filters them on the main thread. `loadEntries` stores
 * the list or the failure when the worker is done, then emits `changed()`. The filter never alters
 * the stored list: `filteredEntries` works its result out anew at each call, so clearing the
 * filter brings every note back.
 */
#include "app/snapshots/SnapshotNotePickerModel.h"

#include <utility>

#include "platform/base/CaseFold.h"
#include "platform/base/L10n.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::snapshots {

namespace {

const kf::Logger& log() {
  static const kf::Logger logger("SnapshotRestoreUI");
  return logger;
}

// Spaces and tabs only: a line break typed into the filter stays part of it.
kf::TextView trimmedFilter(kf::TextView text) {
  const auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  // Still a view into the caller's text, which must outlive it. "\t ab c " gives "ab c"; a text of
  // blanks only gives an empty view, which counts as no filter.
  return text;
}

}  // namespace

SnapshotNotePickerModel::SnapshotNotePickerModel(std::filesystem::path zipURL, EntryReader read)
    : zipURL_(std::move(zipURL)), read_(std::move(read)) {
  // Calling an empty `std::function` throws, so the default is put in before any read can start.
  if (!read_) read_ = &VaultSnapshotService::noteEntries;
}

SnapshotNotePickerModel::~SnapshotNotePickerModel() { loading_.cancel(); }

void SnapshotNotePickerModel::loadEntries() {
  kf::assertMain();
  // The handle marks the read as started, and nothing here clears it, so a failed read is not
  // tried again.
  if (loading_) return;
  loading_ = kf::spawnMain(std::weak_ptr<bool>(alive_), [this]() -> kf::Task<void> {
    // Copies for the worker; named first, as the toolchain mishandles a temporary callable
    // inside a co_await expression.
    auto work = [reader = read_, zipURL = zipURL_] { return reader(zipURL); };
    kf::Expected<std::vector<Entry>, std::string> read =
        co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(work));
    // Set on failure too: it means that the read has ended, and `loadFailed_` tells how. Both are
    // in place before the signal, so a listener never sees one without the other.
    isLoaded_ = true;
    if (read) {
      entries_ = std::move(*read);
    } else {
      log().error("note picker failed to read [{}]: {}", kf::pub(zipURL_.filename().string()),
                  read.error());
      loadFailed_ = true;
    }
    changed_.emit();
  });
}

void SnapshotNotePickerModel::setFilter(kf::Text filter) {
  // Compares the text as typed: going from "ab" to "ab " still emits, though the filtered list
  // stays the same.
  if (filter == filter_) return;
  filter_ = std::move(filter);
  changed_.emit();
}

std::vector<SnapshotNotePickerModel::Entry> SnapshotNotePickerModel::filteredEntries() const {
  const kf::TextView term = trimmedFilter(filter_);
  if (term.empty()) return entries_;
  std::vector<Entry> kept;
  for (const Entry& entry : entries_) {
    // The whole path is searched, so a folder's name keeps the notes under it: "work" keeps
    // "Work/plan.md". The archive's order is preserved.
    if (kf::localizedCiContains(kf::toUtf16(entry.logicalPath), term)) kept.push_back(entry);
  }
  return kept;
}

kf::Text SnapshotNotePickerModel::loadFailedText() {
  return kf::trf("Restore failed: %@", "Snapshot settings: a failed restore",
                 kf::tr("The snapshot could not be read.",
                        "Snapshot note picker: the archive could not be read"));
}

kf::Text SnapshotNotePickerModel::noNotesText() {
  return kf::tr("No notes in this snapshot.", "Snapshot note picker: an archive without notes");
}

}  // namespace kestrow::snapshots
