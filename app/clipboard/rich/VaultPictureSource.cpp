/*
 * Turns a file URL into picture data for a styled copy, in stages that each end the attempt with
 * no picture if they fail. The URL becomes a path, the path is resolved and checked against the
 * permitted folders, the file is read into memory, and the bytes are decoded at display size. The
 * result carries either the file's own bytes or a fresh encoding of the decoded pixels. The vault
 * is asked for on each call, so a change of vault takes effect with the next picture.
 */
#include "app/clipboard/rich/VaultPictureSource.h"

#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/media/MediaFiles.h"

namespace kestrow::clipboard {

namespace {

// Gives up one reference, so the object lives on if somebody else holds another.
template <class T>
struct GObjectDeleter {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

std::optional<std::filesystem::path> pathOfFileURL(std::string_view url) {
  const std::string text(url);
  // GLib also decodes percent escapes here, and needs a terminated string, hence the copy of the
  // view. The returned buffer belongs to the caller and is freed once the path has copied it.
  gchar* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
  if (path == nullptr) return std::nullopt;
  std::filesystem::path out(path);
  g_free(path);
  return out;
}

// Compares whole components rather than characters, so "/vault2/a.png" is not inside "/vault".
// Both paths must be resolved beforehand, because ".." and links are not interpreted here.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// `path` with every link resolved, when it lies inside the vault or one of its media folders.
std::optional<std::filesystem::path> allowedFile(const std::filesystem::path& path,
                                                 const std::filesystem::path& vault) {
  std::error_code error;
  // Fails for a path that does not exist, which ends the attempt.
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  std::vector<std::filesystem::path> roots{vault};
  for (const auto& folder : media::mediaSearchDirectories(vault)) roots.push_back(folder);
  for (const auto& root : roots) {
    // The roots are resolved as well, or a vault reached through a link would never match the
    // resolved file. A media folder that is missing is skipped and the others are still tried.
    const std::filesystem::path resolvedRoot = std::filesystem::canonical(root, error);
    if (error) continue;
    if (isInside(resolved, resolvedRoot)) return resolved;
  }
  return std::nullopt;
}

// The bytes of a regular file of at most `maxFileBytes`, opened without blocking and without
// following a link swapped in since the path was resolved.
std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
  // gets its turn.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every return path below.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  // The checks are made on the open descriptor, so they describe the file that will be read rather
  // than whatever the path names by then. Empty files are refused too.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
      status.st_size > VaultPictureSource::maxFileBytes) {
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    // A read interrupted by a signal is repeated; end of file or another error ends the loop with
    // what has arrived.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    filled += static_cast<size_t>(count);
  }
  // The file may have become shorter since its size was taken, and the zero bytes not overwritten
  // must not pass as data. If it has grown, the extra bytes are not read.
  bytes.resize(filled);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// The pixel buffer may be smaller than `width` by `height`; the caller compares the two to learn
// whether the picture was scaled.
struct Decoded {
  GObjectPtr<GdkPixbuf> pixbuf;
  std::string format;  // gdk-pixbuf's name: "png", "jpeg"…
  int width = 0;       // the picture's own size
  int height = 0;
};

// Decodes `bytes` at the size the picture is shown at; the loader reports the picture's own
// size from its header before decoding, and is told the shown size right then.
std::optional<Decoded> decodeAtShownSize(const std::string& bytes) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  Decoded decoded;
  // Must be connected before the first write, as the signal is emitted while data is being fed in.
  // The handler gets a pointer to `decoded`, which therefore has to outlive the write and the
  // close.
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
                     auto* out = static_cast<Decoded*>(data);
                     out->width = width;
                     out->height = height;
                     const RichTextSize shown = shownPictureSize(width, height);
                     // Rounding can reach zero for very flat pictures: 3000 by 2 scales to 600 by
                     // 0.4, and the height is raised to 1.
                     const int shownWidth = std::max(1, static_cast<int>(std::lround(shown.width)));
                     const int shownHeight =
                         std::max(1, static_cast<int>(std::lround(shown.height)));
                     if (shownWidth != width || shownHeight != height) {
                       gdk_pixbuf_loader_set_size(self, shownWidth, shownHeight);
                     }
                   }),
                   &decoded);
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // The loader must be closed before its last reference goes, so this runs even after a failed
  // write. Closing also reports data that ends too early.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return std::nullopt;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr || decoded.width <= 0 || decoded.height <= 0) return std::nullopt;
  // The loader owns the pixbuf it returns; the added reference keeps it alive when the loader is
  // released at the end of this function.
  decoded.pixbuf.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
  if (GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get())) {
    gchar* name = gdk_pixbuf_format_get_name(format);
    decoded.format = name != nullptr ? name : "";
    g_free(name);
  }
  return decoded;
}

// The quality option is passed for JPEG only, and each option list ends with a null pointer. On
// success the buffer belongs to this function, which copies it before freeing it.
std::optional<std::string> encoded(GdkPixbuf* pixbuf, const char* type) {
  gchar* buffer = nullptr;
  gsize size = 0;
  const gboolean saved =
      std::string_view(type) == "jpeg"
          ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, "quality", "90",
                                      nullptr)
          : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
  if (!saved || buffer == nullptr) return std::nullopt;
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

}  // namespace

std::optional<EmbeddedPicture> VaultPictureSource::picture(std::string_view fileURL) const {
  if (!fileURL.starts_with("file:///")) return std::nullopt;
  // An empty provider counts as no open vault; calling it would throw.
  const auto vault = vault_ ? vault_() : std::nullopt;
  if (!vault) return std::nullopt;
  const auto path = pathOfFileURL(fileURL);
  if (!path) return std::nullopt;
  const auto file = allowedFile(*path, *vault);
  if (!file) return std::nullopt;
  auto bytes = readRegularFile(*file);
  if (!bytes) return std::nullopt;
  auto decoded = decodeAtShownSize(*bytes);
  if (!decoded) return std::nullopt;
  const bool jpeg = decoded->format == "jpeg";
  // A PNG of 1200 by 900 is decoded at 600 by 450, so this is false and the smaller pixels are
  // encoded again.
  const bool ownSize = gdk_pixbuf_get_width(decoded->pixbuf.get()) == decoded->width &&
                       gdk_pixbuf_get_height(decoded->pixbuf.get()) == decoded->height;
  // The size stays the picture's own even when the pixels were reduced, so the conversion still
  // sees a wide picture and sets its display size.
  EmbeddedPicture picture{.fileName = jpeg ? "image.jpg" : "image.png",
                          .width = static_cast<double>(decoded->width),
                          .height = static_cast<double>(decoded->height)};
  if (ownSize && (jpeg || decoded->format == "png")) {
    // Nothing reads the file's bytes after this point, so they are moved rather than copied.
    picture.bytes = std::move(*bytes);
    return picture;
  }
  // Reached by scaled pictures and by formats other than PNG and JPEG, so the encoding here must
  // agree with the file name chosen above.
  auto data = encoded(decoded->pixbuf.get(), jpeg ? "jpeg" : "png");
  if (!data) return std::nullopt;
  picture.bytes = std::move(*data);
  return picture;
}

}  // namespace kestrow::clipboard
