/*
 * Suggests media files from the vault's media folder. A request goes through suggestions() to
 * entries(), which returns the cached listing or has listMediaFiles scan the folder again. The
 * listing is already sorted and carries the folded words of each path, so a query only has to be
 * ranked against it.
 */
#include "app/editor/assist/MediaSource.h"

#include <algorithm>
#include <system_error>

#include "app/media/MediaFiles.h"
#include "core/markup/Tokenizer.h"
#include "platform/base/CaseFold.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor::assist {

// The clock is kept by address and must outlive this object. The vault is asked for again on each
// listing, so a change of vault is noticed.
MediaSource::MediaSource(VaultURLProvider vaultURLProvider, const kf::Clock& clock)
    : vaultURLProvider_(std::move(vaultURLProvider)), clock_(&clock) {}

std::vector<MediaSource::Entry> MediaSource::listMediaFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<Entry> entries;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
  // A folder that is missing or cannot be opened gives an empty list, not an exception.
  if (error) return entries;
  // Ends in a slash so that cutting it off leaves a relative path: with the folder "/v/media", the
  // file "/v/media/trips/a.png" becomes "trips/a.png".
  const std::string prefix =
      folder.lexically_normal().string() + (folder.string().ends_with('/') ? "" : "/");
  for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
    // An error during the walk ends it, and the entries found so far are kept.
    if (error) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.starts_with('.')) {
      // Hidden: also the staging folder and everything below it.
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows links, so the second test is what leaves out a symlink to a regular
    // file.
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    if (!media::visualMediaExtensions().contains(media::lowercasedExtension(path))) continue;
    const std::string full = path.lexically_normal().string();
    if (!full.starts_with(prefix) || full.size() == prefix.size()) continue;
    const std::string relative = full.substr(prefix.size());
    const auto slash = relative.rfind('/');
    Entry entry;
    entry.relativePath = kf::toUtf16(relative);
    entry.displayName =
        kf::toUtf16(slash == std::string::npos ? relative : relative.substr(slash + 1));
    if (slash != std::string::npos && slash > 0)
      entry.parentFolder = kf::toUtf16(relative.substr(0, slash));
    // The words come from the whole relative path, so a query can match a folder name too.
    entry.words = markup::Tokenizer::foldedWords(entry.relativePath);
    entries.push_back(std::move(entry));
  }
  // Paths that compare as equal keep the order in which the walk found them.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return kf::localizedCiCompare(a.relativePath, b.relativePath) < 0;
  });
  return entries;
}

std::vector<MediaSource::Entry> MediaSource::entries() {
  kf::assertMain();
  const std::filesystem::path folder = media::mediaDirectoryURL(vaultURLProvider_());
  const kf::Date now = clock_->now();
  // Another folder is scanned at once, but a file added to the same folder shows up only after the
  // cache lifetime has passed.
  if (cache_ && cache_->directoryURL == folder &&
      now.secondsSince(cache_->timestamp) < cacheLifetimeSeconds) {
    return cache_->entries;
  }
  // The scan runs on the main thread while the caller waits. An empty result is cached as well.
  cache_ = CacheEntry{.timestamp = now, .directoryURL = folder, .entries = listMediaFiles(folder)};
  return cache_->entries;
}

std::vector<autocomplete::Suggestion> MediaSource::suggestions(kf::TextView query, bool closeBrace,
                                                               int64_t limit) {
  const std::vector<Entry> all = entries();
  // A negative limit has to stop here, because the cast to size_t further down would make it huge.
  if (all.empty() || limit <= 0) return {};
  // The brace goes into the inserted text only; the label and the thumbnail path stay without it.
  const kf::Text suffix = closeBrace ? u"}" : u"";
  const auto toSuggestion = [&](const Entry& entry) {
    return autocomplete::Suggestion{
        .insertText = entry.relativePath + suffix,
        .displayLabel = entry.displayName,
        .secondaryText = entry.parentFolder,
        .kind = {autocomplete::SuggestionKind::Media{.thumbnailPath = entry.relativePath}},
        .score = 0};
  };
  std::vector<autocomplete::Suggestion> result;
  if (!query.empty()) {
    std::vector<search::WordList> words;
    words.reserve(all.size());
    // Position i in `words` must belong to all[i], since match.index is used to look up the entry.
    // Skipping an entry here would suggest the wrong files.
    for (const auto& entry : all) words.push_back(entry.words);
    for (const auto& match : search::FuzzyMatcher::rankedMatches(query, words, limit)) {
      result.push_back(toSuggestion(all[static_cast<size_t>(match.index)]));
    }
    return result;
  }
  // An empty query lists the first files in sorted order: 40 files with a limit of 8 give 8
  // suggestions.
  const size_t count = std::min(all.size(), static_cast<size_t>(limit));
  for (size_t i = 0; i < count; ++i) result.push_back(toSuggestion(all[i]));
  return result;
}

}  // namespace kestrow::editor::assist
