/*
 * Connects the file import to the note automation service and turns its errors into messages for
 * the user. Preparing a file uses a static function and needs no service instance, while importing
 * and opening ask `service_` for one on each call.
 */
#include "app/shell/NoteFileImporting.h"

#include <utility>

#include "app/automation/NoteAutomationService.h"

namespace kestrow::shell {

namespace {

ImportError importError(const automation::AutomationError& error) {
  return ImportError{.message = error.errorDescription()};
}

// A file that is no UTF-8 text is said so in the user's words; other failures keep the
// service's description.
ImportError preparationError(const automation::AutomationError& error) {
  // Domain and code must both match; an error without a file error goes straight to `importError`.
  if (error.fileError && error.fileError->domain == kf::FsErrorDomain::file &&
      error.fileError->code == kf::FsError::fileReadInapplicableStringEncoding) {
    return ImportError{.message = "the file is not UTF-8 text"};
  }
  return importError(error);
}

}  // namespace

kf::Expected<PreparedImport, ImportError> readPreparedImport(const std::filesystem::path& file) {
  // `map_error` touches only a failure; a prepared import passes through unchanged.
  return automation::NoteAutomationService::prepareImport(file).map_error(preparationError);
}

kf::Expected<PreparedImport, ImportError> AutomationFileImporting::prepareImport(
    const std::filesystem::path& file) {
  return readPreparedImport(file);
}

kf::Expected<kf::Text, ImportError> AutomationFileImporting::importExternalFile(
    const PreparedImport& prepared, const kf::Text& title) {
  // An empty `service_` is treated like one that returns null, since calling an empty
  // std::function would throw.
  automation::NoteAutomationService* service = service_ ? service_() : nullptr;
  if (service == nullptr) {
    return kf::unexpected(ImportError{.message = "The note automation is not available yet"});
  }
  return service->importExternalFile(prepared, title).map_error(importError);
}

void AutomationFileImporting::openInMainWindow(const kf::Text& vaultPath) {
  // Without a service the request is dropped, and the caller is not told.
  if (automation::NoteAutomationService* service = service_ ? service_() : nullptr) {
    service->openInMainWindow(vaultPath);
  }
}

}  // namespace kestrow::shell
