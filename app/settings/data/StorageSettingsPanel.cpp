/*
 * Runs the storage tab's vault moves and note backup, and holds the state the tab shows. State
 * changes go through update, which emits stateChanged when something differs. A vault move checks
 * the chosen folder, may stop to ask about notes already in it, refuses overlapping folders, has
 * the editors flushed, and copies on a worker. The stored vault configuration decides which folder
 * is in use, so the order of copying and storing matters in each flow. isMigrating spans the flush
 * and the copy, and every exit after it is set must clear it.
 */
#include "app/settings/data/StorageSettingsPanel.h"

#include <atomic>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "app/rendered/settings/CopyFormat.h"

#include "app/vault/MediaStorageConfiguration.h"
#include "app/vault/VaultConfiguration.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultRelocator.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::settings::data {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view introCardKey = "hasDismissedVaultIntroCard";
constexpr const char* accessFailure = "Failed to access folder.";

// Builds a new manager with its own echo tracker on each call, independent of the one the running
// application uses.
std::shared_ptr<vault::VaultManager> managerFor(const fs::path& folder) {
  return std::make_shared<vault::VaultManager>(folder, std::make_shared<vault::WriteEchoTracker>());
}

// Resolves links in the part of the path that exists and keeps the rest, so two spellings of one
// folder compare equal. A trailing slash is dropped: "/a/b/" would otherwise end in an empty
// element and differ from "/a/b".
fs::path normalized(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(path, error);
  if (error) result = path.lexically_normal();
  if (result.filename().empty()) result = result.parent_path();
  return result;
}

// Whether `inner` is `outer` or lies below it.
bool isWithin(const fs::path& inner, const fs::path& outer) {
  // Compares whole path elements, so "/home/notes2" is not within "/home/notes" although the text
  // begins the same.
  auto it = inner.begin();
  for (const auto& piece : outer) {
    if (it == inner.end() || *it != piece) return false;
    ++it;
  }
  return true;
}

std::string count(int64_t number) { return std::to_string(number); }

// Optional parts appear from a count of one. 12 copied, 3 skipped, 2 reconciled and 1 theme gives
// "Moved vault: 12 notes copied, 3 already present. Reconciled 2 extra notes from new location.
// Copied 1 theme."
std::string relocationText(const vault::VaultRelocator::Result& result, int64_t reconciled) {
  std::string text = "Moved vault: " + count(result.filesCopied) + " notes copied";
  if (result.filesSkipped >= 1) text += ", " + count(result.filesSkipped) + " already present";
  text += ".";
  if (reconciled >= 1)
    text += " Reconciled " + count(reconciled) + " extra notes from new location.";
  if (result.themesCopied >= 1) {
    text += " Copied " + count(result.themesCopied) + " theme";
    if (result.themesCopied != 1) text += "s";
    text += ".";
  }
  if (!result.errors.empty()) text += " " + count(std::ssize(result.errors)) + " errors.";
  return text;
}

// 5 copied, none skipped and 2 errors gives "Moved 5 notes back to internal vault. External folder
// is untouched. 2 errors."
std::string moveBackText(const vault::VaultRelocator::Result& result) {
  std::string text = "Moved " + count(result.filesCopied) + " notes back to internal vault";
  if (result.filesSkipped >= 1) text += " (" + count(result.filesSkipped) + " already present)";
  text += ". External folder is untouched.";
  if (!result.errors.empty()) text += " " + count(std::ssize(result.errors)) + " errors.";
  return text;
}

// Copies off the main thread; the managers stay alive through the shared pointers. The
// awaitable is the worker hop itself: no coroutine frame of its own.
auto copyVault(std::shared_ptr<vault::VaultManager> source,
               std::shared_ptr<vault::VaultManager> target) {
  return kf::onBackground(kf::TaskPriority::userInitiated,
                          [source = std::move(source), target = std::move(target)] {
                            return vault::VaultRelocator::relocate(*source, *target);
                          });
}

// What the user reads after "Backup failed: ".
std::string describe(const kf::FsError& error) {
  // A system error is shown by its plain description, such as the one for ENOSPC, without the
  // operation or path; other errors bring their own message.
  if (error.domain == kf::FsErrorDomain::posix && error.code != 0) {
    return std::generic_category().message(error.code);
  }
  return error.message;
}

kf::Expected<void, kf::FsError> syncFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kf::unexpected(kf::FsError::posix(errno, "open", path));
  const bool synced = ::fsync(fd) == 0;
  // Saved before the close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (!synced) return kf::unexpected(kf::FsError::posix(error, "fsync", path));
  return {};
}

}  // namespace

// Takes over the archive: it is either renamed to the destination or removed, on success and on
// failure alike. A file already at the destination is replaced by the rename, in one step.
kf::Expected<void, kf::FsError> placeBackupArchive(const fs::path& archive,
                                                   const fs::path& destination) {
  std::error_code error;
  fs::rename(archive, destination, error);
  if (!error) return {};
  if (error != std::errc::cross_device_link) {
    fs::remove(archive, error);
    return kf::unexpected(kf::FsError::posix(
        error.value() ? error.value() : EIO, "rename", destination));
  }
  // Another file system: a copy beside the destination, then one rename over it.
  static std::atomic<int> counter{0};
  // Process id and counter keep parallel backups from sharing a temporary, and the destination's
  // own folder guarantees that the final rename stays on one file system.
  const fs::path temporary =
      destination.parent_path() / ("." + destination.filename().string() + "." +
                                   std::to_string(::getpid()) + "." +
                                   std::to_string(counter.fetch_add(1)) + ".tmp");
  // Shared exit for the copying path: removes both the partial copy and the archive, and turns a
  // zero code into EIO so the error is never a "success".
  auto fail = [&](int code, std::string_view what) -> kf::Expected<void, kf::FsError> {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    fs::remove(archive, ignored);
    return kf::unexpected(kf::FsError::posix(code ? code : EIO, what, destination));
  };
  std::error_code copied;
  fs::copy_file(archive, temporary, fs::copy_options::none, copied);
  if (copied) return fail(copied.value(), "copy");
  // Synced before the rename, so the destination name does not come to stand for bytes that are
  // not yet on disk.
  if (auto synced = syncFile(temporary); !synced) return fail(synced.error().code, "fsync");
  std::error_code renamed;
  fs::rename(temporary, destination, renamed);
  if (renamed) return fail(renamed.value(), "rename");
  // The backup is already in place, so an archive that cannot be removed does not make it a
  // failure.
  std::error_code ignored;
  fs::remove(archive, ignored);
  return {};
}

// Checks format, services and ports before opening the dialog and ends quietly if one is missing
// or the user cancels. The archive is built first and then placed at the chosen path, so an export
// that fails leaves an existing file there untouched.
kf::Task<void> StorageSettingsPanel::backUpAllNotes() {
  const auto self = shared_from_this();
  const auto format = rendered::copyFormatFromRaw(
      ports_.defaults->stringForKey("copyFormat").value_or("richText"));
  if (!format) co_return;
  const auto services = ports_.services ? ports_.services() : std::nullopt;
  if (!services || !services->exportAllNotes || !ports_.chooseBackupLocation) co_return;
  auto choosing = ports_.chooseBackupLocation();
  const std::optional<fs::path> destination = co_await std::move(choosing);
  if (!destination) co_return;
  update([](StorageState& state) {
    state.isExporting = true;
    state.exportResult.reset();
  });
  std::string result;
  // The progress callback holds the panel weakly, so a callback stored beyond the run does not
  // keep the panel alive.
  auto running = services->exportAllNotes(*format, [weak = weak_from_this()](
                                                         const kf::Text& text) {
    if (const auto panel = weak.lock()) {
      panel->update([&](StorageState& state) { state.exportProgress = kf::toUtf8(text); });
    }
  });
  const auto exported = co_await std::move(running);
  if (!exported) {
    result = "Backup failed: " + exported.error().description;
  } else if (auto placed = placeBackupArchive(exported->archive, *destination); !placed) {
    result = "Backup failed: " + describe(placed.error());
  } else {
    result = kf::toUtf8(exporting::backupOutcomeText(*exported));
  }
  // Failures are told apart by this prefix; it must stay the same as in the two branches above, or
  // they drop out of the log.
  if (result.starts_with("Backup failed: ")) logger_.error("{}", result);
  update([&](StorageState& state) {
    state.isExporting = false;
    state.exportResult = std::move(result);
  });
}

// Follows links to the folder. Both rights are needed: write to create entries, execute to reach
// them by name.
bool canOpenFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error) || error) return false;
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Keeps a pointer to `defaults`, which must outlive the ports and any panel made from them. The
// services are left empty here, and the panel tests for that before each use.
StoragePorts StoragePorts::live(kf::Defaults& defaults, std::function<void()> vaultChanged) {
  return StoragePorts{
      .defaults = &defaults,
      .chooseFolder = [] { return exporting::BookmarkManager::chooseFolder(); },
      .services = {},
      .chooseBackupLocation = [] { return exporting::MassExportService::chooseSaveLocation(); },
      .vaultChanged = std::move(vaultChanged),
      .makeDefault = [] { return vault::VaultManager::makeDefault(); },
  };
}

StorageSettingsPanel::StorageSettingsPanel(StoragePorts ports) : ports_(std::move(ports)) {}

// The change is applied to a copy and compared, so setting a field to its present value emits
// nothing. `change` must not call update itself: the inner result would be overwritten by the
// outer copy. Listeners run after the new state is stored.
void StorageSettingsPanel::update(const std::function<void(StorageState&)>& change) {
  StorageState next = state_;
  change(next);
  if (next == state_) return;
  state_ = std::move(next);
  stateChanged.emit();
}

// Puts the text where the tab shows move results; a failure is logged as well.
void StorageSettingsPanel::report(std::string text, bool isFailure) {
  if (isFailure) logger_.error("{}", text);
  update([&](StorageState& state) { state.migrationResult = std::move(text); });
}

void StorageSettingsPanel::callVaultChanged() const {
  if (ports_.vaultChanged) ports_.vaultChanged();
}

// Fills in what is found and resets nothing: with no stored configuration the vault and media
// fields keep their present values.
void StorageSettingsPanel::loadStorageState() {
  if (ports_.launchVault) {
    if (const auto named = ports_.launchVault()) {
      update([&](StorageState& state) { state.launchVaultPath = named->string(); });
    }
  }
  if (const auto configuration = vault::VaultConfiguration::load(*ports_.defaults)) {
    update([&](StorageState& state) {
      state.isVaultActive = true;
      state.vaultPath = configuration->resolvedURL.string();
    });
  }
  if (const auto media = vault::MediaStorageConfiguration::load(*ports_.defaults)) {
    update([&](StorageState& state) {
      state.isExternalMediaActive = true;
      state.externalMediaPath = media->resolvedURL.string();
    });
  }
}

bool StorageSettingsPanel::hasDismissedVaultIntroCard() const {
  return ports_.defaults->boolForKey(introCardKey);
}

void StorageSettingsPanel::dismissVaultIntroCard() {
  ports_.defaults->set(std::string(introCardKey), true);
  // The flag lives in the defaults and not in the state, so update would see no difference; the
  // signal is sent directly.
  stateChanged.emit();
}

void StorageSettingsPanel::askToMoveBack() {
  update([](StorageState& state) { state.showDisconnectConfirm = true; });
}

void StorageSettingsPanel::cancelMoveBack() {
  update([](StorageState& state) { state.showDisconnectConfirm = false; });
}

kf::Task<void> StorageSettingsPanel::confirmPendingVault() {
  // Taken out before cancelPendingVault clears it. The question closes before the work begins, and
  // a second confirmation finds nothing to do.
  auto pending = state_.pendingExistingVault;
  cancelPendingVault();
  if (!pending) co_return;
  auto confirming = confirmVault(std::move(*pending));
  co_await std::move(confirming);
}

kf::Task<void> StorageSettingsPanel::confirmVault(PendingExistingVault pending) {
  // The same question serves two flows; the id tells them apart. A relocation that was cancelled
  // may leave its id behind, but a later question has a new random id and does not match it.
  const bool isRelocation = pendingRelocation_ == pending.id;
  pendingRelocation_.reset();
  if (isRelocation) {
    // Checked again because the folder may have changed while the question was open. The import
    // path makes the same check itself.
    if (!canOpenFolder(pending.url)) {
      report(accessFailure, true);
      co_return;
    }
    auto relocating = relocateInto(pending.url, pending.bookmark);
    co_await std::move(relocating);
    co_return;
  }
  auto importing = importAndConnect(std::move(pending));
  co_await std::move(importing);
}

void StorageSettingsPanel::cancelPendingVault() {
  update([](StorageState& state) { state.pendingExistingVault.reset(); });
}

kf::Text StorageSettingsPanel::pendingVaultTitle() const {
  // Without a pending vault there is no title; otherwise the count picks the form, so 1 takes
  // "note" and 5 takes "notes".
  if (!state_.pendingExistingVault) return {};
  return kf::appStrings.trp("This folder already contains %lld Kestrow note.",
                            "This folder already contains %lld Kestrow notes.",
                            "Vault-import confirmation title; plural on the count",
                            state_.pendingExistingVault->count);
}

// Tries the running manager first, then the stored folder, then the default vault. The temporary
// folder is the last resort, and refusal recognises it as a sign that there is no vault to copy.
std::shared_ptr<vault::VaultManager> StorageSettingsPanel::currentVaultManager() const {
  if (ports_.services) {
    if (auto services = ports_.services(); services && services->vaultManager) {
      return services->vaultManager;
    }
  }
  if (auto configuration = vault::VaultConfiguration::load(*ports_.defaults)) {
    return managerFor(configuration->resolvedURL);
  }
  if (ports_.makeDefault) {
    if (auto made = ports_.makeDefault())
      return std::shared_ptr<vault::VaultManager>(std::move(*made));
  }
  return managerFor(ports_.temporaryFolder);
}

// Gives the reason a copy between the two folders must not start, or nothing if it may. With the
// vault at "/home/notes", "/home/notes/old" is inside it and "/home" contains it; either would mix
// source and target. Equality is tested first because isWithin also holds for equal paths.
std::optional<std::string> StorageSettingsPanel::refusal(const vault::VaultManager& source,
                                                         const fs::path& destination) const {
  const fs::path from = normalized(source.vaultURL());
  const fs::path to = normalized(destination);
  if (from == normalized(ports_.temporaryFolder)) {
    return "The current vault could not be found, so there is nothing to copy.";
  }
  if (from == to) return "The folder is the current vault.";
  if (isWithin(to, from)) return "The folder is inside the current vault.";
  if (isWithin(from, to)) return "The folder contains the current vault.";
  return std::nullopt;
}

// Ends without waiting when the services or their flush are absent.
kf::Task<void> StorageSettingsPanel::flushEditors() const {
  if (!ports_.services) co_return;
  const auto services = ports_.services();
  if (!services || !services->flushAllPersistence) co_return;
  auto flushing = services->flushAllPersistence();
  co_await std::move(flushing);
}

// True means the move must stop: the reason is already reported and isMigrating is off again.
// False leaves isMigrating on, so the caller has to turn it off on each of its own exits. Absent
// services count as nothing unsaved.
kf::Task<bool> StorageSettingsPanel::keepsUnsavedText() {
  // The move's buttons are off while the flush runs, as during the copy that follows it.
  update([](StorageState& state) { state.isMigrating = true; });
  co_await flushEditors();
  if (!ports_.services) co_return false;
  // Asked for anew after the flush, since the suspension leaves time for them to change.
  const auto services = ports_.services();
  if (!services || !services->notesLeftUnsaved) co_return false;
  const std::vector<kf::Text> unsaved = services->notesLeftUnsaved();
  if (unsaved.empty()) co_return false;
  std::string titles;
  for (const kf::Text& title : unsaved) {
    if (!titles.empty()) titles += ", ";
    titles += "“" + kf::toUtf8(title) + "”";
  }
  update([](StorageState& state) { state.isMigrating = false; });
  report("The vault was not changed: the text of " + titles +
             " could not be saved. It stays in the editor; once it is saved, try again.",
         true);
  co_return true;
}

// A folder without notes is connected straight away, and the current notes are not copied into it.
// One with notes stops at a question, and the work resumes in confirmPendingVault.
kf::Task<void> StorageSettingsPanel::moveVaultToExternalFolder() {
  const auto self = shared_from_this();
  auto choosing = ports_.chooseFolder();
  const auto chosen = co_await std::move(choosing);
  if (!chosen) co_return;
  if (!canOpenFolder(chosen->url)) {
    report(accessFailure, true);
    co_return;
  }
  const auto manager = managerFor(chosen->url);
  // The folders are created before the listing; if that fails, the listing is skipped and its
  // error is the one reported.
  auto listed = manager->ensureFolders().and_then([&] { return manager->listNoteFiles(); });
  if (!listed) {
    report("Migration failed: " + listed.error().message, true);
    co_return;
  }
  if (listed->empty()) {
    auto checking = keepsUnsavedText();
    if (co_await std::move(checking)) co_return;
    auto connecting = connectVault(chosen->url, chosen->bookmark);
    co_await std::move(connecting);
    co_return;
  }
  // The coroutine ends after this. Without an entry in pendingRelocation_ for the new id,
  // confirmVault takes the import path.
  update([&](StorageState& state) {
    state.pendingExistingVault = PendingExistingVault{.id = kf::Uuid::random(),
                                                      .url = chosen->url,
                                                      .bookmark = chosen->bookmark,
                                                      .count = std::ssize(*listed)};
  });
}

kf::Task<void> StorageSettingsPanel::importAndConnect(PendingExistingVault pending) {
  const auto self = shared_from_this();
  if (!canOpenFolder(pending.url)) {
    report(accessFailure, true);
    co_return;
  }
  // The dialog promises the current notes join the folder: copy them first, never over a
  // note of the folder that differs.
  const auto source = currentVaultManager();
  // Tested before the flush, so a folder that cannot be used does not set isMigrating at all.
  if (auto refused = refusal(*source, pending.url)) {
    report("Migration failed: " + *refused, true);
    co_return;
  }
  auto checking = keepsUnsavedText();
  if (co_await std::move(checking)) co_return;
  update([](StorageState& state) { state.isMigrating = true; });
  // Named first: g++ 12 mishandles temporaries inside a co_await expression.
  auto copying = copyVault(source, managerFor(pending.url));
  const auto copied = co_await std::move(copying);
  // The new folder is not stored yet, so a failed copy leaves the configured vault as it was.
  if (!copied) {
    update([](StorageState& state) { state.isMigrating = false; });
    report("Migration failed: " + copied.error().message, true);
    co_return;
  }
  // Stores the folder and clears isMigrating, on success and on failure.
  auto connecting = connectVault(pending.url, pending.bookmark);
  co_await std::move(connecting);
}

kf::Task<void> StorageSettingsPanel::connectVault(fs::path url, kf::Data bookmark) {
  const auto self = shared_from_this();
  // Stored before the folder has been read; the failure branch below removes the entry again.
  vault::VaultConfiguration::save(*ports_.defaults, {.bookmarkData = bookmark, .resolvedURL = url});
  update([](StorageState& state) { state.isMigrating = true; });
  const auto manager = managerFor(url);
  // A chain that stops at the first error: create the folders, list the notes, have new ones
  // counted. Whichever step fails supplies the message.
  auto found =
      manager->ensureFolders()
          .and_then([&] { return manager->listNoteFiles(); })
          .and_then([&](std::vector<vault::NoteFile> files) -> kf::Expected<int64_t, kf::FsError> {
            if (ports_.services) {
              const auto services = ports_.services();
              if (services && services->countNewNotes) {
                // Only the success of this count matters here; the text shown uses the number of
                // files listed.
                if (auto counted = services->countNewNotes(*manager); !counted) {
                  return kf::unexpected(counted.error());
                }
              }
            }
            return std::ssize(files);
          });
  if (found) {
    update([&](StorageState& state) {
      state.isVaultActive = true;
      state.launchVaultPath.reset();
      state.vaultPath = url.string();
      state.migrationResult =
          *found == 0 ? "Vault set. The folder is empty; notes you create will be saved here."
                      : "Connected to existing vault: " + count(*found) + " notes detected.";
    });
  } else {
    // Removes the stored entry altogether, so loading a configuration afterwards finds none.
    ports_.defaults->remove(std::string(vault::VaultConfiguration::defaultsKey));
    report("Migration failed: " + found.error().message, true);
  }
  update([](StorageState& state) { state.isMigrating = false; });
  // Listeners are told after either outcome, since the stored configuration was touched in both.
  callVaultChanged();
  // Nothing above suspends; this statement is what makes the function a coroutine.
  co_return;
}

kf::Task<void> StorageSettingsPanel::relocateVault() {
  const auto self = shared_from_this();
  auto choosing = ports_.chooseFolder();
  const auto chosen = co_await std::move(choosing);
  if (!chosen) co_return;
  if (!canOpenFolder(chosen->url)) {
    report(accessFailure, true);
    co_return;
  }
  // Overlap is ruled out before the folder is listed, so choosing the current vault gets a refusal
  // and not the question about existing notes.
  if (auto refused = refusal(*currentVaultManager(), chosen->url)) {
    report("Migration failed: " + *refused, true);
    co_return;
  }
  // A folder that already holds notes is asked about first, as a new vault is.
  const auto destination = managerFor(chosen->url);
  if (const auto listed = destination->listNoteFiles(); listed && !listed->empty()) {
    // One id goes into both places; confirmVault compares them to know that this question belongs
    // to a relocation.
    const auto id = kf::Uuid::random();
    pendingRelocation_ = id;
    update([&](StorageState& state) {
      state.pendingExistingVault = PendingExistingVault{
          .id = id, .url = chosen->url, .bookmark = chosen->bookmark, .count = std::ssize(*listed)};
    });
    co_return;
  }
  auto relocating = relocateInto(chosen->url, chosen->bookmark);
  co_await std::move(relocating);
}

// Copies first and stores the new folder last, so an error on the way leaves the configured vault
// in use. Notes already copied stay in the new folder.
kf::Task<void> StorageSettingsPanel::relocateInto(fs::path url, kf::Data bookmark) {
  const auto self = shared_from_this();
  const auto source = currentVaultManager();
  // Repeated here because the confirmed path arrives after a question, during which the current
  // vault may have changed.
  if (auto refused = refusal(*source, url)) {
    report("Migration failed: " + *refused, true);
    co_return;
  }
  auto checking = keepsUnsavedText();
  if (co_await std::move(checking)) co_return;
  update([](StorageState& state) { state.isMigrating = true; });
  const auto destination = managerFor(url);
  auto copying = copyVault(source, destination);
  auto copied = co_await std::move(copying);
  // Joins copy and count into one result: a failed count makes the whole relocation a failure
  // although the files were copied. `added` stays 0 without services, and the text then omits the
  // reconciled notes.
  auto outcome = std::move(copied).and_then(
      [&](vault::VaultRelocator::Result result) -> kf::Expected<std::string, kf::FsError> {
        int64_t added = 0;
        if (ports_.services) {
          const auto services = ports_.services();
          if (services && services->countNewNotes) {
            auto counted = services->countNewNotes(*destination);
            if (!counted) return kf::unexpected(counted.error());
            added = *counted;
          }
        }
        return relocationText(result, added);
      });
  if (outcome) {
    vault::VaultConfiguration::save(*ports_.defaults,
                                    {.bookmarkData = bookmark, .resolvedURL = url});
    update([&](StorageState& state) {
      state.isVaultActive = true;
      state.launchVaultPath.reset();
      state.vaultPath = url.string();
      state.migrationResult = *outcome;
    });
  } else {
    report("Vault relocation failed: " + outcome.error().message, true);
  }
  callVaultChanged();
  update([](StorageState& state) { state.isMigrating = false; });
}

kf::Task<void> StorageSettingsPanel::moveVaultBackToInternal() {
  const auto self = shared_from_this();
  update([](StorageState& state) {
    state.showDisconnectConfirm = false;
    state.isMigrating = true;
  });
  // Looked up before the stored entry is removed, because the lookup may depend on that entry to
  // find the external folder.
  const auto source = currentVaultManager();
  // A missing port is turned into an error value, so it takes the same failure path as a default
  // vault that could not be made.
  auto made = ports_.makeDefault ? ports_.makeDefault()
                                 : kf::Expected<std::unique_ptr<vault::VaultManager>, kf::FsError>(
                                       kf::unexpected(kf::FsError{}));
  std::optional<std::string> failure;
  if (!made) {
    failure = made.error().message;
  } else if (auto refused = refusal(*source, (*made)->vaultURL())) {
    failure = *refused;
  }
  if (failure) {
    report("Move-back failed: " + *failure + ". External vault still active.", true);
  } else {
    auto checking = keepsUnsavedText();
    // keepsUnsavedText has already reported the reason and cleared isMigrating, so leaving here
    // skips nothing needed.
    if (co_await std::move(checking)) co_return;
    // Ownership of the default vault's manager passes to the worker; `made` must not be
    // dereferenced for use after this.
    auto copying = copyVault(source, std::shared_ptr<vault::VaultManager>(std::move(*made)));
    const auto copied = co_await std::move(copying);
    if (copied) {
      // Removed only once the copy succeeded; until then the external vault remains the stored
      // one.
      ports_.defaults->remove(std::string(vault::VaultConfiguration::defaultsKey));
      update([&](StorageState& state) {
        state.isVaultActive = false;
        state.launchVaultPath.reset();
        state.vaultPath.clear();
        state.migrationResult = moveBackText(*copied);
      });
    } else {
      report("Move-back failed: " + copied.error().message + ". External vault still active.",
             true);
    }
  }
  // Reached by refusals, failed copies and successful moves alike, so a listener has to read the
  // configuration to learn which vault is in use.
  callVaultChanged();
  update([](StorageState& state) { state.isMigrating = false; });
}

}  // namespace kestrow::settings::data
