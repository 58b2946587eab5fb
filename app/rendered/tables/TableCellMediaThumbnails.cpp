/*
 * Places table cells in view coordinates, crops thumbnails to their boxes and keeps the shared
 * references that loaded pictures arrive in. A request to the store either returns the reference
 * already held for its key or makes one, records it and starts a load. When the load answers, the
 * reference keeps the picture and asks each registered grid to redraw the cells that show it. The
 * store's map and its insertion queue hold the same keys and have to change together.
 */
#include "app/rendered/tables/TableCellMediaThumbnails.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "app/media/ThumbnailCache.h"
#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::tables {

std::optional<Rect> tableCellRect(const TableGeometry& geometry, const TableStyle& style,
                                  TableCellCoordinate cell) {
  // Both row arrays are indexed below, so a row counts only when it has an origin and a height.
  const auto rows =
      static_cast<int64_t>(std::min(geometry.rowYOrigins.size(), geometry.rowHeights.size()));
  const auto columns = static_cast<int64_t>(geometry.columnWidths.size());
  if (cell.row < 0 || cell.row >= rows || cell.column < 0 || cell.column >= columns) {
    return std::nullopt;
  }
  // Column widths exclude the padding on either side. With widths 50 and 80 and cellPaddingH 8,
  // column 1 starts at 50 + 16 = 66 and is 80 + 16 = 96 wide.
  const double padding = 2 * style.cellPaddingH;
  double x = 0;
  for (int64_t c = 0; c < cell.column; ++c) x += geometry.columnWidths[c] + padding;
  return Rect{.x = x,
              .y = geometry.rowYOrigins[cell.row],
              .width = geometry.columnWidths[cell.column] + padding,
              .height = geometry.rowHeights[cell.row]};
}

void TableCellMediaImageReference::registerCell(uint64_t viewSerial,
                                                TableCellMediaRedrawTarget& view,
                                                TableCellCoordinate cell) {
  kf::assertMain();
  // The first cell of a view creates its entry; later ones join the same set, where a repeated
  // cell counts once.
  Registration& registration = registrations_[viewSerial];
  registration.view = &view;
  registration.cells.insert(cell);
}

void TableCellMediaImageReference::unregisterView(uint64_t viewSerial) {
  kf::assertMain();
  registrations_.erase(viewSerial);
}

void TableCellMediaImageReference::finishLoading(std::shared_ptr<const media::MediaPicture> image) {
  kf::assertMain();
  if (!image) return;
  // Stored before any grid is told to redraw, so that a draw which follows finds the picture.
  image_ = std::move(image);
  for (const auto& [serial, registration] : registrations_) {
    const TableGeometry* geometry = registration.view->currentGeometry();
    const TableStyle* style = registration.view->currentStyle();
    if (geometry == nullptr || style == nullptr) continue;
    for (const TableCellCoordinate cell : registration.cells) {
      if (const auto rect = tableCellRect(*geometry, *style, cell)) {
        registration.view->setNeedsDisplay(*rect);
      }
    }
  }
}

std::optional<Rect> TableCellMediaAttachmentCell::aspectFillSource(Size frameSize, Size imageSize) {
  // Written as negated comparisons so that a NaN side is turned away too, along with zero and
  // negative ones.
  if (!(imageSize.width > 0) || !(imageSize.height > 0)) return std::nullopt;
  // The larger ratio makes the image cover the frame on both axes. A 400 by 200 image in a 100 by
  // 100 frame gives max(0.25, 0.5) = 0.5, so the source is 200 by 200 at x 100, y 0.
  const double scale =
      std::max(frameSize.width / imageSize.width, frameSize.height / imageSize.height);
  if (!(scale > 0)) return std::nullopt;
  const double width = frameSize.width / scale;
  const double height = frameSize.height / scale;
  return Rect{.x = (imageSize.width - width) * 0.5,
              .y = (imageSize.height - height) * 0.5,
              .width = width,
              .height = height};
}

size_t TableCellMediaThumbnailStore::KeyHash::operator()(const Key& key) const {
  kf::Hasher hasher;
  if (const auto* local = std::get_if<Local>(&key.source)) {
    // The leading 0 or 1 keeps the two kinds of source apart in the hash.
    hasher.combineInt(0);
    hasher.combineBytes(local->identity.resolvedPath);
    hasher.combineOptional(local->identity.modificationDate, [](kf::Hasher& into, double date) {
      into.combineInt(static_cast<int64_t>(std::bit_cast<uint64_t>(date)));
    });
    hasher.combineOptional(local->identity.fileSize,
                           [](kf::Hasher& into, int64_t size) { into.combineInt(size); });
    hasher.combineUInt(local->identity.externalGeneration);
    hasher.combineBool(local->isVideo);
  } else {
    hasher.combineInt(1);
    hasher.combineBytes(std::get<PermanentPlaceholder>(key.source).url);
  }
  hasher.combineInt(key.maxPixelSize);
  return static_cast<size_t>(hasher.finish());
}

TableCellMediaThumbnailStore& TableCellMediaThumbnailStore::shared() {
  kf::assertMain();
  static TableCellMediaThumbnailStore store(
      [](const std::string& path, bool isVideo, int maxPixelSize,
         const media::MediaFileIdentity& identity, std::function<void(Picture)> reply) {
        media::ThumbnailCache::shared().thumbnail(path, isVideo, maxPixelSize, identity,
                                                  std::move(reply));
      });
  return store;
}

std::shared_ptr<TableCellMediaImageReference> TableCellMediaThumbnailStore::imageReference(
    const Source& source, int maxPixelSize) {
  kf::assertMain();
  Key key{.source = source, .maxPixelSize = maxPixelSize};
  if (const auto found = images_.find(key); found != images_.end()) return found->second;
  auto reference = std::make_shared<TableCellMediaImageReference>();
  // Entered before the load starts, so another request for the same key finds this reference and
  // asks for nothing. The new key sits at the back of the queue, out of reach of the trim.
  images_.emplace(key, reference);
  order_.push_back(key);
  trim();
  if (const auto* local = std::get_if<Local>(&source)) {
    std::weak_ptr<TableCellMediaImageReference> weak = reference;
    loader_(local->identity.resolvedPath, local->isVideo, maxPixelSize, local->identity,
            [weak](Picture picture) {
              if (const auto alive = weak.lock()) alive->finishLoading(std::move(picture));
            });
  }
  return reference;
}

void TableCellMediaThumbnailStore::trim() {
  while (order_.size() > capacity) {
    images_.erase(order_.front());
    order_.pop_front();
  }
}

void TableCellMediaThumbnailStore::invalidate(std::string_view path) {
  kf::assertMain();
  const std::string normalized = media::canonicalMediaPath(path);
  const auto matches = [&normalized](const Key& key) {
    const auto* local = std::get_if<Local>(&key.source);
    return local != nullptr && local->identity.resolvedPath == normalized;
  };
  if (std::erase_if(images_, [&](const auto& entry) { return matches(entry.first); }) == 0) return;
  // The queue must lose the keys as well: a leftover one would stand twice after the file is
  // requested again, and trimming the older copy would evict the fresh entry.
  std::erase_if(order_, matches);
}

}  // namespace kestrow::rendered::tables
