#include "core/search/SearchableText.h"

#include <algorithm>

#include "core/search/FuzzyMatcher.h"

namespace kestrow::search {

SearchableText::SearchableText(kf::Text text)
    : text_(std::move(text)),
      isAscii_(std::all_of(text_.begin(), text_.end(), [](char16_t unit) { return unit < 0x80; })) {
}

const kf::FoldedSearchText& SearchableText::folded() {
  if (!folded_) folded_.emplace(text_);
  return *folded_;
}

const SearchableText::LineWords& SearchableText::lineWords() {
  if (lineWords_) return *lineWords_;
  auto words = std::make_unique<LineWords>();
  words->units.reserve(text_.size());
  for (const kf::TextView line : FuzzyMatcher::nonEmptyLines(text_)) {
    for (const kf::Text& word : FuzzyMatcher::words(line)) {
      words->units += FuzzyMatcher::fold(word);
      words->wordEnds.push_back(static_cast<uint32_t>(words->units.size()));
    }
    words->lineEnds.push_back(static_cast<uint32_t>(words->wordEnds.size()));
  }
  words->units.shrink_to_fit();
  lineWords_ = std::move(words);
  return *lineWords_;
}

}  // namespace kestrow::search
