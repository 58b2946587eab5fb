#pragma once

#include <functional>
#include <memory>

#include <sigc++/signal.h>

#include "app/editor/spelling/SpellCheckEngine.h"
#include "app/vault/SpellingIgnoreStore.h"
#include "platform/base/Log.h"

namespace kestrow::editor {

// The open vault's ignored words: kept in memory, saved to the vault's spelling list, and pushed
// into the spell checker. The settings panel reads `state` and calls `stopIgnoring`; the
// spelling menus call `ignore`. Main thread only.
class IgnoredSpellingWords final : public SpellingIgnoreSink {
 public:
  // `store` may be null (no vault bound yet); the state is then empty. `seeding` must outlive
  // the model. `notify` runs after every change of the accepted words. Does not seed the checker.
  IgnoredSpellingWords(std::shared_ptr<const vault::SpellingIgnoreStore> store,
                       SpellCheckerIgnoreSeeding& seeding, std::function<void()> notify);
  IgnoredSpellingWords(const IgnoredSpellingWords&) = delete;
  IgnoredSpellingWords& operator=(const IgnoredSpellingWords&) = delete;

  // The one instance of the process, created on first use with no store, the spell document's
  // ignore list as seeding and the dictionary-change notification as `notify`.
  static IgnoredSpellingWords& shared();

  [[nodiscard]] const vault::SpellingIgnoreState& state() const { return state_; }
  // Emitted when `state` changes to a different value.
  sigc::signal<void()> stateChanged;

  // Binds the vault's store (null unbinds). The caller follows with `updateState(store.load())`
  // and `seedSpellChecker()`.
  void setStore(std::shared_ptr<const vault::SpellingIgnoreStore> store);
  [[nodiscard]] const vault::SpellingIgnoreStore* store() const { return store_.get(); }

  void updateState(vault::SpellingIgnoreState state);
  // Hands the whole list, sorted by code units, to the checker and notifies.
  void seedSpellChecker();

  // Adds a word as given; a blank word or one already ignored changes nothing.
  void ignore(kf::TextView word) override;
  // Removes exactly this word (code-unit equality); an absent word changes nothing.
  void stopIgnoring(kf::TextView word);

 private:
  void persist() const;

  std::shared_ptr<const vault::SpellingIgnoreStore> store_;
  vault::SpellingIgnoreState state_;
  SpellCheckerIgnoreSeeding& seeding_;
  std::function<void()> notify_;
  kf::Logger logger_{"IgnoredSpellingWords"};
};

}  // namespace kestrow::editor
