#pragma once

// A decoded picture of a media file, as the media image cache holds it and the views draw it.
namespace kestrow::media {

struct PictureSize {
  double width = 0;
  double height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The drawing layer knows the concrete type (a texture on the desktop); models only need its
// natural size, in pixels. Immutable once made, so one picture is shared by every view.
class MediaPicture {
 public:
  virtual ~MediaPicture() = default;
  [[nodiscard]] virtual PictureSize naturalSize() const = 0;
};

}  // namespace kestrow::media
