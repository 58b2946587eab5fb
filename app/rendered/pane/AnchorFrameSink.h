#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace kestrow::rendered {

// A hosted section body as the sink sees it. The sink keeps only its id, never the object.
class AnchorHost {
 public:
  virtual ~AnchorHost() = default;
  // Unique among the pane's live hosts and never reused for another host.
  [[nodiscard]] virtual uint64_t anchorHostID() const = 0;
  // The y of the host's top in the collection view's coordinates; none while the host is in no
  // collection view.
  [[nodiscard]] virtual std::optional<double> originYInCollectionView() const = 0;
};

// Carries the line tops a hosted body reports into the pane's coordinates and remembers which
// lines each host published last, so that a host withdraws exactly its own lines. A line that
// two hosts show belongs to whichever published last, and unpublishing either host erases it.
// Main thread; the callbacks run synchronously.
class AnchorFrameSink {
 public:
  // Records a line's top y; none erases the line.
  std::function<void(int64_t line, std::optional<double> y)> writeFrame;
  // Told of every line a host publishes.
  std::function<void(int64_t line)> onPublish;

  // Replaces the host's lines with these (offsets from the host's top). A host outside any
  // collection view publishes nothing and keeps its earlier lines.
  void publish(const std::map<int64_t, double>& lineOffsets, const AnchorHost& host);
  // Erases every line the host published last and forgets the host.
  void unpublish(const AnchorHost& host);

  [[nodiscard]] const std::unordered_map<uint64_t, std::set<int64_t>>& publishedLinesByHost()
      const {
    return publishedLinesByHost_;
  }

 private:
  std::unordered_map<uint64_t, std::set<int64_t>> publishedLinesByHost_;
};

}  // namespace kestrow::rendered
