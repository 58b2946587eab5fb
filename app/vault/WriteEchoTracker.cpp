/*
 * Remembers the digest of the last write and the time of the last move or trash for a path, and
 * answers whether a file event matches them. Text and byte content are both reduced to a digest
 * before the lock is taken, so a text and its UTF-8 bytes match each other. Ages come from the one
 * clock given at construction, and a lookup that finds a record too old erases it.
 */
#include "app/vault/WriteEchoTracker.h"

#include "platform/base/Sha256.h"

namespace kestrow::vault {
namespace {

class MonotonicClock final : public kf::Clock {
 public:
  [[nodiscard]] kf::Date now() const override {
    // The date holds an uptime, 2,500,000,000 ns becoming 2.5 s, so it can be compared only with
    // other readings of this clock.
    return kf::Date{.secondsSinceReference = static_cast<double>(kf::uptimeNanoseconds()) / 1e9};
  }
};

}  // namespace

const kf::Clock& monotonicClock() {
  // Built on the first call, which the language guarantees to happen once even when threads race
  // here.
  static const MonotonicClock clock;
  return clock;
}

WriteEchoTracker::WriteEchoTracker(const kf::Clock& clock) : clock_(clock) {}

void WriteEchoTracker::recordWrite(const std::filesystem::path& path, kf::TextView text) {
  storeHash(path, kf::sha256Hex(kf::toUtf8(text)));
}

void WriteEchoTracker::recordWrite(const std::filesystem::path& path, std::string_view bytes) {
  storeHash(path, kf::sha256Hex(bytes));
}

void WriteEchoTracker::recordPathEvent(const std::filesystem::path& source,
                                       const std::filesystem::path& destination) {
  const kf::Date now = clock_.now();
  std::lock_guard hold(lock_);
  pathEvents_[source.native()] = now;
  pathEvents_[destination.native()] = now;
}

void WriteEchoTracker::recordPathEvent(const std::filesystem::path& path) {
  const kf::Date now = clock_.now();
  std::lock_guard hold(lock_);
  pathEvents_[path.native()] = now;
}

bool WriteEchoTracker::isEcho(const std::filesystem::path& path, kf::TextView text) {
  return matchesHash(path, kf::sha256Hex(kf::toUtf8(text)));
}

bool WriteEchoTracker::isEcho(const std::filesystem::path& path, std::string_view bytes) {
  return matchesHash(path, kf::sha256Hex(bytes));
}

bool WriteEchoTracker::hasRecentPathEvent(const std::filesystem::path& path) {
  std::lock_guard hold(lock_);
  const auto found = pathEvents_.find(path.native());
  if (found == pathEvents_.end()) return false;
  // A fresh record is not used up, so several events from one move are all recognised.
  if (isFresh(found->second)) return true;
  pathEvents_.erase(found);
  return false;
}

void WriteEchoTracker::recordOwnCopy(const std::filesystem::path& path) {
  std::lock_guard hold(lock_);
  ownCopies_.insert(path.native());
}

bool WriteEchoTracker::isOwnCopy(const std::filesystem::path& path) {
  std::lock_guard hold(lock_);
  return ownCopies_.contains(path.native());
}

// A record exactly at the window's edge still counts, and so does one from the future (a
// clock that was set back).
bool WriteEchoTracker::isFresh(kf::Date recorded) const {
  // A record made at 10.0 counts at 12.0 but not at 12.1.
  return clock_.now().secondsSince(recorded) <= echoWindowSeconds;
}

void WriteEchoTracker::storeHash(const std::filesystem::path& path, std::string hash) {
  const kf::Date now = clock_.now();
  std::lock_guard hold(lock_);
  // Only the latest content is kept: after writing A and then B, an event that still reads A is no
  // echo.
  entries_[path.native()] = Entry{.contentHash = std::move(hash), .timestamp = now};
}

bool WriteEchoTracker::matchesHash(const std::filesystem::path& path, const std::string& hash) {
  std::lock_guard hold(lock_);
  const auto found = entries_.find(path.native());
  if (found == entries_.end()) return false;
  // Age is checked before content, so an expired record does not match even when the bytes are the
  // same.
  if (!isFresh(found->second.timestamp)) {
    entries_.erase(found);
    return false;
  }
  return found->second.contentHash == hash;
}

}  // namespace kestrow::vault
