#pragma once

#include <vector>

#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// Writes a note's metadata as YAML front matter ("---" fenced) for Markdown exports: the
// reserved keys first, in a fixed order and typed form, then the note's own keys, then the
// extra pairs, then free-form lines as "notes". Pass metadata already resolved for the
// destination's scope; scoped pairs are not read.
struct MetadataFrontmatterEncoder {
  enum class Dialect {
    // Quotes a free-text value only when YAML needs it; types cssclasses, publish, permalink.
    obsidian,
    // Single-quotes every free-text value.
    standardYAML,
  };

  Dialect dialect = Dialect::obsidian;

  bool operator==(const MetadataFrontmatterEncoder&) const = default;

  // The whole block ending in a line break, or the empty text when there is nothing to write.
  [[nodiscard]] kf::Text encode(
      const MetadataValues& values, const std::vector<MetadataPair>& extraPairs = {},
      const MetadataDateContext& context = MetadataDateContext::current()) const;

  // Whether a plain YAML scalar would misread the text: empty; containing ":", "#", ",",
  // whitespace; starting with an indicator ("[]{}!&*|>%@`", a quotation mark); a lone "-"
  // or "?"; a YAML 1.1 boolean or null word; or holding a control character.
  static bool needsQuoting(kf::TextView text);
  // «it's» -> «'it''s'». A text holding a line break or a control character, which single
  // quotes cannot carry, is double-quoted with escapes instead: «a⏎b» -> «"a\nb"».
  static kf::Text singleQuoted(kf::TextView text);
  // One line for a key that is not reserved.
  static kf::Text customPairLine(kf::TextView key, kf::TextView value, Dialect dialect);
};

}  // namespace kestrow::markup
