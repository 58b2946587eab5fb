#include "app/notelist/NoteListViewModel.h"

#include <algorithm>
#include <string>

#include "app/vault/NoteMetadataStore.h"
#include "app/vault/VaultManager.h"
#include "platform/base/CaseFold.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Fs.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::notelist {

NoteListViewModel::NoteListViewModel(const kf::Clock& clock) : clock_(&clock) {}

void NoteListViewModel::setSelectedVaultPath(std::optional<kf::Text> vaultPath) {
  kf::assertMain();
  selectedVaultPath_.set(std::move(vaultPath));
}

void NoteListViewModel::reloadPins() {}

void NoteListViewModel::setDeps(std::optional<shell::Dependencies> deps) {
  deps_.set(std::move(deps));
}

std::vector<vault::NoteRef> NoteListViewModel::notes() const {
  const auto& deps = deps_.get();
  if (!deps || deps->vaultStore == nullptr) return {};
  return deps->vaultStore->notes().get();
}

std::vector<kf::Text> NoteListViewModel::shownVaultPaths() const {
  std::vector<kf::Text> paths;
  const kf::Text query = kf::trimmed(searchQuery.get());
  for (const auto& note : notes()) {
    if (isSearching.get() && !query.empty() &&
        kf::findCi(note.title, query).location == kf::notFound) {
      continue;
    }
    paths.push_back(note.vaultPath);
  }
  return paths;
}

void NoteListViewModel::clearSearch() {
  isSearching.set(false);
  searchQuery.set(kf::Text());
}

bool NoteListViewModel::isTaken(const kf::Text& vaultPath) const {
  const auto& deps = deps_.get();
  if (deps->vaultStore->byPath().contains(kf::nfc(vaultPath))) return true;
  std::error_code error;
  return std::filesystem::exists(deps->vaultManager->fileURL(vaultPath, std::nullopt), error);
}

std::optional<kf::Text> NoteListViewModel::createNote(const std::optional<kf::Text>& title) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr || deps->vaultStore == nullptr) {
    logger_.error("Failed to create note: {}", std::string("no vault is bound"));
    return std::nullopt;
  }
  const kf::Date now = clock_->now();
  const kf::Text given = title ? kf::trimmedWhitespaceAndNewlines(*title) : kf::Text();
  const kf::Text base = given.empty() ? kf::toUtf16(kf::formatDayStamp(now)) : kf::nfc(given);
  // A taken name counts up rather than overwrite: the file is written with "keep" too, so a
  // file that appeared since the check is never replaced.
  kf::Text name = base;
  for (int suffix = 2; isTaken(name); ++suffix) {
    name = base + kf::toUtf16(" " + std::to_string(suffix));
  }
  const auto file = deps->vaultManager->fileURL(name, std::nullopt);
  if (auto written = kf::writeFileAtomically(file, "", kf::ExistingFile::keep); !written) {
    logger_.error("Failed to create note: {}", written.error().message);
    return std::nullopt;
  }
  const vault::NoteMetadataStore::Entry entry = deps->vaultStore->metadataStore().upsert(name, now);
  deps->vaultStore->upsert(vault::NoteRef{.vaultPath = name,
                                          .title = name,
                                          .relativePath = std::nullopt,
                                          .createdAt = now,
                                          .updatedAt = now,
                                          .firstSeenAt = entry.firstSeenAt,
                                          .contentHash4kb = entry.contentHash4kb});
  pendingNewNote.set(false);
  setSelectedVaultPath(name);
  return name;
}

}  // namespace kestrow::notelist
