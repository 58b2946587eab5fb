/*
 * Keeps a set of ignored words in memory and carries each change to a store and to the spell
 * checker. Adding or removing a word builds the next state, publishes it through `updateState`,
 * saves it, then tells the checker and runs `notify_`. Handlers of `stateChanged` therefore run
 * before the save and before the checker knows. `updateState` by itself neither saves nor seeds.
 */
#include "app/editor/spelling/IgnoredSpellingWords.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrow::editor {

// `state_` loads through `store_`, since the parameter has been moved from; this relies on
// `store_` being declared before `state_`.
IgnoredSpellingWords::IgnoredSpellingWords(std::shared_ptr<const vault::SpellingIgnoreStore> store,
                                           SpellCheckerIgnoreSeeding& seeding,
                                           std::function<void()> notify)
    : store_(std::move(store)),
      state_(store_ ? store_->load() : vault::SpellingIgnoreState::empty()),
      seeding_(seeding),
      notify_(std::move(notify)) {}

IgnoredSpellingWords& IgnoredSpellingWords::shared() {
  // Never deleted, so references to it stay valid while other statics are destroyed at exit.
  static auto* words = new IgnoredSpellingWords(nullptr, SpellDocumentIgnoreList::shared(),
                                                &postSpellingDictionaryDidChange);
  return *words;
}

void IgnoredSpellingWords::setStore(std::shared_ptr<const vault::SpellingIgnoreStore> store) {
  store_ = std::move(store);
}

void IgnoredSpellingWords::updateState(vault::SpellingIgnoreState state) {
  if (state == state_) return;
  state_ = std::move(state);
  stateChanged.emit();
}

void IgnoredSpellingWords::seedSpellChecker() {
  // The set's order treats canonically equivalent words as one, so the copy is sorted again by the
  // words' own comparison.
  std::vector<kf::Text> words(state_.words.begin(), state_.words.end());
  std::sort(words.begin(), words.end());
  seeding_.setIgnoredWords(words);
  if (notify_) notify_();
}

void IgnoredSpellingWords::ignore(kf::TextView word) {
  vault::SpellingIgnoreState next = vault::SpellingIgnoreState::add(word, state_);
  if (next == state_) return;
  updateState(std::move(next));
  persist();
  seeding_.ignore(word);
  if (notify_) notify_();
}

void IgnoredSpellingWords::stopIgnoring(kf::TextView word) {
  // The set orders canonically equivalent words as one; removal wants the very word.
  auto found = std::find_if(state_.words.begin(), state_.words.end(),
                            [word](const kf::Text& candidate) { return candidate == word; });
  if (found == state_.words.end()) return;
  vault::SpellingIgnoreState next = state_;
  // `found` points into `state_`, so the copy is erased by value, and before `updateState`
  // replaces the set that holds the word.
  next.words.erase(*found);
  updateState(std::move(next));
  persist();
  // The seeding interface can add a word but not take one away, so the whole remaining list is
  // handed over.
  seedSpellChecker();
}

void IgnoredSpellingWords::persist() const {
  if (!store_) return;
  auto saved = store_->save(state_);
  // A failed save is only logged: memory and checker keep the change for this run.
  if (!saved) logger_.error("Failed to persist spelling.json: {}", saved.error().message);
}

}  // namespace kestrow::editor
