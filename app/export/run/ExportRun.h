#pragma once

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/run/ExportMediaPreflight.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "core/interchange/ExportPreset.h"
#include "core/interchange/FootnoteLoweringPolicy.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

// One export run: the open note sent to each of its destinations in turn, and what the run
// leaves for the user (the errors per destination and the run summary).
namespace kestrow::exporting {

// The note as rendered for one destination.
struct DestinationRendering {
  kf::Text markdown;
  kf::Text html;
  // The sections the web API transport converts; none when the note was not rendered anew.
  std::optional<ExportSections> sections;
};

// The note an export run sends.
struct ExportRunNote {
  kf::Text title;
  std::optional<kf::Text> vaultPath;
  // The bare file names of the media the note references.
  std::set<kf::Text> referencedMediaNames;
  markup::MetadataValues userMetadata = markup::MetadataValues::empty();
  // Renders the note for a destination with the metadata given; without one, empty texts.
  std::function<DestinationRendering(const ExportDestination& destination,
                                     const markup::MetadataValues& scopedMetadata)>
      render;
};

// What a run sends through. Empty members stand for parts this build leaves out: without
// `tasks` a task destination is passed over as one whose note holds no tasks; without a
// snapshot the clipboard is left as the Shortcuts leave it.
struct ExportRunPorts {
  using NoteSender = std::function<kf::Task<ExportResult>(
      kf::Text title, kf::Text markdown, kf::Text html, std::optional<ExportSections> sections,
      ExportDestination destination, markup::MetadataValues metadata,
      DestinationUpdate updateDestination, MediaDropsHandler onMediaDrops)>;
  // Nothing when the note holds no task the destination takes.
  using TaskSender = std::function<std::optional<kf::Task<ExportResult>>(
      const ExportRunNote& note, const ExportDestination& destination)>;
  // Takes the clipboard's contents and answers a restore of them; nothing when it was empty
  // (or could not be read).
  using ClipboardSnapshot = std::function<kf::Task<std::optional<std::function<void()>>>()>;

  NoteSender note;
  TaskSender tasks;
  ClipboardSnapshot snapshotClipboard;
  DestinationUpdate updateDestination;
  // Asks for the folder grant of a destination that copies media; without one such a
  // destination is skipped as if the user cancelled.
  ExportMediaPreflight::Asker askFolderAccess;
  // Answers the Ulysses token stored for a destination (nothing without one).
  std::function<std::optional<kf::Text>(const ExportDestination&)> ulyssesToken;
};

// The clipboard snapshot the program installs at launch (the display's clipboard); empty until
// then.
void installClipboardSnapshot(ExportRunPorts::ClipboardSnapshot snapshot);
[[nodiscard]] const ExportRunPorts::ClipboardSnapshot& installedClipboardSnapshot();

// How footnotes leave for a destination of the preset: GFM references for the Markdown apps
// and folders, superscripts with a notes section for Craft, Notion and the notes application,
// stripped for the task applications (a task title has no place for a note).
[[nodiscard]] interchange::FootnoteLoweringPolicy footnotePolicyOf(
    interchange::ExportPreset preset);
// The policy of the destination's preset; footnotes pass through when the id names no preset.
[[nodiscard]] interchange::FootnoteLoweringPolicy footnotePolicyOf(
    const ExportDestination& destination);

// How a note destination's rendering is asked for: its preset's dialect, its media switch and
// daily-note flag, `scopedMetadata` with the front matter options of its preset's
// capabilities, and the footnote policy of its preset. A preset id that names no preset gets
// the generic dialect, no front matter options and footnotes passed through.
[[nodiscard]] rendered::RenderedMarkdownRequest destinationRenderRequest(
    const ExportDestination& destination, markup::MetadataValues scopedMetadata);

// The send order of a run's groups.
enum class ExportRunGroup { folderAndAPI, urlScheme, tasks, shortcut, clipboard };

// Whether the preset sends the note's tasks rather than the note: Todoist, Things, Reminders.
[[nodiscard]] bool isTaskDestination(const ExportDestination& destination);
[[nodiscard]] ExportRunGroup exportRunGroup(const ExportDestination& destination);
// The destinations in send order, each group in stored order.
[[nodiscard]] std::vector<ExportDestination> exportSendOrder(
    std::vector<ExportDestination> destinations);

// The error a result leaves for its destination: a failure's message, "<sent> of <all> tasks
// exported. <first error>" for a partial result; nothing otherwise.
[[nodiscard]] std::optional<kf::Text> exportResultErrorText(const ExportResult& result);

// The metadata a destination's rendering carries: none when it emits none; else the note's
// metadata with the pairs scoped to its preset, less "tags" for a Ulysses destination that
// holds a token.
[[nodiscard]] markup::MetadataValues scopedExportMetadata(
    const ExportDestination& destination, const markup::MetadataValues& metadata,
    const std::optional<kf::Text>& ulyssesToken);

// Sends the note to every destination (none stops the run), then publishes the errors
// (merged into those a background export set meanwhile) and the run summary to the shared
// feedback. True when every destination went through. Main thread.
[[nodiscard]] kf::Task<bool> exportToAllDestinations(ExportRunNote note,
                                                     std::vector<ExportDestination> destinations,
                                                     ExportRunPorts ports);

}  // namespace kestrow::exporting
