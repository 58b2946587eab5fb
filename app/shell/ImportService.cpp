#include "app/shell/ImportService.h"

#include <utility>

#include "app/shell/NoteFileImporting.h"
#include "app/vault/VaultStore.h"

namespace kestrow::shell {

ImportService::ImportService(NoteFilePanels& panels, const vault::VaultStore& vaultStore,
                             std::function<NoteFileImporting*()> importer)
    : panels_(panels), vaultStore_(vaultStore), importer_(std::move(importer)) {}

kf::Task<std::optional<kf::Text>> ImportService::importNote() {
  const std::optional<std::filesystem::path> file = co_await panels_.chooseNoteFile();
  if (!file) co_return std::nullopt;
  const kf::Text title = kf::toUtf16(file->stem().string());
  if (const auto existing = vaultStore_.refMatchingTitle(title)) co_return existing->vaultPath;
  NoteFileImporting* importer = importer_ ? importer_() : nullptr;
  if (importer == nullptr) {
    logger_.error("Import failed: {}", "the note automation is not available yet");
    co_return std::nullopt;
  }
  auto imported = importer->prepareImport(*file).and_then([&](const PreparedImport& prepared) {
    return importer->importExternalFile(prepared, title);
  });
  if (!imported) {
    logger_.error("Import failed: {}", imported.error().message);
    co_return std::nullopt;
  }
  co_return std::move(*imported);
}

}  // namespace kestrow::shell
