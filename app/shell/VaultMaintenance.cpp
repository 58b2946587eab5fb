/*
 * Deletes what interrupted atomic writes left in a vault, and expired link previews together with
 * their image files. The working functions take the time as an argument and return how many files
 * went. The actions built at the end wrap them for the maintenance loop, read the clock at each
 * run and drop the counts.
 */
#include "app/shell/VaultMaintenance.h"

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "app/linkpreview/LinkPreviewCache.h"
#include "app/linkpreview/LinkPreviewThumbnails.h"
#include "app/media/MediaFiles.h"
#include "app/media/capture/StagingSweep.h"
#include "app/vault/LinkPreviewStore.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"

namespace kestrow::shell::maintenance {
namespace {

const kf::Logger& maintenanceLog() {
  static const kf::Logger logger("MaintenanceManager");
  return logger;
}

// The name an atomic write gives its temporary file: ".", the target's name, ".", twelve
// lowercase hexadecimal digits, ".tmp".
bool isWriteTemporaryName(std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  constexpr size_t tokenLength = 12;
  if (!name.starts_with('.') || !name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  // Fifteen characters must remain: the leading dot, at least one of the target's name, a dot and
  // the token. This also keeps the index arithmetic below from wrapping. For
  // ".a.md.0123456789ab.tmp", 18 remain, the token is the last 12 and the dot before it sits at
  // index 5.
  if (name.size() < 1 + 1 + 1 + tokenLength) return false;
  const std::string_view token = name.substr(name.size() - tokenLength);
  if (name[name.size() - tokenLength - 1] != '.') return false;
  for (const char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<kf::Date> modificationTime(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link with a matching name is not a regular
  // file, yields no time and is left alone.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return kf::Date::fromUnix(static_cast<double>(info.st_mtim.tv_sec) +
                            static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

}  // namespace

int64_t removeStaleWriteTemporaries(const std::filesystem::path& vault, kf::Date now) {
  int64_t removed = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(vault, error);
  if (error) return 0;
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    // A link to a folder is not treated as a folder here; the iterator does not follow it by
    // default either, so the walk stays inside the vault.
    if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
      // Other programs' hidden folders (version control, sync clients) are theirs.
      if (name.starts_with('.') && name != ".kestrow") it.disable_recursion_pending();
      continue;
    }
    if (!isWriteTemporaryName(name)) continue;
    const auto modified = modificationTime(it->path());
    // The age must exceed the limit: a file exactly 3600 s old stays, as does one dated in the
    // future, whose age is negative.
    if (!modified || now.secondsSince(*modified) <= staleTemporaryAge) continue;
    std::error_code removeError;
    if (std::filesystem::remove(it->path(), removeError)) {
      ++removed;
    } else if (removeError) {
      // remove also answers false, without an error, when the file has already vanished; that is
      // neither counted nor logged.
      maintenanceLog().error("Failed to remove a stale write temporary: {}", removeError.message());
    }
  }
  if (removed > 0) maintenanceLog().info("Removed {} stale write temporary file(s)", removed);
  return removed;
}

int64_t pruneExpiredLinkPreviews(vault::LinkPreviewStore& store,
                                 const std::filesystem::path& thumbnailFolder, kf::Date now) {
  std::vector<std::string> names;
  for (const kf::Text& name : store.removeExpired(now)) names.push_back(kf::toUtf8(name));
  // Only names of the thumbnail store's own form are paths: the file is outside input.
  return linkpreview::deleteLinkPreviewFiles(thumbnailFolder, names);
}

int64_t pruneLinkPreviews(vault::LinkPreviewStore* store) {
  // An installed cache takes precedence, and `store` is then not touched, even when it is null.
  if (const auto& cache = linkpreview::LinkPreviewCache::shared()) return cache->pruneExpired();
  if (store == nullptr) return 0;
  return pruneExpiredLinkPreviews(*store, linkPreviewThumbnailFolder(), kf::Date::now());
}

std::filesystem::path linkPreviewThumbnailFolder() {
  return kf::applicationSupportFolder() / "link-thumbnails";
}

MaintenanceManager::Actions vaultMaintenanceActions(
    std::function<vault::LinkPreviewStore*()> linkPreviews) {
  // The store is asked for at each run, not when the actions are built. An empty `linkPreviews` is
  // tested first because calling it would throw.
  return MaintenanceManager::Actions{
      .purgeLinkPreviews =
          [linkPreviews = std::move(linkPreviews)] {
            (void)pruneLinkPreviews(linkPreviews ? linkPreviews() : nullptr);
          },
      .sweepStaging =
          [](const std::optional<std::filesystem::path>& vaultURL) {
            (void)media::capture::sweepStaleStagedMedia(vaultURL, kf::Date::now());
            if (vaultURL) (void)removeStaleWriteTemporaries(*vaultURL, kf::Date::now());
          },
      .maintainSnapshots = nullptr,
  };
}

}  // namespace kestrow::shell::maintenance
