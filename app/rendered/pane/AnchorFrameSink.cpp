/*
 * Adds a host's top to the line offsets it reports and hands the sums to a callback, while a set
 * of lines kept per host lets a later publish or unpublish erase what that host no longer shows.
 */
#include "app/rendered/pane/AnchorFrameSink.h"

#include <cassert>

#include "platform/base/MainThread.h"

namespace kestrow::rendered {

void AnchorFrameSink::publish(const std::map<int64_t, double>& lineOffsets,
                              const AnchorHost& host) {
  assert(kf::isMainThread());
  const std::optional<double> origin = host.originYInCollectionView();
  if (!origin) return;
  std::set<int64_t> lines;
  for (const auto& [line, offset] : lineOffsets) {
    if (writeFrame) writeFrame(line, *origin + offset);
    if (onPublish) onPublish(line);
    lines.insert(line);
  }
  std::set<int64_t>& previous = publishedLinesByHost_[host.anchorHostID()];
  for (int64_t line : previous) {
    if (!lines.contains(line) && writeFrame) writeFrame(line, std::nullopt);
  }
  previous = std::move(lines);
}

void AnchorFrameSink::unpublish(const AnchorHost& host) {
  assert(kf::isMainThread());
  auto it = publishedLinesByHost_.find(host.anchorHostID());
  if (it == publishedLinesByHost_.end()) return;
  if (writeFrame) {
    for (int64_t line : it->second) writeFrame(line, std::nullopt);
  }
  publishedLinesByHost_.erase(it);
}

}  // namespace kestrow::rendered
