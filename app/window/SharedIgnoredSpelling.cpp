#include "app/window/SharedIgnoredSpelling.h"

#include <memory>

namespace kestrow::window {

SharedIgnoredSpelling::~SharedIgnoredSpelling() {
  // Another binding may have given the words its own store since.
  if (adopted_ != nullptr && words_.store() == adopted_) words_.setStore(nullptr);
}

void SharedIgnoredSpelling::adoptStore(vault::SpellingIgnoreStore* store) {
  adopted_ = store;
  // Not owned: the binding keeps the store's vault manager for as long as it keeps this model.
  words_.setStore(store == nullptr ? nullptr
                                   : std::shared_ptr<const vault::SpellingIgnoreStore>(
                                         store, [](const vault::SpellingIgnoreStore*) {}));
  reloadFromStore();
}

void SharedIgnoredSpelling::reloadFromStore() {
  words_.updateState(adopted_ != nullptr ? adopted_->load() : vault::SpellingIgnoreState::empty());
  words_.seedSpellChecker();
}

}  // namespace kestrow::window
