/*
 * Moves candidate media files to the trash once no note of the given vaults names them. Names from
 * candidates and from notes are brought to NFC without the managed prefix, so plain set lookups
 * can compare them. deleteOrphanedMedia first gathers the names in use, from cached parses or by
 * parsing notes whose text could name a candidate, and stops there if a note cannot be read. It
 * then resolves each unused name to a real file, checks where that file lies, and drops its cached
 * pictures after trying the move.
 */
#include "app/media/OrphanedMediaCleanup.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include <unicode/uchar.h>

#include "app/media/MediaFiles.h"
#include "app/media/MediaImageCache.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NotePath.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"

namespace kestrow::media {

namespace fs = std::filesystem;

namespace {

const kf::Logger& cleanupLog() {
  static const kf::Logger log("MediaStorage");
  return log;
}

// The slot is empty until a callback is set, so it is tested before each call. It has no lock:
// both functions that use it assert the main thread.
std::function<void(const fs::path&)>& thumbnailInvalidation() {
  static std::function<void(const fs::path&)> invalidate;
  return invalidate;
}

std::string nfcMediaName(std::string_view name) { return kf::toUtf8(kf::nfc(kf::toUtf16(name))); }

// A metadata value naming a media file, as the media items' references are read.
std::optional<std::string> metadataMediaName(const kf::Text& value) {
  std::string name = trimmedMediaReference(kf::toUtf8(value));
  if (name.starts_with(managedMediaPrefix)) name.erase(0, managedMediaPrefix.size());
  if (!isSafeBareMediaName(name)) return std::nullopt;
  return name;
}

// The letters and digits of the NFC text, in order: what a reference keeps of its line whatever
// reading the line does to its spaces, line-end characters, escapes and punctuation.
std::u32string lettersAndDigits(kf::TextView text) {
  std::u32string kept;
  for (const char32_t scalar : kf::scalars(kf::nfc(kf::Text(text)))) {
    if (u_isalnum(static_cast<UChar32>(scalar))) kept.push_back(scalar);
  }
  return kept;
}

// A candidate as the references are compared: trimmed, without one "kestrow-media/", NFC.
std::string candidateName(std::string_view candidate) {
  std::string name = trimmedMediaReference(candidate);
  if (name.starts_with(managedMediaPrefix)) name.erase(0, managedMediaPrefix.size());
  return nfcMediaName(name);
}

bool isImageKey(const kf::Text& key) {
  return markup::ReservedMetadataKey::canonicalKey(key) ==
         markup::ReservedMetadataKey::canonicalKey(u"image");
}

void addMetadataNames(const document::ItemNode& item, std::set<std::string>& names) {
  const markup::MetadataValues values = markup::MetadataValues::parse(
      {markup::MetadataEntry{.scope = item.ownLanguageHint(), .text = item.contentRawText()}});
  // Pairs with and without a scope are both read, so a picture named for just one language still
  // counts as used.
  auto addPairs = [&](const std::vector<markup::MetadataPair>& pairs) {
    for (const auto& pair : pairs) {
      if (!isImageKey(pair.key)) continue;
      if (auto name = metadataMediaName(pair.value)) names.insert(nfcMediaName(*name));
    }
  };
  addPairs(values.pairs);
  for (const auto& [scope, pairs] : values.scopedPairs) addPairs(pairs);
}

// Whether `path` lies strictly inside `folder` (both real paths).
bool liesInsideFolder(const fs::path& path, const fs::path& folder) {
  // Whole path components are compared, not characters: "/v/media2/a.png" is not inside
  // "/v/media". The folder itself is not inside either, because nothing of the path is left after
  // the match.
  auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folderEnd == folder.end() && pathAt != path.end();
}

std::optional<fs::path> existingRealPath(const fs::path& path) {
  std::error_code error;
  // Resolves symbolic links and fails for a path that does not exist, so a missing file or folder
  // comes back as no value instead of an exception.
  fs::path real = fs::canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

// The real path of the candidate's file when it may go: a regular file in the vault's own media
// folder and in none of the folders other vaults share.
std::optional<fs::path> ownMediaFile(const std::string& name, const fs::path& vaultURL) {
  if (!isSafeBareMediaName(name)) return std::nullopt;
  const auto ownFolder = existingRealPath(vaultURL / std::string(mediaFolderName));
  const auto file = existingRealPath(resolveMediaPath(name, vaultURL));
  // The check uses real paths, so a link in the vault's folder that points outside it does not
  // qualify its target for removal.
  if (!ownFolder || !file || !liesInsideFolder(*file, *ownFolder)) return std::nullopt;
  // The vault's own folder may itself be a link into a shared one. The file then passes the check
  // above but is still kept, since another vault may use it.
  std::vector<fs::path> shared{appSupportRootDirectory() / std::string(mediaFolderName)};
  if (auto root = externalMediaRoot()) shared.push_back(*root / std::string(mediaFolderName));
  for (const auto& folder : shared) {
    if (const auto real = existingRealPath(folder);
        real && (liesInsideFolder(*file, *real) || *real == *file)) {
      return std::nullopt;
    }
  }
  std::error_code error;
  if (!fs::is_regular_file(*file, error)) return std::nullopt;
  return file;
}

}  // namespace

bool textMayReferToMediaNames(kf::TextView text, const std::set<std::string>& names) {
  const std::u32string haystack = lettersAndDigits(text);
  // A name without any letter or digit gives an empty search text, which is found in every note,
  // so the answer is then true and the note gets parsed. An empty set of names gives false.
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return haystack.find(lettersAndDigits(kf::toUtf16(name))) != std::u32string::npos;
  });
}

std::set<std::string> mediaNamesReferencedBy(const document::DocumentNode& document) {
  std::set<std::string> names;
  document.forEachItem([&](document::ItemNode& item) {
    for (const auto& name : referencedMediaFileNames(item)) names.insert(nfcMediaName(name));
    if (item.type() == markup::ItemType::metadata) addMetadataNames(item, names);
  });
  return names;
}

// `only` spares parsing but does not filter the result: cached documents and parsed notes add all
// their names, so the set can hold names outside `only`.
kf::Expected<std::set<std::string>, std::string> collectReferencedMediaNames(
    const std::vector<MediaReferenceVault>& vaults,
    const std::optional<std::set<std::string>>& only) {
  kf::assertMain();
  std::set<std::string> names;
  for (const auto& source : vaults) {
    if (source.vaultStore == nullptr || source.vaultManager == nullptr) continue;
    // One engine for the whole pass; it neither adopts the cache's parses nor resolves links.
    std::optional<sync::SyncEngine> engine;
    for (const auto& note : source.vaultStore->notes().get()) {
      if (source.parsedNoteCache != nullptr) {
        // A cache entry without a document is not enough; such a note is read from its file below.
        if (const auto cached = source.parsedNoteCache->cachedNote(note.vaultPath);
            cached && cached->document) {
          names.merge(mediaNamesReferencedBy(*cached->document));
          continue;
        }
      }
      const vault::SplitPath split = vault::splitRelativePath(note.vaultPath);
      auto text =
          kf::CoordinatedFileIO::readString(source.vaultManager->fileURL(split.name, split.folder));
      // The names gathered so far are dropped with the error, because a partial set would make a
      // file that is still in use look orphaned.
      if (!text) return kf::unexpected(text.error().message);
      if (only && !textMayReferToMediaNames(*text, *only)) continue;
      if (!engine) {
        engine.emplace(
            source.prefixMapping, [] { return nullptr; }, [] { return nullptr; });
      }
      const sync::SyncResult synced =
          engine->syncSynchronous(note.vaultPath, *text, {}, source.flags, std::nullopt);
      if (synced.document) names.merge(mediaNamesReferencedBy(*synced.document));
    }
  }
  return names;
}

std::vector<fs::path> deleteOrphanedMedia(const std::vector<std::string>& candidates,
                                          const OrphanedMediaCleanup& cleanup) {
  kf::assertMain();
  std::set<std::string> names;
  for (const auto& candidate : candidates) names.insert(candidateName(candidate));
  // An empty name would match every note's text and force all uncached notes to be parsed.
  names.erase(std::string());
  if (names.empty()) return {};
  const auto referenced = collectReferencedMediaNames(cleanup.referencingVaults, names);
  if (!referenced) {
    cleanupLog().error("Orphaned media left in place: a note could not be read: {}",
                       kf::pub(referenced.error()));
    return {};
  }
  std::shared_ptr<vault::WriteEchoTracker> echoes;
  for (const auto& source : cleanup.referencingVaults) {
    // The tracker is taken from the open vault that owns the files; it stays null when that vault
    // is not in the list, and the moves are then not recorded.
    if (source.vaultManager != nullptr && source.vaultManager->vaultURL() == cleanup.vaultURL) {
      echoes = source.vaultManager->echoTracker();
    }
  }
  std::vector<fs::path> trashed;
  std::set<std::string> handled;
  for (const auto& candidate : candidates) {
    const std::string name = candidateName(candidate);
    // Different spellings can give one name: "a.png" and "kestrow-media/a.png" both become
    // "a.png", and the second is skipped here. The insertion comes last, so just unreferenced
    // names are marked as handled.
    if (name.empty() || referenced->contains(name) || !handled.insert(name).second) continue;
    const auto file = ownMediaFile(name, cleanup.vaultURL);
    if (!file) continue;
    // Worked out before the move, while the file is still in place.
    const std::string cacheKey = mediaImageCacheKey(name, cleanup.vaultURL);
    if (cleanup.trash(*file)) {
      if (echoes) echoes->recordPathEvent(*file);
      trashed.push_back(*file);
    }
    // The picture may be cached under the key made from its name or under its real path, so both
    // are removed.
    MediaImageCache::shared().remove(cacheKey);
    MediaImageCache::shared().remove(file->string());
    if (const auto& invalidate = thumbnailInvalidation()) invalidate(*file);
  }
  return trashed;
}

// Replaces the earlier callback; an empty function turns the notices off.
void setMediaThumbnailInvalidation(std::function<void(const fs::path&)> invalidate) {
  kf::assertMain();
  thumbnailInvalidation() = std::move(invalidate);
}

}  // namespace kestrow::media
