#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/export/folder/FolderTransport.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/model/MediaDrop.h"
#include "app/export/urls/OneShotURLExport.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

// Sending one note to one configured destination: the markdown adapted to the destination's
// dialect, its local images copied beside a folder destination (or their links rewritten), then
// the destination's transport.
namespace kestrow::rendered {
class RenderedSection;
}

namespace kestrow::clipboard {
class PasteboardWriter;
}

namespace kestrow::exporting {

class KeychainService;
struct ExportAppConfig;

using ExportSections = std::vector<std::shared_ptr<rendered::RenderedSection>>;

// The pasteboard type of the Notes-native form of a note.
inline constexpr std::string_view notesRichTextType = "com.apple.notes.richtext";

// The Notes-native form of a note on its way to the clipboard.
struct NotesClipboardItem {
  // The archive offered as notesRichTextType; nothing when only the text can go.
  std::optional<std::string> archive;
  kf::Text plainText;
  std::vector<MediaDrop> mediaDrops;
};

// What a background Craft export is started with.
struct CraftAPIExportRequest {
  bool toDailyNote = false;
  std::string endpoint;
  std::string apiKey;
  kf::Text title;
  kf::Uuid destination;
  kf::Text text;
  kf::Text displayName;
};

// The Craft export that runs on after exportNote has answered and reports its own outcome.
class CraftAPIExporter {
 public:
  virtual ~CraftAPIExporter() = default;
  // The media of `text` the Craft upload will leave out.
  [[nodiscard]] virtual std::vector<MediaDrop> plannedMediaDrops(kf::TextView text) = 0;
  // Starts the export without waiting for it.
  virtual void start(CraftAPIExportRequest request) = 0;
};

// The transports and desktop services an export uses. An empty transport stands for one this
// build does not have: its destinations fail with "<name>: this destination is not available
// yet". The folder and one-shot URL transports default to the real ones.
struct ExportDispatchPorts {
  // `notePath`: the note's vault path, by which the folder tells its own earlier export from
  // another note's; none for a note without a file.
  using FolderTransport = std::function<ExportResult(kf::TextView title, kf::TextView text,
                                                     const ExportDestination& destination,
                                                     const std::optional<kf::Text>& notePath)>;
  // `notePath` as for the folder transport: a long note may go as a file.
  using OneShotTransport = std::function<kf::Task<ExportResult>(
      kf::Text title, kf::Text text, ExportDestination destination, markup::MetadataValues metadata,
      DestinationUpdate updateDestination, MediaDropsHandler onMediaDrops,
      std::optional<kf::Text> notePath)>;
  // A failure without a message stands for a chain that could not start.
  using StepTransport = std::function<kf::Task<ExportResult>(
      kf::Text title, kf::Text text, const ExportAppConfig& config, ExportDestination destination,
      markup::MetadataValues metadata, DestinationUpdate updateDestination,
      MediaDropsHandler onMediaDrops)>;
  using APITransport = std::function<kf::Task<ExportResult>(
      kf::Text title, ExportDestination destination, std::optional<ExportSections> sections,
      markup::MetadataValues metadata, MediaDropsHandler onMediaDrops)>;
  using ShortcutTransport = std::function<kf::Task<ExportResult>(
      kf::Text title, kf::Text htmlBody, kf::Text body, ExportDestination destination,
      MediaDropsHandler onMediaDrops)>;
  using NotesItemBuilder =
      std::function<NotesClipboardItem(kf::TextView title, kf::TextView body, bool includeMedia)>;

  FolderTransport folder = [](kf::TextView title, kf::TextView text,
                              const ExportDestination& destination,
                              const std::optional<kf::Text>& notePath) {
    return exportToFolder(title, text, destination, notePath);
  };
  OneShotTransport oneShotURL =
      [](kf::Text title, kf::Text text, ExportDestination destination,
         markup::MetadataValues metadata, DestinationUpdate updateDestination,
         MediaDropsHandler onMediaDrops, std::optional<kf::Text> notePath) {
        return checkURLLengthOrFallBack(std::move(title), std::move(text), std::move(destination),
                                        std::move(metadata), std::move(updateDestination),
                                        std::move(onMediaDrops), std::move(notePath));
      };
  StepTransport stepURL;
  APITransport api;
  ShortcutTransport shortcut;
  // Borrowed; nullptr: no background Craft export.
  CraftAPIExporter* craft = nullptr;
  // Without one, the Notes item is left out and the body goes as plain text.
  NotesItemBuilder notesItem;
  // Borrowed; nullptr: no stored Craft credentials.
  KeychainService* keychain = nullptr;
  // Borrowed; nullptr: the clipboard installed for copies.
  clipboard::PasteboardWriter* pasteboard = nullptr;
  // The vault's media folder when it lives outside the vault; nothing when it does not.
  std::function<std::optional<std::filesystem::path>()> externalMediaFolder;
};

// The ports the program installs at launch; exportNote without ports uses them.
void installExportDispatchPorts(ExportDispatchPorts ports);
[[nodiscard]] const ExportDispatchPorts& installedExportDispatchPorts();

// Sends one note to `destination` and answers its outcome; never throws. `markdown` is the note
// rendered for this destination, `html` is read by the Shortcut transport only, `sections` go
// to the web API transport. Media left out are reported through `onMediaDrops`, destinations
// changed on the way through `updateDestination`. A Craft API destination with its credentials
// stored answers `started` at once. `notePath` is the note's vault path (none: a note without a
// file), which folder exports and long notes sent as files record as the writer of their file.
// Main thread.
[[nodiscard]] kf::Task<ExportResult> exportNote(
    kf::Text title, kf::Text markdown, kf::Text html, ExportDestination destination,
    std::optional<ExportSections> sections, markup::MetadataValues metadata,
    DestinationUpdate updateDestination, MediaDropsHandler onMediaDrops,
    ExportDispatchPorts ports = installedExportDispatchPorts(),
    std::optional<kf::Text> notePath = std::nullopt);

// The folder below the media base the destination writes its note into, in levels: the
// non-empty parts of `folder` split at "/".
[[nodiscard]] int64_t exportLinkDepth(const ExportDestination& destination);

// Whether a Craft export goes to the daily note: the first "daily" key (any case) of the
// note's "craft" scope when it reads as true, else the destination's `appendToDailyNote`.
[[nodiscard]] bool craftExportsToDailyNote(const markup::MetadataValues& metadata,
                                           const ExportDestination& destination);

// "<name>: this destination is not available yet".
[[nodiscard]] ExportResult unavailableDestination(const ExportDestination& destination);

}  // namespace kestrow::exporting
