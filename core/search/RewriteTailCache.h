#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

namespace kestrow::search::FindReplaceEngine {

// The display texts that the tail of one directive list makes of an item, by the state the item
// is in when a replacing directive matches it: the rest of the resolution depends on nothing
// else (see `resolveItemDisplay`). The items of a long note pass through the same states (equal
// lines, and lines that earlier rewrites made equal), so each tail is resolved once rather than
// once per item. Borrows `directives` and `settings` for its lifetime; one thread at a time.
//
// A state is its text and its tail: the position of the directive that matched, the item's type,
// whether the text is display text alone (a rewrite could not be written back into the source)
// or the source, and which directives from the position on reach the item. Tails are few (most
// items of a note share what reaches them), so each is kept once and named by a number. The
// states are kept one after another in one buffer, each with its text, and named by one open
// table, so that a pass over a long note makes no allocation per state and frees a few buffers
// at the end. Most states of a long note are never met again, so the table is read only where a
// small bit array in front of it says that the state may be there.
class RewriteTailCache {
 public:
  // At most about `capacity` states, and about 8 MiB of their texts, are kept: past either the
  // cache starts over empty when the next item starts.
  RewriteTailCache(const std::vector<markup::FindDirective>& directives,
                   const EngineSettings& settings, std::size_t capacity = defaultCapacity);

  RewriteTailCache(const RewriteTailCache&) = delete;
  RewriteTailCache& operator=(const RewriteTailCache&) = delete;

  // Whether the cache was made for exactly these directives and settings (by address).
  [[nodiscard]] bool serves(const std::vector<markup::FindDirective>& directives,
                            const EngineSettings& settings) const {
    return &directives == &directives_ && &settings == &settings_;
  }

  // Called before each item, of `type` and with the reaching bits `reaching` (bit i % 64 of word
  // i / 64 for directive i), which are borrowed until the next call: forgets the states
  // remembered for the last item. The numbers below stay valid until the next call.
  void startItem(std::optional<markup::ItemType> type, std::span<const uint64_t> reaching);

  // The number of the tail from the directive at `position` on for the item, whose text is the
  // display alone or the source as `displayOnly` says. Two items get the same number at a
  // position exactly when their types are equal and so are their reaching bits from `position`
  // on (the bits below it are not read).
  [[nodiscard]] uint32_t tail(uint32_t position, bool displayOnly);

  // The number of the display text the item ends with from `text` at `tail` when it is known;
  // otherwise nothing, and the state is remembered as one the item passes through, whose ending
  // `finish` records.
  [[nodiscard]] std::optional<uint32_t> findOrRemember(kf::TextView text, uint32_t tail);
  // Records that every state remembered since `startItem` ends with the display text `ending`.
  void finish(uint32_t ending);

  // Keeps a display text an item ended with and returns its number; nothing when it cannot be
  // kept (the item's states are then forgotten).
  [[nodiscard]] std::optional<uint32_t> addEnding(kf::TextView display);
  // The display text numbered `ending`; the view lasts until the cache keeps another text.
  [[nodiscard]] kf::TextView ending(uint32_t ending) const;

  [[nodiscard]] std::size_t size() const { return states_.size(); }
  // How many `findOrRemember` calls were answered.
  [[nodiscard]] std::size_t hits() const { return hits_; }

  static constexpr std::size_t defaultCapacity = 65536;

 private:
  // A stretch of the pool: block `offset / blockUnits`, from unit `offset % blockUnits` on.
  struct Stretch {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  // The pool grows by blocks, so that keeping a text never moves the texts kept before. A text
  // longer than a block is not kept (its states are not remembered), and past `maxBlocks` the
  // cache starts over when the next item starts.
  static constexpr std::size_t blockUnits = std::size_t{1} << 16;
  static constexpr std::size_t maxBlocks = 64;  // 8 MiB of text
  // A state is kept in the pool as one record: its tail, its text's length and its ending, in
  // `headerUnits` units, then its text. A probe that meets the state's hash reads the record
  // and nothing else, so that answering it costs one miss rather than one in a table of states
  // and another in the pool.
  struct Header {
    uint32_t tail = 0;
    uint32_t length = 0;
    uint32_t ending = 0;
  };
  static constexpr std::size_t headerUnits = sizeof(Header) / sizeof(char16_t);
  // A state kept: the hash of its text and tail, and the pool offset of its record. Read only
  // when the table grows.
  struct Kept {
    uint64_t hash = 0;
    uint32_t record = 0;
  };
  // A slot of an open table: `entry` is 1 + what it holds (0 for an empty slot): an index into
  // the list of tails, or a record's pool offset; `check` is the high half of its hash. Eight
  // bytes, so that a probe, which mostly meets an empty slot or another hash, reads one cache
  // line and nothing else.
  struct Slot {
    uint32_t check = 0;
    uint32_t entry = 0;
  };
  // The words of a tail in `tailWords_`: the position, type and text kind in the first, then
  // the reaching bits from the position's word on, the bits below the position cleared.
  struct TailKey {
    uint64_t hash = 0;
    uint32_t offset = 0;
    uint32_t count = 0;
  };

  [[nodiscard]] static uint64_t hashOf(kf::TextView text, uint32_t tail);
  [[nodiscard]] kf::TextView view(Stretch stretch) const;
  // Nothing when the pool has no room for `text` and `reserved` units before it; else the
  // stretch of the text, the reserved units left for the caller to fill.
  [[nodiscard]] std::optional<Stretch> keep(kf::TextView text, std::size_t reserved = 0);
  [[nodiscard]] Header header(uint32_t record) const;
  void writeHeader(uint32_t record, const Header& header);
  // Whether a state of `hash` may be in the table: false for most states never kept, from a
  // bit array a few times smaller than the table, which a probe then need not read.
  [[nodiscard]] bool mayHold(uint64_t hash) const;
  void markHeld(uint64_t hash);
  // Places every kept state again in a table twice the size, and remakes the bit array.
  void growStates();
  // The hash of the item's reaching words from `word` on.
  [[nodiscard]] uint64_t hashOfWordsFrom(std::size_t word);
  // Puts `entry` (1 + what it names) with `hash` in the first empty slot of its run in `slots`,
  // which has one.
  static void place(std::vector<Slot>& slots, uint64_t hash, uint32_t entry);
  // Doubles `slots` (at least 64 of them) and places every tail again.
  static void grow(std::vector<Slot>& slots, const std::vector<TailKey>& tails);
  void clear();

  const std::vector<markup::FindDirective>& directives_;
  const EngineSettings& settings_;
  std::size_t capacity_;
  std::size_t hits_ = 0;
  // The item being resolved (see `startItem`), and the hashes of its reaching words from each
  // word on, made from the last word down as tails ask for them: `wordHashes_[k]` is known for
  // every k from `wordsHashedFrom_` on.
  std::optional<markup::ItemType> type_;
  std::span<const uint64_t> reaching_;
  std::vector<uint64_t> wordHashes_;
  std::size_t wordsHashedFrom_ = 0;
  // Every tail named since the cache was last cleared, by number, and an open table of them.
  std::vector<TailKey> tails_;
  std::vector<uint64_t> tailWords_;
  std::vector<Slot> tailSlots_;              // a power of two of them, at most half used
  std::vector<std::vector<char16_t>> pool_;  // every text kept, one after another
  std::vector<Stretch> endings_;
  std::vector<Kept> states_;
  std::vector<Slot> slots_;  // of `states_`: a power of two of them, at most half used
  // Bit `hash >> 32` modulo its size is set for the hash of every state of `states_`: four
  // bits a slot, so that at most one bit in eight is set.
  std::vector<uint64_t> held_;
  // The states remembered for the item being resolved, kept in the pool but not yet in the
  // table: their records' endings are written by `finish`.
  std::vector<Kept> remembered_;
};

}  // namespace kestrow::search::FindReplaceEngine
