#pragma once

#include <optional>
#include <vector>

#include "app/export/model/MediaDrop.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::markup {
struct MetadataValues;
}

namespace kestrow::exporting {

struct ExportDestination;

// What became of a note's metadata and media at one destination of an export run.
struct DestinationMetadataSummary {
  // One metadata key and where it went (applied) or why it did not (dropped). Entries made by
  // `compute` carry exactly one of `semantic` and `rawKey`.
  struct Entry {
    std::optional<markup::ReservedMetadataKey::Semantic> semantic;
    // A custom key as written in the note.
    std::optional<kf::Text> rawKey;
    // Where the value went, or the destination's name for dropped entries and custom pairs.
    kf::Text target;
    // Empty for applied entries.
    kf::Text reason;

    bool operator==(const Entry&) const = default;
  };

  kf::Uuid destinationUUID;
  kf::Text destinationName;
  std::vector<Entry> applied;
  std::vector<Entry> dropped;
  // Values converted to fit; `compute` leaves it empty.
  std::vector<Entry> coerced;
  // Filled at the end of the run from what the destination reported.
  std::vector<MediaDrop> mediaDropped;

  bool operator==(const DestinationMetadataSummary&) const = default;

  // Classifies the note's metadata against what the destination's kind can carry: reserved
  // keys in their declaration order, then custom pairs in the note's order. Nothing is
  // reported for a destination that does not emit metadata. Pure.
  [[nodiscard]] static DestinationMetadataSummary compute(const markup::MetadataValues& metadata,
                                                          const ExportDestination& destination,
                                                          bool emitMetadata);

  // "<name> dropped <n> keys: a, b, c, d, e (+1 more)"; nothing without dropped keys.
  [[nodiscard]] std::optional<kf::Text> droppedHeadline() const;
  // "<name> didn't include <n> media files: a, b, c (+1 more)"; nothing without drops.
  [[nodiscard]] std::optional<kf::Text> mediaDroppedHeadline() const;
};

// The report of one export run: one summary per destination, in send order.
struct ExportRunSummary {
  std::vector<DestinationMetadataSummary> destinations;

  bool operator==(const ExportRunSummary&) const = default;

  // The summary of a run that sent nothing.
  [[nodiscard]] static const ExportRunSummary& empty();
};

}  // namespace kestrow::exporting
