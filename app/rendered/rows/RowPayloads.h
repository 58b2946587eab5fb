#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/editor/NoteSessionState.h"
#include "app/media/MediaPicture.h"
#include "app/rendered/settings/CopyFormat.h"
#include "platform/base/Rgba.h"

// What the live inline elements of a rendered row carry, and the geometry the row's drawing
// follows (inline images fitted to the line, continuous underlines, the media hover caption).
// Payloads are immutable and shared: copies of a row string share them.
namespace kestrow::rendered {

// Attribute names by which rendered text marks its live inline elements.
inline constexpr std::string_view kestrowMediaKey = "kestrowMedia";
inline constexpr std::string_view kestrowCreateLinkKey = "kestrowCreateLink";
inline constexpr std::string_view kestrowTimerKey = "kestrowTimer";

using Size = media::PictureSize;

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

using media::MediaPicture;

// The whole text of an inline timer: its key in the note's session state and its text as
// written (what a copy-click copies).
struct InlineTimerInfo {
  editor::NoteSessionState::TimerKey timerKey;
  std::string sourceText;

  bool operator==(const InlineTimerInfo&) const = default;
};

// An inline media run.
struct InlineMediaInfo {
  enum class Kind { image, video, other };

  std::string content;  // the media reference
  // A file URL of the resolved path or the remote address; none when it cannot be resolved.
  std::optional<std::string> resolvedURL;
  Kind kind = Kind::other;
  std::string label;
  std::shared_ptr<const MediaPicture> storedImage;
  // Supplies the picture on demand (main thread); rows leave it empty.
  std::function<std::shared_ptr<const MediaPicture>()> imageProvider;
  // The vault of the note the run is in: a copy without a resolved URL resolves the reference
  // with it.
  std::optional<std::filesystem::path> vault;

  // A copy-click on the run, on the general pasteboard (MediaCopy.cpp). Video and other media
  // copy one text: the URL string for the image format `image`, else `imageCopyText` of the
  // reference in the format the image format chooses (matchDocument: `copyFormat`). An image
  // copies its picture (the provider's, else the stored one) for matchDocument and image, then
  // the same text, except that `image` copies no text when there is a picture and the URL
  // string when there is none. Main thread.
  void copyToPasteboard(CopyFormat copyFormat, ImageCopyFormat imageFormat) const;
};

// The size of an image of natural size (nw, nh) in a line `availableWidth` wide under a height
// cap: scaled down to fit both (the cap never exceeds the available width), never enlarged,
// at least 1 × 1; 1 × 1 when a natural side or the available width is not positive.
[[nodiscard]] Size fittedMediaSize(double naturalWidth, double naturalHeight, double availableWidth,
                                   double heightCap);

// The bounds of an inline image relative to the baseline (y up): the fitted size in the first
// positive width of the proposed line fragment, the text container and the image itself; an
// image shorter than the cap height is centred on it, a taller one hangs from it.
[[nodiscard]] Rect inlineImageBounds(Size naturalSize, double capHeight, double heightCap,
                                     double proposedLineWidth, double containerWidth);

// The 1-point bar drawn under an underlined glyph range whose box is `glyphBox` (y down, in
// container coordinates): one unbroken bar at the box's bottom, across spaces and descenders.
[[nodiscard]] Rect continuousUnderlineBar(Rect glyphBox, double originX, double originY);

// The bar's colour: the theme's link colour over links and over text without a colour of its
// own, else the text's colour.
[[nodiscard]] kf::Rgba underlineBarColor(bool isLink, const std::optional<kf::Rgba>& foreground,
                                         kf::Rgba themeLinkColor);

// Where the hover caption of inline media goes in bounds `bounds` (y down) for a caption font
// whose line is `lineHeight` high (ceil(ascent + descent + leading)).
struct CaptionLayout {
  Rect gradientBand;  // black at alpha 0.62 at its top to clear at its bottom
  Rect textRect;      // white, truncated in the middle
  bool operator==(const CaptionLayout&) const = default;
};
[[nodiscard]] std::optional<CaptionLayout> captionLayout(Rect bounds, double lineHeight);

inline constexpr double mediaCornerRadius = 6;

}  // namespace kestrow::rendered
