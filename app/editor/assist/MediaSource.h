#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "core/search/FuzzyMatcher.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::editor::assist {

// The vault's pictures and videos, for media lines and inline media embeds. The folder is
// listed at most every few seconds; the host empties the cache after it stored new media.
// Main thread only.
class MediaSource {
 public:
  using VaultURLProvider = std::function<std::optional<std::filesystem::path>()>;

  struct Entry {
    kf::Text relativePath;  // below the media folder, "/"-separated
    kf::Text displayName;   // the last path component
    std::optional<kf::Text> parentFolder;
    std::vector<kf::Text> words;  // folded words of `relativePath`
    bool operator==(const Entry&) const = default;
  };

  struct CacheEntry {
    kf::Date timestamp;
    std::filesystem::path directoryURL;
    std::vector<Entry> entries;
  };

  // How long a listing is reused for the same folder.
  static constexpr double cacheLifetimeSeconds = 5.0;

  explicit MediaSource(VaultURLProvider vaultURLProvider,
                       const kf::Clock& clock = kf::systemClock());

  // Entries matching `query` (the first ones for an empty query); "}" is appended when the
  // embed still needs closing.
  [[nodiscard]] std::vector<autocomplete::Suggestion> suggestions(kf::TextView query,
                                                                  bool closeBrace, int64_t limit);

  // The media folder's entries, listed again when the cache is stale or for another folder.
  [[nodiscard]] std::vector<Entry> entries();
  void invalidateCache() { cache_.reset(); }

  // Pictures and videos below `folder`, hidden files and folders skipped, sorted by relative
  // path case-insensitively in the user's locale. An unreadable folder lists nothing.
  [[nodiscard]] static std::vector<Entry> listMediaFiles(const std::filesystem::path& folder);

 private:
  VaultURLProvider vaultURLProvider_;
  search::FuzzyMatcher matcher_;
  const kf::Clock* clock_;
  std::optional<CacheEntry> cache_;
};

}  // namespace kestrow::editor::assist
