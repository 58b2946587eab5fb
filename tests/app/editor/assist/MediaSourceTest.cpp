/*
 * Lists the pictures and videos of a real folder tree under the system's temporary directory and
 * turns them into insert suggestions. The tests write files with touch, then ask MediaSource
 * through its static listing or through an instance that gets the vault from a callback and the
 * time from a fake clock. An instance keeps its last listing, so what it returns depends on the
 * clock, on invalidateCache and on the vault the callback names.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "app/editor/assist/MediaSource.h"
#include "app/media/MediaFiles.h"
#include "platform/base/CurrentLocale.h"

namespace kestrow::editor::assist {
namespace {

namespace fs = std::filesystem;

class MediaSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vault_ = fs::temp_directory_path() /
             ("kestrow-assist-media-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A tree left by an earlier run with the same process id would add entries to the listing.
    fs::remove_all(vault_);
    fs::create_directories(vault_);
    folder_ = media::mediaDirectoryURL(vault_);
  }
  void TearDown() override { fs::remove_all(vault_); }

  void touch(const std::string& relative) {
    const fs::path path = folder_ / relative;
    // An output stream creates no folders, so the parents must exist before the file is opened.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }

  std::vector<kf::Text> insertTexts(const std::vector<autocomplete::Suggestion>& suggestions) {
    std::vector<kf::Text> texts;
    for (const auto& s : suggestions) texts.push_back(s.insertText);
    return texts;
  }

  // The listing sorts case-insensitively in the user's locale.
  kf::ScopedCurrentLocale locale_{"en_US"};
  fs::path vault_;
  fs::path folder_;
  kf::FakeClock clock_{kf::Date::fromUnix(1'700'000'000)};
};

TEST_F(MediaSourceTest, listsPicturesAndVideosButNotHiddenStagedOrAudioFiles) {
  for (const char* name : {"b.png", "Trips/Alps/a.JPG", "clip.mp4", "song.mp3", "notes.txt",
                           ".hidden.png", ".staging/staged.png", "Album/cover.webp"}) {
    touch(name);
  }
  fs::create_directories(folder_ / "empty.png");  // a folder, not a file

  const auto entries = MediaSource::listMediaFiles(folder_);
  std::vector<kf::Text> paths;
  for (const auto& entry : entries) paths.push_back(entry.relativePath);
  // By plain character codes "Trips" would come before "b.png". In the locale's order it comes
  // last, which is why entries[3] below is a.JPG.
  EXPECT_EQ(paths, (std::vector<kf::Text>{u"Album/cover.webp", u"b.png", u"clip.mp4",
                                          u"Trips/Alps/a.JPG"}));
  EXPECT_EQ(entries[3].displayName, u"a.JPG");
  EXPECT_EQ(entries[3].parentFolder, u"Trips/Alps");
  EXPECT_EQ(entries[1].parentFolder, std::nullopt);
  EXPECT_TRUE(MediaSource::listMediaFiles(vault_ / "missing").empty());
}

TEST_F(MediaSourceTest, suggestionsNameTheFileAndItsFolderAndCloseTheBraceWhenAsked) {
  touch("Trips/alps.png");
  touch("beach.jpg");
  MediaSource source([this] { return std::optional(vault_); }, clock_);
  const auto all = source.suggestions(u"", true, 12);
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[1].insertText, u"Trips/alps.png}");
  EXPECT_EQ(all[1].displayLabel, u"alps.png");
  EXPECT_EQ(all[1].secondaryText, u"Trips");
  EXPECT_EQ(insertTexts(source.suggestions(u"alp", false, 12)),
            std::vector<kf::Text>{u"Trips/alps.png"});
  EXPECT_EQ(source.suggestions(u"", false, 1).size(), 1U);
}

TEST_F(MediaSourceTest, aNewFileShowsUpAfterFiveSecondsOrAtOnceAfterTheCacheWasEmptied) {
  touch("one.png");
  MediaSource source([this] { return std::optional(vault_); }, clock_);
  EXPECT_EQ(source.entries().size(), 1U);
  touch("two.png");
  clock_.advance(4.9);
  EXPECT_EQ(source.entries().size(), 1U);
  // 4.9 + 0.1 reaches the five seconds. The read at 4.9 must not restart the cache's age, or this
  // one would still return one entry.
  clock_.advance(0.1);
  EXPECT_EQ(source.entries().size(), 2U);

  touch("three.png");
  // The clock stands still here, so only emptying the cache can reveal the third file.
  source.invalidateCache();
  EXPECT_EQ(source.entries().size(), 3U);
}

TEST_F(MediaSourceTest, anotherVaultIsListedAtOnce) {
  touch("one.png");
  const fs::path other = vault_ / "other-vault";
  std::optional<fs::path> current = vault_;
  MediaSource source([&current] { return current; }, clock_);
  EXPECT_EQ(source.entries().size(), 1U);
  // The callback holds current by reference and the clock does not move, so a cache checked by age
  // alone would still return one.png.
  current = other;
  EXPECT_TRUE(source.entries().empty());
}

}  // namespace
}  // namespace kestrow::editor::assist
