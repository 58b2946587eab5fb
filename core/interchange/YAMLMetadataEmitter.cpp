/*
 * Writes a note's metadata as YAML front matter and accounts for it in a result. The encoder
 * produces the text; the result is then worked out separately from the values, the destination's
 * slots and its arbitrary-pairs switch, not read back from that text. One presence test decides
 * which reserved meanings are reported, and it takes the same date context as the encoder.
 */
#include "core/interchange/YAMLMetadataEmitter.h"

#include "core/markup/MetadataFrontmatterEncoder.h"

namespace kestrow::interchange {

using markup::MetadataValues;
using Semantic = markup::ReservedMetadataKey::Semantic;

namespace {

// A value can be set and still hold no list item, so the split list decides, not the raw text.
bool hasListItem(const std::optional<kf::Text>& value) {
  return value && !MetadataValues::commaList(*value).empty();
}

bool isNonEmpty(const std::optional<kf::Text>& value) { return value && !value->empty(); }

}  // namespace

// Typed meanings count as present only when their accessor yields a value, so a due text that
// gives no date is absent even though text was entered. Free-text meanings need only be non-empty.
bool YAMLMetadataEmitter::semanticIsPresent(Semantic semantic, const MetadataValues& values,
                                            const markup::MetadataDateContext& context) {
  switch (semantic) {
    case Semantic::tags:
    case Semantic::aliases:
      return hasListItem(values.valueForSemantic(semantic));
    case Semantic::priority:
      return values.priority().has_value();
    case Semantic::due:
      return values.dueDate(context).has_value();
    case Semantic::when:
      return values.whenDate(context).has_value();
    case Semantic::deadline:
      return values.deadlineDate(context).has_value();
    case Semantic::remind:
      return values.remindAlarm().has_value();
    case Semantic::repeat:
      return values.recurrence().has_value();
    case Semantic::archived: {
      const auto value = values.valueForSemantic(semantic);
      // Only a value that parses as true counts: an explicit false is treated like a missing key,
      // so it is not reported as applied.
      return value && markup::ReservedMetadataKey::parseBool(*value) == true;
    }
    case Semantic::source:
    case Semantic::status:
    case Semantic::duration:
    case Semantic::location:
    case Semantic::url:
    case Semantic::image:
    case Semantic::icon:
    case Semantic::description:
      return isNonEmpty(values.valueForSemantic(semantic));
  }
  return false;
}

EmitResult YAMLMetadataEmitter::emit(const MetadataValues& values, kf::Text& frontmatter,
                                     const ResolvedCapabilities& capabilities,
                                     const markup::MetadataDateContext& context) const {
  const StaticCapabilities& base = capabilities.base;
  const auto dialect = base.frontmatter.yamlDialect();
  if (!dialect) return EmitResult::empty();
  // The assignment comes before the empty check, so an empty encoding also clears what the
  // caller's text held.
  frontmatter = markup::MetadataFrontmatterEncoder{.dialect = *dialect}.encode(values, {}, context);
  if (frontmatter.empty()) return EmitResult::empty();

  EmitResult result;
  // `universalSlots` is ordered by meaning, so the report is too.
  for (const auto& [semantic, slot] : base.universalSlots) {
    const auto key = slot.frontmatterKeyName();
    // A meaning that has no front matter key here, or no usable value, is passed over without an
    // entry in `dropped`.
    if (!key || !semanticIsPresent(semantic, values, context)) continue;
    result.applied.push_back({.semantic = semantic,
                              .rawKey = std::nullopt,
                              .target = u"YAML key " + kf::Text(*key),
                              .reason = {}});
  }
  // The user's own pairs have no reserved meaning, so their entries are identified by `rawKey`
  // with `semantic` unset, the reverse of the entries above.
  for (const markup::MetadataPair& pair : values.customPairs()) {
    if (base.emitArbitraryPairs) {
      result.applied.push_back({.semantic = std::nullopt,
                                .rawKey = pair.key,
                                .target = u"YAML key " + pair.key,
                                .reason = {}});
    } else {
      result.dropped.push_back({.semantic = std::nullopt,
                                .rawKey = pair.key,
                                .target = u"YAML",
                                .reason = u"destination does not carry arbitrary pairs"});
    }
  }
  return result;
}

}  // namespace kestrow::interchange
