/*
 * Runs media files through import, staging and commit in a temporary world, then checks how
 * references in notes are resolved back to files. Storing picks a folder and a free name, and a
 * staged file gets its final name only at commit, when the name is checked again. The reference
 * tests cover search folders, local paths, bare names, file kinds and the names found in a
 * document. Most tests use the fixture's `world` for their folders, and the external media root is
 * set partway through a test, so the checks before and after that call expect different results.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/media/MediaFiles.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/MainLoop.h"
#include "tests/app/media/MediaTesting.h"
#include "tests/app/media/ThumbnailTesting.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::media {
namespace {

namespace fs = std::filesystem;
using testing::isGeneratedName;
using testing::TemporaryMediaWorld;

// Drops the folder and the last extension, so that `isGeneratedName` sees just the words of a
// stored name.
std::string baseOf(const std::string& name) { return fs::path(name).stem().string(); }

class MediaFilesTest : public ::testing::Test {
 protected:
  TemporaryMediaWorld world;
};

TEST_F(MediaFilesTest, ownNamesCountUpOnCollisionWhileOtherNamesDrawNewWords) {
  const fs::path photo = world.write(world.desktop() / "Photo.JPG", "jpeg bytes");
  std::vector<std::string> stored;
  // The same source is imported three times. The extension is stored in lower case, and the second
  // and third copies get -2 and -3 because the earlier ones hold the name.
  for (int i = 0; i < 3; ++i) {
    auto name = importMediaFile(photo, world.vault(), std::nullopt, OriginalMediaNames::on);
    ASSERT_TRUE(name) << name.error().description;
    stored.push_back(*name);
  }
  EXPECT_EQ(stored, (std::vector<std::string>{"Photo.jpg", "Photo-2.jpg", "Photo-3.jpg"}));
  EXPECT_EQ(world.read(world.vaultMedia() / "Photo-3.jpg"), "jpeg bytes");

  // Off: the first import and every collision draw three-word names, never numbered ones.
  const auto first = importMediaFile(photo, world.vault(), std::nullopt, OriginalMediaNames::off);
  ASSERT_TRUE(first);
  EXPECT_TRUE(isGeneratedName(baseOf(*first))) << *first;
  EXPECT_TRUE(first->ends_with(".jpg"));

  // A preferred name that is taken gives way to a generated one, and the old file stays.
  world.write(world.vaultMedia() / "cover.jpg", "old cover");
  // Original names are on here, yet a taken preferred name does not become `cover-2.jpg`:
  // numbering applies to the source's own name.
  const auto preferred = importMediaFile(photo, world.vault(), "cover", OriginalMediaNames::on);
  ASSERT_TRUE(preferred);
  EXPECT_TRUE(isGeneratedName(baseOf(*preferred))) << *preferred;
  EXPECT_EQ(world.read(world.vaultMedia() / "cover.jpg"), "old cover");
}

TEST_F(MediaFilesTest, importNamesTheFileFromItsSourceOrItsPreferredName) {
  struct Case {
    const char* title;
    std::string source;
    std::optional<std::string> preferred;
    std::string expected;
  };
  // The stored name is the cleaned base, a dot and the lower-case extension, and the dot stays
  // when the extension is empty: `scan` gives `scan.`. A leading dot belongs to the base, so
  // `.png` gives `.png.`. Colons and slashes become dashes, which turns `../../escape` into
  // `..-..-escape`.
  const Case cases[] = {
      {.title = "own name with a colon", .source = "a:b.png", .expected = "a-b.png"},
      {.title = "no extension keeps the dot", .source = "scan", .expected = "scan."},
      {.title = "preferred name wins",
       .source = "x.GIF",
       .preferred = "chosen",
       .expected = "chosen.gif"},
      {.title = "empty preferred name is none",
       .source = "y.png",
       .preferred = "",
       .expected = "y.png"},
      {.title = "a preferred name never leaves the folder",
       .source = "z.png",
       .preferred = "../../escape",
       .expected = "..-..-escape.png"},
      {.title = "a dot file has no extension", .source = ".png", .expected = ".png."},
  };
  // The cases share one vault, so their expected names must differ from each other. A repeated
  // name would come back numbered or generated.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const fs::path source = world.write(world.desktop() / c.source, "bytes");
    const auto name = importMediaFile(source, world.vault(), c.preferred, OriginalMediaNames::on);
    ASSERT_TRUE(name) << name.error().description;
    EXPECT_EQ(*name, c.expected);
    EXPECT_TRUE(fs::exists(world.vaultMedia() / *name));
  }
  EXPECT_FALSE(fs::exists(world.root() / "escape.png"));
}

TEST_F(MediaFilesTest, aSourceThatCannotBeReadStoresNothing) {
  const fs::path missing = world.desktop() / "gone.png";
  const fs::path folder = world.desktop() / "folder.png";
  fs::create_directories(folder);
  // One source does not exist, and the other exists but is a folder despite its picture name. Both
  // must fail on direct import and on staging alike.
  for (const fs::path& source : {missing, folder}) {
    SCOPED_TRACE(source.string());
    const auto name = importMediaFile(source, world.vault(), std::nullopt, OriginalMediaNames::on);
    EXPECT_FALSE(name);
    const auto staged = stageMediaFile(source, world.vault(), std::nullopt);
    EXPECT_FALSE(staged);
  }
  // The staging folder itself may remain after a failure, but it must be empty, so no partial copy
  // is left behind.
  EXPECT_EQ(world.names(world.vaultMedia()), std::set<std::string>{".staging"});
  EXPECT_TRUE(world.names(world.vaultMedia() / ".staging").empty());
}

TEST_F(MediaFilesTest, importsGoToTheVaultElseTheExternalElseTheApplicationFolder) {
  const fs::path source = world.write(world.desktop() / "pic.png", "p");
  const fs::path external = world.root() / "external";

  ASSERT_TRUE(importMediaFile(source, std::nullopt, "app", OriginalMediaNames::off));
  EXPECT_TRUE(fs::exists(world.appMedia() / "app.png"));

  // With no vault, the external root now takes precedence over the application folder. Files go
  // into its `kestrow-media` subfolder, not into the root itself.
  setExternalMediaRoot(external);
  ASSERT_TRUE(importMediaFile(source, std::nullopt, "ext", OriginalMediaNames::off));
  EXPECT_TRUE(fs::exists(external / "kestrow-media" / "ext.png"));
  // The external root is still set at this point, which shows that a given vault wins over it.
  ASSERT_TRUE(importMediaFile(source, world.vault(), "vault", OriginalMediaNames::off));
  EXPECT_TRUE(fs::exists(world.vaultMedia() / "vault.png"));
  EXPECT_EQ(mediaStagingDirectoryURL(std::nullopt), external / "kestrow-media" / ".staging");
}

TEST_F(MediaFilesTest, imageDataIsStoredAsPNGUnderAPNGName) {
  const std::string jpeg = testing::imageBytes(8, 4, "jpeg");
  const auto named = saveImageDataAsPNG(jpeg, world.vault(), "shot");
  ASSERT_TRUE(named) << named.error().description;
  EXPECT_EQ(*named, "shot.png");
  EXPECT_TRUE(testing::isPNG(world.read(world.vaultMedia() / "shot.png")));
  // The ratio is 8 / 4 = 2. The picture saved next is 2 × 2 with a ratio of 1, so the same check
  // afterwards would notice if it had replaced this one.
  EXPECT_NEAR(mediaImageAspectRatio(world.vaultMedia() / "shot.png").value_or(0), 2.0, 1e-9);

  // A taken name gives way to a generated one; the old file keeps its bytes.
  const auto again = saveImageDataAsPNG(testing::imageBytes(2, 2), world.vault(), "shot");
  ASSERT_TRUE(again);
  EXPECT_TRUE(isGeneratedName(baseOf(*again))) << *again;
  EXPECT_TRUE(again->ends_with(".png"));
  EXPECT_NEAR(mediaImageAspectRatio(world.vaultMedia() / "shot.png").value_or(0), 2.0, 1e-9);

  // Taken before the refused saves, so that the comparison below notices any file they leave
  // behind.
  const auto before = world.names(world.vaultMedia());
  // 46 bytes of GIF whose header claims 47,545 × 47,545 pixels: refused before the loader
  // allocates 9 GB for them.
  const unsigned char bombBytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0xb9, 0xb9, 0xb9, 0xb9,
                                     0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff,
                                     0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00,
                                     0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
                                     0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  const std::string bomb(reinterpret_cast<const char*>(bombBytes), sizeof bombBytes);
  EXPECT_FALSE(isDecodableImage(bomb));
  // Text, empty data and an image too large to decode must all end in the same error, so callers
  // have one failure to handle.
  for (const std::string& bytes : {std::string("not an image"), std::string(), bomb}) {
    const auto refused = saveImageDataAsPNG(bytes, world.vault(), "broken");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              (MediaStorageError{.domain = "MediaStorage",
                                 .code = 1,
                                 .description = "Failed to convert image data to PNG"}));
  }
  EXPECT_EQ(world.names(world.vaultMedia()), before);
  // Its ratio comes from its header, without decoding it.
  EXPECT_NEAR(mediaImageAspectRatio(world.write(world.root() / "bomb.gif", bomb)).value_or(0), 1.0,
              1e-9);
}

TEST_F(MediaFilesTest, stagedFilesAreCommittedUnderTheirNamesAndTheStagingFolderClears) {
  const fs::path source = world.write(world.desktop() / "Clip.MOV", "movie");
  const auto staged = stageMediaFile(source, world.vault(), "take");
  // The preferred name replaces the base `Clip`, while the extension still comes from the source,
  // in lower case.
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->fileName, "take.mov");
  EXPECT_EQ(staged->url, world.vaultMedia() / ".staging" / "take.mov");
  EXPECT_TRUE(fs::exists(source)) << "staging copies";

  // The first staged file still holds `take.mov`, so names must be free inside the staging folder
  // as well.
  const auto second = stageMediaFile(source, world.vault(), "take");
  ASSERT_TRUE(second);
  EXPECT_TRUE(isGeneratedName(baseOf(second->fileName)));

  // The final name is taken after staging and before commit. Commit must therefore look for a free
  // name again, or it would overwrite this file.
  world.write(world.vaultMedia() / "take.mov", "older");
  const auto committed = commitStagedMedia(staged->url, staged->fileName, world.vault());
  ASSERT_TRUE(committed);
  EXPECT_TRUE(isGeneratedName(baseOf(*committed))) << *committed;
  EXPECT_TRUE(committed->ends_with(".mov"));
  EXPECT_EQ(world.read(world.vaultMedia() / "take.mov"), "older");
  // Commit moves the staged file instead of copying it, so nothing of it stays in staging.
  EXPECT_FALSE(fs::exists(staged->url));

  const fs::path handedOver = world.write(world.root() / "promise" / "IMG.HEIC", "heic");
  const auto incoming = stageIncomingMediaFile(handedOver, world.vault());
  ASSERT_TRUE(incoming);
  EXPECT_TRUE(incoming->fileName.ends_with(".heic"));
  EXPECT_FALSE(fs::exists(handedOver)) << "incoming files are moved";

  // Clearing has to remove dot files too, along with the two staged files that were never
  // committed.
  world.write(world.vaultMedia() / ".staging" / ".hidden", "h");
  clearMediaStagingDirectory(world.vault());
  EXPECT_TRUE(world.names(world.vaultMedia() / ".staging").empty());
}

TEST_F(MediaFilesTest, resolvesReferencesThroughTheSearchFolders) {
  kf::FakeMainLoopClock mainThread;
  const fs::path external = world.root() / "external";
  world.write(world.vaultMedia() / "a.png", "a");
  world.write(world.vault() / "loose.png", "l");
  const std::vector<fs::path> withoutExternal{world.vaultMedia(), world.appMedia()};
  // Order matters, since the first folder is also where a missing name is placed. The external
  // folder is absent because no external root has been set yet.
  EXPECT_EQ(mediaSearchDirectories(world.vault()), withoutExternal);

  struct Case {
    std::string reference;
    std::string expected;
  };
  const std::string home = g_get_home_dir();
  // A name found in no folder still resolves, to a place in the first search folder.
  // Home-relative, escaped and web references come back as written, while a file URL is
  // percent-decoded, so `%20` becomes a space. Parent steps are dropped and not applied:
  // `sub/../../x.png` becomes `sub/x.png`.
  const Case cases[] = {
      {"a.png", (world.vaultMedia() / "a.png").string()},
      {" kestrow-media/a.png\t", (world.vaultMedia() / "a.png").string()},
      {"loose.png", (world.vault() / "loose.png").string()},
      {"missing.png", (world.vaultMedia() / "missing.png").string()},
      {"~/pics/a.png", "~/pics/a.png"},
      {"/tmp/with\\ space.png", "/tmp/with\\ space.png"},
      {"file:///tmp/x%20y.png", "/tmp/x y.png"},
      {"https://example.org/a.png", "https://example.org/a.png"},
      {"a.png\r", (world.vaultMedia() / "a.png").string()},  // a CRLF note's line
      // After the prefix a name stays below the folders, whatever it says.
      {"kestrow-media//etc/hosts", (world.vaultMedia() / "etc/hosts").string()},
      {"kestrow-media/../../../etc/hosts", (world.vaultMedia() / "etc/hosts").string()},
      {"sub/../../x.png", (world.vaultMedia() / "sub/x.png").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(resolveMediaPath(c.reference, world.vault()), c.expected);
  }
  EXPECT_FALSE(isInMediaSearchDirectories("kestrow-media//etc/hosts", world.vault()));

  setExternalMediaRoot(external);
  // With an external root set, a missing name now falls to its folder instead of the vault's.
  // Stored files are still found in the vault, as the `a.png` check below shows.
  EXPECT_EQ(resolveMediaPath("missing.png", world.vault()),
            (external / "kestrow-media" / "missing.png").string());
  EXPECT_EQ(resolvedMediaURLString(" https://example.org/a.png ", world.vault()),
            "https://example.org/a.png");
  EXPECT_EQ(resolvedMediaURLString("a.png", world.vault()),
            "file://" + (world.vaultMedia() / "a.png").string());

  EXPECT_TRUE(isInMediaSearchDirectories("a.png", world.vault()));
  // The answer depends on where the name would resolve, not on whether a file is there.
  EXPECT_TRUE(isInMediaSearchDirectories("never-stored.png", world.vault()));
  EXPECT_FALSE(isInMediaSearchDirectories("loose.png", world.vault())) << "beside, not inside";
  EXPECT_FALSE(isInMediaSearchDirectories("../a.png", world.vault()));
}

TEST(MediaReferences, localPathsComeFromFileURLsAbsoluteAndHomePaths) {
  const std::string home = g_get_home_dir();
  // A `~name` prefix is looked up as a user, so the `~root` case expects a machine whose root user
  // lives in `/root`, and an unknown user gives no path. Bare and prefixed media names give none
  // either, because they need the search folders.
  const struct {
    std::string reference;
    std::optional<std::string> expected;
  } cases[] = {
      {"/Users/me/with\\ space.png", "/Users/me/with space.png"},
      {"  /a/b.png ", "/a/b.png"},
      {"\r/a/b.png\r", "/a/b.png"},  // trimmed as the classifier trims
      {"~/Desktop/x.png", home + "/Desktop/x.png"},
      {"~", home},
      {"~root/x.png", "/root/x.png"},
      {"~no-such-user-kestrow/x.png", std::nullopt},
      {"file:///tmp/a%20b.png", "/tmp/a b.png"},
      {"file://not a url", std::nullopt},
      {"https://example.org/x.png", std::nullopt},
      {"ftp://host/x.png", std::nullopt},
      {"x.png", std::nullopt},
      {"kestrow-media/x.png", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(localPathFromMediaReference(c.reference), c.expected);
  }
  EXPECT_EQ(unescapeBackslashes("a\\\\b\\ c\\"), "a\\b c\\");
  EXPECT_EQ(unescapeBackslashes("plain"), "plain");
}

TEST(MediaReferences, bareNamesAreSafeOnlyInsideTheFolders) {
  // Two dots in a row are refused anywhere in the name, even in `a..b.png`, where they are not a
  // parent step. The `kestrow-media/` prefix comes off before the rest is judged, so an absolute
  // or home path behind it is refused as well.
  const struct {
    std::string reference;
    bool safe;
  } cases[] = {{"x.png", true},
               {"sub/x.png", true},
               {" x.png ", true},
               {"", false},
               {"  ", false},
               {"../x.png", false},
               {"a..b.png", false},
               {"/x.png", false},
               {"~/x.png", false},
               {"https://h/x.png", false},
               {"kestrow-media/x.png", true},
               {"kestrow-media//etc/hosts", false},
               {"kestrow-media/~/x.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(isSafeBareMediaName(c.reference), c.safe);
  }
}

TEST(MediaReferences, theOpenPanelTypesComeFromTheVisualExtensions) {
  const std::vector<std::string>& types = visualMediaContentTypes();
  for (const char* expected : {"image/png", "image/jpeg", "image/gif", "video/mp4"}) {
    SCOPED_TRACE(expected);
    // Searching for each type leaves the order and any further types open.
    EXPECT_NE(std::find(types.begin(), types.end(), expected), types.end());
  }
  for (const std::string& type : types) {
    EXPECT_TRUE(type.starts_with("image/") || type.starts_with("video/")) << type;
  }
}

TEST(MediaReferences, kindsAreReadFromThePlainExtension) {
  // The extension is whatever follows the last dot of the last path part, in any letter case. A
  // query is not cut off, so `clip.mp4?t=3` counts as no kind, and in `dir.png/file` the dot
  // belongs to the folder.
  const struct {
    std::string reference;
    bool image, video, audio;
  } cases[] = {
      {"clip.MP4", false, true, false},      {"clip.mp4?t=3", false, false, false},
      {"photo.JPeG", true, false, false},    {"x.avif", true, false, false},
      {"song.flac", false, false, true},     {"doc.pdf", false, false, false},
      {"dir.png/file", false, false, false}, {"https://h/a.gif", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(isImageMediaReference(c.reference), c.image);
    EXPECT_EQ(isVideoMediaReference(c.reference), c.video);
    EXPECT_EQ(isAudioMediaReference(c.reference), c.audio);
  }
}

TEST_F(MediaFilesTest, relativePathsFollowSymbolicLinksAndNeverNameTheRootItself) {
  const fs::path linkedRoot = world.root() / "linked-media";
  fs::create_directories(world.vaultMedia() / "sub");
  fs::create_symlink(world.vaultMedia(), linkedRoot);
  // The first root does not contain the file, so the search has to go on to the second, which is a
  // link to the real folder.
  const std::vector<fs::path> roots{world.root() / "other", linkedRoot};

  EXPECT_EQ(relativePathUnderMediaRoots((world.vaultMedia() / "sub" / "a.png").string(), roots),
            "sub/a.png");
  // The reverse of the check above: here the path runs through the link and the root is the real
  // folder. Links must be resolved on both sides before comparing.
  EXPECT_EQ(relativePathUnderMediaRoots((linkedRoot / "b.png").string(), {world.vaultMedia()}),
            "b.png");
  // The root relative to itself would be an empty name, which refers to no file.
  EXPECT_EQ(relativePathUnderMediaRoots(world.vaultMedia().string(), roots), std::nullopt);
  EXPECT_EQ(relativePathUnderMediaRoots((world.desktop() / "a.png").string(), roots), std::nullopt);
  // A sibling whose name starts like the root is not inside it.
  EXPECT_EQ(relativePathUnderMediaRoots((world.vault() / "kestrow-media-old" / "a.png").string(),
                                        {world.vaultMedia()}),
            std::nullopt);
}

TEST(MediaReferences, referencedNamesComeFromMediaItemsAndMediaEmbeds) {
  kf::FakeMainLoopClock mainThread;
  const auto document = document::testing::build(
      u"@ a.png\n"
      u"see {@ kestrow-media/a.png} and {@  b.jpg }\n"
      u"@ https://example.org/c.png\n"
      u"@ ../outside.png\n"
      u"@ kestrow-media/d.mov");
  std::vector<std::string> names;
  // Names are gathered item by item in document order, and repeats are kept, so `a.png` appears
  // twice: from the media item and from the embed. The prefix and spaces are removed, while the
  // web address and the path leading outside are left out.
  document->forEachItem([&](document::ItemNode& item) {
    for (std::string& name : referencedMediaFileNames(item)) names.push_back(std::move(name));
  });
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "a.png", "b.jpg", "d.mov"}));
}

TEST_F(MediaFilesTest, aspectRatioNeedsAReadableImage) {
  const fs::path wide = world.write(world.desktop() / "wide.png", testing::imageBytes(40, 30));
  const fs::path text = world.write(world.desktop() / "text.png", "hello");
  EXPECT_NEAR(mediaImageAspectRatio(wide).value_or(0), 40.0 / 30.0, 1e-9);
  EXPECT_EQ(mediaImageAspectRatio(text), std::nullopt);
  EXPECT_EQ(mediaImageAspectRatio(world.desktop() / "missing.png"), std::nullopt);
  // From the header alone: a turned photo's ratio is upright, a FIFO gives none at once.
  const fs::path turned =
      world.write(world.desktop() / "turned.jpg",
                  testing::jpegWithExif(testing::savedImage(40, 20, "jpeg"), 6));
  // The stored pixels are 40 × 20, but orientation 6 is a quarter turn, so the upright picture is
  // 20 × 40 and its ratio 20 / 40 = 0.5.
  EXPECT_NEAR(mediaImageAspectRatio(turned).value_or(0), 0.5, 1e-9);
  const fs::path fifo = world.desktop() / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // This call runs on the test's own thread with no time limit, so waiting for a writer here would
  // hang the test instead of failing it.
  EXPECT_EQ(mediaImageAspectRatio(fifo), std::nullopt);
}

}  // namespace
}  // namespace kestrow::media
