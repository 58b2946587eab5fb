#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "app/media/MediaFileIdentity.h"
#include "app/media/MediaPicture.h"
#include "app/rendered/rows/RowPayloads.h"
#include "app/rendered/tables/TableStyle.h"

// The pictures of table cells: a bounded, process-wide table of image references by media file
// identity and pixel size, each loaded once from the shared thumbnail cache, and what a grid
// needs to redraw exactly the cells that show a picture when it arrives. Main thread.
namespace kestrow::rendered::tables {

// A cell of a table's grid: row 0 is the header row.
struct TableCellCoordinate {
  int64_t row = 0;
  int64_t column = 0;
  auto operator<=>(const TableCellCoordinate&) const = default;
};

// A grid that shows table cell pictures, as the arriving images see it.
class TableCellMediaRedrawTarget {
 public:
  virtual ~TableCellMediaRedrawTarget() = default;
  // What the grid currently shows; null while it has nothing.
  [[nodiscard]] virtual const TableGeometry* currentGeometry() const = 0;
  [[nodiscard]] virtual const TableStyle* currentStyle() const = 0;
  // Marks `rect` (flipped view coordinates) as needing to be drawn again.
  virtual void setNeedsDisplay(Rect rect) = 0;
};

// The rectangle of `cell` in a grid of `geometry` and `style`; none when the cell lies outside
// the geometry.
[[nodiscard]] std::optional<Rect> tableCellRect(const TableGeometry& geometry,
                                                const TableStyle& style, TableCellCoordinate cell);

// What a picture attachment draws from: no image until a load succeeds, then the thumbnail.
// Grids register the cells they show it in, under a serial of their own, and remove their whole
// entry before they take new content and in their destructor.
class TableCellMediaImageReference {
 public:
  TableCellMediaImageReference() = default;
  TableCellMediaImageReference(const TableCellMediaImageReference&) = delete;
  TableCellMediaImageReference& operator=(const TableCellMediaImageReference&) = delete;

  [[nodiscard]] const std::shared_ptr<const media::MediaPicture>& image() const { return image_; }

  // `view` must stay alive until `unregisterView(viewSerial)`.
  void registerCell(uint64_t viewSerial, TableCellMediaRedrawTarget& view,
                    TableCellCoordinate cell);
  void unregisterView(uint64_t viewSerial);
  [[nodiscard]] size_t registrationCount() const { return registrations_.size(); }

  // The load's answer: a picture is kept and every registered cell inside its grid's current
  // geometry is redrawn; none leaves the placeholder for good.
  void finishLoading(std::shared_ptr<const media::MediaPicture> image);

 private:
  struct Registration {
    TableCellMediaRedrawTarget* view = nullptr;
    std::set<TableCellCoordinate> cells;
  };
  std::shared_ptr<const media::MediaPicture> image_;
  std::map<uint64_t, Registration> registrations_;
};

// How a grid draws a picture attachment's box.
namespace TableCellMediaAttachmentCell {
inline constexpr double cornerRadius = 6;
inline constexpr double placeholderAlpha = 0.14;
// The part of an image of `imageSize` that fills a frame of `frameSize` (aspect fill, centred
// crop), in image coordinates; none when a side of the image is not positive (the placeholder
// is drawn then).
[[nodiscard]] std::optional<Rect> aspectFillSource(Size frameSize, Size imageSize);
}  // namespace TableCellMediaAttachmentCell

class TableCellMediaThumbnailStore {
 public:
  static constexpr size_t capacity = 256;

  struct Local {
    media::MediaFileIdentity identity;
    bool isVideo = false;  // a still frame is asked for
    bool operator==(const Local&) const = default;
  };
  // Media that is never loaded (a remote image): its reference keeps the placeholder.
  struct PermanentPlaceholder {
    std::string url;
    bool operator==(const PermanentPlaceholder&) const = default;
  };
  using Source = std::variant<Local, PermanentPlaceholder>;

  struct Key {
    Source source;
    int maxPixelSize = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    [[nodiscard]] size_t operator()(const Key& key) const;
  };

  using Picture = std::shared_ptr<const media::MediaPicture>;
  // Asks for the thumbnail of the file at `path`; `reply` runs later on the main thread.
  using Loader = std::function<void(const std::string& path, bool isVideo, int maxPixelSize,
                                    const media::MediaFileIdentity& identity,
                                    std::function<void(Picture)> reply)>;

  // Loads through the shared thumbnail cache. Made on first use, kept for the process.
  [[nodiscard]] static TableCellMediaThumbnailStore& shared();

  explicit TableCellMediaThumbnailStore(Loader loader) : loader_(std::move(loader)) {}
  TableCellMediaThumbnailStore(const TableCellMediaThumbnailStore&) = delete;
  TableCellMediaThumbnailStore& operator=(const TableCellMediaThumbnailStore&) = delete;

  // The reference of the key, made and (for a local file) loaded when the key is new. A hit
  // does not make a key younger: past `capacity` the oldest insertions go first. The load holds
  // the reference weakly: one nobody keeps drops its late answer.
  [[nodiscard]] std::shared_ptr<TableCellMediaImageReference> imageReference(const Source& source,
                                                                             int maxPixelSize);
  // Forgets every local source at `path` (tilde, dot segments and links resolved as media
  // identities resolve them); references handed out keep their images.
  void invalidate(std::string_view path);

  [[nodiscard]] size_t count() const { return images_.size(); }
  [[nodiscard]] bool contains(const Key& key) const { return images_.contains(key); }

 private:
  void trim();

  Loader loader_;
  std::unordered_map<Key, std::shared_ptr<TableCellMediaImageReference>, KeyHash> images_;
  std::deque<Key> order_;  // insertion order, oldest first
};

}  // namespace kestrow::rendered::tables
