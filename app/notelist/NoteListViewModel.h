#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/editor/EditorCollaborators.h"
#include "app/editor/Note.h"
#include "app/notelist/NoteSection.h"
#include "app/shell/VaultDependencies.h"
#include "app/shell/VaultLifecycleServices.h"
#include "app/vault/PinState.h"
#include "app/vault/SmartFolder.h"
#include "app/vault/VaultStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/FuzzyMatcher.h"
#include "core/search/SearchableText.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::notelist {

// One main window's list of the vault's notes: a copy of the vault store's notes kept in list
// order (pinned first, then the later updated first), the selection the window opens, the
// search, the archive filter, the pins and the caches of note texts and metadata that search,
// sorting and sections read. The list follows the store: every change of the store's notes
// re-syncs it once, on a later turn of the main loop. Before a vault is attached it lists
// nothing. Main thread only.
class NoteListViewModel final : public shell::BoundNoteList, public editor::NoteRenameParticipant {
 public:
  // `settings` holds "prefixMapping" and "disabledPrefixes" (the standard store when null);
  // `calendar` decides the day boundaries of the sections (the user's current calendar, read at
  // each use, when absent).
  explicit NoteListViewModel(const kf::Clock& clock = kf::systemClock(),
                             kf::Defaults* settings = nullptr,
                             std::optional<kf::Calendar> calendar = std::nullopt);
  ~NoteListViewModel() override;
  NoteListViewModel(const NoteListViewModel&) = delete;
  NoteListViewModel& operator=(const NoteListViewModel&) = delete;

  kf::Property<kf::Text> searchQuery;
  kf::Property<bool> isSearching;
  // Archived notes appear in the date sections.
  kf::Property<bool> showArchived;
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
  void setSearchQuery(kf::Text query) { searchQuery.set(std::move(query)); }
  // Reads the pin file again (changes made by another window or device) and notifies.
  void reloadPins() override;
  // Reads the store now (its changes reach `notes` a turn later otherwise), then selects the
  // first note of the list or creates a new note when none is left.
  void selectFirstNoteOrCreate() override;

  // Binds the vault: stores its services, reads its pins and starts following its store (the
  // first sync runs at once). Every call notifies.
  void attachDependencies(std::optional<shell::Dependencies> deps);
  [[nodiscard]] const std::optional<shell::Dependencies>& deps() const { return deps_.get(); }

  // The vault's notes in list order; their raw text is always empty (texts live in the cache).
  // Notes equal in pin state and date keep the store's order. Empty while no vault is bound.
  [[nodiscard]] const std::vector<editor::Note>& notes() const { return notes_.get(); }
  // Emitted after every re-sync and re-sort.
  [[nodiscard]] sigc::signal<void()>& notesChanged() { return notes_.changed(); }

  // The vault paths in the order the list shows them: while searching the filtered notes,
  // otherwise the notes of the sections, section after section.
  [[nodiscard]] std::vector<kf::Text> displayedVaultPaths();
  // How many passes over the notes have made the displayed list so far: searches filtering the
  // notes and groupings into sections (for measuring).
  [[nodiscard]] int64_t listPasses() const { return listPasses_; }

  // The note's metadata as its metadata lines say (empty when metadata are switched off, the
  // metadata prefix is not one character, or the note's text cannot be read). Cached per note
  // until its date changes.
  [[nodiscard]] markup::MetadataValues metadataForNote(const editor::Note& note);
  // The metadata of a text: lines of at least two characters starting with `prefixCharacter`
  // and a space, not indented.
  [[nodiscard]] static markup::MetadataValues parseMetadataLines(kf::TextView text,
                                                                 kf::TextView prefixCharacter);
  // Reads the text of every listed note whose cached text is missing or older than the note.
  // Unreadable files are left out, silently.
  void loadRawTextsIfNeeded();
  // How many note files the text cache has read so far (for measuring).
  [[nodiscard]] int64_t rawTextReads() const { return rawTextReads_; }
  // The cached text of a note, when read.
  [[nodiscard]] const kf::Text* cachedRawText(const kf::Text& vaultPath) const;

  // How the user's settings parse notes: the stored prefix mapping, the switched-off line types
  // and the parser switches (the vault's, else the stored ones).
  [[nodiscard]] markup::PrefixMapping prefixMapping() const;
  [[nodiscard]] markup::ItemTypeSet disabledPrefixes() const;
  [[nodiscard]] markup::ParseFlags parseFlags() const;

  // A rename of one of the vault's notes: the pin and the selection move with it; the store's
  // own change re-syncs the list.
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override;

  // `base` when it is not taken, else the first free "base (2)", "base (3)", ...
  [[nodiscard]] static kf::Text uniqueTitle(const kf::Text& base,
                                            const std::vector<kf::Text>& takenTitles);

  // ---- Sections (no search running).

  // The sections in order pinned, today, yesterday, this week, earlier; empty ones left out.
  // Archived notes only with `showArchived`; pinned notes only in the pinned section.
  [[nodiscard]] std::vector<NoteSectionGroup> groupNotesIntoSections();
  // A date section's notes: a priority before none and the higher first, then the later
  // updated first; equal notes keep their order.
  [[nodiscard]] std::vector<editor::Note> sortSectionNotes(std::vector<editor::Note> notes);
  // The three day boundaries as last renewed (the distant past before the first use).
  struct DayBoundaries {
    kf::Date startOfToday;
    kf::Date startOfYesterday;
    kf::Date startOfWeek;
  };
  [[nodiscard]] const DayBoundaries& dayBoundaries() const { return dayBoundaries_; }

  // ---- Search.

  // The notes matching the search in list order; every note while not searching or with an
  // empty query.
  [[nodiscard]] std::vector<editor::Note> filteredNotes();
  struct Snippet {
    kf::Text line;
    int64_t matchingLines = 0;
    bool operator==(const Snippet&) const = default;
  };
  // The note's first text line that the whole search text matches, cleaned, and the number of
  // such lines; nothing while not searching or when no line matches.
  [[nodiscard]] std::optional<Snippet> searchSnippet(const editor::Note& note);
  // A line without its leading line prefix: trimmed, and a prefix character followed by a
  // space dropped.
  [[nodiscard]] static kf::Text snippetLine(kf::TextView line,
                                            const markup::PrefixMapping& mapping);

  // Ends searching: not searching, empty query, and the note texts are read anew next time.
  void clearSearch();

  // ---- Creating, copying and deleting notes. Every new file is written beside the others
  // without ever replacing one (a name the store does not know may still be taken on disk: the
  // next number is used), recorded as the application's own write, listed and selected.

  // A new empty note in the vault root, titled after `title` cleaned as titles are ("[", "]",
  // "|", "#" dropped, trimmed), or after today's date ("yyyy-MM-dd" in the user's calendar and
  // zone) when that leaves nothing; a taken title becomes "title (2)", "title (3)", ... Returns
  // the new vault path; a failed write is logged ("Failed to create note: ...") and changes
  // nothing.
  std::optional<kf::Text> createNote(const std::optional<kf::Text>& title = std::nullopt);
  // Emitted when createNote made no note: with the error of the write, or with none when the
  // vault folder is away (then nothing is written, so the folder is never made again). Also
  // emitted, with none, by duplicateNote while the vault folder is away.
  [[nodiscard]] sigc::signal<void(const std::optional<kf::FsError>&)>& noteCreationFailed() {
    return noteCreationFailed_;
  }
  // The note a link names ("Projects/Plan": Plan in the folder Projects, made when missing):
  // selected when the store holds it, else written and selected. A target whose file belongs to
  // another title opens that note; a blank target, a title of dropped characters only and a
  // folder notes cannot live in ("..", hidden, the media folder) give none. Returns the
  // selected vault path.
  std::optional<kf::Text> createNoteFromLinkTarget(const kf::Text& target);
  // A copy of the listed note's file beside it, titled "title (2)" (or the next free number),
  // listed and selected. None when the note is not listed or a file cannot be read or written
  // (logged).
  std::optional<kf::Text> duplicateNote(const kf::Text& vaultPath);
  // Moves the note's file to the trash (a file already gone is no error) and drops the note
  // from the store, the parsed-note cache, the search index, its pin and the selection; then
  // lets go of the media only it used while "autoDeleteOrphanedMedia" is on. A failed move, or
  // a vault folder that is not present, is logged ("Failed to delete note: ..."), emits
  // `noteDeleteFailed` and returns false with the note still listed, selected and its media
  // kept.
  bool deleteNote(const kf::Text& vaultPath);
  // Emitted by deleteNote before the file moves, with the note's vault path: an editor holding
  // typing for the note writes it now, so that the Trash keeps it and nothing is left to write
  // the note back once it is gone.
  [[nodiscard]] sigc::signal<void(const kf::Text&)>& noteWillBeDeleted() {
    return noteWillBeDeleted_;
  }
  // Emitted by deleteNote when the note stays, with its vault path and the trash's error (none:
  // the vault folder is away).
  [[nodiscard]] sigc::signal<void(const kf::Text&, const std::optional<kf::FsError>&)>&
  noteDeleteFailed() {
    return noteDeleteFailed_;
  }
  // Renames the note through the vault's rename service (which cleans the title, moves the
  // file and tells the participants, this list among them); an empty or unchanged title changes
  // nothing. A refusal (a title another note has, a failed move) is logged ("renameNote failed:
  // ...") and leaves everything as it was. Returns the vault path after the rename; none on a
  // failure or without a service.
  std::optional<kf::Text> renameNote(const kf::Text& vaultPath, const kf::Text& newTitle);
  // The text of the note's file as it is on disk; fails without a vault or when it cannot be
  // read.
  [[nodiscard]] kf::Expected<kf::Text, kf::FsError> readNoteText(const kf::Text& vaultPath) const;
  // The bound vault's rename service; none (or unset) while there is none. The window sets it.
  std::function<editor::NoteRenameService*()> renameService;
  // The media names the note's media items and embeds refer to, in document order with
  // duplicates: from its cached parse, else its file; empty when it cannot be read.
  [[nodiscard]] std::vector<std::string> mediaNamesOfNote(const kf::Text& vaultPath);
  // Hands `candidates` to the media clean-up while the setting is on and a vault is bound.
  void deleteOrphanedMediaIfEnabled(const std::vector<std::string>& candidates);

  // The setting that lets a deletion take the media no other note uses with it.
  static constexpr std::string_view autoDeleteOrphanedMediaKey = "autoDeleteOrphanedMedia";

  // ---- Smart folders: saved searches of the vault, in ".kestrow/smartFolders.json".

  // The vault's folders by ascending `sortIndex` (ties in file order), read when the vault is
  // bound. Saving and deleting always notify; an assignment only when the list differs.
  kf::Property<std::vector<vault::SmartFolder>> smartFolders;
  // The folder whose query the browser put into the search field.
  kf::Property<std::optional<kf::Uuid>> activeSmartFolderId;
  // Saves the search text under `name` (spaces and tabs trimmed; a blank name saves nothing):
  // a folder of that exact name takes the query (and `icon` when given), else a new folder is
  // appended after the highest index. The file is written at once.
  void saveSmartFolder(kf::TextView name, std::optional<kf::Text> icon = std::nullopt);
  // Removes the folder (the others keep their indexes), clears it as the active one, and writes
  // the file.
  void deleteSmartFolder(const kf::Uuid& id);
  // Writes the list to the vault; a failure is logged ("Failed to persist smart folders: ...")
  // and the list keeps the change. Nothing without a vault.
  void persistSmartFolders();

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
  // The pin file is read first, so a pin another window wrote is renumbered, not overwritten.
  void movePinnedNote(const kf::Text& vaultPath, int64_t slot);
  // The window's "pin to slot": pins the note if needed, then moves it to `slot`.
  void pinToSlot(const kf::Text& vaultPath, int64_t slot);
  // The pinned notes in pin order, at most the first nine: slot n is index n - 1.
  [[nodiscard]] std::vector<editor::Note> pinnedNotesForSlots() const;
  // Selects the pinned note at the 0-based `index` of the slots; nothing past their end.
  void selectPinnedNote(int64_t index);
  // The pinned ones of `notes` in pin order: ordered pins by order (the later updated first
  // among equal orders), then the pins without an order, the later updated first.
  [[nodiscard]] static std::vector<editor::Note> pinnedNotesInOrder(
      const std::vector<editor::Note>& notes, const vault::PinState::Entries& entries);
  // Sorts the notes again after a pin change: pinned first, then the later updated first.
  void resortNotesForPins();

  // How `deleteNote` and the media clean-up dispose of a file; unset, notes go through the
  // vault manager's trash and media to the user's trash. Tests replace it.
  std::function<kf::Expected<void, kf::FsError>(const std::filesystem::path&)> trashFile;

 private:
  // Follows the store: copies its notes in list order and arms one re-sync for its next change.
  void syncNotesFromStore();
  // The list's own note operations show their result at once, without waiting for the turn
  // that follows the store.
  void resyncAfterOwnChange();
  [[nodiscard]] std::vector<editor::Note> sortedForList(std::vector<editor::Note> notes) const;
  void renewDayBoundaries();
  [[nodiscard]] kf::Defaults& settings() const;
  // What the settings say of metadata lines, read once per pass over the notes.
  struct MetadataReading {
    bool disabled = false;
    // The one-character metadata prefix; none when the prefix is longer or unmapped.
    std::optional<kf::Text> prefix;
  };
  [[nodiscard]] MetadataReading metadataReading() const;
  [[nodiscard]] markup::MetadataValues metadataFor(const editor::Note& note,
                                                   const MetadataReading& reading);
  // Whether `term` (a free-text term's text) matches the note's title, tags, aliases or lines.
  [[nodiscard]] bool termMatchesNote(const search::FuzzyMatcher::AdaptiveQuery& term,
                                     const editor::Note& note,
                                     const markup::MetadataValues& metadata) const;
  // The cached text of a note with its searched forms, when read; they are made on demand, so
  // a search through a const pass still keeps them.
  [[nodiscard]] search::SearchableText* searchableText(const kf::Text& vaultPath) const;
  // The first line of `text` that the whole search text matches, uncleaned, and the number of
  // such lines.
  [[nodiscard]] std::optional<Snippet> matchingLines(kf::TextView text) const;
  // Writes `state` to the pin file and takes it over; logs `failure` and changes nothing when
  // the write fails.
  void storePins(vault::PinState state, const char* failure);
  [[nodiscard]] std::filesystem::path fileOf(const kf::Text& vaultPath) const;
  [[nodiscard]] bool hasVault() const;
  // Whether the bound vault's folder is away (VaultManager::isVaultFolderPresent): no note file
  // is made then. Only with a vault.
  [[nodiscard]] bool isVaultFolderAway() const;
  [[nodiscard]] std::vector<kf::Text> storeTitles() const;
  [[nodiscard]] kf::Text todayTitle() const;
  struct WrittenNote {
    kf::Text title;
    std::filesystem::path url;
  };
  // Writes `text` to a new file in `folder` under `base`, or the first of "base (2)", ... that
  // neither the store nor the disk holds.
  [[nodiscard]] kf::Expected<WrittenNote, kf::FsError> writeUnderFreeTitle(
      const kf::Text& base, const std::optional<kf::Text>& folder, const std::string& text);
  // Records the write, the metadata entry and the store entry of a written note and selects it.
  kf::Text registerWrittenNote(const WrittenNote& written, const std::optional<kf::Text>& folder,
                               const std::string& text, kf::Date createdAt, kf::Date updatedAt);
  // The listed note whose file is `url` (the same file under another spelling included).
  [[nodiscard]] std::optional<kf::Text> noteOwningFile(const std::optional<kf::Text>& folder,
                                                       const std::filesystem::path& url) const;
  void loadSmartFolders();

  const kf::Clock* clock_;
  kf::Defaults* settings_;
  std::optional<kf::Calendar> calendar_;
  kf::Property<std::optional<kf::Text>> selectedVaultPath_;
  struct AlwaysDifferent {
    bool operator()(const auto&, const auto&) const { return false; }
  };
  kf::Property<std::optional<shell::Dependencies>, AlwaysDifferent> deps_;
  kf::Property<std::vector<editor::Note>, AlwaysDifferent> notes_;
  vault::PinState pinStoreState_;
  DayBoundaries dayBoundaries_;
  // Each entry remembers the note date it was read or parsed for: a re-sync keeps the entries
  // of notes whose date did not change, so an autosave re-reads one file, not the vault.
  template <class Value>
  struct Dated {
    kf::Date updatedAt;
    Value value;
  };
  // The texts with the folded forms the filter searches them in, made at a note's first search
  // and kept while its text is (held by pointer: a searchable text is not copied).
  std::unordered_map<kf::Text, Dated<std::unique_ptr<search::SearchableText>>> cachedRawTexts_;
  // What `searchSnippet` found in each note for `snippetQuery_` (the line uncleaned), for the
  // note date it was found at; emptied with the texts it was found in.
  kf::Text snippetQuery_;
  std::unordered_map<kf::Text, Dated<std::optional<Snippet>>> snippetLines_;
  // False after a re-sync or clearSearch until the next loadRawTextsIfNeeded.
  bool rawTextsCurrent_ = false;
  int64_t rawTextReads_ = 0;
  int64_t listPasses_ = 0;
  std::unordered_map<kf::Text, Dated<markup::MetadataValues>> cachedMetadata_;
  std::optional<kf::Text> cachedMetadataPrefix_;
  sigc::connection storeConnection_;
  // The re-sync waiting for a later turn of the main loop; dropped with the model.
  kf::MainTimer pendingSync_;
  sigc::signal<void(const std::optional<kf::FsError>&)> noteCreationFailed_;
  sigc::signal<void(const kf::Text&)> noteWillBeDeleted_;
  sigc::signal<void(const kf::Text&, const std::optional<kf::FsError>&)> noteDeleteFailed_;
  kf::Logger logger_{"NoteListViewModel"};
};

}  // namespace kestrow::notelist
