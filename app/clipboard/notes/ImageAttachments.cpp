// Pictures a note references by file URL, read only from the vault's own folders and embedded
// as they are, or as a JPEG scaled down when their longest side is over 2048 pixels.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "app/clipboard/notes/NotesWire.h"
#include "app/media/MediaFiles.h"
#include "platform/base/Log.h"
#include "platform/base/Regex.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Uuid.h"

namespace kestrow::clipboard::NotesClipboardBuilder {

namespace {

const kf::Logger& imageLog() {
  static const kf::Logger log("com.norv.Kestrow", "NotesClipboard");
  return log;
}

// Lets unique_ptr hold GObjects: releasing an ObjectRef drops one reference instead of deleting,
// so it must be given a reference that the holder owns.
template <class T>
struct UnrefObject {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using ObjectRef = std::unique_ptr<T, UnrefObject<T>>;

// Compares whole path components, so "/notes2/a.png" is not inside "/notes" although the strings
// share a prefix. The test is purely lexical: both paths have to be canonical already, or ".." and
// links would defeat it. The root itself counts as inside.
bool liesInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

exporting::MediaDrop dropOf(const std::string& fileName, exporting::MediaDrop::Reason reason) {
  return {.filename = kf::toUtf16(fileName), .reason = reason, .detail = {}};
}

// `failure` has meaning only while `bytes` is empty; an empty file is a success with an empty
// string.
struct FileRead {
  std::optional<std::string> bytes;
  exporting::MediaDrop::Reason failure = exporting::MediaDrop::Reason::missingFile;
};

// The bytes of a regular file inside one of the folders, opened without blocking (a FIFO or a
// device never stalls the copy) and without following a link swapped in since the path was
// resolved; its size is checked before anything is read.
FileRead readPictureFile(const std::filesystem::path& path, const ImageFolders& folders) {
  using Reason = exporting::MediaDrop::Reason;
  std::error_code error;
  // Resolving comes before the folder check, so a link in the vault that leads elsewhere is judged
  // by its target.
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return {.bytes = std::nullopt, .failure = Reason::missingFile};
  bool inside = false;
  for (const auto& root : folders.roots) {
    // The roots are resolved as well, since a vault reached through a link would otherwise never
    // match a resolved picture path. A root that cannot be resolved is skipped and the others
    // still count.
    const std::filesystem::path resolvedRoot = std::filesystem::canonical(root, error);
    if (!error && liesInside(resolved, resolvedRoot)) inside = true;
  }
  if (!inside) return {.bytes = std::nullopt, .failure = Reason::noFolderAccess};

  const int fd =
      ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {.bytes = std::nullopt, .failure = Reason::missingFile};
  // Closes the descriptor on each of the returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  // Asks the open descriptor rather than the path, so the type and size belong to the very file
  // that is read.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return {.bytes = std::nullopt, .failure = Reason::missingFile};
  }
  // A file of exactly 52428800 bytes is still accepted.
  if (status.st_size > maxImageFileBytes) {
    return {.bytes = std::nullopt, .failure = Reason::oversized};
  }
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  size_t filled = 0;
  // A read may deliver less than asked for, so the loop goes on from `filled`. An early end of
  // file, when the file shrank after the size check, stops it and the buffer is cut to what
  // arrived; bytes appended meanwhile are not read.
  while (filled < bytes.size()) {
    const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {.bytes = std::nullopt, .failure = Reason::missingFile};
    if (count == 0) break;
    filled += static_cast<size_t>(count);
  }
  bytes.resize(filled);
  return {.bytes = std::move(bytes), .failure = Reason::missingFile};
}

// Filled by the loader's "size-prepared" callback. All zeros after loading means that no header
// was recognised; a non-zero `scaledWidth` is what later selects the JPEG path.
struct LoaderSizes {
  int width = 0;  // the picture's own size
  int height = 0;
  int scaledWidth = 0;  // 0 when it keeps its size
  int scaledHeight = 0;
};

}  // namespace

kf::Regex compiledPattern(kf::TextView pattern) {
  auto compiled = kf::Regex::compile(pattern);
  // The patterns are fixed; one that does not compile is a programming error.
  if (!compiled) std::abort();
  return std::move(*compiled);
}

const kf::Regex& imageReferenceRegex() {
  static const kf::Regex pattern = compiledPattern(uR"(!\[[^\]]*\]\((file:///[^\)]+)\))");
  return pattern;
}

// Expects the extension without its dot. Only ASCII letters are lowered, so the result does not
// depend on the locale.
std::optional<std::string> extensionToUTI(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "jpg" || lower == "jpeg") return "public.jpeg";
  if (lower == "png") return "public.png";
  if (lower == "gif") return "com.compuserve.gif";
  if (lower == "webp") return "org.webmproject.webp";
  if (lower == "heic") return "public.heic";
  if (lower == "tiff" || lower == "tif") return "public.tiff";
  if (lower == "bmp") return "com.microsoft.bmp";
  if (lower == "avif") return "public.avif";
  return std::nullopt;
}

// Without a vault the list stays empty, and readPictureFile then refuses any existing file with
// `noFolderAccess`.
ImageFolders ImageFolders::ofVault(const std::optional<std::filesystem::path>& vault) {
  ImageFolders folders;
  if (!vault) return folders;
  folders.roots.push_back(*vault);
  for (const auto& folder : media::mediaSearchDirectories(vault)) folders.roots.push_back(folder);
  return folders;
}

DownscaledImage downscaledImage(std::string_view bytes) {
  // The fallback for the failures below: the input bytes with size 0 by 0 until decoding has
  // succeeded.
  DownscaledImage unchanged{
      .data = std::string(bytes), .width = 0, .height = 0, .reencoded = false};
  ObjectRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  LoaderSizes sizes;
  // The size is known from the header before any pixel is decoded; a large picture is decoded
  // straight at its scaled size.
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
                     auto* out = static_cast<LoaderSizes*>(data);
                     out->width = width;
                     out->height = height;
                     const int longest = std::max(width, height);
                     if (longest <= maxImageSide) return;
                     // For 4096 by 3000 the scale is 0.5, giving 2048 by 1500; both sides are
                     // rounded down.
                     const double scale = static_cast<double>(maxImageSide) / longest;
                     const auto scaledWidth = static_cast<int>(width * scale);
                     const auto scaledHeight = static_cast<int>(height * scale);
                     // An extremely thin picture keeps its size: 10000 by 1 would scale to 2048 by
                     // 0, which is no valid image.
                     if (scaledWidth < 1 || scaledHeight < 1) return;
                     out->scaledWidth = scaledWidth;
                     out->scaledHeight = scaledHeight;
                     gdk_pixbuf_loader_set_size(self, scaledWidth, scaledHeight);
                   }),
                   &sizes);
  const bool written =
      bytes.empty() ||
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                              bytes.size(), nullptr);
  // The loader has to be closed before its last reference goes, even after a failed write. Closing
  // also finishes decoding, so the pixbuf is fetched afterwards.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  // Borrowed from the loader, which therefore has to outlive the compositing below.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || decoded == nullptr || sizes.width <= 0 || sizes.height <= 0) {
    return unchanged;
  }
  unchanged.width = sizes.width;
  unchanged.height = sizes.height;
  // A picture within the limit keeps its original bytes and format; decoding served only to learn
  // its size.
  if (sizes.scaledWidth == 0) return unchanged;

  // Taken from the decoded pixbuf, so that the canvas matches the pixels actually drawn.
  const int width = gdk_pixbuf_get_width(decoded);
  const int height = gdk_pixbuf_get_height(decoded);
  // JPEG has no transparency: draw the picture over white.
  ObjectRef<GdkPixbuf> opaque(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!opaque) return unchanged;
  gdk_pixbuf_fill(opaque.get(), 0xFFFFFFFF);
  gdk_pixbuf_composite(decoded, opaque.get(), 0, 0, width, height, 0, 0, 1, 1, GDK_INTERP_HYPER,
                       255);
  gchar* buffer = nullptr;
  gsize size = 0;
  // If encoding fails, the original bytes go out with the original size, so data and dimensions
  // still agree.
  if (!gdk_pixbuf_save_to_buffer(opaque.get(), &buffer, &size, "jpeg", nullptr, "quality", "85",
                                 nullptr) ||
      buffer == nullptr) {
    return unchanged;
  }
  DownscaledImage scaled{
      .data = std::string(buffer, size), .width = width, .height = height, .reencoded = true};
  // The string above copied the encoded bytes; the buffer itself belongs to GLib's allocator.
  g_free(buffer);
  return scaled;
}

// An empty result means the line has no usable file reference; otherwise exactly one of
// `attachment` and `drop` is set. The extension is checked before the file is touched, so an
// unsupported format is reported even for a file that does not exist.
ImageLoad loadImageAttachment(kf::TextView line, const ImageFolders& folders) {
  const auto match = imageReferenceRegex().firstMatch(line);
  if (!match) return {};
  const kf::Range group = match->group(1);
  if (!group.isFound()) return {};
  const auto url = kf::UrlComponents::parse(
      line.substr(static_cast<size_t>(group.location), static_cast<size_t>(group.length)));
  if (!url) return {};
  const auto path = url->filePath();
  if (!path) return {};
  const std::string fileName = path->filename().string();
  std::string extension = path->extension().string();
  // The path's extension includes the dot: ".PNG" becomes "PNG" here and "png" below. A name
  // without an extension stays empty and is dropped as unsupported.
  if (!extension.empty()) extension.erase(0, 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }

  const auto typeUTI = extensionToUTI(extension);
  if (!typeUTI) {
    imageLog().error("Unsupported image format for Notes export: {}", extension);
    return {.attachment = std::nullopt,
            .drop = dropOf(fileName, exporting::MediaDrop::Reason::unsupportedFormat)};
  }
  FileRead read = readPictureFile(*path, folders);
  if (!read.bytes) {
    imageLog().error("Cannot read image file: {}", *path);
    return {.attachment = std::nullopt, .drop = dropOf(fileName, read.failure)};
  }
  // Bytes that do not decode are still attached, with width and height 0.
  DownscaledImage image = downscaledImage(*read.bytes);
  // The type has to describe the bytes embedded, not the file's name: a PNG that was scaled down
  // is now "public.jpeg".
  return {.attachment =
              ImageAttachment{.identifier = kf::Uuid::random().string(),
                              .typeUTI = image.reencoded ? std::string("public.jpeg") : *typeUTI,
                              .data = std::move(image.data),
                              .width = image.width,
                              .height = image.height},
          .drop = std::nullopt};
}

}  // namespace kestrow::clipboard::NotesClipboardBuilder
