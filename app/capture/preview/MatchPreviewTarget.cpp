/*
 * Locates the capture target note through the quick-capture service and supplies its text,
 * rereading the file only when its path, modification time or size changes. The service is locked
 * anew for each lookup, so a path may be found and its file still be missing.
 */
#include "app/capture/preview/MatchPreviewTarget.h"

#include <utility>

#include <sys/stat.h>

#include "app/capture/QuickCaptureService.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/TextCompare.h"

namespace kestrow::capture {

std::optional<kf::Text> QuickCaptureTarget::resolvedTargetVaultPath() const {
  const std::shared_ptr<QuickCaptureService> service = service_.lock();
  if (!service) return std::nullopt;
  return service->resolvedTargetVaultPath();
}

std::optional<std::filesystem::path> QuickCaptureTarget::noteFile(const kf::Text& vaultPath) const {
  const std::shared_ptr<QuickCaptureService> service = service_.lock();
  if (!service || !service->vaultManager()) return std::nullopt;
  const vault::SplitPath split = vault::splitRelativePath(kf::nfc(vaultPath));
  return service->vaultManager()->fileURL(split.name, split.folder);
}

kf::Text TargetTextCache::textOf(const kf::Text& vaultPath, const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    key_.reset();
    text_.clear();
    return {};
  }
  Key key{.vaultPath = vaultPath,
          .modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                 static_cast<int64_t>(info.st_mtim.tv_nsec),
          .size = static_cast<int64_t>(info.st_size)};
  // One entry is kept, so switching to another note and back reads again.
  if (key_ == key) return text_;
  // Counted before the read, so failed reads count too.
  ++readCount_;
  auto read = kf::CoordinatedFileIO::readString(file);
  if (!read) {
    key_.reset();
    text_.clear();
    return {};
  }
  // The key was taken before reading, so a later modification time makes the next call read again.
  key_ = std::move(key);
  text_ = std::move(*read);
  return text_;
}

}  // namespace kestrow::capture
