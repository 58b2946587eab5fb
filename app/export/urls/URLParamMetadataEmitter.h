#pragma once

#include <optional>
#include <vector>

#include "app/export/model/ExportVocabulary.h"
#include "core/interchange/EmitResult.h"
#include "core/interchange/StaticCapabilities.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// One query parameter a destination's URL carries, before encoding.
struct URLParameter {
  kf::Text name;
  std::optional<kf::Text> value;

  bool operator==(const URLParameter&) const = default;
};

// A note's metadata as query parameters of the URL a URL-scheme destination opens, as far as
// the destination's kind carries them. Pure.
class URLParamMetadataEmitter {
 public:
  URLParamMetadataEmitter() = delete;

  // Appends to `items`: the merged tags under the parameter the tags slot names (when that slot
  // is a URL parameter and the merge leaves any), then, for each scope the capabilities list,
  // the note's pairs under that scope whose lower-cased key has a parameter. A scoped key
  // without one is reported as dropped and sent nowhere. Only the tags depend on
  // `emitMetadata`; callers pass empty metadata when it is off.
  static interchange::EmitResult emit(const markup::MetadataValues& metadata,
                                      std::vector<URLParameter>& items,
                                      const interchange::StaticCapabilities& capabilities,
                                      const std::optional<kf::Text>& configuredTags,
                                      TagMergeMode mergeMode, bool emitMetadata);

  // Bear reads yes/no words only: under the scope "bear", "true", "yes", "1" and "on" (any
  // case, spaces and tabs around) give "yes", their opposites "no"; every other value, and
  // every value of another scope, stays exactly as written.
  [[nodiscard]] static kf::Text normalizedScopedValue(kf::TextView value, kf::TextView scope);
};

// The parameters alone, for callers that want no report.
[[nodiscard]] std::vector<URLParameter> urlSchemeMetadataParameters(
    const markup::MetadataValues& metadata, const interchange::StaticCapabilities& capabilities,
    const std::optional<kf::Text>& configuredTags, TagMergeMode mergeMode, bool emitMetadata);

}  // namespace kestrow::exporting
