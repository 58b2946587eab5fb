#include "core/search/SearchableText.h"

#include <algorithm>

#include "core/search/FuzzyMatcher.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/Unicode.h"

namespace kestrow::search {

SearchableText::SearchableText(kf::Text text)
    : text_(std::move(text)),
      isAscii_(std::all_of(text_.begin(), text_.end(), [](char16_t unit) { return unit < 0x80; })) {
}

const SearchableText::Folded& SearchableText::folded() {
  if (folded_) return *folded_;
  auto folded = std::make_unique<Folded>();
  folded->units.reserve(text_.size());
  folded->boundaries.reserve(text_.size() + 1);
  kf::GraphemeCursor characters(text_);
  const size_t size = text_.size();
  for (size_t offset = 0; offset < size;) {
    const char16_t unit = text_[offset];
    size_t end = offset + 1;
    const size_t before = folded->units.size();
    // An ASCII unit followed by another is a character of its own (but CR before LF) and folds
    // to its lower case, as the search's own folding takes such runs.
    if (unit < 0x80 && end < size && text_[end] < 0x80 && unit != u'\r') {
      folded->units.push_back(unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20)
                                                           : unit);
    } else {
      end = static_cast<size_t>(characters.next(static_cast<int64_t>(offset)));
      folded->units += kf::searchFoldedForm(kf::TextView(text_).substr(offset, end - offset));
    }
    for (size_t at = before; at < folded->units.size(); ++at) {
      folded->boundaries.push_back(at == before);
    }
    offset = end;
  }
  folded->boundaries.push_back(true);
  folded->units.shrink_to_fit();
  folded_ = std::move(folded);
  return *folded_;
}

bool SearchableText::holdsFolded(kf::TextView foldedTerm) {
  if (foldedTerm.empty() || text_.empty()) return false;
  const Folded& form = folded();
  const kf::TextView units(form.units);
  // Where the term starts or ends inside one character's folding ("s" in the "ss" of "ß") it
  // is looked for again one unit on.
  for (size_t at = units.find(foldedTerm); at != kf::TextView::npos;
       at = units.find(foldedTerm, at + 1)) {
    if (form.boundaries[at] && form.boundaries[at + foldedTerm.size()]) return true;
  }
  return false;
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
