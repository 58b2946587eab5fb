#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrow::media {

// A source of uniformly distributed 64-bit values. The default is the system's
// cryptographically secure source; tests hand in their own sequences.
using RandomSource = std::function<uint64_t()>;

// One value from the kernel's secure random source (getrandom).
[[nodiscard]] uint64_t secureRandom64();

// A word index uniform over 0 to 4304 without modulo bias: the high half of r * 4305, drawing
// r again while the low half falls in the 16 values that would favour some indexes.
[[nodiscard]] std::size_t drawMediaNameWordIndex(const RandomSource& random = secureRandom64);

// Three words of the table joined by "-" (a word may repeat), e.g. "amber-harbor-quill".
[[nodiscard]] std::string generateMediaName(const RandomSource& random = secureRandom64);

// Up to `count` distinct names in drawing order; nothing for a count below 1. Gives up after
// 50 * count draws, so fewer names may come back from a source that keeps repeating itself.
[[nodiscard]] std::vector<std::string> generateUniqueMediaNames(
    int64_t count, const RandomSource& random = secureRandom64);

}  // namespace kestrow::media
