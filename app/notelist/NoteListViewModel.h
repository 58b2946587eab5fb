#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/shell/VaultLifecycleServices.h"
#include "app/vault/PinState.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Clock.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::notelist {

// One main window's list of the vault's notes: the notes in the vault store's order (newest
// first), the selection the window opens, the search fields and the request for a new note.
// The list reads the vault through the `Dependencies` the window hands it once the vault is
// bound; before that it lists nothing. Main thread only.
class NoteListViewModel final : public shell::BoundNoteList {
 public:
  explicit NoteListViewModel(const kf::Clock& clock = kf::systemClock());
  NoteListViewModel(const NoteListViewModel&) = delete;
  NoteListViewModel& operator=(const NoteListViewModel&) = delete;

  kf::Property<kf::Text> searchQuery;
  kf::Property<bool> isSearching;
  // A new note was asked for and not created yet.
  kf::Property<bool> pendingNewNote;

  [[nodiscard]] std::optional<kf::Text> selectedVaultPath() const override {
    return selectedVaultPath_.get();
  }
  // Setting a path equal to the selected one notifies nobody.
  void setSelectedVaultPath(std::optional<kf::Text> vaultPath) override;
  [[nodiscard]] sigc::signal<void()>& selectedVaultPathChanged() {
    return selectedVaultPath_.changed();
  }
  // Reads the pin file again (changes made by another window or device) and notifies.
  void reloadPins() override;

  // The bound vault's services; every assignment notifies.
  [[nodiscard]] const std::optional<shell::Dependencies>& deps() const { return deps_.get(); }
  void setDeps(std::optional<shell::Dependencies> deps);

  // The vault's notes: pinned notes first, then the later updated first; notes equal in both
  // keep the store's order. Empty while no vault is bound.
  [[nodiscard]] std::vector<vault::NoteRef> notes() const;
  // The vault paths in the order the list shows them: while searching, the notes whose title
  // holds the query (compared without case), else every note.
  [[nodiscard]] std::vector<kf::Text> shownVaultPaths() const;

  // Ends searching: not searching, empty query.
  void clearSearch();

  // Writes a new empty note named after the trimmed `title`, or after today's date
  // ("yyyy-MM-dd", then "yyyy-MM-dd 2", ...) when the title is absent or blank; lists it and
  // selects it. Never replaces an existing file. Returns the new vault path; a failure is
  // logged ("Failed to create note: ...") and returns nothing.
  std::optional<kf::Text> createNote(const std::optional<kf::Text>& title = std::nullopt);

  // Moves the note's file to the trash and drops the note from the store and the parsed-note
  // cache; the selection is left to the caller. A file already gone still drops the note.
  // Returns false, changing nothing, when the file could not be trashed (logged "Failed to
  // delete note: ...").
  bool deleteNote(const kf::Text& vaultPath);
  // Writes a copy of the listed note beside it, named "<name> copy" ("<name> copy 2", ...),
  // with the file's text, and lists it; the selection is unchanged. Returns the copy's vault
  // path; nothing when the note is not listed or a file cannot be read or written (logged).
  std::optional<kf::Text> duplicateNote(const kf::Text& vaultPath);
  // The note a link to `target` should open: the listed note whose vault path or title equals
  // the trimmed target without regard to case is selected; otherwise a note named after the
  // target is created and selected. Returns the selected vault path.
  std::optional<kf::Text> createNoteFromLinkTarget(const kf::Text& target);

  // ---- Pins. The vault's pin file is the truth: every change is written to it before the
  // list takes it over, so a failed write (logged) leaves the list as it was. Without a bound
  // vault every pin operation does nothing.

  // The list's copy of the pin file, read when the vault is bound and after each change.
  [[nodiscard]] const vault::PinState& pinStoreState() const { return pinStoreState_; }
  // Incremented after every stored pin change and every reload.
  kf::Property<int64_t> pinChangeNonce;

  // Pins the note when the pin file (read afresh) does not pin it, else unpins it.
  void togglePin(const kf::Text& vaultPath);
  // A new pin goes after every ordered pin; unpinning leaves a tombstone. Pinning a pinned
  // note or unpinning one that is not pinned writes nothing.
  void setVaultSyncedPin(const kf::Text& vaultPath, bool pinned);
  // Gives the note `order` (1-based) in the pin order, pinning it when it was not; starts from
  // the list's copy, not the file.
  void setVaultSyncedPinOrder(const kf::Text& vaultPath, int64_t order);
  // Moves a pinned note to the 1-based `slot` of the pinned order (clamped to the pinned
  // notes), renumbering only the pins whose position changed. A note not pinned stays as it is.
  void movePinnedNote(const kf::Text& vaultPath, int64_t slot);
  // The window's "pin to slot": pins the note if needed, then moves it to `slot`.
  void pinToSlot(const kf::Text& vaultPath, int64_t slot);
  // The pinned notes in pin order, at most the first nine: slot n is index n - 1.
  [[nodiscard]] std::vector<vault::NoteRef> pinnedNotesForSlots() const;
  // Selects the pinned note at the 0-based `index` of the slots; nothing past their end.
  void selectPinnedNote(int64_t index);
  // The pinned ones of `notes` in pin order: ordered pins by order (the later updated first
  // among equal orders), then the pins without an order, the later updated first.
  [[nodiscard]] static std::vector<vault::NoteRef> pinnedNotesInOrder(
      const std::vector<vault::NoteRef>& notes, const vault::PinState::Entries& entries);

  // How `deleteNote` disposes of a file (the user's trash by default; tests replace it).
  std::function<kf::Expected<void, kf::FsError>(const std::filesystem::path&)> trashFile =
      [](const std::filesystem::path& file) { return kf::moveToTrash(file); };

 private:
  // Writes `state` to the pin file and takes it over; logs `failure` and changes nothing when
  // the write fails.
  void storePins(vault::PinState state, const char* failure);
  [[nodiscard]] bool isTaken(const kf::Text& vaultPath) const;
  [[nodiscard]] std::filesystem::path fileOf(const kf::Text& vaultPath) const;
  // Writes `text` to a new note named `base` (counting up " 2", " 3"... while taken) in
  // `folder` and lists it; never replaces a file.
  std::optional<kf::Text> writeNewNote(const kf::Text& base, const std::optional<kf::Text>& folder,
                                       const std::string& text);

  const kf::Clock* clock_;
  kf::Property<std::optional<kf::Text>> selectedVaultPath_;
  struct AlwaysDifferent {
    bool operator()(const auto&, const auto&) const { return false; }
  };
  kf::Property<std::optional<shell::Dependencies>, AlwaysDifferent> deps_;
  vault::PinState pinStoreState_;
  kf::Logger logger_{"NoteListViewModel"};
};

}  // namespace kestrow::notelist
