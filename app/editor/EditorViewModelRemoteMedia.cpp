// Remote images and videos on media lines: downloaded into the vault's media folder and the
// lines pointed at the stored files.

#include <algorithm>
#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/RemoteMediaReference.h"
#include "app/media/MediaFiles.h"
#include "app/net/PublicHosts.h"
#include "app/vault/VaultManager.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor {

namespace {

const kf::Logger& log() {
  static const kf::Logger logger("EditorViewModel");
  return logger;
}

std::vector<kf::Text> splitLines(const kf::Text& text) {
  std::vector<kf::Text> lines;
  size_t start = 0;
  for (size_t found = text.find(u'\n'); found != kf::Text::npos; found = text.find(u'\n', start)) {
    lines.emplace_back(text.substr(start, found - start));
    start = found + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace

std::optional<std::filesystem::path> EditorViewModel::boundVaultURL() const {
  if (!deps.get() || !deps.get()->vaultManager) return std::nullopt;
  return deps.get()->vaultManager->vaultURL();
}

void EditorViewModel::startRemoteImagePass() {
  kf::assertMain();
  // With remote media off a pass would end at once: no task for it on every sync.
  if (!allowRemoteMedia()) return;
  remotePassWanted_ = true;
  if (remotePassRunning_) return;
  remotePassRunning_ = true;
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> {
    while (std::exchange(remotePassWanted_, false)) co_await localizeRemoteImages();
    remotePassRunning_ = false;
  });
}

kf::Task<void> EditorViewModel::localizeRemoteImages() {
  kf::assertMain();
  if (!allowRemoteMedia()) co_return;
  // The pass holds the model through its downloads.
  const auto self = shared_from_this();
  const std::shared_ptr<RemoteMediaDownloader> downloader = remoteMediaDownloader;
  if (!downloader) co_return;
  const kf::Text marker = prefixMapping.get().prefixForType(markup::ItemType::media) + u" ";
  // The references are read off the text as it is now; the pass keeps only them, not a copy of
  // the note, through its downloads. Only the lines edited since the last pass are read again.
  const std::vector<RemoteReference> references = remoteReferenceScan_.read(
      text.shared(), marker,
      remoteScanEnds_ ? std::optional<CommonEnds>(*remoteScanEnds_) : std::nullopt);
  remoteScanEnds_ = text.follow();
  assert(references == remoteReferencesOf(text.shared(), marker) &&
         "the lines kept from the last read hold the references a fresh read finds");
  if (references.empty()) co_return;
  const std::optional<std::filesystem::path> vaultURL = boundVaultURL();
  const uint64_t load = noteLoads_;

  std::map<kf::Text, kf::Text> replacements;
  for (const RemoteReference& found : references) {
    const kf::Text& reference = found.reference;
    if (activeDownloads.get().contains(reference) || replacements.contains(reference)) continue;
    // Only hosts on the public network: a note must not make the application reach into the
    // user's local network.
    if (!net::isPublicLinkPreviewHost(found.host)) continue;
    const kf::Date now = clock_->now();
    if (const auto retry = remoteMediaRetries_.find(reference);
        retry != remoteMediaRetries_.end() &&
        now.secondsSinceReference < retry->second.notBefore.secondsSinceReference) {
      continue;
    }
    std::set<kf::Text> active = activeDownloads.get();
    active.insert(reference);
    activeDownloads.set(std::move(active));
    const auto stored = co_await downloader->downloadRemoteMedia(found.url, vaultURL);
    if (stored) {
      replacements[reference] = *stored;
      remoteMediaRetries_.erase(reference);
      autocomplete().clearMediaCache();
    } else {
      log().error("Image download failed for {}: {}", found.url, stored.error().description);
      // A failing address waits before the next try, longer after each failure.
      RemoteMediaRetry& retry = remoteMediaRetries_[reference];
      retry.delay = retry.delay == 0 ? remoteMediaRetryDelay
                                     : std::min(retry.delay * 2, remoteMediaMaxRetryDelay);
      retry.notBefore =
          kf::Date{.secondsSinceReference = clock_->now().secondsSinceReference + retry.delay};
    }
    active = activeDownloads.get();
    active.erase(reference);
    activeDownloads.set(std::move(active));
  }
  if (replacements.empty()) co_return;
  // The editor holds another note now (or the same one loaded afresh, or another vault's): the
  // stored paths were made for the note the references came from, and the lines of the note
  // open now that name the same address are that note's own pass's to point at its files.
  if (noteLoads_ != load || boundVaultURL() != vaultURL) co_return;

  // The text may have changed during the downloads: only lines still naming a stored
  // reference change.
  std::vector<kf::Text> lines = splitLines(text.get());
  const kf::Text mediaPrefix = prefixMapping.get().prefixForType(markup::ItemType::media);
  bool replaced = false;
  for (kf::Text& line : lines) {
    const kf::TextView trimmed = kf::trimmedView(line);
    if (!trimmed.starts_with(marker)) continue;
    const auto match = replacements.find(kf::Text(trimmed.substr(marker.size())));
    if (match == replacements.end()) continue;
    line = mediaPrefix + u" " + match->second;
    replaced = true;
  }
  if (!replaced) co_return;
  kf::Text joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined.push_back(u'\n');
    joined += lines[i];
  }
  setText(std::move(joined));
}

}  // namespace kestrow::editor
