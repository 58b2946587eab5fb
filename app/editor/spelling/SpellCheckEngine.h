#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::editor {

// The name of the process-wide notification posted (no user info) whenever the words the spell
// checker accepts change: a word learned, unlearned or ignored, or the ignored list seeded.
inline constexpr std::string_view spellingDictionaryDidChange =
    "com.norv.Kestrow.spellingDictionaryDidChange";

// Posts `spellingDictionaryDidChange` on the shared notification centre.
void postSpellingDictionaryDidChange();

// The spell checker as the editor services see it. Words and texts are UTF-16; ranges are UTF-16
// location and length. Main thread only; nothing here fails: a checker with no answer gives an
// empty list.
class SpellCheckEngine {
 public:
  virtual ~SpellCheckEngine() = default;

  // The misspelled ranges of `text`, in the checker's order. A range never covers white space or
  // a line break.
  [[nodiscard]] virtual std::vector<kf::Range> check(kf::TextView text) = 0;
  // Replacement proposals for `word`, best first; empty for an empty word.
  [[nodiscard]] virtual std::vector<kf::Text> guesses(kf::TextView word) = 0;
  // The user's personal dictionary.
  virtual void learn(kf::TextView word) = 0;
  virtual void unlearn(kf::TextView word) = 0;
  [[nodiscard]] virtual bool hasLearned(kf::TextView word) = 0;
};

// A checker made on its first use: loading the dictionaries costs the main thread tens of
// milliseconds that a window's first frame does not need (its first check waits for the page's
// paint). `make` runs once, on the first call; a checker it does not give accepts every word.
class DeferredSpellCheckEngine final : public SpellCheckEngine {
 public:
  explicit DeferredSpellCheckEngine(std::function<std::shared_ptr<SpellCheckEngine>()> make);

  [[nodiscard]] std::vector<kf::Range> check(kf::TextView text) override;
  [[nodiscard]] std::vector<kf::Text> guesses(kf::TextView word) override;
  void learn(kf::TextView word) override;
  void unlearn(kf::TextView word) override;
  [[nodiscard]] bool hasLearned(kf::TextView word) override;

 private:
  SpellCheckEngine* engine();

  std::function<std::shared_ptr<SpellCheckEngine>()> make_;
  std::shared_ptr<SpellCheckEngine> engine_;
};

// Tells the checker which words to ignore for this application's checks.
class SpellCheckerIgnoreSeeding {
 public:
  virtual ~SpellCheckerIgnoreSeeding() = default;
  virtual void ignore(kf::TextView word) = 0;
  // Replaces the whole list (an empty list clears it).
  virtual void setIgnoredWords(const std::vector<kf::Text>& words) = 0;
};

// Where the spelling menu's "Ignore Spelling" goes.
class SpellingIgnoreSink {
 public:
  virtual ~SpellingIgnoreSink() = default;
  virtual void ignore(kf::TextView word) = 0;
};

// The process's spell document: the words its checks ignore, shared by every engine of the
// process (the main editor and the capture bar), so a word ignored in one is ignored in the
// other. Words match exactly (code units). Main thread only.
class SpellDocumentIgnoreList final : public SpellCheckerIgnoreSeeding {
 public:
  // The one list of the process; never destroyed.
  static SpellDocumentIgnoreList& shared();

  void ignore(kf::TextView word) override;
  void setIgnoredWords(const std::vector<kf::Text>& words) override;
  [[nodiscard]] bool isIgnored(kf::TextView word) const;

 private:
  std::set<kf::Text, std::less<>> words_;
};

// Whether `text` holds anything but spaces and tabs (a line break counts as content).
[[nodiscard]] bool hasCheckableContent(kf::TextView text);

// Keeps the ranges whose text holds no white space or line break: a flag spanning several words
// is dropped. Ranges outside the text are dropped too.
[[nodiscard]] std::vector<kf::Range> dropRangesAcrossWhitespace(kf::TextView text,
                                                                std::vector<kf::Range> ranges);

}  // namespace kestrow::editor
