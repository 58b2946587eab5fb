/*
 * Runs ApplicationMediaPort and openMediaReference against real files in a temporary vault, with a
 * counting decoder and a recording opener in place of the real ones. The fixture installs both
 * doubles in process-wide slots and empties the shared picture cache around each test. The first
 * test follows a picture from classification through decoding to a change notification that forces
 * a second decode. The second checks which references are opened, which are only revealed and
 * which do nothing.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/media/MediaImageCache.h"
#include "app/rendered/rows/ApplicationMediaPort.h"
#include "app/rendered/settings/ExternalURL.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"

namespace kestrow::rendered {
namespace {

namespace fs = std::filesystem;

class RecordingURLOpener final : public ExternalURLOpener {
 public:
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
  void openURI(const std::string& uri) override { opened.push_back(uri); }
  void revealFile(const std::string& fileURI) override { revealed.push_back(fileURI); }
};

// Every file reading "picture" decodes as a 2 x 1 picture.
class OnePictureDecoder final : public media::MediaImageDecoder {
 public:
  // Mutable because decode is const; the tests read the count to tell a cached picture from a
  // fresh decode.
  mutable int decodes = 0;
  [[nodiscard]] std::shared_ptr<const media::MediaPicture> decode(
      const fs::path& path) const override {
    ++decodes;
    std::ifstream in(path);
    std::string text;
    in >> text;
    // A file that cannot be opened leaves text empty and so gives no picture.
    if (text != "picture") return nullptr;
    return std::make_shared<test::FakePicture>(Size{2, 1});
  }
};

class ApplicationMediaPortTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  // The process id keeps test processes running side by side out of each other's folder. Must stay
  // declared before media, whose initializer reads it.
  fs::path vault = fs::temp_directory_path() / ("kestrow-app-media-" + std::to_string(::getpid()));
  fs::path media = vault / "kestrow-media";
  OnePictureDecoder decoder;
  RecordingURLOpener opener;

  void SetUp() override {
    fs::create_directories(media);
    std::ofstream(media / "a.png") << "picture";
    std::ofstream(vault / "run.sh") << "#!/bin/sh\n";
    // The execute permission matters: the opening test expects this file to be revealed and not
    // opened.
    fs::permissions(vault / "run.sh", fs::perms::owner_all);
    // The cache outlives a single test, so a picture left in it would upset the decode counts.
    media::MediaImageCache::shared().removeAll();
    media::installMediaImageDecoder(&decoder);
    setExternalURLOpener(&opener);
  }
  void TearDown() override {
    // Both slots hold pointers to members of this fixture, so they are reset before the fixture is
    // destroyed.
    setExternalURLOpener(nullptr);
    media::installMediaImageDecoder(nullptr);
    media::MediaImageCache::shared().removeAll();
    fs::remove_all(vault);
  }
};

TEST_F(ApplicationMediaPortTest, classifiesResolvesAndRebuildsRowsWhenAFileChanges) {
  ApplicationMediaPort port;
  EXPECT_TRUE(std::holds_alternative<MediaKind::LocalImage>(port.classify("a.png", vault).value));
  EXPECT_EQ(port.resolveMediaPath("kestrow-media/a.png", vault), media / "a.png");
  EXPECT_EQ(port.resolveMediaPath("gone.png", vault), std::nullopt);
  EXPECT_EQ(port.resolveMediaPath("https://x.org/a.png", vault), std::nullopt);
  EXPECT_NE(port.imageForMediaReference("a.png", vault, false), nullptr);
  EXPECT_EQ(port.imageForMediaReference("https://x.org/a.png", vault, true), nullptr);
  // One decode for the local picture; the remote reference gave null without reaching the decoder.
  EXPECT_EQ(decoder.decodes, 1);

  int changes = 0;
  port.changed().connect([&] { ++changes; });
  kf::NotificationCenter::shared().post(std::string(media::managedMediaDidChangeNotification),
                                        {{"path", (media / "a.png").string()}});
  EXPECT_EQ(changes, 1);
  EXPECT_NE(port.imageForMediaReference("a.png", vault, false), nullptr);
  // The count would still be 1 if the notification had left the old picture in the cache.
  EXPECT_EQ(decoder.decodes, 2);
}

TEST_F(ApplicationMediaPortTest, openingGoesThroughTheClickRulesOfTheVault) {
  openMediaReference("gone.png", vault);
  EXPECT_TRUE(opener.opened.empty() && opener.revealed.empty());
  openMediaReference("https://x.org/page", vault);
  openMediaReference("a.png", vault);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://x.org/page",
                                                     "file://" + (media / "a.png").string()}));
  // What could run is only shown, inside the vault as well.
  openMediaReference((vault / "run.sh").string(), vault);
  EXPECT_EQ(opener.revealed, (std::vector<std::string>{"file://" + (vault / "run.sh").string()}));
}

}  // namespace
}  // namespace kestrow::rendered
