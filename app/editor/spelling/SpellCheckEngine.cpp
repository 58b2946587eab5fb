/*
 * Puts off making a spell checker until a call needs it, holds the set of ignored words, and
 * filters texts and ranges for checks. The methods of `DeferredSpellCheckEngine` go through
 * `engine()`, which may give null; they then answer with an empty list or false, or do nothing.
 * Changing the ignored list posts no notification, so the caller has to post it.
 */
#include "app/editor/spelling/SpellCheckEngine.h"

#include <utility>

#include "platform/base/NotificationCenter.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor {

void postSpellingDictionaryDidChange() {
  kf::NotificationCenter::shared().post(std::string(spellingDictionaryDidChange));
}

DeferredSpellCheckEngine::DeferredSpellCheckEngine(
    std::function<std::shared_ptr<SpellCheckEngine>()> make)
    : make_(std::move(make)) {}

SpellCheckEngine* DeferredSpellCheckEngine::engine() {
  // `make_` is emptied before the factory runs, so the factory runs at most once, even when it
  // gives null or throws. A call that comes back here during the making gets null.
  if (make_) engine_ = std::exchange(make_, {})();
  return engine_.get();
}

std::vector<kf::Range> DeferredSpellCheckEngine::check(kf::TextView text) {
  SpellCheckEngine* made = engine();
  return made != nullptr ? made->check(text) : std::vector<kf::Range>{};
}

std::vector<kf::Text> DeferredSpellCheckEngine::guesses(kf::TextView word) {
  SpellCheckEngine* made = engine();
  return made != nullptr ? made->guesses(word) : std::vector<kf::Text>{};
}

void DeferredSpellCheckEngine::learn(kf::TextView word) {
  if (SpellCheckEngine* made = engine()) made->learn(word);
}

void DeferredSpellCheckEngine::unlearn(kf::TextView word) {
  if (SpellCheckEngine* made = engine()) made->unlearn(word);
}

bool DeferredSpellCheckEngine::hasLearned(kf::TextView word) {
  SpellCheckEngine* made = engine();
  return made != nullptr && made->hasLearned(word);
}

SpellDocumentIgnoreList& SpellDocumentIgnoreList::shared() {
  static auto* list = new SpellDocumentIgnoreList();  // lives as long as the process
  return *list;
}

void SpellDocumentIgnoreList::ignore(kf::TextView word) { words_.emplace(word); }

void SpellDocumentIgnoreList::setIgnoredWords(const std::vector<kf::Text>& words) {
  words_ = std::set<kf::Text, std::less<>>(words.begin(), words.end());
}

bool SpellDocumentIgnoreList::isIgnored(kf::TextView word) const {
  // The transparent `std::less<>` lets the set be searched with a view, without building a
  // `kf::Text` for each lookup.
  return words_.find(word) != words_.end();
}

bool hasCheckableContent(kf::TextView text) {
  for (char16_t unit : text) {
    if (unit != u' ' && unit != u'\t') return true;
  }
  return false;
}

std::vector<kf::Range> dropRangesAcrossWhitespace(kf::TextView text,
                                                  std::vector<kf::Range> ranges) {
  std::vector<kf::Range> kept;
  const auto size = static_cast<int64_t>(text.size());
  for (const kf::Range& range : ranges) {
    // The length is compared with the room left, because adding location and length could
    // overflow. In a text of 10 units, location 8 leaves 2, so length 3 is dropped.
    if (range.location < 0 || range.length < 0 || range.location > size ||
        range.length > size - range.location) {
      continue;
    }
    bool spansWhitespace = false;
    for (int64_t offset = range.location; offset < range.end() && !spansWhitespace;) {
      char32_t scalar = kf::scalarAt(text, offset);
      spansWhitespace = kf::isWhitespaceOrNewline(scalar);
      // A scalar above 0xFFFF takes two UTF-16 units; stepping by one would read its second half
      // as a character.
      offset += scalar > 0xFFFF ? 2 : 1;
    }
    // An empty range within the text has no scalar to test and is kept.
    if (!spansWhitespace) kept.push_back(range);
  }
  return kept;
}

}  // namespace kestrow::editor
