#include <sys/stat.h>

#include <utility>

#include "app/capture/QuickCaptureService.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/NotePath.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/CoordinatedFileIO.h"

namespace kestrow::capture {

namespace {

// The written file's own date: what the note list and the parsed-note cache must agree on for
// the cached parse to count as fresh.
kf::Date writtenFileDate(const std::filesystem::path& file, kf::Date fallback) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return fallback;
  return kf::Date::fromTimespec(info.st_mtim);
}

}  // namespace

CaptureOutcome QuickCaptureService::captureDirectly(const kf::Text& markup,
                                                    const std::optional<kf::Text>& target) {
  const std::optional<kf::Text> path = target ? target : targetVaultPath.get();
  if (!path) {
    logger_.error("captureDirectly: no targetVaultPath set");
    return CaptureOutcome::noDestination;
  }
  const kf::Text key = kf::nfc(*path);
  const vault::NoteRef* listed = nullptr;
  if (vaultStore_ != nullptr) {
    const auto found = vaultStore_->byPath().find(key);
    if (found != vaultStore_->byPath().end()) listed = &found->second;
  }
  if (listed == nullptr || !vaultManager_) {
    // Nothing is made for a note the note list does not know.
    logger_.error("captureDirectly: target '{}' no longer exists", kf::toUtf8(*path));
    return CaptureOutcome::targetMissing;
  }

  // A vault folder that went away is not made again around the captured note; read there, the
  // note's file would count as empty.
  if (!vaultManager_->isVaultFolderPresent()) {
    logger_.error("captureDirectly failed: {}", "the vault folder is away");
    return CaptureOutcome::writeFailed;
  }
  const vault::SplitPath split = vault::splitRelativePath(key);
  const std::filesystem::path file = vaultManager_->fileURL(split.name, split.folder);
  kf::Text current;
  if (auto read = kf::CoordinatedFileIO::readString(file)) {
    current = std::move(*read);
  } else if (!read.error().isNotFound()) {
    // A file that cannot be read, or is not UTF-8, is left exactly as it is.
    logger_.error("captureDirectly failed: {}", read.error().message);
    return CaptureOutcome::unreadableFile;
  }

  kf::Text text = current;
  if (!text.empty() && text.back() != u'\n') text += u'\n';
  text += markup;

  if (auto written = kf::CoordinatedFileIO::write(kf::toUtf8(text), file); !written) {
    logger_.error("captureDirectly failed: {}", written.error().message);
    return CaptureOutcome::writeFailed;
  }
  vaultManager_->echoTracker()->recordWrite(file, kf::TextView(text));

  const kf::Date captureTime = clock_.now();
  const kf::Date fileDate = writtenFileDate(file, captureTime);

  // The listed ref may be replaced below: keep what is needed of it.
  const vault::NoteRef previous = *listed;
  vault::NoteMetadataStore::Entry metadata =
      vaultStore_->metadataStore().upsert(key, previous.createdAt);
  vault::NoteRef ref{
      .vaultPath = key,
      .title = split.name,
      .relativePath = split.folder,
      .createdAt = previous.createdAt,
      .updatedAt = fileDate,
      .firstSeenAt = metadata.firstSeenAt,
      .contentHash4kb = metadata.contentHash4kb,
  };
  vaultStore_->upsert(ref);

  if (parsedNoteCache_ && noteParser_) {
    const markup::ParseFlags flags = parseSettings_ ? parseSettings_->flags() : markup::ParseFlags{};
    sync::ParsedNote parsed = noteParser_(key, text, fileDate, prefixMapping_, flags);
    const std::vector<markup::ProcessedItem> items = parsed.processedItems;
    parsedNoteCache_->store(std::move(parsed), key);
    if (noteIndexer_) noteIndexer_(key, items);
  }

  dropSuccessCount.set(dropSuccessCount.get() + 1);
  logger_.info("captureDirectly: appended to '{}'", kf::toUtf8(key));
  return CaptureOutcome::appendedToFile;
}

}  // namespace kestrow::capture
