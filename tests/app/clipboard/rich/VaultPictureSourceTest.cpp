/*
 * Checks which files VaultPictureSource reads and what it returns for them, using real files in a
 * temporary directory. Each test gets a fresh root holding the vault and, next to it, a directory
 * outside the vault; TearDown removes both. Pictures are written with GdkPixbuf, and returned
 * bytes are decoded again where their real size matters.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/clipboard/rich/VaultPictureSource.h"

namespace kestrow::clipboard {
namespace {

namespace fs = std::filesystem;

// Writes a `width` by `height` picture of one colour to `path` in `type` ("png", "jpeg").
void writePicture(const fs::path& path, int width, int height, const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  // A failure here ends only this helper, not the test that called it.
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), type, nullptr, nullptr));
  g_object_unref(pixbuf);
}

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

std::optional<PixelSize> decodedSize(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                          nullptr);
  std::optional<PixelSize> size;
  // Closing makes the loader finish decoding and tells whether the data was a complete picture, so
  // the size is read only after it succeeds.
  if (gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      // The loader owns the pixbuf, so its size is copied out before the loader is released.
      size = PixelSize{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
    }
  }
  g_object_unref(loader);
  return size;
}

// Nothing is escaped: a path with a space needs its escapes written by hand, and ".." stays in the
// URL.
std::string fileURL(const fs::path& path) { return "file://" + path.string(); }

class VaultPictureSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrow-pictures-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real directory name
    // only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    vault_ = root_ / "vault";
    fs::create_directories(vault_ / "kestrow-media");
    fs::create_directories(root_ / "outside");
  }
  // remove_all deletes symbolic links without following them, so the links that tests make to
  // files elsewhere leave their targets alone.
  void TearDown() override { fs::remove_all(root_); }

  [[nodiscard]] std::optional<EmbeddedPicture> picture(const std::string& url) const {
    // The vault's path is supplied by a callback. A new source is built for each call, so nothing
    // is carried over from one picture to the next.
    const VaultPictureSource source([this] { return std::optional<fs::path>(vault_); });
    return source.picture(url);
  }

  fs::path root_;
  fs::path vault_;
};

TEST_F(VaultPictureSourceTest, aWidePictureIsDecodedAtTheSizeItIsShownAt) {
  writePicture(vault_ / "kestrow-media" / "wide.png", 1200, 800, "png");
  const auto wide = picture(fileURL(vault_ / "kestrow-media" / "wide.png"));
  ASSERT_TRUE(wide.has_value());
  // The reported size is the original one, while the bytes decode to the size shown: 1200 is
  // halved to 600, and 800 to 400.
  EXPECT_EQ(wide->width, 1200);
  EXPECT_EQ(wide->height, 800);
  // The name is a generic one with the type's extension, not the name of the file in the vault.
  EXPECT_EQ(wide->fileName, "image.png");
  EXPECT_EQ(decodedSize(wide->bytes), (PixelSize{600, 400}));
}

TEST_F(VaultPictureSourceTest, aPictureShownAtItsOwnSizeKeepsItsBytes) {
  writePicture(vault_ / "small.jpg", 40, 30, "jpeg");
  const auto small = picture(fileURL(vault_ / "small.jpg"));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->fileName, "image.jpg");
  std::ifstream file(vault_ / "small.jpg", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A picture that needs no scaling must not be encoded again, which for JPEG would change its
  // bytes.
  EXPECT_EQ(small->bytes, bytes);
  // A link inside the vault to a picture inside it is read through.
  fs::create_symlink(vault_ / "small.jpg", vault_ / "link.jpg");
  EXPECT_TRUE(picture(fileURL(vault_ / "link.jpg")).has_value());
  // Escapes in the URL are read as the path's bytes.
  fs::copy_file(vault_ / "small.jpg", vault_ / "a b.jpg");
  EXPECT_TRUE(picture(fileURL(vault_) + "/a%20b.jpg").has_value());
}

TEST_F(VaultPictureSourceTest, whatIsNoRegularPictureInsideTheVaultIsNotRead) {
  writePicture(root_ / "outside" / "away.png", 10, 10, "png");
  // The link lies in the vault and has a picture's extension, so only looking at its target shows
  // that it leads outside.
  fs::create_symlink("/etc/passwd", vault_ / "passwd.png");
  // Here the target is a real picture, so it has to be refused for its place and not for its
  // content.
  fs::create_symlink(root_ / "outside" / "away.png", vault_ / "away.png");
  // Opening a FIFO for reading normally waits for a writer, and there is none: a source that
  // simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((vault_ / "fifo.png").c_str(), 0600), 0);
  std::ofstream(vault_ / "text.png") << "not a picture";
  fs::create_directory(vault_ / "folder.png");
  {
    // Larger than allowed: a sparse file with a picture's signature.
    std::ofstream big(vault_ / "big.png", std::ios::binary);
    big << "\x89PNG\r\n\x1a\n";
  }
  // One byte above the limit, so the file is refused even if the limit itself is allowed.
  fs::resize_file(vault_ / "big.png", VaultPictureSource::maxFileBytes + 1);

  for (const std::string& url : std::vector<std::string>{
           fileURL(vault_ / "missing.png"),
           fileURL(root_ / "outside" / "away.png"),
           fileURL(vault_ / ".." / "outside" / "away.png"),
           fileURL(vault_ / "passwd.png"),
           fileURL(vault_ / "away.png"),
           fileURL(vault_ / "fifo.png"),
           fileURL(vault_ / "text.png"),
           fileURL(vault_ / "folder.png"),
           fileURL(vault_ / "big.png"),
           "file:///etc/passwd",
           "https://example.com/x.png",
       }) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(picture(url).has_value());
  }

  // The same file is refused without a vault and read with one, so the refusal comes from the
  // missing vault and not from the picture.
  writePicture(vault_ / "fine.png", 10, 10, "png");
  const VaultPictureSource noVault([] { return std::optional<fs::path>(); });
  EXPECT_FALSE(noVault.picture(fileURL(vault_ / "fine.png")).has_value());
  EXPECT_TRUE(picture(fileURL(vault_ / "fine.png")).has_value());
}

}  // namespace
}  // namespace kestrow::clipboard
