// Files handed to the application (from the file manager or the command line) and the import
// of outside files into the vault.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app/automation/NoteAutomationService.h"
#include "app/shell/WindowSystem.h"
#include "app/vault/VaultManager.h"
#include "core/interchange/MarkdownToKestrow.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/CaseFold.h"
#include "platform/base/TextCompare.h"

namespace kestrow::automation {

namespace {

// Gives an absolute path with "." and ".." folded by text alone: "/v/a/../b.md" becomes "/v/b.md".
// The file need not exist and links are not followed. If the path cannot be made absolute, the
// error is dropped and the result is an empty path.
std::filesystem::path standardized(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal();
}

// The vault-relative folder of `parent` (a standardized folder path inside `root`); none at the
// root.
std::optional<kf::Text> folderInside(const std::filesystem::path& parent,
                                     const std::filesystem::path& root) {
  // Both paths must already be standardized, because the comparison is by text only. A parent
  // "/v/Work/Plans" under the root "/v" gives "Work/Plans"; a parent equal to the root gives ".",
  // which means no folder.
  const std::filesystem::path relative = parent.lexically_relative(root);
  if (relative.empty() || relative == ".") return std::nullopt;
  const std::string text = relative.generic_string();
  if (text.starts_with("..")) return std::nullopt;
  return kf::toUtf16(text);
}

// Asks the file system first, so two spellings or links that lead to one file count as the same.
// When it cannot tell, for instance because one file does not exist, the standardized paths are
// compared instead.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return error ? standardized(a) == standardized(b) : same;
}

}  // namespace

bool isMarkdownFileName(const std::filesystem::path& file) {
  // The extension keeps its leading dot, which is cut off below: "Plan.MD" is compared as "md". A
  // name such as ".md" has no extension by the rules of std::filesystem, so it is not Markdown.
  std::string extension = file.extension().string();
  if (extension.empty()) return false;
  const kf::Text lowered = kf::lowerPosix(kf::toUtf16(extension.substr(1)));
  return lowered == u"md" || lowered == u"markdown" || lowered == u"mdown";
}

bool isInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::filesystem::path filePath = standardized(file);
  const std::filesystem::path root = standardized(folder);
  // Component by component, so "/notes-old/x" is not inside "/notes".
  auto rootPart = root.begin();
  // Both paths are walked in step. The file's path must match the root for as long as the root
  // lasts, so a file path that ends early is not inside.
  auto filePart = filePath.begin();
  for (; rootPart != root.end(); ++rootPart, ++filePart) {
    // A trailing separator of the root is an empty last component.
    if (rootPart->empty()) break;
    if (filePart == filePath.end() || *filePart != *rootPart) return false;
  }
  // The root is used up here. With the root "/v", the file "/v/a.md" still has "a.md" left and is
  // inside, while "/v" itself has nothing left and is not.
  return filePart != filePath.end();
}

NoteAutomationService::Result<PreparedImport> NoteAutomationService::prepareImport(
    const std::filesystem::path& file) {
  auto text = kf::readTextFile(file);
  if (!text) {
    return kf::unexpected(AutomationError{
        .code = AutomationError::Code::fileReadFailed, .detail = {}, .fileError = text.error()});
  }
  // Other text files keep their content unchanged. The file is read before its kind is looked at,
  // so a read failure is reported the same way for both kinds.
  if (!isMarkdownFileName(file)) {
    return PreparedImport{.body = std::move(*text), .preservedCreatedAt = std::nullopt};
  }
  // The default prefixes, never the user's: the note reads as Markdown meant it.
  return PreparedImport{
      .body = interchange::MarkdownToKestrow::convert(
          *text, markup::PrefixMapping::defaultMapping(), markup::TableFormat::kestrow),
      .preservedCreatedAt = std::nullopt};
}

void NoteAutomationService::handleOpenedFiles(const std::vector<std::filesystem::path>& files) {
  // Previews open once the main window has come forward and the application is in front, so
  // that they stay in front of it.
  deferredPreviews_ = std::vector<std::string>();
  // While deferredPreviews_ holds a vector, even an empty one, openFileInPreview adds its token
  // there instead of opening a window.
  for (const std::filesystem::path& file : files) openExternalFile(file);
  std::vector<std::string> previews = std::move(*deferredPreviews_);
  // Ends the deferral, so that a later direct call of openExternalFile opens its preview at once.
  // The tokens have to be moved out first, since the reset destroys the vector.
  deferredPreviews_.reset();
  if (windowSystem_ != nullptr) {
    const std::vector<shell::WindowSystem::MainWindow> windows = windowSystem_->mainWindows();
    // With no main window nothing is presented, and a selection requested by one of the files
    // stays pending until a main window takes it.
    if (!windows.empty()) windowSystem_->present(windows.front().id);
  }
  activateUnlessBackground();
  for (const std::string& token : previews) {
    if (openPreviewWindow_) openPreviewWindow_(token);
  }
}

void NoteAutomationService::openExternalFile(const std::filesystem::path& file) {
  const kf::Text fileTitle = kf::toUtf16(file.stem().string());
  // Read before choosing where the file goes, so an unreadable file ends here for both routes.
  // Only the vault route uses the prepared body; the preview is built from the path.
  auto prepared = prepareImport(file);
  if (!prepared) {
    automationLog().error("File open failed: {}", prepared.error().errorDescription());
    return;
  }
  // Without a bound vault, every readable file goes to a preview.
  if (vaultManager_ && isInsideFolder(file, vaultManager_->vaultURL())) {
    openFileInVault(file, fileTitle, *prepared);
  } else {
    openFileInPreview(file, fileTitle);
  }
}

void NoteAutomationService::openFileInVault(const std::filesystem::path& file,
                                            const kf::Text& fileTitle,
                                            const PreparedImport& prepared) {
  // Known by its title (in whichever folder): that note is shown.
  if (const auto known = vaultStore_.refMatchingTitle(fileTitle)) {
    pendingSelectVaultPath.set(known->vaultPath);
    automationLog().info("File open: navigating to vault note '{}'", fileTitle);
    return;
  }
  const std::filesystem::path root = standardized(vaultManager_->vaultURL());
  const std::optional<kf::Text> folder =
      vault::VaultManager::normalizedFolder(folderInside(standardized(file).parent_path(), root));
  editor::Note note = editor::Note::makeNew(fileTitle, std::nullopt, clock_);
  note.rawText = prepared.body;
  note.relativePath = folder;
  // The note was made without a folder, so its path has to be built again here. The in-place write
  // below relies on it, while persistNewNote works out a path for each title it tries.
  note.vaultPath = editor::Note::joinRelativePath(folder, note.title);
  if (prepared.preservedCreatedAt) note.createdAt = *prepared.preservedCreatedAt;
  // Starts as a copy of the note, so the in-place branch only has to overwrite it on failure. The
  // copy must come before the other branch moves the note away.
  Result<editor::Note> written = note;
  // Replacing is allowed only when the note's title and folder lead back to this very file. In
  // other cases, including an empty title, the note is written as a new one and cannot overwrite
  // another note's file.
  if (!note.title.empty() &&
      isSameFile(vaultManager_->fileURL(note.title, note.relativePath), file)) {
    // A note file the list does not know yet: written back in place with its own text, and
    // no other file.
    if (auto replaced = persistNoteAs(note, kf::ExistingFile::replace); !replaced) {
      written = kf::unexpected(replaced.error());
    }
  } else {
    written = persistNewNote(std::move(note), {});
  }
  if (!written) {
    automationLog().error("File open failed: {}", written.error().errorDescription());
    return;
  }
  // Taken from the written note, not from the file's name, because persistNewNote may have settled
  // on a numbered title.
  pendingSelectVaultPath.set(written->vaultPath);
  automationLog().info("File open: imported vault note '{}'", fileTitle);
}

void NoteAutomationService::openFileInPreview(const std::filesystem::path& file,
                                              const kf::Text& fileTitle) {
  if (!previewSessionMaker_) {
    automationLog().error("File open preview failed: {}", "previews are not available");
    return;
  }
  auto token = previewSessionMaker_(file);
  if (!token) {
    automationLog().error("File open preview failed: {}", token.error());
    return;
  }
  // The token is kept back only during handleOpenedFiles; at other times the preview opens right
  // away.
  if (deferredPreviews_) {
    deferredPreviews_->push_back(std::move(*token));
  } else if (openPreviewWindow_) {
    openPreviewWindow_(*token);
  }
  automationLog().info("File open: showing preview window for '{}'", fileTitle);
}

// Titles are compared in NFC, so a composed and a decomposed "é" clash, but the title is returned
// in the spelling it came in. Notes in all folders count.
kf::Text NoteAutomationService::uniqueTitle(const kf::Text& title) const {
  std::unordered_set<kf::Text> taken;
  for (const vault::NoteRef& note : vaultStore_.notes().get()) taken.insert(kf::nfc(note.title));
  if (!taken.contains(kf::nfc(title))) return title;
  // Ends because the set of taken titles is finite. With "Plan" and "Plan (2)" taken, "Plan" gives
  // "Plan (3)"; asking for a taken "Plan (2)" gives "Plan (2) (2)" when that is free.
  for (int64_t number = 2;; ++number) {
    kf::Text candidate = title + u" (" + kf::toUtf16(std::to_string(number)) + u")";
    if (!taken.contains(kf::nfc(candidate))) return candidate;
  }
}

NoteAutomationService::Result<kf::Text> NoteAutomationService::importExternalFile(
    const PreparedImport& prepared, const kf::Text& proposedTitle) {
  editor::Note note = editor::Note::makeNew(proposedTitle, std::nullopt, clock_);
  note.rawText = prepared.body;
  if (prepared.preservedCreatedAt) note.createdAt = *prepared.preservedCreatedAt;
  std::unordered_set<kf::Text> taken;
  for (const vault::NoteRef& listed : vaultStore_.notes().get()) {
    taken.insert(kf::nfc(listed.title));
  }
  // The check on titles is stricter than the path check in persistNewNote. A note "Plan" in the
  // folder "Work" leaves the path "Plan" free in the root, yet the import still becomes "Plan
  // (2)".
  auto written = persistNewNote(
      std::move(note), [&taken](const kf::Text& title) { return taken.contains(kf::nfc(title)); });
  if (!written) return kf::unexpected(written.error());
  automationLog().info("Imported external file as '{}'", written->title);
  return written->vaultPath;
}

bool NoteAutomationService::hasMainWindow() const {
  return windowSystem_ != nullptr && !windowSystem_->mainWindows().empty();
}

void NoteAutomationService::openInMainWindow(const kf::Text& vaultPath) {
  if (hasMainWindow()) {
    pendingSelectVaultPath.set(vaultPath);
    bringMainWindowToFront();
  } else {
    // Set before the window is asked for, so the value is already there when the new window looks
    // for it. It is kept apart from the selection request, which is meant for an existing window.
    pendingNewWindowVaultPath.set(vaultPath);
    if (openMainWindow_) openMainWindow_();
  }
  activateUnlessBackground();
}

void NoteAutomationService::bringMainWindowToFront() {
  if (windowSystem_ == nullptr) return;
  const std::vector<shell::WindowSystem::MainWindow> windows = windowSystem_->mainWindows();
  if (windows.empty()) return;
  const auto shown = std::find_if(windows.begin(), windows.end(), [](const auto& window) {
    return window.isVisible && !window.isMinimized;
  });
  // With a minimised window first and a visible one second, the second is presented. If none
  // qualifies, the first is presented anyway.
  windowSystem_->present(shown != windows.end() ? shown->id : windows.front().id);
}

}  // namespace kestrow::automation
