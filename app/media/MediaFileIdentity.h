#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// One version of one media file on disk. Every cache of something derived from a media file's
// content keys it by this value, so an edited, replaced or touched file simply is not found
// again. Values; any thread.
namespace kestrow::media {

// The canonical form of a media path: a leading "~" expanded to the home folder, made absolute,
// "." and ".." folded lexically (as written, before any link is followed), then the symbolic
// links of its longest existing prefix resolved. A missing tail is kept as written. Any thread.
[[nodiscard]] std::string canonicalMediaPath(std::string_view path);

struct MediaFileIdentity {
  // The canonical path (canonicalMediaPath).
  std::string resolvedPath;
  // Content modification date in seconds since 2001-01-01 UTC; none when the file's attributes
  // cannot be read.
  std::optional<double> modificationDate;
  std::optional<int64_t> fileSize;
  // What the external generation store held for the path when the identity was made.
  uint64_t externalGeneration = 0;

  bool operator==(const MediaFileIdentity&) const = default;

  // The identity of the file at `path` now: one attribute read (no content) and one short look
  // in the generation store. A snapshot: a later change of the file needs a new identity. Never
  // fails; any thread.
  [[nodiscard]] static MediaFileIdentity of(std::string_view path);

  // "<date bits>|<size>|<generation>|<path>": the date's double as its 64 bits in decimal ("0"
  // without a date), the size ("-1" without one), the generation, then the path unchanged.
  [[nodiscard]] std::string cacheKey() const;
};

struct MediaFileIdentityHash {
  [[nodiscard]] size_t operator()(const MediaFileIdentity& identity) const;
};

// How many times the file watcher saw each media file appear, change or go away, by canonical
// path. In memory only, empty at launch; generations only grow. Thread-safe: the lock is held
// for one lookup or one increment.
class MediaExternalGenerationStore {
 public:
  [[nodiscard]] static MediaExternalGenerationStore& shared();

  // Canonicalises `path` and adds 1 to its generation (the first bump stores 1).
  void bump(std::string_view path);
  // The generation of an already canonical path; 0 when it was never bumped.
  [[nodiscard]] uint64_t generation(const std::string& canonicalPath) const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, uint64_t> generations_;
};

}  // namespace kestrow::media

template <>
struct std::hash<kestrow::media::MediaFileIdentity> : kestrow::media::MediaFileIdentityHash {};
