#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kestrow::media {

inline constexpr std::size_t mediaNameWordCount = 4305;

// The words generated media names are made of, addressed by index 0 to 4304.
extern const std::array<std::string_view, mediaNameWordCount> mediaNameWords;

}  // namespace kestrow::media
