/*
 * Answers lookups on a destination's capabilities and database columns. Each lookup has a defined
 * result for a miss: a dropped slot, false or nothing.
 */
#include "core/interchange/StaticCapabilities.h"

#include <algorithm>

#include "platform/base/CaseFold.h"

namespace kestrow::interchange {

MetadataSlot StaticCapabilities::slot(markup::ReservedMetadataKey::Semantic semantic) const {
  const auto found = universalSlots.find(semantic);
  return found == universalSlots.end() ? MetadataSlot::dropped() : found->second;
}

bool NotionSchema::Property::hasOption(kf::TextView option) const {
  // Lower-cased once, outside the loop; each candidate is folded the same way, so "Done" matches
  // "done".
  const kf::Text wanted = kf::lowerDefault(option);
  return std::any_of(options.begin(), options.end(), [&](const kf::Text& candidate) {
    return kf::lowerDefault(candidate) == wanted;
  });
}

NotionSchema NotionSchema::make(std::vector<Property> properties) {
  NotionSchema schema{.properties = std::move(properties), .titlePropertyName = std::nullopt};
  // Searches the schema's own list because the parameter has already been moved from. Only the
  // first match's name is stored, so later changes to `properties` do not update it.
  const auto title = std::find_if(schema.properties.begin(), schema.properties.end(),
                                  [](const Property& column) { return column.type == u"title"; });
  if (title != schema.properties.end()) schema.titlePropertyName = title->name;
  return schema;
}

std::optional<NotionSchema::Property> NotionSchema::property(kf::TextView name) const {
  const auto found =
      std::find_if(properties.begin(), properties.end(),
                   [&](const Property& column) { return kf::ciEqual(column.name, name); });
  if (found == properties.end()) return std::nullopt;
  // Returns a copy, which stays usable when the schema changes or goes away.
  return *found;
}

}  // namespace kestrow::interchange
