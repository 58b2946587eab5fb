#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/FlatMap.h"
#include "platform/base/SharedText.h"

namespace kestrow::editor {

// The display texts of the lines whose items a directive replaced, by line, as a find-line pass
// judged them.
using DisplayContentByLine = kf::FlatMap<int64_t, kf::SharedText>;

// Such texts as last placed on the note's lines. Lines move with every Return while the texts
// stay: a placing after lines moved shares the texts of the map it was made from and holds only
// its lines, so that moving a long note's thousands of displays copies no text and touches none
// of their counts (each a cache miss).
class PlacedDisplayContent {
 public:
  // A line and the position of its text in the judged map.
  struct Entry {
    int64_t line = 0;
    uint32_t text = 0;
    bool operator==(const Entry&) const = default;
  };

  PlacedDisplayContent() = default;
  // Every text of `judged` on its own line. Implicit: a judged map is placed where it was judged.
  PlacedDisplayContent(DisplayContentByLine judged)  // NOLINT(google-explicit-constructor)
      : texts_(std::make_shared<const DisplayContentByLine>(std::move(judged))) {
    entries_.reserve(texts_->size());
    uint32_t text = 0;
    for (const auto& entry : *texts_) entries_.push_back({.line = entry.first, .text = text++});
  }

  // The texts of these entries placed on other lines: `entries` in ascending lines, each naming
  // a text of `entries()`.
  [[nodiscard]] PlacedDisplayContent placedAt(std::vector<Entry> entries) const {
    PlacedDisplayContent placed;
    placed.texts_ = texts_;
    placed.entries_ = std::move(entries);
    return placed;
  }

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] const kf::SharedText& textOf(const Entry& entry) const {
    return texts_->begin()[entry.text].second;
  }
  // The text on `line`; null for none.
  [[nodiscard]] const kf::SharedText* find(int64_t line) const {
    const auto found =
        std::lower_bound(entries_.begin(), entries_.end(), line,
                         [](const Entry& entry, int64_t wanted) { return entry.line < wanted; });
    if (found == entries_.end() || found->line != line) return nullptr;
    return &textOf(*found);
  }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  // The texts by line, copied.
  [[nodiscard]] DisplayContentByLine map() const {
    DisplayContentByLine map;
    map.reserve(entries_.size());
    for (const Entry& entry : entries_) map.emplace_hint(map.end(), entry.line, textOf(entry));
    return map;
  }

  // Equal when both hold the same texts on the same lines, whichever map they share.
  bool operator==(const PlacedDisplayContent& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    if (texts_ == other.texts_) return entries_ == other.entries_;
    for (std::size_t at = 0; at < entries_.size(); ++at) {
      const Entry& entry = entries_[at];
      const Entry& theirs = other.entries_[at];
      if (entry.line != theirs.line || textOf(entry) != other.textOf(theirs)) return false;
    }
    return true;
  }

 private:
  std::shared_ptr<const DisplayContentByLine> texts_;
  std::vector<Entry> entries_;
};

// One such placing, held together by the view model, the page's services and the autocomplete
// requests: nobody changes it; a new delivery replaces it as a whole. Never null where it is
// stored.
using SharedDisplayContent = std::shared_ptr<const PlacedDisplayContent>;

// The empty placing, shared by every holder of one.
[[nodiscard]] inline const SharedDisplayContent& noDisplayContent() {
  static const SharedDisplayContent empty = std::make_shared<const PlacedDisplayContent>();
  return empty;
}

// `placed` shared, or the shared empty placing.
[[nodiscard]] inline SharedDisplayContent shareDisplayContent(PlacedDisplayContent placed) {
  if (placed.empty()) return noDisplayContent();
  return std::make_shared<const PlacedDisplayContent>(std::move(placed));
}
[[nodiscard]] inline SharedDisplayContent shareDisplayContent(DisplayContentByLine judged) {
  if (judged.empty()) return noDisplayContent();
  return std::make_shared<const PlacedDisplayContent>(std::move(judged));
}

// Equal when both hold the same texts on the same lines (a null one holds none).
struct SameDisplayContent {
  bool operator()(const SharedDisplayContent& a, const SharedDisplayContent& b) const {
    if (a == b) return true;
    const PlacedDisplayContent& none = *noDisplayContent();
    return (a ? *a : none) == (b ? *b : none);
  }
};

}  // namespace kestrow::editor
