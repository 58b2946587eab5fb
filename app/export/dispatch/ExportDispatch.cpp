/*
 * Takes one note through adaptation, image handling and the transport its destination names.
 * `exportNote` drives the sequence: the dialect comes first, then images are copied or relinked in
 * the adapted text, then a Craft export starts in the background or the transport runs. Media left
 * out are reported along the way through the caller's handler and do not by themselves fail the
 * export. The transports come from a set of ports, and a missing one gives a failure result.
 */
#include "app/export/dispatch/ExportDispatch.h"

#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/export/credentials/KeychainService.h"
#include "app/export/folder/BookmarkManager.h"
#include "app/export/folder/ExportImageLinks.h"
#include "app/export/folder/FolderExportImages.h"
#include "app/export/model/DialectAdaptation.h"
#include "app/export/model/ExportDestinationService.h"
#include "app/export/urls/StepURLBuilders.h"
#include "platform/base/Bookmark.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& exportLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

// The one process-wide set, created with its defaults on first use, so exports work with the
// folder and one-shot transports even before anything is installed.
ExportDispatchPorts& installedPorts() {
  static ExportDispatchPorts ports;
  return ports;
}

// Where a folder destination's images go and how deep below that base its note lands.
struct MediaPlan {
  // Points into the destination, so a plan must not outlive it or be used after it is moved from.
  // `mediaPlan` always sets it; the optional it points to may still be empty, which means no
  // grant.
  const std::optional<kf::Data>* bookmark = nullptr;
  int64_t depth = 0;
  // Whether images are reported as dropped when no folder is granted for them.
  bool reportsWithoutGrant = false;
};

// Decides by preset, not by transport. A custom folder is its own base, hence depth 0. Obsidian
// and iA Writer prefer their media folder and fall back to the vault, and their depth comes from
// the note's folder. For other presets there is no plan, and their text passes on with its image
// links as they are.
std::optional<MediaPlan> mediaPlan(const ExportDestination& destination) {
  if (destination.presetId == u"customFolder") {
    return MediaPlan{.bookmark = &destination.folderBookmark};
  }
  if (destination.presetId == u"obsidian" || destination.presetId == u"iaWriter") {
    return MediaPlan{.bookmark = destination.mediaFolderBookmark ? &destination.mediaFolderBookmark
                                                                 : &destination.vaultBookmark,
                     .depth = exportLinkDepth(destination),
                     .reportsWithoutGrant = true};
  }
  return std::nullopt;
}

std::vector<MediaDrop> dropsOfLocalImages(kf::TextView text, MediaDrop::Reason reason) {
  std::vector<MediaDrop> drops;
  for (kf::Text& name : collectLocalImageNames(text)) {
    drops.push_back({.filename = std::move(name), .reason = reason});
  }
  return drops;
}

void reportDrops(const MediaDropsHandler& onMediaDrops, const ExportDestination& destination,
                 const std::vector<MediaDrop>& drops) {
  // Some callers pass an empty list, so a handler must accept one.
  if (onMediaDrops) onMediaDrops(destination, drops);
}

// The images copied into the granted base, or nothing with the reason it failed.
kf::Expected<FolderExportImageCopy, std::string> copyIntoGrantedFolder(kf::TextView text,
                                                                       const kf::Data& grant,
                                                                       int64_t depth) {
  const auto folder = BookmarkManager::resolveBookmark(grant);
  if (!folder) return kf::unexpected(std::string("staleBookmark"));
  if (!kf::startAccessingBookmarkedPath(*folder)) {
    return kf::unexpected(std::string("accessDenied"));
  }
  // Access ends before the result is looked at, so a failed copy gives it back as well.
  auto copied = copyLocalImagesForFolderExport(text, *folder, depth);
  kf::stopAccessingBookmarkedPath(*folder);
  if (!copied) return kf::unexpected(copied.error().message);
  return std::move(*copied);
}

// Returns the text with its image links settled. With a grant the images are copied, and only
// refused ones are reported. If that fails, each local image counts as dropped and the links are
// pointed at the external media folder, if there is one. Without a grant, links are only rewritten
// against that folder; with neither, the text comes back unchanged and nothing is reported.
kf::Text handleMedia(kf::Text text, const ExportDestination& destination, const MediaPlan& plan,
                     const MediaDropsHandler& onMediaDrops, const ExportDispatchPorts& ports) {
  const auto external = ports.externalMediaFolder ? ports.externalMediaFolder()
                                                  : std::optional<std::filesystem::path>{};
  if (*plan.bookmark) {
    auto copied = copyIntoGrantedFolder(text, **plan.bookmark, plan.depth);
    if (copied) {
      if (!copied->refused.empty()) reportDrops(onMediaDrops, destination, copied->refused);
      return std::move(copied->markdown);
    }
    // A failed copy is logged and reported but does not stop the export: the note still goes out,
    // without its images.
    exportLog().error("Media copy failed: {}", copied.error());
    const auto drops = dropsOfLocalImages(text, MediaDrop::Reason::copyFailed);
    if (!drops.empty()) reportDrops(onMediaDrops, destination, drops);
    if (external) return relativizeImagePaths(text, *external, plan.depth);
    return text;
  }
  if (!external) return text;
  if (plan.reportsWithoutGrant) {
    const auto drops = dropsOfLocalImages(text, MediaDrop::Reason::noFolderAccess);
    if (!drops.empty()) reportDrops(onMediaDrops, destination, drops);
  }
  return relativizeImagePaths(text, *external, plan.depth);
}

// The Craft credentials of the destination, both present and non-empty.
std::optional<std::pair<std::string, std::string>> craftCredentials(
    const ExportDestination& destination, KeychainService* keychain) {
  if (keychain == nullptr) return std::nullopt;
  auto endpoint = loadText(*keychain, craftEndpointAccount(destination.uuid));
  auto key = loadText(*keychain, craftKeyAccount(destination.uuid));
  // Half a pair counts as none, and so does an empty string; the caller then goes on to the
  // destination's ordinary transport.
  if (!endpoint || endpoint->empty() || !key || key->empty()) return std::nullopt;
  return std::pair{std::move(*endpoint), std::move(*key)};
}

ExportResult startCraftExport(kf::Text title, kf::Text text, const ExportDestination& destination,
                              const markup::MetadataValues& metadata,
                              std::pair<std::string, std::string> credentials,
                              const MediaDropsHandler& onMediaDrops,
                              const ExportDispatchPorts& ports) {
  if (ports.craft == nullptr) return unavailableDestination(destination);
  const bool toDailyNote = craftExportsToDailyNote(metadata, destination);
  const kf::Text block = ExportDestinationService::metadataListBlock(metadata);
  if (!block.empty()) text = block + u"\n\n" + text;
  // Asked after the metadata block is added and before the text is moved into the request, so the
  // drops are planned from exactly the text that is sent.
  reportDrops(onMediaDrops, destination, ports.craft->plannedMediaDrops(text));
  ports.craft->start({.toDailyNote = toDailyNote,
                      .endpoint = std::move(credentials.first),
                      .apiKey = std::move(credentials.second),
                      .title = std::move(title),
                      .destination = destination.uuid,
                      .text = std::move(text),
                      .displayName = destination.displayName});
  // Says only that the export has begun; its outcome is reported later by the exporter itself.
  return ExportStarted{};
}

ExportResult writeNotesClipboard(kf::TextView title, kf::TextView text,
                                 const ExportDestination& destination,
                                 const markup::MetadataValues& metadata,
                                 const MediaDropsHandler& onMediaDrops,
                                 const ExportDispatchPorts& ports) {
  const kf::Text body =
      ExportDestinationService::appendHashtags(text, metadata.tags(), HashtagMarkup::plainText);
  // Without a builder the item has no archive and no drops, so the plain body is the only flavour
  // written.
  NotesClipboardItem item = ports.notesItem ? ports.notesItem(title, body, destination.includeMedia)
                                            : NotesClipboardItem{.plainText = body};
  clipboard::PasteboardWriter* pasteboard =
      ports.pasteboard != nullptr ? ports.pasteboard : clipboard::installedPasteboardWriter();
  if (pasteboard == nullptr) {
    return ExportFailure{.message = destination.displayName + u": the clipboard is not available"};
  }
  std::vector<clipboard::PasteboardFlavour> flavours;
  if (item.archive) {
    flavours.push_back({.mimeType = std::string(notesRichTextType), .bytes = *item.archive});
  }
  flavours.push_back(
      {.mimeType = std::string(clipboard::plainTextMimeType), .bytes = kf::toUtf8(item.plainText)});
  pasteboard->write(std::move(flavours));
  // Comes after the write, so a missing clipboard yields the failure alone, with no drops
  // reported.
  reportDrops(onMediaDrops, destination, item.mediaDrops);
  return ExportSuccess{};
}

// Chooses between two URL transports: destinations with an app configuration go through the
// multi-step one, the rest through the one-shot one. `ports` is a reference into the frame of
// `exportNote`, which stays alive because it awaits this task.
kf::Task<ExportResult> routeURLScheme(kf::Text title, kf::Text text, ExportDestination destination,
                                      markup::MetadataValues metadata,
                                      DestinationUpdate updateDestination,
                                      MediaDropsHandler onMediaDrops,
                                      std::optional<kf::Text> notePath,
                                      const ExportDispatchPorts& ports) {
  const auto config = exportAppConfig(destination);
  if (!config) {
    exportLog().info("No media config — using one-shot URL scheme");
    if (!ports.oneShotURL) co_return unavailableDestination(destination);
    co_return co_await ports.oneShotURL(std::move(title), std::move(text), std::move(destination),
                                        std::move(metadata), std::move(updateDestination),
                                        std::move(onMediaDrops), std::move(notePath));
  }
  exportLog().info("Using multi-step export for {}", kf::pub(config->name));
  if (!ports.stepURL) co_return unavailableDestination(destination);
  // Copied now because the destination is moved into the call below and the failure message still
  // needs its name.
  const kf::Text name = destination.displayName;
  ExportResult sent = co_await ports.stepURL(std::move(title), std::move(text), *config,
                                             std::move(destination), std::move(metadata),
                                             std::move(updateDestination), std::move(onMediaDrops));
  // An empty message means the chain could not start; it gets a text here so the user sees which
  // destination failed. Other results pass through untouched.
  if (const auto* failed = std::get_if<ExportFailure>(&sent); failed && !failed->message) {
    co_return ExportFailure{.message = name + u": media export failed"};
  }
  co_return sent;
}

}  // namespace

void installExportDispatchPorts(ExportDispatchPorts ports) { installedPorts() = std::move(ports); }

const ExportDispatchPorts& installedExportDispatchPorts() { return installedPorts(); }

// Counts the non-empty parts, so doubled, leading and trailing slashes add nothing. "Work//Notes/"
// gives 2: "Work" counts, the gap between the slashes does not, "Notes" counts, and the empty rest
// after the last slash does not.
int64_t exportLinkDepth(const ExportDestination& destination) {
  if (!destination.folder) return 0;
  int64_t depth = 0;
  size_t start = 0;
  const kf::Text& folder = *destination.folder;
  while (start <= folder.size()) {
    const size_t end = std::min(folder.find(u'/', start), folder.size());
    if (end > start) ++depth;
    start = end + 1;
  }
  return depth;
}

// The note can only switch the daily note on. A first "daily" key that is empty or reads as
// anything but true leaves the choice to the destination, so a false value does not override an
// `appendToDailyNote` that is set.
bool craftExportsToDailyNote(const markup::MetadataValues& metadata,
                             const ExportDestination& destination) {
  const auto scope = metadata.scopedPairs.find(u"craft");
  if (scope != metadata.scopedPairs.end()) {
    for (const markup::MetadataPair& pair : scope->second) {
      if (kf::lowerPosix(pair.key) != u"daily") continue;
      if (!pair.value.empty() && parseBoolWord(pair.value) == true) return true;
      // Only the first "daily" key counts; a later one is not read even if it is true.
      break;
    }
  }
  return destination.appendToDailyNote;
}

ExportResult unavailableDestination(const ExportDestination& destination) {
  return ExportFailure{.message =
                           destination.displayName + u": this destination is not available yet"};
}

// The arguments are taken by value because the task may be suspended while a transport runs. That
// includes the ports: installing a new set meanwhile does not change this export. Their borrowed
// pointers are copied as pointers, so what they point to must outlive the task.
kf::Task<ExportResult> exportNote(kf::Text title, kf::Text markdown, kf::Text html,
                                  ExportDestination destination,
                                  std::optional<ExportSections> sections,
                                  markup::MetadataValues metadata,
                                  DestinationUpdate updateDestination,
                                  MediaDropsHandler onMediaDrops, ExportDispatchPorts ports,
                                  std::optional<kf::Text> notePath) {
  exportLog().info("Export: dest={}, transport={}, includeMedia={}", kf::pub(destination.presetId),
                   kf::pub(rawValue(destination.transport)), destination.includeMedia);
  kf::Text text;
  {
    const kf::Signpost serialize(exportLog(), "ExportSerialize");
    text = adaptForDialect(markdown, destination.dialect());
    // The plan points into `destination`, so it is used up in this block, before any transport
    // call moves the destination away. The block also keeps the signpost to adaptation and image
    // work, without the sending.
    if (const auto plan = mediaPlan(destination)) {
      text = handleMedia(std::move(text), destination, *plan, onMediaDrops, ports);
    }
  }
  if (destination.presetId == u"craftAPI") {
    // Without stored credentials this is no failure: control falls through to the switch, and the
    // destination's transport takes the note.
    if (auto credentials = craftCredentials(destination, ports.keychain)) {
      co_return startCraftExport(std::move(title), std::move(text), destination, metadata,
                                 std::move(*credentials), onMediaDrops, ports);
    }
  }
  switch (destination.transport) {
    case ExportTransport::folder:
      if (!ports.folder) co_return unavailableDestination(destination);
      co_return ports.folder(title, text, destination, notePath);
    case ExportTransport::urlScheme:
      co_return co_await routeURLScheme(std::move(title), std::move(text), std::move(destination),
                                        std::move(metadata), std::move(updateDestination),
                                        std::move(onMediaDrops), std::move(notePath), ports);
    case ExportTransport::api:
      if (!ports.api) co_return unavailableDestination(destination);
      // This transport gets the rendered sections; the adapted `text` is not passed to it.
      co_return co_await ports.api(std::move(title), std::move(destination), std::move(sections),
                                   std::move(metadata), std::move(onMediaDrops));
    case ExportTransport::clipboard:
      co_return writeNotesClipboard(title, text, destination, metadata, onMediaDrops, ports);
    case ExportTransport::shortcut: {
      if (!ports.shortcut) co_return unavailableDestination(destination);
      const std::vector<kf::Text> tags = metadata.tags();
      // The tags are added once to each form in its own markup. The HTML is the caller's,
      // untouched by the dialect and image steps above.
      kf::Text htmlBody = ExportDestinationService::appendHashtags(html, tags, HashtagMarkup::html);
      kf::Text body =
          ExportDestinationService::appendHashtags(text, tags, HashtagMarkup::plainText);
      co_return co_await ports.shortcut(std::move(title), std::move(htmlBody), std::move(body),
                                        std::move(destination), std::move(onMediaDrops));
    }
  }
  // Each case above returns, so this is reached only by a transport value the switch does not
  // handle.
  co_return unavailableDestination(destination);
}

}  // namespace kestrow::exporting
