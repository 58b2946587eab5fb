/*
 * Carries a title change through each place that knows the note by its path. renameNote checks the
 * new path, moves the file, and only then re-keys the stores, queues the link rewriting and tells
 * the participants. The two optional paths hold one pending chain of renames, which
 * flushPendingPropagation empties, either from the debounce timer or by a direct call. The vault
 * manager, cache and prefix mapping are read when the links are rewritten, not when the rename was
 * queued.
 */
#include "app/rename/NoteRenameService.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/editor/Note.h"
#include "app/rename/NoteLinkRenamePropagator.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::rename {

std::shared_ptr<NoteRenameService> NoteRenameService::create(
    std::shared_ptr<vault::VaultManager> vaultManager, vault::VaultStore& vaultStore,
    std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
    vault::DisplayPreferenceStore& displayPreferenceStore, markup::PrefixMapping prefixMapping) {
  // The constructor is private, out of reach of std::make_shared, hence the plain new. Ownership
  // by a shared_ptr is also what makes weak_from_this work in schedulePropagation.
  return std::shared_ptr<NoteRenameService>(
      new NoteRenameService(std::move(vaultManager), vaultStore, std::move(parsedNoteCache),
                            displayPreferenceStore, std::move(prefixMapping)));
}

NoteRenameService::NoteRenameService(std::shared_ptr<vault::VaultManager> vaultManager,
                                     vault::VaultStore& vaultStore,
                                     std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
                                     vault::DisplayPreferenceStore& displayPreferenceStore,
                                     markup::PrefixMapping prefixMapping)
    : vaultManager_(std::move(vaultManager)),
      vaultStore_(vaultStore),
      parsedNoteCache_(std::move(parsedNoteCache)),
      displayPreferenceStore_(displayPreferenceStore),
      prefixMapping_(std::move(prefixMapping)) {}

NoteRenameService::~NoteRenameService() { propagateDebouncer_.cancel(); }

kf::Expected<kf::Text, editor::NoteRenameFailure> NoteRenameService::renameNote(
    const kf::Text& vaultPath, const kf::Text& requestedTitle) {
  kf::assertMain();
  const vault::SplitPath split = editor::Note::splitRelativePath(vaultPath);
  const kf::Text title = editor::sanitizedTitle(requestedTitle);
  if (title.empty()) return vaultPath;
  const kf::Text newPath = editor::Note::joinRelativePath(split.folder, title);
  // The stores are keyed by the NFC form, so an accented letter written as one code point or as
  // letter plus mark gives the same key. The paths as written go to the file move, the propagation
  // and the participants.
  const kf::Text oldKey = kf::nfc(vaultPath);
  const kf::Text newKey = kf::nfc(newPath);
  if (newKey == oldKey) return vaultPath;
  // Exact: a change of letter case alone is a rename, unless another note has that very path.
  if (vaultStore_.byPath().contains(newKey)) {
    return kf::unexpected(editor::NoteRenameError::titleCollision(newPath));
  }
  // The move comes before any store is touched, so both error returns below leave the stores
  // matching the disk.
  if (auto moved = vaultManager_->renameNote(split.name, title, split.folder); !moved) {
    // Two titles can give one file name ("Plan:" and "Plan-"): the file there is another note's.
    if (moved.error().domain == kf::FsErrorDomain::posix && moved.error().code == EEXIST) {
      return kf::unexpected(editor::NoteRenameError::titleCollision(newPath));
    }
    return kf::unexpected(moved.error());
  }
  vaultStore_.renameNote(oldKey, newKey);
  if (parsedNoteCache_) parsedNoteCache_->remove(oldKey);
  displayPreferenceStore_.renameEntry(oldKey, newKey);
  // Queued before the participants are told: one that flushes from noteDidRename already finds
  // this rename pending.
  schedulePropagation(vaultPath, newPath);
  notifyParticipants(vaultPath, newPath);
  return newPath;
}

void NoteRenameService::schedulePropagation(const kf::Text& oldVaultPath,
                                            const kf::Text& newVaultPath) {
  // A rename that does not continue the pending chain: that chain is propagated now.
  if (propagateLatestNew_ && *propagateLatestNew_ != oldVaultPath) flushPendingPropagation();
  // After A to B and B to C the original stays A and the latest is C. A rename of X to Y then
  // differs from C, so A to C is flushed above and X starts a new chain here.
  if (!propagateOriginalOld_) propagateOriginalOld_ = oldVaultPath;
  propagateLatestNew_ = newVaultPath;
  propagateDebouncer_.schedule([weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->flushPendingPropagation();
  });
}

void NoteRenameService::flushPendingPropagation() {
  kf::assertMain();
  propagateDebouncer_.cancel();
  if (!propagateOriginalOld_ || !propagateLatestNew_) return;
  // Both paths are cleared before propagate runs, so a rename made during the rewriting starts a
  // chain of its own and a nested flush returns early.
  const kf::Text oldPath = *std::exchange(propagateOriginalOld_, std::nullopt);
  const kf::Text newPath = *std::exchange(propagateLatestNew_, std::nullopt);
  // A chain that came back to its start leaves every link as it is.
  if (kf::nfc(oldPath) == kf::nfc(newPath)) return;
  propagate(oldPath, newPath);
}

void NoteRenameService::propagate(const kf::Text& oldVaultPath, const kf::Text& newVaultPath) {
  if (propagation_) {
    propagation_(oldVaultPath, newVaultPath);
    return;
  }
  (void)NoteLinkRenamePropagator::propagate(oldVaultPath, newVaultPath, *vaultManager_, vaultStore_,
                                            parsedNoteCache_.get(), prefixMapping_);
}

void NoteRenameService::notifyParticipants(const kf::Text& oldVaultPath,
                                           const kf::Text& newVaultPath) {
  kf::assertMain();
  // A snapshot: a participant may add another while it is told.
  std::vector<std::shared_ptr<editor::NoteRenameParticipant>> live;
  live.reserve(participants_.size());
  for (const auto& participant : participants_) {
    // The locked pointers keep each participant alive until the loop below ends, even if its owner
    // lets go of it during a call.
    if (auto locked = participant.lock()) live.push_back(std::move(locked));
  }
  for (const auto& participant : live) participant->noteDidRename(oldVaultPath, newVaultPath);
}

void NoteRenameService::addParticipant(
    const std::shared_ptr<editor::NoteRenameParticipant>& participant) {
  kf::assertMain();
  if (!participant) return;
  std::erase_if(participants_, [](const auto& entry) { return entry.expired(); });
  // An expired entry locks to null and cannot equal the non-null participant. Adding the same one
  // twice therefore still tells it once per rename.
  const bool known = std::any_of(participants_.begin(), participants_.end(),
                                 [&](const auto& entry) { return entry.lock() == participant; });
  if (!known) participants_.push_back(participant);
}

void NoteRenameService::setVault(std::shared_ptr<vault::VaultManager> vaultManager,
                                 std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache) {
  kf::assertMain();
  // Nothing is flushed here. A chain still pending would later be rewritten through the new
  // manager, with paths of the old vault.
  vaultManager_ = std::move(vaultManager);
  parsedNoteCache_ = std::move(parsedNoteCache);
}

void NoteRenameService::setPrefixMapping(markup::PrefixMapping prefixMapping) {
  prefixMapping_ = std::move(prefixMapping);
}

}  // namespace kestrow::rename
