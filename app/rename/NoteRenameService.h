#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/editor/EditorCollaborators.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Debouncer.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::vault {
class DisplayPreferenceStore;
class ParsedNoteCache;
class VaultManager;
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::rename {

// The one place where a note of the open vault gets a new title: it cleans the title, refuses a
// vault path another note has, moves the file (never over another file), re-keys the note list,
// parsed-note cache, display preferences and pin, tells every participant, and 2.0 s after the
// last rename of a chain rewrites the links of the other notes (NoteLinkRenamePropagator).
// A chain of renames of one note (A to B, B to C) is propagated once, from its first old path to
// its latest new path; a rename of another note propagates the pending chain at once first.
//
// One per process, made with `create` (the debounced propagation holds it weakly). The stores
// given by reference must outlive it; the vault manager and cache are replaced on a vault switch
// (`setVault`), after the pending propagation was flushed. Main thread only.
class NoteRenameService final : public editor::NoteRenameService,
                                public std::enable_shared_from_this<NoteRenameService> {
 public:
  static constexpr double propagationDelay = 2.0;

  // The link rewriting of one chain, NoteLinkRenamePropagator::propagate over the service's
  // vault by default; tests put their own in to see the calls.
  using Propagation =
      std::function<void(const kf::Text& oldVaultPath, const kf::Text& newVaultPath)>;

  [[nodiscard]] static std::shared_ptr<NoteRenameService> create(
      std::shared_ptr<vault::VaultManager> vaultManager, vault::VaultStore& vaultStore,
      std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
      vault::DisplayPreferenceStore& displayPreferenceStore, markup::PrefixMapping prefixMapping);
  // A waiting propagation is dropped.
  ~NoteRenameService() override;
  NoteRenameService(const NoteRenameService&) = delete;
  NoteRenameService& operator=(const NoteRenameService&) = delete;

  // Renames the note at `vaultPath` to the cleaned `requestedTitle` within its folder ("[", "]",
  // "|" and "#" dropped, white space and line breaks trimmed). An empty cleaned title or one that
  // gives the same path (also under another Unicode normalisation) changes nothing and returns
  // `vaultPath`. A path another note has, or a file already at the new file name (two titles
  // that sanitise alike), fails with titleCollision and the new path; a failed move fails with
  // its error. Either way nothing changed. A missing old file still re-keys everything.
  [[nodiscard]] kf::Expected<kf::Text, editor::NoteRenameFailure> renameNote(
      const kf::Text& vaultPath, const kf::Text& requestedTitle) override;
  // Rewrites the links of the pending chain now (nothing when the chain came back to its start).
  void flushPendingPropagation() override;
  // Tells every live participant, in no particular order; called by `renameNote` and by those
  // that re-key a rename themselves (a rename found on disk), which rewrites no links.
  void notifyParticipants(const kf::Text& oldVaultPath, const kf::Text& newVaultPath);

  // Participants are held weakly and never removed: one that goes away drops out by itself.
  void addParticipant(const std::shared_ptr<editor::NoteRenameParticipant>& participant);
  // The new vault's manager and (empty) parsed-note cache; call after flushPendingPropagation.
  void setVault(std::shared_ptr<vault::VaultManager> vaultManager,
                std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache);
  // The mapping notes are parsed with while links are rewritten.
  void setPrefixMapping(markup::PrefixMapping prefixMapping);
  void setPropagation(Propagation propagation) { propagation_ = std::move(propagation); }

  [[nodiscard]] bool hasPendingPropagation() const { return propagateOriginalOld_.has_value(); }
  [[nodiscard]] const std::shared_ptr<vault::VaultManager>& vaultManager() const {
    return vaultManager_;
  }
  // The store the note's display preferences move in; others moving a note use it too.
  [[nodiscard]] vault::DisplayPreferenceStore& displayPreferenceStore() const {
    return displayPreferenceStore_;
  }

 private:
  NoteRenameService(std::shared_ptr<vault::VaultManager> vaultManager,
                    vault::VaultStore& vaultStore,
                    std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
                    vault::DisplayPreferenceStore& displayPreferenceStore,
                    markup::PrefixMapping prefixMapping);
  void schedulePropagation(const kf::Text& oldVaultPath, const kf::Text& newVaultPath);
  void propagate(const kf::Text& oldVaultPath, const kf::Text& newVaultPath);

  std::shared_ptr<vault::VaultManager> vaultManager_;
  vault::VaultStore& vaultStore_;
  std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache_;
  vault::DisplayPreferenceStore& displayPreferenceStore_;
  markup::PrefixMapping prefixMapping_;
  std::vector<std::weak_ptr<editor::NoteRenameParticipant>> participants_;
  // Both present while a chain waits for its propagation, both absent otherwise.
  std::optional<kf::Text> propagateOriginalOld_;
  std::optional<kf::Text> propagateLatestNew_;
  kf::Debouncer propagateDebouncer_{propagationDelay};
  Propagation propagation_;
};

}  // namespace kestrow::rename
