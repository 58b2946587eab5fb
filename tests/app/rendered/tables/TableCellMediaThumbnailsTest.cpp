/*
 * Tests the store that hands out shared thumbnail references, the redraw of grid cells when an
 * image arrives, and the cropping of an image to its frame. A first request for a key creates a
 * reference and starts a load; later ones return the same reference while the key is stored. The
 * loader's reply sets the image on the reference, which then asks its registered grids to redraw
 * the cells concerned. The store can drop a key by eviction or invalidation, but a reference held
 * elsewhere lives on.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/tables/TableCellMediaThumbnails.h"
#include "tests/app/rendered/tables/TableCellTestSupport.h"

namespace kestrow::rendered::tables {
namespace {

using Store = TableCellMediaThumbnailStore;
using rendered::test::FakePicture;

// The file size is fixed, so two calls with the same path and flag give equal sources and thus the
// same key.
Store::Source local(std::string path, bool isVideo = false) {
  return Store::Local{.identity = {.resolvedPath = std::move(path), .fileSize = 10},
                      .isVideo = isVideo};
}

// A grid with a fixed geometry that records what it is asked to redraw.
class RecordingGrid final : public TableCellMediaRedrawTarget {
 public:
  std::optional<TableGeometry> geometry;
  TableStyle style;
  std::vector<Rect> redrawn;

  // Null stands for a grid that has not been laid out yet. Otherwise the pointer leads into this
  // object and is valid as long as the grid and its geometry are.
  [[nodiscard]] const TableGeometry* currentGeometry() const override {
    return geometry ? &*geometry : nullptr;
  }
  [[nodiscard]] const TableStyle* currentStyle() const override { return &style; }
  void setNeedsDisplay(Rect rect) override { redrawn.push_back(rect); }
};

// A key is made of the source, including the still-frame flag, and the pixel size. Changing either
// one gives another reference and another load, hence three requests for the three local keys.
TEST(TableCellMediaThumbnailStore, oneKeyGivesOneReferenceAndOneLoad) {
  cellfixtures::RecordingLoader loads;
  Store store(loads.loader());
  const auto first = store.imageReference(local("/v/a.png"), 136);
  EXPECT_EQ(store.imageReference(local("/v/a.png"), 136), first);
  ASSERT_EQ(loads.requests->size(), 1u);
  EXPECT_EQ((*loads.requests)[0].path, "/v/a.png");
  EXPECT_EQ((*loads.requests)[0].maxPixelSize, 136);
  EXPECT_FALSE((*loads.requests)[0].isVideo);

  EXPECT_NE(store.imageReference(local("/v/a.png"), 578), first) << "another pixel size";
  EXPECT_NE(store.imageReference(local("/v/a.png", true), 136), first) << "a still frame";
  EXPECT_EQ(loads.requests->size(), 3u);

  const auto remote = store.imageReference(Store::PermanentPlaceholder{"https://x/y.png"}, 136);
  EXPECT_EQ(loads.requests->size(), 3u) << "a placeholder is never loaded";
  EXPECT_EQ(remote->image(), nullptr);

  (*loads.requests)[0].reply(std::make_shared<FakePicture>(Size{4, 3}));
  // The reply reaches the reference handed out before the load finished, so holders need not ask
  // the store again.
  ASSERT_NE(first->image(), nullptr);
  EXPECT_EQ(first->image()->naturalSize(), (Size{4, 3}));
}

TEST(TableCellMediaThumbnailStore, pastItsCapacityTheOldestInsertionGoesEvenWhenJustHit) {
  cellfixtures::RecordingLoader loads;
  Store store(loads.loader());
  const auto oldest = store.imageReference(local("/v/0.png"), 10);
  (*loads.requests)[0].reply(std::make_shared<FakePicture>(Size{1, 1}));
  // Adds keys 1 to capacity − 1, which together with key 0 fill the store exactly without evicting
  // anything yet.
  for (int i = 1; i < static_cast<int>(Store::capacity); ++i) {
    (void)store.imageReference(local("/v/" + std::to_string(i) + ".png"), 10);
  }
  // Eviction goes by insertion order, not by last use. Although key 0 has just been hit, it is the
  // one that makes room for the next new key.
  EXPECT_EQ(store.imageReference(local("/v/0.png"), 10), oldest) << "a hit, not a refresh";
  (void)store.imageReference(local("/v/new.png"), 10);  // the 257th key
  EXPECT_EQ(store.count(), Store::capacity);
  EXPECT_FALSE(store.contains({.source = local("/v/0.png"), .maxPixelSize = 10}));
  EXPECT_NE(oldest->image(), nullptr) << "a reference still held keeps its image";

  const size_t before = loads.requests->size();
  const auto again = store.imageReference(local("/v/0.png"), 10);
  // The old reference is still alive here, but the store no longer knows it, so the same key gives
  // a new object and a second load.
  EXPECT_NE(again, oldest);
  EXPECT_EQ(loads.requests->size(), before + 1) << "loaded afresh";
}

TEST(TableCellMediaThumbnailStore, invalidatingAPathForgetsItsLocalKeysInAnyForm) {
  cellfixtures::RecordingLoader loads;
  Store store(loads.loader());
  // HOME is tested before use because constructing a std::string from a null pointer is undefined.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
  // The keys carry the canonical path, while the call below passes the form with "~". The two
  // match only if invalidate brings its argument to the same form.
  const std::string path = media::canonicalMediaPath(home + "/kestrow-table-photo.png");
  (void)store.imageReference(local(path), 10);
  (void)store.imageReference(local(path, true), 20);
  (void)store.imageReference(local("/v/other.png"), 10);
  (void)store.imageReference(Store::PermanentPlaceholder{path}, 10);

  store.invalidate("/v/nothing.png");
  EXPECT_EQ(store.count(), 4u);
  store.invalidate("~/kestrow-table-photo.png");
  // Both local keys of the path go, whatever their pixel size or still-frame flag. The placeholder
  // with the same text stays, since it is not a local file.
  EXPECT_EQ(store.count(), 2u);
  EXPECT_FALSE(store.contains({.source = local(path), .maxPixelSize = 10}));
  EXPECT_TRUE(store.contains({.source = local("/v/other.png"), .maxPixelSize = 10}));
  EXPECT_TRUE(store.contains({.source = Store::PermanentPlaceholder{path}, .maxPixelSize = 10}));
  // The order keeps the survivors only: filling up evicts them first, then the new ones.
  for (int i = 0; i < static_cast<int>(Store::capacity) - 1; ++i) {
    (void)store.imageReference(local("/v/fill" + std::to_string(i) + ".png"), 10);
  }
  // Two survivors and capacity − 1 new keys are one too many, so exactly one is evicted: the older
  // survivor. Invalidated keys left in the order would disturb this count.
  EXPECT_FALSE(store.contains({.source = local("/v/other.png"), .maxPixelSize = 10}));
  EXPECT_TRUE(store.contains({.source = Store::PermanentPlaceholder{path}, .maxPixelSize = 10}));
}

TEST(TableCellMediaImageReference, anArrivingImageRedrawsOnlyTheRegisteredCells) {
  cellfixtures::RecordingLoader loads;
  Store store(loads.loader());
  const auto reference = store.imageReference(local("/v/a.png"), 10);
  RecordingGrid grid;
  // Each column here takes its width plus 20: 120 for the first and 100 for the second, 220
  // together. Cell (1, 1) therefore starts at x = 120 and y = 30 and measures 100 by 24.
  grid.geometry = TableGeometry{.snappedWidth = 220,
                                .columnWidths = {100, 80},
                                .rowHeights = {20, 24},
                                .rowYOrigins = {0, 30},
                                .totalHeight = 54};
  RecordingGrid closed;
  RecordingGrid empty;  // no geometry yet
  reference->registerCell(1, grid, {.row = 1, .column = 1});
  reference->registerCell(1, grid, {.row = 5, .column = 0});  // outside the geometry
  reference->registerCell(2, closed, {.row = 0, .column = 0});
  reference->registerCell(3, empty, {.row = 0, .column = 0});
  reference->unregisterView(2);
  // Registrations are counted by view, not by cell: view 1 has two cells and counts once, view 2
  // has been removed, and view 3 counts even without a geometry.
  EXPECT_EQ(reference->registrationCount(), 2u);

  (*loads.requests)[0].reply(nullptr);  // a failed load: nothing is drawn again
  EXPECT_EQ(reference->image(), nullptr);
  EXPECT_TRUE(grid.redrawn.empty());

  // A failed load does not end the registrations, so an image delivered afterwards still triggers
  // the redraw. Row 5 has no place in the geometry and is skipped, leaving one rectangle for the
  // grid.
  reference->finishLoading(std::make_shared<FakePicture>(Size{8, 8}));
  ASSERT_EQ(grid.redrawn.size(), 1u);
  EXPECT_EQ(grid.redrawn[0], (Rect{.x = 120, .y = 30, .width = 100, .height = 24}));
  EXPECT_TRUE(closed.redrawn.empty());
  EXPECT_TRUE(empty.redrawn.empty());
}

TEST(TableCellMediaImageReference, aReferenceNobodyKeepsDropsItsLateAnswer) {
  cellfixtures::RecordingLoader loads;
  Store store(loads.loader());
  // The temporary shared pointer is gone after this statement, which leaves the store as the
  // owner. The pending load must not own the reference either, or it would not expire on
  // invalidation, and the late reply must cope with its absence.
  std::weak_ptr<TableCellMediaImageReference> weak = store.imageReference(local("/v/a.png"), 10);
  store.invalidate("/v/a.png");
  EXPECT_TRUE(weak.expired());
  (*loads.requests)[0].reply(std::make_shared<FakePicture>(Size{1, 1}));  // no one to tell
}

TEST(TableCellMediaAttachmentCell, anImageFillsTheFrameCroppedEquallyOnBothSides) {
  using TableCellMediaAttachmentCell::aspectFillSource;
  // The expected rectangle is the part of the image to draw, in image coordinates. A 100 × 50
  // frame is twice as wide as high, so of a 400 × 400 image it takes 400 × 200, starting at (400 −
  // 200) / 2 = 100. Equal proportions take the whole image, and an image of zero width gives no
  // rectangle, as it has no ratio to scale by.
  struct Case {
    Size frame;
    Size image;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {{100, 50}, {400, 400}, Rect{.x = 0, .y = 100, .width = 400, .height = 200}},
      {{50, 100}, {400, 400}, Rect{.x = 100, .y = 0, .width = 200, .height = 400}},
      {{80, 40}, {160, 80}, Rect{.x = 0, .y = 0, .width = 160, .height = 80}},
      {{80, 40}, {0, 80}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.width);
    EXPECT_EQ(aspectFillSource(c.frame, c.image), c.expected);
  }
  EXPECT_EQ(TableCellMediaAttachmentCell::cornerRadius, 6);
  EXPECT_EQ(TableCellMediaAttachmentCell::placeholderAlpha, 0.14);
}

}  // namespace
}  // namespace kestrow::rendered::tables
