#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/mediabrowser/MediaFileItem.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Task.h"

namespace kestrow::vault {
class ParsedNoteCache;
class VaultManager;
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::media {
struct MediaReferenceVault;
}  // namespace kestrow::media

// Fills the media browser's model: the notes' media references, the media folders' files, and
// the two merged. Main thread except where said.
namespace kestrow::mediabrowser {

// Media names (NFC, without "kestrow-media/") to the notes that use them.
using MediaReferenceIndex = std::map<std::string, std::vector<MediaReferencingNote>>;

// The folders the library is made of, earlier ones winning for equal relative paths: the
// external media root's "kestrow-media" (when set), the vault's, the application's.
[[nodiscard]] std::vector<std::filesystem::path> mediaScanFolders(
    const std::filesystem::path& vaultURL);

// Every image and video file below the folders, in folder order and walk order within one;
// a relative path met again in a later folder is left out. Hidden names and everything below
// them, names that are not UTF-8 and anything that is not a regular file (links included) are
// skipped; unreadable folders contribute nothing. Any thread; reads no model state.
[[nodiscard]] std::vector<MediaFileItem> scanMediaFiles(
    const std::vector<std::filesystem::path>& folders);

// Reloads the library into `model`: the notes on the main thread (cached parses reused, the
// rest read and parsed, giving the loop a turn every 64 notes), the folders on the shared
// executor, then one update of the model. A load overtaken by a later load or a deletion drops
// its result. Never fails: unreadable notes and folders contribute nothing.
kf::Task<void> loadMedia(std::shared_ptr<MediaBrowserViewModel> model, vault::VaultStore& vaultStore,
                         std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
                         std::shared_ptr<vault::VaultManager> vaultManager,
                         markup::PrefixMapping prefixMapping);

// The references of every note of the vaults (media items, media embeds, and "image" or
// "cover" metadata values), for the deletions to check against. `complete` is false when some
// note could not be read: its references are unknown.
struct MediaReferencePass {
  MediaReferenceIndex references;
  bool complete = true;
};
[[nodiscard]] MediaReferencePass readMediaReferences(
    const std::vector<media::MediaReferenceVault>& vaults);

}  // namespace kestrow::mediabrowser
