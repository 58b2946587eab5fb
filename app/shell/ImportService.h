#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/shell/NoteFileImporting.h"
#include "app/shell/NoteFilePanels.h"
#include "platform/base/Log.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::vault {
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::shell {

// Brings one file the user picks into the vault as a new note (the Import Note command).
// Borrows the panels and the note list, which outlive it; asks `importer` on each import,
// since the automation's importer may come after it. Main thread.
class ImportService {
 public:
  ImportService(NoteFilePanels& panels, const vault::VaultStore& vaultStore,
                std::function<NoteFileImporting*()> importer);

  // Asks for a file and imports it under its name without the extension; when the vault
  // already has a note of that title (canonically equal), that note is the answer and nothing
  // is imported. The vault path of the note to open; none when the panel was cancelled. When
  // there is no importer or preparing or importing failed ("Import failed: %@" logged), the
  // error is a sentence for the user naming the file and why.
  kf::Task<kf::Expected<std::optional<kf::Text>, ImportError>> importNote();

 private:
  NoteFilePanels& panels_;
  const vault::VaultStore& vaultStore_;
  std::function<NoteFileImporting*()> importer_;
  kf::Logger logger_{"ImportService"};
};

}  // namespace kestrow::shell
