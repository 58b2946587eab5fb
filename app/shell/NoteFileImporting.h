#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/automation/AutomationTypes.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::automation {
class NoteAutomationService;
}  // namespace kestrow::automation

namespace kestrow::shell {

// An outside file made ready to become a note: the text the import writes and, when the
// import should keep one, the creation date the new note gets.
using PreparedImport = automation::PreparedImport;

// Why a file could not be prepared or imported, in a sentence for the user.
struct ImportError {
  std::string message;
  bool operator==(const ImportError&) const = default;
};

// The note automation's file import as the preview window and the Import Note command use it.
// The program installs the automation service's once it exists; until then there is none and
// both say so (the preview's import alert, the command disabled). Main thread.
class NoteFileImporting {
 public:
  virtual ~NoteFileImporting() = default;
  // The file's text as an import would write it.
  [[nodiscard]] virtual kf::Expected<PreparedImport, ImportError> prepareImport(
      const std::filesystem::path& file) = 0;
  // Writes a new note of the vault from `prepared` under `title` (cleaned and made unique by
  // the service); the new note's vault path.
  [[nodiscard]] virtual kf::Expected<kf::Text, ImportError> importExternalFile(
      const PreparedImport& prepared, const kf::Text& title) = 0;
  // Shows the note in a main window, opening one when none is open.
  virtual void openInMainWindow(const kf::Text& vaultPath) = 0;

 protected:
  NoteFileImporting() = default;
};

// The import of the note automation service `service` gives (asked on every call, so that it
// follows the service container); while it gives none, every import fails with the service's
// absence.
class AutomationFileImporting final : public NoteFileImporting {
 public:
  explicit AutomationFileImporting(std::function<automation::NoteAutomationService*()> service)
      : service_(std::move(service)) {}

  [[nodiscard]] kf::Expected<PreparedImport, ImportError> prepareImport(
      const std::filesystem::path& file) override;
  [[nodiscard]] kf::Expected<kf::Text, ImportError> importExternalFile(
      const PreparedImport& prepared, const kf::Text& title) override;
  void openInMainWindow(const kf::Text& vaultPath) override;

 private:
  std::function<automation::NoteAutomationService*()> service_;
};

// Reads `file` as an import prepares it: the whole file as UTF-8, converted from Markdown into
// note markup with the default prefixes (never the user's) when its extension is Markdown's;
// no creation date kept. A missing, unreadable or non-UTF-8 file is an error naming the file.
[[nodiscard]] kf::Expected<PreparedImport, ImportError> readPreparedImport(
    const std::filesystem::path& file);

}  // namespace kestrow::shell
