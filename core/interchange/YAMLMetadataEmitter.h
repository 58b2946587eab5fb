#pragma once

#include <concepts>

#include "core/interchange/EmitResult.h"
#include "core/interchange/StaticCapabilities.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/Text.h"

namespace kestrow::interchange {

// An emitter writes a note's metadata into what its destination takes (`Payload`: front
// matter text, URL parameters, task fields…) and reports what reached it and what did not.
// The payload is updated in place because several emitters may write into one.
template <class Emitter>
concept MetadataEmitter = requires(const Emitter& emitter, const markup::MetadataValues& values,
                                   typename Emitter::Payload& payload,
                                   const ResolvedCapabilities& capabilities) {
  { emitter.emit(values, payload, capabilities) } -> std::same_as<EmitResult>;
};

// Front matter for destinations that take YAML. Pass metadata already resolved for the
// destination's scope.
struct YAMLMetadataEmitter {
  using Payload = kf::Text;

  // Replaces `frontmatter` by the note's front matter block when the destination takes YAML
  // (leaving it as it was otherwise) and reports the reserved keys with a front matter slot
  // and a usable value, in the meanings' order, then the user's own pairs: applied when they
  // travel, dropped otherwise. Nothing is reported when nothing was written.
  [[nodiscard]] EmitResult emit(
      const markup::MetadataValues& values, kf::Text& frontmatter,
      const ResolvedCapabilities& capabilities,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current()) const;

  // Whether the note has a usable value for the meaning: the test every emitter and the run
  // summary share, so that all destinations report the same metadata as present.
  static bool semanticIsPresent(
      markup::ReservedMetadataKey::Semantic semantic, const markup::MetadataValues& values,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());
};

static_assert(MetadataEmitter<YAMLMetadataEmitter>);

}  // namespace kestrow::interchange
