/*
 * Sends one note either through a URL or, when that URL grows too long, as a file. The template is
 * filled first and its result measured; up to the limit it goes to the application, beyond it the
 * note's text goes to a folder. That folder comes from a grant stored in the destination or,
 * without one, from asking the user, and a new grant is passed to the update callback before the
 * file is written. The overloads without ports or picker fetch the installed folder picker and
 * forward to the others, which do the work.
 */
#include "app/export/urls/OneShotURLExport.h"

#include <memory>
#include <utility>

#include "app/export/folder/BookmarkManager.h"
#include "app/export/folder/FolderTransport.h"
#include "app/export/urls/URLOpening.h"
#include "app/export/urls/URLTemplates.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Bookmark.h"
#include "platform/base/Log.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& oneShotLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

ExportResult failure(kf::Text message) { return ExportFailure{.message = std::move(message)}; }

// Compares the parsed preset, not the raw text, so an id that maps to neither of these two counts
// as a kind without file export.
bool takesLongNotesAsFiles(const ExportDestination& destination) {
  const auto preset = interchange::exportPresetFromRawValue(destination.presetId);
  return preset == interchange::ExportPreset::obsidian ||
         preset == interchange::ExportPreset::iaWriter;
}

// Every id but "iaWriter" gets the Obsidian wording. With the vault name "Work" the request reads
// "Choose your 'Work' vault folder to enable file-based export".
kf::Text grantMessage(const ExportDestination& destination) {
  if (destination.presetId == u"iaWriter") {
    return u"This note is too long for iA Writer's URL scheme. Choose your iA Writer library "
           u"folder to enable file-based export. Kestrow will remember this choice for future "
           u"long notes.";
  }
  return u"This note is too long for Obsidian's URL scheme. Choose " +
         longNoteVaultPhrase(destination) +
         u" to enable file-based export. Kestrow will remember this choice for future long "
         u"notes.";
}

// Tries the sources of a folder in order: a stored grant, then the user's choice, then failure.
// Parameters are taken by value because the coroutine may be suspended at the folder dialog long
// after its caller's arguments are gone.
kf::Task<ExportResult> writeLongNote(kf::Text title, kf::Text body, ExportDestination destination,
                                     DestinationUpdate updateDestination, FolderPicker* picker,
                                     kf::Date now, std::optional<kf::Text> notePath) {
  if (!takesLongNotesAsFiles(destination)) {
    co_return failure(destination.displayName +
                      u": note is too long for URL scheme export. Try a shorter note or use an "
                      u"API-based export.");
  }
  // The vault grant wins when both exist; the media folder grant serves only when there is no
  // vault grant.
  const auto& root =
      destination.vaultBookmark ? destination.vaultBookmark : destination.mediaFolderBookmark;
  if (root) co_return writeVaultOrLibraryFile(body, title, destination, *root, now, notePath);
  // The destination is copied here, not moved, since the failure message below still reads it when
  // nothing was granted.
  const auto granted =
      co_await grantLongNoteFolder(destination, std::move(updateDestination), picker);
  // The write must use the returned destination: the local one still has no bookmark after a
  // grant.
  if (granted && granted->vaultBookmark) {
    co_return writeVaultOrLibraryFile(body, title, *granted, *granted->vaultBookmark, now,
                                      notePath);
  }
  const kf::Text folderWord = destination.presetId == u"iaWriter" ? u"library" : u"vault";
  co_return failure(destination.displayName + u": note too long for URL scheme. Grant " +
                    folderWord + u" folder access to enable long-note export.");
}

}  // namespace

kf::Task<ExportResult> checkURLLengthOrFallBack(kf::Text title, kf::Text body,
                                                ExportDestination destination,
                                                markup::MetadataValues metadata,
                                                DestinationUpdate updateDestination,
                                                MediaDropsHandler onMediaDrops,
                                                std::optional<kf::Text> notePath) {
  // Held in the coroutine frame across the await, so the raw pointer in the ports stays valid
  // while the folder dialog is open. Returning the inner task without awaiting it here would drop
  // that hold.
  const std::shared_ptr<FolderPicker> picker = BookmarkManager::folderPicker();
  co_return co_await checkURLLengthOrFallBack(
      std::move(title), std::move(body), std::move(destination), std::move(metadata),
      std::move(updateDestination), std::move(onMediaDrops),
      URLExportPorts{.opener = nullptr, .picker = picker.get()}, kf::Date::now(),
      std::move(notePath));
}

kf::Task<ExportResult> checkURLLengthOrFallBack(
    kf::Text title, kf::Text body, ExportDestination destination, markup::MetadataValues metadata,
    DestinationUpdate updateDestination, MediaDropsHandler /*onMediaDrops*/, URLExportPorts ports,
    kf::Date now, std::optional<kf::Text> notePath) {
  if (!destination.urlSchemeTemplate) {
    oneShotLog().error("No URL scheme template for destination {}", kf::pub(destination.presetId));
    co_return failure(u"No URL scheme configured for " + destination.displayName);
  }
  const auto url = fillURLTemplate(title, body, destination, metadata, now);
  if (!url) {
    oneShotLog().error("Failed to create URL from encoded template");
    co_return failure(u"Failed to build " + destination.displayName + u" URL");
  }
  // Measures the filled URL, not the note, so the template and any escaping count too. A length of
  // exactly 30000 is still opened; 30001 goes to the file route.
  const int64_t length = kf::charCount(kf::toUtf16(*url));
  if (length <= maxExportURLLength) {
    // Without an opener in the ports, the overload that looks up the installed one is used.
    const URLOpenResult opened =
        ports.opener ? openURLWithInstalledApp(*url, ports.opener) : openURLWithInstalledApp(*url);
    // Success means the desktop accepted the URL; whether the application stored the note is not
    // known here.
    if (opened.isOpened) co_return ExportSuccess{};
    co_return ExportFailure{.message = opened.message};
  }
  oneShotLog().info("{} URL is {} chars \u2014 over threshold; trying file-write fallback",
                    kf::pub(destination.displayName), length);
  // The file is written from the original title and body; the filled URL is dropped.
  co_return co_await writeLongNote(std::move(title), std::move(body), std::move(destination),
                                   std::move(updateDestination), ports.picker, now,
                                   std::move(notePath));
}

kf::Task<std::optional<ExportDestination>> grantLongNoteFolder(
    ExportDestination destination, DestinationUpdate updateDestination) {
  const std::shared_ptr<FolderPicker> picker = BookmarkManager::folderPicker();
  co_return co_await grantLongNoteFolder(std::move(destination), std::move(updateDestination),
                                         picker.get());
}

kf::Task<std::optional<ExportDestination>> grantLongNoteFolder(ExportDestination destination,
                                                               DestinationUpdate updateDestination,
                                                               FolderPicker* picker) {
  // With no picker nobody can be asked, which ends like a cancelled dialog: nothing is returned
  // and no update is sent.
  if (picker == nullptr) co_return std::nullopt;
  const auto folder = co_await picker->pickFolder(grantMessage(destination), u"Grant Access");
  if (!folder) co_return std::nullopt;
  auto bookmark = kf::createBookmark(*folder);
  if (!bookmark) {
    oneShotLog().error("Failed to create security-scoped bookmark for chosen folder");
    co_return std::nullopt;
  }
  // Copy first, move second: the other order would store an emptied bookmark in one of the two
  // fields.
  destination.vaultBookmark = *bookmark;
  destination.mediaFolderBookmark = std::move(*bookmark);
  // Called only after both fields are set, so the stored destination matches the returned one. An
  // empty callback is allowed; the grant then lives only in the returned value.
  if (updateDestination) updateDestination(destination, ExportDestinationChange::folderGrant);
  co_return destination;
}

// A vault name of nothing but whitespace counts as no name, so the user never sees empty quotes.
kf::Text longNoteVaultPhrase(const ExportDestination& destination) {
  if (const auto vault = trimmedNonEmpty(destination.vault)) {
    return u"your '" + *vault + u"' vault folder";
  }
  return u"your Obsidian vault folder";
}

}  // namespace kestrow::exporting
