#pragma once

#include "app/media/MediaPicture.h"

// How a media item's picture is sized in the rendered pane, in points.
namespace kestrow::media::views {

// Width over height when both sides are greater than 0, else 1 (drawn square).
[[nodiscard]] double mediaAspectRatio(PictureSize size);

// The widest the picture is drawn: its own width, and no wider than keeps it within
// `maxHeight`.
[[nodiscard]] double mediaMaxWidth(PictureSize size, double maxHeight);

// The size the picture is drawn at in a row `available` wide: as wide as `mediaMaxWidth` allows
// and the row holds, with the height that keeps its aspect ratio.
[[nodiscard]] PictureSize fittedMediaSize(PictureSize size, double maxHeight, double available);

}  // namespace kestrow::media::views
