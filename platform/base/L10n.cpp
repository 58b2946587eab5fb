/*
 * Looks up interface texts through gettext, picks plural forms with ICU and fills the numbered or
 * sequential arguments into the result. A lookup goes through lookUp, which makes sure the domain
 * yields UTF-8 before asking for the text, and falls back to the English form when the table has
 * no entry. Plural texts first turn the count into a category for the user's first preferred
 * language and use that category as context in the key. The state kept here is the list of domains
 * already set to UTF-8, guarded by its own mutex.
 */
#include "platform/base/L10n.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <libintl.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace kf {
namespace {

// gettext hands back translations in the locale's charset unless told otherwise.
void useUtf8(const char* domain) {
  static std::mutex mutex;
  // Domains compare by content, so each one is bound to UTF-8 once per process; later calls only
  // search this short list.
  static std::vector<std::string> done;
  std::lock_guard lock(mutex);
  if (std::find(done.begin(), done.end(), domain) != done.end()) return;
  bind_textdomain_codeset(domain, "UTF-8");
  done.emplace_back(domain);
}

// The translation of `key`, or nullptr when the table has none.
const char* lookUp(const char* domain, const char* key) {
  useUtf8(domain);
  const char* translated = dgettext(domain, key);
  // dgettext returns the very pointer it was given when it finds no translation, so comparing
  // addresses is enough. A translation that happens to read the same as its key still counts as
  // found.
  return translated == key ? nullptr : translated;
}

std::string pluralCategory(const icu::Locale& locale, int64_t count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
  // Without usable rules the English split applies: 1 gives "one", every other count "other".
  if (U_FAILURE(status) || !rules) return count == 1 ? "one" : "other";
  std::string category;
  rules->select(static_cast<double>(count)).toUTF8String(category);
  return category;
}

// The argument's own type decides how it is written, not the letter of the conversion: a number
// given to "%@" still comes out as decimal digits.
void appendArgument(Text& out, const LocalizedArgument& argument) {
  if (const auto* text = std::get_if<Text>(&argument)) {
    out += *text;
  } else {
    out += toUtf16(std::to_string(std::get<int64_t>(argument)));
  }
}

// Length of the conversion ("@", "d", "ld", "lld") at the start of `rest`, or 0.
size_t conversionLength(TextView rest) {
  for (const TextView conversion :
       {TextView(u"@"), TextView(u"lld"), TextView(u"ld"), TextView(u"d")}) {
    if (rest.substr(0, conversion.size()) == conversion) return conversion.size();
  }
  return 0;
}

std::string stripLocaleName(std::string name) {
  // Cuts at whichever of "." and "@" comes first, so "ca_ES@valencia" gives "ca_ES"; with neither,
  // find_first_of returns npos and the whole name stays.
  name = name.substr(0, name.find_first_of(".@"));
  return name;
}

}  // namespace

Text formatLocalized(TextView format, const std::vector<LocalizedArgument>& arguments) {
  Text out;
  out.reserve(format.size());
  size_t nextArgument = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    if (format[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // Digits count as a position only when "$" follows them. In "%2$lld" the cursor ends on "lld"
    // with position 2; in "%5d" it returns to the "5", which starts no conversion, so the text
    // stays as written.
    size_t cursor = i + 1;
    size_t position = 0;
    while (cursor < format.size() && format[cursor] >= u'0' && format[cursor] <= u'9') {
      position = position * 10 + (format[cursor++] - u'0');
    }
    const bool positional = cursor > i + 1 && cursor < format.size() && format[cursor] == u'$';
    if (positional) {
      ++cursor;
    } else {
      cursor = i + 1;
    }
    const size_t length = conversionLength(format.substr(cursor));
    const size_t index = positional ? position - 1 : nextArgument;
    // Position 0 would wrap to a huge index and is rejected here. Only the "%" is copied on
    // failure; the following passes copy the rest of the conversion as plain characters.
    if (length == 0 || (positional && position == 0) || index >= arguments.size()) {
      out.push_back(format[i]);
      continue;
    }
    appendArgument(out, arguments[index]);
    // Positional conversions leave the sequence alone: "%2$@ %@" takes the second argument, then
    // the first.
    if (!positional) ++nextArgument;
    // Stops on the conversion's last unit, because the loop's own increment moves past it.
    i = cursor + length - 1;
  }
  return out;
}

Text StringTable::tr(const char* english, const char* /*translatorComment*/) const {
  const char* translated = lookUp(domain_, english);
  return toUtf16(translated != nullptr ? translated : english);
}

Text StringTable::pluralForm(const char* englishOne, const char* englishOther,
                             const char* /*translatorComment*/, int64_t count) const {
  const auto languages = preferredLanguages();
  if (!languages.empty()) {
    // Only the most preferred language chooses the category. For a count of 3 in Polish the key is
    // "few", the separator and the English plural.
    const std::string category = pluralCategory(icu::Locale(languages.front().c_str()), count);
    // The same "context\004key" form gettext's pgettext uses.
    const std::string key = category + '\004' + englishOther;
    if (const char* translated = lookUp(domain_, key.c_str())) return toUtf16(translated);
  }
  // The fallback text is English, so English rules choose its form whatever the user's language
  // is.
  const bool one = pluralCategory(icu::Locale::getEnglish(), count) == "one";
  return toUtf16(one ? englishOne : englishOther);
}

void bindTranslations(const std::filesystem::path& localeFolder) {
  for (const auto& table : {coreStrings, appStrings}) {
    bindtextdomain(table.domain(), localeFolder.c_str());
    useUtf8(table.domain());
  }
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  const auto add = [&](std::string name) {
    name = stripLocaleName(std::move(name));
    if (name.empty() || name == "C" || name == "POSIX") return;
    // A repeated language keeps its first, more preferred place: "de_DE.UTF-8:en:de_DE" gives
    // "de_DE", "en".
    if (std::find(languages.begin(), languages.end(), name) == languages.end()) {
      languages.push_back(std::move(name));
    }
  };
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      add(std::string(rest.substr(0, colon)));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first variable that is set and not empty ends the search, even when its value adds
    // nothing: LC_ALL=C keeps LANG from being read.
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
      add(value);
      break;
    }
  }
  return languages;
}

}  // namespace kf
