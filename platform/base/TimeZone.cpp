#include "platform/base/TimeZone.h"

#include <mutex>
#include <utility>

#include "platform/base/IcuDate.h"

namespace kf {

namespace {

std::mutex zoneMutex;
std::optional<TimeZone> zoneOverride;

std::string idOf(const icu::TimeZone& zone) {
  icu::UnicodeString id;
  zone.getID(id);
  std::string utf8;
  id.toUTF8String(utf8);
  return utf8;
}

}  // namespace

TimeZone TimeZone::current() {
  // detectHostTimeZone reads process-wide C library state without a lock of its own.
  const std::lock_guard lock(zoneMutex);
  if (zoneOverride) return *zoneOverride;
  const std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
  return TimeZone(host ? idOf(*host) : "UTC");
}

TimeZone TimeZone::utc() { return TimeZone("UTC"); }

std::optional<TimeZone> TimeZone::named(std::string_view id) {
  const std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
  if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
  return TimeZone(idOf(*zone));
}

int TimeZone::offsetSeconds(Date date) const {
  const auto zone = icudate::makeZone(*this);
  int32_t raw = 0;
  int32_t dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone->getOffset(icudate::toUDate(date), false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  return (raw + dst) / 1000;
}

ScopedCurrentTimeZone::ScopedCurrentTimeZone(TimeZone zone) {
  const std::lock_guard lock(zoneMutex);
  previous_ = std::exchange(zoneOverride, std::move(zone));
}

ScopedCurrentTimeZone::~ScopedCurrentTimeZone() {
  const std::lock_guard lock(zoneMutex);
  zoneOverride = std::move(previous_);
}

}  // namespace kf
