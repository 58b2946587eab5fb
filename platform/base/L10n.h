#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// One argument of a localized format: a text for "%@", a whole number for "%d", "%ld", "%lld".
using LocalizedArgument = std::variant<Text, int64_t>;

inline LocalizedArgument localizedArgument(TextView value) { return Text(value); }
inline LocalizedArgument localizedArgument(const Text& value) { return value; }
// UTF-8.
inline LocalizedArgument localizedArgument(std::string_view value) { return toUtf16(value); }
inline LocalizedArgument localizedArgument(const std::string& value) { return toUtf16(value); }
inline LocalizedArgument localizedArgument(const char* value) { return toUtf16(value); }
template <std::integral T>
requires(!std::same_as<T, bool>) LocalizedArgument localizedArgument(T value) {
  return static_cast<int64_t>(value);
}

// Fills a format written the way translators see it: "%@" takes a text, "%d", "%ld" and "%lld"
// a number (in ASCII digits, no grouping), "%%" writes "%", and "%1$@" or "%2$lld" take the
// argument at that 1-based position, so translations may reorder them. A conversion without an
// argument stays as written.
[[nodiscard]] Text formatLocalized(TextView format,
                                   const std::vector<LocalizedArgument>& arguments);

// A table of translations (a gettext domain). The key of every text is its English form, which
// is what shows while a language has no translation. The translator comment is for the
// extraction tool and the translators; it does not change the lookup.
class StringTable {
 public:
  explicit constexpr StringTable(const char* domain) : domain_(domain) {}

  [[nodiscard]] Text tr(const char* english, const char* translatorComment) const;

  template <class... Args>
  [[nodiscard]] Text trf(const char* english, const char* translatorComment,
                         const Args&... args) const {
    return formatLocalized(tr(english, translatorComment), {localizedArgument(args)...});
  }

  // The form for `count` under the language's plural rules (ICU PluralRules), filled with
  // `count` as argument 1 and `args` after it: trp("%lld note", "%lld notes", "…", n).
  // Translations are looked up under the English plural form with the plural category as
  // context ("one", "few", "many", "other", …).
  template <class... Args>
  [[nodiscard]] Text trp(const char* englishOne, const char* englishOther,
                         const char* translatorComment, int64_t count, const Args&... args) const {
    return formatLocalized(pluralForm(englishOne, englishOther, translatorComment, count),
                           {LocalizedArgument(count), localizedArgument(args)...});
  }

  [[nodiscard]] const char* domain() const { return domain_; }

 private:
  [[nodiscard]] Text pluralForm(const char* englishOne, const char* englishOther,
                                const char* translatorComment, int64_t count) const;

  const char* domain_;
};

// The core subsystems' table and the application's.
inline constexpr StringTable coreStrings{"kestrow-core"};
inline constexpr StringTable appStrings{"kestrow"};

// The application's table, for brevity.
[[nodiscard]] inline Text tr(const char* english, const char* translatorComment) {
  return appStrings.tr(english, translatorComment);
}
template <class... Args>
[[nodiscard]] Text trf(const char* english, const char* translatorComment, const Args&... args) {
  return appStrings.trf(english, translatorComment, args...);
}

// Points both tables at `localeFolder` (<folder>/<lang>/LC_MESSAGES/<domain>.mo).
void bindTranslations(const std::filesystem::path& localeFolder);

// The user's languages, most preferred first, from LANGUAGE (a colon-separated list) then
// LC_ALL, LC_MESSAGES and LANG, without encoding or modifier ("de_DE.UTF-8" gives "de_DE");
// "C" and "POSIX" are skipped. Read on each call.
[[nodiscard]] std::vector<std::string> preferredLanguages();

}  // namespace kf
