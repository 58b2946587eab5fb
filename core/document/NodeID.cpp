/*
 * Turns node ids into text and into JSON and back, and hashes source ranges.
 */
#include "core/document/NodeID.h"

#include "platform/base/Hasher.h"

namespace kestrow::document {

std::string toString(NodeID id) { return "NodeID(" + std::to_string(id.raw) + ")"; }

kf::Json toJson(NodeID id) { return kf::JsonObject{{"raw", static_cast<int64_t>(id.raw)}}; }

}  // namespace kestrow::document

std::size_t std::hash<kestrow::document::SourceRange>::operator()(
    const kestrow::document::SourceRange& range) const noexcept {
  // The hash takes in the same four fields that equality compares, so equal ranges hash alike.
  kf::Hasher hasher;
  hasher.combineInt(range.start.line);
  hasher.combineInt(range.start.column);
  hasher.combineInt(range.end.line);
  hasher.combineInt(range.end.column);
  return static_cast<std::size_t>(hasher.finish());
}

kf::JsonResult<kestrow::document::NodeID> kf::JsonDecode<kestrow::document::NodeID>::decode(
    const Json& value, const std::string& path) {
  return JsonReader::object(value, path).and_then([&](const JsonReader& reader) {
    return reader.req<int64_t>("raw").and_then(
        [&](int64_t raw) -> JsonResult<kestrow::document::NodeID> {
          // The value is read as signed so that a negative one is refused here; cast straight to
          // unsigned, -1 would become the id 2^64 - 1. Zero passes.
          if (raw < 0) {
            return tl::unexpected(JsonError{.code = JsonError::Code::outOfRange,
                                            .path = path + ".raw",
                                            .message = "a node id is not negative"});
          }
          return kestrow::document::NodeID{static_cast<uint64_t>(raw)};
        });
  });
}
