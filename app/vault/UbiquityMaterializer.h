#pragma once

#include <filesystem>

#include "platform/base/Log.h"

namespace kestrow::vault {

// Tells whether a file's contents are on disk or only a placeholder of a cloud sync service,
// so that bulk readers (vault snapshots) can leave placeholders alone. It only inspects: it
// never starts, waits for or evicts a download. Any thread.
//
// Linux file systems keep no placeholder files that a read would have to download: every file
// is `local` and is read normally.
struct UbiquityMaterializer {
  enum class DownloadStatus { local, materialized, notDownloaded, otherStatus, conflicted };

  kf::Logger logger{"UbiquityMaterializer"};

  [[nodiscard]] DownloadStatus downloadStatus(const std::filesystem::path& url) const;
};

}  // namespace kestrow::vault
