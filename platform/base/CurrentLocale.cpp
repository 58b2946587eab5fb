/*
 * Answers which locale is current from one process-wide override behind a mutex, falling back to
 * ICU's default when none is set.
 */
#include "platform/base/CurrentLocale.h"

#include <mutex>
#include <utility>

#include <unicode/locid.h>

namespace kf {

namespace {

std::mutex overrideMutex;
std::optional<std::string> localeOverride;

}  // namespace

std::string currentLocaleId() {
  {
    // The block ends the lock before ICU is asked.
    const std::lock_guard lock(overrideMutex);
    if (localeOverride) return *localeOverride;
  }
  return icu::Locale::getDefault().getName();
}

ScopedCurrentLocale::ScopedCurrentLocale(std::string localeId) {
  const std::lock_guard lock(overrideMutex);
  previous_ = std::exchange(localeOverride, std::move(localeId));
}

ScopedCurrentLocale::~ScopedCurrentLocale() {
  const std::lock_guard lock(overrideMutex);
  localeOverride = std::move(previous_);
}

}  // namespace kf
