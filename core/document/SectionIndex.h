#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/document/NodeID.h"
#include "platform/base/Text.h"

namespace kestrow::document {

// A document's top-level headings and section breaks (horizontal rules), ascending by line, so
// the heading that governs a line is found by binary search.
struct SectionIndex {
  struct Entry {
    enum class Kind { heading, sectionBreak };

    int64_t line = 0;
    Kind kind = Kind::heading;
    std::optional<NodeID> nodeID;
    std::optional<kf::Text> text;  // a heading's content; absent for a section break

    bool operator==(const Entry&) const = default;
  };

  struct GoverningHeading {
    kf::Text text;
    int64_t line = 0;
    bool operator==(const GoverningHeading&) const = default;
  };

  std::vector<Entry> entries;

  bool operator==(const SectionIndex&) const = default;

  // The last entry at or above `line` when it is a heading (a heading governs its own line);
  // nothing before the first entry or after a section break. With two entries on one line the
  // first is taken.
  [[nodiscard]] std::optional<GoverningHeading> governingHeading(int64_t line) const;
};

}  // namespace kestrow::document
