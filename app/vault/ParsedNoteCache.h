#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/sync/ParsedNoteSource.h"
#include "app/vault/VaultReconciler.h"
#include "platform/base/BoundedLRU.h"
#include "platform/base/Date.h"
#include "platform/base/Fs.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// The vault's cache of parsed notes, shared by every reader of note content: at most
// `capacity` notes by vault path, an entry fresh only while its `mtime` equals the date the
// note list records for the path, and one load per path shared by every caller that asks while
// it runs. The cache reads no file: the loader and the date provider are handed to it.
//
// Keys are the path strings exactly as given (no normalisation), so an NFC and an NFD spelling
// of one note are two entries. Owned through a shared_ptr (see `create`): a running load holds
// the cache strongly only while its loader works, and callers waiting for a load hold it weakly.
// Main thread only.
class ParsedNoteCache final : public sync::ParsedNoteSource,
                              public ParsedNoteEviction,
                              public std::enable_shared_from_this<ParsedNoteCache> {
 public:
  using ParsedNote = sync::ParsedNote;
  using NotePointer = std::shared_ptr<const ParsedNote>;
  using LoadResult = kf::Expected<NotePointer, kf::FileReadError>;
  using ProcessedItems = kf::SharedList<markup::ProcessedItem>;
  using ProcessedItemsResult = kf::Expected<ProcessedItems, kf::FileReadError>;
  // Reads and parses the note of a vault path; `mtime` is the file's date when its text was read.
  // Called on the main thread; may suspend and hand work to other threads.
  using Loader = std::function<kf::Task<kf::Expected<ParsedNote, kf::FileReadError>>(kf::Text)>;
  // The modification date the note list records for a vault path, if any.
  using ModificationDateProvider = std::function<std::optional<kf::Date>(const kf::Text&)>;

  // The capacity of the application-wide cache.
  static constexpr int64_t applicationCapacity = 64;

  [[nodiscard]] static std::shared_ptr<ParsedNoteCache> create(
      int64_t capacity, Loader loader, ModificationDateProvider mtimeProvider);
  ~ParsedNoteCache() override;
  ParsedNoteCache(const ParsedNoteCache&) = delete;
  ParsedNoteCache& operator=(const ParsedNoteCache&) = delete;

  // The stored note whatever its date, without renewing its place; counts a hit or a miss.
  [[nodiscard]] NotePointer cachedNote(kf::TextView path) override;
  // Counts as `cachedNote`, without building a deferred entry's note or renewing its place.
  void countRead(kf::TextView path) override;
  // A fresh stored note, else the running load of `path` joined, else a new load (a miss). A
  // caller whose load was cancelled by `invalidateAll` asks once more; a second cancellation, or
  // the caller's own task being cancelled, fails with `isCancellation`. Other load errors are
  // passed on unchanged and store nothing.
  [[nodiscard]] kf::Task<LoadResult> parsedNote(kf::Text path) override;
  // As `parsedNote`; a load this call starts or joins keeps its resolve's state in the note for
  // the caller, who takes it over or drops it. The note as stored keeps it only until then.
  [[nodiscard]] kf::Task<LoadResult> parsedNoteToAdopt(kf::Text path) override;
  // The processed items of the note `parsedNote` answers, for a reader that needs no tree: a
  // fresh entry still deferred hands them on without building its note (the open note's tree
  // copied out of the editor's engine). Counts and renews as `parsedNote`.
  [[nodiscard]] kf::Task<ProcessedItemsResult> processedItems(kf::Text path);
  // The stored note only when fresh; renews its place either way; counts nothing, loads nothing.
  [[nodiscard]] NotePointer freshNote(kf::TextView path);

  // Inserts or replaces the entry of `path` (a new path may evict the least recently used).
  void store(NotePointer note, const kf::Text& path);
  void store(ParsedNote note, const kf::Text& path);
  // Makes the note of `path`; called at most once, on the main thread.
  using NoteBuilder = std::function<NotePointer()>;
  // `store` of a note built only when the entry is first read (or `buildDeferred` asks), for a
  // writer whose note is costly to copy out and may be replaced before anyone reads it. The
  // entry takes its place now and counts as fresh by `mtime`, the note's own date;
  // `processedItems` are those of the note `build` makes, answered by `processedItems` without
  // building it. Returns the entry's generation.
  uint64_t storeDeferred(NoteBuilder build, ProcessedItems processedItems, kf::Date mtime,
                         const kf::Text& path);
  // The generation of the entry of `path` while it is fresh: every entry stored gets a new one,
  // so a reader that kept what it made of an entry knows whether that entry still stands.
  // Renews nothing, counts nothing, builds nothing.
  [[nodiscard]] std::optional<uint64_t> freshGeneration(kf::TextView path) const;
  // Builds the entry of `path` now if it is still deferred; renews nothing and counts nothing.
  void buildDeferred(const kf::Text& path);
  // Drops the entry; a running load for the path goes on and stores its result.
  void remove(const kf::Text& path);
  void dropEntry(const kf::Text& vaultPath) override { remove(vaultPath); }
  // Drops every entry and cancels every running load (whose results are then never stored).
  void invalidateAll();

  [[nodiscard]] int64_t hits() const { return hits_; }
  [[nodiscard]] int64_t misses() const { return misses_; }
  [[nodiscard]] int64_t count() const { return storage_.count(); }
  [[nodiscard]] int64_t capacity() const { return storage_.capacity(); }
  [[nodiscard]] bool isLoading(const kf::Text& path) const { return inFlight_.contains(path); }
  // Whether the entry of `path` is one `storeDeferred` stored and nothing has built yet. Renews
  // nothing, counts nothing.
  [[nodiscard]] bool isDeferred(const kf::Text& path) const;
  // The stamp that orders eviction (the smallest goes first), for tests and diagnostics.
  [[nodiscard]] std::optional<uint64_t> stamp(const kf::Text& path) const {
    return storage_.stamp(path);
  }

  // The error of a load that was cancelled: ECANCELED in the POSIX domain.
  [[nodiscard]] static kf::FileReadError cancellationError(kf::TextView path);
  [[nodiscard]] static bool isCancellation(const kf::FileReadError& error);

 private:
  // Whether a caller adopts the note it asks for (see `parsedNoteToAdopt`).
  enum class Use { read, adopt };
  // One running load: the callers waiting for its result.
  struct Flight {
    std::vector<kf::StreamSender<LoadResult>> waiters;
    // The callers still waiting that adopt the note: its resolve state is kept for them.
    int adopters = 0;
  };
  struct Running {
    std::shared_ptr<Flight> flight;
    kf::TaskHandle task;
  };

  // One stored note, or the builder that makes it on its first read.
  class Entry {
   public:
    Entry(NotePointer note, uint64_t generation);
    Entry(NoteBuilder build, ProcessedItems processedItems, kf::Date mtime, uint64_t generation);
    [[nodiscard]] const NotePointer& note();
    // The note's processed items, without building a deferred note.
    [[nodiscard]] ProcessedItems processedItems() const;
    [[nodiscard]] kf::Date mtime() const;
    [[nodiscard]] uint64_t generation() const { return generation_; }
    [[nodiscard]] bool isDeferred() const { return build_ != nullptr; }

   private:
    NotePointer note_;
    NoteBuilder build_;
    ProcessedItems processedItems_;  // of a deferred note
    kf::Date mtime_;
    uint64_t generation_ = 0;
  };
  using EntryPointer = std::shared_ptr<Entry>;

  ParsedNoteCache(int64_t capacity, Loader loader, ModificationDateProvider mtimeProvider);

  [[nodiscard]] bool isFresh(const kf::Text& path, const Entry& entry) const;
  // The running load of `path`, or a new one.
  [[nodiscard]] std::shared_ptr<Flight> joinOrStartLoad(const kf::Text& path);
  // A generation no entry of any cache had before.
  static uint64_t nextGeneration();
  static kf::Task<LoadResult> request(std::weak_ptr<ParsedNoteCache> weak, kf::Text path, Use use);
  static kf::Task<LoadResult> load(std::weak_ptr<ParsedNoteCache> weak, kf::Text path);
  static kf::Task<ProcessedItemsResult> requestProcessedItems(std::weak_ptr<ParsedNoteCache> weak,
                                                              kf::Text path);

  kf::BoundedLRU<kf::Text, EntryPointer> storage_;
  Loader loader_;
  ModificationDateProvider mtimeProvider_;
  std::unordered_map<kf::Text, Running> inFlight_;
  int64_t hits_ = 0;
  int64_t misses_ = 0;
};

}  // namespace kestrow::vault
