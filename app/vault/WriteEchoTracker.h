#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// A clock for echo ages: seconds since boot (CLOCK_MONOTONIC), so that setting the wall clock
// neither expires nor revives records. Lives for the whole process.
const kf::Clock& monotonicClock();

// The record of the application's own writes, moves and trashes in a vault, by which the file
// watcher drops their echoes: a change is an echo when the same path was written with the same
// bytes, or moved or trashed by the application, at most `echoWindowSeconds` ago.
//
// Writers record only after their write, move or trash succeeded. Paths are absolute and
// compared as exact text (no normalisation). Records expire lazily, when a question finds them
// too old. Safe to use from any thread: one lock guards both maps, is never held while hashing
// and never while another lock is taken.
class WriteEchoTracker {
 public:
  static constexpr double echoWindowSeconds = 2.0;

  struct Entry {
    // SHA-256 of the bytes written, 64 lower-case hexadecimal digits.
    std::string contentHash;
    kf::Date timestamp;

    bool operator==(const Entry&) const = default;
  };

  // `clock` must outlive the tracker; the application passes monotonicClock().
  explicit WriteEchoTracker(const kf::Clock& clock = monotonicClock());
  WriteEchoTracker(const WriteEchoTracker&) = delete;
  WriteEchoTracker& operator=(const WriteEchoTracker&) = delete;

  // Records a write of `text` (hashed as UTF-8) to `path`, replacing the path's earlier record.
  void recordWrite(const std::filesystem::path& path, kf::TextView text);
  // The same for bytes: the writers of the JSON state files record exactly what they wrote.
  void recordWrite(const std::filesystem::path& path, std::string_view bytes);
  // A move or rename: both paths get one and the same time.
  void recordPathEvent(const std::filesystem::path& source,
                       const std::filesystem::path& destination);
  // A trash: the one path that disappeared.
  void recordPathEvent(const std::filesystem::path& path);

  // Whether `path` was last written with exactly this content within the window. A record found
  // expired is removed; one with other content stays (a later event of the write still counts).
  [[nodiscard]] bool isEcho(const std::filesystem::path& path, kf::TextView text);
  [[nodiscard]] bool isEcho(const std::filesystem::path& path, std::string_view bytes);
  // Whether `path` was moved, renamed or trashed by the application within the window.
  [[nodiscard]] bool hasRecentPathEvent(const std::filesystem::path& path);

  // A copy of a note the application made itself beside the note (the outside version kept as
  // "<title> 2" when the editor's text is written over a changed file). Its name has the form
  // of a sync service's conflict copy, but it is none: the watcher does not report it as one.
  // Unlike the echo records these never expire; the copy stays the application's own.
  void recordOwnCopy(const std::filesystem::path& path);
  [[nodiscard]] bool isOwnCopy(const std::filesystem::path& path);

 private:
  [[nodiscard]] bool isFresh(kf::Date recorded) const;
  void storeHash(const std::filesystem::path& path, std::string hash);
  [[nodiscard]] bool matchesHash(const std::filesystem::path& path, const std::string& hash);

  const kf::Clock& clock_;
  std::mutex lock_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, kf::Date> pathEvents_;
  std::set<std::string> ownCopies_;
};

}  // namespace kestrow::vault
