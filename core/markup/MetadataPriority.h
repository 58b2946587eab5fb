#pragma once

#include <array>
#include <optional>

#include "platform/base/Text.h"

namespace kestrow::markup {

// Task priority, p1 the most urgent; ordered p1 < p2 < p3.
enum class MetadataPriority { p1, p2, p3 };

inline constexpr std::array<MetadataPriority, 3> allMetadataPriorities = {
    MetadataPriority::p1, MetadataPriority::p2, MetadataPriority::p3};

// Lenient reader, any case, spaces and tabs trimmed: "p1"/"1"/"high", "p2"/"2"/"medium"/"med",
// "p3"/"3"/"low". Construction from a raw value goes through it.
std::optional<MetadataPriority> parseMetadataPriority(kf::TextView text);

// "p1", "p2", "p3".
kf::Text rawValue(MetadataPriority priority);

}  // namespace kestrow::markup
