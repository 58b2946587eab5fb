/*
 * Walks the top level of the staging folder and removes entries whose modification time is too
 * old, going on past those it cannot inspect or remove. A folder that cannot be opened sets the
 * error at once, so the loop never runs and the count is 0.
 */
#include "app/media/capture/StagingSweep.h"

#include <system_error>

#include <sys/stat.h>

#include "app/media/MediaFiles.h"
#include "platform/base/Log.h"

namespace kestrow::media::capture {

int64_t sweepStaleStagedMedia(const std::optional<std::filesystem::path>& vault, kf::Date now,
                              double maximumAge) {
  const std::filesystem::path folder = mediaStagingDirectoryURL(vault);
  int64_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    struct stat info {};
    // Does not follow links, so a symbolic link is judged by its own age, even when its target is
    // gone.
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    const kf::Date modified = kf::Date::fromUnix(static_cast<double>(info.st_mtim.tv_sec) +
                                                 static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    // An age equal to the limit stays: at the default of 86400 seconds, 86400 is kept and 86401
    // goes. A time in the future gives a negative age and stays too.
    if (now.secondsSince(modified) <= maximumAge) continue;
    std::error_code removeError;
    std::filesystem::remove_all(it->path(), removeError);
    if (removeError) {
      kf::Logger("MediaStorage")
          .error("Failed to remove a stale staged file: {}", removeError.message());
    } else {
      ++removed;
    }
  }
  return removed;
}

}  // namespace kestrow::media::capture
