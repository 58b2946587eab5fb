#pragma once

#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::markup {

// The initial values of the application-wide category display settings, shared by every
// reader of these keys. A reader that finds no stored list uses the list here. Lists hold
// item type raw values.
namespace DisplayDefaults {

inline constexpr std::string_view upliftedCategoriesKey = "defaultUpliftedCategories";
inline constexpr std::string_view downcastCategoriesKey = "defaultDowncastCategories";
inline constexpr std::string_view hiddenCategoriesKey = "defaultHiddenCategories";
inline constexpr std::string_view categoryOrderKey = "defaultCategoryOrder";

// task, highlight, quotation.
const std::vector<kf::Text>& upliftedCategories();
// footnote-definition.
const std::vector<kf::Text>& downcastCategories();
// Nothing is hidden by default.
const std::vector<kf::Text>& hiddenCategories();
// No order is imposed by default.
const std::vector<kf::Text>& categoryOrder();

// The same lists as compact JSON arrays: the initial values of the settings controls.
namespace JSON {
inline constexpr std::string_view upliftedCategories = R"(["task","highlight","quotation"])";
inline constexpr std::string_view downcastCategories = R"(["footnote-definition"])";
inline constexpr std::string_view hiddenCategories = "[]";
inline constexpr std::string_view categoryOrder = "[]";
}  // namespace JSON

}  // namespace DisplayDefaults

}  // namespace kestrow::markup
