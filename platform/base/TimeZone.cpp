#include "platform/base/TimeZone.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include <sys/stat.h>

#include "platform/base/IcuDate.h"

namespace kf {

namespace {

std::mutex zoneMutex;
std::optional<TimeZone> zoneOverride;

// What the host zone is read from: the TZ variable, then /etc/localtime (usually a link into
// the zone database, whose name gives the zone) and /etc/timezone. Detecting the zone through
// ICU runs several times a keystroke; taking the variable and two file states costs two system
// calls, and the zone is detected again only when one of them changed. Setting the zone makes
// a new link or file (a new inode) or rewrites one (a new modification time).
struct HostZoneSources {
  struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileState&) const = default;
  };
  std::optional<std::string> tz;
  FileState localtime;
  FileState timezoneFile;
  bool operator==(const HostZoneSources&) const = default;
};

// The state of the entry at `path` itself (a link, not what it points at).
HostZoneSources::FileState fileState(const char* path) {
  struct stat info {};
  if (::lstat(path, &info) != 0) return {};
  return {.exists = true,
          .device = info.st_dev,
          .inode = info.st_ino,
          .size = info.st_size,
          .modifiedSeconds = info.st_mtim.tv_sec,
          .modifiedNanoseconds = info.st_mtim.tv_nsec};
}

HostZoneSources hostZoneSources() {
  HostZoneSources sources;
  if (const char* tz = std::getenv("TZ")) sources.tz = tz;
  sources.localtime = fileState("/etc/localtime");
  sources.timezoneFile = fileState("/etc/timezone");
  return sources;
}

// The zone last detected and the sources it was detected from; under zoneMutex.
struct DetectedZone {
  HostZoneSources sources;
  std::string id;
};
std::optional<DetectedZone> detectedZone;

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
  HostZoneSources sources = hostZoneSources();
  if (!detectedZone || detectedZone->sources != sources) {
    const std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    detectedZone = DetectedZone{.sources = std::move(sources), .id = host ? idOf(*host) : "UTC"};
  }
  return TimeZone(detectedZone->id);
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
