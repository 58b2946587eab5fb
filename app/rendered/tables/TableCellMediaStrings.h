#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/media/MediaFileIdentity.h"
#include "app/rendered/rows/RowText.h"
#include "app/rendered/tables/TableCellMediaSnapshot.h"
#include "core/formatting/AttributedText.h"
#include "platform/base/Rgba.h"

namespace kestrow::rendered {
class TextMeasurer;
}

// The text that stands for a media embed in a table cell: one picture box of fixed size whose
// thumbnail arrives later (images and videos), or a tinted symbol and the file's name. Main
// thread.
namespace kestrow::rendered::tables {

class TableCellMediaThumbnailStore;

// How big a cell's picture box is, chosen per cell by the cell string builders.
struct TableCellMediaSizing {
  // A cell that is one image of known size, in a column `maxWidth` wide, pictures capped at
  // `maxHeight`: the image fitted, never enlarged.
  struct Bounded {
    double maxWidth = 0;
    double maxHeight = 0;
    bool operator==(const Bounded&) const = default;
  };
  // Media among text or of unknown size: 4 line heights tall.
  struct InlineBox {
    bool operator==(const InlineBox&) const = default;
  };
  // One image of known size where no column width applies: 2 line heights tall.
  struct MediaOnlyBox {
    bool operator==(const MediaOnlyBox&) const = default;
  };
  std::variant<Bounded, InlineBox, MediaOnlyBox> value;
  bool operator==(const TableCellMediaSizing&) const = default;
};

// width / height of a size with both sides finite and positive (and a finite positive ratio).
[[nodiscard]] std::optional<double> usableAspectRatio(
    const std::optional<media::PictureSize>& size);
// The box for an image of `naturalSize` (none: unknown) at line height `lineHeight`.
[[nodiscard]] media::PictureSize tableCellMediaBoxSize(
    const std::optional<media::PictureSize>& naturalSize, double lineHeight,
    const TableCellMediaSizing& sizing);
// The thumbnail's largest side in pixels for that box (at least 1): twice the box's height,
// capped.
[[nodiscard]] int tableCellMediaPixelSize(const std::optional<media::PictureSize>& naturalSize,
                                          double lineHeight, const TableCellMediaSizing& sizing);

// What the media strings read besides their arguments.
struct TableCellMediaServices {
  const TextMeasurer& measurer;
  TableCellMediaThumbnailStore& store;
  // The display size of an image file; none when it is not known.
  std::function<std::optional<media::PictureSize>(const media::MediaFileIdentity&)> dimensions;

  // The shared store and the shared thumbnail cache's memo.
  [[nodiscard]] static TableCellMediaServices application(const TextMeasurer& measurer);
};

using TableCellMediaReferences =
    std::map<std::string, TableCellMediaSnapshot::Reference, std::less<>>;

// The run for the media embed `content` at `font` in `color` (the placeholder tint, the symbol's
// and the label's colour), carrying "kestrowMedia" over its whole length and, on a picture,
// "kestrowTableMediaReference"; none when `content` has no reference in `references`.
[[nodiscard]] std::optional<RowText> makeTableCellMediaString(
    std::string_view content, const formatting::Font& font, kf::Rgba color,
    const TableCellMediaReferences& references, const TableCellMediaSizing& sizing,
    const TableCellMediaServices& services);

}  // namespace kestrow::rendered::tables
