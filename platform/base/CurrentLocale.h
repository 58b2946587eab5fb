#pragma once

#include <optional>
#include <string>

namespace kf {

// The ICU locale id ("de_DE", "en_US_POSIX", "ar_EG@numbers=arab") that formats numbers and
// dates for display: ICU's default locale, which it takes from LC_ALL, LC_MESSAGES or LANG,
// unless a ScopedCurrentLocale is alive. Read on each call.
std::string currentLocaleId();

// Fixes the current locale for the lifetime of this object (tests), on every thread; restores
// the previous choice when destroyed. Nest them like scopes.
class ScopedCurrentLocale {
 public:
  explicit ScopedCurrentLocale(std::string localeId);
  ~ScopedCurrentLocale();
  ScopedCurrentLocale(const ScopedCurrentLocale&) = delete;
  ScopedCurrentLocale& operator=(const ScopedCurrentLocale&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace kf
