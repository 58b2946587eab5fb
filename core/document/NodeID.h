#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::document {

// The stable identity of a node of a document tree, kept across in-place edits and carried
// across rebuilds. 0 is never handed out by an allocator (lowered export items use it).
struct NodeID {
  uint64_t raw = 0;

  bool operator==(const NodeID&) const = default;
  auto operator<=>(const NodeID&) const = default;
};

// "NodeID(42)".
std::string toString(NodeID id);
// {"raw": 42}
kf::Json toJson(NodeID id);

// Hands out the identifiers of one document's lineage. Main thread only, like its document.
// Not copyable by accident: `copy()` makes an independent allocator that goes on from the same
// value, so a document's deep copy never changes the source's counter.
class NodeIDAllocator {
 public:
  explicit NodeIDAllocator(uint64_t next = 1) : next_(next) {}
  NodeIDAllocator(const NodeIDAllocator&) = delete;
  NodeIDAllocator& operator=(const NodeIDAllocator&) = delete;
  NodeIDAllocator(NodeIDAllocator&&) = default;
  NodeIDAllocator& operator=(NodeIDAllocator&&) = default;

  // The current value, then advances by one (wrapping at 2^64).
  NodeID allocate() { return NodeID{next_++}; }
  [[nodiscard]] NodeIDAllocator copy() const { return NodeIDAllocator(next_); }
  [[nodiscard]] uint64_t next() const { return next_; }

 private:
  uint64_t next_;
};

// A place in a note: 0-based line and column. The tree only uses column 0.
struct SourcePosition {
  int64_t line = 0;
  int64_t column = 0;

  bool operator==(const SourcePosition&) const = default;
  auto operator<=>(const SourcePosition&) const = default;  // by line, then column
};

// A half-open span of positions. Every node spans whole lines.
struct SourceRange {
  SourcePosition start;
  SourcePosition end;

  bool operator==(const SourceRange&) const = default;

  // (line, 0) to (line + 1, 0).
  static SourceRange wholeLine(int64_t line) { return {{line, 0}, {line + 1, 0}}; }
  static SourceRange onLine(int64_t line, int64_t startColumn, int64_t endColumn) {
    return {{line, startColumn}, {line, endColumn}};
  }
};

}  // namespace kestrow::document

template <>
struct std::hash<kestrow::document::NodeID> {
  std::size_t operator()(kestrow::document::NodeID id) const noexcept {
    return std::hash<uint64_t>{}(id.raw);
  }
};

template <>
struct std::hash<kestrow::document::SourceRange> {
  std::size_t operator()(const kestrow::document::SourceRange& range) const noexcept;
};

template <>
struct kf::JsonDecode<kestrow::document::NodeID> {
  // An object with the integer "raw" (not negative).
  static JsonResult<kestrow::document::NodeID> decode(const Json& value, const std::string& path);
};
