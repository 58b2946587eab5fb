/*
 * Sorts a note's metadata into what a destination carries and what it loses, and words the
 * headlines that report the losses. The summary is built in one pass: the values are narrowed to
 * the destination's scopes, each reserved key that is present is matched against a slot, and
 * custom pairs then follow a single yes-or-no capability. The headlines read only the finished
 * lists, so those lists must be filled before a headline is asked for.
 */
#include "app/export/dispatch/ExportRunSummary.h"

#include <string>
#include <type_traits>
#include <variant>

#include "app/export/model/ExportDestination.h"
#include "core/interchange/ExportPresetCapabilities.h"
#include "core/interchange/YAMLMetadataEmitter.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting {
namespace {

using interchange::MetadataSlot;
using markup::ReservedMetadataKey;
using Entry = DestinationMetadataSummary::Entry;

// Limits the names spelled out, not the count reported: with 7 dropped keys the headline says 7,
// lists five and ends in " (+2 more)".
constexpr size_t listedDroppedKeys = 5;
constexpr size_t listedMediaFiles = 3;

// An unknown kind carries nothing: no slots, no scopes, no custom pairs.
interchange::StaticCapabilities capabilitiesOf(const ExportDestination& destination) {
  const auto preset = interchange::exportPresetFromRawValue(destination.presetId);
  if (!preset) return interchange::StaticCapabilities{};
  return interchange::staticCapabilities(*preset);
}

// Where a value in `slot` went, or nothing for a dropped slot.
std::optional<kf::Text> appliedTarget(const MetadataSlot& slot) {
  // The branch is picked at compile time for each alternative of the slot's variant. The order of
  // the tests does not matter, since a form matches at most one of them.
  return std::visit(
      [](const auto& form) -> std::optional<kf::Text> {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, MetadataSlot::FrontmatterKey>) {
          return u"YAML key " + form.key;
        } else if constexpr (std::is_same_v<Form, MetadataSlot::UrlParam>) {
          return u"URL param " + form.name;
        } else if constexpr (std::is_same_v<Form, MetadataSlot::TaskField>) {
          return u"task field " + kf::Text(interchange::rawValue(form.key));
        } else if constexpr (std::is_same_v<Form, MetadataSlot::InlineTag>) {
          return kf::Text(u"inline tag");
        } else if constexpr (std::is_same_v<Form, MetadataSlot::ApiProperty>) {
          return kf::Text(u"API property");
        } else if constexpr (std::is_same_v<Form, MetadataSlot::FallbackBlock>) {
          return kf::Text(u"callout block");
        } else {
          // Catches every form not named above. An alternative added to the variant without its
          // own branch still compiles and is reported as dropped.
          return std::nullopt;
        }
      },
      slot.value);
}

kf::Text entryLabel(const Entry& entry) {
  // The reserved key wins if both fields are set. Entries from compute have one of the two, so "?"
  // only shows for an entry filled in elsewhere with neither.
  if (entry.semantic) return ReservedMetadataKey::rawValue(*entry.semantic);
  if (entry.rawKey) return *entry.rawKey;
  return u"?";
}

kf::Text joined(const std::vector<kf::Text>& parts) {
  kf::Text text;
  for (const kf::Text& part : parts) {
    // Tests the text so far, not the position: "a" and "b" give "a, b", but an empty first part
    // leaves no leading separator.
    if (!text.empty()) text += u", ";
    text += part;
  }
  return text;
}

kf::Text moreSuffix(size_t beyond, const char* comment) {
  // Singular and plural read the same in English, yet both forms are passed so that a translation
  // can tell them apart. The cast matches the 64-bit signed value that %lld expects.
  return kf::appStrings.trp(" (+%lld more)", " (+%lld more)", comment,
                            static_cast<int64_t>(beyond));
}

}  // namespace

DestinationMetadataSummary DestinationMetadataSummary::compute(
    const markup::MetadataValues& metadata, const ExportDestination& destination,
    bool emitMetadata) {
  // The identity is set before the early return, so a destination that emits no metadata still
  // yields a named summary, with empty lists.
  DestinationMetadataSummary summary{.destinationUUID = destination.uuid,
                                     .destinationName = destination.displayName};
  if (!emitMetadata) return summary;
  const interchange::StaticCapabilities capabilities = capabilitiesOf(destination);
  markup::MetadataValues effective = metadata;
  // Each pass works on the result of the one before, so the order of scopedKeys can matter. The
  // copy keeps the caller's metadata unchanged.
  for (const kf::Text& scope : capabilities.scopedKeys) {
    effective = effective.resolvedForScope(scope);
  }
  for (const ReservedMetadataKey::Semantic semantic : ReservedMetadataKey::allSemantics()) {
    // Presence is judged on the scoped values, by the YAML emitter's own test whatever form the
    // destination uses. A key that is absent lands in neither list.
    if (!interchange::YAMLMetadataEmitter::semanticIsPresent(semantic, effective)) continue;
    if (const auto target = appliedTarget(capabilities.slot(semantic))) {
      summary.applied.push_back({.semantic = semantic, .target = *target});
    } else {
      summary.dropped.push_back(
          {.semantic = semantic,
           .target = destination.displayName,
           .reason = u"destination has no slot for " + ReservedMetadataKey::rawValue(semantic)});
    }
  }
  for (const markup::MetadataPair& pair : effective.customPairs()) {
    // Custom pairs have no slot of their own, so the target is the destination's name whether the
    // pair is carried or not. The reason has to be set before the entry is moved into the list.
    Entry entry{.rawKey = pair.key, .target = destination.displayName};
    if (capabilities.emitArbitraryPairs) {
      summary.applied.push_back(std::move(entry));
    } else {
      entry.reason = u"destination does not carry arbitrary pairs";
      summary.dropped.push_back(std::move(entry));
    }
  }
  return summary;
}

std::optional<kf::Text> DestinationMetadataSummary::droppedHeadline() const {
  if (dropped.empty()) return std::nullopt;
  std::vector<kf::Text> labels;
  for (size_t index = 0; index < dropped.size() && index < listedDroppedKeys; ++index) {
    labels.push_back(entryLabel(dropped[index]));
  }
  kf::Text list = joined(labels);
  // The test also guards the subtraction: both sizes are unsigned, and a shorter list would wrap
  // round to a huge number.
  if (dropped.size() > listedDroppedKeys) {
    list += moreSuffix(dropped.size() - listedDroppedKeys,
                       "Suffix when more dropped metadata keys exist than are listed");
  }
  // The arguments follow the numbers in the format, not the order of the words: count, name, list.
  // Six keys at "Work" read "Work dropped 6 keys: a, b, c, d, e (+1 more)".
  return kf::appStrings.trp(
      "%2$@ dropped %1$lld key: %3$@", "%2$@ dropped %1$lld keys: %3$@",
      "Headline for metadata keys a destination dropped during export; plural on the count",
      static_cast<int64_t>(dropped.size()), destinationName, list);
}

std::optional<kf::Text> DestinationMetadataSummary::mediaDroppedHeadline() const {
  if (mediaDropped.empty()) return std::nullopt;
  std::vector<kf::Text> names;
  // Works as in droppedHeadline with the smaller limit: 5 files give three names and " (+2 more)".
  for (size_t index = 0; index < mediaDropped.size() && index < listedMediaFiles; ++index) {
    names.push_back(mediaDropped[index].filename);
  }
  kf::Text list = joined(names);
  if (mediaDropped.size() > listedMediaFiles) {
    list += moreSuffix(mediaDropped.size() - listedMediaFiles,
                       "Suffix when more dropped media files exist than are listed");
  }
  return kf::appStrings.trp(
      "%2$@ didn't include %1$lld media file: %3$@", "%2$@ didn't include %1$lld media files: %3$@",
      "Headline for media files a destination dropped during export; plural on the count",
      static_cast<int64_t>(mediaDropped.size()), destinationName, list);
}

const ExportRunSummary& ExportRunSummary::empty() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const ExportRunSummary summary;
  return summary;
}

}  // namespace kestrow::exporting
