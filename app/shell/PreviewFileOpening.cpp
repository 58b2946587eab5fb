#include "app/shell/PreviewFileOpening.h"

#include <utility>

#include "app/shell/AppEnvironment.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"

namespace kestrow::shell {

bool isInsideFolder(const std::filesystem::path& file, const std::filesystem::path& vault) {
  std::error_code ignored;
  const std::filesystem::path filePath =
      std::filesystem::absolute(file, ignored).lexically_normal();
  const std::filesystem::path root = std::filesystem::absolute(vault, ignored).lexically_normal();
  // Component by component, so "/notes-old/x" is not inside "/notes".
  auto rootPart = root.begin();
  auto filePart = filePath.begin();
  for (; rootPart != root.end(); ++rootPart, ++filePart) {
    // A trailing separator of the root is an empty last component.
    if (rootPart->empty()) break;
    if (filePart == filePath.end() || *filePart != *rootPart) return false;
  }
  return filePart != filePath.end();
}

void PreviewFileOpening::handle(const std::string& /*url*/) {
  logger_.info("URL actions are not available in this build; the URL was dropped");
}

void PreviewFileOpening::openFiles(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) openFile(file);
}

void PreviewFileOpening::openFile(const std::filesystem::path& file) {
  AppEnvironment& environment = services_.environment;
  const kf::Text title = kf::toUtf16(file.stem().string());
  if (isInsideFolder(file, environment.vaultManager()->vaultURL())) {
    if (const auto note = environment.vaultStore().refMatchingTitle(title)) {
      environment.inAppNavigator().pendingOpen.set(
          InAppNoteNavigator::OpenRequest{.vaultPath = note->vaultPath});
      logger_.info("File open: navigating to vault note '{}'", title);
    } else {
      logger_.info("File open: '{}' is in the vault but not in the note list yet", title);
    }
    return;
  }
  auto session = PreviewSession::prepare(file, environment.currentPrefixMapping(),
                                         environment.parseSettings(), services_.settings);
  if (!session) {
    logger_.error("File open preview failed: {}", session.error().message);
    return;
  }
  const PreviewSessionToken token = PreviewSessionToken::make();
  services_.registry.registerSession(token, std::move(*session));
  if (services_.openPreviewWindow) services_.openPreviewWindow(token);
  logger_.info("File open: showing preview window for '{}'", title);
}

}  // namespace kestrow::shell
