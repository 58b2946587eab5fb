#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

namespace kestrow::vault {
class ParsedNoteCache;
class VaultManager;
class VaultStore;
}  // namespace kestrow::vault

// The clean-up after a note is deleted: the media files it referred to that no note of any open
// vault refers to any more go to the user's trash. Main thread.
namespace kestrow::media {

// One open vault whose notes count as users of media files. Every pointer is borrowed for the
// call; the cache may be null.
struct MediaReferenceVault {
  vault::VaultStore* vaultStore = nullptr;
  vault::ParsedNoteCache* parsedNoteCache = nullptr;
  const vault::VaultManager* vaultManager = nullptr;
  // How the vault's notes are parsed when the cache does not hold them.
  markup::PrefixMapping prefixMapping = markup::PrefixMapping::defaultMapping();
  markup::ParseFlags flags;
};

// The bare media names (without "kestrow-media/", NFC) one document refers to: every media item
// and media embed, removed and ignored items included, and the "image" / "cover" metadata values.
[[nodiscard]] std::set<std::string> mediaNamesReferencedBy(const document::DocumentNode& document);

// Whether a note of this text can refer to one of `names` (NFC): a reference is a piece of its
// line, so the letters and digits of its name appear in order among the text's (spaces,
// escapes and the like may be read differently; letters and digits are not). False means the
// note surely refers to none of them.
[[nodiscard]] bool textMayReferToMediaNames(kf::TextView text, const std::set<std::string>& names);

// The names every note of `vaults` refers to: a note's cached parse when the cache holds it,
// else its file parsed once here (one sync engine per vault, no item type disabled, so every
// line that could name a file is read as it may be shown). With `only`, a note whose text
// cannot refer to any of those names (`textMayReferToMediaNames`) is not parsed. Fails with a
// description of the first note that cannot be read or is not UTF-8: its references are unknown.
[[nodiscard]] kf::Expected<std::set<std::string>, std::string> collectReferencedMediaNames(
    const std::vector<MediaReferenceVault>& vaults,
    const std::optional<std::set<std::string>>& only = std::nullopt);

struct OrphanedMediaCleanup {
  // The vault whose own "kestrow-media" folder may lose files. Files that resolve anywhere else
  // (the external media folder or the application's, which several vaults share) are never
  // touched.
  std::filesystem::path vaultURL;
  // Every open vault: a file any of their notes uses stays.
  std::vector<MediaReferenceVault> referencingVaults;
  // How a file goes away (the user's trash; tests replace it).
  std::function<kf::Expected<void, kf::FsError>(const std::filesystem::path&)> trash =
      [](const std::filesystem::path& file) { return kf::moveToTrash(file); };
};

// Moves each candidate (a media name as `referencedMediaFileNames` gives it) that no note
// refers to, and that is a regular file whose real path lies in the vault's own media folder,
// to the trash; its cached picture and thumbnails are dropped whether or not the move worked.
// When the references cannot all be read nothing is moved and the reason is logged. Returns
// the files moved.
std::vector<std::filesystem::path> deleteOrphanedMedia(const std::vector<std::string>& candidates,
                                                       const OrphanedMediaCleanup& cleanup);

// Called with the path of every media file the clean-up let go, so that thumbnails of it are
// dropped; the thumbnail cache installs it (none: nothing is called). Main thread.
void setMediaThumbnailInvalidation(std::function<void(const std::filesystem::path&)> invalidate);

}  // namespace kestrow::media
