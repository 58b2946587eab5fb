/*
 * Builds each default list once, on the first call, and hands out a reference to that same static
 * vector, so callers share it without copying.
 */
#include "core/markup/DisplayDefaults.h"

#include "core/markup/ItemType.h"

namespace kestrow::markup::DisplayDefaults {

namespace {

// The names come from the enum here, while the JSON constants in the header spell them out, so the
// two must be changed together.
std::vector<kf::Text> rawValues(std::initializer_list<ItemType> types) {
  std::vector<kf::Text> values;
  for (ItemType type : types) values.emplace_back(rawValue(type));
  return values;
}

}  // namespace

const std::vector<kf::Text>& upliftedCategories() {
  static const std::vector<kf::Text> list =
      rawValues({ItemType::task, ItemType::highlight, ItemType::quotation});
  return list;
}

const std::vector<kf::Text>& downcastCategories() {
  static const std::vector<kf::Text> list = rawValues({ItemType::footnoteDefinition});
  return list;
}

const std::vector<kf::Text>& hiddenCategories() {
  static const std::vector<kf::Text> list;
  return list;
}

const std::vector<kf::Text>& categoryOrder() {
  static const std::vector<kf::Text> list;
  return list;
}

}  // namespace kestrow::markup::DisplayDefaults
