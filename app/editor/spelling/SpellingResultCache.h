#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// The spelling marks of checked texts, by text, each entry stamped with the generation of the
// last flush that met it. A long note keeps an entry for nearly every distinct line, and most
// lines have no marks: so the entries stand in one array of 16 bytes each, found through an
// open table of 4-byte slots, and the marks of the texts that have any stand one run after
// another in one more array, where a node-based map would take a node of about 64 bytes a line
// and a list of its own for each text's marks. Main thread only.
class SpellingResultCache {
 public:
  // The marks kept for `text`, its entry stamped with `generation`; none when `text` is not
  // kept. The span lasts until the next `store`, `keepGeneration` or `clear`.
  [[nodiscard]] std::optional<std::span<const kf::Range>> find(kf::TextView text,
                                                               int64_t generation);
  // Keeps a copy of `ranges` as the marks of `text`'s text, which is not kept yet, stamped with
  // `generation`; `text` is held as given (a caller shares the item's raw text where that is the
  // text checked). The span of the kept marks lasts as those `find` gives.
  std::span<const kf::Range> store(kf::SharedText text, std::span<const kf::Range> ranges,
                                   int64_t generation);
  // Drops the entries last met in another generation than `generation`.
  void keepGeneration(int64_t generation);
  void clear();

  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  // A generation is kept in 32 bits: two that differ by a multiple of 2^32 pass for one, which
  // can only keep an entry longer.
  struct Entry {
    kf::SharedText text;
    uint32_t generation = 0;
    // One past the position of the entry's run in `markStarts_`, 0 for none.
    uint32_t marks = 0;
  };
  static_assert(sizeof(Entry) == 16, "an entry a distinct line of a long note");

  [[nodiscard]] static uint32_t hashOf(kf::TextView text);
  [[nodiscard]] static uint32_t stampOf(int64_t generation) {
    return static_cast<uint32_t>(generation);
  }
  // The position in `entries_` of the entry of `text`, or none.
  [[nodiscard]] std::optional<std::size_t> positionOf(kf::TextView text, uint32_t hash) const;
  // Files the entry at `position` under `hash`; the table has an empty slot.
  void place(uint32_t hash, std::size_t position);
  // Lays `slots_` out again over `slotCount` slots and files every entry.
  void relay(std::size_t slotCount);
  // How many low bits of a slot name its entry: those of a position in the table.
  [[nodiscard]] unsigned positionBits() const;

  std::vector<Entry> entries_;
  // The marks of the entries that have any, a run for each, and where each run starts (it
  // ends where the next starts, the last at the end).
  std::vector<kf::Range> markRanges_;
  std::vector<uint32_t> markStarts_;
  [[nodiscard]] std::span<const kf::Range> marksOf(const Entry& entry) const;
  // Adds the run of `ranges`; what an entry's `marks` names for it.
  uint32_t addMarks(std::span<const kf::Range> ranges);
  // 0 for an empty slot, else the entry's position plus one in the low `positionBits()` bits
  // (an entry's position is below half the table's length) and the hash's bits above those in
  // the others: a probe reads the slots and only the entries whose hash matches there. A power
  // of two long, at most half full.
  std::vector<uint32_t> slots_;
};

}  // namespace kestrow::editor
