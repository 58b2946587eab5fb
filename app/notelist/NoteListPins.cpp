/*
 * Keeps the pins of the vault: which notes are pinned, and in what order they fill the numbered
 * slots. The pin file is the authority and pinStoreState_ is this window's copy, replaced after a
 * successful save or when movePinnedNote finds the file changed. Changes go through storePins,
 * which saves, then updates the copy, re-sorts the list and bumps pinChangeNonce. Moving a pin
 * renumbers the listed pins from 1, one save for each pin whose number changes.
 */
#include <algorithm>
#include <string>

#include "app/notelist/NoteListViewModel.h"
#include "app/vault/VaultManager.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::notelist {

// ---- Pins.

void NoteListViewModel::storePins(vault::PinState state, const char* failure) {
  // Saved first: if that fails, the copy, the list and the nonce stay as they were and still agree
  // with each other. `failure` is a log format with one placeholder for the error message.
  if (auto saved = deps_.get()->vaultManager->pinStore().save(state); !saved) {
    logger_.error(failure, saved.error().message);
    return;
  }
  pinStoreState_ = std::move(state);
  resortNotesForPins();
  // Bumped last, so whoever reacts to it sees the new pins and the re-sorted list.
  pinChangeNonce.set(pinChangeNonce.get() + 1);
}

void NoteListViewModel::resortNotesForPins() { notes_.set(sortedForList(notes_.get())); }

void NoteListViewModel::togglePin(const kf::Text& vaultPath) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  const vault::PinState onDisk = deps->vaultManager->pinStore().load();
  // The direction comes from the file: a note pinned elsewhere since the last read is unpinned
  // here, even if this window's copy does not show the pin yet.
  setVaultSyncedPin(vaultPath, !vault::PinState::isPinned(vaultPath, onDisk.entries));
}

void NoteListViewModel::setVaultSyncedPin(const kf::Text& vaultPath, bool pinned) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  const kf::Date now = clock_->now();
  // The file, not the copy: pins made elsewhere since the last read are kept.
  vault::PinState state = deps->vaultManager->pinStore().load();
  // Already as asked: no save, no re-sort and no signal.
  if (vault::PinState::isPinned(vaultPath, state.entries) == pinned) return;
  state = pinned ? vault::PinState::pin(vaultPath, now, std::nullopt, std::move(state))
                 : vault::PinState::unpin(vaultPath, now, std::move(state));
  storePins(std::move(state), "Failed to set vault-synced pin: {}");
}

// Gives one note its order number and saves the whole state. It builds on pinStoreState_, not on
// the file, so movePinnedNote refreshes that copy before calling it. A note that was not pinned
// becomes pinned.
void NoteListViewModel::setVaultSyncedPinOrder(const kf::Text& vaultPath, int64_t order) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  vault::PinState state = pinStoreState_;
  const auto existing = state.entries.find(vaultPath);
  // A renumbered pin keeps its original pin date; only a new one gets the present time.
  const kf::Date pinnedAt =
      existing != state.entries.end() ? existing->second.pinnedAt : clock_->now();
  state.entries.insert_or_assign(vaultPath,
                                 vault::PinState::Pinned{.pinnedAt = pinnedAt, .order = order});
  // A path must not be both pinned and marked as removed.
  state.tombstones.erase(vaultPath);
  storePins(std::move(state), "Failed to set vault-synced pin order: {}");
}

// `slot` counts from 1. With pins A, B, C, moving A to slot 3 leaves B, C, the target index
// becomes 2, and the result B, C, A is numbered 1, 2, 3. A note that is not both listed and pinned
// is ignored.
void NoteListViewModel::movePinnedNote(const kf::Text& vaultPath, int64_t slot) {
  kf::assertMain();
  const auto& deps = deps_.get();
  if (!deps || deps->vaultManager == nullptr) return;
  // Renumbering starts from the file, not the copy: a pin another window wrote since the last
  // read (its own write, so never reloaded here) is renumbered instead of overwritten.
  if (vault::PinState onDisk = deps->vaultManager->pinStore().load(); onDisk != pinStoreState_) {
    pinStoreState_ = std::move(onDisk);
    resortNotesForPins();
    pinChangeNonce.set(pinChangeNonce.get() + 1);
  }
  std::vector<editor::Note> pinned = pinnedNotesInOrder(notes(), pinStoreState_.entries);
  const auto found = std::find_if(pinned.begin(), pinned.end(), [&](const editor::Note& note) {
    return kf::textEqual(note.vaultPath, vaultPath);
  });
  if (found == pinned.end()) return;
  editor::Note moved = *found;
  pinned.erase(found);
  // Measured after the erase, so the highest index means the end. Slot 0 or less goes to the
  // front, and slot 10 among three pins goes last.
  const int64_t target = std::clamp<int64_t>(slot - 1, 0, static_cast<int64_t>(pinned.size()));
  pinned.insert(pinned.begin() + target, std::move(moved));
  for (size_t k = 0; k < pinned.size(); ++k) {
    const int64_t order = static_cast<int64_t>(k) + 1;
    // Looked up afresh each round, since every save replaces pinStoreState_. `pinned` is a
    // separate copy, so the re-sorting of the list does not disturb the loop.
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
    // Needed first, because movePinnedNote ignores notes that are not pinned.
    setVaultSyncedPin(vaultPath, true);
  }
  movePinnedNote(vaultPath, slot);
}

// Numbered pins come first by ascending number, equal numbers by latest update; pins without a
// number follow, latest update first. With A at 2, B at 1 and C unnumbered the result is B, A, C.
// Pins whose note is not in `notes` are left out.
std::vector<editor::Note> NoteListViewModel::pinnedNotesInOrder(
    const std::vector<editor::Note>& notes, const vault::PinState::Entries& entries) {
  std::vector<std::pair<int64_t, editor::Note>> ordered;
  std::vector<editor::Note> unordered;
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
      [](const editor::Note& a, const editor::Note& b) { return a.updatedAt > b.updatedAt; });
  std::vector<editor::Note> result;
  result.reserve(ordered.size() + unordered.size());
  for (auto& [order, note] : ordered) result.push_back(std::move(note));
  for (auto& note : unordered) result.push_back(std::move(note));
  return result;
}

std::vector<editor::Note> NoteListViewModel::pinnedNotesForSlots() const {
  constexpr size_t slotCount = 9;
  std::vector<editor::Note> pinned = pinnedNotesInOrder(notes(), pinStoreState_.entries);
  if (pinned.size() > slotCount) pinned.resize(slotCount);
  return pinned;
}

// `index` counts from 0, unlike the slot of movePinnedNote: index 0 selects the first pin. An
// index past the last pin does nothing.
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

}  // namespace kestrow::notelist
