/*
 * Checks spelling on Linux by cutting text into letter words with ICU and asking enchant
 * dictionaries about each one. Dictionary tags are settled first: the setting or the user's
 * languages go through `installedSpellingLanguages`, and the constructor opens what the broker can
 * supply. `check` then filters the words found and passes the rest to `accepts`, which remembers
 * answers per engine. `learn` and `unlearn` raise a counter shared by the whole process, so each
 * engine drops its remembered answers before it next uses them. The word iterator and the word
 * list are reused between calls, so one engine serves one check at a time.
 */
#include "app/editor/spelling/linux/EnchantSpellCheckEngine.h"

#include <algorithm>

#include <enchant.h>
#include <unicode/brkiter.h>

#include "app/editor/spelling/linux/LetterWords.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"
#include "platform/base/Log.h"

namespace kestrow::platform {

namespace {

// Typographic apostrophes as the dictionaries spell them ("don’t" is checked as "don't").
std::string dictionaryForm(kf::TextView word) {
  kf::Text plain(word);
  std::replace(plain.begin(), plain.end(), u'\u2019', u'\'');
  return kf::toUtf8(plain);
}

}  // namespace

namespace {

// How many words' answers an engine keeps before it starts over.
constexpr size_t rememberedVerdicts = 100000;

// The application's own name, which no dictionary knows; it appears in the tutorial's first
// line and in every link to it.
constexpr kf::TextView builtInWords[] = {u"Kestrow", u"kestrow", u"KESTROW"};

// A run that mixes digits into its letters ("5m", "1hr", "2nd", "A4") is a quantity or a code,
// checked no more than a number is.
bool holdsDigit(kf::TextView word) {
  // Just the ASCII digits count here; a word holding digits of another script still goes to the
  // dictionaries.
  return std::any_of(word.begin(), word.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Counts the changes to the personal word lists, which every engine of the process reads.
uint64_t& personalListGeneration() {
  // It starts at 0, as does `verdictsGeneration_`, so an engine made before anything is learned
  // has no needless clearing. Later engines differ from it at their first lookup and catch up
  // there.
  static uint64_t generation = 0;
  return generation;
}

}  // namespace

struct EnchantSpellCheckEngine::Enchant {
  // Null when enchant cannot start. The constructor then returns early, `dicts` stays empty and
  // every word is accepted.
  EnchantBroker* broker = enchant_broker_init();
  std::vector<EnchantDict*> dicts;
  // ICU's word boundaries, made once: building the rules costs more than checking a line.
  // Every check points it at its own text and back at an empty one before it returns.
  std::unique_ptr<icu::BreakIterator> words;
  // The words of the text being checked; kept, so that its room serves every line.
  std::vector<kf::Range> found;

  ~Enchant() {
    // Dictionaries belong to the broker that made them, so they are released before it.
    for (EnchantDict* dict : dicts) enchant_broker_free_dict(broker, dict);
    if (broker != nullptr) enchant_broker_free(broker);
  }
};

namespace {

// "en_GB" and "en-GB" name one dictionary.
std::string normalTag(std::string_view tag) {
  std::string normal(tag);
  std::replace(normal.begin(), normal.end(), '-', '_');
  return normal;
}

// Expects a tag already passed through `normalTag`: "en_GB" gives "en", and a tag without a
// separator comes back whole, because `npos` as a length means the rest. The result is a view into
// the argument and must not outlive it.
std::string_view languageOf(std::string_view tag) { return tag.substr(0, tag.find('_')); }

// "GB" of "en_GB", empty for a bare language.
std::string_view regionOf(std::string_view tag) {
  const size_t separator = tag.find('_');
  if (separator == std::string_view::npos) return {};
  const std::string_view rest = tag.substr(separator + 1);
  return rest.substr(0, rest.find('_'));
}

// Changes ASCII letters and nothing else, whatever the process's locale is; used to guess a
// language's own region, "de" to "DE".
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::vector<std::string> installedSpellingLanguages(const std::vector<std::string>& wanted,
                                                    const std::vector<std::string>& installed) {
  // `find` hands out pointers into this copy, so it must not change after the sort. The sort also
  // makes the last fallback, the first dictionary of a language, independent of the order in which
  // the caller lists them.
  std::vector<std::string> sorted = installed;
  std::sort(sorted.begin(), sorted.end());
  const auto find = [&](const std::string& tag) -> const std::string* {
    for (const std::string& dictionary : sorted) {
      if (normalTag(dictionary) == tag) return &dictionary;
    }
    return nullptr;
  };
  std::vector<std::string> normalWanted;
  for (const std::string& tag : wanted) normalWanted.push_back(normalTag(tag));

  std::vector<std::string> chosen;
  const auto add = [&chosen](const std::string& tag) {
    // Two wanted tags can lead to one dictionary: with "en" and "en_GB" wanted and "en_GB"
    // installed, both arrive here and the second is dropped.
    if (std::find(chosen.begin(), chosen.end(), tag) == chosen.end()) chosen.push_back(tag);
  };
  for (const std::string& tag : normalWanted) {
    // The installed spelling is what gets added, not the wanted one, since that is the name the
    // broker reported.
    if (const std::string* exact = find(tag)) {
      add(*exact);
      continue;
    }
    const std::string language(languageOf(tag));
    std::vector<std::string> regions;
    if (regionOf(tag).empty()) {
      // The user's region: that of a tag of the same language first, else of any tag.
      for (const bool sameLanguage : {true, false}) {
        for (const std::string& other : normalWanted) {
          // The first pass takes regions from tags of the same language, the second from the
          // others. For "en" and "de_DE" wanted, "en" collects "DE" here, then "EN" and "US"
          // below; with "en_GB" and "en_US" installed, "en_DE" and "en_EN" fail and "en_US" is
          // chosen.
          if ((languageOf(other) == language) == sameLanguage && !regionOf(other).empty()) {
            regions.emplace_back(regionOf(other));
          }
        }
      }
    }
    // A tag that names a region starts its candidates here: "en_AU" without a dictionary tries
    // "en_EN", then "en_US", and never the region of another wanted tag.
    regions.push_back(upper(language));
    if (language == "en") regions.emplace_back("US");
    const std::string* stand = nullptr;
    for (const std::string& region : regions) {
      if ((stand = find(language + "_" + region)) != nullptr) break;
    }
    // A dictionary without a region, such as a plain "de", is tried after all the regional
    // candidates.
    if (stand == nullptr) stand = find(language);
    if (stand == nullptr) {
      for (const std::string& dictionary : sorted) {
        if (languageOf(normalTag(dictionary)) == language) {
          stand = &dictionary;
          break;
        }
      }
    }
    // The fallback is the normalized tag, so a missing "fr-FR" is passed on as "fr_FR".
    add(stand != nullptr ? *stand : tag);
  }
  return chosen;
}

std::vector<std::string> installedSpellingDictionaries() {
  std::vector<std::string> tags;
  EnchantBroker* broker = enchant_broker_init();
  if (broker == nullptr) return tags;
  // The callback is a plain C function pointer, so the lambda captures nothing and reaches `tags`
  // through the user data argument. It copies each tag into a string of its own, which stays valid
  // after the broker is freed.
  enchant_broker_list_dicts(
      broker,
      [](const char* tag, const char*, const char*, const char*, void* data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(tag);
      },
      &tags);
  enchant_broker_free(broker);
  std::sort(tags.begin(), tags.end());
  // `unique` removes neighbouring repeats, which is why the sort comes first.
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

std::vector<std::string> spellCheckLanguages(const kf::Defaults& settings,
                                             const std::vector<std::string>& installed) {
  std::vector<std::string> tags;
  if (auto setting = settings.stringForKey(spellCheckLanguagesKey)) {
    std::string current;
    // The added comma closes the last tag, so no separate step is needed after the loop. In
    // "en_US, de_DE" the space follows a comma, finds `current` empty and adds nothing.
    for (char c : *setting + ",") {
      if (c == ',' || c == ' ' || c == '\t') {
        if (!current.empty()) tags.push_back(std::move(current));
        // The string may have just been moved from; clearing it gives it a known empty state
        // before it is appended to again.
        current.clear();
      } else {
        current += c;
      }
    }
  }
  // A setting made of separators alone yields no tags and counts as absent. Tags from the setting
  // return here without being matched to `installed`, so a wrong one is reported by the engine
  // instead of being replaced.
  if (!tags.empty()) return tags;
  tags = kf::preferredLanguages();
  if (tags.empty()) tags.emplace_back("en_US");
  return installedSpellingLanguages(tags, installed);
}

EnchantSpellCheckEngine::EnchantSpellCheckEngine(const std::vector<std::string>& languages,
                                                 const editor::SpellDocumentIgnoreList& ignoreList)
    : enchant_(std::make_unique<Enchant>()), ignoreList_(ignoreList) {
  static const kf::Logger logger("SpellCheck");
  if (enchant_->broker == nullptr) {
    logger.error("enchant broker unavailable: spelling is not checked");
    return;
  }
  for (const std::string& tag : languages) {
    if (std::find(languages_.begin(), languages_.end(), tag) != languages_.end()) continue;
    if (enchant_broker_dict_exists(enchant_->broker, tag.c_str()) == 0) {
      logger.notice("no spelling dictionary for {}", kf::pub(tag));
      continue;
    }
    // A dictionary that is listed may still fail to load. The tag is recorded only together with
    // its handle, so `languages_` and `dicts` keep the same length and order.
    if (EnchantDict* dict = enchant_broker_request_dict(enchant_->broker, tag.c_str())) {
      enchant_->dicts.push_back(dict);
      languages_.push_back(tag);
    }
  }
}

EnchantSpellCheckEngine::~EnchantSpellCheckEngine() = default;

bool EnchantSpellCheckEngine::accepts(kf::TextView word) const {
  // The ignore list is asked before the remembered answers, and its answer is not stored, so a
  // change to the list takes effect on the next check without clearing anything.
  if (ignoreList_.isIgnored(word) || enchant_->dicts.empty()) return true;
  std::string utf8 = dictionaryForm(word);
  // The map is emptied as a whole, either because a word list changed since it was filled or
  // because it reached its bound; the answers are then asked for again as words come up.
  if (verdictsGeneration_ != personalListGeneration() || verdicts_.size() >= rememberedVerdicts) {
    verdicts_.clear();
    verdictsGeneration_ = personalListGeneration();
  }
  // The key is the dictionary form, so both spellings of an apostrophe share one entry.
  if (const auto known = verdicts_.find(utf8); known != verdicts_.end()) return known->second;
  // 0 accepts, a positive answer rejects; an error (negative) counts as accepted, so a broken
  // dictionary never marks a whole note.
  const bool accepted =
      std::any_of(enchant_->dicts.begin(), enchant_->dicts.end(), [&utf8](EnchantDict* dict) {
        return enchant_dict_check(dict, utf8.data(), static_cast<ssize_t>(utf8.size())) <= 0;
      });
  // The key is moved away here, which is possible because the dictionaries have already been
  // asked.
  verdicts_.emplace(std::move(utf8), accepted);
  return accepted;
}

std::vector<kf::Range> EnchantSpellCheckEngine::check(kf::TextView text) {
  if (!editor::hasCheckableContent(text) || enchant_->dicts.empty()) return {};
  // Made at the first text worth checking. On failure the pointer stays null, so this check
  // reports nothing and the next one tries again.
  if (!enchant_->words) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !made) return {};
    enchant_->words = std::move(made);
  }
  std::vector<kf::Range>& found = enchant_->found;
  // `appendLetterWords` adds to what is there, so words left from the previous text must go first.
  found.clear();
  appendLetterWords(*enchant_->words, text, found);
  std::vector<kf::Range> ranges;
  for (const kf::Range& range : found) {
    const kf::TextView word = text.substr(range.location, range.length);
    // These words are passed before `accepts`, so they take no room among the remembered answers.
    if (holdsDigit(word) || std::find(std::begin(builtInWords), std::end(builtInWords), word) !=
                                std::end(builtInWords)) {
      continue;
    }
    if (!accepts(word)) ranges.push_back(range);
  }
  return editor::dropRangesAcrossWhitespace(text, std::move(ranges));
}

std::vector<kf::Text> EnchantSpellCheckEngine::guesses(kf::TextView word) {
  std::vector<kf::Text> guesses;
  if (word.empty()) return guesses;
  const std::string utf8 = dictionaryForm(word);
  for (EnchantDict* dict : enchant_->dicts) {
    size_t count = 0;
    char** suggestions =
        enchant_dict_suggest(dict, utf8.data(), static_cast<ssize_t>(utf8.size()), &count);
    // A null list means this dictionary has nothing to offer; the others are still asked.
    if (suggestions == nullptr) continue;
    for (size_t index = 0; index < count; ++index) {
      if (!kf::isValidUtf8(suggestions[index])) continue;
      kf::Text guess = kf::toUtf16(suggestions[index]);
      // Dictionaries can suggest the same word. The first occurrence stays, so guesses keep the
      // order of the dictionaries and, within one, its own ranking.
      if (std::find(guesses.begin(), guesses.end(), guess) == guesses.end()) {
        guesses.push_back(std::move(guess));
      }
    }
    // The list was allocated by enchant and goes back through the dictionary that returned it; the
    // guesses are already copies.
    enchant_dict_free_string_list(dict, suggestions);
  }
  return guesses;
}

void EnchantSpellCheckEngine::learn(kf::TextView word) {
  if (word.empty() || enchant_->dicts.empty()) return;
  const std::string utf8 = dictionaryForm(word);
  // Raising the counter also reaches this engine's own answers, without which a word just learned
  // would stay marked from its remembered rejection.
  ++personalListGeneration();
  enchant_dict_add(enchant_->dicts.front(), utf8.data(), static_cast<ssize_t>(utf8.size()));
}

void EnchantSpellCheckEngine::unlearn(kf::TextView word) {
  if (word.empty()) return;
  const std::string utf8 = dictionaryForm(word);
  ++personalListGeneration();
  for (EnchantDict* dict : enchant_->dicts) {
    // A list that does not hold the word is left alone, so unlearning a word that was never
    // learned changes no dictionary.
    if (enchant_dict_is_added(dict, utf8.data(), static_cast<ssize_t>(utf8.size())) != 0) {
      enchant_dict_remove(dict, utf8.data(), static_cast<ssize_t>(utf8.size()));
    }
  }
}

bool EnchantSpellCheckEngine::hasLearned(kf::TextView word) {
  if (word.empty()) return false;
  const std::string utf8 = dictionaryForm(word);
  return std::any_of(enchant_->dicts.begin(), enchant_->dicts.end(), [&utf8](EnchantDict* dict) {
    return enchant_dict_is_added(dict, utf8.data(), static_cast<ssize_t>(utf8.size())) != 0;
  });
}

}  // namespace kestrow::platform
