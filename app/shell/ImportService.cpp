/*
 * Turns a picked file into the vault path of a note. importNote goes from the panel to the title
 * lookup, then to the importer, and each later step runs only if the earlier ones left something
 * to import. Failures come back as a localized sentence, while the log gets the bare reason.
 */
#include "app/shell/ImportService.h"

#include <utility>

#include "app/vault/VaultStore.h"
#include "platform/base/L10n.h"

namespace kestrow::shell {

ImportService::ImportService(NoteFilePanels& panels, const vault::VaultStore& vaultStore,
                             std::function<NoteFileImporting*()> importer)
    : panels_(panels), vaultStore_(vaultStore), importer_(std::move(importer)) {}

namespace {

ImportError failedImport(const std::filesystem::path& file, const std::string& reason) {
  return ImportError{
      .message = kf::toUtf8(kf::trf("“%@” could not be imported: %@",
                                    "Notice when Import Note failed; arguments: the file's name "
                                    "and the reason",
                                    kf::toUtf16(file.filename().string()), kf::toUtf16(reason)))};
}

}  // namespace

kf::Task<kf::Expected<std::optional<kf::Text>, ImportError>> ImportService::importNote() {
  const std::optional<std::filesystem::path> file = co_await panels_.chooseNoteFile();
  if (!file) co_return std::optional<kf::Text>();
  // Only the last extension goes: "Plan.v2.md" gives the title "Plan.v2".
  const kf::Text title = kf::toUtf16(file->stem().string());
  if (const auto existing = vaultStore_.refMatchingTitle(title)) {
    co_return std::optional<kf::Text>(existing->vaultPath);
  }
  // Fetched after the panel has closed, and only once no existing note matches, so opening an
  // existing note works without an importer.
  NoteFileImporting* importer = importer_ ? importer_() : nullptr;
  if (importer == nullptr) {
    logger_.error("Import failed: {}", "the note automation is not available yet");
    co_return kf::unexpected(failedImport(*file, "The note automation is not available yet"));
  }
  // and_then skips the import when preparing fails, so one check below covers both errors.
  auto imported = importer->prepareImport(*file).and_then([&](const PreparedImport& prepared) {
    return importer->importExternalFile(prepared, title);
  });
  if (!imported) {
    logger_.error("Import failed: {}", imported.error().message);
    co_return kf::unexpected(failedImport(*file, imported.error().message));
  }
  co_return std::optional<kf::Text>(std::move(*imported));
}

}  // namespace kestrow::shell
