#pragma once

#include <filesystem>
#include <optional>

#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::shell {

// The desktop's open and save dialogs the import and the save to file go through, attached to
// the window they serve. Main thread.
class NoteFilePanels {
 public:
  virtual ~NoteFilePanels() = default;
  // "Import Note": one plain-text, Markdown or note file (no folder); none when cancelled.
  virtual kf::Task<std::optional<std::filesystem::path>> chooseNoteFile() = 0;
  // "Save to File": a file to write, the name field preset to `proposedName`, Markdown then
  // plain text offered, new folders allowed; none when cancelled.
  virtual kf::Task<std::optional<std::filesystem::path>> chooseSaveFile(kf::Text proposedName) = 0;

 protected:
  NoteFilePanels() = default;
};

}  // namespace kestrow::shell
