#include <algorithm>
#include <set>
#include <utility>

#include "app/media/MediaImageCache.h"
#include "app/media/OrphanedMediaCleanup.h"
#include "app/media/ThumbnailCache.h"
#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/mediabrowser/MediaLibraryScan.h"
#include "platform/base/Exec.h"
#include "platform/base/MainThread.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::mediabrowser {

void MediaBrowserViewModel::forgetDeletedFile(const MediaFileItem& item) {
  const std::string path = item.url.string();
  media::evictCachedMediaImage(path);
  kf::postToMain([path] { media::ThumbnailCache::shared().invalidate(path); });
}

void MediaBrowserViewModel::showFreshReferences(bool changed, std::vector<MediaFileItem> items) {
  if (!changed) return;
  ++generation_;
  setAllItems(std::move(items));
  refreshItems();
}

bool MediaBrowserViewModel::deleteItem(const MediaFileItem& requested) {
  kf::assertMain();
  // The caller's item may be one of `allItems`, which is replaced below.
  const MediaFileItem item = requested;
  if (!deletion_.trash || !deletion_.trash(item.url)) return false;
  // A load running now may have listed the file before it went.
  ++generation_;
  std::vector<MediaFileItem> remaining = allItems();
  std::erase_if(remaining, [&](const MediaFileItem& entry) { return entry.id == item.id; });
  setAllItems(std::move(remaining));
  forgetDeletedFile(item);
  refreshItems();
  return true;
}

int64_t MediaBrowserViewModel::deleteOrphanedFiles() {
  kf::assertMain();
  std::vector<MediaFileItem> current = allItems();
  // Files and notes may have changed since the last load, and the folders outside the vault
  // are shared with other vaults: the references of every open vault are read afresh.
  bool changed = false;
  if (deletion_.referencingVaults) {
    const MediaReferencePass fresh = readMediaReferences(deletion_.referencingVaults());
    for (auto& item : current) {
      const auto found = fresh.references.find(kf::toUtf8(kf::nfc(kf::toUtf16(item.id))));
      const bool usedNow = found != fresh.references.end();
      if (item.isOrphaned() && usedNow) {
        item.referencingNotes = found->second;
        changed = true;
      }
    }
    if (!fresh.complete) {
      // A note that cannot be read may use any of them: nothing goes.
      showFreshReferences(changed, std::move(current));
      return 0;
    }
  }
  std::vector<const MediaFileItem*> orphans;
  for (const auto& item : current) {
    if (item.isOrphaned()) orphans.push_back(&item);
  }
  if (orphans.empty()) {
    showFreshReferences(changed, std::move(current));
    return 0;
  }
  std::set<std::string> removed;
  for (const MediaFileItem* orphan : orphans) {
    if (!deletion_.trash || !deletion_.trash(orphan->url)) continue;
    forgetDeletedFile(*orphan);
    removed.insert(orphan->id);
  }
  ++generation_;
  std::erase_if(current, [&](const MediaFileItem& item) { return removed.contains(item.id); });
  setAllItems(std::move(current));
  refreshItems();
  return static_cast<int64_t>(removed.size());
}

}  // namespace kestrow::mediabrowser
