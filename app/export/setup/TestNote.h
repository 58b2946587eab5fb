#pragma once

#include <vector>

#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/urls/OneShotURLExport.h"
#include "app/rendered/RenderedSection.h"
#include "app/rendered/exports/TaskExport.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

class TaskDestinationExporters;

// The fixed note a destination card sends to show that the destination is set up.
struct TestNoteContent {
  kf::Text title;
  // Two paragraphs and a task, in the built-in prefixes.
  kf::Text markup;
  kf::Text markdown;
  kf::Text html;
  // The one open task of the note.
  std::vector<rendered::TaskExportItem> tasks;

  static constexpr kf::TextView noteTitle = u"Kestrow Test Export";
  static constexpr kf::TextView taskTitle = u"Try a real export with Ctrl+E";
  static constexpr kf::TextView markupText =
      u"Kestrow sent this note as a test.\nYou can delete it.\n+ Try a real export with Ctrl+E";

  // The rendered sections of a markup text parsed with the built-in prefixes (never the
  // user's). Main thread.
  [[nodiscard]] static std::vector<rendered::RenderedSectionPtr> renderSections(
      kf::TextView markup);
  // The whole note: its Markdown and HTML rendered with the built-in callouts and no vault.
  // Main thread.
  [[nodiscard]] static TestNoteContent make();
};

// Where a test note goes: the program's installed exporters unless a test gives its own.
struct TestNotePorts {
  ExportDispatchPorts dispatch = installedExportDispatchPorts();
  // Borrowed; nullptr: the installed task exporters.
  TaskDestinationExporters* taskExporters = nullptr;
};

// Sends the test note to one destination: its task alone to a task destination, the whole note
// to any other. The export's own result comes back unchanged. Main thread.
[[nodiscard]] kf::Task<ExportResult> sendTestNote(ExportDestination destination,
                                                  DestinationUpdate onDestinationUpdated,
                                                  MediaDropsHandler onMediaDrops,
                                                  TestNotePorts ports = {});

}  // namespace kestrow::exporting
