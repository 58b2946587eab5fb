#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/shell/MaintenanceManager.h"
#include "platform/base/Date.h"

namespace kestrow::vault {
class LinkPreviewStore;
}  // namespace kestrow::vault

// The housekeeping the maintenance loop runs over the bound vault and the application's own
// caches. Each step logs its own failures and never stops on one. Main thread.
namespace kestrow::shell::maintenance {

// Temporary files of atomic writes (".<name>.<12 hex digits>.tmp") younger than this may
// belong to a write still running.
inline constexpr double staleTemporaryAge = 3600;

// Deletes the temporary files that interrupted atomic writes left in `vault` (its folders and
// its ".kestrow" state folder, not other hidden folders) whose modification time lies more than
// `staleTemporaryAge` before `now`. Returns how many went.
int64_t removeStaleWriteTemporaries(const std::filesystem::path& vault, kf::Date now);

// Drops the link previews expired at `now` from `store` and deletes their image files from
// `thumbnailFolder` (a name not of the thumbnail store's own form is left alone). Returns how
// many files went.
int64_t pruneExpiredLinkPreviews(vault::LinkPreviewStore& store,
                                 const std::filesystem::path& thumbnailFolder, kf::Date now);

// The expired link previews pruned: through the application's link preview cache once it is
// installed, else from `store` (none: nothing) and the default thumbnail folder.
int64_t pruneLinkPreviews(vault::LinkPreviewStore* store);

// "link-thumbnails" in the application support folder.
[[nodiscard]] std::filesystem::path linkPreviewThumbnailFolder();

// The loop's actions: link previews pruned from the store `linkPreviews` answers (none: the
// step is skipped), the vault's media staging folder emptied and its stale write temporaries
// deleted.
[[nodiscard]] MaintenanceManager::Actions vaultMaintenanceActions(
    std::function<vault::LinkPreviewStore*()> linkPreviews);

}  // namespace kestrow::shell::maintenance
