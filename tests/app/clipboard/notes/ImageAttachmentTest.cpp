/*
 * Checks how a Markdown image reference becomes an attachment for the Notes clipboard, is dropped
 * with a reason, or is ignored. A fixture builds a fresh directory tree for each test and hands
 * the loader the vault half of it. Test files are written there, many of them with gdk-pixbuf,
 * wrapped in a line of Markdown and sent through loadImageAttachment; the result is compared with
 * the file's own bytes or decoded again. The last test calls the downscaling and extension helpers
 * directly, without files.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "platform/base/Log.h"

namespace kestrow::clipboard {
namespace {

using namespace NotesClipboardBuilder;
using Reason = exporting::MediaDrop::Reason;

class NotesImageAttachments : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("notes-images-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name holds the process id and the test name, so test processes running side by side
    // don't share a tree. A process id can come round again, so leftovers are cleared before the
    // directories are made.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "vault");
    std::filesystem::create_directories(root_ / "elsewhere");
    // `elsewhere` is a sibling of the vault, so a file there exists but lies outside what the
    // loader may use.
    folders_ = ImageFolders::ofVault(root_ / "vault");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // A picture file of the given size, `alpha` with a transparent pixel grid.
  std::filesystem::path picture(const std::string& name, int width, int height,
                                const char* type = "png", bool alpha = false) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    // The colour is read as RGBA. The transparent fill is black underneath, so losing the alpha
    // without blending would show as black, not white.
    gdk_pixbuf_fill(pixbuf, alpha ? 0x00000000 : 0x3366CCFF);
    const auto path = root_ / "vault" / name;
    // `type` alone picks the encoding; the suffix in `name` has no say in it. An ASSERT can't
    // stand here because the function returns a value.
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), type, nullptr, nullptr));
    g_object_unref(pixbuf);
    return path;
  }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ImageLoad load(const std::filesystem::path& path) const {
    // The path goes in unescaped, and a space in it would stop the reference from matching, so the
    // temporary directory's path must have none.
    const kf::Text line = u"see ![a picture](" + kf::toUtf16("file://" + path.string()) + u") here";
    return loadImageAttachment(line, folders_);
  }

  std::filesystem::path root_;
  ImageFolders folders_;
};

TEST_F(NotesImageAttachments, smallPicturesKeepTheirBytesAndType) {
  // The capital suffix shows that the type lookup ignores case.
  const auto path = picture("a.PNG", 100, 50);
  const ImageLoad loaded = load(path);
  ASSERT_TRUE(loaded.attachment);
  EXPECT_FALSE(loaded.drop);
  EXPECT_EQ(loaded.attachment->typeUTI, "public.png");
  EXPECT_EQ(loaded.attachment->data, read(path));
  EXPECT_EQ(loaded.attachment->width, 100);
  EXPECT_EQ(loaded.attachment->height, 50);
  // 36 characters is the text form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(loaded.attachment->identifier.size(), 36U);
}

TEST_F(NotesImageAttachments, largePicturesBecomeJpegsOfAtMost2048Pixels) {
  struct Case {
    int width, height;
    int64_t outWidth, outHeight;
    bool reencoded;
  };
  // The longer side is brought down to 2048, so 4096x1000 halves to 2048x500. 4096x1 would halve
  // to less than one pixel of height, and the original is expected back at its full width. 2048x10
  // sits on the limit and keeps its bytes.
  for (const Case& c : {Case{4096, 1000, 2048, 500, true}, Case{3000, 3000, 2048, 2048, true},
                        Case{4096, 1, 4096, 1, false}, Case{2048, 10, 2048, 10, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto path = picture("big.png", c.width, c.height);
    const ImageLoad loaded = load(path);
    ASSERT_TRUE(loaded.attachment);
    EXPECT_EQ(loaded.attachment->width, c.outWidth);
    EXPECT_EQ(loaded.attachment->height, c.outHeight);
    EXPECT_EQ(loaded.attachment->typeUTI, c.reencoded ? "public.jpeg" : "public.png");
    if (!c.reencoded) {
      EXPECT_EQ(loaded.attachment->data, read(path));
      continue;
    }
    // These three bytes open a JPEG stream.
    EXPECT_EQ(loaded.attachment->data.substr(0, 3), "\xFF\xD8\xFF");
    int width = 0;
    int height = 0;
    // Decoding the bytes again proves that the reported size is that of the encoded picture, not
    // just a computed number. The loader owns the pixbuf, so both sizes are read before it is
    // released.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    ASSERT_TRUE(gdk_pixbuf_loader_write(
        loader, reinterpret_cast<const guchar*>(loaded.attachment->data.data()),
        loaded.attachment->data.size(), nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
    width = gdk_pixbuf_get_width(decoded);
    height = gdk_pixbuf_get_height(decoded);
    g_object_unref(loader);
    EXPECT_EQ(width, c.outWidth);
    EXPECT_EQ(height, c.outHeight);
  }
}

TEST_F(NotesImageAttachments, transparencyIsFlattenedOntoWhite) {
  // A width of 3000 is over the limit and forces a JPEG, which has no alpha channel to carry the
  // transparency.
  const auto path = picture("clear.png", 3000, 20, "png", true);
  const ImageLoad loaded = load(path);
  ASSERT_TRUE(loaded.attachment);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(loaded.attachment->data.data()),
                          loaded.attachment->data.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(decoded, nullptr);
  const guchar* pixel = gdk_pixbuf_read_pixels(decoded);
  // JPEG is lossy, so near white is accepted in place of exactly 255.
  EXPECT_GT(pixel[0], 245);
  EXPECT_GT(pixel[1], 245);
  EXPECT_GT(pixel[2], 245);
  g_object_unref(loader);
}

TEST_F(NotesImageAttachments, filesThatCannotBeEmbeddedAreDropped) {
  std::ofstream(root_ / "vault" / "notes.txt") << "text";
  std::ofstream(root_ / "elsewhere" / "outside.png") << "png";
  // Opening a pipe for reading normally blocks until a writer appears, so the loader has to turn
  // it away rather than wait. It counts as a missing file.
  ASSERT_EQ(::mkfifo((root_ / "vault" / "pipe.png").c_str(), 0600), 0);
  // The link's own path is in the vault but its target isn't, so access has to be judged by where
  // the link leads.
  std::filesystem::create_symlink(root_ / "elsewhere" / "outside.png",
                                  root_ / "vault" / "link.png");
  { std::ofstream huge(root_ / "vault" / "huge.jpg"); }
  // One byte over the limit. Growing the empty file sets its size without writing out that much
  // data.
  std::filesystem::resize_file(root_ / "vault" / "huge.jpg", maxImageFileBytes + 1);
  struct Case {
    std::filesystem::path path;
    const char* name;
    Reason reason;
  };
  const std::vector<Case> cases{
      {root_ / "vault" / "notes.txt", "notes.txt", Reason::unsupportedFormat},
      {root_ / "vault" / "gone.jpg", "gone.jpg", Reason::missingFile},
      {root_ / "vault" / "pipe.png", "pipe.png", Reason::missingFile},
      {root_ / "elsewhere" / "outside.png", "outside.png", Reason::noFolderAccess},
      {root_ / "vault" / "link.png", "link.png", Reason::noFolderAccess},
      {root_ / "vault" / "huge.jpg", "huge.jpg", Reason::oversized},
  };
  kf::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageLoad loaded = load(c.path);
    EXPECT_FALSE(loaded.attachment);
    ASSERT_TRUE(loaded.drop);
    EXPECT_EQ(loaded.drop->filename, kf::toUtf16(c.name));
    EXPECT_EQ(loaded.drop->reason, c.reason);
    EXPECT_TRUE(loaded.drop->detail.empty());
  }
  const auto entries = log.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().category, "NotesClipboard");
  EXPECT_EQ(entries.front().level, kf::LogLevel::error);
  // Entries come in the order of `cases`, so these two checks rely on the text file being first
  // and the missing one second.
  EXPECT_TRUE(entries.front().message.starts_with("Unsupported image format for Notes export: "));
  EXPECT_TRUE(entries[1].message.starts_with("Cannot read image file: "));
  // With no vault nothing is read.
  picture("fine.png", 10, 10);
  const ImageLoad noVault = loadImageAttachment(
      kf::toUtf16("![x](file://" + (root_ / "vault" / "fine.png").string() + ")"),
      ImageFolders::ofVault(std::nullopt));
  ASSERT_TRUE(noVault.drop);
  EXPECT_EQ(noVault.drop->reason, Reason::noFolderAccess);
}

TEST_F(NotesImageAttachments, linesWithoutAFileImageYieldNothing) {
  // The third outcome is neither attachment nor drop, so an absent attachment alone doesn't mean
  // failure. A web address, a path with a space and a link without the leading "!" all end here.
  for (const kf::Text& line : {kf::Text(u"plain words"), kf::Text(u"![web](https://x.org/a.png)"),
                               kf::Text(u"![space](file:///tmp/a b.png)"),
                               kf::Text(u"[not an image](file:///tmp/a.png)")}) {
    const ImageLoad loaded = loadImageAttachment(line, folders_);
    EXPECT_FALSE(loaded.attachment);
    EXPECT_FALSE(loaded.drop);
  }
}

TEST(NotesImageDownscale, undecodableBytesComeBackUnchanged) {
  // Size 0x0 stands for bytes that couldn't be measured.
  const DownscaledImage image = downscaledImage("not a picture");
  EXPECT_EQ(image.data, "not a picture");
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_FALSE(image.reencoded);
  EXPECT_EQ(extensionToUTI("TIF"), "public.tiff");
  EXPECT_EQ(extensionToUTI("txt"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::clipboard
