// The storage tab's media folder operations: choosing an external media folder, changing it,
// going back to internal storage and clearing the internal storage.

#include <string>
#include <system_error>
#include <utility>

#include "app/media/MediaFiles.h"
#include "app/settings/data/MediaFolderCopy.h"
#include "app/settings/data/StorageSettingsPanel.h"
#include "app/vault/MediaStorageConfiguration.h"
#include "platform/base/Defaults.h"

namespace kestrow::settings::data {

namespace fs = std::filesystem;

namespace {

constexpr const char* syncingText = "Syncing media files…";

std::string decimal(int64_t number) { return std::to_string(number); }

// The copying and comparing run on a worker; each awaitable is the worker hop itself.
auto copyInBackground(fs::path from, fs::path to) {
  // Both paths are moved into the closure, so the worker does not depend on the caller's
  // variables.
  return kf::onBackground(kf::TaskPriority::userInitiated,
                          [from = std::move(from), to = std::move(to)] {
                            return copyMediaFiles(from, to);
                          });
}

auto clearInBackground(MediaClearRequest request) {
  return kf::onBackground(kf::TaskPriority::userInitiated,
                          [request = std::move(request)] { return clearMediaFiles(request); });
}

// Picks one sentence by priority: failures first, then new copies, then nothing new. With 3
// copied, 2 present and 1 failed it reads "Synced 3 files. 1 failed to copy."; the 2 present are
// left out.
std::string externalCopyText(const MediaCopyCounts& counts, bool isChange) {
  if (counts.failed >= 1) {
    return "Synced " + decimal(counts.copied) + " files. " + decimal(counts.failed) +
           " failed to copy.";
  }
  if (counts.copied >= 1) {
    return "Copied " + decimal(counts.copied) + " media files. " + decimal(counts.alreadyPresent) +
           " already present.";
  }
  if (!isChange) {
    return "All " + decimal(counts.total()) + " media files were already in the external folder.";
  }
  // Nothing failed or was copied at this point, so the total equals the files already present. A
  // change with no files at all, or with no earlier folder to copy from, falls through to the last
  // sentence.
  if (counts.total() >= 1) {
    return "All " + decimal(counts.total()) + " media files were already in the new folder.";
  }
  return "Switched to new external folder.";
}

// Gives no text when all counts are zero, which leaves the result line empty after the switch
// back.
std::optional<std::string> internalCopyText(const MediaCopyCounts& counts) {
  if (counts.failed >= 1) {
    return "Synced " + decimal(counts.copied) + " files to internal storage. " +
           decimal(counts.failed) + " failed to copy. The external folder stays in use.";
  }
  if (counts.copied >= 1) {
    return "Copied " + decimal(counts.copied) + " media files to internal storage. " +
           decimal(counts.alreadyPresent) + " already present.";
  }
  if (counts.total() >= 1) return "All media files were already in internal storage.";
  return std::nullopt;
}

// Kept files are a remark of their own: 4 deleted, 0 failed and 2 kept reads "Cleared 4 media
// files from internal storage. Kept 2 files that notes may still use." If nothing was deleted or
// failed, the remark stands alone.
std::string clearText(const MediaClearCounts& counts) {
  const std::string kept =
      counts.kept >= 1 ? "Kept " + decimal(counts.kept) + " files that notes may still use." : "";
  if (counts.deleted == 0 && counts.failed == 0) {
    return kept.empty() ? "No media files in internal storage." : kept;
  }
  std::string text = counts.failed >= 1 ? "Cleared " + decimal(counts.deleted) + " files. " +
                                              decimal(counts.failed) + " failed to delete."
                                        : "Cleared " + decimal(counts.deleted) +
                                              " media files from internal storage.";
  if (!kept.empty()) text += " " + kept;
  return text;
}

}  // namespace

void StorageSettingsPanel::callMediaStorageChanged() const {
  if (ports_.mediaStorageChanged) ports_.mediaStorageChanged();
}

// The port takes precedence over the application's own media directory, so every operation here
// that needs the internal folder must ask this method.
fs::path StorageSettingsPanel::internalMediaFolder() const {
  return ports_.internalMediaFolder ? ports_.internalMediaFolder() : media::appMediaDirectory();
}

void StorageSettingsPanel::armClearInternalStorage() {
  // Just raises the question; clearInternalMediaStorage does the clearing when it is called.
  update([](StorageState& state) { state.showClearInternalConfirm = true; });
}

void StorageSettingsPanel::disarmClearInternalStorage() {
  update([](StorageState& state) { state.showClearInternalConfirm = false; });
}

kf::Task<void> StorageSettingsPanel::chooseExternalMediaFolder() {
  // The coroutine may outlast its caller's reference to the panel; this pointer keeps the panel
  // alive across the suspensions below.
  const auto self = shared_from_this();
  if (!ports_.chooseFolder) co_return;
  auto choosing = ports_.chooseFolder();
  auto chosen = co_await std::move(choosing);
  if (!chosen) co_return;
  std::optional<fs::path> from = internalMediaFolder();
  // The last argument marks a first choice, which copies from internal storage and words the
  // result for "the external folder".
  auto switching = switchExternalMediaFolder(std::move(*chosen), std::move(from), false);
  co_await std::move(switching);
}

kf::Task<void> StorageSettingsPanel::changeExternalMediaFolder() {
  const auto self = shared_from_this();
  if (!ports_.chooseFolder) co_return;
  auto choosing = ports_.chooseFolder();
  auto chosen = co_await std::move(choosing);
  if (!chosen) co_return;
  // Stays empty when no external root is in use; the switch then stores the new folder without
  // copying anything.
  std::optional<fs::path> from;
  if (const auto root = media::externalMediaRoot()) from = *root / media::mediaFolderName;
  auto switching = switchExternalMediaFolder(std::move(*chosen), std::move(from), true);
  co_await std::move(switching);
}

kf::Task<void> StorageSettingsPanel::switchExternalMediaFolder(exporting::ChosenFolder chosen,
                                                               std::optional<fs::path> from,
                                                               bool isChange) {
  const auto self = shared_from_this();
  // The folder is stored only once it opened: a refusal keeps the folder in use.
  if (!canOpenFolder(chosen.url)) {
    logger_.error("Failed to access media folder '{}'", chosen.url.string());
    update([](StorageState& state) { state.mediaCopyResult = "Failed to access folder."; });
    co_return;
  }
  // Stored before the copy starts, so files that fail to copy do not undo the switch; they are
  // reported in the result text.
  vault::MediaStorageConfiguration::save(
      *ports_.defaults, {.bookmarkData = chosen.bookmark, .resolvedURL = chosen.url});
  const fs::path destination = chosen.url / media::mediaFolderName;
  {
    // An error is not reported by itself: without the destination folder the copies fail and show
    // up in the failed count.
    std::error_code ignored;
    fs::create_directories(destination, ignored);
  }
  update([&](StorageState& state) {
    state.mediaProgressMessage = syncingText;
    state.isCopyingMedia = true;
    if (isChange) state.mediaCopyResult.reset();
  });
  MediaCopyCounts counts;
  // With no source the counts stay zero and no worker is used.
  if (from) {
    auto copying = copyInBackground(*from, destination);
    counts = co_await std::move(copying);
  }
  // Runs after the copy has finished; a first choice does not come through here.
  if (isChange) media::setExternalMediaRoot(chosen.url);
  std::string text = externalCopyText(counts, isChange);
  update([&](StorageState& state) {
    state.isExternalMediaActive = true;
    state.externalMediaPath = chosen.url.string();
    state.mediaCopyResult = std::move(text);
    state.isCopyingMedia = false;
  });
  // Called once the state is settled, so a listener that reads the panel finds the new path and no
  // copy in progress.
  callMediaStorageChanged();
}

kf::Task<void> StorageSettingsPanel::useInternalMediaStorage() {
  const auto self = shared_from_this();
  // Also withdraws an open question about clearing the internal storage, which is about to receive
  // files.
  update([](StorageState& state) {
    state.showClearInternalConfirm = false;
    state.mediaProgressMessage = syncingText;
    state.isCopyingMedia = true;
    state.mediaCopyResult.reset();
  });
  MediaCopyCounts counts;
  // Without an external root there is nothing to copy; the zero counts then let the stored setting
  // be removed.
  if (const auto root = media::externalMediaRoot()) {
    auto copying = copyInBackground(*root / media::mediaFolderName, internalMediaFolder());
    counts = co_await std::move(copying);
  }
  // A file that did not arrive would be missed: the external folder stays in use then.
  const bool keepsExternal = counts.failed >= 1;
  // With 9 files copied and 1 failed the setting stays. The 9 remain in internal storage, so a
  // second attempt counts them as present and retries the missing one.
  if (!keepsExternal) {
    ports_.defaults->remove(std::string(vault::MediaStorageConfiguration::defaultsKey));
  }
  auto text = internalCopyText(counts);
  update([&](StorageState& state) {
    if (!keepsExternal) {
      state.isExternalMediaActive = false;
      state.externalMediaPath.clear();
    }
    state.mediaCopyResult = std::move(text);
    state.isCopyingMedia = false;
  });
  // Called in both outcomes, even when the external folder stays in use.
  callMediaStorageChanged();
}

kf::Task<void> StorageSettingsPanel::clearInternalMediaStorage() {
  const auto self = shared_from_this();
  update([](StorageState& state) {
    state.mediaProgressMessage = "Clearing media files…";
    state.isCopyingMedia = true;
    state.mediaCopyResult.reset();
  });
  MediaClearRequest request{.internalFolder = internalMediaFolder()};
  if (const auto root = media::externalMediaRoot()) {
    request.externalFolder = *root / media::mediaFolderName;
  }
  // With one folder in both roles, a file no note names would still pass as unused and leave the
  // external folder as well, so the whole operation stops here.
  if (request.externalFolder && isSameFolder(*request.externalFolder, request.internalFolder)) {
    update([](StorageState& state) {
      state.mediaCopyResult =
          "Nothing was cleared: the external media folder is the internal storage.";
      state.isCopyingMedia = false;
    });
    co_return;
  }
  // The referenced names are gathered before the hop to the worker. If they are unavailable the
  // set stays empty-handed as an absent optional, and clearMediaFiles falls back to comparing with
  // the external copies.
  const auto services = ports_.services ? ports_.services() : std::nullopt;
  if (services && services->referencedMediaNames) {
    auto names = services->referencedMediaNames();
    if (names) {
      request.referencedNames = std::move(*names);
    } else {
      logger_.error("Media references unknown; only files with an external copy go: {}",
                    names.error());
    }
  }
  request.trash = ports_.trash;
  // The system trash stands in when no port is given, since clearMediaFiles counts a file as
  // failed without a callback.
  if (!request.trash) request.trash = [](const fs::path& file) { return kf::moveToTrash(file); };
  // The request is moved away here and must not be used afterwards.
  auto clearing = clearInBackground(std::move(request));
  const MediaClearCounts counts = co_await std::move(clearing);
  std::string text = clearText(counts);
  update([&](StorageState& state) {
    state.mediaCopyResult = std::move(text);
    state.isCopyingMedia = false;
  });
}

}  // namespace kestrow::settings::data
