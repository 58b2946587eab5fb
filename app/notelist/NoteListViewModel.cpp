#include "app/notelist/NoteListViewModel.h"

#include <algorithm>
#include <string>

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

NoteListViewModel::NoteListViewModel(const kf::Clock& clock) : clock_(&clock) {}

void NoteListViewModel::setSelectedVaultPath(std::optional<kf::Text> vaultPath) {
  kf::assertMain();
  selectedVaultPath_.set(std::move(vaultPath));
}

void NoteListViewModel::reloadPins() {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  pinStoreState_ = deps->vaultManager->pinStore().load();
  pinChangeNonce.set(pinChangeNonce.get() + 1);
}

void NoteListViewModel::setDeps(std::optional<shell::Dependencies> deps) {
  pinStoreState_ = deps && deps->vaultManager != nullptr ? deps->vaultManager->pinStore().load()
                                                         : vault::PinState::empty();
  deps_.set(std::move(deps));
}

std::vector<vault::NoteRef> NoteListViewModel::notes() const {
  const auto& deps = deps_.get();
  if (!deps || deps->vaultStore == nullptr) return {};
  std::vector<vault::NoteRef> notes = deps->vaultStore->notes().get();
  const auto& entries = pinStoreState_.entries;
  if (entries.empty()) return notes;
  std::stable_sort(notes.begin(), notes.end(),
                   [&](const vault::NoteRef& a, const vault::NoteRef& b) {
                     const bool aPinned = vault::PinState::isPinned(a.vaultPath, entries);
                     const bool bPinned = vault::PinState::isPinned(b.vaultPath, entries);
                     if (aPinned != bPinned) return aPinned;
                     return a.updatedAt > b.updatedAt;
                   });
  return notes;
}

// ---- Pins.

void NoteListViewModel::storePins(vault::PinState state, const char* failure) {
  if (auto saved = deps_.get()->vaultManager->pinStore().save(state); !saved) {
    logger_.error(failure, saved.error().message);
    return;
  }
  pinStoreState_ = std::move(state);
  pinChangeNonce.set(pinChangeNonce.get() + 1);
}

void NoteListViewModel::togglePin(const kf::Text& vaultPath) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  const vault::PinState onDisk = deps->vaultManager->pinStore().load();
  setVaultSyncedPin(vaultPath, !vault::PinState::isPinned(vaultPath, onDisk.entries));
}

void NoteListViewModel::setVaultSyncedPin(const kf::Text& vaultPath, bool pinned) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  const kf::Date now = clock_->now();
  // The file, not the copy: pins made elsewhere since the last read are kept.
  vault::PinState state = deps->vaultManager->pinStore().load();
  if (vault::PinState::isPinned(vaultPath, state.entries) == pinned) return;
  state = pinned ? vault::PinState::pin(vaultPath, now, std::nullopt, std::move(state))
                 : vault::PinState::unpin(vaultPath, now, std::move(state));
  storePins(std::move(state), "Failed to set vault-synced pin: {}");
}

void NoteListViewModel::setVaultSyncedPinOrder(const kf::Text& vaultPath, int64_t order) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  vault::PinState state = pinStoreState_;
  const auto existing = state.entries.find(vaultPath);
  const kf::Date pinnedAt =
      existing != state.entries.end() ? existing->second.pinnedAt : clock_->now();
  state.entries.insert_or_assign(vaultPath,
                                 vault::PinState::Pinned{.pinnedAt = pinnedAt, .order = order});
  state.tombstones.erase(vaultPath);
  storePins(std::move(state), "Failed to set vault-synced pin order: {}");
}

void NoteListViewModel::movePinnedNote(const kf::Text& vaultPath, int64_t slot) {
  kf::assertMain();
  std::vector<vault::NoteRef> pinned = pinnedNotesInOrder(notes(), pinStoreState_.entries);
  const auto found = std::find_if(pinned.begin(), pinned.end(), [&](const vault::NoteRef& note) {
    return kf::textEqual(note.vaultPath, vaultPath);
  });
  if (found == pinned.end()) return;
  vault::NoteRef moved = *found;
  pinned.erase(found);
  const int64_t target = std::clamp<int64_t>(slot - 1, 0, static_cast<int64_t>(pinned.size()));
  pinned.insert(pinned.begin() + target, std::move(moved));
  for (size_t k = 0; k < pinned.size(); ++k) {
    const int64_t order = static_cast<int64_t>(k) + 1;
    const auto entry = pinStoreState_.entries.find(pinned[k].vaultPath);
    // Pins already at their place are not written; each renumbered one is stored on its own.
    if (entry != pinStoreState_.entries.end() && entry->second.order == order) continue;
    setVaultSyncedPinOrder(pinned[k].vaultPath, order);
  }
}

void NoteListViewModel::pinToSlot(const kf::Text& vaultPath, int64_t slot) {
  kf::assertMain();
  // Giving the note the slot's order alone would leave two pins sharing it: the pinned order
  // is renumbered around the note instead.
  if (!vault::PinState::isPinned(vaultPath, pinStoreState_.entries)) {
    setVaultSyncedPin(vaultPath, true);
  }
  movePinnedNote(vaultPath, slot);
}

std::vector<vault::NoteRef> NoteListViewModel::pinnedNotesInOrder(
    const std::vector<vault::NoteRef>& notes, const vault::PinState::Entries& entries) {
  std::vector<std::pair<int64_t, vault::NoteRef>> ordered;
  std::vector<vault::NoteRef> unordered;
  for (const auto& note : notes) {
    const auto entry = entries.find(note.vaultPath);
    if (entry == entries.end()) continue;
    if (entry->second.order) {
      ordered.emplace_back(*entry->second.order, note);
    } else {
      unordered.push_back(note);
    }
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.updatedAt > b.second.updatedAt;
  });
  std::stable_sort(
      unordered.begin(), unordered.end(),
      [](const vault::NoteRef& a, const vault::NoteRef& b) { return a.updatedAt > b.updatedAt; });
  std::vector<vault::NoteRef> result;
  result.reserve(ordered.size() + unordered.size());
  for (auto& [order, note] : ordered) result.push_back(std::move(note));
  for (auto& note : unordered) result.push_back(std::move(note));
  return result;
}

std::vector<vault::NoteRef> NoteListViewModel::pinnedNotesForSlots() const {
  constexpr size_t slotCount = 9;
  std::vector<vault::NoteRef> pinned = pinnedNotesInOrder(notes(), pinStoreState_.entries);
  if (pinned.size() > slotCount) pinned.resize(slotCount);
  return pinned;
}

void NoteListViewModel::selectPinnedNote(int64_t index) {
  kf::assertMain();
  const auto pinned = pinnedNotesForSlots();
  if (index < 0 || index >= static_cast<int64_t>(pinned.size())) return;
  const kf::Text& path = pinned[static_cast<size_t>(index)].vaultPath;
  if (const auto selected = selectedVaultPath(); selected && kf::textEqual(*selected, path)) {
    return;
  }
  setSelectedVaultPath(path);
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
