/*
 * Renders the fixed test markup to Markdown and HTML and passes the result to the export functions
 * for one destination. renderTestNote parses the text and builds the sections;
 * TestNoteContent::make walks them once, collecting Markdown group by group and HTML section by
 * section. sendTestNote then picks the route from the destination's preset: the task exporters for
 * a task preset, exportNote for the rest. Parsing and settings are pinned to the built-in prefixes
 * and callouts, so a user's own mapping can't change how the fixed text reads.
 */
#include "app/export/setup/TestNote.h"

#include "app/export/taskclients/TaskClientExporters.h"
#include "app/export/tasks/TaskExportDispatch.h"
#include "app/rendered/FindDirectives.h"
#include "app/rendered/SectionBuilder.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "app/rendered/exports/MarkdownLines.h"
#include "app/rendered/exports/RenderedHTML.h"
#include "app/sync/SyncEngine.h"
#include "core/interchange/ExportPreset.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::exporting {

namespace {

using interchange::ExportPreset;

// The name the sync engine knows the test note by; no file of that name exists.
constexpr kf::TextView testNotePath = u"kestrow-test-export";

const kf::Logger& exportLog() {
  static const kf::Logger log("export");
  return log;
}

// Starts from the current settings and replaces four of them; whatever else current() holds still
// applies to the test note.
rendered::ExportSettings testNoteSettings() {
  rendered::ExportSettings settings = rendered::ExportSettings::current();
  settings.prefixMapping = markup::PrefixMapping::defaultMapping();
  settings.calloutDefinitions = markup::CalloutStore::builtInDefinitions();
  settings.lockedTypes = {};
  settings.blocksDisabled = false;
  return settings;
}

struct RenderedTestNote {
  std::vector<rendered::RenderedSectionPtr> sections;
  std::vector<markup::FindDirective> directives;
};

// Both callbacks return null, so the engine parses this text with no other note source and no link
// resolver behind it. The directives come back beside the sections because make() has to put them
// into its environment.
RenderedTestNote renderTestNote(kf::TextView markup) {
  kf::assertMain();
  const markup::PrefixMapping& mapping = markup::PrefixMapping::defaultMapping();
  sync::SyncEngine engine(
      mapping, [] { return static_cast<sync::ParsedNoteSource*>(nullptr); },
      [] { return static_cast<resolution::NoteLinkResolving*>(nullptr); });
  const kf::Text path(testNotePath);
  const sync::SyncResult result =
      engine.syncSynchronous(path, markup, {}, markup::ParseFlags{}, std::nullopt);
  rendered::DisplayNodes display =
      rendered::resolveFindDirectives(result.nodes.get(), mapping, false);
  return {rendered::makeSections(display.nodes, rendered::CategoryLists::builtIn(),
                                 result.footnotePairs, markup::TableFormat::kestrow),
          std::move(display.directives)};
}

// An empty optional equals none of the three, so a preset id that doesn't parse takes the note
// route.
bool isTaskPreset(const std::optional<ExportPreset>& preset) {
  return preset == ExportPreset::todoist || preset == ExportPreset::things ||
         preset == ExportPreset::reminders;
}

}  // namespace

std::vector<rendered::RenderedSectionPtr> TestNoteContent::renderSections(kf::TextView markup) {
  return renderTestNote(markup).sections;
}

TestNoteContent TestNoteContent::make() {
  const RenderedTestNote note = renderTestNote(markupText);
  const rendered::ExportSettings settings = testNoteSettings();
  const rendered::ExportEnvironment environment(settings, {.inlineFormattingDisabled = false,
                                                           .vaultURL = std::nullopt,
                                                           .findDirectives = note.directives,
                                                           .includeMedia = true});
  std::vector<kf::Text> markdownLines;
  std::vector<kf::Text> htmlLines;
  for (const rendered::RenderedSectionPtr& section : note.sections) {
    if (!section) continue;
    if (const auto& heading = section->heading()) {
      // Keeps a blank line above the heading without doubling one. The last line is not always
      // blank: a group that gave a title but no lines leaves its "## " line at the end.
      if (!markdownLines.empty() && !markdownLines.back().empty()) markdownLines.emplace_back();
      markdownLines.push_back(u"# " + *heading);
      markdownLines.emplace_back();
    }
    for (const rendered::CategoryGroupPtr& group : section->categoryGroups()) {
      const markup::ItemType type = group->type();
      const bool quoteLike = type == markup::ItemType::highlight ||
                             type == markup::ItemType::quotation ||
                             type == markup::ItemType::callout;
      if (const auto title = rendered::headerTitle(*group, settings.calloutDefinitions)) {
        markdownLines.push_back(u"## " + *title);
      }
      std::vector<kf::Text> lines =
          rendered::markdownLines(group->chunkNodes(), *group,
                                  rendered::RenderedMarkupFlavor::plain, quoteLike, environment, 1);
      // A group without lines adds no blank line either. The others end with one, and the loop
      // after the sections strips those left at the end.
      if (lines.empty()) continue;
      markdownLines.insert(markdownLines.end(), lines.begin(), lines.end());
      markdownLines.emplace_back();
    }
    std::vector<kf::Text> lines = rendered::sectionHTMLLines(*section, environment);
    htmlLines.insert(htmlLines.end(), lines.begin(), lines.end());
  }
  while (!markdownLines.empty() && markdownLines.back().empty()) markdownLines.pop_back();

  // The task is written out from taskTitle, not read from the parsed sections, so taskTitle and
  // the "+ " line of markupText have to be changed together.
  return {.title = kf::Text(noteTitle),
          .markup = kf::Text(markupText),
          .markdown = rendered::joinedLines(markdownLines),
          .html = rendered::joinedLines(htmlLines),
          .tasks = {rendered::TaskExportItem{.title = kf::Text(taskTitle),
                                             .isCompleted = false,
                                             .sectionHeading = std::nullopt,
                                             .blockName = std::nullopt,
                                             .subTasks = {},
                                             .scopedMetadata = markup::MetadataValues{}}}};
}

// The parameters are taken by value because the coroutine can be suspended while the caller's own
// objects go away.
kf::Task<ExportResult> sendTestNote(ExportDestination destination,
                                    DestinationUpdate onDestinationUpdated,
                                    MediaDropsHandler onMediaDrops, TestNotePorts ports) {
  TestNoteContent content = TestNoteContent::make();
  const std::optional<ExportPreset> preset =
      interchange::exportPresetFromRawValue(destination.presetId);
  if (isTaskPreset(preset)) {
    // The client belongs to this coroutine's frame and is handed on by dereference; awaiting
    // exportTasks here keeps it alive until the export has finished.
    const std::unique_ptr<RemindersAPI> reminders = makeRemindersClient();
    TaskDestinationExporters& exporters =
        ports.taskExporters ? *ports.taskExporters : installedTaskDestinationExporters();
    co_return co_await exportTasks(std::move(content.tasks), std::move(destination),
                                   kf::Text(TestNoteContent::noteTitle), std::nullopt,
                                   markup::MetadataValues{}, *reminders, exporters);
  }
  // make() keeps no sections, so they are rendered again from the markup. The signpost below lives
  // until the coroutine ends, so it spans the awaited export but not the rendering.
  ExportSections sections = TestNoteContent::renderSections(content.markup);
  const kf::Signpost total(exportLog(), "ExportTotal");
  co_return co_await exportNote(
      kf::Text(TestNoteContent::noteTitle), std::move(content.markdown), std::move(content.html),
      std::move(destination), std::move(sections), markup::MetadataValues{},
      std::move(onDestinationUpdated), std::move(onMediaDrops), std::move(ports.dispatch));
}

}  // namespace kestrow::exporting
