/*
 * Decides by exact, case-sensitive name whether a symbol has a picture, using a compile-time table
 * that must stay in byte order: "photo" comes before "photo.badge.exclamationmark".
 */
#include "app/editor/assist/SymbolCatalog.h"

#include <algorithm>
#include <array>

namespace kestrow::editor::assist::SymbolCatalog {

namespace {

// Sorted, for the binary search below.
constexpr std::array<std::string_view, 9> availableNames = {
    "alarm",  "film",  "hourglass", "link", "music.note", "photo", "photo.badge.exclamationmark",
    "repeat", "timer",
};

}  // namespace

bool isAvailable(std::string_view name) {
  return std::binary_search(availableNames.begin(), availableNames.end(), name);
}

}  // namespace kestrow::editor::assist::SymbolCatalog
