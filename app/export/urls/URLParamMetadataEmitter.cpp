/*
 * Turns a note's metadata into name/value pairs for a destination's URL, steered by the capability
 * table: tags first, then the scoped pairs, scope by scope. The caller's list is only appended to,
 * and an applied entry is reported right after its parameter, so both keep the same order. Values
 * leave here unencoded. urlSchemeMetadataParameters takes the same path with a fresh list and
 * discards the report.
 */
#include "app/export/urls/URLParamMetadataEmitter.h"

#include <array>
#include <utility>

#include "app/export/model/TagMerging.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {
namespace {

using interchange::EmitResult;

kf::Text urlParamTarget(kf::TextView name) { return kf::Text(u"URL param ") + kf::Text(name); }

// Names a scoped pair in the report: scope "bear" and key "Pin" give "$bear Pin", with the key
// spelled as in the note.
kf::Text scopedRawKey(kf::TextView scope, kf::TextView key) {
  return kf::Text(u"$") + kf::Text(scope) + u" " + kf::Text(key);
}

void emitTags(const markup::MetadataValues& metadata, std::vector<URLParameter>& items,
              const interchange::StaticCapabilities& capabilities,
              const std::optional<kf::Text>& configuredTags, TagMergeMode mergeMode,
              bool emitMetadata, EmitResult& result) {
  using Semantic = markup::ReservedMetadataKey::Semantic;
  const interchange::MetadataSlot slot = capabilities.slot(Semantic::tags);
  const auto* param = std::get_if<interchange::MetadataSlot::UrlParam>(&slot.value);
  // A tags slot of another kind ends the step without an applied or a dropped entry.
  if (param == nullptr) return;
  // With metadata off, the note's own tags stay out of the merge while the configured ones still
  // enter it.
  const std::vector<kf::Text> noteTags = emitMetadata ? metadata.tags() : std::vector<kf::Text>{};
  kf::Text merged = mergeTags(mergeMode, noteTags, configuredTags);
  if (merged.empty()) return;
  items.push_back({.name = param->name, .value = std::move(merged)});
  result.applied.push_back({.semantic = Semantic::tags, .target = urlParamTarget(param->name)});
}

}  // namespace

EmitResult URLParamMetadataEmitter::emit(const markup::MetadataValues& metadata,
                                         std::vector<URLParameter>& items,
                                         const interchange::StaticCapabilities& capabilities,
                                         const std::optional<kf::Text>& configuredTags,
                                         TagMergeMode mergeMode, bool emitMetadata) {
  EmitResult result;
  emitTags(metadata, items, capabilities, configuredTags, mergeMode, emitMetadata, result);
  // The capabilities drive the loop, so pairs under a scope they do not list are neither sent nor
  // reported as dropped.
  for (const auto& [scope, parameters] : capabilities.scopedURLParams) {
    const auto pairs = metadata.scopedPairs.find(scope);
    if (pairs == metadata.scopedPairs.end()) continue;
    for (const markup::MetadataPair& pair : pairs->second) {
      // Only the lookup key is lowered, so the table's keys must be lower case to be found.
      const auto parameter = parameters.find(kf::lowerPosix(pair.key));
      if (parameter == parameters.end()) {
        result.dropped.push_back({.rawKey = scopedRawKey(scope, pair.key),
                                  .target = u"\u2014",
                                  .reason = u"scoped key not supported"});
        continue;
      }
      items.push_back(
          {.name = parameter->second, .value = normalizedScopedValue(pair.value, scope)});
      result.applied.push_back(
          {.rawKey = scopedRawKey(scope, pair.key), .target = urlParamTarget(parameter->second)});
    }
  }
  return result;
}

kf::Text URLParamMetadataEmitter::normalizedScopedValue(kf::TextView value, kf::TextView scope) {
  if (scope != u"bear") return kf::Text(value);
  // The trimmed, lowered copy serves the comparison alone: " TRUE " gives "yes", while " Maybe "
  // matches neither list and returns with its spaces and capital.
  const kf::Text word = kf::lowerPosix(kf::trimmed(value));
  static constexpr std::array<std::u16string_view, 4> yes = {u"true", u"yes", u"1", u"on"};
  static constexpr std::array<std::u16string_view, 4> no = {u"false", u"no", u"0", u"off"};
  for (const auto candidate : yes) {
    if (word == candidate) return u"yes";
  }
  for (const auto candidate : no) {
    if (word == candidate) return u"no";
  }
  return kf::Text(value);
}

std::vector<URLParameter> urlSchemeMetadataParameters(
    const markup::MetadataValues& metadata, const interchange::StaticCapabilities& capabilities,
    const std::optional<kf::Text>& configuredTags, TagMergeMode mergeMode, bool emitMetadata) {
  std::vector<URLParameter> items;
  (void)URLParamMetadataEmitter::emit(metadata, items, capabilities, configuredTags, mergeMode,
                                      emitMetadata);
  return items;
}

}  // namespace kestrow::exporting
