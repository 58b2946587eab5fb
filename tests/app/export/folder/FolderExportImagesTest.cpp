#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/export/folder/FolderExportImages.h"
#include "platform/base/UrlComponents.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

kf::Text fileUrl(const std::filesystem::path& path) {
  return kf::toUtf16(kf::UrlComponents::fileUrl(path)->string());
}

kf::Text imageLink(kf::TextView alt, const std::filesystem::path& path) {
  return u"![" + kf::Text(alt) + u"](" + fileUrl(path) + u")";
}

struct ImageFolders {
  TemporaryFolder vault;
  TemporaryFolder destination;
  TemporaryFolder elsewhere;
  std::vector<std::filesystem::path> roots{vault.path()};

  [[nodiscard]] kf::Text copy(kf::TextView markdown, int64_t depth = 1) const {
    auto result = copyLocalImagesForFolderExport(markdown, destination.path(), depth, roots);
    EXPECT_TRUE(result.has_value());
    return result ? *result : kf::Text();
  }
};

TEST(FolderExportImages, copiesAVaultImageAndLinksItRelatively) {
  ImageFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "meow");
  writeFile(f.vault / "kestrow-media/a b.png", "space");
  const kf::Text markdown = u"Hi\n" + imageLink(u"A cat", f.vault / "kestrow-media/cat.png") +
                            u"\n" + imageLink(u"", f.vault / "kestrow-media/a b.png");
  EXPECT_EQ(f.copy(markdown),
            u"Hi\n![A cat](../kestrow-media/cat.png)\n![](../kestrow-media/a b.png)");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/cat.png"), "meow");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/a b.png"), "space");
  EXPECT_EQ(f.copy(imageLink(u"c", f.vault / "kestrow-media/cat.png"), 0),
            u"![c](kestrow-media/cat.png)");
}

TEST(FolderExportImages, linksTheVaultsOwnImagesWithoutCopyingThem) {
  ImageFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "meow");
  const auto rewritten = copyLocalImagesForFolderExport(
      imageLink(u"cat", f.vault / "kestrow-media/cat.png"), f.vault.path(), 1, f.roots);
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(*rewritten, u"![cat](../kestrow-media/cat.png)");
  EXPECT_FALSE(std::filesystem::exists(f.vault / "kestrow-media/cat 2.png"));
}

TEST(FolderExportImages, leavesRefusedAndMissingFilesLinkedAsTheyWere) {
  ImageFolders f;
  writeFile(f.elsewhere / ".ssh/id_rsa", "secret");
  std::filesystem::create_directories(f.vault / "kestrow-media");
  ASSERT_EQ(::mkfifo((f.vault / "kestrow-media/pipe.png").c_str(), 0600), 0);
  const kf::Text markdown = imageLink(u"key", f.elsewhere / ".ssh/id_rsa") + u" " +
                            imageLink(u"pipe", f.vault / "kestrow-media/pipe.png") + u" " +
                            imageLink(u"gone", f.vault / "kestrow-media/gone.png") +
                            u" ![web](https://example.com/x.png)";
  EXPECT_EQ(f.copy(markdown), markdown);
  EXPECT_FALSE(std::filesystem::exists(f.destination / "kestrow-media"));
}

TEST(FolderExportImages, makesNoFolderForANoteWithoutLocalImages) {
  ImageFolders f;
  EXPECT_EQ(f.copy(u"plain text ![w](https://example.com/w.png)"),
            u"plain text ![w](https://example.com/w.png)");
  EXPECT_FALSE(std::filesystem::exists(f.destination / "kestrow-media"));
}

TEST(FolderExportImages, numbersAnImageWhoseNameIsTakenByOtherBytes) {
  ImageFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "first");
  // Same size, other bytes.
  writeFile(f.vault / "kestrow-media/other/cat.png", "other");
  writeFile(f.destination / "kestrow-media/dog.png", "an older dog");
  writeFile(f.vault / "kestrow-media/dog.png", "a new dog");
  const kf::Text markdown = imageLink(u"1", f.vault / "kestrow-media/cat.png") + u"\n" +
                            imageLink(u"2", f.vault / "kestrow-media/other/cat.png") + u"\n" +
                            imageLink(u"3", f.vault / "kestrow-media/cat.png") + u"\n" +
                            imageLink(u"4", f.vault / "kestrow-media/dog.png");
  const kf::Text rewritten = f.copy(markdown);
  // The matches are visited from the last: the later "cat.png" takes the plain name.
  EXPECT_EQ(rewritten,
            u"![1](../kestrow-media/cat.png)\n![2](../kestrow-media/cat 2.png)\n"
            u"![3](../kestrow-media/cat.png)\n![4](../kestrow-media/dog 2.png)");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/cat.png"), "first");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/cat 2.png"), "other");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/dog.png"), "an older dog");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/dog 2.png"), "a new dog");
  // A second export of the same note copies nothing new.
  EXPECT_EQ(f.copy(markdown), rewritten);
  EXPECT_FALSE(std::filesystem::exists(f.destination / "kestrow-media/cat 3.png"));
}

TEST(FolderExportImages, failsWhenTheMediaFolderCannotBeMade) {
  ImageFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "meow");
  writeFile(f.destination / "kestrow-media", "a file in the way");
  const auto result = copyLocalImagesForFolderExport(
      imageLink(u"cat", f.vault / "kestrow-media/cat.png"), f.destination.path(), 1, f.roots);
  EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace kestrow::exporting
