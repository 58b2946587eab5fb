#pragma once

#include "app/window/MainWindowActions.h"

namespace kestrow::exporting {

class KeychainService;

// The export command of a window over the stored export destinations: the note goes to the
// destinations through one export run; without destinations it goes to the clipboard. Main
// thread.
class DestinationNoteExporter : public window::NoteExporting {
 public:
  [[nodiscard]] std::vector<window::ExportDestination> destinations() const override;
  kf::Task<void> exportToDestinations(window::ExportedNote note,
                                      std::vector<window::ExportDestination> chosen) override;
  void copyNoteToClipboard(const window::ExportedNote& note) override;
};

}  // namespace kestrow::exporting
