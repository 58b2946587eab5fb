/*
 * Checks the copying of a note's local images into the "kestrow-media" folder of an export
 * destination, along with the rewriting of their links. The copy call takes Markdown, the
 * destination, the note's depth below it and the readable roots, and returns new Markdown with a
 * list of refused images. A refused image keeps its old link and does not stop the others, whereas
 * a media folder that cannot be made fails the whole call. The tests build links from real paths,
 * run the copy, then compare text, refusals and the bytes on disk.
 */
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/export/folder/FolderExportImages.h"
#include "platform/base/UrlComponents.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

// Builds a percent-encoded URL, so a path with a space still gives a link that is recognized as a
// local image.
kf::Text fileUrl(const std::filesystem::path& path) {
  return kf::toUtf16(kf::UrlComponents::fileUrl(path)->string());
}

kf::Text imageLink(kf::TextView alt, const std::filesystem::path& path) {
  return u"![" + kf::Text(alt) + u"](" + fileUrl(path) + u")";
}

// The vault alone is a readable root; the third folder stands for the rest of the disk. The
// default depth of 1 means a note one folder below the destination, so links begin with one "../".
struct ImageFolders {
  TemporaryFolder vault;
  TemporaryFolder destination;
  TemporaryFolder elsewhere;
  std::vector<std::filesystem::path> roots{vault.path()};

  [[nodiscard]] kf::Text copy(kf::TextView markdown, int64_t depth = 1) const {
    return copied(markdown, depth).markdown;
  }
  // A failed copy is reported here and yields an empty result, so the calling test goes on to its
  // own checks instead of reading a missing value.
  [[nodiscard]] FolderExportImageCopy copied(kf::TextView markdown, int64_t depth = 1) const {
    auto result = copyLocalImagesForFolderExport(markdown, destination.path(), depth, roots);
    EXPECT_TRUE(result.has_value());
    return result ? *result : FolderExportImageCopy{};
  }
};

TEST(FolderExportImages, copiesAVaultImageAndLinksItRelatively) {
  ImageFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "meow");
  writeFile(f.vault / "kestrow-media/a b.png", "space");
  const kf::Text markdown = u"Hi\n" + imageLink(u"A cat", f.vault / "kestrow-media/cat.png") +
                            u"\n" + imageLink(u"", f.vault / "kestrow-media/a b.png");
  // The new links hold the plain file name: the space that was "%20" in the source link is written
  // as a space.
  EXPECT_EQ(f.copy(markdown),
            u"Hi\n![A cat](../kestrow-media/cat.png)\n![](../kestrow-media/a b.png)");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/cat.png"), "meow");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/a b.png"), "space");
  // At depth 0 the note lies beside the media folder, so no "../" is written. The image copied
  // before has the same bytes and keeps its name.
  EXPECT_EQ(f.copy(imageLink(u"c", f.vault / "kestrow-media/cat.png"), 0),
            u"![c](kestrow-media/cat.png)");
}

TEST(FolderExportImages, linksTheVaultsOwnImagesWithoutCopyingThem) {
  ImageFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "meow");
  // The destination is the vault itself, so the image already lies where a copy would go. The link
  // still changes from a file URL to a relative path.
  const auto rewritten = copyLocalImagesForFolderExport(
      imageLink(u"cat", f.vault / "kestrow-media/cat.png"), f.vault.path(), 1, f.roots);
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(rewritten->markdown, u"![cat](../kestrow-media/cat.png)");
  EXPECT_TRUE(rewritten->refused.empty());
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
  const FolderExportImageCopy result = f.copied(markdown);
  EXPECT_EQ(result.markdown, markdown);
  // The media folder is made only when there is something to copy, so a note with nothing but
  // refused images leaves no empty folder behind.
  EXPECT_FALSE(std::filesystem::exists(f.destination / "kestrow-media"));
  // Each is named, in text order; the remote image is no local file.
  EXPECT_EQ(result.refused,
            (std::vector<MediaDrop>{
                {.filename = u"id_rsa", .reason = MediaDrop::Reason::noFolderAccess},
                {.filename = u"pipe.png",
                 .reason = MediaDrop::Reason::copyFailed,
                 .detail = u"not a regular file"},
                {.filename = u"gone.png", .reason = MediaDrop::Reason::missingFile}}));
}

TEST(FolderExportImages, copiesPicturesFromOutsideTheVaultButNoOtherFile) {
  // A row sets up its own file, then expects either a rewritten link or a refusal. With no link
  // expected, the text must come back unchanged.
  struct Case {
    const char* name;
    // Written under the folder's path; none: only linked.
    std::function<std::filesystem::path(const ImageFolders&)> place;
    std::optional<kf::Text> link;  // the rewritten link; none: left as it was
    std::optional<MediaDrop> refused;
  };
  // Returns the path it wrote, so a row can create its file and name it in one expression. The
  // rows capture this helper by reference and must not outlive the test.
  const auto written = [](std::filesystem::path path, std::string bytes) {
    writeFile(path, bytes);
    return path;
  };
  // Inside the vault an image is copied from any subfolder. Outside it, the file must have a
  // picture's extension, in either letter case. A missing file, a folder or a pipe with such a
  // name gets its own reason rather than noFolderAccess.
  const std::vector<Case> cases = {
      {"vault media",
       [&](const ImageFolders& f) { return written(f.vault / "kestrow-media/cat.png", "meow"); },
       u"![x](../kestrow-media/cat.png)", std::nullopt},
      {"vault subfolder",
       [&](const ImageFolders& f) { return written(f.vault / "Pictures/owl.jpeg", "hoot"); },
       u"![x](../kestrow-media/owl.jpeg)", std::nullopt},
      {"outside picture",
       [&](const ImageFolders& f) { return written(f.elsewhere / "Pictures/cat.png", "purr"); },
       u"![x](../kestrow-media/cat.png)", std::nullopt},
      {"outside picture, upper-case extension",
       [&](const ImageFolders& f) { return written(f.elsewhere / "Pictures/DOG.JPG", "woof"); },
       u"![x](../kestrow-media/DOG.JPG)", std::nullopt},
      {"outside, no image",
       [&](const ImageFolders& f) { return written(f.elsewhere / "notes.txt", "private"); },
       std::nullopt,
       MediaDrop{.filename = u"notes.txt", .reason = MediaDrop::Reason::noFolderAccess}},
      {"outside, picture name on a non-picture",
       [&](const ImageFolders& f) { return written(f.elsewhere / ".ssh/id_rsa", "secret"); },
       std::nullopt, MediaDrop{.filename = u"id_rsa", .reason = MediaDrop::Reason::noFolderAccess}},
      {"outside, link named like a picture to a private file",
       [&](const ImageFolders& f) {
         // The link's own name ends in ".png", but its target has no picture extension. Judging by
         // the link's name would copy a private file into the export.
         const auto target = written(f.elsewhere / ".ssh/id_ed25519", "secret");
         std::filesystem::create_symlink(target, f.elsewhere / "key.png");
         return f.elsewhere / "key.png";
       },
       std::nullopt,
       MediaDrop{.filename = u"key.png", .reason = MediaDrop::Reason::noFolderAccess}},
      {"outside, missing", [&](const ImageFolders& f) { return f.elsewhere / "gone.png"; },
       std::nullopt, MediaDrop{.filename = u"gone.png", .reason = MediaDrop::Reason::missingFile}},
      {"outside, a folder named like a picture",
       [&](const ImageFolders& f) {
         std::filesystem::create_directories(f.elsewhere / "album.png");
         return f.elsewhere / "album.png";
       },
       std::nullopt,
       MediaDrop{.filename = u"album.png",
                 .reason = MediaDrop::Reason::copyFailed,
                 .detail = u"not a regular file"}},
      {"outside, a pipe named like a picture",
       [&](const ImageFolders& f) {
         EXPECT_EQ(::mkfifo((f.elsewhere / "pipe.gif").c_str(), 0600), 0);
         return f.elsewhere / "pipe.gif";
       },
       std::nullopt,
       MediaDrop{.filename = u"pipe.gif",
                 .reason = MediaDrop::Reason::copyFailed,
                 .detail = u"not a regular file"}},
  };
  std::vector<Case> all = cases;
  // A superuser reads any file: the case holds only for a user.
  if (::geteuid() != 0) {
    all.push_back({"outside, unreadable picture",
                   [&](const ImageFolders& f) {
                     const auto path = written(f.elsewhere / "locked.png", "shut");
                     // The bytes are written before the permissions go, since nothing could be
                     // written afterwards. Cleanup still works, because deleting a file needs
                     // write access to its folder, not to the file.
                     std::filesystem::permissions(path, std::filesystem::perms::none);
                     return path;
                   },
                   std::nullopt,
                   MediaDrop{.filename = u"locked.png",
                             .reason = MediaDrop::Reason::copyFailed,
                             .detail = u"cannot be read"}});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    // New folders for each row: two rows export a "cat.png" with different bytes, and in a shared
    // destination the second would become "cat 2.png".
    ImageFolders f;
    // The file must be in place before the copy runs, and its path is needed to build the link.
    const auto path = c.place(f);
    const kf::Text markdown = imageLink(u"x", path);
    const FolderExportImageCopy result = f.copied(markdown);
    EXPECT_EQ(result.markdown, c.link.value_or(markdown));
    EXPECT_EQ(result.refused,
              c.refused ? std::vector<MediaDrop>{*c.refused} : std::vector<MediaDrop>{});
    if (c.link) {
      // Comparing with the source shows that the bytes arrived, not merely that a file of that
      // name exists.
      EXPECT_EQ(readFile(f.destination / "kestrow-media" / path.filename()), readFile(path));
    }
  }
}

TEST(FolderExportImages, anOutsidePictureNamedAsAVaultOneIsNumbered) {
  ImageFolders f;
  writeFile(f.vault / "kestrow-media/cat.png", "vault cat");
  writeFile(f.elsewhere / "Pictures/cat.png", "home cat");
  const kf::Text markdown = imageLink(u"1", f.vault / "kestrow-media/cat.png") + u"\n" +
                            imageLink(u"2", f.elsewhere / "Pictures/cat.png");
  // Links are handled from the last to the first. The outside picture comes second in the text, so
  // it takes "cat.png", and the vault's own picture finds the name taken by other bytes.
  EXPECT_EQ(f.copy(markdown), u"![1](../kestrow-media/cat 2.png)\n![2](../kestrow-media/cat.png)");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/cat.png"), "home cat");
  EXPECT_EQ(readFile(f.destination / "kestrow-media/cat 2.png"), "vault cat");
}

TEST(FolderExportImages, makesNoFolderForANoteWithoutLocalImages) {
  ImageFolders f;
  EXPECT_EQ(f.copy(u"plain text ![w](https://example.com/w.png)"),
            u"plain text ![w](https://example.com/w.png)");
  EXPECT_FALSE(std::filesystem::exists(f.destination / "kestrow-media"));
}

TEST(FolderExportImages, numbersAnImageWhoseNameIsTakenByOtherBytes) {
  ImageFolders f;
  // "first" and "other" are both 5 bytes long, so comparing sizes would take them for one image.
  // The contents have to be compared.
  writeFile(f.vault / "kestrow-media/cat.png", "first");
  // Same size, other bytes.
  writeFile(f.vault / "kestrow-media/other/cat.png", "other");
  // This file was there before the export and must survive it, so the new dog gets a number
  // instead of replacing it.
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
  // A regular file holds the name of the media folder, so the folder cannot be created.
  writeFile(f.destination / "kestrow-media", "a file in the way");
  const auto result = copyLocalImagesForFolderExport(
      imageLink(u"cat", f.vault / "kestrow-media/cat.png"), f.destination.path(), 1, f.roots);
  EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace kestrow::exporting
