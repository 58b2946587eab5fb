/*
 * Tests how the units of a rendered pane are keyed for the view cache, estimated in height and
 * measured ahead of scrolling. Sections set on an instance become a list of units through the
 * coordinator's rebuildSlicePlan, and the estimator then answers for a unit by its index.
 * EstimatorFixture joins coordinator, layout and estimator in that loop. Estimates are kept
 * between calls, so many tests change one input and compare the kept values with those of a newly
 * built estimator. Counters such as headerReads and unitEstimatesMade show whether a value was
 * kept or worked out again.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/CellBodies.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "app/rendered/settings/RenderSettings.h"
#include "platform/base/Defaults.h"
#include "tests/app/media/ThumbnailTesting.h"
#include "tests/app/rendered/instance/EditedNote.h"
#include "tests/app/rendered/pane/PaneTestSections.h"

namespace kestrow::rendered {
namespace {

using test::block;
using test::loose;
using test::looseRun;
using test::makeGroup;
using test::makeSection;
using Kind = ChunkValue::Kind;

// Puts the chunks in a single group of a single section and slices that group. The range is not
// checked against the chunks, which lets a case ask for one that runs past them.
RenderedFlatUnit sliceOf(std::vector<ChunkValue> chunks, int32_t start, int32_t count) {
  auto group = makeGroup(u"g", std::move(chunks));
  auto section = makeSection(u"s", u"S", 0, {group});
  return RenderedSectionSlice{
      .section = section, .group = group, .chunkStart = start, .chunkCount = count};
}

TEST(CellBodies, onlyHeavyUnitsGoBackToTheCacheAtTheirEstimatedCost) {
  auto media = ChunkValue::makeLoose(test::makeItem({.type = markup::ItemType::media, .line = 3}));
  struct Case {
    const char* name;
    RenderedFlatUnit unit;
    CacheAdmission expected;
  };
  // Each cost is a base of 65536 plus a share by kind: 8192 for a loose item, 4096 for an item of
  // the named block, 4194304 for a picture. The media item and the gallery of 2 count as three
  // pictures. Three loose items come to 65536 + 24576 = 90112 and are not admitted, twenty come to
  // 229376 and are. The range of five chunks from chunk 2 of three gets the base alone, with
  // nothing for the one chunk it does cover.
  const std::vector<Case> cases = {
      {"20 loose items",
       sliceOf(looseRun(20), 0, 20),
       {.admit = true, .estimatedBytes = 65536 + 20 * 8192}},
      {"3 loose items",
       sliceOf(looseRun(3), 0, 3),
       {.admit = false, .estimatedBytes = 65536 + 3 * 8192}},
      {"one table",
       sliceOf({block(Kind::tableBlock, 1)}, 0, 1),
       {.admit = true, .estimatedBytes = 65536 + 524288}},
      {"a named block of 25 items",
       sliceOf({block(Kind::namedBlock, 1, 25)}, 0, 1),
       {.admit = true, .estimatedBytes = 65536 + 25 * 4096}},
      {"a media item and a gallery of 2",
       sliceOf({media, block(Kind::mediaGallery, 5, 2)}, 0, 2),
       {.admit = true, .estimatedBytes = 65536 + 3 * 4194304}},
      {"a range past the chunks", sliceOf(looseRun(3), 2, 5), {.estimatedBytes = 65536}},
      {"a heading", SectionHeadingUnit{makeSection(u"h", u"H", 0, {})}, {}},
      {"a small whole section",
       SectionWholeUnit{makeSection(u"w", u"W", 0, {makeGroup(u"g", looseRun(2))})},
       {.admit = false, .estimatedBytes = 65536 + 2 * 8192}},
      {"a whole section with code",
       SectionWholeUnit{makeSection(u"w", u"W", 0, {makeGroup(u"g", {block(Kind::codeBlock, 1)})})},
       {.admit = true, .estimatedBytes = 65536 + 262144}},
      {"the footer", TrailingChromeUnit{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cacheAdmission(c.unit), c.expected);
  }
}

TEST(CellBodies, unitsAreKeyedByContentCollapseWidthBucketAndGeneration) {
  const auto section = makeSection(u"s", u"S", 4, {makeGroup(u"g", looseRun(3))});
  const RenderedFlatUnit whole = SectionWholeUnit{section};
  // Widths are rounded to whole points: 600.4 and 599.6 both fall in bucket 600 and share a key,
  // while 600.5 below no longer does. Small changes of width thus reuse a cached view.
  const auto a = viewCacheKeyFor(whole, {}, 600.4, 2);
  const auto b = viewCacheKeyFor(whole, {}, 599.6, 2);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->widthBucket, 600);
  EXPECT_NE(viewCacheKeyFor(whole, {}, 600.5, 2), a);
  EXPECT_NE(viewCacheKeyFor(whole, {u"s"}, 600, 2), a);
  EXPECT_NE(viewCacheKeyFor(whole, {}, 600, 3), a);
  // A pane with no width yet and the footer both give no key at all, so callers have to handle an
  // empty result.
  EXPECT_FALSE(viewCacheKeyFor(whole, {}, 0, 2));
  EXPECT_FALSE(viewCacheKeyFor(TrailingChromeUnit{}, {}, 600, 2));

  EXPECT_EQ(unitAnchorIdentity(whole), (UnitAnchorIdentity{u"s", 4}));
  // The heading and the whole section stand at the same line, 4, so the prefix in the identity is
  // what tells them apart. A slice carries an identity but no line.
  EXPECT_EQ(unitAnchorIdentity(SectionHeadingUnit{section}), (UnitAnchorIdentity{u"head-s", 4}));
  const auto slice = unitAnchorIdentity(sliceOf(looseRun(3, 7), 1, 2));
  ASSERT_TRUE(slice);
  EXPECT_EQ(slice->identity, u"slice-loose-n9");
  EXPECT_FALSE(slice->line);
}

// A PNG of the given size in a fresh temporary folder.
struct ImageFolder {
  // The clock's count in the name keeps apart the folders of a test that has two. The destructor
  // removes the folder with all it holds, so paths returned by write are good only while this
  // object lives.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("cellbodies-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  ImageFolder() { std::filesystem::create_directories(dir); }
  ~ImageFolder() { std::filesystem::remove_all(dir); }
  // Writing to a name already in use replaces that picture, which is how a test changes the size
  // behind an unchanged path. The pixels are never filled in, as only the dimensions matter here.
  // gdk_pixbuf_new hands over a reference, which is released once the file is saved.
  std::filesystem::path write(const char* name, int width, int height) const {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    const auto path = dir / name;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    return path;
  }
};

TEST(CellBodies, imageSizesComeFromTheFileHeaderOncePerModification) {
  ImageFolder folder;
  const auto file = folder.write("a.png", 40, 20);
  FileHeaderImageSizeProbe probe;
  EXPECT_EQ(probe.imageSize(file), (std::pair{40, 20}));
  EXPECT_EQ(probe.imageSize(file), (std::pair{40, 20}));
  EXPECT_EQ(probe.headerReads(), 1);

  folder.write("a.png", 10, 30);
  // Both writes can fall within one step of the file system's clock. Moving the time five seconds
  // on makes sure the probe sees a modification and reads the header a second time.
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_EQ(probe.imageSize(file), (std::pair{10, 30}));
  EXPECT_EQ(probe.headerReads(), 2);

  std::filesystem::path text = folder.dir / "note.txt";
  std::ofstream(text) << "not a picture";
  EXPECT_FALSE(probe.imageSize(text));
  EXPECT_FALSE(probe.imageSize(folder.dir / "missing.png"));
  // A bitmap header whose info block claims 4 GiB is no picture (a loader would allocate it).
  std::filesystem::path bogus = folder.dir / "bogus.png";
  // The length is passed because the bytes contain zeros, and a string built from the literal
  // alone would end at the first of them.
  std::ofstream(bogus, std::ios::binary)
      << std::string("BM\0Z\0\0\0\0\0\0\x36\0\0\0\xff\xff\xff\xff\n\0\0\0\n\0\0\0", 26);
  EXPECT_FALSE(probe.imageSize(bogus));
  // A FIFO named like a picture answers at once; a turned photo is measured upright.
  const auto fifo = folder.dir / "fifo.png";
  // Opening a FIFO to read normally blocks until something opens it to write, and nothing here
  // does, so a probe that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(probe.imageSize(fifo));
  const auto turned = folder.dir / "turned.jpg";
  std::ofstream(turned, std::ios::binary)
      << media::testing::jpegWithExif(media::testing::savedImage(40, 20, "jpeg"), 6);
  EXPECT_EQ(probe.imageSize(turned), (std::pair{20, 40}));

  // Spaces and quotes around a reference are dropped before it is joined to the folder. A file URL
  // carries a full path and needs no folder, whereas a relative name without one, like a web
  // address, gives no file.
  EXPECT_EQ(localImageFile(u" 'a.png' ", folder.dir), file);
  EXPECT_EQ(localImageFile(kf::toUtf16("file://" + file.string()), std::nullopt), file);
  EXPECT_FALSE(localImageFile(u"https://example.org/a.png", folder.dir));
  EXPECT_FALSE(localImageFile(u"a.png", std::nullopt));
}

// The order of the members matters, since they are built from top to bottom: the coordinator takes
// the instance, the estimator takes the coordinator, the layout and the probe, and the settings
// take the store.
struct EstimatorFixture {
  std::shared_ptr<NoteRenderInstance> instance;
  RenderedPaneCoordinator coordinator{instance};
  RenderedListLayout layout;
  FileHeaderImageSizeProbe probe;
  UnitEstimator estimator{coordinator, layout, &probe};
  kf::Defaults store{"test", std::filesystem::temp_directory_path() /
                                 ("kestrow-cellbodies-" + std::to_string(::getpid()))};
  RenderSettings settings{store};

  // The layout reads the coordinator's units with the estimator's heights, as in the pane.
  explicit EstimatorFixture(
      std::shared_ptr<NoteRenderInstance> shown = std::make_shared<NoteRenderInstance>())
      : instance(std::move(shown)) {
    // These callbacks capture this, so a fixture has to stay where it was built and must not be
    // copied or moved.
    coordinator.unitEstimates = {
        .estimatedTop = [this](int64_t index) { return estimator.estimatedTop(index); },
        .estimatedHeight =
            [this](int64_t index) { return estimator.estimatedHeightForItem(index); },
    };
    coordinator.attachLayout(&layout);
  }

  // Replaces the whole bag, so a vaultURL or media limit set on the earlier one is lost; tests set
  // those after this call. The layout takes its width from the provider, which is why it is
  // rebuilt only once the new provider is in place.
  void withBag(double width, double padding = 20) {
    EnvironmentBag bag;
    bag.settings = &settings;
    bag.horizontalContentPadding = padding;
    bag.titleTopInset = 10;
    bag.bottomInset = 40;
    bag.mediaMaxHeight = 400;
    coordinator.envBag = bag;
    layout.viewportWidthProvider = [width] { return width; };
    layout.rebuildLayout();
  }
};

TEST(CellBodies, chromeAndStubEstimatesFollowTheFontSize) {
  EstimatorFixture f;
  f.coordinator.rebuildSlicePlan();  // title and footer
  // With no bag set, the title counts a font size of 16 and no inset: 16 * 1.87 * 1.6 + 32 =
  // 79.872. The footer's height is the bag's bottom inset, so it is 0 here and 40 once there is a
  // bag. An index past the two units gives a flat 80.
  EXPECT_DOUBLE_EQ(f.estimator.estimatedHeightForItem(0), 79.872);
  EXPECT_EQ(f.estimator.estimatedHeightForItem(1), 0);
  EXPECT_EQ(f.estimator.estimatedHeightForItem(7), 80);

  f.settings.renderedFontSize.set(15);
  f.withBag(700);
  EXPECT_DOUBLE_EQ(f.estimator.estimatedHeightForItem(0), 15 * 1.87 * 1.6 + 32 + 10);
  EXPECT_EQ(f.estimator.estimatedHeightForItem(1), 40);

  StubDescriptor blank{.sectionID = u"x",
                       .rawNodes = {test::makeItem({.line = 1, .text = u""}),
                                    test::makeItem({.line = 2, .text = u""})}};
  EXPECT_DOUBLE_EQ(f.estimator.estimateStubHeight(blank), 24);
  // Stub heights are kept by section id, so the heading needs a new id to show: under x the kept
  // 24 would come back. At font size 15 the heading adds 37.5.
  blank.sectionID = u"y";
  blank.hasHeading = true;
  EXPECT_DOUBLE_EQ(f.estimator.estimateStubHeight(blank), 24 + 37.5);
  EXPECT_EQ(f.estimator.stubHeightCount(), 2U);
  f.estimator.clearStubHeights();
  EXPECT_EQ(f.estimator.stubHeightCount(), 0U);

  // A stub keeps its height for one unit list: the next plan may hold other lines under its id.
  EXPECT_DOUBLE_EQ(f.estimator.estimateStubHeight(blank), 24 + 37.5);
  blank.rawNodes.push_back(test::makeItem({.line = 3, .text = u"words"}));
  EXPECT_DOUBLE_EQ(f.estimator.estimateStubHeight(blank), 24 + 37.5);
  // Planning drops the kept stub heights, so the third line counts from here on and the estimate
  // goes from 61.5 to 69.5.
  f.coordinator.rebuildSlicePlan();
  EXPECT_DOUBLE_EQ(f.estimator.estimateStubHeight(blank), 24 + 8 + 37.5);
}

TEST(CellBodies, theMetadataRowMakesRoomForItsImage) {
  ImageFolder folder;
  folder.write("wide.png", 400, 100);
  EstimatorFixture f;
  f.settings.renderedFontSize.set(16);
  const double base = 1.4 * 16 + 16;
  // A picture that is not found is taken as 16 to 9. At 300 wide it may take 300 - 40 - 22 = 238,
  // which gives 133.875 in height. At 2000 wide the same sum gives 1938 and a height of 1090.125,
  // which the bag's media limit cuts to 400. With no width known the row reserves 300. The picture
  // that exists is 400 by 100, so its height is a quarter of the width, 638 / 4 = 159.5.
  struct Case {
    const char* image;
    double width;
    double expected;
  };
  // At 700 wide with 20 points of padding the image may be 700 - 40 - 22 = 638 wide.
  const std::vector<Case> cases = {
      {.image = "missing.png", .width = 0, .expected = base + 300},
      {.image = "missing.png", .width = 700, .expected = base + 638 * 9.0 / 16},
      {.image = "missing.png", .width = 2000, .expected = base + 400},
      {.image = "missing.png", .width = 300, .expected = base + 238 * 9.0 / 16},
      {.image = "wide.png", .width = 700, .expected = base + 638 / 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image << " at " << c.width);
    f.withBag(c.width);
    // withBag has just put in a new bag, so the vault folder has to be named again for each case.
    f.coordinator.envBag->vaultURL = folder.dir;
    f.instance->userMetadata.set(
        markup::MetadataValues{.pairs = {{u"image", kf::toUtf16(c.image)}}});
    EXPECT_DOUBLE_EQ(f.estimator.metadataRowEstimate(16), c.expected);
  }
  f.instance->userMetadata.set({});
  EXPECT_DOUBLE_EQ(f.estimator.metadataRowEstimate(16), base);
}

TEST(CellBodies, localMediaGetItsAspectOnlyInTheActivePane) {
  ImageFolder folder;
  folder.write("p.png", 300, 200);
  EstimatorFixture f;
  f.withBag(700);
  f.coordinator.envBag->vaultURL = folder.dir;
  auto item = test::makeItem({.type = markup::ItemType::media, .line = 1, .text = u"\"p.png\""});
  const std::vector<ChunkValue> chunks = {ChunkValue::makeLoose(item)};

  // Looking up a picture means reading a file, and a pane that is not active does none of that:
  // the item stays without an aspect. Once active, the same call finds 300 by 200 and stores 1.5
  // on the item.
  f.layout.forcedInstanceActiveForTesting = false;
  f.estimator.primeMediaAspects(chunks);
  EXPECT_FALSE(item->cachedMediaAspectRatio());

  f.layout.forcedInstanceActiveForTesting = true;
  f.estimator.primeMediaAspects(chunks);
  ASSERT_TRUE(item->cachedMediaAspectRatio());
  EXPECT_DOUBLE_EQ(*item->cachedMediaAspectRatio(), 1.5);
  f.estimator.primeMediaAspects(chunks);  // known: the file is not read again
  // The probe has read one header in all, so the pass in the inactive pane opened no picture
  // either.
  EXPECT_EQ(f.probe.headerReads(), 1);
}

TEST(CellBodies, aPictureMissingAtFirstIsFoundAfterTheVaultsMediaChangeOrInAnotherVault) {
  ImageFolder first;
  ImageFolder second;
  first.write("there.png", 200, 100);
  second.write("later.png", 300, 200);
  EstimatorFixture f;
  f.withBag(700);
  f.coordinator.envBag->vaultURL = first.dir;
  f.layout.forcedInstanceActiveForTesting = true;
  // Makes a new item on every call, so no aspect is left over on the item itself. What a repeated
  // reference gives then depends on what the estimator remembers about it.
  const auto media = [](const char16_t* reference) {
    return test::makeItem({.type = markup::ItemType::media, .line = 1, .text = reference});
  };
  const auto aspectOf = [&](const ItemNodePtr& item) {
    f.estimator.primeMediaAspects(std::vector<ChunkValue>{ChunkValue::makeLoose(item)});
    return item->cachedMediaAspectRatio();
  };

  EXPECT_FALSE(aspectOf(media(u"\"later.png\"")));
  // A reference that gave no picture holds back no other one.
  EXPECT_EQ(aspectOf(media(u"\"there.png\"")), 2.0);
  // The file now exists, yet the failed search is remembered, and a new item with the same
  // reference still gets nothing.
  first.write("later.png", 100, 100);
  EXPECT_FALSE(aspectOf(media(u"\"later.png\""))) << "not searched for again until told";
  f.estimator.followMediaGeneration(0);
  EXPECT_FALSE(aspectOf(media(u"\"later.png\""))) << "the same count of media changes";
  // A count that differs from the last one clears the remembered failures, and the 100 by 100 file
  // gives 1.0.
  f.estimator.followMediaGeneration(1);
  EXPECT_EQ(aspectOf(media(u"\"later.png\"")), 1.0);

  EXPECT_FALSE(aspectOf(media(u"\"other.png\"")));
  second.write("other.png", 400, 100);
  // Pointing the bag at another folder is enough on its own: the failed search for other.png
  // belonged to the first vault, and no new media count is needed. The file is 400 by 100, hence
  // 4.0.
  f.coordinator.envBag->vaultURL = second.dir;
  EXPECT_EQ(aspectOf(media(u"\"other.png\"")), 4.0);
}

TEST(CellBodies, aSliceEstimateReadsTheAspectsOfItsOwnMediaOnly) {
  ImageFolder folder;
  folder.write("p.png", 300, 200);
  EstimatorFixture f;
  f.withBag(700);
  f.coordinator.envBag->vaultURL = folder.dir;
  f.layout.forcedInstanceActiveForTesting = true;
  std::vector<ChunkValue> chunks;
  // Thirty pictures are enough for the group to be cut into two slices or more, which the check at
  // the end of the test insists on. With a single slice there would be no later items to be found
  // without an aspect.
  for (int64_t line = 11; line < 41; ++line) {
    chunks.push_back(ChunkValue::makeLoose(
        test::makeItem({.type = markup::ItemType::media, .line = line, .text = u"\"p.png\""})));
  }
  const auto group = makeGroup(u"g", chunks);
  f.instance->sections.set({makeSection(u"s", u"S", 10, {group})});
  f.coordinator.rebuildSlicePlan();

  // Each slice in turn: its own items get their aspect, the items of later slices not yet.
  size_t slices = 0;
  const auto& plan = f.coordinator.slicePlan();
  for (size_t index = 0; index < plan.size(); ++index) {
    const auto* slice = std::get_if<RenderedSectionSlice>(&plan[index]);
    if (slice == nullptr) continue;
    ++slices;
    SCOPED_TRACE(testing::Message() << "slice from chunk " << slice->chunkStart);
    (void)f.estimator.estimatedHeightForItem(static_cast<int64_t>(index));
    // Units are read from the front, so the items of earlier slices already have their aspects and
    // the bound is the end of this slice, not its range. If a slice held chunks 8 to 15, chunks 0
    // to 15 would have an aspect and 16 onwards none.
    const int64_t end = slice->chunkStart + slice->chunkCount;
    for (int64_t i = 0; i < static_cast<int64_t>(chunks.size()); ++i) {
      const bool primed =
          chunks[static_cast<size_t>(i)].items.front()->cachedMediaAspectRatio().has_value();
      EXPECT_EQ(primed, i < end) << "chunk " << i;
    }
  }
  EXPECT_GE(slices, 2U);
}

// Every table measures one height; the count of questions shows which estimates were read
// again.
class CountingTableMeasurer : public TableMeasurer {
 public:
  std::optional<double> measureTableHeight(const ChunkValue&, double, std::optional<double>,
                                           const std::optional<std::filesystem::path>&,
                                           double) const override {
    ++asked;
    return 300;
  }
  // Mutable because measureTableHeight is const and still has to count its calls.
  mutable int64_t asked = 0;
};

// Every unit's estimate, and its top summed from them, is the one an estimator that kept none
// gives, the tops summed in order from the first unit. The kept ones are all read first: the
// fresh estimator gives pictures their aspects as it reads them.
void expectKeptEstimatesFresh(EstimatorFixture& f) {
  // Reads the coordinator's unit count once, so the units must be planned before the call. The
  // comparisons are exact, not within a tolerance: a kept value has to be the very number that
  // working it out again gives.
  const int64_t count = f.coordinator.unitCount();
  std::vector<double> kept;
  std::vector<double> keptTops;
  for (int64_t i = 0; i < count; ++i) kept.push_back(f.estimator.estimatedHeightForItem(i));
  // Far to near, then near to far: the tops kept from the first call serve the others.
  for (int64_t i = count; i >= 0; --i) (void)f.estimator.estimatedTop(i);
  // The index equal to the count is one past the last unit, so the end of the list is checked as
  // well as each unit's top.
  for (int64_t i = 0; i <= count; ++i) keptTops.push_back(f.estimator.estimatedTop(i));
  // Shares the coordinator, layout and probe with the estimator under test, so the two differ in
  // what they have kept. It is not given f's tableMeasurer, so f should have none set when this is
  // called.
  UnitEstimator fresh{f.coordinator, f.layout, &f.probe};
  double bottom = 0;
  for (int64_t i = 0; i <= count; ++i) {
    const double top = i == 0 ? 0 : bottom + f.coordinator.spacingBeforeItem(i);
    EXPECT_EQ(keptTops[static_cast<size_t>(i)], top) << "top of unit " << i;
    if (i == count) break;
    const double height = fresh.estimatedHeightForItem(i);
    EXPECT_EQ(kept[static_cast<size_t>(i)], height) << "unit " << i;
    // Spacing and height are added to each other first and to the sum afterwards. Floating-point
    // sums depend on that order, and the tops are compared exactly, so regrouping this line can
    // make the check fail in the last digits. With a first unit 50 high, then a spacing of 8 and a
    // unit 30 high, the second top is 58 and the bottom 88.
    bottom = i == 0 ? height : bottom + (f.coordinator.spacingBeforeItem(i) + height);
  }
}

// A unit holding pictures keeps its estimate while what it read of them holds, and works it
// out again, as a fresh estimator would, once a picture may read otherwise.
TEST(CellBodies, aUnitOfPicturesKeepsItsEstimateUntilAPictureMayReadOtherwise) {
  ImageFolder folder;
  folder.write("p.png", 300, 200);
  EstimatorFixture f;
  f.withBag(700);
  f.coordinator.envBag->vaultURL = folder.dir;
  const auto picture = [](int64_t line, const char16_t* reference) {
    return ChunkValue::makeLoose(
        test::makeItem({.type = markup::ItemType::media, .line = line, .text = reference}));
  };
  std::vector<ChunkValue> chunks = looseRun(4, 11);
  chunks.push_back(picture(15, u"\"p.png\""));
  chunks.push_back(picture(16, u"\"later.png\""));
  const auto group = makeGroup(u"g", chunks);
  f.instance->sections.set({makeSection(u"s", u"S", 10, {group})});
  f.coordinator.rebuildSlicePlan();
  const auto estimateAll = [&] {
    for (int64_t i = 0; i < f.coordinator.unitCount(); ++i) {
      (void)f.estimator.estimatedHeightForItem(i);
    }
  };
  // Not a plain reading of the counter: it runs a pass over all units and returns how many had to
  // be worked out in it. Zero means that each answer came from a kept estimate.
  const auto estimatesMade = [&] {
    const int64_t made = f.estimator.unitEstimatesMade();
    estimateAll();
    return f.estimator.unitEstimatesMade() - made;
  };
  // The four loose items take chunks 0 to 3, so the pictures are chunks 4 and 5. The file of the
  // first exists from the start, that of the second is written only by the last change.
  const ItemNodePtr& found = group->chunkNodes()[4].items.front();
  const ItemNodePtr& missing = group->chunkNodes()[5].items.front();

  // The inactive pane looks no picture up: a later look may find one.
  f.layout.forcedInstanceActiveForTesting = false;
  estimateAll();
  EXPECT_GT(estimatesMade(), 0);
  f.layout.forcedInstanceActiveForTesting = true;
  expectKeptEstimatesFresh(f);
  EXPECT_EQ(found->cachedMediaAspectRatio(), 1.5);
  EXPECT_FALSE(missing->cachedMediaAspectRatio());
  // Looked up in the active pane, found or not: kept.
  f.layout.rebuildLayout();
  EXPECT_EQ(estimatesMade(), 0);

  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  const std::vector<Change> changes{
      // The note is rebuilt around an item edited in place.
      {"a picture's item given another aspect in place",
       [&] {
         found->setCachedMediaAspectRatio(3.0);
         f.instance->bumpRebuildGeneration();
       }},
      {"a picture's item losing its aspect in place",
       [&] {
         found->setCachedMediaAspectRatio(std::nullopt);
         f.instance->bumpRebuildGeneration();
       }},
      {"a missing picture's file written, then the vault's media changed",
       [&] {
         folder.write("later.png", 100, 100);
         f.estimator.followMediaGeneration(1);
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply();
    // The comparison comes first and brings the estimates up to date. The zero after it then shows
    // that the values worked out again are kept in their turn, a missing picture included.
    expectKeptEstimatesFresh(f);
    EXPECT_EQ(estimatesMade(), 0);
  }
  // Estimating the unit again also put the aspect of the new 100 by 100 file on the item.
  EXPECT_EQ(missing->cachedMediaAspectRatio(), 1.0);
}

TEST(CellBodies, keptUnitEstimatesAreThoseAFreshEstimatorGivesAfterEachChange) {
  EstimatorFixture f;
  f.withBag(700);
  f.layout.forcedInstanceActiveForTesting = true;
  // A long section cut into slices by its blocks, a short whole one, and one more.
  std::vector<ChunkValue> longRun = looseRun(30, 11);
  longRun.insert(longRun.begin() + 10, block(ChunkValue::Kind::codeBlock, 100, 4));
  // The index counts the block just inserted: the code block is chunk 10, nine loose items follow
  // as chunks 11 to 19, and the named block becomes chunk 20.
  longRun.insert(longRun.begin() + 20, block(ChunkValue::Kind::namedBlock, 110, 3));
  const auto sliced = makeGroup(u"g1", longRun);
  const auto small = makeGroup(u"g2", looseRun(3, 200));
  const auto last = makeGroup(u"g3", {block(ChunkValue::Kind::calloutBlock, 300, 2)});
  auto first = makeSection(u"s1", u"One", 10, {sliced});
  auto second = makeSection(u"s2", u"Two", 199, {small});
  auto third = makeSection(u"s3", std::nullopt, 299, {last});
  f.instance->sections.set({first, second, third});
  f.coordinator.rebuildSlicePlan();

  const auto unitCount = [&] { return static_cast<int64_t>(f.coordinator.slicePlan().size()); };
  const auto estimateAll = [&] {
    for (int64_t i = 0; i < unitCount(); ++i) (void)f.estimator.estimatedHeightForItem(i);
  };
  estimateAll();
  ASSERT_GT(unitCount(), 6);
  // Nothing changed: the second pass works out no estimate.
  const int64_t made = f.estimator.unitEstimatesMade();
  estimateAll();
  f.layout.rebuildLayout();
  EXPECT_EQ(f.estimator.unitEstimatesMade(), made);

  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  // The changes build on one another, so their order matters: once the section is removed, the
  // later ones work on the first and third sections alone. The first change and those from the
  // heading on do not plan the units again, so the estimator has to notice the new chunks,
  // heading, width, font size or limits by itself.
  const std::vector<Change> changes{
      {"a slice's chunks edited in place, the unit list not planned again",
       [&] {
         auto chunks = sliced->chunkNodes();
         chunks[2] = block(ChunkValue::Kind::mathBlock, 13, 5);
         sliced->setChunkNodes(std::move(chunks));
       }},
      {"a whole section's chunk edited",
       [&] {
         auto chunks = small->chunkNodes();
         chunks[1] = block(ChunkValue::Kind::footnoteBlock, 201, 2);
         small->setChunkNodes(std::move(chunks));
         f.coordinator.rebuildSlicePlan();
       }},
      {"chunks inserted",
       [&] {
         auto chunks = sliced->chunkNodes();
         chunks.insert(chunks.begin() + 5, block(ChunkValue::Kind::codeBlock, 120, 6));
         chunks.insert(chunks.begin() + 6, loose(130));
         sliced->setChunkNodes(std::move(chunks));
         f.coordinator.rebuildSlicePlan();
       }},
      {"chunks removed",
       [&] {
         auto chunks = sliced->chunkNodes();
         chunks.erase(chunks.begin(), chunks.begin() + 8);
         sliced->setChunkNodes(std::move(chunks));
         f.coordinator.rebuildSlicePlan();
       }},
      {"a section inserted",
       [&] {
         f.instance->sections.set(
             {first, makeSection(u"s4", u"Four", 150, {makeGroup(u"g4", looseRun(4, 150))}), second,
              third});
         f.coordinator.rebuildSlicePlan();
       }},
      {"a section removed",
       [&] {
         f.instance->sections.set({first, third});
         f.coordinator.rebuildSlicePlan();
       }},
      {"a heading removed", [&] { first->setHeading(std::nullopt); }},
      {"the width changed", [&] { f.withBag(480); }},
      {"the padding changed", [&] { f.withBag(480, 4); }},
      {"the font size changed", [&] { f.settings.renderedFontSize.set(19); }},
      {"the media limit changed", [&] { f.coordinator.envBag->mediaMaxHeight = 250; }},
      {"the title's inset changed", [&] { f.coordinator.envBag->titleTopInset = 30; }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply();
    expectKeptEstimatesFresh(f);
  }

  // A measured table is asked each time: its estimate follows its grant.
  CountingTableMeasurer measurer;
  f.estimator.tableMeasurer = &measurer;
  auto table = block(ChunkValue::Kind::tableBlock, 400, 3);
  table.setColumns({u"a", u"b"});
  f.instance->sections.set(
      {first, makeSection(u"s5", u"Five", 399, {makeGroup(u"g5", {std::move(table)})})});
  f.coordinator.rebuildSlicePlan();
  estimateAll();
  // Read after a full pass, because the new sections make other units be estimated too. The pass
  // that follows then shows only what is never kept.
  const int64_t asked = measurer.asked;
  const int64_t before = f.estimator.unitEstimatesMade();
  estimateAll();
  // One question and one estimate: just the unit with the table was worked out again, and the
  // others were answered from what was kept.
  EXPECT_EQ(measurer.asked, asked + 1);
  EXPECT_EQ(f.estimator.unitEstimatesMade(), before + 1);

  // Edits the instance splices: the plan keeps the units of the sections the edit did not
  // reach, and those carry their estimates, wherever they moved to.
  const std::vector<kf::Text> kinds = {u"+ task",     u"plain text", u"\" quote", u"` code",
                                       u"* bullet",   u"",           u"- done",   u"` more code",
                                       u"% numbered", u"more words"};
  std::vector<kf::Text> start;
  for (int section = 0; section < 6; ++section) {
    start.push_back(u"# Topic " + kf::toUtf16(std::to_string(section)));
    // Seven and ten share no factor, so each run of ten lines holds every kind once, and adding
    // the section number makes each topic start elsewhere in the cycle. Topic 0 begins with kinds
    // 0, 7, 4 and 1.
    for (size_t i = 0; i < 60; ++i) start.push_back(kinds[(i * 7 + section) % kinds.size()]);
  }
  // The picture comes last in the note so that it belongs to the last section, where the final
  // splice looks for it.
  start.push_back(u"@ p.png");
  test::EditedNote note(std::move(start), false);
  (void)note.sync(NoteRenderInstance::RebuildWindow::complete());
  // The fixture shows the note's own instance, so each splice of the note reaches this coordinator
  // and estimator.
  EstimatorFixture g(note.sharedInstance());
  g.withBag(700);
  g.layout.forcedInstanceActiveForTesting = true;
  g.coordinator.refreshCollapseMapping();
  g.coordinator.rebuildSlicePlan();
  // Fills in an estimate for each unit before the first splice, as there would otherwise be
  // nothing for it to carry over.
  for (int64_t i = 0; i < g.coordinator.unitCount(); ++i) {
    (void)g.estimator.estimatedHeightForItem(i);
  }
  // Looked up afresh in each splice, because the earlier ones have moved the lines. A text that is
  // not in the note gives the number of lines, one past the last, so a heading can be sought only
  // while it still stands: Topic 3 is split and Topic 4 joined away, and no later splice asks for
  // them.
  const auto lineOf = [&](const kf::Text& text) {
    return std::find(note.lines().begin(), note.lines().end(), text) - note.lines().begin();
  };
  const auto lineAt = [&](int64_t line) { return note.lines()[static_cast<size_t>(line)]; };
  enum class Planned { keepingUnits, afresh };
  struct Splice {
    const char* name;
    std::function<void()> edit;
    // How the coordinator plans the units, and whether the kept units keep their estimates.
    Planned planned = Planned::keepingUnits;
    bool carried = true;
    // Run once the units are planned, before they are estimated.
    std::function<void()> afterPlan;
  };
  const std::vector<Splice> splices{
      {.name = "a Return at the end of a line",
       .edit =
           [&] {
             // The lines given take the place of the one at this index, so repeating it with an
             // empty line after it acts like a Return at its end.
             const int64_t line = lineOf(u"# Topic 2") + 5;
             note.splice(line, {lineAt(line), u""});
           }},
      {.name = "a Return inside a line",
       .edit =
           [&] {
             // Twelve lines below the heading is item 11 of the topic, and (11 * 7 + 1) % 10 picks
             // kind 8, which is cut into "% n" and "umbered".
             const int64_t line = lineOf(u"# Topic 1") + 12;
             const kf::Text at = lineAt(line);
             note.splice(line, {at.substr(0, 3), at.substr(3)});
           }},
      {.name = "a Return inside a heading",
       .edit =
           [&] {
             note.splice(lineOf(u"# Topic 3"), {u"# To", u"pic 3"});
           }},
      {.name = "lines pasted",
       .edit =
           [&] {
             const int64_t line = lineOf(u"# Topic 4") + 20;
             note.splice(line, {lineAt(line), u"+ pasted", u"` pasted code", u"plain pasted"});
           }},
      // The instance builds every section again when one comes or goes.
      {.name = "a section pasted in",
       .edit =
           [&] {
             // The pasted heading lands in the middle of Topic 1 and begins a section of its own
             // there, which changes the list of sections.
             const int64_t line = lineOf(u"# Topic 1") + 30;
             note.splice(line, {lineAt(line), u"# Pasted", u"+ a task", u"words"});
           },
       .planned = Planned::afresh,
       .carried = false},
      {.name = "a section joined into the one before",
       .edit =
           [&] {
             // The line above the heading reads "- done", so the joined line is "- done# Topic 4".
             // The heading mark no longer starts the line, and the section is gone.
             const int64_t line = lineOf(u"# Topic 4") - 1;
             note.splice(line, {lineAt(line) + u"# Topic 4"}, true);
           },
       .planned = Planned::afresh,
       .carried = false},
      {.name = "a kept group's chunks assigned again after the splice",
       .edit =
           [&] {
             const int64_t line = lineOf(u"# Topic 5") + 8;
             note.splice(line, {lineAt(line), u""});
           },
       .carried = false,
       .afterPlan =
           [&] {
             // The splice was in Topic 5, so this group of the first section is one the plan kept.
             // Changing its chunks after planning costs more than that group's own estimate: over
             // half of the units are expected to be worked out again.
             const auto& group = note.instance().sections.get().front()->categoryGroups().front();
             auto chunks = group->chunkNodes();
             chunks.push_back(block(Kind::codeBlock, 9000, 7));
             group->setChunkNodes(std::move(chunks));
           }},
      {.name = "two splices before the layout",
       .edit =
           [&] {
             const int64_t line = lineOf(u"# Topic 2") + 3;
             note.splice(line, {lineAt(line), u""});
             // Plans the first splice without reading any estimate. When the loop plans the second
             // one, the estimator is two plans behind, and its estimates are not expected to carry
             // over.
             g.coordinator.refreshCollapseMapping();
             g.coordinator.rebuildSlicePlan();
             note.splice(line + 10, {lineAt(line + 10), u""});
           },
       .carried = false},
      // The kept estimates' pictures move with their units: a picture of a unit the splice
      // moved is checked where the unit stands now.
      {.name = "a picture of a section the splice did not reach given an aspect in place",
       .edit =
           [&] {
             const int64_t line = lineOf(u"# Topic 2") + 20;
             note.splice(line, {lineAt(line), u"` pasted code", u"plain pasted", u"` more code"});
           },
       .afterPlan =
           [&] {
             NoteRenderInstance& instance = note.instance();
             int given = 0;
             for (const auto& group : instance.sections.get().back()->categoryGroups()) {
               for (const ChunkValue& chunk : group->chunkNodes()) {
                 // Items are also loose chunks when they are not pictures, so the type has to be
                 // checked besides the kind.
                 if (chunk.kind != Kind::loose ||
                     chunk.items.front()->type() != markup::ItemType::media) {
                   continue;
                 }
                 chunk.items.front()->setCachedMediaAspectRatio(3.0);
                 ++given;
               }
             }
             // Guards against a run in which no picture was found and nothing was tested. A failed
             // ASSERT leaves only this lambda, and the loop below goes on.
             ASSERT_GT(given, 0);
             // An aspect set in place does not show in the plan, so raising the generation is what
             // tells the estimator to check its pictures again.
             instance.bumpRebuildGeneration();
           }},
  };
  for (const Splice& splice : splices) {
    SCOPED_TRACE(splice.name);
    // Taken before the edit, so that a plan made inside it, as in the case of two splices, counts
    // as well.
    const int64_t kept = g.coordinator.keptPlans();
    splice.edit();
    g.coordinator.refreshCollapseMapping();
    g.coordinator.rebuildSlicePlan();
    EXPECT_EQ(g.coordinator.keptPlans() > kept, splice.planned == Planned::keepingUnits);
    if (splice.afterPlan) splice.afterPlan();
    const int64_t made = g.estimator.unitEstimatesMade();
    expectKeptEstimatesFresh(g);
    // The fresh estimator inside the comparison keeps its own count, so the difference holds only
    // the work of the one under test.
    const int64_t estimated = g.estimator.unitEstimatesMade() - made;
    if (splice.carried) {
      // Less than half and not zero, since the units of the edited section have to be worked out
      // in any case. The half only separates a few units done again from nearly all of them.
      EXPECT_LT(estimated, g.coordinator.unitCount() / 2);
    } else {
      EXPECT_GT(estimated, g.coordinator.unitCount() / 2);
    }
  }
}

TEST(CellBodies, prewarmMeasuresAheadInTheScrollDirectionAndWaitsForMotion) {
  RenderedListLayout layout;
  layout.viewportWidthProvider = [] { return 600.0; };
  layout.rebuildLayout();
  bool wheel = false;
  layout.wheelScrollingProvider = [&] { return wheel; };
  std::vector<int64_t> asked;
  // Records each index it is asked for. Units 12 and 13 stand for the two answers that give no
  // usable height, and the others answer 100 plus their index, so a height found later shows which
  // unit it came from.
  const auto measure = [&](int64_t index) -> std::optional<double> {
    asked.push_back(index);
    if (index == 12) return std::nullopt;  // a stub
    if (index == 13) return std::numeric_limits<double>::infinity();
    return 100.0 + index;
  };

  PrewarmPlanner planner;
  EXPECT_TRUE(planner.scrollBoundsDidChange(true));
  EXPECT_FALSE(planner.scrollBoundsDidChange(true));  // one pass at a time
  // Clears the flag by hand, as no pass runs here to do it, so that the refusal on the next line
  // comes from the argument and not from a pass still waiting.
  planner.prewarmScheduled = false;
  EXPECT_FALSE(planner.scrollBoundsDidChange(false));

  wheel = true;
  // While the wheel is turning nothing is measured, and the planner only notes that a pass was
  // held off. resumePrewarm takes that note back, which is why it answers true once and then
  // false.
  EXPECT_TRUE(planner.prewarm(layout, 40, {5, 6, 7}, 100, measure).empty());
  EXPECT_TRUE(planner.prewarmHeldOff);
  EXPECT_TRUE(asked.empty());
  wheel = false;
  EXPECT_TRUE(planner.resumePrewarm());
  EXPECT_FALSE(planner.resumePrewarm());

  layout.selfSizedHeights[9] = 50;
  layout.selfSizedHeights[10] = 50;
  layout.pendingRemeasure.insert(10);
  // Unit 9 has a height and is passed over, unit 10 has one but is waiting to be measured again,
  // and unit 12 gives no measure. The pass goes on to 15 and so still returns six units.
  const auto down = planner.prewarm(layout, 40, {5, 6, 7}, 100, measure);
  EXPECT_EQ(down, (std::vector<int64_t>{8, 10, 11, 13, 14, 15}));
  // The new measure, 100 + 10, replaces the old 50 and takes the unit off the waiting list.
  EXPECT_EQ(layout.selfSizedHeights[10], 110);
  EXPECT_EQ(layout.selfSizedHeights[13], 1);  // no usable measure, no layout height
  EXPECT_FALSE(layout.isPendingRemeasure(10));

  // Up by less than half a point is still down; then up for real.
  EXPECT_EQ(planner.prewarm(layout, 40, {5, 6, 7}, 99.6, measure).front(), 16);
  // Upwards the units come nearest first, starting just above the visible ones, and the pass stops
  // at unit 0 with five measured.
  EXPECT_EQ(planner.prewarm(layout, 40, {5, 6, 7}, 50, measure),
            (std::vector<int64_t>{4, 3, 2, 1, 0}));
}

// Forty units fifty points high, end to end.
class EvenUnits : public ListLayoutDataSource {
 public:
  int64_t unitCount() const override { return 40; }
  double spacingBeforeItem(int64_t) const override { return 0; }
  double estimatedHeightForItem(int64_t) const override { return 50; }
  bool itemStartsWithSectionHeading(int64_t) const override { return false; }
  std::optional<uint64_t> sectionOfItem(int64_t) const override { return std::nullopt; }
};

TEST(CellBodies, prewarmGoesPastTheNextSixUnitsOnlyWithinAViewportOfTheVisibleArea) {
  EvenUnits units;
  RenderedListLayout layout;
  layout.dataSource = &units;
  layout.viewportWidthProvider = [] { return 600.0; };
  layout.viewportHeightProvider = [] { return 300.0; };
  layout.rebuildLayout();
  // Returns the same 50 points as the estimate, so measuring moves no unit and the positions in
  // the cases stay true throughout.
  const auto measure = [](int64_t) -> std::optional<double> { return 50.0; };
  struct Case {
    const char* move;
    double y;
    std::vector<int64_t> visible;
    std::vector<int64_t> measured;
  };
  // Unit i spans 50 * i to 50 * i + 50, and the viewport is 300 high. At the top the area one
  // viewport further ends at 0 + 300 + 300 = 600, where unit 12 starts, so it is measured and 13
  // is not. Upwards from 1498 the area reaches to 1198: unit 23 ends at 1200 and is still in it,
  // unit 22 ends at 1150 and is not.
  const std::vector<Case> cases = {
      {"down from the top: the next six", 0, {0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}},
      {"the same place: the last unit starting by 600", 0, {0, 1, 2, 3, 4, 5}, {12}},
      {"the same place again: nothing further away", 0, {0, 1, 2, 3, 4, 5}, {}},
      {"a screen down: the rest of the next six, then by 900",
       300,
       {6, 7, 8, 9, 10, 11},
       {13, 14, 15, 16, 17, 18}},
      {"there again", 300, {6, 7, 8, 9, 10, 11}, {}},
      {"a jump to the end", 1500, {30, 31, 32, 33, 34, 35}, {36, 37, 38, 39}},
      {"then up: the next six", 1499, {30, 31, 32, 33, 34, 35}, {29, 28, 27, 26, 25, 24}},
      {"up again: the last unit ending by 1198", 1498, {30, 31, 32, 33, 34, 35}, {23}},
  };
  // One planner and one layout serve all the cases, so their order matters: heights measured
  // earlier are not measured again, and the direction follows from the change in y since the case
  // before. A move from 1500 to 1499 is enough to turn it upwards.
  PrewarmPlanner planner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    EXPECT_EQ(planner.prewarm(layout, units.unitCount(), c.visible, c.y, measure), c.measured);
  }
}

}  // namespace
}  // namespace kestrow::rendered
