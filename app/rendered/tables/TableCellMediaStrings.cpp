/*
 * Makes the string that stands for one media reference in a table cell. makeTableCellMediaString
 * looks the reference up in the snapshot, and planFor turns its kind into a thumbnail source and,
 * for images, a natural size. From these the box in points and the pixel size to request are
 * worked out separately, and the string becomes a single attachment with its media spans. Icons
 * have no plan and become a symbol followed by the file's name. The box is settled from the
 * dimensions at build time and does not wait for a thumbnail.
 */
#include "app/rendered/tables/TableCellMediaStrings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "app/media/MediaLabels.h"
#include "app/media/ThumbnailCache.h"
#include "app/rendered/rows/TextMeasurer.h"
#include "app/rendered/tables/TableCellMediaThumbnails.h"
#include "platform/base/MainThread.h"
#include "platform/base/Overloaded.h"

namespace kestrow::rendered::tables {

namespace {

using media::PictureSize;

// Keeps the boxes from collapsing when the font reports a line height below 1.
double lineUnit(double lineHeight) { return std::max(lineHeight, 1.0); }

// The box of the two line-height sizings: `lines` line heights tall, as wide as the image's
// ratio asks but between 1 and 2.5 times its height.
PictureSize lineBox(const std::optional<PictureSize>& naturalSize, double lineHeight,
                    double lines) {
  // At a line height of 16 and 4 lines the height is 64. A 2:1 picture gets a width of 128, a 4:1
  // picture is held at 160, and a portrait or unknown one gets a 64 square; what does not fit the
  // box is cropped when drawn.
  const double height = std::max(lines * lineUnit(lineHeight), 1.0);
  double width = height;
  if (const auto ratio = usableAspectRatio(naturalSize)) width = std::max(*ratio * height, height);
  return {.width = std::min(width, 2.5 * height), .height = height};
}

int wholePixels(double value) {
  const double rounded = std::ceil(value);
  // Written as a negation so that NaN ends up here too.
  if (!(rounded >= 1)) return 1;
  // Converting a double outside the range of int is undefined, so large and infinite values are
  // cut off before the cast.
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(rounded);
}

struct MediaPlan {
  // Empty for videos and remote images, which therefore get a square box.
  std::optional<PictureSize> naturalSize;
  TableCellMediaThumbnailStore::Source source;
  InlineMediaInfo::Kind kind = InlineMediaInfo::Kind::image;
  // Only images set this; a video has a local source as well, but its media info offers no
  // picture.
  bool providesImage = false;
};

std::optional<MediaPlan> planFor(const TableCellMediaSnapshot::Reference& reference,
                                 const TableCellMediaServices& services) {
  using Store = TableCellMediaThumbnailStore;
  return std::visit(
      kf::Overloaded{
          [&](const TableCellMediaSnapshot::Image& image) -> std::optional<MediaPlan> {
            // A GIF goes to the store as a video, because it is shown by a still frame, yet its
            // kind stays image. The dimensions callback may be unset, and the size is then
            // unknown.
            return MediaPlan{
                .naturalSize =
                    services.dimensions ? services.dimensions(image.identity) : std::nullopt,
                .source = Store::Local{.identity = image.identity, .isVideo = image.poster},
                .kind = InlineMediaInfo::Kind::image,
                .providesImage = true};
          },
          [](const TableCellMediaSnapshot::Video& video) -> std::optional<MediaPlan> {
            return MediaPlan{.source = Store::Local{.identity = video.identity, .isVideo = true},
                             .kind = InlineMediaInfo::Kind::video};
          },
          [](const TableCellMediaSnapshot::RemoteImage& remote) -> std::optional<MediaPlan> {
            // A remote picture has no local file to make a thumbnail from, so the source is a
            // placeholder that carries the address.
            return MediaPlan{.source = Store::PermanentPlaceholder{.url = remote.url},
                             .kind = InlineMediaInfo::Kind::image};
          },
          [](const TableCellMediaSnapshot::Icon&) -> std::optional<MediaPlan> {
            // No plan tells the caller to write the symbol and name instead of a box.
            return std::nullopt;
          }},
      reference.kind);
}

}  // namespace

std::optional<double> usableAspectRatio(const std::optional<PictureSize>& size) {
  if (!size || !std::isfinite(size->width) || !std::isfinite(size->height)) return std::nullopt;
  // The comparisons are negated so that zero and negative sizes fail together.
  if (!(size->width > 0) || !(size->height > 0)) return std::nullopt;
  const double ratio = size->width / size->height;
  // Two finite sizes can still divide to infinity or to 0, for example 1e300 by 1e-300, so the
  // ratio is tested as well.
  if (!std::isfinite(ratio) || !(ratio > 0)) return std::nullopt;
  return ratio;
}

PictureSize tableCellMediaBoxSize(const std::optional<PictureSize>& naturalSize, double lineHeight,
                                  const TableCellMediaSizing& sizing) {
  return std::visit(
      kf::Overloaded{[&](const TableCellMediaSizing::InlineBox&) {
                       return lineBox(naturalSize, lineHeight, 4);
                     },
                     [&](const TableCellMediaSizing::MediaOnlyBox&) {
                       return lineBox(naturalSize, lineHeight, 2);
                     },
                     [&](const TableCellMediaSizing::Bounded& bounded) -> PictureSize {
                       // Without a usable size there is nothing to scale, so the box is a square
                       // as tall as the inline one.
                       if (!usableAspectRatio(naturalSize)) {
                         const double side = std::max(4 * lineUnit(lineHeight), 1.0);
                         return {.width = side, .height = side};
                       }
                       // A column without width still gets a box of 1 by 1, since a zero or
                       // negative scale would make no sense.
                       if (!(bounded.maxWidth > 0)) return {.width = 1, .height = 1};
                       const PictureSize natural = *naturalSize;
                       // The height is limited by the column width as well as by the cap. With a
                       // width of 200 and a cap of 300, an 800 by 400 picture scales by min(0.5,
                       // 0.25) to 200 by 100, and a 400 by 800 one by min(0.25, 0.5) to 100 by
                       // 200.
                       const double scale =
                           std::min(std::min(bounded.maxWidth, bounded.maxHeight) / natural.height,
                                    bounded.maxWidth / natural.width);
                       // Pictures are never enlarged: one that fits keeps its natural size, raised
                       // to at least 1 point a side.
                       if (scale >= 1) {
                         return {.width = std::max(natural.width, 1.0),
                                 .height = std::max(natural.height, 1.0)};
                       }
                       return {.width = std::max(scale * natural.width, 1.0),
                               .height = std::max(scale * natural.height, 1.0)};
                     }},
      sizing.value);
}

int tableCellMediaPixelSize(const std::optional<PictureSize>& naturalSize, double lineHeight,
                            const TableCellMediaSizing& sizing) {
  return std::visit(kf::Overloaded{[&](const TableCellMediaSizing::InlineBox&) {
                                     return wholePixels(2 * 4 * lineUnit(lineHeight));
                                   },
                                   [&](const TableCellMediaSizing::MediaOnlyBox&) {
                                     return wholePixels(2 * 17 * lineUnit(lineHeight));
                                   },
                                   [&](const TableCellMediaSizing::Bounded& bounded) {
                                     // A cap that is infinite or NaN counts as 1, so it cannot ask
                                     // for an unbounded thumbnail.
                                     const double cap = std::isfinite(bounded.maxHeight)
                                                            ? std::max(bounded.maxHeight, 1.0)
                                                            : 1.0;
                                     // Only the height matters here: a picture 400 high under a
                                     // cap of 300 asks for 600 pixels, one 100 high for 200. The
                                     // column width plays no part, so a change of width alone does
                                     // not change the request.
                                     const double height = usableAspectRatio(naturalSize)
                                                               ? std::min(naturalSize->height, cap)
                                                               : cap;
                                     return wholePixels(2 * height);
                                   }},
                    sizing.value);
}

TableCellMediaServices TableCellMediaServices::application(const TextMeasurer& measurer) {
  return {.measurer = measurer,
          .store = TableCellMediaThumbnailStore::shared(),
          .dimensions = [](const media::MediaFileIdentity& identity) {
            return media::ThumbnailCache::shared().dimensionsMemo().dimensions(identity);
          }};
}

std::optional<RowText> makeTableCellMediaString(std::string_view content,
                                                const formatting::Font& font, kf::Rgba color,
                                                const TableCellMediaReferences& references,
                                                const TableCellMediaSizing& sizing,
                                                const TableCellMediaServices& services) {
  kf::assertMain();
  const auto found = references.find(media::stripEnclosingQuotes(content));
  // None leaves it to the row builder to decide what to show for an unknown reference.
  if (found == references.end()) return std::nullopt;
  const TableCellMediaSnapshot::Reference& reference = found->second;
  std::string label = media::lastPathComponent(reference.content);
  // A reference may have no last path component, and the label should not be empty.
  if (label.empty()) label = media::mediaFallbackLabel(reference.content);
  const FontMetrics metrics = services.measurer.metrics(font);
  // Rounded up before the box is computed, so a line height of 15.2 counts as 16 and an inline box
  // is 64 high.
  const double lineHeight = std::ceil(metrics.lineHeight);

  RowText result;
  auto info = std::make_shared<InlineMediaInfo>();
  info->content = reference.content;
  info->resolvedURL = reference.resolvedURL;
  info->label = label;
  const std::optional<MediaPlan> plan = planFor(reference, services);
  if (!plan) {
    // Neither picture nor video: the placeholder symbol, a space and the name.
    info->kind = InlineMediaInfo::Kind::other;
    result.appendAttachment(SymbolAttachment{
        .symbolName = media::mediaPlaceholderSymbolName(reference.content),
        .color = color,
        .bounds = {.x = 0, .y = -metrics.descent, .width = font.size, .height = font.size}});
    result.append(u" ", {.font = font, .foregroundColor = color});
    result.append(kf::toUtf16(label), {.font = font, .foregroundColor = color});
    // The media span covers symbol, space and name, so a media-only cell cut to its first media
    // run keeps all three.
    result.addSpan({0, result.length()}, RowSpan::Media{std::move(info)});
    return result;
  }

  const PictureSize box = tableCellMediaBoxSize(plan->naturalSize, lineHeight, sizing);
  const int pixels = tableCellMediaPixelSize(plan->naturalSize, lineHeight, sizing);
  // The reference may not have its picture yet; the string holds on to it and the box size does
  // not depend on it.
  std::shared_ptr<TableCellMediaImageReference> image =
      services.store.imageReference(plan->source, pixels);
  // Column-fitted and media-only boxes stand on the baseline. An inline box is lowered: with a cap
  // height of 9 and a box of 64, y is min(-27.5, -55) = -55, which puts its top at 9.
  double y = 0;
  if (std::holds_alternative<TableCellMediaSizing::InlineBox>(sizing.value)) {
    // A box no taller than the capitals is centred on them; a taller one hangs from cap height.
    y = std::min(metrics.capHeight * 0.5 - box.height * 0.5, metrics.capHeight - box.height);
  }
  info->kind = plan->kind;
  if (plan->providesImage &&
      std::holds_alternative<TableCellMediaThumbnailStore::Local>(plan->source)) {
    // The media info holds the picture weakly, so a copy of the info that outlives the string does
    // not keep the thumbnail in memory; the provider then returns null.
    std::weak_ptr<TableCellMediaImageReference> weak = image;
    info->imageProvider = [weak]() -> std::shared_ptr<const media::MediaPicture> {
      const auto alive = weak.lock();
      return alive ? alive->image() : nullptr;
    };
  }
  result.appendAttachment(TableCellMediaAttachment{
      .fixedBounds = {.x = 0, .y = y, .width = box.width, .height = box.height},
      .reference = image,
      .placeholderColor = color});
  result.addSpan({0, 1}, RowSpan::Media{std::move(info)});
  // `image` is moved here, in its last use; the attachment above has taken its own share.
  result.addSpan({0, 1}, RowSpan::TableMediaReference{std::move(image)});
  return result;
}

}  // namespace kestrow::rendered::tables
