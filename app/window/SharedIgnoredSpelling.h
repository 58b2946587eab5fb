#pragma once

#include "app/editor/spelling/IgnoredSpellingWords.h"
#include "app/shell/VaultLifecycleServices.h"

namespace kestrow::window {

// The vault binding's view of the process's ignored spelling words: the bound vault's spelling
// list becomes their store, is loaded, and seeds the spell checker. The store belongs to the
// binding's vault manager; the model lets go of it when the binding releases the model, so the
// words never write to a vault that is gone. Main thread only.
class SharedIgnoredSpelling final : public shell::IgnoredSpellingModel {
 public:
  explicit SharedIgnoredSpelling(
      editor::IgnoredSpellingWords& words = editor::IgnoredSpellingWords::shared())
      : words_(words) {}
  ~SharedIgnoredSpelling() override;
  SharedIgnoredSpelling(const SharedIgnoredSpelling&) = delete;
  SharedIgnoredSpelling& operator=(const SharedIgnoredSpelling&) = delete;

  void adoptStore(vault::SpellingIgnoreStore* store) override;
  [[nodiscard]] bool hasStore() const override { return adopted_ != nullptr; }
  void reloadFromStore() override;

 private:
  editor::IgnoredSpellingWords& words_;
  const vault::SpellingIgnoreStore* adopted_ = nullptr;
};

}  // namespace kestrow::window
