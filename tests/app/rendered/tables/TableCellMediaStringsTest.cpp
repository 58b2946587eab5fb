/*
 * Tests the size of the box a cell's media gets, the pixel size requested for its thumbnail, and
 * the attributed string that carries it. The sizing test calls the plain functions with numbers;
 * the others register references in a fixture, build a string from one content and inspect its
 * spans. Pictures and videos become a single attachment character tied to a shared image
 * reference, which the recorded loader fills later, while other files become a symbol and a name.
 * Requests are recorded in the order the strings are made, so the tests find them by index.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/tables/TableCellMediaStrings.h"
#include "tests/app/rendered/tables/TableCellTestSupport.h"

namespace kestrow::rendered::tables {
namespace {

using media::PictureSize;
using Sizing = TableCellMediaSizing;
using Snapshot = TableCellMediaSnapshot;

const Sizing inlineBox{Sizing::InlineBox{}};
const Sizing mediaOnlyBox{Sizing::MediaOnlyBox{}};
Sizing bounded(double width, double height) {
  return {Sizing::Bounded{.maxWidth = width, .maxHeight = height}};
}

// With a line height of 17 the inline box is 4 × 17 = 68 high and asks for 2 × 68 = 136 pixels.
// Its width follows the aspect ratio between one and 2.5 heights: 400 × 100 would be 272 wide and
// is cut to 170, and 100 × 200 would be 34 and is raised to 68.
TEST(TableCellMediaSizing, boxesAndPixelSizesFollowTheLineHeightOrTheColumn) {
  struct Case {
    const char* name;
    std::optional<PictureSize> natural;
    Sizing sizing;
    PictureSize box;
    int pixels;
  };
  // Bounded boxes shrink to fit the column width, and their height is limited by that width too:
  // 100 × 1000 in a column of 300 becomes 30 × 300. Their pixel size is twice the smaller of
  // natural and maximum height, 2 × 400 = 800 or 2 × 20 = 40. Column widths of 200, 300 and 0 all
  // give 800, so resizing a column need not ask for a new thumbnail.
  const Case cases[] = {
      {"inline, unknown size", std::nullopt, inlineBox, {68, 68}, 136},
      {"inline panorama, capped at 2.5 heights", PictureSize{400, 100}, inlineBox, {170, 68}, 136},
      {"inline portrait, never narrower than tall",
       PictureSize{100, 200},
       inlineBox,
       {68, 68},
       136},
      {"media only", PictureSize{100, 100}, mediaOnlyBox, {34, 34}, 578},
      {"bounded by the column", PictureSize{800, 400}, bounded(200, 400), {200, 100}, 800},
      {"no taller than the column is wide",
       PictureSize{100, 1000},
       bounded(300, 400),
       {30, 300},
       800},
      {"never enlarged", PictureSize{50, 20}, bounded(300, 400), {50, 20}, 40},
      {"bounded, unknown size", std::nullopt, bounded(200, 400), {68, 68}, 800},
      {"bounded, no width", PictureSize{800, 400}, bounded(0, 400), {1, 1}, 800},
      {"unusable size", PictureSize{0, 300}, inlineBox, {68, 68}, 136},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tableCellMediaBoxSize(c.natural, 17, c.sizing), c.box);
    EXPECT_EQ(tableCellMediaPixelSize(c.natural, 17, c.sizing), c.pixels);
  }
  // A line height of 0 counts as 1, so the box is 4 high and 2 × 4 = 8 pixels are asked for, never
  // zero.
  EXPECT_EQ(tableCellMediaPixelSize(std::nullopt, 0, inlineBox), 8) << "L' = max(L, 1)";
  EXPECT_EQ(usableAspectRatio(PictureSize{4, 2}), 2);
  // A zero side gives no ratio, which is why the unusable size above gets the same square box as
  // an unknown one.
  EXPECT_EQ(usableAspectRatio(PictureSize{4, 0}), std::nullopt);
}

struct MediaStrings : ::testing::Test {
  cellfixtures::TableCellWorld world;
  const formatting::Font font{.size = 13};
  const kf::Rgba tint{.red = 1, .alpha = 1};
  TableCellMediaReferences references;

  // Registers a reference under its own content. The URL always gets the file prefix, even for a
  // remote image, and emplace keeps the first entry if the same content is added twice.
  void add(std::string content, Snapshot::Kind kind) {
    references.emplace(content, Snapshot::Reference{.content = content,
                                                    .resolvedURL = "file:///v/" + content,
                                                    .kind = std::move(kind)});
  }
  static media::MediaFileIdentity identity(std::string path) {
    return {.resolvedPath = std::move(path)};
  }
  // The services are collected afresh on each call, so a test can change the world's dimensions or
  // line height between two calls. They are gone when this returns, though the image provider in
  // the result is still called later.
  std::optional<RowText> make(std::string_view content, const Sizing& sizing = inlineBox) {
    const TableCellTextServices services = world.services();
    return makeTableCellMediaString(content, font, tint, references, sizing, services.media);
  }
};

TEST_F(MediaStrings, aPictureIsOneFixedBoxMarkedWithItsReference) {
  add("photo.png", Snapshot::Image{.identity = identity("/v/photo.png")});
  world.dimensions = [](const media::MediaFileIdentity&) { return PictureSize{800, 400}; };
  const auto made = make("'photo.png'", bounded(200, 400));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->text(), u"\uFFFC");
  const auto boxes = made->spansOf<RowSpan::AttachmentAt>();
  ASSERT_EQ(boxes.size(), 1u);
  const auto& box = std::get<TableCellMediaAttachment>(boxes[0].second.attachment);
  // 800 × 400 scaled to a width of 200 gives a height of 100.
  EXPECT_EQ(box.fixedBounds, (Rect{.x = 0, .y = 0, .width = 200, .height = 100}));
  EXPECT_EQ(box.placeholderColor, tint);
  const auto marks = made->spansOf<RowSpan::TableMediaReference>();
  ASSERT_EQ(marks.size(), 1u);
  // Mark and attachment must share one reference object: the mark leads to the reference whose
  // arriving image the attachment draws.
  EXPECT_EQ(marks[0].second.reference, box.reference);
  const auto media = made->spansOf<RowSpan::Media>();
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].first, (kf::Range{0, 1}));
  EXPECT_EQ(media[0].second.info->kind, InlineMediaInfo::Kind::image);
  EXPECT_EQ(media[0].second.info->label, "photo.png");
  ASSERT_EQ(world.loads.requests->size(), 1u);
  EXPECT_EQ((*world.loads.requests)[0].maxPixelSize, 800);
  // The provider exists from the start but yields null until the loader replies. The string is not
  // rebuilt afterwards; the same provider then returns the picture.
  EXPECT_EQ(media[0].second.info->imageProvider(), nullptr);
  (*world.loads.requests)[0].reply(std::make_shared<rendered::test::FakePicture>(Size{8, 4}));
  EXPECT_NE(media[0].second.info->imageProvider(), nullptr) << "the provider reads the reference";
  EXPECT_FALSE(make("missing.png")) << "no reference in the snapshot";
}

// The vertical origin depends on how the box compares with the 12-point capitals. A 20-point box
// is taller, so its top is level with theirs and it reaches below the baseline: 12 − 20 = −8. A
// smaller box is centred: (12 − 8) / 2 = 2.
TEST_F(MediaStrings, anInlineBoxSitsOnTheCapitalsOrHangsFromThem) {
  add("photo.png", Snapshot::Image{.identity = identity("/v/photo.png")});
  world.measurer.lineHeight = 5;  // a 20-point box
  const auto low = make("photo.png");
  ASSERT_TRUE(low);
  EXPECT_EQ(
      std::get<TableCellMediaAttachment>(low->spansOf<RowSpan::AttachmentAt>()[0].second.attachment)
          .fixedBounds,
      (Rect{.x = 0, .y = -8, .width = 20, .height = 20}));
  world.measurer.lineHeight = 2;  // an 8-point box, centred on the 12-point capitals
  const auto small = make("photo.png");
  EXPECT_EQ(std::get<TableCellMediaAttachment>(
                small->spansOf<RowSpan::AttachmentAt>()[0].second.attachment)
                .fixedBounds.y,
            2);
}

TEST_F(MediaStrings, videosAndGifsAskForStillFramesAndRemoteImagesNeverLoad) {
  add("clip.mp4", Snapshot::Video{.identity = identity("/v/clip.mp4")});
  add("cat.gif", Snapshot::Image{.identity = identity("/v/cat.gif"), .poster = true});
  add("https://x/y.png", Snapshot::RemoteImage{.url = "https://x/y.png"});
  world.dimensions = [](const media::MediaFileIdentity&) { return PictureSize{800, 400}; };
  const auto video = make("clip.mp4", bounded(200, 400));
  ASSERT_TRUE(video);
  EXPECT_EQ(video->spansOf<RowSpan::Media>()[0].second.info->kind, InlineMediaInfo::Kind::video);
  // Tests the provider itself, not its result: a video carries none, although a still frame is
  // requested for the cell.
  EXPECT_FALSE(video->spansOf<RowSpan::Media>()[0].second.info->imageProvider);
  ASSERT_TRUE(make("cat.gif"));
  ASSERT_EQ(world.loads.requests->size(), 2u);
  EXPECT_TRUE((*world.loads.requests)[0].isVideo);
  EXPECT_EQ((*world.loads.requests)[0].maxPixelSize, 800) << "a video has no natural size";
  // The GIF keeps the kind image, but its poster flag turns the request into one for a still
  // frame.
  EXPECT_TRUE((*world.loads.requests)[1].isVideo);

  const auto remote = make("https://x/y.png");
  ASSERT_TRUE(remote);
  // The count is still two, so the remote picture made no request. It has a reference like the
  // others, whose image stays null, and the cell keeps its placeholder.
  EXPECT_EQ(world.loads.requests->size(), 2u);
  const auto& info = *remote->spansOf<RowSpan::Media>()[0].second.info;
  EXPECT_EQ(info.kind, InlineMediaInfo::Kind::image);
  EXPECT_EQ(info.resolvedURL, "file:///v/https://x/y.png");
  EXPECT_FALSE(info.imageProvider);
  EXPECT_EQ(remote->spansOf<RowSpan::TableMediaReference>()[0].second.reference->image(), nullptr);
}

// The text shows the last path component only. The symbol takes its width from the font size, 13.
// There is no shared reference and no load, as nothing arrives later that would need a redraw.
TEST_F(MediaStrings, otherFilesAreATintedSymbolASpaceAndTheirName) {
  add("docs/report.pdf", Snapshot::Icon{});
  const auto made = make("docs/report.pdf");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->text(), u"\uFFFC report.pdf");
  const auto symbols = made->spansOf<RowSpan::AttachmentAt>();
  ASSERT_EQ(symbols.size(), 1u);
  const auto& symbol = std::get<SymbolAttachment>(symbols[0].second.attachment);
  EXPECT_EQ(symbol.color, tint);
  EXPECT_EQ(symbol.bounds.width, 13);
  EXPECT_TRUE(made->spansOf<RowSpan::TableMediaReference>().empty());
  const auto media = made->spansOf<RowSpan::Media>();
  ASSERT_EQ(media.size(), 1u);
  // The media span covers symbol, space and name, so the whole text leads to the file and not just
  // the symbol.
  EXPECT_EQ(media[0].first, (kf::Range{0, made->length()}));
  EXPECT_EQ(media[0].second.info->kind, InlineMediaInfo::Kind::other);
  // Index 0 is the symbol and 1 the space, so index 3 lies inside the name and shows that the text
  // is tinted too.
  EXPECT_EQ(made->attributed.attributesAt(3).foregroundColor, tint);
  EXPECT_TRUE(world.loads.requests->empty());
}

}  // namespace
}  // namespace kestrow::rendered::tables
