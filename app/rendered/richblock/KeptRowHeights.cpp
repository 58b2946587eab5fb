/*
 * Looks a height up in the recent map, then in the older one, and asks the inner measurer only
 * when both miss.
 */
#include "app/rendered/richblock/KeptRowHeights.h"

#include <functional>
#include <string_view>
#include <utility>

namespace kestrow::rendered {

size_t KeptRowHeights::KeyHash::operator()(const Key& key) const {
  // The words and the width tell rows apart well enough; equal keys also compare the runs.
  size_t hash = std::hash<std::u16string_view>{}(key.text.text());
  hash ^= std::hash<double>{}(key.width) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash ^ static_cast<size_t>(key.singleLine);
}

double KeptRowHeights::height(const RowText& text, double width, bool singleLine) const {
  Key key{.text = text, .width = width, .singleLine = singleLine};
  if (const auto found = recent_.find(key); found != recent_.end()) return found->second;
  double height = 0;
  if (auto older = older_.find(key); older != older_.end()) {
    height = older->second;
    // The entry moves to the recent map, so the next keepOnlyRecent spares it and keptCount
    // doesn't count it twice.
    older_.erase(older);
  } else {
    height = inner_.height(text, width, singleLine);
  }
  if (recent_.size() >= maxRecent) recent_.clear();
  recent_.emplace(std::move(key), height);
  return height;
}

void KeptRowHeights::keepOnlyRecent() {
  // What is still in the older map here wasn't asked for since the last call.
  older_ = std::move(recent_);
  recent_.clear();
}

}  // namespace kestrow::rendered
