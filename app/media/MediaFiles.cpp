/*
 * Stores media files in a media folder and turns the references written in notes back into paths.
 * A storing function picks the folder, builds a sequence of candidate names and tries them in
 * turn; only a name reported as taken leads to the next one, while other errors end the store.
 * Staged files wait in a folder below the media folder until commitStagedMedia moves them up or
 * clearMediaStagingDirectory deletes them. For reading, a reference is trimmed, then either taken
 * as a written-out path or looked up as a bare name in the search directories. The external root,
 * shared by the whole process behind a mutex, affects both where files go without a vault and
 * where names are found.
 */
#include "app/media/MediaFiles.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib.h>
#include <pwd.h>

#include "app/media/ImageProperties.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/ItemType.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Fs.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/base/Whitespace.h"

namespace kestrow::media {

namespace fs = std::filesystem;

namespace {

using ExtensionSet = std::set<std::string, std::less<>>;

// Guards both folders below. The accessors hand out copies made under the lock, so a caller never
// keeps a reference that a setter on another thread could change.
std::mutex externalRootMutex;
// Used by mediaDirectoryURL when the caller passes no vault, and searched first by
// mediaSearchDirectories when it is set.
std::optional<fs::path> externalRoot;
// The open vault's folder, under the same lock.
std::optional<fs::path> activeVault;

// Keeps the numeric code of the file system error unchanged, so callers can still tell errors
// apart by domain and code together.
MediaStorageError storageError(const kf::FsError& error) {
  const char* domain = error.domain == kf::FsErrorDomain::gio ? "gio" : "posix";
  return {.domain = domain, .code = error.code, .description = error.message};
}

// Goes through kf::FsError so that errors raised here get their description from the same place as
// those the platform layer returns.
MediaStorageError posixError(int error, std::string_view what, const fs::path& path) {
  return storageError(kf::FsError::posix(error, what, path));
}

// Shared by a failed decode and a failed encode: the caller of saveImageDataAsPNG cannot tell the
// two apart.
MediaStorageError conversionError() {
  return {.domain = std::string(mediaStorageErrorDomain),
          .code = imageConversionFailedCode,
          .description = "Failed to convert image data to PNG"};
}

// A text shorter than the prefix is no match: substr stops at the end of the text, and the shorter
// piece then compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Removes the prefix once only: "kestrow-media/kestrow-media/a.png" becomes "kestrow-media/a.png".
std::string withoutManagedPrefix(std::string name) {
  if (startsWith(name, managedMediaPrefix)) name.erase(0, managedMediaPrefix.size());
  return name;
}

// An existing folder is not an error here. A real failure shows up when the caller next reads or
// writes in the folder.
void ensureFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
}

// A name handed in from outside (the page's preferred names) becomes one path component: a "/"
// or NUL would otherwise place the file outside the media folder.
std::string sanitizedBase(std::string_view base) {
  std::string result(base);
  for (char& c : result) {
    // Each character is replaced by exactly one other, so the length stays the same: "a/b:c"
    // becomes "a-b-c". Dots are kept, and an empty base stays empty.
    if (c == '/' || c == ':' || c == '\0') c = '-';
  }
  return result;
}

// The dot is written even for an empty extension, so "photo" and "" give "photo.".
std::string fileName(std::string_view base, std::string_view extension) {
  std::string name(base);
  name += '.';
  name += extension;
  return name;
}

// Candidate file names, tried in turn until one is free.
using NameCandidates = std::function<std::string(int attempt)>;

// Attempt 0 gives `first`, later attempts a fresh generated name with the same extension. The
// lambda owns both strings but holds `random` by reference, so the result must not outlive the
// caller's random source.
NameCandidates generatedAfter(std::string first, std::string extension,
                              const RandomSource& random) {
  return [first = std::move(first), extension = std::move(extension), &random](int attempt) {
    return attempt == 0 ? first : fileName(generateMediaName(random), extension);
  };
}

// How many taken names a store tries before giving up; with 4305^3 generated names this is
// reached only when something other than a collision keeps failing.
constexpr int maxNameAttempts = 1000;

// Puts the file at `temporary` (in `folder`) under the first free candidate, atomically and
// without replacing anything. Removes the temporary file when no name could be taken.
MediaResult<std::string> placeUnderFreeName(const fs::path& temporary, const fs::path& folder,
                                            const NameCandidates& candidates) {
  // The candidates count from 0, and the name returned is the one the rename accepted, which may
  // differ from the first choice.
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    std::string name = candidates(attempt);
    // The rename itself finds out whether the name is taken. Testing for existence first would
    // leave a gap in which another writer could take the name.
    auto moved = kf::renameNoReplace(temporary, folder / name);
    if (moved) return name;
    // Only a collision is worth another name. A full disk or a missing permission would fail the
    // same way for each candidate, so the loop ends at once.
    if (moved.error().code != EEXIST) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return kf::unexpected(storageError(moved.error()));
    }
  }
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return kf::unexpected(posixError(EEXIST, "find a free name in", folder));
}

// The temporary file sits in the target folder itself, which keeps the later rename on one
// filesystem. It draws from its own random source, so the names a caller's source generates do not
// depend on how many temporary files were made.
fs::path temporaryPathIn(const fs::path& folder) {
  static const RandomSource random = secureRandom64;
  // Sixteen hexadecimal digits for 64 bits plus the closing NUL make 17. The value 255 is written
  // as "00000000000000ff".
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return folder / (".kestrow-media-" + std::string(suffix) + ".tmp");
}

// Copies a regular file into a hidden temporary file of `folder`.
MediaResult<fs::path> copyToTemporary(const fs::path& source, const fs::path& folder) {
  std::error_code error;
  // status follows symbolic links, so a link to a regular file is accepted and its target is
  // copied.
  const fs::file_status status = fs::status(source, error);
  if (error) return kf::unexpected(posixError(error.value(), "read", source));
  // Refuses folders, FIFOs and devices before anything is opened; reading a FIFO could block
  // without end.
  if (!fs::is_regular_file(status)) return kf::unexpected(posixError(EINVAL, "read", source));
  const fs::path temporary = temporaryPathIn(folder);
  fs::copy_file(source, temporary, fs::copy_options::none, error);
  if (error) {
    // A copy that broke off half way may have left a partial file. The cleanup uses its own error
    // code so that the reported one stays that of the copy.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return kf::unexpected(posixError(error.value(), "copy", source));
  }
  return temporary;
}

// Copies once and then only renames, so a collision costs another rename and not another copy. The
// media file appears under its final name complete or not at all.
MediaResult<std::string> copyUnderFreeName(const fs::path& source, const fs::path& folder,
                                           const NameCandidates& candidates) {
  auto temporary = copyToTemporary(source, folder);
  if (!temporary) return kf::unexpected(temporary.error());
  return placeUnderFreeName(*temporary, folder, candidates);
}

// The counterpart of copyUnderFreeName for bytes in memory. Here each attempt passes the full
// bytes to the atomic write again, and ExistingFile::keep makes a taken name come back as EEXIST.
MediaResult<std::string> writeUnderFreeName(std::string_view bytes, const fs::path& folder,
                                            const NameCandidates& candidates) {
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    std::string name = candidates(attempt);
    auto written = kf::writeFileAtomically(folder / name, bytes, kf::ExistingFile::keep);
    if (written) return name;
    if (written.error().code != EEXIST) return kf::unexpected(storageError(written.error()));
  }
  return kf::unexpected(posixError(EEXIST, "find a free name in", folder));
}

struct PixbufDeleter {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// The most pixels a pasted image may have. Its header states its size, and the loader allocates
// that much before it reads a pixel: a few bytes of GIF may claim 47,545 × 47,545 (9 GB).
// 100 megapixels is well above any screen or camera image.
constexpr int64_t maxDecodedImagePixels = 100'000'000;

// Called by the loader as soon as it knows the size. The cast comes before the multiplication
// because 47,545 × 47,545 is 2,260,527,025, more than a 32-bit int holds. An image of exactly
// 10,000 × 10,000 still passes.
void refuseOversizedImage(GdkPixbufLoader* loader, int width, int height, gpointer) {
  // A size of zero makes the loader stop before it allocates; the image then does not decode.
  if (static_cast<int64_t>(width) * height > maxDecodedImagePixels) {
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

// Gives null for empty, broken, truncated or oversized input, without saying which. The caller
// owns the returned pixbuf.
PixbufPtr decodeImage(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // Must be connected before the first write, since the size may become known during it.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(refuseOversizedImage), nullptr);
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                              nullptr) != FALSE;
  // The loader has to be closed before its last reference is dropped, also after a failed write.
  // Closing also reports data that ended too early, which is why both results are checked.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  PixbufPtr pixbuf;
  if (written && closed) {
    if (GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader)) {
      // The loader owns the pixbuf it returns. The extra reference keeps the image alive after the
      // loader is released below.
      pixbuf.reset(GDK_PIXBUF(g_object_ref(image)));
    }
  }
  g_object_unref(loader);
  return pixbuf;
}

std::optional<std::string> encodePNG(GdkPixbuf* pixbuf) {
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
    return std::nullopt;
  }
  // PNG data contains NUL bytes, so the string is built from the length. The buffer belongs to
  // GLib and goes back through g_free.
  std::string png(buffer, size);
  g_free(buffer);
  return png;
}

// "~" and "~/..." in the user's home, "~name/..." in that user's; none for an unknown user, so
// a reference never turns into a path relative to the working folder.
std::optional<std::string> expandedTilde(const std::string& path) {
  // The path must begin with "~". For "~ann/pics" the slash is at 4, the user is "ann" and the
  // rest "/pics"; for "~/pics" the user is empty and the rest "/pics"; for "~" alone both are
  // empty.
  const std::size_t slash = path.find('/');
  const std::string user =
      path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
  if (user.empty()) return g_get_home_dir() + rest;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // getpwnam_r returns 0 for an unknown user as well and only leaves `found` null, so both are
  // tested. The strings of the entry lie in `buffer`, which must live until the result is built.
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return std::nullopt;
  }
  return found->pw_dir + rest;
}

std::optional<std::string> pathOfFileURL(std::string_view url) {
  gchar* path = g_filename_from_uri(std::string(url).c_str(), nullptr, nullptr);
  if (!path) return std::nullopt;
  std::string result(path);
  g_free(path);
  return result;
}

// Works for a path that does not exist yet: links are resolved in the part that exists and the
// remainder is normalized as text. If resolving fails, the whole path is only normalized as text.
fs::path resolvedSymlinks(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return path.lexically_normal();
  return resolved;
}

bool extensionIn(std::string_view reference, const ExtensionSet& set) {
  return set.contains(lowercasedExtension(fs::path(std::string(reference))));
}

}  // namespace

OriginalMediaNames originalMediaNamesSetting() {
  return shortcuts::appUserDefaults().boolForKey(useOriginalMediaNamesKey)
             ? OriginalMediaNames::on
             : OriginalMediaNames::off;
}

const ExtensionSet& imageMediaExtensions() {
  static const ExtensionSet set{"png",  "jpg",  "jpeg", "gif", "webp",
                                "heic", "tiff", "bmp",  "svg", "avif"};
  return set;
}

const ExtensionSet& videoMediaExtensions() {
  static const ExtensionSet set{"mp4", "mov", "m4v", "webm", "avi"};
  return set;
}

const ExtensionSet& audioMediaExtensions() {
  static const ExtensionSet set{"mp3", "m4a", "wav", "aac", "flac", "ogg"};
  return set;
}

const ExtensionSet& visualMediaExtensions() {
  // Built once, on first use. Both iterators come from the same static set because
  // videoMediaExtensions returns a reference.
  static const ExtensionSet set = [] {
    ExtensionSet both = imageMediaExtensions();
    both.insert(videoMediaExtensions().begin(), videoMediaExtensions().end());
    return both;
  }();
  return set;
}

const std::vector<std::string>& visualMediaContentTypes() {
  static const std::vector<std::string> types = [] {
    std::vector<std::string> known;
    for (const std::string& extension : visualMediaExtensions()) {
      gboolean uncertain = FALSE;
      // Guesses from a made-up name such as "file.png" with no data, so the answer depends on the
      // type registry alone and no file is read.
      gchar* type = g_content_type_guess(("file." + extension).c_str(), nullptr, 0, &uncertain);
      // An unknown extension is left out rather than offered under a generic type. Types are not
      // made unique: extensions that share a MIME type each add it.
      if (type && !uncertain && !g_content_type_is_unknown(type)) {
        gchar* mime = g_content_type_get_mime_type(type);
        if (mime) known.emplace_back(mime);
        g_free(mime);
      }
      g_free(type);
    }
    return known;
  }();
  return types;
}

std::string lowercasedPosix(std::string_view text) {
  return kf::toUtf8(kf::lowerPosix(kf::toUtf16(text)));
}

// Only the last extension counts: "a.tar.GZ" gives "gz". A name such as ".png" is a hidden file
// without an extension and gives "".
std::string lowercasedExtension(const fs::path& path) {
  std::string extension = path.filename().extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return lowercasedPosix(extension);
}

std::optional<fs::path> externalMediaRoot() {
  std::lock_guard lock(externalRootMutex);
  return externalRoot;
}

void setExternalMediaRoot(std::optional<fs::path> root) {
  std::lock_guard lock(externalRootMutex);
  externalRoot = std::move(root);
}

std::optional<fs::path> activeVaultFolder() {
  std::lock_guard lock(externalRootMutex);
  return activeVault;
}

void setActiveVaultFolder(std::optional<fs::path> vault) {
  std::lock_guard lock(externalRootMutex);
  activeVault = std::move(vault);
}

// Only builds the path; unlike mediaDirectoryURL it does not create the folder.
std::optional<fs::path> activeVaultMediaFolderURL() {
  auto vault = activeVaultFolder();
  if (!vault) return std::nullopt;
  return *vault / mediaFolderName;
}

fs::path appSupportRootDirectory() { return kf::applicationSupportFolder(); }

fs::path appMediaDirectory() {
  fs::path folder = appSupportRootDirectory() / mediaFolderName;
  ensureFolder(folder);
  return folder;
}

// Decides where new files go: the caller's vault wins over the external root, and the application
// folder is the last resort. Staging follows the same choice because it is built on this result.
fs::path mediaDirectoryURL(const std::optional<fs::path>& vault) {
  if (vault) {
    fs::path folder = *vault / mediaFolderName;
    ensureFolder(folder);
    return folder;
  }
  if (auto root = externalMediaRoot()) {
    fs::path folder = *root / mediaFolderName;
    ensureFolder(folder);
    return folder;
  }
  return appMediaDirectory();
}

fs::path mediaStagingDirectoryURL(const std::optional<fs::path>& vault) {
  fs::path folder = mediaDirectoryURL(vault) / stagingFolderName;
  ensureFolder(folder);
  return folder;
}

// Chooses only the sequence of names; copyUnderFreeName does the copying for each of the three
// cases. With a preferred name, `naming` has no effect.
MediaResult<std::string> importMediaFile(const fs::path& source,
                                         const std::optional<fs::path>& vault,
                                         const std::optional<std::string>& preferredName,
                                         OriginalMediaNames naming, const RandomSource& random) {
  const std::string extension = lowercasedExtension(source);
  const fs::path folder = mediaDirectoryURL(vault);
  if (preferredName && !preferredName->empty()) {
    return copyUnderFreeName(
        source, folder,
        generatedAfter(fileName(sanitizedBase(*preferredName), extension), extension, random));
  }
  if (naming == OriginalMediaNames::on) {
    const std::string base = sanitizedBase(source.filename().stem().string());
    if (!base.empty()) {
      return copyUnderFreeName(source, folder, [&](int attempt) {
        // With "Photo.JPG" as the source, attempt 0 gives "Photo.jpg", attempt 1 "Photo-2.jpg" and
        // attempt 2 "Photo-3.jpg". The base is never empty here, so no name begins with the dot.
        if (attempt == 0) return fileName(base, extension);
        return fileName(base + "-" + std::to_string(attempt + 1), extension);
      });
    }
  }
  return copyUnderFreeName(
      source, folder,
      generatedAfter(fileName(generateMediaName(random), extension), extension, random));
}

bool isDecodableImage(std::string_view bytes) { return decodeImage(bytes) != nullptr; }

MediaResult<std::string> saveImageDataAsPNG(std::string_view bytes,
                                            const std::optional<fs::path>& vault,
                                            const std::optional<std::string>& preferredName,
                                            const RandomSource& random) {
  // Decoding and encoding come before mediaDirectoryURL is called, so bytes that are no image do
  // not even create the media folder.
  const PixbufPtr image = decodeImage(bytes);
  if (!image) return kf::unexpected(conversionError());
  const std::optional<std::string> png = encodePNG(image.get());
  if (!png) return kf::unexpected(conversionError());
  const std::string base = preferredName && !preferredName->empty() ? sanitizedBase(*preferredName)
                                                                    : generateMediaName(random);
  return writeUnderFreeName(*png, mediaDirectoryURL(vault),
                            generatedAfter(fileName(base, "png"), "png", random));
}

MediaResult<StagedMedia> stageMediaFile(const fs::path& source,
                                        const std::optional<fs::path>& vault,
                                        const std::optional<std::string>& preferredName,
                                        const RandomSource& random) {
  const std::string extension = lowercasedExtension(source);
  const fs::path folder = mediaStagingDirectoryURL(vault);
  const std::string base = preferredName && !preferredName->empty() ? sanitizedBase(*preferredName)
                                                                    : generateMediaName(random);
  auto name = copyUnderFreeName(source, folder,
                                generatedAfter(fileName(base, extension), extension, random));
  if (!name) return kf::unexpected(name.error());
  // Both fields are built from the name that was actually taken, not from the wanted base, which
  // may have collided.
  return StagedMedia{.url = folder / *name, .fileName = *name};
}

MediaResult<StagedMedia> stageMediaData(std::string_view bytes, std::string_view extension,
                                        const std::optional<fs::path>& vault,
                                        const std::optional<std::string>& preferredName,
                                        const RandomSource& random) {
  const fs::path folder = mediaStagingDirectoryURL(vault);
  const std::string base = preferredName && !preferredName->empty() ? sanitizedBase(*preferredName)
                                                                    : generateMediaName(random);
  const std::string ext(extension);
  // The extension is written as passed, not lowercased as it is for files staged from a path.
  auto name = writeUnderFreeName(bytes, folder, generatedAfter(fileName(base, ext), ext, random));
  if (!name) return kf::unexpected(name.error());
  return StagedMedia{.url = folder / *name, .fileName = *name};
}

MediaResult<StagedMedia> stageIncomingMediaFile(const fs::path& source,
                                                const std::optional<fs::path>& vault,
                                                const RandomSource& random) {
  const std::string extension = lowercasedExtension(source);
  const fs::path folder = mediaStagingDirectoryURL(vault);
  // Ignores the attempt number, since each call draws a new name. This lets the copy branch below
  // use the same candidates from its own attempt 0.
  const NameCandidates candidates = [&](int) {
    return fileName(generateMediaName(random), extension);
  };
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    const std::string name = candidates(attempt);
    // Tries a plain rename first, which moves the file without copying its content.
    auto moved = kf::renameNoReplace(source, folder / name);
    if (moved) return StagedMedia{.url = folder / name, .fileName = name};
    if (moved.error().code == EEXIST) continue;
    if (moved.error().code != EXDEV) return kf::unexpected(storageError(moved.error()));
    // Another filesystem: copy, then remove the handed-over file.
    auto copied = copyUnderFreeName(source, folder, candidates);
    if (!copied) return kf::unexpected(copied.error());
    // The staged copy is complete by now, so failing to remove the source does not make the call
    // fail. If the copy itself failed, the source is still in its place.
    std::error_code ignored;
    fs::remove(source, ignored);
    return StagedMedia{.url = folder / *copied, .fileName = *copied};
  }
  return kf::unexpected(posixError(EEXIST, "find a free name in", folder));
}

MediaResult<std::string> commitStagedMedia(const fs::path& stagedURL, std::string_view stagedName,
                                           const std::optional<fs::path>& vault,
                                           const RandomSource& random) {
  // Reduces the staged name to its last component: "x/photo.PNG" becomes "photo.PNG", so the name
  // cannot lead into another folder.
  const std::string name = fs::path(std::string(stagedName)).filename().string();
  std::string extension = fs::path(name).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // The staging folder lies inside the media folder, so with the same vault as at staging time
  // this is a rename within one folder tree. The returned name may differ from the staged one, and
  // it is the one to refer to from then on.
  return placeUnderFreeName(stagedURL, mediaDirectoryURL(vault), [&](int attempt) {
    if (attempt == 0) return name;
    std::string generated = generateMediaName(random);
    return extension.empty() ? generated : fileName(generated, extension);
  });
}

// Deletes the entries but keeps the folder, which mediaStagingDirectoryURL creates if it was
// missing. An entry that cannot be removed does not stop the others. Files staged but not yet
// committed are lost.
void clearMediaStagingDirectory(const std::optional<fs::path>& vault) {
  const fs::path folder = mediaStagingDirectoryURL(vault);
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

// The order decides which file wins when a name exists in several folders. Nothing is created
// here. The application folder is always added, so the list is never empty, as resolveMediaPathIn
// requires.
std::vector<fs::path> mediaSearchDirectories(const std::optional<fs::path>& vault) {
  kf::assertMain();
  std::vector<fs::path> folders;
  if (auto root = externalMediaRoot()) folders.push_back(*root / mediaFolderName);
  if (vault) folders.push_back(*vault / mediaFolderName);
  folders.push_back(appSupportRootDirectory() / mediaFolderName);
  return folders;
}

std::string trimmedMediaReference(std::string_view reference) {
  return kf::toUtf8(kf::trimmedWhitespaceAndNewlines(kf::toUtf16(reference)));
}

// For example, "kestrow-media/../a//b.png" gives "a/b.png" and "kestrow-media//etc/hosts" gives
// "etc/hosts". A name made only of dropped components gives "".
std::string bareMediaPathInFolder(std::string_view name) {
  // Joining a folder with an absolute path would drop the folder, and ".." would climb out of
  // it: the name's components are kept below the folder, whatever the name says.
  std::string relative;
  for (const fs::path& component : fs::path(withoutManagedPrefix(std::string(name)))) {
    const std::string part = component.string();
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  return relative;
}

namespace {

// The path a file URL, an absolute, "~" or scheme reference (trimmed) writes out; none for a bare
// name, which the search directories resolve.
std::optional<std::string> writtenOutPath(const std::string& trimmed) {
  // Tested before the general scheme test, which would match it too. A file URL that cannot be
  // converted comes back as written, so the caller still gets a text.
  if (startsWith(trimmed, "file://")) {
    return localPathFromMediaReference(trimmed).value_or(trimmed);
  }
  if (startsWith(trimmed, "/") || startsWith(trimmed, "~") ||
      trimmed.find("://") != std::string::npos) {
    return trimmed;
  }
  return std::nullopt;
}

}  // namespace

std::string resolveMediaPath(std::string_view reference, const std::optional<fs::path>& vault) {
  const std::string trimmed = trimmedMediaReference(reference);
  // Comes before the folders are collected, so only a bare name needs the search directories.
  if (std::optional<std::string> path = writtenOutPath(trimmed)) return std::move(*path);
  return resolveMediaPathIn(trimmed, mediaSearchDirectories(vault));
}

std::string resolveMediaPathIn(std::string_view reference, const std::vector<fs::path>& folders) {
  assert(!folders.empty());
  const std::string trimmed = trimmedMediaReference(reference);
  if (std::optional<std::string> path = writtenOutPath(trimmed)) return std::move(*path);
  const std::string name = bareMediaPathInFolder(trimmed);
  std::error_code error;
  for (const fs::path& folder : folders) {
    // The error code only keeps exists from throwing: a folder that cannot be read counts as one
    // without the file, and the search goes on.
    if (fs::exists(folder / name, error)) return (folder / name).string();
  }
  // A second pass over the parents, so with "/v/kestrow-media" as a folder the name "pics/a.png"
  // also finds "/v/pics/a.png". It runs after the first pass has ended, so a file in a media
  // folder wins over one beside it.
  for (const fs::path& folder : folders) {
    const fs::path root = folder.parent_path();
    if (fs::exists(root / name, error)) return (root / name).string();
  }
  // Nothing was found, so the result names a file that did not exist at the time of the search.
  // Callers cannot take a returned path as proof of a file.
  return (folders.front() / name).string();
}

std::string resolvedMediaURLString(std::string_view reference,
                                   const std::optional<fs::path>& vault) {
  const std::string trimmed = trimmedMediaReference(reference);
  if (startsWith(trimmed, "http://") || startsWith(trimmed, "https://")) return trimmed;
  const std::string path = resolveMediaPath(trimmed, vault);
  // Escapes characters that a URL cannot hold, such as a space to "%20". It returns null for a
  // path that is not absolute; the prefix is then put before the text without escaping.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return "file://" + path;
  std::string result(uri);
  g_free(uri);
  return result;
}

std::optional<std::string> localPathFromMediaReference(std::string_view reference) {
  const std::string trimmed = trimmedMediaReference(reference);
  if (trimmed.empty()) return std::nullopt;
  // Must precede the "://" test, which rejects the other schemes and would reject file URLs as
  // well.
  if (startsWith(trimmed, "file://")) return pathOfFileURL(trimmed);
  if (trimmed.find("://") != std::string::npos) return std::nullopt;
  if (startsWith(trimmed, "/")) return unescapeBackslashes(trimmed);
  // Escapes are removed before the tilde is expanded, so the home folder's own path is never
  // unescaped. The text still begins with "~" afterwards, as expandedTilde needs.
  if (startsWith(trimmed, "~")) return expandedTilde(unescapeBackslashes(trimmed));
  return std::nullopt;
}

std::string unescapeBackslashes(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Steps over the escaped character as well, so an escaped backslash yields one backslash and
    // does not escape what follows it. The bound check lets a final backslash fall through to the
    // plain copy.
    if (text[i] == '\\' && i + 1 < text.size()) {
      result += text[++i];
    } else {
      result += text[i];
    }
  }
  return result;
}

std::optional<std::string> relativePathUnderMediaRoots(std::string_view path,
                                                       const std::vector<fs::path>& roots) {
  const std::string resolved = resolvedSymlinks(fs::path(std::string(path))).string();
  for (const fs::path& root : roots) {
    std::string prefix = resolvedSymlinks(root).string();
    // The closing slash makes the match end at a whole component: root "/v/media" contains
    // "/v/media/a.png" but not "/v/media2/a.png". A root of "/" already ends in one and gets no
    // second.
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    if (startsWith(resolved, prefix)) {
      std::string rest = resolved.substr(prefix.size());
      if (rest.empty()) return std::nullopt;
      return rest;
    }
  }
  return std::nullopt;
}

// Tests the text alone and touches no file. The ".." test looks at the whole text and not at
// components, so "a..b.png" is refused too.
bool isSafeBareMediaName(std::string_view reference) {
  const std::string trimmed = trimmedMediaReference(reference);
  // The folder prefix names a media folder; what follows it is held to the same rules.
  const std::string name = withoutManagedPrefix(trimmed);
  return !trimmed.empty() && trimmed.find("://") == std::string::npos &&
         !startsWith(trimmed, "/") && !startsWith(trimmed, "~") && !startsWith(name, "/") &&
         !startsWith(name, "~") && trimmed.find("..") == std::string::npos;
}

// Compares paths as text, without resolving links. A name found only beside a media folder gives
// false, while a name found nowhere gives true, because it resolves to a place in the first search
// directory.
bool isInMediaSearchDirectories(std::string_view reference, const std::optional<fs::path>& vault) {
  if (!isSafeBareMediaName(reference)) return false;
  const std::string resolved = resolveMediaPath(reference, vault);
  for (const fs::path& folder : mediaSearchDirectories(vault)) {
    const std::string directory = folder.string();
    if (resolved == directory || startsWith(resolved, directory + "/")) return true;
  }
  return false;
}

bool isImageMediaReference(std::string_view reference) {
  return extensionIn(reference, imageMediaExtensions());
}

bool isVideoMediaReference(std::string_view reference) {
  return extensionIn(reference, videoMediaExtensions());
}

bool isAudioMediaReference(std::string_view reference) {
  return extensionIn(reference, audioMediaExtensions());
}

// Collects names only and does not check that the files exist.
std::vector<std::string> referencedMediaFileNames(const document::ItemNode& item) {
  std::vector<std::string> names;
  if (item.type() == markup::ItemType::media) {
    std::string name =
        withoutManagedPrefix(trimmedMediaReference(kf::toUtf8(item.content().rawText)));
    if (isSafeBareMediaName(name)) names.push_back(std::move(name));
  }
  for (const formatting::InlineSegment& segment : item.content().segmentView()) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    if (!embed || embed->type != formatting::InlineEmbedType::media) continue;
    // Trimmed again after the prefix is gone, since white space may follow it: "kestrow-media/
    // a.png" gives "a.png".
    std::string name = trimmedMediaReference(
        withoutManagedPrefix(trimmedMediaReference(kf::toUtf8(embed->content.rawText))));
    if (isSafeBareMediaName(name)) names.push_back(std::move(name));
  }
  return names;
}

std::optional<double> mediaImageAspectRatio(const fs::path& file) {
  // Our own header reader: size and orientation without decoding anything, from a regular file
  // only (a FIFO named like a picture never blocks the caller).
  const auto properties = readImageFileProperties(file);
  if (!properties) return std::nullopt;
  double width = static_cast<double>(properties->header.width);
  double height = static_cast<double>(properties->header.height);
  if (properties->header.format == ImageFormat::svg) {
    // A drawing has no pixel size of its own; its loader reads the one it declares.
    int declaredWidth = 0;
    int declaredHeight = 0;
    // Null means that no loader recognized the file. The returned format belongs to the library
    // and is not freed.
    if (gdk_pixbuf_get_file_info(file.c_str(), &declaredWidth, &declaredHeight) == nullptr) {
      return std::nullopt;
    }
    width = declaredWidth;
    height = declaredHeight;
  }
  // Keeps the division below from meeting a zero and turns a size that is not positive into no
  // answer.
  if (width <= 0 || height <= 0) return std::nullopt;
  // The swap follows the size check and applies to the stored size: 4000 × 3000 with a quarter
  // turn is shown as 3000 × 4000, which gives 0.75.
  if (isQuarterTurnOrientation(properties->orientation)) std::swap(width, height);
  return width / height;
}

}  // namespace kestrow::media
