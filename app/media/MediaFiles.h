#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/media/MediaNames.h"
#include "platform/base/Expected.h"

namespace kestrow::document {
class ItemNode;
}

// The media folders of a vault and everything that puts files into them or finds files in them.
// References and paths are UTF-8 texts; the vault is the optional folder of the vault the
// caller works in. Folders are created on demand whenever one is asked for (a failure is left
// to the next file operation to report), and a new media file never replaces an existing one:
// each write lands under a name that was free at that moment (no-replace rename), drawing
// another name when it was taken in between.
namespace kestrow::media {

inline constexpr std::string_view mediaFolderName = "kestrow-media";
inline constexpr std::string_view stagingFolderName = ".staging";
// The folder prefix a bare reference may carry: "kestrow-media/photo.png".
inline constexpr std::string_view managedMediaPrefix = "kestrow-media/";
// The settings key: name imported files after the source file's own name.
inline constexpr std::string_view useOriginalMediaNamesKey = "useOriginalMediaNames";

struct MediaStorageError {
  // "MediaStorage" for this area's own failures, else the file system's ("posix", "gio").
  std::string domain;
  int code = 0;
  std::string description;

  bool operator==(const MediaStorageError&) const = default;
};

inline constexpr std::string_view mediaStorageErrorDomain = "MediaStorage";
inline constexpr int imageConversionFailedCode = 1;

template <class T>
using MediaResult = kf::Expected<T, MediaStorageError>;

// A file in the staging folder waiting for its capture to be submitted.
struct StagedMedia {
  std::filesystem::path url;
  std::string fileName;

  bool operator==(const StagedMedia&) const = default;
};

// How an imported file without a preferred name is named.
enum class OriginalMediaNames {
  off,  // a generated three-word name; a collision draws another
  on,   // the source's own name; a collision counts up: "Photo-2", "Photo-3"
};

// The setting "useOriginalMediaNames" of the application's settings (absent: off). Main thread.
[[nodiscard]] OriginalMediaNames originalMediaNamesSetting();

// Extension sets, lowercase.
[[nodiscard]] const std::set<std::string, std::less<>>& imageMediaExtensions();
[[nodiscard]] const std::set<std::string, std::less<>>& videoMediaExtensions();
[[nodiscard]] const std::set<std::string, std::less<>>& audioMediaExtensions();
[[nodiscard]] const std::set<std::string, std::less<>>& visualMediaExtensions();

// The content types (MIME types here) of the visual extensions that the system's type registry
// knows, in extension order; an open panel for inserting media offers exactly these.
[[nodiscard]] const std::vector<std::string>& visualMediaContentTypes();

// The text lowercased in the fixed POSIX locale.
[[nodiscard]] std::string lowercasedPosix(std::string_view text);
// The lowercased extension of a path's last component ("" when it has none).
[[nodiscard]] std::string lowercasedExtension(const std::filesystem::path& path);

// The process-wide external media root (absent at start); set and cleared by the vault
// lifecycle. Any thread.
[[nodiscard]] std::optional<std::filesystem::path> externalMediaRoot();
void setExternalMediaRoot(std::optional<std::filesystem::path> root);

// The process-wide folder of the open vault (absent before one is bound); set by the vault
// lifecycle. Any thread.
[[nodiscard]] std::optional<std::filesystem::path> activeVaultFolder();
void setActiveVaultFolder(std::optional<std::filesystem::path> vault);
// The open vault's media folder: "kestrow-media" inside activeVaultFolder; none without it.
[[nodiscard]] std::optional<std::filesystem::path> activeVaultMediaFolderURL();

// The application support folder (not created here).
[[nodiscard]] std::filesystem::path appSupportRootDirectory();
// Application support + "kestrow-media", created.
[[nodiscard]] std::filesystem::path appMediaDirectory();
// The vault's media folder; without a vault the external media folder while a root is set;
// else the application media folder. Created.
[[nodiscard]] std::filesystem::path mediaDirectoryURL(
    const std::optional<std::filesystem::path>& vault);
// ".staging" inside mediaDirectoryURL, created.
[[nodiscard]] std::filesystem::path mediaStagingDirectoryURL(
    const std::optional<std::filesystem::path>& vault);

// Copies `source` into the media folder and returns the stored file name "base.ext" (the
// extension lowercased; the "." is written even when there is none). The base is the preferred
// name when not empty, else the source's own name with "/" and ":" made "-" when `naming` is
// on (a generated name when that leaves nothing), else a generated name. A taken preferred or
// generated name gives way to new generated names; a taken own name counts up from "-2".
// A source that is not a readable regular file fails and stores nothing.
[[nodiscard]] MediaResult<std::string> importMediaFile(
    const std::filesystem::path& source, const std::optional<std::filesystem::path>& vault,
    const std::optional<std::string>& preferredName, OriginalMediaNames naming,
    const RandomSource& random = secureRandom64);

// Decodes `bytes` as an image, re-encodes it as PNG and writes it into the media folder as
// "base.png" (the preferred name, else generated; a taken name gives way to generated names).
// Bytes that are no image fail with domain "MediaStorage", code 1, "Failed to convert image
// data to PNG", and nothing is written. The name always ends in ".png": the file holds PNG.
[[nodiscard]] MediaResult<std::string> saveImageDataAsPNG(
    std::string_view bytes, const std::optional<std::filesystem::path>& vault,
    const std::optional<std::string>& preferredName, const RandomSource& random = secureRandom64);

// Whether `bytes` decode as an image.
[[nodiscard]] bool isDecodableImage(std::string_view bytes);

// Copies `source` into the staging folder under the preferred or a generated base with the
// source's lowercased extension; a taken name gives way to generated names.
[[nodiscard]] MediaResult<StagedMedia> stageMediaFile(
    const std::filesystem::path& source, const std::optional<std::filesystem::path>& vault,
    const std::optional<std::string>& preferredName, const RandomSource& random = secureRandom64);
// Writes `bytes` unchanged into the staging folder as "base.extension" (the preferred or a
// generated base; a taken name gives way to generated names).
[[nodiscard]] MediaResult<StagedMedia> stageMediaData(
    std::string_view bytes, std::string_view extension,
    const std::optional<std::filesystem::path>& vault,
    const std::optional<std::string>& preferredName, const RandomSource& random = secureRandom64);
// Moves `source` (a file handed over in a temporary place) into the staging folder under a
// generated name.
[[nodiscard]] MediaResult<StagedMedia> stageIncomingMediaFile(
    const std::filesystem::path& source, const std::optional<std::filesystem::path>& vault,
    const RandomSource& random = secureRandom64);
// Moves a staged file into the media folder under its staged name (the last component of
// `stagedName`, extension kept as written), or a generated name with that extension when taken.
[[nodiscard]] MediaResult<std::string> commitStagedMedia(
    const std::filesystem::path& stagedURL, std::string_view stagedName,
    const std::optional<std::filesystem::path>& vault, const RandomSource& random = secureRandom64);
// Removes everything in the staging folder, hidden items included; failures are ignored.
void clearMediaStagingDirectory(const std::optional<std::filesystem::path>& vault);

// The folders a bare name is searched in, in order: the external media root, the vault and the
// application support folder (each when known), each + "kestrow-media". Main thread.
[[nodiscard]] std::vector<std::filesystem::path> mediaSearchDirectories(
    const std::optional<std::filesystem::path>& vault);

// A reference as every reader here takes it: white space and line breaks trimmed at both ends
// (a note with CRLF line ends leaves a CR on its media lines).
[[nodiscard]] std::string trimmedMediaReference(std::string_view reference);
// A bare name (with or without the folder prefix) as a path below a folder: "/", "." and ".."
// components are left out, so it never names anything outside the folder it is joined to.
[[nodiscard]] std::string bareMediaPathInFolder(std::string_view name);

// The local path a reference designates. Absolute, "~" and scheme references come back as
// written (no tilde expansion); a file URL gives its path; a bare name (with or without the
// folder prefix, see bareMediaPathInFolder) is looked up in the search directories, then in
// their roots, else placed in the first search directory. Never fails. Main thread.
[[nodiscard]] std::string resolveMediaPath(std::string_view reference,
                                           const std::optional<std::filesystem::path>& vault);
// The same with the search directories given (as mediaSearchDirectories returns them, never
// empty), so it may run on any thread.
[[nodiscard]] std::string resolveMediaPathIn(std::string_view reference,
                                             const std::vector<std::filesystem::path>& folders);
// A web address trimmed as it is, anything else the file URL of resolveMediaPath.
[[nodiscard]] std::string resolvedMediaURLString(std::string_view reference,
                                                 const std::optional<std::filesystem::path>& vault);
// The local path of a file URL, an absolute path or a "~" path (backslash escapes removed,
// the tilde expanded, "~name" to that user's home); none for anything else, an unknown user's
// home included.
[[nodiscard]] std::optional<std::string> localPathFromMediaReference(std::string_view reference);
// Each backslash makes the next character literal; a trailing backslash stays.
[[nodiscard]] std::string unescapeBackslashes(std::string_view text);
// The path relative to the first root that contains it, symbolic links resolved on both sides;
// none outside every root and for a root itself.
[[nodiscard]] std::optional<std::string> relativePathUnderMediaRoots(
    std::string_view path, const std::vector<std::filesystem::path>& roots);
// A non-empty name without "://", "..", and not starting with "/" or "~", before or after the
// folder prefix ("sub/x.png" passes, "kestrow-media//etc/hosts" does not).
[[nodiscard]] bool isSafeBareMediaName(std::string_view reference);
// A safe bare name that resolves into (or onto) a search directory. Main thread.
[[nodiscard]] bool isInMediaSearchDirectories(std::string_view reference,
                                              const std::optional<std::filesystem::path>& vault);

// Extension tests on the reference as a plain path: nothing is trimmed or parsed, so a query
// after the extension defeats them.
[[nodiscard]] bool isImageMediaReference(std::string_view reference);
[[nodiscard]] bool isVideoMediaReference(std::string_view reference);
[[nodiscard]] bool isAudioMediaReference(std::string_view reference);

// The bare media names an item refers to: its own reference when it is a media item, then the
// content of each media embed, each trimmed and without one "kestrow-media/"; unsafe names are
// left out, duplicates kept.
[[nodiscard]] std::vector<std::string> referencedMediaFileNames(const document::ItemNode& item);

// Width / height of the image file's first image (swapped for EXIF orientations 5 to 8); none
// when it cannot be read or a side is 0.
[[nodiscard]] std::optional<double> mediaImageAspectRatio(const std::filesystem::path& file);

}  // namespace kestrow::media
