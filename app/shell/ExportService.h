#pragma once

#include <filesystem>
#include <optional>

#include "app/shell/NoteFilePanels.h"
#include "platform/base/Log.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::shell {

// Saves one note's text to a file the user picks ("Save to File"). Borrows the panels, which
// outlive it. Main thread.
class ExportService {
 public:
  explicit ExportService(NoteFilePanels& panels) : panels_(panels) {}

  // Proposes `name` + ".md" and writes `text` to the chosen file as UTF-8, atomically (a
  // failed write leaves what was there). The written file; none when cancelled or when the
  // write failed ("Save to file failed: %@" logged).
  kf::Task<std::optional<std::filesystem::path>> saveToFile(kf::Text text, kf::Text name);

 private:
  NoteFilePanels& panels_;
  kf::Logger logger_{"ExportService"};
};

}  // namespace kestrow::shell
