#include "app/media/linux/GstPosterFrame.h"

#include <system_error>
#include <utility>

#include "app/media/linux/DesktopThumbnailDecoder.h"
#include "platform/base/Task.h"

namespace kestrow::platform {

std::shared_ptr<const media::MediaPicture> decodePosterFrame(const std::filesystem::path& path,
                                                             int maxSide) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  // The same first-frame preroll as the thumbnails', turned as the video is meant to be shown.
  return DesktopThumbnailDecoder().videoFrame(path, maxSide);
}

media::InlinePictureLoad loadPosterFrame(std::filesystem::path path) {
  auto decode = [path = std::move(path)] { return decodePosterFrame(path); };
  std::shared_ptr<const media::MediaPicture> picture =
      co_await kf::onBackground(kf::TaskPriority::utility, std::move(decode));
  co_return picture;
}

}  // namespace kestrow::platform
