#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

class NoteMetadataStore;
class VaultManager;

// One note of the vault as the note list knows it.
struct NoteRef {
  // Folder and title joined by "/", or the title alone; NFC. The key of the note.
  kf::Text vaultPath;
  // The file-name stem as listed, NFC.
  kf::Text title;
  // The folder relative to the vault, "/"-separated, NFC; absent in the vault root.
  std::optional<kf::Text> relativePath;
  kf::Date createdAt;
  // The file's modification date: the sort key.
  kf::Date updatedAt;
  kf::Date firstSeenAt;
  // SHA-256 (32 raw bytes) of the file's first 4096 bytes; absent until computed.
  std::optional<std::string> contentHash4kb;
  bool operator==(const NoteRef&) const = default;
};

// The open vault's notes, newest first, with an index by vault path. Main thread only.
//
// `notes` is kept sorted by `updatedAt` (never older before newer) through small edits: a save
// costs a binary search and one list edit, and a ref whose new date still fits between its
// neighbours is replaced in place. Every mutation raises `generation` (with a notification),
// so indexes built from the list know when to rebuild; `notes` and `lastRename` notify only on
// a real change.
class VaultStore {
 public:
  struct RenameEvent {
    kf::Text from;
    kf::Text to;
    bool operator==(const RenameEvent&) const = default;
  };

  // `metadataStore` must outlive the store.
  explicit VaultStore(NoteMetadataStore& metadataStore);
  VaultStore(const VaultStore&) = delete;
  VaultStore& operator=(const VaultStore&) = delete;

  [[nodiscard]] kf::Property<std::vector<NoteRef>>& notes() { return notes_; }
  [[nodiscard]] kf::Property<int64_t>& generation() { return generation_; }
  // Raised with `generation` whenever a note may have appeared, gone or taken another path or
  // title. A ref put in place of its own path's under the same title (a note's dates refreshed
  // as it is edited) leaves it, so that what reads only the notes' names, such as the links
  // between notes, is not redone at every keystroke.
  [[nodiscard]] kf::Property<int64_t>& namesGeneration() { return namesGeneration_; }
  [[nodiscard]] kf::Property<std::optional<RenameEvent>>& lastRename() { return lastRename_; }
  [[nodiscard]] const std::unordered_map<kf::Text, NoteRef>& byPath() const { return byPath_; }
  // The per-note bookkeeping that goes with the list.
  [[nodiscard]] NoteMetadataStore& metadataStore() const { return metadataStore_; }

  // Replaces the content with the vault's note files (dates from the files, first-seen dates
  // and digests from the metadata store, whose entries of missing notes are then dropped
  // unless the vault is empty). Returns the number of files read. A vault folder that cannot be
  // listed leaves the content and the metadata as they are and returns the listing's error.
  kf::Expected<int64_t, kf::FsError> load(const VaultManager& manager);
  // Adds `ref`, or replaces the ref stored under its path.
  void upsert(const NoteRef& ref);
  // Removes the `remove` refs (each as stored: found by its date and path; others are
  // ignored) and inserts `insert` before every ref of its date. Does not touch `byPath`.
  void applyMutation(const std::vector<NoteRef>& remove, const std::optional<NoteRef>& insert);
  // Removes the note stored under `vaultPath`, if any.
  void remove(const kf::Text& vaultPath);

  // Groups many mutations (a pass over the whole vault): while one is alive, `byPath` follows
  // every mutation at once but `notes` keeps its earlier content; the list is rebuilt once
  // (one sort and merge, linear in the list) and `generation` raised once when the outermost
  // batch ends, and only when something changed. Each ref then stands before the refs of its
  // date that were not mutated; a ref replaced by one of the same date keeps its place.
  class Batch {
   public:
    explicit Batch(VaultStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    VaultStore& store_;
  };
  // Gives the note at `oldPath` the path `newPath` (its folder and title follow the new path,
  // its dates and metadata stay), replacing a note stored there, and moves its metadata entry.
  void renameNote(const kf::Text& oldPath, const kf::Text& newPath);
  // The newest note whose title is canonically equal to `title` (case-sensitive).
  [[nodiscard]] std::optional<NoteRef> refMatchingTitle(kf::TextView title) const;

 private:
  enum class Names { mayChange, kept };
  void raiseGeneration(Names names = Names::mayChange);
  void recordInBatch(const std::vector<NoteRef>& remove, const std::optional<NoteRef>& insert);
  void commitBatch();

  // Mutations recorded by open batches: refs of `notes` to drop (by path, date-checked at the
  // commit), refs to put in place of a stored one of the same date, and refs to insert in
  // recording order (a later record of a path drops an earlier pending one).
  struct PendingBatch {
    std::unordered_map<kf::Text, kf::Date> removed;
    std::unordered_map<kf::Text, NoteRef> replaced;
    std::vector<std::optional<NoteRef>> inserted;
    std::unordered_map<kf::Text, size_t> insertedAt;
    bool changed = false;
  };

  kf::Property<std::vector<NoteRef>> notes_;
  kf::Property<int64_t> generation_{0};
  kf::Property<int64_t> namesGeneration_{0};
  kf::Property<std::optional<RenameEvent>> lastRename_;
  std::unordered_map<kf::Text, NoteRef> byPath_;
  NoteMetadataStore& metadataStore_;
  int batchDepth_ = 0;
  PendingBatch pending_;
};

// The position of date `date` in a newest-first list: the first index whose `updatedAt` is not
// later than it (the list's size when all are later).
[[nodiscard]] size_t datePosition(const std::vector<NoteRef>& notes, kf::Date date);

}  // namespace kestrow::vault
