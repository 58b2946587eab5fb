/*
 * Runs one export over several destinations and publishes its errors and summary through
 * ActionFeedback. It first resets the feedback and settles folder access, then sorts the remaining
 * destinations into groups and sends them one after another, awaiting each. A note destination is
 * rendered with its scoped metadata and goes through the note port; a task destination goes
 * through the tasks port. Results, summaries and media drops gather in a shared RunState, and the
 * clipboard is saved before the first shortcut and restored after the last. The other functions
 * map a preset or destination to its footnote policy, render request and group.
 */
#include "app/export/run/ExportRun.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/dispatch/ExportRunSummary.h"
#include "core/interchange/ExportPreset.h"
#include "core/interchange/ExportPresetCapabilities.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {

namespace {

const kf::Logger& runLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

ExportRunPorts::ClipboardSnapshot& clipboardSnapshotSlot() {
  static ExportRunPorts::ClipboardSnapshot snapshot;
  return snapshot;
}

// Derives the front matter options from the preset's static capabilities. The frontmatter field
// becomes 1 for the obsidian dialect and 2 for another YAML dialect; without a YAML dialect it
// keeps its default.
rendered::FrontMatterOptions frontMatterOptionsOf(interchange::ExportPreset preset) {
  const interchange::StaticCapabilities capabilities = interchange::staticCapabilities(preset);
  rendered::FrontMatterOptions options{.inlineTagSyntax = capabilities.inlineTagSyntax,
                                       .tagSpaceHandling = capabilities.tagSpaceHandling,
                                       .emitArbitraryPairs = capabilities.emitArbitraryPairs};
  if (const auto dialect = capabilities.frontmatter.yamlDialect()) {
    options.frontmatter = *dialect == markup::MetadataFrontmatterEncoder::Dialect::obsidian ? 1 : 2;
  }
  return options;
}

}  // namespace

interchange::FootnoteLoweringPolicy footnotePolicyOf(interchange::ExportPreset preset) {
  using interchange::ExportPreset;
  using interchange::FootnoteLoweringPolicy;
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new preset here. Until it gets a case, such a preset falls through to passthrough.
  switch (preset) {
    case ExportPreset::obsidian:
    case ExportPreset::iaWriter:
    case ExportPreset::bear:
    case ExportPreset::ulysses:
    case ExportPreset::customFolder:
      return FootnoteLoweringPolicy::gfmReference();
    case ExportPreset::craft:
    case ExportPreset::craftAPI:
    case ExportPreset::appleNotes:
    case ExportPreset::appleNotesShortcut:
    case ExportPreset::notion:
      return FootnoteLoweringPolicy::superscriptWithNotesSectionDefault();
    case ExportPreset::todoist:
    case ExportPreset::things:
    case ExportPreset::reminders:
      return FootnoteLoweringPolicy::strip();
  }
  return FootnoteLoweringPolicy::passthrough();
}

// A preset id that matches no known preset gets passthrough instead of an error.
interchange::FootnoteLoweringPolicy footnotePolicyOf(const ExportDestination& destination) {
  const auto preset = interchange::exportPresetFromRawValue(destination.presetId);
  return preset ? footnotePolicyOf(*preset) : interchange::FootnoteLoweringPolicy::passthrough();
}

void installClipboardSnapshot(ExportRunPorts::ClipboardSnapshot snapshot) {
  clipboardSnapshotSlot() = std::move(snapshot);
}

const ExportRunPorts::ClipboardSnapshot& installedClipboardSnapshot() {
  return clipboardSnapshotSlot();
}

// An unknown preset id still gives a usable request: the front matter options keep their defaults
// and the footnotes pass through. The metadata must already be scoped, since nothing is filtered
// here.
rendered::RenderedMarkdownRequest destinationRenderRequest(const ExportDestination& destination,
                                                           markup::MetadataValues scopedMetadata) {
  rendered::RenderedMarkdownRequest request{.flavor = destination.dialect(),
                                            .includeMedia = destination.includeMedia,
                                            .metadata = std::move(scopedMetadata),
                                            .appendToDailyNote = destination.appendToDailyNote};
  if (const auto preset = interchange::exportPresetFromRawValue(destination.presetId)) {
    request.frontMatter = frontMatterOptionsOf(*preset);
  }
  request.footnotePolicy = footnotePolicyOf(destination);
  return request;
}

bool isTaskDestination(const ExportDestination& destination) {
  return destination.presetId == u"todoist" || destination.presetId == u"things" ||
         destination.presetId == u"reminders";
}

// The task check has to come first. A task destination also has a transport, and judging by that
// would put it in a note group and send it through the note port.
ExportRunGroup exportRunGroup(const ExportDestination& destination) {
  if (isTaskDestination(destination)) return ExportRunGroup::tasks;
  switch (destination.transport) {
    case ExportTransport::folder:
    case ExportTransport::api:
      return ExportRunGroup::folderAndAPI;
    case ExportTransport::urlScheme:
      return ExportRunGroup::urlScheme;
    case ExportTransport::shortcut:
      return ExportRunGroup::shortcut;
    case ExportTransport::clipboard:
      return ExportRunGroup::clipboard;
  }
  return ExportRunGroup::clipboard;
}

// The order of the ExportRunGroup enumerators is the sending order, so moving one changes the run.
// The sort is stable: two folder destinations chosen as A, B are still sent as A, B. It also puts
// the shortcuts next to each other, which the clipboard restore in the run relies on.
std::vector<ExportDestination> exportSendOrder(std::vector<ExportDestination> destinations) {
  std::stable_sort(destinations.begin(), destinations.end(),
                   [](const ExportDestination& a, const ExportDestination& b) {
                     return exportRunGroup(a) < exportRunGroup(b);
                   });
  return destinations;
}

// An empty result means there is no error text. For a partial result with 3 succeeded and 2
// failed, the text is "3 of 5 tasks exported. " followed by the first error.
std::optional<kf::Text> exportResultErrorText(const ExportResult& result) {
  if (const auto* failure = std::get_if<ExportFailure>(&result)) return failure->message;
  if (const auto* partial = std::get_if<ExportPartial>(&result)) {
    return kf::toUtf16(std::to_string(partial->succeeded) + " of " +
                       std::to_string(partial->succeeded + partial->failed) + " tasks exported. ") +
           partial->firstError;
  }
  return std::nullopt;
}

// Gives the metadata meant for the rendered text. With metadata turned off it is empty, whatever
// the scope. A non-empty Ulysses token removes the tags from this copy; the transport still gets
// them, because the run passes it the user's metadata unscoped.
markup::MetadataValues scopedExportMetadata(const ExportDestination& destination,
                                            const markup::MetadataValues& metadata,
                                            const std::optional<kf::Text>& ulyssesToken) {
  if (!destination.emitMetadata) return markup::MetadataValues::empty();
  auto scoped = metadata.resolvedForScope(destination.presetId);
  if (destination.presetId == u"ulysses" && ulyssesToken && !ulyssesToken->empty()) {
    scoped = scoped.removingKey(u"tags");
  }
  return scoped;
}

namespace {

// Held by a shared pointer in the run's coroutine, while the media drop handler has just a weak
// one. When the run ends the state goes with it, and a late report finds nothing to write to.
struct RunState {
  ExportErrors errors;
  std::vector<DestinationMetadataSummary> summaries;
  MediaDropCollector collector;
  bool allSucceeded = true;

  // An export that has merely started counts as no failure here; its final result is not known to
  // this run. Other results clear allSucceeded even if they yield no text.
  void handle(const ExportDestination& destination, const ExportResult& result) {
    if (std::holds_alternative<ExportSuccess>(result) ||
        std::holds_alternative<ExportStarted>(result)) {
      return;
    }
    allSucceeded = false;
    if (auto text = exportResultErrorText(result)) errors[destination.uuid] = std::move(*text);
  }
};

}  // namespace

kf::Task<bool> exportToAllDestinations(ExportRunNote note,
                                       std::vector<ExportDestination> destinations,
                                       ExportRunPorts ports) {
  auto& feedback = ActionFeedback::shared();
  // Clears the previous run's feedback before the first await, so old errors are not on show while
  // the user answers the folder questions.
  feedback.setExportErrors({});
  feedback.setLastExportSummary(ExportRunSummary::empty());

  auto state = std::make_shared<RunState>();
  if (ExportMediaPreflight::isNeeded(destinations, note.referencedMediaNames)) {
    ExportMediaPreflight::Asker ask = ports.askFolderAccess;
    // A default decision is a cancel, so without an asker the destinations that need a grant are
    // skipped with their message and the others are still sent.
    if (!ask) {
      ask = [](const ExportDestination&, const std::set<kf::Text>&) -> kf::Task<PreflightDecision> {
        co_return PreflightDecision{};
      };
    }
    auto preflight = ExportMediaPreflight::run(std::move(destinations), note.referencedMediaNames,
                                               std::move(ask), ports.updateDestination);
    auto outcome = co_await std::move(preflight);
    // A skipped destination makes the run's answer false, although the rest of the run goes ahead.
    for (auto& [uuid, message] : outcome.skipped) {
      state->errors[uuid] = std::move(message);
      state->allSucceeded = false;
    }
    // The list was moved into the preflight, so it must be replaced by the outcome before sorting.
    // The outcome also carries the new bookmarks and the switched-off media.
    destinations = std::move(outcome.destinations);
  }
  const auto ordered = exportSendOrder(std::move(destinations));
  std::optional<std::function<void()>> restoreClipboard;
  bool snapshotTaken = false;
  // A background export may report its drops after the run has ended: they are not this run's.
  const MediaDropsHandler onMediaDrops = [weak = std::weak_ptr<RunState>(state)](
                                             const ExportDestination& target,
                                             const std::vector<MediaDrop>& drops) {
    if (auto run = weak.lock()) run->collector.record(target, drops);
  };

  for (size_t index = 0; index < ordered.size(); ++index) {
    const auto& destination = ordered[index];
    const auto group = exportRunGroup(destination);
    // Taken once, directly before the first shortcut, so that a run without shortcuts does not
    // touch the clipboard. The flag is set even when no snapshot port exists.
    if (group == ExportRunGroup::shortcut && !snapshotTaken) {
      snapshotTaken = true;
      if (ports.snapshotClipboard) {
        auto snapshot = ports.snapshotClipboard();
        restoreClipboard = co_await std::move(snapshot);
      }
    }
    if (group == ExportRunGroup::tasks) {
      // Both checks come before the summary is added. A destination without a tasks port or
      // without tasks to send therefore leaves neither a summary nor an error, and does not affect
      // the run's answer.
      if (!ports.tasks) continue;
      auto sending = ports.tasks(note, destination);
      if (!sending) continue;
      state->summaries.push_back(DestinationMetadataSummary::compute(note.userMetadata, destination,
                                                                     destination.emitMetadata));
      auto taskSending = std::move(*sending);
      const ExportResult result = co_await std::move(taskSending);
      state->handle(destination, result);
    } else {
      state->summaries.push_back(DestinationMetadataSummary::compute(note.userMetadata, destination,
                                                                     destination.emitMetadata));
      const auto token = (destination.presetId == u"ulysses" && ports.ulyssesToken)
                             ? ports.ulyssesToken(destination)
                             : std::nullopt;
      // Two sets of metadata go out from here: the scoped one shapes the rendered text, while the
      // transport gets the user's full set, or an empty one when the destination emits no
      // metadata. Swapping them would lose the tags for a Ulysses destination with a token.
      const auto scoped = scopedExportMetadata(destination, note.userMetadata, token);
      auto rendering = note.render ? note.render(destination, scoped) : DestinationRendering{};
      auto transportMetadata =
          destination.emitMetadata ? note.userMetadata : markup::MetadataValues::empty();
      // This result stands when there is no note port, so the destination is still passed to
      // handle instead of being dropped.
      ExportResult result = unavailableDestination(destination);
      // One interval per note destination sent.
      const kf::Signpost total(runLog(), "ExportTotal");
      if (ports.note) {
        auto sending =
            ports.note(note.title, std::move(rendering.markdown), std::move(rendering.html),
                       std::move(rendering.sections), destination, std::move(transportMetadata),
                       ports.updateDestination, onMediaDrops);
        result = co_await std::move(sending);
      }
      state->handle(destination, result);
    }
    // Looks one place ahead for the end of the shortcut group. If the groups run folder, shortcut,
    // shortcut, clipboard, this is false at index 1 and true at index 2. Restoring there, and not
    // after the loop, keeps the old contents from overwriting what a later destination puts on the
    // clipboard.
    const bool lastShortcut =
        group == ExportRunGroup::shortcut &&
        (index + 1 == ordered.size() || exportRunGroup(ordered[index + 1]) != group);
    if (lastShortcut && restoreClipboard) (*restoreClipboard)();
  }

  // The drops are matched to the summaries after all sends, since a summary is made before its
  // destination is sent. A destination without reported drops gets an empty list.
  const auto& drops = state->collector.byDestination();
  for (auto& summary : state->summaries) {
    const auto found = drops.find(summary.destinationUUID);
    summary.mediaDropped = found == drops.end() ? std::vector<MediaDrop>() : found->second;
  }
  // For a destination in both maps, this run's text replaces the one already shown. After full
  // success the errors are not written, so an entry reported by a background export is kept in
  // that case too.
  if (!state->allSucceeded) {
    // A background export may have reported since the reset: its entry stays.
    auto merged = feedback.exportErrors();
    for (auto& [uuid, text] : state->errors) merged[uuid] = std::move(text);
    feedback.setExportErrors(std::move(merged));
  }
  // Published on success and failure alike, with the summaries in sending order. Skipped
  // destinations have no summary here; they appear among the errors.
  feedback.setLastExportSummary(ExportRunSummary{.destinations = std::move(state->summaries)});
  co_return state->allSucceeded;
}

}  // namespace kestrow::exporting
