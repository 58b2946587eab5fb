#include "core/resolution/tree/StampLines.h"

#include <algorithm>
#include <iterator>

namespace kestrow::resolution {

StampLines StampLines::of(std::vector<Stamp> stamps) {
  std::sort(stamps.begin(), stamps.end());
  stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
  StampLines made;
  made.size_ = stamps.size();
  // In ascending order each line is appended to the last chunk, or starts the next one.
  for (auto from = stamps.begin(); from != stamps.end();) {
    const int64_t line = from->first;
    const auto to =
        std::find_if(from, stamps.end(), [&](const Stamp& s) { return s.first != line; });
    Items ids;
    ids.reserve(static_cast<std::size_t>(to - from));
    for (auto stamp = from; stamp != to; ++stamp) ids.push_back(stamp->second);
    made.lines_.emplace(line, std::move(ids));
    from = to;
  }
  return made;
}

void StampLines::add(int64_t line, const document::NodeID& id) {
  // A pair held already leaves the chunk alone: writing it would copy a chunk a copy shares.
  if (const auto found = lines_.find(line); found != lines_.end()) {
    const Items& ids = (*found).second;
    if (std::binary_search(ids.begin(), ids.end(), id)) return;
  }
  Items& ids = lines_[line];
  ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
  ++size_;
}

std::vector<StampLines::Stamp> StampLines::stamps() const {
  std::vector<Stamp> all;
  all.reserve(size_);
  for (const auto [line, ids] : lines_) {
    for (const document::NodeID& id : ids) all.emplace_back(line, id);
  }
  return all;
}

void StampLines::moveLines(int64_t fromLine, int64_t removedLines, int64_t delta) {
  if (removedLines == 0 && delta == 0) return;
  const int64_t firstMoved = fromLine + removedLines;
  // The stamps of the replaced lines leave before the move and join `fromLine` after it, where
  // a stamp moved from `firstMoved` may already stand for the same item.
  std::vector<int64_t> replacedLines;
  Items replaced;
  for (auto at = lines_.lower_bound(fromLine); at != lines_.end(); ++at) {
    const auto [line, ids] = *at;
    if (line >= firstMoved) break;
    replacedLines.push_back(line);
    replaced.insert(replaced.end(), ids.begin(), ids.end());
  }
  for (const int64_t line : replacedLines) lines_.erase(line);
  size_ -= replaced.size();
  lines_.moveLines(fromLine, firstMoved, delta);
  for (const document::NodeID& id : replaced) add(fromLine, id);
}

bool StampLines::operator==(const StampLines& other) const {
  return size_ == other.size_ && lines_ == other.lines_;
}

}  // namespace kestrow::resolution
