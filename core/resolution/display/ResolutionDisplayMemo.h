#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/PositionSlots.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}  // namespace kestrow::markup

namespace kestrow::resolution {

// Remembers the display text that a note's find directives make of an item, keyed by the item's
// content, its type, the token of the directive list that applies to it and the token of the
// parser configuration. The two long inputs are interned as 64-bit tokens so that a key stays
// one string and three scalars. Bounded twice: past `capacity` entries the least recently used
// eighth is dropped at once, and an entry whose bytes would take the memo past `byteBudget`
// first drops the least recently used entries until an eighth of the budget is free. An entry's
// bytes are an estimate: its node and key structures plus the characters of its content and of
// its display text.
//
// Thread-safe: any thread may call any member; one mutex guards all state. The memo does not
// run the engine. A caller looks a key up, computes the value on a miss outside the lock and
// stores it; two threads may compute the same key at once, the later store wins.
class ResolutionDisplayMemo {
 public:
  using PreparedDirective = resolution::PreparedDirective;
  using AppliedFingerprint = resolution::AppliedFingerprint;
  using AppliedMask = resolution::AppliedMask;

  // The engine rewrote the item: this is its display text.
  struct Display {
    kf::Text text;
    bool operator==(const Display&) const = default;
  };
  // The engine matched nothing: the item keeps its own text.
  struct NoMatch {
    bool operator==(const NoMatch&) const = default;
  };
  using Value = std::variant<Display, NoMatch>;
  // A value as the memo keeps it: the display text in a box its copies share (see
  // BoxedOptional), or no box for NoMatch. An entry handed the box holds the memo's very text,
  // not a copy of it; an evicted entry leaves the text to whoever still holds the box.
  using SharedDisplay = kf::BoxedOptional<kf::Text>;

  struct Key {
    kf::Text content;  // the item's raw content
    std::optional<markup::ItemType> itemType;
    uint64_t appliedProgramToken = 0;
    uint64_t configToken = 0;

    bool operator==(const Key&) const = default;
  };

  // An item's content held by whoever else keeps that text (a note's item content), so that a
  // key made from it shares the text rather than copying it.
  using OwnedText = kf::SharedText;

  // A key whose content is shared: it hashes and compares as the Key with that content.
  struct SharedKey {
    OwnedText content;
    std::optional<markup::ItemType> itemType;
    uint64_t appliedProgramToken = 0;
    uint64_t configToken = 0;
  };

  // A key that borrows its content, for lookups that should not copy the text.
  struct KeyView {
    kf::TextView content;
    std::optional<markup::ItemType> itemType;
    uint64_t appliedProgramToken = 0;
    uint64_t configToken = 0;
  };

  // Counters and table sizes at one moment, for diagnostics and tests.
  struct Statistics {
    std::size_t entryCount = 0;
    int64_t hits = 0;
    int64_t misses = 0;
    std::size_t configCount = 0;
    int64_t appliedProgramCount = 0;

    bool operator==(const Statistics&) const = default;
  };

  // The shared memo is bounded by memory rather than by entries, so that a note of any length
  // can keep the display of every item (a count bound below the note's item count makes every
  // full resolve cycle through it and hit nothing).
  static constexpr std::size_t sharedCapacity = 4'000'000;
  static_assert(sharedCapacity <= PositionSlots::maxPositions, "every entry has a slot");
  static constexpr std::size_t sharedByteBudget = std::size_t{96} << 20;
  static constexpr std::size_t unlimitedBytes = static_cast<std::size_t>(-1);
  // Interning past these limits clears the table concerned.
  static constexpr std::size_t maxConfigTokens = 256;
  static constexpr int64_t maxAppliedPrograms = 4096;

  // `capacity` must be at least 1 (asserted; a release build treats 0 as 1); one past the
  // positions a slot names (`PositionSlots::maxPositions`) is taken as that many.
  explicit ResolutionDisplayMemo(std::size_t capacity, std::size_t byteBudget = unlimitedBytes);
  ResolutionDisplayMemo(const ResolutionDisplayMemo&) = delete;
  ResolutionDisplayMemo& operator=(const ResolutionDisplayMemo&) = delete;

  // The process-wide memo of capacity `sharedCapacity` and budget `sharedByteBudget`, made on
  // first use and never destroyed before exit.
  static ResolutionDisplayMemo& shared();

  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] std::size_t byteBudget() const { return byteBudget_; }
  // The estimated bytes of the entries held now.
  [[nodiscard]] std::size_t entryBytes() const;

  // The token of the pair, interned on first sight. Tokens start at 1 and are never issued
  // twice in a process. Interning a configuration beyond `maxConfigTokens` empties the memo and
  // the table first: the dropped tokens will never come back, nor will their entries be hit.
  [[nodiscard]] uint64_t configToken(const markup::PrefixMapping& prefixMapping,
                                     bool inlineFormattingDisabled);

  // The token of the directive list that `mask` selects from `prepared` (in prepared order).
  // `fingerprint` only picks the bucket; each candidate record is compared directive by
  // directive, so two lists never share a token even when their fingerprints collide, unless
  // they differ in their lines alone (see `sameEffect`: those make the same displays).
  // Interning beyond `maxAppliedPrograms` records empties the table (memo entries stay and age
  // out, since their tokens are never issued again).
  [[nodiscard]] uint64_t appliedProgramToken(const AppliedFingerprint& fingerprint,
                                             const AppliedMask& mask,
                                             std::span<const PreparedDirective> prepared);

  // For a program too long for the two mask words: the token of the whole program, interned on
  // first sight and compared directive by directive, lines aside (see `sameEffect`). The memo
  // keeps up to `maxLargePrograms` programs; interning one more forgets them all, and the
  // subsets named under them.
  [[nodiscard]] uint64_t largeProgramToken(std::span<const PreparedDirective> prepared);

  // The token of the directive list that `maskWords` selects (bit i of word i / 64 for position
  // i) from the program `programToken` stands for. Interned by the exact words, so two
  // different subsets never share a token; bounded like the applied programs above, and drawn
  // from the same sequence, so it never equals an applied-program token either.
  [[nodiscard]] uint64_t largeSubsetToken(uint64_t programToken,
                                          std::span<const uint64_t> maskWords);

  static constexpr std::size_t maxLargePrograms = 8;

  // The hash a key is placed by. A caller that works it out ahead (see `prefetchSlot`) hands it
  // to the lookup and to the store after a miss, so that neither hashes the content again.
  [[nodiscard]] static std::size_t hashOf(const KeyView& key);

  // Asks the processor for the table slot where a lookup of a key of `hash` starts, so that a
  // pass that knows its next items' keys finds each slot in the cache when it gets there. A hint
  // only: takes no lock, reads nothing, and a table laid out again meanwhile costs only the
  // fetch.
  void prefetchSlot(std::size_t hash) const;

  // The memoised value, or nothing; a hit makes the entry the most recently used.
  [[nodiscard]] std::optional<Value> lookup(const KeyView& key);
  [[nodiscard]] std::optional<Value> lookup(const Key& key);
  // The same lookup, answered with the memo's own box instead of a copy of its text.
  [[nodiscard]] std::optional<SharedDisplay> lookupShared(const KeyView& key);
  // The same, for a key whose `hashOf` is `hash`.
  [[nodiscard]] std::optional<SharedDisplay> lookupShared(const KeyView& key, std::size_t hash);

  // Inserts or replaces. Replacing never evicts; inserting into a full memo first drops the
  // least recently used `evictionBatch()` entries, and inserting past the byte budget drops the
  // least recently used entries until an eighth of the budget is free besides the new entry.
  // An entry larger than the whole budget is not stored.
  void store(Key key, Value value);
  // The same, keeping `display` itself (an empty box stores NoMatch), so that the memo and the
  // caller share one text.
  void storeShared(Key key, SharedDisplay display);
  // The same, keeping `key.content` itself (not null) as the key's text, so that the memo holds
  // no copy of a text its owner already keeps. Whatever owns the text stays alive as long as the
  // entry does. Bounded and estimated exactly as the Key with that content.
  void storeShared(SharedKey key, SharedDisplay display);
  // The two stores for a key whose `hashOf` is `hash`.
  void storeShared(Key key, SharedDisplay display, std::size_t hash);
  void storeShared(SharedKey key, SharedDisplay display, std::size_t hash);

  // How many entries one eviction drops: an eighth of the capacity, at least one.
  [[nodiscard]] std::size_t evictionBatch() const;

  [[nodiscard]] Statistics statistics() const;

  // The recencies are numbered anew once the access sequence reaches `limit` (more than the
  // capacity) instead of the largest 32-bit value, so that a test can cross that point.
  void setAccessLimit(uint32_t limit);

  // Drops every memoised value and keeps the interned tokens (and the counters): the next
  // lookups miss as in a fresh process, without retiring a token a caller may still hold.
  void clearEntries();

  // The entries the memo's storage has room for now, for tests.
  [[nodiscard]] std::size_t entryRoom() const;

 private:
  // One memoised value under its key, packed into 32 bytes, since a long note keeps an entry
  // for most of its items. The content is held through a shared handle: a key stored from a Key
  // owns a fresh one, a key stored from a SharedKey shares its owner's. The two tokens are kept
  // in 32 bits each: a key whose token does not fit is neither stored nor found (see
  // `keepsTokensOf`), so a kept key is always the whole key. The recency is 32 bits too, numbered
  // anew in its order before the sequence would wrap (see `nextAccessLocked`).
  struct Entry {
    OwnedText content;
    SharedDisplay display;  // empty for NoMatch
    uint32_t appliedProgramToken = 0;
    uint32_t configToken = 0;
    uint32_t lastAccess = 0;  // the access sequence of the entry's last hit or store
    std::optional<markup::ItemType> itemType;
  };
  // The entries in blocks of a fixed count, found by position: the storage grows a block at a
  // time and never holds more than one block of spare room, where a vector grown by doubling
  // could leave up to half its room empty for as long as a long note stays open, and copies
  // every entry each time it doubles.
  class EntryBlocks {
   public:
    static constexpr std::size_t blockEntries = 1024;

    [[nodiscard]] std::size_t size() const { return size_; }
    // The entries the blocks held now have room for.
    [[nodiscard]] std::size_t room() const { return blocks_.size() * blockEntries; }
    [[nodiscard]] Entry& operator[](std::size_t at) {
      return (*blocks_[at / blockEntries])[at % blockEntries];
    }
    [[nodiscard]] const Entry& operator[](std::size_t at) const {
      return (*blocks_[at / blockEntries])[at % blockEntries];
    }
    void push_back(Entry entry) {  // NOLINT(readability-identifier-naming): as the vector's
      if (size_ == room()) blocks_.push_back(std::make_unique<Block>());
      (*this)[size_++] = std::move(entry);
    }
    // Drops the entries from `count` on, and gives back the blocks left empty.
    void truncate(std::size_t count) {
      for (std::size_t at = count; at < size_; ++at) (*this)[at] = Entry{};
      size_ = std::min(size_, count);
      blocks_.resize((size_ + blockEntries - 1) / blockEntries);
    }
    void clear() {
      blocks_.clear();
      size_ = 0;
    }

   private:
    using Block = std::array<Entry, blockEntries>;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t size_ = 0;
  };

  // Whether an entry can hold the tokens of `key`.
  [[nodiscard]] static bool keepsTokensOf(const KeyView& key) {
    return key.appliedProgramToken <= UINT32_MAX && key.configToken <= UINT32_MAX;
  }
  // Whether `entry` holds the key `key` names.
  [[nodiscard]] static bool holdsKey(const Entry& entry, const KeyView& key);

  // The prefix mapping is kept as its raw value: that text is what makes two mappings equal.
  struct ConfigKey {
    kf::Text prefixMappingRawValue;
    bool inlineFormattingDisabled = false;
    bool operator==(const ConfigKey&) const = default;
  };
  struct ConfigKeyHash {
    std::size_t operator()(const ConfigKey& key) const;
  };
  struct FingerprintHash {
    std::size_t operator()(const AppliedFingerprint& fingerprint) const;
  };
  struct AppliedProgramRecord {
    uint64_t token = 0;
    std::vector<markup::FindDirective> directives;  // the applicable ones, in prepared order
  };

  struct LargeProgramRecord {
    uint64_t token = 0;
    std::vector<PreparedDirective> prepared;
  };
  struct SubsetKey {
    uint64_t programToken = 0;
    std::vector<uint64_t> words;
    bool operator==(const SubsetKey&) const = default;
  };
  struct SubsetKeyHash {
    std::size_t operator()(const SubsetKey& key) const;
  };

  // These need `mutex_` held. Drops the least recently used entries so that one of
  // `incomingBytes` fits both bounds.
  void evictLocked(std::size_t incomingBytes);
  // The next value of the access sequence; before the sequence would pass `accessLimit_`, the
  // entries' recencies are numbered anew from 1 in their order.
  uint32_t nextAccessLocked() {
    if (accessSequence_ >= accessLimit_) renumberAccessesLocked();
    return ++accessSequence_;
  }
  void renumberAccessesLocked();
  // Whether an entry of `bytes` fits the byte budget beside the entries held now.
  [[nodiscard]] bool fitsLocked(std::size_t bytes) const {
    return bytes <= byteBudget_ && entryBytes_ <= byteBudget_ - bytes;
  }

  const std::size_t capacity_;
  const std::size_t byteBudget_;
  mutable std::mutex mutex_;
  std::size_t entryBytes_ = 0;
  // Stores `display` under the key `view` reads; `makeKey` makes the key to keep, and is called
  // only when the entry is new (replacing keeps the stored key).
  template <class MakeKey>
  void storeEntry(const KeyView& view, std::size_t hash, MakeKey&& makeKey, SharedDisplay display);

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // These need `mutex_` held too. The position in `entries_` of the entry `view` (of hash
  // `hash`) names, or npos.
  [[nodiscard]] std::size_t findLocked(const KeyView& view, std::size_t hash) const;
  void insertLocked(std::size_t hash, Entry entry);
  // The bits `entry` is filed under in `slots_`: those of its key's hash, worked out again when
  // the table is laid out anew.
  static uint32_t slotBitsOf(const Entry& entry);
  // Hands `prefetchSlot` where the slots lie now; after every new layout of the table.
  void publishSlotsLocked();
  // Drops every entry, leaving `entryBytes_` to the caller.
  void clearStorageLocked();

  // The entries in no particular order, found through `slots_` (at most half full) by the low
  // 32 bits of their hashes. The memo is read once per item of every resolve.
  EntryBlocks entries_;
  PositionSlots slots_;
  // Where `slots_` lies and its index mask, for `prefetchSlot` to read without the lock. Set
  // whenever the table is laid out anew.
  std::atomic<const uint32_t*> slotData_{nullptr};
  std::atomic<std::size_t> slotMask_{0};
  // Advanced on every hit and every store; at most `accessLimit_`.
  uint32_t accessSequence_ = 0;
  uint32_t accessLimit_ = UINT32_MAX;
  int64_t hits_ = 0;
  int64_t misses_ = 0;
  std::unordered_map<ConfigKey, uint64_t, ConfigKeyHash> configTokens_;
  uint64_t nextConfigToken_ = 1;
  std::unordered_map<AppliedFingerprint, std::vector<AppliedProgramRecord>, FingerprintHash>
      appliedPrograms_;
  int64_t appliedProgramCount_ = 0;
  uint64_t nextAppliedProgramToken_ = 1;
  std::vector<LargeProgramRecord> largePrograms_;
  std::unordered_map<SubsetKey, uint64_t, SubsetKeyHash> largeSubsets_;
};

}  // namespace kestrow::resolution
