/*
 * Copies media under each pair of copy format and image format and checks which picture and text
 * reach the clipboard. The fixture installs a recording pasteboard as the general one, so a copy
 * made by the code under test becomes a Clip that the test compares through last(). One test
 * passes the formats to inline media as arguments. The other writes them as raw strings into
 * settings, from which the row functions read them.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/media/MediaFiles.h"
#include "app/rendered/rows/MediaCopy.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::rendered {
namespace {

namespace fs = std::filesystem;
using test::FakePicture;

// What one write put on the clipboard.
struct Clip {
  bool hasImage = false;
  // Empty optional means no text was written, which is not the same as an empty string: an
  // image-only copy must leave this at nullopt.
  std::optional<std::string> text;
  bool operator==(const Clip&) const = default;
};

// Appends a clip for either kind of write, so the list keeps the order of the copies.
class RecordingMediaPasteboard final : public Pasteboard {
 public:
  std::vector<Clip> clips;
  void writePlainText(std::string text) override { clips.push_back({false, std::move(text)}); }
  void writeImageAndText(std::shared_ptr<const MediaPicture> image,
                         std::optional<std::string> text) override {
    // Records just whether there was a picture. A null image with text therefore compares equal to
    // a plain text write.
    clips.push_back({image != nullptr, std::move(text)});
  }
};

class MediaCopyTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  // The process id keeps test processes that run at the same time out of each other's folder. It
  // is declared before store and mediaURL because both are built from it.
  fs::path vault = fs::temp_directory_path() / ("kestrow-media-copy-" + std::to_string(::getpid()));
  kf::Defaults store{"test", vault / "settings"};
  RenderSettings settings{store};
  RecordingMediaPasteboard pasteboard;
  std::shared_ptr<const MediaPicture> picture = std::make_shared<FakePicture>(Size{4, 3});
  // Where "a.png" is expected to resolve inside this vault. The folder is created in SetUp, but no
  // picture file is written to it.
  std::string mediaURL = "file://" + (vault / "kestrow-media" / "a.png").string();

  void SetUp() override {
    fs::create_directories(vault / "kestrow-media");
    setGeneralPasteboard(&pasteboard);
  }
  void TearDown() override {
    // The general pasteboard points at a fixture member, so it is unset before the fixture goes
    // away.
    setGeneralPasteboard(nullptr);
    fs::remove_all(vault);
  }
  [[nodiscard]] Clip last() const {
    return pasteboard.clips.empty() ? Clip{} : pasteboard.clips.back();
  }
};

TEST_F(MediaCopyTest, inlineMediaCopiesItsPictureAndTheTextItsFormatsChoose) {
  const InlineMediaInfo image{.content = "a.png",
                              .resolvedURL = "file:///v/kestrow-media/a.png",
                              .kind = InlineMediaInfo::Kind::image,
                              .storedImage = picture};
  // With neither picture nor URL, the text has to be worked out from content and vault, which
  // gives mediaURL.
  InlineMediaInfo bare = image;
  bare.storedImage = nullptr;
  bare.resolvedURL = std::nullopt;
  bare.vault = vault;
  // Still carries the stored picture, yet both video cases expect a clip with no image and just
  // the URL: the kind outweighs the picture.
  InlineMediaInfo video = image;
  video.kind = InlineMediaInfo::Kind::video;
  const std::string link = "![a.png](file:///v/kestrow-media/a.png)";
  struct Case {
    const char* name;
    const InlineMediaInfo& info;
    CopyFormat copyFormat;
    ImageCopyFormat imageFormat;
    Clip clip;
  };
  // An explicit image format wins over the copy format: "image, markdown" asks for plainText and
  // still gets the link. Without a picture, image falls back to the URL and matchDocument to the
  // link alone.
  const Case cases[] = {
      {"image, matchDocument",
       image,
       CopyFormat::markdown,
       ImageCopyFormat::matchDocument,
       {true, link}},
      {"image, image", image, CopyFormat::markdown, ImageCopyFormat::image, {true, std::nullopt}},
      {"image, markdown", image, CopyFormat::plainText, ImageCopyFormat::markdown, {false, link}},
      {"image, kestrow", image, CopyFormat::markdown, ImageCopyFormat::kestrow, {false, "@ a.png"}},
      {"image, url",
       image,
       CopyFormat::markdown,
       ImageCopyFormat::url,
       {false, "file:///v/kestrow-media/a.png"}},
      {"no picture, image", bare, CopyFormat::markdown, ImageCopyFormat::image, {false, mediaURL}},
      {"no picture, matchDocument",
       bare,
       CopyFormat::html,
       ImageCopyFormat::matchDocument,
       {false, "![a.png](" + mediaURL + ")"}},
      {"video, image",
       video,
       CopyFormat::markdown,
       ImageCopyFormat::image,
       {false, "file:///v/kestrow-media/a.png"}},
      {"video, matchDocument",
       video,
       CopyFormat::plainText,
       ImageCopyFormat::matchDocument,
       {false, "file:///v/kestrow-media/a.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.info.copyToPasteboard(c.copyFormat, c.imageFormat);
    EXPECT_EQ(last(), c.clip);
  }
  // A provider's picture is preferred to the stored one.
  InlineMediaInfo provided = bare;
  // The copied info has no stored picture, so an image in the clip can have come just from the
  // provider.
  provided.imageProvider = [this] { return picture; };
  provided.copyToPasteboard(CopyFormat::markdown, ImageCopyFormat::image);
  EXPECT_EQ(last(), (Clip{true, std::nullopt}));
}

TEST_F(MediaCopyTest, aMediaItemCopiesItsPictureOrItsReferenceInTheStoredFormats) {
  const auto document = document::testing::build(u"@ a.png");
  const document::ItemNode* item = nullptr;
  document->forEachItem([&](document::ItemNode& node) {
    // The walk goes on after the first item, so the null check is what keeps the first one.
    if (item == nullptr) item = &node;
  });
  // Stops the test here, because item is dereferenced in the loop below.
  ASSERT_NE(item, nullptr);
  int flashes = 0;
  const auto flash = [&] { ++flashes; };
  const std::string link = "![a.png](" + mediaURL + ")";
  struct Case {
    // Raw strings rather than enum values, so that the last case can store names that no format
    // has.
    std::string imageFormat;
    std::string copyFormat;
    Clip image;
    Clip reference;
  };
  const Case cases[] = {
      {"matchDocument", "markdown", {true, link}, {false, link}},
      {"markdown", "plain", {false, link}, {false, link}},
      {"image", "markdown", {true, std::nullopt}, {false, mediaURL}},
      {"url", "markdown", {false, mediaURL}, {false, mediaURL}},
      // Unknown values count as the first case of each format.
      {"sideways", "nonsense", {true, link}, {false, link}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageFormat + " " + c.copyFormat);
    settings.imageCopyFormatRaw.set(c.imageFormat);
    settings.copyFormatRaw.set(c.copyFormat);
    copyMediaImage(picture, *item, settings, vault, flash);
    EXPECT_EQ(last(), c.image);
    // Takes no picture, so even the formats that copy an image above give text here: "image"
    // yields the bare URL.
    copyMediaReferenceText(*item, settings, vault, flash);
    EXPECT_EQ(last(), c.reference);
  }
  // Five cases with two copies each: every copy flashes once, whichever format it used.
  EXPECT_EQ(flashes, 10);
}

}  // namespace
}  // namespace kestrow::rendered
