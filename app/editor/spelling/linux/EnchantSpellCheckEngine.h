#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/editor/spelling/SpellCheckEngine.h"

namespace kf {
class Defaults;
}

namespace kestrow::platform {

// The setting naming the spelling dictionaries, as language tags separated by commas or spaces
// ("en_US, de_DE"); absent or empty: the user's languages.
inline constexpr std::string_view spellCheckLanguagesKey = "spellCheckLanguages";

// The dictionaries to use: the setting's tags as they are, else the user's languages (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG), else "en_US", each matched to `installed` by
// `installedSpellingLanguages`.
[[nodiscard]] std::vector<std::string> spellCheckLanguages(
    const kf::Defaults& settings, const std::vector<std::string>& installed);

// The installed dictionaries that serve the user's languages `wanted`, in order and without
// repeats. A tag installed as it is ("de_DE", or "de-DE" for an installed "de_DE") is kept; else
// an installed dictionary of its language stands in: for a bare language ("en") the one of a
// region among `wanted` ("en_GB" from "en:en_GB", same language first), else the language's own
// region ("de_DE"), else "en_US" for English, else the first by name. A tag with no dictionary of
// its language is kept, for the engine to report it missing.
[[nodiscard]] std::vector<std::string> installedSpellingLanguages(
    const std::vector<std::string>& wanted, const std::vector<std::string>& installed);

// The tags of the dictionaries enchant can load, by name.
[[nodiscard]] std::vector<std::string> installedSpellingDictionaries();

// The spell checker over enchant-2 (hunspell dictionaries). A word passes when the process's
// spell document ignores it or any of the dictionaries accepts it. Learned words go to the
// personal word list of enchant's configuration folder ($XDG_CONFIG_HOME/enchant). Main thread
// only; owns its broker and dictionaries.
class EnchantSpellCheckEngine final : public editor::SpellCheckEngine {
 public:
  // Loads the dictionaries of `languages` that are installed, in order; with none the engine
  // accepts every word. `ignoreList` must outlive the engine.
  explicit EnchantSpellCheckEngine(const std::vector<std::string>& languages,
                                   const editor::SpellDocumentIgnoreList& ignoreList =
                                       editor::SpellDocumentIgnoreList::shared());
  ~EnchantSpellCheckEngine() override;
  EnchantSpellCheckEngine(const EnchantSpellCheckEngine&) = delete;
  EnchantSpellCheckEngine& operator=(const EnchantSpellCheckEngine&) = delete;

  // The tags of the dictionaries in use.
  [[nodiscard]] const std::vector<std::string>& languages() const { return languages_; }

  // Checks each word ICU's word boundaries find (words of letters; numbers, words holding a
  // digit, CJK and kana runs are not checked) and reports the rejected ones. The application's
  // own name always passes.
  [[nodiscard]] std::vector<kf::Range> check(kf::TextView text) override;
  [[nodiscard]] std::vector<kf::Text> guesses(kf::TextView word) override;
  // Adds to the personal list of the first dictionary.
  void learn(kf::TextView word) override;
  // Removes from the personal lists of every dictionary.
  void unlearn(kf::TextView word) override;
  [[nodiscard]] bool hasLearned(kf::TextView word) override;

 private:
  struct Enchant;
  [[nodiscard]] bool accepts(kf::TextView word) const;

  std::unique_ptr<Enchant> enchant_;
  std::vector<std::string> languages_;
  const editor::SpellDocumentIgnoreList& ignoreList_;
  // The dictionaries' answers by word (a note repeats its words), forgotten when any engine of
  // the process learns or unlearns a word, and when it grows past a bound.
  mutable std::unordered_map<std::string, bool> verdicts_;
  mutable uint64_t verdictsGeneration_ = 0;
};

}  // namespace kestrow::platform
