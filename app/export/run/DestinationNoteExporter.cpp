/*
 * Turns a window's export command into one export run. The chosen entries are matched by uuid text
 * against the stored destinations, and the note goes to the clipboard when nothing matches.
 * Otherwise the note and a set of ports are handed to exportToAllDestinations, which calls back
 * through them to render, send the note or its tasks, read the Ulysses token, snapshot the
 * clipboard and ask for folder access. The ports capture what they need by value, so they do not
 * depend on the note parameter while the run is suspended.
 */
#include "app/export/run/DestinationNoteExporter.h"

#include <utility>

#include "app/export/credentials/KeychainService.h"
#include "app/export/dispatch/ActionService.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/folder/BookmarkManager.h"
#include "app/export/folder/ExportImageLinks.h"
#include "app/export/model/ExportDestinationStore.h"
#include "app/export/run/ExportRun.h"
#include "app/export/taskclients/TaskClientExporters.h"
#include "app/export/tasks/TaskExportDispatch.h"
#include "app/rendered/exports/TaskExport.h"

namespace kestrow::exporting {

namespace {

// Reduces a folder choice to the bookmark the preflight stores as the grant. An empty result means
// no folder was chosen, which askForFolderAccess turns into a cancel.
kf::Task<std::optional<kf::Data>> chooseFolderGrant(kf::Text message, kf::Text prompt) {
  auto choosing = BookmarkManager::chooseFolder(std::move(message), std::move(prompt));
  auto chosen = co_await std::move(choosing);
  if (!chosen) co_return std::nullopt;
  co_return chosen->bookmark;
}

// Sends the tasks through a reminders client made for this destination alone.
kf::Task<ExportResult> sendTasks(std::vector<TaskExportItem> items, ExportDestination destination,
                                 kf::Text title, std::optional<kf::Text> linkName,
                                 markup::MetadataValues metadata) {
  // The client is owned by this coroutine's frame and exportTasks gets it by reference, so it has
  // to stay here until the await below has finished.
  const auto reminders = makeRemindersClient();
  auto sending =
      exportTasks(std::move(items), std::move(destination), std::move(title), std::move(linkName),
                  std::move(metadata), *reminders, installedTaskDestinationExporters());
  co_return co_await std::move(sending);
}

// The failure of a task destination whose note is neither parsed nor rendered: its tasks
// cannot be read, and sending nothing must not pass for a success.
kf::Task<ExportResult> unreadableTasks(ExportDestination destination) {
  co_return ExportFailure{.message = destination.displayName +
                                     u": The note's tasks could not be read. Open the note and "
                                     u"export again."};
}

}  // namespace

// Reads the store anew on each call. The id handed to the window is the uuid as text, the same
// form exportToDestinations compares when the choice comes back.
std::vector<window::ExportDestination> DestinationNoteExporter::destinations() const {
  std::vector<window::ExportDestination> listed;
  for (const auto& destination : ExportDestinationStore::load().destinations()) {
    listed.push_back({.presetId = destination.presetId,
                      .displayName = destination.displayName,
                      .id = destination.uuid.text()});
  }
  return listed;
}

kf::Task<void> DestinationNoteExporter::exportToDestinations(
    window::ExportedNote note, std::vector<window::ExportDestination> chosen) {
  // The stored settings are used for sending; the window's entries contribute just their ids. The
  // result follows the order of the choice, and an id that is no longer stored drops out without
  // an error.
  const auto stored = ExportDestinationStore::load().destinations();
  std::vector<ExportDestination> destinations;
  for (const auto& wanted : chosen) {
    for (const auto& destination : stored) {
      if (destination.uuid.text() == wanted.id) destinations.push_back(destination);
    }
  }
  // Reached with an empty choice and also when none of the chosen ids is stored any more. The run
  // is not started, so the last run's errors and summary are left as they were.
  if (destinations.empty()) {
    copyNoteToClipboard(note);
    co_return;
  }
  ExportRunNote runNote{
      .title = note.title, .vaultPath = note.vaultPath, .userMetadata = note.metadata};
  // These names decide whether the run has to ask for folder access; with none, the preflight is
  // passed over. They come from the window's markdown, not from a destination's own rendering.
  for (auto& name : collectLocalImageNames(kf::toUtf16(note.markdown))) {
    runNote.referencedMediaNames.insert(std::move(name));
  }
  // Each destination gets the note rendered for it; a note no longer live goes as the window
  // last rendered it.
  runNote.render = [renderer = note.render, markdown = kf::toUtf16(note.markdown),
                    html = kf::toUtf16(note.html)](const ExportDestination& destination,
                                                   const markup::MetadataValues& scoped) {
    // The fallback applies both without a renderer and when the renderer answers nothing. It
    // carries no sections, which the tasks port below depends on, and it ignores the scoped
    // metadata because the text is already rendered.
    if (renderer) {
      if (auto rendering = renderer(destinationRenderRequest(destination, scoped))) {
        return DestinationRendering{.markdown = std::move(rendering->markdown),
                                    .html = std::move(rendering->html),
                                    .sections = std::move(rendering->sections)};
      }
    }
    return DestinationRendering{.markdown = markdown, .html = html};
  };
  ExportRunPorts ports;
  // Adapts the run's argument order to exportNote, which takes the destination before the
  // sections. The dispatch ports are looked up at each send, while the note's path is fixed here.
  ports.note = [notePath = note.vaultPath](
                   kf::Text title, kf::Text markdown, kf::Text html,
                   std::optional<ExportSections> sections, ExportDestination destination,
                   markup::MetadataValues metadata, DestinationUpdate updateDestination,
                   MediaDropsHandler onMediaDrops) {
    return exportNote(std::move(title), std::move(markdown), std::move(html),
                      std::move(destination), std::move(sections), std::move(metadata),
                      std::move(updateDestination), std::move(onMediaDrops),
                      installedExportDispatchPorts(), notePath);
  };
  ports.snapshotClipboard = installedClipboardSnapshot();
  ports.updateDestination = [](const ExportDestination& destination,
                               ExportDestinationChange change) {
    ExportDestinationStore::updateDestination(destination, change);
  };
  // An empty answer covers both a missing keychain and a missing token. scopedExportMetadata then
  // leaves the tags in the rendered metadata.
  ports.ulyssesToken = [](const ExportDestination& destination) -> std::optional<kf::Text> {
    auto* keychain = installedExportDispatchPorts().keychain;
    if (keychain == nullptr) return std::nullopt;
    auto token = loadText(*keychain, ulyssesTokenAccount(destination.uuid));
    if (!token) return std::nullopt;
    return kf::toUtf16(*token);
  };
  // Has three outcomes: an empty optional when there are no tasks to send, so the run passes over
  // the destination; a task ending in a failure when the tasks cannot be read; or the actual
  // sending. Keep the first two apart, since the first leaves no error for the user.
  ports.tasks = [document = note.document](
                    const ExportRunNote& run,
                    const ExportDestination& destination) -> std::optional<kf::Task<ExportResult>> {
    std::vector<TaskExportItem> items;
    if (document) {
      items = rendered::exportVisibleNodes(*document, destination.includeCompletedTasks,
                                           footnotePolicyOf(destination));
    } else {
      // Before the first parse the tasks are read from the rendered sections.
      auto rendering =
          run.render ? run.render(destination, run.userMetadata) : DestinationRendering{};
      // Missing sections mean unknown tasks, not zero tasks. Treating them as an empty list would
      // reach the check below and skip the destination silently.
      if (!rendering.sections) return unreadableTasks(destination);
      items = rendered::sectionTaskItems(*rendering.sections, destination.includeCompletedTasks);
    }
    if (items.empty()) return std::nullopt;
    return sendTasks(std::move(items), destination, run.title, run.vaultPath, run.userMetadata);
  };
  // The closure shares ownership of the presenter because askForFolderAccess takes it by reference
  // across its awaits. Without a presenter the port stays empty and the run answers a cancel for
  // each destination that needs a grant.
  if (auto presenter = installedAlertPresenter()) {
    ports.askFolderAccess = [presenter](const ExportDestination& destination,
                                        const std::set<kf::Text>& names) {
      return ExportMediaPreflight::askForFolderAccess(destination, names, *presenter,
                                                      chooseFolderGrant);
    };
  }
  co_await exportToAllDestinations(std::move(runNote), std::move(destinations), std::move(ports));
}

void DestinationNoteExporter::copyNoteToClipboard(const window::ExportedNote& note) {
  ActionService::copyNoteToClipboard(kf::toUtf16(note.markdown), kf::toUtf16(note.html),
                                     note.title);
}

}  // namespace kestrow::exporting
