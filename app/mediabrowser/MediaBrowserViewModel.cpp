/*
 * Turns sort modes into their raw labels and back; the reverse lookup compares against the forward
 * one, so the two directions cannot drift apart.
 */
#include "app/mediabrowser/MediaBrowserViewModel.h"

namespace kestrow::mediabrowser {

std::string_view sortModeRawValue(SortMode mode) {
  switch (mode) {
    case SortMode::note:
      return "Note";
    case SortMode::date:
      return "Date";
    case SortMode::type:
      return "Type";
  }
  return "Note";
}

std::optional<SortMode> sortModeFromRawValue(std::string_view rawValue) {
  for (const SortMode mode : allSortModes) {
    if (sortModeRawValue(mode) == rawValue) return mode;
  }
  return std::nullopt;
}

}  // namespace kestrow::mediabrowser
