#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// Lines filed under words, each word's lines in the order they were filed, as a
// `std::unordered_map<kf::Text, std::vector<int64_t>>` holds them; but the lines of every word
// lie side by side in one list, and a word's own list holds only where its lines stand in it.
// Moving every line below an edit (`moveLines`) then walks that one list instead of every word's
// node and list, each its own allocation. A slot freed by `unfile` is reused by the next filing.
class WordLineLists {
 public:
  using Lists = std::unordered_map<kf::Text, std::vector<int64_t>>;

  WordLineLists() = default;
  explicit WordLineLists(const Lists& lists) {
    for (const auto& [word, lines] : lists) {
      for (const int64_t line : lines) file(word, line);
    }
  }

  // The count of words with a line.
  [[nodiscard]] std::size_t size() const { return slotsByWord_.size(); }
  [[nodiscard]] bool empty() const { return slotsByWord_.empty(); }
  [[nodiscard]] bool contains(const kf::Text& word) const { return slotsByWord_.contains(word); }

  // The lines of `word` in filing order; throws std::out_of_range for a word without one.
  [[nodiscard]] std::vector<int64_t> at(const kf::Text& word) const {
    const auto found = slotsByWord_.find(word);
    if (found == slotsByWord_.end()) throw std::out_of_range("WordLineLists::at");
    std::vector<int64_t> lines;
    appendLines(found->second, lines);
    return lines;
  }

  // Appends the lines of `word` to `lines`, in filing order; false when it has none.
  bool appendLinesOf(const kf::Text& word, std::vector<int64_t>& lines) const {
    const auto found = slotsByWord_.find(word);
    if (found == slotsByWord_.end()) return false;
    appendLines(found->second, lines);
    return true;
  }

  // Calls `visit(line)` for each line of `word`, in filing order.
  template <class Visit>
  void forEachLineOf(const kf::Text& word, Visit&& visit) const {
    const auto found = slotsByWord_.find(word);
    if (found == slotsByWord_.end()) return;
    for (const uint32_t slot : found->second) visit(lines_[slot]);
  }

  // Files `line` under `word`, after the lines filed there already.
  void file(const kf::Text& word, int64_t line) {
    uint32_t slot = 0;
    if (freeSlots_.empty()) {
      slot = static_cast<uint32_t>(lines_.size());
      lines_.push_back(line);
    } else {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
      lines_[slot] = line;
    }
    slotsByWord_[word].push_back(slot);
  }

  // Takes every `line` out of the lines of `word`; a word left without lines goes.
  void unfile(const kf::Text& word, int64_t line) {
    const auto found = slotsByWord_.find(word);
    if (found == slotsByWord_.end()) return;
    std::erase_if(found->second, [&](uint32_t slot) {
      if (lines_[slot] != line) return false;
      lines_[slot] = freeLine;
      freeSlots_.push_back(slot);
      return true;
    });
    if (found->second.empty()) slotsByWord_.erase(found);
  }

  // Every line from `firstMoved` on moved by `delta`. A free slot holds a line below every
  // line, so it never moves.
  void moveLines(int64_t firstMoved, int64_t delta) {
    if (delta == 0) return;
    for (int64_t& line : lines_) {
      if (line >= firstMoved) line += delta;
    }
  }

  // The words and their lines, as a plain map.
  [[nodiscard]] Lists lists() const {
    Lists lists;
    for (const auto& [word, slots] : slotsByWord_) appendLines(slots, lists[word]);
    return lists;
  }

  // The same words with the same lines in the same order, wherever the lines are stored.
  bool operator==(const WordLineLists& other) const {
    if (slotsByWord_.size() != other.slotsByWord_.size()) return false;
    for (const auto& [word, slots] : slotsByWord_) {
      const auto theirs = other.slotsByWord_.find(word);
      if (theirs == other.slotsByWord_.end() || theirs->second.size() != slots.size()) {
        return false;
      }
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (lines_[slots[i]] != other.lines_[theirs->second[i]]) return false;
      }
    }
    return true;
  }

 private:
  static constexpr int64_t freeLine = std::numeric_limits<int64_t>::min();

  void appendLines(const std::vector<uint32_t>& slots, std::vector<int64_t>& lines) const {
    lines.reserve(lines.size() + slots.size());
    for (const uint32_t slot : slots) lines.push_back(lines_[slot]);
  }

  std::unordered_map<kf::Text, std::vector<uint32_t>> slotsByWord_;
  // By slot; a free slot holds `freeLine`.
  std::vector<int64_t> lines_;
  std::vector<uint32_t> freeSlots_;
};

}  // namespace kestrow::resolution::ResolutionCore
