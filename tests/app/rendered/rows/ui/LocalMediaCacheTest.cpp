/*
 * Checks how a media reference is turned into a local file and how the cache loads that file. Both
 * tests work on a temporary vault that is written to disk first and removed at the end. The cache
 * answers null on the first request and reports the finished picture through its changed signal,
 * so the second test has to turn the main loop between asking and looking again.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gdkmm/texture.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "app/rendered/rows/ui/LocalMediaCache.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered::ui {
namespace {

namespace fs = std::filesystem;

// A vault with one picture in its media folder, one beside its notes and a file that is no
// picture.
struct MediaVault {
  // The process id keeps test runs that happen at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("kestrow-local-media-" + std::to_string(::getpid()));
  MediaVault() {
    // The folders must exist before the files are written, because an ofstream does not create
    // directories and would fail silently here.
    fs::create_directories(root / "kestrow-media");
    writePNG(root / "kestrow-media" / "dawn.png");
    writePNG(root / "beside.png");
    std::ofstream(root / "kestrow-media" / "broken.png") << "not a picture";
  }
  ~MediaVault() { fs::remove_all(root); }

  static void writePNG(const fs::path& file) {
    // A 1x1 PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
        0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
  }
};

TEST(LocalMediaFile, namesResolveInTheMediaFolderThenTheVault) {
  MediaVault vault;
  struct Case {
    std::string reference;
    std::optional<fs::path> file;
  };
  const Case cases[] = {
      {"dawn.png", vault.root / "kestrow-media" / "dawn.png"},
      {"'dawn.png'", vault.root / "kestrow-media" / "dawn.png"},
      {"beside.png", vault.root / "beside.png"},
      {(vault.root / "beside.png").string(), vault.root / "beside.png"},
      {"file://" + (vault.root / "beside.png").string(), vault.root / "beside.png"},
      {"https://example.org/dawn.png", std::nullopt},
      {"missing.png", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(localMediaFile(c.reference, vault.root), c.file);
  }
  // A bare name has nothing to be looked up in when there is no vault.
  EXPECT_EQ(localMediaFile("dawn.png", std::nullopt), std::nullopt);
}

TEST(LocalMediaCache, aPictureIsDecodedOnceAndTheRowsAreToldWhenItIsThere) {
  gtk_init();
  Gtk::init_gtkmm_internals();
  // Declared before the cache so that it is destroyed after it: the files stay in place for as
  // long as the cache lives.
  MediaVault vault;
  LocalMediaCache cache;
  int changes = 0;
  cache.changed().connect([&] { ++changes; });

  EXPECT_EQ(cache.imageForMediaReference("dawn.png", vault.root, false), nullptr);
  // The change is delivered by the main loop, so nothing arrives until it turns. The 10 bounds the
  // wait if the decoding fails.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return changes == 1; }, 10));
  const auto picture = cache.imageForMediaReference("dawn.png", vault.root, false);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->naturalSize().width, 1);
  EXPECT_TRUE(
      std::holds_alternative<MediaKind::LocalImage>(cache.classify("dawn.png", vault.root).value));

  // A file that does not decode is tried once and stays without a picture.
  EXPECT_EQ(cache.imageForMediaReference("broken.png", vault.root, false), nullptr);
  (void)kf::turnMainLoopUntil([] { return false; }, 0.5);
  // The loop was turned just before with a condition that stays false, which gives a failed decode
  // time to report. The count of 1 below still comes from dawn.png alone.
  EXPECT_EQ(cache.imageForMediaReference("broken.png", vault.root, false), nullptr);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(std::holds_alternative<MediaKind::Missing>(
      cache.classify("https://example.org/a.png", vault.root).value));
}

}  // namespace
}  // namespace kestrow::rendered::ui
