#include <string>

#include "app/notelist/NoteListViewModel.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "platform/base/CaseFold.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Fs.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::notelist {

namespace {

struct SplitVaultPath {
  std::optional<kf::Text> folder;
  kf::Text name;
};

SplitVaultPath splitVaultPath(const kf::Text& vaultPath) {
  const size_t slash = vaultPath.rfind(u'/');
  if (slash == kf::Text::npos) return {.folder = std::nullopt, .name = vaultPath};
  return {.folder = vaultPath.substr(0, slash), .name = vaultPath.substr(slash + 1)};
}

kf::Text joinVaultPath(const std::optional<kf::Text>& folder, const kf::Text& name) {
  if (!folder || folder->empty()) return name;
  return *folder + u"/" + name;
}

}  // namespace

std::filesystem::path NoteListViewModel::fileOf(const kf::Text& vaultPath) const {
  const SplitVaultPath split = splitVaultPath(vaultPath);
  return deps_.get()->vaultManager->fileURL(split.name, split.folder);
}

bool NoteListViewModel::isTaken(const kf::Text& vaultPath) const {
  const auto& deps = deps_.get();
  if (deps->vaultStore->byPath().contains(kf::nfc(vaultPath))) return true;
  std::error_code error;
  return std::filesystem::exists(fileOf(vaultPath), error);
}

std::optional<kf::Text> NoteListViewModel::createNote(const std::optional<kf::Text>& title) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr || deps->vaultStore == nullptr) {
    logger_.error("Failed to create note: {}", std::string("no vault is bound"));
    return std::nullopt;
  }
  const kf::Text given = title ? kf::trimmedWhitespaceAndNewlines(*title) : kf::Text();
  const kf::Text base =
      given.empty() ? kf::toUtf16(kf::formatDayStamp(clock_->now())) : kf::nfc(given);
  auto created = writeNewNote(base, std::nullopt, "");
  if (!created) return std::nullopt;
  pendingNewNote.set(false);
  setSelectedVaultPath(*created);
  return created;
}

std::optional<kf::Text> NoteListViewModel::writeNewNote(const kf::Text& base,
                                                        const std::optional<kf::Text>& folder,
                                                        const std::string& text) {
  const auto& deps = deps_.get();
  const kf::Date now = clock_->now();
  // A taken name counts up rather than overwrite: the file is written with "keep" too, so a
  // file that appeared since the check is never replaced.
  kf::Text name = joinVaultPath(folder, base);
  for (int suffix = 2; isTaken(name); ++suffix) {
    name = joinVaultPath(folder, base + kf::toUtf16(" " + std::to_string(suffix)));
  }
  if (auto written = kf::writeFileAtomically(fileOf(name), text, kf::ExistingFile::keep);
      !written) {
    logger_.error("Failed to create note: {}", written.error().message);
    return std::nullopt;
  }
  const vault::NoteMetadataStore::Entry entry = deps->vaultStore->metadataStore().upsert(name, now);
  deps->vaultStore->upsert(vault::NoteRef{.vaultPath = name,
                                          .title = splitVaultPath(name).name,
                                          .relativePath = folder,
                                          .createdAt = now,
                                          .updatedAt = now,
                                          .firstSeenAt = entry.firstSeenAt,
                                          .contentHash4kb = entry.contentHash4kb});
  resyncAfterOwnChange();
  return name;
}

bool NoteListViewModel::deleteNote(const kf::Text& vaultPath) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr || deps->vaultStore == nullptr) return false;
  const auto file = fileOf(vaultPath);
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    if (auto trashed = trashFile(file); !trashed) {
      logger_.error("Failed to delete note: {}", trashed.error().message);
      return false;
    }
  }
  deps->vaultStore->remove(kf::nfc(vaultPath));
  if (deps->parsedNoteCache) deps->parsedNoteCache->remove(vaultPath);
  resyncAfterOwnChange();
  return true;
}

std::optional<kf::Text> NoteListViewModel::duplicateNote(const kf::Text& vaultPath) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr || deps->vaultStore == nullptr) return std::nullopt;
  if (!deps->vaultStore->byPath().contains(kf::nfc(vaultPath))) return std::nullopt;
  auto text = kf::readFile(fileOf(vaultPath));
  if (!text) {
    logger_.error("Failed to duplicate note: {}", text.error().message);
    return std::nullopt;
  }
  const SplitVaultPath split = splitVaultPath(vaultPath);
  return writeNewNote(split.name + u" copy", split.folder, *text);
}

std::optional<kf::Text> NoteListViewModel::createNoteFromLinkTarget(const kf::Text& target) {
  kf::assertMain();
  const kf::Text wanted = kf::trimmedWhitespaceAndNewlines(target);
  if (wanted.empty()) return createNote(std::nullopt);
  for (const auto& note : notes()) {
    if (kf::ciEqual(note.vaultPath, wanted) || kf::ciEqual(note.title, wanted)) {
      setSelectedVaultPath(note.vaultPath);
      return note.vaultPath;
    }
  }
  return createNote(wanted);
}

}  // namespace kestrow::notelist
